// Logic controller: the user's settings and the command hot keys.
//
// Each user's settings live in the property list of the open vocabulary,
// addressed by small ids; the table below gives every id the system uses
// with its type and default, and a read that finds no entry of the right
// type yields that default. LgkCtrl_ImplementCurrentSettings copies the
// settings the controller uses into its state block and applies them to the
// prediction list, the speech facade, the toolbar, the hot keys and the
// input-method link; between two runs the controller works with its copies.
//
// The six command hot keys are positions 0 to 5 of the hot-key library's
// list (g_poHotKeyFunctions), each stored as a ten-digit text setting.
// A pressed hot key is first matched against them; otherwise it belongs to
// read mode or to the prediction list (LgkCtrl_HotKey).
#include "MapCommon/Dbg.h"
#include "MapCommon/FlexStr.h"
#include "controller/LgkCtrl.h"
#include "controller/LgkCtrlInt.h"
#include "controller/agent/PFAGTServices.h"
#include "controller/lockmode/KXR.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "controller/speech/TVXTTS.h"
#include "host/IMSvr.h"
#include "host/TVXHotKeys.h"
#include "host/hotkeys/HotKeyCodes.h"
#include "host/hotkeys/HotKeyFunction.h"
#include "store/BigramManager.h"
#include "store/TVXDictMan.h"
#include "ui/CLC.h"
#include "ui/PredWordList.h"
#include "ui/TVXUI.h"

#include <cstring>

// ---- The settings table ------------------------------------------------------

static const LgkCtrlSettingDef kSettings[] = {
    {1, kLgkSettingDWord, 5, nullptr},         // predictions found and shown
    {2, kLgkSettingDWord, 0, nullptr},         // list layout: 0 vertical, 1 horizontal
    {3, kLgkSettingString, 0, "Calibri"},      // list font family
    {4, kLgkSettingDWord, 16, nullptr},        // list font size (points)
    {5, kLgkSettingDWord, 0, nullptr},         // list font italic
    {6, kLgkSettingDWord, 0, nullptr},         // list font bold
    {7, kLgkSettingDWord, 1, nullptr},         // list follows the text cursor
    {8, kLgkSettingDWord, 1, nullptr},         // abbreviation expansion
    {9, kLgkSettingDWord, 1, nullptr},         // add new words the user types
    {10, kLgkSettingDWord, 1, nullptr},        // spaces after a sentence: 1 or 2
    {11, kLgkSettingDWord, 1, nullptr},        // vocabulary backup period
    {12, kLgkSettingDWord, 1, nullptr},        // labels on the toolbar buttons
    {14, kLgkSettingDWord, 0, nullptr},        // list order: 1 alphabetical
    {15, kLgkSettingDWord, 1, nullptr},        // capitalise sentence starts
    {16, kLgkSettingDWord, 0, nullptr},        // speak each letter
    {17, kLgkSettingDWord, 1, nullptr},        // speak each sentence
    {18, kLgkSettingDWord, 1, nullptr},        // speak each word
    {21, kLgkSettingDWord, 0, nullptr},        // learn word pairs
    {23, kLgkSettingDWord, 1, nullptr},        // choose by clicking
    {24, kLgkSettingDWord, 1, nullptr},        // choose by number
    {25, kLgkSettingDWord, 0, nullptr},        // number keys: 0 row, 1 keypad
    {26, kLgkSettingDWord, 1, nullptr},        // predict next words
    {29, kLgkSettingDWord, 0, nullptr},        // list window x
    {30, kLgkSettingDWord, 0, nullptr},        // list window y
    {31, kLgkSettingDWord, 0, nullptr},        // unsaved vocabulary at quit
    {32, kLgkSettingDWord, 1, nullptr},        // show usage examples
    {33, kLgkSettingDWord, 1, nullptr},        // speak a highlighted prediction
    {34, kLgkSettingDWord, 1, nullptr},        // speech on
    {35, kLgkSettingDWord, 200, nullptr},      // voice pitch
    {36, kLgkSettingDWord, 200, nullptr},      // voice rate
    {37, kLgkSettingString, 0, ""},            // voice name
    {38, kLgkSettingDWord, 65535, nullptr},    // volume, 0 to 65535
    {57, kLgkSettingDWord, 1, nullptr},        // auto-punctuation
    {58, kLgkSettingDWord, 1, nullptr},        // predict from the dictionary
    {59, kLgkSettingDWord, 1, nullptr},        // flexible spelling
    {60, kLgkSettingDWord, 1, nullptr},        // word prediction on
    {61, kLgkSettingString, 0, "0005420100"},  // hot key: word prediction (Control+6)
    {62, kLgkSettingString, 0, "0005520100"},  // hot key: speech (Control+7)
    {63, kLgkSettingString, 0, "0005620100"},  // hot key: read mode (Control+8)
    {64, kLgkSettingString, 0, "0005120100"},  // hot key: topic list (Control+3)
    {65, kLgkSettingString, 0, "0005320100"},  // hot key: dictation (Control+5)
    {68, kLgkSettingDWord, 0, nullptr},        // read application menus aloud
    {69, kLgkSettingDWord, 0, nullptr},        // read pop-up menus aloud
    {70, kLgkSettingDWord, 1, nullptr},        // show sub-lists
    {71, kLgkSettingDWord, 1, nullptr},        // pronunciation exceptions
    {72, kLgkSettingDWord, 0, nullptr},        // engine voices: pause between words
    {73, kLgkSettingDWord, 0, nullptr},        // engine voices: pause at punctuation
    {74, kLgkSettingString, 0, "0005220100"},  // hot key: topic companion (Control+4)
    {75, kLgkSettingDWord, 200, nullptr},      // topic companion: maximum words
    {76, kLgkSettingDWord, 98, nullptr},       // topic companion: generality
    {77, kLgkSettingDWord, 0, nullptr},        // number choice only with Command held
    {79, kLgkSettingDWord, 1, nullptr},        // read topic items aloud
    {83, kLgkSettingDWord, 0, nullptr},        // phonetic prediction
    {84, kLgkSettingString, 0, "6600ccff"},    // colour: topic-companion words
    {85, kLgkSettingString, 0, "0066ccff"},    // colour: current-topic words
    {86, kLgkSettingString, 0, "339933ff"},    // colour: phonetic predictions
    {87, kLgkSettingDWord, 0, nullptr},        // topic-companion colour off
    {88, kLgkSettingDWord, 0, nullptr},        // current-topic colour off
    {89, kLgkSettingDWord, 0, nullptr},        // phonetic colour off
};

