// Tests of the vocabulary manager's lock-mode gate (store/TVXDictManGate.cpp):
// while the lock forbids abbreviations (feature 10) or pronunciation
// exceptions (feature 11) their lists read as empty and refuse changes;
// imports, exports, saves and the vocabulary file's streams are not gated;
// and the clearing of the pronunciation exceptions on a vocabulary load or
// unload works through any lock.
#include "store/TVXDictManGate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/TFIO.h"
#include "controller/lockmode/KXR.h"
#include "store/AbbvEx.h"
#include "store/PrncExUW.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

struct W {
    std::vector<unsigned short> units;
    W(const std::u16string &text) : units(TestUnits(text)) {}
    operator const unsigned short *() const { return units.data(); }
};

W widePath(const std::string &path) { return W(std::u16string(path.begin(), path.end())); }

std::u16string text(const unsigned short *p) { return p != nullptr ? TestText(p) : u"<null>"; }

typedef std::vector<std::pair<std::u16string, std::u16string>> Pairs;

Pairs abbreviations() {
    Pairs pairs;
    for (int i = 0; i < AbbvEx_ItemCount(); ++i)
        pairs.emplace_back(text(AbbvEx_GetAbbvAt(i)), text(AbbvEx_GetExpAt(i)));
    return pairs;
}

// Every table entry, with "+" after a visible entry's word.
Pairs exceptions() {
    Pairs pairs;
    for (int i = 0; i < PrncExUW_ItemCount(0); ++i) {
        std::u16string word = text(PrncExUW_GetWrdStrAt(i, 0));
        if (PrncExUW_GetVisibleIndexOfIndex(i) >= 0) word += u"+";
        pairs.emplace_back(word, text(PrncExUW_GetPrncStrAt(i, 0)));
    }
    return pairs;
}

// A gated call and what it gives: its result, a null pointer read as 0 and
// any other pointer as 1.
struct Call {
    const char *what;
    std::function<int()> call;
    int refused;  // the result while the feature is forbidden
    int allowed;  // the result once it is allowed (on the fixture's tables)
};

int ptr(const void *p) { return p != nullptr ? 1 : 0; }

class TVXDictManGate : public ::testing::Test {
protected:
    void SetUp() override {
        unlock();
        AbbvEx_RemoveAll();
        AbbvEx_ClearChangeFlag();
        PrncExUW_RemoveAll(0);
        PrncExUW_ClearChangeFlag();
        ASSERT_EQ(0, AbbvEx_Add(W(u"btw"), W(u"by the way")));
        ASSERT_GE(AbbvEx_Add(W(u"brb"), W(u"be right back")), 0);
        // One hidden entry (from the vocabulary) and one of the user's.
        ASSERT_GE(PrncExUW_Add(W(u"gif"), W(u"jif"), 0), 0);
        ASSERT_EQ(0, PrncExUW_Add(W(u"nginx"), W(u"engine x"), 1));
        AbbvEx_ClearChangeFlag();
        PrncExUW_ClearChangeFlag();
        before = abbreviations();
        beforeExceptions = exceptions();
    }
    void TearDown() override {
        unlock();
        AbbvEx_RemoveAll();
        PrncExUW_RemoveAll(0);
    }
    // Turns the lock on with the features given forbidden.
    static void lock(std::initializer_list<int> features) {
        KXR_BeginEditing();
        for (int feature : features) KXR_SetAllowed(feature, 0);
        KXR_EndEditing();
        KXR_SetLocked(1);
    }
    static void unlock() {
        KXR_BeginEditing();
        KXR_ClearAll();
        KXR_EndEditing();
        KXR_SetLocked(0);
    }
    Pairs before;
    Pairs beforeExceptions;
    TestTempFolder folder;
};

