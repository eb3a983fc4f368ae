// Tests of the update check against a loopback HTTP server of the test's
// own, which answers with canned replies and records what it was asked.
#include "controller/update/UPDC.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/PlatPrefs.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestHttpServer.h"

namespace {

const char kGoodHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Packages sig=\"tvx\" ver=\"1.0\">";
const char kGoodTail[] = "</Packages>\n";

std::string goodReply(const std::string &children) { return kGoodHead + children + kGoodTail; }

// What the server answers.
struct Reply {
    int status = 200;
    std::string contentType = "text/xml";
    std::string body;
    bool chunked = false;  // sent without a length, in pieces
    bool stall = false;    // never answers until the test ends
};

// A loopback HTTP server on a free port, serving the service's path.
class UpdateServer {
public:
    UpdateServer() {
        server.Get("/UpdSvr5/TvxUpdSvr6.php", [this](const httplib::Request &request,
                                                     httplib::Response &response) {
            Reply answer;
            {
                std::unique_lock<std::mutex> lock(mutex);
                requests.push_back(request);
                answer = reply;
                if (answer.stall) released.wait(lock, [this] { return release; });
            }
            response.status = answer.status;
            if (answer.chunked) {
                auto body = std::make_shared<std::string>(answer.body);
                response.set_chunked_content_provider(
                    answer.contentType.c_str(), [body](size_t offset, httplib::DataSink &sink) {
                        size_t n = std::min<size_t>(64 * 1024, body->size() - offset);
                        if (n > 0) sink.write(body->data() + offset, n);
                        if (offset + n >= body->size()) sink.done();
                        return true;
                    });
            } else {
                response.set_content(answer.body, answer.contentType.c_str());
            }
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = TestHttpListen(server);
    }
    ~UpdateServer() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        released.notify_all();
        server.stop();
        thread.join();
    }
    void answer(const Reply &r) {
        std::lock_guard<std::mutex> lock(mutex);
        reply = r;
    }
    std::vector<httplib::Request> asked() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port); }

private:
    httplib::Server server;
    std::thread thread;
    int port = -1;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    Reply reply;
    std::vector<httplib::Request> requests;
};

// A port on which nothing listens.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    bind(fd, (struct sockaddr *)&addr, sizeof addr);
    getsockname(fd, (struct sockaddr *)&addr, &size);
    close(fd);
    return ntohs(addr.sin_port);
}

struct DataDeleter {
    void operator()(UPDCData *data) const { free(data); }
};
typedef std::unique_ptr<UPDCData, DataDeleter> Data;

class UPDC : public ::testing::Test {
protected:
    TestTempFolder root;
    UpdateServer server;

