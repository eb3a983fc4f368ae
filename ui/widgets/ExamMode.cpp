// Exam mode: its marker, the command-line hours and the dialog. See
// ExamMode.h.
#include "ui/widgets/ExamMode.h"

#include <strings.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "MapCommon/LocStr.h"
#include "controller/agent/PFAGTServices.h"
#include "controller/lockmode/KXR.h"
#include "ui/widgets/DialogController.h"
#include "ui/widgets/ToolbarController.h"

namespace {

// Size of the marker segment, in bytes.
constexpr size_t kMarkerBytes = 8;

// The marker's permissions: this user only.
constexpr int kMarkerMode = 0600;

}  // namespace

// Module state.
static struct {
    int keyForTests = 0;  // marker key set by tests; 0 = the user's
} gExam;

// ---- marker ------------------------------------------------------------------

int ExamMode_UserMarkerKey() { return (int)((unsigned)kExamMarkerBaseKey ^ (unsigned)geteuid()); }

static int markerKey() {
    return gExam.keyForTests != 0 ? gExam.keyForTests : ExamMode_UserMarkerKey();
}

void ExamMode_SetMarkerKeyForTests(int key) { gExam.keyForTests = key; }

// The id of the segment under `key` when it exists and belongs to this
// user, else -1. Another user's segment under our key (made first, to fake
// or block our marker) is not ours.
static int ownSegment(int key) {
    int id = shmget((key_t)key, 0, 0);
    if (id < 0) return -1;
    struct shmid_ds ds;
    if (shmctl(id, IPC_STAT, &ds) != 0) return -1;
    uid_t me = geteuid();
    if (ds.shm_perm.uid != me || ds.shm_perm.cuid != me) return -1;
    return id;
}

int ExamMode_MarkerExists(int key) { return ownSegment(key) >= 0 ? 1 : 0; }

int ExamMode_MarkerCreate(int key) {
    if (ownSegment(key) >= 0) return 1;
    // IPC_EXCL: a segment that appeared meanwhile, or another user's, is
    // never taken for ours.
    int id = shmget((key_t)key, kMarkerBytes, IPC_CREAT | IPC_EXCL | kMarkerMode);
    return id >= 0 ? 1 : 0;
}

int ExamMode_MarkerRemove(int key) {
    int id = ownSegment(key);
    // No marker of ours; another user's segment is left alone.
    if (id < 0) return 1;
    return shmctl(id, IPC_RMID, nullptr) == 0 ? 1 : 0;
}

bool ExamMode::lockedSinceCurrentBoot() { return ExamMode_MarkerExists(markerKey()) != 0; }

bool ExamMode::setLockedSinceCurrentBoot() { return ExamMode_MarkerCreate(markerKey()) != 0; }

// ---- command line ------------------------------------------------------------

// The value of a number argument; text that is no number counts as 0, as a
// floating-point reading of it gives.
static double numberValue(const char *text) {
    char *end = nullptr;
    double v = strtod(text, &end);
    return end == text || std::isnan(v) ? 0.0 : v;
}

double ExamMode_HoursFromArguments(int argc, const char *const *argv) {
    if (argv == nullptr) return -1.0;
    for (int i = 1; i + 1 < argc; i++) {
        const char *arg = argv[i];
        if (arg == nullptr || argv[i + 1] == nullptr) continue;
        if (strcasecmp(arg, "-exam") != 0 && strcasecmp(arg, "/exam") != 0) continue;
        double hours = numberValue(argv[i + 1]);
        if (hours > 0 && hours < kExamMaxCommandLineHours) return hours;
    }
    return -1.0;
}

double ExamMode::hoursIndicatedByCommandLine() {
    if (QCoreApplication::instance() == nullptr) return -1.0;
    std::vector<std::string> args;
    for (const QString &a : QCoreApplication::arguments()) args.push_back(a.toStdString());
    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());
    return ExamMode_HoursFromArguments((int)argv.size(), argv.data());
}

// ---- lock --------------------------------------------------------------------

ExamModeChoices ExamMode_ReadChoices() {
    ExamModeChoices c;
    KXR_BeginEditing();
    c.usageExamples = KXR_IsAllowed(kKXRMainUsageExample) && KXR_IsAllowed(kKXRUserUsageExample);
    c.singleWords = KXR_IsAllowed(kKXRUserAddedWords) != 0;
    KXR_EndEditing();
    return c;
}

