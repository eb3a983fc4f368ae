// Test support for the read-mode tests: the controller of LgkCtrlFixture.h
// with the input-method server running over a private port folder (so the
// read-mode keys, the Esc key and the block-all byte land in a real shared
// table the tests read), and a fake speech the tests drive:
// - speaking records the text with the receiver the controller chose
//   (spoken) and makes speech busy until the test ends it;
// - cancelling counts (cancels) and makes speech idle; the end callback of
//   a speech it stopped is held (pendingEnds) until the test lets it
//   through (settle()); the end of a speech that completes comes from end();
// - word callbacks come from word(position);
// - hushing (from the Escape watch's thread) counts (hushes);
// - the pasteboard copy of the selection is pasteboardText (none when
//   pasteboardNone).
// Navigators come from a factory over navDocument with the selection
// [selStart, selEnd) and the linearity navLiner, whose document limits
// cannot be read when navFailLimits is set; none when navNone is set. nav
// is the last one made.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "controller/ReadManager.h"
#include "host/IMSL.h"
#include "host/IMSvr.h"
#include "host/TNF.h"
#include "host/TVXHotKeys.h"
#include "host/imlink/IMCS.h"
#include "host/imlink/IMSharedTable.h"
#include "tests/controller/LgkCtrlFixture.h"
#include "tests/host/support/FakeInputSources.h"
#include "tests/support/TestChild.h"

struct Spoken {
    std::u16string text;
    int control;
    bool operator==(const Spoken &o) const { return text == o.text && control == o.control; }
};

inline std::ostream &operator<<(std::ostream &os, const Spoken &s) {
    std::string narrow;
    for (char16_t c : s.text) narrow.push_back(c < 0x80 ? (char)c : '?');
    return os << "{\"" << narrow << "\", " << s.control << "}";
}

class ReadModeFixture : public LgkCtrlFixture {
protected:
    static inline std::vector<Spoken> spoken;
    static inline int busy = 0;
    // The front application as the desktop's events last reported it.
    static inline int reportedFront = 0;
    static inline int cancels = 0;
    static inline std::atomic<int> hushes{0};
    static inline int pendingEnds = 0;
    static inline std::u16string pasteboardText;
    static inline bool pasteboardNone = false;
    static inline int pasteboardAsked = 0;
    static inline int selStart = 0, selEnd = 0;
    static inline int navLiner = 1;
    static inline bool navNone = false;
    static inline bool navFailLimits = false;
    static inline TestNav *nav = nullptr;
    // Set: a cancel of a busy speech reports its end at once, from within
    // the cancel, as some engines do; else the end waits for settle().
    static inline bool endInCancel = false;
    // Called as a navigator of the test sets the host's selection.
    static inline std::function<void()> onSelect;

    void SetUp() override {
        spoken.clear();
        busy = 0, cancels = 0, pendingEnds = 0;
        hushes = 0;
        pasteboardText = u"";
        pasteboardNone = false;
        pasteboardAsked = 0;
        selStart = selEnd = 0;
        navLiner = 1;
        navNone = false;
        navFailLimits = false;
        nav = nullptr;
        endInCancel = false;
        onSelect = nullptr;
        IMSL_SetInputSources(&FakeInputSourcesWithOurEngine());
        ASSERT_EQ(IMSvr_Init(), 1);
        m_view = IMCS_ObtainSharedMemory(nullptr, nullptr);
        ASSERT_NE(m_view, nullptr);
        m_table = IMCS_TableOfView(m_view);
        LgkCtrlFixture::SetUp();
        if (HasFatalFailure()) return;
        TNF_SetFactoryOverride(makeNav);
        LgkCtrlSpeechCalls speech = {};
        speech.speak = [](const unsigned short *text) -> unsigned char {
            std::u16string s;
            for (; *text; ++text) s.push_back((char16_t)*text);
            spoken.push_back({s, LgkCtrl_State().g_nHighlightControl});
            busy = 1;
            return 1;
        };
        speech.cancel = []() -> unsigned char { return cancel(); };
        LgkCtrl_SetSpeechCalls(&speech);
        LgkCtrlReadCalls read = {};
        read.speak = LgkCtrl_Speak;
        read.isBusy = [] { return busy; };
        read.cancelSpeak = [] { return (int)cancel(); };
        read.reportedFrontPid = [] { return reportedFront; };
        read.hush = [] { return (int)++hushes; };
        read.selectedTextViaPasteboard = []() -> const unsigned short * {
            ++pasteboardAsked;
            return pasteboardNone ? nullptr : (const unsigned short *)pasteboardText.c_str();
        };
        LgkCtrl_SetReadCalls(&read);
    }

