// PlatAccess in a process that is itself on the accessibility bus, as the
// main program is (a Qt window of its own): its own application cannot
// answer a request while the thread that serves it waits for the answer,
// so the queries must pass it by instead of waiting for the request timeout
// (kPlatAccessCallTimeoutMs) on it, and still find the GTK editor's focused
// text field.
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <functional>
#include <memory>
#include <string>

#include "platform/desktop/PlatAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskWait.h"

namespace {

// A query that passes our own application by takes a few requests to the
// editor; one that waits on our own application takes the timeout.
constexpr double kQuickSeconds = 0.6;

bool waitFor(const std::function<bool()> &condition) {
    return DeskWaitUntil(
        [&]() {
            QCoreApplication::processEvents();
            return condition();
        },
        kDeskDeadlineSeconds);
}

// True when an application of this process is registered on the bus (the
// bus daemon names an application's pid).
bool ownAppOnBus() {
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (desktop == nullptr) return false;
    atspi_accessible_clear_cache(desktop);
    bool found = false;
    int nApps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < nApps && !found; i++) {
        AtspiAccessible *app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app == nullptr) continue;
        found = (pid_t)atspi_accessible_get_process_id(app, nullptr) == getpid();
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

double secondsOf(const std::function<void()> &call) {
    double start = DeskNow();
    call();
    return DeskNow() - start;
}

TEST(PlatAccessOwnApp, QueriesPassOurOwnWindowsByAndFindTheEditor) {
    if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    ASSERT_EQ(atspi_init() >= 0, true);
    QLineEdit own;
    own.setWindowTitle("own window");
    own.show();
    ASSERT_TRUE(waitFor(ownAppOnBus)) << "this process did not join the accessibility bus";

    DeskHost editor;
    DeskHostOptions options;
    ASSERT_TRUE(editor.start(GTK_EDITOR_PATH, options)) << editor.error();
    ASSERT_TRUE(editor.focus());
    PlatAccessElement *focused = nullptr;
    ASSERT_TRUE(waitFor([&]() {
        PlatAccess_Release(&focused);
        focused = PlatAccess_CopyFocusedElement();
        int pid = 0;
        return focused != nullptr && PlatAccess_GetPid(focused, &pid) && pid == editor.pid();
    }));
    PlatAccess_Release(&focused);

    // From here on Qt's events are not served, as in a program busy on its
    // main thread: our own window cannot answer.
    double seconds = secondsOf([&]() { focused = PlatAccess_CopyFocusedElement(); });
    int pid = 0;
    EXPECT_TRUE(focused != nullptr && PlatAccess_GetPid(focused, &pid));
    EXPECT_EQ(pid, editor.pid());
    EXPECT_LT(seconds, kQuickSeconds);
    PlatAccess_Release(&focused);

    char name[64] = {0};
    pid = 0;
    seconds = secondsOf([&]() { PlatAccess_GetFrontApplication(&pid, name, sizeof name); });
    EXPECT_EQ(pid, editor.pid());
    EXPECT_LT(seconds, kQuickSeconds);
    editor.stop();
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests runs outside the desktop, where Qt could not start.
    // This program's own window is on the accessibility bus, as the main
    // program's are.
    std::unique_ptr<QApplication> app;
    if (DeskHasDisplay()) {
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        app.reset(new QApplication(argc, argv));
    }
    return RUN_ALL_TESTS();
}
