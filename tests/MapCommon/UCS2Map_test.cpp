// Tests of MapCommon/UCS2Map.cpp: the sizes of the generated tables counted
// through the public functions over all 65,536 units, the documented edge
// cases, the code-page deviations and composition round trips.

#include "MapCommon/UCS2Map.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sweeps the 16-bit unit range through the public mapping functions, counting what they accept and
// checking functions that must agree against one another. Counts alone cannot show which unit is
// wrong, so tables of single cases at range edges back them up, and composition is also checked by
// feeding decompositions back in. The bound is one past 0xFFFF: loops count in int and cast at the
// call, because a 16-bit counter would wrap to 0 before reaching it and never end.
const int kAllUnits = 0x10000;

// Folds the result to 0 or 1 before adding, so a class function that returned some other nonzero
// value would still be counted once. CaseTableSizes is stricter and compares the results of the
// two case classes with exactly 0 or 1.
int countUnits(int (*isInClass)(unsigned short)) {
    int n = 0;
    for (int u = 0; u < kAllUnits; u++) n += isInClass((unsigned short)u) ? 1 : 0;
    return n;
}

// The name exists for the failure message, since a function pointer would not tell the reader
// which class has the wrong size.
struct ClassCount {
    const char *name;
    int (*isInClass)(unsigned short);
    int expected;
};

// A size catches a unit that is missing or added, but not one unit swapped for another, which
// leaves the total unchanged. ClassEdgeCases and the cross-checks between functions cover swaps,
// so a deliberate table change may need edits in several tests.
TEST(UCS2Map, ClassSizes) {
    const ClassCount cases[] = {
        {"lower", UCS2Map_IsLower, 712},
        {"upper", UCS2Map_IsUpper, 714},
        {"word delimiter", UCS2Map_IsWordDelimiter, 15351},
        {"number", UCS2Map_IsNumber, 230},
        {"white space", UCS2Map_IsWhiteSpace, 26},
        {"punctuation", UCS2Map_IsPunctuaction, 439},
        {"control", UCS2Map_IsControl, 98},
        {"IDN", UCS2Map_IsIDN, 107},
        {"hyphen", UCS2Map_IsHyphen, 12},
        {"dash", UCS2Map_IsDash, 4},
        {"apostrophe", UCS2Map_IsApostrophe, 5},
    };
    for (const ClassCount &c : cases) EXPECT_EQ(c.expected, countUnits(c.isInClass)) << c.name;
}

// Derives both case classes from the mappings and compares them unit by unit. The totals tie in
// with ClassSizes: 714 units have a lower case, which is the upper class, and 696 + 16 = 712 have
// a one-unit or three-unit upper case, which is the lower class. The 86 units with a two-unit
// upper case, such as U+00DF, are not in the lower class through that mapping.
TEST(UCS2Map, CaseTableSizes) {
    int nLower = 0, nUpper = 0, nUpperBy[4] = {0, 0, 0, 0};
    for (int i = 0; i < kAllUnits; i++) {
        unsigned short u = (unsigned short)i;
        unsigned short upper[3] = {0, 0, 0};
        if (UCS2Map_ToLower(u) != u) nLower++;
        if (UCS2Map_ToUpper(u) != u) nUpper++;
        int nUnits = UCS2Map_ToUpperM(upper, u);
        // Has to be an ASSERT: the count is used below as an index into nUpperBy, whose slots 1 to
        // 3 are the ones in use.
        ASSERT_TRUE(nUnits >= 1 && nUnits <= 3) << std::hex << i;
        // A null destination asks for the length alone, and it must equal the length reported when
        // the units are written.
        ASSERT_EQ(nUnits, UCS2Map_ToUpperM(nullptr, u)) << std::hex << i;
        // A unit without an upper case also reports one unit, namely itself, so length 1 counts
        // only if the unit changed. 'a' gives 'A' and is counted, while '5' gives '5' and is not.
        if (nUnits > 1 || upper[0] != u) nUpperBy[nUnits]++;
        // The lower-case class is exactly the units with a one- or
        // three-unit upper case, the upper-case class those with a lower case.
        int expectLower = (nUnits == 1 && upper[0] != u) || nUnits == 3;
        // The two classes may overlap. U+01C5 has the lower case U+01C6 and the upper case U+01C4,
        // so it must be in both.
        int expectUpper = UCS2Map_ToLower(u) != u;
        EXPECT_EQ(expectLower, UCS2Map_IsLower(u)) << std::hex << i;
        EXPECT_EQ(expectUpper, UCS2Map_IsUpper(u)) << std::hex << i;
    }
    EXPECT_EQ(714, nLower);
    // Equal to the one-unit count on the next line, because the single-unit function leaves a unit
    // alone when its upper case needs more room, as with U+00DF.
    EXPECT_EQ(696, nUpper);
    EXPECT_EQ(696, nUpperBy[1]);
    EXPECT_EQ(86, nUpperBy[2]);
    EXPECT_EQ(16, nUpperBy[3]);
}

