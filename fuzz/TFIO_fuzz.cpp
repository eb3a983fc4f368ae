// Fuzz target: arbitrary bytes as a text file. The bytes are read as they
// are (encoding found by detection, 8-bit code page chosen by the first
// byte) and behind each byte-order mark, so that every decoder sees them.
// Each file is read line by line and unit by unit; lengths, terminators and
// the unread count must stay consistent and every read must end. The units
// read are then written in the same encoding and must read back unchanged.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "MapCommon/TFIO.h"
#include "fuzz/FuzzSupport.h"

static bool isKnownCode(unsigned int code) {
    switch (code) {
        case 0:
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 1 + 32:
        case 2 + 32:
        case 4 + 32:
        case 8 + 32:
        case 16 + 32:
            return true;
        default:
            return false;
    }
}

// Reads the file line by line with a small capacity; returns the code found.
static unsigned int readLines(const std::string &path, long long nFileBytes, int codePage,
                              int nCapacity) {
    unsigned int code = 999;
    TFIOHandle *h = TFIO_OpenForReadA(path.c_str(), &code);
    FuzzCheck(h != nullptr);
    FuzzCheck(isKnownCode(code));
    if (codePage != 0) FuzzCheck(TFIO_SetDefaultCodePage(h, codePage) == 1);
    long long nUnread = TFIO_NumOfBytesUnread(h);
    FuzzCheck(nUnread >= 0 && nUnread <= nFileBytes);

    std::vector<unsigned short> line(nCapacity + 8, 0xEEEE);
    // Each line takes at least one unit, and a byte gives at most one unit
    // (two for four bytes), so the lines are bounded by the bytes.
    long long nCallsLeft = nFileBytes + 2;
    for (;;) {
        FuzzCheck(nCallsLeft-- > 0);
        int nUnits = -1, end = -1;
        FuzzCheck(TFIO_ReadLine(h, line.data(), nCapacity, &nUnits, &end) == 1);
        FuzzCheck(nUnits >= 0 && nUnits < nCapacity && line[nUnits] == 0);
        FuzzCheck(line[nCapacity] == 0xEEEE);
        long long nNow = TFIO_NumOfBytesUnread(h);
        FuzzCheck(nNow >= 0 && nNow <= nUnread);
        nUnread = nNow;
        if (end != 0) break;
    }
    TFIO_Close(&h);
    FuzzCheck(h == nullptr);
    return code;
}

// Every unit of the file.
static std::vector<unsigned short> readUnits(const std::string &path, long long nFileBytes,
                                             int codePage, unsigned int *code) {
    std::vector<unsigned short> units;
    TFIOHandle *h = TFIO_OpenForReadA(path.c_str(), code);
    FuzzCheck(h != nullptr);
    if (codePage != 0) FuzzCheck(TFIO_SetDefaultCodePage(h, codePage) == 1);
    for (;;) {
        unsigned short u = 0xEEEE;
        int end = -1;
        FuzzCheck(TFIO_ReadCharacter(h, &u, &end) == 1);
        if (end != 0) {
            FuzzCheck(u == 0);
            break;
        }
        units.push_back(u);
        FuzzCheck((long long)units.size() <= nFileBytes);
    }
    // At the end, nothing further comes.
    int end = 0;
    FuzzCheck(TFIO_ReadCharacter(h, nullptr, &end) == 1 && end == 1);
    TFIO_Close(&h);
    return units;
}

// Writes units in encoding (with its mark) and checks they read back the same.
static void roundTrip(const std::string &path, unsigned int encoding,
                      const std::vector<unsigned short> &units) {
    unsigned int base = encoding & ~32u;
    if (base == kTFIOEncoding8Bit) {
        for (unsigned short u : units) {
            if (u > 0xFF) return;  // code page 0 keeps only the low byte
        }
    }
    // A UTF-16LE mark before a zero unit reads as a UTF-32LE mark.
    if (base == kTFIOEncodingUTF16LE && !units.empty() && units[0] == 0) return;
    TFIOHandle *h = TFIO_OpenForWriteA(path.c_str(), base);
    FuzzCheck(h != nullptr);
    for (unsigned short u : units) FuzzCheck(TFIO_WriteCharacter(h, u) == 1);
    FuzzCheck(TFIO_Close(&h) == 1);

    FILE *f = fopen(path.c_str(), "rb");
    FuzzCheck(f != nullptr);
    fseek(f, 0, SEEK_END);
    long long nBytes = ftell(f);
    fclose(f);
    unsigned int code = 999;
    std::vector<unsigned short> again = readUnits(path, nBytes, 0, &code);
    // Without a mark, 8-bit text may read as another encoding; compare only
    // what reads back as 8-bit.
    if (base == kTFIOEncoding8Bit && code != kTFIOEncoding8Bit) return;
    FuzzCheck(code == base);
    FuzzCheck(again == units);
}

// Reads raw bytes after the first line.
static void readRaw(const std::string &path, long long nFileBytes, int nBufferBytes) {
    TFIOHandle *h = TFIO_OpenForReadA(path.c_str(), nullptr);
    FuzzCheck(h != nullptr);
    unsigned short line[16];
    int nUnits = 0, end = 0;
    FuzzCheck(TFIO_ReadLine(h, line, 16, &nUnits, &end) == 1);
    long long nUnread = TFIO_NumOfBytesUnread(h);
    std::vector<char> raw(nBufferBytes + 8, '\x55');
    int nBytes = -1;
    FuzzCheck(TFIO_ReadAllRaw(h, raw.data(), nBufferBytes, &nBytes) == 1);
    FuzzCheck(nBytes >= 0 && nBytes < nBufferBytes && raw[nBytes] == 0 &&
              raw[nBufferBytes] == '\x55');
    FuzzCheck(nBytes <= nUnread && nUnread <= nFileBytes);
    FuzzCheck(TFIO_NumOfBytesUnread(h) == nUnread - nBytes);
    TFIO_Close(&h);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const int kCodePages[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 19};
    static const std::string kMarks[] = {
        std::string(),                   // none: detection
        std::string("\xEF\xBB\xBF", 3),  // UTF-8
        std::string("\xFF\xFE", 2),      // UTF-16LE
        std::string("\xFE\xFF", 2),      // UTF-16BE
        std::string("\xFF\xFE\0\0", 4),  // UTF-32LE
        std::string("\0\0\xFE\xFF", 4),  // UTF-32BE
    };
    const std::string path = FuzzScratchFile("in");
    const std::string copy = FuzzScratchFile("copy");
    int selector = size > 0 ? data[0] : 0;
    int codePage = kCodePages[selector % (sizeof kCodePages / sizeof kCodePages[0])];
    int nCapacity = 1 + selector % 7;

    for (const std::string &mark : kMarks) {
        FuzzWriteFile(path, mark + std::string(reinterpret_cast<const char *>(data), size));
        long long nFileBytes = (long long)(mark.size() + size);
        unsigned int code = readLines(path, nFileBytes, mark.empty() ? codePage : 0, nCapacity);
        readLines(path, nFileBytes, 0, 4096);
        readRaw(path, nFileBytes, 1 + selector % 5);
        unsigned int codeAgain = 999;
        std::vector<unsigned short> units = readUnits(path, nFileBytes, 0, &codeAgain);
        FuzzCheck(code == codeAgain);
        roundTrip(copy, code, units);
    }
    return 0;
}
