// Logic controller: the user's settings and the command hot keys.
//
// Each user's settings live in the property list of the open vocabulary,
// addressed by small ids; the settings table (LgkCtrlSettingTable.h) gives
// every id the system uses with its type and default, and a read that finds
// no entry of the right type yields that default. LgkCtrl_ImplementCurrentSettings copies the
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
#include "controller/settings/LgkCtrlSettingTable.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "controller/speech/TVXTTS.h"
#include "host/IMSvr.h"
#include "host/TVXHotKeys.h"
#include "host/hotkeys/HotKeyCodes.h"
#include "host/hotkeys/HotKeyFunction.h"
#include "store/BigramManager.h"
#include "store/TVXDictManLearn.h"
#include "store/TVXDictManProps.h"
#include "ui/logic/CLC.h"
#include "ui/logic/PredWordList.h"
#include "ui/widgets/TVXUI.h"

#include <cstring>
#include <deque>

// The command hot keys: the setting of each position and the preset of the
// hot-key definitions (LoadHotKeyString) that is its default.
struct CommandHotKeyRow {
    int setting;
    int presetIndex;
};
static const CommandHotKeyRow kCommandHotKeys[kLgkCommandHotKeyCount] = {
    {kLgkSetHotKeyPrediction, 17}, {kLgkSetHotKeySpeech, 18},    {kLgkSetHotKeyReadMode, 19},
    {kLgkSetHotKeyTopicList, 14},  {kLgkSetHotKeyCompanion, 15}, {kLgkSetHotKeyDictation, 16}};

// The longest setting text the controller copies (font and voice names).
enum { kMaxNameUnits = 255 };
// The stored volume that means full volume.
static const unsigned kFullVolume = 65535;

// A number setting as a flag (any nonzero value is on).
static int readFlag(int id) { return LgkCtrl_ReadDWordSetting(id) != 0 ? 1 : 0; }

// 1 when id holds a number (the default is not used).
static int settingExists(int id, unsigned *value) { return LgkCtrl_GetPropertyDWord(id, value, 0); }

