// A tour of the real program as a new user meets it: the build tree
// installed once into a prefix, as a user installs it, and Tavix with its
// topic companion and its PDF reader started from there, the input method
// and the GTK test editor on the headless desktop, started once for the
// whole program with a fresh home, so that the new-user wizard greets the user and is answered
// through the accessibility bus. Then, as a user:
//   - every toolbar button, every command of the options menu and of the
//     main menu (the toolbar's context menu) that has a window: one table,
//     one test per row, each checking that its window comes up (by its
//     name, the title the shipped string table gives), lies wholly on the
//     screen and goes again, leaving no other window behind;
//   - the PDF reader shows the text of a two-page document;
//   - phonetic prediction offers "phone" for "fone";
//   - Import Text finds the keywords of a short text on one topic;
//   - Exam Mode locks the options, the menus and marks the toolbar.
// Every wait ends with its event or a deadline; a failure prints what the
// program showed. TAVIX_TOUR=0 leaves it out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "controller/pdflink/PDFLink.h"
#include "platform/MsgPort.h"

#include "tests/controller/TwoPagePdf.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskChain.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestPorts.h"

namespace {

// The toolbar's buttons stay pressed while on: check boxes to a screen
// reader.
const char kToolbarRole[] = "check box";

// How long one step may take: generous for a loaded machine, and every wait
// ends as soon as its event comes.
constexpr double kStepSeconds = 10.0;

// ---- where the programs come from ----------------------------------------

// The programs of a tour and the folders they read: the installed suite,
// where the main program finds its companions beside itself and its shared
// files in "share/tavix", without any variable pointing anywhere.
struct TourPrograms {
    std::string tavix, tvxime, varnel, pdfViewer, editor;
    std::string resources;  // the shipped resources (string tables, viewer page)
    std::string strings;    // the shipped string tables (the folder en.lproj)
};

// The install prefix toured: TAVIX_TOUR_PREFIX when it names one, else this
// build tree installed once into the tour's folder (installPrefix()).
std::string &tourPrefix() {
    static std::string prefix;
    return prefix;
}

// Installs this build tree into folder/prefix, as a user's "cmake --install"
// does; the prefix, or "" with why in *error.
std::string installPrefix(const std::string &folder, std::string *error) {
    const char *given = getenv("TAVIX_TOUR_PREFIX");
    if (given != nullptr && given[0] == '/') return given;
    const std::string prefix = folder + "/prefix";
    const std::string log = folder + "/install.log";
    const std::string command = std::string("'") + TOUR_CMAKE + "' --install '" + TOUR_BUILD_DIR +
                                "' --prefix '" + prefix + "' >'" + log + "' 2>&1";
    if (system(command.c_str()) != 0) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        *error = "cannot install the build tree into " + prefix + ":\n" + text.str();
        return "";
    }
    return prefix;
}

TourPrograms tourPrograms() {
    const std::string &prefix = tourPrefix();
    TourPrograms p;
    p.tavix = prefix + "/bin/Tavix";
    p.tvxime = prefix + "/bin/TVXIME";
    p.varnel = prefix + "/bin/Varnel";
    p.pdfViewer = prefix + "/bin/TavixPDFViewer";
    p.resources = prefix + "/share/tavix";
    p.strings = p.resources + "/en.lproj";
    // The test editor is the test's own.
    p.editor = GTK_EDITOR_PATH;
    return p;
}

// The English data of the data build (tools/build_data.sh; another folder
// by TAVIX_DATA_DIR).
std::string dataFolder() {
    const char *dir = getenv("TAVIX_DATA_DIR");
    return dir != nullptr && dir[0] != 0 ? dir : TAVIX_DEFAULT_DATA_DIR;
}

// ---- the shipped texts ------------------------------------------------------

// An English string table the program ships ("Localizable" or a
// companion's own, such as "VarnelLocalizable"): key to text ("key = text"
// lines; "\n" a line break, "\\" a backslash, "\s" a space at either end).
const std::map<std::string, std::string> &shippedTexts(const std::string &table) {
    static std::map<std::string, std::map<std::string, std::string>> tables;
    if (tables.count(table) != 0) return tables[table];
    std::map<std::string, std::string> &texts = tables[table];
    std::ifstream in(tourPrograms().strings + "/" + table + ".strings");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        std::string value, raw = line.substr(eq + 3);
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                const char c = raw[++i];
                value += c == 'n' ? '\n' : c == 's' ? ' ' : c;
            } else {
                value += raw[i];
            }
        }
        texts[line.substr(0, eq)] = value;
    }
    return texts;
}

// The shipped text of key; empty when the table has none.
// A key of a companion's table is given as "Table:key".
std::string text(const std::string &key) {
    const size_t colon = key.find(':');
    const std::string table = colon == std::string::npos ? "Localizable" : key.substr(0, colon);
    const std::map<std::string, std::string> &texts = shippedTexts(table);
    auto it = texts.find(colon == std::string::npos ? key : key.substr(colon + 1));
    return it != texts.end() ? it->second : std::string();
}

// ---- the desktop -----------------------------------------------------------

struct ScreenSize {
    int width = 0, height = 0;
};

ScreenSize screenSize() {
    ScreenSize size;
    DeskScreenSize(&size.width, &size.height);
    return size;
}

std::string describeWindows(pid_t pid) {
    std::string out;
    for (const DeskAccessible &w : DeskWindows(pid))
        out += "  " + w.role + " \"" + w.name + "\" at " + std::to_string(w.x) + "," +
               std::to_string(w.y) + " " + std::to_string(w.width) + "x" +
               std::to_string(w.height) + "\n";
    return out;
}

// The marker of an exam lock: a shared-memory segment keyed "VxLm" that
// lives until the machine restarts.
constexpr key_t kExamMarkerKey = 0x56784C6D;
bool examMarkerExists() { return shmget(kExamMarkerKey, 8, 0666) >= 0; }

}  // namespace

// ---- the tour: one start for the whole program ------------------------------

// The suite as a new user has it, started on first use and ended after the
// last test (TourEnvironment).
class Tour {
public:
    static Tour &get() {
        static Tour *tour = nullptr;
        if (tour == nullptr) {
            tour = new Tour();
            instance() = tour;
            tour->start();
        }
        return *tour;
    }
    static Tour *&instance() {
        static Tour *tour = nullptr;
        return tour;
    }
    static void end() {
        delete instance();
        instance() = nullptr;
    }

