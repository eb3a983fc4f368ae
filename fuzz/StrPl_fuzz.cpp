// Fuzz target: arbitrary bytes as a STRING_POOL stream (from a memory block
// of the serialisation buffer, and as the stream of a "StrPl" container
// file loaded with StrPl_LoadStringPool), as a text file imported line by
// line, and as the choice of one byte replaced in a valid stream. Whatever
// is read must pass the pool's integrity check, and every lookup on it must
// stay in bounds and agree with the pool order: each stored string is found
// exactly at its own index. A pool that was read is then changed, written
// and read back unchanged.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStamp.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/StrPl.h"
#include "MapCommon/StringPool.h"
#include "fuzz/FuzzSupport.h"

static void checkIndex(_StrPool *h, int index) {
    FuzzCheck(index >= -1 && index < StrPl_GetItemCount(h));
    if (index >= 0) FuzzCheck(StrPl_GetStringAt(h, index) != nullptr);
}

// Every lookup with one key; results in bounds.
static void probe(_StrPool *h, const unsigned short *key) {
    int count = StrPl_GetItemCount(h);
    for (int caseSensitive = 0; caseSensitive < 2; ++caseSensitive) {
        for (int whole = 0; whole < 2; ++whole) {
            int index = 7;
            FuzzCheck(StrPl_FindIndexInRange(h, key, 0, -1, whole, caseSensitive, whole, &index) ==
                      1);
            checkIndex(h, index);
            if (count > 0) {
                StrPl_FindIndexInRange(h, key, count / 2, count, 1, caseSensitive, whole, &index);
                checkIndex(h, index);
                if (index >= 0) FuzzCheck(index >= count / 2);
                int next = 7;
                FuzzCheck(StrPl_FindIndexNext(h, key, count / 3, caseSensitive, whole, &next) == 1);
                checkIndex(h, next);
                if (next >= 0) FuzzCheck(next > count / 3);
            }
            int length = -1;
            FuzzCheck(StrPl_FindIndexLongest(h, key, caseSensitive, whole, &index, &length) == 1);
            checkIndex(h, index);
            FuzzCheck(length >= 0 && (unsigned)length <= FuzzUnitCount(key));
            if (index >= 0 && whole)
                FuzzCheck(FuzzUnitCount(StrPl_GetStringAt(h, index)) == (unsigned)length);
        }
        int index = 7;
        FuzzCheck(StrPl_FindIndexWildSlow(h, key, caseSensitive, &index) == 1);
        checkIndex(h, index);
        if (index >= 0) {
            int next = 7;
            FuzzCheck(StrPl_FindNextWildSlow(h, key, index, caseSensitive, &next) == 1);
            checkIndex(h, next);
            if (next >= 0) FuzzCheck(next > index);
        }
    }
    int exactFound = -1, lowerFound = -1;
    int best = StrPl_FindIndexBestCase(h, key, &exactFound, &lowerFound);
    checkIndex(h, best);
    int found = -1;
    int at = StrPl_FindIndexForScroll(h, key, &found);
    FuzzCheck(at >= 0 && at <= count);
    if (found) FuzzCheck(StrPl_FindIndexExact(h, key) == at);
}

// The pool is sound: its integrity holds, every string is found at its own
// index, and arbitrary keys stay in bounds.
static void checkPool(_StrPool *h, const uint8_t *data, size_t size) {
    FuzzCheck(StrPl_CheckIntegrity(h) == 1);
    int count = StrPl_GetItemCount(h);
    int limit = count < 64 ? count : 64;
    for (int k = 0; k < limit; ++k) {
        int i = (int)((long long)k * count / limit);
        const unsigned short *s = StrPl_GetStringAt(h, i);
        FuzzCheck(s != nullptr && s[0] != 0);
        FuzzCheck(StrPl_FindIndexExact(h, s) == i);
        int found = 0;
        FuzzCheck(StrPl_FindIndexForScroll(h, s, &found) == i && found == 1);
        int exactFound = 0;
        FuzzCheck(StrPl_FindIndexBestCase(h, s, &exactFound, nullptr) == i && exactFound == 1);
        int ci = StrPl_FindIndex(h, s, 0, 1);
        FuzzCheck(ci >= 0 && ci <= i);
        std::vector<unsigned short> pattern(s, s + FuzzUnitCount(s));
        pattern.push_back('*');
        pattern.push_back(0);
        int index = -1;
        FuzzCheck(StrPl_FindIndexWildSlow(h, pattern.data(), 1, &index) == 1 && index >= 0 &&
                  index <= i);
        probe(h, s);
    }
    // Keys made of the input's bytes, as units.
    for (size_t start = 0; start < size && start < 64; start += 16) {
        std::vector<unsigned short> key;
        for (size_t j = start; j + 1 < size && j < start + 16; j += 2) {
            unsigned short u = (unsigned short)(data[j] | (data[j + 1] << 8));
            if (u == 0) break;
            key.push_back(u);
        }
        key.push_back(0);
        probe(h, key.data());
    }
}

