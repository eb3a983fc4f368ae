// Fuzz target: arbitrary bytes as the text imports of the vocabulary
// manager (store/TVXDictManText.h): a vocabulary text file, a topic text file,
// and the same as terminated UTF-8 buffers. Byte 0 chooses:
//   bits 0-1   0 vocabulary file, 1 topic file, 2 vocabulary buffer,
//              3 topic buffer
//   bit 2      vocabulary file: add new words
//   bit 3      vocabulary file: import examples
//   bits 4-5   encoding of the exports: UTF-8 with and without a mark,
//              UTF-16 little- and big-endian
// The rest is the text. Each run starts from the same small vocabulary
// (made once: a main dictionary of a few words, one user word, a topic),
// with the topic current. After the import the vocabulary holds together,
// every word exported is found and carries its mark, and the export,
// imported the same way into a fresh load, exports the same bytes again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "MapCommon/PList.h"
#include "MapCommon/TFIO.h"
#include "fuzz/FuzzSupport.h"
#include "store/TVXDict.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManText.h"
#include "store/TVXDictManTopics.h"
#include "store/TVXDictManWords.h"
#include "store/TVXDiskMan.h"
#include "store/Topic.h"

static std::string readFile(const std::string &path) {
    std::string bytes;
    FILE *f = fopen(path.c_str(), "rb");
    FuzzCheck(f != nullptr);
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    fclose(f);
    return bytes;
}

// The vocabulary every run starts from, made once.
static void makeVocabulary() {
    static bool made = false;
    if (made) return;
    TVXDictInfo *h = TVXDict_CreateNewDictHandle();
    FuzzCheck(h != nullptr);
    static const unsigned short kWords[][8] = {{'a', 'p', 'p', 'l', 'e', 0},
                                               {'b', 'e', 'e', 0},
                                               {'C', 'a', 't', 0},
                                               {'t', 'h', 'e', 0},
                                               {'d', 'o', 'g', 0}};
    for (const unsigned short *w : kWords)
        FuzzCheck(TVXDict_InsertItem(h, w, nullptr, nullptr) == 1);
    int index = -1;
    FuzzCheck(TVXDict_FindItemWord(h, kWords[3], &index, 1) == 1);
    TVXDict_SetFillerToItem(h, index, 1);
    static const unsigned short kExample[] = {'a', ' ', 'd', 'a', 'y', 0};
    FuzzCheck(TVXDict_FindItemWord(h, kWords[0], &index, 1) == 1);
    TVXDict_SetExampleToID(h, TVXDict_GetIDOfItem(h, index), kExample);
    static const unsigned short kLanguage[] = {'U', 'S', 'E', 'n', 'g', 'l', 'i', 's', 'h', 0};
    TVXDict_SetDictInfo(h, 0, 1, kLanguage, nullptr, nullptr, 0, nullptr);
    FuzzCheck(TVXDiskMan_SaveDictionary(FuzzScratchWidePath("main.dct").data(), h) == 0);
    TVXDict_DisposeDictHandle(&h);

    TVXDictInfo *main = TVXDict_CreateNewDictHandle();
    TVXDictInfo *user = TVXDict_CreateNewDictHandle();
    PListInfo *settings = PLST_CreateNewPropertyListHandle();
    CTopicArray *topics = new CTopicArray();
    FuzzCheck(main != nullptr && user != nullptr && settings != nullptr);
    FuzzCheck(TVXDiskMan_LoadDictionary(FuzzScratchWidePath("main.dct").data(), main) == 0);
    FuzzCheck(TVXDict_SetIsUserDict(user, 1) == 1);
    static const unsigned short kYak[] = {'Y', 'a', 'k', 0};
    FuzzCheck(TVXDict_InsertItem(user, kYak, nullptr, nullptr) == 1);
    FuzzCheck(TVXDict_SetDictInfo(user, 0, 1, kLanguage, nullptr, nullptr, 0, nullptr) == 1);
    static const unsigned short kTopic[] = {'T', 0};
    FuzzCheck(topics->AddNewTopic(kTopic) == 0);
    FuzzCheck(TVXDiskMan_SaveVocabulary(FuzzScratchWidePath("base.vxv").data(), main, user,
                                        settings, topics, 1, 0) == 0);
    TVXDiskMan_UnloadVocabulary(main, user, settings, topics, 0);
    made = true;
}

