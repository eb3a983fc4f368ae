// The table of the user's settings: see LgkCtrlSettingTable.h.
#include "controller/settings/LgkCtrlSettingTable.h"

#include <climits>

#include "controller/settings/LgkCtrlSettings.h"

// A row's name is its id's name without the prefix.
#define LGK_NUMBER(id, dflt, lo, hi) \
    { kLgkSet##id, #id, kLgkSettingDWord, dflt, nullptr, nullptr, lo, hi }
// The default is written once and used twice: the empty u"" literal joined to dflt turns the
// second copy into UTF-16. This works only when dflt is a string literal, not a variable.
#define LGK_TEXT(id, dflt, lo, hi) \
    { kLgkSet##id, #id, kLgkSettingString, 0, dflt, u"" dflt, lo, hi }
// A flag is stored as a number, so it is read and written with the DWord calls.
#define LGK_FLAG(id, dflt) LGK_NUMBER(id, dflt, 0, 1)

namespace {

// Hot keys are stored as ten digits (host/hotkeys/HotKeyCodes.h), colours
// as eight hexadecimal digits, red, green, blue and alpha.
enum { kHotKeyUnits = 10, kColorUnits = 8, kFontNameUnits = 63, kNameUnits = 255 };

// Rows are found by the id they carry, so their order is free, but an id may appear only once: a
// lookup stops at its first match. The ids have gaps (12 is followed by 14), so a row's index is
// not its id.
const LgkCtrlSettingDef kSettings[] = {
    LGK_NUMBER(MaxPredictions, 5, 1, 9),
    LGK_FLAG(HorizontalList, 0),
    LGK_TEXT(ListFontName, "Calibri", 0, kFontNameUnits),
    LGK_NUMBER(ListFontSize, 16, 1, INT_MAX),
    LGK_FLAG(ListFontItalic, 0),
    LGK_FLAG(ListFontBold, 0),
    LGK_FLAG(FollowCursor, 1),
    LGK_FLAG(Abbreviations, 1),
    LGK_FLAG(AddNewWords, 1),
    LGK_NUMBER(SentenceSpaces, 1, 1, 2),
    LGK_NUMBER(BackupPeriod, 1, 0, 3),
    LGK_FLAG(ButtonLabels, 1),
    LGK_FLAG(AlphabeticalList, 0),
    LGK_FLAG(AutoCapitals, 1),
    LGK_FLAG(SpeakLetters, 0),
    LGK_FLAG(SpeakSentences, 1),
    LGK_FLAG(SpeakWords, 1),
    LGK_FLAG(LearnWordPairs, 0),
    LGK_FLAG(ChooseByClick, 1),
    LGK_FLAG(ChooseByNumber, 1),
    LGK_FLAG(NumberKeys, 0),
    LGK_FLAG(PredictNextWords, 1),
    // Screen coordinates, negative left of or above the first screen.
    LGK_NUMBER(ListX, 0, INT_MIN, INT_MAX),
    LGK_NUMBER(ListY, 0, INT_MIN, INT_MAX),
    LGK_NUMBER(UnsavedPolicy, 0, 0, 2),
    LGK_FLAG(ShowExamples, 1),
    LGK_FLAG(SpeakHighlighted, 1),
    LGK_FLAG(SpeechOn, 1),
    LGK_NUMBER(VoicePitch, 200, 0, INT_MAX),
    // Words a minute as the voice in use gives them.
    LGK_NUMBER(VoiceRate, 200, 1, INT_MAX),
    LGK_TEXT(VoiceName, "", 0, kNameUnits),
    LGK_NUMBER(Volume, 65535, 0, 65535),
    LGK_FLAG(AutoPunctuation, 1),
    LGK_FLAG(UseDictionary, 1),
    LGK_FLAG(FlexibleSpelling, 1),
    LGK_FLAG(WordPredictionOn, 1),
    LGK_TEXT(HotKeyPrediction, "0005420100", kHotKeyUnits, kHotKeyUnits),  // Control+6
    LGK_TEXT(HotKeySpeech, "0005520100", kHotKeyUnits, kHotKeyUnits),      // Control+7
    LGK_TEXT(HotKeyReadMode, "0005620100", kHotKeyUnits, kHotKeyUnits),    // Control+8
    LGK_TEXT(HotKeyTopicList, "0005120100", kHotKeyUnits, kHotKeyUnits),   // Control+3
    LGK_TEXT(HotKeyDictation, "0005320100", kHotKeyUnits, kHotKeyUnits),   // Control+5
    LGK_FLAG(ReadAppMenus, 0),
    LGK_FLAG(ReadPopupMenus, 0),
    LGK_FLAG(ShowSubLists, 1),
    LGK_FLAG(Pronunciations, 1),
    LGK_FLAG(WordPause, 0),
    LGK_FLAG(PunctuationPause, 0),
    LGK_TEXT(HotKeyCompanion, "0005220100", kHotKeyUnits, kHotKeyUnits),  // Control+4
    // As the topic companion reports them.
    LGK_NUMBER(CompanionMaxWords, 200, 1, INT_MAX),
    LGK_NUMBER(CompanionGenerality, 98, 1, INT_MAX),
    LGK_FLAG(CommandNumberKeys, 0),
    LGK_FLAG(ReadTopicItems, 1),
    LGK_FLAG(PhoneticPrediction, 0),
    LGK_TEXT(CompanionColor, "6600ccff", kColorUnits, kColorUnits),
    LGK_TEXT(TopicColor, "0066ccff", kColorUnits, kColorUnits),
    LGK_TEXT(PhoneticColor, "339933ff", kColorUnits, kColorUnits),
    LGK_FLAG(CompanionColorOff, 0),
    LGK_FLAG(TopicColorOff, 0),
    LGK_FLAG(PhoneticColorOff, 0),
};

// Taken from the array itself, so an added row is counted without a change here.
enum { kSettingCount = (int)(sizeof kSettings / sizeof kSettings[0]) };

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and is not to be
// freed.
const LgkCtrlSettingDef *LgkCtrl_SettingDef(int id) {
    for (const LgkCtrlSettingDef &row : kSettings)
        if (row.id == id) return &row;
    return nullptr;
}

int LgkCtrl_SettingDefCount() { return kSettingCount; }

// An index outside 0 to count - 1 gives null, negative ones included.
const LgkCtrlSettingDef *LgkCtrl_SettingDefAt(int i) {
    return i >= 0 && i < kSettingCount ? &kSettings[i] : nullptr;
}

// The type is tested because a text row has a dwordDefault too, which the macro sets to 0.
int LgkCtrl_SettingDWordDefault(int id) {
    const LgkCtrlSettingDef *def = LgkCtrl_SettingDef(id);
    return def && def->type == kLgkSettingDWord ? (int)def->dwordDefault : 0;
}

// Falls back to an empty literal, so the result is never null and can be handed on as a default
// unchecked. The cast changes only the type of the 16-bit units; the text is constant and must not
// be written to.
const unsigned short *LgkCtrl_SettingStringDefault(int id) {
    const LgkCtrlSettingDef *def = LgkCtrl_SettingDef(id);
    const char16_t *text = def && def->type == kLgkSettingString ? def->stringDefault16 : u"";
    return reinterpret_cast<const unsigned short *>(text);
}

// The status is ignored because the call has by then put either the stored number or the default
// into value. A negative setting such as ListX comes back as a large unsigned number, so the
// caller has to convert it to int.
unsigned LgkCtrl_ReadDWordSetting(int id) {
    unsigned value = 0;
    LgkCtrl_GetPropertyDWord(id, &value, LgkCtrl_SettingDWordDefault(id));
    return value;
}
