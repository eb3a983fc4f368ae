// Fuzz target: arbitrary bytes as a property-list stream and as string-heap
// stream forms.
// - The bytes (after the first, which picks the variants) become the data of
//   the "PROPERTY_LIST" stream of a well-formed property-list file, or the
//   whole file, and are loaded. A loaded list must be consistent; it is then
//   read, changed, defragmented, saved and loaded again, and must come back
//   equal.
// - The same bytes are read as a memory block by both heap readers, with and
//   without the width byte. Every offset reported must name a terminated
//   string inside the heap, and a heap read must survive changes and an
//   as-is round trip.
// Nothing may crash, leak or read out of bounds; broken invariants abort.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/PList.h"
#include "MapCommon/StrHeap.h"
#include "fuzz/FuzzSupport.h"

static void putLE32(std::string &out, unsigned v) {
    for (int i = 0; i < 4; ++i) out.push_back((char)((v >> (8 * i)) & 0xFF));
}

// A property-list file whose one stream holds data.
static std::string fileAround(const uint8_t *data, size_t size) {
    static const char kName[] = "PROPERTY_LIST";
    const unsigned nName = (unsigned)strlen(kName);
    std::string file = "PList";
    putLE32(file, 100);
    putLE32(file, 0xCCCCCCCCu);
    putLE32(file, 17 + 2 * nName + (unsigned)size);
    putLE32(file, (unsigned)size);
    putLE32(file, nName);
    file.push_back(2);
    for (unsigned i = 0; i < nName; ++i) {
        file.push_back(kName[i]);
        file.push_back(0);
    }
    if (size > 0) file.append(reinterpret_cast<const char *>(data), size);
    putLE32(file, 0xEEEEEEEEu);
    return file;
}

// Reads every property; the texts must be terminated (ASan checks where).
static unsigned long long digest(PListInfo *list) {
    unsigned long long sum = 0;
    for (int i = 0; i < PLST_GetPropertyCount(list); ++i) {
        int id = (int)PLST_GetIDAt(list, i);
        unsigned value = 0;
        unsigned short *text = nullptr;
        if (PLST_GetPropertyDWord(list, id, &value, 0)) sum = sum * 31 + value;
        if (PLST_GetPropertyString(list, id, &text, nullptr) && text != nullptr)
            sum = sum * 31 + FuzzUnitCount(text) + text[0];
        // Id 0 may be stored but is refused by every lookup.
        int isString = 0;
        if (PLST_PropertyExists(list, id, &isString) != (id != 0)) abort();
        sum = sum * 7 + (unsigned)isString + (unsigned)id;
    }
    return sum;
}

static void exerciseList(PListInfo *list, uint8_t choice, const std::string &savePath) {
    if (!PLST_IsConsistent(list)) abort();
    digest(list);
    std::vector<unsigned short> word = FuzzWiden(std::string(choice % 23, 'w'));
    int count = PLST_GetPropertyCount(list);
    for (int i = 0; i < count && i < 40; ++i) {
        int id = (int)PLST_GetIDAt(list, i);
        if ((i + choice) % 3 == 0) PLST_SetPropertyString(list, id, word.data(), 0);
        if ((i + choice) % 5 == 1) PLST_RemoveProperty(list, id);
    }
    PLST_SetPropertyString(list, 1 + choice, word.data(), 1);
    PLST_SetPropertyDWord(list, 2 + choice, choice, 1);
    if (!PLST_IsConsistent(list)) abort();
    if (choice & 8) {
        if (!PLST_Defragment(list) || !PLST_IsConsistent(list)) abort();
    }

    std::vector<unsigned short> wpath = FuzzWiden(savePath);
    if (PLST_SavePropertyList(wpath.data(), nullptr, 0, list) != 0) return;
    PListInfo *back = nullptr;
    if (PLST_LoadPropertyList(wpath.data(), nullptr, 100, &back) != 0) abort();
    if (PLST_GetPropertyCount(back) != PLST_GetPropertyCount(list) || digest(back) != digest(list))
        abort();
    PLST_DisposePropertyListHandle(&back);
    unlink(savePath.c_str());
}

