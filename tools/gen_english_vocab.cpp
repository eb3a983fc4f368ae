// gen_english_vocab: writes the US English main dictionary and its template
// vocabulary (EngVocab.h) from the subtitle word list and the tagged corpus.
//
//   gen_english_vocab --words WORDLIST.json [--corpus CORPUS_FOLDER]
//                     --out OUT_FOLDER [--start-words N]
//
// WORDLIST.json is the word list of the subtitle word frequencies (the
// package's index.json); CORPUS_FOLDER holds the tagged corpus samples used
// as case evidence (without it, words keep the case the list gives);
// OUT_FOLDER must exist. Ends with one line of figures on standard output;
// a failure is one line on standard error and exit status 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/EngVocab.h"

static int usage() {
    std::fprintf(stderr,
                 "usage: gen_english_vocab --words WORDLIST.json [--corpus CORPUS_FOLDER] "
                 "--out OUT_FOLDER [--start-words N]\n");
    return 2;
}

int main(int argc, char **argv) {
    EngVocabOptions options = {nullptr, nullptr, nullptr, kEngVocabStartWords};
    for (int k = 1; k < argc; ++k) {
        const char *value = k + 1 < argc ? argv[k + 1] : nullptr;
        if (value == nullptr) return usage();
        if (std::strcmp(argv[k], "--words") == 0) {
            options.wordListPath = value;
        } else if (std::strcmp(argv[k], "--corpus") == 0) {
            options.corpusFolder = value;
        } else if (std::strcmp(argv[k], "--out") == 0) {
            options.outFolder = value;
        } else if (std::strcmp(argv[k], "--start-words") == 0) {
            char *end = nullptr;
            long n = std::strtol(value, &end, 10);
            if (end == value || *end != '\0' || n < 0 || n > 10000000) return usage();
            options.nStartWords = static_cast<int>(n);
        } else {
            return usage();
        }
        ++k;
    }
    if (options.wordListPath == nullptr || options.outFolder == nullptr) return usage();

    auto start = std::chrono::steady_clock::now();
    EngVocabFigures f = {};
    std::string message;
    int rc = EngVocab_Generate(options, &f, &message);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != 0) {
        std::fprintf(stderr, "gen_english_vocab: %s\n", message.c_str());
        return 1;
    }
    std::printf(
        "gen_english_vocab: %d words read, %d kept (dropped: %d clitics, %d too long, %d not "
        "words, %d count 0; %d contractions made whole, %d lower-cased from %d corpus samples, "
        "%d merged, %d added from the corpus alone), %d filler words, %d in the starting "
        "vocabulary; %d phrases; %.2f s\n",
        f.nRead, f.nKept, f.nClitics, f.nTooLong, f.nNotWords, f.nZeroCount, f.nContractions,
        f.nRecased, f.nCorpusFiles, f.nMerged, f.nCorpusOnly, f.nFiller, f.nStartWords, f.nPhrases,
        seconds);
    return 0;
}
