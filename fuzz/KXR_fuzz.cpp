// Fuzz target: arbitrary bytes as the lock file (controller/lockmode/KXR.h).
// Byte 0 chooses: bit 0 puts the right CRC-8 into the record's first byte,
// so that most inputs get past it; bit 1 reads the rest as a lock file
// (KXR_Load) instead of a buffer (KXR_Deserialize). The rest is the record.
// Before each read the module holds a known record. A read that fails must
// leave that record as it was; one that succeeds must serialise to the
// input's first 338 bytes (the lock byte as 0 or 1, the CRC recomputed), and
// what it saves must load and serialise the same. Whatever was read is then
// asked about: permissions, the time window (its parts stay in their
// ranges) and the dump (every line whole).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "controller/lockmode/KXR.h"
#include "fuzz/FuzzSupport.h"

// The module's record as serialised.
static std::string record() {
    unsigned char bytes[kKXRRecordBytes];
    int nWritten = 0;
    FuzzCheck(KXR_Serialize(bytes, sizeof bytes, &nWritten) == 1 && nWritten == kKXRRecordBytes);
    FuzzCheck(bytes[0] == KXR_Crc8(bytes + 1, kKXRRecordBytes - 1));
    return std::string((const char *)bytes, sizeof bytes);
}

// A known record: locked, feature 9 refused, a window in 2001, no password.
static std::string knownRecord() {
    KXR_BeginEditing();
    KXR_ClearAll();
    KXR_SetAllowed(kKXRNextWordPrediction, 0);
    FuzzCheck(KXR_SetStartAbsolute(2001, 2, 3, 4, 5, 6) == 1);
    FuzzCheck(KXR_SetEndAbsolute(2001, 3, 4, 5, 6, 7) == 1);
    FuzzCheck(KXR_SetPassword(nullptr) == 1);
    KXR_EndEditing();
    KXR_SetLocked(1);
    return record();
}

static void checkSplit(double total, int days, int hours, int minutes, int seconds) {
    // Each part takes the quotient of what is left: all share the sign of
    // the total, and the smaller parts stay below their unit.
    FuzzCheck(hours > -24 && hours < 24 && minutes > -60 && minutes < 60);
    FuzzCheck(seconds > -60 && seconds < 60);
    if (total > 0) FuzzCheck(days >= 0 && hours >= 0 && minutes >= 0 && seconds >= 0);
    if (total < 0) FuzzCheck(days <= 0 && hours <= 0 && minutes <= 0 && seconds <= 0);
}

static void dumpSink(const char *line, void *userData) {
    size_t nBytes = strlen(line);
    FuzzCheck(nBytes > 0 && nBytes < 128 && line[nBytes - 1] == '\n');
    ++*(int *)userData;
}

static void askAbout(const std::string &bytes) {
    for (int id = -1; id <= kKXRPermissionCount; ++id) {
        bool flagged = id >= 0 && id < kKXRPermissionCount && bytes[2 + id] != 0;
        FuzzCheck(KXR_IsAllowed(id) == ((flagged && bytes[1] != 0) ? 0 : 1));
    }
    int days = 0, hours = 0, minutes = 0, seconds = 0;
    double lapsed = KXR_TimeLapsed(&days, &hours, &minutes, &seconds);
    checkSplit(lapsed, days, hours, minutes, seconds);
    double remain = KXR_TimeRemain(&days, &hours, &minutes, &seconds);
    checkSplit(remain, days, hours, minutes, seconds);
    KXR_IsNowInActiveTimeRange();
    int nLines = 0;
    KXR_SetDumpSink(dumpSink, &nLines);
    KXR_Dump();
    KXR_SetDumpSink(nullptr, nullptr);
    FuzzCheck(nLines == 21);
    // With no password every text is right; a set one is not tried (each
    // try takes a slow hash).
    bool passwordSet = false;
    for (int i = 306; i < kKXRRecordBytes; ++i) passwordSet = passwordSet || bytes[i] != 0;
    if (!passwordSet) FuzzCheck(KXR_IsPasswordOk("any") == 1);
}

// With $KXR_FUZZ_WRITE_SEED set, the target writes a seed there instead of
// fuzzing: a lock record as KXR saves it (locked, a few features refused,
// a window, a password), behind the byte that reads it as a file.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *seedPath = getenv("KXR_FUZZ_WRITE_SEED");
    if (seedPath == nullptr || *seedPath == 0) return 0;
    knownRecord();
    KXR_BeginEditing();
    KXR_SetAllowed(kKXRAbbvExp, 0);
    KXR_SetAllowed(kKXROpenVocab, 0);
    FuzzCheck(KXR_SetPassword("exam") == 1);
    KXR_EndEditing();
    const std::string path = FuzzScratchFile("seed.kxr");
    FuzzCheck(KXR_Save(path.c_str()) == 1);
    FILE *in = fopen(path.c_str(), "rb");
    FuzzCheck(in != nullptr);
    char bytes[kKXRRecordBytes];
    FuzzCheck(fread(bytes, 1, sizeof bytes, in) == sizeof bytes);
    fclose(in);
    FuzzWriteFile(seedPath, std::string("\x02") + std::string(bytes, sizeof bytes));
    exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const uint8_t flags = data[0];
    std::string input((const char *)data + 1, size - 1);
    if ((flags & 1) && input.size() >= kKXRRecordBytes)
        input[0] = (char)KXR_Crc8((const unsigned char *)input.data() + 1, kKXRRecordBytes - 1);

    const std::string known = knownRecord();
    int ok = 0;
    if (flags & 2) {
        const std::string path = FuzzScratchFile("lock.kxr");
        FuzzWriteFile(path, input);
        ok = KXR_Load(path.c_str());
    } else {
        int okOut = -1;
        ok = KXR_Deserialize((const unsigned char *)input.data(), (int)input.size(), &okOut);
        FuzzCheck(okOut == ok);
    }
    FuzzCheck(ok == 0 || ok == 1);
    const std::string after = record();
    if (!ok) {
        FuzzCheck(after == known);
        return 0;
    }
    FuzzCheck(input.size() >= kKXRRecordBytes);
    std::string expected = input.substr(0, kKXRRecordBytes);
    expected[1] = expected[1] != 0 ? 1 : 0;
    expected[0] = (char)KXR_Crc8((const unsigned char *)expected.data() + 1, kKXRRecordBytes - 1);
    FuzzCheck(after == expected);
    askAbout(after);

    // Saved, it loads to the same record.
    const std::string path = FuzzScratchFile("saved.kxr");
    FuzzCheck(KXR_Save(path.c_str()) == 1);
    knownRecord();
    FuzzCheck(KXR_Load(path.c_str()) == 1);
    FuzzCheck(record() == expected);
    return 0;
}
