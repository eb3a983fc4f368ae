// Tests of the dialog base: both directions of the input-method link are
// blocked while a dialog runs modally and restored after it, however it
// ends.
#include "ui/widgets/DialogController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "controller/agent/PFAGTServices.h"

namespace {

// A link whose two switches the test reads.
struct FakeLink {
    int toIM = 1;      // server to input method allowed
    int toServer = 1;  // input method to server allowed
};
FakeLink g_link;

class DialogControllerTest : public testing::Test {
protected:
    void SetUp() override {
        g_link = FakeLink();
        PFAGTListenLink link = {};
        link.isServerInitialized = []() { return 1; };
        link.isFocusListenerInitialized = []() { return 1; };
        link.isServerToIMAllowed = []() { return g_link.toIM; };
        link.isIMToServerAllowed = []() { return g_link.toServer; };
        link.setServerToIMAllowed = [](int allowed) {
            g_link.toIM = allowed;
            return 1;
        };
        link.setIMToServerAllowed = [](int allowed) {
            g_link.toServer = allowed;
            return 1;
        };
        PFAGT_SetListenLink(&link);
    }
    void TearDown() override {
        waitUntil([]() { return DialogController_ModalDepth() == 0; });
        // Lets pending resumes run before the next test's link.
        waitFor(50);
        PFAGT_SetListenLink(nullptr);
    }

    // Runs events until done() holds; false after 5 s.
    static bool waitUntil(const std::function<bool()> &done) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 5000) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    static void waitFor(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    static bool linkOpen() { return g_link.toIM == 1 && g_link.toServer == 1; }
    static bool linkBlocked() { return g_link.toIM == 0 && g_link.toServer == 0; }
};

// Every way a modal run ends: the link is blocked during the run, still
// blocked the moment it returns, and open again shortly after.
TEST_F(DialogControllerTest, LinkBlockedDuringRunAndRestoredAfter) {
    struct {
        const char *name;
        std::function<void(QDialog *)> end;
        int result;
    } const cases[] = {
        {"accepted", [](QDialog *d) { d->accept(); }, QDialog::Accepted},
        {"rejected", [](QDialog *d) { d->reject(); }, QDialog::Rejected},
        {"closed", [](QDialog *d) { d->close(); }, QDialog::Rejected},
        {"destroyed while running", [](QDialog *d) { delete d; }, QDialog::Rejected},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitUntil(linkOpen));
        QPointer<QDialog> dialog = new QDialog();
        bool blockedDuring = false;
        QTimer::singleShot(0, dialog, [&]() {
            blockedDuring = linkBlocked();
            c.end(dialog);
        });
        EXPECT_EQ(DialogController_StartModal(dialog), c.result);
        EXPECT_TRUE(blockedDuring);
        EXPECT_TRUE(linkBlocked());
        EXPECT_EQ(DialogController_ModalDepth(), 0);
        EXPECT_TRUE(waitUntil(linkOpen));
        delete dialog.data();
    }
}

// A dialog opened from another keeps the link blocked until the outer one
// has ended too.
TEST_F(DialogControllerTest, SecondDialogKeepsLinkBlocked) {
    QDialog outer;
    bool blockedAfterInner = false;
    QTimer::singleShot(0, &outer, [&]() {
        QDialog inner;
        QTimer::singleShot(0, &inner, [&]() { inner.reject(); });
        DialogController_StartModal(&inner);
        // Well past the resume delay, with the outer dialog still up.
        waitFor(100);
        blockedAfterInner = linkBlocked();
        outer.accept();
    });
    EXPECT_EQ(DialogController_StartModal(&outer), QDialog::Accepted);
    EXPECT_TRUE(blockedAfterInner);
    EXPECT_TRUE(waitUntil(linkOpen));
}

// A new dialog that starts within the resume delay of the last one is not
// unblocked by that one's pending resume.
TEST_F(DialogControllerTest, PendingResumeDoesNotOpenLinkUnderNewDialog) {
    QDialog first;
    QTimer::singleShot(0, &first, [&]() { first.reject(); });
    DialogController_StartModal(&first);
    QDialog second;
    bool blockedDuringSecond = false;
    QTimer::singleShot(60, &second, [&]() {
        blockedDuringSecond = linkBlocked();
        second.reject();
    });
    DialogController_StartModal(&second);
    EXPECT_TRUE(blockedDuringSecond);
    EXPECT_TRUE(waitUntil(linkOpen));
}

TEST_F(DialogControllerTest, NullDialogBlocksNothing) {
    EXPECT_EQ(DialogController_StartModal(nullptr), -1);
    waitFor(30);
    EXPECT_TRUE(linkOpen());
    EXPECT_EQ(DialogController_ShowModal(nullptr), 0);
    EXPECT_EQ(DialogController_ShowModal([]() -> QDialog * { return nullptr; }), 0);
    waitFor(30);
    EXPECT_TRUE(linkOpen());
}

// ShowModal runs the dialog application-modal with the link blocked and
// deletes it after.
TEST_F(DialogControllerTest, ShowModalRunsAndDeletes) {
    QPointer<QDialog> made;
    bool blockedDuring = false, shownDuring = false, modalDuring = false;
    const int rc = DialogController_ShowModal([&]() {
        QDialog *dialog = new QDialog();
        made = dialog;
        QTimer::singleShot(0, dialog, [&, dialog]() {
            blockedDuring = linkBlocked();
            shownDuring = dialog->isVisible();
            modalDuring = QApplication::activeModalWidget() == dialog;
            dialog->reject();
        });
        return dialog;
    });
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(blockedDuring);
    EXPECT_TRUE(shownDuring);
    EXPECT_TRUE(modalDuring);
    EXPECT_TRUE(made.isNull());
    EXPECT_TRUE(waitUntil(linkOpen));
}

// A content that refuses to close keeps its dialog open.
class StubbornDialog : public DialogController {
public:
    bool allow = false;
    bool shouldClose() override { return allow; }
};

TEST_F(DialogControllerTest, RefusedCloseKeepsDialogOpen) {
    StubbornDialog dialog;
    bool stillVisible = false;
    QTimer::singleShot(0, &dialog, [&]() {
        dialog.closeAction();
        stillVisible = dialog.isVisible();
        dialog.allow = true;
        dialog.closeAction();
    });
    EXPECT_EQ(DialogController_StartModal(&dialog), QDialog::Rejected);
    EXPECT_TRUE(stillVisible);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
