// Fuzz target: arbitrary bytes as one sample of the tagged corpus
// (tools/TaggedCorpus.h) and its case counts (tools/CorpusCase.h). The
// first four bytes are also tried as a sample name. The input is read as
// lines in memory and, when it begins with an even byte, written as the
// training sample "ca01" of a scratch folder beside the held-out sample
// "ca05" and read from there: only the training sample is read. Every line
// handed over is terminated and fits the line limit; its tokens lie inside
// it, in order, without white space, split at the last '/'; and the case
// counts of the lines are those the module states: a word counts when it
// is neither the line's first token nor after an opening token, its tag
// does not end in "-hl" and it has 1 to 64 units.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "MapCommon/UCS2Map.h"
#include "fuzz/FuzzSupport.h"
#include "tools/CorpusCase.h"
#include "tools/TaggedCorpus.h"

typedef std::vector<unsigned short> Units;

static bool isSpace(unsigned short u) {
    // As the corpus reader splits tokens.
    return u == ' ' || u == '\t' || UCS2Map_IsWhiteSpace(u);
}

static bool equalsAscii(const Units &units, const char *ascii) {
    return units == Units(ascii, ascii + std::char_traits<char>::length(ascii));
}

struct Expected {
    std::map<Units, unsigned long long> counts;
    unsigned long long nCounted = 0;
    unsigned long long nTokens = 0;
    unsigned long long nLines = 0;
};

// Expected counts and the module's counts of the same lines.
struct Reading {
    Expected expected;
    CorpusCase *counts = CorpusCase_Create();
    Reading() { FuzzCheck(counts != nullptr); }
    ~Reading() {
        CorpusCase_Dispose(&counts);
        FuzzCheck(counts == nullptr);
    }
};

static int onLine(void *context, const unsigned short *line) {
    Expected &e = *static_cast<Expected *>(context);
    ++e.nLines;
    size_t nUnits = 0;
    while (line[nUnits] != 0) ++nUnits;
    FuzzCheck(nUnits < kTaggedCorpusMaxLineUnits);
    const unsigned short *pos = line;
    bool initial = true;
    TaggedCorpusToken token;
    while (TaggedCorpus_NextToken(&pos, &token)) {
        ++e.nTokens;
        const unsigned short *end = pos;
        FuzzCheck(end > line && end <= line + nUnits);
        FuzzCheck(token.word >= line && token.word + token.nWordUnits <= end);
        FuzzCheck(token.tag >= token.word && token.tag + token.nTagUnits == end);
        FuzzCheck(*end == 0 || isSpace(*end));
        for (const unsigned short *p = token.word; p < end; ++p) FuzzCheck(!isSpace(*p));
        if (token.nTagUnits > 0 || token.tag == token.word + token.nWordUnits + 1) {
            // Split at the last '/': none in the tag.
            FuzzCheck(token.word[token.nWordUnits] == '/');
            for (size_t k = 0; k < token.nTagUnits; ++k) FuzzCheck(token.tag[k] != '/');
        } else {
            for (size_t k = 0; k < token.nWordUnits; ++k) FuzzCheck(token.word[k] != '/');
        }
        const Units word(token.word, token.word + token.nWordUnits);
        const Units tag(token.tag, token.tag + token.nTagUnits);
        const bool headline =
            tag.size() >= 3 && equalsAscii(Units(tag.end() - 3, tag.end()), "-hl");
        if (!initial && !headline && !word.empty() && word.size() <= kCorpusCaseMaxWordUnits) {
            ++e.counts[word];
            ++e.nCounted;
        }
        initial = false;
        for (const char *opener : {"``", "(", ".", "?", "!", ":"})
            initial = initial || equalsAscii(word, opener);
    }
    FuzzCheck(*pos == 0 && pos == line + nUnits);
    return 1;
}

static void checkSampleName(const uint8_t *data, size_t size) {
    char name[5] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < 4 && i < size; ++i) name[i] = (char)data[i];
    const bool training = size >= 4 && name[0] == 'c' && name[1] >= 'a' && name[1] <= 'r' &&
                          name[2] >= '0' && name[2] <= '9' && name[3] >= '0' && name[3] <= '9' &&
                          ((name[2] - '0') * 10 + (name[3] - '0')) % 5 != 0;
    FuzzCheck(TaggedCorpus_IsTrainingSample(name) == (training ? 1 : 0));
}

// The counts made must be those expected.
static void checkCounts(const Expected &expected, const CorpusCase *h) {
    FuzzCheck(CorpusCase_TokenCount(h) == expected.nCounted);
    for (const auto &entry : expected.counts) {
        Units word = entry.first;
        word.push_back(0);
        FuzzCheck(CorpusCase_Count(h, word.data()) == entry.second);
    }
}

static int countLine(void *context, const unsigned short *line) {
    Reading &r = *static_cast<Reading *>(context);
    onLine(&r.expected, line);
    FuzzCheck(CorpusCase_AddLine(r.counts, line) == 1);
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20)) return 0;
    checkSampleName(data, size);

    // The lines in memory, one unit per byte, split at LF.
    Reading inMemory;
    Units line;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n' || data[i] == 0) {
            line.push_back(0);
            countLine(&inMemory, line.data());
            line.clear();
        } else if (line.size() + 1 < kTaggedCorpusMaxLineUnits) {
            line.push_back(data[i]);
        }
    }
    checkCounts(inMemory.expected, inMemory.counts);

    // Reading a folder tries every training sample name, which is slow: only
    // for inputs that begin with an even byte.
    if (size > 0 && (data[0] & 1) != 0) return 0;
    const std::string sample = FuzzScratchFile("ca01");
    const std::string heldOut = FuzzScratchFile("ca05");
    FuzzWriteFile(sample, std::string((const char *)data, size));
    FuzzWriteFile(heldOut, "held/nn out/nn\n");
    const std::string folder = sample.substr(0, sample.size() - 5);
    Reading fromFile;
    int nFiles = -1;
    FuzzCheck(TaggedCorpus_ReadTrainingLines(folder.c_str(), countLine, &fromFile, &nFiles) == 1);
    FuzzCheck(nFiles == 1);
    FuzzCheck(fromFile.expected.nLines <= size + 1 && fromFile.expected.nTokens <= size);
    checkCounts(fromFile.expected, fromFile.counts);
    static const unsigned short kHeld[] = {'h', 'e', 'l', 'd', 0};
    if (fromFile.expected.counts.count(Units(kHeld, kHeld + 4)) == 0)
        FuzzCheck(CorpusCase_Count(fromFile.counts, kHeld) == 0);
    return 0;
}
