// The prediction preferences dialog's logic: the settings that shape the
// prediction list (its look and place, the sources that feed it, sentence
// handling after a chosen word, how a word is picked), read from the loaded
// vocabulary's settings with their defaults and written back only on OK.
// The dialog's widgets (PredictionPreferencesView.h) show the fields below
// and pass the user's changes in.
//
// The 23 settings, in the order OK stores them, with their defaults from
// the settings table (controller/settings/LgkCtrlSettingTable.h); check
// boxes store 1 when ticked and show ticked exactly when the stored value
// is 1:
//   1 number of words (the table's range; any other value stores the
//   default)  32 usage examples  70 sub-lists  14 alphabetical
//   2 horizontal  3 font family (text)  4 size  6 bold  5 italic
//   7 follows the text cursor  9 new words  58 dictionary words
//   26 next word  21 adapt word pairs  59 flexible spelling  83 phonetic
//   57 spaces and punctuation  10 spaces after a sentence (1 or 2)
//   15 capitals  24 number keys  25 keypad  77 only with Control  23 mouse
// The two-valued settings that are radio pairs (14, 2, 7, 10, 25) are kept
// here as the stored values; the view turns them into its buttons.
//
// After a complete store the colour settings (ColorSettings.h) follow when
// the colour sheet was closed with OK: 87, 88, 89, then 84, 85, 86. The
// first store that fails ends the storing, and then nothing is applied;
// after a complete store the settings are applied once
// (UIL_ImplementCurrentSettings). Main thread only.
#pragma once

#include <string>

#include "controller/settings/LgkCtrlSettingTable.h"
#include "ui/logic/ColorSettings.h"

enum { kPrefSettings = 23, kPrefFontNameUnits = 63 };

class PredictionPreferencesModel {
public:
    // The stored order of the settings; index into it with 0..22.
    static int IdAt(int index);
    static int DefaultOf(int id);
    // Radio pairs (ids 14, 2, 7, 10, 25): whether the first button is on for
    // a stored value (ids 14, 2, 25: for 0; ids 7, 10: for 1), and the value
    // the pair stores from its first button (14, 2, 25: 0 when on, else 1;
    // 7: 1 or 0; 10: 1 or 2).
    static bool FirstButtonOn(int id, int value);
    static int ValueOfFirstButton(int id, bool firstOn);

    // Reads every setting with its default.
    void Load();

    // The value shown for a numeric setting (the id of a text setting, or an
    // unknown id, gives 0).
    int Value(int id) const;
    // The user changes a numeric setting (ignored for ids not in the list).
    void SetValue(int id, int value);

    // The font fields: family (at most 63 units; a stored entry without
    // text gives an empty name), size, bold and italic.
    const std::u16string &FontName() const { return m_fontName; }
    int FontSize() const { return Value(kLgkSetListFontSize); }
    bool FontBold() const { return Value(kLgkSetListFontBold) == 1; }
    bool FontItalic() const { return Value(kLgkSetListFontItalic) == 1; }
    // A choice of the font picker (nothing is stored before OK).
    void SetFont(const std::u16string &family, int size, bool bold, bool italic);

    // A colour sheet closed with OK.
    void SetColors(const ColorResult &colors);
    bool ColorsChanged() const { return m_colorsChanged; }

    // The two container views' enabling: the space buttons follow setting
    // 57, the number-key controls setting 24.
    bool SpacesEnabled() const { return Value(kLgkSetAutoPunctuation) == 1; }
    bool NumberKeysEnabled() const { return Value(kLgkSetChooseByNumber) == 1; }

    // OK: with no settings list loaded, stores nothing and answers false.
    // Otherwise stores as described above; true when everything was stored
    // and applied.
    bool Ok();

private:
    int indexOf(int id) const;

    int m_values[kPrefSettings] = {};  // by stored order; the font family's slot is unused
    std::u16string m_fontName;         // setting 3
    ColorResult m_colors{};            // the colour sheet's result
    bool m_colorsChanged = false;      // the sheet was closed with OK
};
