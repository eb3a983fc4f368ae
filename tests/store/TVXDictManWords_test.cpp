// Tests of the vocabulary manager's word side (store/TVXDictManWords.cpp):
// positions, the find, find-word and find-best precedence, adding and
// removing words (topics keep no dangling ids, a removed word's id and its
// learned pairs are never handed to a new word), learning and halving of
// user frequencies, validation, usage examples under the lock mode and the
// ordinal walk. Each test writes a tiny vocabulary with the store's own
// writers and opens it through TVXDictMan_Load; the manager's state is
// process-wide, so every test ends with TVXDictMan_Unload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/PList.h"
#include "controller/lockmode/KXR.h"
#include "prediction/phonetic/Metaphone.h"
#include "prediction/phonetic/Soundex2Fr.h"
#include "store/BigramFile.h"
#include "store/BigramManager.h"
#include "store/TVXDict.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManLearn.h"
#include "store/TVXDictManProps.h"
#include "store/TVXDictManTopics.h"
#include "store/TVXDictManWords.h"
#include "store/TVXDiskMan.h"
#include "store/Topic.h"
#include "tests/store/TestVocabParts.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

// The top bit of a position selects the user dictionary and the remaining bits hold the item
// index, so user item 0 is exactly this value.
const DictPosition kUserBit = 0x80000000u;

// Turns 16-bit text into a string that gtest can compare and print. Units of 0x80 and above become
// '?', so "café" reads "caf?"; a null pointer becomes "<null>", which keeps "no text" distinct
// from empty text.
std::string narrow(const unsigned short *text) {
    if (text == nullptr) return "<null>";
    std::string s;
    for (; *text != 0; ++text) s.push_back(*text < 0x80 ? (char)*text : '?');
    return s;
}

// "main:word", "user:word" or "none" for a position.
std::string describe(DictPosition pos) {
    // This test has to come first: TVXDictMan_IsInMainDict answers 1 for kNoDictPosition, so a
    // missing word would otherwise be labelled "main:".
    if (pos == kNoDictPosition) return "none";
    return std::string(TVXDictMan_IsInMainDict(pos) ? "main:" : "user:") +
           narrow(TVXDictMan_GetString(pos));
}

// The words of a vocabulary to write.
struct Words {
    std::vector<std::u16string> main;
    std::vector<std::u16string> user;
    std::u16string language = u"USEnglish";
};

// Lock-mode permissions, restored to "everything allowed" by Reset.
void forbid(std::initializer_list<int> ids) {
    KXR_BeginEditing();
    KXR_ClearAll();
    for (int id : ids) KXR_SetAllowed(id, 0);
    KXR_EndEditing();
    KXR_SetLocked(1);
}

void allowAll() {
    KXR_BeginEditing();
    KXR_ClearAll();
    KXR_EndEditing();
    KXR_SetLocked(0);
}

class TVXDictManWords : public ::testing::Test {
protected:
    // gtest runs this even when a fatal assertion ended the test early, so neither the lock nor
    // the loaded vocabulary carries over into the next test.
    void TearDown() override {
        allowAll();
        TVXDictMan_Unload();
    }

    std::string path(const std::string &name) const { return m_folder.file(name); }
    std::string vocabPath() const { return path("v.vxv"); }

    // Writes main.dct and v.vxv holding words (one topic "T" holding every
    // user word) and loads them.
    void open(const Words &words) {
        // The old vocabulary is released before its two files are written again.
        TVXDictMan_Unload();
        TestVocabParts parts;
        TVXDictInfo *main = parts.main, *user = parts.user;
        CTopicArray *topics = parts.topics;
        // A fatal assertion inside the lambda leaves just the lambda. rc then stays -1, and the
        // check after it ends open() before anything is loaded.
        int rc = -1;
        [&] {
            for (const auto &w : words.main)
                ASSERT_EQ(1, TVXDict_InsertItem(main, TestWide(w), nullptr, nullptr));
            ASSERT_EQ(1, TVXDict_SetDictInfo(main, 0, 1, TestWide(words.language), nullptr, nullptr,
                                             0, nullptr));
            ASSERT_EQ(0, TVXDiskMan_SaveDictionary(TestWidePath(path("main.dct")), main));
            // The user flag is set before the words go in; the ids they then receive carry the top
            // bit, as PositionsAndHandles checks.
            ASSERT_EQ(1, TVXDict_SetIsUserDict(user, 1));
            CTopic *topic = topics->GetTopicAt(topics->AddNewTopic(TestWide(u"T")));
            for (const auto &w : words.user) {
                int i = -1;
                ASSERT_EQ(1, TVXDict_InsertItem(user, TestWide(w), &i, nullptr));
                // The topic stores the id, not the index. The index i is used at once, while it is
                // known to name the word just inserted.
                topic->AddNewTopicWord(TVXDict_GetIDOfItem(user, i));
            }
            ASSERT_EQ(1, TVXDict_SetDictInfo(user, 0, 1, TestWide(words.language), nullptr, nullptr,
                                             0, nullptr));
            rc = parts.save(vocabPath());
        }();
        ASSERT_EQ(0, rc);
        ASSERT_EQ(0, TVXDictMan_Load(TestWidePath(vocabPath()), TestWidePath(m_folder.path())));
    }

    // Exact-case lookup, main dictionary first. The return value can be ignored: p starts as
    // kNoDictPosition, and FindWord reports 1 even for a word that it does not find.
    static DictPosition pos(const std::u16string &word) {
        DictPosition p = kNoDictPosition;
        TVXDictMan_FindWord(TestWide(word), &p, 1, 1, 1);
        return p;
    }