enum { kSettingCount = (int)(sizeof kSettings / sizeof kSettings[0]) };

// The command hot keys: the setting of each position and the preset of the
// hot-key definitions (LoadHotKeyString) that is its default.
struct CommandHotKeyRow {
    int setting;
    int presetIndex;
};
static const CommandHotKeyRow kCommandHotKeys[kLgkCommandHotKeyCount] = {
    {61, 17}, {62, 18}, {63, 19}, {64, 14}, {74, 15}, {65, 16}};

// The longest setting text the controller copies (font and voice names).
enum { kMaxNameUnits = 255 };
// The stored volume that means full volume.
static const unsigned kFullVolume = 65535;

const LgkCtrlSettingDef *LgkCtrl_SettingDef(int id) {
    for (const LgkCtrlSettingDef &row : kSettings)
        if (row.id == id) return &row;
    return nullptr;
}

int LgkCtrl_SettingDefCount() { return kSettingCount; }

const LgkCtrlSettingDef *LgkCtrl_SettingDefAt(int i) {
    return i >= 0 && i < kSettingCount ? &kSettings[i] : nullptr;
}

unsigned LgkCtrl_ReadDWordSetting(int id) {
    const LgkCtrlSettingDef *def = LgkCtrl_SettingDef(id);
    const int fallback = def && def->type == kLgkSettingDWord ? (int)def->dwordDefault : 0;
    unsigned value = 0;
    LgkCtrl_GetPropertyDWord(id, &value, fallback);
    return value;
}

// A number setting as a flag (any nonzero value is on).
static int readFlag(int id) { return LgkCtrl_ReadDWordSetting(id) != 0 ? 1 : 0; }

