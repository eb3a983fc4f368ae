// The dictation key sequence: the keystrokes the toolbar's dictation button
// posts to start or stop the desktop's dictation, chosen in the hot-key
// pane and kept in the application preferences.
//
// Text form: triples of two hexadecimal digits (a virtual key code,
// written "%02X") and a state character, "0" for key up and any other
// character for key down; at most kDHKMaxTextChars characters (21 key
// events). Parsed form: pairs (key code, 'd' or 'u'), then a zero byte;
// since the A key is key code 0, a reader goes by the event count rather
// than by the zero byte.
//
// Preference: "DictationHotkeyIndex" of the program's domain
// (PFAGTServices.h kPFAGTPrefsDomain); despite its name it holds the
// sequence text. Main thread only.
#pragma once

enum {
    // Characters of the text form at most.
    kDHKMaxTextChars = 63,
    // Key events at most.
    kDHKMaxEvents = kDHKMaxTextChars / 3,
    // Sequences the pane offers.
    kDHKPresetCount = 5
};

// The default sequence: Control pressed twice.
inline constexpr const char *kDHKDefaultText = "3B13B03B13B0";
// The preference key.
inline constexpr const char *kDHKPrefsKey = "DictationHotkeyIndex";

// Parses text into out (room for 2 * kDHKMaxEvents + 1 bytes): the number
// of key events, or -1 (out untouched) when text is null, empty, not a
// multiple of 3 characters, longer than kDHKMaxTextChars, or has a triple
// whose first two characters are not hexadecimal digits.
int DHK_Parse(const char *text, unsigned char *out);

// Reads the preference: its text when it exists with at least 3
// characters, else the default; parsed; a text that does not parse leaves
// no sequence (both forms empty).
void DHK_Load();
// Writes the current text under the preference; an empty text removes the
// key. 0, or -1 when the preferences could not be written.
int DHK_Save();

// Makes text (null: none) the current sequence when it parses; otherwise
// both forms become empty. 1 when it parsed.
int DHK_SetText(const char *text);
// The current text ("" for none), owned by this module.
const char *DHK_GetText();
// The parsed sequence (pairs, zero-ended) and its number of events into
// *nEvents when given; null (and 0 events) when there is none.
const unsigned char *DHK_GetCurrent(int *nEvents);

// The pane's sequences, index 0 to kDHKPresetCount - 1: the localisation
// key of the item's text ("STT4" to "STT8") and its sequence; null for
// another index.
const char *DHK_GetPresetKey(int index);
const char *DHK_GetPresetText(int index);
