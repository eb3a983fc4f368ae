// Tests of the navigator factory without a desktop: the choice for each
// kind of host and focus, the hot-key tap as the front process changes,
// the refresh-page request and the navigators that need no focused
// element. The desktop's answers come from
// the factory's focus seam; the hot-key tap is a fake behind the server's
// hooks.
#include "host/TNF.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/LocStr.h"
#include "host/IMSvr.h"
#include "host/TSMNavigator.h"
#include "platform/PlatFront.h"
#include "platform/RunLoop.h"
#include "tests/host/navigator/FakeTextNavigator.h"
#include "tests/support/TestText.h"

namespace {

// ---- the choice ---------------------------------------------------------------------

// A focus with a name and the flags that matter for one case.
struct FocusCase {
    const char *label;
    const char *name;  // null: the name could not be read
    int accessibility, hasElement, mutableText, wacIdentifier, inWebArea, mutableDescendant,
        readOnly;
    TNFNavigatorKind kind;
    TNFHotKeyTap tap;
    int refreshPage;
    int enableAccessibility;
};

TNFFocus focusOf(const FocusCase &c, int pid = 4242) {
    TNFFocus focus = {};
    focus.pid = pid;
    if (c.name != nullptr) {
        focus.nameRead = 1;
        strncpy(focus.name, c.name, kTNFMaxNameBytes);
    }
    focus.accessibility = c.accessibility;
    focus.hasElement = c.hasElement;
    focus.mutableText = c.mutableText;
    focus.wacIdentifier = c.wacIdentifier;
    focus.inWebArea = c.inWebArea;
    focus.mutableDescendant = c.mutableDescendant;
    focus.focusReadOnly = c.readOnly;
    return focus;
}

// Names as the table spells them, and Linux applications it does not name.
const FocusCase kChoices[] = {
    // label                      name                  ax el mu wac web desc ro
    {"trace window", "ZETTREL", 1, 1, 1, 0, 0, 0, 0, kTNFNoNavigator, kTNFTapUntouched, 0, 0},
    {"own name", "Tavix", 1, 1, 1, 0, 0, 0, 0, kTNFNoNavigator, kTNFTapUntouched, 0, 0},
    {"chrome office editor", "Google Chrome", 1, 1, 1, 1, 0, 0, 0, kTNFBACText, kTNFTapPause, 0, 1},
    {"safari office editor", "Safari", 1, 1, 1, 1, 0, 0, 0, kTNFWACText, kTNFTapPause, 0, 0},
    {"chrome plain field", "Google Chrome", 1, 1, 1, 0, 0, 0, 0, kTNFAxText, kTNFTapPause, 0, 1},
    {"safari plain field", "Safari", 1, 1, 1, 0, 0, 0, 0, kTNFAxText, kTNFTapPause, 0, 0},
    {"prefix elsewhere", "Microsoft Word", 1, 1, 1, 1, 0, 0, 0, kTNFAxText, kTNFTapNeeded, 0, 0},
    {"safari read-only page", "Safari", 1, 1, 0, 0, 1, 0, 1, kTNFWebPage, kTNFTapNeeded, 0, 0},
    {"chrome page with a field", "Google Chrome", 1, 1, 0, 0, 1, 1, 1, kTNFBACChild, kTNFTapPause,
     0, 1},
    {"chrome page without text", "Google Chrome", 1, 1, 0, 0, 1, 0, 1, kTNFNoNavigator,
     kTNFTapPause, 1, 1},
    {"chromium page (default)", "Chromium", 1, 1, 0, 0, 1, 0, 1, kTNFWebPage, kTNFTapPause, 0, 1},
    {"chromium field (default)", "Chromium", 1, 1, 1, 0, 0, 0, 0, kTNFAxText, kTNFTapPause, 0, 1},
    {"gtk editor field", "GtkEditor", 1, 1, 1, 0, 0, 0, 0, kTNFAxText, kTNFTapPause, 0, 0},
    {"unknown, no editable focus", "gedit", 1, 1, 0, 0, 0, 0, 1, kTNFNoNavigator, kTNFTapPause, 0,
     0},
    {"unknown, no element", "gedit", 1, 0, 0, 0, 0, 0, 1, kTNFNoNavigator, kTNFTapPause, 0, 0},
    {"no accessibility", "gedit", 0, 1, 1, 0, 0, 0, 0, kTNFNoNavigator, kTNFTapPause, 0, 0},
    {"pdf reader", "TavixPDFViewer", 1, 1, 0, 0, 1, 0, 1, kTNFPDFViewer, kTNFTapNeeded, 0, 0},
    {"firefox by name", "firefox-bin", 1, 0, 0, 0, 0, 0, 1, kTNFInputMethod, kTNFTapPause, 0, 0},
    {"firefox page", "firefox-bin", 1, 1, 0, 0, 1, 0, 1, kTNFInputMethod, kTNFTapPause, 0, 0},
    {"entourage", "Microsoft Entourage", 0, 0, 0, 0, 0, 0, 1, kTNFInputMethod, kTNFTapPause, 0, 0},
    {"excel cell", "Microsoft Excel", 1, 1, 0, 0, 0, 0, 1, kTNFNoNavigator, kTNFTapNeeded, 0, 0},
    {"outlook", "Microsoft Outlook", 1, 1, 1, 0, 0, 0, 0, kTNFAxText, kTNFTapNeeded, 0, 0},
    {"powerpoint", "Microsoft PowerPoint", 1, 0, 0, 0, 0, 0, 1, kTNFNoNavigator, kTNFTapNeeded, 0,
     0},
    {"safari editable field", "Safari", 1, 1, 1, 0, 0, 0, 0, kTNFAxText, kTNFTapPause, 0, 0},
    {"names are case-sensitive", "safari", 1, 1, 0, 0, 1, 0, 1, kTNFWebPage, kTNFTapPause, 0, 0},
    {"name not read", nullptr, 1, 1, 1, 0, 0, 0, 0, kTNFNoNavigator, kTNFTapPause, 0, 0},
};

TEST(TNF, ChoiceByHostAndFocus) {
    for (const FocusCase &c : kChoices) {
        SCOPED_TRACE(c.label);
        TNFFocus focus = focusOf(c);
        TNFChoice choice;
        TNF_Choose(&focus, &choice);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.tap, c.tap);
        EXPECT_EQ(choice.refreshPage, c.refreshPage);
        EXPECT_EQ(choice.enableAccessibility, c.enableAccessibility);
    }
    // This program in front, whatever else is true: nothing, tap paused.
    TNFFocus self = focusOf(kChoices[2]);
    self.selfInFront = 1;
    TNFChoice choice;
    TNF_Choose(&self, &choice);
    EXPECT_EQ(choice.kind, kTNFNoNavigator);
    EXPECT_EQ(choice.tap, kTNFTapPause);
}