// The implications run one way only. There are 15351 delimiters, but the four classes tested for
// membership hold at most 439 + 98 + 26 + 4 = 567 units, so most delimiters belong to none of
// them.
TEST(UCS2Map, ClassesAgree) {
    // U+FFF8..U+FFFF are never word delimiters, the controls U+FFF9..U+FFFB
    // included.
    for (int i = 0; i < 0xFFF8; i++) {
        unsigned short u = (unsigned short)i;
        // Digits must not break a word, so a unit that is both a number and a delimiter would be a
        // contradiction between the tables.
        if (UCS2Map_IsNumber(u)) {
            EXPECT_FALSE(UCS2Map_IsWordDelimiter(u)) << std::hex << i;
        }
        if (UCS2Map_IsPunctuaction(u) || UCS2Map_IsControl(u) || UCS2Map_IsWhiteSpace(u) ||
            UCS2Map_IsDash(u)) {
            EXPECT_TRUE(UCS2Map_IsWordDelimiter(u)) << std::hex << i;
        }
    }
}

// The 23 zeros times ten digits make 230, the size ClassSizes expects. Together the two tests
// leave no room for a number outside these runs, so a new run has to be added here and to that
// count.
TEST(UCS2Map, NumbersAreRunsOfTen) {
    const unsigned short zeros[] = {0x0030, 0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6,
                                    0x0B66, 0x0BE6, 0x0C66, 0x0CE6, 0x0D66, 0x0E50, 0x0ED0, 0x0F20,
                                    0x1040, 0x17E0, 0x1810, 0x1946, 0x19D0, 0x1B50, 0xFF10};
    for (unsigned short zero : zeros) {
        // Checking the neighbours on both sides fixes the run at exactly ten units. For U+0030
        // these are U+002F and U+003A.
        EXPECT_FALSE(UCS2Map_IsNumber(zero - 1)) << std::hex << zero;
        for (int d = 0; d < 10; d++)
            EXPECT_TRUE(UCS2Map_IsNumber(zero + d)) << std::hex << zero + d;
        EXPECT_FALSE(UCS2Map_IsNumber(zero + 10)) << std::hex << zero;
    }
}

struct ClassCase {
    int (*isInClass)(unsigned short);
    unsigned short u;
    int expected;
};