    // Puts word in the vocabulary with user frequency f.
    static void setFreq(const std::u16string &word, int f) {
        DictPosition p = pos(word);
        ASSERT_NE(kNoDictPosition, p) << narrow(TestWide(word));
        // This must come before the frequency, since TVXDictMan_SetUserFreq refuses a word that is
        // not in the vocabulary.
        ASSERT_EQ(1, TVXDictMan_SetIsCurVocab(p, 1));
        ASSERT_EQ(1, TVXDictMan_SetUserFreq(p, (unsigned char)f));
    }
    static int freq(const std::u16string &word) { return TVXDictMan_GetUserFreq(pos(word)); }

    // The words of topic 0 by their ids ("?" for an id no dictionary holds).
    static std::string topicWords() {
        CTopic *topic = TVXDictMan_GetTopicArray()->GetTopicAt(0);
        std::string out;
        for (int w = 0; w < topic->GetSize(); ++w) {
            const unsigned short *word =
                TVXDictMan_GetString(TVXDictMan_GetPosOfId(topic->GetTopicWordAt(w)->GetWordId()));
            out += (out.empty() ? "" : " ") + (word != nullptr ? narrow(word) : "?");
        }
        return out;
    }

    // A new fixture object is built for each test, so each has its own folder. TearDown runs
    // before members are destroyed, which means the vocabulary is unloaded first.
    TestTempFolder m_folder;
};

// ---------------------------------------------------------------------------
// Positions

TEST_F(TVXDictManWords, PositionsAndHandles) {
    ASSERT_NO_FATAL_FAILURE(open({{u"apple", u"cherry"}, {u"banana"}}));
    TVXDictInfo *main = TVXDictMan_GetMainDict();
    TVXDictInfo *user = TVXDictMan_GetUserDict();
    ASSERT_NE(nullptr, main);
    ASSERT_NE(nullptr, user);

    DictPosition p = kNoDictPosition;
    EXPECT_EQ(1, TVXDictMan_Handles2Pos(main, 1, &p));
    EXPECT_EQ("main:cherry", describe(p));
    EXPECT_EQ(1, TVXDictMan_Handles2Pos(user, 0, &p));
    EXPECT_EQ(kUserBit, p);
    EXPECT_EQ("user:banana", describe(p));
    // A dictionary that the manager does not own is refused even with a plausible index, and the
    // output is reset rather than left at the previous result.
    TVXDictInfo *other = TVXDict_CreateNewDictHandle();
    EXPECT_EQ(0, TVXDictMan_Handles2Pos(other, 0, &p));
    EXPECT_EQ(kNoDictPosition, p);
    TVXDict_DisposeDictHandle(&other);
    EXPECT_EQ(0, TVXDictMan_Handles2Pos(main, -1, &p));
    EXPECT_EQ(0, TVXDictMan_Handles2Pos(nullptr, 0, &p));

    TVXDictInfo *h = nullptr;
    int index = -1, isMain = -1;
    // The reverse of Handles2Pos: kUserBit splits into the user dictionary and index 0.
    EXPECT_EQ(1, TVXDictMan_Pos2Handles(kUserBit, &h, &index, &isMain));
    EXPECT_EQ(user, h);
    EXPECT_EQ(0, index);
    EXPECT_EQ(0, isMain);
    EXPECT_EQ(0, TVXDictMan_Pos2Handles(kNoDictPosition, &h, &index, &isMain));
    EXPECT_EQ(1, TVXDictMan_IsInMainDict(kNoDictPosition));

    unsigned id = TVXDictMan_GetIdOfPos(pos(u"banana"));
    // Word ids use the top bit in the same way as positions do: it is set for words of the user
    // dictionary.
    EXPECT_NE(0u, id & 0x80000000u);
    EXPECT_EQ(pos(u"banana"), TVXDictMan_GetPosOfId(id));
    EXPECT_EQ(kNoDictPosition, TVXDictMan_GetPosOfId(0));
    // The user bit alone does not make an id valid; no user word holds this one.
    EXPECT_EQ(kNoDictPosition, TVXDictMan_GetPosOfId(0x80000777u));
    EXPECT_EQ(0u, TVXDictMan_GetIdOfPos(kNoDictPosition));

    TVXDictMan_Unload();
    EXPECT_EQ(nullptr, TVXDictMan_GetMainDict());
    EXPECT_EQ(nullptr, TVXDictMan_GetString(0));
    // With nothing loaded FindWord returns 0. That differs from a word that is not found, which
    // returns 1 with kNoDictPosition.
    EXPECT_EQ(0, TVXDictMan_FindWord(TestWide(u"apple"), &p, 1, 1, 1));
    EXPECT_EQ(kNoDictPosition, p);
}

// ---------------------------------------------------------------------------
// Lookups

