// Fuzz target: arbitrary bytes into the stream readers of the dictionary
// store. The bytes are read as a DICTIONARY stream from a memory block of
// the serialisation buffer; after three control bytes, as the DICTIONARY,
// word pool (ID_STRING_POOL, or STRING_POOL_IDS and STRING_POOL) and
// EXAMPLE_LIST streams of a container file; and as a whole file. Whatever was read is then walked
// by every accessor, by index, by id and by word, changed, written back and read again. Nothing may
// crash or read out of bounds; every index handed out must name an item; a dictionary read in full
// must keep words and items in step, and what it writes must read back to the same bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/IdStrPl.h"
#include "MapCommon/PList.h"
#include "fuzz/FuzzSupport.h"
#include "store/TVXDict.h"

static std::string serialized(TVXDictInfo *h) {
    CFSStreamBuffer buffer;
    FuzzCheck(TVXDict_SerializeDictionary(buffer, h) == 0);
    return FuzzBufferBytes(buffer);
}

static int readMemory(TVXDictInfo *h, const uint8_t *data, size_t size) {
    CFSStreamBuffer buffer;
    if (!FuzzFillBuffer(buffer, data, size)) return -1;
    return TVXDict_DeserializeDictionary(buffer, h);
}

static int isItemOrNone(TVXDictInfo *h, int index) {
    return index == -1 || (index >= 0 && index < TVXDict_GetItemCount(h));
}

// Items walked at most: a real main dictionary holds some 75,000, which
// would take seconds each run; a larger one is walked at a stride.
static const int kMaxWalkedItems = 2048;

// The next index of a walk from -1 to nCount: every one for a small
// dictionary, else at a stride, the last item and nCount always included.
static int nextWalked(int i, int nCount) {
    int stride = nCount > kMaxWalkedItems ? nCount / kMaxWalkedItems : 1;
    if (i < 0 || i >= nCount - 1) return i + 1;
    return i + stride < nCount - 1 ? i + stride : nCount - 1;
}

// Walks every item and every id (at a stride in a large dictionary). With
// sound set, words and items must agree and the ways there and back must
// meet.
static void walk(TVXDictInfo *h, bool sound) {
    int nCount = TVXDict_GetItemCount(h);
    for (int i = -1; i <= nCount; i = nextWalked(i, nCount)) {
        const unsigned short *word = TVXDict_GetWStringOfItem(h, i);
        unsigned id = TVXDict_GetIDOfItem(h, i);
        const char *key = TVXDict_GetMetaphoneOfItem(h, i);
        TVXDict_GetBaseFreqOfItem(h, i);
        TVXDict_GetUserFreqOfItem(h, i);
        unsigned char flags = TVXDict_GetFlagsOfItem(h, i);
        TVXDict_IsItemInCurVocab(h, i);
        TVXDict_IsItemUpCase(h, i);
        TVXDict_GetExampleByItem(h, i);
        FuzzCheck(isItemOrNone(h, TVXDict_GetNextItemOfItem(h, i)));
        FuzzCheck(isItemOrNone(h, TVXDict_GetPreviousItemOfItem(h, i)));
        bool valid = i >= 0 && i < nCount;
        FuzzCheck((key != nullptr) == valid);
        if (!valid) FuzzCheck(word == nullptr && id == 0 && flags == 0);
        if (word != nullptr) {
            int index = -1, exact = 0, lower = 0;
            TVXDict_ItemCompStrL(h, i, word, 1);
            TVXDict_ItemCompStrL(h, i, word, 0);
            FuzzCheck(TVXDict_FindItemWord(h, word, &index, 1) == 1 && isItemOrNone(h, index));
            if (sound) FuzzCheck(index == i);
            FuzzCheck(TVXDict_FindItemWord(h, word, &index, 0) == 1 && isItemOrNone(h, index));
            TVXDict_FindItemBest(h, word, &index, &exact, &lower);
            FuzzCheck(isItemOrNone(h, index));
            index = -1;
            for (int n = 0; n < 4 && TVXDict_FindItem(h, word, &index) && index >= 0; ++n) {
                FuzzCheck(isItemOrNone(h, index));
            }
            TVXDict_IsInDictNoCase(h, word);
            if (sound) FuzzCheck(TVXDict_IsInDictionary(h, word) == 1);
        }
        if (sound && valid) {
            int index = -1;
            FuzzCheck(word != nullptr && id != 0);
            FuzzCheck(TVXDict_FindItemByID(h, &index, id) == 1 && index == i);
            FuzzCheck(TVXDict_GetWStringByID(h, id) == word);
        }
    }
    for (int k = -1; k <= nCount; k = nextWalked(k, nCount)) {
        unsigned id = TVXDict_GetIDAt(h, k);
        int i = TVXDict_GetItemInIDOrderAt(h, k);
        FuzzCheck(isItemOrNone(h, i));
        int index = 5;
        TVXDict_FindItemByID(h, &index, id);
        FuzzCheck(isItemOrNone(h, index));
        if (sound && k >= 0 && k < nCount) FuzzCheck(i >= 0 && index == i);
    }
}

