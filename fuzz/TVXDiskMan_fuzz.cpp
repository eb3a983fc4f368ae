// Fuzz target: arbitrary bytes into the vocabulary file module. The first
// byte chooses how the rest is read: as a whole vocabulary file, as a whole
// main dictionary file, or cut into named streams (one name byte, a 16-bit
// length and the data, again and again) of a "Tavix" container of version
// 130, read as a vocabulary. A vocabulary or dictionary that does not load
// must leave nothing behind; whatever loads must be sound, must save, and
// what it saves must load and save again to the same streams (the
// FILE_INFO of the saved file apart, which holds its name and the time).
// The vocabulary is loaded over a main dictionary already in memory or
// none (the high bit of the first byte), with the folder of a main
// dictionary file of a fixed name and time stamp, so that keeping the main
// dictionary, reading its file and reading an embedded copy are all
// reached.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/PList.h"
#include "fuzz/FuzzSupport.h"
#include "store/AbbvEx.h"
#include "store/PrncExUW.h"
#include "store/TVXDict.h"
#include "store/TVXDiskMan.h"
#include "store/Topic.h"

typedef std::vector<std::pair<std::u16string, std::string>> Streams;

// The streams of a container, FILE_INFO left out.
static Streams streamsOf(const std::string &path) {
    Streams streams;
    CFSFile file("Tavix");
    FuzzCheck(file.OpenA(path.c_str(), kCFSFileModeRead) == 0);
    for (int n = 0; n < file.GetStreamCount(); ++n) {
        const unsigned short *name = nullptr;
        CFSStream *stream = nullptr;
        unsigned nBytes = 0;
        FuzzCheck(file.GetNthStreamName(&name, n) == 1);
        std::u16string name16;
        for (const unsigned short *p = name; *p != 0; ++p) name16.push_back((char16_t)*p);
        if (name16 == u"FILE_INFO") continue;
        FuzzCheck(file.OpenStreamW(&stream, name) == 1 && stream->GetDataSize(&nBytes) == 1);
        std::string data(nBytes, '\0');
        if (nBytes > 0) FuzzCheck(stream->ReadBlock(&data[0], nBytes) == 1);
        FuzzCheck(file.CloseStream(stream) == 1);
        streams.emplace_back(name16, data);
    }
    FuzzCheck(file.Close() == 1);
    return streams;
}

// A main dictionary file with a fixed name and time stamp, made once.
static const char kMainFile[] = "main.dct";
static void makeMainFile() {
    static bool made = false;
    if (made) return;
    TVXDictInfo *h = TVXDict_CreateNewDictHandle();
    FuzzCheck(h != nullptr);
    static const unsigned short kWords[][8] = {{'a', 'p', 'p', 'l', 'e', 0},
                                               {'p', 'e', 'a', 'r', 0}};
    for (const unsigned short *w : kWords)
        FuzzCheck(TVXDict_InsertItem(h, w, nullptr, nullptr) == 1);
    FuzzCheck(TVXDiskMan_SaveDictionary(FuzzScratchWidePath(kMainFile).data(), h) == 0);
    TVXDict_DisposeDictHandle(&h);
    static const unsigned short kStamp[] = {'0', '1', '-', '0', '1', '-', '2', '0', '0', '0',
                                            ' ', '0', '0', ':', '0', '0', ':', '0', '0', 0};
    FuzzCheck(TVXDiskMan_WriteFileInfo(FuzzScratchWidePath(kMainFile).data(), nullptr, kStamp) ==
              0);
    made = true;
}

struct Vocab {
    TVXDictInfo *main = nullptr;
    TVXDictInfo *user = nullptr;
    PListInfo *settings = nullptr;
    CTopicArray *topics = nullptr;
    ~Vocab() { unload(); }
    void unload() {
        TVXDiskMan_UnloadVocabulary(main, user, settings, topics, 0);
        FuzzCheck(main == nullptr && user == nullptr && settings == nullptr && topics == nullptr);
    }
    int load(const char *name, const char *folder) {
        return TVXDiskMan_LoadVocabulary(FuzzScratchWidePath(name).data(),
                                         FuzzScratchWidePath(folder).data(), main, user, settings,
                                         topics);
    }
    int save(const char *name, int createNew) {
        return TVXDiskMan_SaveVocabulary(FuzzScratchWidePath(name).data(), main, user, settings,
                                         topics, createNew, 1);
    }
    void checkSound() const {
        FuzzCheck(main != nullptr && user != nullptr && settings != nullptr && topics != nullptr);
        FuzzCheck(TVXDict_CheckIntegrity(main) == 1 && TVXDict_CheckIntegrity(user) == 1);
        FuzzCheck(!TVXDict_IsUserDict(main) && TVXDict_IsUserDict(user));
        FuzzCheck(PLST_IsConsistent(settings) == 1);
        FuzzCheck(!TVXDict_IsChanged(main) && !TVXDict_IsChanged(user));
    }
};