// Many rows come in pairs on either side of a boundary, such as U+2009 and U+200A for the hyphens,
// or U+FFF7 and U+FFF8 for the delimiters, so a range that is off by one fails here. Others fix a
// unit whose class follows the mapping tables: U+1E9E is not upper case because ToLower leaves it
// unchanged.
TEST(UCS2Map, ClassEdgeCases) {
    const ClassCase cases[] = {
        {UCS2Map_IsLower, 0x0061, 1},         {UCS2Map_IsLower, 0x0060, 0},
        {UCS2Map_IsLower, 0x0041, 0},         {UCS2Map_IsLower, 0x00DF, 0},
        {UCS2Map_IsLower, 0x0149, 0},         {UCS2Map_IsLower, 0x0390, 1},
        {UCS2Map_IsLower, 0x01C5, 1},         {UCS2Map_IsUpper, 0x01C5, 1},
        {UCS2Map_IsUpper, 0x0130, 1},         {UCS2Map_IsUpper, 0x1E9E, 0},
        {UCS2Map_IsUpper, 0x023A, 0},         {UCS2Map_IsUpper, 0x10A0, 0},
        {UCS2Map_IsWordDelimiter, 0x0027, 1}, {UCS2Map_IsWordDelimiter, 0x002D, 1},
        {UCS2Map_IsWordDelimiter, 0x00B4, 1}, {UCS2Map_IsWordDelimiter, 0x00B0, 1},
        {UCS2Map_IsWordDelimiter, 0xE000, 1}, {UCS2Map_IsWordDelimiter, 0x0020, 1},
        {UCS2Map_IsWordDelimiter, 0x0035, 0}, {UCS2Map_IsWordDelimiter, 0x00B2, 0},
        {UCS2Map_IsWordDelimiter, 0x00BC, 0}, {UCS2Map_IsWordDelimiter, 0x0301, 0},
        {UCS2Map_IsWordDelimiter, 0xD800, 0}, {UCS2Map_IsWordDelimiter, 0xDFFF, 0},
        {UCS2Map_IsWordDelimiter, 0xFFFD, 0}, {UCS2Map_IsWordDelimiter, 0xFFF8, 0},
        {UCS2Map_IsWordDelimiter, 0xFFFF, 0}, {UCS2Map_IsWordDelimiter, 0xFFF7, 1},
        {UCS2Map_IsWordDelimiter, 0x0061, 0}, {UCS2Map_IsWordDelimiter, 0x0F00, 0},
        {UCS2Map_IsWhiteSpace, 0x200B, 1},    {UCS2Map_IsWhiteSpace, 0x180E, 0},
        {UCS2Map_IsWhiteSpace, 0x0085, 1},    {UCS2Map_IsWhiteSpace, 0x200C, 0},
        {UCS2Map_IsPunctuaction, 0x00A7, 0},  {UCS2Map_IsPunctuaction, 0x00B6, 0},
        {UCS2Map_IsPunctuaction, 0x166D, 1},  {UCS2Map_IsPunctuaction, 0x19DE, 1},
        {UCS2Map_IsPunctuaction, 0x19DF, 1},  {UCS2Map_IsPunctuaction, 0x002D, 1},
        {UCS2Map_IsControl, 0x00AD, 1},       {UCS2Map_IsControl, 0xFEFF, 1},
        {UCS2Map_IsControl, 0xFFFC, 0},       {UCS2Map_IsControl, 0x0604, 0},
        {UCS2Map_IsIDN, 0x2044, 1},           {UCS2Map_IsIDN, 0xA789, 1},
        {UCS2Map_IsIDN, 0x002E, 0},           {UCS2Map_IsIDN, 0xFFFD, 1},
        {UCS2Map_IsHyphen, 0x002D, 1},        {UCS2Map_IsHyphen, 0x02D7, 1},
        {UCS2Map_IsHyphen, 0x2009, 0},        {UCS2Map_IsHyphen, 0x200A, 1},
        {UCS2Map_IsHyphen, 0x2011, 1},        {UCS2Map_IsHyphen, 0x2012, 0},
        {UCS2Map_IsHyphen, 0x2043, 1},        {UCS2Map_IsHyphen, 0x2212, 1},
        {UCS2Map_IsDash, 0x2011, 0},          {UCS2Map_IsDash, 0x2012, 1},
        {UCS2Map_IsDash, 0x2015, 1},          {UCS2Map_IsDash, 0x2016, 0},
        {UCS2Map_IsApostrophe, 0x0027, 1},    {UCS2Map_IsApostrophe, 0x00B4, 1},
        {UCS2Map_IsApostrophe, 0x02BC, 1},    {UCS2Map_IsApostrophe, 0x2019, 1},
        {UCS2Map_IsApostrophe, 0x0092, 1},    {UCS2Map_IsApostrophe, 0x2018, 0},
    };
    for (const ClassCase &c : cases) EXPECT_EQ(c.expected, c.isInClass(c.u)) << std::hex << c.u;
    // The circled letters are symbols, yet they have case mappings and so belong to the case
    // classes. The capitals and small letters are two adjacent runs of 26, so U+24B6 + 0x1A =
    // U+24D0 is both the first small letter and the lower case of the first capital.
    for (unsigned short u = 0x24B6; u <= 0x24CF; u++)
        EXPECT_TRUE(UCS2Map_IsUpper(u)) << std::hex << u;
    for (unsigned short u = 0x24D0; u <= 0x24E9; u++)
        EXPECT_TRUE(UCS2Map_IsLower(u)) << std::hex << u;
}