// 1 when id holds a number (the default is not used).
static int settingExists(int id, unsigned *value) { return LgkCtrl_GetPropertyDWord(id, value, 0); }

// A text setting with its default from the table, copied into out (at most
// capacity - 1 units and a terminator).
static void readStringSetting(int id, unsigned short *out, int capacity) {
    const LgkCtrlSettingDef *def = LgkCtrl_SettingDef(id);
    unsigned short fallback[kMaxNameUnits + 1] = {0};
    if (def && def->stringDefault) {
        for (int i = 0; def->stringDefault[i] && i < kMaxNameUnits; ++i)
            fallback[i] = (unsigned char)def->stringDefault[i];
    }
    unsigned short *text = nullptr;
    LgkCtrl_GetPropertyString(id, &text, fallback);
    const unsigned short *source = text ? text : fallback;
    int n = 0;
    for (; source[n] && n < capacity - 1; ++n) out[n] = source[n];
    out[n] = 0;
}

// Parses a colour setting into *color; a text that does not parse keeps the
// colour in use.
static void readColorSetting(int id, LgkCtrlColor *color) {
    unsigned short text[16];
    readStringSetting(id, text, 16);
    unsigned int rgba = 0;
    if (!CLC_StringToRGBA(text, &rgba)) return;
    color->r = CLC_Red(rgba);
    color->g = CLC_Green(rgba);
    color->b = CLC_Blue(rgba);
    color->a = CLC_Alpha(rgba);
}

// ---- Applying the settings -------------------------------------------------------

