// Tests of the trace window's logic: lines from real sender processes over
// the trace port, the channel filter, trimming, the log file's bytes and the
// saved frame. No display is needed.
#include "debugwindow/ZettrelModel.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/MsgPort.h"
#include "platform/MsgPortFrame.h"
#include "platform/PlatPrefs.h"
#include "platform/RunLoop.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

// The uid the forked sender runs under in OnlyOurOwnUserIsHeard. It has to differ from the uid
// that owns the port, which is root there because the test is skipped for other users.
const uid_t kNobody = 65534;

// Records what the model tells its view and mirrors the text as a view does.
struct Recorder : ZettrelModelListener {
    // One entry per call in the order received, with lengths in UTF-16 units, so a test can check
    // that a trim is announced before the marker and the new text.
    std::vector<std::string> events;
    // Built from the callbacks alone. If it equals model->text(), the notifications are enough for
    // a view to stay in step without rereading the text.
    std::u16string mirror;
    int boxChanges = 0;

    // Units leave from the front, where the oldest text is. The count is the actual number
    // removed, which may be 10001 when a surrogate pair lies at the cut.
    void textTrimmed(size_t nUnits) override {
        events.push_back("trim " + std::to_string(nUnits));
        mirror.erase(0, nUnits);
    }
    void textAppended(const std::u16string &text) override {
        events.push_back("append " + std::to_string(text.size()));
        mirror += text;
    }
    void textCleared() override {
        events.push_back("clear");
        mirror.clear();
    }
    void loggingBoxChanged() override { ++boxChanges; }
};