// Fits any function from one unit to one unit, so the accent test at the end uses it as well.
struct MapCase {
    unsigned short (*map)(unsigned short);
    unsigned short u;
    unsigned short expected;
};

// A unit with no single-unit mapping comes back unchanged. That includes U+00DF, U+0149 and
// U+1F80, whose upper case is two units long and is available only through the function tested in
// FullUpperCase.
TEST(UCS2Map, SimpleCaseMapping) {
    const MapCase cases[] = {
        {UCS2Map_ToLower, 0x0041, 0x0061}, {UCS2Map_ToLower, 0x0130, 0x0069},
        {UCS2Map_ToLower, 0x1E9E, 0x1E9E}, {UCS2Map_ToLower, 0x01C5, 0x01C6},
        {UCS2Map_ToLower, 0x03FD, 0x03FD}, {UCS2Map_ToLower, 0x24B6, 0x24D0},
        {UCS2Map_ToLower, 0x0061, 0x0061}, {UCS2Map_ToUpper, 0x0061, 0x0041},
        {UCS2Map_ToUpper, 0x00DF, 0x00DF}, {UCS2Map_ToUpper, 0x00FF, 0x0178},
        {UCS2Map_ToUpper, 0x01C5, 0x01C4}, {UCS2Map_ToUpper, 0x0149, 0x0149},
        {UCS2Map_ToUpper, 0x1F80, 0x1F80}, {UCS2Map_ToUpper, 0x0041, 0x0041},
    };
    for (const MapCase &c : cases) EXPECT_EQ(c.expected, c.map(c.u)) << std::hex << c.u;
}

TEST(UCS2Map, FullUpperCase) {
    struct {
        unsigned short u;
        int nUnits;
        unsigned short upper[3];
    } const cases[] = {
        {0x0061, 1, {0x0041}},
        {0x00DF, 2, {0x0053, 0x0053}},
        {0x0149, 2, {0x02BC, 0x004E}},
        {0x1F80, 2, {0x1F08, 0x0399}},
        {0xFB03, 3, {0x0046, 0x0046, 0x0049}},
        {0x0390, 3, {0x0399, 0x0308, 0x0301}},
        {0x0035, 1, {0x0035}},
    };
    for (const auto &c : cases) {
        unsigned short out[3] = {0, 0, 0};
        // Stops at a wrong length, so the units compared below belong to a result of the expected
        // size. Entries of the expected array beyond that length are zero filler and are not
        // compared.
        ASSERT_EQ(c.nUnits, UCS2Map_ToUpperM(out, c.u)) << std::hex << c.u;
        EXPECT_EQ(c.nUnits, UCS2Map_ToUpperM(nullptr, c.u)) << std::hex << c.u;
        for (int i = 0; i < c.nUnits; i++)
            EXPECT_EQ(c.upper[i], out[i]) << std::hex << c.u << " unit " << i;
    }
}

