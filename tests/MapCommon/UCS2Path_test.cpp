// Tests of the path and file-name functions (MapCommon/UCS2Path.cpp): last
// component, standardising, appending, extensions, in place on UTF-16 paths
// (with the room each function states, guarded) and on reference-counted
// strings of both widths.
#include "MapCommon/UCS2Path.h"

#include <gtest/gtest.h>

#include "tests/support/TestText.h"

#include <string>
#include <vector>

typedef CFlexStr<char> StrA;
typedef CFlexStr<unsigned short> StrW;

namespace {

// Path writes no guards itself, so this has to equal the value TestUnits puts into the spare units
// it adds; with a different fill, guardIntact would report damage on a buffer nobody had overrun.
const unsigned short kGuard = 0xEEEE;

std::string narrow(const std::u16string &text) { return std::string(text.begin(), text.end()); }

StrW wide(const std::u16string &text) { return StrW(TestUnits(text).data()); }

std::u16string text(const StrW &s) { return TestText(s); }

// A path with exactly nSpareUnits of room after its terminator, then guards.
struct Path {
    std::vector<unsigned short> units;
    // Index of the first guard. For "/" with one spare unit it is 1 + 1 + 1 = 3, so a function may
    // write units 0 to 2.
    size_t nRoom;
    Path(const std::u16string &t, size_t nSpareUnits) : units(TestUnits(t, nSpareUnits + 4)) {
        nRoom = t.size() + 1 + nSpareUnits;
    }
    unsigned short *data() { return units.data(); }
    std::u16string str() const { return TestText(units.data()); }
    // Unused room may hold anything, but a write past it shows up unless it happens to store the
    // guard value.
    bool guardIntact() const {
        for (size_t i = nRoom; i < units.size(); ++i) {
            if (units[i] != kGuard) return false;
        }
        return true;
    }
};

}  // namespace

// iComponent is where the last component starts and where removal cuts. Trailing separators belong
// to the component before them: in "/a/b/" it starts at 3, and the cut leaves "/a/". A path of
// separators alone gives 0 and is emptied.
TEST(UCS2Path, LastComponent) {
    struct Case {
        std::u16string path;
        int iComponent;
        std::u16string removed;
    } const cases[] = {
        {u"/a/b/", 3, u"/a/"},  {u"/a/b", 3, u"/a/"},
        {u"a/b", 2, u"a/"},     {u"abc", 0, u""},
        {u"///", 0, u""},       {u"", 0, u""},
        {u"/abc", 1, u"/"},     {u"C:\\d\\f", 5, u"C:\\d\\"},
        {u"a\\b//", 2, u"a\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.path));
        auto units = TestUnits(c.path);
        // The search has to come before the removal, which shortens the same buffer. Both return
        // pointers into the buffer they were given.
        EXPECT_EQ(units.data() + c.iComponent, UCS2_FindLastPathComponent(units.data()));
        EXPECT_EQ(units.data(), UCS2_RemoveLastPathComponent(units.data()));
        EXPECT_EQ(c.removed, TestText(units.data()));

        StrW w = wide(c.path);
        StrA a(narrow(c.path).c_str());
        EXPECT_EQ(c.iComponent, FlexStr_FindLastPathComponent(w));
        EXPECT_EQ(c.iComponent, FlexStr_FindLastPathComponent(a));
        EXPECT_EQ(c.removed, text(FlexStr_RemoveLastPathComponent(w)));
        EXPECT_EQ(narrow(c.removed), std::string(FlexStr_RemoveLastPathComponent(a)));
    }
    EXPECT_EQ(nullptr, UCS2_FindLastPathComponent((const unsigned short *)nullptr));
    EXPECT_EQ(nullptr, UCS2_RemoveLastPathComponent(nullptr));
}

// Outer white space goes, as do '?', CR and LF inside. The first run of two or more equal
// separators keeps two and later runs shrink to one, so "a///b////c" becomes "a//b/c/". Text that
// is not empty ends in a separator, which matches the first one in the path: "C:\dir/sub" gets
// '\', and "ab", which has none, gets '/'.
TEST(UCS2Path, Standardize) {
    struct Case {
        std::u16string path;
        std::u16string inPlace;   // UCS2_StandardizePath: other separators stay
        // Replacing comes before runs are shrunk: "a/\/b" turns into "a///b" and then "a//b/",
        // while in place the mixed separators form no run and stay.
        std::u16string flexible;  // FlexStr_StandardizePath: they are replaced
    } const cases[] = {
        {u" /Users//me///x \n", u"/Users//me/x/", u"/Users//me/x/"},
        {u"C:\\dir/sub", u"C:\\dir/sub\\", u"C:\\dir\\sub\\"},
        {u"", u"", u""},
        {u"a?b  ", u"ab/", u"ab/"},
        {u"//server//share", u"//server/share/", u"//server/share/"},
        {u"a///b////c", u"a//b/c/", u"a//b/c/"},
        {u"/", u"/", u"/"},
        {u" \t\r\n? ", u"", u""},
        {u"a\r\nb", u"ab/", u"ab/"},
        {u"\\\\x\\\\y", u"\\\\x\\y\\", u"\\\\x\\y\\"},
        {u"a/\\/b", u"a/\\/b/", u"a//b/"},
        {u"~/x", u"~/x/", u"~/x/"},  // nothing is expanded
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.path));
        Path p(c.path, 1);  // room for the separator standardising may add
        EXPECT_EQ(p.data(), UCS2_StandardizePath(p.data()));
        EXPECT_EQ(c.inPlace, p.str());
        EXPECT_TRUE(p.guardIntact());

        StrW w = wide(c.path);
        EXPECT_EQ(c.flexible, text(FlexStr_StandardizePath(w)));
        StrA a(narrow(c.path).c_str());
        EXPECT_EQ(narrow(c.flexible), std::string(FlexStr_StandardizePath(a)));
    }
    EXPECT_EQ(nullptr, UCS2_StandardizePath(nullptr));

    // White space of UTF-16 text is trimmed; bytes 0x80-0xFF of 8-bit paths
    // are never white space.
    StrW w = wide(u"\u00A0/x\u3000");
    EXPECT_EQ(u"/x/", text(FlexStr_StandardizePath(w)));
    // The '/' ends the hex escape, so this is the byte 0xA0 followed by "/x". The same value was
    // trimmed as U+00A0 above.
    StrA a("\xA0/x");
    EXPECT_STREQ("\xA0/x/", FlexStr_StandardizePath(a));
}