TEST_F(TVXDictManWords, FindWalksMainThenUserPrefixMatches) {
    ASSERT_NO_FATAL_FAILURE(
        open({{u"apple", u"The", u"theory", u"this", u"zoo"}, {u"Thor", u"thud", u"zebra"}}));
    std::vector<std::string> walked;
    DictPosition p = kNoDictPosition, start = kNoDictPosition;
    // Each hit is passed back as the start of the next search, which begins after it. The end is
    // reported as success with kNoDictPosition, so the loop has to test both the result and p.
    while (TVXDictMan_Find(TestWide(u"th"), start, 1, 1, &p) && p != kNoDictPosition) {
        walked.push_back(describe(p));
        start = p;
        // Stops the test if a search returns its own start again, which would otherwise loop
        // forever.
        ASSERT_LT(walked.size(), 20u);
    }
    // Prefixes match regardless of case. The dictionaries follow one another and are not merged:
    // "Thor" comes after "this" because all main matches go first.
    EXPECT_EQ((std::vector<std::string>{"main:The", "main:theory", "main:this", "user:Thor",
                                        "user:thud"}),
              walked);

    // Each dictionary alone.
    EXPECT_EQ(1, TVXDictMan_Find(TestWide(u"th"), kNoDictPosition, 0, 1, &p));
    EXPECT_EQ("user:Thor", describe(p));
    EXPECT_EQ(1, TVXDictMan_Find(TestWide(u"z"), kNoDictPosition, 1, 0, &p));
    EXPECT_EQ("main:zoo", describe(p));
    EXPECT_EQ(1, TVXDictMan_Find(TestWide(u"q"), kNoDictPosition, 1, 1, &p));
    EXPECT_EQ(kNoDictPosition, p);
    EXPECT_EQ(0, TVXDictMan_Find(nullptr, kNoDictPosition, 1, 1, &p));
}

TEST_F(TVXDictManWords, FindWordSearchesMainFirst) {
    ASSERT_NO_FATAL_FAILURE(open({{u"Apple", u"pear"}, {u"apple", u"Pear", u"plum"}}));
    struct Row {
        const char16_t *word;
        int searchMain, searchUser, caseSensitive;
        const char *expected;
    };
    // The "apple" rows show that main goes first even over a better match: without case
    // sensitivity main's "Apple" wins, although the user dictionary holds "apple" exactly.
    const Row rows[] = {
        {u"apple", 1, 1, 1, "user:apple"}, {u"apple", 1, 1, 0, "main:Apple"},
        {u"Pear", 1, 1, 1, "user:Pear"},   {u"Pear", 1, 1, 0, "main:pear"},
        {u"plum", 1, 0, 1, "none"},        {u"plum", 0, 1, 1, "user:plum"},
        {u"fig", 1, 1, 0, "none"},
    };
    for (const Row &row : rows) {
        // 0 is a real position, the first main word. Starting from it proves that a result of
        // "none" was written by the call.
        DictPosition p = 0;
        EXPECT_EQ(1, TVXDictMan_FindWord(TestWide(row.word), &p, row.searchMain, row.searchUser,
                                         row.caseSensitive));
        EXPECT_EQ(row.expected, describe(p)) << narrow(TestWide(row.word));
    }
}

TEST_F(TVXDictManWords, FindBestPrecedence) {
    // Exact case wins in either dictionary, then a capital-free main form,
    // then anything of the user's, then another main form.
    struct Row {
        std::vector<std::u16string> main, user;
        const char16_t *word;
        int exactOnly;
        const char *expected;
    };
    // For "Apple" with main "APPLE" and user "ApplE", neither is exact and main's form has
    // capitals, so the user's word wins. With main "apple" instead, the capital-free form beats
    // the user's "APPLE". With exactOnly set, the steps after the exact match are skipped.
    const Row rows[] = {
        {{u"Apple"}, {u"apple"}, u"apple", 0, "user:apple"},
        {{u"apple"}, {u"apple"}, u"apple", 0, "main:apple"},
        {{u"Apple"}, {}, u"apple", 1, "none"},
        {{u"Apple"}, {}, u"apple", 0, "main:Apple"},
        {{u"apple"}, {u"APPLE"}, u"Apple", 0, "main:apple"},
        {{u"APPLE"}, {u"ApplE"}, u"Apple", 0, "user:ApplE"},
        {{u"APPLE"}, {}, u"Apple", 0, "main:APPLE"},
        {{u"APPLE"}, {u"apple"}, u"Apple", 0, "user:apple"},
        {{u"Apple"}, {u"APPLE"}, u"APPLE", 1, "user:APPLE"},
        {{}, {}, u"apple", 0, "none"},
    };
    for (const Row &row : rows) {
        Words words;
        words.main = row.main;
        words.user = row.user;
        // Each row needs its own pair of dictionaries; open() unloads those of the row before.
        ASSERT_NO_FATAL_FAILURE(open(words));
        DictPosition p = 0;
        EXPECT_EQ(1, TVXDictMan_FindBest(TestWide(row.word), &p, 1, 1, row.exactOnly));
        EXPECT_EQ(row.expected, describe(p))
            << narrow(TestWide(row.word)) << " exactOnly " << row.exactOnly << " main "
            << (row.main.empty() ? "-" : narrow(TestWide(row.main[0])));
    }
    // Missing arguments or nothing loaded.
    DictPosition p = 0;
    EXPECT_EQ(0, TVXDictMan_FindBest(nullptr, &p, 1, 1, 0));
    EXPECT_EQ(kNoDictPosition, p);
    TVXDictMan_Unload();
    EXPECT_EQ(0, TVXDictMan_FindBest(TestWide(u"apple"), &p, 1, 1, 0));
}

// ---------------------------------------------------------------------------
// Adding and removing words

