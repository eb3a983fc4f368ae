// Tests of ui/logic/FontPicker.cpp: the family list's order, setting and reading a
// font (prefix selection, style rows, the size rule), the spelling OK
// gives a family, the opening font's fallback and the built-in texts.
#include "ui/logic/FontPicker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Keeps ASCII and turns every other UTF-16 unit into '?'. Different non-ASCII texts can therefore
// compare equal, so expected values checked through it should be plain ASCII.
std::string narrow(const std::u16string &text) {
    std::string out;
    for (char16_t c : text) out.push_back(c < 0x80 ? (char)c : '?');
    return out;
}

// Given unsorted and in mixed case on purpose. The tests rely on the sorted rows: arial 0, Arial
// Black 1, DejaVu Sans 2, dejavu serif 3, Times 4, Zapf 5. Adding a family here shifts the row
// numbers they expect.
FontPickerModel makeModel() {
    return FontPickerModel(
        {u"Times", u"arial", u"DejaVu Sans", u"Arial Black", u"dejavu serif", u"Zapf"});
}

TEST(FontPicker, FamiliesAreSortedWithoutRegardToCase) {
    FontPickerModel model = makeModel();
    std::string listed;
    for (const std::u16string &family : model.Families()) listed += narrow(family) + "|";
    EXPECT_EQ(listed, "arial|Arial Black|DejaVu Sans|dejavu serif|Times|Zapf|");
    // It starts on Arial, 14 points, regular.
    EXPECT_EQ(model.FamilyRow(), 0);
    EXPECT_EQ(narrow(model.SizeField()), "14");
    EXPECT_EQ(model.StyleRow(), 0);
}

TEST(FontPicker, SettingAFontSelectsRows) {
    // A row of -1 means that nothing in the list matches. The wanted name must be the beginning of
    // a listed family, not the reverse: "dejavu" selects row 2, but "Arial Blackest" does not
    // select Arial Black. The style row adds 1 for bold and 2 for italic, so both together give 3.
    const struct {
        const char16_t *family;
        int size;
        bool bold, italic;
        int familyRow, styleRow, sizeRow;
        const char *styleField;
    } cases[] = {
        {u"dejavu", 16, false, false, 2, 0, 6, "Regular"},  // first family it begins
        {u"DEJAVU SERIF", 8, true, false, 3, 1, 0, "Bold"},
        {u"Arial Blackest", 72, false, true, -1, 2, 15, "Italic"},   // longer than any family
        {u"Courier", 13, true, true, -1, 3, -1, "Bold and Italic"},  // no row for 13
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(narrow(c.family));
        FontPickerModel model = makeModel();
        ASSERT_TRUE(model.SetCurrentFont(c.family, c.size, c.bold, c.italic));
        // The field keeps the name as it was given, even where a row with another spelling is
        // selected.
        EXPECT_EQ(narrow(model.FamilyField()), narrow(c.family));
        EXPECT_EQ(model.FamilyRow(), c.familyRow);
        EXPECT_EQ(model.StyleRow(), c.styleRow);
        EXPECT_EQ(narrow(model.StyleField()), c.styleField);
        EXPECT_EQ(model.SizeRow(), c.sizeRow);
        FontChoice font = model.GetCurrentFont();
        EXPECT_EQ(font.size, c.size);
        EXPECT_EQ(font.bold, c.bold);
        EXPECT_EQ(font.italic, c.italic);
    }
    FontPickerModel model = makeModel();
    // A size of zero or below is refused as a whole. Times would be row 4, so the family row still
    // at 0 shows that the name was not taken either.
    EXPECT_FALSE(model.SetCurrentFont(u"Times", 0, false, false));
    EXPECT_FALSE(model.SetCurrentFont(u"Times", -4, false, false));
    EXPECT_EQ(model.FamilyRow(), 0);  // unchanged
}

