// The font picker's logic: see FontPicker.h.
#include "ui/logic/FontPicker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MapCommon/UCS2.h"

namespace {

// Keeps three text fields beside three list rows, without a window of its own. Text and row can
// disagree, because typing changes only the text while choosing a row or setting a font changes
// both. Reading therefore takes family and size from the text, but the style from its row. The
// constructor sorts the families and fills the style names before it sets the first font, which
// needs both. On OK the family's spelling is settled first, then the fields are read.
const int kSizes[kFontSizeRows] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

const FontPickerTexts kEnglish = {"Font",   "Font style",
                                  "Size",   "Sample",
                                  "Cancel", {"Regular", "Bold", "Italic", "Bold and Italic"}};
// Texts are UTF-8 bytes. A hex escape swallows each hex digit after it, so the literal is split
// before "chantillon", whose "c" would otherwise join \x89.
const FontPickerTexts kFrench = {"Fonte",
                                 "Style de police",
                                 "Taille",
                                 "\xC3\x89"
                                 "chantillon",
                                 "Annuler",
                                 {"Normal", "Gras", "Italique", "Gras et italique"}};
const FontPickerTexts kGerman = {"Schriftart",
                                 "Schriftstil",
                                 "Gr\xC3\xB6\xC3\x9F"
                                 "e",
                                 "Probe",
                                 "Abbrechen",
                                 {"Normal", "Fett", "Kursiv", "Fett und kursiv"}};
const FontPickerTexts kSpanish = {
    "Fuente",  "Estilo de fuente", "Tama\xC3\xB1o",
    "Muestra", "Cancelar",         {"Regular", "Negrita", "Cursiva", "Negrita y cursiva"}};

// Folds ASCII and Latin-1 capitals; enough for comparing family names
// without regard to case.
char16_t fold(char16_t c) {
    // Capitals lie 32 below their small letters, as 0xC9 and 0xE9. 0xD7 is the multiplication
    // sign, which would turn into the division sign 0xF7.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    return c;
}

int compareFolded(const std::u16string &a, const std::u16string &b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = fold(a[i]), y = fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // With equal beginnings the shorter name comes first, so "Arial" sorts before "Arial Black".
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// An empty prefix fits every name, so setting an empty family selects row 0 when there are
// families.
bool startsWithFolded(const std::u16string &name, const std::u16string &prefix) {
    if (name.size() < prefix.size()) return false;
    return compareFolded(name.substr(0, prefix.size()), prefix) == 0;
}

std::u16string fromUtf8(const char *text) {
    // The first call, without a buffer, only counts the units; the second fills a buffer of that
    // size plus one.
    int nUnits = UCS2_UTF8ToUTF16(text, nullptr);
    if (nUnits <= 0) return std::u16string();
    std::vector<unsigned short> wide((size_t)nUnits + 1);
    UCS2_UTF8ToUTF16(text, wide.data());
    return std::u16string(wide.begin(), wide.begin() + nUnits);
}

// The whole number at the start of a field (leading spaces and a sign
// allowed), 0 when there is none.
int wholeNumber(const std::u16string &text) {
    std::string narrow;
    for (char16_t c : text) {
        // Stops at the first character beyond ASCII; digits before it still count.
        if (c >= 0x80) break;
        narrow.push_back((char)c);
    }
    long value = strtol(narrow.c_str(), nullptr, 10);
    // strtol saturates on overflow, and a long may be wider than int, so the value is bounded
    // before the cast.
    if (value > 100000) value = 100000;  // a size past any font's
    if (value < -100000) value = -100000;
    return (int)value;
}

}  // namespace

FontPickerModel::FontPickerModel(std::vector<std::u16string> families)
    : m_families(std::move(families)) {
    // Stable, so families that differ only in case keep the order they were given in.
    std::stable_sort(
        m_families.begin(), m_families.end(),
        [](const std::u16string &a, const std::u16string &b) { return compareFolded(a, b) < 0; });
    // Must precede SetCurrentFont, which copies a style name into the field.
    SetStyleNames(kEnglish);
    SetCurrentFont(u"Arial", 14, false, false);
}

const FontPickerTexts &FontPickerModel::TextsForLanguage(const char *languageCode) {
    // Codes are compared whole and with case, so "fr-FR" gets the English texts.
    if (languageCode == nullptr) return kEnglish;
    if (strcmp(languageCode, "fr") == 0) return kFrench;
    if (strcmp(languageCode, "de") == 0) return kGerman;
    if (strcmp(languageCode, "es") == 0) return kSpanish;
    return kEnglish;
}

int FontPickerModel::SizeAtRow(int row) {
    return row >= 0 && row < kFontSizeRows ? kSizes[row] : 0;
}

FontChoice FontPickerModel::OpeningFont(const unsigned short *family, int size, bool bold,
                                        bool italic) {
    FontChoice choice;
    if (family != nullptr && family[0] != 0)
        choice.family = reinterpret_cast<const char16_t *>(family);
    else
        choice.family = u"Arial";
    // Sizes 1 to 5 pass here; GetCurrentFont later reads them as 14.
    choice.size = size < 1 ? 14 : size;
    choice.bold = bold;
    choice.italic = italic;
    return choice;
}

void FontPickerModel::SetStyleNames(const FontPickerTexts &texts) {
    for (int row = 0; row < kFontStyleRows; ++row) m_styleNames[row] = fromUtf8(texts.styles[row]);
    // Shows the chosen style in the new language; in the constructor no row is chosen yet and the
    // field stays empty.
    if (m_styleRow >= 0) m_styleField = m_styleNames[m_styleRow];
}

// Returns the first match in sorted order, or -1. By prefix, an installed "Arial" is therefore
// found before "Arial Black".
int FontPickerModel::findFamily(const std::u16string &name, bool prefix) const {
    for (size_t i = 0; i < m_families.size(); ++i) {
        if (prefix ? startsWithFolded(m_families[i], name)
                   : compareFolded(m_families[i], name) == 0)
            return (int)i;
    }
    return -1;
}

bool FontPickerModel::SetCurrentFont(const std::u16string &family, int size, bool bold,
                                     bool italic) {
    if (size <= 0) return false;
    m_familyField = family;
    // The field keeps the text as given even when the row found is a longer name.
    m_familyRow = findFamily(family, true);
    // Bold counts 1 and italic 2, which gives the style rows directly: both together are row 3.
    m_styleRow = (bold ? 1 : 0) + (italic ? 2 : 0);
    m_styleField = m_styleNames[m_styleRow];
    std::string digits = std::to_string(size);
    m_sizeField = std::u16string(digits.begin(), digits.end());
    // Cleared first, so a size outside the table, such as 15, leaves no row selected.
    m_sizeRow = -1;
    for (int row = 0; row < kFontSizeRows; ++row)
        if (kSizes[row] == size) m_sizeRow = row;
    return true;
}

// Not const, because an unusable size is corrected in the field and the list too. A usable typed
// size leaves the size row as it was.
FontChoice FontPickerModel::GetCurrentFont(bool *valid) {
    FontChoice choice;
    choice.family = m_familyField;
    if (valid != nullptr) *valid = findFamily(m_familyField, false) >= 0;
    choice.bold = m_styleRow == 1 || m_styleRow == 3;
    choice.italic = m_styleRow == 2 || m_styleRow == 3;
    choice.size = wholeNumber(m_sizeField);
    // Text without a number reads as 0 and so also ends up here; 6 is the smallest size kept.
    if (choice.size <= 5) {
        choice.size = 14;
        m_sizeField = u"14";
        // Row 5 is where kSizes holds 14; the two must change together.
        m_sizeRow = 5;
    }
    return choice;
}

void FontPickerModel::ChooseFamily(int row) {
    if (row < 0 || row >= (int)m_families.size()) return;
    m_familyRow = row;
    m_familyField = m_families[row];
}

void FontPickerModel::ChooseStyle(int row) {
    if (row < 0 || row >= kFontStyleRows) return;
    m_styleRow = row;
    m_styleField = m_styleNames[row];
}

void FontPickerModel::ChooseSize(int row) {
    if (row < 0 || row >= kFontSizeRows) return;
    m_sizeRow = row;
    std::string digits = std::to_string(kSizes[row]);
    m_sizeField = std::u16string(digits.begin(), digits.end());
}

FontChoice FontPickerModel::Accept() {
    // The selected row goes first, since two families may differ only in case and a search would
    // return the first of them. The comparison is needed because typing leaves the row behind.
    if (m_familyRow >= 0 && compareFolded(m_families[m_familyRow], m_familyField) == 0) {
        m_familyField = m_families[m_familyRow];
    } else {
        int row = findFamily(m_familyField, false);
        if (row >= 0) m_familyField = m_families[row];
    }
    return GetCurrentFont();
}