// The lock's length in whole seconds (the fraction cut off), or -1 when it
// cannot be counted in an int: negative, not a number, or too long. The
// lock mode refuses -1 and keeps the end it had.
static int lockSeconds(double hours) {
    double seconds = std::trunc(hours * 60.0 * 60.0);
    if (!(seconds >= 0) || seconds > (double)INT_MAX) return -1;
    return (int)seconds;
}

bool ExamMode_Apply(const ExamModeChoices &c) {
    KXR_BeginEditing();
    for (int id :
         {kKXROptionsMenu, kKXRAbbvExp, kKXRPrncExceptions, kKXRMainSynonyms, kKXRUserSynonyms,
          kKXRCursorTracking, kKXRMainPhrases, kKXRUserPhrases, kKXRNextWordPrediction}) {
        KXR_SetAllowed(id, 0);
    }
    KXR_SetAllowed(kKXRMainUsageExample, c.usageExamples ? 1 : 0);
    KXR_SetAllowed(kKXRUserUsageExample, c.usageExamples ? 1 : 0);
    KXR_SetAllowed(kKXRUserAddedWords, c.singleWords ? 1 : 0);
    KXR_SetAllowed(kKXRTopicWords, 0);
    KXR_SetEndRelativeFromNow(0, 0, 0, lockSeconds(c.hours));
    KXR_SetAllowed(kKXRHideIndicator, 0);
    KXR_EndEditing();
    KXR_SetLocked(KXR_IsNowInActiveTimeRange());
    return ExamMode::setLockedSinceCurrentBoot();
}

// ---- dialog ------------------------------------------------------------------

static QString localized(const char *key) {
    const char *text = LocStr_Get("Localizable", key, nullptr);
    return QString::fromUtf8(text != nullptr ? text : key);
}

void ExamMode::show() {
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr) return;
    ExamModeChoices choices = ExamMode_ReadChoices();
    bool accepted = false;

    // Run through the dialog base: centred on the main screen, floating,
    // with both directions of the input-method link paused while it is up.
    DialogController_ShowModal([&]() -> QDialog * {
        QDialog *dialog = new QDialog;
        dialog->setObjectName("ExamMode");
        dialog->setWindowTitle(localized("Exam_mode"));
        QVBoxLayout *column = new QVBoxLayout(dialog);
        QFormLayout *form = new QFormLayout;
        QLineEdit *hours = new QLineEdit;
        hours->setObjectName("hours");
        form->addRow(localized("Exam_hours"), hours);
        column->addLayout(form);
        QCheckBox *examples = new QCheckBox(localized("Exam_usage_examples"));
        examples->setObjectName("usageExamples");
        examples->setChecked(choices.usageExamples);
        column->addWidget(examples);
        QCheckBox *words = new QCheckBox(localized("Exam_single_words"));
        words->setObjectName("singleWords");
        words->setChecked(choices.singleWords);
        column->addWidget(words);
        QDialogButtonBox *buttons = new QDialogButtonBox;
        QPushButton *ok = buttons->addButton(localized("OK"), QDialogButtonBox::AcceptRole);
        ok->setObjectName("ok");
        ok->setDefault(true);
        QPushButton *cancel = buttons->addButton(localized("Cancel"), QDialogButtonBox::RejectRole);
        cancel->setObjectName("cancel");
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        column->addWidget(buttons);
        // The answers are read as OK closes it; the dialog is gone after the run.
        QObject::connect(dialog, &QDialog::accepted, dialog, [&, hours, examples, words]() {
            accepted = true;
            choices.hours = numberValue(hours->text().trimmed().toUtf8().constData());
            choices.usageExamples = examples->isChecked();
            choices.singleWords = words->isChecked();
        });
        return dialog;
    });
    if (!accepted) return;
    ExamMode_Apply(choices);
    // The toolbar shows the lock at once (its stripe, the options button,
    // the menus), not only at the next start.
    if (ToolbarController *toolbar = ToolbarController::current()) toolbar->checkForLockMode();
}
