// Tests of PlatKeys against the GTK and the Qt host editors: posted virtual
// keys, X keys and text arrive exactly (read back through the test
// driver's accessibility reading), characters the keymap lacks are typed
// and the keymap is the same afterwards, and the held-keys bitmap follows
// keys held down and released.
#include <gtest/gtest.h>

// After gtest: the X headers define names such as None and Bool.
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatKeys.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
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

std::string describe(const DeskTextState &state) {
    return "text \"" + state.text + "\", caret " + std::to_string(state.caret);
}

// The whole core keymap of the server, as another client sees it.
std::vector<KeySym> readKeymap() {
    Display *display = DeskXDisplay();
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    KeySym *syms = XGetKeyboardMapping(display, (KeyCode)minCode, maxCode - minCode + 1, &perCode);
    std::vector<KeySym> all(syms, syms + (size_t)(maxCode - minCode + 1) * perCode);
    XFree(syms);
    return all;
}

bool postText(PlatKeys *keys, const std::u16string &text) {
    return PlatKeys_PostText(keys, (const unsigned short *)text.data(), (int)text.size()) == 1;
}

// Frees the object when the test ends.
struct KeysHolder {
    PlatKeys *keys = nullptr;
    ~KeysHolder() { PlatKeys_Dispose(&keys); }
};

class PlatKeysEditorTest : public testing::TestWithParam<EditorCase> {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        DeskHostOptions options;
        ASSERT_TRUE(host.start(GetParam().program, options)) << host.error();
        DeskTextState state;
        ASSERT_TRUE(DeskWaitForText(host.pid(), "", 0, &state)) << describe(state);
        holder.keys = PlatKeys_Create();
        ASSERT_NE(holder.keys, nullptr);
    }

    bool waitForText(const std::string &text, int caret) {
        DeskTextState state;
        bool ok = DeskWaitForText(host.pid(), text, caret, &state);
        if (!ok) ADD_FAILURE() << "expected \"" << text << "\", read " << describe(state);
        return ok;
    }

    DeskHost host;
    KeysHolder holder;
};

// UTF-8 of text in the Basic Multilingual Plane.
std::string utf8(const std::u16string &text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Text with characters of the keymap (plain and shifted) and characters it
// lacks, some twice and side by side, arrives exactly. The keymap reads as
// before once the spare codes have been idle (the run loop's timer), after
// an explicit restore and after dispose; a text that needs more spare codes
// than the server has arrives too.
TEST_P(PlatKeysEditorTest, TextArrivesExactlyAndTheKeymapIsRestored) {
    const std::vector<KeySym> before = readKeymap();
    std::u16string typed = u"Ab1 \u00E9\u0151\u20AC!";
    ASSERT_TRUE(postText(holder.keys, typed));
    ASSERT_TRUE(waitForText(utf8(typed), (int)typed.size()));
    EXPECT_TRUE(DeskWaitUntil([&]() {
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
        return readKeymap() == before;
    })) << "the spare codes stay mapped";

    // More distinct missing characters than there are spare codes (the
    // headless server has 19).
    std::u16string many;
    for (char16_t c = 0x100; c < 0x140; c++) many += c;
    ASSERT_TRUE(postText(holder.keys, many));
    typed += many;
    ASSERT_TRUE(waitForText(utf8(typed), (int)typed.size()));
    ASSERT_TRUE(PlatKeys_RestoreKeymap(holder.keys));
    EXPECT_EQ(readKeymap(), before);

    // Missing characters repeated and next to each other in one text.
    const std::u16string repeated = u"\u20AC\u20AC\u0151x\u00E9\u00E9";
    ASSERT_TRUE(postText(holder.keys, repeated));
    typed += repeated;
    ASSERT_TRUE(waitForText(utf8(typed), (int)typed.size()));
    PlatKeys_Dispose(&holder.keys);
    EXPECT_EQ(readKeymap(), before);
}

// Virtual keys with modifiers: letters with and without Shift, the caret
// keys, Backspace, Control+A (select all) and Caps Lock, which ends as it
// was before the key.
TEST_P(PlatKeysEditorTest, VirtualKeysAndModifiersArrive) {
    PlatKeys *keys = holder.keys;
    ASSERT_TRUE(PlatKeys_TapVirtualKey(keys, kPlatVKeyA, 0));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(keys, kPlatVKeyC, kPlatModShift));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(keys, kPlatVKeyV, 0));
    ASSERT_TRUE(waitForText("aCv", 3));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(keys, kPlatVKeyLeft, 0));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(keys, kPlatVKeyBackspace, 0));
    ASSERT_TRUE(waitForText("av", 1));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(keys, kPlatVKeyC, kPlatModCapsLock));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(keys, kPlatVKeyC, 0));
    ASSERT_TRUE(waitForText("aCcv", 3));
    // The same key by its X key code (evdev: key number + 8).
    ASSERT_TRUE(PlatKeys_PostXKey(keys, PlatKeyCodes_ToX(kPlatVKeyA), 1, kPlatModShift));
    ASSERT_TRUE(PlatKeys_PostXKey(keys, PlatKeyCodes_ToX(kPlatVKeyA), 0, kPlatModShift));
    ASSERT_TRUE(waitForText("aCcAv", 4));
    // With the lock already on, a Caps Lock key leaves it on.
    ASSERT_TRUE(PlatKeys_TapVirtualKey(keys, kPlatVKeyCapsLock, 0));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(keys, kPlatVKeyC, kPlatModCapsLock));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(keys, kPlatVKeyC, 0));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(keys, kPlatVKeyCapsLock, 0));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(keys, kPlatVKeyC, 0));
    ASSERT_TRUE(waitForText("aCcACCcv", 7));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(keys, kPlatVKeyA, kPlatModControl));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(keys, kPlatVKeyBackspace, 0));
    ASSERT_TRUE(waitForText("", 0));
}