TEST_F(TVXDictManWords, AddWordPrefersTheMainDictionary) {
    ASSERT_NO_FATAL_FAILURE(open({{u"apple"}, {u"zebra"}}));
    DictPosition p = 0;
    int existed = -1;
    EXPECT_EQ(1, TVXDictMan_AddWord(TestWide(u"apple"), &p, &existed));
    EXPECT_EQ("main:apple", describe(p));
    EXPECT_EQ(1, existed);
    // A word that the main dictionary holds is not copied, so the user dictionary still has just
    // "zebra".
    EXPECT_EQ(1, TVXDict_GetItemCount(TVXDictMan_GetUserDict()));

    // The case differs from main's "apple", so this counts as a new word and goes to the user
    // dictionary. The second call then finds it there, and the count stays at 2.
    EXPECT_EQ(1, TVXDictMan_AddWord(TestWide(u"Apple"), &p, &existed));
    EXPECT_EQ("user:Apple", describe(p));
    EXPECT_EQ(0, existed);
    EXPECT_EQ(1, TVXDictMan_AddWord(TestWide(u"Apple"), &p, &existed));
    EXPECT_EQ("user:Apple", describe(p));
    EXPECT_EQ(1, existed);
    EXPECT_EQ(2, TVXDict_GetItemCount(TVXDictMan_GetUserDict()));

    EXPECT_EQ(0, TVXDictMan_AddWord(nullptr, &p, &existed));
    EXPECT_EQ(kNoDictPosition, p);
}

TEST_F(TVXDictManWords, RemoveTakesTheIdOutOfEveryTopic) {
    ASSERT_NO_FATAL_FAILURE(open({{u"apple"}, {u"yak", u"zebra"}}));
    // A second copy of zebra's id in the topic must go too.
    unsigned zebra = TVXDictMan_GetIdOfPos(pos(u"zebra"));
    TVXDictMan_GetTopicArray()->GetTopicAt(0)->AddNewTopicWord(zebra);
    int t = TVXDictMan_GetTopicArray()->AddNewTopic(TestWide(u"Other"));
    TVXDictMan_GetTopicArray()->GetTopicAt(t)->AddNewTopicWord(zebra);
    // The count goes by topic, not by entry: "zebra" stands twice in the first topic and once in
    // the other, yet the topics add 2 and not 3.
    EXPECT_EQ(3, TVXDictMan_GetReferenceCount(pos(u"zebra")));  // in vocabulary + 2 topics

    // Words of the main dictionary cannot be removed.
    EXPECT_EQ(0, TVXDictMan_Remove(pos(u"apple")));
    EXPECT_EQ(0, TVXDictMan_Remove(kNoDictPosition));
    EXPECT_EQ(1, TVXDictMan_Remove(pos(u"zebra")));
    EXPECT_EQ(kNoDictPosition, pos(u"zebra"));
    // A second copy left in the topic would appear here as "?".
    EXPECT_EQ("yak", topicWords());
    EXPECT_EQ(0, TVXDictMan_GetTopicArray()->GetTopicAt(t)->GetSize());

    EXPECT_EQ(1, TVXDictMan_RemoveAllUserItems());
    EXPECT_EQ(0, TVXDict_GetItemCount(TVXDictMan_GetUserDict()));
    EXPECT_EQ("", topicWords());
}

TEST_F(TVXDictManWords, CollectGarbageRemovesDeletedUserWords) {
    ASSERT_NO_FATAL_FAILURE(open({{u"apple"}, {u"yak", u"zebra", u"gnu"}}));
    // In alphabetical order "gnu" and "zebra" stand on either side of "yak", so the collection has
    // to remove more than one run of items and keep what lies between.
    ASSERT_EQ(1, TVXDictMan_SetIsDeleted(pos(u"zebra"), 1));
    ASSERT_EQ(1, TVXDictMan_SetIsDeleted(pos(u"gnu"), 1));
    EXPECT_EQ(1, TVXDictMan_CollectGarbage());
    EXPECT_EQ(kNoDictPosition, pos(u"zebra"));
    EXPECT_EQ(kNoDictPosition, pos(u"gnu"));
    EXPECT_NE(kNoDictPosition, pos(u"yak"));
    EXPECT_EQ("yak", topicWords());
    // Removing several items at once must leave the dictionary's own structure consistent.
    EXPECT_EQ(1, TVXDict_CheckIntegrity(TVXDictMan_GetUserDict()));
}

TEST_F(TVXDictManWords, RemovedWordIdIsNeverHandedOutAgain) {
    ASSERT_NO_FATAL_FAILURE(open({{u"apple"}, {u"yak"}}));
    DictPosition p = kNoDictPosition;
    ASSERT_EQ(1, TVXDictMan_AddWord(TestWide(u"alpha"), &p, nullptr));
    // The id is kept now because p names nothing dependable once the word is removed.
    unsigned alpha = TVXDictMan_GetIdOfPos(p);
    ASSERT_EQ(1, TVXDictMan_Remove(p));
    ASSERT_EQ(1, TVXDictMan_AddWord(TestWide(u"beta"), &p, nullptr));
    unsigned beta = TVXDictMan_GetIdOfPos(p);
    EXPECT_NE(alpha, beta);

    // The pool's counter travels with the vocabulary file.
    ASSERT_EQ(1, TVXDictMan_Remove(p));
    ASSERT_EQ(0, TVXDictMan_Save());
    TVXDictMan_Unload();
    ASSERT_EQ(0, TVXDictMan_Load(TestWidePath(vocabPath()), TestWidePath(m_folder.path())));
    ASSERT_EQ(1, TVXDictMan_AddWord(TestWide(u"gamma"), &p, nullptr));
    unsigned gamma = TVXDictMan_GetIdOfPos(p);
    EXPECT_NE(alpha, gamma);
    EXPECT_NE(beta, gamma);
    EXPECT_NE(0u, gamma & 0x80000000u);
    EXPECT_EQ(1, TVXDict_CheckIntegrity(TVXDictMan_GetUserDict()));
}