    void SetUp() override {
        setenv("TAVIX_ROOT", root.path().c_str(), 1);
        // The loopback server is reached directly.
        for (const char *name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        useServer(server.address());
        UPDC_SetTimeout(10);
    }
    void TearDown() override {
        UPDC_SetTimeout(0);
        unsetenv("TAVIX_ROOT");
    }

    void useServer(const std::string &address) {
        ASSERT_EQ(0, PlatPrefs_SetString("Tavix", "UpdateServer", address.c_str()));
    }

    // A record with fixed system fields, so that addresses are known.
    static Data newData() {
        Data data(UPDC_CreateNewData());
        if (data)
            UPDC_DescribeSystem(data.get(), "x86_64", "6.1.0-18-amd64", "VERSION_ID=\"12\"\n");
        return data;
    }
};

// ---- the request ------------------------------------------------------------------

TEST_F(UPDC, RequestDescribesSystemAndPackages) {
    Data data = newData();
    ASSERT_TRUE(data);
    ASSERT_TRUE(UPDC_AddPackage(data.get(), "app", "6.0.1", nullptr, nullptr));
    server.answer({200, "text/xml", goodReply("<app result=\"0\"/>")});
    ASSERT_TRUE(UPDC_CheckUpdate(data.get()));

    std::vector<httplib::Request> asked = server.asked();
    ASSERT_EQ(1u, asked.size());
    const httplib::Request &request = asked[0];
    EXPECT_EQ("GET", request.method);
    EXPECT_EQ("HTTP/1.1", request.version);
    EXPECT_EQ("/UpdSvr5/TvxUpdSvr6.php?OS=2&OSVer=12&CPU=1&AppArch=2&OSArch=2&app_Version=6.0.1",
              request.target);
    EXPECT_EQ("Tavix/6.x", request.get_header_value("User-Agent"));
    EXPECT_EQ("text/xml,text/html", request.get_header_value("Accept"));
    EXPECT_EQ("Keep-Alive", request.get_header_value("Connection"));
    EXPECT_TRUE(request.body.empty());
    EXPECT_EQ(server.address() + request.target, UPDC_GetRequestURL(data.get()));
}

TEST_F(UPDC, QueryValuesAreEncoded) {
    struct Case {
        const char *id, *version, *language, *reserved;
        const char *tail;  // the query after the system items
    };
    const Case cases[] = {
        {"app", "6.0", "en", nullptr, "&app_Version=6.0&app_Language=en"},
        {"app", "1&OS=9", nullptr, nullptr, "&app_Version=1%26OS%3D9"},
        {"app", "1+1", "fr ca", "a=b&c",
         "&app_Version=1%2B1&app_Language=fr%20ca&app_res=a%3Db%26c"},
        {"app", "6~x_y-z.1", nullptr, "caf\xC3\xA9 \xE2\x82\xAC",
         "&app_Version=6~x_y-z.1&app_res=caf%C3%A9%20%E2%82%AC"},
        {"a&b=c", "1", nullptr, "100%", "&a%26b%3Dc_Version=1&a%26b%3Dc_res=100%25"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tail);
        Data data = newData();
        ASSERT_TRUE(UPDC_AddPackage(data.get(), c.id, c.version, c.language, c.reserved));
        server.answer({200, "text/xml", goodReply("")});
        ASSERT_TRUE(UPDC_CheckUpdate(data.get()));
        const httplib::Request request = server.asked().back();
        EXPECT_EQ(
            std::string("/UpdSvr5/TvxUpdSvr6.php?OS=2&OSVer=12&CPU=1&AppArch=2&OSArch=2") + c.tail,
            request.target);
        // The server reads back exactly the values, and no item more.
        EXPECT_EQ(5u + 1u + (c.language ? 1u : 0u) + (c.reserved ? 1u : 0u), request.params.size());
        EXPECT_EQ(c.version, request.get_param_value((std::string(c.id) + "_Version").c_str()));
        if (c.language) {
            EXPECT_EQ(c.language,
                      request.get_param_value((std::string(c.id) + "_Language").c_str()));
        }
        if (c.reserved) {
            EXPECT_EQ(c.reserved, request.get_param_value((std::string(c.id) + "_res").c_str()));
        }
        EXPECT_EQ("2", request.get_param_value("OS"));
    }
}

TEST_F(UPDC, AddressIsBoundedAndNeedsPlainServer) {
    // Encoded values grow threefold; the address stops at 1022 characters.
    // Each package adds "&pN_Version=1&pN_res=" and 63 encoded "&".
    Data data = newData();
    char url[kUPDCMaxURLChars + 2];
    ASSERT_TRUE(UPDC_MakeRequestURL(url, data.get()));
    size_t expected = strlen(url);
    const std::string reserved(63, '&');
    bool refused = false;
    for (int i = 0; !refused; ++i) {
        const std::string id = "p" + std::to_string(i);
        ASSERT_TRUE(UPDC_AddPackage(data.get(), id.c_str(), "1", nullptr, reserved.c_str()));
        expected += 2 * (id.size() + 1) + strlen("_Version=1_res=") + 3 * reserved.size();
        refused = expected > (size_t)kUPDCMaxURLChars;
        EXPECT_EQ(!refused, UPDC_MakeRequestURL(url, data.get())) << i;
        EXPECT_EQ(refused ? 0u : expected, strlen(url)) << i;
    }
    EXPECT_EQ(nullptr, UPDC_GetRequestURL(data.get()));
    EXPECT_FALSE(UPDC_CheckUpdate(data.get()));
    EXPECT_EQ(kUPDCErrorBadRequest, UPDC_GetErrorCode(data.get()));
    EXPECT_TRUE(server.asked().empty());

    struct Case {
        const char *server;  // null: no preference
        const char *start;   // the address's start, null when refused
    };
    const Case cases[] = {
        {nullptr, "https://update.tavix.example/UpdSvr5/TvxUpdSvr6.php?OS=2&"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/UpdSvr5/TvxUpdSvr6.php?OS=2&"},
        {"https://updates.example.org/", "https://updates.example.org/UpdSvr5/TvxUpdSvr6.php?"},
        {"https://host.example/other", nullptr},
        {"https://host.example?x=1", nullptr},
        {"https://host.example#top", nullptr},
        {"https://user:secret@host.example", nullptr},
        {"ftp://host.example", nullptr},
        {"file:///etc/passwd", nullptr},
        {"not an address", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server ? c.server : "(none)");
        ASSERT_EQ(0, PlatPrefs_SetString("Tavix", "UpdateServer", c.server));
        Data plain = newData();
        ASSERT_TRUE(UPDC_AddPackage(plain.get(), "app", "1", nullptr, nullptr));
        if (c.start == nullptr) {
            EXPECT_FALSE(UPDC_MakeRequestURL(url, plain.get()));
        } else {
            ASSERT_TRUE(UPDC_MakeRequestURL(url, plain.get()));
            EXPECT_EQ(0u, std::string(url).rfind(c.start, 0)) << url;
        }
    }
}

TEST_F(UPDC, PackagesAreCheckedWhenAdded) {
    struct Case {
        const char *id, *version, *language, *reserved;
        bool added;
    };
    const std::string id15(15, 'i'), id16(16, 'i'), res63(63, 'r'), res64(64, 'r');
    const Case cases[] = {
        {"app", "1", nullptr, nullptr, true},
        {id15.c_str(), id15.c_str(), id15.c_str(), res63.c_str(), true},
        {"", "1", nullptr, nullptr, false},
        {"x", "", nullptr, nullptr, false},
        {nullptr, "1", nullptr, nullptr, false},
        {id16.c_str(), "1", nullptr, nullptr, false},
        {"x", id16.c_str(), nullptr, nullptr, false},
        {"x", "1", id16.c_str(), nullptr, false},
        {"x", "1", nullptr, res64.c_str(), false},
    };
    for (const Case &c : cases) {
        Data data = newData();
        EXPECT_EQ(c.added, UPDC_AddPackage(data.get(), c.id, c.version, c.language, c.reserved))
            << (c.id ? c.id : "(null)");
        EXPECT_EQ(c.added ? 1 : 0, UPDC_GetPackageCount(data.get()));
    }

    Data data = newData();
    ASSERT_TRUE(UPDC_AddPackage(data.get(), "app", "1", "en", "r"));
    EXPECT_FALSE(UPDC_AddPackage(data.get(), "app", "2", nullptr, nullptr));
    EXPECT_TRUE(UPDC_AddPackage(data.get(), "APP", "2", nullptr, nullptr));  // ids are exact
    for (int i = 2; i < kUPDCMaxPackages; ++i)
        ASSERT_TRUE(
            UPDC_AddPackage(data.get(), ("p" + std::to_string(i)).c_str(), "1", nullptr, nullptr));
    EXPECT_FALSE(UPDC_AddPackage(data.get(), "extra", "1", nullptr, nullptr));
    EXPECT_EQ(kUPDCMaxPackages, UPDC_GetPackageCount(data.get()));

    EXPECT_EQ(0, UPDC_FindPackageIndexByID(data.get(), "app"));
    EXPECT_EQ(1, UPDC_FindPackageIndexByID(data.get(), "APP"));
    EXPECT_EQ(-1, UPDC_FindPackageIndexByID(data.get(), "App"));
    EXPECT_STREQ("APP", UPDC_GetPackageIDAt(data.get(), 1));
    EXPECT_EQ(nullptr, UPDC_GetPackageIDAt(data.get(), kUPDCMaxPackages));
    EXPECT_EQ(nullptr, UPDC_GetPackageIDAt(data.get(), -1));
    EXPECT_STREQ("1", UPDC_GetPackageVersion(data.get(), "app"));
    EXPECT_STREQ("en", UPDC_GetPackageLanguage(data.get(), "app"));
    EXPECT_STREQ("r", UPDC_GetPackageReservedData(data.get(), "app"));
    EXPECT_EQ(nullptr, UPDC_GetPackageVersion(data.get(), "none"));
    EXPECT_EQ(0, UPDC_GetPackageResultCode(data.get(), "none"));
    EXPECT_EQ(nullptr, UPDC_GetPackageMessage(data.get(), "none", nullptr));

    // Without a record.
    EXPECT_FALSE(UPDC_AddPackage(nullptr, "app", "1", nullptr, nullptr));
    EXPECT_EQ(-1, UPDC_GetErrorCode(nullptr));
    EXPECT_EQ(0, UPDC_GetPackageCount(nullptr));
    EXPECT_EQ(nullptr, UPDC_GetRequestURL(nullptr));
    EXPECT_FALSE(UPDC_CheckUpdate(nullptr));
}

TEST_F(UPDC, SystemIsDescribedFromLinux) {
    struct Case {
        const char *machine, *release, *osRelease;
        int cpu, osArch;
        const char *osVersion;
    };
    const Case cases[] = {
        {"x86_64", "6.1.0-18-amd64", "NAME=\"Debian\"\nVERSION_ID=\"12\"\n", 1, 2, "12"},
        {"i686", "5.10.0", "VERSION_ID=22.04\n", 1, 1, "22.04"},
        {"aarch64", "6.6.31+rpt-rpi-v8", "VERSION_ID='24.04'\r\n", 3, 2, "24.04"},
        {"armv7l", "6.1.21-v7+", nullptr, 3, 1, "6.1.21"},
        {"ppc64le", "5.14", "ID=x\n", 2, 2, "5.14.0"},
        {"riscv64", "6.8", "VERSION_ID=\"a-very-long-version-id\"\n", 0, 2, "6.8.0"},
        {"s390x", "weird", "", 0, 2, "0.0.0"},
        {"mips", "4.9.0", "XVERSION_ID=9\n", 0, 1, "4.9.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.machine);
        UPDCData data = {};
        UPDC_DescribeSystem(&data, c.machine, c.release, c.osRelease);
        EXPECT_EQ(2, data.os);
        EXPECT_EQ(2, data.appArchitecture);
        EXPECT_EQ(c.cpu, data.cpu);
        EXPECT_EQ(c.osArch, data.osArchitecture);
        EXPECT_STREQ(c.osVersion, data.osVersion);
    }

    // The real system gives a record with a version.
    Data real(UPDC_CreateNewData());
    ASSERT_TRUE(real);
    EXPECT_NE('\0', real->osVersion[0]);
    EXPECT_EQ(0, real->packageCount);
    EXPECT_EQ(0, real->errorCode);
    EXPECT_STREQ("", real->requestURL);
}

// ---- the reply ------------------------------------------------------------------

TEST_F(UPDC, EachPackageGetsItsAnswer) {
    const std::string long511 = std::string(509, 'm') + "\xE2\x82\xAC";  // 512 bytes, cut before €
    struct Case {
        const char *id;
        int result, type;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"app", 2, 1, "A new version is ready."},
        {"minus", -1, 2, "down"},
        {"one", 0, 0, ""},
        {"three", 3, 0, "x < y & \"q\""},
        {"seven", 0, 0, "cdata <kept>"},
        {"word", 0, 0, "second"},
        {"cased", 2, 2, "matched"},
        {"long", 0, 0, std::string(509, 'm')},
        {"absent", 0, 2, "Ignored by server"},
    };
    Data data = newData();
    for (const Case &c : cases)
        ASSERT_TRUE(UPDC_AddPackage(data.get(), c.id, "1", nullptr, nullptr));
    const std::string children =
        "<!-- answers -->\n"
        "<app result=\"2\" MsgType=\"1\">A new version is ready.</app>\n"
        "<minus result=\"-1\" MsgType=\"2\">down</minus>\n"
        "<one result=\"1\" MsgType=\"0\"/>\n"
        "<three result=\" 3 \" MsgType=\"3\">x &lt; y &amp; &quot;q&quot;</three>\n"
        "<seven result=\"7\" MsgType=\"-1\">  <![CDATA[cdata <kept>]]></seven>\n"
        "<word result=\"two\" MsgType=\"1x\"> \n <b>first</b>second</word>\n"
        "<CASED Result=\"0\" result=\"2\" MsgType=\"2\">matched</CASED>\n"
        "<cased result=\"3\">second element is not read</cased>\n"
        "<long>" +
        long511 + "</long>\n";
    server.answer({200, "TEXT/XML", goodReply(children)});
    ASSERT_TRUE(UPDC_CheckUpdate(data.get()));
    EXPECT_EQ(kUPDCErrorNone, UPDC_GetErrorCode(data.get()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        int type = -9;
        EXPECT_EQ(c.result, UPDC_GetPackageResultCode(data.get(), c.id));
        EXPECT_EQ(c.message, UPDC_GetPackageMessage(data.get(), c.id, &type));
        EXPECT_EQ(c.type, type);
    }
}

// The reply is UTF-8 whatever its declaration names.
TEST_F(UPDC, ReplyIsReadAsUtf8) {
    Data data = newData();
    ASSERT_TRUE(UPDC_AddPackage(data.get(), "app", "1", nullptr, nullptr));
    server.answer(
        {200, "text/xml",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
         "<Packages sig=\"tvx\" ver=\"1.0\"><app result=\"2\">caf\xC3\xA9</app></Packages>"});
    ASSERT_TRUE(UPDC_CheckUpdate(data.get()));
    EXPECT_STREQ("caf\xC3\xA9", UPDC_GetPackageMessage(data.get(), "app", nullptr));
}

TEST_F(UPDC, UnusableRepliesAreReported) {
    const std::string good = goodReply("<app result=\"2\" MsgType=\"1\">new</app>");
    struct Case {
        const char *what;
        Reply reply;
        int error;
    };
    const std::vector<Case> cases = {
        {"not found", {404, "text/xml", good}, kUPDCErrorNoResponse},
        {"server error", {500, "text/xml", good}, kUPDCErrorNoResponse},
        {"redirection is not followed", {302, "text/xml", good}, kUPDCErrorNoResponse},
        {"html", {200, "text/html", good}, kUPDCErrorBadReply},
        {"type with parameters", {200, "text/xml; charset=utf-8", good}, kUPDCErrorBadReply},
        {"empty body", {200, "text/xml", ""}, kUPDCErrorBadReply},
        {"no declaration",
         {200, "text/xml", "<Packages sig=\"tvx\" ver=\"1.0\"/>"},
         kUPDCErrorBadReply},
        {"comment before the root",
         {200, "text/xml", "<?xml version=\"1.0\"?><!-- c --><Packages sig=\"tvx\" ver=\"1.0\"/>"},
         kUPDCErrorBadReply},
        {"wrong root",
         {200, "text/xml", "<?xml version=\"1.0\"?><Package sig=\"tvx\" ver=\"1.0\"/>"},
         kUPDCErrorBadReply},
        {"root in lower case",
         {200, "text/xml", "<?xml version=\"1.0\"?><packages sig=\"tvx\" ver=\"1.0\"/>"},
         kUPDCErrorBadReply},
        {"version 2.0",
         {200, "text/xml", "<?xml version=\"1.0\"?><Packages sig=\"tvx\" ver=\"2.0\"/>"},
         kUPDCErrorBadReply},
        {"no signature",
         {200, "text/xml", "<?xml version=\"1.0\"?><Packages ver=\"1.0\"/>"},
         kUPDCErrorBadReply},
        {"not well-formed",
         {200, "text/xml", std::string(kGoodHead) + "<app result=\"2\">"},
         kUPDCErrorBadReply},
        {"invalid UTF-8",
         {200, "text/xml", goodReply("<app>caf\xC3\x28</app>")},
         kUPDCErrorBadReply},
        {"encoded surrogate",
         {200, "text/xml", goodReply("<app>\xED\xA0\x80</app>")},
         kUPDCErrorBadReply},
        {"document type with entities",
         {200, "text/xml",
          "<?xml version=\"1.0\"?><!DOCTYPE Packages [<!ENTITY a \"aaaa\">]>"
          "<Packages sig=\"tvx\" ver=\"1.0\"><app>&a;</app></Packages>"},
         kUPDCErrorBadReply},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Data data = newData();
        ASSERT_TRUE(UPDC_AddPackage(data.get(), "app", "1", nullptr, nullptr));
        server.answer(c.reply);
        EXPECT_FALSE(UPDC_CheckUpdate(data.get()));
        EXPECT_EQ(c.error, UPDC_GetErrorCode(data.get()));
        // Nothing of the reply was taken.
        int type = -9;
        EXPECT_EQ(0, UPDC_GetPackageResultCode(data.get(), "app"));
        EXPECT_STREQ("", UPDC_GetPackageMessage(data.get(), "app", &type));
        EXPECT_EQ(0, type);
    }
    // The same record succeeds once the reply is good, and the error clears.
    Data data = newData();
    ASSERT_TRUE(UPDC_AddPackage(data.get(), "app", "1", nullptr, nullptr));
    server.answer({404, "text/xml", good});
    EXPECT_FALSE(UPDC_CheckUpdate(data.get()));
    server.answer({200, "text/xml", good});
    EXPECT_TRUE(UPDC_CheckUpdate(data.get()));
    EXPECT_EQ(kUPDCErrorNone, UPDC_GetErrorCode(data.get()));
    EXPECT_EQ(2, UPDC_GetPackageResultCode(data.get(), "app"));
}

TEST_F(UPDC, ReplySizeIsCapped) {
    // A reply of exactly the cap is read whole; one byte more is refused,
    // whether the server gives its length or sends it in pieces.
    const std::string head = std::string(kGoodHead) + "<app result=\"3\">";
    const std::string tail = std::string("</app>") + kGoodTail;
    const std::string atCap =
        head + std::string(kUPDCMaxReplyBytes - head.size() - tail.size(), 'z') + tail;
    ASSERT_EQ((size_t)kUPDCMaxReplyBytes, atCap.size());
    const std::string overCap = head + std::string(kUPDCMaxReplyBytes, 'z') + tail;
    struct Case {
        const std::string *body;
        bool chunked;
        int error;
    };
    const Case cases[] = {
        {&atCap, false, kUPDCErrorNone},
        {&atCap, true, kUPDCErrorNone},
        {&overCap, false, kUPDCErrorBadReply},
        {&overCap, true, kUPDCErrorBadReply},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.body->size()) + (c.chunked ? " chunked" : ""));
        Data data = newData();
        ASSERT_TRUE(UPDC_AddPackage(data.get(), "app", "1", nullptr, nullptr));
        Reply reply;
        reply.body = *c.body;
        reply.chunked = c.chunked;
        server.answer(reply);
        EXPECT_EQ(c.error == kUPDCErrorNone, UPDC_CheckUpdate(data.get()));
        EXPECT_EQ(c.error, UPDC_GetErrorCode(data.get()));
        EXPECT_EQ(c.error == kUPDCErrorNone ? 3 : 0, UPDC_GetPackageResultCode(data.get(), "app"));
        // The message is cut to its field.
        EXPECT_EQ(c.error == kUPDCErrorNone ? 511u : 0u,
                  strlen(UPDC_GetPackageMessage(data.get(), "app", nullptr)));
    }
}

// Replies built to keep the XML reader busy: the check still ends within
// its time-out, with the reply refused.
TEST_F(UPDC, CostlyRepliesEndWithinTheTimeOut) {
    auto manyAttributes = [](int n) {
        std::string element = "<app result=\"3\"";
        for (int i = 0; i < n; ++i) element += " a" + std::to_string(i) + "=\"\"";
        return goodReply(element + "/>");
    };
    auto deep = [](int n) {
        std::string open, close;
        for (int i = 0; i < n; ++i) {
            open += "<d>";
            close += "</d>";
        }
        return goodReply("<app result=\"3\">" + open + close + "</app>");
    };
    struct Case {
        const char *what;
        std::string body;
        bool usable;
    } const cases[] = {
        {"an element of 60,000 attributes", manyAttributes(60000), false},
        {"elements nested 100,000 deep", deep(100000), false},
        // Well-formed and within the size cap: read, and quickly.
        {"as many attributes as fit the size cap", manyAttributes(6000), true},
    };
    UPDC_SetTimeout(2.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Data data = newData();
        ASSERT_TRUE(UPDC_AddPackage(data.get(), "app", "1", nullptr, nullptr));
        server.answer({200, "text/xml", c.body});
        const double start = TestNow();
        EXPECT_EQ(c.usable, UPDC_CheckUpdate(data.get()));
        EXPECT_LT(TestNow() - start, 2.0);
        EXPECT_EQ(c.usable ? kUPDCErrorNone : kUPDCErrorBadReply, UPDC_GetErrorCode(data.get()));
        EXPECT_EQ(c.usable ? 3 : 0, UPDC_GetPackageResultCode(data.get(), "app"));
    }
}

TEST_F(UPDC, AbsentOrSlowServerFailsInTime) {
    Data data = newData();
    ASSERT_TRUE(UPDC_AddPackage(data.get(), "app", "1", nullptr, nullptr));

    useServer("http://127.0.0.1:" + std::to_string(closedPort()));
    EXPECT_FALSE(UPDC_CheckUpdate(data.get()));
    EXPECT_EQ(kUPDCErrorNoResponse, UPDC_GetErrorCode(data.get()));

    useServer(server.address());
    UPDC_SetTimeout(0.5);
    Reply stall;
    stall.body = goodReply("");
    stall.stall = true;
    server.answer(stall);
    const double start = TestNow();
    EXPECT_FALSE(UPDC_CheckUpdate(data.get()));
    const double took = TestNow() - start;
    EXPECT_EQ(kUPDCErrorNoResponse, UPDC_GetErrorCode(data.get()));
    EXPECT_GE(took, 0.4);
    EXPECT_LT(took, 5.0);
    EXPECT_EQ(1u, server.asked().size());
}

TEST(UPDCElement, AttributesOfElementsOnly) {
    const char xml[] = "<?xml version=\"1.0\"?><a x=\"1\" empty=\"\">text</a>";
    xmlDoc *doc = xmlReadMemory(xml, sizeof xml - 1, nullptr, "UTF-8", 0);
    ASSERT_NE(nullptr, doc);
    xmlNode *element = xmlDocGetRootElement(doc);
    char *value = nullptr;
    EXPECT_TRUE(UPDC_GetElementAttribute(element, "x", &value));
    EXPECT_STREQ("1", value);
    free(value);
    EXPECT_TRUE(UPDC_GetElementAttribute(element, "empty", &value));
    EXPECT_STREQ("", value);
    free(value);
    value = (char *)"untouched";
    EXPECT_FALSE(UPDC_GetElementAttribute(element, "X", &value));
    EXPECT_EQ(nullptr, value);
    EXPECT_FALSE(UPDC_GetElementAttribute(element->children, "x", &value));  // a text node
    EXPECT_FALSE(UPDC_GetElementAttribute(nullptr, "x", &value));
    EXPECT_FALSE(UPDC_GetElementAttribute(element, "x", nullptr));
    xmlFreeDoc(doc);
}

}  // namespace
