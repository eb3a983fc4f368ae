// Tests of the vocabulary manager's opening and saving
// (store/TVXDictManFile.cpp): load with language and dialect codes and the
// removal of duplicate user words, the bigram managers beside the
// vocabulary (a failed load leaves none), save, save as (learned pairs go
// with the new name, a failed save as stays on the old one), delete,
// backups (a failed backup keeps the old one), the most-recently-used file
// and the watchdog flag. Each test writes a tiny vocabulary with the
// store's own writers; the manager's state is process-wide, so every test
// ends with TVXDictMan_Unload.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "MapCommon/CFSFunctions.h"
#include "MapCommon/PList.h"
#include "platform/PlatFile.h"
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
#include "tests/support/TestFault.h"
#include "tests/support/TestText.h"

namespace {

// Turns the store's 16-bit text into bytes that gtest can compare and print. Null becomes
// "<null>", so a missing string shows up as a mismatch instead of being read through. Anything
// from 0x80 up becomes '?', so two texts that differ just in such characters compare equal; the
// tests keep to ASCII for that reason.
std::string narrow(const unsigned short *text) {
    if (text == nullptr) return "<null>";
    std::string s;
    for (; *text != 0; ++text) s.push_back(*text < 0x80 ? (char)*text : '?');
    return s;
}

bool exists(const std::string &path) { return CFS_FileExistsA(path.c_str(), nullptr) == 1; }

// Sets the file's modification time to secondsAgo before now.
void age(const std::string &path, long secondsAgo) {
    // ASSERT_EQ needs a void function and leaves only this helper when it fails, so callers wrap
    // the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    struct utimbuf times;
    times.actime = times.modtime = time(nullptr) - secondsAgo;
    ASSERT_EQ(0, utime(path.c_str(), &times)) << path;
}

// Drops the result of the search and hands back the position alone, which starts as
// kNoDictPosition. Tests look a word up again after each load instead of keeping a position across
// it.
DictPosition pos(const std::u16string &word) {
    DictPosition p = kNoDictPosition;
    TVXDictMan_FindWord(TestWide(word), &p, 1, 1, 1);
    return p;
}

// The followers of id that a fresh adaptation manager on base finds.
std::vector<unsigned> storedFollowers(const std::string &base, unsigned id) {
    // Reads through a manager of its own, so the answer comes from the files under base and not
    // from what the loaded manager holds in memory. Most callers unload first for that reason.
    std::vector<unsigned> out;
    CBigramManager manager;
    // A failed Init gives one impossible follower instead of an empty list; otherwise a test that
    // expects no followers would pass when the files can't be opened.
    if (!manager.Init(TestWidePath(base), 0)) return {0xDEAD};
    int nHandle = -1;
    // The lookup takes two steps: the id leads to a handle, the handle to a block with a start
    // location and a count. The followers then stand at location, location + 1 and so on. An id
    // without an entry leaves the list empty.
    unsigned blockId = 0, location = 0, count = 0;
    if (manager.GetNextWordInfo(id, &nHandle) &&
        manager.GetBlockInfo(nHandle, &blockId, &location, &count)) {
        for (unsigned n = 0; n < count; ++n) out.push_back(manager.GetIDAtLocation(location + n));
    }
    return out;
}

// Gives each test a folder of its own and helpers to fill it. The folder object is a member, so it
// is still there while TearDown unloads the manager.
class TVXDictManFile : public ::testing::Test {
protected:
    void TearDown() override {
        // Faults go first, so that one a test left pending can't hit the file operations of the
        // unload below.
        PlatFile_ClearFaults();
        // The user data of the progress call may be a local of the test body, which is gone by
        // now, so the call is taken out before anything else can report progress.
        TVXDictMan_SetProgressCallOut(nullptr, nullptr);
        TVXDictMan_Unload();
        TVXDictMan_SetMruPath(nullptr);
    }

    std::string path(const std::string &name) const { return m_folder.file(name); }
    std::string folder() const { return m_folder.path(); }
    std::string vocabPath() const { return path("v.vxv"); }

