// Fuzz target: arbitrary bytes as the stored forms of a string-pair table:
// a STRING_TRANSLATE stream in a memory block, the same bytes as the
// stream of a well-formed "StrTrans" container file, the bytes after the
// "StrTrans" signature as a whole container file, and a comma-separated
// text file; the stream of the table imported from that text is also read
// after a few byte edits the input chooses. After every read the table must
// hold together: a failed read
// leaves it empty; every pair has a source and a destination inside the
// table; every lookup of a stored source finds its own pair; a table read
// writes and reads back unchanged; and changes on it keep that true.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Trans.h"
#include "fuzz/FuzzSupport.h"

static bool sameUnits(const unsigned short *a, const unsigned short *b) {
    size_t n = FuzzUnitCount(a);
    return n == FuzzUnitCount(b) && memcmp(a, b, n * sizeof(unsigned short)) == 0;
}

typedef std::vector<std::pair<std::u16string, std::u16string>> Pairs;

static Pairs pairsOf(_StrTrans *h) {
    Pairs pairs;
    for (int i = 0; i < Trans_ItemCount(h); ++i) {
        const unsigned short *s = Trans_GetSrcStrAt(h, i);
        const unsigned short *d = Trans_GetDestStrAt(h, i);
        pairs.emplace_back(std::u16string(s, s + FuzzUnitCount(s)),
                           std::u16string(d, d + FuzzUnitCount(d)));
    }
    return pairs;
}

// Every pair has both strings, and every lookup by a stored source or
// destination stays on the table's own pairs.
static void checkTable(_StrTrans *h) {
    int n = Trans_ItemCount(h);
    FuzzCheck(n >= 0);
    for (int i = 0; i < n; ++i) {
        const unsigned short *source = Trans_GetSrcStrAt(h, i);
        const unsigned short *destination = Trans_GetDestStrAt(h, i);
        FuzzCheck(source != nullptr && source[0] != 0 && destination != nullptr);
        FuzzCheck(Trans_FindSrcStrIndex(h, source, 1, 1) == i);
        FuzzCheck(Trans_GetDestStrForSrcStr(h, source, 1) == destination);
        int exact = 0, lower = 0, found = 0;
        FuzzCheck(Trans_FindIndexBestCase(h, source, &exact, &lower) == i && exact == 1);
        FuzzCheck(Trans_FindSrcIndexForScroll(h, source, &found) == i && found == 1);
        int first = Trans_FindSrcStrIndex(h, source, 0, 0);
        FuzzCheck(first >= 0 && first <= i);
        int next = Trans_FindNextSrcStrIndex(h, source, i, 0, 1);
        FuzzCheck(next == -1 || (next == i + 1 && next < n));
        int byDestination = Trans_FindIndexByDestStrSlow(h, destination, 1);
        FuzzCheck(byDestination >= 0 && byDestination <= i);
        FuzzCheck(sameUnits(Trans_GetDestStrAt(h, byDestination), destination));
        FuzzCheck(Trans_IsFlagSetAt(h, i) == 0 || Trans_IsFlagSetAt(h, i) == 1);
    }
    FuzzCheck(Trans_GetSrcStrAt(h, n) == nullptr && Trans_GetDestStrAt(h, n) == nullptr);
    FuzzCheck(Trans_GetSrcStrAt(h, -1) == nullptr && Trans_GetDestStrAt(h, -1) == nullptr);
}

// Writes the table and reads it back: the same pairs, the same bytes.
static void checkRoundTrip(_StrTrans *h) {
    CFSStreamBuffer out;
    FuzzCheck(Trans_Serialize(out, h) == 0);
    std::string bytes = FuzzBufferBytes(out);
    CFSStreamBuffer in;
    FuzzCheck(FuzzFillBuffer(in, bytes.data(), bytes.size()));
    _StrTrans *back = Trans_CreateNewStrTransHandle();
    FuzzCheck(back != nullptr);
    FuzzCheck(Trans_Deserialize(in, back) == 1);
    FuzzCheck(pairsOf(back) == pairsOf(h));
    CFSStreamBuffer again;
    FuzzCheck(Trans_Serialize(again, back) == 0);
    FuzzCheck(again.GetLength() == bytes.size() &&
              memcmp(again.GetBufferPtr(), bytes.data(), bytes.size()) == 0);
    Trans_DisposeStrTransHandle(&back);
}