    ~Tour() {
        // The exam lock's marker outlives every program until the machine
        // restarts: the one this tour made goes with it.
        if (!m_markerBefore && examMarkerExists()) {
            const int id = shmget(kExamMarkerKey, 8, 0666);
            if (id >= 0) shmctl(id, IPC_RMID, nullptr);
        }
        if (m_reader > 0) kill(m_reader, SIGTERM);
    }

    bool ready() const { return m_ready; }
    const std::string &error() const { return m_error; }
    const std::string &skipped() const { return m_skip; }
    DeskChain &chain() { return m_chain; }
    pid_t tavix() const { return m_chain.tavixPid(); }
    const std::string &folder() const { return m_folder.path(); }

    // The last trace lines of the main program, for a failure's message.
    std::string traceTail() const {
        const std::vector<std::string> &lines = m_chain.traceLines();
        std::string out = "\n-- trace --\n";
        for (size_t i = lines.size() > 80 ? lines.size() - 80 : 0; i < lines.size(); ++i)
            out += lines[i] + "\n";
        return out;
    }
    // What the program shows, for a failure's message.
    std::string shown() {
        return "\n-- windows of Tavix --\n" + describeWindows(tavix()) + "-- its controls --\n" +
               DeskDescribeApplication(tavix()) + traceTail();
    }

    bool waitFor(const std::function<bool()> &condition, double seconds = kStepSeconds) {
        return m_chain.waitFor(condition, seconds);
    }

    // The pid of the running program whose executable is `program`, on the
    // accessibility bus; -1 when none.
    static pid_t programPid(const std::string &program) {
        return DeskFindApplicationPid([&](pid_t pid) {
            char target[4096];
            const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target,
                                       sizeof target - 1);
            if (n <= 0) return false;
            target[n] = 0;
            char real[4096];
            return realpath(program.c_str(), real) != nullptr && std::string(real) == target;
        });
    }

    void noteMarker() {}
    void setReader(pid_t pid) { m_reader = pid; }

private:
    Tour()
        : m_env({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "TAVIX_PDF_VIEWER", "TAVIX_VARNEL_PROGRAM",
                 "QTWEBENGINE_DISABLE_SANDBOX", "TAVIX_PDFVIEWER_PORT", "GTK_IM_MODULE"}) {
        // The installed programs find each other by themselves.
        unsetenv("TAVIX_PDF_VIEWER");
        unsetenv("TAVIX_VARNEL_PROGRAM");
        m_markerBefore = examMarkerExists();
    }

    bool failed(const std::string &why) {
        m_error = why;
        return false;
    }

    void start() {
        // TAVIX_TOUR=0 leaves it out (it installs and starts the whole suite).
        const char *wanted = getenv("TAVIX_TOUR");
        if (wanted != nullptr && std::string(wanted) == "0") {
            m_skip = "the tour of the whole suite is left out with TAVIX_TOUR=0";
            return;
        }
        if (!DeskHasDisplay()) {
            m_skip = "no X display; ctest runs this in a desktop session";
            return;
        }
        const std::string data = dataFolder();
        if (access((data + "/USEnglish.vct").c_str(), R_OK) != 0 ||
            access((data + "/en_std").c_str(), R_OK) != 0) {
            m_skip = "no English data in " + data + " (tools/build_data.sh makes it)";
            return;
        }
        std::string why;
        tourPrefix() = installPrefix(m_folder.path(), &why);
        if (tourPrefix().empty()) {
            failed(why);
            return;
        }
        const TourPrograms programs = tourPrograms();
        // Qt puts its widgets on the accessibility bus only when asked to;
        // a user's screen reader asks, the test says so here.
        TestEnvironment::set("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        // The reader's browser engine cannot run its sandbox as root.
        TestEnvironment::set("QTWEBENGINE_DISABLE_SANDBOX", "1");
        TestEnvironment::set("TAVIX_PDFVIEWER_PORT",
                             std::to_string(TestFreeLoopbackPort()).c_str());
        DeskWatchFocus();

        DeskChainPaths paths;
        paths.tavix = programs.tavix;
        paths.tvxime = programs.tvxime;
        paths.editor = programs.editor;
        paths.resources = programs.resources;
        paths.data = data;
        DeskChainFirstStart first;
        first.dictionaryFiles = {"USEnglish.dct", "USEnglish.vct", "USEnglish.bgm",
                                 "USEnglish.bgi"};
        first.languageData = data;
        first.answer = [this]() { return answerWizard(); };
        const double started = DeskNow();
        if (!m_chain.startFirst(paths, first)) {
            failed(m_chain.error() + (m_error.empty() ? "" : ": " + m_error) + shown());
            return;
        }
        m_startSeconds = DeskNow() - started;
        m_ready = true;
    }

    // The new-user wizard as a user answers it: the welcome page, the
    // English template with phonetic prediction on, the voice, the last
    // page, and the save panel's proposed name.
    bool answerWizard() {
        const pid_t pid = tavix();
        const std::string title = text("NewUser1");
        if (!waitFor([&]() { return DeskFindNamed(pid, title, "", nullptr); }, 30.0))
            return failed("no window \"" + title + "\" at the first start");
        const std::string next = text("NewUser_Next");
        if (!waitFor([&]() { return DeskPressNamed(pid, next); }))
            return failed("no \"" + next + "\" on the welcome page");
        // The English group opens as it is chosen; its template follows it.
        const std::string group = "English(US)";
        if (!waitFor([&]() { return DeskClickFound(pid, group, ""); }))
            return failed("no template group \"" + group + "\"");
        DeskAccessible button;
        if (!waitFor([&]() {
                DeskPressCombo("Down");
                return waitFor(
                    [&]() { return DeskFindNamed(pid, next, "", &button) && button.enabled; }, 1.0);
            }))
            return failed("no template could be chosen");
        const std::string phonetic = text("NewUser_Phonetic");
        DeskAccessible box;
        if (!waitFor([&]() { return DeskFindNamed(pid, phonetic, "", &box) && box.width > 0; }))
            return failed("no \"" + phonetic + "\" for the English template");
        if (!box.checked && !DeskActOnNamed(pid, phonetic, "")) return failed("cannot tick it");
        if (!waitFor([&]() { return DeskFindNamed(pid, phonetic, "", &box) && box.checked; }))
            return failed("\"" + phonetic + "\" stays unticked");
        // The voice page, the last page. A press made while the page is
        // still busy filling itself may go unheard: pressed again until the
        // next page shows.
        for (const char *page : {"NewUser_Voice", "NewUser_Last"})
            if (!advance(next, text(page)))
                return failed("the wizard does not turn to " + text(page));
        const std::string finish = text("NewUser_Finish");
        if (!waitFor([&]() { return DeskPressNamed(pid, finish); }))
            return failed("no \"" + finish + "\" in the wizard");
        // The save panel proposes the user's name in the vocabulary folder.
        if (!waitFor([&]() { return DeskPressNamed(pid, "Save"); }))
            return failed("no save panel for the new vocabulary");
        return true;
    }

    // Presses the wizard's button named `button` until the page showing the
    // label `page` is up.
    bool advance(const std::string &button, const std::string &page) {
        const pid_t pid = tavix();
        return waitFor([&]() {
            DeskAccessible shown;
            if (DeskFindNamed(pid, page, "label", &shown) && shown.width > 0) return true;
            DeskAccessible pressed;
            if (DeskFindNamed(pid, button, "push button", &pressed) && pressed.enabled)
                DeskPressNamed(pid, button);
            return waitFor(
                [&]() { return DeskFindNamed(pid, page, "label", &shown) && shown.width > 0; },
                2.0);
        });
    }

    TestEnvironment m_env;
    TestTempFolder m_folder;
    DeskChain m_chain;
    bool m_ready = false;
    bool m_markerBefore = false;
    pid_t m_reader = -1;
    double m_startSeconds = 0;
    std::string m_error, m_skip;
};