// Abbreviations in table order: brb (0), btw (1).
TEST_F(TVXDictManGate, AbbreviationsReadAsEmptyWhileLocked) {
    int found = -1;
    std::vector<Call> reads = {
        {"Find", [] { return TVXDictMan_AbbvExFind(W(u"BTW"), 1); }, -1, 1},
        {"Find prefix", [] { return TVXDictMan_AbbvExFind(W(u"b"), 0); }, -1, 0},
        {"FindForScroll", [&] { return TVXDictMan_AbbvExFindForScroll(W(u"btw"), &found); }, 0, 1},
        {"GetAbbvCount", [] { return TVXDictMan_AbbvExGetAbbvCount(); }, 0, 2},
        {"GetAbbvAt", [] { return ptr(TVXDictMan_AbbvExGetAbbvAt(0)); }, 0, 1},
        {"GetExpAt", [] { return ptr(TVXDictMan_AbbvExGetExpAt(1)); }, 0, 1},
        {"TmpGetAbbvAllUpperCaseAt",
         [] { return ptr(TVXDictMan_AbbvExTmpGetAbbvAllUpperCaseAt(0)); }, 0, 1},
    };
    std::vector<Call> changes = {
        {"SetExpAt", [] { return TVXDictMan_AbbvExSetExpAt(0, W(u"later")); }, 0, 1},
        {"Add", [] { return TVXDictMan_AbbvExAdd(W(u"afaik"), W(u"as far as I know")); }, 0, 1},
        {"MarkForRemoveAt", [] { return TVXDictMan_AbbvExMarkForRemoveAt(0); }, 0, 1},
        {"RemoveAllMarked", [] { return TVXDictMan_AbbvExRemoveAllMarked(); }, 0, 1},
        {"RemoveAt", [] { return TVXDictMan_AbbvExRemoveAt(0); }, 0, 1},
        {"RemoveAll", [] { return TVXDictMan_AbbvExRemoveAll(); }, 0, 1},
    };

    // Another feature's lock leaves abbreviations alone.
    lock({kKXRPrncExceptions});
    for (const Call &c : reads) EXPECT_EQ(c.allowed, c.call()) << c.what;

    unlock();
    lock({kKXRAbbvExp});
    for (const Call &c : reads) EXPECT_EQ(c.refused, c.call()) << c.what;
    for (const Call &c : changes) EXPECT_EQ(c.refused, c.call()) << c.what;
    // A refused change did nothing, not even set a remove mark.
    EXPECT_EQ(before, abbreviations());
    EXPECT_FALSE(AbbvEx_IsChanged());
    EXPECT_EQ(1, AbbvEx_RemoveAllMarked());
    EXPECT_EQ(before, abbreviations());

    // While the settings are edited the stored permission alone counts.
    KXR_SetLocked(0);
    KXR_BeginEditing();
    EXPECT_EQ(0, TVXDictMan_AbbvExGetAbbvCount());
    KXR_EndEditing();

    // Unlocked, every call reaches the table.
    EXPECT_EQ(2, TVXDictMan_AbbvExGetAbbvCount());
    for (const Call &c : reads) EXPECT_EQ(c.allowed, c.call()) << c.what;
    EXPECT_EQ(1, found);
    EXPECT_EQ(u"BRB", text(TVXDictMan_AbbvExTmpGetAbbvAllUpperCaseAt(0)));
    for (const Call &c : changes) EXPECT_EQ(c.allowed, c.call()) << c.what;
    EXPECT_EQ(0, AbbvEx_ItemCount());
    EXPECT_EQ(1, TVXDictMan_AbbvExAdd(W(u"a"), W(u"1")));
    EXPECT_EQ(1, TVXDictMan_AbbvExAdd(W(u"a"), W(u"1")));  // the same pair is there
    EXPECT_EQ(0, TVXDictMan_AbbvExAdd(W(u"a"), W(u"2")));  // refused by the table
}

