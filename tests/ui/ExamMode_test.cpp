// Tests of ui/widgets/ExamMode.cpp: hours from the command line, the lock the
// dialog's choices set, the per-user exam marker (in a private key, never
// the real one), and the dialog answered on Qt's offscreen platform with
// the input-method link paused while it runs.
#include "ui/widgets/ExamMode.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <vector>

#include "MapCommon/LocStr.h"
#include "controller/agent/PFAGTServices.h"
#include "controller/lockmode/KXR.h"

namespace {

// A marker key of this test process alone.
int privateKey() { return 0x7E000000 | (int)(getpid() & 0xFFFFFF); }

// Uses a private marker key and a cleared lock for one test; removes the
// marker and restores the key after.
class ExamModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        key = privateKey();
        ExamMode_MarkerRemove(key);
        ExamMode_SetMarkerKeyForTests(key);
        KXR_BeginEditing();
        KXR_ClearAll();
        KXR_EndEditing();
        KXR_SetLocked(0);
    }
    void TearDown() override {
        ExamMode_MarkerRemove(key);
        ExamMode_SetMarkerKeyForTests(0);
    }
    int key = 0;
};

// The stored flags of ids 1..15, read inside an editing bracket ('1'
// allowed, '0' not).
std::string storedFlags() {
    std::string s;
    KXR_BeginEditing();
    for (int id = 1; id <= 15; id++) s += KXR_IsAllowed(id) ? '1' : '0';
    KXR_EndEditing();
    return s;
}

}  // namespace

TEST(ExamModeHours, FromArguments) {
    struct Case {
        std::vector<const char *> args;  // after the program name
        double hours;
    } const cases[] = {
        {{"-exam", "5"}, 5.0},
        {{"/EXAM", "5"}, 5.0},
        {{"-Exam", "3"}, 3.0},
        {{"-exam", "2.5"}, 2.5},
        {{"-exam", "0"}, -1.0},
        {{"-exam", "168"}, -1.0},
        {{"-exam", "167.9"}, 167.9},
        {{"-exam", "-3"}, -1.0},
        {{"-exam", "garbage"}, -1.0},
        {{"-exam", "nan"}, -1.0},
        {{"-exam", "inf"}, -1.0},
        {{"-exam", "4h"}, 4.0},
        {{"-exam", "200", "/exam", "1"}, 1.0},
        {{"-exam", "1", "/exam", "2"}, 1.0},
        {{"-exam"}, -1.0},
        {{"x", "-exam"}, -1.0},
        {{"-examine", "5"}, -1.0},
        {{"exam", "5"}, -1.0},
        {{}, -1.0},
    };
    for (const Case &c : cases) {
        std::vector<const char *> argv = {"Tavix"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const char *a : c.args) shown += std::string(a) + " ";
        SCOPED_TRACE(shown);
        EXPECT_DOUBLE_EQ(ExamMode_HoursFromArguments((int)argv.size(), argv.data()), c.hours);
    }
    // The program's own name is never an option.
    const char *named[] = {"-exam", "5"};
    EXPECT_EQ(ExamMode_HoursFromArguments(2, named), -1.0);
    EXPECT_EQ(ExamMode_HoursFromArguments(0, nullptr), -1.0);
}

