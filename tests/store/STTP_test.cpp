// Tests of the static topic text parser (store/STTP.cpp) and of the topic
// companion queries it makes (store/VLIF.cpp). The companion is played by an
// answerer installed as the link's poster: it reads the request, looks every
// word up in a real topic database written with the database writers and
// answers document counts or summed frequencies, or, for the hostile cases,
// a damaged answer.
#include "store/STTP.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/KVT.h"
#include "MapCommon/StringPool.h"
#include "store/MRVDbMan.h"
#include "store/TVXDict.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDiskMan.h"
#include "store/VLIF.h"
#include "store/WdXtr.h"
#include "tests/store/TestVocabParts.h"
#include "tests/store/TopicDbFixture.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

typedef TopicDbCounts Counts;

Counts countsOf(const KWCounter &counter) { return TopicDbCountsOf(counter); }

// The function returns a value, and the fatal ASSERT macros work only in functions returning void.
// A failed Serialize is therefore recorded with EXPECT and the bytes are returned regardless.
std::string bytesOf(KWCounter &counter) {
    CFSStreamBuffer out;
    EXPECT_EQ(0, counter.Serialize(out));
    return std::string(static_cast<const char *>(out.GetBufferPtr()), out.GetLength());
}

// Empty bytes are refused before a buffer session is opened. Otherwise the bytes are copied into
// the block the session hands out, and closing it with the same size makes them readable for
// Deserialize.
bool readCounter(const std::string &bytes, KWCounter *counter) {
    CFSStreamBuffer in;
    if (bytes.empty()) return false;
    void *block = in.BeginBufferSession((int)bytes.size());
    if (block == nullptr) return false;
    memcpy(block, bytes.data(), bytes.size());
    return in.EndBufferSession((int)bytes.size()) && counter->Deserialize(in);
}

// The companion's answer from the open topic database: per word, the number
// of documents containing it, or the sum of its frequencies in them.
Counts databaseAnswer(int messageId, const Counts &request) {
    // Each requested word gets an entry, with 0 for one the database does not know (id 0). The
    // reply so has exactly the words of the request, which the parser insists on. For "river", in
    // two documents with frequencies 4 and 6, the answer is 2 for generalities and 10 for
    // frequencies.
    Counts answer;
    for (auto &entry : request) {
        const int32_t id = (int32_t)MRVDbMan_FindKwdId(TestWide(entry.first));
        int value = 0;
        if (id != 0 && messageId == kVLIFMsgGeneralities) {
            value = MRVDbMan_GetDocCountForKwd(id);
        } else if (id != 0) {
            // The row is a copy that belongs to the caller, so it has to be disposed of after the
            // summing.
            uint32_t *row = MRVDbMan_CopyDocEnumForKwd(id);
            for (int n = 0; n < MRVDbMan_GetEnumLength(row); ++n)
                value += MRVDbMan_GetNthItemFreq(row, n);
            MRVDbMan_DisposeEnum(&row);
        }
        answer[entry.first] = value;
    }
    return answer;
}

// Even without any words this goes through the counter's own format, so the result of encoding an
// empty set is not the same case as the zero-length reply used among the damaged answers.
std::string encode(const Counts &counts) {
    KWCounter counter;
    for (auto &entry : counts)
        counter.Insert(TestWide(entry.first), entry.second, nullptr, nullptr);
    return bytesOf(counter);
}

// The answerer: by default the database's answer; a test may damage it.
struct Answerer {
    // Turns the request and the true answer into the reply bytes; 0 for a
    // failed post.
    std::function<int(int, const Counts &, const Counts &, std::string *)> damage;
    std::vector<int> messages;  // message ids received

    // The link takes a plain function pointer, so the function is static and finds its object
    // through the user pointer. A result of 0 tells the link that the post failed.
    static int post(int messageId, const std::string &request, std::string *reply, void *user) {
        Answerer &self = *static_cast<Answerer *>(user);
        // The id is noted before the request is decoded, so a request that cannot be read still
        // appears in the list of messages.
        self.messages.push_back(messageId);
        KWCounter words;
        if (!readCounter(request, &words)) return 0;
        const Counts asked = countsOf(words);
        const Counts answer = databaseAnswer(messageId, asked);
        // The hook gets the request and the true answer, and fills the reply itself. An unset hook
        // tests as false, and the true answer is then sent.
        if (self.damage) return self.damage(messageId, asked, answer, reply);
        *reply = encode(answer);
        return 1;
    }
};

