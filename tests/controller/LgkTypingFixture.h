// Test support for the keystroke and prediction-list tests of the logic
// controller: LgkCtrlFixture (fakes of the navigator factory, text sending
// and the list's panels, the run loop's test clock, a small vocabulary)
// plus
// - the input-method server's shared hot-key table, so that the hot keys
//   and number keys the controller registers can be read back (hotKeys(),
//   numKeyCount());
// - a recording speech facade (spoken);
// - base frequencies for the vocabulary's main words (the prediction and
//   the learning skip words of frequency 0): the 1000, cat 600, apple 500,
//   banana 400, bee 300, Cherry 200, dog 100; the abbreviation btw -> "by
//   the way";
// - the controller in a host text (state UNKNOWNCONTEXT, prediction
//   allowed, no navigator) with the insertion's start and end left to the
//   test (the fake text sending reports neither).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "host/IMSL.h"
#include "host/IMSvr.h"
#include "host/TVXHotKeys.h"
#include "host/imlink/IMCS.h"
#include "host/imlink/IMSharedTable.h"
#include "store/TVXDictManGate.h"
#include "store/TVXDictManWords.h"
#include "tests/controller/LgkCtrlFixture.h"
#include "tests/host/support/FakeInputSources.h"

inline std::u16string LgkText(const unsigned short *text) {
    std::u16string s;
    for (; text != nullptr && *text != 0; ++text) s.push_back((char16_t)*text);
    return s;
}

class LgkTypingFixture : public LgkCtrlFixture {
protected:
    static inline std::vector<std::u16string> spoken;

    void SetUp() override {
        IMSL_SetInputSources(&FakeInputSourcesWithOurEngine());
        ASSERT_EQ(IMSvr_Init(), 1);
        m_view = IMCS_ObtainSharedMemory(nullptr, nullptr);
        ASSERT_NE(m_view, nullptr);
        m_table = IMCS_TableOfView(m_view);
        spoken.clear();
        LgkCtrlSpeechCalls speech = {};
        speech.speak = [](const unsigned short *text) -> unsigned char {
            spoken.push_back(LgkText(text));
            return 1;
        };
        speech.cancel = []() -> unsigned char { return 1; };
        speech.pause = []() -> unsigned char { return 1; };
        LgkCtrl_SetSpeechCalls(&speech);
        LgkCtrlFixture::SetUp();
        if (HasFatalFailure()) return;
        TVXDictInfo *main = TVXDictMan_GetMainDict();
        const std::pair<const char16_t *, int> bases[] = {
            {u"the", 1000}, {u"cat", 600},    {u"apple", 500}, {u"banana", 400},
            {u"bee", 300},  {u"Cherry", 200}, {u"dog", 100}};
        for (const auto &b : bases) {
            ASSERT_EQ(1, TVXDict_SetBaseFreqToItem(main, FixtureIndexOf(main, b.first),
                                                   (unsigned short)b.second));
        }
        ASSERT_EQ(1, TVXDictMan_AbbvExAdd(TestWide(u"btw"), TestWide(u"by the way")));
        // A host text field in front: prediction is allowed.
        LgkCtrl_NewWindowActivation(0, 0, 0);
        ASSERT_EQ(kLgkStateUnknownContext, LgkCtrl_State().g_nState);
        ASSERT_EQ(1, LgkCtrl_State().g_bCanPredict);
    }

    void TearDown() override {
        // The Esc key is counted across the process: give back every count.
        while (TVXHK_EnableEscHotKey(0) && hotKeys().count(kLgkKeyEsc)) {
        }
        TVXHK_EnableEscHotKey(0);
        LgkCtrlFixture::TearDown();
        LgkCtrl_SetSpeechCalls(nullptr);
        IMSvr_Deinit();
        if (m_view != nullptr) IMCS_ReleaseSharedMemory(m_view);
        EXPECT_EQ(IMCS_RemoveSharedMemory(), 1);
        IMSL_SetInputSources(nullptr);
    }

    // Keys typed by the user, one keystroke each.
    static void type(const std::u16string &text) {
        for (char16_t ch : text) LgkCtrl_NewKeystroke((unsigned)ch);
    }

    // The key codes registered without modifiers.
    std::set<int> hotKeys() const {
        std::set<int> keys;
        const int n = IMTable_GetByte(m_table, kIMTableHotKeyCountOffset);
        for (int i = 0; i < n; ++i) {
            uint32_t code = 0, mask = 0;
            IMTable_GetHotKey(m_table, i, &code, &mask);
            if (mask == 0) keys.insert((int)IMCS_UInt32N2L(code));
        }
        return keys;
    }
    // How many number keys choose a prediction.
    int numKeyCount() const { return IMTable_GetByte(m_table, kIMTableNumKeyCountOffset); }

    // The words of the list, "|" between them.
    static std::string listWords() {
        std::string out;
        for (int i = 0; i < PWL_GetCount(); ++i) {
            out += (i ? "|" : "") + FixtureNarrow(PWL_GetWordAt(i));
        }
        return out;
    }

private:
    TestPortFolder m_ports;
    unsigned char *m_view = nullptr;
    unsigned char *m_table = nullptr;
};