TEST(UCS2Map, Win1252) {
    // The table counts: 27 units above U+00FF reach bytes 0x80..0x9F, and the
    // same 27 bytes read back as those units.
    int nReverse = 0, nForward = 0;
    // Starts above U+00FF because units such as U+0081 map to the byte of the same value. Counting
    // them would mix these identities with the 27 real table rows.
    for (int u = 0x100; u < kAllUnits; u++) {
        unsigned char byte = UCS2Map_ToWin1252((unsigned short)u);
        if (byte >= 0x80 && byte <= 0x9F) {
            nReverse++;
            // Reading the byte back must give the same unit, which also proves that no two units
            // above U+00FF share a byte in this range. The 27 hits are therefore 27 different
            // bytes.
            EXPECT_EQ(u, UCS2Map_FromWin1252(byte)) << std::hex << u;
        }
    }
    // The comparison is evaluated before the addition, so each byte adds 0 or 1. Of the 32 bytes,
    // five read as the unit of equal value: 0x81, 0x8D, 0x8F, 0x90 and 0x9D.
    for (int byte = 0x80; byte <= 0x9F; byte++)
        nForward += UCS2Map_FromWin1252((unsigned char)byte) != byte;
    EXPECT_EQ(27, nReverse);
    EXPECT_EQ(27, nForward);
    for (int byte = 0; byte < 0x100; byte++) {
        if (byte < 0x80 || byte > 0x9F) {
            EXPECT_EQ(byte, UCS2Map_FromWin1252((unsigned char)byte));
        }
    }

    // Writing is not the inverse of reading. U+00B4 and U+0092 become the plain apostrophe 0x27
    // and U+2212 becomes 0x2D, while units with no counterpart, such as U+0151, become 0x3F, the
    // question mark.
    const struct {
        unsigned short u;
        unsigned char byte;
    } toCases[] = {
        {0x20AC, 0x80}, {0x2019, 0x92}, {0x0152, 0x8C}, {0x2122, 0x99}, {0x2010, 0x3F},
        {0x2011, 0x3F}, {0x02D7, 0x3F}, {0x2043, 0x3F}, {0x02BC, 0x3F}, {0x2212, 0x2D},
        {0x00B4, 0x27}, {0x0092, 0x27}, {0x00E9, 0xE9}, {0x0041, 0x41}, {0x0151, 0x3F},
        {0x2123, 0x3F}, {0x0081, 0x81},
    };
    for (const auto &c : toCases) EXPECT_EQ(c.byte, UCS2Map_ToWin1252(c.u)) << std::hex << c.u;

    const struct {
        unsigned char byte;
        unsigned short u;
    } fromCases[] = {
        {0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090},
        {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0x41, 0x0041},
    };
    for (const auto &c : fromCases)
        EXPECT_EQ(c.u, UCS2Map_FromWin1252(c.byte)) << std::hex << (int)c.byte;
}

// Zero is the answer for a high byte in a part without a table, such as 0xE9 in part 12 or -1. It
// differs from an unassigned byte in a part that has one, which keeps its value: 0xDB in part 11
// gives U+00DB. ASCII bytes such as 0x41 come back unchanged even for an unknown part.
TEST(UCS2Map, ISO8859) {
    const struct {
        unsigned char byte;
        int part;
        unsigned short u;
    } cases[] = {
        // Deviations from today's published tables.
        {0xA4, 7, 0x00A4},
        {0xA5, 7, 0x00A5},
        {0xAA, 7, 0x00AA},
        {0xA1, 7, 0x2018},
        {0xAF, 8, 0x203E},
        {0xFD, 8, 0x00FD},
        {0xFE, 8, 0x00FE},
        {0xE0, 8, 0x05D0},
        {0xFF, 13, 0x00B4},
        {0xA0, 11, 0x00A0},
        {0xA1, 11, 0x0E01},
        // Standard rows, unassigned bytes, parts without a table.
        {0xA4, 15, 0x20AC},
        {0xA1, 2, 0x0104},
        {0xA5, 3, 0x00A5},
        {0xB0, 5, 0x0410},
        {0xC7, 6, 0x0627},
        {0xFD, 9, 0x0131},
        {0xFF, 10, 0x0138},
        {0xDB, 11, 0x00DB},
        {0xA1, 14, 0x1E02},
        {0xAA, 16, 0x0218},
        {0x80, 4, 0x0080},
        {0xE9, 1, 0x00E9},
        {0xE9, 12, 0},
        {0x41, 12, 0x0041},
        {0xE9, 0, 0},
        {0xE9, 17, 0},
        {0xE9, -1, 0},
        {0x41, 99, 0x0041},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.u, UCS2Map_FromISO8859_N(c.byte, c.part))
            << std::hex << (int)c.byte << " part " << std::dec << c.part;
    }
    for (int byte = 0; byte < 0x100; byte++)
        EXPECT_EQ(byte, UCS2Map_FromISO88591((unsigned char)byte));
}