    void TearDown() override {
        LgkCtrl_SetReadCalls(nullptr);
        LgkCtrl_SetSpeechCalls(nullptr);
        LgkCtrlFixture::TearDown();
        IMSvr_Deinit();
        if (m_view != nullptr) IMCS_ReleaseSharedMemory(m_view);
        IMCS_RemoveSharedMemory();
        IMSL_SetInputSources(nullptr);
    }

    // ---- Driving ----
    static CReadManager *manager() { return LgkCtrl_State().g_poReadManager; }
    // The engine reports the word at position (units of the text spoken).
    static void word(int position) { LgkCtrl_OnTTSPositionChange(position); }
    // The engine reports the end of a speech.
    static void end() {
        busy = 0;
        LgkCtrl_OnTTSEndOfSpeechStream();
    }
    // The ends of the speeches cancelled so far reach the controller.
    static void settle() {
        while (pendingEnds > 0) {
            --pendingEnds;
            LgkCtrl_OnTTSEndOfSpeechStream();
        }
    }
    // A read-mode key as the input method reports it.
    static void key(unsigned code) { LgkCtrl_HotKey(code, 2, 0, 0, 0, 0); }
    // Starts read mode over document with the selection [start, end).
    static int startOn(const std::u16string &document, int start, int end) {
        navDocument = document;
        selStart = start, selEnd = end;
        return StartReadMode();
    }

    // ---- Reading back ----
    static std::pair<int, int> selection() {
        return nav != nullptr ? std::make_pair(nav->selStart, nav->selEnd) : std::make_pair(-1, -1);
    }
    static std::u16string lastSpoken() { return spoken.empty() ? u"" : spoken.back().text; }
    static int status() {
        int type = -1, st = -1;
        manager()->GetStatusVariables(&type, &st);
        return st;
    }
    static int type() {
        int t = -1, st = -1;
        manager()->GetStatusVariables(&t, &st);
        return t;
    }
    // 1 when (code, no modifiers) is in the hot-key table.
    bool hasHotKey(uint32_t code) const {
        int n = IMTable_GetByte(m_table, kIMTableHotKeyCountOffset);
        for (int i = 0; i < n; i++) {
            uint32_t c = 0, mask = 0;
            IMTable_GetHotKey(m_table, i, &c, &mask);
            if (IMCS_UInt32N2L(c) == code && mask == 0) return true;
        }
        return false;
    }
    // The five read-mode keys, as "SULRD" letters of those present.
    std::string readKeys() const {
        std::string s;
        const struct {
            uint32_t code;
            char letter;
        } keys[] = {{49, 'S'}, {126, 'U'}, {123, 'L'}, {124, 'R'}, {125, 'D'}};
        for (const auto &k : keys)
            if (hasHotKey(k.code)) s.push_back(k.letter);
        return s;
    }
    int blockAll() const { return IMTable_GetByte(m_table, kIMTableBlockAllOffset); }
    // A byte of the shared table at offset.
    int tableByte(int offset) const { return IMTable_GetByte(m_table, offset); }
    // The shared table itself, for writing as the input method does.
    unsigned char *sharedTable() const { return m_table; }

private:
    static unsigned char cancel() {
        const int wasBusy = busy;
        ++cancels;
        busy = 0;
        if (wasBusy && endInCancel) {
            LgkCtrl_OnTTSEndOfSpeechStream();
        } else if (wasBusy) {
            ++pendingEnds;
        }
        return 1;
    }

    static CTextNavigatorW *makeNav() {
        if (navNone) return nav = nullptr;
        nav = new TestNav(navDocument);
        nav->selStart = selStart;
        nav->selEnd = selEnd;
        nav->liner = navLiner;
        nav->beforeSelect = [] {
            if (onSelect) onSelect();
        };
        nav->Init();
        nav->failLimits = navFailLimits;
        return nav;
    }

    TestPortFolder m_ports;
    unsigned char *m_view = nullptr;
    unsigned char *m_table = nullptr;
};
