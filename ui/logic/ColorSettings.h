// The colour settings sheet's logic: the text colours that mark three kinds
// of predicted words (topic-companion words, My Topics words, phonetic
// predictions), each of which can also be shown without a colour. The sheet
// stores nothing itself: OK hands a result to the prediction preferences
// (PredictionPreferences.h), which store it with their own OK.
//
//   row  colour setting (text)  switch-off setting (number)
//   0    84 topic words         87
//   1    85 My Topics words     88
//   2    86 phonetic            89
// The defaults are the settings table's (LgkCtrlSettingTable.h).
//
// Colours are packed as CLC.h packs them (red in the lowest byte). The
// sheet writes colour strings as six upper-case hexadecimal digits for red,
// green and blue followed by "FF". Main thread only.
#pragma once

#include <string>

enum { kColorRows = 3 };

// What the sheet gives back on OK, by row.
struct ColorResult {
    int off[kColorRows];               // settings 87..89: 1 shown without colour, else 0
    std::u16string color[kColorRows];  // settings 84..86: colour strings
};

class ColorSettingsModel {
public:
    // The settings of row (0-2): its colour text, switch-off number and
    // default colour string.
    static int ColorIdOfRow(int row);
    static int OffIdOfRow(int row);
    static const char *DefaultColorOfRow(int row);

    // "RRGGBBFF" in upper case for a packed colour; its alpha is dropped.
    static std::u16string HexString(unsigned int rgba);

    // Reads the rows from the loaded vocabulary's settings: a row is off when
    // its switch-off setting is stored and equals 1; its colour is the stored
    // colour string (else the default) when that parses. A string that does
    // not parse leaves the row with the default colour shown by the sheet.
    void Load();

    bool IsOff(int row) const { return m_off[row]; }
    // The change button is enabled only while the row is not off.
    bool IsChangeEnabled(int row) const { return !m_off[row]; }
    // The row's own colour (packed).
    unsigned int ColorOf(int row) const { return m_color[row]; }
    // The colour the sample shows: labelColor while the row is off.
    unsigned int SampleColor(int row, unsigned int labelColor) const {
        return m_off[row] ? labelColor : m_color[row];
    }

    // The user's actions: the switch-off box, and a colour confirmed in the
    // colour chooser.
    void SetOff(int row, bool off);
    void SetColor(int row, unsigned int rgba);

    // The result of OK: each row's flag, and the colour string of its colour
    // or, for a row that is off, of labelColor (the system's label colour).
    ColorResult Result(unsigned int labelColor) const;

private:
    bool m_off[kColorRows] = {false, false, false};
    unsigned int m_color[kColorRows] = {0, 0, 0};
};