// Base folder with "en_std" and "es_std" data, a vocabulary of a chosen
// language loaded, and a topic database open.
class STTPTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_base = m_folder.file("Varnels");
        ASSERT_EQ(0, mkdir(m_base.c_str(), 0700));
        ASSERT_EQ(0, mkdir((m_base + "/en_std").c_str(), 0700));
        // One line maps the spelling "colour" to "color", the form that the word list below and
        // the river database use.
        writeText("en_std/map_UKCA_to_US.csv", "colour,color\n");
        // For English, a word has to be in this list to become a keyword. "Monday" and "near" are
        // missing from it and so end up among the unextracted words in the tests below.
        writePool("en_std/extract_allow.str",
                  {u"river", u"delta", u"bank", u"color", u"alpha", u"bravo", u"charlie", u"echo",
                   u"foxtrot", u"golf", u"hotel", u"india", u"juliet"});
        // Stop words appear in neither list: they are no keywords, and they are left out of the
        // unextracted words too.
        writePool("en_std/SW.str", {u"the", u"and", u"of"});
        ASSERT_EQ(1, STTP_SetBasePath(TestWidePath(m_base)));
        VLIF_InstallPoster(&Answerer::post, &m_answerer);
    }
    // The link holds a pointer to m_answerer, a member of this fixture, so it must be taken out
    // before the object goes away. The database and the vocabulary are closed here as well, since
    // they too are held outside the fixture.
    void TearDown() override {
        STTP_DeInit();
        VLIF_InstallPoster(nullptr, nullptr);
        MRVDbMan_CloseDbTable();
        MRVDbMan_Close();
        TVXDictMan_Unload();
        STTP_SetBasePath(TestWide(u""));
    }

    void writeText(const std::string &name, const std::string &text) {
        std::ofstream(m_base + "/" + name) << text;
    }
    void writePool(const std::string &name, const std::vector<std::u16string> &words) {
        CStringPool pool;
        for (auto &w : words) ASSERT_EQ(1, pool.Insert(TestWide(w), nullptr, nullptr));
        ASSERT_EQ(0, pool.SaveStringPool(TestWidePath(m_base + "/" + name), nullptr, 0));
    }

    // A vocabulary of language (a language name) over a main dictionary of
    // words; the first word is a filler, the second deleted.
    void loadVocabulary(const std::u16string &language, const std::vector<std::u16string> &words) {
        // At least two words are required, as the first two get their marks by position in the
        // list. The dictionary is written to disk and loaded back into the main part, and the user
        // part gets the same language, before the whole is saved and loaded as the current
        // vocabulary.
        const std::string mainPath = m_folder.file("main.dct");
        TVXDictInfo *h = TVXDict_CreateNewDictHandle();
        ASSERT_NE(nullptr, h);
        for (auto &w : words) TVXDict_InsertItem(h, TestWide(w), nullptr, nullptr);
        // An item's index is looked up by its word before it is marked, so the code does not
        // depend on where the insertion put it.
        int index = -1;
        TVXDict_FindItemWord(h, TestWide(words[0]), &index, 1);
        TVXDict_SetFillerToItem(h, index, 1);
        TVXDict_FindItemWord(h, TestWide(words[1]), &index, 1);
        TVXDict_SetIsItemDeleted(h, index, 1);
        TVXDict_SetDictInfo(h, 0, 1, TestWide(language), nullptr, nullptr, 0, nullptr);
        // The result is kept and checked only after the handle has been disposed of. Asserting
        // right here would return early on a failed save and leak the handle.
        const int rc = TVXDiskMan_SaveDictionary(TestWidePath(mainPath), h);
        TVXDict_DisposeDictHandle(&h);
        ASSERT_EQ(0, rc);
        TestVocabParts parts;
        ASSERT_EQ(0, TVXDiskMan_LoadDictionary(TestWidePath(mainPath), parts.main));
        ASSERT_EQ(1, TVXDict_SetIsUserDict(parts.user, 1));
        ASSERT_EQ(1, TVXDict_SetDictInfo(parts.user, 0, 1, TestWide(language), nullptr, nullptr, 0,
                                         nullptr));
        ASSERT_EQ(0, parts.save(m_folder.file("v.vxv")));
        ASSERT_EQ(0, TVXDictMan_Load(TestWidePath(m_folder.file("v.vxv")),
                                     TestWidePath(m_folder.path())));
    }

    // The fixture object is needed only until its files are written; afterwards the database is
    // read from the files under the base name. The indexes are opened first and the tables second,
    // and TearDown closes them in the reverse order.
    void openDatabase(TopicDbFixture &db) {
        const std::string base = m_folder.file("MRVDB");
        ASSERT_TRUE(db.write(base));
        ASSERT_EQ(1, MRVDbMan_Open(TestWidePath(base + ".dix"), TestWidePath(base + ".kix")));
        ASSERT_EQ(1,
                  MRVDbMan_OpenDbTable(TestWidePath(base + ".dtb"), TestWidePath(base + ".ktb")));
    }

    // river in 2 documents (frequencies 4 + 6), delta in 1 (5), bank in 2
    // (12 + 8), color in 1 (3).
    void openRiverDatabase() {
        TopicDbFixture db;
        db.docs = {{u"d1", {{u"river", 4}, {u"delta", 5}, {u"bank", 12}}},
                   {u"d2", {{u"river", 6}, {u"color", 3}}},
                   {u"d3", {{u"bank", 8}}}};
        openDatabase(db);
    }

    // The parser lists keywords from the lowest rank to the highest, so the best keyword is the
    // last element here.
    static std::vector<std::u16string> extracted() {
        std::vector<std::u16string> out;
        for (int i = 0; i < STTP_GetNumExtractedWordsWithNumOfFreq(); ++i)
            out.push_back(TestText(STTP_GetExtractedWordWithNumOfFreqsAt(i)));
        return out;
    }
    static std::vector<std::u16string> banded() {
        std::vector<std::u16string> out;
        for (int i = 0; i < STTP_GetNumMatchedGeneralityWords(); ++i)
            out.push_back(TestText(STTP_GetMatchedGeneralityWordAt(i)));
        return out;
    }
    static std::vector<std::u16string> unextracted() {
        std::vector<std::u16string> out;
        for (int i = 0; i < STTP_GetNumUnextractedWords(); ++i)
            out.push_back(TestText(STTP_GetUnextractedWordAt(i)));
        // Sorting by code unit frees the expected lists from the parser's own order. Capitals come
        // before small letters, so "Monday" precedes "near" and "END" precedes "cat".
        std::sort(out.begin(), out.end());
        return out;
    }

    TestTempFolder m_folder;
    std::string m_base;
    Answerer m_answerer;
};

