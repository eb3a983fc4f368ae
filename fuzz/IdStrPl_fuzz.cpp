// Fuzz target: arbitrary bytes into the readers of the id string pool. The
// bytes are read as an ID_STRING_POOL stream and as an id block alone from
// a memory block of the serialisation buffer; as the ID_STRING_POOL stream,
// or the STRING_POOL_IDS and STRING_POOL streams, of an "IDStrPl" file, and
// as a whole file; and as a text file for the import. Whatever was read is
// then looked up by every id and every string, changed and written back.
// Nothing may crash or read out of bounds; a pool read successfully must
// keep its invariants, and what it writes must read back to the same bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStamp.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/IdStrPl.h"
#include "fuzz/FuzzSupport.h"

static std::string serialized(_IdStrPool *h) {
    CFSStreamBuffer buffer;
    FuzzCheck(IdStrPl_Serialize(buffer, h) == 0);
    return FuzzBufferBytes(buffer);
}

static int readMemory(int (*reader)(CFSStreamBuffer &, _IdStrPool *), _IdStrPool *h,
                      const uint8_t *data, size_t size) {
    CFSStreamBuffer buffer;
    if (!FuzzFillBuffer(buffer, data, size)) return 0;
    return reader(buffer, h);
}

// Looks everything up, by index, by id and by string; on a sound pool the
// ways there and back must agree. Also tries ids taken from the input.
static void lookUp(_IdStrPool *h, bool sound, const uint8_t *data, size_t size) {
    int nCount = IdStrPl_GetItemCount(h);
    for (int s = -1; s <= nCount; ++s) {
        unsigned id = IdStrPl_GetIDAtStrIndex(h, s);
        const unsigned short *text = IdStrPl_GetStringAtStrIndex(h, s);
        int k = IdStrPl_FindIDIndexAtStrIndex(h, s);
        const unsigned short *byId = IdStrPl_GetStringByID(h, id);
        unsigned exact = text != nullptr ? IdStrPl_FindIDExact(h, text) : 0;
        IdStrPl_HasCapitalChar(h, id);
        IdStrPl_HasCapCharAtStrIndex(h, s);
        if (text != nullptr) {
            int index = -1, found = 0;
            unsigned foundId = 0;
            IdStrPl_FindStrIndexInRange(h, text, 0, -1, 1, 0, 0, &index, &foundId);
            IdStrPl_FindStrIndexNext(h, text, s, 1, 0, &index, &foundId);
            IdStrPl_FindIDBestCase(h, text, &index, &foundId, nullptr, nullptr);
            IdStrPl_FindIndexForScroll(h, text, &found);
        }
        if (sound && s >= 0 && s < nCount) {
            FuzzCheck(id != 0 && text != nullptr && byId == text && exact == id);
            FuzzCheck(k >= 0 && IdStrPl_GetStrIndexAtIDIndex(h, k) == s);
            FuzzCheck(IdStrPl_GetIDAtIDIndex(h, k) == id);
        }
    }
    for (size_t i = 0; i + 4 <= size && i < 256; i += 4) {
        unsigned id;
        memcpy(&id, data + i, 4);
        int s = IdStrPl_FindStrIndexByID(h, id);
        const unsigned short *text = IdStrPl_GetStringByID(h, id);
        if (sound) FuzzCheck((s >= 0) == (text != nullptr));
        IdStrPl_GetStrIndexAtIDIndex(h, (int)id);
        IdStrPl_GetIDAtIDIndex(h, (int)id);
    }
}

// Changes a pool that was read and writes it back; the writing must read
// back to the same bytes.
static void changeAndRewrite(_IdStrPool *h, uint8_t choice) {
    static const unsigned short kWord[] = {'f', 'u', 'Z', 0};
    if (choice & 1) IdStrPl_SetIDRecyclable(h, 0);
    IdStrPl_Insert(h, kWord, nullptr, nullptr, nullptr);
    IdStrPl_InsertWithId(h, kWord + 1, 0x80000000u | choice, nullptr, nullptr, nullptr, nullptr);
    if (choice & 2) IdStrPl_Remove(h, IdStrPl_GetIDAtIDIndex(h, 0));
    if (choice & 4) IdStrPl_RemoveAtStrIndex(h, IdStrPl_GetItemCount(h) / 2);
    if (choice & 8) IdStrPl_SetIdMaskAll(h, 0x80000000u);
    if (choice & 16) IdStrPl_UnsetIdMackAll(h, 0x80000000u);
    if (choice & 32) IdStrPl_FreeUnusedSpaces(h);
    IdStrPl_Defrag(h);
    FuzzCheck(IdStrPl_CheckIntegrity(h) == 1);
    lookUp(h, true, nullptr, 0);

    std::string bytes = serialized(h);
    _IdStrPool *back = IdStrPl_CreateNewIdStrPoolHandle();
    FuzzCheck(back != nullptr);
    FuzzCheck(readMemory(IdStrPl_Deserialize, back, (const uint8_t *)bytes.data(), bytes.size()) ==
              1);
    FuzzCheck(serialized(back) == bytes);
    IdStrPl_DisposeIdStrPoolHandle(&back);
}

