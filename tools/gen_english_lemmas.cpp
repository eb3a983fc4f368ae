// gen_english_lemmas: compiles WordNet's four exception lists (noun.exc,
// verb.exc, adj.exc, adv.exc in WORDNET_FOLDER) into the lemma data (LMA)
// with the lemmatizer's own compiler (prediction/LMTZ.h).
//
//   gen_english_lemmas --wordnet WORDNET_FOLDER --out DATA_FILE
//
// A failure is one line on standard error and exit status 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "prediction/LMTZ.h"

static int usage() {
    std::fprintf(stderr, "usage: gen_english_lemmas --wordnet WORDNET_FOLDER --out DATA_FILE\n");
    return 2;
}

int main(int argc, char **argv) {
    std::string wordnet, out;
    for (int k = 1; k < argc; k += 2) {
        if (k + 1 >= argc) return usage();
        if (std::strcmp(argv[k], "--wordnet") == 0) {
            wordnet = argv[k + 1];
        } else if (std::strcmp(argv[k], "--out") == 0) {
            out = argv[k + 1];
        } else {
            return usage();
        }
    }
    if (wordnet.empty() || out.empty()) return usage();
    std::string noun = wordnet + "/noun.exc", verb = wordnet + "/verb.exc";
    std::string adj = wordnet + "/adj.exc", adv = wordnet + "/adv.exc";
    if (!LMTZ_MakeFileFromWordNetExcFiles(noun.c_str(), verb.c_str(), adj.c_str(), adv.c_str(),
                                          out.c_str())) {
        std::fprintf(stderr, "gen_english_lemmas: can not compile %s from %s\n", out.c_str(),
                     wordnet.c_str());
        return 1;
    }
    if (!LMTZ_Init(out.c_str())) {
        std::fprintf(stderr, "gen_english_lemmas: %s does not load\n", out.c_str());
        return 1;
    }
    LMTZ_Deinit();
    std::printf("gen_english_lemmas: wrote %s\n", out.c_str());
    return 0;
}
