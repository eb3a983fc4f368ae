// Tests of controller/LgkCtrlSettingsApply.cpp: the settings' defaults and
// encodings as the controller copies them, what applying them does to the
// prediction list, the list colours, the command hot keys stored as text
// settings, and the hot-key dispatch (commands through a real toolbar on
// Qt's offscreen platform, read mode, the list, the Esc undo offer).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "controller/agent/PFAGTServices.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "controller/speech/TVXTTS.h"
#include "host/IMSvr.h"
#include "host/hotkeys/HotKeyCodes.h"
#include "host/hotkeys/HotKeyFunction.h"
#include "platform/speech/PlatSpeech.h"
#include "tests/controller/LgkCtrlFixture.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/TVXUI.h"
#include "ui/widgets/ToolbarController.h"

namespace {

// Copies a zero-terminated string of 16-bit units so that it compares with a u"..." literal. A
// null pointer gives an empty string, so a text that was never set fails a comparison with a
// non-empty literal instead of crashing the test.
std::u16string text(const unsigned short *units) {
    std::u16string s;
    for (; units && *units; ++units) s.push_back((char16_t)*units);
    return s;
}

using LgkCtrlSettingsApply = LgkCtrlFixture;

// Stores nothing in the vocabulary, spoils some of the copies and applies the settings. A value
// that the apply step forgot to copy would then still show the spoiled number, for example 9
// predictions instead of 5.
TEST_F(LgkCtrlSettingsApply, EmptyVocabularyGivesTheDefaults) {
    LgkCtrlState &s = LgkCtrl_State();
    // Start from copies that differ from every default.
    s.g_nMaxPredictions = 9, s.g_bDispHorizontal = 1, s.g_bFollowCursor = 0;
    s.g_bSpeechEnabled = 0, s.g_bEchoLetters = 1, s.g_bEchoWords = 0, s.g_bEchoSentences = 0;
    s.g_bWordPredictionActive = 0, s.g_nAutoPunctNumSpaces = 2, s.g_bUseAbbex = 0;
    ASSERT_EQ(1, LgkCtrl_ImplementCurrentSettings());

    // The rows take the values themselves, not pointers, so the table has to be built after the
    // settings are applied. Built earlier, it would hold the spoiled numbers.
    struct Row {
        const char *name;
        int value, expected;
    } rows[] = {
        {"predictions", s.g_nMaxPredictions, 5},
        {"horizontal", s.g_bDispHorizontal, 0},
        {"follow cursor", s.g_bFollowCursor, 1},
        {"abbreviations", s.g_bUseAbbex, 1},
        {"add new words", s.g_bAddNewWords, 1},
        {"spaces after a sentence", s.g_nAutoPunctNumSpaces, 1},
        {"order", (int)s.g_dwDispOrderBy, 0},
        {"auto caps", s.g_bDoAutoCaps, 1},
        {"echo letters", s.g_bEchoLetters, 0},
        {"echo sentences", s.g_bEchoSentences, 1},
        {"echo words", s.g_bEchoWords, 1},
        {"word pairs", s.g_bLearnCombinations, 0},
        {"mouse", s.g_bMouseSelect, 1},
        {"number selection", s.g_bNumberSelection, 1},
        {"number keys", s.g_nNumKeySelectionType, 0},
        {"next words", s.g_bPredictNextWords, 1},
        {"examples", s.g_bShowExamples, 1},
        {"speak predictions", s.g_bSpeakPredictions, 1},
        {"speech", s.g_bSpeechEnabled, 1},
        {"saved speech", s.g_bSaveSpeechEnabled, 1},
        {"auto punctuation", s.g_bUseAutoPunct, 1},
        {"dictionary", s.g_bUseDictionary, 1},
        {"flexible spelling", s.g_bUseFlexibleSpelling, 1},
        {"word prediction", s.g_bWordPredictionActive, 1},
        {"app menus", s.g_bReadFocusAppMenu, 0},
        {"pop-up menus", s.g_bReadFocusPopupMenu, 0},
        {"sub-lists", s.g_bShowSynonyms, 1},
        {"pronunciation exceptions", s.g_bUsePrncExptns, 1},
        {"command number", s.g_bCtrlKeyNumSelect, 0},
        {"phonetic", s.g_bPhoneticPredictionEnabled, 0},
    };
    // A failed EXPECT lets the loop go on, so one run names all the defaults that differ.
    for (const Row &r : rows) EXPECT_EQ(r.value, r.expected) << r.name;

    // The list's font and title bar are not among the state copies checked above; they are checked
    // where they arrive, on the panel.
    EXPECT_EQ(panel.fontFace, u"Calibri");
    EXPECT_EQ(panel.fontSize, 16);
    EXPECT_EQ(panel.fontBold, 0);
    EXPECT_EQ(panel.fontItalic, 0);
    EXPECT_EQ(PWL_IsHorizontal(), 0);
    EXPECT_EQ(panel.titled, 0) << "following the cursor: no title bar";
}

// Stores one number at a time, applies the settings, compares the copy and then stores the table's
// default again, so that a row does not inherit the setting changed by the row before it.
TEST_F(LgkCtrlSettingsApply, StoredNumbersReachTheCopies) {
    LgkCtrlState &s = LgkCtrl_State();
    struct Row {
        int id, stored;
        // A pointer, because the copy changes after this table is built: it is read only once the
        // row's number has been applied. Setting 34 has two rows since one stored number feeds two
        // copies.
        int *field;
        int expected;
    } rows[] = {
        {1, 7, &s.g_nMaxPredictions, 7},
        {2, 1, &s.g_bDispHorizontal, 1},
        {8, 0, &s.g_bUseAbbex, 0},
        {9, 0, &s.g_bAddNewWords, 0},
        {10, 2, &s.g_nAutoPunctNumSpaces, 2},
        {15, 0, &s.g_bDoAutoCaps, 0},
        {16, 1, &s.g_bEchoLetters, 1},
        {17, 0, &s.g_bEchoSentences, 0},
        {18, 0, &s.g_bEchoWords, 0},
        {21, 1, &s.g_bLearnCombinations, 1},
        {23, 0, &s.g_bMouseSelect, 0},
        {24, 0, &s.g_bNumberSelection, 0},
        {25, 1, &s.g_nNumKeySelectionType, 1},
        {26, 0, &s.g_bPredictNextWords, 0},
        {32, 0, &s.g_bShowExamples, 0},
        {33, 0, &s.g_bSpeakPredictions, 0},
        {34, 0, &s.g_bSpeechEnabled, 0},
        {34, 0, &s.g_bSaveSpeechEnabled, 0},
        {57, 0, &s.g_bUseAutoPunct, 0},
        {58, 0, &s.g_bUseDictionary, 0},
        {59, 0, &s.g_bUseFlexibleSpelling, 0},
        {60, 0, &s.g_bWordPredictionActive, 0},
        {68, 1, &s.g_bReadFocusAppMenu, 1},
        {69, 1, &s.g_bReadFocusPopupMenu, 1},
        {70, 0, &s.g_bShowSynonyms, 0},
        {71, 0, &s.g_bUsePrncExptns, 0},
        {77, 1, &s.g_bCtrlKeyNumSelect, 1},
        {79, 0, &s.g_bReadTopicItems, 0},
        {83, 1, &s.g_bPhoneticPredictionEnabled, 1},
        {87, 1, &s.g_bTopicCompanionColorOff, 1},
        {88, 1, &s.g_bCurrentTopicColorOff, 1},
        {89, 1, &s.g_bPhoneticColorOff, 1},
        // Any nonzero number is on.
        {16, 5, &s.g_bEchoLetters, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE("setting " + std::to_string(r.id) + " = " + std::to_string(r.stored));
        ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(r.id, r.stored, 1));
        ASSERT_EQ(1, LgkCtrl_ImplementCurrentSettings());
        EXPECT_EQ(*r.field, r.expected);
        // The default comes from the settings table, not from a second list here. The type is
        // checked first because dwordDefault is the default of number rows only.
        const LgkCtrlSettingDef *def = LgkCtrl_SettingDef(r.id);
        ASSERT_NE(def, nullptr);
        ASSERT_EQ(def->type, kLgkSettingDWord);
        // This only stores the default. The copy follows at the next apply, which is the next
        // row's or, for the last row, the one after the loop.
        ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(r.id, (int)def->dwordDefault, 1));
    }
    // A number stored where a text belongs reads as the default.
    ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(3, 12, 1));
    LgkCtrl_ImplementCurrentSettings();
    EXPECT_EQ(panel.fontFace, u"Calibri");
}

