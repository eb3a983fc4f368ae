// Lock mode: lets a teacher switch off chosen features of the program for a
// period, for example during an exam. The module keeps one record: whether
// the lock is on, one permission flag per feature id (0 to 255), the start
// and end of the time window in local calendar fields, and a password. Every
// module that offers a lockable feature asks KXR_IsAllowed(id) first.
//
// Design: the record lives in module state on the main thread; the exam
// dialog and the command-line exam start fill it inside an editing session
// (KXR_BeginEditing ... KXR_EndEditing), and every setter except
// KXR_SetLocked refuses outside one. Start-up loads the record from the
// hidden lock file ".kxr" in the user's vocabulary folder, shutdown saves it
// there; the caller gives the path.
//
// Lock file ".kxr": exactly kKXRRecordBytes (338) bytes; a longer file is
// read by its first 338 bytes, a shorter one is rejected. Integers are
// little-endian.
//   offset  size    content
//   0       1       CRC-8 of bytes 1 to 337 (see KXR_Crc8)
//   1       1       locked: 0 or 1
//   2       256     permissions, byte n for feature id n: 0 allowed, any
//                   other value not allowed
//   258     4 x 6   start: year, month (1-12), day, hour, minute, second,
//                   signed 32-bit each, local time
//   282     4 x 6   end: the same six fields
//   306     32      password field:
//                     all 32 bytes 0      no password is set
//                     otherwise:
//                     306  1   marker 0x01: PBKDF2-HMAC-SHA256 with
//                              200,000 iterations
//                     307  15  salt, random bytes drawn when the password
//                              was set
//                     322  16  the first 16 bytes derived from the
//                              password's 8-bit text and the salt
//                   A field that is neither all zero nor marked 0x01 makes
//                   the whole record invalid.
// The CRC only catches damage; it protects nothing against a user who edits
// the file. The password is never stored in a recoverable form, because the
// file lies in the locked user's own folder and teachers reuse passwords.
//
// Time: every date-time is a set of local calendar fields, converted with
// the C library's local-time functions (the process's time zone).
#pragma once

// Feature ids: the lockable features that ask KXR_IsAllowed. Ids 0 and 16
// to 255 exist in the record and the file but no feature uses them.
enum KXRFeature {
    kKXRUserAddedWords = 1,      // words the user added: offered and learnt
    kKXRTopicWords = 2,          // preference of current-topic words, topic controls
    kKXRMainUsageExample = 3,    // usage examples of the main dictionary
    kKXRUserUsageExample = 4,    // usage examples written by the user
    kKXRMainSynonyms = 5,        // sub-lists of the main dictionary
    kKXRUserSynonyms = 6,        // sub-lists written by the user
    kKXRMainPhrases = 7,         // multi-word entries of the main dictionary
    kKXRUserPhrases = 8,         // multi-word entries added by the user
    kKXRNextWordPrediction = 9,  // predictions of the next word
    kKXRAbbvExp = 10,            // abbreviation expansions
    kKXRPrncExceptions = 11,     // pronunciation exceptions
    kKXRCursorTracking = 12,     // the prediction window following the caret
    kKXROpenVocab = 13,          // opening another vocabulary
    kKXROptionsMenu = 14,        // the options button, File and Options menus
    kKXRHideIndicator = 15       // hides the lock indicator while locked
};

enum {
    kKXRRecordBytes = 338,      // size of the lock file and of a serialised record
    kKXRPermissionCount = 256,  // permission flags, ids 0 to 255
    kKXRPasswordMaxChars = 31   // longest password in 8-bit characters
};

// The lock flag: nonzero while the lock is on. KXR_SetLocked stores any
// nonzero value as 1; it works in and outside an editing session.
int KXR_IsLocked();
void KXR_SetLocked(int locked);

// The editing session: while it is open, the setters below are accepted and
// KXR_IsAllowed answers the stored permission alone.
void KXR_BeginEditing();
unsigned char KXR_IsEditing();
void KXR_EndEditing();

// Whether the feature with this id may be offered: 1 or 0, no side effects.
// A feature is permitted when its id is above 255 or its flag is 0 (negative
// ids have no flag and are permitted too). While editing, the answer is the
// permission alone; otherwise the feature is allowed when it is permitted or
// the lock is off.
unsigned char KXR_IsAllowed(int id);

// Only while editing and for ids 0 to 255 (else nothing changes): the flag
// becomes 1 (not allowed) when allowed is 0, else 0.
void KXR_SetAllowed(int id, int allowed);

// Only while editing: every feature allowed, start and end 1970-01-01
// 00:00:00, no password. The lock flag stays as it is.
void KXR_ClearAll();

