// Writer of the phonetic spelling data file "Spelling.pws" (layout in
// prediction/PhonInt.h), for the English data generator and for the tests'
// hand-made files. The system itself only reads the file.
//
// Strings are UTF-16 (std::u16string); phoneme symbols are single units.
// The writer writes what it is given: it does not check the reader's
// limits, so that tests can also write files the reader must refuse.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct SpellingPwsData {
    // Pronunciation -> its words (written "a|b|c"). Keys may come in any
    // order; the file keeps them sorted.
    std::vector<std::pair<std::u16string, std::vector<std::u16string>>> pronunciations;
    // Letter chunk -> "p1|p2|..." phoneme strings with their marks.
    std::vector<std::pair<std::u16string, std::u16string>> mapping;
    // Letter chunk -> weak phoneme strings, and -> super phonemes.
    std::vector<std::pair<std::u16string, std::u16string>> weak;
    std::vector<std::pair<std::u16string, std::u16string>> super;
    std::u16string superPhonemes;
    std::u16string vowels;
};

// Ways to damage a file on purpose (tests only).
struct SpellingPwsFaults {
    const char *signature = "PHONETICPREDICTION";
    unsigned version = 0;
    int offsetShift = 0;                   // added to every stored word-list offset but the first
    int dropLastList = 0;                  // the heap holds one list fewer than the entries
    std::vector<std::string> skipStreams;  // streams not written
};

// Writes data to utf8Path. 1, or 0 with *message set.
int SpellingPws_Write(const std::string &utf8Path, const SpellingPwsData &data,
                      std::string *message, const SpellingPwsFaults &faults = SpellingPwsFaults());
