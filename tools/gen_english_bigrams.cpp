// gen_english_bigrams: writes the main bigram file of the US English main
// dictionary and its index file (EngBigrams.h) from the training samples of
// the tagged corpus.
//
//   gen_english_bigrams --dict MAIN_DICTIONARY --corpus CORPUS_FOLDER
//
// MAIN_DICTIONARY is the main dictionary written by gen_english_vocab
// ("USEnglish.dct"); the files "USEnglish.bgm" and "USEnglish.bgi" are
// written beside it. CORPUS_FOLDER holds the corpus samples; only the
// training samples are read. Ends with one line of figures on standard
// output; a failure is one line on standard error and exit status 1.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/EngBigrams.h"

static int usage() {
    std::fprintf(stderr,
                 "usage: gen_english_bigrams --dict MAIN_DICTIONARY --corpus CORPUS_FOLDER\n");
    return 2;
}

int main(int argc, char **argv) {
    EngBigramsOptions options = {nullptr, nullptr};
    for (int k = 1; k < argc; k += 2) {
        const char *value = k + 1 < argc ? argv[k + 1] : nullptr;
        if (value == nullptr) return usage();
        if (std::strcmp(argv[k], "--dict") == 0) {
            options.mainDictPath = value;
        } else if (std::strcmp(argv[k], "--corpus") == 0) {
            options.corpusFolder = value;
        } else {
            return usage();
        }
    }
    if (options.mainDictPath == nullptr || options.corpusFolder == nullptr) return usage();

    auto start = std::chrono::steady_clock::now();
    EngBigramsFigures f = {};
    std::string message;
    int rc = EngBigrams_Generate(options, &f, &message);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != 0) {
        std::fprintf(stderr, "gen_english_bigrams: %s\n", message.c_str());
        return 1;
    }
    std::printf(
        "gen_english_bigrams: %d corpus samples, %llu tokens (%llu known words), %llu pairs "
        "counted, %u different pairs in %u blocks (largest %u), %u permanent blocks with %u "
        "nodes (dwMaxNodes %d); %.2f s\n",
        f.nCorpusFiles, f.nTokens, f.nKnownTokens, f.nPairTokens, f.nPairs, f.nBlocks,
        f.nLargestBlock, f.nPermanentBlocks, f.nPermanentNodes, (int)kEngBigramsMaxNodes, seconds);
    return 0;
}
