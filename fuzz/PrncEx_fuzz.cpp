// Fuzz target: arbitrary bytes as the stored forms of the pronunciation
// exceptions: a PRNC_EXPTNS stream in a memory block (read whole by the
// user list), the same bytes as the PRNC_EXPTNS stream of a well-formed
// "PrncEx" container (loaded and merged by the table, loaded by the user
// list) and a "pnx" text file (imported by the table and by the user list).
// After every read the visible list must be an ascending set of table
// indexes, a failed table import must leave the table as it was, and texts
// rewritten with what was read must map every range of the result back to
// a range inside the input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "fuzz/FuzzSupport.h"
#include "store/PrncEx.h"
#include "store/PrncExUW.h"

typedef std::vector<std::pair<std::u16string, std::u16string>> Pairs;

static Pairs tablePairs() {
    Pairs pairs;
    for (int i = 0; i < PrncEx_ItemCount(); ++i) {
        const unsigned short *w = PrncEx_GetWrdStrAt(i);
        const unsigned short *p = PrncEx_GetPrncStrAt(i);
        FuzzCheck(w != nullptr && p != nullptr);
        pairs.emplace_back(std::u16string(w, w + FuzzUnitCount(w)),
                           std::u16string(p, p + FuzzUnitCount(p)));
    }
    return pairs;
}

// The visible list is an ascending set of table indexes.
static void checkList() {
    int nTable = PrncExUW_ItemCount(0);
    int nVisible = PrncExUW_ItemCount(1);
    FuzzCheck(nVisible >= 0 && nVisible <= nTable);
    int pos = 0;
    for (int i = 0; i < nTable; ++i) {
        int p = PrncExUW_GetVisibleIndexOfIndex(i);
        if (p < 0) continue;
        FuzzCheck(p == pos);
        FuzzCheck(PrncExUW_GetWrdStrAt(p, 1) == PrncEx_GetWrdStrAt(i));
        ++pos;
    }
    FuzzCheck(pos == nVisible);
    FuzzCheck(PrncExUW_GetWrdStrAt(nVisible, 1) == nullptr);
}

// Every range within the last result maps back inside the input of
// nInUnits.
static void checkMapping(int nInUnits, int nOutUnits) {
    // Long results are sampled.
    int step = nOutUnits > 512 ? nOutUnits / 256 : 1;
    for (int p = 0; p <= nOutUnits; p += step) {
        const int lengths[] = {0, 1, nOutUnits - p};
        for (int n : lengths) {
            if (n > nOutUnits - p) continue;
            int start = -1, length = -1, repeated = -1;
            FuzzCheck(PrncEx_RetrivOrgnRange(p, n, &start, &length, &repeated) == 1);
            FuzzCheck(start >= 0 && start <= nInUnits);
            FuzzCheck(length >= 0 && length <= nInUnits - start);
            FuzzCheck(repeated == 0 || repeated == 1);
        }
    }
}

static void rewrite(const std::vector<unsigned short> &input) {
    std::vector<unsigned short> text(input);
    text.push_back(0);
    const int nInUnits = FuzzUnitCount(text.data());
    for (int form = 0; form < 2; ++form) {
        const unsigned short *out =
            form == 0 ? PrncEx_ApplyPrncExptns(text.data()) : PrncEx_ApplyPrncExptns1(text.data());
        FuzzCheck(out != nullptr);
        checkMapping(nInUnits, FuzzUnitCount(out));
    }
}

// Rewrites the input's own units, the table's words joined in a few ways,
// and a fixed sentence, with what was read.
static void rewriteTexts(const uint8_t *data, size_t size) {
    rewrite(FuzzUnitsOf(data, size));
    static const char16_t kSentence[] = u"Dr Smith lives in New York, dr.  st. ok";
    rewrite(std::vector<unsigned short>(kSentence, kSentence + sizeof kSentence / 2 - 1));
    int n = PrncEx_ItemCount();
    static const unsigned short kJoins[] = {' ', ',', '\''};
    for (unsigned short join : kJoins) {
        std::vector<unsigned short> words;
        for (int i = 0; i < n && i < 32; ++i) {
            const unsigned short *w = PrncEx_GetWrdStrAt(i);
            words.insert(words.end(), w, w + FuzzUnitCount(w));
            words.push_back(join);
            // A word followed by the start of the next one.
            if (i + 1 < n) words.push_back(PrncEx_GetWrdStrAt(i + 1)[0]);
            words.push_back(join);
        }
        rewrite(words);
    }
}

static void reset() {
    PrncExUW_RemoveAll(0);
    PrncExUW_ClearBackup();
    PrncEx_Unload();
    PrncEx_ClearRangeMap();
}

