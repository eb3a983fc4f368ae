// The main program's side of the PDF reader link and the reader's navigator,
// against a fake reader serving the reader's port on a thread of its own.
#include "controller/PDFViewerLink.h"
#include "controller/PDFViewerNavigator.h"
#include "controller/pdflink/PDFLink.h"
#include "platform/MsgPort.h"
#include "platform/RunLoop.h"
#include "tests/controller/FakePDFReader.h"
#include "tests/support/TestChild.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Copies exactly GetLength() units instead of stopping at the first zero, so a stray zero inside
// the text would show up in a comparison.
std::u16string unitsOf(const CFlexStr<unsigned short> &text) {
    const unsigned short *p = text;
    return std::u16string(p, p + text.GetLength());
}

// Runs this thread's loop until done() holds (10 s at most).
bool runUntil(const std::function<bool()> &done) {
    // A steady clock keeps the limit right even if the wall clock is set while a test waits. Since
    // done() is asked first, a condition that already holds returns true without running the loop.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // The short slice of 0.05 brings control back even when nothing arrives, so that done()
        // and the deadline are looked at again.
        RunLoop_RunInMode(nullptr, nullptr, 0.05, true);
    }
    return true;
}

// Opens the main program's side of the link for each test and records what it speaks. The port
// folder is a member, so it exists before ZRBN_Init and outlives ZRBN_Deinit. Tests declare the
// reader before the navigator: destruction runs in reverse, and the navigator's farewell message
// still finds a reader.
class PDFViewerLinkTest : public testing::Test {
protected:
    TestPortFolder ports;
    // Static because the speech callbacks below capture nothing and can reach only static data;
    // SetUp empties it so that no test sees another's speech.
    static inline std::vector<std::u16string> spoken;
    static inline int cancels = 0;

    void SetUp() override {
        spoken.clear();
        cancels = 0;
        ZRBNSpeech speech = {};
        speech.speak = [](const unsigned short *text) {
            std::u16string s;
            for (; *text; ++text) s.push_back(static_cast<char16_t>(*text));
            spoken.push_back(s);
        };
        speech.cancel = [] { ++cancels; };
        // The recorder is in place before the link opens, so even the first message served is
        // recorded.
        ZRBN_SetSpeech(&speech);
        ASSERT_EQ(ZRBN_Init(), 1);
    }
    void TearDown() override {
        // The link closes first, while the speech callbacks it may call are still set. The
        // environment variable is removed here rather than in the test that sets it, so a failed
        // ASSERT there cannot leave it to later tests.
        ZRBN_Deinit();
        ZRBN_SetSpeech(nullptr);
        unsetenv("TAVIX_PDF_VIEWER");
    }

    // The reader posts id with data to the main program's port.
    static int readerPosts(int32_t id, const std::string &data) {
        // The answer is 0 both when the port cannot be opened and when sending fails. A 1 says
        // only that the message was sent: the main thread must still run its loop before the
        // effect can be checked.
        MsgRemotePort *port = MsgPort_OpenRemote(kPDFLinkMainPortName);
        if (!port) return 0;
        int rc = MsgPort_Send(port, id, data.data(), data.size(), 1, 1, nullptr, nullptr, nullptr);
        MsgPort_CloseRemote(&port);
        return rc == kMsgPortSuccess;
    }
};