// For ASCII input only: each char becomes one unit, so a multi-byte UTF-8 character would turn
// into several wrong units.
std::u16string units(const std::string &ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// The bytes of UTF-16 text in little-endian order.
std::string littleEndian(const std::u16string &text) {
    // Shifts give the same bytes on a host of either byte order: U+20AC becomes AC 20, and a
    // surrogate pair becomes four bytes, high surrogate first.
    std::string bytes;
    for (char16_t unit : text) {
        bytes += (char)(unit & 0xFF);
        bytes += (char)(unit >> 8);
    }
    return bytes;
}

// Runs this thread's loop until done() or 15 seconds pass.
bool serveUntil(const std::function<bool()> &done) {
    // The condition is tested before the deadline, so one that already holds succeeds without
    // running the loop. The loop runs in slices of 10 ms on the calling thread, which lets done()
    // read the model without locking.
    const double end = TestNow() + 15;
    while (!done()) {
        if (TestNow() > end) return false;
        RunLoop_RunInMode(nullptr, nullptr, 0.01, false);
    }
    return true;
}

// Members are destroyed in reverse order, so the model goes first, while its listener and both
// folders still exist. Keep the model declared last.
class ZettrelModelTest : public ::testing::Test {
protected:
    TestPortFolder ports;
    TestTempFolder files;
    Recorder recorder;
    std::unique_ptr<ZettrelModel> model = ZettrelModel::Create(&recorder);

    // Create gives null while another model exists. A fatal failure here keeps the test body from
    // running with a null model.
    void SetUp() override { ASSERT_TRUE(model); }

    // Sends a command to the sender and waits for its "done", serving the
    // port meanwhile.
    void command(TestChild *sender, const std::string &text) {
        // A fatal assertion in this helper returns from the helper alone; the calling test goes
        // on. "done" tells that the sender has finished the command, not that the model has read
        // the lines, so callers still wait with serveUntil.
        ASSERT_TRUE(sender->writeLine(text));
        std::string line;
        ASSERT_TRUE(sender->readLine(&line, 15, true)) << text;
        ASSERT_EQ("done", line) << text;
    }
};

// ---- receiving ------------------------------------------------------------------

TEST(ZettrelFilter, ChannelsFollowTheFilterBits) {
    // The rule the table pins down: id 0 shows under every filter; any other id uses bit ((id - 1)
    // & 0xFF) % 32. For id 288, 287 & 0xFF is 31, so bit 31 decides; for id 9 it is bit 8, which
    // 0xFF lacks.
    struct Case {
        uint32_t filter;
        int32_t id;
        bool shown;
    };
    const Case cases[] = {
        {1, 0, true},
        {1, 1, true},
        {1, 2, false},
        {1, 8, false},
        {0, 0, true},
        {0, 1, false},
        {0x4, 3, true},
        {0x4, 2, false},
        {0xFF, 8, true},
        {0xFF, 9, false},
        {0x1, 33, true},   // (33 - 1) % 32 = bit 0
        {0x1, 257, true},  // low 8 bits of 256 are 0
        {0x80000000u, 32, true},
        {0x80000000u, 288, true},
        {0xFFFFFFFFu, -1, true},  // bit (0xFE % 32) = 30
        {0x3FFFFFFFu, -1, false},
        {0x40000000u, -1, true},
        {0xFFFFFFFFu, INT32_MIN, true},  // low 8 bits of INT32_MIN - 1 are 0xFF: bit 31
        {0x7FFFFFFFu, INT32_MIN, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.shown, ZettrelModel::ChannelShown(c.filter, c.id))
            << std::hex << c.filter << std::dec << " id " << c.id;
    }

    // Box i sets bit i: boxes 0, 2 and 7 give 0x01 + 0x04 + 0x80 = 0x85.
    bool boxes[8] = {true, false, true, false, false, false, false, true};
    EXPECT_EQ(0x85u, ZettrelModel::FilterFromBoxes(boxes));
}

TEST(ZettrelFilter, TextIsDecodedFromItsExternalForm) {
    // A leading byte-order mark is consumed and sets the order; without one the bytes are taken as
    // little-endian here. In the swapped case 20 AC reads as U+20AC. Just one mark is removed, so
    // a second stays as U+FEFF.
    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
        bool decoded;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {"mark in our order", {0xFF, 0xFE, 'h', 0, 'i', 0}, true, u"hi"},
        {"swapped mark", {0xFE, 0xFF, 0, 'h', 0x20, 0xAC}, true, u"h\u20AC"},
        {"no mark", {'o', 0, 'k', 0}, true, u"ok"},
        {"mark alone", {0xFF, 0xFE}, true, u""},
        {"a second mark stays", {0xFF, 0xFE, 0xFF, 0xFE}, true, u"\uFEFF"},
        {"odd length", {0xFF, 0xFE, 'h'}, false, u""},
        {"empty", {}, false, u""},
    };
    for (const Case &c : cases) {
        std::u16string text = u"untouched";
        const bool decoded = ZettrelModel::DecodeText(c.bytes.data(), c.bytes.size(), &text);
        EXPECT_EQ(c.decoded, decoded) << c.what;
        // The text is compared only after a successful decode; the table promises nothing about
        // the output after a refusal.
        if (c.decoded) {
            EXPECT_EQ(c.text, text) << c.what;
        }
    }
}

