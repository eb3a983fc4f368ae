// Tests of PlatAccess against the GTK and the Qt host editors, in their
// single-line and multi-line widgets: the focused element and its
// application, its text, caret and selection in UTF-16 units (characters
// outside the Basic Multilingual Plane take two units there and one
// character on the accessibility bus), the screen bounds of ranges, and
// text inserted through the interface. What the editors hold is checked
// independently through the test driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PlatString.h"
#include "platform/desktop/PlatAccess.h"
#include "platform/desktop/PlatAccessSwitch.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskApps.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestChild.h"

namespace {

struct EditorCase {
    const char *name;     // test name suffix
    const char *program;  // host editor
    const char *focus;    // widget with the focus
    bool countsUnits;     // its accessible offsets count UTF-16 units, not characters
};

const EditorCase kEditors[] = {
    {"GtkEntry", GTK_EDITOR_PATH, "entry", false},
    {"GtkView", GTK_EDITOR_PATH, "view", false},
    {"QtEntry", QT_EDITOR_PATH, "entry", true},
    {"QtView", QT_EDITOR_PATH, "view", true},
};

// Where the editors' windows are put.
constexpr int kWindowX = 150;
constexpr int kWindowY = 120;

std::vector<unsigned short> unitsOf(const PlatString &text) {
    std::vector<unsigned short> units(text.length());
    text.getCharacters(units.data(), 0, text.length());
    return units;
}

std::vector<unsigned short> unitsOf(const std::u16string &text) {
    return std::vector<unsigned short>(text.begin(), text.end());
}

std::string describe(const DeskTextState &state) {
    return "text \"" + state.text + "\", caret " + std::to_string(state.caret) + ", selection " +
           std::to_string(state.selStart) + ".." + std::to_string(state.selEnd);
}

std::string describe(const PlatAccessRect &r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
           std::to_string(r.h);
}

// Releases an element when the test ends.
struct ElementHolder {
    PlatAccessElement *element = nullptr;
    ~ElementHolder() { PlatAccess_Release(&element); }

    // Waits until the focused element is one of process pid's, and holds it.
    bool waitForFocusIn(int pid) {
        return DeskWaitUntil([&]() {
            PlatAccess_Release(&element);
            element = PlatAccess_CopyFocusedElement();
            int owner = -1;
            return element != nullptr && PlatAccess_GetPid(element, &owner) && owner == pid;
        });
    }
};

class PlatAccessEditorTest : public testing::TestWithParam<EditorCase> {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    }

    // Starts the editor of this case with `initial` in its focused widget,
    // waits until it reads back there with the caret at caret (-1: anywhere),
    // and takes the focused element.
    void startEditor(const std::string &initial, int caret) {
        DeskHostOptions options;
        options.focus = GetParam().focus;
        options.x = kWindowX;
        options.y = kWindowY;
        (options.focus == std::string("view") ? options.viewText : options.entryText) = initial;
        ASSERT_TRUE(host.start(GetParam().program, options)) << host.error();
        DeskTextState state;
        ASSERT_TRUE(DeskWaitForText(host.pid(), initial, caret, &state)) << describe(state);
        ASSERT_TRUE(PlatAccess_IsAvailable());
        // The focused element is the editor's once the editor says so.
        ASSERT_TRUE(focused.waitForFocusIn(host.pid()));
    }

    // Waits until the element's value reads `expected` with the caret at
    // caretUnits.
    bool waitForValue(const std::u16string &expected, int caretUnits) {
        return DeskWaitUntil([&]() {
            PlatString value;
            int caret = -1;
            return PlatAccess_CopyValue(focused.element, &value) &&
                   unitsOf(value) == unitsOf(expected) &&
                   PlatAccess_GetCaretOffset(focused.element, &caret) && caret == caretUnits;
        });
    }

    DeskHost host;
    ElementHolder focused;
};