// ---- the creation without a desktop --------------------------------------------------

// The hot-key tap behind the server's hooks, as the real one behaves: it
// is installed inactive and reports paused without a tap.
struct FakeTap {
    bool installed = false;
    bool active = false;
    bool failInstall = false;
    int installs = 0;
    int uninstalls = 0;
};
FakeTap gTap;

int tapInit(IMSvrHotKeyTapFn, void *) {
    if (gTap.installed || gTap.failInstall) return 0;
    gTap.installed = true;
    gTap.active = false;
    ++gTap.installs;
    return 1;
}
void tapDeinit() {
    if (gTap.installed) ++gTap.uninstalls;
    gTap = FakeTap{false, false, gTap.failInstall, gTap.installs, gTap.uninstalls};
}
int tapIsInitialized() { return gTap.installed; }
int tapIsPaused() { return !gTap.active; }
void tapPause() { gTap.active = false; }
void tapResume() { gTap.active = gTap.installed; }

TNFFocus gFocus;
int readFocus(TNFFocus *focus) {
    *focus = gFocus;
    return 1;
}

std::vector<std::u16string> gAlerts;
void recordAlert(const unsigned short *text) { gAlerts.push_back(TestText(text)); }

int gDestroyed = 0;
bool gPDFInitFails = false;
struct CountedNavigator : FakeTextNavigator {
    CountedNavigator() : FakeTextNavigator(u"Some text. More") { failInit = gPDFInitFails; }
    ~CountedNavigator() override { ++gDestroyed; }
};
CTextNavigatorW *newPDFNavigator() { return new CountedNavigator(); }

