// Tests of the vocabulary file (store/TVXDiskMan.cpp): round trips of
// vocabularies with and without each optional stream, the byte forms of
// DICT_INFO and VOCABULARY and the order of the streams, the embedded main
// dictionary, keeping or reloading the main dictionary, saving over an
// existing file, failed saves and loads at every file operation, damaged
// files, the information streams and the progress steps.
#include "store/TVXDiskMan.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStamp.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/IdStrPl.h"
#include "MapCommon/PList.h"
#include "MapCommon/UCS2.h"
#include "platform/PlatFile.h"
#include "store/AbbvEx.h"
#include "store/PrncExUW.h"
#include "store/TVXDict.h"
#include "store/Topic.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestSizeLimit.h"
#include "tests/support/TestText.h"

namespace {

// ---------------------------------------------------------------------------
// Streams of container files

// Stream names (ASCII) and their data, in file order.
typedef std::vector<std::pair<std::string, std::string>> Streams;

// Turns zero-terminated UTF-16 text into a plain string for messages and comparisons. Units from
// 0x80 up all become '?', so two texts that differ only in such units compare equal; the tests
// therefore keep to ASCII words. The text must not be null; orNull() takes the cases that may be.
std::string narrow(const unsigned short *text) {
    std::string s;
    for (; *text != 0; ++text) s.push_back(*text < 0x80 ? (char)*text : '?');
    return s;
}

// Keeps an absent text apart from an empty one: null gives "<null>", an empty string gives "".
// Without that difference a state text could not show whether an example or a description was lost
// or merely blank.
std::string orNull(const unsigned short *text) {
    return text != nullptr ? narrow(text) : std::string("<null>");
}

// Reads the container back at the level below the vocabulary code, so that the tests can compare
// names, order and raw bytes. The result follows the stream index, which is the order in the file.
// EXPECT is used because the function returns a value and ASSERT needs a void function.
Streams readStreams(const std::string &path) {
    Streams streams;
    CFSFile file("Tavix");
    EXPECT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    for (int n = 0; n < file.GetStreamCount(); ++n) {
        const unsigned short *name = nullptr;
        CFSStream *stream = nullptr;
        unsigned nBytes = 0;
        EXPECT_EQ(1, file.GetNthStreamName(&name, n));
        // The name is still used after the stream is closed, and is copied by narrow() while the
        // file is open.
        EXPECT_EQ(1, file.OpenStreamW(&stream, name));
        EXPECT_EQ(1, stream->GetDataSize(&nBytes));
        std::string data(nBytes, '\0');
        EXPECT_EQ(1, stream->ReadBlock(&data[0], nBytes));
        file.CloseStream(stream);
        streams.emplace_back(narrow(name), data);
    }
    file.Close();
    return streams;
}

// Writes any list of streams as a container, replacing a file already at the path. The version and
// signature can be set wrong on purpose to make files the loader must refuse. It is void so that
// ASSERT can leave it early; callers wrap it in ASSERT_NO_FATAL_FAILURE, or they would go on with
// half a file.
void writeStreams(const std::string &path, const Streams &streams, unsigned version = 130,
                  const char *signature = "Tavix") {
    CFSFile file(signature);
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    ASSERT_EQ(1, file.SetVersion(version));
    for (const auto &s : streams)
        ASSERT_NO_FATAL_FAILURE(TestAppendStream(file, s.first.c_str(), s.second));
    ASSERT_EQ(1, file.Close());
}

// Joins the names with single spaces and none at either end, so one string comparison checks
// presence, absence and order of the streams together.
std::string namesOf(const Streams &streams) {
    std::string out;
    for (const auto &s : streams) out += (out.empty() ? "" : " ") + s.first;
    return out;
}

// Gives the data of the first stream with that name. A stream that is not there gives "<missing>",
// while one that is there without data gives "", so the two cases stay apart in comparisons.
std::string dataOf(const Streams &streams, const std::string &name) {
    for (const auto &s : streams)
        if (s.first == name) return s.second;
    return "<missing>";
}

// Works on its own copy, as do renamed(), replaced() and moved(), so one list read from a good
// file can serve many damaged cases. Every stream of the name goes, and the rest keep their order.
Streams without(Streams streams, const std::string &name) {
    streams.erase(std::remove_if(streams.begin(), streams.end(),
                                 [&](const std::pair<std::string, std::string> &s) {
                                     return s.first == name;
                                 }),
                  streams.end());
    return streams;
}

// Changes the name and leaves data and position alone, which makes a stream the loader does not
// expect at a place where it expects another.
Streams renamed(Streams streams, const std::string &from, const std::string &to) {
    for (auto &s : streams)
        if (s.first == from) s.first = to;
    return streams;
}

// The name must be in the list: for an unknown name nothing is replaced and the result equals the
// input, so a case built on it would test an undamaged file.
Streams replaced(Streams streams, const std::string &name, const std::string &data) {
    for (auto &s : streams)
        if (s.first == name) s.second = data;
    return streams;
}

// Moves the stream called name to stand just before the one called before
// (to the end for an empty before).
Streams moved(Streams streams, const std::string &name, const std::string &before) {
    // The data has to be taken before the stream is removed. The name must exist, since otherwise
    // the text "<missing>" would be inserted as its data.
    std::string data = dataOf(streams, name);
    streams = without(streams, name);
    // Searched after the removal, because erasing shifts the elements and would spoil an earlier
    // iterator. An empty name matches no stream, so find_if gives end() and the insert appends.
    auto at = std::find_if(
        streams.begin(), streams.end(),
        [&](const std::pair<std::string, std::string> &s) { return s.first == before; });
    streams.insert(at, {name, data});
    return streams;
}

// A container string: count, width 2, the units.
std::string str16(const std::u16string &text) {
    // For u"r" this gives 01 00 00 00, 02, 72 00, which is 4 + 1 + 2 = 7 bytes. An empty text is
    // still 5 bytes, the zero count and the width.
    return TestLE32((uint32_t)text.size()) + std::string(1, '\2') + TestUTF16LE(text);
}

// ---------------------------------------------------------------------------
// The state of a vocabulary, as text

std::string describeDict(TVXDictInfo *h) {
    if (h == nullptr) return "<none>";
    std::string out = "user=" + std::to_string(TVXDict_IsUserDict(h)) +
                      " template=" + std::to_string(TVXDict_IsTemplate(h)) +
                      " rev=" + std::to_string(TVXDict_GetRevisionNum(h)) +
                      " lang=" + orNull(TVXDict_GetLanguage(h)) +
                      " short=" + orNull(TVXDict_GetShortDesc(h)) +
                      " long=" + orNull(TVXDict_GetLongDesc(h)) +
                      " resv=" + std::to_string(TVXDict_GetReservedNum(h)) + "/" +
                      orNull(TVXDict_GetReservedText(h)) + "\n";
    for (int k = 0; k < TVXDict_GetItemCount(h); ++k) {
        // k is a position in id order, while i is the item index the other getters want. Going by
        // id makes the text independent of the order in which the items happen to be held, which
        // may differ after a reload.
        int i = TVXDict_GetItemInIDOrderAt(h, k);
        unsigned id = TVXDict_GetIDOfItem(h, i);
        const char *key = TVXDict_GetMetaphoneOfItem(h, i);
        char line[160];
        // The precision in %.4s stops reading the key after four characters. snprintf cuts a line
        // that is longer than the buffer and still ends it with a zero. The topic mark is masked
        // out of the flags, so two dictionaries that differ in that mark alone describe the same.
        snprintf(line, sizeof line, " %08x %s key=%.4s base=%u user=%u flags=%02x ex=%s\n", id,
                 orNull(TVXDict_GetWStringOfItem(h, i)).c_str(), key,
                 TVXDict_GetBaseFreqOfItem(h, i), TVXDict_GetUserFreqOfItem(h, i),
                 TVXDict_GetFlagsOfItem(h, i) & ~kTVXDictFlagInTopic,
                 orNull(TVXDict_GetExampleByID(h, id)).c_str());
        out += line;
    }
    return out;
}

// Lists the properties in index order, numbers as 11=2 and strings as 20='hello'. The quotes keep
// a string of digits apart from a number with the same digits.
std::string describeSettings(PListInfo *list) {
    if (list == nullptr) return "<none>";
    std::string out;
    for (int k = 0; k < PLST_GetPropertyCount(list); ++k) {
        int id = (int)PLST_GetIDAt(list, k);
        // The kind has to be asked first, since strings and numbers are read by different calls.
        if (PLST_IsIDofString(list, id)) {
            unsigned short *text = nullptr;
            PLST_GetPropertyString(list, id, &text, nullptr);
            out += std::to_string(id) + "='" + orNull(text) + "' ";
        } else {
            unsigned value = 0;
            PLST_GetPropertyDWord(list, id, &value, 0);
            out += std::to_string(id) + "=" + std::to_string(value) + " ";
        }
    }
    return out;
}

// Gives each topic as its name and the ids of its words. The ids are printed as signed numbers, so
// a user word such as 0x80000001 shows up as -2147483647, while the main word with id 1 shows as
// 1.
std::string describeTopics(CTopicArray *topics) {
    if (topics == nullptr) return "<none>";
    std::string out;
    for (int t = 0; t < topics->GetSize(); ++t) {
        CTopic *topic = topics->GetTopicAt(t);
        out += narrow(topic->GetName()) + ":";
        for (int w = 0; w < topic->GetSize(); ++w)
            out += " " + std::to_string((int)topic->GetTopicWordAt(w)->GetWordId());
        out += "; ";
    }
    return out;
}

// The abbreviation and pronunciation tables have no handle: there is one set for the whole
// process. The text therefore shows whatever was loaded or added last, whichever Vocab asks.
// Entries that are left out of the listing appear only as a number, the difference between the two
// counts.
std::string describeTables() {
    std::string out = "abbv:";
    for (int i = 0; i < AbbvEx_ItemCount(); ++i)
        out += " " + narrow(AbbvEx_GetAbbvAt(i)) + "=" + narrow(AbbvEx_GetExpAt(i));
    out += " prnc:";
    for (int i = 0; i < PrncExUW_ItemCount(1); ++i)
        out += " " + narrow(PrncExUW_GetWrdStrAt(i, 1)) + "=" + narrow(PrncExUW_GetPrncStrAt(i, 1));
    return out + " hidden=" + std::to_string(PrncExUW_ItemCount(0) - PrncExUW_ItemCount(1));
}

// The four handles of a vocabulary, all freed at the end.
struct Vocab {
    // Load fills these handles and unload resets them, so null means the part is not loaded.
    // Topics hold ids of words in both main and user, and the in-vocabulary marks and user
    // frequencies of main words sit on the items of main.
    TVXDictInfo *main = nullptr;
    TVXDictInfo *user = nullptr;
    PListInfo *settings = nullptr;
    CTopicArray *topics = nullptr;
    Vocab() = default;
    // Runs on an early return from a failed ASSERT too, and must cope with null handles, as after
    // a failed load. It also empties the process-wide tables, so a Vocab going out of scope takes
    // the abbreviations and pronunciations of any other living Vocab with it.
    ~Vocab() { unload(0); }
    // A copy would hold the same four handles, and both destructors would free them.
    Vocab(const Vocab &) = delete;
    Vocab &operator=(const Vocab &) = delete;