// Checks the settings table against the code that reads it: lookup by id, the default returned
// when nothing is stored, and the hot-key texts, which are also given by LoadHotKeyString and must
// be changed in both places together.
TEST_F(LgkCtrlSettingsApply, TableRowsAgreeWithTheirReaders) {
    // Every row has a known type, a text row a default and the hot-key rows
    // the default the hot-key definitions give for their position.
    for (int i = 0; i < LgkCtrl_SettingDefCount(); ++i) {
        const LgkCtrlSettingDef *def = LgkCtrl_SettingDefAt(i);
        SCOPED_TRACE("setting " + std::to_string(def->id));
        // The lookup must return this very row. If two rows shared an id, the lookup could return
        // only one of them and the comparison would fail for the other.
        EXPECT_EQ(LgkCtrl_SettingDef(def->id), def) << "ids are unique";
        if (def->type == kLgkSettingString) {
            ASSERT_NE(def->stringDefault, nullptr);
        } else {
            EXPECT_EQ(def->type, kLgkSettingDWord);
            // This test has stored nothing, so the reader must fall back to the row's own default.
            EXPECT_EQ(LgkCtrl_ReadDWordSetting(def->id), def->dwordDefault);
        }
    }
    // No row has the id 13, and an index equal to the count is one past the last row. Both lookups
    // answer null, so callers can test the result.
    EXPECT_EQ(LgkCtrl_SettingDef(13), nullptr);
    EXPECT_EQ(LgkCtrl_SettingDefAt(LgkCtrl_SettingDefCount()), nullptr);

    struct Row {
        int id, preset;
    } hotKeys[] = {{61, 17}, {62, 18}, {63, 19}, {64, 14}, {74, 15}, {65, 16}};
    // The rows stand in the order of the command positions 0 to 5, which is the order of neither
    // the ids nor the presets: position 3 is setting 64 with preset 14, position 4 is setting 74
    // with preset 15.
    for (const Row &r : hotKeys) {
        CFlexStr<unsigned short> preset;
        ASSERT_TRUE(LoadHotKeyString(r.preset, preset));
        const LgkCtrlSettingDef *def = LgkCtrl_SettingDef(r.id);
        ASSERT_NE(def, nullptr);
        std::u16string stored;
        // The table keeps its text in plain chars while the preset has 16-bit units, so the text
        // is widened unit by unit before the two are compared.
        for (const char *c = def->stringDefault; *c; ++c) stored.push_back((char16_t)*c);
        EXPECT_EQ(text(preset.GetBufferPtr()), stored) << "setting " << r.id;
    }
}