// The learned pairs of a removed word stay in the adapted file; a word added
// later must not find them under its own id.
TEST_F(TVXDictManWords, ReaddedWordInheritsNoLearnedPairs) {
    ASSERT_NO_FATAL_FAILURE(open({{u"apple", u"pie"}, {u"yak"}}));
    // A main word-pair file with one block, so that the managers open.
    {
        // The block ends the file object's life before the vocabulary is loaded again below.
        CBigramFile file;
        ASSERT_EQ(1, file.InitCreateMode(TestWidePath(path("main")), 8, 1));
        unsigned node = (1u << 23) | TVXDictMan_GetIdOfPos(pos(u"pie"));
        ASSERT_EQ(1, file.AppendMainBlock(TVXDictMan_GetIdOfPos(pos(u"apple")), 1, &node));
        ASSERT_EQ(1, file.FinishMainFile());
    }
    // The word-pair managers open during a load, so a second one is needed. The file could not be
    // written before the first, because it is built from the ids of "apple" and "pie".
    ASSERT_EQ(0, TVXDictMan_Load(TestWidePath(vocabPath()), TestWidePath(m_folder.path())));
    ASSERT_EQ(1, TVXDictMan_IsNWPActive());
    CBigramManager *adapt = TVXDictMan_GetBigramAdaptationManager();
    ASSERT_EQ(1, adapt->EnableAdaptation(1));

    unsigned apple = TVXDictMan_GetIdOfPos(pos(u"apple"));
    DictPosition p = kNoDictPosition;
    ASSERT_EQ(1, TVXDictMan_AddWord(TestWide(u"alpha"), &p, nullptr));
    unsigned alpha = TVXDictMan_GetIdOfPos(p);
    // Learned in both directions, with "alpha" once as the leading word and once as the follower,
    // because a reused id could bring back either kind of pair.
    ASSERT_EQ(1, adapt->Adapt(alpha, apple));
    ASSERT_EQ(1, adapt->Adapt(apple, alpha));
    ASSERT_EQ(1, TVXDictMan_Remove(p));
    ASSERT_EQ(0, TVXDictMan_Save());

    // Followers of a word over both managers, and whether id follows it.
    auto followers = [](unsigned id) {
        std::vector<unsigned> out;
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void
        // and this lambda returns a list.
        EXPECT_EQ(
            1, TVXDictMan_GetBigramIterator()->Init(TVXDictMan_GetBigramManager(),
                                                    TVXDictMan_GetBigramAdaptationManager(), id));
        int end = 0;
        unsigned next = 0, mainFreq = 0, userFreq = 0;
        while (TVXDictMan_GetBigramIterator()->Next(&end, &next, &mainFreq, &userFreq) && !end)
            out.push_back(next);
        TVXDictMan_GetBigramIterator()->DeInit();
        return out;
    };
    ASSERT_EQ(0, TVXDictMan_Load(TestWidePath(vocabPath()), TestWidePath(m_folder.path())));
    ASSERT_EQ(1, TVXDictMan_AddWord(TestWide(u"beta"), &p, nullptr));
    unsigned beta = TVXDictMan_GetIdOfPos(p);
    EXPECT_NE(alpha, beta);
    EXPECT_TRUE(followers(beta).empty());
    // "alpha" may still turn up among the followers of "apple", as its pair stays in the file;
    // what matters is that the new word's id does not.
    for (unsigned next : followers(apple)) EXPECT_NE(beta, next);
}

// ---------------------------------------------------------------------------
// Learning

TEST_F(TVXDictManWords, LearningHalvesWhenFrequenciesCrowd) {
    struct Row {
        const char *what;
        int start;         // the learned word's frequency
        int nOthersAt200;  // other words at 200 or more
        int expected;      // the learned word afterwards
        int otherAfter;    // one of the others (at 220) afterwards
    };
    // Halving rounds down and comes before the increment: 199 becomes 99 and then 100, and 254
    // becomes 127 and then 128. It needs ten other words at 200 or more when the word stands at
    // 199, or a word already at 254. A word at 0 just goes to 1, however crowded the top is.
    const Row rows[] = {
        {"199, nine at 200: no halving", 199, 9, 200, 220},
        {"199, ten at 200: halving first", 199, 10, 100, 110},
        {"253 goes to 254", 253, 0, 254, 220},
        {"254 halves everything", 254, 1, 128, 110},
        {"255 halves everything", 255, 1, 128, 110},
        {"0 goes to 1", 0, 10, 1, 220},
    };
    // Twelve words, "wa" to "wl": "wa" learns, "wl" is held at 1, and the rest serve as the
    // others.
    std::vector<std::u16string> main;
    for (int i = 0; i < 12; ++i) main.push_back(u"w" + std::u16string(1, (char16_t)(u'a' + i)));
    for (const Row &row : rows) {
        // Reopened for each row, so that frequencies halved by one row do not become the next
        // row's start.
        ASSERT_NO_FATAL_FAILURE(open({main, {u"zebra"}}));
        ASSERT_NO_FATAL_FAILURE(setFreq(u"wa", row.start));
        // Other words: the first ones at 220 (main and user), then low ones.
        std::vector<std::u16string> others = {u"zebra", u"wb", u"wc", u"wd", u"we", u"wf",
                                              u"wg",    u"wh", u"wi", u"wj", u"wk"};
        // "zebra" leads the list, so any row with others at 220 has a user word among them and
        // shows that halving spans both dictionaries. "wk" is the eleventh and therefore stays at
        // 3 even with ten at 220.
        for (int i = 0; i < (int)others.size(); ++i)
            ASSERT_NO_FATAL_FAILURE(setFreq(others[i], i < row.nOthersAt200 ? 220 : 3));
        ASSERT_NO_FATAL_FAILURE(setFreq(u"wl", 1));

        EXPECT_EQ(1, TVXDictMan_IncrementUserFreq(pos(u"wa"))) << row.what;
        EXPECT_EQ(row.expected, freq(u"wa")) << row.what;
        // Without others at 200 "zebra" stands at 3, and the row's 220 serves just to say that no
        // halving is expected.
        if (row.nOthersAt200 > 0) {
            EXPECT_EQ(row.otherAfter, freq(u"zebra")) << row.what;
        }
        bool halved = row.otherAfter != 220;
        // Halving takes 3 to 1, while "wl" at 1 stays at 1: a learned word does not fall back to
        // 0.
        EXPECT_EQ(halved ? 1 : 3, freq(u"wk")) << row.what;
        EXPECT_EQ(1, freq(u"wl")) << row.what;
    }
}