// After any read: a failed read leaves an empty, sound pool.
static void afterRead(_IdStrPool *h, int ok, const uint8_t *data, size_t size, uint8_t choice) {
    if (!ok) FuzzCheck(IdStrPl_GetItemCount(h) == 0);
    FuzzCheck(IdStrPl_CheckIntegrity(h) == 1);
    lookUp(h, true, data, size);
    if (ok) changeAndRewrite(h, choice);
}

// An "IDStrPl" file holding FILE_INFO and the given streams.
static bool writeContainer(const std::string &path, const char *name1, const std::string &bytes1,
                           const char *name2, const std::string &bytes2) {
    CFSFile file(IDSTRPL_DEFAULT_FILE_SIGN);
    if (file.OpenA(path.c_str(), kCFSFileModeCreate) != 0) return false;
    static const unsigned short kName[] = {'f', 0};
    bool ok = file.SetVersion(100) &&
              CFS_AppendFileStampStream(&file, "FILE_INFO", kName, nullptr, nullptr) == 0;
    const char *names[] = {name1, name2};
    const std::string *contents[] = {&bytes1, &bytes2};
    for (int i = 0; i < 2 && ok; ++i) {
        if (names[i] == nullptr) continue;
        CFSStream *stream = nullptr;
        ok = file.AppendNewStreamA(&stream, names[i], 0) == 0 &&
             stream->WriteBlock(contents[i]->data(), (unsigned)contents[i]->size()) == 0 &&
             file.CloseStream(stream) == 1;
    }
    if (!ok) {
        file.CloseOnFailure();
        return false;
    }
    return file.Close() == 1;
}

static void loadFile(const std::string &path, const uint8_t *data, size_t size, uint8_t choice) {
    unsigned short wpath[512];
    size_t n = path.size() < 511 ? path.size() : 511;
    for (size_t i = 0; i < n; ++i) wpath[i] = (unsigned char)path[i];
    wpath[n] = 0;
    _IdStrPool *h = nullptr;
    int rc = IdStrPl_LoadIdStrPool(wpath, nullptr, 0, &h);
    FuzzCheck((rc == 0) == (h != nullptr));
    if (h != nullptr) afterRead(h, 1, data, size, choice);
    IdStrPl_DisposeIdStrPoolHandle(&h);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16)) return 0;
    const uint8_t choice = size > 0 ? data[0] : 0;
    const std::string input(reinterpret_cast<const char *>(data), size);

    // Memory block: the ID_STRING_POOL form.
    _IdStrPool *h = IdStrPl_CreateNewIdStrPoolHandle();
    if (h == nullptr) return 0;
    afterRead(h, readMemory(IdStrPl_Deserialize, h, data, size), data, size, choice);
    IdStrPl_DisposeIdStrPoolHandle(&h);

    // The id block alone, over strings that need not agree with it: lookups
    // must stay in bounds whatever the counts.
    h = IdStrPl_CreateNewIdStrPoolHandle();
    if (h == nullptr) return 0;
    static const unsigned short kWords[][4] = {{'a', 0}, {'B', 'c', 0}, {'d', 0}};
    for (const unsigned short *w : kWords) IdStrPl_Insert(h, w, nullptr, nullptr, nullptr);
    int ok = readMemory(IdStrPl_DeserializeIds, h, data, size);
    if (!ok) FuzzCheck(IdStrPl_GetItemCount(h) == 0);
    lookUp(h, false, data, size);
    IdStrPl_DisposeIdStrPoolHandle(&h);

    // Files.
    const std::string path = FuzzScratchFile("pool.ids");
    size_t cut = size > 1 ? data[1] % size : 0;
    switch (choice % 3) {
        case 0:
            if (writeContainer(path, "ID_STRING_POOL", input, nullptr, std::string())) {
                loadFile(path, data, size, choice);
            }
            break;
        case 1:
            if (writeContainer(path, "STRING_POOL_IDS", input.substr(0, cut), "STRING_POOL",
                               input.substr(cut))) {
                loadFile(path, data, size, choice);
            }
            break;
        default:
            FuzzWriteFile(path, std::string(IDSTRPL_DEFAULT_FILE_SIGN) + input);
            loadFile(path, data, size, choice);
            break;
    }
    unlink(path.c_str());

    // Text file import.
    const std::string textPath = FuzzScratchFile("pool.txt");
    FuzzWriteFile(textPath, input);
    h = IdStrPl_CreateNewIdStrPoolHandle();
    if (h != nullptr) {
        if (choice & 64) IdStrPl_SetIDRecyclable(h, 0);
        IdStrPl_ImportFromTextFile(h, textPath.c_str());
        FuzzCheck(IdStrPl_CheckIntegrity(h) == 1);
        lookUp(h, true, data, size);
        changeAndRewrite(h, choice);
        IdStrPl_DisposeIdStrPoolHandle(&h);
    }
    unlink(textPath.c_str());
    return 0;
}