// Requests that cannot be typed fail and type nothing; a later key shows
// that nothing arrived before it.
TEST_P(PlatKeysEditorTest, UntypableRequestsFailAndTypeNothing) {
    PlatKeys *keys = holder.keys;
    EXPECT_EQ(PlatKeys_PostVirtualKey(keys, kPlatVKeyFunction, 1, 0), 0);  // no key on a PC
    EXPECT_EQ(PlatKeys_PostVirtualKey(keys, kPlatVKeyCount, 1, 0), 0);
    EXPECT_EQ(PlatKeys_PostXKey(keys, 3, 1, 0), 0);  // below the server's range
    EXPECT_EQ(PlatKeys_PostXKey(keys, 256, 1, 0), 0);
    EXPECT_EQ(PlatKeys_PostVirtualKey(keys, kPlatVKeyA, 1, 0x0001), 0);  // unknown modifier
    const std::u16string bad[] = {
        u"a\xD800"
        u"b",        // lone high surrogate
        u"a\xDC00",  // lone low surrogate
        u"a\x0001",  // a control character no key names
    };
    for (const std::u16string &text : bad) EXPECT_FALSE(postText(keys, text));
    EXPECT_TRUE(postText(keys, u""));
    ASSERT_TRUE(postText(keys, u"z"));
    ASSERT_TRUE(waitForText("z", 1));
}

INSTANTIATE_TEST_SUITE_P(PlatKeys, PlatKeysEditorTest, testing::ValuesIn(kEditors),
                         [](const testing::TestParamInfo<EditorCase> &info) {
                             return std::string(info.param.name);
                         });

// The third-level key of the keymap, held around a key, types the key's
// third level (AltGr+e is the euro sign in fr).
TEST(PlatKeys, Level3KeyTypesTheThirdLevel) {
    if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    ASSERT_EQ(system("setxkbmap -layout fr"), 0);
    DeskHost host;
    ASSERT_TRUE(host.start(GTK_EDITOR_PATH, DeskHostOptions())) << host.error();
    ASSERT_TRUE(DeskWaitForText(host.pid(), "", 0, nullptr));
    KeysHolder holder;
    holder.keys = PlatKeys_Create();
    ASSERT_NE(holder.keys, nullptr);
    EXPECT_EQ(PlatKeys_FindLevel3XKey(nullptr), 0u);
    unsigned int level3 = PlatKeys_FindLevel3XKey(holder.keys);
    ASSERT_NE(level3, 0u);
    const unsigned int vkE = 14;
    ASSERT_TRUE(PlatKeys_PostXKey(holder.keys, level3, 1, 0));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(holder.keys, vkE, 0));
    ASSERT_TRUE(PlatKeys_PostXKey(holder.keys, level3, 0, 0));
    DeskTextState state;
    EXPECT_TRUE(DeskWaitForText(host.pid(), "\xE2\x82\xAC", 1, &state)) << describe(state);
}

bool bitSet(const unsigned char *bitmap, unsigned int vk) {
    return (bitmap[vk / 8] & (1u << (vk % 8))) != 0;
}