    // With keepMain nonzero the main dictionary stays loaded with its vocabulary marks cleared,
    // ready for the next load; the other three handles come back null in either case.
    void unload(int keepMain) {
        TVXDiskMan_UnloadVocabulary(main, user, settings, topics, keepMain);
    }
    // May be called on a Vocab that is already loaded; the new parts then replace the old ones.
    // The folder is where the main dictionary file is looked for, so a folder that does not exist
    // forces the embedded copy. The result is 0 on success, 1 for a missing vocabulary and 2 for a
    // damaged one.
    int load(const std::string &path, const std::string &folder) {
        return TVXDiskMan_LoadVocabulary(TestWidePath(path), TestWidePath(folder), main, user,
                                         settings, topics);
    }
    // With createNew 0, an existing file that depends on the same main dictionary keeps its head
    // and gets a new user part; embedMain counts only when a whole new file is written.
    int save(const std::string &path, int createNew, int embedMain) {
        return TVXDiskMan_SaveVocabulary(TestWidePath(path), main, user, settings, topics,
                                         createNew, embedMain);
    }
    bool empty() const {
        return main == nullptr && user == nullptr && settings == nullptr && topics == nullptr;
    }
    // Everything that is stored, the dictionaries' names and stamps apart.
    std::string describe() const {
        return "MAIN " + describeDict(main) + "USER " + describeDict(user) + "SETTINGS " +
               describeSettings(settings) + "\nTOPICS " + describeTopics(topics) + "\nTABLES " +
               describeTables();
    }
};

// Gives -1 for a word that is not in the dictionary; countLearned() relies on that to tell learned
// words from missing ones.
int indexOf(TVXDictInfo *h, const std::u16string &word) {
    int index = -1;
    TVXDict_FindItemWord(h, TestWide(word), &index, 1);
    return index;
}

// The word must be in the dictionary. Ids are what topics, examples and VOCABULARY records refer
// to, while an index is just a position among the items.
unsigned idOf(TVXDictInfo *h, const std::u16string &word) {
    return TVXDict_GetIDOfItem(h, indexOf(h, word));
}

// Sets the two things that become one VOCABULARY record: the mark that the item belongs to the
// vocabulary and its user frequency. The frequency is one byte, so 200 is stored as C8 and 255 is
// the highest.
void putInVocab(TVXDictInfo *h, const std::u16string &word, unsigned char freq) {
    int i = indexOf(h, word);
    ASSERT_GE(i, 0);
    ASSERT_EQ(1, TVXDict_SetItemToCurVocab(h, i, 1));
    ASSERT_EQ(1, TVXDict_SetUserFreqToItem(h, i, freq));
}

// The callback type hands the user data over as const. Casting that away is defined here because
// the tests pass the address of a vector that is not const.
void recordProgress(unsigned long percent, const void *userData) {
    static_cast<std::vector<unsigned long> *>(const_cast<void *>(userData))->push_back(percent);
}

// Gives each test its own folder with a fresh main.dct and empty tables. googletest makes a new
// fixture object for every test, so files do not carry over, but the abbreviation and
// pronunciation tables, the injected faults and the progress callback belong to the process and
// have to be reset by hand around each test.
class TVXDiskMan : public ::testing::Test {
protected:
    // The tables are emptied first, so that the first state a test describes holds nothing from
    // elsewhere. If the main file cannot be made, the fatal failure keeps googletest from running
    // the test body.
    void SetUp() override {
        clearTables();
        ASSERT_NO_FATAL_FAILURE(makeMainFile(mainPath(), u"USEnglish"));
    }
    // Also runs when a test stopped at a failed ASSERT, perhaps between setting a fault or
    // callback and clearing it. A fault left behind would strike in the next test, and the
    // callback would write to a vector that no longer exists.
    void TearDown() override {
        PlatFile_ClearFaults();
        TVXDiskMan_SetProgressCallOut(nullptr, nullptr);
        clearTables();
    }
    // The change flags are cleared after the removals, so that whatever emptying the tables does
    // to the flags does not last.
    static void clearTables() {
        AbbvEx_RemoveAll();
        AbbvEx_ClearChangeFlag();
        PrncExUW_RemoveAll(0);
        PrncExUW_ClearChangeFlag();
    }

    std::string path(const std::string &name) const { return m_folder.file(name); }
    std::string folder() const { return m_folder.path(); }
    std::string mainPath() const { return path("main.dct"); }

    // A main dictionary file: four words, one example.
    void makeMainFile(const std::string &file, const std::u16string &language) {
        TVXDictInfo *h = TVXDict_CreateNewDictHandle();
        ASSERT_NE(nullptr, h);
        for (const char16_t *w : {u"apple", u"banana", u"cherry", u"Date"}) {
            int i = -1;
            ASSERT_EQ(1, TVXDict_InsertItem(h, TestWide(w), &i, nullptr));
            // The base frequency follows from the index: an item inserted at index 2 gets 300. All
            // values are multiples of 100, so a test can set 1 and later tell its own mark from a
            // value read out of the file.
            TVXDict_SetBaseFreqToItem(h, i, (unsigned short)(100 * (i + 1)));
        }
        TVXDict_SetFillerToItem(h, indexOf(h, u"banana"), 1);
        TVXDict_SetExampleToID(h, idOf(h, u"apple"), TestWide(u"an apple a day"));
        // Not a template, revision 2. The two texts passed as null come back from the file as
        // empty strings.
        TVXDict_SetDictInfo(h, 0, 2, TestWide(language), TestWide(u"Main"), nullptr, 0, nullptr);
        // The result is kept and the handle freed before the check, because a failing ASSERT_EQ
        // returns at once and would leave the handle behind.
        int rc = TVXDiskMan_SaveDictionary(TestWidePath(file), h);
        TVXDict_DisposeDictHandle(&h);
        ASSERT_EQ(0, rc);
    }

    // A vocabulary with every part filled, on the main dictionary file.
    void build(Vocab &v) {
        // The handles are overwritten without being freed, so v must be empty. The main dictionary
        // is loaded from its file rather than built in memory, which gives it the name and time
        // stamp that the save writes to DEPENDENT_FILE.
        v.main = TVXDict_CreateNewDictHandle();
        ASSERT_EQ(0, TVXDiskMan_LoadDictionary(TestWidePath(mainPath()), v.main));
        // apple and cherry, ids 1 and 3, are in the vocabulary; banana and Date stay out, so that
        // tests can add them or check that they are not marked.
        ASSERT_NO_FATAL_FAILURE(putInVocab(v.main, u"apple", 5));
        ASSERT_NO_FATAL_FAILURE(putInVocab(v.main, u"cherry", 200));

        v.user = TVXDict_CreateNewDictHandle();
        // Marked as a user dictionary while it is still empty. Ids of user words have bit 31 set:
        // zebra, Yak and quokka get 0x80000001, 0x80000002 and 0x80000003 in the order they go in,
        // and several tests use these numbers directly.
        ASSERT_EQ(1, TVXDict_SetIsUserDict(v.user, 1));
        for (const char16_t *w : {u"zebra", u"Yak", u"quokka"})
            ASSERT_EQ(1, TVXDict_InsertItem(v.user, TestWide(w), nullptr, nullptr));
        // A spelling word is stored in the dictionary but gets no VOCABULARY record, and a record
        // that names it makes the file damaged.
        ASSERT_EQ(1, TVXDict_SetIsItemSpelling(v.user, indexOf(v.user, u"quokka"), 1));
        ASSERT_EQ(1, TVXDict_SetUserFreqToItem(v.user, indexOf(v.user, u"zebra"), 7));
        ASSERT_EQ(1, TVXDict_SetExampleToID(v.user, idOf(v.user, u"zebra"), TestWide(u"stripes")));
        ASSERT_EQ(1, TVXDict_SetDictInfo(v.user, 1, 7, TestWide(u"USEnglish"), TestWide(u"Short"),
                                         TestWide(u"Long one"), 42, TestWide(u"r")));

        v.settings = PLST_CreateNewPropertyListHandle();
        // One number and one string, since the two kinds are stored and read in different ways.
        ASSERT_EQ(1, PLST_SetPropertyDWord(v.settings, 11, 2, 1));
        ASSERT_EQ(1, PLST_SetPropertyString(v.settings, 20, TestWide(u"hello"), 1));

        // Belongs to v from here on and is freed by its unload.
        v.topics = new CTopicArray();
        int t = v.topics->AddNewTopic(TestWide(u"Fruit"));
        ASSERT_GE(t, 0);
        // One word from each dictionary, so a round trip shows that ids with and without bit 31
        // both survive in a topic.
        v.topics->GetTopicAt(t)->AddNewTopicWord(idOf(v.main, u"apple"));
        v.topics->GetTopicAt(t)->AddNewTopicWord(idOf(v.user, u"zebra"));

        ASSERT_GE(AbbvEx_Add(TestWide(u"brb"), TestWide(u"be right back")), 0);
        // The last argument differs between the two entries: the first is listed by
        // describeTables(), the second shows up only in its hidden count.
        ASSERT_GE(PrncExUW_Add(TestWide(u"Tavix"), TestWide(u"tay vicks"), 1), 0);
        ASSERT_GE(PrncExUW_Add(TestWide(u"hidden"), TestWide(u"hid en"), 0), 0);
    }

