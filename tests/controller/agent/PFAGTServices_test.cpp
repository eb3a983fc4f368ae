// Tests of the platform agent's services (controller/agent/PFAGTServices.cpp):
// the vocabulary folder and its administrator's redirect, the other paths,
// the legacy folder move and merge, the toolbar and link tables, the
// recorded toolbar position and the tick.
#include "controller/agent/PFAGTServices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/PlatProcess.h"
#include "platform/RunLoop.h"
#include "store/TVXDictManFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestText.h"

namespace {

// Each unit is cut to its low byte, so the result is right for ASCII text alone: unit 0x0141 would
// come out as 0x41, the letter A. A null pointer gives an empty string, the same as an empty text.
std::string narrow(const unsigned short *text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out.push_back((char)*text);
    return out;
}

// mkdir makes one level and fails on a name that is already there, so parents must be made first
// and a second call for the same folder answers false.
bool makeFolder(const std::string &path) { return mkdir(path.c_str(), 0700) == 0; }

// lstat looks at the name itself, so a symbolic link counts as existing even when its target is
// gone.
bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Gives each test a temporary root with a home, a Documents folder and an etc/tavix folder for the
// redirect, and points TAVIX_ROOT at it. The expected paths in the tests are built from that same
// root.
class PFAGTServices : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_root.path().empty());
        setenv("TAVIX_ROOT", m_root.path().c_str(), 1);
        ASSERT_TRUE(makeFolder(m_root.file("home")));
        ASSERT_TRUE(makeFolder(documents()));
        ASSERT_TRUE(makeFolder(m_root.file("etc")));
        ASSERT_TRUE(makeFolder(m_root.file("etc/tavix")));
    }
    // The two links and the recent-vocabulary path outlive a single test, so they are cleared
    // here. ToolbarWrappersAnswerZeroWithoutAToolbar, for one, counts on starting with no toolbar
    // link.
    void TearDown() override {
        PFAGT_SetToolbarLink(nullptr);
        PFAGT_SetListenLink(nullptr);
        TVXDictMan_SetMruPath(nullptr);
    }

    std::string documents() const { return m_root.file("home/Documents"); }

    // Writes the administrator's redirect (null: none).
    void setRedirect(const char *value) {
        const std::string file = m_root.file("etc/tavix/Tavix.conf");
        // The result of unlink is not looked at, so asking for no redirect also works when none
        // was written before.
        if (value == nullptr) {
            unlink(file.c_str());
        } else {
            // A failed assertion here leaves this helper alone; the calling test goes on with the
            // failure recorded.
            ASSERT_TRUE(TestWriteFile(file, std::string("Vocab_Path = ") + value + "\n"));
        }
    }

    std::string vocabularyFolder(int capacity = 256, int *rc = nullptr) {
        std::vector<unsigned short> buffer(256 + 8, 0xFFFF);
        const int result = PFAGT_GetVocabularyFolderPath(buffer.data(), capacity);
        if (rc != nullptr) *rc = result;
        return result ? narrow(buffer.data()) : "<none>";
    }

    // Members are destroyed in reverse order, so m_root goes before m_keep.
    TestEnvironment m_keep{{"TAVIX_ROOT"}};
    TestTempFolder m_root;
};