// Settings 3 to 6 are the font's face, size, italic and bold, 7 is following the cursor, 29 and 30
// are the stored position. Italic and bold get different values so that swapping them would show.
TEST_F(LgkCtrlSettingsApply, ListFontTitleAndPosition) {
    ASSERT_EQ(1, LgkCtrl_SetPropertyString(3, TestWide(u"Arial"), 1));
    ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(4, 20, 1));
    ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(5, 1, 1));
    ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(6, 0, 1));
    LgkCtrl_ImplementCurrentSettings();
    EXPECT_EQ(panel.fontFace, u"Arial");
    EXPECT_EQ(panel.fontSize, 20);
    EXPECT_EQ(panel.fontItalic, 1);
    EXPECT_EQ(panel.fontBold, 0);

    // The order of the rows matters: the first needs a vocabulary without a stored position, and a
    // position stored by the second stays for the rest. A movedX of -1 means that the panel must
    // not be moved.
    struct Row {
        int follow;
        bool storePosition;
        int titled, movedX;
    } rows[] = {
        {0, false, 1, -1},
        {0, true, 1, 321},
        {1, true, 0, -1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE("follow " + std::to_string(r.follow) + (r.storePosition ? " stored" : ""));
        // Puts the marker back before applying. Otherwise the 321 left by the second row would
        // look like a move in the third, where following the cursor must leave the stored position
        // unused.
        panel.moveToX = -1;
        ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(7, r.follow, 1));
        if (r.storePosition) {
            ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(29, 321, 1));
            ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(30, 654, 1));
        }
        LgkCtrl_ImplementCurrentSettings();
        EXPECT_EQ(panel.titled, r.titled);
        EXPECT_EQ(panel.moveToX, r.movedX);
        if (r.movedX >= 0) {
            EXPECT_EQ(panel.moveToY, 654);
        }
    }

    // Lock mode forbidding caret following keeps the title bar.
    KXR_BeginEditing();
    KXR_SetAllowed(12, 0);
    KXR_EndEditing();
    KXR_SetLocked(1);
    // The last row left setting 7 at 1, which took the title bar away. The setting is not touched
    // here, so the title bar comes back through the lock alone.
    LgkCtrl_ImplementCurrentSettings();
    EXPECT_EQ(panel.titled, 1);
}

