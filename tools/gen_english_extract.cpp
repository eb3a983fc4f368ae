// gen_english_extract: writes the English language folder "en_std" (word
// maps, dialect maps, allowed-word list, command-line word lists;
// EngExtract.h) from spelling pairs, the main dictionary and WordNet.
//
//   gen_english_extract [--uk-us PAIRS.csv]... [--us-uk PAIRS.csv]...
//                       --dict USEnglish.dct [--wordnet WORDNET_FOLDER]
//                       --out OUT_FOLDER
//
// PAIRS.csv: two-field lines, UK then US spelling (--uk-us) or US then UK
// (--us-uk); WORDNET_FOLDER holds WordNet's index.* files; OUT_FOLDER must
// exist. Ends with one line of figures on standard output; a failure is one
// line on standard error and exit status 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/EngExtract.h"

static int usage() {
    std::fprintf(stderr,
                 "usage: gen_english_extract [--uk-us PAIRS.csv]... [--us-uk PAIRS.csv]... "
                 "--dict USEnglish.dct [--wordnet WORDNET_FOLDER] --out OUT_FOLDER\n");
    return 2;
}

int main(int argc, char **argv) {
    EngExtractOptions options;
    for (int k = 1; k < argc; k += 2) {
        if (k + 1 >= argc) return usage();
        const char *value = argv[k + 1];
        if (std::strcmp(argv[k], "--uk-us") == 0) {
            options.ukUsPairFiles.push_back(value);
        } else if (std::strcmp(argv[k], "--us-uk") == 0) {
            options.usUkPairFiles.push_back(value);
        } else if (std::strcmp(argv[k], "--dict") == 0) {
            options.dictPath = value;
        } else if (std::strcmp(argv[k], "--wordnet") == 0) {
            options.wordnetFolder = value;
        } else if (std::strcmp(argv[k], "--out") == 0) {
            options.outFolder = value;
        } else {
            return usage();
        }
    }
    if (options.dictPath.empty() || options.outFolder.empty()) return usage();
    EngExtractFigures f = {};
    std::string message;
    if (EngExtract_Generate(options, &f, &message) != 0) {
        std::fprintf(stderr, "gen_english_extract: %s\n", message.c_str());
        return 1;
    }
    std::printf(
        "gen_english_extract: %d spelling pairs (%d Canadian as US), word maps %d/%d/%d "
        "lines (ca/us/uk), %d allowed words, %d words per word list, %d WordNet lemmas\n",
        f.nPairs, f.nCanadianAsUS, f.nMapLines[0], f.nMapLines[1], f.nMapLines[2], f.nAllowed,
        f.nListWords, f.nWordnetLemmas);
    return 0;
}
