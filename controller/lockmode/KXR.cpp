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
// The lock is on (0 or 1).
static int g_bLocked = 0;
// An editing session is open: the setters are accepted.
static unsigned char g_bEditing = 0;
// One flag per feature id: 0 allowed, any other value not allowed.
static unsigned char g_pucProperties[kKXRPermissionCount];
// Start of the window, local calendar fields.
static int g_nYearS = 1970;
static int g_nMonthS = 1;
static int g_nDayS = 1;
static int g_nHourS = 0;
static int g_nMinuteS = 0;
static int g_nSecondS = 0;
// End of the window, local calendar fields.
static int g_nYearE = 1970;
static int g_nMonthE = 1;
static int g_nDayE = 1;
static int g_nHourE = 0;
static int g_nMinuteE = 0;
static int g_nSecondE = 0;
// The password field as stored in the file (marker, salt, hash); all 0: none.
static unsigned char g_aucPassword[kPasswordFieldBytes];
// Test hook for KXR_Dump and its argument; null: the trace channel.
static KXRDumpSink g_pfnDumpSink = nullptr;
static void *g_pDumpUserData = nullptr;
// ----------------------------------------------------------------------------

// One local date-time as six calendar fields.
struct DateTime {
    int year, month, day, hour, minute, second;
};

static DateTime startFields() {
    return {g_nYearS, g_nMonthS, g_nDayS, g_nHourS, g_nMinuteS, g_nSecondS};
}

static DateTime endFields() {
    return {g_nYearE, g_nMonthE, g_nDayE, g_nHourE, g_nMinuteE, g_nSecondE};
}

static void storeStart(const DateTime &dt) {
    g_nYearS = dt.year;
    g_nMonthS = dt.month;
    g_nDayS = dt.day;
    g_nHourS = dt.hour;
    g_nMinuteS = dt.minute;
    g_nSecondS = dt.second;
}

