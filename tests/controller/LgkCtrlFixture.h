// Test support for the logic controller's tests: the controller started
// over fakes of everything it drives on the desktop, with the small
// vocabulary of tests/store/TVXDictManFixture.h loaded so that settings can
// be stored.
//
// - Time: the run loop's clock is the fixture's millisecond counter (nowMs);
//   tick(n) advances it by 100 ms and runs LgkCtrl_MainTimerTick n times,
//   as the platform agent's 0.1 s timer would.
// - Navigators: the factory (TNF_SetFactoryOverride) builds a TestNav over
//   navDocument with the caret at navCaret, or nothing when navAvailable is
//   false; navCreated counts the builds.
// - Host calls: text sending records every string in sent; the caret is
//   caretX/caretY (caretOk 0: unreadable); the focus is a password field or
//   read-only document when focusPassword / focusReadOnly are set.
// - The prediction list's panels are a recorder (panel), no display.
// The controller's state block is reset after each test.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "controller/LgkCtrl.h"
#include "controller/LgkCtrlInt.h"
#include "controller/lockmode/KXR.h"
#include "host/TNF.h"
#include "platform/RunLoop.h"
#include "prediction/ConMan.h"
#include "tests/host/navigator/FakeTextNavigator.h"
#include "tests/store/TVXDictManFixture.h"
#include "ui/logic/PredViewOps.h"
#include "ui/logic/PredWordList.h"

// A fake navigator whose linearity and writability tests can switch.
class TestNav : public FakeTextNavigator {
public:
    explicit TestNav(const std::u16string &document) : FakeTextNavigator(document) {}
    ~TestNav() override { ++deleted; }
    int IsLiner() override { return liner; }
    int IsWritable() override { return writable; }
    int Close() override {
        ++closed;
        return FakeTextNavigator::Close();
    }
    int SetHighlightRange(int start, int end) override {
        if (beforeSelect) beforeSelect();
        return FakeTextNavigator::SetHighlightRange(start, end);
    }
    int GetDocumentLimits(int *start, int *end) override {
        if (whileReading) whileReading();
        return FakeTextNavigator::GetDocumentLimits(start, end);
    }
    int liner = 1;
    int writable = 1;
    std::function<void()> beforeSelect;  // called as the host's selection is set
    std::function<void()> whileReading;  // called as a read of the host's text begins
    static inline int deleted = 0;       // navigators deleted since the test began
    static inline int closed = 0;        // Close calls since the test began
};

// What the fake panels of the prediction list saw.
struct LgkPanelRecord {
    int inited = 0, titled = 1, visible = 0;
    int caretMoves = 0, caretX = -1, caretY = -1;
    int moveToX = -1, moveToY = -1;
    std::u16string fontFace;
    int fontSize = 0, fontBold = -1, fontItalic = -1;
};

class LgkCtrlFixture : public TVXDictManFixture {
protected:
    // ---- What the fakes answer and record (reset before each test) ----
    static inline unsigned long long nowMs = 0;
    static inline std::u16string navDocument;
    static inline int navCaret = 0;
    static inline bool navAvailable = true;
    static inline int navCreated = 0;
    static inline TestNav *lastNav = nullptr;
    // Runs while the factory makes a navigator (a navigator that asks its
    // host while it is made runs the loop, and so the tick, meanwhile).
    static inline std::function<void()> whileMaking;
    static inline std::vector<std::u16string> sent;
    // The correction arms last given to the input method (-1: never).
    static inline int armHold = -1, armDrop = -1;
    // Times the input method was told to let its held keys go, and the
    // context word the program held each time.
    static inline std::vector<std::u16string> releases;
    // Whether key messages wait, as the host calls answer.
    static inline int keysPending = 0;
    static inline int caretOk = 1, caretX = 100, caretY = 200;
    static inline int caretReads = 0;  // calls of the host's caret read
    static inline int focusPassword = 0, focusReadOnly = 0;
    static inline LgkPanelRecord panel;

    void SetUp() override {
        TVXDictManFixture::SetUp();
        if (HasFatalFailure()) return;
        nowMs = 1000000;
        navDocument = u"";
        navCaret = 0;
        navAvailable = true;
        navCreated = 0;
        lastNav = nullptr;
        whileMaking = nullptr;
        TestNav::deleted = 0;
        TestNav::closed = 0;
        sent.clear();
        caretOk = 1, caretX = 100, caretY = 200;
        caretReads = 0;
        focusPassword = 0, focusReadOnly = 0;
        panel = LgkPanelRecord();
        // Whole sixtieths of a second map back to exact milliseconds; the
        // small offset keeps the conversion from rounding one tick down.
        RunLoop_SetClock([] { return (double)nowMs / 1000.0 + 1e-7; });
        TNF_SetFactoryOverride(makeNav);
        LgkCtrlHostCalls host = {};
        host.sendInit = [] { return 1; };
        host.sendString = [](const unsigned short *text) {
            std::u16string s;
            for (; text && *text; ++text) s.push_back((char16_t)*text);
            sent.push_back(s);
            return 1;
        };
        host.getCaretPos = [](int *x, int *y, int *height) {
            ++caretReads;
            if (!caretOk) return 0;
            *x = caretX, *y = caretY, *height = 20;
            return 1;
        };
        host.isFocusPassword = [] { return focusPassword; };
        host.isFocusReadOnly = [] { return focusReadOnly; };
        host.setCorrectionArms = [](int hold, int drop) {
            armHold = hold, armDrop = drop;
            return 1;
        };
        armHold = armDrop = -1;
        releases.clear();
        keysPending = 0;
        host.keysPending = [] { return keysPending; };
        host.releaseHeldKeys = [] {
            unsigned short word[64] = {0};
            ConMan_GetContext(word);
            std::u16string s;
            for (const unsigned short *u = word; *u; ++u) s.push_back((char16_t)*u);
            releases.push_back(s);
            return 1;
        };
        LgkCtrl_SetHostCalls(&host);
        PredViewOps ops = panelOps();
        ASSERT_TRUE(PWL_SetViewOps(&ops));
        ASSERT_EQ(1, LgkCtrl_Init());
    }