// Typed text with a letter outside ASCII and a character outside the BMP
// (inserted, since it cannot be typed) reads back in UTF-16 units: value,
// length, caret, selections and the strings of ranges.
TEST_P(PlatAccessEditorTest, TextCaretAndSelectionReadInUtf16Units) {
    startEditor("", 0);
    ASSERT_TRUE(DeskTypeText("ab"));
    DeskTextState state;
    ASSERT_TRUE(DeskWaitForText(host.pid(), "ab", 2, &state)) << describe(state);
    // U+1F600 and é in front of the typed text.
    const std::u16string inserted = u"\U0001F600\u00E9";
    ASSERT_TRUE(PlatAccess_InsertText(focused.element, 0, (const unsigned short *)inserted.data(),
                                      (int)inserted.size()));
    ASSERT_TRUE(DeskWaitForText(host.pid(), "\U0001F600\u00E9ab", -1, &state)) << describe(state);
    // Typing at the end, after the caret is put there.
    ASSERT_TRUE(DeskPressCombo("ctrl+End"));
    ASSERT_TRUE(DeskTypeText("\u00FC!"));
    ASSERT_TRUE(DeskWaitForText(host.pid(), "\U0001F600\u00E9ab\u00FC!", -1, &state))
        << describe(state);

    const std::u16string expected = u"\U0001F600\u00E9ab\u00FC!";
    ASSERT_TRUE(waitForValue(expected, 7));
    int nUnits = -1;
    ASSERT_TRUE(PlatAccess_GetNumberOfCharacters(focused.element, &nUnits));
    EXPECT_EQ(nUnits, 7);
    int start = -1;
    ASSERT_TRUE(PlatAccess_GetSelectedRange(focused.element, &start, &nUnits));
    EXPECT_EQ(start, 7);
    EXPECT_EQ(nUnits, 0);

    // Selections set in the application's offsets (characters, or units
    // for a toolkit that counts those) read back in units: the pair alone,
    // and a range that starts after it.
    struct {
        int startChar, endChar;  // as set through the driver, in characters
        int start, nUnits;       // as read back
        const char16_t *text;    // the string of that range
    } const selections[] = {
        {0, 1, 0, 2, u"\U0001F600"},
        {1, 4, 2, 3, u"\u00E9ab"},
        {0, 6, 0, 7, u"\U0001F600\u00E9ab\u00FC!"},
    };
    for (const auto &sel : selections) {
        SCOPED_TRACE(std::to_string(sel.startChar) + ".." + std::to_string(sel.endChar));
        ASSERT_TRUE(GetParam().countsUnits
                        ? DeskSelectRange(host.pid(), sel.start, sel.start + sel.nUnits)
                        : DeskSelectRange(host.pid(), sel.startChar, sel.endChar));
        EXPECT_TRUE(DeskWaitUntil([&]() {
            return PlatAccess_GetSelectedRange(focused.element, &start, &nUnits) &&
                   start == sel.start && nUnits == sel.nUnits;
        })) << start
            << "+" << nUnits;
        PlatString text;
        ASSERT_TRUE(PlatAccess_CopyStringForRange(focused.element, sel.start, sel.nUnits, &text));
        EXPECT_EQ(unitsOf(text), unitsOf(std::u16string(sel.text)));
    }
    // Ranges outside the text are refused.
    PlatString text;
    EXPECT_FALSE(PlatAccess_CopyStringForRange(focused.element, 5, 3, &text));
    EXPECT_FALSE(PlatAccess_CopyStringForRange(focused.element, -1, 1, &text));
    EXPECT_TRUE(PlatAccess_CopyStringForRange(focused.element, 7, 0, &text));
    EXPECT_EQ(text.length(), 0);
}

