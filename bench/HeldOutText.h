// The benchmark's text (prefix HeldOutText_): the held-out samples of the
// tagged corpus (TaggedCorpus.h), the samples whose two-digit number is
// divisible by 5, which no generator reads, turned back into running text
// as a user would type it.
//
// Running text of one sample. Each token's word (the text before its tag)
// is kept; the opening and closing quotation tokens "``" and "''" become
// '"'. Tokens are separated by one space, except that none is put before a
// closing mark (. , ; : ? ! ) '' and ') and none after an opening one (``
// and (). A line of the sample is a sentence or a heading: lines follow
// each other after one space, and after a line feed where the sample
// starts a paragraph (an empty line, or a line indented by a TAB).
//
// Used by one thread.
#pragma once

#include <string>
#include <vector>

// One held-out sample as text.
struct HeldOutSample {
    std::string name;                  // sample name, "ca05"
    std::vector<unsigned short> text;  // UTF-16 running text, not terminated
};

// Reads the held-out samples found in the folder at utf8Folder in name
// order ("ca05", "ca10", ... "cr05"), at most maxFiles of them (0: all),
// into *samples (replaced). The text is cut after maxUnits units in all
// (0: no limit), at the end of a word where one ends within the limit.
// Returns the number of samples read: 0 when none was found or memory ran
// out.
int HeldOutText_Read(const char *utf8Folder, int maxFiles, long long maxUnits,
                     std::vector<HeldOutSample> *samples);

// 1 when the unit at text[i] delimits words where it stands, by the rule
// of the typing context: a word delimiter of the vocabulary, except a
// hyphen between two word characters. text holds nUnits units.
int HeldOutText_IsDelimiterAt(const unsigned short *text, size_t nUnits, size_t i);

// Keeps the samples of the genres given as letters (the letter after the
// 'c' of a sample's name: "gjk" keeps "cg..", "cj.." and "ck.."), taken in
// turn from each genre (the first of each, then the second of each, ...) so
// that a cut mixes them, whole samples up to maxFiles samples and maxUnits
// units (0: no limit). false when none is left.
bool HeldOutText_KeepGenres(const char *genres, int maxFiles, long long maxUnits,
                            std::vector<HeldOutSample> *samples);