// Flag 1 selects the companion colour, 2 the topic colour and 4 the phonetic colour, with settings
// 87, 88 and 89 turning them off. Setting 85 holds the topic colour as eight hex digits, red first
// and alpha last.
TEST_F(LgkCtrlSettingsApply, ListColours) {
    ASSERT_EQ(1, LgkCtrl_SetPropertyString(85, TestWide(u"11223344"), 1));
    LgkCtrl_ImplementCurrentSettings();
    unsigned char r = 0, g = 0, b = 0, a = 0;

    struct Row {
        int flags, companionOff, topicOff, phoneticOff;
        int result;
        unsigned rgba;  // 0xRRGGBBAA
    } rows[] = {
        {1, 0, 0, 0, 1, 0x6600ccff},
        {2, 0, 0, 0, 1, 0x11223344},
        {4, 0, 0, 0, 1, 0x339933ff},
        {3, 0, 0, 0, 1, 0x6600ccff},
        {6, 0, 0, 0, 1, 0x11223344},
        // The first bit set decides even when its colour is off.
        {3, 1, 0, 0, 0, 0},
        {6, 0, 1, 0, 0, 0},
        {4, 0, 0, 1, 0, 0},
        {0, 0, 0, 0, 0, 0},
        {8, 0, 0, 0, 0, 0},
    };
    // The lowest of the three bits decides. Flags 6 are 2 and 4, so the topic colour 0x11223344 is
    // returned; with the topic colour off the answer is 0, and the phonetic colour does not step
    // in.
    for (const Row &row : rows) {
        SCOPED_TRACE("flags " + std::to_string(row.flags));
        ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(87, row.companionOff, 1));
        ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(88, row.topicOff, 1));
        ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(89, row.phoneticOff, 1));
        LgkCtrl_ImplementCurrentSettings();
        // Cleared for each row, since neighbouring rows can expect the same colour and values left
        // from the row before would hide a call that writes nothing.
        r = g = b = a = 0;
        EXPECT_EQ(LgkCtrl_GetPredWordColorForFlags(row.flags, &r, &g, &b, &a), row.result);
        if (row.result) {
            // The packed value is taken apart from the top byte down: 0x11223344 gives red 0x11,
            // green 0x22, blue 0x33 and alpha 0x44.
            EXPECT_EQ(r, (row.rgba >> 24) & 0xff);
            EXPECT_EQ(g, (row.rgba >> 16) & 0xff);
            EXPECT_EQ(b, (row.rgba >> 8) & 0xff);
            EXPECT_EQ(a, row.rgba & 0xff);
        }
    }
    // Alpha may be null, the others may not.
    EXPECT_EQ(LgkCtrl_GetPredWordColorForFlags(1, &r, &g, &b, nullptr), 1);
    EXPECT_EQ(LgkCtrl_GetPredWordColorForFlags(1, nullptr, &g, &b, &a), 0);
    EXPECT_EQ(LgkCtrl_GetPredWordColorForFlags(1, &r, &g, nullptr, &a), 0);

    // A colour that does not parse keeps the colour in use.
    ASSERT_EQ(1, LgkCtrl_SetPropertyString(85, TestWide(u"not a colour"), 1));
    LgkCtrl_ImplementCurrentSettings();
    // The last row of the loop left setting 88 at 0, so the topic colour is on and the call has an
    // answer. It must still be the colour that was applied before the bad text.
    EXPECT_EQ(LgkCtrl_GetPredWordColorForFlags(2, &r, &g, &b, &a), 1);
    EXPECT_EQ(r, 0x11);
    EXPECT_EQ(a, 0x44);
}