namespace {

class TourEnvironment : public testing::Environment {
public:
    void TearDown() override { Tour::end(); }
};
testing::Environment *const kTourEnvironment =
    testing::AddGlobalTestEnvironment(new TourEnvironment);

}  // namespace

// Each test finds the tour running, or fails with why it is not.
class TourTest : public testing::Test {
protected:
    void SetUp() override {
        Tour &tour = Tour::get();
        if (!tour.skipped().empty()) GTEST_SKIP() << tour.skipped();
        ASSERT_TRUE(tour.ready()) << tour.error();
        m_tour = &tour;
    }

    // A failed test may leave a menu open, which holds the pointer and the
    // keys: it is closed, so that the next test starts from the toolbar.
    void TearDown() override {
        if (m_tour == nullptr || !HasFailure()) return;
        DeskPressCombo("Escape");
        DeskPressCombo("Escape");
        // A dialog it left is cancelled, one at a time (each may have
        // opened over another).
        for (int i = 0; i < 4; ++i) {
            const size_t windows = DeskWindows(tavix()).size();
            if (!DeskPressNamed(tavix(), text("Cancel"))) break;
            m_tour->waitFor([&]() { return DeskWindows(tavix()).size() < windows; }, 2.0);
        }
        // And My Topics, which its toolbar button hides again.
        for (const DeskAccessible &w : DeskWindows(tavix()))
            if (w.name == text("My_Topics")) {
                DeskClickFound(tavix(), text("Toolbar_MyTopics"), kToolbarRole);
                m_tour->waitFor(
                    [&]() {
                        for (const DeskAccessible &v : DeskWindows(tavix()))
                            if (v.name == text("My_Topics")) return false;
                        return true;
                    },
                    2.0);
                break;
            }
    }

    Tour &tour() { return *m_tour; }
    pid_t tavix() { return m_tour->tavix(); }

    // Ends a reader this test started, whatever became of the test: a
    // reader left with its menu open would hold the pointer.
    struct ReaderGuard {
        Tour *tour;
        pid_t pid = -1;
        ~ReaderGuard() {
            if (pid <= 0 || kill(pid, 0) != 0) return;
            kill(pid, SIGTERM);
            tour->waitFor([&]() { return kill(pid, 0) != 0; }, 30.0);
        }
    };

    // The window named `name` of the program with this pid, once it shows.
    bool waitForWindow(pid_t pid, const std::string &name, DeskAccessible *found) {
        return tour().waitFor([&]() {
            for (const DeskAccessible &w : DeskWindows(pid))
                if (w.name == name && w.width > 0 && w.height > 0) {
                    *found = w;
                    return true;
                }
            return false;
        });
    }

    // Clicks the toolbar button named name.
    void pressToolbar(const std::string &name) {
        ASSERT_TRUE(tour().waitFor([&]() { return DeskClickFound(tavix(), name, kToolbarRole); }))
            << "no toolbar button \"" << name << "\"" << tour().shown();
    }

    // Chooses item from the open menu: its action, as a screen reader does
    // for its user.
    // Walks the open menu with the Down key until its item named `item`
    // has the focus (the menu's items are seen only as they take it). A
    // Down pressed before the menu is up gives no focus event and is
    // pressed again.
    // The deadline is for each step of the walk: a long menu on a loaded
    // machine may take longer as a whole.
    void walkTo(const std::string &item) {
        double deadline = DeskNow() + kStepSeconds;
        std::map<std::string, int> walked;
        bool found = !DeskFocusedNames().empty() && DeskFocusedNames().back() == item &&
                     DeskFocusedNames().size() > m_focusMark;
        while (!found && DeskNow() < deadline) {
            const size_t seen = DeskFocusedNames().size();
            ASSERT_TRUE(DeskPressCombo("Down"));
            if (!tour().waitFor([&]() { return DeskFocusedNames().size() > seen; }, 1.0)) continue;
            deadline = DeskNow() + kStepSeconds;
            found = DeskFocusedNames().back() == item;
            // Round the whole menu without it: it is not there.
            if (++walked[DeskFocusedNames().back()] > 2) break;
        }
        ASSERT_TRUE(found) << "no menu item \"" << item
                           << "\"; focused: " << DeskJoined(DeskFocusedNames()) << tour().shown();
    }

    // Chooses the item named `item` of the open menu, as a user does with
    // the keys.
    void chooseItem(const std::string &item) {
        ASSERT_NO_FATAL_FAILURE(walkTo(item));
        ASSERT_TRUE(DeskPressCombo("Return"));
    }

