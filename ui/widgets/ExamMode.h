// ExamMode: exam mode, in which a teacher locks the program's helping
// features for a number of hours (the lock mode, controller/lockmode/KXR.h),
// its dialog, and the exam marker that tells later starts of the program
// since the machine started that a lock was set.
//
// The marker is a System V shared-memory segment of 8 bytes that holds no
// data: its existence is the mark. It belongs to one user: its key is
// derived from the user id (kExamMarkerBaseKey ^ uid) and it is made with
// mode 0600, and a segment under that key that another user owns does not
// count, so that one user's exam never changes another user's start-up.
// It lives until the machine restarts; nothing in the program removes it.
// The locked user can still remove it (ipcrm -M <key>, or any program of
// theirs calling shmctl IPC_RMID) and so end the exam at the next start:
// the marker guards against mistakes, not against the user.
//
// The dialog asks for the hours and for the two features that may stay
// (usage examples; single words the user added, topic words included),
// runs modally with both directions of the input-method link paused, and
// on OK stores the lock, puts it in force and makes the marker.
#pragma once

// The marker's base key, the characters "VxLm" (first in the top byte).
inline constexpr int kExamMarkerBaseKey = 0x56784C6D;

// Hours on a command line are used only above 0 and below this.
inline constexpr double kExamMaxCommandLineHours = 168.0;

// What the dialog asks.
struct ExamModeChoices {
    double hours = 0;            // length of the lock; fractions allowed
    bool usageExamples = false;  // usage examples stay allowed (ids 3 and 4)
    bool singleWords = false;    // words the user added stay allowed (id 1)
};

class ExamMode {
public:
    // Whether this user's marker exists (made since the machine started).
    static bool lockedSinceCurrentBoot();

    // Makes this user's marker unless it exists; true when it exists
    // afterwards, false when it cannot be made (or another user holds the
    // key).
    static bool setLockedSinceCurrentBoot();

    // The hours given on this program's command line, or -1.0.
    static double hoursIndicatedByCommandLine();

    // Runs the exam-mode dialog modally; returns after OK or Cancel.
    static void show();
};

// ---- parts, for the program and its tests ----------------------------------

// The hours of the first "-exam" or "/exam" option (any case) that has a
// following argument whose value (a decimal number; anything else counts as
// 0) lies above 0 and below kExamMaxCommandLineHours; -1.0 when there is
// none. argv[0] is the program and is not looked at.
double ExamMode_HoursFromArguments(int argc, const char *const *argv);

// The marker key of the current user.
int ExamMode_UserMarkerKey();

// The marker under `key`: whether it exists and is ours; make it (1 when it
// exists afterwards); remove it (1 when no marker of ours is left; another
// user's segment under the key is never removed).
int ExamMode_MarkerExists(int key);
int ExamMode_MarkerCreate(int key);
int ExamMode_MarkerRemove(int key);

// Makes the marker functions of ExamMode use `key` instead of the user's
// (tests keep off the real marker with a private key); 0 restores.
void ExamMode_SetMarkerKeyForTests(int key);

// The dialog's initial choices from the stored lock flags (hours 0).
ExamModeChoices ExamMode_ReadChoices();

// What OK does with the choices: stores the flags and the end of the lock
// (now + hours; a length that is negative, not a number, or too long to
// count in seconds leaves the end as it was), puts the lock in force when
// now lies within its range, and makes the marker. Returns whether the
// marker exists afterwards.
bool ExamMode_Apply(const ExamModeChoices &choices);