// Each call spoils one argument: the language, the buffer, then the size, where a negative number
// must be refused before it is taken as a length.
TEST_F(LgkCtrlSettingsApply, VoiceForLanguageRefusesBadArguments) {
    unsigned short voice[64] = {0};
    EXPECT_EQ(LgkCtrl_GetDefaultTTSVoiceForLanguage(nullptr, voice, 64), 0);
    EXPECT_EQ(LgkCtrl_GetDefaultTTSVoiceForLanguage(TestWide(u"USEnglish"), nullptr, 64), 0);
    EXPECT_EQ(LgkCtrl_GetDefaultTTSVoiceForLanguage(TestWide(u"USEnglish"), voice, -1), 0);
}

TEST_F(LgkCtrlSettingsApply, HotKeysRegisteredAndCommandNumberModeGiven) {
    // Static because the link takes a plain function pointer: a lambda that captured a local
    // counter would not convert to one. A static outlives the test body, hence the reset below for
    // repeated runs.
    static int registrations = 0;
    registrations = 0;
    PFAGTToolbarLink link = {};
    link.registerAllHotKeys = [] { return ++registrations; };
    PFAGT_SetToolbarLink(&link);
    ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(77, 1, 1));
    LgkCtrl_ImplementCurrentSettings();
    EXPECT_EQ(registrations, 1);
    EXPECT_EQ(IMSvr_GetCmdKeyNumSelect(), 1);
    ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(77, 0, 1));
    LgkCtrl_ImplementCurrentSettings();
    // The count goes up with each apply, whether or not a hot key has changed, so registering must
    // bear being repeated.
    EXPECT_EQ(registrations, 2);
    EXPECT_EQ(IMSvr_GetCmdKeyNumSelect(), 0);
    // The link is a local of this test, so it is taken out before the test returns.
    PFAGT_SetToolbarLink(nullptr);
}

// ---- Command hot keys as text settings -------------------------------------------

TEST_F(LgkCtrlSettingsApply, HotKeysReadFromTheirSettings) {
    // Defaults: Control with 6, 7, 8, 3, 4, 5 (virtual key codes of the
    // digit keys), three-valued flag 2.
    LgkCtrl_ImplementCurrentSettings();
    // Indexed by position, not by digit: position 0 is the 6 key with code 22, position 3 the 3
    // key with code 20.
    const unsigned short kDigitKeys[6] = {22, 26, 28, 20, 21, 23};
    for (int p = 0; p < 6; ++p) {
        const CHotKeyFunction *e = g_poHotKeyFunctions->GetFunctionAt(p);
        SCOPED_TRACE("position " + std::to_string(p));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->m_bEnabled, 1);
        EXPECT_EQ(e->m_uKey, kDigitKeys[p]);
        EXPECT_EQ(e->m_nFlag, 2);
        EXPECT_EQ(e->m_bControl, 1);
        // One sum covers three modifiers: it is 0 when none of them is set.
        EXPECT_EQ(e->m_bShift + e->m_bOption + e->m_bCommand, 0);
    }
    // Only positions 0 to 5 have a text setting, so the next one stays disabled.
    EXPECT_EQ(g_poHotKeyFunctions->GetFunctionAt(6)->m_bEnabled, 0);

    struct Row {
        int setting, position;
        const char16_t *stored;
        int enabled, shift, control, option, command;
    } rows[] = {
        {61, 0, u"0005411001", 1, 1, 0, 0, 1},  // Shift+Command
        {74, 4, u"0005200010", 1, 0, 0, 1, 0},  // Option
        {62, 1, u"0000000000", 0, 0, 0, 0, 0},  // no key
        {65, 5, u"12345", 0, 0, 0, 0, 0},       // damaged: disabled
    };
    // The last four digits of a stored text are shift, control, option and command, in this order.
    // 0005411001 ends in 1001, which gives Shift and Command; 0005200010 ends in 0010, which gives
    // Option.
    for (const Row &r : rows) {
        SCOPED_TRACE("setting " + std::to_string(r.setting));
        ASSERT_EQ(1, LgkCtrl_SetPropertyString(r.setting, TestWide(r.stored), 1));
        LgkCtrl_ImplementCurrentSettings();
        const CHotKeyFunction *e = g_poHotKeyFunctions->GetFunctionAt(r.position);
        EXPECT_EQ(e->m_bEnabled, r.enabled);
        // For a disabled entry only the cleared key is compared; the modifier columns of such rows
        // are not looked at.
        if (!r.enabled) {
            EXPECT_EQ(e->m_uKey, 0) << "a disabled entry holds no key";
            continue;
        }
        EXPECT_EQ(e->m_bShift, r.shift);
        EXPECT_EQ(e->m_bControl, r.control);
        EXPECT_EQ(e->m_bOption, r.option);
        EXPECT_EQ(e->m_bCommand, r.command);
    }
}

