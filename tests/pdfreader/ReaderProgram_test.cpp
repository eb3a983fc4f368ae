// Tests of the TavixPDFViewer program as a whole: the real program with
// its real browser engine (offscreen), serving our viewer page, driven by
// this test in the role of the main program over the reader's link. A
// document given with "-f", or as the only argument, is opened and its text can be read; a URL
// given with "-u" is recorded and loads nothing; a document sent over the link opens; a
// reader whose port is taken serves on another; SIGTERM quits, and the main program hears it.
#include "controller/pdflink/PDFLink.h"
#include "platform/MsgPort.h"
#include "platform/RunLoop.h"
#include "tests/pdfreader/TinyPdf.h"
#include "tests/support/TestChild.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A listening socket on 127.0.0.1 that only counts who connects to it.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        listen(fd, 8);
        socklen_t length = sizeof sa;
        getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &length);
        port = ntohs(sa.sin_port);
    }
    ~Listener() { close(fd); }
    int connections() {
        int count = 0;
        for (int c; (c = accept(fd, nullptr, nullptr)) >= 0; ++count) close(c);
        return count;
    }
};

// The main program's port: records what the reader posts.
struct MainProgram {
    std::vector<int32_t> received;
    MsgLocalPort *port = nullptr;
    MainProgram() {
        port = MsgPort_CreateLocal(
            kPDFLinkMainPortName,
            [](MsgLocalPort *, int32_t id, const void *, size_t, int, void **, size_t *, void *me) {
                static_cast<MainProgram *>(me)->received.push_back(id);
            },
            this, nullptr, nullptr);
    }
    ~MainProgram() { MsgPort_DisposeLocal(&port); }
};

struct Reply {
    int status = -99;
    std::string bytes;
};

Reply askReader(int32_t id, const std::string &data) {
    Reply reply;
    MsgRemotePort *port = MsgPort_OpenRemoteWithin(kPDFLinkReaderPortName, 1);
    if (!port) return reply;
    void *block = nullptr;
    size_t nBytes = 0;
    reply.status =
        MsgPort_Send(port, id, data.data(), data.size(), 5, 15, "test.reply", &block, &nBytes);
    if (block) reply.bytes.assign(static_cast<char *>(block), nBytes);
    free(block);
    MsgPort_CloseRemote(&port);
    return reply;
}

std::string rangeBytes(int32_t location, int32_t length) {
    unsigned char block[kPDFLinkRangeBytes];
    PDFLink_PutRange(location, length, block);
    return std::string(reinterpret_cast<char *>(block), sizeof block);
}

// The deadlines below are generous: on a loaded machine the engine alone
// takes tens of seconds to start. Each wait ends as soon as its event comes.

// Serves this thread's loop (the main program's port) until cond() holds
// or `seconds` pass; cond().
bool serveUntil(const std::function<bool()> &cond, double seconds) {
    double end = TestNow() + seconds;
    while (!cond() && TestNow() < end) RunLoop_RunInMode(nullptr, nullptr, 0.05, true);
    return cond();
}

class ReaderProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        resources = temp.file("resources");
        ASSERT_EQ(mkdir(resources.c_str(), 0700), 0);
        ASSERT_EQ(symlink(TAVIX_VIEWER_DIR, (resources + "/viewer").c_str()), 0);
        ASSERT_EQ(symlink(TAVIX_STRINGS_DIR, (resources + "/en.lproj").c_str()), 0);
        doc = temp.file("hello.pdf");
        ASSERT_TRUE(TestWriteFile(doc, TinyPdf("Hello reader")));
        setenv("TAVIX_RESOURCES", resources.c_str(), 1);
        setenv("TAVIX_PDFVIEWER_PORT", std::to_string(httpPort.port).c_str(), 1);
        // The engine cannot run its sandbox as root; tests only.
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // A profile of its own: the reader clears its web data as it starts,
        // which must not pull the files from under another reader that a
        // test of this or another build runs at the same time.
        for (const char *name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
            setenv(name, temp.file(name).c_str(), 1);
        // The port is taken from the listener just before the reader needs it.
        close(httpPort.fd);
        httpPort.fd = -1;
    }

    // Starts the reader and waits until its link answers.
    void startReader(const std::vector<std::string> &args) {
        ASSERT_TRUE(reader.start(TAVIX_READER_PATH, args));
        ASSERT_TRUE(
            serveUntil([] { return askReader(ZRBN_MSG_PING, "").status == kMsgPortSuccess; }, 60))
            << "the reader's link came up";
    }

    // The whole text of the shown document, once the page has it.
    std::string documentText(double seconds) {
        std::string text;
        serveUntil(
            [&] {
                Reply limits = askReader(ZRBN_MSG_GET_DOC_LIMITS, "");
                PDFLinkRange range{};
                if (limits.status != kMsgPortSuccess ||
                    !PDFLink_GetRange(limits.bytes.data(), limits.bytes.size(), &range) ||
                    range.location < 0 || range.length <= 0)
                    return false;
                text = askReader(ZRBN_MSG_GET_DOC_TEXT, rangeBytes(range.location, range.length))
                           .bytes;
                return !text.empty();
            },
            seconds);
        return text;
    }

    // Asks the reader to quit as the system would, and waits for it.
    void quitReader(MainProgram &main) {
        kill(reader.pid(), SIGTERM);
        EXPECT_EQ(reader.waitExit(30), 0);
        EXPECT_TRUE(serveUntil(
            [&] {
                for (int32_t id : main.received)
                    if (id == ZRBN_MSG_UNINSTALL) return true;
                return false;
            },
            5))
            << "the main program heard that the reader quits";
    }

    TestPortFolder ports;
    TestTempFolder temp;
    Listener httpPort;  // a free port for the reader's server
    std::string resources, doc;
    TestChild reader;
};

TEST_F(ReaderProgramTest, OpensTheDocumentGivenWithF) {
    MainProgram main;
    ASSERT_NE(main.port, nullptr);
    startReader({"-F", doc});
    std::string text = documentText(90);
    EXPECT_NE(text.find("Hello reader"), std::string::npos) << text;
    quitReader(main);
}

// Desktop entries and file managers pass the document as the only argument,
// without "-f".
TEST_F(ReaderProgramTest, OpensADocumentPathGivenAsTheOnlyArgument) {
    MainProgram main;
    ASSERT_NE(main.port, nullptr);
    startReader({doc});
    std::string text = documentText(90);
    EXPECT_NE(text.find("Hello reader"), std::string::npos) << text;
    quitReader(main);
}

TEST_F(ReaderProgramTest, AUrlGivenWithUOpensNothingButTheLinkStillOpensFiles) {
    MainProgram main;
    ASSERT_NE(main.port, nullptr);
    Listener web;
    std::string url = "http://127.0.0.1:" + std::to_string(web.port) + "/remote.pdf";
    startReader({"-u", url});
    std::vector<unsigned char> path = PDFLink_PutCString(doc.c_str());
    ASSERT_EQ(askReader(ZRBN_MSG_OPEN_PATH, std::string(path.begin(), path.end())).status,
              kMsgPortSuccess);
    std::string text = documentText(90);
    EXPECT_NE(text.find("Hello reader"), std::string::npos) << text;
    EXPECT_EQ(web.connections(), 0) << "nothing fetched the URL";
    quitReader(main);
}

// Another program (another user's reader, say) holds the reader's port:
// the reader serves its page from another free loopback port and works.
TEST_F(ReaderProgramTest, OpensTheDocumentWhenItsPortIsTaken) {
    MainProgram main;
    ASSERT_NE(main.port, nullptr);
    Listener holder;
    setenv("TAVIX_PDFVIEWER_PORT", std::to_string(holder.port).c_str(), 1);
    startReader({"-f", doc});
    std::string text = documentText(90);
    EXPECT_NE(text.find("Hello reader"), std::string::npos) << text;
    quitReader(main);
}

}  // namespace
