// The check of a proposed topic name.
#include "ui/logic/TopicText.h"

#include <QTimer>
#include <string>

#include "MapCommon/msgbox/MsgBox.h"
#include "ui/logic/LocText.h"

static bool isLineSpace(QChar c) {
    // White space and line breaks, as the stripping of a topic name counts
    // them (QChar::isSpace covers the separators, tabs and line breaks).
    return c.isSpace();
}

// A letter for the joining rule: a letter or a combining mark of any
// script (an accent typed as its own character belongs to the letter before
// it), with a surrogate pair taken as one character.
static bool isLetterCodePoint(char32_t cp) {
    if (QChar::isLetter(cp)) return true;
    QChar::Category category = QChar::category(cp);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

static bool isLetterAt(const QString &s, qsizetype i, bool before) {
    if (i < 0 || i >= s.size()) return false;
    QChar c = s.at(i);
    if (c.isHighSurrogate() && !before && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
        return isLetterCodePoint(QChar::surrogateToUcs4(c, s.at(i + 1)));
    if (c.isLowSurrogate() && before && i > 0 && s.at(i - 1).isHighSurrogate())
        return isLetterCodePoint(QChar::surrogateToUcs4(s.at(i - 1), c));
    return isLetterCodePoint(c.unicode());
}

static bool hasDecimalDigit(const QString &s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t cp = s.at(i).unicode();
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
            ++i;
        }
        if (QChar::category(cp) == QChar::Number_DecimalDigit) return true;
    }
    return false;
}

const char *TopicText_Problem(const QString &name) {
    qsizetype first = 0, last = name.size();
    while (first < last && isLineSpace(name.at(first))) ++first;
    while (last > first && isLineSpace(name.at(last - 1))) --last;
    const QString s = name.mid(first, last - first);
    if (s.isEmpty()) return "input_cannot_be_empty";
    if (hasDecimalDigit(s)) return "words_cannot_contain_digits";
    if (s.contains(QLatin1Char('\\'))) return "input_must_only_contain_letters_dashes_or_spaces";
    auto joiner = [](QChar c) { return c == QLatin1Char('-') || c == QLatin1Char(' '); };
    if (joiner(s.front()) || joiner(s.back()))
        return "first_and_last_characters_cannot_be_dashes_or_space";
    for (qsizetype i = 1; i + 1 < s.size(); ++i) {
        if (!joiner(s.at(i))) continue;
        if (!isLetterAt(s, i - 1, true) || !isLetterAt(s, i + 1, false))
            return "dashes_and_spaces_must_be_enclosed_by_letters_on_both_sides";
    }
    return nullptr;
}

bool TopicText_Validate(const QString &name) {
    const char *problem = TopicText_Problem(name);
    if (!problem) return true;
    // Queued so that a caller inside a key or button handler finishes (and
    // gets its answer) before the modal alert takes the loop.
    std::string text = Loc_Text(problem).toStdString();
    QTimer::singleShot(
        0, [text]() { MsgBox_Show(text.c_str(), nullptr, nullptr, 0, "OK", nullptr, nullptr); });
    return false;
}