    // Opens the submenu named `menu` of the open menu, then chooses its
    // item named `item`.
    void chooseSubmenuItem(const std::string &menu, const std::string &item) {
        ASSERT_NO_FATAL_FAILURE(walkTo(menu));
        const size_t seen = DeskFocusedNames().size();
        m_focusMark = seen;
        ASSERT_TRUE(DeskPressCombo("Right"));
        // The submenu opens on its first item.
        tour().waitFor([&]() { return DeskFocusedNames().size() > seen; }, 2.0);
        ASSERT_NO_FATAL_FAILURE(chooseItem(item));
    }

    // Opens the options menu with the toolbar's Options button.
    void openOptionsMenu() {
        m_focusMark = DeskFocusedNames().size();
        // A window that opened over the toolbar (the reader's) would take
        // the click: the toolbar is brought up first, as a window manager
        // keeps it on top.
        DeskRaiseWindowsOf(tavix());
        ASSERT_NO_FATAL_FAILURE(openMenuWith([&]() {
            return tour().waitFor(
                [&]() { return DeskClickFound(tavix(), text("Toolbar_Options"), kToolbarRole); });
        }));
    }

    // Clicks with `click` until a menu shows: a click that the program took
    // before it was ready for it opens nothing, and a user clicks again.
    // The keys that walk the menu go to it only once it is up.
    void openMenuWith(const std::function<bool()> &click) {
        // A menu the last command left behind is closed first.
        DeskPressCombo("Escape");
        tour().waitFor([]() { return DeskPopupWindows().empty(); }, 1.0);
        const std::vector<unsigned long> before = DeskPopupWindows();
        const auto opened = [&]() {
            for (unsigned long window : DeskPopupWindows())
                if (std::find(before.begin(), before.end(), window) == before.end()) return true;
            return false;
        };
        bool open = false;
        for (int attempt = 0; attempt < 3 && !open; ++attempt) {
            ASSERT_TRUE(click()) << "nothing to click for the menu" << tour().shown();
            open = tour().waitFor(opened, 3.0);
        }
        ASSERT_TRUE(open) << "no menu opens" << tour().shown();
        // The hand moves onto the menu's first item, which takes the focus
        // as the menu becomes the user's: the keys walk on from there.
        const size_t seen = DeskFocusedNames().size();
        for (unsigned long window : DeskPopupWindows()) {
            if (std::find(before.begin(), before.end(), window) != before.end()) continue;
            int x = 0, y = 0, width = 0, height = 0;
            if (DeskWindowFrame(window, &x, &y, &width, &height) && width > 0 && height > 0) {
                DeskPointAt(x + width / 2, y + std::min(height / 2, 12));
                break;
            }
        }
        tour().waitFor([&]() { return DeskFocusedNames().size() > seen; }, 2.0);
    }

    // The toolbar's window, titled after the vocabulary ("root - Tavix").
    bool findToolbar(DeskAccessible *toolbar) {
        for (const DeskAccessible &w : DeskWindows(tavix()))
            if (w.name.size() > 8 && w.name.compare(w.name.size() - 8, 8, " - Tavix") == 0 &&
                w.width > 0) {
                *toolbar = w;
                return true;
            }
        return false;
    }

    // Opens the main menu: the toolbar's context menu, with the pointer's
    // right button on the toolbar.
    void openMainMenu() {
        DeskAccessible toolbar;
        ASSERT_TRUE(tour().waitFor([&]() { return findToolbar(&toolbar); }))
            << "no toolbar" << tour().shown();
        m_focusMark = DeskFocusedNames().size();
        ASSERT_NO_FATAL_FAILURE(openMenuWith([&]() {
            return DeskClickButtonAt(toolbar.x + toolbar.width / 2, toolbar.y + toolbar.height - 4,
                                     3);
        }));
    }

    Tour *m_tour = nullptr;
    size_t m_focusMark = 0;  // focus events before the menu opened
};

// ---- the table -------------------------------------------------------------