// Changes the pool, writes it and reads it back: the copy matches.
static void roundTrip(_StrPool *h) {
    static const unsigned short kWord[] = {'W', 'o', 'r', 'd', 0};
    StrPl_SetAutoDefrag(h, 1);
    for (int i = StrPl_GetItemCount(h) - 1; i >= 0; i -= 2) FuzzCheck(StrPl_Remove(h, i) == 1);
    FuzzCheck(StrPl_Insert(h, kWord, nullptr, nullptr) == 1);
    FuzzCheck(StrPl_CheckIntegrity(h) == 1);
    CFSStreamBuffer buffer;
    FuzzCheck(StrPl_Serialize(buffer, h) == 0);
    _StrPool *back = StrPl_CreateNewStringPoolHandle();
    FuzzCheck(back != nullptr);
    FuzzCheck(StrPl_Deserialize(buffer, back) == 1);
    FuzzCheck(StrPl_GetItemCount(back) == StrPl_GetItemCount(h));
    for (int i = 0; i < StrPl_GetItemCount(h); ++i) {
        const unsigned short *a = StrPl_GetStringAt(h, i);
        const unsigned short *b = StrPl_GetStringAt(back, i);
        size_t n = FuzzUnitCount(a);
        FuzzCheck(FuzzUnitCount(b) == n && memcmp(a, b, n * sizeof(unsigned short)) == 0);
        FuzzCheck(StrPl_HasCapitalCharAt(h, i) == StrPl_HasCapitalCharAt(back, i));
    }
    StrPl_DisposeStringPoolHandle(&back);
}

static void readMemory(const uint8_t *data, size_t size) {
    CFSStreamBuffer buffer;
    FuzzCheck(FuzzFillBuffer(buffer, data, size));
    _StrPool *h = StrPl_CreateNewStringPoolHandle();
    FuzzCheck(h != nullptr);
    int ok = StrPl_Deserialize(buffer, h);
    if (!ok) FuzzCheck(StrPl_GetItemCount(h) == 0);
    checkPool(h, data, size);
    if (ok) roundTrip(h);
    StrPl_DisposeStringPoolHandle(&h);
}

// The bytes as the STRING_POOL stream of a "StrPl" file, loaded as a file.
static void readContainer(const uint8_t *data, size_t size) {
    std::string path = FuzzScratchFile("pool.stp");
    {
        CFSFile file("StrPl");
        FuzzCheck(file.OpenA(path.c_str(), kCFSFileModeCreate) == 0);
        FuzzCheck(file.SetVersion(100) == 1);
        static const unsigned short kName[] = {'p', 'o', 'o', 'l', 0};
        FuzzCheck(CFS_AppendFileInfoStream(&file, "FILE_INFO", kName, nullptr) == 0);
        CFSStream *s = nullptr;
        FuzzCheck(file.AppendNewStreamA(&s, "STRING_POOL", 0) == 0);
        if (size > 0) FuzzCheck(s->WriteBlock(data, (unsigned)size) == 0);
        FuzzCheck(file.CloseStream(s) == 1);
        FuzzCheck(file.Close() == 1);
    }
    std::vector<unsigned short> wpath = FuzzWiden(path);
    _StrPool *h = nullptr;
    int rc = StrPl_LoadStringPool(wpath.data(), nullptr, 100, &h);
    if (rc != 0) {
        FuzzCheck(h == nullptr);
        return;
    }
    FuzzCheck(h != nullptr);
    checkPool(h, data, size);
    StrPl_DisposeStringPoolHandle(&h);
}

static void readText(const uint8_t *data, size_t size) {
    std::string path = FuzzScratchFile("pool.txt");
    FuzzWriteFile(path, std::string(reinterpret_cast<const char *>(data), size));
    _StrPool *h = StrPl_CreateNewStringPoolHandle();
    FuzzCheck(h != nullptr);
    FuzzCheck(StrPl_ImportFromTextFile(h, path.c_str()) == 1);
    checkPool(h, data, size);
    roundTrip(h);
    StrPl_DisposeStringPoolHandle(&h);
}

// A near-valid stream: the input's bytes split into words (at bytes below
// 0x20, each byte widened to a unit) make a pool whose stream then gets one
// byte replaced, as the first two input bytes choose. Random bytes rarely
// reach the checks behind the counts; this reaches them all.
static void readChangedStream(const uint8_t *data, size_t size) {
    if (size < 2) return;
    _StrPool *source = StrPl_CreateNewStringPoolHandle();
    FuzzCheck(source != nullptr);
    std::vector<unsigned short> word;
    for (size_t i = 2; i <= size; ++i) {
        if (i == size || data[i] < 0x20) {
            if (!word.empty()) {
                word.push_back(0);
                FuzzCheck(StrPl_Insert(source, word.data(), nullptr, nullptr) == 1);
                word.clear();
            }
        } else {
            word.push_back(data[i]);
        }
    }
    CFSStreamBuffer buffer;
    FuzzCheck(StrPl_Serialize(buffer, source) == 0);
    std::vector<uint8_t> bytes(
        static_cast<const uint8_t *>(buffer.GetBufferPtr()),
        static_cast<const uint8_t *>(buffer.GetBufferPtr()) + buffer.GetLength());
    bytes[data[0] % bytes.size()] = data[1];
    readMemory(bytes.data(), bytes.size());
    StrPl_DisposeStringPoolHandle(&source);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20)) return 0;
    readMemory(data, size);
    readChangedStream(data, size);
    readContainer(data, size);
    readText(data, size);
    return 0;
}