// The two conversions agree on most rows but are not interchangeable. The first keeps U+0092 and
// U+00B4 as bytes and turns U+2029 into a line feed, while the second turns the first two into
// apostrophes and U+2029 into a question mark.
TEST(UCS2Map, ToEightBit) {
    const struct {
        unsigned short u;
        unsigned char latin1;
        unsigned char slow;
    } cases[] = {
        {0x0041, 0x41, 0x41}, {0x00E9, 0xE9, 0xE9}, {0x0092, 0x92, 0x27}, {0x00B4, 0xB4, 0x27},
        {0x0027, 0x27, 0x27}, {0x2029, 0x0A, 0x3F}, {0x2010, 0x2D, 0x2D}, {0x2212, 0x2D, 0x2D},
        {0x2019, 0x27, 0x27}, {0x02BC, 0x27, 0x27}, {0x2018, 0x3F, 0x3F}, {0x20AC, 0x3F, 0x3F},
        {0x0100, 0x3F, 0x3F},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.latin1, UCS2Map_ToISO88591(c.u)) << std::hex << c.u;
        EXPECT_EQ(c.slow, UCS2Map_ToISO8859_N_Slow(c.u)) << std::hex << c.u;
    }
}

TEST(UCS2Map, NoAccent) {
    // Every unit of U+00C0..U+00FF: its base letter, or 0 when it is kept.
    const char bases[] =
        "AAAAAA\0CEEEEIIII\0NOOOOO\0\0UUUUY\0\0aaaaaa\0ceeeeiiii\0nooooo\0\0uuuuy\0y";
    // The string contains NUL characters as entries, so its length has to come from sizeof, which
    // also counts the final terminator. A base dropped from the literal would shift the entries
    // after it, and this stops the build instead.
    static_assert(sizeof bases == 64 + 1, "one base per unit");
    for (int u = 0xC0; u <= 0xFF; u++) {
        unsigned short expected =
            bases[u - 0xC0] ? (unsigned short)bases[u - 0xC0] : (unsigned short)u;
        EXPECT_EQ(expected, UCS2Map_NoAccent88591W((unsigned short)u)) << std::hex << u;
        EXPECT_EQ(expected, UCS2Map_NoAccentWin1252((unsigned char)u)) << std::hex << u;
    }
    // The 8-bit function leaves 0x80 to 0x9F alone too, so accented Windows-1252 letters there,
    // such as 0x8A, keep their accent.
    for (int u = 0; u < 0xC0; u++) {
        EXPECT_EQ(u, UCS2Map_NoAccent88591W((unsigned short)u));
        EXPECT_EQ(u, UCS2Map_NoAccentWin1252((unsigned char)u));
    }
    // Accented letters above U+00FF pass through unchanged here; CanonicalNoAccent tests the
    // function that reduces such units.
    EXPECT_EQ(0x0160, UCS2Map_NoAccent88591W(0x0160));
    EXPECT_EQ(0x0100, UCS2Map_NoAccent88591W(0x0100));
}

// Composes a NUL-terminated run of units; returns the units consumed.
int compose(std::vector<unsigned short> units, unsigned short *out) {
    // The vector is taken by value, so the terminator goes onto a copy and the constant case
    // tables stay as they are. Composition reads ahead for marks and needs the terminator to know
    // where the run ends.
    units.push_back(0);
    return UCS2Map_CanonicalCompose(units.data(), out);
}