namespace {

// How a row reaches its command.
enum Via {
    kToolbar,   // path: the toolbar button
    kOptions,   // path: the options menu's item
    kMainMenu,  // path: the main menu's menu, then its item
};

// Whose window comes up.
enum Owner { kTavix, kCompanion, kReader };

// How the window goes again.
enum Closing {
    kCancel,      // its Cancel button
    kOk,          // its OK button
    kPressAgain,  // the same toolbar button again
    kReaderQuit,  // the reader quits as its Quit command does (SIGTERM)
    kToggle,      // no window: the button turns on, and off again
};

struct Row {
    const char *name;
    Via via;
    std::vector<std::string> pathKeys;  // string-table keys of the controls
    const char *titleKey;               // the window's title, by key; null: `title`
    const char *title;                  // the window's title as the toolkit gives it
    Owner owner;
    Closing closing;
    // The question the command asks first when it applies (the
    // unsaved-changes question of a changed vocabulary), by key; answered
    // "No" as a user keeping the file as it was.
    const char *questionKey = nullptr;
};

void PrintTo(const Row &row, std::ostream *out) { *out << row.name; }

// Every toolbar button, and every command of the two menus that opens a
// window. Left out: Save Vocabulary and Expand Abbreviations (no window),
// Help, Support and Check for Updates (they open the user's web browser,
// which the test desktop must not start) and Quit.
const Row kRows[] = {
    {"toolbar_Words", kToolbar, {"Toolbar_Words"}, nullptr, "", kTavix, kToggle},
    {"toolbar_Speech", kToolbar, {"Toolbar_Speech"}, nullptr, "", kTavix, kToggle},
    {"toolbar_Read", kToolbar, {"Toolbar_Read"}, nullptr, "", kTavix, kToggle},
    // The first press reminds the user of the desktop's dictation shortcut.
    {"toolbar_Dictation", kToolbar, {"Toolbar_Dictation"}, "Menu_App", nullptr, kTavix, kOk},
    {"toolbar_Topics",
     kToolbar,
     {"Toolbar_Companion"},
     "VarnelLocalizable:title",
     nullptr,
     kCompanion,
     kPressAgain},
    {"toolbar_MyTopics", kToolbar, {"Toolbar_MyTopics"}, "My_Topics", nullptr, kTavix, kPressAgain},

    {"options_MyWords", kOptions, {"Menu_MyWords"}, "myWordsMain", nullptr, kTavix, kCancel},
    {"options_Spelling", kOptions, {"Menu_Spelling"}, "Spelling", nullptr, kTavix, kCancel},
    {"options_Abbreviations",
     kOptions,
     {"Menu_Abbreviations"},
     "abbreviations",
     nullptr,
     kTavix,
     kCancel},
    {"options_Pronunciation",
     kOptions,
     {"Menu_Pronunciation"},
     "pronunciationExceptions",
     nullptr,
     kTavix,
     kCancel},
    {"options_Prediction",
     kOptions,
     {"Menu_Prediction"},
     "Prediction_preferences",
     nullptr,
     kTavix,
     kCancel},
    {"options_SpeechFeedback",
     kOptions,
     {"Menu_SpeechFeedback"},
     "speech24",
     nullptr,
     kTavix,
     kCancel},
    {"options_HotKeys", kOptions, {"Menu_HotKeys"}, "hotKeys", nullptr, kTavix, kCancel},
    {"options_Preferences",
     kOptions,
     {"Menu_Preferences"},
     "Prefs_Title",
     nullptr,
     kTavix,
     kCancel},
    {"options_NewUser", kOptions, {"Menu_NewUser"}, "NewUser1", nullptr, kTavix, kCancel},
    // The file panels are the toolkit's, titled by it.
    {"options_OpenUser", kOptions, {"Menu_OpenUser"}, nullptr, "Open", kTavix, kCancel, "File13"},
    {"options_SaveUserAs", kOptions, {"Menu_SaveUserAs"}, nullptr, "Save As", kTavix, kCancel},
    {"options_DeleteUser", kOptions, {"Menu_DeleteUser"}, nullptr, "Delete", kTavix, kCancel},
    {"options_OpenPDF", kOptions, {"Menu_OpenPDF"}, nullptr, "Tavix PDF", kReader, kReaderQuit},
    {"options_ExamMode", kOptions, {"Menu_LockMode"}, "Exam_mode", nullptr, kTavix, kCancel},
    {"options_EULA", kOptions, {"Menu_EULA"}, "End_User_License_Agreement", nullptr, kTavix, kOk},
    {"options_About", kOptions, {"Menu_About"}, "Menu_About", nullptr, kTavix, kOk},

    {"main_About", kMainMenu, {"Menu_App", "Menu_About"}, "Menu_About", nullptr, kTavix, kOk},
    {"main_Preferences",
     kMainMenu,
     {"Menu_App", "Menu_Preferences"},
     "Prefs_Title",
     nullptr,
     kTavix,
     kCancel},
    {"main_ExamMode",
     kMainMenu,
     {"Menu_App", "Menu_LockMode"},
     "Exam_mode",
     nullptr,
     kTavix,
     kCancel},
    {"main_NewUser",
     kMainMenu,
     {"Menu_File", "Menu_NewUser"},
     "NewUser1",
     nullptr,
     kTavix,
     kCancel},
    {"main_OpenUser",
     kMainMenu,
     {"Menu_File", "Menu_OpenUser"},
     nullptr,
     "Open",
     kTavix,
     kCancel,
     "File13"},
    {"main_SaveUserAs",
     kMainMenu,
     {"Menu_File", "Menu_SaveUserAs"},
     nullptr,
     "Save As",
     kTavix,
     kCancel},
    {"main_DeleteUser",
     kMainMenu,
     {"Menu_File", "Menu_DeleteUser"},
     nullptr,
     "Delete",
     kTavix,
     kCancel},
    {"main_OpenPDF",
     kMainMenu,
     {"Menu_File", "Menu_OpenPDF"},
     nullptr,
     "Tavix PDF",
     kReader,
     kReaderQuit},
    {"main_MyWords",
     kMainMenu,
     {"Menu_Options", "Menu_MyWords"},
     "myWordsMain",
     nullptr,
     kTavix,
     kCancel},
    {"main_Prediction",
     kMainMenu,
     {"Menu_Options", "Menu_Prediction"},
     "Prediction_preferences",
     nullptr,
     kTavix,
     kCancel},
    {"main_Abbreviations",
     kMainMenu,
     {"Menu_Options", "Menu_Abbreviations"},
     "abbreviations",
     nullptr,
     kTavix,
     kCancel},
    {"main_Spelling",
     kMainMenu,
     {"Menu_Options", "Menu_Spelling"},
     "Spelling",
     nullptr,
     kTavix,
     kCancel},
    {"main_Pronunciation",
     kMainMenu,
     {"Menu_Options", "Menu_Pronunciation"},
     "pronunciationExceptions",
     nullptr,
     kTavix,
     kCancel},
    {"main_SpeechFeedback",
     kMainMenu,
     {"Menu_Options", "Menu_SpeechFeedback"},
     "speech24",
     nullptr,
     kTavix,
     kCancel},
    {"main_HotKeys",
     kMainMenu,
     {"Menu_Options", "Menu_HotKeys"},
     "hotKeys",
     nullptr,
     kTavix,
     kCancel},
    {"main_EULA",
     kMainMenu,
     {"Menu_HelpMenu", "Menu_EULA"},
     "End_User_License_Agreement",
     nullptr,
     kTavix,
     kOk},
};

std::string names(const std::vector<DeskAccessible> &windows) {
    std::string out;
    for (const DeskAccessible &w : windows) out += " \"" + w.name + "\"";
    return out;
}

}  // namespace

