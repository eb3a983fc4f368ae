// Fuzz target: arbitrary bytes into the key-value table's readers (the
// first byte picks which): as a received payload (the memory form of the
// serialisation buffer), also behind the keys of a small valid table so
// that the records and the value index are reached at once; as the
// "KVT_ABLE" stream of a "KVTable" file; and as a text file to import. Each
// table read is checked: every key and record lookup stays within the
// table, the value index names every key once, writing and reading the
// table again gives the same bytes, and the table goes on working after
// changes. A broken invariant aborts.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStamp.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/KVT.h"
#include "MapCommon/KVTable.h"
#include "MapCommon/TFIO.h"
#include "fuzz/FuzzSupport.h"

static std::string serialise(_KVTable *t) {
    CFSStreamBuffer buffer;
    FuzzCheck(KVT_Serialize(buffer, t) == 0);
    return FuzzBufferBytes(buffer);
}

static int deserialise(_KVTable *t, const uint8_t *data, size_t size) {
    CFSStreamBuffer buffer;
    if (!FuzzFillBuffer(buffer, data, size)) return 0;
    int ok = KVT_Deserialize(buffer, t);
    FuzzCheck(buffer.GetReadOffset() <= buffer.GetLength());
    return ok;
}

// Every lookup on the table stays within it.
static void checkTable(_KVTable *t) {
    int n = KVT_GetItemCount(t);
    FuzzCheck(n >= 0);
    FuzzCheck(KVT_GetValueAt(t, n) == nullptr && KVT_GetValueAt(t, -1) == nullptr);
    FuzzCheck(KVT_GetKeyIndexByValueIndex(t, n) == -1);
    std::vector<unsigned char> seen((size_t)n, 0);
    for (int pos = 0; pos < n; ++pos) {
        int k = KVT_GetKeyIndexByValueIndex(t, pos);
        FuzzCheck(k >= 0 && k < n && !seen[(size_t)k]);
        seen[(size_t)k] = 1;
    }
    for (int i = 0; i < n; ++i) {
        const unsigned short *key = KVT_GetKeyAt(t, i);
        FuzzCheck(key != nullptr && key[0] != 0);
        FuzzCheck(KVT_GetValueAt(t, i) != nullptr);
        FuzzCheck(KVT_FindIndexExact(t, key) == i);
        FuzzCheck(KVT_GetValueForKey(t, key) == KVT_GetValueAt(t, i));
        int k = KVT_FindIndex(t, key, 0, 0);
        FuzzCheck(k >= 0 && k <= i);
        int nNext = -2;
        KVT_FindIndexNext(t, key, i, 1, 0, &nNext);
        FuzzCheck(nNext >= -1 && nNext < n);
        int nFound = 0;
        int nScroll = KVT_FindIndexForScroll(t, key, &nFound);
        FuzzCheck(nScroll == i && nFound == 1);
    }
}

// Writing the table and reading the bytes back gives a table that writes
// the same bytes (value index included).
static void checkRoundTrip(_KVTable *t, _KVTable *fresh) {
    std::string bytes = serialise(t);
    FuzzCheck(deserialise(fresh, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()) !=
              0);
    checkTable(fresh);
    FuzzCheck(serialise(fresh) == bytes);
}

// The same keys with the same records (the stored flag bits of the keys may
// differ: a stream keeps them as read, an insertion makes its own).
static bool sameContent(_KVTable *a, _KVTable *b) {
    int n = KVT_GetItemCount(a);
    if (n != KVT_GetItemCount(b)) return false;
    for (int i = 0; i < n; ++i) {
        const unsigned short *ka = KVT_GetKeyAt(a, i);
        const unsigned short *kb = KVT_GetKeyAt(b, i);
        size_t j = 0;
        for (; ka[j] != 0 && ka[j] == kb[j]; ++j) {
        }
        if (ka[j] != kb[j] || memcmp(KVT_GetValueAt(a, i), KVT_GetValueAt(b, i), 4) != 0)
            return false;
    }
    return true;
}

// Changes keep the table sound.
static void change(_KVTable *t, uint8_t choice) {
    int n = KVT_GetItemCount(t);
    int v = choice;
    if (n > 0) {
        KVT_SetValueAt(t, choice % n, &v);
        KVT_Remove(t, (choice / 3) % n);
    }
    KVT_InsertA(t, "fuzz", &v, nullptr, nullptr);
    KVT_InsertA(t, "Fuzz", &v, nullptr, nullptr);
    checkTable(t);
    if (choice & 1) KVT_SetEnableValueIndex(t, 1, choice & 2);
    KVT_FreeUnusedSpaces(t);
    KVT_InsertA(t, "a", &v, nullptr, nullptr);
    checkTable(t);
}

// The table through a UTF-16 text file and back: the same keys and values
// whenever every line fits the import's line buffer.
static void checkText(_KVTable *t, _KVTable *fresh, const std::string &path) {
    std::vector<unsigned short> wpath = FuzzWiden(path);
    if (!KVT_ExportToTextFileW(t, wpath.data(), 2)) return;
    int n = KVT_GetItemCount(t);
    bool bShort = true;
    for (int i = 0; i < n && bShort; ++i) {
        const unsigned short *key = KVT_GetKeyAt(t, i);
        size_t nUnits = 0;
        while (key[nUnits] != 0) ++nUnits;
        bShort = nUnits < 400;
    }
    int ok = KVT_ImportFromTextFileW(fresh, wpath.data());
    checkTable(fresh);
    if (bShort) {
        FuzzCheck(ok == 1);
        FuzzCheck(sameContent(fresh, t));
    }
}

