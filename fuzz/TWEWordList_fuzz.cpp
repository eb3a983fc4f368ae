// Fuzz target: arbitrary bytes as a word-list file of the topic word
// extractor's command-line mode (Common/TopicWordExtractor.h,
// loadWordList). Every word is non-empty, at most 511 units and without a
// TAB; every frequency lies in 0 to INT_MAX. Written back as
// "word<TAB>frequency" lines in UTF-16, the list loads again unchanged.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/TopicWordExtractor.h"
#include "MapCommon/StringPool.h"
#include "MapCommon/TFIO.h"
#include "fuzz/FuzzSupport.h"

typedef std::vector<unsigned short> Units;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 18)) return 0;
    const std::string path = FuzzScratchFile("words.txt");
    FuzzWriteFile(path, std::string((const char *)data, size));
    JStrIntHashtable words = CTopicWordExtractor::loadWordList(path.c_str());
    FuzzCheck(!words.isNull());
    CStringPool keys = words.keys();
    const int *values = words.elements();
    FuzzCheck(keys.GetItemCount() == words.size());

    const std::string again = FuzzScratchFile("again.txt");
    TFIOHandle *out = TFIO_OpenForWriteA(again.c_str(), kTFIOEncodingUTF16LE);
    FuzzCheck(out != nullptr);
    int nKept = 0;
    for (int i = 0; i < keys.GetItemCount(); ++i) {
        const unsigned short *word = keys.GetStringAt(i);
        const size_t nUnits = FuzzUnitCount(word);
        FuzzCheck(nUnits > 0 && nUnits <= 511);
        bool plain = true;
        for (size_t k = 0; k < nUnits; ++k) {
            FuzzCheck(word[k] != '\t');
            if (word[k] == 0xFEFF || (word[k] >= 0xD800 && word[k] <= 0xDFFF)) plain = false;
        }
        FuzzCheck(values != nullptr && values[i] >= 0 && values[i] <= INT_MAX);
        FuzzCheck(words.get(word).toInt() == values[i]);
        if (!plain) continue;
        Units line(word, word + nUnits);
        line.push_back('\t');
        for (char c : std::to_string(values[i])) line.push_back((unsigned char)c);
        line.push_back(0);
        FuzzCheck(TFIO_WriteLine(out, line.data()));
        ++nKept;
    }
    FuzzCheck(TFIO_Close(&out));
    JStrIntHashtable reloaded = CTopicWordExtractor::loadWordList(again.c_str());
    FuzzCheck(reloaded.size() == nKept);
    for (int i = 0; i < reloaded.size(); ++i) {
        const unsigned short *word = reloaded.keys().GetStringAt(i);
        FuzzCheck(words.get(word).toInt() == reloaded.elements()[i]);
    }
    return 0;
}