class TavixTour : public TourTest, public testing::WithParamInterface<Row> {
protected:
    // The pid whose window the row expects.
    // The question of key, asked before the window titled `title` comes
    // when it applies: read as a screen reader reads it and answered "No".
    void answerQuestion(const char *key, const std::string &title) {
        const std::string question = text(key), no = text("No");
        ASSERT_FALSE(question.empty()) << "the string table has no key " << key;
        bool asked = false;
        ASSERT_TRUE(tour().waitFor([&]() {
            for (const DeskAccessible &w : DeskWindows(tavix()))
                if (w.name == title && w.width > 0) return true;
            asked = DeskReadTexts(tavix()).find(question) != std::string::npos;
            return asked;
        })) << "neither \""
            << title << "\" nor the question \"" << question << "\"" << tour().shown();
        if (!asked) return;
        for (const char *button : {"Yes", "No", "Cancel"})
            EXPECT_TRUE(DeskFindNamed(tavix(), text(button), "push button", nullptr))
                << "no \"" << text(button) << "\" in the question" << tour().shown();
        const size_t windows = DeskWindows(tavix()).size();
        ASSERT_TRUE(DeskPressNamed(tavix(), no)) << tour().shown();
        EXPECT_TRUE(tour().waitFor([&]() {
            return DeskReadTexts(tavix()).find(question) == std::string::npos ||
                   DeskWindows(tavix()).size() != windows;
        })) << "the question stays"
            << tour().shown();
    }

    pid_t ownerPid(Owner owner, const TourPrograms &programs) {
        if (owner == kTavix) return tavix();
        pid_t pid = -1;
        const std::string &program = owner == kCompanion ? programs.varnel : programs.pdfViewer;
        tour().waitFor([&]() { return (pid = Tour::programPid(program)) > 0; }, 60.0);
        return pid;
    }
};

TEST_P(TavixTour, Row) {
    const Row &row = GetParam();
    const TourPrograms programs = tourPrograms();
    std::vector<std::string> path;
    for (const std::string &key : row.pathKeys) {
        path.push_back(text(key));
        ASSERT_FALSE(path.back().empty()) << "the string table has no key " << key;
    }
    std::string title = row.titleKey != nullptr ? text(row.titleKey) : row.title;
    ASSERT_FALSE(title.empty() && row.closing != kToggle)
        << "the string table has no key " << row.titleKey << " for the window's title";
    const std::vector<DeskAccessible> before = DeskWindows(tavix());

    // The control, as a user reaches it.
    DeskAccessible button;
    if (row.via == kToolbar) {
        ASSERT_TRUE(tour().waitFor([&]() {
            return DeskFindNamed(tavix(), path[0], kToolbarRole, &button);
        })) << tour().shown();
        ASSERT_NO_FATAL_FAILURE(pressToolbar(path[0]));
    } else if (row.via == kOptions) {
        ASSERT_NO_FATAL_FAILURE(openOptionsMenu());
        ASSERT_NO_FATAL_FAILURE(chooseItem(path[0]));
    } else {
        ASSERT_NO_FATAL_FAILURE(openMainMenu());
        ASSERT_NO_FATAL_FAILURE(chooseSubmenuItem(path[0], path[1]));
    }

    if (row.closing == kToggle) {
        DeskAccessible now;
        EXPECT_TRUE(tour().waitFor([&]() {
            return DeskFindNamed(tavix(), path[0], kToolbarRole, &now) &&
                   now.checked != button.checked;
        })) << "\""
            << path[0] << "\" stays " << (button.checked ? "on" : "off") << tour().shown();
        ASSERT_NO_FATAL_FAILURE(pressToolbar(path[0]));
        EXPECT_TRUE(tour().waitFor([&]() {
            return DeskFindNamed(tavix(), path[0], kToolbarRole, &now) &&
                   now.checked == button.checked;
        })) << "\""
            << path[0] << "\" does not turn back" << tour().shown();
    } else {
        // The window comes up, wholly on the screen.
        const pid_t owner = ownerPid(row.owner, programs);
        ASSERT_GT(owner, 0) << "the program of the window did not start" << tour().shown();
        if (row.questionKey != nullptr)
            ASSERT_NO_FATAL_FAILURE(answerQuestion(row.questionKey, title));
        ReaderGuard guard{&tour(), row.owner == kReader ? owner : -1};
        DeskAccessible window;
        ASSERT_TRUE(waitForWindow(owner, title, &window))
            << "no window \"" << title << "\"; the owner shows:\n"
            << describeWindows(owner) << DeskDescribeApplication(owner) << tour().shown();
        const ScreenSize screen = screenSize();
        EXPECT_TRUE(window.x >= 0 && window.y >= 0 && window.x + window.width <= screen.width &&
                    window.y + window.height <= screen.height)
            << "\"" << title << "\" at " << window.x << "," << window.y << " " << window.width
            << "x" << window.height << " on a screen of " << screen.width << "x" << screen.height;

        // And goes again.
        switch (row.closing) {
            case kCancel:
            case kOk: {
                const std::string name = text(row.closing == kCancel ? "Cancel" : "OK");
                EXPECT_TRUE(tour().waitFor([&]() { return DeskPressNamed(owner, name); }))
                    << "no \"" << name << "\" in \"" << title << "\"" << tour().shown();
                break;
            }
            case kPressAgain:
                ASSERT_NO_FATAL_FAILURE(pressToolbar(path[0]));
                break;
            case kReaderQuit:
                // Its menus are not on the accessibility bus; the end the
                // system asks for quits it as its Quit command does.
                kill(owner, SIGTERM);
                break;
            case kToggle:
                break;
        }
        EXPECT_TRUE(tour().waitFor([&]() {
            for (const DeskAccessible &w : DeskWindows(owner))
                if (w.name == title) return false;
            return true;
        })) << "\""
            << title << "\" stays" << tour().shown();
    }

    // Nothing else is left behind: Tavix shows the windows it showed before.
    std::vector<DeskAccessible> after;
    EXPECT_TRUE(tour().waitFor([&]() {
        after = DeskWindows(tavix());
        if (after.size() != before.size()) return false;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i].name != before[i].name || after[i].role != before[i].role) return false;
        return true;
    })) << "before:"
        << names(before) << "\nafter:" << names(after) << tour().shown();
}

INSTANTIATE_TEST_SUITE_P(Tour, TavixTour, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row> &info) {
                             return std::string(info.param.name);
                         });

// ---- the program in use -----------------------------------------------------

