// Tests of the installed suite (the install rules of the top CMakeLists.txt,
// pdfreader/ and packaging/): this build tree is installed once into a
// temporary prefix; the programs, resources, viewer page and English data
// are where the programs look for them, the desktop entries and the IBus
// component name the installed programs, and the installed PDF reader,
// started from the prefix with no variable pointing anywhere, serves its
// viewer page from the prefix.
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestPorts.h"

#include <gtest/gtest.h>
#include <ibus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The prefix, installed once for every test of this program.
class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new TestTempFolder();
        s_prefix = s_folder->file("prefix with space");
        const std::string log = s_folder->file("install.log");
        // A prefix with a space: the entries must quote the programs' paths.
        const std::string command = std::string("'") + TAVIX_CMAKE + "' --install '" +
                                    TAVIX_BUILD_TREE + "' --prefix '" + s_prefix + "' >'" + log +
                                    "' 2>&1";
        s_installStatus = system(command.c_str());
        s_installLog = TestReadFile(log);
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override { ASSERT_EQ(s_installStatus, 0) << s_installLog; }

    static std::string path(const std::string &relative) { return s_prefix + "/" + relative; }

    static TestTempFolder *s_folder;
    static std::string s_prefix;
    static int s_installStatus;
    static std::string s_installLog;
};

TestTempFolder *InstallTest::s_folder = nullptr;
std::string InstallTest::s_prefix;
int InstallTest::s_installStatus = -1;
std::string InstallTest::s_installLog;

// The value of key in a desktop entry's text; "" when missing.
std::string entryValue(const std::string &text, const std::string &key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    return "";
}

