// Tests of the installed suite (the install rules of the top CMakeLists.txt,
// pdfreader/ and packaging/): this build tree is installed once into a
// temporary prefix; the programs, resources, viewer page and English data
// are where the programs look for them, the desktop entries and the IBus
// component name the installed programs, and the installed PDF reader,
// started from the prefix with no variable pointing anywhere, opens a
// document with the viewer page of the prefix.
#include "controller/pdflink/PDFLink.h"
#include "platform/MsgPort.h"
#include "platform/RunLoop.h"
#include "tests/pdfreader/TinyPdf.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestPorts.h"

#include <gtest/gtest.h>
#include <ibus.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
             "share/tavix/viewer/annotations.js",
             "share/tavix/viewer/pdfjs/pdf.min.js",
             "share/tavix/viewer/pdflib/pdf-lib.min.js",
             "share/tavix/viewer/pdflib/LICENSE.md",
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

// Asks the reader over its link (as the main program does); the reply's
// bytes, "" without one.
std::string askReader(int32_t id, const std::string &data) {
    MsgRemotePort *port = MsgPort_OpenRemoteWithin(kPDFLinkReaderPortName, 1);
    if (port == nullptr) return "";
    void *block = nullptr;
    size_t nBytes = 0;
    std::string reply;
    if (MsgPort_Send(port, id, data.data(), data.size(), 5, 15, "test.reply", &block, &nBytes) ==
            kMsgPortSuccess &&
        block != nullptr)
        reply.assign(static_cast<char *>(block), nBytes);
    free(block);
    MsgPort_CloseRemote(&port);
    return reply;
}

// The text of the document the reader shows, "" while it shows none.
std::string readerText() {
    const std::string limits = askReader(ZRBN_MSG_GET_DOC_LIMITS, "");
    PDFLinkRange range{};
    if (!PDFLink_GetRange(limits.data(), limits.size(), &range) || range.location < 0 ||
        range.length <= 0)
        return "";
    unsigned char block[kPDFLinkRangeBytes];
    PDFLink_PutRange(range.location, range.length, block);
    return askReader(ZRBN_MSG_GET_DOC_TEXT, std::string((char *)block, sizeof block));
}

// The installed reader, started from the prefix with no variable naming a
// folder of ours, finds the viewer page of the prefix: the document it is
// given opens there, and its text comes back over the reader's link (the
// page extracts it).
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
    setenv("TAVIX_PDFVIEWER_PORT", std::to_string(TestFreeLoopbackPort()).c_str(), 1);

    const std::string doc = home.file("installed.pdf");
    ASSERT_TRUE(TestWriteFile(doc, TinyPdf("Installed page")));
    TestChild reader;
    ASSERT_TRUE(reader.start(path("bin/TavixPDFViewer"), {"TavixPDFViewer", "-f", doc}));
    // Each try ends as soon as the reader answers; the engine may take long
    // to start on a loaded machine.
    std::string text;
    for (double end = TestNow() + 90; TestNow() < end;) {
        text = readerText();
        if (text.find("Installed page") != std::string::npos) break;
        RunLoop_RunInMode(nullptr, nullptr, 0.05, true);
    }
    EXPECT_NE(text.find("Installed page"), std::string::npos) << "the reader gives: " << text;
    // Quits as it does on SIGTERM, so its engine's helpers end with it.
    ::kill(reader.pid(), SIGTERM);
    if (reader.waitExit(30) < 0) reader.kill();
}

}  // namespace