TEST_F(ZettrelModelTest, ShowsLinesOfAnotherProcessByChannel) {
    ASSERT_TRUE(model->openTracePort());
    EXPECT_TRUE(model->isReceiving());
    TestChild sender;
    ASSERT_TRUE(sender.start(DBG_SENDER_PATH, {}));

    // Default filter: channel 0 and channel 1 only. The filter applies as
    // lines are read, so the last line of each step is one that shows: once
    // it is there, every line before it has been read under the old filter.
    command(&sender, "channels");
    command(&sender, "plain");
    // The whole text is compared, so a line from a hidden channel that slipped in before "hello
    // 42" would keep the condition false until the deadline.
    ASSERT_TRUE(serveUntil([&] { return model->text() == u"c0\nc1\nhello 42\n"; }))
        << "default filter";
    EXPECT_EQ(1u, model->filter());

    // Box 3 switched on too.
    bool boxes[8] = {true, false, true};
    // The five boxes not listed are false, so the filter is 0x5: channels 1 and 3 show, and
    // channel 2 stays hidden.
    model->setFilter(ZettrelModel::FilterFromBoxes(boxes));
    command(&sender, "channels");
    command(&sender, "utf16");  // channel 2: dropped
    command(&sender, "plain");
    // The text keeps growing across the steps, and changing the filter does not touch lines
    // already shown. The utf16 line is absent because its channel was off when it was read.
    const std::u16string expected = u"c0\nc1\nhello 42\nc0\nc1\nc3\nhello 42\n";
    ASSERT_TRUE(serveUntil([&] { return model->text() == expected; }));
    EXPECT_EQ(expected, recorder.mirror);

    // Every channel, with text beyond Latin-1.
    model->setFilter(0xFF);
    // The same command that was dropped under filter 0x5 now shows, since 0xFF covers channels 1
    // to 8.
    command(&sender, "utf16");
    ASSERT_TRUE(serveUntil(
        [&] { return model->text() == expected + u"caf\u00E9\u20AC|x|x|caf\u00E9|  2.2\n"; }));
}

TEST_F(ZettrelModelTest, TakenPortLeavesTheWindowEmpty) {
    int calls = 0;
    // This port takes the name before the model asks for it, so openTracePort must fail. Its
    // callback counts messages, which shows where the sender's line went.
    MsgLocalPort *other = MsgPort_CreateLocal(
        ZettrelModel::kPortName,
        [](MsgLocalPort *, int32_t, const void *, size_t, int, void **, size_t *, void *user) {
            ++*static_cast<int *>(user);
        },
        &calls, nullptr, nullptr);
    ASSERT_NE(nullptr, other);
    EXPECT_FALSE(model->openTracePort());
    EXPECT_FALSE(model->isReceiving());

    TestChild sender;
    ASSERT_TRUE(sender.start(DBG_SENDER_PATH, {}));
    command(&sender, "plain");
    // Waiting for the count first gives the next check its meaning: the line has been delivered by
    // then, and to the other port.
    ASSERT_TRUE(serveUntil([&] { return calls == 1; }));
    EXPECT_TRUE(model->text().empty());
    // The callback writes to the local variable calls, so the port must be gone before this
    // function returns.
    MsgPort_DisposeLocal(&other);
}

TEST_F(ZettrelModelTest, OnlyOurOwnUserIsHeard) {
    // Only root can switch the child to another uid; without that the sender would be our own user
    // and the check would not be exercised.
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    ASSERT_TRUE(model->openTracePort());
    const std::string socketPath = ports.file(ZettrelModel::kPortName);
    // Open the way for the other user, so that only the uid check stands.
    ASSERT_EQ(0, chmod(ports.path().c_str(), 0711));
    // Connecting to a Unix socket on Linux needs write permission on the socket file, and search
    // permission on its folder, which 0711 grants.
    ASSERT_EQ(0, chmod(socketPath.c_str(), 0666));

    // The text starts with its byte-order mark, as an accepted line would, so the refusal cannot
    // be put down to a malformed text.
    const std::u16string line = u"\uFEFFtyped secret\n";
    MsgFrameHeader header = {};
    header.kind = kMsgFrameRequest;
    header.msgId = 1;
    header.seq = 1;
    // The buffer starts at the largest record size and is then cut to the length the builder
    // returns. The arguments are evaluated before resize runs, so the builder sees the full
    // capacity. A result of 0 fails the check below.
    std::vector<unsigned char> record(kMsgFrameMaxRecordBytes);
    record.resize(MsgFrame_BuildRecord(&header, line.data(), line.size() * 2, 0, record.data(),
                                       record.size()));
    ASSERT_GT(record.size(), 0u);

    // The owner drops the connection unanswered.
    pid_t child = TestForkForeignSender(kNobody, socketPath, record, 10000);
    // The loop has to run while the child is alive, because the model's port is served on this
    // thread; a plain blocking wait would leave the connection unhandled.
    ASSERT_GE(child, 0);
    std::vector<int> statuses = TestPollUntilChildrenExit(
        {child}, [] { RunLoop_RunInMode(nullptr, nullptr, 0.01, false); });
    EXPECT_EQ(0, statuses[0]);
    EXPECT_TRUE(model->text().empty());
    ASSERT_EQ(0, chmod(ports.path().c_str(), 0700));

    // A process of our own user is still heard.
    TestChild sender;
    ASSERT_TRUE(sender.start(DBG_SENDER_PATH, {}));
    command(&sender, "plain");
    // This also shows that the port was working, so the empty text above came from the refusal and
    // not from a dead port.
    ASSERT_TRUE(serveUntil([&] { return model->text() == u"hello 42\n"; }));
}