// The focused element is the editor's: its pid, its application name, the
// front application, and the states of an ordinary entry.
TEST_P(PlatAccessEditorTest, FocusedElementBelongsToTheEditor) {
    startEditor("Hello", 5);
    char name[64];
    ASSERT_TRUE(PlatAccess_GetAppName(focused.element, name, sizeof name));
    EXPECT_STRNE(name, "");
    int frontPid = -1;
    char frontName[64];
    ASSERT_TRUE(PlatAccess_GetFrontApplication(&frontPid, frontName, sizeof frontName));
    EXPECT_EQ(frontPid, host.pid());
    EXPECT_STREQ(frontName, name);
    // A name cut to a small buffer stays terminated.
    char small[3];
    ASSERT_TRUE(PlatAccess_GetAppName(focused.element, small, sizeof small));
    EXPECT_EQ(std::string(small), std::string(name).substr(0, 2));

    EXPECT_TRUE(PlatAccess_IsSettable(focused.element));
    EXPECT_FALSE(PlatAccess_IsReadOnly(focused.element));
    EXPECT_FALSE(PlatAccess_IsSecure(focused.element));
}

// The screen bounds of ranges lie inside the editor's window, follow the
// text from left to right, and count a surrogate pair as one character.
TEST_P(PlatAccessEditorTest, RangeBoundsLieInTheWindowInTextOrder) {
    startEditor("\U0001F600xyz", -1);
    DeskFrame window;
    ASSERT_TRUE(DeskWindowFrame(host.window(), &window));
    const int winX = window.x, winY = window.y;
    EXPECT_EQ(winX, kWindowX);
    EXPECT_EQ(winY, kWindowY);

    PlatAccessRect all{}, x{}, y{}, caret{};
    ASSERT_TRUE(PlatAccess_GetBoundsForRange(focused.element, 0, 5, &all));
    EXPECT_GT(all.w, 0);
    EXPECT_GT(all.h, 0);
    EXPECT_GE(all.x, winX) << describe(all);
    EXPECT_GE(all.y, winY) << describe(all);
    EXPECT_LE(all.x + all.w, winX + window.w) << describe(all);
    EXPECT_LE(all.y + all.h, winY + window.h) << describe(all);

    // "x" is units 2..3 (the second character); "y" follows it.
    ASSERT_TRUE(PlatAccess_GetBoundsForRange(focused.element, 2, 1, &x));
    ASSERT_TRUE(PlatAccess_GetBoundsForRange(focused.element, 3, 1, &y));
    EXPECT_GT(x.w, 0) << describe(x);
    EXPECT_GT(x.x, all.x) << describe(x) << " in " << describe(all);
    EXPECT_GE(y.x, x.x + x.w - 1) << describe(y) << " after " << describe(x);
    EXPECT_LE(y.x + y.w, all.x + all.w) << describe(y) << " in " << describe(all);

    // An empty range is a zero-width rectangle at its place; at the end of
    // the text, after the last character.
    ASSERT_TRUE(PlatAccess_GetBoundsForRange(focused.element, 3, 0, &caret));
    EXPECT_EQ(caret.w, 0);
    EXPECT_EQ(caret.x, y.x);
    ASSERT_TRUE(PlatAccess_GetBoundsForRange(focused.element, 5, 0, &caret));
    EXPECT_EQ(caret.w, 0);
    EXPECT_GE(caret.x, y.x + y.w) << describe(caret);
    EXPECT_FALSE(PlatAccess_GetBoundsForRange(focused.element, 4, 2, &caret));
}

// Text inserted through the interface arrives in the widget: at an offset,
// and in place of the selection.
TEST_P(PlatAccessEditorTest, InsertedTextArrivesInTheWidget) {
    startEditor("Hello, world", 12);
    const std::u16string comma = u" there,";
    ASSERT_TRUE(PlatAccess_InsertText(focused.element, 5, (const unsigned short *)comma.data(),
                                      (int)comma.size()));
    DeskTextState state;
    ASSERT_TRUE(DeskWaitForText(host.pid(), "Hello there,, world", -1, &state)) << describe(state);

    ASSERT_TRUE(DeskSelectRange(host.pid(), 14, 19));
    int start = -1, nUnits = -1;
    ASSERT_TRUE(DeskWaitUntil([&]() {
        return PlatAccess_GetSelectedRange(focused.element, &start, &nUnits) && start == 14 &&
               nUnits == 5;
    })) << start
        << "+" << nUnits;
    const std::u16string moon = u"m\u00F6\u00F6n";
    ASSERT_TRUE(PlatAccess_ReplaceSelection(focused.element, (const unsigned short *)moon.data(),
                                            (int)moon.size()));
    EXPECT_TRUE(DeskWaitForText(host.pid(), "Hello there,, m\u00F6\u00F6n", -1, &state))
        << describe(state);
    // Unpaired surrogates are not text.
    const unsigned short broken[] = {'a', 0xD800};
    EXPECT_FALSE(PlatAccess_InsertText(focused.element, 0, broken, 2));
    EXPECT_FALSE(PlatAccess_InsertText(focused.element, 99, broken, 1));
}