// A few changes on what was read keep the table whole.
static void change(_StrTrans *h, uint8_t choice) {
    static const unsigned short kNew[] = {'n', 'e', 'w', 0};
    int n = Trans_ItemCount(h);
    if (n > 0) {
        int i = choice % n;
        const unsigned short *destination = Trans_GetDestStrAt(h, i);
        // Sources and destinations of the table itself as arguments.
        FuzzCheck(Trans_Add(h, destination[0] != 0 ? destination : kNew, Trans_GetSrcStrAt(h, i),
                            1) >= 0);
        checkTable(h);
        n = Trans_ItemCount(h);
        i = (choice / 3) % n;
        int j = (choice / 7) % n;
        int newIndex = -1;
        destination = Trans_GetDestStrAt(h, j);
        int rc = Trans_ReplaceAt(h, i, destination[0] != 0 ? destination : kNew,
                                 (choice & 1) ? Trans_GetSrcStrAt(h, j) : nullptr, &newIndex);
        FuzzCheck(rc == 0 || (newIndex >= 0 && newIndex < Trans_ItemCount(h)));
        checkTable(h);
        Trans_SetFlagAt(h, (choice / 5) % Trans_ItemCount(h), 1);
        Trans_SetFlagAt(h, 0, 1);
        FuzzCheck(Trans_RmvAllWithFlag(h) == 1);
        checkTable(h);
        if (Trans_ItemCount(h) > 0) FuzzCheck(Trans_SetDestStrAt(h, 0, kNew) == 1);
    }
    static const unsigned short kKey[] = {'K', 'e', 'y', 0};
    FuzzCheck(Trans_Add(h, kKey, kKey, 1) >= 0);
    FuzzCheck(Trans_Defrag(h) == 1);
    FuzzCheck(Trans_FreeUnusedSpaces(h) == 1);
    checkTable(h);
    checkRoundTrip(h);
    _StrTrans *copy = Trans_Copy(h);
    FuzzCheck(copy != nullptr && pairsOf(copy) == pairsOf(h));
    Trans_DisposeStrTransHandle(&copy);
}

// Reads data as a STRING_TRANSLATE stream in a memory block.
static void readMemory(const std::string &data, uint8_t choice) {
    _StrTrans *h = Trans_CreateNewStrTransHandle();
    FuzzCheck(h != nullptr);
    CFSStreamBuffer buffer;
    FuzzCheck(FuzzFillBuffer(buffer, data.data(), data.size()));
    int ok = Trans_Deserialize(buffer, h);
    FuzzCheck(ok == 0 || ok == 1);
    if (!ok) FuzzCheck(Trans_ItemCount(h) == 0);
    checkTable(h);
    if (ok) checkRoundTrip(h);
    change(h, choice);
    Trans_DisposeStrTransHandle(&h);
}

// Reads the stream of a sound table after a few byte edits taken from the
// input (position, value pairs) and a cut: the read fails and leaves the
// table empty, or gives a whole table.
static void readDamaged(_StrTrans *sound, const std::string &data) {
    CFSStreamBuffer out;
    FuzzCheck(Trans_Serialize(out, sound) == 0);
    std::string bytes = FuzzBufferBytes(out);
    size_t nEdits = data.size() / 3 < 4 ? data.size() / 3 : 4;
    for (size_t k = 0; k < nEdits; ++k) {
        size_t at =
            ((unsigned char)data[3 * k] | (unsigned char)data[3 * k + 1] << 8) % bytes.size();
        bytes[at] = data[3 * k + 2];
    }
    if (data.size() % 5 == 1)
        bytes.resize(bytes.size() - 1 - (unsigned char)data[0] % bytes.size());
    readMemory(bytes, 0);
}

// Reads data as the stream of a well-formed container, and the bytes after
// the signature as a whole container file.
static void readFiles(const std::string &data) {
    std::string path = FuzzScratchFile("table.str");
    {
        CFSFile file(TRANS_DEFAULT_FILE_SIGN);
        FuzzCheck(file.OpenA(path.c_str(), kCFSFileModeCreate) == 0);
        CFSStream *s = nullptr;
        FuzzCheck(file.AppendNewStreamA(&s, TRANS_DEFAULT_STREAM_NAME, 0) == 0);
        if (!data.empty()) FuzzCheck(s->WriteBlock(data.data(), (unsigned)data.size()) == 0);
        FuzzCheck(file.CloseStream(s) == 1);
        FuzzCheck(file.Close() == 1);
    }
    std::string raw = FuzzScratchFile("raw.str");
    FuzzWriteFile(raw, TRANS_DEFAULT_FILE_SIGN + data);
    for (const std::string &p : {path, raw}) {
        _StrTrans *h = nullptr;
        int rc = Trans_Load(FuzzWiden(p).data(), nullptr, 0, &h);
        FuzzCheck((rc == 0) == (h != nullptr));
        if (h != nullptr) {
            checkTable(h);
            checkRoundTrip(h);
        }
        Trans_DisposeStrTransHandle(&h);
    }
}

// Reads data as a comma-separated text file, changes the table, writes it
// and reads it again; the table's stream is then read damaged.
static void readText(const std::string &data, uint8_t choice) {
    std::string path = FuzzScratchFile("map.csv");
    std::string out = FuzzScratchFile("out.csv");
    FuzzWriteFile(path, data);
    _StrTrans *h = Trans_CreateNewStrTransHandle();
    FuzzCheck(h != nullptr);
    Trans_ImportFromTextFileW(h, FuzzWiden(path).data());
    checkTable(h);
    checkRoundTrip(h);
    readDamaged(h, data);
    change(h, choice);
    FuzzCheck(Trans_ExportToTextFileW(h, FuzzWiden(out).data(), 1) == 1);
    Trans_ImportFromTextFileW(h, FuzzWiden(out).data());
    checkTable(h);
    Trans_DisposeStrTransHandle(&h);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::string bytes =
        size > 0 ? std::string(reinterpret_cast<const char *>(data), size) : std::string();
    uint8_t choice = size > 0 ? data[size - 1] : 0;
    readMemory(bytes, choice);
    readFiles(bytes);
    readText(bytes, choice);
    return 0;
}
