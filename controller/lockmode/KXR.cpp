// Lock mode: the lock record, its permission answers, its time window and
// the lock file ".kxr". See KXR.h for the file layout.
#include "controller/lockmode/KXR.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <time.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "MapCommon/CFSSave.h"
#include "MapCommon/Dbg.h"
#include "platform/PlatFile.h"

// Layout of the record (see the table in KXR.h).
enum {
    kOffsetCrc = 0,
    kOffsetLocked = 1,
    kOffsetPermissions = 2,
    kOffsetStart = 258,
    kOffsetEnd = 282,
    kOffsetPassword = 306,
    kPasswordFieldBytes = 32,
    // Inside the password field.
    kPasswordSaltOffset = 1,
    kPasswordSaltBytes = 15,
    kPasswordHashOffset = 16,
    kPasswordHashBytes = 16
};
static_assert(kOffsetPassword + kPasswordFieldBytes == kKXRRecordBytes, "record size");
static_assert(kPasswordHashOffset + kPasswordHashBytes == kPasswordFieldBytes, "field size");

// First byte of a set password field: PBKDF2-HMAC-SHA256 with
// kPasswordIterations. A later scheme would take another marker.
static const unsigned char kPasswordMarker = 0x01;
// About 45 ms on a current desktop processor: slow enough that guessing
// from a copied lock file is expensive, fast enough for a dialog.
static const int kPasswordIterations = 200000;

// ---- Module state (main thread) -------------------------------------------
static struct {
    // The lock is on (0 or 1).
    int bLocked = 0;
    // An editing session is open: the setters are accepted.
    unsigned char bEditing = 0;
    // One flag per feature id: 0 allowed, any other value not allowed.
    unsigned char pucProperties[kKXRPermissionCount] = {};
    // Start of the window, local calendar fields.
    int nYearS = 1970;  // year
    int nMonthS = 1;    // month, 1-12
    int nDayS = 1;      // day of the month
    int nHourS = 0;     // hour
    int nMinuteS = 0;   // minute
    int nSecondS = 0;   // second
    // End of the window, local calendar fields.
    int nYearE = 1970;  // year
    int nMonthE = 1;    // month, 1-12
    int nDayE = 1;      // day of the month
    int nHourE = 0;     // hour
    int nMinuteE = 0;   // minute
    int nSecondE = 0;   // second
    // The password field as stored in the file (marker, salt, hash); all 0:
    // none.
    unsigned char aucPassword[kPasswordFieldBytes] = {};
    // Test hook for KXR_Dump and its argument; null: the trace channel.
    KXRDumpSink pfnDumpSink = nullptr;
    void *pDumpUserData = nullptr;
} s_kxr;
// ----------------------------------------------------------------------------

// One local date-time as six calendar fields.
struct DateTime {
    int year, month, day, hour, minute, second;
};

static DateTime startFields() {
    return {s_kxr.nYearS, s_kxr.nMonthS, s_kxr.nDayS, s_kxr.nHourS, s_kxr.nMinuteS, s_kxr.nSecondS};
}

static DateTime endFields() {
    return {s_kxr.nYearE, s_kxr.nMonthE, s_kxr.nDayE, s_kxr.nHourE, s_kxr.nMinuteE, s_kxr.nSecondE};
}

static void storeStart(const DateTime &dt) {
    s_kxr.nYearS = dt.year;
    s_kxr.nMonthS = dt.month;
    s_kxr.nDayS = dt.day;
    s_kxr.nHourS = dt.hour;
    s_kxr.nMinuteS = dt.minute;
    s_kxr.nSecondS = dt.second;
}

static void storeEnd(const DateTime &dt) {
    s_kxr.nYearE = dt.year;
    s_kxr.nMonthE = dt.month;
    s_kxr.nDayE = dt.day;
    s_kxr.nHourE = dt.hour;
    s_kxr.nMinuteE = dt.minute;
    s_kxr.nSecondE = dt.second;
}