TEST(UCS2Map, CompositionTableSizes) {
    // Every (base, mark) key of the two-unit table composes two units.
    std::vector<std::vector<unsigned short>> pairs;
    // Starts at 1 because 0 is the terminator: a run beginning with it is empty and consumes
    // nothing.
    for (int base = 1; base < kAllUnits; base++) {
        for (unsigned short mark = 0x0300; mark <= 0x0345; mark++) {
            const unsigned short units[] = {(unsigned short)base, mark, 0};
            unsigned short out = 0;
            if (UCS2Map_CanonicalCompose(units, &out) == 2) pairs.push_back({units[0], mark});
        }
    }
    // There are more pairs than two-unit composites because several spellings lead to one result.
    // 'e' composes with U+0301 and also with U+0341, and U+00C2 + U+0300 gives U+1EA6, which
    // decomposes to three units.
    EXPECT_EQ(1206u, pairs.size());
    // Three-unit rows are reached through their pair. Four rows of the 727
    // are not: the sequences L/R/l/r + U+0304 + U+0323 have no pair for their
    // first mark (there is no L with macron); they are only alternatives of
    // the decompositions of U+1E38, U+1E39, U+1E5C and U+1E5D.
    int nTriples = 0;
    for (const auto &pair : pairs) {
        for (unsigned short mark = 0x0300; mark <= 0x0345; mark++) {
            const unsigned short units[] = {pair[0], pair[1], mark, 0};
            unsigned short out = 0;
            // Three consumed units alone do not prove a table row: a third mark that does not fit
            // is consumed as well, and the result is then U+2612. 'e' + U+0301 + U+0301 is such a
            // case and must not be counted.
            nTriples += UCS2Map_CanonicalCompose(units, &out) == 3 && out != 0x2612;
        }
    }
    EXPECT_EQ(727 - 4, nTriples);

    // 825 composites: 250 decompose to three units, the others to two.
    int nBy[4] = {0, 0, 0, 0};
    for (int u = 0; u < kAllUnits; u++) {
        // Room for three units and a terminator. The nonzero filler makes sure that a zero found
        // after the units was written by the call.
        unsigned short out[4] = {1, 1, 1, 1};
        int nUnits = UCS2Map_CanonicalDecompose((unsigned short)u, out);
        // Must hold before the count is used as an index into out and nBy.
        ASSERT_TRUE(nUnits >= 1 && nUnits <= 3) << std::hex << u;
        ASSERT_EQ(0, out[nUnits]) << std::hex << u;
        nBy[nUnits]++;
        if (nUnits == 1) {
            EXPECT_EQ(u, out[0]);
            continue;
        }
        // Round trip: the decomposition composes back to the unit.
        unsigned short composed = 0;
        // The decomposition is terminated, so it can go straight back in as input. All its units
        // must be consumed; a smaller count would mean that composition stopped early.
        EXPECT_EQ(nUnits, UCS2Map_CanonicalCompose(out, &composed)) << std::hex << u;
        EXPECT_EQ(u, composed) << std::hex << u;
        EXPECT_TRUE(u >= 0x00C0 && u <= 0x22ED) << std::hex << u;
        if (nUnits == 3) {
            EXPECT_TRUE(u >= 0x01D5 && u <= 0x1FF7) << std::hex << u;
        }
    }
    EXPECT_EQ(575, nBy[2]);
    EXPECT_EQ(250, nBy[3]);
}

// The expected count is the number of units consumed, not written. Marks that do not fit are
// swallowed with the base and the result is U+2612, so 'e', U+0301, U+0301, U+036F, 'x' consumes
// four units and stops before 'x'. A mark at the start of the run is treated as a base and
// returned alone.
TEST(UCS2Map, Compose) {
    const struct {
        std::vector<unsigned short> units;
        unsigned short composed;
        int nUnits;
    } cases[] = {
        {{'e', 0x0301}, 0x00E9, 2},
        {{'e', 0x0341}, 0x00E9, 2},
        {{'e', 0x0301, 0x0301}, 0x2612, 3},
        {{'e', 0x0301, 0x0301, 0x036F, 'x'}, 0x2612, 4},
        {{'e', 'x'}, 'e', 1},
        {{'e'}, 'e', 1},
        {{0x0301, 'e'}, 0x0301, 1},
        {{0x00C2, 0x0300}, 0x1EA6, 2},
        {{0x00C2, 0x0340}, 0x1EA6, 2},
        {{'A', 0x0302, 0x0300}, 0x1EA6, 3},
        {{'A', 0x0302, 0x0340}, 0x1EA6, 3},
        {{'A', 0x0300, 0x0302}, 0x2612, 3},  // same combining class: the order matters
        {{'C', 0x0327, 0x0301}, 0x1E08, 3},
        {{'C', 0x0301, 0x0327}, 0x1E08, 3},  // classes differ: both orders
        {{0x0106, 0x0327}, 0x1E08, 2},
        {{0x03B9, 0x0344}, 0x0390, 2},
        {{0x03B9, 0x0308, 0x0301}, 0x0390, 3},
        {{0x03B1, 0x0313, 0x0345}, 0x1F80, 3},
        {{0x03B1, 0x0345, 0x0313}, 0x1F80, 3},
        {{0x1F00, 0x0300, 0x0345}, 0x1F82, 3},
        {{0x1F02, 0x0345}, 0x1F82, 2},
        {{0x03C9, 0x0342, 0x0345}, 0x1FF7, 3},
        {{'=', 0x0338}, 0x2260, 2},
        {{0x22B5, 0x0338}, 0x22ED, 2},
        {{0x0418, 0x0306}, 0x0419, 2},
        {{'A', 0x0300, 'b'}, 0x00C0, 2},
    };
    for (const auto &c : cases) {
        unsigned short out = 0;
        EXPECT_EQ(c.nUnits, compose(c.units, &out)) << std::hex << c.units[0] << " " << c.composed;
        EXPECT_EQ(c.composed, out) << std::hex << c.units[0] << " " << c.composed;
    }
    unsigned short out = 1;
    EXPECT_EQ(0, UCS2Map_CanonicalCompose(nullptr, &out));
    EXPECT_EQ(0, out);
    const unsigned short empty[] = {0};
    // Set again because the call with a null source has just written 0; without this the last
    // check would pass even if the empty run wrote nothing.
    out = 1;
    EXPECT_EQ(0, UCS2Map_CanonicalCompose(empty, &out));
    EXPECT_EQ(0, out);
}