    // Saves a built vocabulary as a new file.
    void saveBuilt(const std::string &file, int embedMain, std::string *state = nullptr) {
        // The Vocab lives only inside this function: on return its handles are freed and the
        // process-wide tables are empty, so a following load really has to bring everything back
        // from the file.
        Vocab v;
        ASSERT_NO_FATAL_FAILURE(build(v));
        ASSERT_EQ(0, v.save(file, 1, embedMain));
        // Described while v and the tables are still filled; after the return there would be
        // nothing left to describe.
        if (state != nullptr) *state = v.describe();
    }

    TestTempFolder m_folder;
};

// ---------------------------------------------------------------------------
// Round trips, byte forms and stream order

TEST_F(TVXDiskMan, RoundTripsEveryPart) {
    // The head comes first, then the optional copy of the main dictionary, then the user's part.
    // This order lets a save over an existing file leave everything before PRNC_EXPTNS in place
    // and replace what follows.
    const char *const kHead = "DEPENDENT_FILE ";
    const char *const kEmbed =
        "FILE_INFO_EMBED_MAIN DICT_INFO_EMBED_MAIN DICTIONARY_EMBED_MAIN "
        "ID_STRING_POOL_EMBED_MAIN EXAMPLE_LIST_EMBED_MAIN ";
    const char *const kTail =
        "PRNC_EXPTNS ABBV_EXP TOPICS FILE_INFO DICT_INFO DICTIONARY ID_STRING_POOL "
        "EXAMPLE_LIST VOCABULARY PROPERTY_LIST";
    for (int embedMain = 0; embedMain <= 1; ++embedMain) {
        SCOPED_TRACE(embedMain ? "with the main dictionary" : "without it");
        std::string saved;
        ASSERT_NO_FATAL_FAILURE(saveBuilt(path("v.vxv"), embedMain, &saved));
        EXPECT_EQ(std::string(kHead) + (embedMain ? kEmbed : "") + kTail,
                  namesOf(readStreams(path("v.vxv"))));
        // DEPENDENT_FILE must repeat the name and the time stamp that main.dct carries in its own
        // FILE_INFO, because a later load compares the two to decide whether the file found is the
        // right one.
        unsigned short stamp[kCFSStampTimeCapacity];
        ASSERT_EQ(0, TVXDiskMan_ReadFileInfo(TestWidePath(mainPath()), nullptr, stamp));
        EXPECT_EQ(str16(u"main.dct") + str16(std::u16string(stamp, stamp + UCS2_StrLen(stamp))),
                  dataOf(readStreams(path("v.vxv")), "DEPENDENT_FILE"));

        Vocab v;
        ASSERT_EQ(0, v.load(path("v.vxv"), folder()));
        // The saved state was taken before the file was read, and the tables were emptied in
        // between, so equality covers dictionaries, settings, topics and both tables.
        EXPECT_EQ(saved, v.describe());
        EXPECT_EQ("v.vxv", narrow(TVXDict_GetName(v.user)));
        EXPECT_EQ("main.dct", narrow(TVXDict_GetName(v.main)));
        // The flags are joined with |, so a single set flag in either dictionary fails the check.
        // A load must leave nothing marked as changed, or a later check for unsaved work would
        // report some.
        EXPECT_EQ(0, TVXDict_IsChanged(v.main) | TVXDict_IsChanged(v.user));
        EXPECT_EQ(0, TVXDict_IsTmpFlgChanged(v.main) | TVXDict_IsTmpFlgChanged(v.user));
        EXPECT_EQ(1, TVXDict_CheckIntegrity(v.main));
        EXPECT_EQ(1, TVXDict_CheckIntegrity(v.user));
        // The main dictionary is shared reference data and comes back read-only, while the user's
        // own takes new words.
        EXPECT_EQ(0, TVXDict_IsMutable(v.main));
        EXPECT_EQ(1, TVXDict_IsMutable(v.user));
    }
}

// Fixes the stored bytes, because a change made alike in reader and writer would still pass a
// round trip. A VOCABULARY stream is a four-byte count followed by records of a four-byte id and a
// one-byte frequency, so the four records here take 4 + 4 * 5 = 24 bytes.
TEST_F(TVXDiskMan, DictInfoAndVocabularyAreByteExact) {
    ASSERT_NO_FATAL_FAILURE(saveBuilt(path("v.vxv"), 0));
    Streams streams = readStreams(path("v.vxv"));
    // The order is the template flag, the revision, language, short and long description, the
    // reserved number and the reserved text.
    EXPECT_EQ(TestLE32(1) + TestLE32(7) + str16(u"USEnglish") + str16(u"Short") +
                  str16(u"Long one") + TestLE32(42) + str16(u"r"),
              dataOf(streams, "DICT_INFO"));
    // Main items in ascending id order (apple 1, cherry 3), then the user's
    // (zebra, Yak); the spelling word quokka is never a record.
    EXPECT_EQ(TestLE32(4) + TestLE32(1) + "\x05" + TestLE32(3) + "\xC8" + TestLE32(0x80000001u) +
                  "\x07" + TestLE32(0x80000002u) + std::string(1, '\0'),
              dataOf(streams, "VOCABULARY"));
    // Absent texts are empty strings.
    Streams mainStreams = readStreams(mainPath());
    EXPECT_EQ(TestLE32(0) + TestLE32(2) + str16(u"USEnglish") + str16(u"Main") + str16(u"") +
                  TestLE32(0) + str16(u""),
              dataOf(mainStreams, "DICT_INFO"));
    // A dictionary saved alone uses the plain stream names and has no DEPENDENT_FILE, as it relies
    // on no other file.
    EXPECT_EQ("FILE_INFO DICT_INFO DICTIONARY ID_STRING_POOL EXAMPLE_LIST", namesOf(mainStreams));
}

// Takes one optional stream away at a time and looks for a text in the state that must have gone
// with it. The load still succeeds, and the part concerned comes back empty instead of keeping
// what was loaded before.
TEST_F(TVXDiskMan, OptionalStreamsMayBeMissing) {
    std::string full;
    ASSERT_NO_FATAL_FAILURE(saveBuilt(path("full.vxv"), 1, &full));
    const Streams streams = readStreams(path("full.vxv"));
    struct Case {
        const char *stream;
        const char *gone;  // what the state must no longer hold
        bool freshMain;    // the main dictionary must be read from this file
    } cases[] = {
        {"PRNC_EXPTNS", "Tavix=tay vicks", false},
        {"ABBV_EXP", "brb=be right back", false},
        {"TOPICS", "Fruit:", false},
        {"EXAMPLE_LIST", "ex=stripes", false},
        {"EXAMPLE_LIST_EMBED_MAIN", "ex=an apple a day", true},
        {"PROPERTY_LIST", "11=2", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stream);
        ASSERT_NO_FATAL_FAILURE(writeStreams(path("part.vxv"), without(streams, c.stream)));
        // Loaded over the full vocabulary, whose parts must not stay.
        Vocab v;
        // The folder does not exist, so the main dictionary can come only from the embedded copy
        // in the file itself.
        ASSERT_EQ(0, v.load(path("full.vxv"), path("nowhere")));
        // The main dictionary in memory has the same name and time stamp as the one the next file
        // asks for, so the load would keep it, example included, and the missing stream would go
        // unnoticed.
        if (c.freshMain) TVXDiskMan_UnloadDictionary(v.main);
        ASSERT_EQ(0, v.load(path("part.vxv"), path("nowhere")));
        std::string state = v.describe();
        EXPECT_NE(full, state);
        EXPECT_EQ(std::string::npos, state.find(c.gone)) << state;
        // The topics handle is used without a null check: a file without TOPICS still gives an
        // empty list. Parts emptied because their stream is missing must not count as changed
        // either.
        EXPECT_EQ(0, AbbvEx_IsChanged() | PrncExUW_IsChanged() | v.topics->IsChanged() |
                         PLST_IsChanged(v.settings));
    }
}

// Checks two kinds of tolerance at once: a word pool stored as two streams, ids and strings,
// instead of one, and a stream with an unknown name that is passed over. The result must equal the
// state of the ordinary file.
TEST_F(TVXDiskMan, OlderWordPoolPairAndUnknownStreamsRead) {
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(saveBuilt(path("v.vxv"), 1, &saved));
    Streams streams = readStreams(path("v.vxv"));

    // The user dictionary's pool as the older pair of streams.
    Vocab v;
    // Loaded just for the word pool of its user dictionary, from which the pair of streams is
    // written.
    ASSERT_EQ(0, v.load(path("v.vxv"), folder()));
    {
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path("pair.tmpl").c_str(), kCFSFileModeCreate));
        ASSERT_EQ(0, IdStrPl_AppendStrPoolIdsStream(&file, "STRING_POOL_IDS",
                                                    TVXDict_GetWordPool(v.user)));
        ASSERT_EQ(
            0, IdStrPl_AppendSubStrPoolStream(&file, "STRING_POOL", TVXDict_GetWordPool(v.user)));
        ASSERT_EQ(1, file.Close());
    }
    Streams pair = readStreams(path("pair.tmpl"));
    Streams older;
    // The pair takes the exact place of the single stream, since the loader depends on the order.
    // Every other stream is copied as it is.
    for (const auto &s : streams) {
        if (s.first == "ID_STRING_POOL") {
            older.insert(older.end(), pair.begin(), pair.end());
        } else {
            older.push_back(s);
        }
    }
    // Put at index 1 and not at the front, because DEPENDENT_FILE has to stay the first stream.
    older.insert(older.begin() + 1, {"SOMETHING_ELSE", "xyz"});
    ASSERT_NO_FATAL_FAILURE(writeStreams(path("older.vxv"), older));
    Vocab w;
    ASSERT_EQ(0, w.load(path("older.vxv"), folder()));
    EXPECT_EQ(saved, w.describe());
}