TEST(FontPicker, TypedSizesFollowTheSizeRule) {
    // The typed text counts by its leading number, so "24pt" is 24. From 6 up the size is kept,
    // even 100, which is above the listed 72; 5 and less, or no number, becomes 14. The field is
    // rewritten only in that fallback, which is why "24pt" stays as typed.
    const struct {
        const char16_t *typed;
        int size, sizeRow;
        const char *fieldAfter;
    } cases[] = {
        {u"3", 14, 5, "14"},      {u"5", 14, 5, "14"},       {u"6", 6, -1, "6"},
        {u"100", 100, -1, "100"}, {u"", 14, 5, "14"},        {u"abc", 14, 5, "14"},
        {u"-20", 14, 5, "14"},    {u"24pt", 24, 10, "24pt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(narrow(c.typed));
        FontPickerModel model = makeModel();
        // Starts on a row other than that of 14, so that a move to row 5 can be seen.
        model.ChooseSize(10);  // 24
        model.TypeSize(c.typed);
        // Typing does not move the list's selection; the rule does.
        int rowBefore = model.SizeRow();
        // Comes before the checks of field and row because reading the font is what applies the
        // rule to them.
        EXPECT_EQ(model.GetCurrentFont().size, c.size);
        EXPECT_EQ(narrow(model.SizeField()), c.fieldAfter);
        EXPECT_EQ(model.SizeRow(), c.size == 14 ? 5 : rowBefore);
    }
}

TEST(FontPicker, OkGivesTheInstalledSpelling) {
    // A typed name is valid when it equals a whole family name apart from case; it then takes the
    // list's spelling.
    const struct {
        const char16_t *typed;
        const char *returned;
        bool valid;
    } cases[] = {
        {u"ARIAL", "arial", true},
        {u"dejavu sans", "DejaVu Sans", true},
        {u"Dejavu", "Dejavu", false},  // only a prefix: kept as typed
        {u"No Such Font", "No Such Font", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.returned);
        FontPickerModel model = makeModel();
        // Starts on Zapf, which none of the typed names match.
        model.ChooseFamily(5);
        model.TypeFamily(c.typed);
        // Set to the opposite of the expected value, so a call that leaves it unwritten fails the
        // check.
        bool valid = !c.valid;
        model.GetCurrentFont(&valid);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(narrow(model.Accept().family), c.returned);
    }
    // The selected row's spelling when it matches.
    FontPickerModel model = makeModel();
    model.ChooseFamily(4);
    model.TypeFamily(u"times");
    EXPECT_EQ(narrow(model.Accept().family), "Times");
    // An emptied selection changes nothing.
    model.ChooseFamily(-1);
    model.ChooseStyle(-1);
    EXPECT_EQ(model.FamilyRow(), 4);
}

TEST(FontPicker, OpeningFontFallsBackToArialAnd14) {
    const unsigned short empty[] = {0};
    const unsigned short verdana[] = {'V', 'e', 'r', 'd', 'a', 'n', 'a', 0};
    // A null and an empty family both give Arial, and sizes of 0 or below give 14. Size 1 is kept:
    // the lower limit of 6 for typed sizes does not apply here. Family and size fall back
    // separately, as Arial with 16 and Verdana with 14 show.
    const struct {
        const unsigned short *family;
        int size;
        const char *expectedFamily;
        int expectedSize;
    } cases[] = {
        {nullptr, 16, "Arial", 16},
        {empty, 0, "Arial", 14},
        {verdana, -1, "Verdana", 14},
        {verdana, 1, "Verdana", 1},
    };
    for (const auto &c : cases) {
        FontChoice font = FontPickerModel::OpeningFont(c.family, c.size, true, false);
        EXPECT_EQ(narrow(font.family), c.expectedFamily);
        EXPECT_EQ(font.size, c.expectedSize);
        EXPECT_TRUE(font.bold);
    }
}

TEST(FontPicker, TextsFollowTheLanguage) {
    // A language without texts of its own, such as "ja", and a null code both get the English
    // ones. The German size label is split before its last "e" because a hex escape takes in every
    // hex digit that follows, and "e" is one.
    const struct {
        const char *code;
        const char *font, *size, *cancel, *style3;
    } cases[] = {
        {"de", "Schriftart",
         "Gr\xC3\xB6\xC3\x9F"
         "e",
         "Abbrechen", "Fett und kursiv"},
        {"fr", "Fonte", "Taille", "Annuler", "Gras et italique"},
        {"es", "Fuente", "Tama\xC3\xB1o", "Cancelar", "Negrita y cursiva"},
        {"en", "Font", "Size", "Cancel", "Bold and Italic"},
        {"ja", "Font", "Size", "Cancel", "Bold and Italic"},
        {nullptr, "Font", "Size", "Cancel", "Bold and Italic"},
    };
    for (const auto &c : cases) {
        const FontPickerTexts &texts = FontPickerModel::TextsForLanguage(c.code);
        EXPECT_STREQ(texts.fontLabel, c.font);
        EXPECT_STREQ(texts.sizeLabel, c.size);
        EXPECT_STREQ(texts.cancel, c.cancel);
        // Index 3 is bold and italic together, the same numbering as the style rows.
        EXPECT_STREQ(texts.styles[3], c.style3);
    }
    FontPickerModel model = makeModel();
    // Set before the style is chosen, so that the field shows row 1, bold, under its German name.
    model.SetStyleNames(FontPickerModel::TextsForLanguage("de"));
    model.ChooseStyle(1);
    EXPECT_EQ(narrow(model.StyleField()), "Fett");
}

}  // namespace