// A text setting with its default from the table, copied into out (at most
// capacity - 1 units and a terminator).
static void readStringSetting(int id, unsigned short *out, int capacity) {
    const unsigned short *fallback = LgkCtrl_SettingStringDefault(id);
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

    s.g_nMaxPredictions = (int)LgkCtrl_ReadDWordSetting(kLgkSetMaxPredictions);
    s.g_bDispHorizontal = readFlag(kLgkSetHorizontalList);
    unsigned short fontFace[kMaxNameUnits + 1];
    readStringSetting(kLgkSetListFontName, fontFace, kMaxNameUnits + 1);
    const int fontSize = (int)LgkCtrl_ReadDWordSetting(kLgkSetListFontSize);
    const int fontItalic = readFlag(kLgkSetListFontItalic);
    const int fontBold = readFlag(kLgkSetListFontBold);
    s.g_bFollowCursor = readFlag(kLgkSetFollowCursor);
    s.g_dwDispOrderBy = LgkCtrl_ReadDWordSetting(kLgkSetAlphabeticalList);
    s.g_bNumberSelection = readFlag(kLgkSetChooseByNumber);
    s.g_nNumKeySelectionType = (int)LgkCtrl_ReadDWordSetting(kLgkSetNumberKeys);
    s.g_bCtrlKeyNumSelect = readFlag(kLgkSetCommandNumberKeys);
    s.g_bMouseSelect = readFlag(kLgkSetChooseByClick);
    PWL_SetRespondToMouse(s.g_bMouseSelect);

    s.g_bSpeakPredictions = readFlag(kLgkSetSpeakHighlighted);
    s.g_bSpeechEnabled = readFlag(kLgkSetSpeechOn);
    s.g_bSaveSpeechEnabled = s.g_bSpeechEnabled;
    s.g_bWordPredictionActive = readFlag(kLgkSetWordPredictionOn);
    s.g_bEchoLetters = readFlag(kLgkSetSpeakLetters);
    s.g_bEchoWords = readFlag(kLgkSetSpeakWords);
    s.g_bEchoSentences = readFlag(kLgkSetSpeakSentences);
    s.g_bDoAutoCaps = readFlag(kLgkSetAutoCapitals);
    s.g_nAutoPunctNumSpaces = (int)LgkCtrl_ReadDWordSetting(kLgkSetSentenceSpaces);
    s.g_bUseAutoPunct = readFlag(kLgkSetAutoPunctuation);
    s.g_bUseFlexibleSpelling = readFlag(kLgkSetFlexibleSpelling);
    s.g_bPhoneticPredictionEnabled = readFlag(kLgkSetPhoneticPrediction);
    s.g_bPredictNextWords = readFlag(kLgkSetPredictNextWords);
    s.g_bUseDictionary = readFlag(kLgkSetUseDictionary);
    s.g_bReadFocusAppMenu = readFlag(kLgkSetReadAppMenus);
    s.g_bReadFocusPopupMenu = readFlag(kLgkSetReadPopupMenus);
    s.g_bAddNewWords = readFlag(kLgkSetAddNewWords);
    s.g_bLearnCombinations = readFlag(kLgkSetLearnWordPairs);
    s.g_bUseAbbex = readFlag(kLgkSetAbbreviations);
    s.g_bUsePrncExptns = readFlag(kLgkSetPronunciations);
    s.g_bReadTopicItems = readFlag(kLgkSetReadTopicItems);

    readColorSetting(kLgkSetCompanionColor, &s.g_oTopicCompanionColor);
    readColorSetting(kLgkSetTopicColor, &s.g_oCurrentTopicColor);
    readColorSetting(kLgkSetPhoneticColor, &s.g_oPhoneticColor);
    s.g_bTopicCompanionColorOff = readFlag(kLgkSetCompanionColorOff);
    s.g_bCurrentTopicColorOff = readFlag(kLgkSetTopicColorOff);
    s.g_bPhoneticColorOff = readFlag(kLgkSetPhoneticColorOff);

    if (TVXDictMan_GetBigramAdaptationManager())
        TVXDictMan_GetBigramAdaptationManager()->EnableAdaptation(s.g_bLearnCombinations);

    unsigned short voice[kMaxNameUnits + 1];
    readStringSetting(kLgkSetVoiceName, voice, kMaxNameUnits + 1);
    if (voice[0] && TVXTTS_SetVoice(voice)) {
        TVXTTS_SetRate((int)LgkCtrl_ReadDWordSetting(kLgkSetVoiceRate));
        TVXTTS_SetPitch((int)LgkCtrl_ReadDWordSetting(kLgkSetVoicePitch));
    } else {
        TVXTTS_SetVoiceByLanguage(TVXDictMan_GetLanguage());
    }
    if (TVXTTS_IsUsingAcapelaBabTTS()) {
        TVXTTS_SetAcapelaBabWordPauseEnabled(readFlag(kLgkSetWordPause));
        TVXTTS_SetAcapelaBabPunctuationPauseEnabled(readFlag(kLgkSetPunctuationPause));
    }
    // Stored as the speech page's 0-to-1 slider value times 65535.
    const unsigned volume = LgkCtrl_ReadDWordSetting(kLgkSetVolume);
    TVXTTS_SetVolume((float)volume / (float)kFullVolume);

    s.g_bShowExamples = readFlag(kLgkSetShowExamples);
    s.g_bShowSynonyms = readFlag(kLgkSetShowSubLists);
    PWL_SetEnableExplDisplay(s.g_bShowExamples);
    PWL_SetEnableSubListDisplay(s.g_bShowSynonyms);
    TVXUI_SetButtonLabelVisible(readFlag(kLgkSetButtonLabels));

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
    if (settingExists(kLgkSetListX, &x) && settingExists(kLgkSetListY, &y) && PWL_IsTitled())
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

namespace {

struct HeldHotKey {
    unsigned key;
    int tri, shift, control, option, command;
};

int s_hotKeyHolds = 0;
std::deque<HeldHotKey> s_heldHotKeys;

int handleHotKey(unsigned key, int tri, int shift, int control, int option, int command);

}  // namespace

void LgkCtrl_HoldHotKeys() { ++s_hotKeyHolds; }

void LgkCtrl_ReleaseHotKeys() {
    if (s_hotKeyHolds > 1) {
        --s_hotKeyHolds;
        return;
    }
    // Still held while each kept key is handled, so that one that comes
    // meanwhile waits behind it.
    while (!s_heldHotKeys.empty()) {
        HeldHotKey k = s_heldHotKeys.front();
        s_heldHotKeys.pop_front();
        handleHotKey(k.key, k.tri, k.shift, k.control, k.option, k.command);
    }
    s_hotKeyHolds = 0;
}

int LgkCtrl_HotKey(unsigned key, int tri, int shift, int control, int option, int command) {
    LgkCtrlState &s = LgkCtrl_State();
    if (!s.g_bIsInitialized) return 0;
    if (s.g_bInSendString) return 1;
    key &= 0xFFFF;
    if (s_hotKeyHolds > 0) {
        s_heldHotKeys.push_back({key, tri, shift, control, option, command});
        return 1;
    }
    LgkCtrl_HoldHotKeys();
    const int rc = handleHotKey(key, tri, shift, control, option, command);
    LgkCtrl_ReleaseHotKeys();
    return rc;
}

namespace {

int handleHotKey(unsigned key, int tri, int shift, int control, int option, int command) {
    LgkCtrlState &s = LgkCtrl_State();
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

}  // namespace

// ---- Toolbar buttons, colours, voices -------------------------------------------------

int LgkCtrl_OnWordsButtonPressed(int on) {
    LgkCtrlState &s = LgkCtrl_State();
    s.g_bWordPredictionActive = on ? 1 : 0;
    CheckDisplayWindowVisibility();
    LgkCtrl_SetPropertyDWord(kLgkSetWordPredictionOn, s.g_bWordPredictionActive, 1);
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
    LgkCtrl_SetPropertyDWord(kLgkSetSpeechOn, s.g_bSpeechEnabled, 1);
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
