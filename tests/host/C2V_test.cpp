// Tests of the keystroke synthesis against the GTK and the Qt host editors
// on the headless desktop: text typed through the keystroke table of the
// server's layout (plain keys, Shift, the third level, dead keys,
// characters no key types, the modifier and arrow characters) arrives
// exactly, read back through accessibility; a layout change seen by the
// layout watch rebuilds the table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/C2V.h"
#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskWait.h"

namespace {

struct EditorCase {
    const char *name;     // test name suffix
    const char *program;  // host editor
};

const EditorCase kEditors[] = {
    {"Gtk", GTK_EDITOR_PATH},
    {"Qt", QT_EDITOR_PATH},
};

// UTF-8 of UTF-16 text (pairs combined).
std::string utf8(const std::u16string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        unsigned int c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Characters (not UTF-16 units) of text, as the editors count the caret.
int characters(const std::u16string &text) {
    int n = 0;
    for (char16_t c : text) {
        if (c < 0xDC00 || c > 0xDFFF) n++;
    }
    return n;
}

std::string describe(const DeskTextState &state) {
    return "text \"" + state.text + "\", caret " + std::to_string(state.caret);
}

bool setKeymap(const std::string &arguments) {
    std::string command = "setxkbmap " + arguments;
    return system(command.c_str()) == 0;
}

bool send(const std::u16string &text) {
    return C2V_SendText((const unsigned short *)text.c_str(), -1) == 1;
}

class C2VEditorTest : public testing::TestWithParam<EditorCase> {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    }
    void TearDown() override { C2V_Clear(); }

    // Loads the layout, starts the editor and builds the table.
    void start(const char *layout) {
        ASSERT_TRUE(setKeymap(std::string("-layout ") + layout));
        DeskHostOptions options;
        ASSERT_TRUE(host.start(GetParam().program, options)) << host.error();
        DeskTextState state;
        ASSERT_TRUE(DeskWaitForText(host.pid(), "", 0, &state)) << describe(state);
        ASSERT_EQ(C2V_UpdateKeyboardSymbols(-1), 1);
    }

    bool waitForText(const std::u16string &text, int caret) {
        DeskTextState state;
        bool ok = DeskWaitForText(host.pid(), utf8(text), caret, &state);
        if (!ok) ADD_FAILURE() << "expected \"" << utf8(text) << "\", read " << describe(state);
        return ok;
    }

    DeskHost host;
};

struct TextCase {
    const char *name;
    const char *layout;  // setxkbmap arguments
    const char16_t *text;
};

// Each text is typed into an empty editor and must arrive exactly.
const TextCase kTexts[] = {
    {"UsPlain", "-layout us", u"hello"},
    {"UsCapitalsAndPunctuation", "-layout us",
     u"Hello, World! (a+b)*2 = \"x\"; ok? [1] {2} ~`@#$%^&_|\\<>/"},
    // Characters no key of us types: Latin-1 (preceded by Space and
    // Backspace), others, and one outside the Basic Multilingual Plane.
    {"UsMissingCharacters", "-layout us", u"caf\u00E9 na\u00EFve \u20AC\u03A9\u2713 \U0001F600!"},
    // fr: azerty keys, the digit row's accents, the third level (AltGr), and
    // the dead circumflex and diaeresis with plain and shifted letters.
    {"FrAccentsAndDeadKeys", "-layout fr",
     u"azerty \u00E9\u00E8\u00E0\u00E7 \u20AC@ \u00EA\u00FC\u00CA\u00EB\u00EE\u00F4"},
    // us(intl): letters on AltGr, dead acute and grave before letters, and
    // the quote typed as itself (dead acute then Space is its own item).
    {"IntlDeadKeys", "-layout us -variant intl", u"\u00E9\u00FC \u00EA\u00E0\u00F5 it's \"q\""},
};

TEST_P(C2VEditorTest, TypedTextArrivesExactly) {
    for (const TextCase &c : kTexts) {
        SCOPED_TRACE(c.name);
        // A fresh layout per text; the same editor, emptied in between.
        ASSERT_TRUE(setKeymap(c.layout));
        if (host.pid() < 0) {
            DeskHostOptions options;
            ASSERT_TRUE(host.start(GetParam().program, options)) << host.error();
        }
        DeskTextState state;
        ASSERT_TRUE(DeskWaitForText(host.pid(), "", 0, &state)) << describe(state);
        ASSERT_EQ(C2V_UpdateKeyboardSymbols(-1), 1);
        std::u16string text = c.text;
        ASSERT_TRUE(send(text));
        // The editors' accessible caret counts a character outside the
        // Basic Multilingual Plane differently (GTK as one, Qt as two).
        bool hasPair = characters(text) != (int)text.size();
        ASSERT_TRUE(waitForText(text, hasPair ? -1 : characters(text)));
        // Select all and delete: control+a, backspace.
        ASSERT_TRUE(send(u"\u2303a\b"));
        ASSERT_TRUE(waitForText(u"", 0));
    }
}

// The modifier characters hold their modifier for the next character
// only; the arrow characters move the caret; U+2303 alone types nothing.
TEST_P(C2VEditorTest, ModifierAndArrowCharacters) {
    start("us");
    ASSERT_TRUE(send(u"ab\uF702\u21E7c"));  // a b, left, shift+c
    ASSERT_TRUE(waitForText(u"aCb", 2));
    ASSERT_TRUE(send(u"\uF703d\u21E7\uF702"));  // right, d, shift+left selects d
    ASSERT_TRUE(waitForText(u"aCbd", 3));
    ASSERT_TRUE(send(u"x"));  // replaces the selection
    ASSERT_TRUE(waitForText(u"aCbx", 4));
    ASSERT_TRUE(send(u"\u2303"));  // pending control, then a count of 0
    ASSERT_EQ(C2V_SendText((const unsigned short *)u"z", 0), 1);
    ASSERT_TRUE(send(u"a\b"));  // control+a, then backspace
    ASSERT_TRUE(waitForText(u"", 0));
}

// The characters that stand for the caret keys (which give no character
// on X layouts) type those keys, with a held modifier too.
TEST_P(C2VEditorTest, CaretKeyCharacters) {
    start("us");
    // Home and End as control characters and as function-key characters.
    ASSERT_TRUE(send(u"abc\u0001x\u0004y\uF729z\uF72Bw"));
    ASSERT_TRUE(waitForText(u"zxabcyw", 7));
    // Shift+Home selects to the start; the next key replaces it.
    ASSERT_TRUE(send(u"\u001C\u21E7\u0001q"));
    ASSERT_TRUE(waitForText(u"qw", 1));
    ASSERT_TRUE(send(u"\u001D\u001Cr"));  // right, left
    ASSERT_TRUE(waitForText(u"qrw", 2));
}

// A layout change at the server rebuilds the table through the watch: the
// same text is then typed with the new layout's keys.
TEST_P(C2VEditorTest, LayoutChangeRescans) {
    start("us");
    ASSERT_TRUE(C2V_StartLayoutWatch(nullptr));
    SymbolItem item;
    ASSERT_EQ(C2V_FindSymbolItem(u'a', &item), 1);
    ASSERT_EQ(item.keyCode, 0);
    ASSERT_TRUE(setKeymap("-layout fr"));
    EXPECT_TRUE(DeskWaitUntil([&]() {
        RunLoop_RunInMode(nullptr, nullptr, 0.05, true);
        return C2V_FindSymbolItem(u'a', &item) == 1 && item.keyCode == 12;
    })) << "the table was not rebuilt for fr";
    std::u16string text = u"qa\u00EA";
    ASSERT_TRUE(send(text));
    ASSERT_TRUE(waitForText(text, 3));
    // One item typed as its dead key and key (after the text above has
    // arrived, so nothing waits in the editor's queue).
    ASSERT_EQ(C2V_FindSymbolItem(u'\u00FC', &item), 1);
    ASSERT_TRUE(item.hasDeadKey);
    ASSERT_EQ(C2V_SendSymbolItem(&item), 1);
    ASSERT_TRUE(waitForText(u"qa\u00EA\u00FC", 4));
    C2V_StopLayoutWatch();
}

// Layouts of the server's keymap by number: a layout that is not the active
// one is found and scanned; a number no layout has finds nothing, and
// rebuilding for it scans the active layout under no number.
TEST(C2VServer, LayoutsByNumber) {
    if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    ASSERT_TRUE(setKeymap("-layout us,fr"));
    const int frNumber = (int)PlatLayout_NumberOf("fr");
    KLSource *source = nullptr;
    ASSERT_EQ(KLGetKeyboardLayoutWithIdentifier(frNumber, &source), kKLNoErr);
    ASSERT_NE(source, nullptr);
    KLPropertyValue value;
    ASSERT_EQ(KLGetKeyboardLayoutProperty(source, kKLName, &value), kKLNoErr);
    EXPECT_STREQ(value.text, "fr");
    KLReleaseSource(&source);
    ASSERT_EQ(KLGetKeyboardLayoutWithIdentifier(frNumber ^ 1, &source), kKLNoErr);
    EXPECT_EQ(source, nullptr);
    KLSource *current = nullptr;
    ASSERT_EQ(KLGetCurrentKeyboardLayout(&current), kKLNoErr);
    ASSERT_EQ(KLGetKeyboardLayoutProperty(current, kKLName, &value), kKLNoErr);
    EXPECT_STREQ(value.text, "us");
    KLReleaseCached();

    SymbolItem item;
    ASSERT_EQ(C2V_UpdateKeyboardSymbols(frNumber), 1);
    EXPECT_EQ(C2V_GetLayoutNumber(), frNumber);
    ASSERT_EQ(C2V_FindSymbolItem(u'a', &item), 1);
    EXPECT_EQ(item.keyCode, 12);
    ASSERT_EQ(C2V_UpdateKeyboardSymbols(frNumber ^ 1), 1);
    EXPECT_EQ(C2V_GetLayoutNumber(), -1);
    ASSERT_EQ(C2V_FindSymbolItem(u'a', &item), 1);
    EXPECT_EQ(item.keyCode, 0);
    C2V_Clear();
}

INSTANTIATE_TEST_SUITE_P(C2V, C2VEditorTest, testing::ValuesIn(kEditors),
                         [](const testing::TestParamInfo<EditorCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