// Selections set in UTF-16 units arrive in the application's offsets (a
// pair before them counts one character there, except in Qt); an empty
// range moves the caret and drops the selection; ranges outside the text
// are refused.
TEST_P(PlatAccessEditorTest, SelectionSetInUtf16Units) {
    startEditor("\U0001F600 abc def", -1);
    int shift = GetParam().countsUnits ? 0 : 1;
    DeskTextState state;
    struct {
        int start, nUnits;
    } const sets[] = {{3, 3}, {0, 2}, {7, 0}, {3, 7}};
    for (const auto &set : sets) {
        SCOPED_TRACE(std::to_string(set.start) + "+" + std::to_string(set.nUnits));
        ASSERT_TRUE(PlatAccess_SetSelectedRange(focused.element, set.start, set.nUnits));
        int first = set.start == 0 ? 0 : set.start - shift;
        int last = set.start + set.nUnits - shift;
        EXPECT_TRUE(DeskWaitUntil([&]() {
            return DeskReadFocusedText(host.pid(), &state) && state.selStart == first &&
                   state.selEnd == last;
        })) << describe(state);
        int start = -1, nUnits = -1;
        ASSERT_TRUE(PlatAccess_GetSelectedRange(focused.element, &start, &nUnits));
        EXPECT_EQ(start, set.start);
        EXPECT_EQ(nUnits, set.nUnits);
    }
    EXPECT_EQ(state.caret >= 0, true);
    EXPECT_FALSE(PlatAccess_SetSelectedRange(focused.element, 8, 9));
    EXPECT_FALSE(PlatAccess_SetSelectedRange(focused.element, -1, 2));
}