    // Writes the main dictionary mainFile (words apple, pie, the) and the
    // vocabulary file at vocab over it: user words userWords, language
    // language, one topic "T" holding every user word, settings as given.
    void write(const std::string &vocab, const std::vector<std::u16string> &userWords,
               const std::u16string &language = u"USEnglish",
               const std::string &mainFile = "main.dct", int backupPeriod = -1) {
        TestVocabParts parts;
        TVXDictInfo *main = parts.main, *user = parts.user;
        PListInfo *settings = parts.settings;
        CTopicArray *topics = parts.topics;
        // Starts as a failure. An ASSERT that fails inside the lambda leaves just the lambda, rc
        // stays -1 and the check after it then fails write() itself.
        int rc = -1;
        [&] {
            for (const char16_t *w : {u"apple", u"pie", u"the"})
                ASSERT_EQ(1, TVXDict_InsertItem(main, TestWide(w), nullptr, nullptr));
            // Revision 1 here and 3 in the user dictionary below differ on purpose of the checks:
            // a loaded vocabulary must report 3, the user dictionary's number.
            ASSERT_EQ(1, TVXDict_SetDictInfo(main, 0, 1, TestWide(language), nullptr, nullptr, 0,
                                             nullptr));
            // The main dictionary is written before the vocabulary that refers to it. Rewriting it
            // in a later second cuts off vocabularies saved earlier, so a test that writes two
            // over one main file must write the one it loads last.
            ASSERT_EQ(0, TVXDiskMan_SaveDictionary(TestWidePath(path(mainFile)), main));
            ASSERT_EQ(1, TVXDict_SetIsUserDict(user, 1));
            CTopic *topic = topics->GetTopicAt(topics->AddNewTopic(TestWide(u"T")));
            for (const auto &w : userWords) {
                // The insert reports the index of the new word, and the topic stores the id found
                // at that index. The id is fetched at once, before a further insert could move the
                // entry.
                int i = -1;
                ASSERT_EQ(1, TVXDict_InsertItem(user, TestWide(w), &i, nullptr));
                topic->AddNewTopicWord(TVXDict_GetIDOfItem(user, i));
            }
            ASSERT_EQ(1, TVXDict_SetDictInfo(user, 0, 3, TestWide(language), TestWide(u"Short"),
                                             nullptr, 0, nullptr));
            // With the default of -1, setting 11 is not written at all, which the backup check
            // treats as weekly.
            if (backupPeriod >= 0) {
                ASSERT_EQ(1, PLST_SetPropertyDWord(settings, 11, backupPeriod, 1));
            }
            rc = parts.save(vocab);
        }();
        ASSERT_EQ(0, rc);
    }

    // Returns 0 on success. The second argument is the test folder, where write() and
    // writeMainPairs() put the main dictionary and its word pairs.
    int load(const std::string &vocab) {
        return TVXDictMan_Load(TestWidePath(vocab), TestWidePath(folder()));
    }

    // The main word-pair file "main.bgm": apple -> pie.
    void writeMainPairs() {
        CBigramFile file;
        // The name goes in without an extension; the file that appears is main.bgm, beside
        // main.dct.
        ASSERT_EQ(1, file.InitCreateMode(TestWidePath(path("main")), 8, 1));
        // The low bits hold the word id and the bits from 23 up the frequency: 1 << 23 is 8388608,
        // and with id 2 the node is 8388610. The ids follow the order in which write() inserts the
        // words, apple 1 and pie 2.
        unsigned node = (1u << 23) | 2;  // pie, frequency 1
        ASSERT_EQ(1, file.AppendMainBlock(1, 1, &node));
        ASSERT_EQ(1, file.FinishMainFile());
    }

    // Opens v.vxv with its word pairs, adaptation on, and learns n pairs
    // (i -> 1000 + i for i = 1..n), more than the cache holds, so that some
    // wait in the temporary file.
    void openAndLearn(int n) {
        // Both files must exist before the load, because next-word prediction is switched on
        // during loading and stays off without main.bgm.
        ASSERT_NO_FATAL_FAILURE(write(vocabPath(), {u"zebra"}));
        ASSERT_NO_FATAL_FAILURE(writeMainPairs());
        ASSERT_EQ(0, load(vocabPath()));
        ASSERT_EQ(1, TVXDictMan_IsNWPActive());
        // Adaptation has to be on before the first Adapt. The ids learned are plain numbers, for
        // example 150 -> 1150, and need not name words of this tiny vocabulary.
        ASSERT_EQ(1, TVXDictMan_GetBigramAdaptationManager()->EnableAdaptation(1));
        for (int i = 1; i <= n; ++i)
            ASSERT_EQ(1, TVXDictMan_GetBigramAdaptationManager()->Adapt((unsigned)i, 1000u + i));
    }