static void load() {
    TVXDictMan_Unload();
    FuzzCheck(TVXDictMan_Load(FuzzScratchWidePath("base.vxv").data(),
                              FuzzWiden(FuzzScratchFolder()).data()) == 0);
    FuzzCheck(TVXDictMan_SetCurrentTopicAt(0) == 1);
}

static void checkSound() {
    FuzzCheck(TVXDictMan_IsLoaded() == 1);
    FuzzCheck(TVXDict_CheckIntegrity(TVXDictMan_GetMainDict()) == 1);
    FuzzCheck(TVXDict_CheckIntegrity(TVXDictMan_GetUserDict()) == 1);
}

// Every word of an export (the text before the first comma of a line, for
// a plain word) is found and carries its mark.
static void checkListed(const std::string &exported, unsigned int encoding, bool topic) {
    if ((encoding & 3) != kTFIOEncodingUTF8) return;  // read back only in the 8-bit-wide form
    size_t at = exported.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < exported.size()) {
        size_t end = exported.find("\r\n", at);
        if (end == std::string::npos) end = exported.size();
        std::string line = exported.substr(at, end - at);
        at = end + 2;
        // A topic line is the word; a vocabulary line's word ends at the
        // first comma unless it is quoted (passed over here).
        if (line.empty() || (!topic && line[0] == '"')) continue;
        std::string word = topic ? line : line.substr(0, line.find(','));
        bool ascii = true;
        for (char c : word) ascii = ascii && (unsigned char)c < 0x80;
        if (!ascii) continue;
        DictPosition pos = 0x7FFFFFFF;
        FuzzCheck(TVXDictMan_FindWord(FuzzWiden(word).data(), &pos, 1, 1, 1) == 1);
        FuzzCheck(pos != 0x7FFFFFFF);
        FuzzCheck(topic ? TVXDictMan_IsInCurTopic(pos) == 1 : TVXDictMan_IsInCurVocab(pos) == 1);
    }
}

// Imports the text (a file holding it, or the buffer) in the given mode.
static int import(unsigned int mode, bool addWords, bool examples, const std::string &text) {
    if (mode >= 2) {
        // A buffer ends at its first 0.
        return mode == 2 ? TVXDictMan_ImportVocabularyFromUTF8Buffer(text.c_str())
                         : TVXDictMan_ImportActiveTopicFromUTF8Buffer(text.c_str());
    }
    const std::string path = FuzzScratchFile("in.txt");
    FuzzWriteFile(path, text);
    return mode == 0 ? TVXDictMan_ImportVocabulary(FuzzWiden(path).data(), addWords, examples)
                     : TVXDictMan_ImportTopic(FuzzWiden(path).data());
}

static std::string exportText(bool topic, unsigned int encoding) {
    const std::string path = FuzzScratchFile("out.txt");
    remove(path.c_str());
    const std::vector<unsigned short> wide = FuzzWiden(path);
    int ok = topic ? TVXDictMan_ExportTopic(wide.data(), encoding)
                   : TVXDictMan_ExportVocabulary(wide.data(), encoding);
    // Nothing to write is the one failure a sound vocabulary may give.
    std::string bytes = readFile(path);
    if (!ok) FuzzCheck(bytes.size() <= 4);
    return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 18)) return 0;
    makeVocabulary();
    const unsigned int mode = data[0] & 3;
    const bool addWords = (data[0] & 4) != 0, examples = (data[0] & 8) != 0;
    static const unsigned int kEncodings[4] = {kTFIOEncodingUTF8,
                                               kTFIOEncodingUTF8 | kTFIOEncodingNoMark,
                                               kTFIOEncodingUTF16LE, kTFIOEncodingUTF16BE};
    // The buffer imports read UTF-8 without a mark.
    const unsigned int encoding =
        mode >= 2 ? (kTFIOEncodingUTF8 | kTFIOEncodingNoMark) : kEncodings[(data[0] >> 4) & 3];
    const bool topic = (mode & 1) != 0;
    const std::string text((const char *)data + 1, size - 1);

    load();
    int ok = import(mode, addWords, examples, text);
    FuzzCheck(ok == 1);
    checkSound();
    const std::string first = exportText(topic, encoding);
    checkListed(first, encoding, topic);

    // The export read the same way gives the same export. Words the first
    // import did not add are in the fresh load too.
    load();
    FuzzCheck(import(mode, true, examples, first) == 1);
    checkSound();
    FuzzCheck(exportText(topic, encoding) == first);
    TVXDictMan_Unload();
    return 0;
}
