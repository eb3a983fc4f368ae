// The font picker's logic: the prediction list's font family, style and
// size, chosen from the system's font families. The panel (FontPickerView.h)
// shows three editable fields, each over a list, and a sample; it stores
// nothing itself and hands its choice to a completion function on OK.
//
// Rules:
// - Families are listed sorted without regard to case.
// - Style rows: 0 regular, 1 bold, 2 italic, 3 bold and italic.
// - Size rows, in points: 8 9 10 11 12 14 16 18 20 22 24 26 28 36 48 72.
// - Setting a font puts the family into its field and selects the first
//   family that begins with it (without regard to case); a size that is no
//   row leaves the size list without selection.
// - Reading the font takes the size field's whole number; 5 or less reads
//   as 14, which also goes back into the field and the list.
// - OK gives the family the installed spelling when one matches without
//   regard to case; an unknown family is returned as typed.
//
// Texts are built in and chosen by the language code: "fr", "de", "es",
// anything else English. Main thread only.
#pragma once

#include <string>
#include <vector>

enum { kFontStyleRows = 4, kFontSizeRows = 16 };

// Texts of the panel in one language.
struct FontPickerTexts {
    const char *fontLabel;
    const char *styleLabel;
    const char *sizeLabel;
    const char *sampleLabel;
    const char *cancel;
    const char *styles[kFontStyleRows];
};

// A font as the picker reads and returns it.
struct FontChoice {
    std::u16string family;
    int size = 14;
    bool bold = false;
    bool italic = false;
};

class FontPickerModel {
public:
    // families: the system's families, in any order (copied, then sorted).
    // The controls start on Arial, 14 points, regular.
    explicit FontPickerModel(std::vector<std::u16string> families);

    static const FontPickerTexts &TextsForLanguage(const char *languageCode);
    static int SizeAtRow(int row);
    static const char *SampleText() { return "AaBbYyZz"; }
    // The family and size the picker opens on for the caller's font: Arial
    // for a null or empty family, 14 for a size below 1.
    static FontChoice OpeningFont(const unsigned short *family, int size, bool bold, bool italic);

    const std::vector<std::u16string> &Families() const { return m_families; }

    // Puts a font into the fields and lists; false (nothing changed) for a
    // size of 0 or less.
    bool SetCurrentFont(const std::u16string &family, int size, bool bold, bool italic);
    // Reads the fields (applying the size rule); *valid, when given, tells
    // whether a family of that name is installed.
    FontChoice GetCurrentFont(bool *valid = nullptr);

    // The controls.
    const std::u16string &FamilyField() const { return m_familyField; }
    const std::u16string &StyleField() const { return m_styleField; }
    const std::u16string &SizeField() const { return m_sizeField; }
    int FamilyRow() const { return m_familyRow; }
    int StyleRow() const { return m_styleRow; }
    int SizeRow() const { return m_sizeRow; }

    // The user's actions: typing into a field, choosing a row (-1: the
    // selection was emptied, which changes nothing).
    void TypeFamily(const std::u16string &text) { m_familyField = text; }
    void TypeSize(const std::u16string &text) { m_sizeField = text; }
    void ChooseFamily(int row);
    void ChooseStyle(int row);
    void ChooseSize(int row);
    void SetStyleNames(const FontPickerTexts &texts);

    // OK: normalises the family's spelling and reads the font.
    FontChoice Accept();

private:
    int findFamily(const std::u16string &name, bool prefix) const;

    std::vector<std::u16string> m_families;  // sorted without regard to case
    std::u16string m_styleNames[kFontStyleRows];
    std::u16string m_familyField, m_styleField, m_sizeField;
    int m_familyRow = -1, m_styleRow = -1, m_sizeRow = -1;
};