// copy starts on the same reference-counted block as a, so standardising has to give a its own
// block before editing. Otherwise copy would lose its separators too.
TEST(UCS2Path, StandardizeDoesNotChangeSharedCopies) {
    StrA a("a//b///c");
    StrA copy(a);
    FlexStr_StandardizePath(a);
    EXPECT_STREQ("a//b/c/", a);
    EXPECT_STREQ("a//b///c", copy);
}

TEST(UCS2Path, AppendComponent) {
    struct Case {
        std::u16string path;
        std::u16string component;
        std::u16string result;
    } const cases[] = {
        {u"/tmp", u"//file?.txt", u"/tmp/file.txt"},
        {u"/tmp", u"/", u"/tmp"},  // nothing left: unchanged, not standardised
        {u" /tmp// ", u"///", u" /tmp// "},
        {u"", u"x", u"x"},
        {u"/tmp/", u"a/b", u"/tmp/a/b"},
        {u"C:\\dir", u"f\r\n", u"C:\\dir\\f"},
        {u" /tmp ", u"x", u"/tmp/x"},
        {u"/a//b//c", u"\\d", u"/a//b/c/d"},
        {u"/a", u"??", u"/a/"},  // something was left, so the path is standardised
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.path) + " + " + narrow(c.component));
        // Room for one separator and the component at full length. "/tmp" with "//file?.txt" gets
        // 4 + 1 + 1 + 11 = 17 units, of which "/tmp/file.txt" and its terminator use 14.
        Path p(c.path, 1 + c.component.size());
        auto component = TestUnits(c.component);
        EXPECT_EQ(p.data(), UCS2_AppendPathComponent(p.data(), component.data()));
        EXPECT_EQ(c.result, p.str());
        EXPECT_TRUE(p.guardIntact());

        // Every width of string and component.
        StrW ww = wide(c.path);
        EXPECT_EQ(c.result, text(FlexStr_AppendPathComponent(ww, component.data())));
        StrW wa = wide(c.path);
        EXPECT_EQ(c.result, text(FlexStr_AppendPathComponent(wa, narrow(c.component).c_str())));
        StrA aa(narrow(c.path).c_str());
        EXPECT_EQ(narrow(c.result),
                  std::string(FlexStr_AppendPathComponent(aa, narrow(c.component).c_str())));
        StrA aw(narrow(c.path).c_str());
        EXPECT_EQ(narrow(c.result), std::string(FlexStr_AppendPathComponent(aw, component.data())));
    }

    // Null arguments change nothing.
    Path p(u" /x ", 8);
    EXPECT_EQ(p.data(), UCS2_AppendPathComponent(p.data(), nullptr));
    EXPECT_EQ(u" /x ", p.str());
    EXPECT_EQ(nullptr, UCS2_AppendPathComponent(nullptr, TestUnits(u"a").data()));
    StrA a(" /x ");
    EXPECT_STREQ(" /x ", FlexStr_AppendPathComponent(a, (const char *)nullptr));
}

