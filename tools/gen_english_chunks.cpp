// gen_english_chunks: writes the English phrase-chunker data (PHRCK) from
// the Brown training samples and WordNet's multi-word lemmas
// (EngChunks.h), keeping its two raw source files in WORK_FOLDER.
//
//   gen_english_chunks --corpus BROWN_FOLDER --wordnet WORDNET_FOLDER
//                      --work WORK_FOLDER --out DATA_FILE
//
// Ends with one line of figures on standard output; a failure is one line
// on standard error and exit status 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "prediction/PhrCk.h"
#include "tools/EngChunks.h"

static int usage() {
    std::fprintf(stderr,
                 "usage: gen_english_chunks --corpus BROWN_FOLDER --wordnet WORDNET_FOLDER "
                 "--work WORK_FOLDER --out DATA_FILE\n");
    return 2;
}

int main(int argc, char **argv) {
    std::string corpus, wordnet, work, out;
    for (int k = 1; k < argc; k += 2) {
        if (k + 1 >= argc) return usage();
        const char *value = argv[k + 1];
        if (std::strcmp(argv[k], "--corpus") == 0) {
            corpus = value;
        } else if (std::strcmp(argv[k], "--wordnet") == 0) {
            wordnet = value;
        } else if (std::strcmp(argv[k], "--work") == 0) {
            work = value;
        } else if (std::strcmp(argv[k], "--out") == 0) {
            out = value;
        } else {
            return usage();
        }
    }
    if (corpus.empty() || wordnet.empty() || work.empty() || out.empty()) return usage();
    std::string tagged = work + "/en_tagged_words.txt";
    std::string expressions = work + "/en_expressions.txt";
    EngChunksFigures f = {};
    if (!EngChunks_WriteTaggedWords(corpus.c_str(), tagged.c_str(), &f)) {
        std::fprintf(stderr, "gen_english_chunks: can not write %s from %s\n", tagged.c_str(),
                     corpus.c_str());
        return 1;
    }
    if (!EngChunks_WriteExpressions(wordnet.c_str(), expressions.c_str(), &f)) {
        std::fprintf(stderr, "gen_english_chunks: can not write %s from %s\n", expressions.c_str(),
                     wordnet.c_str());
        return 1;
    }
    if (!PhrCk_CreateDataFromRawFiles(expressions.c_str(), tagged.c_str(), out.c_str())) {
        std::fprintf(stderr, "gen_english_chunks: can not build %s\n", out.c_str());
        return 1;
    }
    std::printf(
        "gen_english_chunks: %d tagged words from %ld tokens of %d samples, %d expressions\n",
        f.nWords, f.nTokens, f.nSamples, f.nExpressions);
    return 0;
}