// "river" and "bank" occur equally often, so occurrences alone cannot order them and the
// companion's frequencies have to decide.
const char16_t kRiverText[] =
    u"The river bank and the river delta near a bank of the river, bank on Monday.";

TEST_F(STTPTest, RanksKeywordsByOccurrencesThenCompanionFrequency) {
    ASSERT_NO_FATAL_FAILURE(loadVocabulary(u"USEnglish", {u"a", u"b"}));
    ASSERT_NO_FATAL_FAILURE(openRiverDatabase());
    // river x3 (frequency 10), delta x1 (5), bank x3 (20).
    ASSERT_EQ(1, STTP_Extract(TestWide(kRiverText)));
    // An extraction asks twice, first for the document counts and then for the frequencies, with
    // one message each.
    EXPECT_EQ((std::vector<int>{kVLIFMsgGeneralities, kVLIFMsgFrequencies}), m_answerer.messages);
    // "delta" comes first with a single occurrence. "river" and "bank" tie at three, and the
    // frequency of 20 against 10 puts "bank" on top. A word's rank is its position in this list
    // counted from 1, so "bank" has rank 3.
    EXPECT_EQ((std::vector<std::u16string>{u"delta", u"river", u"bank"}), extracted());
    EXPECT_EQ(3, STTP_GetRankOfWord(TestWide(u"bank")));
    EXPECT_EQ(2, STTP_GetRankOfWord(TestWide(u"river")));
    EXPECT_EQ(1, STTP_GetRankOfWord(TestWide(u"delta")));
    // Document counts, not occurrences.
    EXPECT_EQ(2, STTP_GetDocCountOfWord(TestWide(u"river")));
    EXPECT_EQ(1, STTP_GetDocCountOfWord(TestWide(u"delta")));
    EXPECT_EQ(2, STTP_GetDocCountOfWord(TestWide(u"bank")));
    // Stop words in any case, one-unit words and keywords are left out.
    EXPECT_EQ((std::vector<std::u16string>{u"Monday", u"near", u"on"}), unextracted());
    EXPECT_TRUE(banded().empty());  // band 3 after an extraction
    // With counts of 1 and 2 the three keywords lie in band 5, which takes the rarest words. They
    // are listed by rising document count, so "delta" with 1 leads; "river" and "bank" share the
    // count 2, and their order is not checked.
    STTP_UpdateGenerality(5);
    ASSERT_EQ(3u, banded().size());
    EXPECT_EQ(u"delta", banded()[0]);
}