// The port is not opened: receive is called directly. Channel 2 is off under the default filter,
// and null data, zero length and an odd length are refused. The two accepted calls, on channels 0
// and 1, leave "aa".
TEST_F(ZettrelModelTest, DirectMessagesFollowTheRules) {
    const unsigned char good[] = {0xFF, 0xFE, 'a', 0};
    EXPECT_TRUE(model->receive(0, good, sizeof good));
    EXPECT_FALSE(model->receive(2, good, sizeof good));
    EXPECT_FALSE(model->receive(1, nullptr, 4));
    EXPECT_FALSE(model->receive(1, good, 0));
    EXPECT_FALSE(model->receive(1, good, 3));
    EXPECT_TRUE(model->receive(1, good, sizeof good));
    EXPECT_EQ(u"aa", model->text());
}

TEST(ZettrelModelSingle, AtMostOneExists) {
    std::unique_ptr<ZettrelModel> first = ZettrelModel::Create(nullptr);
    ASSERT_TRUE(first);
    EXPECT_FALSE(ZettrelModel::Create(nullptr));
    // Destroying the first model frees the single place, so the next Create succeeds. Code that
    // replaces a model must therefore drop the old one first.
    first.reset();
    EXPECT_TRUE(ZettrelModel::Create(nullptr));
}

// ---- trimming --------------------------------------------------------------------