static bool appendRaw(CFSFile &file, const char *name, const std::string &bytes) {
    CFSStream *stream = nullptr;
    return file.AppendNewStreamA(&stream, name, 0) == 0 &&
           stream->WriteBlock(bytes.data(), (unsigned)bytes.size()) == 0 &&
           file.CloseStream(stream) == 1;
}

// A "Tavix" container holding up to three streams.
static bool writeContainer(const std::string &path, const char *const names[3],
                           const std::string contents[3]) {
    CFSFile file("Tavix");
    if (file.OpenA(path.c_str(), kCFSFileModeCreate) != 0) return false;
    bool ok = file.SetVersion(130);
    for (int i = 0; i < 3 && ok; ++i) {
        if (names[i] != nullptr) ok = appendRaw(file, names[i], contents[i]);
    }
    if (!ok) {
        file.CloseOnFailure();
        return false;
    }
    return file.Close() == 1;
}

// Reads the streams of one dictionary as the vocabulary file does; 1 when
// everything was read.
static int loadDictionary(const std::string &path, TVXDictInfo *h, bool pair) {
    CFSFile file("Tavix");
    if (file.OpenA(path.c_str(), kCFSFileModeRead) != 0) return 0;
    TVXDict_EmptyRegardless(h);
    int ok = TVXDict_ReadDictionaryStream(&file, "DICTIONARY", h);
    // The word pool is read even after a failure: it must not bring the
    // two counts apart either.
    int okPool = pair ? TVXDict_ReadWordPoolIdsStreams(&file, "STRING_POOL_IDS", "STRING_POOL", h)
                      : TVXDict_ReadWordPoolStream(&file, "ID_STRING_POOL", h);
    int okExamples = file.HasStreamA("EXAMPLE_LIST")
                         ? TVXDict_ReadExampleListStream(&file, "EXAMPLE_LIST", h)
                         : 1;
    file.Close();
    FuzzCheck(TVXDict_CheckIntegrity(h) == 1);
    return ok && okPool && okExamples;
}

static std::string saveDictionary(const std::string &path, TVXDictInfo *h) {
    CFSFile file("Tavix");
    FuzzCheck(file.OpenA(path.c_str(), kCFSFileModeCreate) == 0);
    FuzzCheck(TVXDict_AppendDictionaryStream(&file, "DICTIONARY", h) == 0);
    FuzzCheck(IdStrPl_AppendStrPoolStream(&file, "ID_STRING_POOL", TVXDict_GetWordPool(h)) == 0);
    FuzzCheck(PLST_AppendPropListStream(&file, "EXAMPLE_LIST", TVXDict_GetExampleList(h)) == 0);
    FuzzCheck(file.Close() == 1);
    FILE *f = fopen(path.c_str(), "rb");
    FuzzCheck(f != nullptr);
    std::string bytes;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.append(chunk, n);
    fclose(f);
    return bytes;
}

// Changes a sound dictionary and writes it; reading it back must give the
// same items and, written again, the same bytes.
static void changeAndRewrite(TVXDictInfo *h, uint8_t choice) {
    static const unsigned short kWord[] = {'f', 'u', 'Z', 0};
    static const unsigned short kExample[] = {'e', 'x', 0};
    if (!TVXDict_IsMutable(h)) TVXDict_SetMutable(h, 1);
    int index = -1;
    TVXDict_InsertItem(h, kWord, &index, nullptr);
    FuzzCheck(isItemOrNone(h, index));
    TVXDict_SetExampleToItem(h, index, kExample);
    int nCount = TVXDict_GetItemCount(h);
    if (choice & 2) TVXDict_RemoveItem(h, nCount / 2);
    if (choice & 4) TVXDict_RemoveItemByID(h, TVXDict_GetIDAt(h, 0));
    if (choice & 8) TVXDict_SetIsUserDict(h, !TVXDict_IsUserDict(h));
    if (choice & 16) TVXDict_SetIsItemSpelling(h, 0, 1);
    if (choice & 32) TVXDict_SetItemToCurTopic(h, TVXDict_GetItemCount(h) - 1, 1);
    TVXDict_InsertItemWithID(h, kWord + 1, 0x80000000u | choice, nullptr, nullptr, nullptr,
                             nullptr);
    FuzzCheck(TVXDict_CheckIntegrity(h) == 1);
    walk(h, true);

    const std::string path = FuzzScratchFile("out.vxv");
    std::string first = saveDictionary(path, h);
    TVXDictInfo *back = TVXDict_CreateNewDictHandle();
    FuzzCheck(back != nullptr);
    FuzzCheck(loadDictionary(path, back, false) == 1);
    FuzzCheck(TVXDict_GetItemCount(back) == TVXDict_GetItemCount(h));
    for (int i = 0; i < TVXDict_GetItemCount(h); ++i) {
        FuzzCheck(TVXDict_GetIDOfItem(back, i) == TVXDict_GetIDOfItem(h, i));
        FuzzCheck(TVXDict_GetBaseFreqOfItem(back, i) == TVXDict_GetBaseFreqOfItem(h, i));
        FuzzCheck(
            memcmp(TVXDict_GetMetaphoneOfItem(back, i), TVXDict_GetMetaphoneOfItem(h, i), 4) == 0);
    }
    walk(back, true);
    FuzzCheck(saveDictionary(path, back) == first);
    TVXDict_DisposeDictHandle(&back);
    unlink(path.c_str());
}

