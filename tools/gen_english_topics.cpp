// gen_english_topics: writes the English topic database (MRVDB.dix, .dtb,
// .kix, .ktb) and the stop-word list SW.str into the language folder
// "en_std" (EngTopics.h) from WordNet and the Brown training samples.
//
//   gen_english_topics --wordnet WORDNET_FOLDER --corpus BROWN_FOLDER
//                      --allow extract_allow.str --out OUT_FOLDER [--without RULES]
//
// --without leaves out rules of EngTopics.h (the sum of their values), to
// measure what each brings; the data is built with all of them.
//
// Ends with one line of figures on standard output; a failure is one line
// on standard error and exit status 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/EngTopics.h"

static int usage() {
    std::fprintf(stderr,
                 "usage: gen_english_topics --wordnet WORDNET_FOLDER --corpus BROWN_FOLDER "
                 "--allow extract_allow.str --out OUT_FOLDER\n");
    return 2;
}

int main(int argc, char **argv) {
    EngTopicsOptions options;
    for (int k = 1; k < argc; k += 2) {
        if (k + 1 >= argc) return usage();
        const char *value = argv[k + 1];
        if (std::strcmp(argv[k], "--wordnet") == 0) {
            options.wordnetFolder = value;
        } else if (std::strcmp(argv[k], "--corpus") == 0) {
            options.corpusFolder = value;
        } else if (std::strcmp(argv[k], "--allow") == 0) {
            options.allowPath = value;
        } else if (std::strcmp(argv[k], "--without") == 0) {
            // For measuring what a rule brings: --without 1, 2 or 4, or a sum.
            options.rules &= ~(unsigned)std::strtoul(value, nullptr, 10);
        } else if (std::strcmp(argv[k], "--out") == 0) {
            options.outFolder = value;
        } else {
            return usage();
        }
    }
    if (options.wordnetFolder.empty() || options.corpusFolder.empty() ||
        options.allowPath.empty() || options.outFolder.empty())
        return usage();
    EngTopicsFigures f = {};
    std::string message;
    if (EngTopics_Generate(options, &f, &message) != 0) {
        std::fprintf(stderr, "gen_english_topics: %s\n", message.c_str());
        return 1;
    }
    std::printf(
        "gen_english_topics: %d synsets, %d documents, %d keywords, %ld items, %d stop words "
        "(%d filler, %d generic) from %ld Brown words\n",
        f.nSynsets, f.nDocs, f.nKeywords, f.nItems, f.nStopWords, f.nFiller, f.nGeneric,
        f.nBrownWords);
    return 0;
}