bool isExecutable(const std::string &file) {
    struct stat st;
    return stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

TEST_F(InstallTest, ProgramsAndSharedFilesAreWhereTheProgramsLook) {
    for (const char *program :
         {"Tavix", "TVXIME", "Varnel", "TavixPDFViewer", "Pentrel", "Zettrel"})
        EXPECT_TRUE(isExecutable(path(std::string("bin/") + program))) << program;
    for (const char *file : {
             "share/tavix/en.lproj/Localizable.strings",
             "share/tavix/en.lproj/IMLocalizable.strings",
             "share/tavix/viewer/index.html",
             "share/tavix/viewer/viewer.js",
             "share/tavix/viewer/pdfjs/pdf.min.js",
             "share/tavix/autostart/tavix.desktop",
             "share/applications/tavix.desktop",
             "share/applications/tavix-pdfviewer.desktop",
             "share/ibus/component/tavix.xml",
         }) {
        struct stat st;
        EXPECT_TRUE(stat(path(file).c_str(), &st) == 0 && S_ISREG(st.st_mode)) << file;
    }
}

// Every shared library an installed program needs is found without the
// build tree: the suite's own from the prefix, the others from the system.
TEST_F(InstallTest, InstalledProgramsFindTheirLibraries) {
    for (const char *program :
         {"Tavix", "TVXIME", "Varnel", "TavixPDFViewer", "Pentrel", "Zettrel"}) {
        const std::string log = s_folder->file(std::string(program) + ".ldd");
        const std::string command = "env -u LD_LIBRARY_PATH ldd '" +
                                    path(std::string("bin/") + program) + "' >'" + log + "' 2>&1";
        ASSERT_EQ(system(command.c_str()), 0) << program;
        const std::string libraries = TestReadFile(log);
        EXPECT_EQ(libraries.find("not found"), std::string::npos) << program << "\n" << libraries;
        EXPECT_EQ(libraries.find(TAVIX_BUILD_TREE), std::string::npos)
            << program << " takes a library from the build tree\n"
            << libraries;
    }
}

TEST_F(InstallTest, TheEnglishDataIsInstalledWhenBuilt) {
    const std::string data = TAVIX_DATA_DIR;
    if (access((data + "/USEnglish.dct").c_str(), R_OK) != 0)
        GTEST_SKIP() << "no English data built in " << data << " (tools/build_data.sh)";
    for (const char *file :
         {"share/Tavix/Dictionaries/USEnglish.dct", "share/Tavix/Dictionaries/USEnglish.vct",
          "share/Tavix/Dictionaries/USEnglish.bgm", "share/Tavix/Dictionaries/USEnglish.bgi"})
        EXPECT_EQ(TestReadFile(path(file)), TestReadFile(data + "/" + (strrchr(file, '/') + 1)))
            << file;
    struct stat st;
    EXPECT_TRUE(stat(path("share/Tavix/Varnels/en_std").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

TEST_F(InstallTest, DesktopEntriesStartTheInstalledPrograms) {
    // The prefix holds a space: the program is quoted as the first argument.
    const std::string quotedBin = "\"" + s_prefix + "/bin/";
    struct Case {
        const char *entry;
        std::string exec;
        const char *mimeType;
    } cases[] = {
        {"share/applications/tavix.desktop", quotedBin + "Tavix\"", ""},
        {"share/applications/tavix-pdfviewer.desktop", quotedBin + "TavixPDFViewer\" -f %f",
         "application/pdf;"},
        {"share/tavix/autostart/tavix.desktop", quotedBin + "Tavix\"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string text = TestReadFile(path(c.entry));
        EXPECT_EQ(text.compare(0, 16, "[Desktop Entry]\n"), 0);
        EXPECT_EQ(entryValue(text, "Type"), "Application");
        EXPECT_EQ(entryValue(text, "Exec"), c.exec);
        EXPECT_EQ(entryValue(text, "MimeType"), c.mimeType);
    }
}

TEST_F(InstallTest, DesktopEntriesPassTheValidator) {
    if (system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
    for (const char *entry :
         {"share/applications/tavix.desktop", "share/applications/tavix-pdfviewer.desktop",
          "share/tavix/autostart/tavix.desktop"}) {
        const std::string log = s_folder->file("validate.log");
        const std::string command =
            "desktop-file-validate '" + path(entry) + "' >'" + log + "' 2>&1";
        EXPECT_EQ(system(command.c_str()), 0) << entry << ": " << TestReadFile(log);
    }
}

// Read as the daemon reads it (libibus), the component starts the
// installed input method in the mode in which the daemon starts it, and
// offers our engine.
TEST_F(InstallTest, IBusComponentStartsTheInstalledInputMethod) {
    IBusComponent *component =
        ibus_component_new_from_file(path("share/ibus/component/tavix.xml").c_str());
    ASSERT_NE(component, nullptr);
    EXPECT_STREQ(ibus_component_get_name(component), "com.tavix.inputmethod");
    EXPECT_EQ(std::string(ibus_component_get_exec(component)),
              "'" + s_prefix + "/bin/TVXIME' --ibus");
    GList *engines = ibus_component_get_engines(component);
    ASSERT_EQ(g_list_length(engines), 1u);
    EXPECT_STREQ(ibus_engine_desc_get_name(IBUS_ENGINE_DESC(engines->data)), "tavix");
    g_list_free(engines);
    g_object_unref(component);
}

// path as the target of a request: bytes other than letters, digits and
// "/-_.~" percent-encoded.
std::string urlPath(const std::string &path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (isalnum(c) || strchr("/-_.~", c) != nullptr) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The body of GET <target> from 127.0.0.1:port; "" when nobody answers.
std::string httpGet(int port, const std::string &target) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0) {
        const std::string request = "GET " + target +
                                    " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nConnection: close\r\n\r\n";
        if (write(fd, request.data(), request.size()) == (ssize_t)request.size()) {
            char buffer[4096];
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) reply.append(buffer, n);
        }
    }
    close(fd);
    size_t body = reply.find("\r\n\r\n");
    return body == std::string::npos ? "" : reply.substr(body + 4);
}

// The installed reader, started from the prefix with no variable naming a
// folder of ours, serves the viewer page of the prefix: a file put beside
// the installed page comes back over its HTTP port.
TEST_F(InstallTest, InstalledReaderFindsItsViewerPage) {
    TestEnvironment keep({"TAVIX_RESOURCES", "TAVIX_ROOT", "TAVIX_PDF_VIEWER", "XDG_DATA_DIRS",
                          "TAVIX_PDFVIEWER_PORT", "TAVIX_PORT_DIR", "QTWEBENGINE_DISABLE_SANDBOX",
                          "QT_QPA_PLATFORM", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"});
    for (const char *name : {"TAVIX_RESOURCES", "TAVIX_ROOT", "TAVIX_PDF_VIEWER", "XDG_DATA_DIRS"})
        unsetenv(name);
    TestTempFolder home;
    for (const char *name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        setenv(name, home.file(name).c_str(), 1);
    setenv("TAVIX_PORT_DIR", home.path().c_str(), 1);
    // The engine cannot run its sandbox as root; tests only.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int port = TestFreeLoopbackPort();
    setenv("TAVIX_PDFVIEWER_PORT", std::to_string(port).c_str(), 1);

    const std::string marker = path("share/tavix/viewer/installed-marker.txt");
    ASSERT_TRUE(TestWriteFile(marker, "the installed viewer folder"));
    TestChild reader;
    ASSERT_TRUE(reader.start(path("bin/TavixPDFViewer"), {"TavixPDFViewer"}));
    // Waits for the server to answer (it starts shortly after the window);
    // each try ends as soon as the port refuses or answers.
    std::string body;
    for (double end = TestNow() + 60; body.empty() && TestNow() < end;) {
        body = httpGet(port, urlPath(marker));
        if (body.empty()) usleep(50 * 1000);
    }
    EXPECT_EQ(body, "the installed viewer folder");
    // Quits as it does on SIGTERM, so its engine's helpers end with it.
    ::kill(reader.pid(), SIGTERM);
    if (reader.waitExit(30) < 0) reader.kill();
    unlink(marker.c_str());
}

}  // namespace