TEST_F(STTPTest, KeywordsInDialectSpellingAreCountedInTheStandardOne) {
    ASSERT_NO_FATAL_FAILURE(loadVocabulary(u"UKEnglish", {u"a", u"b"}));
    ASSERT_NO_FATAL_FAILURE(openRiverDatabase());
    // This adds the way back from the standard spelling. "colour" is turned into "color" for the
    // query, finds its one document there, and is turned back for the list. The file may be
    // written this late because it is read during the extraction.
    writeText("en_std/map_USCA_to_UK.csv", "color,colour\n");
    ASSERT_EQ(1, STTP_Extract(TestWide(u"A colour by the river")));
    // Counted as "color" in the database, listed in the user's spelling.
    EXPECT_EQ(1, STTP_GetDocCountOfWord(TestWide(u"colour")));
    EXPECT_EQ(2, STTP_GetDocCountOfWord(TestWide(u"river")));
    // The standard spelling is used for the query only. It is not a listed keyword, and a word
    // that is not listed gives -1, as opposed to 0 for a keyword found in no document.
    EXPECT_EQ(-1, STTP_GetDocCountOfWord(TestWide(u"color")));
}

TEST_F(STTPTest, TextWithoutKeywordsListsItsOtherWords) {
    ASSERT_NO_FATAL_FAILURE(loadVocabulary(u"USEnglish", {u"a", u"b"}));
    ASSERT_NO_FATAL_FAILURE(openRiverDatabase());
    // Finding no keyword is a success and not a failure, and the other words are still listed.
    // "The", "and" and "of" drop out as stop words, and "a" for having one unit.
    ASSERT_EQ(1, STTP_Extract(TestWide(u"The cat and a dog, of course: The END.")));
    EXPECT_TRUE(extracted().empty());
    EXPECT_EQ((std::vector<std::u16string>{u"END", u"cat", u"course", u"dog"}), unextracted());
}