// A key held down shows in the bitmap at its virtual key code and is gone
// after its release; the non-modifier rule leaves out the left-hand
// Command, Shift, Option and Control only.
TEST(PlatKeys, HeldKeysFollowPressAndRelease) {
    if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    KeysHolder holder;
    holder.keys = PlatKeys_Create();
    ASSERT_NE(holder.keys, nullptr);
    PlatKeys *keys = holder.keys;
    unsigned char bitmap[kPlatKeysBitmapBytes];
    ASSERT_TRUE(PlatKeys_GetHeldKeys(keys, bitmap));
    ASSERT_FALSE(PlatKeys_BitmapHasNonModifier(bitmap));

    const struct {
        unsigned int vk;
        bool nonModifier;
    } cases[] = {
        {kPlatVKeyA, true},
        {kPlatVKeyLeft, true},
        {kPlatVKeyShift, false},
        {kPlatVKeyControl, false},
        {kPlatVKeyOption, false},
        {kPlatVKeyCommand, false},
        {kPlatVKeyRightShift, true},
        {kPlatVKeyRightOption, true},
        {kPlatVKeyRightControl, true},
        {kPlatVKeyRightCommand, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("virtual key " + std::to_string(c.vk));
        ASSERT_TRUE(PlatKeys_PostVirtualKey(keys, c.vk, 1, 0));
        ASSERT_TRUE(PlatKeys_GetHeldKeys(keys, bitmap));
        EXPECT_TRUE(bitSet(bitmap, c.vk));
        EXPECT_EQ(PlatKeys_IsNonModifierKeyHeld(keys), c.nonModifier ? 1 : 0);
        ASSERT_TRUE(PlatKeys_PostVirtualKey(keys, c.vk, 0, 0));
        ASSERT_TRUE(PlatKeys_GetHeldKeys(keys, bitmap));
        EXPECT_FALSE(bitSet(bitmap, c.vk));
        EXPECT_EQ(PlatKeys_IsNonModifierKeyHeld(keys), 0);
    }

    // Two keys at once: Shift held with a letter; the letter decides.
    ASSERT_TRUE(PlatKeys_PostVirtualKey(keys, kPlatVKeyV, 1, kPlatModShift));
    ASSERT_TRUE(PlatKeys_GetHeldKeys(keys, bitmap));
    EXPECT_TRUE(bitSet(bitmap, kPlatVKeyShift));
    EXPECT_TRUE(bitSet(bitmap, kPlatVKeyV));
    EXPECT_EQ(PlatKeys_IsNonModifierKeyHeld(keys), 1);
    ASSERT_TRUE(PlatKeys_PostVirtualKey(keys, kPlatVKeyV, 0, kPlatModShift));
    ASSERT_TRUE(PlatKeys_GetHeldKeys(keys, bitmap));
    for (unsigned char byte : bitmap) EXPECT_EQ(byte, 0);
}

// The non-modifier rule on bitmaps: bits 55 to 59 alone never count, any
// other bit does, at both ends of the bitmap.
TEST(PlatKeys, NonModifierRuleOnBitmaps) {
    struct Case {
        std::vector<unsigned int> held;
        int expected;
    };
    const Case cases[] = {
        {{}, 0},    {{55, 56, 57, 58, 59}, 0},
        {{54}, 1},  {{60}, 1},
        {{63}, 1},  {{0}, 1},
        {{127}, 1}, {{56, 127}, 1},
    };
    for (const Case &c : cases) {
        unsigned char bitmap[kPlatKeysBitmapBytes] = {};
        for (unsigned int vk : c.held) bitmap[vk / 8] |= (unsigned char)(1u << (vk % 8));
        EXPECT_EQ(PlatKeys_BitmapHasNonModifier(bitmap), c.expected)
            << testing::PrintToString(c.held);
    }
}

TEST(PlatKeys, NullObjectFails) {
    unsigned char bitmap[kPlatKeysBitmapBytes];
    memset(bitmap, 0xFF, sizeof bitmap);
    EXPECT_EQ(PlatKeys_PostVirtualKey(nullptr, kPlatVKeyA, 1, 0), 0);
    EXPECT_EQ(PlatKeys_PostText(nullptr, (const unsigned short *)u"a", 1), 0);
    EXPECT_EQ(PlatKeys_GetHeldKeys(nullptr, bitmap), 0);
    EXPECT_EQ(bitmap[0], 0);
    EXPECT_EQ(PlatKeys_IsNonModifierKeyHeld(nullptr), 0);
    PlatKeys_Dispose(nullptr);
    PlatKeys *none = nullptr;
    PlatKeys_Dispose(&none);
}

}  // namespace