static void copyOut(const DateTime &dt, int *year, int *month, int *day, int *hour, int *minute,
                    int *second) {
    if (year != nullptr) *year = dt.year;
    if (month != nullptr) *month = dt.month;
    if (day != nullptr) *day = dt.day;
    if (hour != nullptr) *hour = dt.hour;
    if (minute != nullptr) *minute = dt.minute;
    if (second != nullptr) *second = dt.second;
}

// ---- Local time -------------------------------------------------------------

// Converts local calendar fields to a time with the daylight-saving flag
// left to the library. False when the fields cannot be represented (the
// fields come from a file too, so any int must be survivable).
static bool localToTime(const DateTime &dt, time_t *out) {
    long long tmYear = (long long)dt.year - 1900;
    long long tmMon = (long long)dt.month - 1;
    if (tmYear < INT_MIN || tmYear > INT_MAX || tmMon < INT_MIN) return false;
    struct tm local;
    memset(&local, 0, sizeof local);
    local.tm_year = (int)tmYear;
    local.tm_mon = (int)tmMon;
    local.tm_mday = dt.day;
    local.tm_hour = dt.hour;
    local.tm_min = dt.minute;
    local.tm_sec = dt.second;
    local.tm_isdst = -1;
    // mktime's -1 is also a valid time; an untouched tm_wday tells failure.
    local.tm_wday = -1;
    time_t t = mktime(&local);
    if (local.tm_wday == -1) return false;
    *out = t;
    return true;
}

// Breaks a time down into local calendar fields. False when it cannot be.
static bool timeToLocal(time_t t, DateTime *out) {
    struct tm local;
    if (localtime_r(&t, &local) == nullptr) return false;
    if (local.tm_year > INT_MAX - 1900) return false;
    out->year = local.tm_year + 1900;
    out->month = local.tm_mon + 1;
    out->day = local.tm_mday;
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
    return true;
}

static int clampToInt(long long value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return (int)value;
}

// The whole seconds of a difference, truncated toward zero.
static long long wholeSeconds(double seconds) {
    if (seconds >= 9.0e18) return LLONG_MAX;
    if (seconds <= -9.0e18) return LLONG_MIN;
    return (long long)seconds;
}

// Splits the whole seconds of a difference into the parts asked for.
static void splitSeconds(double seconds, int *days, int *hours, int *minutes, int *secs) {
    long long left = wholeSeconds(seconds);
    if (days != nullptr) {
        *days = clampToInt(left / 86400);
        left %= 86400;
    }
    if (hours != nullptr) {
        *hours = clampToInt(left / 3600);
        left %= 3600;
    }
    if (minutes != nullptr) {
        *minutes = clampToInt(left / 60);
        left %= 60;
    }
    if (secs != nullptr) *secs = clampToInt(left);
}

// Seconds from the start to now and from now to the end. False when the
// stored date-time cannot be converted.
static bool secondsSinceStart(time_t now, double *seconds) {
    time_t start;
    if (!localToTime(startFields(), &start)) return false;
    *seconds = difftime(now, start);
    return true;
}

static bool secondsUntilEnd(time_t now, double *seconds) {
    time_t end;
    if (!localToTime(endFields(), &end)) return false;
    *seconds = difftime(end, now);
    return true;
}

