// Fuzz target: arbitrary bytes as a vocabulary file opened by the
// vocabulary manager (TVXDictMan_Load, store/TVXDictManFile.h). Byte 0 chooses:
//   bit 0   the bytes are a vocabulary file (clear) or the main dictionary
//           file "main.dct" that a fixed vocabulary depends on (set)
//   bit 1   unload the main dictionary first (clear: a main dictionary
//           kept from the run before may be reused)
// The rest is the file. The folder of main dictionaries holds a small
// "main.dct" of a fixed time stamp and, when $TAVIX_FUZZ_DATA names a
// folder of generated data, a link to its "USEnglish.dct", so that a real
// vocabulary loads. A load that fails leaves nothing loaded. One that
// succeeds holds together; each user word is found where it is; the
// vocabulary saved under a new name and loaded again has the same words,
// marks, frequencies, examples, topics and language.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "MapCommon/PList.h"
#include "fuzz/FuzzSupport.h"
#include "store/TVXDict.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManLearn.h"
#include "store/TVXDictManProps.h"
#include "store/TVXDictManTopics.h"
#include "store/TVXDictManWords.h"
#include "store/TVXDiskMan.h"
#include "store/Topic.h"

typedef std::vector<unsigned short> Units;

static Units copyOf(const unsigned short *p) {
    Units units;
    if (p != nullptr)
        while (*p != 0) units.push_back(*p++);
    return units;
}

// The small main dictionary, a fixed vocabulary over it, and the link to a
// real main dictionary; made once.
static void makeFiles() {
    static bool made = false;
    if (made) return;
    static const unsigned short kLanguage[] = {'U', 'S', 'E', 'n', 'g', 'l', 'i', 's', 'h', 0};
    TVXDictInfo *main = TVXDict_CreateNewDictHandle();
    TVXDictInfo *user = TVXDict_CreateNewDictHandle();
    PListInfo *settings = PLST_CreateNewPropertyListHandle();
    CTopicArray *topics = new CTopicArray();
    FuzzCheck(main != nullptr && user != nullptr && settings != nullptr);
    static const unsigned short kWords[][8] = {{'a', 'p', 'p', 'l', 'e', 0}, {'C', 'a', 't', 0}};
    for (const unsigned short *w : kWords)
        FuzzCheck(TVXDict_InsertItem(main, w, nullptr, nullptr) == 1);
    TVXDict_SetDictInfo(main, 0, 1, kLanguage, nullptr, nullptr, 0, nullptr);
    FuzzCheck(TVXDiskMan_SaveDictionary(FuzzScratchWidePath("main.dct").data(), main) == 0);
    static const unsigned short kStamp[] = {'0', '1', '-', '0', '1', '-', '2', '0', '0', '0',
                                            ' ', '0', '0', ':', '0', '0', ':', '0', '0', 0};
    FuzzCheck(TVXDiskMan_WriteFileInfo(FuzzScratchWidePath("main.dct").data(), nullptr, kStamp) ==
              0);
    TVXDict_DisposeDictHandle(&main);
    main = TVXDict_CreateNewDictHandle();
    FuzzCheck(TVXDiskMan_LoadDictionary(FuzzScratchWidePath("main.dct").data(), main) == 0);
    FuzzCheck(TVXDict_SetItemToCurVocab(main, 0, 1) == 1);
    FuzzCheck(TVXDict_SetIsUserDict(user, 1) == 1);
    static const unsigned short kYak[] = {'Y', 'a', 'k', 0};
    FuzzCheck(TVXDict_InsertItem(user, kYak, nullptr, nullptr) == 1);
    FuzzCheck(TVXDict_SetDictInfo(user, 0, 1, kLanguage, nullptr, nullptr, 0, nullptr) == 1);
    static const unsigned short kTopic[] = {'T', 0};
    FuzzCheck(topics->AddNewTopic(kTopic) == 0);
    topics->GetTopicAt(0)->AddNewTopicWord(TVXDict_GetIDOfItem(main, 0));
    FuzzCheck(TVXDiskMan_SaveVocabulary(FuzzScratchWidePath("fixed.vxv").data(), main, user,
                                        settings, topics, 1, 0) == 0);
    TVXDiskMan_UnloadVocabulary(main, user, settings, topics, 0);
    // The file is the original's: no test writes it.
    const char *data = getenv("TAVIX_FUZZ_DATA");
    if (data != nullptr && *data != 0) {
        std::string real = std::string(data) + "/USEnglish.dct";
        if (access(real.c_str(), R_OK) == 0)
            symlink(real.c_str(), FuzzScratchFile("USEnglish.dct").c_str());
    }
    made = true;
}

// What a load and its save must keep: per dictionary, the items' words,
// ids, in-vocabulary marks, user frequencies and examples (marks and
// frequencies of main items only where they are in the vocabulary);
// the topics; the language.
typedef std::tuple<Units, unsigned, int, int, Units> Item;
struct Snapshot {
    std::vector<Item> main, user;
    std::vector<std::pair<Units, std::vector<unsigned>>> topics;
    Units language;
    int languageCode = 0, dialect = 0;
    bool operator==(const Snapshot &o) const {
        return main == o.main && user == o.user && topics == o.topics && language == o.language &&
               languageCode == o.languageCode && dialect == o.dialect;
    }
};