TEST(UCS2Path, AppendConvertsTheComponentsWidth) {
    // Bytes widen as ISO-8859-1; units narrow to their low byte, and the
    // rules apply to what lands in the path.
    StrW w = wide(u"/d");
    EXPECT_EQ(u"/d/\u00E9", text(FlexStr_AppendPathComponent(w, "\xE9")));
    StrA a("/d");
    // U+0100 narrows to 0, which is dropped and does not end the component: the x after it still
    // arrives. The line feed (0x0A) and '?' (0x3F) are dropped as well.
    auto component = TestUnits(u"\u00E9\u0100\u010A\u013Fx");  // low bytes E9 00 0A 3F 78
    EXPECT_STREQ("/d/\xE9x", FlexStr_AppendPathComponent(a, component.data()));
    StrA b("/d");
    auto slashes = TestUnits(u"\u012F\u015Cy");  // low bytes '/' '\' 'y'
    EXPECT_STREQ("/d/y", FlexStr_AppendPathComponent(b, slashes.data()));
}

// iDot is the index of the dot, or -1 for no extension. A dot needs something after it and may not
// follow another dot or a separator. At the very start of the path it does count, so ".profile"
// gives 0 but "dir/.x" gives -1.
TEST(UCS2Path, Extension) {
    struct Case {
        std::u16string path;
        int iDot;
    } const cases[] = {
        {u"a.tar.gz", 5},    {u".profile", 0}, {u".", -1},       {u"..", -1},
        {u"dir.d/file", -1}, {u"a..b", -1},    {u"dir/.x", -1},  {u"dir\\.x", -1},
        {u"name.", -1},      {u"", -1},        {u"file.txt", 4}, {u"d/file.txt", 6},
        {u"x.y/", -1},       {u"a.b\\c", -1},  {u".a.b", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.path));
        auto units = TestUnits(c.path);
        const unsigned short *expected = c.iDot < 0 ? nullptr : units.data() + c.iDot;
        EXPECT_EQ(expected, UCS2_FindFileExtension(units.data()));
        EXPECT_EQ(c.iDot, FlexStr_FindFileExtension(wide(c.path)));
        EXPECT_EQ(c.iDot, FlexStr_FindFileExtension(StrA(narrow(c.path).c_str())));

        std::u16string removed = c.iDot < 0 ? c.path : c.path.substr(0, c.iDot);
        EXPECT_EQ(units.data(), UCS2_RemoveFileExtension(units.data()));
        EXPECT_EQ(removed, TestText(units.data()));
        StrW w = wide(c.path);
        EXPECT_EQ(removed, text(FlexStr_RemoveFileExtension(w)));
        StrA a(narrow(c.path).c_str());
        EXPECT_EQ(narrow(removed), std::string(FlexStr_RemoveFileExtension(a)));
    }
    EXPECT_EQ(nullptr, UCS2_FindFileExtension((const unsigned short *)nullptr));
    EXPECT_EQ(nullptr, UCS2_RemoveFileExtension(nullptr));
}

// The old ending goes first, then dots at the front of the new extension are skipped and a single
// dot is put between. "name.." with "..txt" loses dots on both sides and gives "name.txt".
TEST(UCS2Path, SetExtension) {
    struct Case {
        std::u16string path;
        std::u16string extension;
        std::u16string result;
    } const cases[] = {
        {u"vocab.vxv", u"vxb", u"vocab.vxb"},
        {u"name..", u"..txt", u"name.txt"},
        {u"a", u"", u"a"},
        {u"a.b.", u"", u"a.b."},  // an empty extension changes nothing
        {u"a.b", u"...", u"a"},   // nothing left of it: the removal stays
        {u"noext", u"txt", u"noext.txt"},
        {u"dir.d/file", u"x", u"dir.d/file.x"},
        {u".profile", u"bak", u".bak"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.path) + " " + narrow(c.extension));
        // One unit for the dot plus the extension as given. "noext" with "txt" fills this exactly:
        // 5 + 1 + 1 + 3 = 10 units, nine characters and the terminator.
        Path p(c.path, 1 + c.extension.size());
        auto extension = TestUnits(c.extension);
        EXPECT_EQ(p.data(), UCS2_SetFileExtension(p.data(), extension.data()));
        EXPECT_EQ(c.result, p.str());
        EXPECT_TRUE(p.guardIntact());
    }
    Path p(u"a.b", 4);
    EXPECT_EQ(p.data(), UCS2_SetFileExtension(p.data(), nullptr));
    EXPECT_EQ(u"a.b", p.str());
    EXPECT_EQ(nullptr, UCS2_SetFileExtension(nullptr, TestUnits(u"x").data()));
}