// The opposite direction: entries are changed in memory, written out as texts and applied again.
// Position 2 belongs to setting 63, position 3 to setting 64 and position 0 to setting 61.
TEST_F(LgkCtrlSettingsApply, HotKeysWrittenBackRoundTrip) {
    LgkCtrl_ImplementCurrentSettings();
    CHotKeyFunction *e = g_poHotKeyFunctions->GetFunctionAt(2);
    e->m_bShift = 1;
    g_poHotKeyFunctions->GetFunctionAt(3)->m_bEnabled = 0;
    EXPECT_EQ(1, LgkCtrl_WriteAllHotKeySettings());
    unsigned short *stored = nullptr;
    ASSERT_EQ(1, LgkCtrl_GetPropertyString(63, &stored, nullptr));
    // Control+8 with Shift added: of the four modifier digits 1100, the first is the new Shift and
    // the second the Control from the default.
    EXPECT_EQ(text(stored), u"0005621100");
    ASSERT_EQ(1, LgkCtrl_GetPropertyString(64, &stored, nullptr));
    // A disabled entry is written as ten zeros, the same text that reads back as no key.
    EXPECT_EQ(text(stored), u"0000000000");
    ASSERT_EQ(1, LgkCtrl_GetPropertyString(61, &stored, nullptr));
    // Position 0 was not changed, yet it is written too, with the text of its default.
    EXPECT_EQ(text(stored), u"0005420100");
    // Applying read them back.
    EXPECT_EQ(g_poHotKeyFunctions->GetFunctionAt(2)->m_bShift, 1);
    EXPECT_EQ(g_poHotKeyFunctions->GetFunctionAt(3)->m_bEnabled, 0);
}

// ---- Dispatch ---------------------------------------------------------------------------

class LgkCtrlHotKey : public LgkCtrlFixture {
protected:
    void SetUp() override {
        LgkCtrlFixture::SetUp();
        // An ASSERT that fails in the base SetUp only returns from that function, so this one has
        // to stop by itself or it would build a toolbar on a half-made fixture.
        if (HasFatalFailure()) return;
        UILinkCalls others = {};
        LgkCtrl_InstallLinks(&others);
        // The toolbar is made after the links are installed and before the settings are applied.
        // TearDown goes the other way, so the toolbar is gone before the links are.
        toolbar = std::make_unique<ToolbarController>();
        LgkCtrl_ImplementCurrentSettings();
    }
    void TearDown() override {
        toolbar.reset();
        LgkCtrl_UninstallLinks();
        LgkCtrlFixture::TearDown();
    }
    // Control+digit key of a command position.
    static int press(unsigned key, int shift = 0, int control = 1) {
        return LgkCtrl_HotKey(key, 2, shift, control, 0, 0);
    }
    std::unique_ptr<ToolbarController> toolbar;
};

// Key codes of the 6 and 7 keys, the default keys of positions 0 and 1. They do not include
// Control, which is passed separately.
const unsigned kControl6 = 22, kControl7 = 26;