static Snapshot snapshot() {
    Snapshot s;
    TVXDictInfo *main = TVXDictMan_GetMainDict(), *user = TVXDictMan_GetUserDict();
    for (int i = 0; i < TVXDict_GetItemCount(main); ++i) {
        if (!TVXDict_IsItemInCurVocab(main, i)) continue;
        unsigned id = TVXDict_GetIDOfItem(main, i);
        s.main.emplace_back(copyOf(TVXDict_GetWStringOfItem(main, i)), id, 1,
                            TVXDict_GetUserFreqOfItem(main, i),
                            copyOf(TVXDict_GetExampleByID(main, id)));
    }
    for (int i = 0; i < TVXDict_GetItemCount(user); ++i) {
        unsigned id = TVXDict_GetIDOfItem(user, i);
        s.user.emplace_back(copyOf(TVXDict_GetWStringOfItem(user, i)), id,
                            TVXDict_IsItemInCurVocab(user, i), TVXDict_GetUserFreqOfItem(user, i),
                            copyOf(TVXDict_GetExampleByID(user, id)));
    }
    for (int t = 0; t < TVXDictMan_GetTopicCount(); ++t) {
        CTopic *topic = TVXDictMan_GetTopicArray()->GetTopicAt(t);
        std::vector<unsigned> ids;
        for (int w = 0; w < topic->GetSize(); ++w)
            ids.push_back(topic->GetTopicWordAt(w)->GetWordId());
        s.topics.emplace_back(copyOf(TVXDictMan_GetTopicNameAt(t)), ids);
    }
    s.language = copyOf(TVXDictMan_GetLanguage());
    s.languageCode = TVXDictMan_GetLangAndDialectCodes(&s.dialect);
    return s;
}

static void checkUnloaded() {
    FuzzCheck(TVXDictMan_IsLoaded() == 0);
    FuzzCheck(TVXDictMan_GetCurrentVocabPathName() == nullptr);
    FuzzCheck(TVXDictMan_GetMainDict() == nullptr && TVXDictMan_GetUserDict() == nullptr);
    FuzzCheck(TVXDictMan_GetBigramManager() == nullptr &&
              TVXDictMan_GetBigramAdaptationManager() == nullptr);
}

static void checkLoaded() {
    FuzzCheck(TVXDictMan_IsLoaded() == 1);
    TVXDictInfo *main = TVXDictMan_GetMainDict(), *user = TVXDictMan_GetUserDict();
    FuzzCheck(TVXDict_CheckIntegrity(main) == 1 && TVXDict_CheckIntegrity(user) == 1);
    // Every user word is found where it stands, by word and by id.
    for (int i = 0; i < TVXDict_GetItemCount(user) && i < 2000; ++i) {
        const unsigned short *word = TVXDict_GetWStringOfItem(user, i);
        FuzzCheck(word != nullptr);
        DictPosition pos = 0x7FFFFFFF;
        FuzzCheck(TVXDictMan_FindWord(word, &pos, 0, 1, 1) == 1);
        FuzzCheck(pos == (0x80000000u | (unsigned)i));
        FuzzCheck(TVXDictMan_GetPosOfId(TVXDict_GetIDOfItem(user, i)) == pos);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 22)) return 0;
    makeFiles();
    const bool asMain = (data[0] & 1) != 0;
    if (data[0] & 2) TVXDictMan_Unload();
    const std::string bytes((const char *)data + 1, size - 1);
    const std::vector<unsigned short> mainFolder = FuzzWiden(FuzzScratchFolder());
    std::vector<unsigned short> path = FuzzScratchWidePath("in.vxv");
    if (asMain) {
        // The main dictionary in memory would be kept instead of the file.
        TVXDictMan_Unload();
        FuzzWriteFile(FuzzScratchFile("altmain.dct"), bytes);
        // The fixed vocabulary names "main.dct": the bytes stand in its place.
        rename(FuzzScratchFile("main.dct").c_str(), FuzzScratchFile("main.keep").c_str());
        rename(FuzzScratchFile("altmain.dct").c_str(), FuzzScratchFile("main.dct").c_str());
        path = FuzzScratchWidePath("fixed.vxv");
    } else {
        FuzzWriteFile(FuzzScratchFile("in.vxv"), bytes);
    }
    int rc = TVXDictMan_Load(path.data(), mainFolder.data());
    if (asMain) rename(FuzzScratchFile("main.keep").c_str(), FuzzScratchFile("main.dct").c_str());
    if (rc != 0) {
        checkUnloaded();
        return 0;
    }
    checkLoaded();
    const Snapshot loaded = snapshot();

    // Saved under a new name over the same main dictionary, and read again.
    const std::vector<unsigned short> savedPath = FuzzScratchWidePath("saved.vxv");
    remove(FuzzScratchFile("saved.vxv").c_str());
    FuzzCheck(TVXDictMan_SaveAs(savedPath.data(), 0) == 0);
    FuzzCheck(copyOf(TVXDictMan_GetCurrentVocabPathName()) == copyOf(savedPath.data()));
    TVXDictMan_UnloadVocab();
    FuzzCheck(TVXDictMan_Load(savedPath.data(), mainFolder.data()) == 0);
    checkLoaded();
    FuzzCheck(snapshot() == loaded);
    TVXDictMan_UnloadVocab();
    return 0;
}