    TestTempFolder m_folder;
};

// ---------------------------------------------------------------------------
// Loading

TEST_F(TVXDictManFile, LoadSetsLanguageAndDialect) {
    // One load and the codes it must give. The lower-case "cdnenglish" shows that case doesn't
    // matter in the language name. For French the main file's name decides too: CdnFrench over
    // fr2016.dct gives dialect 4, over fr.dct 5.
    struct Row {
        const char16_t *language;
        const char *mainFile;
        int expectedLanguage, expectedDialect;
    };
    // Each row loads after the previous one: "unchanged" dialects keep the
    // previous row's.
    const Row rows[] = {
        {u"USEnglish", "m.dct", 1, 1},      {u"cdnenglish", "m.dct", 1, 2},
        {u"UKEnglish", "m.dct", 1, 3},      {u"German", "m.dct", 4, 3},
        {u"CdnFrench", "fr2016.dct", 2, 4}, {u"CdnFrench", "fr.dct", 2, 5},
        {u"EurFrench", "fr2016.dct", 2, 6}, {u"EurFrench", "fr.dct", 2, 7},
        {u"SpanishA", "m.dct", 3, 7},       {u"Klingon", "m.dct", 0, 7},
    };
    // The order of the rows matters. German follows UKEnglish and so still reports dialect 3;
    // SpanishA and Klingon follow EurFrench over fr.dct and still report 7. A row moved or put in
    // between changes what the later ones must expect.
    for (const Row &row : rows) {
        ASSERT_NO_FATAL_FAILURE(write(vocabPath(), {u"zebra"}, row.language, row.mainFile));
        ASSERT_EQ(0, load(vocabPath()));
        int dialect = -1;
        EXPECT_EQ(row.expectedLanguage, TVXDictMan_GetLangAndDialectCodes(&dialect))
            << narrow(TestWide(row.language)) << " " << row.mainFile;
        EXPECT_EQ(row.expectedDialect, dialect)
            << narrow(TestWide(row.language)) << " " << row.mainFile;
        // For the unknown language, code 0, all four questions must be answered with no.
        EXPECT_EQ(row.expectedLanguage == 1, TVXDictMan_IsEnglish());
        EXPECT_EQ(row.expectedLanguage == 2, TVXDictMan_IsFrench());
        EXPECT_EQ(row.expectedLanguage == 3, TVXDictMan_IsSpanish());
        EXPECT_EQ(row.expectedLanguage == 4, TVXDictMan_IsGerman());
        EXPECT_EQ(narrow(TestWide(row.language)), narrow(TVXDictMan_GetLanguage()));
        // Closes the vocabulary only, so the next row's load starts from a manager that has been
        // used before.
        TVXDictMan_UnloadVocab();
    }
}

TEST_F(TVXDictManFile, LoadRemovesExactDuplicatesAndTheirTopicIds) {
    // "the" and "pie" also stand in the main dictionary with the same spelling and must go. "The"
    // differs in case and "zebra" is new, so two of the four user words stay.
    ASSERT_NO_FATAL_FAILURE(write(vocabPath(), {u"the", u"The", u"pie", u"zebra"}));
    std::vector<unsigned long> progress;
    TVXDictMan_SetProgressCallOut(
        [](unsigned long percent, const void *userData) {
            // The callback captures nothing, so it can be passed as a plain function pointer, and
            // the vector travels as user data. Casting const away is allowed because the vector
            // itself was not declared const.
            static_cast<std::vector<unsigned long> *>(const_cast<void *>(userData))
                ->push_back(percent);
        },
        &progress);
    ASSERT_EQ(0, load(vocabPath()));
    EXPECT_FALSE(progress.empty());
    EXPECT_EQ(100u, progress.back());

    TVXDictInfo *user = TVXDictMan_GetUserDict();
    ASSERT_EQ(2, TVXDict_GetItemCount(user));
    // Looks up both spellings: "The" must lead to the user dictionary and "the" to the main one,
    // so the search has to tell case apart.
    EXPECT_EQ("user:The", std::string("user:") + narrow(TVXDictMan_GetString(pos(u"The"))));
    EXPECT_EQ(0, TVXDictMan_IsInMainDict(pos(u"The")));
    EXPECT_EQ(1, TVXDictMan_IsInMainDict(pos(u"the")));
    // The topic keeps only ids that still name words.
    CTopic *topic = TVXDictMan_GetTopicArray()->GetTopicAt(0);
    // The topic was saved with four ids. The two of the removed words must be gone from it, or it
    // would point at words that no longer exist.
    ASSERT_EQ(2, topic->GetSize());
    for (int w = 0; w < topic->GetSize(); ++w) {
        EXPECT_NE(kNoDictPosition, TVXDictMan_GetPosOfId(topic->GetTopicWordAt(w)->GetWordId()));
    }
    // Cuts off the folder and the slash after it, leaving the bare file name.
    EXPECT_EQ("v.vxv", narrow(TVXDictMan_GetCurrentVocabPathName()).substr(folder().size() + 1));
    EXPECT_EQ("Short", narrow(TVXDictMan_GetShortDesc()));
    EXPECT_EQ(3, TVXDictMan_GetRevisionNum());
}

TEST_F(TVXDictManFile, FailedLoadLeavesNothingOpen) {
    ASSERT_NO_FATAL_FAILURE(write(vocabPath(), {u"zebra"}));
    ASSERT_NO_FATAL_FAILURE(writeMainPairs());
    // A good load comes first, so that the failed one below has a vocabulary and bigram managers
    // to drop.
    ASSERT_EQ(0, load(vocabPath()));
    ASSERT_EQ(1, TVXDictMan_IsNWPActive());
    ASSERT_NE(nullptr, TVXDictMan_GetBigramManager());

    ASSERT_TRUE(TestWriteFile(path("bad.vxv"), "not a vocabulary"));
    EXPECT_NE(0, load(path("bad.vxv")));
    EXPECT_EQ(0, TVXDictMan_IsLoaded());
    EXPECT_EQ(0, TVXDictMan_IsNWPActive());
    EXPECT_EQ(nullptr, TVXDictMan_GetBigramManager());
    EXPECT_EQ(nullptr, TVXDictMan_GetBigramAdaptationManager());
    EXPECT_EQ(nullptr, TVXDictMan_GetBigramIterator());
    EXPECT_EQ(nullptr, TVXDictMan_GetCurrentVocabPathName());
    EXPECT_EQ(0, TVXDictMan_GetLangAndDialectCodes(nullptr));
    EXPECT_NE(0, load(path("missing.vxv")));
    EXPECT_NE(0, TVXDictMan_Load(nullptr, nullptr));

    // Loaded without a main word-pair file: prediction of the next word off.
    ASSERT_EQ(1, CFS_DeleteFileA(path("main.bgm").c_str()));
    ASSERT_EQ(0, load(vocabPath()));
    EXPECT_EQ(1, TVXDictMan_IsLoaded());
    EXPECT_EQ(0, TVXDictMan_IsNWPActive());
}

TEST_F(TVXDictManFile, UnloadVocabKeepsTheMainDictionary) {
    ASSERT_NO_FATAL_FAILURE(write(vocabPath(), {u"zebra"}));
    ASSERT_NO_FATAL_FAILURE(writeMainPairs());
    ASSERT_EQ(0, load(vocabPath()));
    // The pointer is kept to compare after the second load: the same address means the main
    // dictionary stayed open in between and was taken up again.
    TVXDictInfo *main = TVXDictMan_GetMainDict();
    TVXDictMan_UnloadVocab();
    EXPECT_EQ(0, TVXDictMan_IsLoaded());
    EXPECT_EQ(nullptr, TVXDictMan_GetCurrentVocabPathName());
    // The main word pairs stay with the main dictionary, so prediction remains active without a
    // vocabulary. Only the full unload below ends both.
    EXPECT_EQ(1, TVXDictMan_IsNWPActive());
    ASSERT_EQ(0, load(vocabPath()));
    EXPECT_EQ(main, TVXDictMan_GetMainDict());
    TVXDictMan_Unload();
    EXPECT_EQ(0, TVXDictMan_IsNWPActive());
    EXPECT_EQ(nullptr, TVXDictMan_GetMainDict());
}

// ---------------------------------------------------------------------------
// Saving

TEST_F(TVXDictManFile, SaveRoundTripAndChangeFlag) {
    ASSERT_NO_FATAL_FAILURE(write(vocabPath(), {u"zebra"}));
    ASSERT_EQ(0, load(vocabPath()));
    EXPECT_EQ(0, TVXDictMan_IsChanged());
    DictPosition p = 0;
    // One new user word and one word of the main dictionary each get a user frequency of 1, so the
    // save has to carry both kinds of count.
    ASSERT_EQ(1, TVXDictMan_AddWord(TestWide(u"gnu"), &p, nullptr));
    ASSERT_EQ(1, TVXDictMan_IncrementUserFreq(p));
    ASSERT_EQ(1, TVXDictMan_SetIsCurVocab(pos(u"apple"), 1));
    ASSERT_EQ(1, TVXDictMan_IncrementUserFreq(pos(u"apple")));
    EXPECT_EQ(1, TVXDictMan_IsChanged());
    ASSERT_EQ(0, TVXDictMan_Save());
    EXPECT_EQ(0, TVXDictMan_IsChanged());

    // A full unload makes the next load take everything from disk; otherwise the counts could come
    // from memory.
    TVXDictMan_Unload();
    ASSERT_EQ(0, load(vocabPath()));
    EXPECT_EQ(1, TVXDictMan_GetUserFreq(pos(u"gnu")));
    EXPECT_EQ(1, TVXDictMan_GetUserFreq(pos(u"apple")));

    // A failed save keeps the changes reported.
    ASSERT_EQ(1, TVXDictMan_SetTemplate(1));
    EXPECT_EQ(1, TVXDictMan_IsChanged());
    // Makes the next rename fail, after the new contents have been written. The file at the real
    // name must remain the previous one, so it still reads as no template.
    PlatFile_InjectFault(kPlatFileOpRename, 1, EIO);
    EXPECT_NE(0, TVXDictMan_Save());
    PlatFile_ClearFaults();
    EXPECT_EQ(1, TVXDictMan_IsChanged());
    EXPECT_EQ(0, TVXDictMan_IsTemplateFile(TestWidePath(vocabPath())));
    // With the fault gone, the same change goes through on a second try, which shows that the
    // failure lost nothing in memory.
    ASSERT_EQ(0, TVXDictMan_Save());
    EXPECT_EQ(1, TVXDictMan_IsTemplateFile(TestWidePath(vocabPath())));
    EXPECT_EQ(0, TVXDictMan_IsTemplateFile(TestWidePath(path("missing.vxv"))));
}

TEST_F(TVXDictManFile, SaveAsTakesTheLearnedPairsAlong) {
    // 150 pairs are more than the cache holds, so save as has to gather them from memory and from
    // the temporary file.
    ASSERT_NO_FATAL_FAILURE(openAndLearn(150));
    ASSERT_EQ(0, TVXDictMan_SaveAs(TestWidePath(path("w.vxv")), 1));

    EXPECT_EQ(path("w.vxv"), narrow(TVXDictMan_GetCurrentVocabPathName()));
    ASSERT_NE(nullptr, TVXDictMan_GetBigramAdaptationManager());
    // The adaptation manager's path is the vocabulary's without its extension.
    EXPECT_EQ(path("w"), narrow(TVXDictMan_GetBigramAdaptationManager()->GetPath()));
    EXPECT_EQ(1, TVXDictMan_GetBigramAdaptationManager()->IsAdaptationEnabled());
    EXPECT_EQ(1, TVXDictMan_IsNWPActive());

    // Learning goes on under the new name and reaches its file at Save.
    ASSERT_EQ(1, TVXDictMan_GetBigramAdaptationManager()->Adapt(151, 1151));
    ASSERT_EQ(0, TVXDictMan_Save());
    // The manager lets go of the files before storedFollowers opens them with its own. The ids
    // checked below come from the start, middle and end of the learned run, plus 151, which was
    // learned after the change of name; 75 must give 1075.
    TVXDictMan_Unload();

    // Every learned pair, from the cache and from the temporary file, is in
    // the new adapted file.
    for (unsigned id : {1u, 2u, 75u, 149u, 150u, 151u})
        EXPECT_EQ(std::vector<unsigned>{1000u + id}, storedFollowers(path("w"), id)) << id;
    ASSERT_EQ(0, load(path("w.vxv")));
    EXPECT_NE(kNoDictPosition, pos(u"zebra"));
}

TEST_F(TVXDictManFile, SaveAsUnderTheSameNameSavesThePairsInPlace) {
    ASSERT_NO_FATAL_FAILURE(openAndLearn(2));
    CBigramManager *manager = TVXDictMan_GetBigramAdaptationManager();
    ASSERT_EQ(0, TVXDictMan_SaveAs(TestWidePath(vocabPath()), 0));
    // The same pointer shows that the manager was kept and not closed and reopened, as the name
    // did not change.
    EXPECT_EQ(manager, TVXDictMan_GetBigramAdaptationManager());
    EXPECT_EQ(vocabPath(), narrow(TVXDictMan_GetCurrentVocabPathName()));
    TVXDictMan_Unload();
    // No separate Save was called, so pair 1 -> 1001 can only have reached the file through save
    // as.
    EXPECT_EQ(std::vector<unsigned>{1001u}, storedFollowers(path("v"), 1));
    // Without a vocabulary save as returns 0 and writes nothing, so a result of 0 alone doesn't
    // mean that a file exists.
    EXPECT_EQ(0, TVXDictMan_SaveAs(TestWidePath(path("x.vxv")), 0));  // nothing loaded
    EXPECT_FALSE(exists(path("x.vxv")));
}

TEST_F(TVXDictManFile, SaveAsOverAnotherVocabularyDropsItsPairs) {
    ASSERT_NO_FATAL_FAILURE(write(vocabPath(), {u"zebra"}));
    ASSERT_NO_FATAL_FAILURE(writeMainPairs());
    // w.bga of a vocabulary that stood at w.vxv before.
    {
        // The block ends this manager before the load, so that the leftover pairs are on disk and
        // nothing else holds the file.
        CBigramManager other;
        ASSERT_EQ(1, other.Init(TestWidePath(path("w")), 0));
        ASSERT_EQ(1, other.EnableAdaptation(1));
        ASSERT_EQ(1, other.Adapt(7, 8));
        ASSERT_EQ(0, other.Save());
    }
    ASSERT_EQ(0, load(vocabPath()));
    ASSERT_EQ(0, TVXDictMan_SaveAs(TestWidePath(path("w.vxv")), 0));
    // A leftover 7 -> 8 would show as {8}, and files that can't be opened as {0xDEAD}; both fail
    // the check.
    EXPECT_TRUE(storedFollowers(path("w"), 7).empty());
}

TEST_F(TVXDictManFile, FailedSaveAsStaysOnTheOldName) {
    // Every file operation in turn fails once, until save as gets through.
    const PlatFileOp ops[] = {kPlatFileOpOpen, kPlatFileOpWrite, kPlatFileOpRename,
                              kPlatFileOpClose, kPlatFileOpFlush};
    for (PlatFileOp op : ops) {
        bool succeeded = false;
        int nFailures = 0;
        // nth counts up until save as succeeds, which happens at the latest when it makes fewer
        // than nth calls of this kind. 400 is only a stop in case that never comes.
        for (int nth = 1; nth <= 400 && !succeeded; ++nth) {
            // Each attempt starts afresh: unload first, then delete what the last attempt left
            // under both names, then load and learn again.
            TVXDictMan_Unload();
            for (const char *f : {"w.vxv", "w.bga", "w.bgt", "v.bga", "v.bgt"})
                CFS_DeleteFileA(path(f).c_str());
            ASSERT_NO_FATAL_FAILURE(openAndLearn(3));
            // Gives save as an unsaved change, so that the check below can tell whether a failure
            // wrongly cleared the change flag.
            ASSERT_EQ(1, TVXDictMan_SetTemplate(1));
            // Set after the preparation, so that nth counts the calls of save as alone.
            PlatFile_InjectFault(op, nth, EIO);
            int rc = TVXDictMan_SaveAs(TestWidePath(path("w.vxv")), 1);
            // Cleared before the checks, so that a fault not yet used up can't strike a later
            // operation.
            PlatFile_ClearFaults();
            SCOPED_TRACE("op " + std::to_string((int)op) + " nth " + std::to_string(nth));
            if (rc == 0) {
                succeeded = true;
                EXPECT_EQ(path("w.vxv"), narrow(TVXDictMan_GetCurrentVocabPathName()));
                continue;
            }
            ++nFailures;
            EXPECT_EQ(vocabPath(), narrow(TVXDictMan_GetCurrentVocabPathName()));
            ASSERT_NE(nullptr, TVXDictMan_GetBigramAdaptationManager());
            EXPECT_EQ(path("v"), narrow(TVXDictMan_GetBigramAdaptationManager()->GetPath()));
            EXPECT_EQ(1, TVXDictMan_GetBigramAdaptationManager()->IsAdaptationEnabled());
            EXPECT_EQ(1, TVXDictMan_IsChanged());
            EXPECT_FALSE(exists(path("w.vxv")));
            EXPECT_FALSE(exists(path("w.bga")));
            EXPECT_TRUE(TestSaveFilesIn(folder()).empty());
        }
        EXPECT_TRUE(succeeded) << (int)op;
        // At least one failure must have been seen; otherwise the first attempt would have
        // succeeded and nothing about failing would have been tested.
        EXPECT_GT(nFailures, 0) << (int)op;
    }
}

TEST_F(TVXDictManFile, DeleteRemovesTheSideFiles) {
    for (const char *f : {"d.vxv", "d.vxb", "d.bga", "d.bgt", "d.bgb"})
        ASSERT_TRUE(TestWriteFile(path(f), "x"));
    EXPECT_EQ(0, TVXDictMan_Delete(TestWidePath(path("missing.vxv"))));
    EXPECT_EQ(0, TVXDictMan_Delete(nullptr));
    // e.vxv itself doesn't exist: delete must return 0 and leave the side file alone.
    ASSERT_TRUE(TestWriteFile(path("e.vxb"), "x"));
    EXPECT_EQ(0, TVXDictMan_Delete(TestWidePath(path("e.vxv"))));
    EXPECT_TRUE(exists(path("e.vxb")));

    EXPECT_EQ(1, TVXDictMan_Delete(TestWidePath(path("d.vxv"))));
    for (const char *f : {"d.vxv", "d.vxb", "d.bga", "d.bgt"}) EXPECT_FALSE(exists(path(f))) << f;
    // The backup of the pairs stays, although the vocabulary's own backup, d.vxb, is removed.
    EXPECT_TRUE(exists(path("d.bgb")));
}

// ---------------------------------------------------------------------------
// Backups

TEST_F(TVXDictManFile, BackupIsMadeWhenDue) {
    const long kHour = 3600;
    struct Row {
        // The limits sit six hours below a full period: 24 - 6 = 18 hours for 0, 168 - 6 = 162 for
        // weekly, 720 - 6 = 714 for 2. With 3 no backup falls due, and 7 is not a known period.
        // Result 1 also covers "not due yet"; 0 means failure.
        int period;      // setting 11, -1 for none (weekly)
        long backupAge;  // seconds; -1: no backup, -2: not a vocabulary
        int expectedRc;
        bool replaced;
    };
    // Rows just past a limit add one second, which time spent in the test can only increase. The
    // first row stays 600 seconds short of 18 hours, so that a slow run doesn't push it over.
    const Row rows[] = {
        {0, 18 * kHour - 600, 1, false},
        {0, 18 * kHour + 1, 1, true},
        {-1, 6 * 24 * kHour, 1, false},
        {-1, 162 * kHour + 1, 1, true},
        {1, 162 * kHour + 1, 1, true},
        {2, 29 * 24 * kHour, 1, false},
        {2, 714 * kHour + 1, 1, true},
        {3, 1000 * 24 * kHour, 1, false},
        {0, -1, 1, true},
        {2, -2, 1, true},
        {7, 1000 * 24 * kHour, 0, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("period " + std::to_string(row.period) + " age " +
                     std::to_string(row.backupAge));
        // Unloads before the files are rewritten and removes the last row's backup, so that each
        // row depends on its own setup only.
        TVXDictMan_Unload();
        CFS_DeleteFileA(path("v.vxb").c_str());
        ASSERT_NO_FATAL_FAILURE(
            write(vocabPath(), {u"zebra"}, u"USEnglish", "main.dct", row.period));
        std::string old;
        // This backup is not aged, so by its time it is brand new. It can be replaced only because
        // its contents are not a vocabulary.
        if (row.backupAge == -2) {
            old = "garbage";
            ASSERT_TRUE(TestWriteFile(path("v.vxb"), old));
        } else if (row.backupAge >= 0) {
            // An older vocabulary file as the backup, over a main file of its
            // own: rewriting main.dct in a later second would leave v.vxv
            // without its main dictionary.
            ASSERT_NO_FATAL_FAILURE(write(path("old.vxv"), {u"gnu"}, u"USEnglish", "old.dct"));
            old = TestReadFile(path("old.vxv"));
            ASSERT_TRUE(TestWriteFile(path("v.vxb"), old));
            ASSERT_NO_FATAL_FAILURE(age(path("v.vxb"), row.backupAge));
        }
        ASSERT_EQ(0, load(vocabPath()));
        EXPECT_EQ(row.expectedRc, TVXDictMan_CheckVocabBackup());
        std::string now = TestReadFile(path("v.vxb"));
        // Compares whole contents. The old backup holds "gnu" and the current file "zebra", so a
        // kept backup can't be mistaken for a new one.
        if (row.replaced)
            EXPECT_EQ(TestReadFile(vocabPath()), now);
        else
            EXPECT_EQ(row.backupAge == -1 ? "<missing>" : old, now);
    }
    TVXDictMan_Unload();
    EXPECT_EQ(0, TVXDictMan_CheckVocabBackup());  // no vocabulary path
}

TEST_F(TVXDictManFile, BackupCopiesTheAdaptedPairs) {
    ASSERT_NO_FATAL_FAILURE(openAndLearn(2));
    // Saving puts the learned pairs into v.bga, the file that the backup copies.
    ASSERT_EQ(0, TVXDictMan_Save());
    ASSERT_TRUE(exists(path("v.bga")));
    EXPECT_EQ(1, TVXDictMan_CheckVocabBackup());
    EXPECT_EQ(TestReadFile(path("v.bga")), TestReadFile(path("v.bgb")));
    EXPECT_EQ(TestReadFile(vocabPath()), TestReadFile(path("v.vxb")));
}

TEST_F(TVXDictManFile, FailedBackupKeepsTheOldBackup) {
    // Both writes produce main.dct, so old.vxv goes first and v.vxv, the one loaded below, second.
    // old.vxv is used only for its bytes.
    ASSERT_NO_FATAL_FAILURE(write(path("old.vxv"), {u"gnu"}));
    ASSERT_NO_FATAL_FAILURE(write(vocabPath(), {u"zebra"}));
    const std::string old = TestReadFile(path("old.vxv"));
    const std::string current = TestReadFile(vocabPath());
    // Each operation fails at its first, second, ... call: whatever fails,
    // the backup is either the old one (result 0) or a whole new one.
    const TestFileFault faults[] = {
        {"open", kPlatFileOpOpen, 0, EACCES},   {"read", kPlatFileOpRead, 0, EIO},
        {"write", kPlatFileOpWrite, 0, ENOSPC}, {"flush", kPlatFileOpFlush, 0, ENOSPC},
        {"close", kPlatFileOpClose, 0, EIO},    {"rename", kPlatFileOpRename, 0, EIO},
    };
    for (const TestFileFault &fault : faults) {
        int nFailures = 0;
        for (int nth = 1; nth <= 6; ++nth) {
            SCOPED_TRACE(std::string(fault.what) + " " + std::to_string(nth));
            TVXDictMan_Unload();
            ASSERT_TRUE(TestWriteFile(path("v.vxb"), old));
            // 400 days is far past the weekly limit, so each round really attempts a copy.
            ASSERT_NO_FATAL_FAILURE(age(path("v.vxb"), 400L * 24 * 3600));
            ASSERT_EQ(0, load(vocabPath()));
            // Set after the load, so that the fault counts only operations of the backup. When nth
            // is larger than the number of such calls, the backup succeeds and must be the new
            // file.
            PlatFile_InjectFault(fault.op, nth, fault.err);
            int rc = TVXDictMan_CheckVocabBackup();
            PlatFile_ClearFaults();
            if (rc == 0) ++nFailures;
            EXPECT_EQ(rc == 0 ? old : current, TestReadFile(path("v.vxb")));
            EXPECT_TRUE(TestSaveFilesIn(folder()).empty());
        }
        // Guards against a fault that never strikes, which would let all six rounds pass without a
        // failed backup.
        EXPECT_GT(nFailures, 0) << fault.what;
    }
}

TEST_F(TVXDictManFile, BackupsArePrivateAndKeepTheirMode) {
    // Under this mask an ordinarily created file would get 0644, and the vocabulary is set to 0644
    // too. A backup with 0600 therefore has its mode set deliberately, neither from the mask nor
    // from the source.
    TestUmask mask(022);
    ASSERT_NO_FATAL_FAILURE(openAndLearn(2));
    ASSERT_EQ(0, TVXDictMan_Save());
    ASSERT_EQ(0, chmod(vocabPath().c_str(), 0644));
    ASSERT_EQ(1, TVXDictMan_CheckVocabBackup());
    EXPECT_EQ(0600, TestFileMode(path("v.vxb")));
    EXPECT_EQ(0600, TestFileMode(path("v.bgb")));
    // A backup the user opened up keeps its mode when it is made again; a
    // link at the fixed side name of earlier copies is never followed.
    ASSERT_EQ(0, chmod(path("v.vxb").c_str(), 0640));
    // The backup was made a moment ago; without ageing it the second check would find nothing due
    // and the mode and link checks would prove nothing.
    ASSERT_NO_FATAL_FAILURE(age(path("v.vxb"), 400L * 24 * 3600));
    ASSERT_TRUE(TestWriteFile(path("victim"), "precious"));
    ASSERT_EQ(0, symlink(path("victim").c_str(), path("v.vxb.copy.tmp").c_str()));
    ASSERT_EQ(1, TVXDictMan_CheckVocabBackup());
    EXPECT_EQ(0640, TestFileMode(path("v.vxb")));
    EXPECT_EQ(TestReadFile(vocabPath()), TestReadFile(path("v.vxb")));
    EXPECT_EQ("precious", TestReadFile(path("victim")));
}

// ---------------------------------------------------------------------------
// Most-recently-used file

TEST_F(TVXDictManFile, MostRecentlyUsedFileRoundTrip) {
    // Until a folder is set there is no file name: reads give null and writes report 0.
    EXPECT_EQ(nullptr, TVXDictMan_GetMruPathName());
    EXPECT_EQ(0, TVXDictMan_WriteRecentlyOpenedVocabPathName(TestWide(u"/x.vxv")));
    EXPECT_EQ(0, TVXDictMan_WriteStartupFileWatchdogFlag(1));
    EXPECT_EQ(nullptr, TVXDictMan_GetRecentlyOpenedVocabPathName());

    // The longest folder accepted is 245 characters; with the 10 of "/.tavixmru" that makes 255.
    // One character more is refused.
    EXPECT_EQ(1, TVXDictMan_SetMruPath(TestWide(std::u16string(245, u'a'))));
    EXPECT_EQ(0, TVXDictMan_SetMruPath(TestWide(std::u16string(246, u'a'))));
    ASSERT_EQ(1, TVXDictMan_SetMruPath(TestWidePath(folder())));
    EXPECT_EQ(folder() + "/.tavixmru", narrow(TVXDictMan_GetMruPathName()));

    // Nothing written yet: no recent vocabulary, flag clear.
    EXPECT_EQ(nullptr, TVXDictMan_GetRecentlyOpenedVocabPathName());
    EXPECT_EQ(0, TVXDictMan_IsStartupFileWatchdogFlagSet());

    // The path and the flag share one file but are written by separate calls, so each write must
    // preserve the other's value. Here the flag is written second and the path is read back.
    ASSERT_EQ(1, TVXDictMan_WriteRecentlyOpenedVocabPathName(TestWidePath(vocabPath())));
    ASSERT_EQ(1, TVXDictMan_WriteStartupFileWatchdogFlag(1));
    EXPECT_EQ(vocabPath(), narrow(TVXDictMan_GetRecentlyOpenedVocabPathName()));
    EXPECT_EQ(1, TVXDictMan_IsStartupFileWatchdogFlagSet());
    EXPECT_EQ(1, CFS_IsFileSigAndVerOKA(path(".tavixmru").c_str(), "TavixMru", 100));

    // Clearing the flag must leave the path as it was.
    ASSERT_EQ(1, TVXDictMan_WriteStartupFileWatchdogFlag(0));
    EXPECT_EQ(0, TVXDictMan_IsStartupFileWatchdogFlagSet());
    EXPECT_EQ(vocabPath(), narrow(TVXDictMan_GetRecentlyOpenedVocabPathName()));
    // A null path clears the entry, and reading it then gives null again.
    ASSERT_EQ(1, TVXDictMan_WriteRecentlyOpenedVocabPathName(nullptr));
    EXPECT_EQ(nullptr, TVXDictMan_GetRecentlyOpenedVocabPathName());

    // A damaged file reads as nothing and is replaced on the next write.
    ASSERT_TRUE(TestWriteFile(path(".tavixmru"), "TavixMru garbage"));
    EXPECT_EQ(0, TVXDictMan_IsStartupFileWatchdogFlagSet());
    EXPECT_EQ(nullptr, TVXDictMan_GetRecentlyOpenedVocabPathName());
    ASSERT_EQ(1, TVXDictMan_WriteStartupFileWatchdogFlag(1));
    EXPECT_EQ(1, TVXDictMan_IsStartupFileWatchdogFlagSet());

    // A failed write is reported.
    PlatFile_InjectFault(kPlatFileOpRename, 1, EIO);
    EXPECT_EQ(0, TVXDictMan_WriteStartupFileWatchdogFlag(0));
    PlatFile_ClearFaults();
    EXPECT_EQ(1, TVXDictMan_IsStartupFileWatchdogFlagSet());

    EXPECT_EQ(1, TVXDictMan_SetMruPath(nullptr));
    EXPECT_EQ(nullptr, TVXDictMan_GetMruPathName());
}

TEST_F(TVXDictManFile, SettingsListHandle) {
    EXPECT_EQ(0, TVXDictMan_SetPropertyListHandle(nullptr));
    ASSERT_NO_FATAL_FAILURE(write(vocabPath(), {u"zebra"}));
    ASSERT_EQ(0, load(vocabPath()));
    // The test doesn't free the list after handing it over, and uses it only while the manager has
    // it.
    PListInfo *list = PLST_CreateNewPropertyListHandle();
    ASSERT_EQ(1, PLST_SetPropertyDWord(list, 11, 3, 1));
    EXPECT_EQ(1, TVXDictMan_SetPropertyListHandle(list));
    EXPECT_EQ(list, TVXDictMan_GetPropertyListHandle());
    // Setting the handle that is already in place must succeed and keep the list usable, since the
    // backup check below reads setting 11 from it.
    EXPECT_EQ(1, TVXDictMan_SetPropertyListHandle(list));
    // Setting 11 = 3: never back up.
    EXPECT_EQ(1, TVXDictMan_CheckVocabBackup());
    EXPECT_FALSE(exists(path("v.vxb")));
}

}  // namespace