// The keys part of a table of three keys: the bytes a payload begins with.
static const std::string &threeKeys() {
    static const std::string bytes = [] {
        _KVTable *t = KVT_CreateNewKVTableHandle(4);
        int v = 1;
        KVT_InsertA(t, "a", &v, nullptr, nullptr);
        KVT_InsertA(t, "B", &v, nullptr, nullptr);
        KVT_InsertA(t, "c", &v, nullptr, nullptr);
        std::string all = serialise(t);
        KVT_DisposeKVTableHandle(&t);
        return all.substr(0, all.size() - 3 * 4);
    }();
    return bytes;
}

static void readPayload(const uint8_t *data, size_t size, uint8_t choice) {
    const std::string textPath = FuzzScratchFile("table.txt");
    _KVTable *t = KVT_CreateNewKVTableHandle(4);
    _KVTable *fresh = KVT_CreateNewKVTableHandle(4);
    if (deserialise(t, data, size)) {
        checkTable(t);
        checkRoundTrip(t, fresh);
        checkText(t, fresh, textPath);
        change(t, choice);
        checkRoundTrip(t, fresh);
    } else {
        FuzzCheck(KVT_GetItemCount(t) == 0 && !KVT_IsValueIndexEnabled(t));
    }
    KVT_DisposeKVTableHandle(&t);
    KVT_DisposeKVTableHandle(&fresh);

    // The typed table, with the value index enabled before the read.
    CKVTable<int> typed;
    KVT_SetEnableValueIndex(typed.GetKVTableHandle(), 1, choice & 1);
    CFSStreamBuffer buffer;
    if (!FuzzFillBuffer(buffer, data, size)) return;
    if (typed.Deserialize(buffer)) {
        checkTable(typed.GetKVTableHandle());
        CKVTable<int> copy(typed);
        checkTable(copy.GetKVTableHandle());
        FuzzCheck(sameContent(copy.GetKVTableHandle(), typed.GetKVTableHandle()));
        change(copy.GetKVTableHandle(), choice);
        FuzzCheck(KVT_GetItemCount(copy.GetKVTableHandle()) >= 1);
    }
    unlink(textPath.c_str());
}

static void readFile(const uint8_t *data, size_t size) {
    const std::string path = FuzzScratchFile("table.kvt");
    {
        CFSFile file("KVTable");
        if (file.OpenA(path.c_str(), kCFSFileModeCreate) != 0) return;
        static const unsigned short name[] = {'f', 0};
        CFSStream *s = nullptr;
        if (CFS_AppendFileInfoStream(&file, "FILE_INFO", name, nullptr) != 0 ||
            file.AppendNewStreamA(&s, "KVT_ABLE", 0) != 0 ||
            (size > 0 && s->WriteBlock(data, (unsigned)size) != 0) || !file.CloseStream(s) ||
            !file.Close()) {
            file.CloseOnFailure();
            return;
        }
    }
    std::vector<unsigned short> wpath = FuzzWiden(path);
    _KVTable *t = nullptr;
    int bLoaded = KVT_LoadKVTable(wpath.data(), nullptr, 0, &t, 4) == 0;
    // The file and the payload read the same bytes alike, wherever the
    // stream's blocks end.
    _KVTable *payload = KVT_CreateNewKVTableHandle(4);
    FuzzCheck(bLoaded == (deserialise(payload, data, size) != 0));
    if (bLoaded) {
        FuzzCheck(t != nullptr);
        checkTable(t);
        FuzzCheck(serialise(payload) == serialise(t));
        _KVTable *fresh = KVT_CreateNewKVTableHandle(4);
        checkRoundTrip(t, fresh);
        KVT_DisposeKVTableHandle(&fresh);
    } else {
        FuzzCheck(t == nullptr);
    }
    KVT_DisposeKVTableHandle(&payload);
    KVT_DisposeKVTableHandle(&t);
    unlink(path.c_str());
}

static void readText(const uint8_t *data, size_t size, uint8_t choice) {
    const std::string path = FuzzScratchFile("in.txt");
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    if (size > 0) fwrite(data, 1, size, f);
    fclose(f);
    std::vector<unsigned short> wpath = FuzzWiden(path);
    _KVTable *t = KVT_CreateNewKVTableHandle(4);
    KVT_ImportFromTextFileW(t, wpath.data());
    checkTable(t);
    _KVTable *fresh = KVT_CreateNewKVTableHandle(4);
    checkRoundTrip(t, fresh);
    change(t, choice);
    KVT_DisposeKVTableHandle(&t);
    KVT_DisposeKVTableHandle(&fresh);

    CKVTable<int> typed;
    KVT_ImportFromTextFileW(typed.GetKVTableHandle(), wpath.data());
    checkTable(typed.GetKVTableHandle());
    unlink(path.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20)) return 0;
    // The first byte picks the reader (3: all three), so that the corpus
    // can specialise; the rest are the reader's bytes.
    int mode = 3;
    if (size > 0) {
        mode = data[0] & 3;
        ++data;
        --size;
    }
    uint8_t choice = size > 0 ? data[size - 1] : 0;
    if (mode == 0 || mode == 3) {
        readPayload(data, size, choice);
        std::string behindKeys = threeKeys();
        if (size > 0) behindKeys.append(reinterpret_cast<const char *>(data), size);
        readPayload(reinterpret_cast<const uint8_t *>(behindKeys.data()), behindKeys.size(),
                    choice);
    }
    if (mode == 1 || mode == 3) readFile(data, size);
    if (mode == 2 || mode == 3) readText(data, size, choice);
    return 0;
}