// A command key must change three things together: the copy in the state, the toolbar button and
// the stored setting. Position 0 switches word prediction, position 1 speech.
TEST_F(LgkCtrlHotKey, CommandKeysFlipTheirButtons) {
    LgkCtrlState &s = LgkCtrl_State();
    ASSERT_EQ(TVXUI_IsButtonChecked(1), 1);
    EXPECT_EQ(1, press(kControl6));
    EXPECT_EQ(s.g_bWordPredictionActive, 0);
    EXPECT_EQ(TVXUI_IsButtonChecked(1), 0);
    EXPECT_EQ(LgkCtrl_ReadDWordSetting(60), 0u) << "stored as setting 60";
    EXPECT_EQ(1, press(kControl6));
    EXPECT_EQ(s.g_bWordPredictionActive, 1);

    EXPECT_EQ(1, press(kControl7));
    EXPECT_EQ(s.g_bSpeechEnabled, 0);
    EXPECT_EQ(LgkCtrl_ReadDWordSetting(34), 0u);

    // Modifiers must agree both ways, and the three-valued flag must fit.
    struct Row {
        int shift, control, tri;
    } misses[] = {{1, 1, 2}, {0, 0, 2}};
    for (const Row &r : misses) {
        // The answer is 1 for a key that matches no command as well, so only the unchanged state
        // shows the miss. The first row has a Shift too many, the second lacks Control.
        EXPECT_EQ(1, LgkCtrl_HotKey(kControl6, r.tri, r.shift, r.control, 0, 0));
        EXPECT_EQ(s.g_bWordPredictionActive, 1);
    }
    // The entry now asks for flag 1: the press with 0 must miss and the same press with 1 must
    // hit. It keeps this flag, which is why the presses below pass 1.
    g_poHotKeyFunctions->GetFunctionAt(0)->m_nFlag = 1;
    EXPECT_EQ(1, LgkCtrl_HotKey(kControl6, 0, 0, 1, 0, 0));
    EXPECT_EQ(s.g_bWordPredictionActive, 1);
    EXPECT_EQ(1, LgkCtrl_HotKey(kControl6, 1, 0, 1, 0, 0));
    EXPECT_EQ(s.g_bWordPredictionActive, 0);

    // Not while a password field has the focus, nor during an insertion.
    s.g_bInPasswordMode = 1;
    // This is the press that has just worked. Prediction is off by now, so a command that slipped
    // through would turn it back on and show as 1.
    EXPECT_EQ(1, LgkCtrl_HotKey(kControl6, 1, 0, 1, 0, 0));
    EXPECT_EQ(s.g_bWordPredictionActive, 0);
    s.g_bInPasswordMode = 0;
    s.g_bInSendString = 1;
    EXPECT_EQ(1, LgkCtrl_HotKey(kControl6, 1, 0, 1, 0, 0));
    EXPECT_EQ(s.g_bWordPredictionActive, 0);
    s.g_bInSendString = 0;

    LgkCtrl_Deinit();
    // Only after the controller is shut down does the answer become 0; the ignored presses above
    // still gave 1.
    EXPECT_EQ(0, LgkCtrl_HotKey(kControl6, 1, 0, 1, 0, 0));
}

