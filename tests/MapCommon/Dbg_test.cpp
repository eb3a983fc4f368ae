// Tests of the trace client with real separate processes: the test owns the
// trace window's port "com.ZETTREL.DBG" and the sender program (DbgSender)
// writes lines on command.
#include "MapCommon/Dbg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/MsgPort.h"
#include "platform/RunLoop.h"
#include "tests/support/TestChild.h"

namespace {

struct Message {
    int32_t channel;
    std::vector<unsigned char> bytes;
};

void collect(MsgLocalPort *, int32_t msgId, const void *data, size_t nBytes, int, void **, size_t *,
             void *userData) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    static_cast<std::vector<Message> *>(userData)->push_back({msgId, {p, p + nBytes}});
}

// The bytes a line of UTF-16 text must arrive as: U+FEFF and the units in
// host order, no terminator.
std::vector<unsigned char> wireForm(const std::u16string &text) {
    std::vector<unsigned short> units = {0xFEFF};
    units.insert(units.end(), text.begin(), text.end());
    const unsigned char *p = reinterpret_cast<const unsigned char *>(units.data());
    return {p, p + units.size() * sizeof(unsigned short)};
}

class Dbg : public ::testing::Test {
protected:
    TestPortFolder folder;
    std::vector<Message> received;
    MsgLocalPort *window = nullptr;

    void TearDown() override { MsgPort_DisposeLocal(&window); }