namespace {

// Asks the PDF reader over its link, as the main program does; the reply.
std::string askReader(int32_t id, const std::string &data, int *status) {
    std::string bytes;
    *status = -99;
    MsgRemotePort *port = MsgPort_OpenRemoteWithin(kPDFLinkReaderPortName, 1);
    if (port == nullptr) return bytes;
    void *block = nullptr;
    size_t nBytes = 0;
    *status =
        MsgPort_Send(port, id, data.data(), data.size(), 5, 15, "tour.reply", &block, &nBytes);
    if (block != nullptr) bytes.assign(static_cast<char *>(block), nBytes);
    free(block);
    MsgPort_CloseRemote(&port);
    return bytes;
}

// The whole text the reader shows now; empty while it has none.
std::string readerText() {
    int status = 0;
    const std::string limits = askReader(ZRBN_MSG_GET_DOC_LIMITS, "", &status);
    PDFLinkRange range{};
    if (status != kMsgPortSuccess || !PDFLink_GetRange(limits.data(), limits.size(), &range) ||
        range.location < 0 || range.length <= 0)
        return std::string();
    unsigned char block[kPDFLinkRangeBytes];
    PDFLink_PutRange(range.location, range.length, block);
    return askReader(ZRBN_MSG_GET_DOC_TEXT, std::string((char *)block, sizeof block), &status);
}

}  // namespace

class TavixTourUse : public TourTest {
protected:
    // Quits the PDF reader as the system asks it to (its Quit command does
    // the same) and waits until it is gone.
    void quitReader(pid_t reader) {
        kill(reader, SIGTERM);
        EXPECT_TRUE(tour().waitFor([&]() { return kill(reader, 0) != 0; }, 30.0))
            << "the reader does not quit";
    }
};

// Open PDF starts the reader; its open panel takes a two-page document,
// whose text the reader then gives for reading aloud, both pages of it.
TEST_F(TavixTourUse, PdfReaderShowsBothPagesOfADocument) {
    const std::string document = tour().folder() + "/two-pages.pdf";
    ASSERT_TRUE(
        TestWriteFile(document, twoPagePdf("Rivers carry water", "Mountains touch clouds")));
    ASSERT_NO_FATAL_FAILURE(openOptionsMenu());
    ASSERT_NO_FATAL_FAILURE(chooseItem(text("Menu_OpenPDF")));
    pid_t reader = -1;
    ASSERT_TRUE(tour().waitFor(
        [&]() { return (reader = Tour::programPid(tourPrograms().pdfViewer)) > 0; }, 60.0))
        << "the reader did not start" << tour().shown();
    ReaderGuard guard{&tour(), reader};
    ASSERT_TRUE(tour().waitFor(
        [&]() {
            for (const DeskAccessible &w : DeskWindows(reader))
                if (w.name.compare(0, 9, "Tavix PDF") == 0) return true;
            return false;
        },
        60.0))
        << DeskDescribeApplication(reader);
    // Open PDF again: the running reader shows its open panel, where the
    // user gives the document.
    ASSERT_NO_FATAL_FAILURE(openOptionsMenu());
    ASSERT_NO_FATAL_FAILURE(chooseItem(text("Menu_OpenPDF")));
    {
        // The panel's own field and button (the reader's window has a text
        // field too). The reader's engine may keep it busy for a while.
        DeskWindowScope scope("Open");
        ASSERT_TRUE(tour().waitFor(
            [&]() { return DeskSetTextOf(reader, "File name:", "text", document); }, 60.0))
            << "no open panel with a file name field; the reader shows:\n"
            << describeWindows(reader) << DeskDescribeApplication(reader);
        ASSERT_TRUE(tour().waitFor([&]() { return DeskPressNamed(reader, "Open"); }))
            << DeskDescribeApplication(reader);
    }
    std::string shown;
    EXPECT_TRUE(tour().waitFor(
        [&]() {
            shown = readerText();
            return shown.find("Rivers carry water") != std::string::npos &&
                   shown.find("Mountains touch clouds") != std::string::npos;
        },
        60.0))
        << "the reader gives: \"" << shown << "\"\n"
        << describeWindows(reader) << DeskDescribeApplication(reader);
    ASSERT_NO_FATAL_FAILURE(quitReader(reader));
}

// The wizard turned phonetic prediction on: a spelling by sound ("fone")
// typed in the editor is offered the word it sounds like.
TEST_F(TavixTourUse, PhonicsOffersPhoneForFone) {
    DeskChain &chain = tour().chain();
    const size_t after = chain.traceLines().size();
    ASSERT_TRUE(chain.editor().focus());
    ASSERT_TRUE(DeskWaitUntilFollowing(chain, after, kStepSeconds, true)) << tour().traceTail();
    const size_t mark = chain.events().size();
    ASSERT_TRUE(DeskTypeText("fone"));
    const int at = chain.waitForListWith("phone", mark, kStepSeconds);
    std::string lists;
    for (size_t i = mark; i < chain.events().size(); ++i)
        if (chain.events()[i].kind == DeskChainEvent::kList)
            lists += "[" + DeskJoined(chain.events()[i].words) + "] ";
    EXPECT_GE(at, 0) << "lists after \"fone\": " << lists << tour().traceTail();
    // The editor is left empty for the next test.
    ASSERT_TRUE(DeskPressCombo("ctrl+a") && DeskPressCombo("BackSpace"));
    EXPECT_TRUE(chain.waitForText("", 0, kStepSeconds, nullptr));
}