int LgkCtrl_ImplementCurrentSettings() {
    LgkCtrlState &s = LgkCtrl_State();

    s.g_nMaxPredictions = (int)LgkCtrl_ReadDWordSetting(1);
    s.g_bDispHorizontal = readFlag(2);
    unsigned short fontFace[kMaxNameUnits + 1];
    readStringSetting(3, fontFace, kMaxNameUnits + 1);
    const int fontSize = (int)LgkCtrl_ReadDWordSetting(4);
    const int fontItalic = readFlag(5);
    const int fontBold = readFlag(6);
    s.g_bFollowCursor = readFlag(7);
    s.g_dwDispOrderBy = LgkCtrl_ReadDWordSetting(14);
    s.g_bNumberSelection = readFlag(24);
    s.g_nNumKeySelectionType = (int)LgkCtrl_ReadDWordSetting(25);
    s.g_bCtrlKeyNumSelect = readFlag(77);
    s.g_bMouseSelect = readFlag(23);
    PWL_SetRespondToMouse(s.g_bMouseSelect);

    s.g_bSpeakPredictions = readFlag(33);
    s.g_bSpeechEnabled = readFlag(34);
    s.g_bSaveSpeechEnabled = s.g_bSpeechEnabled;
    s.g_bWordPredictionActive = readFlag(60);
    s.g_bEchoLetters = readFlag(16);
    s.g_bEchoWords = readFlag(18);
    s.g_bEchoSentences = readFlag(17);
    s.g_bDoAutoCaps = readFlag(15);
    s.g_nAutoPunctNumSpaces = (int)LgkCtrl_ReadDWordSetting(10);
    s.g_bUseAutoPunct = readFlag(57);
    s.g_bUseFlexibleSpelling = readFlag(59);
    s.g_bPhoneticPredictionEnabled = readFlag(83);
    s.g_bPredictNextWords = readFlag(26);
    s.g_bUseDictionary = readFlag(58);
    s.g_bReadFocusAppMenu = readFlag(68);
    s.g_bReadFocusPopupMenu = readFlag(69);
    s.g_bAddNewWords = readFlag(9);
    s.g_bLearnCombinations = readFlag(21);
    s.g_bUseAbbex = readFlag(8);
    s.g_bUsePrncExptns = readFlag(71);
    s.g_bReadTopicItems = readFlag(79);

    readColorSetting(84, &s.g_oTopicCompanionColor);
    readColorSetting(85, &s.g_oCurrentTopicColor);
    readColorSetting(86, &s.g_oPhoneticColor);
    s.g_bTopicCompanionColorOff = readFlag(87);
    s.g_bCurrentTopicColorOff = readFlag(88);
    s.g_bPhoneticColorOff = readFlag(89);

    if (g_poBigramAdaptationManager)
        g_poBigramAdaptationManager->EnableAdaptation(s.g_bLearnCombinations);

    unsigned short voice[kMaxNameUnits + 1];
    readStringSetting(37, voice, kMaxNameUnits + 1);
    if (voice[0] && TVXTTS_SetVoice(voice)) {
        TVXTTS_SetRate((int)LgkCtrl_ReadDWordSetting(36));
        TVXTTS_SetPitch((int)LgkCtrl_ReadDWordSetting(35));
    } else {
        TVXTTS_SetVoiceByLanguage(TVXDictMan_GetLanguage());
    }
    if (TVXTTS_IsUsingAcapelaBabTTS()) {
        TVXTTS_SetAcapelaBabWordPauseEnabled(readFlag(72));
        TVXTTS_SetAcapelaBabPunctuationPauseEnabled(readFlag(73));
    }
    // Stored as the speech page's 0-to-1 slider value times 65535.
    const unsigned volume = LgkCtrl_ReadDWordSetting(38);
    TVXTTS_SetVolume((float)volume / (float)kFullVolume);

    s.g_bShowExamples = readFlag(32);
    s.g_bShowSynonyms = readFlag(70);
    PWL_SetEnableExplDisplay(s.g_bShowExamples);
    PWL_SetEnableSubListDisplay(s.g_bShowSynonyms);
    TVXUI_SetButtonLabelVisible(readFlag(12));

    PWL_SetMaxNumOfWords(s.g_nMaxPredictions);
    PWL_SetFont(fontFace, fontSize, fontBold, fontItalic);
    PWL_SetHorizontal(s.g_bDispHorizontal);
    PWL_SetListedWithNum(s.g_bNumberSelection);

    if (!KXR_IsAllowed(12)) {
        PWL_CheckForLockMode();
    } else {
        const int titled = !s.g_bFollowCursor;
        if ((PWL_IsTitled() != 0) != titled) PWL_SetTitled(titled);
    }

    TVXUI_CheckToolbarButton(1, s.g_bWordPredictionActive);
    TVXUI_CheckToolbarButton(2, s.g_bSpeechEnabled);

    unsigned x = 0, y = 0;
    if (settingExists(29, &x) && settingExists(30, &y) && PWL_IsTitled())
        PWL_MoveTo((int)x, (int)y);

    TVXTTS_SetPronunciationExceptionsEnabled(s.g_bUsePrncExptns);

    LgkCtrl_ReadAllHotKeySettings();
    PFAGT_ImplementCurrentHotkeys();
    IMSvr_SetCmdKeyNumSelect(s.g_bCtrlKeyNumSelect);
    return 1;
}

// ---- The command hot keys -----------------------------------------------------------

int LgkCtrl_ReadAllHotKeySettings() {
    if (g_poHotKeyFunctions == nullptr) return 1;
    for (int p = 0; p < kLgkCommandHotKeyCount; ++p) {
        CHotKeyFunction *entry = g_poHotKeyFunctions->GetFunctionAt(p);
        if (entry == nullptr) continue;
        CFlexStr<unsigned short> fallback;
        LoadHotKeyString(kCommandHotKeys[p].presetIndex, fallback);
        unsigned short *text = nullptr;
        LgkCtrl_GetPropertyString(kCommandHotKeys[p].setting, &text, fallback.GetBufferPtr());
        unsigned short key = 0;
        int flag = 0, shift = 0, control = 0, option = 0, command = 0, valid = 0;
        ConvertStringToHotKey(text, &key, &flag, &shift, &control, &option, &command, &valid);
        entry->m_bEnabled = valid ? 1 : 0;
        entry->m_uKey = valid ? key : 0;
        entry->m_nFlag = flag;
        entry->m_bShift = shift;
        entry->m_bControl = control;
        entry->m_bOption = option;
        entry->m_bCommand = command;
    }
    return 1;
}