TEST_F(ZettrelModelTest, TextIsTrimmedFromTwentyThousandAndOneUnits) {
    const std::u16string marker = ZettrelModel::kTrimmedLine;
    // The pair takes indexes 9999 and 10000, so a cut after 10000 units would leave its low half
    // at the front. The cut moves on by one: 10001 units go and the 10000 units of 'b' remain.
    std::u16string pairAtCut(9999, u'a');
    pairAtCut += u"\U0001F600";  // units 9999 and 10000
    pairAtCut += std::u16string(10000, u'b');
    ASSERT_EQ(20001u, pairAtCut.size());
    struct Case {
        const char *what;
        std::u16string before;
        std::u16string expected;  // after appending "x"
        std::vector<std::string> events;
    };
    // The length is tested before the new text is added. At 20000 nothing goes, though the result
    // is 20001 units; at 20001 the first 10000 go, leaving 10001. The marker line is 23 units and
    // is announced as an append of its own.
    const std::vector<Case> cases = {
        {"exactly 20000 keeps all",
         std::u16string(20000, u'a'),
         std::u16string(20000, u'a') + u"x",
         {"append 1"}},
        {"20001 loses 10000",
         std::u16string(20001, u'a'),
         std::u16string(10001, u'a') + marker + u"x",
         {"trim 10000", "append 23", "append 1"}},
        {"25000 loses 10000",
         std::u16string(25000, u'a'),
         std::u16string(15000, u'a') + marker + u"x",
         {"trim 10000", "append 23", "append 1"}},
        {"a surrogate pair goes whole",
         pairAtCut,
         std::u16string(10000, u'b') + marker + u"x",
         {"trim 10001", "append 23", "append 1"}},
        {"below the mark nothing goes", std::u16string(5, u'a'), u"aaaaax", {"append 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        model->clear();
        model->addText(c.before);
        // Dropping the events of the setup leaves those caused by appending "x". The mirror is
        // kept, since it must still match the full text.
        recorder.events.clear();
        model->addText(u"x");
        EXPECT_EQ(c.expected, model->text());
        EXPECT_EQ(c.events, recorder.events);
        EXPECT_EQ(model->text(), recorder.mirror);
    }

    // A long text is appended whole; the next append trims 10000 units.
    model->clear();
    // The text was empty, so nothing is trimmed however long the addition is. The next append
    // removes 10000 units once and leaves 20000; it does not cut down to a fixed size.
    model->addText(std::u16string(30000, u'c'));
    EXPECT_EQ(30000u, model->text().size());
    model->addText(u"y");
    EXPECT_EQ(std::u16string(20000, u'c') + marker + u"y", model->text());
}

// ---- the log file --------------------------------------------------------------------

TEST_F(ZettrelModelTest, LogFileHoldsTheShownTexts) {
    // With umask 022 an ordinary create would give 0644. The 0600 checked below therefore has to
    // come from the model; a stricter umask would hide a missing mode.
    TestUmask umask(022);
    const std::string path = files.file("trace.log");
    const std::u16string path16 = units(path);
    EXPECT_TRUE(model->loggingBoxEnabled());
    EXPECT_FALSE(model->loggingBoxOn());
    ASSERT_TRUE(model->chooseLogFile(path16));
    EXPECT_TRUE(model->isLogging());
    EXPECT_TRUE(model->loggingBoxOn());
    EXPECT_TRUE(model->loggingBoxEnabled());
    EXPECT_EQ(path16, model->logPath());
    // Private to the user: trace lines carry what the user types.
    EXPECT_EQ(0600, TestFileMode(path));

    const std::u16string big(20001, u'z');  // grows the copy buffer; trims on the next text
    // The first three texts add up to 4 + 10 + 20001 = 20015 units, so the fourth triggers a trim
    // while logging is on.
    const std::vector<std::u16string> texts = {u"one\n", u"caf\u00E9 \u20AC \U0001F600\n", big,
                                               u"after trimming\n", std::u16string(300, u'q')};
    // Collected from the inputs and not from model->text(), because the shown text loses its
    // oldest units and gains the marker while the log keeps everything.
    std::u16string logged;
    for (const std::u16string &text : texts) {
        model->addText(text);
        logged += text;
    }
    // Logging is switched off before the file is read, so the comparison does not depend on when
    // pending output reaches the file.
    model->setLoggingBox(false);
    EXPECT_FALSE(model->isLogging());
    // The trimming line is shown, never logged.
    EXPECT_NE(std::u16string::npos, model->text().find(ZettrelModel::kTrimmedLine));
    EXPECT_EQ("\xFF\xFE" + littleEndian(logged), TestReadFile(path));

    // Shown only while the box is off.
    model->addText(u"not logged\n");
    // The file must be unchanged: text that arrives while the box is off is not kept back for a
    // later log either, as the check after switching on again shows.
    EXPECT_EQ("\xFF\xFE" + littleEndian(logged), TestReadFile(path));

    // On again: appended to the same file, without a second mark.
    model->setLoggingBox(true);
    EXPECT_TRUE(model->loggingBoxOn());
    model->addText(u"again\n");
    model->closeLog();
    EXPECT_EQ("\xFF\xFE" + littleEndian(logged + u"again\n"), TestReadFile(path));

    // Choosing the same file again starts it anew.
    ASSERT_TRUE(model->chooseLogFile(path16));
    model->addText(u"new\n");
    model->closeLog();
    EXPECT_EQ("\xFF\xFE" + littleEndian(u"new\n"), TestReadFile(path));
}

TEST_F(ZettrelModelTest, LogFileFailuresSwitchTheBoxOff) {
    // Files that cannot be created: the box goes off and is disabled.
    // A path the system could take but that is longer than 255 bytes.
    std::string deep = files.path();
    // Three folders of 101 bytes each, slash included, add at least 303 bytes. Each name stays
    // below the usual limit of 255 bytes for one name, so mkdir succeeds and only the whole path
    // is too long.
    for (int i = 0; i < 3; ++i) {
        deep += "/" + std::string(100, 'd');
        ASSERT_EQ(0, mkdir(deep.c_str(), 0700));
    }
    const std::string longPath = deep + "/trace.log";
    const std::vector<std::string> badPaths = {files.file("missing/trace.log"), files.path(),
                                               longPath, ""};
    for (const std::string &bad : badPaths) {
        SCOPED_TRACE(bad);
        // Each round starts from a working log, so the checks below show that a failed choice also
        // ends the earlier log and switches an enabled box off.
        ASSERT_TRUE(model->chooseLogFile(units(files.file("good.log"))));
        EXPECT_FALSE(model->chooseLogFile(units(bad)));
        EXPECT_FALSE(model->isLogging());
        EXPECT_FALSE(model->loggingBoxOn());
        EXPECT_FALSE(model->loggingBoxEnabled());
        model->addText(u"shown only\n");
    }
    // The long path is refused without leaving a file behind in the folder, which does exist.
    EXPECT_TRUE(TestFilesIn(deep).empty());

    // Without a chosen path, the box does not stay on.
    std::unique_ptr<ZettrelModel> none;
    // The fixture's model has to go first, since Create gives null while it exists. The new one
    // has no listener, so the steps below also run the model without one.
    model.reset();
    none = ZettrelModel::Create(nullptr);
    none->setLoggingBox(true);
    EXPECT_FALSE(none->loggingBoxOn());
    EXPECT_FALSE(none->isLogging());

    // A chosen file that went away cannot be reopened for appending.
    const std::string path = files.file("gone.log");
    ASSERT_TRUE(none->chooseLogFile(units(path)));
    none->setLoggingBox(false);
    // The log is already off, so the file is removed between two uses. Switching on again opens
    // the chosen file for appending and must not create it, which the "<missing>" result confirms.
    ASSERT_EQ(0, unlink(path.c_str()));
    none->setLoggingBox(true);
    EXPECT_FALSE(none->loggingBoxOn());
    EXPECT_FALSE(none->isLogging());
    EXPECT_EQ("<missing>", TestReadFile(path));
}

// ---- the frame ------------------------------------------------------------------------

TEST(ZettrelFrame, FrameTextIsCheckedBeforeUse) {
    struct Case {
        const char *text;
        bool parsed;
        ZettrelFrame frame;
    };
    // Accepted are exactly four decimal numbers with single spaces between them and nothing before
    // or after. Positions range from -32768 to 32767, sizes from 1 to 32767. A plus sign, a
    // trailing newline or a number too large to hold refuses the whole text.
    const Case cases[] = {
        {"10 20 640 480", true, {10, 20, 640, 480}},
        {"-32768 32767 1 32767", true, {-32768, 32767, 1, 32767}},
        {"0 0 0 480", false, {}},
        {"0 0 640 -1", false, {}},
        {"0 0 32768 480", false, {}},
        {"-32769 0 640 480", false, {}},
        {"10 20 640", false, {}},
        {"10 20 640 480 5", false, {}},
        {"10  20 640 480", false, {}},
        {" 10 20 640 480", false, {}},
        {"10 20 640 480\n", false, {}},
        {"+10 20 640 480", false, {}},
        {"10 20 64x 480", false, {}},
        {"99999999999999999999 0 640 480", false, {}},
        {"", false, {}},
    };
    for (const Case &c : cases) {
        // The sevens stand for a caller's earlier frame: after a refusal all four fields must be
        // as they were, with no partly parsed values.
        ZettrelFrame frame = {7, 7, 7, 7};
        EXPECT_EQ(c.parsed, ZettrelModel::ParseFrame(c.text, &frame)) << c.text;
        const ZettrelFrame expected = c.parsed ? c.frame : ZettrelFrame{7, 7, 7, 7};
        EXPECT_EQ(expected.x, frame.x) << c.text;
        EXPECT_EQ(expected.y, frame.y) << c.text;
        EXPECT_EQ(expected.width, frame.width) << c.text;
        EXPECT_EQ(expected.height, frame.height) << c.text;
        if (c.parsed) {
            // FormatFrame has to give back the very text that was parsed, which ties the saved
            // form to the strict form the parser accepts.
            EXPECT_EQ(c.text, ZettrelModel::FormatFrame(frame));
        }
    }

    TestTempFolder root;
    TestEnvironment environment({"TAVIX_ROOT"});
    TestEnvironment::set("TAVIX_ROOT", root.path().c_str());
    ZettrelFrame frame;
    // Nothing has been saved under the fresh root yet, so a missing value is reported as a failure
    // and the caller needs a default frame.
    EXPECT_FALSE(ZettrelModel::LoadFrame(&frame));
    ASSERT_TRUE(ZettrelModel::SaveFrame({-5, 40, 800, 600}));
    ASSERT_TRUE(ZettrelModel::LoadFrame(&frame));
    EXPECT_EQ(-5, frame.x);
    EXPECT_EQ(600, frame.height);
    EXPECT_FALSE(ZettrelModel::SaveFrame({0, 0, 0, 600}));
    // Written straight to the preferences, because SaveFrame refuses bad frames. It shows that
    // LoadFrame checks the stored text itself and does not rely on who wrote it.
    ASSERT_EQ(0,
              PlatPrefs_SetString(ZettrelModel::kPrefsDomain, ZettrelModel::kFrameName, "1 2 3"));
    EXPECT_FALSE(ZettrelModel::LoadFrame(&frame));
}

// ---- the program ------------------------------------------------------------------------

TEST(ZettrelProgram, OwnsTheTracePort) {
    TestPortFolder ports;
    TestTempFolder root;
    TestEnvironment environment({"TAVIX_ROOT", "QT_QPA_PLATFORM"});
    TestEnvironment::set("TAVIX_ROOT", root.path().c_str());
    // Qt's offscreen platform lets the program open its window without a display.
    TestEnvironment::set("QT_QPA_PLATFORM", "offscreen");
    TestChild program;
    ASSERT_TRUE(program.start(ZETTREL_PATH, {}));
    // The program is up once its port takes connections.
    MsgRemotePort *port = nullptr;
    const double end = TestNow() + 15;
    while (port == nullptr && TestNow() < end) {
        // Gives null until the name is taken, so the loop tries again about every 20 ms for at
        // most 15 seconds, which covers the program's start-up.
        port = MsgPort_OpenRemoteWithin(ZettrelModel::kPortName, 0);
        if (port == nullptr) RunLoop_RunInMode(nullptr, nullptr, 0.02, false);
    }
    ASSERT_NE(nullptr, port);
    // A line in external form: the mark FF FE, then "hi" and a newline as little-endian units.
    const unsigned char line[] = {0xFF, 0xFE, 'h', 0, 'i', 0, '\n', 0};
    EXPECT_EQ(kMsgPortSuccess,
              MsgPort_Send(port, 1, line, sizeof line, 5, 0, nullptr, nullptr, nullptr));
    MsgPort_CloseRemote(&port);
    // A second trace window cannot take the name.
    std::unique_ptr<ZettrelModel> second = ZettrelModel::Create(nullptr);
    // The running program is another process, so its model does not stop Create here; it is the
    // port name, already held by the program, that makes the opening fail.
    EXPECT_FALSE(second->openTracePort());
    program.kill();
}

}  // namespace