TEST_F(PFAGTServices, VocabularyFolderAndRedirect) {
    // No redirect: Documents/Tavix.
    EXPECT_EQ(documents() + "/Tavix", vocabularyFolder());

    // A redirect through a symbolic link is resolved and standardised.
    ASSERT_TRUE(makeFolder(m_root.file("shared-vocab")));
    ASSERT_EQ(0, symlink(m_root.file("shared-vocab").c_str(), m_root.file("link").c_str()));
    setRedirect(m_root.file("link").c_str());
    // A redirected folder comes back with a final separator, while the default Documents/Tavix
    // above has none.
    EXPECT_EQ(m_root.file("shared-vocab") + "/", vocabularyFolder());

    // A redirect that names nothing fails; it never falls back to Documents.
    setRedirect(m_root.file("missing").c_str());
    // Starting from -1 shows that the 0 checked below was really the call's answer.
    int rc = -1;
    EXPECT_EQ("<none>", vocabularyFolder(256, &rc));
    EXPECT_EQ(0, rc);

    // The resolved path must be shorter than the capacity, and so must its
    // standard form with the final separator, never cut to fit.
    const std::string target = m_root.file("shared-vocab");
    setRedirect(target.c_str());
    // With a target of 30 characters, capacity 30 has no room for the terminator, 31 holds the
    // path but not the added separator, and 32 holds 30 + separator + terminator exactly.
    EXPECT_EQ("<none>", vocabularyFolder((int)target.size()));
    EXPECT_EQ("<none>", vocabularyFolder((int)target.size() + 1));
    EXPECT_EQ(target + "/", vocabularyFolder((int)target.size() + 2));

    // Documents/Tavix must fit with its terminator.
    setRedirect(nullptr);
    // The count includes the terminator, so needed - 1 has room for all the characters and still
    // must fail.
    const int needed = (int)(documents() + "/Tavix").size() + 1;
    EXPECT_EQ("<none>", vocabularyFolder(needed - 1));
    EXPECT_EQ(documents() + "/Tavix", vocabularyFolder(needed));
}

TEST_F(PFAGTServices, OtherPaths) {
    unsigned short buffer[512];
    ASSERT_EQ(1, PFAGT_GetUserDocPath(buffer, 512));
    EXPECT_EQ(documents() + "/", narrow(buffer));
    ASSERT_EQ(1, PFAGT_GetUserHomePath(buffer, 512));
    EXPECT_EQ(m_root.file("home") + "/", narrow(buffer));
    ASSERT_EQ(1, PFAGT_GetResourcePath(buffer, 512));
    EXPECT_EQ(m_root.file("resources") + "/", narrow(buffer));

    // The process name is shared state, so it is set just for the dictionary path and put back to
    // null afterwards.
    PlatProcess_SetName("Tavix");
    ASSERT_EQ(1, PFAGT_GetDictionaryPath(buffer, 512));
    EXPECT_EQ(m_root.file("shared") + "/Tavix/Dictionaries/", narrow(buffer));
    PlatProcess_SetName(nullptr);

    // Null buffers and capacities that cannot hold the path.
    EXPECT_EQ(0, PFAGT_GetUserDocPath(nullptr, 512));
    EXPECT_EQ(0, PFAGT_GetUserDocPath(buffer, 0));
    // The size of the string leaves out the terminator, so this capacity is one unit short.
    EXPECT_EQ(0, PFAGT_GetUserDocPath(buffer, (int)(documents() + "/").size()));
    EXPECT_EQ(0, PFAGT_GetUserHomePath(buffer, (int)(m_root.file("home") + "/").size()));

    const char *kxr = PFAGT_GetKxrFilePathName();
    // "/Tavix/.kxr" is 11 characters and its terminator makes 12. Under a long temporary root the
    // path may pass the 128 byte limit, and the check is then left out.
    if (documents().size() + 12 < 128) {
        ASSERT_NE(nullptr, kxr);
        EXPECT_EQ(documents() + "/Tavix/.kxr", kxr);
    }
    // A vocabulary folder whose lock file would pass 128 bytes has none.
    const std::string deep = m_root.file(std::string(120, 'd'));
    ASSERT_TRUE(makeFolder(deep));
    setRedirect(deep.c_str());
    EXPECT_EQ(nullptr, PFAGT_GetKxrFilePathName());
}

// ---- the legacy folder move ----------------------------------------------

class PFAGTMove : public PFAGTServices {
protected:
    void put(const std::string &relative, const std::string &content = "x") {
        ASSERT_TRUE(TestWriteFile(m_root.file(relative), content));
    }
    void move(const std::string &from, const std::string &to) {
        PFAGT_MoveVocabFolder(TestWidePath(m_root.file(from)), TestWidePath(m_root.file(to)));
    }
    // A file that is not there reads as "<missing>", which keeps it apart from an empty one.
    std::string read(const std::string &relative) {
        if (!exists(m_root.file(relative))) return "<missing>";
        return TestReadFile(m_root.file(relative));
    }
};