static void storeEnd(const DateTime &dt) {
    g_nYearE = dt.year;
    g_nMonthE = dt.month;
    g_nDayE = dt.day;
    g_nHourE = dt.hour;
    g_nMinuteE = dt.minute;
    g_nSecondE = dt.second;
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
        if (g_aucPassword[i] != 0) return true;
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

int KXR_IsLocked() { return g_bLocked; }

void KXR_SetLocked(int locked) {
    // Stored as 0 or 1: the file keeps one byte, and 256 must not become 0.
    g_bLocked = locked != 0 ? 1 : 0;
}

void KXR_BeginEditing() { g_bEditing = 1; }

unsigned char KXR_IsEditing() { return g_bEditing; }

void KXR_EndEditing() { g_bEditing = 0; }

unsigned char KXR_IsAllowed(int id) {
    // Negative ids have no flag: nothing forbids them, and nothing is read
    // outside the table.
    bool permitted = id < 0 || id >= kKXRPermissionCount || g_pucProperties[id] == 0;
    if (g_bEditing) return permitted ? 1 : 0;
    return (permitted || !g_bLocked) ? 1 : 0;
}

void KXR_SetAllowed(int id, int allowed) {
    if (!g_bEditing || id < 0 || id >= kKXRPermissionCount) return;
    g_pucProperties[id] = allowed == 0 ? 1 : 0;
}

void KXR_ClearAll() {
    if (!g_bEditing) return;
    memset(g_pucProperties, 0, sizeof g_pucProperties);
    storeStart({1970, 1, 1, 0, 0, 0});
    storeEnd({1970, 1, 1, 0, 0, 0});
    memset(g_aucPassword, 0, sizeof g_aucPassword);
}

// ---- Time window ------------------------------------------------------------

unsigned char KXR_SetStartAbsolute(int year, int month, int day, int hour, int minute, int second) {
    if (!g_bEditing || !isAbsoluteValid(year, month, day, hour, minute, second)) return 0;
    storeStart({year, month, day, hour, minute, second});
    return 1;
}

unsigned char KXR_SetEndAbsolute(int year, int month, int day, int hour, int minute, int second) {
    if (!g_bEditing || !isAbsoluteValid(year, month, day, hour, minute, second)) return 0;
    storeEnd({year, month, day, hour, minute, second});
    return 1;
}

int KXR_SetStartRelativeFromNow(int days, int hours, int minutes, int seconds) {
    DateTime dt;
    if (!g_bEditing || !relativeFromNow(days, hours, minutes, seconds, &dt)) return 0;
    storeStart(dt);
    return 1;
}

int KXR_SetEndRelativeFromNow(int days, int hours, int minutes, int seconds) {
    DateTime dt;
    if (!g_bEditing || !relativeFromNow(days, hours, minutes, seconds, &dt)) return 0;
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
    if (!g_bEditing) return 0;
    if (password == nullptr || password[0] == '\0') {
        memset(g_aucPassword, 0, sizeof g_aucPassword);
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
    memcpy(g_aucPassword, field, sizeof g_aucPassword);
    return 1;
}

unsigned char KXR_IsPasswordOk(const char *password) {
    if (!isPasswordSet()) return 1;
    if (password == nullptr) return 0;
    int nChars = boundedLength(password, kKXRPasswordMaxChars);
    // No text this long can have been set.
    if (nChars > kKXRPasswordMaxChars) return 0;
    unsigned char hash[kPasswordHashBytes];
    if (!derivePasswordHash(password, nChars, g_aucPassword + kPasswordSaltOffset, hash)) {
        Dbg1("[Failed] KXR_IsPasswordOk > can not hash the password.\n");
        return 0;
    }
    // Constant-time comparison: the time taken tells nothing about the hash.
    bool same = CRYPTO_memcmp(hash, g_aucPassword + kPasswordHashOffset, kPasswordHashBytes) == 0;
    return same ? 1 : 0;
}

// ---- Record -----------------------------------------------------------------

int KXR_GetMinimumSerialBuffSize() { return kKXRRecordBytes; }

unsigned char KXR_Serialize(unsigned char *buffer, int length, int *written) {
    if (written != nullptr) *written = 0;
    if (buffer == nullptr || length < kKXRRecordBytes) return 0;
    buffer[kOffsetCrc] = 0;
    buffer[kOffsetLocked] = g_bLocked != 0 ? 1 : 0;
    memcpy(buffer + kOffsetPermissions, g_pucProperties, sizeof g_pucProperties);
    putDateTime(buffer + kOffsetStart, startFields());
    putDateTime(buffer + kOffsetEnd, endFields());
    memcpy(buffer + kOffsetPassword, g_aucPassword, sizeof g_aucPassword);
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
    g_bLocked = buffer[kOffsetLocked] != 0 ? 1 : 0;
    memcpy(g_pucProperties, buffer + kOffsetPermissions, sizeof g_pucProperties);
    storeStart(getDateTime(buffer + kOffsetStart));
    storeEnd(getDateTime(buffer + kOffsetEnd));
    memcpy(g_aucPassword, buffer + kOffsetPassword, sizeof g_aucPassword);
    if (ok != nullptr) *ok = 1;
    return 1;
}

unsigned char KXR_Save(const char *path) {
    if (path == nullptr || path[0] == '\0') return 0;
    unsigned char record[kKXRRecordBytes];
    int nWritten = 0;
    if (!KXR_Serialize(record, sizeof record, &nWritten)) return 0;

    // Written beside the file and moved over it: a full disk must not leave
    // a truncated lock file, which would silently drop the lock.
    std::string tempPath = std::string(path) + ".tmp";
    PlatFile *file = PlatFile_Open(tempPath.c_str(), "wb");
    if (file == nullptr) {
        Dbg1("[Failed] KXR_Save > can not create '%s'.\n", tempPath.c_str());
        return 0;
    }
    size_t nBytes = PlatFile_Write(file, record, (size_t)nWritten);
    int rcClose = PlatFile_Close(&file);
    if (nBytes != (size_t)nWritten || rcClose != 0 ||
        PlatFile_Rename(tempPath.c_str(), path) != 0) {
        Dbg1("[Failed] KXR_Save > can not write '%s'.\n", path);
        PlatFile_Remove(tempPath.c_str());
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
    if (g_pfnDumpSink != nullptr) {
        char line[128];
        vsnprintf(line, sizeof line, format, arguments);
        g_pfnDumpSink(line, g_pDumpUserData);
    } else {
        Dbg_Output(1, format, arguments);
    }
    va_end(arguments);
}

void KXR_SetDumpSink(KXRDumpSink sink, void *userData) {
    g_pfnDumpSink = sink;
    g_pDumpUserData = userData;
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
    dumpLine("\tStatus: %s\n", g_bLocked ? "ON" : "OFF");
    dumpLine("\tStart date time: %d-%d-%d %d:%d:%d\n", g_nYearS, g_nMonthS, g_nDayS, g_nHourS,
             g_nMinuteS, g_nSecondS);
    dumpLine("\tEnd date time: %d-%d-%d %d:%d:%d\n", g_nYearE, g_nMonthE, g_nDayE, g_nHourE,
             g_nMinuteE, g_nSecondE);
    dumpLine("\tPassword: %s\n", isPasswordSet() ? "*****" : "not set(empty).");
    for (int id = kKXRUserAddedWords; id <= kKXRHideIndicator; ++id) {
        dumpLine("\t%s: %d\n", kFeatureLabels[id - kKXRUserAddedWords], (int)g_pucProperties[id]);
    }
    dumpLine("=== End of Lock mode information ===\n");
}