TEST_F(TVXDictManWords, LearningRefusalsAndFillers) {
    ASSERT_NO_FATAL_FAILURE(open({{u"apple", u"the"}, {u"zebra"}}));
    // The main dictionary is read-only; mark the filler as its file would.
    TVXDict_SetMutable(TVXDictMan_GetMainDict(), 1);
    // Item 1 is "the", the second of the two main words.
    TVXDict_SetFillerToItem(TVXDictMan_GetMainDict(), 1, 1);
    TVXDict_SetMutable(TVXDictMan_GetMainDict(), 0);
    ASSERT_EQ(1, TVXDictMan_IsFiller(pos(u"the")));
    ASSERT_NO_FATAL_FAILURE(setFreq(u"the", 7));
    // A filler is accepted but not counted: the call reports success and the frequency remains 7.
    EXPECT_EQ(1, TVXDictMan_IncrementUserFreq(pos(u"the")));
    EXPECT_EQ(7, freq(u"the"));

    // Not in the vocabulary: refused, nothing changes.
    EXPECT_EQ(0, TVXDictMan_IsInCurVocab(pos(u"apple")));
    EXPECT_EQ(0, TVXDictMan_IncrementUserFreq(pos(u"apple")));
    EXPECT_EQ(0, TVXDictMan_SetUserFreq(pos(u"apple"), 5));
    EXPECT_EQ(0, freq(u"apple"));
    EXPECT_EQ(0, TVXDictMan_IncrementUserFreq(kNoDictPosition));

    // User words are always in the vocabulary.
    EXPECT_EQ(1, TVXDictMan_IncrementUserFreq(pos(u"zebra")));
    EXPECT_EQ(1, freq(u"zebra"));
}

// ---------------------------------------------------------------------------
// Words as text

TEST_F(TVXDictManWords, ValidateWord) {
    struct Row {
        std::u16string word;
        int expected;
    };
    // The length limit is 45 units: 45 pass and 46 give 1. The digit check outranks it, as 49
    // letters and a "7" are also too long but give 3. Delimiters at either end give 4, while an
    // apostrophe is accepted even at the start.
    const Row rows[] = {
        {u"", 2},
        {std::u16string(49, u'a') + u"7", 3},
        {std::u16string(46, u'a'), 1},
        {std::u16string(45, u'a'), 0},
        {u"word ", 4},
        {u" word", 4},
        {u"-word", 4},
        {u"'tis", 0},
        {u"don't", 0},
        {u"caf\u00e9", 0},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.expected, TVXDictMan_ValidateWord(TestWide(row.word)))
            << narrow(TestWide(row.word));
    EXPECT_EQ(2, TVXDictMan_ValidateWord(nullptr));

    EXPECT_EQ(0, TVXDictMan_IsWordDelimiter('\''));
    // The typographic apostrophe is treated like the plain one.
    EXPECT_EQ(0, TVXDictMan_IsWordDelimiter(0x2019));
    EXPECT_EQ(1, TVXDictMan_IsWordDelimiter(' '));
    EXPECT_EQ(1, TVXDictMan_IsWordDelimiter('-'));
    EXPECT_EQ(0, TVXDictMan_IsWordDelimiter('a'));
    // In context an apostrophe inside a word does not delimit.
    EXPECT_EQ(0, TVXDictMan_IsWordDlmtrInContext('n', '\'', 't'));
    // The arguments are the previous unit, the unit in question and the next one. After a space
    // the apostrophe delimits, although it does not when judged alone.
    EXPECT_EQ(1, TVXDictMan_IsWordDlmtrInContext(' ', '\'', 't'));
}