// The bytes as a whole PRNC_EXPTNS stream in a memory block.
static void readMemory(const uint8_t *data, size_t size) {
    reset();
    CFSStreamBuffer buffer;
    FuzzCheck(FuzzFillBuffer(buffer, data, size));
    int ok = PrncExUW_Deserialize(buffer);
    if (!ok) FuzzCheck(PrncExUW_ItemCount(0) == 0 && PrncExUW_ItemCount(1) == 0);
    checkList();
    // A snapshot of what was read restores to the same state.
    Pairs pairs = tablePairs();
    int nVisible = PrncExUW_ItemCount(1);
    FuzzCheck(PrncExUW_Backup() == 1);
    PrncExUW_RemoveAll(1);
    FuzzCheck(PrncExUW_Restore() == 1);
    FuzzCheck(tablePairs() == pairs && PrncExUW_ItemCount(1) == nVisible);
    checkList();
    rewriteTexts(data, size);
}

// The bytes as the stream of a well-formed "PrncEx" container.
static void readContainer(const uint8_t *data, size_t size) {
    std::string path = FuzzScratchFile("a.pxn");
    {
        CFSFile file(PRNCEX_DEFAULT_FILE_SIGN);
        FuzzCheck(file.OpenA(path.c_str(), kCFSFileModeCreate) == 0);
        FuzzCheck(file.SetVersion(kPrncExFileVersion) == 1);
        CFSStream *s = nullptr;
        FuzzCheck(file.AppendNewStreamA(&s, PRNCEX_STREAM_NAME, 0) == 0);
        if (size > 0) FuzzCheck(s->WriteBlock(data, (unsigned)size) == 0);
        FuzzCheck(file.CloseStream(s) == 1);
        FuzzCheck(file.Close() == 1);
    }
    std::vector<unsigned short> widePath = FuzzWiden(path);
    reset();
    if (!PrncEx_Load(widePath.data(), nullptr, kPrncExFileVersion))
        FuzzCheck(PrncEx_ItemCount() == 0);
    rewriteTexts(data, size);
    reset();
    if (!PrncExUW_Load(widePath.data())) FuzzCheck(PrncExUW_ItemCount(0) == 0);
    checkList();
    int count = -1;
    PrncExUW_Merge(widePath.data());
    checkList();
    PrncEx_Merge(widePath.data(), nullptr, 0, &count);
    FuzzCheck(count >= 0);
    rewriteTexts(data, size);
}

// The bytes as a "pnx" text file, as they are and behind a sound header.
static void readText(const uint8_t *data, size_t size, const char *header) {
    std::string path = FuzzScratchFile("a.pnx");
    FuzzWriteFile(path, header + (size > 0 ? std::string(reinterpret_cast<const char *>(data), size)
                                           : std::string()));
    reset();
    static const unsigned short kKeep[] = {'k', 'e', 'e', 'p', 0};
    FuzzCheck(PrncEx_Add(kKeep, kKeep) == 0);
    Pairs before = tablePairs();
    if (!PrncEx_Import(path.c_str())) FuzzCheck(tablePairs() == before);
    rewriteTexts(data, size);
    reset();
    FuzzCheck(PrncExUW_Add(kKeep, kKeep, 0) == 0);
    PrncExUW_Import(FuzzWiden(path).data());
    checkList();
    rewriteTexts(data, size);
    // What the user list holds exports and imports again.
    std::string out = FuzzScratchFile("b.pnx");
    if (PrncExUW_Export(FuzzWiden(out).data())) {
        int nVisible = PrncExUW_ItemCount(1);
        PrncExUW_RemoveAll(1);
        FuzzCheck(PrncExUW_Import(FuzzWiden(out).data()) == 1);
        FuzzCheck(PrncExUW_ItemCount(1) == nVisible);
        checkList();
    }
}

// The input's UTF-16 fields as entries (word, pronunciation, word, ...),
// every other one the user's; the state they make is written, damaged at a
// few places the input chooses, and read again.
static void readFields(const uint8_t *data, size_t size) {
    reset();
    std::vector<std::vector<unsigned short>> fields = FuzzUnitFieldsOf(data, size);
    for (size_t k = 0; k + 1 < fields.size() && k < 64; k += 2)
        PrncExUW_Add(fields[k].data(), fields[k + 1].data(), (k / 2) % 2);
    checkList();
    rewriteTexts(data, size);
    CFSStreamBuffer out;
    FuzzCheck(PrncExUW_Serialize(out) == 0);
    std::string bytes = FuzzBufferBytes(out);
    for (size_t k = 0; k + 2 < size && k < 12; k += 3) {
        size_t at = (data[k] | data[k + 1] << 8) % bytes.size();
        bytes[at] = (char)data[k + 2];
    }
    if (size % 3 == 1) bytes.resize(bytes.size() - 1 - data[0] % bytes.size());
    readMemory(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

// Largest input read: an exception list far longer than any kept by hand.
static const size_t kMaxInputBytes = 1u << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kMaxInputBytes) return 0;
    readMemory(data, size);
    readContainer(data, size);
    readText(data, size, "");
    readText(data, size, "Vocalimbre!2.0\n");
    readFields(data, size);
    return 0;
}
