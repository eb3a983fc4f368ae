// The topic database generator's reading of text words as WordNet lemmas.
#include "tools/EngTopics.h"

#include <gtest/gtest.h>

TEST(EngTopics, LemmaOfTextWords) {
    const std::unordered_set<std::string> lemmas = {"volcano", "box",   "church", "man",
                                                    "city",    "erupt", "flow",   "bake",
                                                    "great",   "earth", "mouse",  "lava"};
    const std::unordered_map<std::string, std::string> exceptions = {{"mice", "mouse"},
                                                                     {"went", "go"}};
    const struct {
        const char *word;
        const char *lemma;
    } cases[] = {
        {"Volcano", "volcano"},   // lower-cased
        {"volcanos", "volcano"},  // plain plural
        {"boxes", "box"},
        {"churches", "church"},
        {"men", "man"},
        {"cities", "city"},
        {"erupted", "erupt"},
        {"baked", "bake"},
        {"flowing", "flow"},
        {"baking", "bake"},
        {"greatest", "great"},
        {"earth's", "earth"},  // possessive
        {"'lava'", "lava"},    // quotes around a word
        {"mice", "mouse"},     // irregular form
        {"went", ""},          // an exception whose base is not a lemma
        {"mountains", ""},     // no base form is a lemma
        {"s", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.lemma, EngTopics_Lemma(c.word, lemmas, exceptions)) << c.word;
}