double gClock = 1000.0;
double fakeClock() { return gClock; }

class TNFCreate : public testing::Test {
protected:
    void SetUp() override {
        gTap = FakeTap{};
        gFocus = TNFFocus{};
        gAlerts.clear();
        gDestroyed = 0;
        gPDFInitFails = false;
        IMSvrHooks hooks = {};
        hooks.hotKeyTapInit = tapInit;
        hooks.hotKeyTapDeinit = tapDeinit;
        hooks.hotKeyTapIsInitialized = tapIsInitialized;
        hooks.hotKeyTapIsPaused = tapIsPaused;
        hooks.hotKeyTapPause = tapPause;
        hooks.hotKeyTapResume = tapResume;
        IMSvr_SetHooks(&hooks);
        TNFLink link = {};
        link.newPDFViewerNavigator = newPDFNavigator;
        link.alertOk = recordAlert;
        TNF_SetLink(&link);
        TNF_SetFocusReader(readFocus);
        gClock = 1000.0;
        RunLoop_SetClock(fakeClock);
        TNF_Init();
    }
    void TearDown() override {
        TNF_Deinit();
        TNF_SetFocusReader(nullptr);
        TNF_SetLink(nullptr);
        IMSvr_SetHooks(nullptr);
        RunLoop_SetClock(nullptr);
    }

    static void front(const char *name, int pid, int readOnly = 0) {
        gFocus = TNFFocus{};
        gFocus.pid = pid;
        if (name != nullptr) {
            gFocus.nameRead = 1;
            strncpy(gFocus.name, name, kTNFMaxNameBytes);
        }
        gFocus.selfInFront = pid == getpid();
        gFocus.focusReadOnly = readOnly;
    }

    // Moves the loop clock and serves what is due.
    static void advance(double seconds) {
        gClock += seconds;
        RunLoop_RunInMode(RunLoop_Main(), nullptr, 0, false);
    }
};

// The tap follows the host: installed for a host that needs it, resumed
// without reinstalling on the return to the same process, installed anew
// for another process, paused elsewhere, untouched for the trace window.
TEST_F(TNFCreate, HotKeyTapFollowsTheHost) {
    struct Step {
        const char *label;
        const char *name;
        int pid;
        int readOnly;
        bool installed, active;
        int installs, uninstalls;
    } const steps[] = {
        {"word", "Microsoft Word", 100, 0, true, true, 1, 0},
        {"an unnamed editor", "gedit", 300, 0, true, false, 1, 0},
        {"back to the same word", "Microsoft Word", 100, 0, true, true, 1, 0},
        {"trace window leaves it", "ZETTREL", 500, 0, true, true, 1, 0},
        {"this program pauses it", "Tavix", getpid(), 0, true, false, 1, 0},
        {"excel: another process", "Microsoft Excel", 200, 0, true, true, 2, 1},
        {"name not read", nullptr, 600, 0, true, false, 2, 1},
        {"safari page, read-only", "Safari", 400, 1, true, true, 3, 2},
        {"safari field, editable", "Safari", 400, 0, true, false, 3, 2},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.label);
        front(s.name, s.pid, s.readOnly);
        CTextNavigatorW *navigator = TNF_CreateTextNavigatorForCurrentFocus();
        TNF_DisposeTextNavigator(navigator);
        EXPECT_EQ(gTap.installed, s.installed);
        EXPECT_EQ(gTap.active, s.active);
        EXPECT_EQ(gTap.installs, s.installs);
        EXPECT_EQ(gTap.uninstalls, s.uninstalls);
    }
}