TEST_F(TVXDictManWords, PhoneticKeysFollowTheLanguage) {
    ASSERT_NO_FATAL_FAILURE(open({{u"apple"}, {u"zebra"}}));
    // Keys have up to four characters and may lack a terminator. The zeroed fifth byte and strnlen
    // with a limit of 4 keep the comparisons inside the key.
    char english[5] = {0}, french[5] = {0}, expected[5] = {0};
    ASSERT_EQ(1, TVXDictMan_CalculateMetaphone(4, TestWide(u"knight"), english));
    // The expected key comes from the phonetic routine itself, so the test checks which routine
    // the manager picks and not the details of its rules.
    metaphoneW(4, TestWide(u"knight"), expected);
    EXPECT_EQ(std::string(expected, strnlen(expected, 4)),
              std::string(english, strnlen(english, 4)));

    Words words{{u"pomme"}, {u"zebre"}, u"EurFrench"};
    ASSERT_NO_FATAL_FAILURE(open(words));
    ASSERT_EQ(1, TVXDictMan_IsFrench());
    // The same word as in the English part, so a different key can come only from the change of
    // language.
    ASSERT_EQ(1, TVXDictMan_CalculateMetaphone(4, TestWide(u"knight"), french));
    soundex2_frW(TestWide(u"knight"), expected);
    EXPECT_EQ(std::string(expected, strnlen(expected, 4)), std::string(french, strnlen(french, 4)));
    // The user dictionary's keys were recomputed in French at load.
    char userKey[5] = {0};
    // The stored key is copied as four bytes, and the zero already in the fifth ends it.
    memcpy(userKey, TVXDictMan_GetMetaphone(pos(u"zebre")), 4);
    soundex2_frW(TestWide(u"zebre"), expected);
    EXPECT_EQ(std::string(expected, strnlen(expected, 4)),
              std::string(userKey, strnlen(userKey, 4)));
}

// ---------------------------------------------------------------------------
// Usage examples

TEST_F(TVXDictManWords, ExamplesFollowTheLockMode) {
    ASSERT_NO_FATAL_FAILURE(open({{u"apple", u"pear"}, {u"zebra"}}));
    // The main dictionary is read-only here; give it examples through its
    // handle as a main dictionary file would bring them.
    TVXDictInfo *main = TVXDictMan_GetMainDict();
    // The dictionary is opened for the two writes and closed again below, so that the manager's
    // own calls meet it read-only, as after a normal load.
    TVXDict_SetMutable(main, 1);
    unsigned apple = TVXDictMan_GetIdOfPos(pos(u"apple"));
    unsigned pear = TVXDictMan_GetIdOfPos(pos(u"pear"));
    unsigned zebra = TVXDictMan_GetIdOfPos(pos(u"zebra"));
    ASSERT_EQ(1, TVXDict_SetExampleToID(main, apple, TestWide(u"an apple a day")));
    // A leading "#" puts a text into a second kind, governed by the synonym permissions instead of
    // the usage example ones.
    ASSERT_EQ(1, TVXDict_SetExampleToID(main, pear, TestWide(u"#fruit")));
    TVXDict_SetMutable(main, 0);

    EXPECT_EQ("an apple a day", narrow(TVXDictMan_GetExampleForID(apple)));
    EXPECT_EQ("#fruit", narrow(TVXDictMan_GetExampleForID(pear)));
    EXPECT_EQ(nullptr, TVXDictMan_GetExampleForID(zebra));
    EXPECT_EQ(nullptr, TVXDictMan_GetExampleForID(0));

    // The user's example hides the main one; an equal one is not stored.
    EXPECT_EQ(1, TVXDictMan_SetExampleToID(TestWide(u"crunchy"), apple));
    EXPECT_EQ("crunchy", narrow(TVXDictMan_GetExampleForID(apple)));
    // Setting the main dictionary's own text drops "crunchy" from the user dictionary, and the
    // main example shows through again.
    EXPECT_EQ(1, TVXDictMan_SetExampleToID(TestWide(u"an apple a day"), apple));
    EXPECT_EQ(nullptr, TVXDict_GetExampleByID(TVXDictMan_GetUserDict(), apple));
    EXPECT_EQ("an apple a day", narrow(TVXDictMan_GetExampleForID(apple)));
    // Clearing stores an empty user example, which hides the main one.
    EXPECT_EQ(1, TVXDictMan_SetExampleToID(nullptr, apple));
    EXPECT_EQ(nullptr, TVXDictMan_GetExampleForID(apple));
    EXPECT_EQ(1, TVXDictMan_SetExampleToID(TestWide(u"stripes"), zebra));
    EXPECT_EQ("stripes", narrow(TVXDictMan_GetExampleForID(zebra)));
    // Clearing without a main example removes the user's.
    EXPECT_EQ(1, TVXDictMan_SetExampleToID(nullptr, zebra));
    EXPECT_EQ(nullptr, TVXDictMan_GetExampleForID(zebra));
    EXPECT_EQ(1, TVXDictMan_SetExampleToID(TestWide(u"stripes"), zebra));

    // Reading under the lock: each kind has its own permission.
    struct Row {
        std::initializer_list<int> forbidden;
        const char *apple, *pear, *zebra;
    };
    ASSERT_EQ(1, TVXDictMan_SetExampleToID(TestWide(u"#group"), pear));
    // A denied user text falls back to the main one: without the user synonym permission "pear"
    // shows "#fruit", and without both synonym permissions it shows nothing. Plain examples are
    // not affected by those two.
    const Row rows[] = {
        {{kKXRMainUsageExample}, "<null>", "#group", "stripes"},
        // The user's empty example is refused: the main one shows.
        {{kKXRUserUsageExample}, "an apple a day", "#group", "<null>"},
        {{kKXRUserSynonyms}, "<null>", "#fruit", "stripes"},
        {{kKXRUserSynonyms, kKXRMainSynonyms}, "<null>", "<null>", "stripes"},
    };
    for (const Row &row : rows) {
        forbid(row.forbidden);
        EXPECT_EQ(row.apple, narrow(TVXDictMan_GetExampleForID(apple)));
        EXPECT_EQ(row.pear, narrow(TVXDictMan_GetExampleForID(pear)));
        EXPECT_EQ(row.zebra, narrow(TVXDictMan_GetExampleForID(zebra)));
        allowAll();
    }

    // Writing under the lock: refused before any change.
    forbid({kKXRMainUsageExample});
    // Denying main usage examples also refuses a plain text for a user word, while the "#" text
    // that follows goes through.
    EXPECT_EQ(0, TVXDictMan_SetExampleToID(TestWide(u"new"), zebra));
    EXPECT_EQ(1, TVXDictMan_SetExampleToID(TestWide(u"#new"), zebra));
    allowAll();
    // Read after the lock is lifted, so the result shows what was stored and not what the lock
    // lets through.
    EXPECT_EQ("#new", narrow(TVXDictMan_GetExampleForID(zebra)));
    forbid({kKXRUserSynonyms});
    EXPECT_EQ(0, TVXDictMan_SetExampleToID(TestWide(u"#other"), zebra));
    allowAll();
    EXPECT_EQ("#new", narrow(TVXDictMan_GetExampleForID(zebra)));
    // Without permission 4 a permitted "#" text is accepted but not stored.
    forbid({kKXRUserUsageExample});
    EXPECT_EQ(1, TVXDictMan_SetExampleToID(TestWide(u"#x"), zebra));
    allowAll();
    // The return value 1 did not mean that the text was stored: the earlier one is still there.
    EXPECT_EQ("#new", narrow(TVXDictMan_GetExampleForID(zebra)));
}