// The flags and the end OK stores for each choice of boxes and hours; the
// lock is in force only while now lies in its range.
TEST_F(ExamModeTest, ApplySetsFlagsEndAndMarker) {
    struct Case {
        const char *what;
        ExamModeChoices choices;
        const char *flags;  // ids 1..15 after OK
        double remain;      // seconds until the end (approximately); NAN: unchanged
        bool locked;
    } const cases[] = {
        {"both boxes, 2.5 h", {2.5, true, true}, "101100000000100", 9000, true},
        {"no boxes, 1 h", {1.0, false, false}, "000000000000100", 3600, true},
        {"examples only", {0.5, true, false}, "001100000000100", 1800, true},
        {"0 hours: no lock", {0.0, false, true}, "100000000000100", 0, false},
        {"fraction cut off", {1.0 / 7200.0, false, false}, "000000000000100", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ExamMode_MarkerRemove(key);
        EXPECT_TRUE(ExamMode_Apply(c.choices));
        EXPECT_EQ(storedFlags(), c.flags);
        EXPECT_NEAR(KXR_TimeRemain(nullptr, nullptr, nullptr, nullptr), c.remain, 2.0);
        EXPECT_EQ(KXR_IsLocked() != 0, c.locked);
        EXPECT_TRUE(ExamMode::lockedSinceCurrentBoot());
    }

    // Lengths that cannot be counted keep the end that was set.
    for (double hours : {-1.0, (double)NAN, 1e12, (double)INFINITY}) {
        SCOPED_TRACE(hours);
        ASSERT_TRUE(ExamMode_Apply({2.0, false, false}));
        EXPECT_TRUE(ExamMode_Apply({hours, false, false}));
        EXPECT_NEAR(KXR_TimeRemain(nullptr, nullptr, nullptr, nullptr), 7200, 2.0);
        EXPECT_NE(KXR_IsLocked(), 0);
    }
}

// The dialog opens with the stored flags ticked.
TEST_F(ExamModeTest, ChoicesReadTheStoredFlags) {
    ExamModeChoices c = ExamMode_ReadChoices();
    EXPECT_TRUE(c.usageExamples);
    EXPECT_TRUE(c.singleWords);
    KXR_BeginEditing();
    KXR_SetAllowed(kKXRUserUsageExample, 0);
    KXR_EndEditing();
    c = ExamMode_ReadChoices();
    EXPECT_FALSE(c.usageExamples) << "both example ids must be allowed";
    EXPECT_TRUE(c.singleWords);
    KXR_BeginEditing();
    KXR_SetAllowed(kKXRUserAddedWords, 0);
    KXR_EndEditing();
    KXR_SetLocked(1);
    c = ExamMode_ReadChoices();
    EXPECT_FALSE(c.singleWords);
}

// The marker: made once, found, kept on a second make, owned by this user
// with mode 0600, removed; the user's key depends on the user id.
TEST_F(ExamModeTest, MarkerIsPrivateToTheUser) {
    EXPECT_EQ(ExamMode_MarkerExists(key), 0);
    EXPECT_FALSE(ExamMode::lockedSinceCurrentBoot());
    EXPECT_TRUE(ExamMode::setLockedSinceCurrentBoot());
    EXPECT_TRUE(ExamMode::lockedSinceCurrentBoot());
    EXPECT_TRUE(ExamMode::setLockedSinceCurrentBoot()) << "an existing marker is kept";

    int id = shmget((key_t)key, 0, 0);
    ASSERT_GE(id, 0);
    struct shmid_ds ds;
    ASSERT_EQ(shmctl(id, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0600);
    EXPECT_EQ(ds.shm_perm.uid, geteuid());
    EXPECT_EQ(ds.shm_segsz, 8u);

    EXPECT_EQ(ExamMode_MarkerRemove(key), 1);
    EXPECT_EQ(ExamMode_MarkerExists(key), 0);
    EXPECT_EQ(ExamMode_MarkerRemove(key), 1) << "removing what is gone is no failure";
    EXPECT_EQ(ExamMode_UserMarkerKey(), (int)(0x56784C6Du ^ (unsigned)geteuid()));
}

// A segment under our key that another user owns (made first, to fake or
// block our marker) neither counts as our marker nor is taken over.
TEST_F(ExamModeTest, AnotherUsersSegmentIsNotOurMarker) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a segment of another user";
    int id = shmget((key_t)key, 8, IPC_CREAT | IPC_EXCL | 0666);
    ASSERT_GE(id, 0);
    struct shmid_ds ds;
    ASSERT_EQ(shmctl(id, IPC_STAT, &ds), 0);
    ds.shm_perm.uid = 65534;
    ASSERT_EQ(shmctl(id, IPC_SET, &ds), 0);
    EXPECT_EQ(ExamMode_MarkerExists(key), 0);
    EXPECT_FALSE(ExamMode::setLockedSinceCurrentBoot());
    EXPECT_EQ(ExamMode_MarkerRemove(key), 1) << "there is no marker of ours";
    EXPECT_EQ(shmctl(id, IPC_STAT, &ds), 0) << "the other user's segment is left alone";
    EXPECT_EQ(shmctl(id, IPC_RMID, nullptr), 0);
}

namespace {

// The input-method link as the agent sees it: records each switch.
struct LinkLog {
    std::vector<int> toIM, toServer;
};
LinkLog gLink;
int yes() { return 1; }
int setToIM(int allowed) {
    gLink.toIM.push_back(allowed);
    return 1;
}
int setToServer(int allowed) {
    gLink.toServer.push_back(allowed);
    return 1;
}

// Answers the exam dialog when it shows: fills the hours, sets the boxes,
// records the link's state, and presses `button`.
void answerDialog(const char *hours, bool examples, bool words, const char *button,
                  std::vector<int> *linkWhileOpen) {
    QTimer::singleShot(0, [=] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(modal->objectName(), "ExamMode");
        EXPECT_EQ(modal->windowTitle(), "Exam Mode");
        *linkWhileOpen = {gLink.toIM.empty() ? -1 : gLink.toIM.back(),
                          gLink.toServer.empty() ? -1 : gLink.toServer.back()};
        modal->findChild<QLineEdit *>("hours")->setText(hours);
        modal->findChild<QCheckBox *>("usageExamples")->setChecked(examples);
        modal->findChild<QCheckBox *>("singleWords")->setChecked(words);
        modal->findChild<QPushButton *>(button)->click();
    });
}

}  // namespace