// A failed installation leaves the tap uninstalled, and the next creation
// for the same host tries again instead of waiting for a tap that is gone.
TEST_F(TNFCreate, FailedTapInstallIsRetried) {
    front("Microsoft Word", 100);
    TNF_CreateTextNavigatorForCurrentFocus();
    ASSERT_TRUE(gTap.installed);
    gTap.failInstall = true;
    front("Microsoft Excel", 200);
    TNF_CreateTextNavigatorForCurrentFocus();
    EXPECT_FALSE(gTap.installed);
    EXPECT_EQ(gTap.uninstalls, 1);

    gTap.failInstall = false;
    front("Microsoft Word", 100);
    TNF_CreateTextNavigatorForCurrentFocus();
    EXPECT_TRUE(gTap.installed);
    EXPECT_TRUE(gTap.active);
    EXPECT_EQ(gTap.installs, 2);

    // Without the front process's id nothing can be compared: no change.
    front("Microsoft Excel", 0);
    TNF_CreateTextNavigatorForCurrentFocus();
    EXPECT_EQ(gTap.installs, 2);
    EXPECT_TRUE(gTap.active);
}

// The navigators that need no focused element are built, initialised and
// given the factory's delimiters; one whose Init fails is deleted.
TEST_F(TNFCreate, NavigatorsWithoutAnElement) {
    front("firefox-bin", 700);
    CTextNavigatorW *navigator = TNF_CreateTextNavigatorForCurrentFocus();
    ASSERT_NE(navigator, nullptr);
    EXPECT_NE(dynamic_cast<CTSMNavigatorW *>(navigator), nullptr);
    TNF_DisposeTextNavigator(navigator);

    front("TavixPDFViewer", 701);
    navigator = TNF_CreateTextNavigatorForCurrentFocus();
    CountedNavigator *pdf = dynamic_cast<CountedNavigator *>(navigator);
    ASSERT_NE(pdf, nullptr);
    for (unsigned short ch : u".!?\r\n") EXPECT_TRUE(ch == 0 || pdf->IsDelimiter(1, ch)) << ch;
    for (unsigned short ch : u" ,.!-\r\n") EXPECT_TRUE(ch == 0 || pdf->IsDelimiter(0, ch)) << ch;
    EXPECT_FALSE(pdf->IsDelimiter(1, ','));
    EXPECT_TRUE(gTap.active);  // the reader needs the tap
    TNF_DisposeTextNavigator(navigator);
    EXPECT_EQ(gDestroyed, 1);
    TNF_DisposeTextNavigator(nullptr);

    gPDFInitFails = true;
    EXPECT_EQ(TNF_CreateTextNavigatorForCurrentFocus(), nullptr);
    EXPECT_EQ(gDestroyed, 2);

    // Without the reader's link entry there is none.
    TNF_SetLink(nullptr);
    EXPECT_EQ(TNF_CreateTextNavigatorForCurrentFocus(), nullptr);
}

// A Chrome page without reachable text: the first keystroke within 60 s
// of the start brings the request up 0.5 s later, once per run.
TEST_F(TNFCreate, RefreshRequestOncePerRun) {
    setenv("TAVIX_RESOURCES", SHIPPED_RESOURCES, 1);
    setenv("LANGUAGE", "en", 1);
    LocStr_Reset();
    TNF_NewKeyStroke();  // nothing is due yet
    advance(1.0);
    EXPECT_TRUE(gAlerts.empty());

    front("Google Chrome", 800);
    gFocus.accessibility = gFocus.hasElement = gFocus.inWebArea = 1;
    EXPECT_EQ(TNF_CreateTextNavigatorForCurrentFocus(), nullptr);
    TNF_NewKeyStroke();
    TNF_NewKeyStroke();
    advance(0.4);
    EXPECT_TRUE(gAlerts.empty());
    advance(0.2);
    ASSERT_EQ(gAlerts.size(), 1u);
    EXPECT_EQ(gAlerts[0], std::u16string(u"Please refresh the page to activate word prediction."));

    TNF_CreateTextNavigatorForCurrentFocus();
    TNF_NewKeyStroke();
    advance(1.0);
    EXPECT_EQ(gAlerts.size(), 1u);

    // A page with a field clears the condition: no request from it.
    TNF_Init();
    gFocus.mutableDescendant = 1;
    TNF_CreateTextNavigatorForCurrentFocus();
    TNF_NewKeyStroke();
    advance(1.0);
    EXPECT_EQ(gAlerts.size(), 1u);
    unsetenv("TAVIX_RESOURCES");
    LocStr_Reset();
}