int LgkCtrl_WriteAllHotKeySettings() {
    if (g_poHotKeyFunctions != nullptr) {
        for (int p = 0; p < kLgkCommandHotKeyCount; ++p) {
            const CHotKeyFunction *entry = g_poHotKeyFunctions->GetFunctionAt(p);
            if (entry == nullptr) continue;
            CFlexStr<unsigned short> text;
            ConvertHotKeyToString(entry->m_bEnabled, entry->m_uKey, entry->m_nFlag, entry->m_bShift,
                                  entry->m_bControl, entry->m_bOption, entry->m_bCommand, text);
            if (text.GetLength() != 10)
                Dbg2("WriteHotKeySetting> Illegal string (%lS) on hotkey setting for %d\n",
                     text.GetBufferPtr(), kCommandHotKeys[p].setting);
            LgkCtrl_SetPropertyString(kCommandHotKeys[p].setting, text.GetBufferPtr(), 1);
        }
    }
    LgkCtrl_ImplementCurrentSettings();
    return 1;
}

// Both set or both clear.
static int sameModifier(int a, int b) { return (a != 0) == (b != 0); }

// The position of the first enabled command entry the key matches, or -1.
static int matchCommandHotKey(unsigned key, int tri, int shift, int control, int option,
                              int command) {
    if (g_poHotKeyFunctions == nullptr) return -1;
    for (int p = 0; p < g_poHotKeyFunctions->GetSize(); ++p) {
        const CHotKeyFunction *e = g_poHotKeyFunctions->GetFunctionAt(p);
        if (e == nullptr || !e->m_bEnabled || e->m_uKey != (unsigned short)(key & 0xFFFF)) continue;
        if (e->m_nFlag != 2 && e->m_nFlag != tri) continue;
        if (sameModifier(e->m_bShift, shift) && sameModifier(e->m_bControl, control) &&
            sameModifier(e->m_bOption, option) && sameModifier(e->m_bCommand, command))
            return p;
    }
    return -1;
}

// Flips toolbar button index as the user's click would and tells its
// handler; nothing while a password field has the focus or the button is
// disabled.
static void flipToolbarButton(int index, int (*handler)(int on)) {
    if (LgkCtrl_State().g_bInPasswordMode || !TVXUI_IsButtonEnabled(index)) return;
    const int on = TVXUI_IsButtonChecked(index) ? 0 : 1;
    TVXUI_CheckToolbarButton(index, on);
    handler(on);
}

static void respondToCommandHotKey(int position) {
    switch (position) {
        case 0:
            flipToolbarButton(1, LgkCtrl_OnWordsButtonPressed);
            break;
        case 1:
            flipToolbarButton(2, LgkCtrl_OnTTSButtonPressed);
            break;
        case 2:
            if (LgkCtrl_State().g_bInPasswordMode || !TVXUI_IsButtonEnabled(5)) break;
            if (TVXUI_IsButtonChecked(5)) {
                TVXUI_CheckToolbarButton(5, 0);
                LgkCtrl_FinishReadMode(0);
            } else {
                TVXUI_CheckToolbarButton(5, 1);
                StartReadMode();
            }
            break;
        case 3:
            TVXUI_PopUpTopicList();
            break;
        case 4:
            TVXUI_ToggleVarnel();
            break;
        case 5:
            TVXUI_CheckToolbarButton(3, 1);
            break;
        default:
            Dbg2("RespondToCommandHotKey> Unrecognized hotkey subscript: %d\n", position);
            break;
    }
}

// A key for the prediction list, by its highlight state.
static void respondToListHotKey(unsigned key) {
    LgkCtrlState &s = LgkCtrl_State();
    switch (s.g_nHighlightState) {
        case kLgkHiliteEntry:
            switch (key) {
                case kLgkKeyLeft:
                    PWL_ArrowLeft();
                    break;
                case kLgkKeyRight:
                    PWL_ArrowRight();
                    break;
                case kLgkKeyDown:
                    PWL_ArrowDown();
                    break;
                case kLgkKeyUp:
                    PWL_ArrowUp();
                    break;
                case kLgkKeyReturn:
                case kLgkKeyEnter:
                    if (PWL_GetHiliteIndex() >= 0) PWL_Enter();
                    s.g_bWaitingToAutoCap = 0;
                    break;
                case kLgkKeyEsc:
                    SetHighlightState(kLgkHiliteList);
                    PWL_ClearHilite();
                    break;
                default:
                    break;
            }
            break;
        case kLgkHiliteList:
            if (key == kLgkKeyDown)
                PWL_ArrowDown();
            else if (key == kLgkKeyRight)
                PWL_ArrowRight();
            break;
        default:
            Dbg2("RespondToHotKey> HotKey received when highlighting impossible\n");
            break;
    }
}

