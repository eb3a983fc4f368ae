// gen_english_spelling: writes the English phonetic spelling data
// "Spelling.pws" (EngSpelling.h) from the CMU pronouncing dictionary and
// the main dictionary.
//
//   gen_english_spelling --pronunciations cmudict-0.4.out
//                        --dict USEnglish.dct --out en_std/Spelling.pws
//
// Ends with one line of figures on standard output; a failure is one line
// on standard error and exit status 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/EngSpelling.h"

static int usage() {
    std::fprintf(stderr,
                 "usage: gen_english_spelling --pronunciations LEXICON --dict USEnglish.dct "
                 "--out Spelling.pws\n");
    return 2;
}

int main(int argc, char **argv) {
    EngSpellingOptions options;
    for (int k = 1; k < argc; k += 2) {
        if (k + 1 >= argc) return usage();
        const char *value = argv[k + 1];
        if (std::strcmp(argv[k], "--pronunciations") == 0) {
            options.pronunciationsPath = value;
        } else if (std::strcmp(argv[k], "--dict") == 0) {
            options.dictPath = value;
        } else if (std::strcmp(argv[k], "--out") == 0) {
            options.outPath = value;
        } else {
            return usage();
        }
    }
    if (options.pronunciationsPath.empty() || options.dictPath.empty() || options.outPath.empty())
        return usage();
    EngSpellingFigures figures;
    std::string message;
    if (EngSpelling_Build(options, &figures, &message) != 0) {
        std::fprintf(stderr, "gen_english_spelling: %s\n", message.c_str());
        return 1;
    }
    std::printf(
        "gen_english_spelling: %d of %d dictionary words with a pronunciation, %d "
        "pronunciations, %d left out\n",
        figures.nWords, figures.nDictWords, figures.nPronunciations, figures.nSkipped);
    return 0;
}