TEST_F(STTPTest, GeneralityBandsByDocumentCount) {
    ASSERT_NO_FATAL_FAILURE(loadVocabulary(u"USEnglish", {u"a", u"b"}));
    // Each keyword lies in documents 1 .. its count; india in none.
    const std::map<std::u16string, int> docCounts = {
        {u"juliet", 49}, {u"alpha", 50},     {u"bravo", 51},  {u"charlie", 400}, {u"delta", 401},
        {u"echo", 1200}, {u"foxtrot", 1201}, {u"golf", 2000}, {u"hotel", 2001}};
    TopicDbFixture db;
    for (int d = 1; d <= 2001; ++d) {
        const std::string name = "d" + std::to_string(d);
        TopicDoc doc{std::u16string(name.begin(), name.end()), {}};
        for (auto &k : docCounts)
            if (d <= k.second) doc.items.push_back({k.first, 1});
        db.docs.push_back(doc);
    }
    ASSERT_NO_FATAL_FAILURE(openDatabase(db));
    ASSERT_EQ(1, STTP_Extract(
                     TestWide(u"alpha bravo charlie delta echo foxtrot golf hotel india juliet")));
    // "india" is in the allow list but not in the database. It stays a keyword with count 0 and
    // shows up in band 5.
    EXPECT_EQ(0, STTP_GetDocCountOfWord(TestWide(u"india")));
    EXPECT_EQ(2001, STTP_GetDocCountOfWord(TestWide(u"hotel")));
    typedef std::vector<std::u16string> Words;
    // Neighbouring bands share their limit: "golf" with 2000 is in bands 1 and 2, "echo" with 1200
    // in 2 and 3, "charlie" with 400 in 3 and 4, and "alpha" with 50 in 4 and 5. Levels outside 1
    // to 5 give band 3.
    const struct {
        int level;
        Words words;  // ascending document count
    } cases[] = {
        {1, {u"golf", u"hotel"}},
        {2, {u"echo", u"foxtrot", u"golf"}},
        {3, {u"charlie", u"delta", u"echo"}},
        {4, {u"alpha", u"bravo", u"charlie"}},
        {5, {u"india", u"juliet", u"alpha"}},
        {0, {u"charlie", u"delta", u"echo"}},
        {6, {u"charlie", u"delta", u"echo"}},
        {-1, {u"charlie", u"delta", u"echo"}},
    };
    for (const auto &c : cases) {
        STTP_UpdateGenerality(c.level);
        EXPECT_EQ(c.words, banded()) << "level " << c.level;
    }
    // The last level tried, -1, has left the three words of band 3 in place, so index 3 is one
    // past the end. In the same way, index 10 is one past the ten keywords, and index 0 is already
    // too far in the empty list of unextracted words.
    EXPECT_EQ(nullptr, STTP_GetMatchedGeneralityWordAt(3));
    EXPECT_EQ(nullptr, STTP_GetMatchedGeneralityWordAt(-1));
    EXPECT_EQ(nullptr, STTP_GetExtractedWordWithNumOfFreqsAt(10));
    EXPECT_EQ(nullptr, STTP_GetUnextractedWordAt(0));
}

TEST_F(STTPTest, WithoutCompanionNoKeywordIsListed) {
    ASSERT_NO_FATAL_FAILURE(loadVocabulary(u"USEnglish", {u"a", u"b"}));
    ASSERT_NO_FATAL_FAILURE(openRiverDatabase());
    VLIF_InstallPoster(nullptr, nullptr);
    // The extraction fails, but the words that are no keywords are known without the companion and
    // are listed all the same.
    EXPECT_EQ(0, STTP_Extract(TestWide(kRiverText)));
    EXPECT_TRUE(extracted().empty());
    EXPECT_TRUE(banded().empty());
    EXPECT_EQ((std::vector<std::u16string>{u"Monday", u"near", u"on"}), unextracted());
    // A companion that comes later is asked at the next extraction.
    VLIF_InstallPoster(&Answerer::post, &m_answerer);
    EXPECT_EQ(1, STTP_Extract(TestWide(kRiverText)));
    EXPECT_EQ(3u, extracted().size());
}