// Set the start or the end of the window to local calendar fields. Accepted
// only while editing and when 1970 <= year <= 3000, 1 <= month <= 12,
// 1 <= day <= 31 (not checked against the month; the conversion carries an
// excess into the next month), 0 <= hour <= 24, minute and second 0 to 59.
// Returns 1 when stored, else 0 and nothing changes.
unsigned char KXR_SetStartAbsolute(int year, int month, int day, int hour, int minute, int second);
unsigned char KXR_SetEndAbsolute(int year, int month, int day, int hour, int minute, int second);

// Set the start or the end to now plus the given span, stored as local
// calendar fields. Accepted only while editing and when all four values are
// at least 0. Returns 1 when stored, else 0 and nothing changes (also when
// the instant cannot be represented as local calendar fields).
int KXR_SetStartRelativeFromNow(int days, int hours, int minutes, int seconds);
int KXR_SetEndRelativeFromNow(int days, int hours, int minutes, int seconds);

// Copy the stored start or end fields out; any pointer may be null.
void KXR_GetStartDateTime(int *year, int *month, int *day, int *hour, int *minute, int *second);
void KXR_GetEndDateTime(int *year, int *month, int *day, int *hour, int *minute, int *second);

// 1 when the whole seconds since the start are at least 0 and the whole
// seconds until the end are above 0, else 0 (also when either date-time
// cannot be converted to a time).
unsigned char KXR_IsNowInActiveTimeRange();

// Seconds since the start (KXR_TimeLapsed) or until the end (KXR_TimeRemain),
// negative when that instant is on the other side of now; 0 when the stored
// fields cannot be converted. The whole seconds (truncated toward zero) are
// split into the parts asked for (any pointer may be null): days, hours and
// minutes in that order each take the quotient of what is left, and seconds
// gets the rest (the whole count when no other part is asked for). A part
// beyond the int range is clamped to it.
double KXR_TimeLapsed(int *days, int *hours, int *minutes, int *seconds);
double KXR_TimeRemain(int *days, int *hours, int *minutes, int *seconds);

// Only while editing. Null or empty text removes the password (1). Text of
// more than kKXRPasswordMaxChars characters is refused (0) and the password
// kept. Otherwise a fresh salt is drawn and the slow hash of the text stored
// (1); when no random salt or no hash can be had, 0 and the password kept.
// Takes about 45 ms for the hash.
unsigned char KXR_SetPassword(const char *password);

// 1 when no password is set, or when the 8-bit text is the password; else 0
// (also for null text while a password is set, and when the hash fails).
// Takes about 45 ms while a password is set.
unsigned char KXR_IsPasswordOk(const char *password);

// The buffer size KXR_Serialize needs: kKXRRecordBytes.
int KXR_GetMinimumSerialBuffSize();

// Writes the record in the lock file's layout into buffer (length bytes,
// caller-owned). Needs at least kKXRRecordBytes; then *written is 338 and
// the result 1. Else *written is 0 and the result 0. written may be null.
unsigned char KXR_Serialize(unsigned char *buffer, int length, int *written);

// Loads the record from the first kKXRRecordBytes of buffer (length bytes).
// Needs at least 338 bytes, byte 0 equal to the CRC-8 of bytes 1 to 337
// (bytes past 337 are ignored) and a valid password field. Returns 1 and
// loads every field, or 0 and nothing changes; *ok (may be null) gets the
// same value.
unsigned char KXR_Deserialize(const unsigned char *buffer, int length, int *ok);

// Saves the record to the 8-bit path: written beside it and then moved over
// it, so a failed save leaves the previous file as it was. Returns 1 only
// when the whole record is in place, else 0.
unsigned char KXR_Save(const char *path);

// Loads the record from the file at the 8-bit path (its first 338 bytes).
// Returns 1 on success; 0 for a missing, unreadable, short or damaged file,
// and then the record is unchanged.
unsigned char KXR_Load(const char *path);

// Writes the record on trace channel 1, one line each: status, start and end
// date-time, whether a password is set (never the password), the flags of
// feature ids 1 to 15.
void KXR_Dump();

// Test hook: while sink is set, KXR_Dump hands each formatted line (UTF-8,
// with its newline) to sink instead of the trace channel. Null restores the
// trace channel.
typedef void (*KXRDumpSink)(const char *line, void *userData);
void KXR_SetDumpSink(KXRDumpSink sink, void *userData);

// The CRC-8 of the lock file: polynomial 0x07, initial value 0, no
// reflection, no final exclusive-or (0xF4 for the ASCII text "123456789").
// Returns 0 for null bytes or a count below 1.
unsigned char KXR_Crc8(const unsigned char *bytes, int nBytes);