static void fuzzList(const uint8_t *data, size_t size, uint8_t choice) {
    const std::string path = FuzzScratchFile("in.plist");
    std::string file;
    if (!(choice & 1))
        file = fileAround(data, size);
    else if (size > 0)
        file.assign(reinterpret_cast<const char *>(data), size);
    FuzzWriteFile(path, file);
    std::vector<unsigned short> wpath = FuzzWiden(path);
    PListInfo *list = PLST_CreateNewPropertyListHandle();
    if (list == nullptr) return;
    PLST_SetPropertyDWord(list, 42, 42, 1);
    int rc = PLST_LoadPropertyList(wpath.data(), nullptr, (choice & 2) ? 100 : 0, &list);
    if (rc == 0) {
        exerciseList(list, choice, FuzzScratchFile("out.plist"));
    } else if (PLST_GetPropertyCount(list) > 1 || !PLST_IsConsistent(list)) {
        // A failed load leaves the list empty, or as it was after a
        // refused open or version.
        abort();
    }
    PLST_DisposePropertyListHandle(&list);
    unlink(path.c_str());
}

struct PutCheck {
    _StrHeap *heap;
    int calls;
};

static int checkPut(unsigned offset, int ordinal, void *user) {
    PutCheck *check = static_cast<PutCheck *>(user);
    const unsigned short *text = StrHp_GetStrAt(check->heap, offset);
    if (text == nullptr || ordinal != check->calls) abort();
    FuzzUnitCount(text);
    ++check->calls;
    return 1;
}

static int noteDefrag(unsigned, int length, void *) { return length > 0 ? 1 : (abort(), 0); }

static void exerciseHeap(_StrHeap *heap, uint8_t choice) {
    if (!StrHp_IsConsistent(heap)) abort();
    std::vector<unsigned short> word = FuzzWiden(std::string(choice % 17, 'h'));
    unsigned offsets[4] = {0, 0, 0, 0};
    for (unsigned &offset : offsets)
        if (!StrHp_AddStr(heap, word.data(), &offset)) abort();
    StrHp_RemoveAt(heap, offsets[1]);
    StrHp_RemoveAt(heap, offsets[choice & 3]);
    StrHp_RemoveAt(heap, choice);  // any offset: refused or a string start
    if (!StrHp_IsConsistent(heap)) abort();
    if (!StrHp_Defrag(heap, noteDefrag, nullptr) || !StrHp_IsConsistent(heap)) abort();

    CFSStreamBuffer out;
    if (StrHp_SerializeAsIs(&out, heap, choice & 1) != 0) abort();
    CFSStreamBuffer in;
    if (!FuzzFillBuffer(in, out.GetBufferPtr(), out.GetLength())) abort();
    _StrHeap *back = StrHp_CreateNewStrHeapHandle();
    if (!StrHp_DeserializeAsIs(&in, back, choice & 1) || !StrHp_IsConsistent(back)) abort();
    StrHp_DisposeStrHeapHandle(&back);
    StrHp_FreeUnusedSpaces(heap);
    if (!StrHp_IsConsistent(heap)) abort();
}

static void fuzzHeap(const uint8_t *data, size_t size, uint8_t choice) {
    if (size == 0 || size > (1u << 20)) return;
    for (int form = 0; form < 4; ++form) {
        CFSStreamBuffer buffer;
        if (!FuzzFillBuffer(buffer, data, size)) return;
        _StrHeap *heap = StrHp_CreateNewStrHeapHandle();
        if (heap == nullptr) return;
        int omitWidth = form & 1;
        int ok;
        if (form < 2) {
            PutCheck check = {heap, 0};
            ok = StrHp_Deserialize(&buffer, heap, checkPut, &check, omitWidth);
        } else {
            ok = StrHp_DeserializeAsIs(&buffer, heap, omitWidth);
        }
        if (!StrHp_IsConsistent(heap)) abort();
        if (ok) exerciseHeap(heap, choice);
        StrHp_DisposeStrHeapHandle(&heap);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint8_t choice = size > 0 ? data[0] : 0;
    const uint8_t *rest = size > 0 ? data + 1 : data;
    size_t nRest = size > 0 ? size - 1 : 0;
    fuzzList(rest, nRest, choice);
    fuzzHeap(rest, nRest, choice);
    return 0;
}