// Damaged or hostile answers fail the extraction, and no occurrence count is
// listed as a document count.
TEST_F(STTPTest, BadCompanionAnswersFailTheExtraction) {
    ASSERT_NO_FATAL_FAILURE(loadVocabulary(u"USEnglish", {u"a", u"b"}));
    ASSERT_NO_FATAL_FAILURE(openRiverDatabase());
    typedef std::function<int(int, const Counts &, const Counts &, std::string *)> Damage;
    const struct {
        const char *name;
        Damage damage;
    } cases[] = {
        {"post fails", [](int, const Counts &, const Counts &, std::string *) { return 0; }},
        {"empty reply", [](int, const Counts &, const Counts &, std::string *) { return 1; }},
        {"empty frequencies",
         [](int id, const Counts &, const Counts &answer, std::string *reply) {
             // The first query succeeds and the second gets nothing. Document counts alone must
             // not be enough for the keywords to be listed.
             if (id == kVLIFMsgGeneralities) *reply = encode(answer);
             return 1;
         }},
        {"short reply",
         [](int, const Counts &, const Counts &answer, std::string *reply) {
             *reply = encode(answer);
             reply->resize(reply->size() / 2);
             return 1;
         }},
        {"garbage",
         [](int, const Counts &, const Counts &, std::string *reply) {
             *reply = std::string(64, '\xff');
             return 1;
         }},
        {"a word missing",
         [](int, const Counts &, const Counts &answer, std::string *reply) {
             Counts c = answer;
             // The reply is well formed but lacks one of the words asked for. It has to be refused
             // as a whole rather than leave "delta" with its old value.
             c.erase(u"delta");
             *reply = encode(c);
             return 1;
         }},
        {"an extra word",
         [](int, const Counts &, const Counts &answer, std::string *reply) {
             Counts c = answer;
             c[u"zebra"] = 7;
             *reply = encode(c);
             return 1;
         }},
        {"other words, same number",
         [](int, const Counts &, const Counts &answer, std::string *reply) {
             Counts c = answer;
             c.erase(u"delta");
             // The number of words stays at three, so comparing sizes would not notice the
             // exchange. The words themselves are compared, with case taken into account.
             c[u"Delta"] = 1;
             *reply = encode(c);
             return 1;
         }},
        {"negative count",
         [](int, const Counts &, const Counts &answer, std::string *reply) {
             Counts c = answer;
             c[u"river"] = -5;
             *reply = encode(c);
             return 1;
         }},
        {"the request sent back",
         [](int, const Counts &asked, const Counts &, std::string *reply) {
             *reply = encode(asked);
             return 1;
         }},
    };
    // The cases run one after another on the same parser, so an extraction also has to clear away
    // what the one before it left.
    for (const auto &c : cases) {
        m_answerer.damage = c.damage;
        const int rc = STTP_Extract(TestWide(kRiverText));
        if (std::string(c.name) == "the request sent back") {
            // Well-formed, so accepted: the companion's word is final.
            EXPECT_EQ(1, rc) << c.name;
            continue;
        }
        EXPECT_EQ(0, rc) << c.name;
        EXPECT_TRUE(extracted().empty()) << c.name;
        EXPECT_TRUE(banded().empty()) << c.name;
        EXPECT_EQ(-1, STTP_GetDocCountOfWord(TestWide(u"river"))) << c.name;
        // "Monday", "near" and "on" are still listed: as with no companion at all, a bad answer
        // costs the keywords but not the other words.
        EXPECT_EQ(3u, unextracted().size()) << c.name;
    }
}

TEST(VLIF, FailedQueriesLeaveTheCounterAlone) {
    KWCounter counter;
    counter.Insert(TestWide(u"river"), 3, nullptr, nullptr);
    // A plain table of the same words and values is not accepted as a counter, even when the link
    // is ready to answer with matching words.
    CKVTable<int> plain;
    plain.Insert(TestWide(u"river"), 3, nullptr, nullptr);
    EXPECT_EQ(0, VLIF_QueryGeneralities(nullptr));
    // The reply is read through the user pointer at the time of the post. Changing the string
    // below therefore changes the next answer without installing the poster again.
    struct Canned {
        static int post(int, const std::string &, std::string *reply, void *user) {
            *reply = *static_cast<std::string *>(user);
            return 1;
        }
    };
    std::string reply = encode({{u"river", 9}});
    VLIF_InstallPoster(&Canned::post, &reply);
    EXPECT_EQ(0, VLIF_QueryGeneralities(&plain));  // not a keyword counter
    // A good answer overwrites the value in place, so 3 becomes 9. The failed queries that follow
    // are checked against this 9.
    EXPECT_EQ(1, VLIF_QueryFrequencies(&counter));
    EXPECT_EQ((Counts{{u"river", 9}}), countsOf(counter));
    // The reply contains a usable value for "river", but the extra word makes the whole reply
    // invalid. The counter has to stay at 9 and not take the 1.
    reply = encode({{u"river", 1}, {u"bank", 2}});
    EXPECT_EQ(0, VLIF_QueryFrequencies(&counter));
    reply.clear();
    EXPECT_EQ(0, VLIF_QueryGeneralities(&counter));
    EXPECT_EQ((Counts{{u"river", 9}}), countsOf(counter));
    VLIF_InstallPoster(nullptr, nullptr);
    EXPECT_EQ(0, VLIF_QueryGeneralities(&counter));
    EXPECT_EQ((Counts{{u"river", 9}}), countsOf(counter));
}