// Results never exceed three units, so decomposition need not go down to the last base. U+1F82
// would take four units if fully split, and it stops at U+1F00 with two marks. U+212B and U+2ADC
// have canonical decompositions in Unicode but count as plain units here.
TEST(UCS2Map, Decompose) {
    const struct {
        unsigned short u;
        int nUnits;
        unsigned short units[3];
    } cases[] = {
        {0x00E9, 2, {'e', 0x0301}},
        {0x00C5, 2, {'A', 0x030A}},
        {0x0154, 2, {'R', 0x0301}},
        {0x0419, 2, {0x0418, 0x0306}},
        {0x1E08, 3, {'C', 0x0327, 0x0301}},
        {0x1EA6, 3, {'A', 0x0302, 0x0300}},
        {0x0390, 3, {0x03B9, 0x0308, 0x0301}},
        {0x1F82, 3, {0x1F00, 0x0300, 0x0345}},
        {0x1FF7, 3, {0x03C9, 0x0342, 0x0345}},
        {0x2260, 2, {'=', 0x0338}},
        {0x0041, 1, {'A'}},
        {0x00C6, 1, {0x00C6}},
        {0x1F71, 1, {0x1F71}},  // decomposes to one unit (U+03AC): not a composite
        {0x212B, 1, {0x212B}},
        {0x2ADC, 1, {0x2ADC}},
    };
    for (const auto &c : cases) {
        unsigned short out[4] = {1, 1, 1, 1};
        ASSERT_EQ(c.nUnits, UCS2Map_CanonicalDecompose(c.u, out)) << std::hex << c.u;
        for (int i = 0; i < c.nUnits; i++)
            EXPECT_EQ(c.units[i], out[i]) << std::hex << c.u << " unit " << i;
        EXPECT_EQ(0, out[c.nUnits]) << std::hex << c.u;
    }
    EXPECT_EQ(0, UCS2Map_CanonicalDecompose(0x00E9, nullptr));
}

// The result is the bare base in one step: U+1EA6 gives 'A', not the intermediate U+00C2. U+00E9
// is kept although it decomposes; the functions tested in NoAccent reduce that one to 'e'.
TEST(UCS2Map, CanonicalNoAccent) {
    const MapCase cases[] = {
        {UCS2Map_CanonicalNoAccent, 0x00E9, 0x00E9}, {UCS2Map_CanonicalNoAccent, 0x0153, 0x0153},
        {UCS2Map_CanonicalNoAccent, 0x0154, 0x0052}, {UCS2Map_CanonicalNoAccent, 0x1EA6, 0x0041},
        {UCS2Map_CanonicalNoAccent, 0x0419, 0x0418}, {UCS2Map_CanonicalNoAccent, 0x0390, 0x03B9},
        {UCS2Map_CanonicalNoAccent, 0x1E9E, 0x1E9E}, {UCS2Map_CanonicalNoAccent, 0x4E00, 0x4E00},
    };
    for (const MapCase &c : cases) EXPECT_EQ(c.expected, c.map(c.u)) << std::hex << c.u;
}

}  // namespace
