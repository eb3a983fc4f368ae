// The English phonetic spelling data generator (prefix EngSpelling_):
// writes "Spelling.pws" (layout in prediction/PhonInt.h) for the language
// folder "en_std".
//
// Sources (read only; nothing is fetched here):
//   pronunciations  the CMU pronouncing dictionary as Debian festlex-cmu
//                   ships it (cmudict-0.4.out, Festival lexicon lines
//                   ("word" pos (((p h o n e s) 1) ...)); public domain
//                   pronunciations, stress marks dropped
//   main dictionary "USEnglish.dct" of the data build: only its words
//                   are written, in the dictionary's spelling
//   spelling table  tools/EngSpellingTable.cpp: phoneme symbols, letter
//                   chunks with their main and weak phoneme strings, the
//                   super phonemes (consonants) and the vowels
//
// A word's pronunciations (every distinct one the dictionary gives) become
// keys whose word lists hold the words that sound alike, most frequent
// first, at most 20 and 699 units; the key's weight is the sum of their
// base frequencies. Pronunciations longer than 35 phonemes or with more
// than 25 consonants, and phones the table does not know, are skipped and
// counted.
#pragma once

#include <string>

struct SpellingPwsData;

// One pronouncing-dictionary phone and its one-unit symbol.
struct EngPhone {
    const char *phone;
    char symbol;
};
// One letter chunk: its main phoneme strings and its weak ones ("" for
// none), "|"-separated, "#" for the silent sign.
struct EngChunk {
    const char *letters;
    const char *main;
    const char *weak;
};
extern const EngPhone kEngPhones[];
extern const int kEngPhoneCount;
extern const EngChunk kEngChunks[];
extern const int kEngChunkCount;
extern const char kEngSuperPhonemes[];
extern const char kEngVowels[];

struct EngSpellingOptions {
    std::string pronunciationsPath;  // cmudict-0.4.out
    std::string dictPath;            // USEnglish.dct
    std::string outPath;             // the Spelling.pws to write
};

struct EngSpellingFigures {
    int nDictWords = 0;       // words of the main dictionary
    int nWords = 0;           // of them, words with a pronunciation
    int nPronunciations = 0;  // keys written
    int nSkipped = 0;         // pronunciations left out (length, unknown phone, full list)
};

// The table part of the data (mapping, weak and super sounds, super
// phonemes, vowels), with the silent sign as U+00D7. The super sounds of a
// chunk are the consonants of its main and weak strings.
void EngSpelling_Table(SpellingPwsData *data);
// One lexicon line: the word (lower case as written) and its pronunciation
// in symbols. 0 for lines that are no entry or hold a phone the table does
// not know.
int EngSpelling_ParseLine(const std::string &line, std::string *word, std::u16string *symbols);
// Builds and writes the file. 0, or 1 with *message set.
int EngSpelling_Build(const EngSpellingOptions &options, EngSpellingFigures *figures,
                      std::string *message);