// The editor's widget sits in a tree of its application: a text role, a
// parent whose children include it, and no object embedded in plain text.
TEST_P(PlatAccessEditorTest, RoleAndTreeOfTheWidget) {
    startEditor("abc", -1);
    PlatAccessRole role = PlatAccess_GetRole(focused.element);
    EXPECT_EQ(role, GetParam().focus == std::string("view") ? kPlatAccessRoleTextArea
                                                            : kPlatAccessRoleTextField);
    ElementHolder parent;
    parent.element = PlatAccess_CopyParent(focused.element);
    ASSERT_NE(parent.element, nullptr);
    int nChildren = PlatAccess_GetChildCount(parent.element);
    ASSERT_GT(nChildren, 0);
    bool found = false;
    for (int i = 0; i < nChildren && !found; i++) {
        ElementHolder child;
        child.element = PlatAccess_CopyChild(parent.element, i);
        found = PlatAccess_IsSame(child.element, focused.element);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(PlatAccess_CopyChild(parent.element, nChildren), nullptr);
    EXPECT_EQ(PlatAccess_CopyEmbeddedElement(focused.element, 0), nullptr);
    EXPECT_FALSE(PlatAccess_IsBusy(focused.element));
    char value[16];
    EXPECT_FALSE(
        PlatAccess_GetObjectAttribute(focused.element, "no-such-attribute", value, sizeof value));
    EXPECT_STREQ(value, "");
}

INSTANTIATE_TEST_SUITE_P(PlatAccess, PlatAccessEditorTest, testing::ValuesIn(kEditors),
                         [](const testing::TestParamInfo<EditorCase> &info) {
                             return std::string(info.param.name);
                         });

// The settable, read-only and secure tests of a plain, a password and a
// read-only entry, in both toolkits.
TEST(PlatAccess, EntryKindsAnswerTheirStates) {
    if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    struct {
        const char *program;
        const char *kind;
        bool settable, readOnly, secure;
    } const cases[] = {
        {GTK_EDITOR_PATH, "plain", true, false, false},
        {GTK_EDITOR_PATH, "password", true, false, true},
        {GTK_EDITOR_PATH, "read-only", false, true, false},
        {QT_EDITOR_PATH, "plain", true, false, false},
        {QT_EDITOR_PATH, "password", true, false, true},
        {QT_EDITOR_PATH, "read-only", false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.kind);
        DeskHostOptions options;
        options.entryKind = c.kind;
        options.entryText = "secret";
        DeskHost host;
        ASSERT_TRUE(host.start(c.program, options)) << host.error();
        ElementHolder focused;
        ASSERT_TRUE(focused.waitForFocusIn(host.pid()));
        EXPECT_EQ(PlatAccess_IsSettable(focused.element), c.settable);
        EXPECT_EQ(PlatAccess_IsReadOnly(focused.element), c.readOnly);
        EXPECT_EQ(PlatAccess_IsSecure(focused.element), c.secure);
    }
}

// Two editors: the focused element and the front application follow the X
// input focus from one to the other.
TEST(PlatAccess, FocusFollowsTheActiveWindow) {
    if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    DeskHostOptions left, right;
    left.title = "left editor";
    left.x = 20;
    right.title = "right editor";
    right.x = 640;
    DeskHost gtk, qt;
    ASSERT_TRUE(gtk.start(GTK_EDITOR_PATH, left)) << gtk.error();
    ASSERT_TRUE(qt.start(QT_EDITOR_PATH, right)) << qt.error();
    for (DeskHost *host : {&gtk, &qt, &gtk}) {
        ASSERT_TRUE(host->focus());
        int pid = -1;
        EXPECT_TRUE(DeskWaitUntil([&]() {
            return PlatAccess_GetFrontApplication(&pid, nullptr, 0) && pid == host->pid();
        })) << "front "
            << pid << ", wanted " << host->pid();
        PlatAccessElement *element = nullptr;
        EXPECT_TRUE(DeskWaitUntil([&]() {
            PlatAccess_Release(&element);
            element = PlatAccess_CopyFocusedElement();
            return element != nullptr && PlatAccess_GetPid(element, &pid) && pid == host->pid();
        })) << "focused element of "
            << pid << ", wanted " << host->pid();
        PlatAccess_Release(&element);
        EXPECT_EQ(element, nullptr);
    }
}

TEST(PlatAccess, NullHandlesAnswerZero) {
    PlatAccess_Release(nullptr);
    PlatAccessElement *none = nullptr;
    PlatAccess_Release(&none);
    int value = -1;
    PlatString text;
    char name[8] = "x";
    EXPECT_FALSE(PlatAccess_GetPid(nullptr, &value));
    EXPECT_FALSE(PlatAccess_GetAppName(nullptr, name, sizeof name));
    EXPECT_STREQ(name, "");
    EXPECT_FALSE(PlatAccess_CopyValue(nullptr, &text));
    EXPECT_FALSE(PlatAccess_GetCaretOffset(nullptr, &value));
    EXPECT_FALSE(PlatAccess_IsSettable(nullptr));
    EXPECT_FALSE(PlatAccess_InsertText(nullptr, 0, nullptr, 0));
    EXPECT_EQ(PlatAccess_GetRole(nullptr), kPlatAccessRoleNone);
    EXPECT_EQ(PlatAccess_CopyParent(nullptr), nullptr);
    EXPECT_EQ(PlatAccess_GetChildCount(nullptr), -1);
    EXPECT_EQ(PlatAccess_CopyChild(nullptr, 0), nullptr);
    EXPECT_FALSE(PlatAccess_GetDescription(nullptr, name, sizeof name));
    EXPECT_FALSE(PlatAccess_GetObjectAttribute(nullptr, "tag", name, sizeof name));
    EXPECT_FALSE(PlatAccess_IsBusy(nullptr));
    EXPECT_EQ(PlatAccess_CopyEmbeddedElement(nullptr, 0), nullptr);
    EXPECT_FALSE(PlatAccess_SetSelectedRange(nullptr, 0, 0));
}

}  // namespace