    void TearDown() override {
        LgkCtrl_Deinit();
        LgkCtrl_State() = LgkCtrlState();
        PWL_SetViewOps(nullptr);
        LgkCtrl_SetHostCalls(nullptr);
        TNF_SetFactoryOverride(nullptr);
        RunLoop_SetClock(nullptr);
        KXR_BeginEditing();
        KXR_ClearAll();
        KXR_EndEditing();
        KXR_SetLocked(0);
        TVXDictManFixture::TearDown();
    }

    // Advances the clock by 100 ms and runs the tick, n times.
    static void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            nowMs += 100;
            LgkCtrl_MainTimerTick();
        }
    }

    // Types text into the typing context as the keystrokes would.
    static void typeIntoContext(const std::u16string &text) {
        for (char16_t ch : text) ConMan_NewCharacter((unsigned short)ch);
    }
    // The partial word before the caret in the typing context.
    static std::u16string contextWord() {
        unsigned short word[64] = {0};
        ConMan_GetContext(word);
        std::u16string s;
        for (int i = 0; word[i]; ++i) s.push_back((char16_t)word[i]);
        return s;
    }

    // Makes a navigator over navDocument the current one, as the tick's
    // set-up would.
    static TestNav *installNav() {
        EXPECT_EQ(1, InitializeTextNavigator());
        return lastNav;
    }

private:
    static CTextNavigatorW *makeNav() {
        if (!navAvailable) return nullptr;
        ++navCreated;
        lastNav = new TestNav(navDocument);
        lastNav->selStart = lastNav->selEnd = navCaret;
        TestNav *made = lastNav;
        if (whileMaking) whileMaking();
        return made;
    }

    static PredViewOps panelOps() {
        PredViewOps ops{};
        ops.init = [](const unsigned short *, int, int, int) { return panel.inited = 1; };
        ops.deinit = [] { panel.inited = 0; };
        ops.isInitialized = [] { return panel.inited; };
        ops.setFont = [](const unsigned short *face, int size, int bold, int italic) {
            panel.fontFace.clear();
            for (; face && *face; ++face) panel.fontFace.push_back((char16_t)*face);
            panel.fontSize = size, panel.fontBold = bold, panel.fontItalic = italic;
            return 1;
        };
        ops.getAverageCharSize = [](int *w, int *h) {
            if (w) *w = 8;
            if (h) *h = 20;
            return 1;
        };
        ops.getTextSize = [](const unsigned short *text, int *w, int *h) {
            int n = 0;
            while (text && text[n]) n++;
            if (w) *w = 8 * n;
            if (h) *h = 20;
            return 1;
        };
        ops.setTitled = [](int on) {
            panel.titled = on;
            return 1;
        };
        ops.isTitled = [] { return panel.titled; };
        ops.updateDisplay = [] { return 1; };
        ops.subListUpdateDisplay = [] { return 1; };
        ops.show = [] { return panel.visible = 1; };
        ops.hide = [] {
            panel.visible = 0;
            return 1;
        };
        ops.isVisible = [] { return panel.visible; };
        ops.showExpl = [] { return 1; };
        ops.hideExpl = [] { return 1; };
        ops.isExplVisible = [] { return 0; };
        ops.hiliteExplRange = [](int, int) { return 0; };
        ops.subListShow = [] { return 1; };
        ops.subListHide = [] { return 1; };
        ops.isSubListVisible = [] { return 0; };
        ops.moveTo = [](int x, int y) {
            panel.moveToX = x, panel.moveToY = y;
            return 1;
        };
        ops.moveToCaret = [](int x, int y) {
            if (panel.titled) return 0;
            ++panel.caretMoves;
            panel.caretX = x, panel.caretY = y;
            return 1;
        };
        ops.getRect = [](int *x, int *y, int *w, int *h) {
            if (x) *x = 100;
            if (y) *y = 200;
            if (w) *w = 10;
            if (h) *h = 10;
            return 1;
        };
        ops.vscreenToLocal = [](int x, int y, int *lx, int *ly) {
            *lx = x - 100, *ly = y - 200;
            return 1;
        };
        ops.subListVScreenToLocal = [](int x, int y, int *lx, int *ly) {
            *lx = x, *ly = y;
            return 1;
        };
        return ops;
    }
};
