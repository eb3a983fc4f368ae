// Tests of the lock mode (controller/lockmode/KXR.cpp): permission answers in each
// state, the editing session guarding every setter, the time window in local
// time, the lock file (round trip, damage of every kind leaving the record
// as it was, safe saving), the password kept only as a salted hash, and the
// dump lines.
#include "controller/lockmode/KXR.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/PlatFile.h"
#include "tests/support/TestChild.h"

namespace {

// A whole record or file held as raw bytes, so that two states can be compared with one ==.
typedef std::vector<unsigned char> Bytes;

// The record as KXR_Serialize writes it: a snapshot of the whole state.
Bytes record() {
    // The 0xEE filler makes a byte that KXR_Serialize leaves unwritten stand out, for example in
    // the password field that must be all zero when no password is set.
    Bytes bytes(kKXRRecordBytes, 0xEE);
    int written = -1;
    // EXPECT is used here because gtest's ASSERT macros return without a value and so cannot stand
    // in a function that returns one.
    EXPECT_EQ(1, KXR_Serialize(bytes.data(), (int)bytes.size(), &written));
    EXPECT_EQ(kKXRRecordBytes, written);
    return bytes;
}

Bytes toBytes(const std::string &text) { return Bytes(text.begin(), text.end()); }
std::string toString(const Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

// Sets the process's time zone while it lives (POSIX TZ strings, so no time
// zone database is needed).
class ScopedTimeZone {
public:
    // Copies the old TZ value before setenv, since setenv may invalidate the pointer getenv
    // returned. The change is process-wide, so other threads must not be converting times
    // meanwhile.
    explicit ScopedTimeZone(const char *tz) {
        const char *old = getenv("TZ");
        m_hadOld = old != nullptr;
        if (m_hadOld) m_old = old;
        setenv("TZ", tz, 1);
        // localtime_r is not required to read TZ again by itself, so tzset has to follow each
        // change of the variable.
        tzset();
    }
    ~ScopedTimeZone() {
        // An unset TZ and an empty one mean different things, so a variable that did not exist
        // before is removed rather than set to an empty string.
        if (m_hadOld)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_hadOld = false;
    std::string m_old;
};

// One date and time as six plain numbers, in the order the KXR getters and setters take them.
// Nothing is normalised, so hour 24 or February 31 can be held and compared as it stands.
struct Fields {
    int year, month, day, hour, minute, second;
    bool operator==(const Fields &o) const {
        return year == o.year && month == o.month && day == o.day && hour == o.hour &&
               minute == o.minute && second == o.second;
    }
};

// Lets gtest print a Fields value in a failure message instead of its raw bytes.
std::ostream &operator<<(std::ostream &out, const Fields &f) {
    return out << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute
               << ":" << f.second;
}

// Breaks an instant into fields of the current zone, undoing struct tm's offsets: tm_year counts
// from 1900 and tm_mon from 0, so 124 and 2 become 2024 and 3.
Fields localFields(time_t t) {
    struct tm local;
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

// Works without the process's zone. A test can add a known zone offset to the instant itself and
// so get the expected local fields without relying on localtime_r.
Fields utcFields(time_t t) {
    struct tm utc;
    gmtime_r(&t, &utc);
    return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
}

Fields startFields() {
    Fields f;
    KXR_GetStartDateTime(&f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second);
    return f;
}

Fields endFields() {
    Fields f;
    KXR_GetEndDateTime(&f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second);
    return f;
}

unsigned char setStart(const Fields &f) {
    return KXR_SetStartAbsolute(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

unsigned char setEnd(const Fields &f) {
    return KXR_SetEndAbsolute(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

// The longest password KXR_SetPassword accepts; one more character is refused, as
// PasswordLengthAndRemoval shows.
const char kPassword31[] = "Abcdefghijklmnopqrstuvwxyz01234";  // 31 characters

// The lock state belongs to the process and not to an object, so each test starts from and returns
// to the same record through reset(). Tests sharing the process therefore cannot run in parallel
// threads.
class KXR : public ::testing::Test {
protected:
    TestTempFolder folder;
    // Built from folder, so folder must stay declared above it: members are initialised in the
    // order of their declaration.
    std::string path = folder.file(".kxr");

    void SetUp() override { reset(); }

    // Faults and the dump sink outlive a test just as the record does. DumpLines passes the
    // address of a local vector, which is already gone when this runs, so the sink must be dropped
    // here.
    void TearDown() override {
        PlatFile_ClearFaults();
        KXR_SetDumpSink(nullptr, nullptr);
        reset();
    }

    // Back to the starting record: unlocked, all allowed, no password.
    static void reset() {
        KXR_BeginEditing();
        KXR_ClearAll();
        KXR_EndEditing();
        KXR_SetLocked(0);
    }

    // A record unlike the starting one in every field.
    static void fillDistinctive(const char *password) {
        KXR_SetLocked(1);
        KXR_BeginEditing();
        KXR_SetAllowed(0, 0);
        KXR_SetAllowed(kKXRNextWordPrediction, 0);
        KXR_SetAllowed(kKXRHideIndicator, 0);
        KXR_SetAllowed(255, 0);
        ASSERT_EQ(1, KXR_SetStartAbsolute(2024, 3, 5, 7, 8, 9));
        ASSERT_EQ(1, KXR_SetEndAbsolute(2031, 12, 31, 24, 59, 58));
        ASSERT_EQ(1, KXR_SetPassword(password));
        KXR_EndEditing();
    }
};

// The flags are set once and then read under each combination of lock and session. A flag counts
// when the record is locked or a session is open; with neither, the answer is 1 whatever the flag
// says.
TEST_F(KXR, PermissionInEachState) {
    struct Case {
        int locked;
        bool editing;
        int id;
        unsigned char allowed;
    } const cases[] = {
        // Feature 9 forbidden: locked, it is refused in and outside a session;
        // unlocked, only the session (the dialog reading settings) sees it.
        {1, false, kKXRNextWordPrediction, 0},
        {1, true, kKXRNextWordPrediction, 0},
        {0, false, kKXRNextWordPrediction, 1},
        {0, true, kKXRNextWordPrediction, 0},
        // A feature that is not forbidden.
        {1, false, kKXRUserPhrases, 1},
        {1, true, kKXRUserPhrases, 1},
        // Ids without a flag are allowed in every state.
        {1, false, 300, 1},
        {1, true, 300, 1},
        {0, false, 300, 1},
        {0, true, 300, 1},
        {1, false, -1, 1},
        {1, true, INT_MIN, 1},
        // The last id with a flag.
        {1, false, 255, 0},
    };
    KXR_BeginEditing();
    KXR_SetAllowed(kKXRNextWordPrediction, 0);
    KXR_SetAllowed(255, 0);
    KXR_SetAllowed(kKXRUserPhrases, 1);
    KXR_EndEditing();
    for (const Case &c : cases) {
        KXR_SetLocked(c.locked);
        if (c.editing) KXR_BeginEditing();
        EXPECT_EQ(c.allowed, KXR_IsAllowed(c.id))
            << "locked " << c.locked << " editing " << c.editing << " id " << c.id;
        // Also runs for cases that opened no session, so that the next case starts outside one.
        KXR_EndEditing();
    }
}

// Each call would change the record if it were let through: the first allows a forbidden feature,
// the second forbids an allowed one, and the dates and passwords differ from the stored ones.
// KXR_SetAllowed and KXR_ClearAll have their refusal checked only through the record comparison.
TEST_F(KXR, SettersChangeNothingOutsideAnEditingSession) {
    fillDistinctive("secret");
    Bytes before = record();
    EXPECT_EQ(0, KXR_IsEditing());

    KXR_SetAllowed(kKXRNextWordPrediction, 1);
    KXR_SetAllowed(kKXRAbbvExp, 0);
    KXR_ClearAll();
    EXPECT_EQ(0, KXR_SetStartAbsolute(2025, 1, 1, 0, 0, 0));
    EXPECT_EQ(0, KXR_SetEndAbsolute(2025, 1, 1, 0, 0, 0));
    EXPECT_EQ(0, KXR_SetStartRelativeFromNow(0, 1, 0, 0));
    EXPECT_EQ(0, KXR_SetEndRelativeFromNow(0, 1, 0, 0));
    EXPECT_EQ(0, KXR_SetPassword("other"));
    EXPECT_EQ(0, KXR_SetPassword(nullptr));

    EXPECT_EQ(before, record());
    EXPECT_EQ(1, KXR_IsPasswordOk("secret"));
}

// The lock staying on is also what gives the loop at the end its meaning: unlocked and outside a
// session, KXR_IsAllowed would return 1 even for flags that had not been cleared.
TEST_F(KXR, ClearAllKeepsTheLockFlag) {
    fillDistinctive("secret");
    KXR_BeginEditing();
    KXR_ClearAll();
    KXR_EndEditing();
    EXPECT_EQ(1, KXR_IsLocked());
    EXPECT_EQ(1, KXR_IsPasswordOk("anything"));
    EXPECT_EQ((Fields{1970, 1, 1, 0, 0, 0}), startFields());
    EXPECT_EQ((Fields{1970, 1, 1, 0, 0, 0}), endFields());
    for (int id = 0; id < 256; ++id) EXPECT_EQ(1, KXR_IsAllowed(id)) << id;
}

// Flags exist for ids 0 to 255, so -1 and 256 are the nearest ids on either side. Comparing the
// whole record also shows a stray write into a field next to the flags.
TEST_F(KXR, SetAllowedIgnoresIdsWithoutAFlag) {
    KXR_BeginEditing();
    Bytes before = record();
    KXR_SetAllowed(-1, 0);
    KXR_SetAllowed(256, 0);
    KXR_SetAllowed(INT_MIN, 0);
    EXPECT_EQ(before, record());
    KXR_EndEditing();
}

TEST_F(KXR, LockFlagSurvivesAsOneByte) {
    // 256 would become 0 if cut to the file's one byte.
    KXR_SetLocked(256);
    EXPECT_NE(0, KXR_IsLocked());
    ASSERT_EQ(1, KXR_Save(path.c_str()));
    KXR_SetLocked(0);
    ASSERT_EQ(1, KXR_Load(path.c_str()));
    EXPECT_NE(0, KXR_IsLocked());
}

// Accepted ranges are year 1970 to 3000, month 1 to 12, day 1 to 31, hour 0 to 24, minute and
// second 0 to 59. Both sides of most limits are tried. Accepted values must be read back exactly
// as given, so February 31 does not turn into a day in March.
TEST_F(KXR, AbsoluteSettersCheckEachField) {
    struct Case {
        Fields f;
        bool accepted;
    } const cases[] = {
        {{1970, 1, 1, 0, 0, 0}, true},    {{3000, 12, 31, 23, 59, 59}, true},
        {{2024, 2, 31, 12, 0, 0}, true},  // day not checked against the month
        {{2024, 6, 1, 24, 0, 0}, true},   // hour 24 is accepted
        {{1969, 12, 31, 0, 0, 0}, false}, {{3001, 1, 1, 0, 0, 0}, false},
        {{2024, 0, 1, 0, 0, 0}, false},   {{2024, 13, 1, 0, 0, 0}, false},
        {{2024, 1, 0, 0, 0, 0}, false},   {{2024, 1, 32, 0, 0, 0}, false},
        {{2024, 1, 1, -1, 0, 0}, false},  {{2024, 1, 1, 25, 0, 0}, false},
        {{2024, 1, 1, 0, 60, 0}, false},  {{2024, 1, 1, 0, -1, 0}, false},
        {{2024, 1, 1, 0, 0, 60}, false},  {{2024, 1, 1, 0, 0, -1}, false},
    };
    const Fields unchanged = {2000, 6, 15, 12, 30, 30};
    KXR_BeginEditing();
    for (const Case &c : cases) {
        // Both times are put back to a known value before each case, so a refused call that had
        // already stored some of its fields would be seen.
        ASSERT_EQ(1, setStart(unchanged));
        ASSERT_EQ(1, setEnd(unchanged));
        EXPECT_EQ(c.accepted ? 1 : 0, setStart(c.f)) << c.f;
        EXPECT_EQ(c.accepted ? 1 : 0, setEnd(c.f)) << c.f;
        EXPECT_EQ(c.accepted ? c.f : unchanged, startFields()) << c.f;
        EXPECT_EQ(c.accepted ? c.f : unchanged, endFields()) << c.f;
    }
    KXR_EndEditing();
}

// Each row makes one part negative and leaves the rest zero, so each of the four checks is tested
// alone. A refusal must leave the old times in place.
TEST_F(KXR, RelativeSettersRefuseNegativeSpans) {
    const int spans[][4] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}};
    KXR_BeginEditing();
    Bytes before = record();
    for (const auto &s : spans) {
        EXPECT_EQ(0, KXR_SetStartRelativeFromNow(s[0], s[1], s[2], s[3]));
        EXPECT_EQ(0, KXR_SetEndRelativeFromNow(s[0], s[1], s[2], s[3]));
    }
    EXPECT_EQ(before, record());
    KXR_EndEditing();
}

TEST_F(KXR, RelativeSpanIsNotCutToThirtyTwoBits) {
    ScopedTimeZone tz("UTC0");
    KXR_BeginEditing();
    // 100,000 days: the seconds pass the 32-bit range.
    ASSERT_EQ(1, KXR_SetEndRelativeFromNow(100000, 0, 0, 0));
    // 100,000 days are 8,640,000,000 seconds, while an unsigned 32-bit count ends at
    // 4,294,967,295. A cut sum would land within about 136 years, but the right one is some 273
    // years ahead, so comparing the year is enough.
    EXPECT_EQ(utcFields(time(nullptr) + 100000LL * 86400).year, endFields().year);
    // The largest span still lands millions of years ahead.
    ASSERT_EQ(1, KXR_SetEndRelativeFromNow(INT_MAX, INT_MAX, INT_MAX, INT_MAX));
    EXPECT_GT(endFields().year, 5000000);
    KXR_EndEditing();
}

TEST_F(KXR, RelativeEndIsInLocalTime) {
    // Nine hours east of UTC, no daylight saving: local fields differ from
    // UTC ones by exactly nine hours.
    ScopedTimeZone tz("JST-9");
    KXR_BeginEditing();
    time_t before = time(nullptr);
    ASSERT_EQ(1, KXR_SetEndRelativeFromNow(0, 2, 30, 0));
    time_t after = time(nullptr);
    KXR_EndEditing();

    Fields end = endFields();
    bool matched = false;
    // The setter reads the clock somewhere between the two readings, so each second in that range
    // is a valid base. 9000 is the span of 2 h 30 min in seconds, and 9 * 3600 moves the UTC
    // fields to local time.
    for (time_t t = before; t <= after; ++t)
        matched = matched || end == utcFields(t + 9000 + 9 * 3600);
    EXPECT_TRUE(matched) << end;
    double remain = KXR_TimeRemain(nullptr, nullptr, nullptr, nullptr);
    // Time passes between setting the end and reading the rest, so the remainder may be up to two
    // seconds below 9000 but never above it.
    EXPECT_LE(remain, 9000.0);
    EXPECT_GE(remain, 8998.0);
}

// The window includes its start and excludes its end: a start equal to now is active, an end equal
// to now is not. The offsets are seconds relative to the clock, read afresh for each case.
TEST_F(KXR, WindowBoundaries) {
    // A zone away from UTC, so a conversion that ignored it would be hours off.
    ScopedTimeZone tz("CET-1");
    struct Case {
        const char *name;
        long startOffset;
        long endOffset;
        unsigned char active;
    } const cases[] = {
        {"from one hour ago to exactly now", -3600, 0, 0},
        {"starting exactly now", 0, 3600, 1},
        {"in progress", -60, 60, 1},
        {"in the future", 3600, 7200, 0},
        {"over", -7200, -3600, 0},
    };
    for (const Case &c : cases) {
        time_t now = time(nullptr);
        KXR_BeginEditing();
        ASSERT_EQ(1, setStart(localFields(now + c.startOffset))) << c.name;
        ASSERT_EQ(1, setEnd(localFields(now + c.endOffset))) << c.name;
        KXR_EndEditing();
        EXPECT_EQ(c.active, KXR_IsNowInActiveTimeRange()) << c.name;
        double lapsed = KXR_TimeLapsed(nullptr, nullptr, nullptr, nullptr);
        // Time since the start is now minus start, the negated offset: -3600 gives 3600 and 3600
        // gives -3600. The two extra seconds allow for the clock moving on during the case.
        EXPECT_GE(lapsed, -c.startOffset) << c.name;
        EXPECT_LE(lapsed, -c.startOffset + 2) << c.name;
    }
    // The starting record: 1970 to the same instant.
    reset();
    EXPECT_EQ(0, KXR_IsNowInActiveTimeRange());
}

TEST_F(KXR, TimeSplitsIntoTheRequestedParts) {
    ScopedTimeZone tz("UTC0");
    // 2 days 5 h 10 min 30 s; by the time it is read one or two seconds may
    // have passed, which only the seconds part may show.
    const long long span = 2 * 86400 + 5 * 3600 + 10 * 60 + 30;
    KXR_BeginEditing();
    ASSERT_EQ(1, KXR_SetEndRelativeFromNow(2, 5, 10, 30));
    ASSERT_EQ(1, KXR_SetStartRelativeFromNow(0, 0, 1, 30));
    KXR_EndEditing();

    // A part that is not asked for, passed as null, is carried into the next smaller one asked
    // for. Without days, 2 days 5 h become 53 hours; without hours as well, 53 * 60 + 10 gives
    // 3190 minutes; with days and seconds only, the seconds hold 18,630.
    struct Case {
        bool d, h, m, s;
        int days, hours, minutes;  // expected where asked
        long long secondsMax;      // seconds part at most this, at least 2 less
    } const cases[] = {
        {true, true, true, true, 2, 5, 10, 30},
        {false, true, true, true, 0, 53, 10, 30},
        {false, false, true, true, 0, 0, 3190, 30},
        {false, false, false, true, 0, 0, 0, span},
        {true, false, false, true, 2, 0, 0, 5 * 3600 + 10 * 60 + 30},
    };
    for (const Case &c : cases) {
        int days = -7, hours = -7, minutes = -7, seconds = -7;
        double remain = KXR_TimeRemain(c.d ? &days : nullptr, c.h ? &hours : nullptr,
                                       c.m ? &minutes : nullptr, c.s ? &seconds : nullptr);
        EXPECT_LE(remain, (double)span);
        if (c.d) {
            EXPECT_EQ(c.days, days);
        }
        if (c.h) {
            EXPECT_EQ(c.hours, hours);
        }
        if (c.m) {
            EXPECT_EQ(c.minutes, minutes);
        }
        EXPECT_LE(seconds, c.secondsMax);
        EXPECT_GE(seconds, c.secondsMax - 2);
    }

    // Before the start: negative parts, truncated toward zero (-90 s is
    // -1 min -30 s).
    int minutes = 0, seconds = 0;
    // The start was set 90 seconds ahead, so the time since it is negative. Two seconds later it
    // is -88, which splits into -1 min and -28 s; that gives the bounds below.
    double lapsed = KXR_TimeLapsed(nullptr, nullptr, &minutes, &seconds);
    EXPECT_LT(lapsed, 0.0);
    EXPECT_EQ(-1, minutes);
    EXPECT_LE(seconds, -28);
    EXPECT_GE(seconds, -30);
}

TEST_F(KXR, ExtremeDateTimesFromAFileAreSurvived) {
    // Any 32-bit value can come from a file with a right CRC; the window
    // functions must neither overflow nor crash on it.
    ScopedTimeZone tz("UTC0");
    // The offsets follow the record's layout: the start fields begin at 258 and the end fields at
    // 282, four bytes each in the order year, month, day, hour, minute, second. Offset 270 is thus
    // the start hour and 302 the end second.
    struct Case {
        const char *name;
        int offset;  // of the field in the record
        int value;
        unsigned char active;
    } const cases[] = {
        {"start year INT_MIN", 258, INT_MIN, 0}, {"start month INT_MIN", 262, INT_MIN, 0},
        {"start hour INT_MAX", 270, INT_MAX, 0}, {"end year INT_MAX", 282, INT_MAX, 1},
        {"end second INT_MIN", 302, INT_MIN, 1},  // 68 years before 2999
    };
    for (const Case &c : cases) {
        reset();
        KXR_BeginEditing();
        // Starts from a window that is active now, 1970 to 2999, so that the one patched field
        // decides the expected answer. A start hour of INT_MAX, for example, moves the start about
        // 245,000 years ahead.
        ASSERT_EQ(1, KXR_SetEndAbsolute(2999, 1, 1, 0, 0, 0));
        KXR_EndEditing();
        Bytes bytes = record();
        // Stores the value with its low byte first, as the record holds it. The cast to unsigned
        // keeps the shift well defined for negative values.
        for (int i = 0; i < 4; ++i)
            bytes[c.offset + i] = (unsigned char)((unsigned)c.value >> (8 * i));
        // The patched record needs a fresh CRC, or KXR_Deserialize would refuse it before its
        // dates came into use.
        bytes[0] = KXR_Crc8(bytes.data() + 1, kKXRRecordBytes - 1);
        ASSERT_EQ(1, KXR_Deserialize(bytes.data(), (int)bytes.size(), nullptr)) << c.name;
        EXPECT_EQ(c.active, KXR_IsNowInActiveTimeRange()) << c.name;
        int days = 0, hours = 0, minutes = 0, seconds = 0;
        KXR_TimeLapsed(&days, &hours, &minutes, &seconds);
        double remain = KXR_TimeRemain(&days, &hours, &minutes, &seconds);
        if (c.offset == 282) {
            // Millions of years ahead: more days than an int holds.
            EXPECT_GT(remain, 1e15) << c.name;
            EXPECT_EQ(INT_MAX, days) << c.name;
        }
    }
}

TEST_F(KXR, Crc8) {
    const unsigned char check[] = "123456789";
    // The nine digits are the usual check string for CRCs, and a different polynomial or starting
    // value would generally give another result. The length 9 leaves out the literal's closing
    // NUL.
    EXPECT_EQ(0xF4, KXR_Crc8(check, 9));
    // A null buffer gives 0 without being read, even with a non-zero length.
    EXPECT_EQ(0, KXR_Crc8(nullptr, 9));
    // The record's first byte is the CRC of the rest.
    fillDistinctive("pw");
    Bytes bytes = record();
    EXPECT_EQ(KXR_Crc8(bytes.data() + 1, kKXRRecordBytes - 1), bytes[0]);
}

// The file is the serialized record byte for byte, with nothing added. Comparing the records also
// proves that loading keeps the salt and hash as they were, and that the end hour 24 is not turned
// into 0 of the next day.
TEST_F(KXR, FileRoundTripKeepsEveryField) {
    fillDistinctive(kPassword31);
    Bytes saved = record();
    ASSERT_EQ(1, KXR_Save(path.c_str()));
    EXPECT_EQ(toString(saved), TestReadFile(path));

    reset();
    // Guards the test itself: if reset() had left the record unchanged, a load that did nothing
    // would pass.
    ASSERT_NE(saved, record());
    ASSERT_EQ(1, KXR_Load(path.c_str()));
    EXPECT_EQ(saved, record());
    EXPECT_EQ(1, KXR_IsLocked());
    EXPECT_EQ((Fields{2024, 3, 5, 7, 8, 9}), startFields());
    EXPECT_EQ((Fields{2031, 12, 31, 24, 59, 58}), endFields());
    EXPECT_EQ(0, KXR_IsAllowed(kKXRHideIndicator));
    EXPECT_EQ(1, KXR_IsAllowed(kKXRTopicWords));
}

// Only the salt and hash are in the file, so the check after loading must hash the given text
// again. The near misses show that length, case and the last character all count, and that null
// and empty text are refused while a password is set.
TEST_F(KXR, PasswordVerifiesAfterLoading) {
    fillDistinctive(kPassword31);
    ASSERT_EQ(1, KXR_Save(path.c_str()));
    reset();
    ASSERT_EQ(1, KXR_Load(path.c_str()));

    struct Case {
        const char *text;
        unsigned char ok;
    } const cases[] = {
        {kPassword31, 1},
        {"Abcdefghijklmnopqrstuvwxyz0123", 0},    // one short
        {"Abcdefghijklmnopqrstuvwxyz01235", 0},   // last one changed
        {"abcdefghijklmnopqrstuvwxyz01234", 0},   // case
        {"Abcdefghijklmnopqrstuvwxyz012345", 0},  // one more
        {"", 0},
        {nullptr, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.ok, KXR_IsPasswordOk(c.text)) << (c.text ? c.text : "(null)");
}

TEST_F(KXR, PasswordLengthAndRemoval) {
    KXR_BeginEditing();
    ASSERT_EQ(1, KXR_SetPassword("first"));
    // 32 characters are refused and the password kept.
    EXPECT_EQ(0, KXR_SetPassword("Abcdefghijklmnopqrstuvwxyz012345"));
    EXPECT_EQ(1, KXR_IsPasswordOk("first"));
    EXPECT_EQ(1, KXR_SetPassword(kPassword31));
    EXPECT_EQ(1, KXR_IsPasswordOk(kPassword31));
    EXPECT_EQ(0, KXR_IsPasswordOk("first"));

    // Null and empty text remove it: every text is then accepted.
    for (const char *none : {(const char *)nullptr, ""}) {
        ASSERT_EQ(1, KXR_SetPassword("again"));
        EXPECT_EQ(0, KXR_IsPasswordOk("wrong"));
        EXPECT_EQ(1, KXR_SetPassword(none));
        EXPECT_EQ(1, KXR_IsPasswordOk("wrong"));
        EXPECT_EQ(1, KXR_IsPasswordOk(nullptr));
    }
    KXR_EndEditing();
}

TEST_F(KXR, FileHoldsNoRecoverablePassword) {
    const std::string password = "Exam-Secret 2024!";
    fillDistinctive(password.c_str());
    ASSERT_EQ(1, KXR_Save(path.c_str()));
    std::string file = TestReadFile(path);
    ASSERT_EQ((size_t)kKXRRecordBytes, file.size());

    // Neither the text nor the text masked with any one byte.
    for (int mask = 0; mask < 256; ++mask) {
        std::string masked = password;
        for (char &ch : masked) ch = (char)(ch ^ mask);
        EXPECT_EQ(std::string::npos, file.find(masked)) << "mask " << mask;
    }
    // The field starts with its marker; the same password set again gets a
    // fresh salt, so the field differs.
    Bytes first = toBytes(file);
    EXPECT_EQ(0x01, first[306]);
    KXR_BeginEditing();
    ASSERT_EQ(1, KXR_SetPassword(password.c_str()));
    KXR_EndEditing();
    Bytes second = record();
    // Compared from 307 on, because the marker at 306 is the same in both and says nothing about
    // the salt.
    EXPECT_NE(Bytes(first.begin() + 307, first.end()), Bytes(second.begin() + 307, second.end()));

    // No password: the field is all zero.
    KXR_BeginEditing();
    ASSERT_EQ(1, KXR_SetPassword(nullptr));
    KXR_EndEditing();
    Bytes none = record();
    // The password field is the record's last 32 bytes, 306 to 337: the marker, then 31 bytes of
    // salt and hash.
    EXPECT_EQ(Bytes(32, 0), Bytes(none.begin() + 306, none.end()));
}

TEST_F(KXR, DamagedFileLeavesTheRecordAsItWas) {
    // A valid file to damage: unlike the record in memory in every field.
    fillDistinctive("saved");
    ASSERT_EQ(1, KXR_Save(path.c_str()));
    const Bytes good = toBytes(TestReadFile(path));
    ASSERT_EQ((size_t)kKXRRecordBytes, good.size());

    // Damage that keeps the CRC right, so that only the field check fails.
    auto withField = [&](std::function<void(Bytes &)> change) {
        Bytes bytes = good;
        change(bytes);
        bytes[0] = KXR_Crc8(bytes.data() + 1, kKXRRecordBytes - 1);
        return toString(bytes);
    };
    // Changes one bit and leaves the stored CRC alone, so the two no longer agree. At offset 0 it
    // is the stored CRC itself that changes.
    auto flipped = [&](size_t offset) {
        Bytes bytes = good;
        bytes[offset] ^= 0x40;
        return toString(bytes);
    };
    struct Case {
        const char *name;
        std::string bytes;  // "<missing>": no file
        // kPlatFileOpCount stands for no injected fault. The two fault cases use a perfectly good
        // file, so only the failing operation can cause the refusal.
        PlatFileOp faultOp;
    } const cases[] = {
        {"missing file", "<missing>", kPlatFileOpCount},
        {"empty file", "", kPlatFileOpCount},
        {"one byte short", toString(Bytes(good.begin(), good.end() - 1)), kPlatFileOpCount},
        {"CRC byte changed", flipped(0), kPlatFileOpCount},
        {"locked byte changed", flipped(1), kPlatFileOpCount},
        {"permission changed", flipped(2 + 9), kPlatFileOpCount},
        {"start year changed", flipped(258), kPlatFileOpCount},
        {"end second changed", flipped(305), kPlatFileOpCount},
        {"password marker changed", flipped(306), kPlatFileOpCount},
        {"last byte changed", flipped(337), kPlatFileOpCount},
        {"unknown password marker", withField([](Bytes &b) { b[306] = 0x02; }), kPlatFileOpCount},
        {"unmarked password field", withField([](Bytes &b) { b[306] = 0x00; }), kPlatFileOpCount},
        {"open fails", toString(good), kPlatFileOpOpen},
        {"read fails", toString(good), kPlatFileOpRead},
    };

    // Gives memory a state different from the file's: unlocked, another password, another start
    // and another forbidden feature. A partly applied load would then show in the comparison.
    KXR_SetLocked(0);
    KXR_BeginEditing();
    KXR_ClearAll();
    ASSERT_EQ(1, KXR_SetPassword("memory"));
    ASSERT_EQ(1, KXR_SetStartAbsolute(2001, 2, 3, 4, 5, 6));
    KXR_SetAllowed(kKXRAbbvExp, 0);
    KXR_EndEditing();
    const Bytes before = record();

    for (const Case &c : cases) {
        std::string damaged = folder.file("damaged.kxr");
        // The same name is used for each case, so the file of the previous one has to go first, or
        // the missing-file case would find it.
        PlatFile_Remove(damaged.c_str());
        if (c.bytes != "<missing>") {
            ASSERT_TRUE(TestWriteFile(damaged, c.bytes)) << c.name;
        }
        // Armed only once the file is written, so that it strikes the load and not the
        // preparation. It is cleared again before the next case touches the disk.
        if (c.faultOp != kPlatFileOpCount) PlatFile_InjectFault(c.faultOp, 1, EIO);
        EXPECT_EQ(0, KXR_Load(damaged.c_str())) << c.name;
        PlatFile_ClearFaults();
        EXPECT_EQ(before, record()) << c.name;
    }
    EXPECT_EQ(1, KXR_IsPasswordOk("memory"));
    EXPECT_EQ(0, KXR_Load(nullptr));
}

TEST_F(KXR, EveryChangedByteFailsTheCrc) {
    fillDistinctive("pw");
    const Bytes good = record();
    reset();
    const Bytes before = record();
    // Starts at 1 because byte 0 is the stored CRC and not part of the data it covers. An 8-bit
    // CRC detects each error confined to one byte, so all 337 offsets must be refused with each of
    // the three changes.
    for (int offset = 1; offset < kKXRRecordBytes; ++offset) {
        for (unsigned char change : {0x01, 0x80, 0xFF}) {
            Bytes bytes = good;
            bytes[offset] ^= change;
            // Starts at -1 so that a refusal which forgets to write the flag is told apart from
            // one that sets it to 0.
            int ok = -1;
            EXPECT_EQ(0, KXR_Deserialize(bytes.data(), (int)bytes.size(), &ok)) << offset;
            EXPECT_EQ(0, ok);
        }
    }
    EXPECT_EQ(before, record());
}

TEST_F(KXR, RecordNeedsTheFullSize) {
    fillDistinctive("pw");
    const Bytes good = record();
    reset();
    const Bytes before = record();

    // One byte too small is the closest wrong size. The call must report 0 bytes written and not
    // fill the buffer as far as it goes.
    Bytes buffer(kKXRRecordBytes - 1);
    int written = -1;
    EXPECT_EQ(0, KXR_Serialize(buffer.data(), (int)buffer.size(), &written));
    EXPECT_EQ(0, written);
    EXPECT_EQ(0, KXR_Serialize(nullptr, kKXRRecordBytes, &written));
    EXPECT_EQ(kKXRRecordBytes, KXR_GetMinimumSerialBuffSize());

    int ok = -1;
    EXPECT_EQ(0, KXR_Deserialize(good.data(), kKXRRecordBytes - 1, &ok));
    EXPECT_EQ(0, ok);
    EXPECT_EQ(0, KXR_Deserialize(nullptr, kKXRRecordBytes, &ok));
    EXPECT_EQ(before, record());
}

TEST_F(KXR, LongerInputIsReadByItsFirstRecord) {
    fillDistinctive("pw");
    const Bytes good = record();
    Bytes longer = good;
    // Makes 400 bytes of 338. The extra bytes are not zero, so taking them into the CRC would
    // change it.
    longer.insert(longer.end(), 62, 0xA5);
    reset();

    // A buffer: the bytes past the record do not enter the CRC.
    int ok = -1;
    EXPECT_EQ(1, KXR_Deserialize(longer.data(), (int)longer.size(), &ok));
    EXPECT_EQ(1, ok);
    EXPECT_EQ(good, record());

    // A file.
    reset();
    ASSERT_TRUE(TestWriteFile(path, toString(longer)));
    EXPECT_EQ(1, KXR_Load(path.c_str()));
    EXPECT_EQ(good, record());
    EXPECT_EQ(1, KXR_IsPasswordOk("pw"));
}

TEST_F(KXR, FailedSaveKeepsThePreviousFile) {
    fillDistinctive("old");
    ASSERT_EQ(1, KXR_Save(path.c_str()));
    const std::string previous = TestReadFile(path);

    KXR_BeginEditing();
    // Makes the record in memory differ from the saved one. Without this, a save that overwrote
    // the file despite the fault would write equal bytes and go unnoticed.
    KXR_ClearAll();
    KXR_EndEditing();
    // Covers each stage of a save, from opening the file to the final rename. After a failure at
    // any of them the old file must be intact and the folder free of leftovers.
    for (PlatFileOp op : {kPlatFileOpOpen, kPlatFileOpWrite, kPlatFileOpClose, kPlatFileOpRename}) {
        PlatFile_InjectFault(op, 1, ENOSPC);
        EXPECT_EQ(0, KXR_Save(path.c_str())) << op;
        PlatFile_ClearFaults();
        EXPECT_EQ(previous, TestReadFile(path)) << op;
        EXPECT_TRUE(TestSaveFilesIn(folder.path()).empty()) << op;
    }
    // A missing parent folder makes the save fail; it is not created.
    EXPECT_EQ(0, KXR_Save(folder.file("no-such-folder/.kxr").c_str()));
    EXPECT_EQ(0, KXR_Save(nullptr));

    // Without faults the new record replaces it.
    ASSERT_EQ(1, KXR_Save(path.c_str()));
    EXPECT_EQ(toString(record()), TestReadFile(path));
}

// The lock file is saved like every other file: never through a link
// planted beside it, and private to the user.
TEST_F(KXR, SaveNeverWritesThroughAPlantedLinkAndIsPrivate) {
    const std::string victim = folder.file("victim");
    ASSERT_TRUE(TestWriteFile(victim, "keep"));
    // The link sits at the lock file's own path with .tmp added and points to victim. A save that
    // opened that name and followed the link would overwrite victim, yet the save must still
    // succeed with the link in place.
    ASSERT_EQ(0, symlink(victim.c_str(), (path + ".tmp").c_str()));
    fillDistinctive("pw");
    ASSERT_EQ(1, KXR_Save(path.c_str()));
    EXPECT_EQ("keep", TestReadFile(victim));
    EXPECT_EQ(toString(record()), TestReadFile(path));
    struct stat info;
    // lstat looks at the path itself, while stat would follow a link and report its target, which
    // would make the check for a regular file worthless.
    ASSERT_EQ(0, lstat(path.c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(0600u, info.st_mode & 0777u);
}

// The userData pointer is the one given to KXR_SetDumpSink. Each line is copied into the vector,
// so the caller's buffer need not outlive the call.
void collectLine(const char *line, void *userData) {
    static_cast<std::vector<std::string> *>(userData)->push_back(line);
}

// The numbers after the feature names are the forbidden flags: 1 means forbidden, the reverse of
// what KXR_IsAllowed returns. Ids 0 and 255 are forbidden here as well but have no line of their
// own. The password shows as five stars whatever its length, so not even the length is given away.
TEST_F(KXR, DumpLines) {
    std::vector<std::string> lines;
    KXR_SetDumpSink(collectLine, &lines);
    fillDistinctive("hidden-pw");
    KXR_Dump();
    const std::vector<std::string> expected = {
        "=== Start of Lock Mode information ===\n",
        "\tStatus: ON\n",
        "\tStart date time: 2024-3-5 7:8:9\n",
        "\tEnd date time: 2031-12-31 24:59:58\n",
        "\tPassword: *****\n",
        "\tUserAddedWords: 0\n",
        "\tTopicWords: 0\n",
        "\tMainUsageExample: 0\n",
        "\tUserUsageExample: 0\n",
        "\tMainSynonyms: 0\n",
        "\tUserSynonyms: 0\n",
        "\tMainPhrases: 0\n",
        "\tUserPhrases: 0\n",
        "\tNextWordPrediction: 1\n",
        "\tAbbvExp: 0\n",
        "\tPrncExceptions: 0\n",
        "\tCursorTracking: 0\n",
        "\tOpenVocab: 0\n",
        "\tOptionsMenu: 0\n",
        "\tHideIndicator: 1\n",
        "=== End of Lock mode information ===\n",
    };
    EXPECT_EQ(expected, lines);

    lines.clear();
    reset();
    KXR_Dump();
    // ASSERT stops the test before lines[1] and lines[4] are read from a vector that is too short.
    ASSERT_EQ(expected.size(), lines.size());
    EXPECT_EQ("\tStatus: OFF\n", lines[1]);
    EXPECT_EQ("\tPassword: not set(empty).\n", lines[4]);
}

}  // namespace
