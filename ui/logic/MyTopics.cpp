// The My Topics panel's logic and the shared topic operations (see
// MyTopics.h).
#include "ui/logic/MyTopics.h"

#include <QUrl>
#include <algorithm>

#include "MapCommon/Dbg.h"
#include "platform/PlatLaunch.h"
#include "store/TVXDictManProps.h"
#include "store/TVXDictManTopics.h"
#include "store/TVXDictManWords.h"
#include "store/Topic.h"
#include "ui/logic/TopicModel.h"
#include "ui/logic/WordList.h"

// Builds percent-encoded search addresses from words and topic names and hands them to one opener,
// and carries topic names and words from the dictionary to the panel. Both lookups take the same
// path: query text, then address, then MyTopics_OpenAddress, which checks the address before the
// opener gets it. The shared state is that replaceable opener.
static struct {
    std::function<bool(const QString &)> opener;  // the tests' opener; empty: the browser
} s_topics;

// Every byte outside the unreserved set becomes %XX: nothing in a word can
// end the value or start another key.
static QString encodeValue(const QString &text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString MyTopics_SearchAddress(const QString &query) {
    return QString::fromLatin1(kMyTopicsSearchBase) + QStringLiteral("?safe=active&q=") +
           encodeValue(query);
}

// Gives the plain text with nothing encoded yet: "casa" with code 3 gives "definir:casa", and
// encodeValue later turns the colon into %3A.
QString MyTopics_DefinitionQuery(const QString &word, int languageCode) {
    const char16_t *prefix = u"define:";
    switch (languageCode) {
        case 2:
            prefix = u"d\u00e9finir:";
            break;
        case 3:
            prefix = u"definir:";
            break;
        case 4:
            prefix = u"definieren:";
            break;
        default:
            break;
    }
    return QString::fromUtf16(prefix) + word;
}

QString MyTopics_TopicQuery(const std::vector<QString> &words, const QString &topicName) {
    QString query;
    for (const QString &word : words) query += QLatin1Char('"') + word + QStringLiteral("\" ");
    return query + QLatin1Char('"') + topicName + QLatin1Char('"');
}

bool MyTopics_OpenAddress(const QString &address) {
    // Strict mode makes QUrl report a malformed address as invalid instead of repairing it, so the
    // test below can refuse it.
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) {
        Dbg1("MyTopics: refused to open an address that is not https\n");
        return false;
    }
    if (s_topics.opener) return s_topics.opener(address);
    // The encoded bytes are a temporary that lives until the end of this statement, so the pointer
    // is good for the length of the call but must not be kept.
    return PlatLaunch_OpenAddress(url.toEncoded().constData(), nullptr) == 0;
}

void MyTopics_SetUrlOpener(std::function<bool(const QString &)> opener) {
    s_topics.opener = std::move(opener);
}

bool MyTopics_FindDefinitionOf(const QString &word) {
    int dialect = 0;
    int language = TVXDictMan_GetLangAndDialectCodes(&dialect);
    return MyTopics_OpenAddress(MyTopics_SearchAddress(MyTopics_DefinitionQuery(word, language)));
}

bool MyTopics_SearchOnTheInternet(const std::vector<QString> &words, const QString &topicName) {
    return MyTopics_OpenAddress(MyTopics_SearchAddress(MyTopics_TopicQuery(words, topicName)));
}

QString MyTopics_WordAt(const WordList &list, int64_t row) {
    // One unit more than the longest word leaves room for the terminator that fromUtf16 looks for.
    unsigned short buffer[kMyTopicsWordUnits + 1];
    if (!list.GetWordAtIndex(row, buffer, kMyTopicsWordUnits + 1)) return QString();
    return QString::fromUtf16((const char16_t *)buffer);
}

std::vector<QString> MyTopics_SearchWords(const WordList &list, const std::set<int64_t> &rows) {
    std::vector<QString> words;
    for (int64_t row : rows) {
        // A std::set runs in ascending order, so no later row can be below the bound either. With
        // rows 2, 9 and 12 selected, 2 and 9 are read.
        if (row >= kMyTopicsSearchRows) break;
        QString word = MyTopics_WordAt(list, row);
        if (!word.isEmpty()) words.push_back(word);
    }
    return words;
}

QString MyTopics_CopyText(const WordList &list, const std::set<int64_t> &rows) {
    QString text;
    for (int64_t row : rows) {
        QString word = MyTopics_WordAt(list, row);
        if (!word.isEmpty()) text += word + QLatin1Char('\n');
    }
    return text;
}

MyTopicsNames MyTopics_Names() {
    MyTopicsNames names;
    for (int i = 0; i < TVXDictMan_GetTopicCount(); ++i) {
        const unsigned short *name = TVXDictMan_GetTopicNameAt(i);
        if (name == nullptr || name[0] == 0) continue;
        // Assignment, not insert, lets the later index win: the same name at 0 and 3 ends up as 3.
        names.indexOf[std::u16string((const char16_t *)name)] = i;
    }
    for (const auto &entry : names.indexOf) names.sorted.push_back(entry.first);
    // The names arrive in the map's code unit order, and a stable sort keeps that order among
    // names that compare equal, so the result does not vary between calls.
    std::stable_sort(names.sorted.begin(), names.sorted.end(),
                     [](const std::u16string &a, const std::u16string &b) {
                         return TopicModel_CompareNames(a, b) < 0;
                     });
    return names;
}

bool MyTopics_ListTopic(WordList &list, int index) {
    // Emptied before the lookup, so a bad index cannot leave another topic's words on display.
    list.Clear();
    CTopic *topic = TVXDictMan_GetTopicArray() != nullptr
                        ? TVXDictMan_GetTopicArray()->GetTopicAt(index)
                        : nullptr;
    if (topic == nullptr) return false;
    for (int w = 0; w < topic->GetSize(); ++w) {
        CTopicWord *member = topic->GetTopicWordAt(w);
        // A member without an id ends the list: nothing after it is shown.
        if (member == nullptr || member->GetWordId() == 0) return true;
        // The text is reached in two steps, id to position and position to string. A word without
        // text is skipped and the listing goes on.
        const unsigned short *text =
            TVXDictMan_GetString(TVXDictMan_GetPosOfId(member->GetWordId()));
        if (text != nullptr) list.AddWordByPtr(text);
    }
    list.RefreshUI();
    return true;
}
