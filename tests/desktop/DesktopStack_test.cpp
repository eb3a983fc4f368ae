// Tests of the headless desktop stack and its driver: keys typed through
// XTest arrive exactly in the GTK and the Qt editor, in the single-line and
// the multi-line widget, and accessibility reads back text, caret and
// selection. Everything later desktop tests check rests on these.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"

namespace {

struct EditorCase {
    const char *name;     // test name suffix
    const char *program;  // host editor
    const char *focus;    // widget with the focus
};

const EditorCase kEditors[] = {
    {"GtkEntry", GTK_EDITOR_PATH, "entry"},
    {"GtkView", GTK_EDITOR_PATH, "view"},
    {"QtEntry", QT_EDITOR_PATH, "entry"},
    {"QtView", QT_EDITOR_PATH, "view"},
};

std::string describe(const DeskTextState &state) {
    return "text \"" + state.text + "\", caret " + std::to_string(state.caret) + ", selection " +
           std::to_string(state.selStart) + ".." + std::to_string(state.selEnd);
}

class EditorTest : public testing::TestWithParam<EditorCase> {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    }

    // Starts the editor of this case with `initial` in its focused widget
    // and waits until accessibility reads it there, caret at its end.
    void startEditor(const std::string &initial, int nInitialChars) {
        DeskHostOptions options;
        options.focus = GetParam().focus;
        (options.focus == std::string("view") ? options.viewText : options.entryText) = initial;
        ASSERT_TRUE(host.start(GetParam().program, options)) << host.error();
        DeskTextState state;
        ASSERT_TRUE(DeskWaitForText(host.pid(), initial, nInitialChars, &state)) << describe(state);
    }

    DeskHost host;
};

TEST_P(EditorTest, TypedAsciiArrivesWithCaretAtEnd) {
    startEditor("", 0);
    ASSERT_TRUE(DeskTypeText("Hello, world"));
    DeskTextState state;
    EXPECT_TRUE(DeskWaitForText(host.pid(), "Hello, world", 12, &state)) << describe(state);
    EXPECT_EQ(state.selStart, state.selEnd);
}

// Letters outside the US keymap go through spare key codes; each must
// arrive once and in order, whatever the client's speed in taking in the
// changed map.
TEST_P(EditorTest, TypedLettersOutsideTheKeymapArriveExactly) {
    startEditor("", 0);
    const std::string typed = "Grüße, café ő Ő ß!";
    ASSERT_TRUE(DeskTypeText(typed));
    DeskTextState state;
    EXPECT_TRUE(DeskWaitForText(host.pid(), typed, 18, &state)) << describe(state);
    // Plain ASCII after the remapped letters still lands on its own keys,
    // and a later run finds the letters it mapped before.
    ASSERT_TRUE(DeskTypeText(" ok ü"));
    EXPECT_TRUE(DeskWaitForText(host.pid(), typed + " ok ü", 23, &state)) << describe(state);
}

// A selection set from outside is the widget's real selection: it reads
// back, and typing replaces it.
TEST_P(EditorTest, SelectionSetThroughAccessibilityReadsBackAndIsReplacedByTyping) {
    startEditor("Hello, world", 12);
    ASSERT_TRUE(DeskSelectRange(host.pid(), 7, 12));
    DeskTextState state;
    EXPECT_TRUE(DeskWaitUntil([&]() {
        return DeskReadFocusedText(host.pid(), &state) && state.selStart == 7 && state.selEnd == 12;
    })) << describe(state);
    ASSERT_TRUE(DeskTypeText("there"));
    EXPECT_TRUE(DeskWaitForText(host.pid(), "Hello, there", 12, &state)) << describe(state);
}

// Key combinations: Shift+Home selects back to the line start, BackSpace
// removes the selection, ctrl+a selects everything.
TEST_P(EditorTest, KeyCombinationsSelectAndDelete) {
    startEditor("abc def", 7);
    ASSERT_TRUE(DeskPressCombo("shift+Left"));
    ASSERT_TRUE(DeskPressCombo("shift+Left"));
    ASSERT_TRUE(DeskPressCombo("shift+Left"));
    DeskTextState state;
    EXPECT_TRUE(DeskWaitUntil([&]() {
        return DeskReadFocusedText(host.pid(), &state) && state.selStart == 4 && state.selEnd == 7;
    })) << describe(state);
    ASSERT_TRUE(DeskPressCombo("BackSpace"));
    EXPECT_TRUE(DeskWaitForText(host.pid(), "abc ", 4, &state)) << describe(state);
    ASSERT_TRUE(DeskPressCombo("ctrl+a"));
    EXPECT_TRUE(DeskWaitUntil([&]() {
        return DeskReadFocusedText(host.pid(), &state) &&
               std::min(state.selStart, state.selEnd) == 0 &&
               std::max(state.selStart, state.selEnd) == 4;
    })) << describe(state);
}

INSTANTIATE_TEST_SUITE_P(DesktopStack, EditorTest, testing::ValuesIn(kEditors),
                         [](const testing::TestParamInfo<EditorCase> &info) {
                             return std::string(info.param.name);
                         });

class DesktopStackTest : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    }
};

// Two editors side by side: the driver finds each window by title, puts the
// focus where it is told, and the keys go only there.
TEST_F(DesktopStackTest, KeysGoToTheWindowTheDriverFocuses) {
    DeskHostOptions gtkOptions;
    gtkOptions.title = "left editor";
    gtkOptions.x = 10;
    DeskHost gtk;
    ASSERT_TRUE(gtk.start(GTK_EDITOR_PATH, gtkOptions)) << gtk.error();
    DeskHostOptions qtOptions;
    qtOptions.title = "right editor";
    qtOptions.x = 600;
    DeskHost qt;
    ASSERT_TRUE(qt.start(QT_EDITOR_PATH, qtOptions)) << qt.error();
    EXPECT_EQ(DeskFindWindowByTitle("left editor"), gtk.window());
    EXPECT_EQ(DeskFindWindowByTitle("right editor"), qt.window());
    EXPECT_NE(gtk.window(), 0u);
    EXPECT_EQ(DeskFindWindowByTitle("no such editor"), 0u);

    ASSERT_TRUE(gtk.focus());
    ASSERT_TRUE(DeskTypeText("to gtk"));
    DeskTextState state;
    EXPECT_TRUE(DeskWaitForText(gtk.pid(), "to gtk", 6, &state)) << describe(state);
    ASSERT_TRUE(qt.focus());
    EXPECT_EQ(DeskFocusedWindow(), qt.window());
    ASSERT_TRUE(DeskTypeText("to qt"));
    EXPECT_TRUE(DeskWaitForText(qt.pid(), "to qt", 5, &state)) << describe(state);

    // The GTK editor kept its text (it no longer reports a focused widget,
    // so its text is checked after the focus has gone back).
    ASSERT_TRUE(gtk.focus());
    EXPECT_TRUE(DeskWaitForText(gtk.pid(), "to gtk", 6, &state)) << describe(state);
    EXPECT_EQ(gtk.stop(), 128 + 15);
    EXPECT_EQ(gtk.pid(), -1);
}

// Characters that no key can produce are refused before anything is typed.
TEST_F(DesktopStackTest, RefusesWhatItCannotType) {
    EXPECT_FALSE(DeskTypeText(std::string("a\xff", 2)));
    EXPECT_FALSE(DeskPressCombo("ctrl+NoSuchKey"));
    EXPECT_FALSE(DeskPressCombo("hyper+a"));
    EXPECT_FALSE(DeskPressCombo(""));
}

}  // namespace