// The dialog, answered: OK stores the lock and makes the marker, Cancel
// changes nothing; while it runs both directions of the link are paused,
// and they are resumed after either answer.
TEST_F(ExamModeTest, DialogOkAndCancel) {
    PFAGTListenLink link = {yes, yes, yes, yes, setToIM, setToServer};
    PFAGT_SetListenLink(&link);
    gLink = LinkLog();
    std::vector<int> whileOpen;

    answerDialog("garbage", true, true, "cancel", &whileOpen);
    ExamMode::show();
    EXPECT_EQ(whileOpen, (std::vector<int>{0, 0}));
    // The dialog base resumes the link shortly after the dialog ends.
    EXPECT_TRUE(QTest::qWaitFor([] { return gLink.toIM.size() >= 2; }, 5000));
    EXPECT_EQ(gLink.toIM, (std::vector<int>{0, 1}));
    EXPECT_EQ(gLink.toServer, (std::vector<int>{0, 1}));
    EXPECT_FALSE(ExamMode::lockedSinceCurrentBoot());
    EXPECT_EQ(storedFlags(), "111111111111111");
    EXPECT_EQ(KXR_IsLocked(), 0);

    answerDialog(" 2.5 ", false, true, "ok", &whileOpen);
    ExamMode::show();
    EXPECT_EQ(whileOpen, (std::vector<int>{0, 0}));
    EXPECT_TRUE(QTest::qWaitFor([] { return gLink.toIM.size() >= 4; }, 5000));
    EXPECT_EQ(gLink.toIM, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_TRUE(ExamMode::lockedSinceCurrentBoot());
    EXPECT_EQ(storedFlags(), "100000000000100");
    EXPECT_NEAR(KXR_TimeRemain(nullptr, nullptr, nullptr, nullptr), 9000, 2.0);
    EXPECT_NE(KXR_IsLocked(), 0);

    // OK again while the marker exists keeps it and moves the end.
    answerDialog("1", true, false, "ok", &whileOpen);
    ExamMode::show();
    EXPECT_TRUE(ExamMode::lockedSinceCurrentBoot());
    EXPECT_EQ(storedFlags(), "001100000000100");
    EXPECT_NEAR(KXR_TimeRemain(nullptr, nullptr, nullptr, nullptr), 3600, 2.0);

    // Garbage hours count as 0: flags stored, marker made, no lock in force.
    ExamMode_MarkerRemove(key);
    answerDialog("garbage", false, false, "ok", &whileOpen);
    ExamMode::show();
    EXPECT_TRUE(ExamMode::lockedSinceCurrentBoot());
    EXPECT_EQ(KXR_IsLocked(), 0);
    PFAGT_SetListenLink(nullptr);
}

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TAVIX_RESOURCES", SHIPPED_RESOURCES, 1);
    setenv("LANGUAGE", "en", 1);
    LocStr_Reset();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