// A browser's text area, whose application applies a selection some
// milliseconds after the request: each word of a sentence selected in turn
// at once after the one before, as reading aloud selects a word whose
// notice came late, is applied in order (none replaced before the browser
// showed it), and a read right after a set gives the range set. Then
// single ranges and the caret alone, read back independently over the bus.
TEST(PlatAccess, BrowserTextAreaAppliesEachSelectionInTurn) {
    if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    if (!DeskAppInstalled("chromium")) GTEST_SKIP() << "chromium is not installed";
    TestTempFolder folder;
    DeskHostCommand command;
    double seconds = 0;
    ASSERT_TRUE(DeskAppCommand("chromium", folder.path(), &command, &seconds));
    // The page's text area holds the text from the start: a browser just
    // started may lose the first keys typed.
    const std::string text = "the cat sat. on the mat";
    const std::string page = folder.path() + "/words.html";
    ASSERT_TRUE(TestWriteFile(page,
                              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                              "<body><textarea autofocus spellcheck=\"false\">" +
                                  text + "</textarea></body></html>\n"));
    command.argv.back() = "file://" + page;
    // The browser puts its window on the bus only with the desktop's
    // accessibility switch on, as the main program turns it on.
    ASSERT_TRUE(PlatAccessSwitch_TurnOn());
    DeskHost browser;
    ASSERT_TRUE(browser.startCommand(command, seconds)) << browser.error();
    DeskTextState state;
    ASSERT_TRUE(DeskWaitForText(browser.pid(), text, -1, &state)) << describe(state);
    ElementHolder focused;
    ASSERT_TRUE(focused.waitForFocusIn(browser.pid()));

    DeskCaretWatch carets(browser.pid());
    ASSERT_TRUE(carets.ok());
    // From the caret at the start, every word once, each request right
    // after the one before.
    ASSERT_TRUE(PlatAccess_SetSelectedRange(focused.element, 0, 0));
    ASSERT_TRUE(DeskWaitUntil([&]() {
        return DeskReadFocusedText(browser.pid(), &state) && state.selStart == 0 &&
               state.selEnd == 0;
    })) << describe(state);
    DeskWaitUntil([]() { return false; }, 0.2);  // serves the caret's events so far
    carets.clear();
    struct Range {
        int start, nUnits;
    };
    const Range words[] = {{0, 3}, {4, 3}, {8, 3}, {13, 2}, {16, 3}, {20, 3}};
    std::vector<int> ends;
    for (const Range &w : words) {
        ASSERT_TRUE(PlatAccess_SetSelectedRange(focused.element, w.start, w.nUnits));
        ends.push_back(w.start + w.nUnits);
    }
    int start = -1, nUnits = -1;
    ASSERT_TRUE(PlatAccess_GetSelectedRange(focused.element, &start, &nUnits));
    EXPECT_EQ(start, 20);
    EXPECT_EQ(nUnits, 3);
    DeskWaitUntil([&]() { return carets.offsets().size() >= ends.size(); });
    EXPECT_EQ(carets.offsets(), ends);

    const Range sets[] = {{0, 23}, {8, 3}, {23, 0}, {5, 0}};
    for (const Range &set : sets) {
        SCOPED_TRACE(std::to_string(set.start) + "+" + std::to_string(set.nUnits));
        ASSERT_TRUE(PlatAccess_SetSelectedRange(focused.element, set.start, set.nUnits));
        EXPECT_TRUE(DeskWaitUntil([&]() {
            return DeskReadFocusedText(browser.pid(), &state) && state.selStart == set.start &&
                   state.selEnd == set.start + set.nUnits;
        })) << describe(state);
        ASSERT_TRUE(PlatAccess_GetSelectedRange(focused.element, &start, &nUnits));
        EXPECT_EQ(start, set.start);
        EXPECT_EQ(nUnits, set.nUnits);
    }
}