TEST_F(PFAGTMove, WholeFolderCarriesTheRecentVocabulary) {
    ASSERT_TRUE(makeFolder(m_root.file("old")));
    put("old/Letters.vxv", "letters");
    // The recent-vocabulary record is written into the old folder, under its old path, so that it
    // travels with the move.
    ASSERT_EQ(1, TVXDictMan_SetMruPath(TestWidePath(m_root.file("old"))));
    ASSERT_EQ(1, TVXDictMan_WriteRecentlyOpenedVocabPathName(
                     TestWidePath(m_root.file("old/Letters.vxv"))));

    move("old", "new");
    EXPECT_FALSE(exists(m_root.file("old")));
    EXPECT_EQ("letters", read("new/Letters.vxv"));
    // The record that moved with the folder names the vocabulary's new place.
    ASSERT_EQ(1, TVXDictMan_SetMruPath(TestWidePath(m_root.file("new"))));
    // The record was written as old/Letters.vxv, so carrying the file over unchanged would not be
    // enough: the move must also rewrite the path inside it.
    EXPECT_EQ(m_root.file("new/Letters.vxv"), narrow(TVXDictMan_GetRecentlyOpenedVocabPathName()));
}

TEST_F(PFAGTMove, MergeKeepsEverySetTogetherUnderAFreeName) {
    // Both folders exist, so the contents are merged file by file instead of the folder being
    // moved whole. Files that differ just in a vocabulary extension form a set and must end up
    // with one common stem.
    ASSERT_TRUE(makeFolder(m_root.file("old")));
    ASSERT_TRUE(makeFolder(m_root.file("new")));
    for (const char *name : {"Letters.vxv", "Letters.vxb", "Letters.bgt", "Letters.bga",
                             "Story.VXV", "notes.txt", "plain", ".hidden"})
        put(std::string("old/") + name, std::string("old ") + name);
    put("new/Letters.bga", "kept");  // one sibling taken: the whole set moves on
    // This one file rules out the suffix _1 for the whole Letters set, although _1 is free for the
    // other three extensions; all four files therefore become Letters_2.
    put("new/Letters_1.vxv", "kept");
    // A file outside a set is numbered by itself before its extension: notes.txt and notes_1.txt
    // are taken, which leaves notes_2.txt. The name without an extension gets its number at the
    // end, plain_1.
    put("new/notes.txt", "kept");
    put("new/notes_1.txt", "kept");
    put("new/plain", "kept");

    move("old", "new");
    const struct {
        const char *file, *content;
    } expected[] = {
        {"new/Letters.bga", "kept"},
        {"new/Letters_1.vxv", "kept"},
        {"new/Letters_2.vxv", "old Letters.vxv"},
        {"new/Letters_2.vxb", "old Letters.vxb"},
        {"new/Letters_2.bgt", "old Letters.bgt"},
        {"new/Letters_2.bga", "old Letters.bga"},
        {"new/Story.VXV", "old Story.VXV"},
        {"new/notes.txt", "kept"},
        {"new/notes_2.txt", "old notes.txt"},
        {"new/plain", "kept"},
        {"new/plain_1", "old plain"},
        {"new/.hidden", "<missing>"},
    };
    for (const auto &e : expected) EXPECT_EQ(e.content, read(e.file)) << e.file;
    // The source with its hidden left-overs is gone.
    EXPECT_FALSE(exists(m_root.file("old")));
}

TEST_F(PFAGTMove, FailedMoveStopsTheMergeAndKeepsTheSource) {
    // A destination on another file system refuses every move (even to
    // root, who passes folder permissions).
    char shared[] = "/dev/shm/tvxmergeXXXXXX";
    // mkdtemp writes the final name into the array, so the template has to be a writable local and
    // not a string literal.
    if (mkdtemp(shared) == nullptr) GTEST_SKIP() << "no second file system";
    struct stat a, b;
    ASSERT_EQ(0, stat(shared, &a));
    ASSERT_TRUE(makeFolder(m_root.file("old")));
    ASSERT_EQ(0, stat(m_root.file("old").c_str(), &b));
    // A rename cannot cross file systems, and differing device numbers are what prove there are
    // two. On a match the folder is removed first, because GTEST_SKIP returns at once.
    if (a.st_dev == b.st_dev) {
        rmdir(shared);
        GTEST_SKIP() << "the temporary folder is on the same file system";
    }
    put("old/a.vxv");
    put("old/b.txt");
    PFAGT_MoveVocabFolder(TestWidePath(m_root.file("old")), TestWidePath(shared));
    // Both files must still be in the source: a source deleted after a refused move would lose the
    // user's vocabularies.
    EXPECT_EQ("x", read("old/a.vxv"));
    EXPECT_EQ("x", read("old/b.txt"));
    EXPECT_TRUE(exists(shared));
    rmdir(shared);
}