// After 60 s the request is never shown; without a string table the
// built-in text is shown, never the bare key.
TEST_F(TNFCreate, RefreshRequestTimeWindowAndFallbackText) {
    front("Google Chrome", 800);
    gFocus.accessibility = gFocus.hasElement = gFocus.inWebArea = 1;
    advance(60.0);
    TNF_CreateTextNavigatorForCurrentFocus();
    TNF_NewKeyStroke();
    advance(1.0);
    EXPECT_TRUE(gAlerts.empty());

    setenv("TAVIX_RESOURCES", "/nonexistent", 1);
    LocStr_Reset();
    TNF_Init();
    advance(59.0);
    TNF_CreateTextNavigatorForCurrentFocus();
    TNF_NewKeyStroke();
    advance(0.5);
    ASSERT_EQ(gAlerts.size(), 1u);
    EXPECT_EQ(gAlerts[0], std::u16string(u"Please refresh page to activate word prediction."));
    unsetenv("TAVIX_RESOURCES");
    LocStr_Reset();
}

// The override replaces the whole creation; dispose closes and deletes.
TEST_F(TNFCreate, OverrideAndDispose) {
    TNF_SetFactoryOverride(newPDFNavigator);
    front("Microsoft Word", 100);
    CTextNavigatorW *navigator = TNF_CreateTextNavigatorForCurrentFocus();
    TNF_SetFactoryOverride(nullptr);
    CountedNavigator *fake = dynamic_cast<CountedNavigator *>(navigator);
    ASSERT_NE(fake, nullptr);
    EXPECT_FALSE(gTap.installed);  // nothing else ran
    TNF_DisposeTextNavigator(navigator);
    EXPECT_EQ(gDestroyed, 1);
}

// ---- the front application's name -----------------------------------------------------

const char *gFrontName = "";
int gFrontPid = 0;
int frontApplication(int *pid, char *name, size_t nBytes) {
    if (gFrontPid == 0) return 0;
    if (pid != nullptr) *pid = gFrontPid;
    if (name != nullptr) snprintf(name, nBytes, "%s", gFrontName);
    return 1;
}
int gFocusAsks = 0;
void *copyFocused() {
    ++gFocusAsks;
    return nullptr;
}

// The name in UTF-16, cut to the buffer; this program in front gives
// nothing through the desktop queries.
TEST(TNFFront, NameAndSelf) {
    PlatFrontProvider provider = {};
    provider.getFrontApplication = frontApplication;
    provider.copyFocusedElement = copyFocused;
    provider.isAvailable = []() { return 1; };
    provider.releaseElement = [](void *) {};
    PlatFrontProvider previous;
    PlatFront_Install(&provider, &previous);
    struct {
        const char *name;
        int pid, capacity;
        int nUnits;
        const char16_t *text;
    } const cases[] = {
        {"Caf\xC3\xA9 \xF0\x9F\x98\x80", 77, 64, 7, u"Caf\u00E9 \U0001F600"},
        {"Caf\xC3\xA9 \xF0\x9F\x98\x80", 77, 7, 5, u"Caf\u00E9 "},  // no half pair
        {"Writer", 77, 4, 3, u"Wri"},
        {"", 0, 64, 0, u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.capacity));
        gFrontName = c.name;
        gFrontPid = c.pid;
        unsigned short buffer[64];
        memset(buffer, 0xAB, sizeof buffer);
        EXPECT_EQ(TNF_GetFrontApplicationName(buffer, c.capacity), c.nUnits);
        EXPECT_EQ(TestText(buffer), std::u16string(c.text));
    }
    EXPECT_EQ(TNF_GetFrontApplicationName(nullptr, 8), 0);

    // This process in front: null, without asking for the focus; another
    // process is asked for its focus.
    gFocusAsks = 0;
    gFrontName = "Anything";
    gFrontPid = getpid();
    EXPECT_EQ(TNF_CreateTextNavigatorForCurrentFocus(), nullptr);
    EXPECT_EQ(gFocusAsks, 0);
    gFrontPid = 77;
    EXPECT_EQ(TNF_CreateTextNavigatorForCurrentFocus(), nullptr);
    EXPECT_EQ(gFocusAsks, 1);
    PlatFront_Install(&previous, nullptr);
}

}  // namespace