TEST_F(LgkCtrlHotKey, ListKeysAndTheUndoOffer) {
    LgkCtrlState &s = LgkCtrl_State();
    // Esc with an entry highlighted only removes the highlight.
    s.g_nHighlightState = kLgkHiliteEntry;
    EXPECT_EQ(1, LgkCtrl_HotKey(kLgkKeyEsc, 2, 0, 0, 0, 0));
    EXPECT_EQ(s.g_nHighlightState, kLgkHiliteList);

    // Return keeps the undo offer and cancels a pending capital; any other
    // key ends the offer.
    struct Row {
        unsigned key;
        int offerKept;
    } rows[] = {{kLgkKeyReturn, 1}, {kLgkKeyEnter, 1}, {kLgkKeyDown, 0}, {kLgkKeyLeft, 0}, {99, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE("key " + std::to_string(r.key));
        // All three are set again for each key, because the key before may have cleared them.
        s.g_bWaitingForUndo = 1;
        s.g_bWaitingToAutoCap = 1;
        s.g_nHighlightState = kLgkHiliteEntry;
        EXPECT_EQ(1, LgkCtrl_HotKey(r.key, 2, 0, 0, 0, 0));
        EXPECT_EQ(s.g_bWaitingForUndo, r.offerKept);
        if (r.key == kLgkKeyReturn || r.key == kLgkKeyEnter) {
            EXPECT_EQ(s.g_bWaitingToAutoCap, 0);
        }
    }

    // Esc with the offer withdraws it (the undo itself runs).
    s.g_bWaitingForUndo = 1;
    // The same highlight as in the first Esc press of this test, where the list took the key and
    // the state fell to kLgkHiliteList. That it stays here shows that the undo offer is asked
    // before the list.
    s.g_nHighlightState = kLgkHiliteEntry;
    EXPECT_EQ(1, LgkCtrl_HotKey(kLgkKeyEsc, 2, 0, 0, 0, 0));
    EXPECT_EQ(s.g_bWaitingForUndo, 0);
    EXPECT_EQ(s.g_nHighlightState, kLgkHiliteEntry) << "the undo, not the list, took Esc";
}

// ---- Speech on the silent engine -------------------------------------------------------

class LgkCtrlSettingsSpeech : public LgkCtrlFixture {
protected:
    void SetUp() override {
        LgkCtrlFixture::SetUp();
        if (HasFatalFailure()) return;
        // Makes the test's own thread the main one before speech is started on it.
        RunLoop_SetMain(RunLoop_Current());
        // Has to be set before the engine starts. The environment belongs to the whole process, so
        // TearDown removes the variable again.
        setenv("TAVIX_ROOT", "/nonexistent-tavix-root", 1);  // no engine library there
        ASSERT_EQ(PlatSpeech_Start(kPlatSpeechSilent), 1);
        ASSERT_EQ(TVXTTS_Init(nullptr), 1);
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the speech layer first, then the engine it
        // runs on.
        TVXTTS_DeInit();
        PlatSpeech_Stop();
        unsetenv("TAVIX_ROOT");
        LgkCtrlFixture::TearDown();
    }
};

TEST_F(LgkCtrlSettingsSpeech, VoiceRateAndVolume) {
    // Takes the name from the running engine, so the test stores a voice that is known to exist
    // there.
    std::u16string voice = text(TVXTTS_GetVoice());
    ASSERT_FALSE(voice.empty());
    ASSERT_EQ(1, LgkCtrl_SetPropertyString(37, TestWide(voice), 1));
    ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(36, 150, 1));
    ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(35, 45, 1));
    // Volume is stored as an integer but read back as a fraction. 32767 comes out as about 0.5,
    // which puts full volume near 65535.
    ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(38, 32767, 1));
    LgkCtrl_ImplementCurrentSettings();
    EXPECT_EQ(TVXTTS_GetRate(), 150);
    // The platform voices keep their own pitch; the setting only travels.
    EXPECT_NEAR(TVXTTS_GetVolume(), 0.5f, 0.001f);

    // An unknown voice falls back to the language's voice and leaves rate
    // and pitch as they were.
    ASSERT_EQ(1, LgkCtrl_SetPropertyString(37, TestWide(u"No Such Voice"), 1));
    ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(36, 90, 1));
    LgkCtrl_ImplementCurrentSettings();
    // The stored rate is 90 now, but 150 from the first apply stays in use because the voice could
    // not be set.
    EXPECT_EQ(TVXTTS_GetRate(), 150);
    // Which voice the language gets depends on the engine, so the test asks only that there is
    // one.
    EXPECT_FALSE(text(TVXTTS_GetVoice()).empty());

    // A stored volume above full volume gives full volume.
    ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(38, 200000, 1));
    LgkCtrl_ImplementCurrentSettings();
    // 200000 is about three times full volume and is held at 1.0. The unknown voice is still
    // stored at this point, so volume is applied even when the voice is not found.
    EXPECT_FLOAT_EQ(TVXTTS_GetVolume(), 1.0f);
}

}  // namespace