// ---------------------------------------------------------------------------
// Ordinal walk

TEST_F(TVXDictManWords, OrdinalWalkMergesBothDictionaries) {
    ASSERT_NO_FATAL_FAILURE(open({{u"apple", u"Cherry", u"date"}, {u"banana", u"cherry", u"Zed"}}));
    ASSERT_EQ(1, TVXDictMan_SetIsCurVocab(pos(u"apple"), 1));
    // Being a spelling word takes "Zed" out of the vocabulary, which the second row relies on.
    ASSERT_EQ(1, TVXDictMan_SetIsSpelling(pos(u"Zed"), 1));

    struct Row {
        unsigned char mask, pattern;
        const char *expected;
    };
    // An item is taken when its flags under the mask equal the pattern, so 0 and 0 take
    // everything. The order ignores case; for "Cherry" and "cherry" the main dictionary's word
    // comes first.
    const Row rows[] = {
        {0, 0, "apple banana Cherry cherry date Zed"},
        // In the vocabulary: user words unless spelling words.
        {kTVXDictFlagInVocab, kTVXDictFlagInVocab, "apple banana cherry"},
        {kTVXDictFlagSpelling, kTVXDictFlagSpelling, "Zed"},
        {kTVXDictFlagDeleted, kTVXDictFlagDeleted, ""},
    };
    for (const Row &row : rows) {
        OrdinalContext ctx;
        ASSERT_EQ(1, TVXDictMan_ResetOrdinalContext(&ctx, row.mask, row.pattern));
        // A context that was just reset counts as empty, and so does one whose walk has finished.
        // That is why the loop below asks after fetching an item and not before.
        EXPECT_EQ(1, TVXDictMan_IsEmptyOrdinalContext(&ctx));
        std::string out;
        // The bound ends the test if the context does not become empty; six words need far fewer
        // rounds.
        for (int n = 0; n < 20; ++n) {
            DictPosition p = kNoDictPosition;
            ASSERT_EQ(1, TVXDictMan_GetNextOrdinalItem(&p, &ctx));
            // GetNextOrdinalItem returns 1 even when nothing matches, as with the deleted flag
            // here, so the position has to be checked.
            if (p != kNoDictPosition)
                out += (out.empty() ? "" : " ") + narrow(TVXDictMan_GetString(p));
            if (TVXDictMan_IsEmptyOrdinalContext(&ctx)) break;
        }
        EXPECT_EQ(row.expected, out) << (int)row.mask;
    }
    EXPECT_EQ(0, TVXDictMan_ResetOrdinalContext(nullptr, 0, 0));
    EXPECT_EQ(1, TVXDictMan_IsEmptyOrdinalContext(nullptr));
    DictPosition p = kNoDictPosition;
    EXPECT_EQ(0, TVXDictMan_GetNextOrdinalItem(&p, nullptr));
    EXPECT_EQ(-1, TVXDictMan_GetNextItemInDictionary(nullptr, -1, 0, 0));
    // The search begins after the given index: from 1, the next main item is 2, "date".
    EXPECT_EQ(2, TVXDictMan_GetNextItemInDictionary(TVXDictMan_GetMainDict(), 1, 0, 0));
}

TEST_F(TVXDictManWords, ClearUserFreqAndVocab) {
    ASSERT_NO_FATAL_FAILURE(open({{u"apple", u"pear"}, {u"zebra"}}));
    ASSERT_NO_FATAL_FAILURE(setFreq(u"apple", 9));
    // Clears both sides: user words are deleted outright, while a main word loses its vocabulary
    // mark and its frequency, here 9.
    EXPECT_EQ(1, TVXDictMan_ClearUserFreqAndVocab());
    EXPECT_EQ(0, TVXDict_GetItemCount(TVXDictMan_GetUserDict()));
    EXPECT_EQ(0, TVXDictMan_IsInCurVocab(pos(u"apple")));
    EXPECT_EQ(0, freq(u"apple"));
    // New words after the clear still get fresh ids.
    DictPosition p = kNoDictPosition;
    ASSERT_EQ(1, TVXDictMan_AddWord(TestWide(u"gnu"), &p, nullptr));
    // The top bit shows that the emptied user dictionary still gives out ids of its own kind.
    EXPECT_NE(0u, TVXDictMan_GetIdOfPos(p) & 0x80000000u);
}

}  // namespace