// Table: gif (0, hidden), nginx (1, visible at 0).
TEST_F(TVXDictManGate, PronunciationExceptionsReadAsEmptyWhileLocked) {
    int found = -1;
    std::vector<Call> reads = {
        {"Find", [] { return TVXDictMan_PrncExFind(W(u"NGINX"), 0); }, -1, 1},
        {"Find visible", [] { return TVXDictMan_PrncExFind(W(u"nginx"), 1); }, -1, 0},
        {"FindForScroll", [&] { return TVXDictMan_PrncExFindForScroll(W(u"nginx"), &found, 0); }, 0,
         1},
        {"ItemCount", [] { return TVXDictMan_PrncExItemCount(0); }, 0, 2},
        {"ItemCount visible", [] { return TVXDictMan_PrncExItemCount(1); }, 0, 1},
        {"GetWrdStrAt", [] { return ptr(TVXDictMan_PrncExGetWrdStrAt(0, 1)); }, 0, 1},
        {"GetPrncStrAt", [] { return ptr(TVXDictMan_PrncExGetPrncStrAt(0, 0)); }, 0, 1},
    };
    std::vector<Call> changes = {
        {"Add", [] { return TVXDictMan_PrncExAdd(W(u"sql"), W(u"sequel"), 1); }, -1, 1},
        {"SetPrncStrAt", [] { return TVXDictMan_PrncExSetPrncStrAt(0, W(u"gif"), 0); }, 0, 1},
        {"MarkForRemoveAt", [] { return TVXDictMan_PrncExMarkForRemoveAt(0, 0); }, 0, 1},
        {"RemoveAllMarked", [] { return TVXDictMan_PrncExRemoveAllMarked(); }, 0, 1},
        {"RemoveAt", [] { return TVXDictMan_PrncExRemoveAt(0, 1); }, 0, 1},
        {"RemoveAll", [] { return TVXDictMan_PrncExRemoveAll(0); }, 0, 1},
    };

    lock({kKXRAbbvExp});
    for (const Call &c : reads) EXPECT_EQ(c.allowed, c.call()) << c.what;

    unlock();
    lock({kKXRPrncExceptions});
    for (const Call &c : reads) EXPECT_EQ(c.refused, c.call()) << c.what;
    for (const Call &c : changes) EXPECT_EQ(c.refused, c.call()) << c.what;
    EXPECT_EQ(beforeExceptions, exceptions());
    EXPECT_FALSE(PrncExUW_IsChanged());
    EXPECT_EQ(1, PrncExUW_RemoveAllMarked());
    EXPECT_EQ(beforeExceptions, exceptions());

    unlock();
    for (const Call &c : reads) EXPECT_EQ(c.allowed, c.call()) << c.what;
    EXPECT_EQ(1, found);
    EXPECT_EQ(u"engine x", text(TVXDictMan_PrncExGetPrncStrAt(0, 1)));
    for (const Call &c : changes) EXPECT_EQ(c.allowed, c.call()) << c.what;
    EXPECT_EQ(0, PrncExUW_ItemCount(0));
}

// Loading or unloading a vocabulary empties the exceptions whatever the
// lock says, so that one user's entries never reach another's file.
TEST_F(TVXDictManGate, UnloadClearsPronunciationExceptionsWhileLocked) {
    lock({kKXRPrncExceptions});
    EXPECT_EQ(0, TVXDictMan_PrncExRemoveAll(0));  // the editors' call stays gated
    EXPECT_EQ(beforeExceptions, exceptions());

    EXPECT_EQ(1, TVXDictMan_PrncExUnload());
    EXPECT_EQ(0, PrncExUW_ItemCount(0));
    EXPECT_EQ(0, PrncExUW_ItemCount(1));

    // What the next vocabulary's file then receives holds no entry.
    std::string path = folder.file("next.tvx");
    {
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        ASSERT_EQ(0, TVXDictMan_PrncAppendStream(&file, "PRNC_EXPTNS"));
        ASSERT_EQ(1, file.Close());
    }
    unlock();
    ASSERT_EQ(0, PrncExUW_Add(W(u"x"), W(u"y"), 1));
    CFSFile file("Tavix");
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    EXPECT_NE(0, TVXDictMan_PrncReadStream(&file, "PRNC_EXPTNS"));
    file.Close();
    EXPECT_EQ(0, PrncExUW_ItemCount(0));
}