static bool isAbsoluteValid(int year, int month, int day, int hour, int minute, int second) {
    return year >= 1970 && year <= 3000 && month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
           hour >= 0 && hour <= 24 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Now plus the span as local fields; false for negative values or an
// instant that has no local calendar fields.
static bool relativeFromNow(int days, int hours, int minutes, int seconds, DateTime *out) {
    if (days < 0 || hours < 0 || minutes < 0 || seconds < 0) return false;
    // 64-bit: days x 86400 alone passes the int range after 24,855 days.
    long long span = (long long)days * 86400 + (long long)hours * 3600 + (long long)minutes * 60 +
                     (long long)seconds;
    time_t target = time(nullptr) + (time_t)span;
    return timeToLocal(target, out);
}

// ---- Password ---------------------------------------------------------------

static bool isPasswordSet() {
    for (int i = 0; i < kPasswordFieldBytes; ++i)
        if (s_kxr.aucPassword[i] != 0) return true;
    return false;
}

// A field is either all zero (no password) or carries the marker.
static bool isPasswordFieldValid(const unsigned char *field) {
    if (field[0] == kPasswordMarker) return true;
    for (int i = 0; i < kPasswordFieldBytes; ++i)
        if (field[i] != 0) return false;
    return true;
}

// Length of text in bytes, counting at most limit + 1 of them.
static int boundedLength(const char *text, int limit) {
    int nChars = 0;
    while (nChars <= limit && text[nChars] != '\0') ++nChars;
    return nChars;
}

static bool derivePasswordHash(const char *text, int nChars, const unsigned char *salt,
                               unsigned char *hash) {
    return PKCS5_PBKDF2_HMAC(text, nChars, salt, kPasswordSaltBytes, kPasswordIterations,
                             EVP_sha256(), kPasswordHashBytes, hash) == 1;
}

// ---- Little-endian fields ---------------------------------------------------

static void putInt32(unsigned char *p, int value) {
    uint32_t u = (uint32_t)value;
    p[0] = (unsigned char)(u & 0xFF);
    p[1] = (unsigned char)((u >> 8) & 0xFF);
    p[2] = (unsigned char)((u >> 16) & 0xFF);
    p[3] = (unsigned char)((u >> 24) & 0xFF);
}

static int getInt32(const unsigned char *p) {
    uint32_t u =
        (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    int32_t value;
    memcpy(&value, &u, sizeof value);
    return value;
}

static void putDateTime(unsigned char *p, const DateTime &dt) {
    putInt32(p, dt.year);
    putInt32(p + 4, dt.month);
    putInt32(p + 8, dt.day);
    putInt32(p + 12, dt.hour);
    putInt32(p + 16, dt.minute);
    putInt32(p + 20, dt.second);
}

static DateTime getDateTime(const unsigned char *p) {
    return {getInt32(p),      getInt32(p + 4),  getInt32(p + 8),
            getInt32(p + 12), getInt32(p + 16), getInt32(p + 20)};
}

// ---- CRC-8 ------------------------------------------------------------------

// The 256-entry table, built on first use.
struct CrcTable {
    unsigned char entry[256];
    CrcTable() {
        for (int i = 0; i < 256; ++i) {
            unsigned char crc = (unsigned char)i;
            for (int bit = 0; bit < 8; ++bit)
                crc = (unsigned char)((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
            entry[i] = crc;
        }
    }
};

unsigned char KXR_Crc8(const unsigned char *bytes, int nBytes) {
    static const CrcTable table;
    if (bytes == nullptr || nBytes < 1) return 0;
    unsigned char crc = 0;
    for (int i = 0; i < nBytes; ++i) crc = table.entry[crc ^ bytes[i]];
    return crc;
}

// ---- Lock flag, session, permissions ---------------------------------------

int KXR_IsLocked() { return s_kxr.bLocked; }

void KXR_SetLocked(int locked) {
    // Stored as 0 or 1: the file keeps one byte, and 256 must not become 0.
    s_kxr.bLocked = locked != 0 ? 1 : 0;
}

void KXR_BeginEditing() { s_kxr.bEditing = 1; }

unsigned char KXR_IsEditing() { return s_kxr.bEditing; }

void KXR_EndEditing() { s_kxr.bEditing = 0; }

unsigned char KXR_IsAllowed(int id) {
    // Negative ids have no flag: nothing forbids them, and nothing is read
    // outside the table.
    bool permitted = id < 0 || id >= kKXRPermissionCount || s_kxr.pucProperties[id] == 0;
    if (s_kxr.bEditing) return permitted ? 1 : 0;
    return (permitted || !s_kxr.bLocked) ? 1 : 0;
}

void KXR_SetAllowed(int id, int allowed) {
    if (!s_kxr.bEditing || id < 0 || id >= kKXRPermissionCount) return;
    s_kxr.pucProperties[id] = allowed == 0 ? 1 : 0;
}

void KXR_ClearAll() {
    if (!s_kxr.bEditing) return;
    memset(s_kxr.pucProperties, 0, sizeof s_kxr.pucProperties);
    storeStart({1970, 1, 1, 0, 0, 0});
    storeEnd({1970, 1, 1, 0, 0, 0});
    memset(s_kxr.aucPassword, 0, sizeof s_kxr.aucPassword);
}

// ---- Time window ------------------------------------------------------------

unsigned char KXR_SetStartAbsolute(int year, int month, int day, int hour, int minute, int second) {
    if (!s_kxr.bEditing || !isAbsoluteValid(year, month, day, hour, minute, second)) return 0;
    storeStart({year, month, day, hour, minute, second});
    return 1;
}

unsigned char KXR_SetEndAbsolute(int year, int month, int day, int hour, int minute, int second) {
    if (!s_kxr.bEditing || !isAbsoluteValid(year, month, day, hour, minute, second)) return 0;
    storeEnd({year, month, day, hour, minute, second});
    return 1;
}

int KXR_SetStartRelativeFromNow(int days, int hours, int minutes, int seconds) {
    DateTime dt;
    if (!s_kxr.bEditing || !relativeFromNow(days, hours, minutes, seconds, &dt)) return 0;
    storeStart(dt);
    return 1;
}

int KXR_SetEndRelativeFromNow(int days, int hours, int minutes, int seconds) {
    DateTime dt;
    if (!s_kxr.bEditing || !relativeFromNow(days, hours, minutes, seconds, &dt)) return 0;
    storeEnd(dt);
    return 1;
}

void KXR_GetStartDateTime(int *year, int *month, int *day, int *hour, int *minute, int *second) {
    copyOut(startFields(), year, month, day, hour, minute, second);
}

void KXR_GetEndDateTime(int *year, int *month, int *day, int *hour, int *minute, int *second) {
    copyOut(endFields(), year, month, day, hour, minute, second);
}

unsigned char KXR_IsNowInActiveTimeRange() {
    // One reading of the clock for both ends.
    time_t now = time(nullptr);
    double sinceStart = 0;
    double untilEnd = 0;
    if (!secondsSinceStart(now, &sinceStart) || !secondsUntilEnd(now, &untilEnd)) return 0;
    return (wholeSeconds(sinceStart) >= 0 && wholeSeconds(untilEnd) > 0) ? 1 : 0;
}

double KXR_TimeLapsed(int *days, int *hours, int *minutes, int *seconds) {
    double lapsed = 0;
    if (!secondsSinceStart(time(nullptr), &lapsed)) lapsed = 0;
    splitSeconds(lapsed, days, hours, minutes, seconds);
    return lapsed;
}

double KXR_TimeRemain(int *days, int *hours, int *minutes, int *seconds) {
    double remain = 0;
    if (!secondsUntilEnd(time(nullptr), &remain)) remain = 0;
    splitSeconds(remain, days, hours, minutes, seconds);
    return remain;
}

// ---- Password ---------------------------------------------------------------

unsigned char KXR_SetPassword(const char *password) {
    if (!s_kxr.bEditing) return 0;
    if (password == nullptr || password[0] == '\0') {
        memset(s_kxr.aucPassword, 0, sizeof s_kxr.aucPassword);
        return 1;
    }
    int nChars = boundedLength(password, kKXRPasswordMaxChars);
    if (nChars > kKXRPasswordMaxChars) return 0;

    unsigned char field[kPasswordFieldBytes];
    memset(field, 0, sizeof field);
    field[0] = kPasswordMarker;
    if (RAND_bytes(field + kPasswordSaltOffset, kPasswordSaltBytes) != 1) {
        Dbg1("[Failed] KXR_SetPassword > no random salt.\n");
        return 0;
    }
    if (!derivePasswordHash(password, nChars, field + kPasswordSaltOffset,
                            field + kPasswordHashOffset)) {
        Dbg1("[Failed] KXR_SetPassword > can not hash the password.\n");
        return 0;
    }
    memcpy(s_kxr.aucPassword, field, sizeof s_kxr.aucPassword);
    return 1;
}

unsigned char KXR_IsPasswordOk(const char *password) {
    if (!isPasswordSet()) return 1;
    if (password == nullptr) return 0;
    int nChars = boundedLength(password, kKXRPasswordMaxChars);
    // No text this long can have been set.
    if (nChars > kKXRPasswordMaxChars) return 0;
    unsigned char hash[kPasswordHashBytes];
    if (!derivePasswordHash(password, nChars, s_kxr.aucPassword + kPasswordSaltOffset, hash)) {
        Dbg1("[Failed] KXR_IsPasswordOk > can not hash the password.\n");
        return 0;
    }
    // Constant-time comparison: the time taken tells nothing about the hash.
    bool same =
        CRYPTO_memcmp(hash, s_kxr.aucPassword + kPasswordHashOffset, kPasswordHashBytes) == 0;
    return same ? 1 : 0;
}

// ---- Record -----------------------------------------------------------------

int KXR_GetMinimumSerialBuffSize() { return kKXRRecordBytes; }

unsigned char KXR_Serialize(unsigned char *buffer, int length, int *written) {
    if (written != nullptr) *written = 0;
    if (buffer == nullptr || length < kKXRRecordBytes) return 0;
    buffer[kOffsetCrc] = 0;
    buffer[kOffsetLocked] = s_kxr.bLocked != 0 ? 1 : 0;
    memcpy(buffer + kOffsetPermissions, s_kxr.pucProperties, sizeof s_kxr.pucProperties);
    putDateTime(buffer + kOffsetStart, startFields());
    putDateTime(buffer + kOffsetEnd, endFields());
    memcpy(buffer + kOffsetPassword, s_kxr.aucPassword, sizeof s_kxr.aucPassword);
    buffer[kOffsetCrc] = KXR_Crc8(buffer + 1, kKXRRecordBytes - 1);
    if (written != nullptr) *written = kKXRRecordBytes;
    return 1;
}

unsigned char KXR_Deserialize(const unsigned char *buffer, int length, int *ok) {
    if (ok != nullptr) *ok = 0;
    if (buffer == nullptr || length < kKXRRecordBytes) return 0;
    // The CRC covers the record only, so a record in a longer buffer loads.
    if (buffer[kOffsetCrc] != KXR_Crc8(buffer + 1, kKXRRecordBytes - 1)) {
        Dbg1("[Failed] KXR_Deserialize > the lock record's CRC does not match.\n");
        return 0;
    }
    if (!isPasswordFieldValid(buffer + kOffsetPassword)) {
        Dbg1("[Failed] KXR_Deserialize > unknown password field.\n");
        return 0;
    }
    s_kxr.bLocked = buffer[kOffsetLocked] != 0 ? 1 : 0;
    memcpy(s_kxr.pucProperties, buffer + kOffsetPermissions, sizeof s_kxr.pucProperties);
    storeStart(getDateTime(buffer + kOffsetStart));
    storeEnd(getDateTime(buffer + kOffsetEnd));
    memcpy(s_kxr.aucPassword, buffer + kOffsetPassword, sizeof s_kxr.aucPassword);
    if (ok != nullptr) *ok = 1;
    return 1;
}

unsigned char KXR_Save(const char *path) {
    if (path == nullptr || path[0] == '\0') return 0;
    unsigned char record[kKXRRecordBytes];
    int nWritten = 0;
    if (!KXR_Serialize(record, sizeof record, &nWritten)) return 0;

    // Written beside the file and moved over it (exclusively created, never
    // through a planted link, synced): a full disk must not leave a
    // truncated lock file, which would silently drop the lock.
    PlatFile *file = nullptr;
    CFSSave *save = CFSSave_Begin(path, nullptr, &file);
    if (save == nullptr) {
        Dbg1("[Failed] KXR_Save > can not create a file beside '%s'.\n", path);
        return 0;
    }
    if (PlatFile_Write(file, record, (size_t)nWritten) != (size_t)nWritten) {
        CFSSave_Abandon(&save, &file);
        Dbg1("[Failed] KXR_Save > can not write '%s'.\n", path);
        return 0;
    }
    if (CFSSave_Commit(&save, &file) != 0) {
        Dbg1("[Failed] KXR_Save > can not write '%s'.\n", path);
        return 0;
    }
    return 1;
}

unsigned char KXR_Load(const char *path) {
    if (path == nullptr) return 0;
    PlatFile *file = PlatFile_Open(path, "rb");
    if (file == nullptr) {
        Dbg1("[Failed] KXR_Load > can not open '%s'.\n", path);
        return 0;
    }
    unsigned char record[kKXRRecordBytes];
    size_t nBytes = PlatFile_Read(file, record, sizeof record);
    PlatFile_Close(&file);
    if (nBytes != sizeof record) {
        Dbg1("[Failed] KXR_Load > '%s' is shorter than a lock record.\n", path);
        return 0;
    }
    return KXR_Deserialize(record, (int)sizeof record, nullptr);
}

// ---- Dump -------------------------------------------------------------------

// One dump line to the sink or to trace channel 1.
static void dumpLine(const char *format, ...) __attribute__((format(printf, 1, 2)));

static void dumpLine(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    if (s_kxr.pfnDumpSink != nullptr) {
        char line[128];
        vsnprintf(line, sizeof line, format, arguments);
        s_kxr.pfnDumpSink(line, s_kxr.pDumpUserData);
    } else {
        Dbg_Output(1, format, arguments);
    }
    va_end(arguments);
}

void KXR_SetDumpSink(KXRDumpSink sink, void *userData) {
    s_kxr.pfnDumpSink = sink;
    s_kxr.pDumpUserData = userData;
}

void KXR_Dump() {
    // The labels of feature ids 1 to 15, in id order.
    static const char *const kFeatureLabels[] = {
        "UserAddedWords",     "TopicWords",   "MainUsageExample", "UserUsageExample",
        "MainSynonyms",       "UserSynonyms", "MainPhrases",      "UserPhrases",
        "NextWordPrediction", "AbbvExp",      "PrncExceptions",   "CursorTracking",
        "OpenVocab",          "OptionsMenu",  "HideIndicator"};
    static_assert(sizeof kFeatureLabels / sizeof kFeatureLabels[0] ==
                      kKXRHideIndicator - kKXRUserAddedWords + 1,
                  "one label per feature id");
    dumpLine("=== Start of Lock Mode information ===\n");
    dumpLine("\tStatus: %s\n", s_kxr.bLocked ? "ON" : "OFF");
    dumpLine("\tStart date time: %d-%d-%d %d:%d:%d\n", s_kxr.nYearS, s_kxr.nMonthS, s_kxr.nDayS,
             s_kxr.nHourS, s_kxr.nMinuteS, s_kxr.nSecondS);
    dumpLine("\tEnd date time: %d-%d-%d %d:%d:%d\n", s_kxr.nYearE, s_kxr.nMonthE, s_kxr.nDayE,
             s_kxr.nHourE, s_kxr.nMinuteE, s_kxr.nSecondE);
    dumpLine("\tPassword: %s\n", isPasswordSet() ? "*****" : "not set(empty).");
    for (int id = kKXRUserAddedWords; id <= kKXRHideIndicator; ++id) {
        dumpLine("\t%s: %d\n", kFeatureLabels[id - kKXRUserAddedWords],
                 (int)s_kxr.pucProperties[id]);
    }
    dumpLine("=== End of Lock mode information ===\n");
}
