// Tests of the navigator factory on the headless desktop with the GTK and
// Qt host editors, which the factory's table does not name: an editable
// focused widget gets the accessibility navigator that reads its text, the
// value-changed observer reports a change of that text to the controller's
// link, and a focused widget that cannot be edited gets no navigator.
#include "host/TNF.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "host/AxNavigator.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatAccess.h"
#include "platform/desktop/PlatAccessEvents.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestText.h"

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

int gFocusChanges = 0;
void countFocusChange() { ++gFocusChanges; }

// Waits until the focused element belongs to the editor.
bool waitForEditorFocus(pid_t editor) {
    return DeskWaitUntil([&]() {
        PlatAccessElement *focused = PlatAccess_CopyFocusedElement();
        int pid = -1;
        bool ours = focused != nullptr && PlatAccess_GetPid(focused, &pid) && pid == editor;
        PlatAccess_Release(&focused);
        return ours;
    });
}

class TNFDesktopTest : public testing::TestWithParam<EditorCase> {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        PlatAccess_InstallFrontProvider();
        gFocusChanges = 0;
        TNFLink link = {};
        link.internalFocusChange = countFocusChange;
        TNF_SetLink(&link);
        TNF_Init();
    }
    void TearDown() override {
        TNF_Deinit();
        TNF_SetLink(nullptr);
    }

    void startEditor(const std::string &initial) {
        DeskHostOptions options;
        options.focus = GetParam().focus;
        (options.focus == std::string("view") ? options.viewText : options.entryText) = initial;
        ASSERT_TRUE(host.start(GetParam().program, options)) << host.error();
        ASSERT_TRUE(DeskWaitForText(host.pid(), initial, -1, nullptr));
        ASSERT_TRUE(waitForEditorFocus(host.pid()));
    }

    DeskHost host;
};

// The editor's widget gets the plain accessibility navigator, initialised
// on the widget's text with the factory's delimiters.
TEST_P(TNFDesktopTest, EditableFocusGetsTheTextNavigator) {
    startEditor("Hello there. Second one");
    unsigned short name[64];
    EXPECT_GT(TNF_GetFrontApplicationName(name, 64), 0);

    CTextNavigatorW *navigator = TNF_CreateTextNavigatorForCurrentFocus();
    ASSERT_NE(navigator, nullptr);
    EXPECT_EQ(typeid(*navigator), typeid(CAxTextNavigatorW));
    int start = -1, end = -1;
    ASSERT_TRUE(navigator->GetDocumentLimits(&start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 23);
    CFlexStr<unsigned short> text;
    int gotStart = -1, gotEnd = -1;
    ASSERT_TRUE(navigator->GetDocumentSubRangeText(0, end, text, 2000, &gotStart, &gotEnd));
    EXPECT_EQ(TestText(text), std::u16string(u"Hello there. Second one"));
    // The sentence set came from the factory.
    EXPECT_TRUE(navigator->IsDelimiter(1, '.'));
    EXPECT_FALSE(navigator->IsDelimiter(1, ' '));
    EXPECT_TRUE(navigator->IsDelimiter(0, ' '));
    TNF_DisposeTextNavigator(navigator);
}

// A change of the watched widget's text reaches the controller's link
// (after the run-loop pass that reported it), also after the navigator was
// given back: the observer belongs to the latest creation.
TEST_P(TNFDesktopTest, ObserverFollowsValueChanges) {
    startEditor("abc");
    CTextNavigatorW *navigator = TNF_CreateTextNavigatorForCurrentFocus();
    ASSERT_NE(navigator, nullptr);
    TNF_DisposeTextNavigator(navigator);
    ASSERT_TRUE(DeskTypeText("d"));
    EXPECT_TRUE(DeskWaitUntil([]() {
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
        return gFocusChanges > 0;
    })) << "no value change reported";
    ASSERT_TRUE(DeskWaitForText(host.pid(), "abcd", -1, nullptr));

    // Without the factory's observer (dropped by TNF_Deinit) a change is
    // not reported: a witness observer of our own sees the change event,
    // and the factory's would have been served in the same pass.
    TNF_Deinit();
    gFocusChanges = 0;
    int witnessed = 0;
    PlatAccessObserver *witness = PlatAccessEvents_AddObserver(
        kPlatAccessTextChanged, [](const PlatAccessEvent *, void *seen) { ++*(int *)seen; },
        &witnessed);
    ASSERT_NE(witness, nullptr);
    ASSERT_TRUE(DeskTypeText("e"));
    EXPECT_TRUE(DeskWaitUntil([&]() {
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
        return witnessed > 0;
    }));
    RunLoop_RunInMode(nullptr, nullptr, 0, false);
    EXPECT_EQ(gFocusChanges, 0);
    PlatAccessEvents_Dispose(&witness);
}

INSTANTIATE_TEST_SUITE_P(Editors, TNFDesktopTest, testing::ValuesIn(kEditors),
                         [](const testing::TestParamInfo<EditorCase> &info) {
                             return std::string(info.param.name);
                         });

// A focused entry that cannot be edited, in an application the table does
// not name: no navigator.
TEST(TNFDesktop, ReadOnlyFocusGetsNone) {
    if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    PlatAccess_InstallFrontProvider();
    for (const char *program : {GTK_EDITOR_PATH, QT_EDITOR_PATH}) {
        SCOPED_TRACE(program);
        DeskHost host;
        DeskHostOptions options;
        options.entryKind = "read-only";
        options.entryText = "fixed";
        ASSERT_TRUE(host.start(program, options)) << host.error();
        ASSERT_TRUE(waitForEditorFocus(host.pid()));
        EXPECT_EQ(TNF_CreateTextNavigatorForCurrentFocus(), nullptr);
    }
}

}  // namespace
