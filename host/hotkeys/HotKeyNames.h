// Readable names of command hot keys and their commands, from the main
// program's localized texts (table "Localizable", MapCommon/LocStr.h).
//
// Keys: "HotKeyLabel0" to "HotKeyLabel5" and "HotKeyLabel7" (the commands
// of function ids 0-5 and 7), "HotKeyNoTopic" (id 16), and the modifier
// names "Shift", "Ctrl", "Alt" and "Cmd".
//
// The four modifier names are fetched once per process on first use and
// kept, each cut to kHotKeyModifierNameUnits - 1 units (never inside a
// surrogate pair); a name that could not be fetched is tried again on the
// next call. Main thread only.
#pragma once

#include "MapCommon/FlexStr.h"

enum {
    // Units of a kept modifier name, terminator included.
    kHotKeyModifierNameUnits = 16
};

// Function ids of the command list.
enum {
    kHotKeyFunctionWords = 0,      // word prediction on or off
    kHotKeyFunctionSpeech = 1,     // speech on or off
    kHotKeyFunctionRead = 2,       // reading aloud on or off
    kHotKeyFunctionMyTopics = 3,   // My Topics shown or hidden
    kHotKeyFunctionDictation = 4,  // the toolbar's dictation button
    kHotKeyFunctionUnused = 5,     // never enabled
    kHotKeyFunctionCompanion = 7,  // topic companion shown or hidden
    kHotKeyFunctionNoTopic = 16    // only a label: "no topic"
};

// Empties text; for ids 0-5 and 7 the localized label of "HotKeyLabel<id>",
// for 16 that of "HotKeyNoTopic" (a missing text gives the key itself), and
// true. Any other id: false and an empty text.
bool LoadString(int functionId, CFlexStr<unsigned short> &text);

// The readable form of a hot key: when Command is on "(Fn+)" and the
// Command name and "+", then the Shift, Control and Option names, each with
// "+", for those that are on, then the key's name ("0"-"9", "A"-"Z",
// "F1"-"F12"). Empties text first; false (text empty) when the key code is
// not in the key table (HotKeyCodes.h).
bool GetHotKeyDefinition(unsigned short keyCode, int flag, int shift, int control, int option,
                         int command, CFlexStr<unsigned short> &text);

// The readable form of preset index (LoadHotKeyString); false and an empty
// text when the preset does not parse or names no key of the table.
bool GetHotKeyDefinition(int index, CFlexStr<unsigned short> &text);

// Forgets the kept modifier names, so that the next call fetches them
// again (for tests that change the language or the tables).
void HotKeyNames_Reset();