TEST_F(STTPTest, OtherLanguagesAllowEveryMainWordWithoutCompanion) {
    // "el" is a filler and "borrada" deleted: neither is a keyword.
    ASSERT_NO_FATAL_FAILURE(
        loadVocabulary(u"SpanishA", {u"el", u"borrada", u"casa", u"perro", u"rojo"}));
    VLIF_InstallPoster(nullptr, nullptr);
    // "casa" occurs twice and comes out on top; "perro" and "rojo" occur once each. "roja" is not
    // in the dictionary, so it goes to the unextracted words along with the filler and the deleted
    // word. "y" has one unit and is left out.
    ASSERT_EQ(1, STTP_Extract(TestWide(u"el perro rojo y la casa roja, borrada casa")));
    // Ties keep key order: perro ranks above rojo.
    EXPECT_EQ((std::vector<std::u16string>{u"rojo", u"perro", u"casa"}), extracted());
    // No companion has been asked, so there is no document count and the keywords carry 0. This
    // puts the three of them in band 5.
    EXPECT_EQ(0, STTP_GetDocCountOfWord(TestWide(u"casa")));
    EXPECT_EQ((std::vector<std::u16string>{u"borrada", u"el", u"la", u"roja"}), unextracted());
    STTP_UpdateGenerality(5);
    EXPECT_EQ(3u, banded().size());
}

TEST_F(STTPTest, MissingDataFilesFailWithEmptyLists) {
    ASSERT_NO_FATAL_FAILURE(loadVocabulary(u"USEnglish", {u"a", u"b"}));
    ASSERT_NO_FATAL_FAILURE(openRiverDatabase());
    for (const char *name :
         {"en_std/SW.str", "en_std/extract_allow.str", "en_std/map_UKCA_to_US.csv"}) {
        const std::string path = m_base + "/" + name;
        const std::string saved = path + ".saved";
        // Each data file is moved away in turn and put back afterwards. The checks in between use
        // EXPECT, which lets the loop go on to restore the file even when one of them fails.
        ASSERT_EQ(0, rename(path.c_str(), saved.c_str()));
        EXPECT_EQ(0, STTP_Extract(TestWide(kRiverText))) << name;
        EXPECT_EQ(0, STTP_GetNumExtractedWordsWithNumOfFreq()) << name;
        // Unlike a missing companion, a missing data file leaves even the unextracted words empty:
        // without the word lists, the parser cannot tell the kinds of words apart.
        EXPECT_EQ(0, STTP_GetNumUnextractedWords()) << name;
        EXPECT_EQ(0, STTP_GetNumMatchedGeneralityWords()) << name;
        ASSERT_EQ(0, rename(saved.c_str(), path.c_str()));
    }
    EXPECT_EQ(1, STTP_Extract(TestWide(kRiverText)));
    // A path of kSTTPBasePathUnits units is already too long. It is refused without touching the
    // stored path, which is why the next extraction still works.
    EXPECT_EQ(0, STTP_SetBasePath(TestWide(std::u16string(kSTTPBasePathUnits, u'x'))));
    EXPECT_EQ(1, STTP_Extract(TestWide(kRiverText)));  // the old path stays
    STTP_SetBasePath(TestWide(u""));
    EXPECT_EQ(0, STTP_Extract(TestWide(kRiverText)));
    EXPECT_EQ(0, STTP_GetNumExtractedWordsWithNumOfFreq());
}

TEST_F(STTPTest, DeInitLeavesTheExtractorUsable) {
    ASSERT_NO_FATAL_FAILURE(loadVocabulary(u"USEnglish", {u"a", u"b"}));
    ASSERT_NO_FATAL_FAILURE(openRiverDatabase());
    ASSERT_EQ(1, STTP_Extract(TestWide(kRiverText)));
    STTP_DeInit();
    // A second call finds nothing left to release and must do no harm; TearDown will call it once
    // more after this.
    STTP_DeInit();
    EXPECT_EQ(0, STTP_GetNumExtractedWordsWithNumOfFreq());
    // The extractor no longer reads the parser's freed lists: it is back on
    // the engine front's, which hold nothing while no engine is loaded.
    KWCounter counter;
    EXPECT_EQ(
        1, WdXtr_extract(TestWide(kRiverText), counter, kWdXtrLongestPhrase, 1, nullptr, nullptr));
    EXPECT_TRUE(countsOf(counter).empty());
}

}  // namespace