    void openWindow() {
        window = MsgPort_CreateLocal("com.ZETTREL.DBG", collect, &received, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }

    void startSender(TestChild *sender) { ASSERT_TRUE(sender->start(DBG_SENDER_PATH, {})); }

    // Sends a command and waits for its "done", serving the port meanwhile.
    void command(TestChild *sender, const std::string &text) {
        ASSERT_TRUE(sender->writeLine(text));
        std::string line;
        ASSERT_TRUE(sender->readLine(&line, 15, true)) << text;
        ASSERT_EQ("done", line) << text;
    }

    // Serves the port a little longer, for messages still on their way.
    void settle(double seconds = 0.2) {
        double end = TestNow() + seconds;
        while (TestNow() < end) RunLoop_RunInMode(nullptr, nullptr, 0.01, false);
    }
};

TEST_F(Dbg, LineArrivesInWireForm) {
    openWindow();
    TestChild sender;
    startSender(&sender);
    command(&sender, "plain");
    settle();
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ(1, received[0].channel);
    std::vector<unsigned char> expected = wireForm(u"hello 42\n");
    EXPECT_EQ(expected, received[0].bytes);
    EXPECT_EQ(2u + 2u * 9u, received[0].bytes.size());
    // The byte-order mark in host order: FF FE on a little-endian machine.
    unsigned short mark;
    memcpy(&mark, received[0].bytes.data(), 2);
    EXPECT_EQ(0xFEFF, mark);
}

TEST_F(Dbg, EachFunctionWritesOnItsChannel) {
    openWindow();
    TestChild sender;
    startSender(&sender);
    command(&sender, "channels");
    settle();
    ASSERT_EQ(9u, received.size());
    for (int channel = 0; channel <= 8; ++channel) {
        EXPECT_EQ(channel, received[channel].channel);
        std::u16string text = u"c";
        text += char16_t(u'0' + channel);
        text += u"\n";
        EXPECT_EQ(wireForm(text), received[channel].bytes) << channel;
    }
}

TEST_F(Dbg, FormatTakesUtf16AndUtf8Text) {
    openWindow();
    TestChild sender;
    startSender(&sender);
    command(&sender, "utf16");
    settle();
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ(2, received[0].channel);
    EXPECT_EQ(wireForm(u"caf\u00E9\u20AC|x|x|caf\u00E9|  2.2\n"), received[0].bytes);
}

TEST_F(Dbg, UnsendableFormatsSendNothing) {
    openWindow();
    TestChild sender;
    startSender(&sender);
    command(&sender, "null");
    command(&sender, "nonascii");
    command(&sender, "plain");
    settle();
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ(wireForm(u"hello 42\n"), received[0].bytes);
}

// A process that found no trace window at its first line never sends, even
// when the window starts later; a new process does.
TEST_F(Dbg, FirstLineDecidesForTheWholeProcess) {
    TestChild early;
    startSender(&early);
    command(&early, "plain");
    openWindow();
    command(&early, "plain");
    settle();
    EXPECT_TRUE(received.empty());

    TestChild late;
    startSender(&late);
    command(&late, "plain");
    settle();
    EXPECT_EQ(1u, received.size());
}

// A null format still runs the set-up: the decision is taken then.
TEST_F(Dbg, NullFormatTakesTheDecision) {
    TestChild sender;
    startSender(&sender);
    command(&sender, "null");
    openWindow();
    command(&sender, "plain");
    settle();
    EXPECT_TRUE(received.empty());
}

TEST_F(Dbg, LostTraceWindowDropsLinesQuietly) {
    openWindow();
    TestChild sender;
    startSender(&sender);
    command(&sender, "plain");
    settle();
    ASSERT_EQ(1u, received.size());
    MsgPort_DisposeLocal(&window);
    command(&sender, "plain");
    openWindow();
    command(&sender, "plain");
    settle();
    EXPECT_EQ(2u, received.size());
}

TEST_F(Dbg, TraceWindowItselfNeverSends) {
    struct Case {
        const char *name;
        bool sends;
    };
    const Case cases[] = {
        {"ZETTREL", false},
        {"ZETTRELX", true},
        {"Zettrel", true},
        {"ZETTRE", true},
    };
    openWindow();
    for (const Case &c : cases) {
        received.clear();
        TestChild sender;
        startSender(&sender);
        command(&sender, std::string("name ") + c.name);
        command(&sender, "plain");
        settle();
        EXPECT_EQ(c.sends ? 1u : 0u, received.size()) << c.name;
    }
}

TEST_F(Dbg, AssertionReportGoesToOutputAndChannelOne) {
    openWindow();
    TestChild sender;
    startSender(&sender);
    ASSERT_TRUE(sender.writeLine("assert"));
    std::string report, done;
    ASSERT_TRUE(sender.readLine(&report, 15, true));
    ASSERT_TRUE(sender.readLine(&done, 15, true));
    EXPECT_EQ("done", done);
    settle();
    // The path is relative to the repository, whatever the build folder.
    const std::string prefix = "Failed assertion in tests/MapCommon/DbgSender.cpp at line ";
    ASSERT_EQ(0u, report.rfind(prefix, 0)) << report;
    EXPECT_NE(std::string::npos, report.find(": 1 + 1 == 3"));
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ(1, received[0].channel);
    std::u16string expected(report.begin(), report.end());
    EXPECT_EQ(wireForm(expected + u"\n"), received[0].bytes);
}

// A trace window that stops reading must not slow the programs that trace:
// lines that cannot go at once are dropped and counted, and once the window
// reads again one line tells how many were lost.
TEST_F(Dbg, WindowThatStopsReadingNeverSlowsTheSender) {
    openWindow();
    TestChild sender;
    startSender(&sender);
    command(&sender, "plain");
    settle();
    ASSERT_EQ(1u, received.size());

    // From here on this thread does not run its loop: the window reads nothing.
    const int kLines = 10000;
    ASSERT_TRUE(sender.writeLine("flood " + std::to_string(kLines)));
    std::string line;
    ASSERT_TRUE(sender.readLine(&line, 15, false)) << "the sender was held up";
    double seconds = 0;
    unsigned long long dropped = 0;
    RecordProperty("flooded", line);
    ASSERT_EQ(2, sscanf(line.c_str(), "flooded %lf %llu", &seconds, &dropped)) << line;
    // Once the window's queue is full, every further line (thousands of
    // them) would wait if a send waited at all: a wait of a millisecond a
    // line would pass this bound, while a machine busy with other work
    // still writes 10,000 lines well within it.
#if defined(__SANITIZE_ADDRESS__)
    const double kBound = 10.0;  // the sanitizers make every line several times dearer
#else
    const double kBound = 5.0;
#endif
    EXPECT_LT(seconds, kBound) << "a trace line waited for the window";
    EXPECT_GT(dropped, 0u);
    EXPECT_LE(dropped, (unsigned long long)kLines);
    ASSERT_TRUE(sender.readLine(&line, 15, false));
    ASSERT_EQ("done", line);

    // The window reads again: what it had queued arrives, then the notice
    // and the next line.
    double deadline = TestNow() + 5;
    while (received.size() - 1 + dropped < (size_t)kLines && TestNow() < deadline) {
        RunLoop_RunInMode(nullptr, nullptr, 0.01, false);
    }
    size_t queued = received.size() - 1;
    EXPECT_EQ((unsigned long long)kLines, queued + dropped);
    command(&sender, "plain");
    settle();
    ASSERT_EQ(queued + 3, received.size());
    std::string notice = "Dbg: " + std::to_string(dropped) + " trace lines were dropped\n";
    EXPECT_EQ(1, received[queued + 1].channel);
    EXPECT_EQ(wireForm(std::u16string(notice.begin(), notice.end())), received[queued + 1].bytes);
    EXPECT_EQ(wireForm(u"hello 42\n"), received[queued + 2].bytes);
}

}  // namespace