static void fuzzVocabulary(const char *inName, bool preload) {
    Vocab v;
    // A main dictionary in memory that a vocabulary may keep; without it a
    // vocabulary naming the same one reads it from its file.
    if (preload) {
        v.main = TVXDict_CreateNewDictHandle();
        FuzzCheck(v.main != nullptr);
        FuzzCheck(TVXDiskMan_LoadDictionary(FuzzScratchWidePath(kMainFile).data(), v.main) == 0);
    }
    if (v.load(inName, "") != 0) {
        FuzzCheck(v.main == nullptr && v.user == nullptr && v.settings == nullptr &&
                  v.topics == nullptr);
        FuzzCheck(AbbvEx_ItemCount() == 0 && PrncExUW_ItemCount(0) == 0);
        return;
    }
    v.checkSound();
    // A main dictionary whose name or time stamp reads as empty is refused
    // by the save, or stamped with the time of the save.
    if (TVXDict_GetName(v.main)[0] == 0 || TVXDict_GetTimeStamp(v.main)[0] == 0) return;

    FuzzCheck(v.save("a.vxv", 1) == 0);
    v.unload();
    const Streams first = streamsOf(FuzzScratchFile("a.vxv"));

    // Read back from its own copy of the main dictionary.
    Vocab w;
    FuzzCheck(w.load("a.vxv", "nowhere") == 0);
    w.checkSound();
    FuzzCheck(w.save("b.vxv", 1) == 0);
    FuzzCheck(streamsOf(FuzzScratchFile("b.vxv")) == first);
    // And saved over itself.
    FuzzCheck(w.save("b.vxv", 0) == 0);
    FuzzCheck(streamsOf(FuzzScratchFile("b.vxv")) == first);
}

static void fuzzDictionary(const char *inName) {
    TVXDictInfo *h = TVXDict_CreateNewDictHandle();
    FuzzCheck(h != nullptr);
    if (TVXDiskMan_LoadDictionary(FuzzScratchWidePath(inName).data(), h) != 0) {
        FuzzCheck(TVXDict_IsEmpty(h) && TVXDict_CheckIntegrity(h) == 1);
        TVXDiskMan_UnloadDictionary(h);
        return;
    }
    FuzzCheck(TVXDict_CheckIntegrity(h) == 1);
    FuzzCheck(TVXDiskMan_SaveDictionary(FuzzScratchWidePath("d1.dct").data(), h) == 0);
    TVXDiskMan_UnloadDictionary(h);
    FuzzCheck(h == nullptr);
    h = TVXDict_CreateNewDictHandle();
    FuzzCheck(h != nullptr);
    FuzzCheck(TVXDiskMan_LoadDictionary(FuzzScratchWidePath("d1.dct").data(), h) == 0);
    FuzzCheck(TVXDiskMan_SaveDictionary(FuzzScratchWidePath("d2.dct").data(), h) == 0);
    FuzzCheck(streamsOf(FuzzScratchFile("d2.dct")) == streamsOf(FuzzScratchFile("d1.dct")));
    TVXDiskMan_UnloadDictionary(h);
}

// The names a stream of the cut form may take.
static const char *const kNames[] = {"DEPENDENT_FILE",
                                     "FILE_INFO_EMBED_MAIN",
                                     "DICT_INFO_EMBED_MAIN",
                                     "DICTIONARY_EMBED_MAIN",
                                     "ID_STRING_POOL_EMBED_MAIN",
                                     "STRING_POOL_IDS_EMBED_MAIN",
                                     "STRING_POOL_EMBED_MAIN",
                                     "EXAMPLE_LIST_EMBED_MAIN",
                                     "PRNC_EXPTNS",
                                     "ABBV_EXP",
                                     "TOPICS",
                                     "FILE_INFO",
                                     "DICT_INFO",
                                     "DICTIONARY",
                                     "ID_STRING_POOL",
                                     "STRING_POOL_IDS",
                                     "STRING_POOL",
                                     "EXAMPLE_LIST",
                                     "VOCABULARY",
                                     "PROPERTY_LIST",
                                     "OTHER"};

// Writes the cut form as a container; false when it cannot be written (a
// name used twice).
static bool writeCutForm(const std::string &path, const uint8_t *data, size_t size) {
    return FuzzWriteStreamFile(path, "Tavix", 130, kNames, sizeof kNames / sizeof kNames[0], data,
                               size);
}

// Largest input read: a generated main dictionary (about 2.5 MB) fits.
static const size_t kMaxInputBytes = 4u << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kMaxInputBytes) return 0;
    makeMainFile();
    const uint8_t mode = size > 0 ? (data[0] & 0x7F) % 3 : 0;
    const bool preload = size > 0 && (data[0] & 0x80) != 0;
    const uint8_t *body = size > 0 ? data + 1 : data;
    const size_t nBody = size > 0 ? size - 1 : 0;
    const std::string inPath = FuzzScratchFile("in.vxv");
    if (mode == 2) {
        if (!writeCutForm(inPath, body, nBody)) return 0;
    } else {
        FuzzWriteFile(inPath, nBody > 0 ? std::string(reinterpret_cast<const char *>(body), nBody)
                                        : std::string());
    }
    if (mode == 1) {
        fuzzDictionary("in.vxv");
    } else {
        fuzzVocabulary("in.vxv", preload);
    }
    return 0;
}
