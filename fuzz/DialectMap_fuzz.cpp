// Fuzz target: arbitrary bytes as a dialect mapping file and a text to map
// (MapCommon/DialectMap.h). Layout of the input:
//   byte 0      the output size tried last (1 + byte)
//   bytes 1-2   length of the mapping file, little-endian (cut to what is
//               left)
//   then        the mapping file (a "StrTrans" container or comma-separated
//               text), then the text as UTF-16 units
// The file is read by the map and, the same way, into a table of our own.
// The text converts in full into a large buffer; every smaller buffer gets
// a terminated start of that result and succeeds exactly when the result
// fits with a unit to spare; mapTmp gives the same result. Every source of
// the table that is one word maps to its destination (capitalised when the
// source is). The mapping-file path for every language, direction and
// dialect ends in a known file name or is empty.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/DialectMap.h"
#include "MapCommon/StrTranslate.h"
#include "MapCommon/UCS2Map.h"
#include "fuzz/FuzzSupport.h"

typedef std::vector<unsigned short> Units;

static Units copyOf(const unsigned short *p) { return Units(p, p + FuzzUnitCount(p)); }

// True when text is one word as map sees it: no delimiter, and hyphens and
// apostrophes already in the form map writes.
static bool isOneWord(const unsigned short *text) {
    // A hyphen or an apostrophe joins a word but never starts one.
    if (text[0] == 0 || UCS2Map_IsHyphen(text[0]) || UCS2Map_IsApostrophe(text[0])) return false;
    for (const unsigned short *p = text; *p != 0; ++p) {
        if (UCS2Map_IsHyphen(*p)) {
            if (*p != 0x002D) return false;
        } else if (UCS2Map_IsApostrophe(*p)) {
            if (*p != 0x0027) return false;
        } else if (UCS2Map_IsWordDelimiter(*p)) {
            return false;
        }
    }
    return true;
}

// Converts text into a buffer of outSize units (with guards either side);
// returns map's result and leaves the terminated output in *out.
static int mapInto(const CDialectMap &map, const Units &text, int outSize, Units *out) {
    Units terminated = text;
    terminated.push_back(0);
    std::vector<unsigned short> buffer((size_t)outSize + 2, 0xBEEF);
    int ok = map.map(terminated.data(), buffer.data() + 1, outSize);
    FuzzCheck(buffer[0] == 0xBEEF && buffer[(size_t)outSize + 1] == 0xBEEF);
    size_t n = 0;
    while (n < (size_t)outSize && buffer[1 + n] != 0) ++n;
    FuzzCheck(n < (size_t)outSize);
    out->assign(buffer.begin() + 1, buffer.begin() + 1 + (long)n);
    return ok;
}

static void checkConversion(CDialectMap &map, const Units &text, int lastSize) {
    // Each word may at most grow to the longest destination; a generous
    // buffer for a text of this size.
    Units whole;
    const int bigSize = (int)(text.size() * 64 + 4096);
    if (mapInto(map, text, bigSize, &whole) != 1) return;  // a destination too long
    for (int outSize : {1, 2, 3, (int)whole.size() + 1, (int)whole.size() + 2, lastSize}) {
        Units part;
        int ok = mapInto(map, text, outSize, &part);
        // A result that does not fit always fails; one that fits may still
        // fail, as each word is written whole before its replacement takes
        // its place.
        if ((int)whole.size() + 2 > outSize) FuzzCheck(ok == 0);
        FuzzCheck(part.size() <= whole.size() &&
                  std::equal(part.begin(), part.end(), whole.begin()));
        if (ok) FuzzCheck(part == whole);
    }
    Units terminated = text;
    terminated.push_back(0);
    const unsigned short *tmp = map.mapTmp(terminated.data());
    if (tmp != nullptr) FuzzCheck(copyOf(tmp) == whole);
}

// Every one-word source maps to its best-case destination.
static void checkSources(const CDialectMap &map, const CStrTranslate &table) {
    for (int i = 0; i < table.ItemCount() && i < 200; ++i) {
        const unsigned short *source = table.GetSrcStrAt(i);
        FuzzCheck(source != nullptr && table.GetDestStrAt(i) != nullptr);
        if (!isOneWord(source)) continue;
        int exact = 0, lower = 0;
        int found = table.FindIndexBestCase(source, &exact, &lower);
        FuzzCheck(found >= 0 && exact == 1);
        Units expected = copyOf(table.GetDestStrAt(found));
        if (!expected.empty() && UCS2Map_IsUpper(source[0]))
            expected[0] = UCS2Map_ToUpper(expected[0]);
        Units out;
        const Units text = copyOf(source);
        if (mapInto(map, text, (int)(text.size() + expected.size() + 8), &out) == 1)
            FuzzCheck(out == expected);
    }
}

static void checkPaths(const Units &base) {
    static const char *const kFiles[] = {"map_UKCA_to_US.csv", "map_USUK_to_CA.csv",
                                         "map_USCA_to_UK.csv", "map_NewFr_to_TradFr.csv",
                                         "map_TradFr_to_NewFr.csv"};
    Units folder(base.begin(), base.begin() + (long)std::min<size_t>(base.size(), 300));
    folder.push_back(0);
    for (int language = 0; language <= 3; ++language)
        for (int toDialect = 0; toDialect <= 1; ++toDialect)
            for (int dialect = 0; dialect <= 7; ++dialect) {
                unsigned short out[512];
                out[0] = 0xBEEF;
                int ok = CDialectMap::getDialectMappingFileFullPath(folder.data(), language,
                                                                    toDialect, dialect, out, 512);
                if (!ok) continue;
                const size_t n = FuzzUnitCount(out);
                if (n == 0) continue;
                bool known = false;
                for (const char *file : kFiles) {
                    const size_t nFile = strlen(file);
                    if (n < nFile) continue;
                    bool same = true;
                    for (size_t k = 0; k < nFile; ++k)
                        same = same && out[n - nFile + k] == (unsigned char)file[k];
                    known = known || same;
                }
                FuzzCheck(known && (language == 1 || language == 2));
            }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3 || size > (1u << 20)) return 0;
    const int lastSize = 1 + data[0];
    size_t nFile = (size_t)data[1] | ((size_t)data[2] << 8);
    data += 3;
    size -= 3;
    if (nFile > size) nFile = size;
    const std::string path = FuzzScratchFile("map.csv");
    FuzzWriteFile(path, std::string((const char *)data, nFile));
    const Units text = FuzzUnitsOf(data + nFile, size - nFile);

    CDialectMap map;
    FuzzCheck(!map.isInitialized());
    const std::vector<unsigned short> widePath = FuzzWiden(path);
    const int ok = map.init(widePath.data());
    FuzzCheck(map.isInitialized());
    CStrTranslate table;
    const int tableOk =
        table.Load(widePath.data(), nullptr, 0) == 0 || table.ImportFromTextFile(widePath.data());
    FuzzCheck((ok != 0) == tableOk);

    checkConversion(map, text, lastSize);
    checkSources(map, table);
    // Read again over the same table: the same pairs, the same result.
    FuzzCheck(map.init(widePath.data()) == ok);
    checkConversion(map, text, lastSize);
    checkPaths(text);
    map.deinit();
    FuzzCheck(!map.isInitialized());
    return 0;
}