// Import Text, from the topic editor of My Topics: a short text on
// volcanoes gives its keywords.
TEST_F(TavixTourUse, ImportTextFindsTheKeywordsOfATopic) {
    const pid_t pid = tavix();
    DeskAccessible window;
    ASSERT_NO_FATAL_FAILURE(pressToolbar(text("Toolbar_MyTopics")));
    ASSERT_TRUE(waitForWindow(pid, text("My_Topics"), &window)) << tour().shown();
    ASSERT_TRUE(tour().waitFor([&]() { return DeskPressNamed(pid, text("Edit_Topics")); }))
        << tour().shown();
    ASSERT_TRUE(waitForWindow(pid, text("Edit_Topics"), &window)) << tour().shown();
    // A topic of its own to import into: the new user has none, so the
    // editor asks for the first one's name by itself.
    ASSERT_TRUE(waitForWindow(pid, text("add_topic"), &window)) << tour().shown();
    {
        // Its field and its OK (the editor below has an OK too). The name is
        // given as an assistive tool types it: without a window manager
        // the new dialog does not take the keyboard.
        DeskWindowScope scope(text("add_topic"));
        ASSERT_TRUE(tour().waitFor([&]() { return DeskSetTextOf(pid, "", "text", "Volcanoes"); }))
            << tour().shown();
        ASSERT_TRUE(tour().waitFor([&]() { return DeskPressNamed(pid, text("OK")); }))
            << tour().shown();
    }
    ASSERT_TRUE(tour().waitFor([&]() {
        return !DeskFindNamed(pid, text("add_topic"), "dialog", nullptr);
    })) << "the name is not taken"
        << tour().shown();
    ASSERT_TRUE(tour().waitFor([&]() { return DeskPressNamed(pid, text("Import")); }))
        << tour().shown();
    ASSERT_TRUE(waitForWindow(pid, text("ImportText"), &window)) << tour().shown();
    const std::string article =
        "A volcano is an opening in the crust of the earth. When a volcano erupts, hot lava and "
        "ash flow out of the volcano. Magma rises from deep below the volcano, and the lava "
        "cools into new rock. An eruption of a volcano can bury towns in ash and lava.";
    {
        DeskWindowScope scope(text("ImportText"));
        ASSERT_TRUE(tour().waitFor([&]() { return DeskSetTextOf(pid, "", "text", article); }))
            << tour().shown();
        ASSERT_TRUE(tour().waitFor([&]() { return DeskPressNamed(pid, text("OK")); }))
            << tour().shown();
    }
    // The word dialog lists the keywords.
    std::string shown;
    EXPECT_TRUE(tour().waitFor([&]() {
        shown = DeskReadTexts(pid);
        return shown.find("\nlava\n") != std::string::npos &&
               shown.find("\nmagma\n") != std::string::npos &&
               shown.find("\neruption\n") != std::string::npos;
    })) << "the import shows:\n"
        << shown << tour().traceTail();
    // Cancelled all the way back: the word dialog, the text dialog, the
    // editor, My Topics.
    for (int i = 0; i < 3; ++i) {
        const size_t windows = DeskWindows(pid).size();
        ASSERT_TRUE(tour().waitFor([&]() { return DeskPressNamed(pid, text("Cancel")); }))
            << tour().shown();
        tour().waitFor([&]() { return DeskWindows(pid).size() < windows; });
    }
    ASSERT_NO_FATAL_FAILURE(pressToolbar(text("Toolbar_MyTopics")));
    EXPECT_TRUE(tour().waitFor([&]() { return DeskWindows(pid).size() == 1; })) << tour().shown();
}

// Exam Mode puts the lock in force, and it cannot be lifted from the
// program: this suite runs after the table (a value-parameterized suite,
// instantiated after it). With both boxes unticked, the options button
// is off at once, the main menu's File and Options
// menus are disabled and the toolbar carries the lock's stripe.
class TavixTourExam : public TavixTourUse, public testing::WithParamInterface<int> {};

TEST_P(TavixTourExam, LocksTheOptionsAndTheMenus) {
    const pid_t pid = tavix();
    DeskAccessible toolbar;
    ASSERT_TRUE(tour().waitFor([&]() { return findToolbar(&toolbar); })) << tour().shown();
    const int heightBefore = toolbar.height;

    ASSERT_NO_FATAL_FAILURE(openOptionsMenu());
    ASSERT_NO_FATAL_FAILURE(chooseItem(text("Menu_LockMode")));
    DeskAccessible window;
    ASSERT_TRUE(waitForWindow(pid, text("Exam_mode"), &window)) << tour().shown();
    for (const char *key : {"Exam_usage_examples", "Exam_single_words"}) {
        DeskAccessible box;
        ASSERT_TRUE(tour().waitFor([&]() { return DeskFindNamed(pid, text(key), "", &box); }))
            << tour().shown();
        if (box.checked) ASSERT_TRUE(DeskActOnNamed(pid, text(key), ""));
    }
    ASSERT_TRUE(tour().waitFor([&]() { return DeskSetTextOf(pid, "", "text", "1"); }))
        << tour().shown();
    ASSERT_TRUE(tour().waitFor([&]() { return DeskPressNamed(pid, text("OK")); }))
        << tour().shown();
    ASSERT_TRUE(tour().waitFor([&]() {
        return !DeskFindNamed(pid, text("Exam_mode"), "", nullptr);
    })) << tour().shown();
    EXPECT_TRUE(examMarkerExists());

    // The options button is off at once, and opens no menu.
    DeskAccessible options;
    EXPECT_TRUE(tour().waitFor([&]() {
        return DeskFindNamed(pid, text("Toolbar_Options"), kToolbarRole, &options) &&
               !options.enabled;
    })) << "the options button stays usable"
        << tour().shown();
    ASSERT_NO_FATAL_FAILURE(pressToolbar(text("Toolbar_Options")));
    EXPECT_FALSE(tour().waitFor([]() { return !DeskPopupWindows().empty(); }, 1.0))
        << "the options menu opened";

    // The main menu's File and Options are disabled: the keys walk past
    // them (twice round the four menus).
    ASSERT_NO_FATAL_FAILURE(openMainMenu());
    const size_t mark = DeskFocusedNames().size();
    for (int i = 0; i < 8; ++i) {
        const size_t seen = DeskFocusedNames().size();
        ASSERT_TRUE(DeskPressCombo("Down"));
        tour().waitFor([&]() { return DeskFocusedNames().size() > seen; }, 1.0);
    }
    const std::vector<std::string> walked(DeskFocusedNames().begin() + mark,
                                          DeskFocusedNames().end());
    EXPECT_NE(std::find(walked.begin(), walked.end(), text("Menu_App")), walked.end())
        << DeskJoined(walked);
    for (const char *key : {"Menu_File", "Menu_Options"})
        EXPECT_EQ(std::find(walked.begin(), walked.end(), text(key)), walked.end())
            << text(key) << " can be chosen: " << DeskJoined(walked);
    ASSERT_TRUE(DeskPressCombo("Escape"));

    // The stripe on the toolbar.
    EXPECT_TRUE(tour().waitFor([&]() {
        return findToolbar(&toolbar) && toolbar.height > heightBefore;
    })) << "the toolbar stays "
        << heightBefore << " high";
}

INSTANTIATE_TEST_SUITE_P(AfterTheTable, TavixTourExam, testing::Values(0),
                         [](const testing::TestParamInfo<int> &) { return std::string("Last"); });