// Replaces the records of a good file. In the middle case id 99 belongs to no main word and
// 0x80000063 to no user word, so both are dropped, and id 2 with the byte 09 leaves "banana:9 ".
// An unknown id is thus no error, unlike a spelling word or a short record.
TEST_F(TVXDiskMan, VocabularyRecords) {
    ASSERT_NO_FATAL_FAILURE(saveBuilt(path("v.vxv"), 0));
    const Streams streams = readStreams(path("v.vxv"));
    struct Case {
        const char *what;
        std::string records;
        const char *mainInVocab;  // main words in the vocabulary, with frequencies
    } cases[] = {
        {"none", TestLE32(0), ""},
        {"unknown ids are passed over",
         TestLE32(3) + TestLE32(99) + "\x01" + TestLE32(2) + "\x09" + TestLE32(0x80000063u) +
             "\x01",
         "banana:9 "},
        {"id 0 is passed over", TestLE32(1) + TestLE32(0) + "\x01", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(
            writeStreams(path("r.vxv"), replaced(streams, "VOCABULARY", c.records)));
        Vocab v;
        ASSERT_EQ(0, v.load(path("r.vxv"), folder()));
        std::string inVocab;
        // apple and cherry were marked when the file was built, so their absence here shows that
        // the marks come from the records alone.
        for (int i = 0; i < TVXDict_GetItemCount(v.main); ++i) {
            if (TVXDict_IsItemInCurVocab(v.main, i))
                inVocab += narrow(TVXDict_GetWStringOfItem(v.main, i)) + ":" +
                           std::to_string(TVXDict_GetUserFreqOfItem(v.main, i)) + " ";
        }
        EXPECT_EQ(c.mainInVocab, inVocab);
    }
}

// ---------------------------------------------------------------------------
// The main dictionary: embedded, kept, reloaded

TEST_F(TVXDiskMan, WhereTheMainDictionaryComesFrom) {
    // The main dictionary file is usable when it reads and its time stamp matches DEPENDENT_FILE;
    // otherwise the embedded copy steps in, and with neither the load gives 2 and leaves no part
    // loaded. Both vocabularies are built alike, so one saved state serves for both.
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(saveBuilt(path("embed.vxv"), 1, &saved));
    ASSERT_NO_FATAL_FAILURE(saveBuilt(path("plain.vxv"), 0));
    // The bytes are written back for each case instead of saving the dictionary anew, since a new
    // save would carry a new time stamp and no longer match the vocabularies.
    const std::string mainBytes = TestReadFile(mainPath());
    struct Case {
        const char *what;
        const char *vocab;
        int mainFile;  // 0 missing, 1 as saved, 2 another time stamp, 3 damaged
        int rc;
    } cases[] = {
        {"file, embedded copy too", "embed.vxv", 1, 0},
        {"no file, embedded copy", "embed.vxv", 0, 0},
        {"file of another time, embedded copy", "embed.vxv", 2, 0},
        {"damaged file, embedded copy", "embed.vxv", 3, 0},
        {"file", "plain.vxv", 1, 0},
        {"no file, no copy", "plain.vxv", 0, 2},
        {"file of another time, no copy", "plain.vxv", 2, 2},
        {"damaged file, no copy", "plain.vxv", 3, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestRemoveTree(mainPath());
        if (c.mainFile != 0) {
            ASSERT_TRUE(TestWriteFile(mainPath(), mainBytes));
        }
        if (c.mainFile == 2) {
            // Only the stamp is given. It has the same 19 characters as a stored one, so it fits
            // in the place of the old stamp.
            ASSERT_EQ(0, TVXDiskMan_WriteFileInfo(TestWidePath(mainPath()), nullptr,
                                                  TestWide(u"01-01-2000 00:00:00")));
        }
        if (c.mainFile == 3) {
            // FILE_INFO stays and still matches, so the file looks right by name and time and
            // fails only when its contents are read.
            Streams s = readStreams(mainPath());
            ASSERT_NO_FATAL_FAILURE(writeStreams(mainPath(), without(s, "DICTIONARY")));
        }
        Vocab v;
        EXPECT_EQ(c.rc, v.load(path(c.vocab), folder()));
        if (c.rc == 0) {
            EXPECT_EQ(saved, v.describe());
        } else {
            EXPECT_TRUE(v.empty());
        }
    }
}

// A main dictionary left over from unload(1) may be used again by the next vocabulary if name and
// time stamp match, ignoring case in the name. Each case loads a.vxv, unloads it keeping the main
// dictionary and loads a variant of b.vxv, then checks whether the items were kept or read anew.
TEST_F(TVXDiskMan, KeepsTheMainDictionaryOnlyWhenItIsTheSame) {
    ASSERT_NO_FATAL_FAILURE(saveBuilt(path("a.vxv"), 1));
    ASSERT_NO_FATAL_FAILURE(saveBuilt(path("b.vxv"), 1));
    // b: another user of the same main dictionary, with banana only.
    Streams b = readStreams(path("b.vxv"));
    // One record, id 2 with frequency 3: banana alone, where the first user had apple and cherry.
    b = replaced(b, "VOCABULARY", TestLE32(1) + TestLE32(2) + "\x03");
    unsigned short stamp[kCFSStampTimeCapacity];
    // Both vocabularies were built on the same main.dct, so this stamp is also the one the kept
    // dictionary carries.
    ASSERT_EQ(0, TVXDiskMan_ReadDependentFileInfo(TestWidePath(path("b.vxv")), nullptr, stamp));
    const std::u16string stamp16(stamp, stamp + UCS2_StrLen(stamp));

    struct Case {
        const char *what;
        std::u16string name, stamp;
        bool kept;
    } cases[] = {
        {"same name and time stamp", u"main.dct", stamp16, true},
        {"name differing in case", u"MAIN.DCT", stamp16, true},
        {"another time stamp", u"main.dct", u"01-01-2000 00:00:00", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dependent = str16(c.name) + str16(c.stamp);
        ASSERT_NO_FATAL_FAILURE(
            writeStreams(path("b2.vxv"), replaced(b, "DEPENDENT_FILE", dependent)));
        // The reference: the same file loaded without any earlier user.
        Vocab fresh;
        ASSERT_EQ(0, fresh.load(path("b2.vxv"), folder()));

        Vocab v;
        ASSERT_EQ(0, v.load(path("a.vxv"), folder()));
        // Marks a reload would undo, and marks of the first user.
        const int date = indexOf(v.main, u"Date");
        const unsigned short dateFreq = TVXDict_GetBaseFreqOfItem(v.main, date);
        // No item in the file has the base frequency 1. If it is still 1 after the second load,
        // the items were kept; if it is dateFreq again, they were read anew.
        TVXDict_SetBaseFreqToItem(v.main, date, 1);
        TVXDict_SetItemToCurTopic(v.main, indexOf(v.main, u"apple"), 1);
        TVXDictInfo *main = v.main;
        v.unload(1);
        ASSERT_EQ(main, v.main);
        ASSERT_EQ(0, v.load(path("b2.vxv"), folder()));
        // The handle is the same in both cases, since a reload fills the existing one. The pointer
        // therefore cannot tell keeping from reloading, and the base frequency has to.
        EXPECT_EQ(main, v.main);
        EXPECT_EQ(c.kept ? 1 : dateFreq, TVXDict_GetBaseFreqOfItem(v.main, date));
        EXPECT_EQ(0, TVXDict_IsItemInCurTopic(v.main, indexOf(v.main, u"apple")));
        // Nothing of the first user stays on the kept items: the state is
        // the one a fresh load gives.
        TVXDict_SetBaseFreqToItem(v.main, date, dateFreq);
        EXPECT_EQ(fresh.describe(), v.describe());
        // The first user had given cherry the frequency 200. It must be gone now and must not come
        // back when the word is put into the vocabulary again.
        EXPECT_EQ(0, TVXDict_GetUserFreqOfItem(v.main, indexOf(v.main, u"cherry")));
        int cherry = indexOf(v.main, u"cherry");
        TVXDict_SetItemToCurVocab(v.main, cherry, 1);
        EXPECT_EQ(0, TVXDict_GetUserFreqOfItem(v.main, cherry));
    }
}

// ---------------------------------------------------------------------------
// Saving over an existing file

// The bytes before the PRNC_EXPTNS stream: DEPENDENT_FILE and any embedded
// main dictionary.
std::string headOf(const std::string &bytes) {
    size_t at = bytes.find(TestUTF16LE(u"PRNC_EXPTNS"));
    return at == std::string::npos || at < 17 ? "<none>" : bytes.substr(0, at - 17);
}

// Compares the head byte for byte before and after a save that changes both dictionaries' share of
// the user part, then loads the result. The opposite embedMain is passed to show that it neither
// adds nor removes the embedded copy.
TEST_F(TVXDiskMan, SavingOverAnExistingFileKeepsItsHead) {
    for (int embedMain = 0; embedMain <= 1; ++embedMain) {
        SCOPED_TRACE(embedMain ? "with the main dictionary" : "without it");
        ASSERT_NO_FATAL_FAILURE(saveBuilt(path("v.vxv"), embedMain));
        const std::string before = TestReadFile(path("v.vxv"));
        Vocab v;
        ASSERT_EQ(0, v.load(path("v.vxv"), folder()));
        ASSERT_EQ(1, TVXDict_InsertItem(v.user, TestWide(u"newt"), nullptr, nullptr));
        ASSERT_NO_FATAL_FAILURE(putInVocab(v.main, u"banana", 4));
        // embedMain has no effect on an existing file.
        ASSERT_EQ(0, v.save(path("v.vxv"), 0, !embedMain));
        const std::string after = TestReadFile(path("v.vxv"));
        EXPECT_NE("<none>", headOf(before));
        EXPECT_EQ(headOf(before), headOf(after));
        EXPECT_EQ(std::set<std::string>({"main.dct", "v.vxv"}), TestFilesIn(folder()));
        // Taken before w is loaded, as that load refills the tables that v.describe() reads.
        std::string state = v.describe();

        Vocab w;
        ASSERT_EQ(0, w.load(path("v.vxv"), folder()));
        EXPECT_EQ(state, w.describe());
        EXPECT_NE(std::string::npos, state.find("newt"));
    }
}

// With createNew 0 the save first looks at what is there. If the file names the same main
// dictionary, its user part must stand at the end and in order, or the save gives 7 and leaves the
// file alone. If it names another one or none, the file is written as new.
TEST_F(TVXDiskMan, SavingOverAFileOfAnotherKind) {
    ASSERT_NO_FATAL_FAILURE(saveBuilt(path("v.vxv"), 1));
    const Streams streams = readStreams(path("v.vxv"));
    struct Case {
        const char *what;
        Streams old;
        int rc;
        bool rewritten;  // a new file (head from the main dictionary) or the old head
    } cases[] = {
        {"user part at the end", streams, 0, false},
        {"a stream after the user part",
         [&] {
             Streams s = streams;
             s.push_back({"EXTRA", "x"});
             return s;
         }(),
         7, false},
        {"user part out of order", moved(streams, "TOPICS", ""), 7, false},
        {"another main dictionary",
         replaced(streams, "DEPENDENT_FILE", str16(u"other.dct") + str16(u"01-01-2000 00:00:00")),
         0, true},
        {"no DEPENDENT_FILE", without(streams, "DEPENDENT_FILE"), 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(writeStreams(path("old.vxv"), c.old));
        const std::string before = TestReadFile(path("old.vxv"));
        Vocab v;
        // Built rather than loaded from old.vxv, so its main dictionary is main.dct whatever the
        // old file names.
        ASSERT_NO_FATAL_FAILURE(build(v));
        EXPECT_EQ(c.rc, v.save(path("old.vxv"), 0, 0));
        EXPECT_EQ(std::set<std::string>({"main.dct", "old.vxv", "v.vxv"}), TestFilesIn(folder()));
        if (c.rc != 0) {
            EXPECT_EQ(before, TestReadFile(path("old.vxv")));
            continue;
        }
        Streams now = readStreams(path("old.vxv"));
        // A new file without embedMain has no copy of the main dictionary.
        EXPECT_EQ(c.rewritten ? "<missing>" : dataOf(streams, "DICTIONARY_EMBED_MAIN"),
                  dataOf(now, "DICTIONARY_EMBED_MAIN"));
        // Holds in every case that succeeds: the kept head already named main.dct with its stamp,
        // and a new head is made from the same dictionary.
        EXPECT_EQ(dataOf(streams, "DEPENDENT_FILE"), dataOf(now, "DEPENDENT_FILE"));
        Vocab w;
        EXPECT_EQ(0, w.load(path("old.vxv"), folder()));
    }
}

// Checks the state a failed save must leave: the old file as it was, no
// side file, the parts still marked changed.
void expectUnsaved(const Vocab &v, const std::string &folderPath,
                   const std::set<std::string> &files, const std::string &file,
                   const std::string &bytes) {
    // Needs a v in which every part was changed before the save, as the flags would otherwise be 0
    // from the start. They have to survive the failure because they are what tells a caller that
    // there is still something to save.
    EXPECT_EQ(files, TestFilesIn(folderPath));
    EXPECT_EQ(bytes, TestReadFile(file));
    EXPECT_EQ(1, TVXDict_IsChanged(v.user));
    EXPECT_EQ(1, TVXDict_IsChanged(v.main));
    EXPECT_EQ(1, PLST_IsChanged(v.settings));
    EXPECT_EQ(1, v.topics->IsChanged());
    EXPECT_EQ(1, AbbvEx_IsChanged());
    EXPECT_EQ(1, PrncExUW_IsChanged());
}

// Fails the first call of one file operation, then the second, and so on, until the save gets
// through. After each failure the old file, the folder and the change flags must be as before, and
// the same Vocab must still be fit for the next try.
TEST_F(TVXDiskMan, FailedSaveAtAnyStepLeavesThePreviousFile) {
    const PlatFileOp ops[] = {kPlatFileOpOpen,  kPlatFileOpRead,  kPlatFileOpWrite, kPlatFileOpSeek,
                              kPlatFileOpFlush, kPlatFileOpClose, kPlatFileOpRename};
    for (int createNew = 0; createNew <= 1; ++createNew) {
        for (PlatFileOp op : ops) {
            SCOPED_TRACE(std::string(createNew ? "new file" : "existing file") + ", op " +
                         std::to_string((int)op));
            ASSERT_NO_FATAL_FAILURE(saveBuilt(path("v.vxv"), 1));
            const std::string bytes = TestReadFile(path("v.vxv"));
            const std::set<std::string> files = TestFilesIn(folder());
            Vocab v;
            ASSERT_EQ(0, v.load(path("v.vxv"), folder()));
            ASSERT_EQ(1, TVXDict_InsertItem(v.user, TestWide(u"newt"), nullptr, nullptr));
            // Changes a value of the main dictionary itself, so that its change flag is set as
            // expectUnsaved() demands; the lines after it do the same for the other parts.
            TVXDict_SetBaseFreqToItem(v.main, 0, 1);
            ASSERT_EQ(1, PLST_SetPropertyDWord(v.settings, 12, 1, 1));
            ASSERT_GE(v.topics->AddNewTopic(TestWide(u"Pets")), 0);
            ASSERT_GE(AbbvEx_Add(TestWide(u"ty"), TestWide(u"thank you")), 0);
            ASSERT_GE(PrncExUW_Add(TestWide(u"gif"), TestWide(u"jif"), 1), 0);

            int nFailed = 0, rc = -1;
            // With a save that makes 40 writes, tries 1 to 40 fail and try 41 succeeds, as the
            // fault is never reached. The upper limit keeps a save that fails for another reason
            // from looping for ever; the check of rc after the loop then reports it.
            for (int nth = 1; nth < 5000 && rc != 0; ++nth) {
                PlatFile_InjectFault(op, nth, op == kPlatFileOpWrite ? ENOSPC : EIO);
                rc = v.save(path("v.vxv"), createNew, 1);
                // Cleared before anything is checked, since the checks read files and could run
                // into a fault that is still waiting.
                PlatFile_ClearFaults();
                if (rc == 0) break;
                ++nFailed;
                SCOPED_TRACE("call " + std::to_string(nth));
                ASSERT_NO_FATAL_FAILURE(expectUnsaved(v, folder(), files, path("v.vxv"), bytes));
            }
            ASSERT_EQ(0, rc);
            if (op == kPlatFileOpWrite) {
                // Shows that the faults really struck; if none did, the first try would succeed
                // and the loop would prove nothing.
                EXPECT_GT(nFailed, 10);
            }
            EXPECT_EQ(files, TestFilesIn(folder()));
            std::string state = v.describe();
            Vocab w;
            ASSERT_EQ(0, w.load(path("v.vxv"), folder()));
            // The base frequency belongs to the main dictionary and not to the user's part, so w
            // may come back with the value from main.dct. Setting it by hand lets the rest of the
            // state be compared.
            TVXDict_SetBaseFreqToItem(w.main, 0, 1);
            EXPECT_EQ(state, w.describe());
        }
    }
}

// A full disk, a quota or the size limit may cut the saved vocabulary short
// at any byte: every such save over the existing file reports failure and
// leaves that file as it was, and the save succeeds once the limit is the
// new file's full size.
TEST_F(TVXDiskMan, SaveCutShortAtAnyLengthLeavesThePreviousFile) {
    ASSERT_NO_FATAL_FAILURE(saveBuilt(path("v.vxv"), 1));
    const std::string previous = TestReadFile(path("v.vxv"));
    const std::set<std::string> files = TestFilesIn(folder());
    Vocab v;
    ASSERT_EQ(0, v.load(path("v.vxv"), folder()));
    const std::string previousState = v.describe();
    // Added words, a setting, a topic and an abbreviation make the new file longer than the old
    // one, so the limits also cover the lengths between the two.
    for (const char16_t *w : {u"newt", u"narwhal", u"nightingale"})
        ASSERT_EQ(1, TVXDict_InsertItem(v.user, TestWide(w), nullptr, nullptr));
    ASSERT_EQ(1, PLST_SetPropertyString(v.settings, 21, TestWide(u"a longer setting"), 1));
    ASSERT_GE(v.topics->AddNewTopic(TestWide(u"Pets")), 0);
    ASSERT_GE(AbbvEx_Add(TestWide(u"ty"), TestWide(u"thank you")), 0);

    // The first callback saves and says whether it worked. The second checks the folder after each
    // try, where n is the limit in bytes, and returns a complaint, or an empty string when all is
    // well.
    TestSizeLimitRun run = TestSaveUnderSizeLimits(
        1000000, [&] { return v.save(path("v.vxv"), 0, 1) == 0; },
        [&](long long n, bool saved) -> std::string {
            // A successful save must have used exactly n bytes: a smaller file would have fitted
            // under an earlier limit, and a larger one cannot exist under this one.
            if (saved)
                return (long long)TestReadFile(path("v.vxv")).size() == n ? ""
                                                                          : "not the full size";
            std::string wrong;
            if (TestReadFile(path("v.vxv")) != previous) wrong += "previous file changed; ";
            if (TestFilesIn(folder()) != files) wrong += "files left behind; ";
            return wrong;
        });
    ASSERT_TRUE(run.ran);
    EXPECT_EQ("", run.complaints);
    EXPECT_GT(run.nSaved, (long long)previous.size());
    const std::string state = v.describe();
    Vocab w;
    ASSERT_EQ(0, w.load(path("v.vxv"), folder()));
    EXPECT_EQ(state, w.describe());
    // Makes sure the changes are part of the state, because otherwise an unchanged old file would
    // pass the comparison above.
    EXPECT_NE(previousState, state);
}

TEST_F(TVXDiskMan, FailedLoadAtAnyStepLeavesNothing) {
    ASSERT_NO_FATAL_FAILURE(saveBuilt(path("v.vxv"), 1));
    for (PlatFileOp op : {kPlatFileOpOpen, kPlatFileOpRead, kPlatFileOpSeek}) {
        SCOPED_TRACE("op " + std::to_string((int)op));
        int rc = -1, nFailed = 0;
        for (int nth = 1; nth < 5000 && rc != 0; ++nth) {
            // A fresh Vocab for each try, declared before the fault is set and destroyed after it
            // is cleared, so its unload does not meet the fault. A failed load must hand back four
            // null handles, not some of the parts.
            Vocab v;
            PlatFile_InjectFault(op, nth, EIO);
            rc = v.load(path("v.vxv"), folder());
            PlatFile_ClearFaults();
            if (rc != 0) {
                ++nFailed;
                EXPECT_TRUE(v.empty());
            }
        }
        EXPECT_EQ(0, rc);
        EXPECT_GT(nFailed, 0);
    }
}

// ---------------------------------------------------------------------------
// Damaged files

TEST_F(TVXDiskMan, DamagedVocabulariesFailToLoad) {
    ASSERT_NO_FATAL_FAILURE(saveBuilt(path("v.vxv"), 1));
    const Streams s = readStreams(path("v.vxv"));
    // The 24 bytes of the built vocabulary: the count 4 and four records of five bytes. The cases
    // below claim 1000 records over these 20 bytes, or drop the last byte so that the fourth
    // record is one short.
    const std::string vocabulary = dataOf(s, "VOCABULARY");
    // Ends with the reserved text u"r", which takes 4 + 1 + 2 = 7 bytes. Cutting 7 therefore
    // removes exactly that string and leaves everything before it whole.
    const std::string dictInfo = dataOf(s, "DICT_INFO");
    std::string userAsMain = dataOf(s, "DICTIONARY");
    // The byte after the four-byte count tells a user dictionary from a main one. Zeroing it makes
    // the user part claim to be a main dictionary while its word ids still have bit 31 set.
    userAsMain[4] = 0;
    struct Case {
        const char *what;
        Streams streams;
        unsigned version;
        const char *signature;
    } cases[] = {
        {"version 100", s, 100, "Tavix"},
        {"version 131", s, 131, "Tavix"},
        {"another signature", s, 130, "Tavax"},
        {"no DEPENDENT_FILE", without(s, "DEPENDENT_FILE"), 130, "Tavix"},
        {"no VOCABULARY", without(s, "VOCABULARY"), 130, "Tavix"},
        {"no user FILE_INFO", without(s, "FILE_INFO"), 130, "Tavix"},
        {"no user DICT_INFO", without(s, "DICT_INFO"), 130, "Tavix"},
        {"no user word pool", without(s, "ID_STRING_POOL"), 130, "Tavix"},
        {"ID_STRING_POOL empty", replaced(s, "ID_STRING_POOL", ""), 130, "Tavix"},
        {"half an older pool pair", renamed(s, "ID_STRING_POOL", "STRING_POOL_IDS"), 130, "Tavix"},
        {"embedded set without its DICTIONARY", without(s, "DICTIONARY_EMBED_MAIN"), 130, "Tavix"},
        {"TOPICS after the user dictionary", moved(s, "TOPICS", "VOCABULARY"), 130, "Tavix"},
        {"DEPENDENT_FILE not first", moved(s, "DEPENDENT_FILE", "PRNC_EXPTNS"), 130, "Tavix"},
        {"VOCABULARY after PROPERTY_LIST", moved(s, "VOCABULARY", ""), 130, "Tavix"},
        {"VOCABULARY count beyond the bytes",
         replaced(s, "VOCABULARY", TestLE32(1000) + vocabulary.substr(4)), 130, "Tavix"},
        {"VOCABULARY count negative", replaced(s, "VOCABULARY", TestLE32(0xFFFFFFFFu)), 130,
         "Tavix"},
        {"VOCABULARY record cut short",
         replaced(s, "VOCABULARY", vocabulary.substr(0, vocabulary.size() - 1)), 130, "Tavix"},
        {"VOCABULARY empty", replaced(s, "VOCABULARY", ""), 130, "Tavix"},
        {"VOCABULARY naming a spelling word",
         replaced(s, "VOCABULARY", TestLE32(1) + TestLE32(0x80000003u) + "\x01"), 130, "Tavix"},
        {"DICT_INFO without its reserved text",
         replaced(s, "DICT_INFO", dictInfo.substr(0, dictInfo.size() - 7)), 130, "Tavix"},
        {"DICT_INFO string longer than the stream",
         replaced(s, "DICT_INFO", dictInfo.substr(0, 8) + TestLE32(0x7FFFFFFF) + "\x02"), 130,
         "Tavix"},
        {"user dictionary marked main", replaced(s, "DICTIONARY", userAsMain), 130, "Tavix"},
        {"user part holding a main dictionary",
         replaced(replaced(s, "DICTIONARY", dataOf(s, "DICTIONARY_EMBED_MAIN")), "ID_STRING_POOL",
                  dataOf(s, "ID_STRING_POOL_EMBED_MAIN")),
         130, "Tavix"},
        // Named another main dictionary, so that the copy is read.
        {"embedded copy holding a user dictionary",
         replaced(replaced(replaced(s, "DICTIONARY_EMBED_MAIN", dataOf(s, "DICTIONARY")),
                           "ID_STRING_POOL_EMBED_MAIN", dataOf(s, "ID_STRING_POOL")),
                  "DEPENDENT_FILE", str16(u"other.dct") + str16(u"01-01-2000 00:00:00")),
         130, "Tavix"},
        {"PROPERTY_LIST damaged", replaced(s, "PROPERTY_LIST", TestLE32(5)), 130, "Tavix"},
        {"TOPICS damaged", replaced(s, "TOPICS", TestLE32(3)), 130, "Tavix"},
        {"ABBV_EXP damaged", replaced(s, "ABBV_EXP", TestLE32(3)), 130, "Tavix"},
        {"PRNC_EXPTNS damaged", replaced(s, "PRNC_EXPTNS", TestLE32(3)), 130, "Tavix"},
        {"DEPENDENT_FILE damaged", replaced(s, "DEPENDENT_FILE", TestLE32(0)), 130, "Tavix"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(writeStreams(path("bad.vxv"), c.streams, c.version, c.signature));
        // Loaded over a good vocabulary: nothing of it may stay.
        Vocab v;
        // No main.dct is found in this folder, so neither load can turn to the dictionary file
        // when something in the container is wrong.
        ASSERT_EQ(0, v.load(path("v.vxv"), path("nowhere")));
        EXPECT_EQ(2, v.load(path("bad.vxv"), path("nowhere")));
        EXPECT_TRUE(v.empty());
        // The tables are not among the handles, so they need checks of their own: a failed load
        // must empty them too.
        EXPECT_EQ(0, AbbvEx_ItemCount());
        EXPECT_EQ(0, PrncExUW_ItemCount(0));
    }
    Vocab v;
    // A vocabulary that is not there gives 1, unlike one that is there but damaged, which gives 2.
    EXPECT_EQ(1, v.load(path("missing.vxv"), folder()));
    EXPECT_TRUE(v.empty());
}

// The same idea for a dictionary file on its own. The handle belongs to the caller and stays valid
// after a failed load, but must be empty and consistent instead of holding the old words or half
// of the new ones.
TEST_F(TVXDiskMan, DamagedDictionaryFilesFailToLoad) {
    const Streams s = readStreams(mainPath());
    Vocab other;
    ASSERT_NO_FATAL_FAILURE(build(other));
    std::string userPool;
    {
        // The pool of a user dictionary: ids with bit 31 set.
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path("pool.tmpl").c_str(), kCFSFileModeCreate));
        // The stream name is of no importance; the container serves only to get the raw bytes of
        // the user pool, which are then put into a main dictionary file.
        ASSERT_EQ(0, IdStrPl_AppendStrPoolStream(&file, "P", TVXDict_GetWordPool(other.user)));
        ASSERT_EQ(1, file.Close());
        userPool = dataOf(readStreams(path("pool.tmpl")), "P");
    }
    struct Case {
        const char *what;
        Streams streams;
    } cases[] = {
        {"no FILE_INFO", without(s, "FILE_INFO")},
        {"no DICTIONARY", without(s, "DICTIONARY")},
        {"pool of another word count", replaced(s, "ID_STRING_POOL", userPool)},
        {"ids of a user dictionary in a main one",
         [&] {
             // The user pool has three words and the main dictionary four, so the count is set to
             // 3 and the item data cut to match. The word counts then agree, and what remains
             // wrong is bit 31 in the ids.
             Streams t = replaced(s, "ID_STRING_POOL", userPool);
             std::string d = dataOf(s, "DICTIONARY");
             return replaced(t, "DICTIONARY", TestLE32(3) + d.substr(4, 1 + 21));
         }()},
        {"EXAMPLE_LIST damaged", replaced(s, "EXAMPLE_LIST", TestLE32(9))},
        {"DICT_INFO before FILE_INFO", moved(s, "DICT_INFO", "FILE_INFO")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(writeStreams(path("bad.dct"), c.streams));
        TVXDictInfo *h = TVXDict_CreateNewDictHandle();
        // A good file goes in first, so that an empty dictionary after the failure shows the old
        // contents were really dropped.
        ASSERT_EQ(0, TVXDiskMan_LoadDictionary(TestWidePath(mainPath()), h));
        EXPECT_EQ(2, TVXDiskMan_LoadDictionary(TestWidePath(path("bad.dct")), h));
        EXPECT_EQ(1, TVXDict_IsEmpty(h));
        EXPECT_EQ(1, TVXDict_CheckIntegrity(h));
        TVXDiskMan_UnloadDictionary(h);
        EXPECT_EQ(nullptr, h);
    }
}

// ---------------------------------------------------------------------------
// Information streams and small operations

TEST_F(TVXDiskMan, ReadDictInfoCopiesWithinTheMaximum) {
    // The maximum counts characters without the closing zero, so a buffer needs one unit more.
    // With a maximum of 10, "A short description" becomes "A short de" with its zero at index 10,
    // and a maximum of 0 writes the zero alone.
    ASSERT_NO_FATAL_FAILURE(saveBuilt(path("v.vxv"), 1));
    Vocab v;
    ASSERT_EQ(0, v.load(path("v.vxv"), folder()));
    ASSERT_EQ(1,
              TVXDict_SetDictInfo(v.user, 0, 3, TestWide(u"UKEnglish"),
                                  TestWide(u"A short description"), TestWide(u"Long"), 0, nullptr));
    ASSERT_EQ(0, v.save(path("v.vxv"), 0, 0));

    int bTemplate = -1, nRevision = -1;
    // The filler 0xEEEE shows which units were written: the unit just after the closing zero must
    // still hold it.
    std::vector<unsigned short> language(20, 0xEEEE), shortDesc(20, 0xEEEE), longDesc(20, 0xEEEE);
    ASSERT_EQ(
        0, TVXDiskMan_ReadDictInfo(TestWidePath(path("v.vxv")), &bTemplate, &nRevision,
                                   language.data(), 19, shortDesc.data(), 10, longDesc.data(), 0));
    EXPECT_EQ(0, bTemplate);
    EXPECT_EQ(3, nRevision);
    EXPECT_EQ(u"UKEnglish", TestText(language.data()));
    EXPECT_EQ(u"A short de", TestText(shortDesc.data()));
    EXPECT_EQ(0xEEEE, shortDesc[11]);
    EXPECT_EQ(0, longDesc[0]);
    EXPECT_EQ(0xEEEE, longDesc[1]);
    // Every output may be null; a main dictionary file reads as well.
    EXPECT_EQ(0, TVXDiskMan_ReadDictInfo(TestWidePath(path("v.vxv")), nullptr, nullptr, nullptr, 5,
                                         nullptr, 5, nullptr, 5));
    ASSERT_EQ(0, TVXDiskMan_ReadDictInfo(TestWidePath(mainPath()), nullptr, &nRevision, nullptr, 0,
                                         nullptr, 0, nullptr, 0));
    EXPECT_EQ(2, nRevision);
    EXPECT_EQ(1, TVXDiskMan_ReadDictInfo(TestWidePath(path("missing")), nullptr, nullptr, nullptr,
                                         0, nullptr, 0, nullptr, 0));
}

TEST_F(TVXDiskMan, FileInfoStreams) {
    ASSERT_NO_FATAL_FAILURE(saveBuilt(path("v.vxv"), 0));
    unsigned short name[kCFSStampNameCapacity], stamp[kCFSStampTimeCapacity];
    ASSERT_EQ(0, TVXDiskMan_ReadFileInfo(TestWidePath(path("v.vxv")), name, stamp));
    EXPECT_EQ("v.vxv", narrow(name));
    // The stamp has the form 02-03-2004 05:06:07: 10 characters, a space and 8 more.
    EXPECT_EQ(19u, UCS2_StrLen(stamp));
    ASSERT_EQ(0, TVXDiskMan_ReadDependentFileInfo(TestWidePath(path("v.vxv")), name, nullptr));
    EXPECT_EQ("main.dct", narrow(name));
    // A dictionary file carries the name of the path it was saved to.
    ASSERT_EQ(0, TVXDiskMan_ReadFileInfo(TestWidePath(mainPath()), name, nullptr));
    EXPECT_EQ("main.dct", narrow(name));
    // The file opens well but has no such stream, which gives 2; a file that is missing gives 1.
    EXPECT_EQ(2, TVXDiskMan_ReadDependentFileInfo(TestWidePath(mainPath()), name, stamp));
    EXPECT_EQ(1, TVXDiskMan_ReadFileInfo(TestWidePath(path("missing")), name, stamp));

    // Written in place of the old one; everything else stays.
    const Streams before = readStreams(path("v.vxv"));
    // The new name is as long as the old one, five characters, and the stamp again 19, so the
    // stream keeps its size and nothing after it has to move.
    ASSERT_EQ(0, TVXDiskMan_WriteFileInfo(TestWidePath(path("v.vxv")), TestWide(u"w.vxv"),
                                          TestWide(u"02-03-2004 05:06:07")));
    ASSERT_EQ(0, TVXDiskMan_ReadFileInfo(TestWidePath(path("v.vxv")), name, stamp));
    EXPECT_EQ("w.vxv", narrow(name));
    EXPECT_EQ("02-03-2004 05:06:07", narrow(stamp));
    EXPECT_EQ(without(before, "FILE_INFO"), without(readStreams(path("v.vxv")), "FILE_INFO"));
    // A longer name does not fit; a failed write changes nothing.
    const std::string bytes = TestReadFile(path("v.vxv"));
    EXPECT_EQ(2, TVXDiskMan_WriteFileInfo(TestWidePath(path("v.vxv")), TestWide(u"a-longer.vxv"),
                                          nullptr));
    // The first rename fails. That the bytes stay the same shows the change is made in a side file
    // and reaches the real name only by that rename; the side file must be gone as well.
    PlatFile_InjectFault(kPlatFileOpRename, 1, EIO);
    EXPECT_EQ(2,
              TVXDiskMan_WriteFileInfo(TestWidePath(path("v.vxv")), TestWide(u"x.vxv"), nullptr));
    PlatFile_ClearFaults();
    EXPECT_EQ(bytes, TestReadFile(path("v.vxv")));
    EXPECT_EQ(std::set<std::string>({"main.dct", "v.vxv"}), TestFilesIn(folder()));
    // The file is opened for writing: a missing one gives that open's code.
    EXPECT_EQ(7, TVXDiskMan_WriteFileInfo(TestWidePath(path("missing")), TestWide(u"x"), nullptr));
}

// The function removes the last stream if the name matches or is null, and gives 1 for a removal
// and 0 otherwise. The empty name is a name like any other and does not match "B".
TEST_F(TVXDiskMan, RemoveEndStreamForName) {
    struct Case {
        const char *what;
        const char *name;
        CFSFileMode mode;
        int nStreams;
        int rc;
    } cases[] = {
        {"the last stream", "B", kCFSFileModeReadWrite, 2, 1},
        {"any name", nullptr, kCFSFileModeReadWrite, 2, 1},
        {"not the last stream", "A", kCFSFileModeReadWrite, 2, 0},
        {"a prefix of the name", "", kCFSFileModeReadWrite, 2, 0},
        {"a file opened for reading", "B", kCFSFileModeRead, 2, 0},
        {"no stream", nullptr, kCFSFileModeReadWrite, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Streams streams = {{"A", "a"}, {"B", "b"}};
        streams.resize(c.nStreams);
        ASSERT_NO_FATAL_FAILURE(writeStreams(path("f"), streams));
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path("f").c_str(), c.mode));
        EXPECT_EQ(c.rc, TVXDiskMan_RemoveEndStreamForName(&file, c.name));
        // The result doubles as the number of streams removed: 2 - 1 leaves one, 2 - 0 leaves
        // both.
        EXPECT_EQ(c.nStreams - c.rc, file.GetStreamCount());
        file.Close();
    }
    EXPECT_EQ(0, TVXDiskMan_RemoveEndStreamForName(nullptr, nullptr));
}

// Unloads once with and once without keeping the main dictionary. The tables are emptied either
// way; the kept dictionary has all its four words but no vocabulary mark, and the clearing of the
// marks must not leave it flagged as changed.
TEST_F(TVXDiskMan, UnloadVocabulary) {
    for (int keepMain = 0; keepMain <= 1; ++keepMain) {
        SCOPED_TRACE(keepMain ? "keeping the main dictionary" : "everything");
        ASSERT_NO_FATAL_FAILURE(saveBuilt(path("v.vxv"), 0));
        Vocab v;
        ASSERT_EQ(0, v.load(path("v.vxv"), folder()));
        v.unload(keepMain);
        EXPECT_EQ(nullptr, v.user);
        EXPECT_EQ(nullptr, v.settings);
        EXPECT_EQ(nullptr, v.topics);
        EXPECT_EQ(0, AbbvEx_ItemCount() + PrncExUW_ItemCount(0));
        EXPECT_EQ(0, AbbvEx_IsChanged() | PrncExUW_IsChanged());
        ASSERT_EQ(keepMain != 0, v.main != nullptr);
        if (keepMain) {
            EXPECT_EQ(4, TVXDict_GetItemCount(v.main));
            for (int i = 0; i < 4; ++i) EXPECT_EQ(0, TVXDict_IsItemInCurVocab(v.main, i));
            EXPECT_EQ(0, TVXDict_IsChanged(v.main) | TVXDict_IsTmpFlgChanged(v.main));
        }
    }
}

// A path, both dictionaries and the settings are required, and a null for any of them gives 7.
// Topics alone may be null, which writes a count of 0. The folder check at the end shows that the
// refused saves left no file behind.
TEST_F(TVXDiskMan, SaveRefusesMissingParts) {
    Vocab v;
    ASSERT_NO_FATAL_FAILURE(build(v));
    TestWide p = TestWidePath(path("v.vxv"));
    EXPECT_EQ(7, TVXDiskMan_SaveVocabulary(nullptr, v.main, v.user, v.settings, v.topics, 1, 1));
    EXPECT_EQ(7, TVXDiskMan_SaveVocabulary(p, nullptr, v.user, v.settings, v.topics, 1, 1));
    EXPECT_EQ(7, TVXDiskMan_SaveVocabulary(p, v.main, nullptr, v.settings, v.topics, 1, 1));
    EXPECT_EQ(7, TVXDiskMan_SaveVocabulary(p, v.main, v.user, nullptr, v.topics, 1, 1));
    // Without topics an empty list is written.
    ASSERT_EQ(0, TVXDiskMan_SaveVocabulary(p, v.main, v.user, v.settings, nullptr, 1, 1));
    EXPECT_EQ(TestLE32(0), dataOf(readStreams(path("v.vxv")), "TOPICS"));
    EXPECT_EQ(std::set<std::string>({"main.dct", "v.vxv"}), TestFilesIn(folder()));
}

// ---------------------------------------------------------------------------
// Progress

TEST_F(TVXDiskMan, ProgressSteps) {
    // Compares the exact percentages reported by each operation, so an added, lost or repeated
    // step shows up. The step 30 of a vocabulary save stands for the embedded main dictionary: it
    // appears only when a new file is written with it.
    ASSERT_NO_FATAL_FAILURE(saveBuilt(path("v.vxv"), 1));
    typedef std::vector<unsigned long> Steps;
    struct Case {
        const char *what;
        std::function<void()> run;
        Steps steps;
    };
    Vocab built;
    ASSERT_NO_FATAL_FAILURE(build(built));
    const std::vector<Case> cases = {
        {"load vocabulary, main from its file",
         [&] {
             // Local to the lambda, so the unload happens before the steps are compared. It also
             // empties the tables that built had filled; the later saves then write empty tables,
             // which does not change their steps.
             Vocab v;
             EXPECT_EQ(0, v.load(path("v.vxv"), folder()));
         },
         {0, 10, 20, 30, 50, 60, 70, 80, 90, 100}},
        {"load vocabulary, embedded main",
         [&] {
             Vocab v;
             EXPECT_EQ(0, v.load(path("v.vxv"), path("nowhere")));
         },
         {0, 10, 20, 30, 50, 60, 70, 80, 90, 100}},
        {"save new vocabulary with the main dictionary",
         [&] { EXPECT_EQ(0, built.save(path("n.vxv"), 1, 1)); },
         {0, 10, 30, 40, 50, 60, 70, 90, 100}},
        {"save new vocabulary without it",
         [&] { EXPECT_EQ(0, built.save(path("n.vxv"), 1, 0)); },
         {0, 10, 40, 50, 60, 70, 90, 100}},
        {"save over the vocabulary",
         [&] { EXPECT_EQ(0, built.save(path("v.vxv"), 0, 1)); },
         {0, 10, 40, 50, 60, 70, 90, 100}},
        {"load dictionary",
         [&] {
             TVXDictInfo *h = TVXDict_CreateNewDictHandle();
             EXPECT_EQ(0, TVXDiskMan_LoadDictionary(TestWidePath(mainPath()), h));
             TVXDiskMan_UnloadDictionary(h);
         },
         {0, 20, 100}},
        {"save dictionary",
         [&] {
             TVXDictInfo *h = TVXDict_CreateNewDictHandle();
             EXPECT_EQ(0, TVXDiskMan_SaveDictionary(TestWidePath(path("d.dct")), h));
             TVXDiskMan_UnloadDictionary(h);
         },
         {0, 20, 30, 100}},
        {"read DICT_INFO",
         [&] {
             EXPECT_EQ(0, TVXDiskMan_ReadDictInfo(TestWidePath(path("v.vxv")), nullptr, nullptr,
                                                  nullptr, 0, nullptr, 0, nullptr, 0));
         },
         {0, 20, 40, 60, 80, 100}},
        {"read FILE_INFO",
         [&] {
             unsigned short name[kCFSStampNameCapacity];
             EXPECT_EQ(0, TVXDiskMan_ReadFileInfo(TestWidePath(path("v.vxv")), name, nullptr));
         },
         {0, 50, 100}},
        {"read DEPENDENT_FILE",
         [&] {
             unsigned short name[kCFSStampNameCapacity];
             EXPECT_EQ(
                 0, TVXDiskMan_ReadDependentFileInfo(TestWidePath(path("v.vxv")), name, nullptr));
         },
         {0, 50, 100}},
        {"write FILE_INFO",
         [&] {
             EXPECT_EQ(0, TVXDiskMan_WriteFileInfo(TestWidePath(path("v.vxv")), nullptr,
                                                   TestWide(u"01-01-2001 00:00:00")));
         },
         {0, 50, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Steps steps;
        TVXDiskMan_SetProgressCallOut(recordProgress, &steps);
        c.run();
        // Taken off before steps goes out of scope at the end of the round, as the callback would
        // go on writing to it.
        TVXDiskMan_SetProgressCallOut(nullptr, &steps);
        EXPECT_EQ(c.steps, steps);
    }
    // Cleared: nothing is called.
    Steps steps;
    TVXDiskMan_SetProgressCallOut(recordProgress, &steps);
    // A null callback switches reporting off even though user data is still passed with it.
    TVXDiskMan_SetProgressCallOut(nullptr, &steps);
    Vocab v;
    EXPECT_EQ(0, v.load(path("v.vxv"), folder()));
    EXPECT_TRUE(steps.empty());
}

// ---------------------------------------------------------------------------
// Saving safely: concurrent savers, links, modes

// How many of the words <prefix>10, <prefix>11, ... (nWords of them) the
// user dictionary of the vocabulary at file holds; -1 when it does not load.
int countLearned(const std::string &file, const std::string &mainFolder, const std::string &prefix,
                 int nWords) {
    // Loads and frees a Vocab of its own, which also empties the process-wide tables; a caller
    // that still needs them has to describe its state first.
    Vocab v;
    if (v.load(file, mainFolder) != 0) return -1;
    int nFound = 0;
    for (int n = 0; n < nWords; ++n) {
        // Starting at 10 gives numbers of two digits: 12 words with the prefix alpha are alpha10
        // to alpha21.
        std::string word = prefix + std::to_string(10 + n);
        nFound += indexOf(v.user, std::u16string(word.begin(), word.end())) >= 0;
    }
    return nFound;
}

// Two processes save the same file over and over while the parent keeps loading it. Three things
// must hold: no save fails, no load meets a half-written file, and the final file is the whole
// work of one saver and not a mixture.
TEST_F(TVXDiskMan, ConcurrentSavesOfOneVocabularyAlwaysLoad) {
    ASSERT_NO_FATAL_FAILURE(saveBuilt(path("v.vxv"), 1));
    const int kSaves = 12;
    const char *const kPrefixes[2] = {"alpha", "beta"};
    // Both savers load before either saves, so that neither starts with the
    // other's words: each tells the parent it has loaded, then waits for go.
    int loaded[2], go[2];
    ASSERT_EQ(0, pipe(loaded));
    ASSERT_EQ(0, pipe(go));
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        // The savers are processes and not threads, since the tables exist once per process and
        // two savers in one process would share them.
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            // Each saver learns one word more before each save of the file.
            close(loaded[0]);
            // The child drops its copy of the writing end, so that its read of go ends instead of
            // waiting for ever if the parent closes the pipe or dies.
            close(go[1]);
            Vocab v;
            // The child leaves by _exit on every path. A plain return would run the fixture's
            // teardown and the rest of the test program a second time in the child.
            if (v.load(path("v.vxv"), folder()) != 0) _exit(10);
            char byte = 1;
            const bool told = write(loaded[1], &byte, 1) == 1;
            close(loaded[1]);  // so that the parent sees the end if the other saver fails
            // Each saver takes one of the two bytes the parent writes, so both set off at about
            // the same time.
            if (!told || read(go[0], &byte, 1) != 1) _exit(11);
            int nFailed = 0;
            for (int n = 0; n < kSaves; ++n) {
                std::string word = kPrefixes[i] + std::to_string(10 + n);
                std::u16string wide(word.begin(), word.end());
                // The words pile up in the child's own dictionary: the save in round n holds n + 1
                // of them, and the last one holds all 12.
                TVXDict_InsertItem(v.user, TestWide(wide), nullptr, nullptr);
                nFailed += v.save(path("v.vxv"), 0, 1) != 0;
            }
            _exit(nFailed == 0 ? 0 : 1);
        }
    }
    // Without this the parent would itself hold a writing end open, and the read below would never
    // see the end of the pipe if a saver left early.
    close(loaded[1]);
    close(go[0]);
    char bytes[2] = {0, 0};
    // One read may bring one byte or both. The loop asks only for what is still missing, for
    // example 1 after a first byte, and stops at the end of the pipe.
    for (int n = 0; n < 2;) {
        const ssize_t got = read(loaded[0], bytes, 2 - (size_t)n);
        if (got <= 0) break;  // a saver that could not load exits with 10
        n += (int)got;
    }
    // Two bytes are written even if a saver has failed, so that the other one is not left waiting.
    EXPECT_EQ(2, write(go[1], bytes, 2));
    close(loaded[0]);
    close(go[1]);
    // Meanwhile the file loads whenever it is read.
    int nReads = 0, nBroken = 0;
    const std::vector<int> codes = TestPollUntilChildrenExit({children[0], children[1]}, [&] {
        ++nReads;
        nBroken += countLearned(path("v.vxv"), folder(), "alpha", 1) < 0;
    });
    EXPECT_EQ(std::vector<int>({0, 0}), codes)
        << "the savers' exit codes (1: failed saves, 10: no load, 11: no go)";
    EXPECT_EQ(0, nBroken) << "of " << nReads << " loads";
    // The last save wins whole: all its words, none of the other saver's.
    const int nAlpha = countLearned(path("v.vxv"), folder(), "alpha", kSaves);
    const int nBeta = countLearned(path("v.vxv"), folder(), "beta", kSaves);
    EXPECT_TRUE((nAlpha == kSaves && nBeta == 0) || (nAlpha == 0 && nBeta == kSaves))
        << nAlpha << " " << nBeta;
    EXPECT_TRUE(TestSaveFilesIn(folder()).empty());
}

TEST_F(TVXDiskMan, SaveKeepsTheModeAndNewVocabulariesArePrivate) {
    // Under this mask a file created in the ordinary way would get mode 0644, so the 0600 seen
    // below must come from the save itself.
    TestUmask mask(022);
    ASSERT_NO_FATAL_FAILURE(saveBuilt(path("v.vxv"), 1));
    EXPECT_EQ(0600, TestFileMode(path("v.vxv"))) << "a new vocabulary";
    for (int createNew = 0; createNew <= 1; ++createNew) {
        for (int mode : {0640, 0600}) {
            // The mode is shown in decimal here: 0640 appears as 416 and 0600 as 384.
            SCOPED_TRACE(std::to_string(createNew) + " " + std::to_string(mode));
            ASSERT_EQ(0, chmod(path("v.vxv").c_str(), (mode_t)mode));
            Vocab v;
            ASSERT_EQ(0, v.load(path("v.vxv"), folder()));
            // Both kinds of save put a new file in place of the old one, so the old mode has to be
            // carried over; 0640 shows that it is not simply set to the 0600 of a new vocabulary.
            ASSERT_EQ(0, v.save(path("v.vxv"), createNew, 1));
            EXPECT_EQ(mode, TestFileMode(path("v.vxv")));
        }
    }
}

// v.vxv is a link to real/v.vxv, as one planted in a shared folder would
// be: the save replaces the link by the new vocabulary and never writes the
// file it pointed to; links at the side names of earlier saves, in both
// folders, point at a file that must stay as it is.
TEST_F(TVXDiskMan, SaveReplacesALinkAtItsNameAndNeverFollowsLinksAtSideNames) {
    const std::string real = path("real");
    ASSERT_EQ(0, mkdir(real.c_str(), 0700));
    ASSERT_NO_FATAL_FAILURE(saveBuilt(real + "/v.vxv", 1));
    const std::string realBefore = TestReadFile(real + "/v.vxv");
    // The target is relative and is therefore resolved from the folder that holds the link.
    ASSERT_EQ(0, symlink("real/v.vxv", path("v.vxv").c_str()));
    ASSERT_TRUE(TestWriteFile(path("victim"), "precious"));
    // Opening one of these names for writing in the usual way would follow the link and overwrite
    // the victim file.
    for (const std::string &name : {path("v.vxv.tmp"), path("v.vxv.tmp.copy.tmp"),
                                    real + "/v.vxv.tmp", real + "/v.vxv.tmp.copy.tmp"})
        ASSERT_EQ(0, symlink(path("victim").c_str(), name.c_str())) << name;
    // The first round meets the link and reads the old head through it. After that save v.vxv is a
    // file of its own, so the second round tests the links at the side names again with a new
    // file.
    for (int createNew = 0; createNew <= 1; ++createNew) {
        SCOPED_TRACE(createNew ? "new file" : "existing file");
        Vocab v;
        ASSERT_EQ(0, v.load(path("v.vxv"), folder()));
        // A different word in each round, so that finding it proves this round's save was written
        // and not an earlier one.
        const std::string prefix = createNew ? "newt" : "gnu";
        const std::string word = prefix + "10";
        ASSERT_EQ(1, TVXDict_InsertItem(v.user, TestWide(std::u16string(word.begin(), word.end())),
                                        nullptr, nullptr));
        ASSERT_EQ(0, v.save(path("v.vxv"), createNew, 1));
        EXPECT_EQ("precious", TestReadFile(path("victim")));
        EXPECT_EQ(0600, TestFileMode(path("v.vxv")));  // a file of its own now
        EXPECT_EQ(1, countLearned(path("v.vxv"), folder(), prefix, 1));
        EXPECT_EQ(realBefore, TestReadFile(real + "/v.vxv"));
    }
}

}  // namespace