// Largest input read: a generated main dictionary (about 2.5 MB) fits.
static const size_t kMaxInputBytes = 4u << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kMaxInputBytes) return 0;
    const uint8_t choice = size > 0 ? data[0] : 0;
    const std::string input(reinterpret_cast<const char *>(data), size);

    // Memory block: the DICTIONARY form alone, over a dictionary with words.
    TVXDictInfo *h = TVXDict_CreateNewDictHandle();
    if (h == nullptr) return 0;
    static const unsigned short kOld[] = {'o', 'l', 'd', 0};
    TVXDict_InsertItem(h, kOld, nullptr, nullptr);
    int ok = readMemory(h, data, size);
    if (ok < 0) {
        TVXDict_DisposeDictHandle(&h);
        return 0;
    }
    if (!ok) {
        FuzzCheck(TVXDict_GetItemCount(h) == 0);
        FuzzCheck(TVXDict_CheckIntegrity(h) == 1);
    } else {
        // The records as read, written back: the same bytes with the user
        // byte as a truth value and the temporary bits cleared.
        int nCount = TVXDict_GetItemCount(h);
        std::string expected = input.substr(0, 5 + 7 * (size_t)nCount);
        expected[4] = expected[4] != 0 ? 1 : 0;
        for (int i = 0; i < nCount; ++i) expected[5 + 7 * i + 6] &= (char)~0x0C;
        FuzzCheck(serialized(h) == expected);
        FuzzCheck(TVXDict_IsMutable(h) == TVXDict_IsUserDict(h));
    }
    walk(h, false);
    TVXDict_DisposeDictHandle(&h);

    // Container file: the bytes split over the streams of one dictionary.
    const std::string path = FuzzScratchFile("in.vxv");
    // The first three bytes choose the changes and where the rest is cut
    // into streams, so that they are not part of the streams themselves.
    const std::string body = size > 3 ? input.substr(3) : std::string();
    size_t cut1 = size > 1 ? data[1] % (body.size() + 1) : 0;
    size_t cut2 = size > 2 ? cut1 + data[2] % (body.size() - cut1 + 1) : cut1;
    bool pair = (choice & 1) != 0;
    const char *names[3] = {"DICTIONARY", pair ? "STRING_POOL_IDS" : "ID_STRING_POOL",
                            pair            ? "STRING_POOL"
                            : (choice & 64) ? nullptr
                                            : "EXAMPLE_LIST"};
    const std::string contents[3] = {body.substr(0, cut1), body.substr(cut1, cut2 - cut1),
                                     body.substr(cut2)};
    if (writeContainer(path, names, contents)) {
        h = TVXDict_CreateNewDictHandle();
        if (h != nullptr) {
            ok = loadDictionary(path, h, pair);
            walk(h, ok != 0);
            if (ok) changeAndRewrite(h, choice);
            TVXDict_DisposeDictHandle(&h);
        }
    }
    unlink(path.c_str());

    // A dictionary built from the words of the rest, so that writing and
    // reading back run on every input.
    h = TVXDict_CreateNewDictHandle();
    if (h != nullptr) {
        static const unsigned short kFrench[] = {'E', 'u', 'r', 'F', 'r', 'e', 'n', 'c', 'h', 0};
        if (choice & 64) TVXDict_SetLanguage(h, kFrench);
        if (choice & 128) TVXDict_SetIsUserDict(h, 1);
        // At most 200 words are taken: no need to split more than the start.
        std::vector<std::vector<unsigned short>> words =
            FuzzUnitFieldsOf(reinterpret_cast<const uint8_t *>(body.data()),
                             body.size() < (1u << 16) ? body.size() : (1u << 16));
        for (size_t k = 0; k < words.size() && k < 200; ++k) {
            int index = -1;
            TVXDict_InsertItem(h, words[k].data(), &index, nullptr);
            FuzzCheck(isItemOrNone(h, index));
            TVXDict_SetBaseFreqToItem(h, index, (unsigned short)(k * 977));
            TVXDict_SetFillerToItem(h, index, (int)(k & 1));
            TVXDict_SetItemToCurVocab(h, index, (int)(k & 2));
            TVXDict_SetUserFreqToItem(h, index, (unsigned char)k);
            if (k % 3 == 0) TVXDict_SetExampleToItem(h, index, words[k].data());
        }
        FuzzCheck(TVXDict_CheckIntegrity(h) == 1);
        walk(h, true);
        changeAndRewrite(h, choice);
        TVXDict_DisposeDictHandle(&h);
    }

    // A whole file of these bytes behind the signature.
    FuzzWriteFile(path, std::string("Tavix") + input);
    h = TVXDict_CreateNewDictHandle();
    if (h != nullptr) {
        ok = loadDictionary(path, h, false);
        walk(h, ok != 0);
        TVXDict_DisposeDictHandle(&h);
    }
    unlink(path.c_str());
    return 0;
}