// Files and streams pass the lock: a vocabulary is saved and loaded whole,
// and the editors' import and export work while the lists are hidden.
TEST_F(TVXDictManGate, FilesAndStreamsAreNotGated) {
    lock({kKXRAbbvExp, kKXRPrncExceptions});

    std::string abb = folder.file("list.abb");
    ASSERT_EQ(1, TVXDictMan_AbbvExExport(widePath(abb), kTFIOEncodingUTF8));
    AbbvEx_RemoveAll();
    ASSERT_EQ(1, TVXDictMan_AbbvExImport(widePath(abb)));
    EXPECT_EQ(before, abbreviations());
    EXPECT_EQ(0, TVXDictMan_AbbvExImport(nullptr));
    EXPECT_EQ(0, TVXDictMan_AbbvExExport(nullptr, kTFIOEncodingUTF8));

    std::string pnx = folder.file("list.pnx");
    ASSERT_EQ(1, TVXDictMan_PrncExExport(widePath(pnx)));
    std::string pxn = folder.file("list.pxn");
    EXPECT_EQ(1, TVXDictMan_PrncExSave(widePath(pxn)));
    EXPECT_EQ(0, TVXDictMan_PrncExSave(widePath(folder.file("no/such/folder.pxn"))));
    ASSERT_EQ(1, TVXDictMan_PrncExBackup());
    PrncExUW_RemoveAll(0);
    EXPECT_EQ(1, TVXDictMan_PrncExImport(widePath(pnx)));
    EXPECT_EQ((Pairs{{u"nginx+", u"engine x"}}), exceptions());
    EXPECT_EQ(1, TVXDictMan_PrncExMerge(widePath(pxn)));
    EXPECT_NE(0, TVXDictMan_PrncExRestore());
    EXPECT_EQ(beforeExceptions, exceptions());
    TVXDictMan_PrncExClearBackup();
    EXPECT_EQ(0, TVXDictMan_PrncExRestore());

    std::string path = folder.file("v.tvx");
    {
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        ASSERT_EQ(0, TVXDictMan_PrncAppendStream(&file, "PRNC_EXPTNS"));
        ASSERT_EQ(1, file.Close());
    }
    PrncExUW_RemoveAll(0);
    CFSFile file("Tavix");
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    EXPECT_NE(0, TVXDictMan_PrncReadStream(&file, "PRNC_EXPTNS"));
    file.Close();
    EXPECT_EQ(beforeExceptions, exceptions());
}

// The UTF-8 form of an abbreviation file's path has room for 255 bytes.
TEST_F(TVXDictManGate, AbbreviationPathsUpTo255BytesInUTF8) {
    ASSERT_EQ(1, AbbvEx_Export(folder.file("a.abb").c_str(), kTFIOEncodingUTF8));
    std::string source = TestReadFile(folder.file("a.abb"));
    // Names of 'é' (two bytes in UTF-8) padded to a whole path of 255 and
    // of 256 bytes.
    std::u16string base = std::u16string(folder.path().begin(), folder.path().end()) + u"/";
    size_t nBaseBytes = folder.path().size() + 1;
    ASSERT_LT(nBaseBytes + 10, 200u);
    for (size_t nBytes : {255u, 256u}) {
        SCOPED_TRACE(nBytes);
        size_t nName = nBytes - nBaseBytes;
        std::u16string name(nName / 2, u'é');
        std::string utf8Name;
        for (size_t i = 0; i < nName / 2; ++i) utf8Name += "\xC3\xA9";
        if (nName % 2) {
            name += u'x';
            utf8Name += 'x';
        }
        W path(base + name);
        std::string utf8Path = folder.path() + "/" + utf8Name;
        ASSERT_EQ(nBytes, utf8Path.size());
        bool fits = nBytes <= 255;
        EXPECT_EQ(fits ? 1 : 0, TVXDictMan_AbbvExExport(path, kTFIOEncodingUTF8));
        EXPECT_EQ(fits ? source : "<missing>", TestReadFile(utf8Path));
        ASSERT_TRUE(TestWriteFile(utf8Path, source));
        AbbvEx_RemoveAll();
        EXPECT_EQ(fits ? 1 : 0, TVXDictMan_AbbvExImport(path));
        EXPECT_EQ(fits ? before : Pairs(), abbreviations());
        AbbvEx_Add(W(u"btw"), W(u"by the way"));
        AbbvEx_Add(W(u"brb"), W(u"be right back"));
    }
}

}  // namespace