TEST_F(PDFViewerLinkTest, ReaderAnswersBecomeRanges) {
    FakePDFReader reader;
    ASSERT_TRUE(reader.up());
    PDFViewerNavigatorW nav;
    struct Case {
        const char *name;
        std::vector<unsigned char> reply;  // empty: no reply
        int rc;
        int start, end;
    };
    // Replies are two little-endian 32-bit numbers, location and length, and the end is their sum.
    // So {5,0,0,0,6,0,0,0} gives 5 and 5 + 6 = 11, and -1, -1 gives the end -2. INT32_MAX + 10
    // stays at INT32_MAX instead of wrapping to a negative end.
    const Case cases[] = {
        {"a document of 5000 units", FakePDFReader::range(0, 5000), 1, 0, 5000},
        {"not ready: -1, -1", FakePDFReader::range(-1, -1), 1, -1, -2},
        {"a range past int", FakePDFReader::range(INT32_MAX, 10), 1, INT32_MAX, INT32_MAX},
        {"no reply", {}, 0, 7, 7},
        {"a truncated reply", {1, 0, 0, 0}, 0, 7, 7},
        {"a longer reply: the first 8 bytes", {5, 0, 0, 0, 6, 0, 0, 0, 9}, 1, 5, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reader.scriptReply(ZRBN_MSG_GET_DOC_LIMITS, c.reply);
        // The 7s are markers: the failing cases expect them back, which proves that a failed call
        // leaves the caller's values alone.
        int start = 7, end = 7;
        EXPECT_EQ(nav.GetDocumentLimits(&start, &end), c.rc);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
    // The highlight arrives as location and length; the navigator gives the end.
    reader.scriptReply(ZRBN_MSG_GET_HILITE_RANGE, FakePDFReader::range(120, -75));
    // A negative length is passed through, not swapped or cut to 0: 120 - 75 = 45, an end before
    // the start. Null pointers are accepted as well, for a caller that wants only the result.
    int start = 0, end = 0;
    EXPECT_EQ(nav.GetHighlightRange(&start, &end), 1);
    EXPECT_EQ(start, 120);
    EXPECT_EQ(end, 45);
    EXPECT_EQ(nav.GetHighlightRange(nullptr, nullptr), 1);
}

TEST_F(PDFViewerLinkTest, HighlightAndTextRequestsCarryTheRange) {
    FakePDFReader reader;
    ASSERT_TRUE(reader.up());
    reader.setDocument(u"Hello w\u00f6rld \U0001F600 end", 0, 0);
    PDFViewerNavigatorW nav;
    struct Case {
        int start, end;
        int32_t location, length;
    };
    // The start is raised to 0 before the length is taken, so -5..3 becomes location 0, length 3,
    // not 8. An end before the start gives length 0: 10..4 is sent as 10, 0.
    const Case cases[] = {{-5, 3, 0, 3}, {10, 4, 10, 0}, {6, 11, 6, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        reader.clear();
        EXPECT_EQ(nav.SetHighlightRange(c.start, c.end), 1);
        // Setting the highlight does not wait for the reader, so the message has to be awaited
        // before it is looked at.
        ASSERT_TRUE(reader.waitFor(ZRBN_MSG_SET_HILITE));
        EXPECT_EQ(reader.messages().at(0).data, FakePDFReader::range(c.location, c.length));
    }
    // The reader serves our messages in order: a highlight just set is the
    // one read back.
    for (int i = 0; i < 20; i++) {
        ASSERT_EQ(nav.SetHighlightRange(i, i + 3), 1);
        int start = -1, end = -1;
        ASSERT_EQ(nav.GetHighlightRange(&start, &end), 1);
        ASSERT_EQ(start, i);
        ASSERT_EQ(end, i + 3);
    }
    // Text of a range, with a surrogate pair and a non-ASCII letter.
    CFlexStr<unsigned short> text;
    int gotStart = -1, gotEnd = -1;
    // Positions count UTF-16 units, and the emoji takes two. From 6 to 15 that is five letters, a
    // blank, two units of emoji and a blank: 9 units, the length the request carries.
    ASSERT_EQ(nav.GetDocumentSubRangeText(6, 15, text, 2, &gotStart, &gotEnd), 1);
    EXPECT_EQ(unitsOf(text), u"w\u00f6rld \U0001F600 ");  // maxLength is not applied
    EXPECT_EQ(gotStart, 6);
    EXPECT_EQ(gotEnd, 15);
    EXPECT_EQ(reader.messages().back().data, FakePDFReader::range(6, 9));
    // Replies that are no text fail.
    const std::vector<unsigned char> bad[] = {{}, {'a', 0xFF, 'b'}, {0xE2, 0x82}};
    for (const auto &reply : bad) {
        reader.scriptReply(ZRBN_MSG_GET_DOC_TEXT, reply);
        EXPECT_EQ(nav.GetDocumentSubRangeText(0, 3, text, 100, &gotStart, &gotEnd), 0);
    }
}

TEST_F(PDFViewerLinkTest, ReaderPresenceAndGoneReader) {
    {
        FakePDFReader reader;
        ASSERT_TRUE(reader.up());
        PDFViewerNavigatorW nav;
        EXPECT_EQ(nav.IsTargetValid(), 1);
        EXPECT_EQ(ZRBN_IsPDFViewerRunning(), 1);
        EXPECT_EQ(nav.IsWritable(), 0);
        EXPECT_EQ(nav.IsLiner(), 1);
        EXPECT_EQ(ZRBN_PostMessageToPDFViewer(-1, nullptr, 0), 0);
        reader.clear();
    }
    // The reader quit: everything fails at once, Init still answers 1.
    PDFViewerNavigatorW nav;
    // Timed because a call that waited for an absent reader would still return the right values,
    // only much too late.
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(nav.IsTargetValid(), 0);
    int start = 3, end = 4;
    EXPECT_EQ(nav.GetDocumentLimits(&start, &end), 0);
    EXPECT_EQ(nav.SetHighlightRange(0, 1), 0);
    EXPECT_EQ(nav.Init(), 1);
    // Starts with one byte in it, so that finding it empty proves the failed query cleared it.
    std::vector<unsigned char> reply{1};
    EXPECT_EQ(ZRBN_CopyFromQueryPDFViewer(ZRBN_MSG_GET_DOC_LIMITS, nullptr, 0, &reply), 0);
    EXPECT_TRUE(reply.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    // A reader started again is reached again.
    FakePDFReader again;
    ASSERT_TRUE(again.up());
    // The same navigator, made while no reader was there, is used again: it need not be recreated
    // when a reader appears.
    EXPECT_EQ(nav.IsTargetValid(), 1);
    EXPECT_EQ(nav.SetHighlightRange(0, 2), 1);
    EXPECT_TRUE(again.waitFor(ZRBN_MSG_SET_HILITE));
}

TEST_F(PDFViewerLinkTest, ReadModeNoticesAndTheNavigatorsEnd) {
    FakePDFReader reader;
    ASSERT_TRUE(reader.up());
    {
        // The inner scope ends the navigator's life while the reader still listens; its destructor
        // is what sends the last of the three messages.
        PDFViewerNavigatorW nav;
        EXPECT_EQ(nav.SendStartReadModeNotification(), 1);
        nav.SendFinishReadModeNotification();
    }
    ASSERT_TRUE(reader.waitFor(ZRBN_MSG_NAVIGATOR_GONE));
    EXPECT_EQ(reader.ids(),
              (std::vector<int32_t>{ZRBN_MSG_START_READ_MODE, ZRBN_MSG_FINISH_READ_MODE,
                                    ZRBN_MSG_NAVIGATOR_GONE}));
    reader.clear();
    ZRBN_TellViewerMainQuits();
    ASSERT_TRUE(reader.waitFor(ZRBN_MSG_MAIN_QUIT));
    // Quitting first pings the reader, then sends the navigator's farewell again although no
    // navigator is left, and the quit notice comes last.
    EXPECT_EQ(reader.ids(),
              (std::vector<int32_t>{ZRBN_MSG_PING, ZRBN_MSG_NAVIGATOR_GONE, ZRBN_MSG_MAIN_QUIT}));
}

TEST_F(PDFViewerLinkTest, ReaderMessagesToTheMainProgram) {
    // Static so that the callback and the wait condition below can use it without capturing
    // anything.
    static std::vector<int32_t> handled;
    handled.clear();
    ZRBN_SetCallback(
        [](int32_t id, const void *, size_t, void **, size_t *, void *) { handled.push_back(id); },
        nullptr);
    struct Case {
        const char *name;
        int32_t id;
        std::string data;
        std::vector<std::u16string> spoken;
        int cancels;
        std::vector<int32_t> handled;
    };
    // The link deals with speaking and stopping itself and does not pass them to the callback,
    // hence their empty last column; the reader's quitting is passed on. Text is spoken up to the
    // first invalid byte, and an empty message speaks nothing, not even an empty string.
    const Case cases[] = {
        {"speak", ZRBN_MSG_SPEAK, "Note text", {u"Note text"}, 0, {}},
        {"speak UTF-8",
         ZRBN_MSG_SPEAK,
         "caf\xC3\xA9 \xF0\x9F\x98\x80",
         {u"caf\u00e9 \U0001F600"},
         0,
         {}},
        {"speak up to a bad sequence", ZRBN_MSG_SPEAK, "Good\xFFmorning", {u"Good"}, 0, {}},
        {"speak without data", ZRBN_MSG_SPEAK, "", {}, 0, {}},
        {"stop speaking", ZRBN_MSG_STOP_SPEAK, "", {}, 1, {}},
        {"the reader quits", ZRBN_MSG_UNINSTALL, "", {}, 0, {ZRBN_MSG_UNINSTALL}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        spoken.clear();
        cancels = 0;
        handled.clear();
        ASSERT_EQ(readerPosts(c.id, c.data), 1);
        // A last post that nobody acts on marks that the one before was served.
        ASSERT_EQ(readerPosts(ZRBN_MSG_MAIN_QUIT, ""), 1);
        ASSERT_TRUE(
            runUntil([] { return !handled.empty() && handled.back() == ZRBN_MSG_MAIN_QUIT; }));
        // Takes the marker off again, leaving only what the case itself caused.
        handled.pop_back();
        EXPECT_EQ(spoken, c.spoken);
        EXPECT_EQ(cancels, c.cancels);
        EXPECT_EQ(handled, c.handled);
    }
    ZRBN_SetCallback(nullptr, nullptr);
}

TEST_F(PDFViewerLinkTest, InitTwiceClosesTheLink) {
    EXPECT_EQ(ZRBN_IsInitialized(), 1);
    // A second Init is no harmless repeat: it answers 0 and also closes the link that was open, so
    // the reader's post finds no port. A further Init opens it again.
    EXPECT_EQ(ZRBN_Init(), 0);
    EXPECT_EQ(ZRBN_IsInitialized(), 0);
    EXPECT_EQ(readerPosts(ZRBN_MSG_SPEAK, "x"), 0);
    EXPECT_EQ(ZRBN_Init(), 1);
}

TEST_F(PDFViewerLinkTest, OpeningInARunningReader) {
    FakePDFReader reader;
    ASSERT_TRUE(reader.up());
    struct Case {
        const char *path;
        std::vector<unsigned char> data;
    };
    // The path travels with its closing zero, so "/a.p" is 5 bytes; a null path sends the message
    // without data.
    const Case cases[] = {
        {"/tmp/a.pdf", {'/', 't', 'm', 'p', '/', 'a', '.', 'p', 'd', 'f', 0}},
        {"/a.p", {'/', 'a', '.', 'p', 0}},
        {nullptr, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path ? c.path : "null");
        reader.clear();
        EXPECT_EQ(ZRBN_OpenPDFFromPath(c.path), 1);
        ASSERT_TRUE(reader.waitFor(ZRBN_MSG_OPEN_PATH));
        std::vector<FakePDFReader::Message> m = reader.messages();
        // Exactly two messages: the ping that finds out whether a reader runs, then the request.
        // Awaiting the second is enough, as they arrive in order.
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m[0].id, ZRBN_MSG_PING);
        EXPECT_EQ(m[1].data, c.data);
    }
    reader.clear();
    EXPECT_EQ(ZRBN_OpenPDFFromURL("http://example.invalid/x.pdf"), 1);
    ASSERT_TRUE(reader.waitFor(ZRBN_MSG_OPEN_URL));
}

TEST_F(PDFViewerLinkTest, AnInstalledReaderIsStartedWithItsArguments) {
    // A stand-in program that writes its arguments into a pipe the test reads.
    std::string fifo = ports.path() + "/args";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string program = ports.path() + "/TavixPDFViewer";
    FILE *f = fopen(program.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The script prints each argument followed by "|". The quoted "$@" keeps an argument with
    // blanks in one piece, so a path split on its way would show as extra bars.
    fprintf(f, "#!/bin/sh\nprintf '%%s|' \"$@\" > '%s'\n", fifo.c_str());
    fclose(f);
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);

    // No reader is running in this test, so opening depends on a program to start, and a path
    // where none exists makes it fail.
    setenv("TAVIX_PDF_VIEWER", (program + ".missing").c_str(), 1);
    EXPECT_EQ(ZRBN_IsPDFViewerInstalled(), 0);
    EXPECT_EQ(ZRBN_OpenPDFFromPath("/x/doc.pdf"), 0);

    setenv("TAVIX_PDF_VIEWER", program.c_str(), 1);
    EXPECT_EQ(ZRBN_IsPDFViewerInstalled(), 1);
    struct Case {
        const char *path;
        const char *args;
    };
    const Case cases[] = {{"/x/doc with blank.pdf", "-f|/x/doc with blank.pdf|"}, {nullptr, "-f|"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        // Opened before the program starts, and without blocking: a plain open of a pipe for
        // reading would wait for a writer that only the next call starts.
        int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(ZRBN_OpenPDFFromPath(c.path), 1);
        std::string got;
        char buffer[256];
        // Read until the writer closes its end (poll reports the hang-up).
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool opened = false;
        while (std::chrono::steady_clock::now() < deadline) {
            struct pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) break;
            // A read of 0 bytes means that no writer has the pipe open, which is true before the
            // script opens it as well as after it ends. Only once bytes have come does it count as
            // the end.
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, static_cast<size_t>(n));
                opened = true;
            } else if (n == 0 && opened) {
                break;
            }
        }
        close(fd);
        EXPECT_EQ(got, c.args);
    }
}

}  // namespace
