// Fuzz target: arbitrary bytes as a word-map file of the topic word
// extractor (Common/TopicWordExtractor.h, loadWordMappingCSV).
// Every key and value stays within a line's 511 units, keys are not empty,
// and the map equals the pairs read line by line (the second field the
// key, a later line replacing an earlier one). Written back as
// "value,key" lines (quoted where needed) in UTF-16, the pairs load again
// unchanged.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Common/TopicWordExtractor.h"
#include "MapCommon/TFIO.h"
#include "MapCommon/UCS2Fields.h"
#include "fuzz/FuzzSupport.h"

typedef std::vector<unsigned short> Units;

static Units unitsOf(const unsigned short *p) { return Units(p, p + FuzzUnitCount(p)); }

// The pairs of the file as lines and fields give them.
static std::map<Units, Units> pairsOf(const std::string &path) {
    std::map<Units, Units> pairs;
    TFIOHandle *file = TFIO_OpenForReadA(path.c_str(), nullptr);
    if (file == nullptr) return pairs;
    unsigned short line[512];
    unsigned short *fields[16];
    int end = 0;
    while (TFIO_ReadLine(file, line, 512, nullptr, &end) && !end) {
        int n = 0;
        UCS2_SplitLine(line, ',', fields, 16, &n);
        if (n < 2 || fields[1][0] == 0) continue;
        pairs[unitsOf(fields[1])] = unitsOf(fields[0]);
    }
    TFIO_Close(&file);
    return pairs;
}

static void checkMap(const JStrStrHashtable &map, const std::map<Units, Units> &pairs) {
    FuzzCheck(!map.isNull());
    FuzzCheck(map.size() == (int)pairs.size());
    for (const auto &pair : pairs) {
        FuzzCheck(!pair.first.empty() && pair.first.size() <= 511 && pair.second.size() <= 511);
        Units key = pair.first;
        key.push_back(0);
        JString value = map.get(key.data());
        FuzzCheck(!value.isNull() && unitsOf(value) == pair.second);
    }
}

// A unit the text layer may not carry through unchanged as a whole line.
static bool plain(const Units &text) {
    for (unsigned short u : text)
        if (u == 0 || u == 0xFEFF || (u >= 0xD800 && u <= 0xDFFF)) return false;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 18)) return 0;
    const std::string path = FuzzScratchFile("spell.csv");
    FuzzWriteFile(path, std::string((const char *)data, size));
    const std::map<Units, Units> pairs = pairsOf(path);
    JStrStrHashtable map = CTopicWordExtractor::loadWordMappingCSV(path.c_str());
    checkMap(map, pairs);

    const std::string again = FuzzScratchFile("again.csv");
    TFIOHandle *out = TFIO_OpenForWriteA(again.c_str(), kTFIOEncodingUTF16LE);
    FuzzCheck(out != nullptr);
    std::map<Units, Units> kept;
    for (const auto &pair : pairs) {
        Units value = pair.second, key = pair.first;
        if (!plain(key) || !plain(value)) continue;
        value.push_back(0);
        key.push_back(0);
        const unsigned short *fields[2] = {value.data(), key.data()};
        unsigned short line[512];
        if (!UCS2_AssembleLine(fields, 2, ',', line, 512, nullptr)) continue;
        FuzzCheck(TFIO_WriteLine(out, line));
        kept.insert(pair);
    }
    FuzzCheck(TFIO_Close(&out));
    JStrStrHashtable reloaded = CTopicWordExtractor::loadWordMappingCSV(again.c_str());
    checkMap(reloaded, kept);
    return 0;
}