int LgkCtrl_HotKey(unsigned key, int tri, int shift, int control, int option, int command) {
    LgkCtrlState &s = LgkCtrl_State();
    if (!s.g_bIsInitialized) return 0;
    if (s.g_bInSendString) return 1;
    key &= 0xFFFF;
    Dbg2("Event> HotKey: key=%u readMode=%d\n", key, s.g_bReadMode);

    const int position = matchCommandHotKey(key, tri, shift, control, option, command);
    if (position >= 0) {
        respondToCommandHotKey(position);
    } else if (s.g_bReadMode) {
        if (IsReadManagerReady()) RespondToReadModeHotKey(key);
    } else if (key == kLgkKeyEsc && s.g_bWaitingForUndo) {
        RunEscUndo();
    } else {
        respondToListHotKey(key);
    }

    // Any hot key but Return and Enter ends the undo offer.
    if (s.g_bWaitingForUndo && key != kLgkKeyReturn && key != kLgkKeyEnter) {
        s.g_bWaitingForUndo = 0;
        TVXHK_EnableEscHotKey(0);
    }
    return 1;
}

// ---- Toolbar buttons, colours, voices -------------------------------------------------

int LgkCtrl_OnWordsButtonPressed(int on) {
    LgkCtrlState &s = LgkCtrl_State();
    s.g_bWordPredictionActive = on ? 1 : 0;
    CheckDisplayWindowVisibility();
    LgkCtrl_SetPropertyDWord(60, s.g_bWordPredictionActive, 1);
    LgkCtrl_ImplementCurrentSettings();
    if (on) Predict();
    return 1;
}

int LgkCtrl_OnTTSButtonPressed(int on) {
    LgkCtrlState &s = LgkCtrl_State();
    if (!on && TVXTTS_IsBusy()) {
        if (s.g_bReadMode)
            LgkCtrl_FinishReadMode(0);
        else if (s.g_bSpeechEnabled)
            TVXTTS_CancelSpeak();
    }
    s.g_bSpeechEnabled = on ? 1 : 0;
    LgkCtrl_SetPropertyDWord(34, s.g_bSpeechEnabled, 1);
    LgkCtrl_ImplementCurrentSettings();
    return 1;
}

int LgkCtrl_GetPredWordColorForFlags(int flags, unsigned char *red, unsigned char *green,
                                     unsigned char *blue, unsigned char *alpha) {
    if (red == nullptr || green == nullptr || blue == nullptr) return 0;
    const LgkCtrlState &s = LgkCtrl_State();
    const LgkCtrlColor *color = nullptr;
    if (flags & 1)
        color = s.g_bTopicCompanionColorOff ? nullptr : &s.g_oTopicCompanionColor;
    else if (flags & 2)
        color = s.g_bCurrentTopicColorOff ? nullptr : &s.g_oCurrentTopicColor;
    else if (flags & 4)
        color = s.g_bPhoneticColorOff ? nullptr : &s.g_oPhoneticColor;
    if (color == nullptr) return 0;
    *red = color->r;
    *green = color->g;
    *blue = color->b;
    if (alpha) *alpha = color->a;
    return 1;
}

int LgkCtrl_GetDefaultTTSVoiceForLanguage(const unsigned short *language, unsigned short *voiceOut,
                                          int size) {
    if (language == nullptr || voiceOut == nullptr || size < 0) return 0;
    return TVXTTS_GetBestVoiceForLanguage(language, voiceOut, size);
}

int LgkCtrl_SetSonvexInstalled(int installed) {
    LgkCtrl_State().g_bSonvexInstalled = installed;
    return 1;
}

int LgkCtrl_IsSonvexInstalled() { return LgkCtrl_State().g_bSonvexInstalled; }
