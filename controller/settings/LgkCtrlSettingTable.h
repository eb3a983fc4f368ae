// The table of the user's settings: every id the system stores in the
// settings list of the vocabulary (LgkCtrlSettings.h), with its name, its
// type, its default and the range of values the windows store. The
// controller, the windows and their tests read ids and defaults from here
// only, so a setting's default is written once.
//
// The ids are part of the vocabulary file: a row's id never changes, and
// an id the system stops using is not given to another setting.
#pragma once

// The ids, by the number stored in the vocabulary.
enum LgkSettingId {
    kLgkSetMaxPredictions = 1,        // predictions found and shown
    kLgkSetHorizontalList = 2,        // list layout: 0 vertical, 1 horizontal
    kLgkSetListFontName = 3,          // list font family
    kLgkSetListFontSize = 4,          // list font size (points)
    kLgkSetListFontItalic = 5,        // list font italic
    kLgkSetListFontBold = 6,          // list font bold
    kLgkSetFollowCursor = 7,          // list follows the text cursor
    kLgkSetAbbreviations = 8,         // abbreviation expansion
    kLgkSetAddNewWords = 9,           // add new words the user types
    kLgkSetSentenceSpaces = 10,       // spaces after a sentence: 1 or 2
    kLgkSetBackupPeriod = 11,         // vocabulary backup: daily, weekly, monthly, never
    kLgkSetButtonLabels = 12,         // labels on the toolbar buttons
    kLgkSetAlphabeticalList = 14,     // list order: 1 alphabetical
    kLgkSetAutoCapitals = 15,         // capitalise sentence starts
    kLgkSetSpeakLetters = 16,         // speak each letter
    kLgkSetSpeakSentences = 17,       // speak each sentence
    kLgkSetSpeakWords = 18,           // speak each word
    kLgkSetLearnWordPairs = 21,       // learn word pairs
    kLgkSetChooseByClick = 23,        // choose by clicking
    kLgkSetChooseByNumber = 24,       // choose by number
    kLgkSetNumberKeys = 25,           // number keys: 0 row, 1 keypad
    kLgkSetPredictNextWords = 26,     // predict next words
    kLgkSetListX = 29,                // list window x
    kLgkSetListY = 30,                // list window y
    kLgkSetUnsavedPolicy = 31,        // unsaved vocabulary at quit: save, ask, discard
    kLgkSetShowExamples = 32,         // show usage examples
    kLgkSetSpeakHighlighted = 33,     // speak a highlighted prediction
    kLgkSetSpeechOn = 34,             // speech on
    kLgkSetVoicePitch = 35,           // voice pitch
    kLgkSetVoiceRate = 36,            // voice rate
    kLgkSetVoiceName = 37,            // voice name
    kLgkSetVolume = 38,               // volume, 0 to 65535
    kLgkSetAutoPunctuation = 57,      // auto-punctuation
    kLgkSetUseDictionary = 58,        // predict from the dictionary
    kLgkSetFlexibleSpelling = 59,     // flexible spelling
    kLgkSetWordPredictionOn = 60,     // word prediction on
    kLgkSetHotKeyPrediction = 61,     // hot key: word prediction
    kLgkSetHotKeySpeech = 62,         // hot key: speech
    kLgkSetHotKeyReadMode = 63,       // hot key: read mode
    kLgkSetHotKeyTopicList = 64,      // hot key: topic list
    kLgkSetHotKeyDictation = 65,      // hot key: dictation
    kLgkSetReadAppMenus = 68,         // read application menus aloud
    kLgkSetReadPopupMenus = 69,       // read pop-up menus aloud
    kLgkSetShowSubLists = 70,         // show sub-lists
    kLgkSetPronunciations = 71,       // pronunciation exceptions
    kLgkSetWordPause = 72,            // engine voices: pause between words
    kLgkSetPunctuationPause = 73,     // engine voices: pause at punctuation
    kLgkSetHotKeyCompanion = 74,      // hot key: topic companion
    kLgkSetCompanionMaxWords = 75,    // topic companion: maximum words
    kLgkSetCompanionGenerality = 76,  // topic companion: generality
    kLgkSetCommandNumberKeys = 77,    // number choice only with Command held
    kLgkSetReadTopicItems = 79,       // read topic items aloud
    kLgkSetPhoneticPrediction = 83,   // phonetic prediction
    kLgkSetCompanionColor = 84,       // colour: topic-companion words
    kLgkSetTopicColor = 85,           // colour: current-topic words
    kLgkSetPhoneticColor = 86,        // colour: phonetic predictions
    kLgkSetCompanionColorOff = 87,    // topic-companion colour off
    kLgkSetTopicColorOff = 88,        // current-topic colour off
    kLgkSetPhoneticColorOff = 89,     // phonetic colour off
};

// The type of a setting.
enum { kLgkSettingDWord = 1, kLgkSettingString = 2 };

// One row. A number's range is the values the windows store (minimum and
// maximum included; a read takes whatever is stored); a text's range is its
// length in UTF-16 units.
struct LgkCtrlSettingDef {
    int id;
    const char *name;                 // the id's name without its prefix
    int type;                         // kLgkSettingDWord or kLgkSettingString
    unsigned dwordDefault;            // for numbers
    const char *stringDefault;        // for texts (ASCII)
    const char16_t *stringDefault16;  // the same text in UTF-16
    int minimum, maximum;
};

// The setting's row, or null for an id the system does not use.
const LgkCtrlSettingDef *LgkCtrl_SettingDef(int id);
// Number of rows and row i (0-based), for iteration.
int LgkCtrl_SettingDefCount();
const LgkCtrlSettingDef *LgkCtrl_SettingDefAt(int i);

// The default of a number setting; 0 for a text or an unknown id.
int LgkCtrl_SettingDWordDefault(int id);
// The default of a text setting (UTF-16, terminated, static); the empty
// text for a number or an unknown id.
const unsigned short *LgkCtrl_SettingStringDefault(int id);

// Reads a number setting with its default from the table.
unsigned LgkCtrl_ReadDWordSetting(int id);