TEST_F(PFAGTMove, NothingForMissingOrNonFolderEnds) {
    put("file");
    ASSERT_TRUE(makeFolder(m_root.file("dir")));
    put("dir/keep.txt");
    move("dir", "file");     // destination not a folder
    move("missing", "dir");  // no source
    move("file", "dir");     // source not a folder
    EXPECT_EQ("x", read("dir/keep.txt"));
    EXPECT_EQ("x", read("file"));
    // A null source must be refused in the same way as a missing one.
    PFAGT_MoveVocabFolder(nullptr, TestWidePath(m_root.file("dir")));
    EXPECT_EQ("x", read("dir/keep.txt"));
}

// ---- toolbar and link tables ---------------------------------------------

struct FakeToolbar {
    // The callbacks below are lambdas without captures and cannot reach a test's locals, so their
    // state is static. It carries over between tests; each test sets the values it depends on.
    static std::u16string title;
    static double x, y;
    static int shows;
};
std::u16string FakeToolbar::title;
double FakeToolbar::x = 0, FakeToolbar::y = 0;
int FakeToolbar::shows = 0;

// The link starts zeroed, so members not assigned here, such as the one for hiding, stay null and
// stand for what a toolbar does not offer.
PFAGTToolbarLink fakeToolbarLink() {
    PFAGTToolbarLink link = {};
    link.isValid = [] { return 1; };
    link.show = [] { return ++FakeToolbar::shows; };
    link.setVocabNameInTitle = [](const unsigned short *name) {
        // The old title is dropped before copying, so an empty name leaves an empty title. The
        // name itself is read without a null check.
        FakeToolbar::title.clear();
        for (; *name != 0; ++name) FakeToolbar::title.push_back((char16_t)*name);
        return 1;
    };
    link.getPosition = [](double *x, double *y) {
        *x = FakeToolbar::x;
        *y = FakeToolbar::y;
        return 1;
    };
    return link;
}

TEST_F(PFAGTServices, ToolbarWrappersAnswerZeroWithoutAToolbar) {
    EXPECT_EQ(0, PFAGT_IsToolbarValid());
    EXPECT_EQ(0, PFAGT_ToolbarShow());
    EXPECT_EQ(0, PFAGT_UpdateToolbarVocabNameInTitle());
    EXPECT_EQ(0, PFAGT_RecordToolbarPos());
    PFAGT_PushToFrontMost();  // harmless

    const PFAGTToolbarLink link = fakeToolbarLink();
    PFAGT_SetToolbarLink(&link);
    EXPECT_EQ(1, PFAGT_IsToolbarValid());
    EXPECT_EQ(1, PFAGT_ToolbarShow());
    EXPECT_EQ(0, PFAGT_ToolbarHide());  // a member the toolbar lacks
    // The old text shows that the callback ran: without the call the title would still read
    // "stale".
    FakeToolbar::title = u"stale";
    EXPECT_EQ(1, PFAGT_UpdateToolbarVocabNameInTitle());  // no vocabulary: ""
    EXPECT_EQ(u"", FakeToolbar::title);
}

TEST_F(PFAGTServices, ToolbarPositionRoundTrip) {
    int x = -1, y = -1;
    EXPECT_EQ(0, PFAGT_GetRecordedToolbarPos(&x, &y));
    const PFAGTToolbarLink link = fakeToolbarLink();
    PFAGT_SetToolbarLink(&link);
    // Fractions on both sides of zero tell truncation from rounding and from flooring: 120.9 must
    // give 120, not 121, and -33.7 must give -33, not -34.
    FakeToolbar::x = 120.9;
    FakeToolbar::y = -33.7;
    ASSERT_EQ(1, PFAGT_RecordToolbarPos());
    ASSERT_EQ(1, PFAGT_GetRecordedToolbarPos(&x, &y));
    EXPECT_EQ(120, x);  // truncated
    EXPECT_EQ(-33, y);
    // A position is on record by now, so the 0 comes from the null pointer alone.
    EXPECT_EQ(0, PFAGT_GetRecordedToolbarPos(nullptr, &y));
}

struct FakeLink {
    // The first two are answers the test sets, the next two keep the last value each direction was
    // given, and the last one makes the server direction report failure.
    static int serverUp, listenerUp, toIM, toServer, refuseToServer;
};
int FakeLink::serverUp, FakeLink::listenerUp, FakeLink::toIM, FakeLink::toServer,
    FakeLink::refuseToServer;

TEST_F(PFAGTServices, ListeningPauseSetsBothDirections) {
    EXPECT_EQ(0, PFAGT_StopListeningForEvents());  // no link

    PFAGTListenLink link = {};
    link.isServerInitialized = [] { return FakeLink::serverUp; };
    link.isFocusListenerInitialized = [] { return FakeLink::listenerUp; };
    link.setServerToIMAllowed = [](int allowed) { return FakeLink::toIM = allowed, 1; };
    link.setIMToServerAllowed = [](int allowed) {
        // The value is stored before the refusal is answered, so the test can see that the step
        // was tried even when it fails.
        FakeLink::toServer = allowed;
        return FakeLink::refuseToServer ? 0 : 1;
    };
    PFAGT_SetListenLink(&link);
    // Both directions start as allowed, so a pause shows as a change to 0 and a call that does
    // nothing leaves them at 1.
    FakeLink::toIM = FakeLink::toServer = 1;

    FakeLink::serverUp = 1;
    FakeLink::listenerUp = 0;  // the focus listener is not running: nothing
    EXPECT_EQ(0, PFAGT_StopListeningForEvents());
    EXPECT_EQ(1, FakeLink::toIM);

    FakeLink::listenerUp = 1;
    EXPECT_EQ(1, PFAGT_StopListeningForEvents());
    EXPECT_EQ(0, FakeLink::toIM);
    EXPECT_EQ(0, FakeLink::toServer);
    FakeLink::refuseToServer = 1;  // one step fails: both are still set
    EXPECT_EQ(0, PFAGT_ResumeListeningForEvents());
    EXPECT_EQ(1, FakeLink::toIM);
    EXPECT_EQ(1, FakeLink::toServer);
    FakeLink::refuseToServer = 0;
}

// ---- time ----------------------------------------------------------------

double s_fakeNow = 0;

TEST(PFAGTTick, CountsSixtiethsAndWraps) {
    // The clock is replaced for the whole process until the null at the end. The checks in between
    // are EXPECTs, so a failure still reaches that reset.
    RunLoop_SetClock([] { return s_fakeNow; });
    const struct {
        // The expected value is whole ticks turned into whole milliseconds: 0.017 s is 1.02
        // sixtieths, so 1 tick, and 1000 / 60 is cut to 16.
        double now;
        unsigned int ms;
    } cases[] = {
        {0.0, 0},         {0.016, 0},        // within the first sixtieth
        {0.017, 16},                         // one tick: 1000 / 60
        {1.0, 1000},                         // 60 ticks
        {1.5, 1500},      {100.01, 100000},  // 6000.6 ticks: whole ticks only
        {4294968.0, 704},                    // 2^32 ms + 704 ms: wrapped to 32 bits
    };
    for (const auto &c : cases) {
        s_fakeNow = c.now;
        EXPECT_EQ(c.ms, PFAGT_GetTickCount()) << c.now;
    }
    // Differences work across the wrap.
    s_fakeNow = 4294967.0;
    // This reads 4294967000, 296 ms below 2^32, and the later reading is 704. Unsigned subtraction
    // wraps as well, so 296 + 704 gives the true 1000.
    const unsigned int before = PFAGT_GetTickCount();
    s_fakeNow = 4294968.0;
    EXPECT_EQ(1000u, PFAGT_GetTickCount() - before);
    RunLoop_SetClock(nullptr);
}

}  // namespace
