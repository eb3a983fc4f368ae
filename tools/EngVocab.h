// The English data generator (prefix EngVocab_): makes the US English main
// dictionary and the vocabulary template that depends on it from a word
// list with corpus counts (WordFreqJson.h) and, optionally, case evidence
// from a tagged corpus (CorpusCase.h). The files are written through the
// store (TVXDict.h, TVXDiskMan.h), so pool order, keys, flags and ids are
// those the program reads.
//
// Files written into the output folder:
//   "USEnglish.dct"  main dictionary (the vocabulary manager finds it in the
//                    folder of main dictionaries under the name a
//                    vocabulary's DEPENDENT_FILE gives; its word-pair file
//                    "USEnglish.bgm" lies beside it, EngBigrams.h)
//   "USEnglish.vxv"  template vocabulary over that main dictionary
//   "USEnglish.vct"  the same vocabulary under the template extension,
//                    which the new-user wizard lists and loads; opening a
//                    template from the open panel opens the "vxv" of the
//                    same name, so both are complete vocabularies
// Both vocabularies: DICT_INFO template flag 1, language "USEnglish", an
// empty user dictionary, no settings (each setting reads as its default
// until the user changes it), and the most
// frequent words of the main dictionary in the vocabulary from the start.
//
// Choosing the words (EngVocab_SelectWords), in this order:
// 1. Entries with a count of 0 are dropped.
// 2. Contraction pieces. The list splits contractions at the apostrophe.
//    The clitics "s", "t", "m", "d", "ll", "re" and "ve" are dropped; the
//    negative stems "don", "didn", "doesn", "isn", "wasn", "weren", "aren",
//    "couldn", "wouldn", "shouldn", "haven", "hasn", "hadn", "ain",
//    "mustn", "needn", "mightn" and "shan" become "don't" and so on with
//    their counts ("won" and "can" are words of their own and stay).
// 3. Words longer than kEngVocabMaxWordUnits units are dropped (the
//    longest word the vocabulary accepts).
// 4. A word must be one word as the system reads text: no unit is a word
//    delimiter in its context (UCS2_IsWordDelimiterInContext: letters, with
//    apostrophes and hyphens only between letters) and no unit is a digit.
//    A single letter is kept only for "a" and "I".
// 5. With case evidence: a word with a capital first letter and no other
//    capital is lower-cased when its lower-case spelling occurs inside
//    sentences more often than the capitalised one (single letters stay).
// 6. Words that became equal add their counts.
// Words are then ordered by count, highest first, equal counts by their
// units; the n-th word gets id n (ids from 1, in frequency order).
//
// Blending (EngVocab_BlendCounts, with a corpus): the subtitle counts
// describe speech, where "so", "see" and "hey" outrank "said" and "head".
// Each word's count c becomes
//   c' = c + round(w * b * S / B)
// with b the word's count in the corpus training samples in any case
// (CorpusCase_WordCount), S the sum of the subtitle counts kept, B the
// corpus's word tokens and w kEngVocabCorpusWeight: a mixture of the two
// relative frequencies on the subtitle count scale in which edited prose
// weighs w times as much as speech, since what the user types is written
// text. A word of the corpus that the list lacks in
// any case and that occurs at least kEngVocabCorpusOnlyMinCount times is
// added with its scaled count (names and terms of edited prose), spelt
// with a capital first letter when that spelling is more common inside
// sentences than the lower-case one, and only when it passes rules 3 and
// 4 and has more than one unit. Words are then ordered again as above.
//
// Phrases (EngVocab_AddPhrases, with a corpus): the prediction engine looks
// up next words for the longest run of previous words that is a dictionary
// entry, and falls back to the shorter runs after it. Each pair of
// consecutive words on one line of the training samples (separated by a
// single space, as EngBigrams.h counts pairs; matched ignoring case with a
// kept word, both words of more than one unit or "a" / "I") that occurs at
// least kEngVocabPhraseMinCount times becomes an entry "first second" in
// lower case, so that its followers in the word-pair file give the engine
// two words of context. Phrases come after every word (ids after theirs),
// outside the starting vocabulary, with base frequency 0 and no filler
// mark: ranked after every word as a completion, they serve as context.
//
// Base frequency (EngVocab_ScaleCount): logarithmic in the count, so that
// the order is kept and the 16-bit range is used from end to end:
//   f(c) = 1 + round(65534 * ln(c / cMin) / ln(cMax / cMin))
// with cMin and cMax the smallest and largest count kept: the rarest words
// get 1, the most frequent 65535, and every ratio of counts becomes a fixed
// distance (about 10,400 per factor of 10 for counts from 1 to 2 million).
// No kept word gets 0, which prediction would drop. When every count is
// the same, every word gets 65535.
//
// Filler words (flag 0x02, EngVocab_IsFillerWord): the closed-class words
// that make up much of any sentence and that learning should not count:
// articles and demonstratives, the commonest conjunctions and prepositions,
// the forms of "be", "have" and "do", "not", and the personal pronouns and
// possessive determiners. The list is in EngVocab.cpp; matching ignores
// case. Only the fillers among the kEngVocabFillerTopWords most frequent
// words get the mark: prediction ranks a filler before every other
// completion, which for "the" or "and" is the order of their frequencies
// anyway, but put the rarer ones before more common words that begin with
// the same letters.
//
// Results: 0 success; 1 an input cannot be opened; 2 an input is damaged or
// empty; otherwise the store's file-layer code of the failed save (5 disk
// full, 6 access denied, 7 other). On failure a message says what failed.
//
// Used by one thread; the store modules it calls keep module state.
#pragma once

#include <string>
#include <vector>

#include "MapCommon/FlexStr.h"
#include "tools/WordFreqJson.h"

struct CorpusCase;
struct TVXDictInfo;

// The language name and the file names of the generated data.
#define ENGVOCAB_LANGUAGE "USEnglish"
#define ENGVOCAB_MAIN_FILE "USEnglish.dct"
#define ENGVOCAB_VOCAB_FILE "USEnglish.vxv"
#define ENGVOCAB_TEMPLATE_FILE "USEnglish.vct"

enum {
    // Longest word kept, in units (the vocabulary manager's limit).
    kEngVocabMaxWordUnits = 45,
    // Words of the main dictionary in the template's vocabulary from the
    // start (the most frequent ones).
    kEngVocabStartWords = 10000,
    // Weight of the corpus's relative frequencies against the subtitles'.
    kEngVocabCorpusWeight = 3,
    // Fewest occurrences in the corpus for a word the list lacks.
    kEngVocabCorpusOnlyMinCount = 2,
    // Fewest occurrences of a word pair in the corpus for its phrase.
    kEngVocabPhraseMinCount = 20,
    // Filler words get their mark only among this many most frequent words.
    kEngVocabFillerTopWords = 45,
    // DICT_INFO revision of the generated files.
    kEngVocabRevision = 1
};

// A word chosen for the main dictionary.
struct EngVocabWord {
    CFlexStr<unsigned short> word;  // as it goes into the dictionary
    unsigned long long count;       // corpus count (summed when words merged)
    int phrase = 0;                 // 1 for a phrase of two words (base frequency 0)
};

// What a run is given.
struct EngVocabOptions {
    const char *wordListPath;  // the JSON word list, UTF-8 path
    const char *corpusFolder;  // the tagged corpus for case evidence, or
                               // null: words keep the case the list gives
    const char *outFolder;     // existing folder the files go to
    int nStartWords;           // kEngVocabStartWords unless a test wants fewer
};

// What a run did.
struct EngVocabFigures {
    int nRead;          // entries in the word list
    int nZeroCount;     // dropped: count 0
    int nClitics;       // dropped: contraction clitics
    int nContractions;  // negative stems made whole ("don" -> "don't")
    int nTooLong;       // dropped: over kEngVocabMaxWordUnits units
    int nNotWords;      // dropped: not one word, digits, lone letters
    int nRecased;       // lower-cased on the corpus evidence
    int nMerged;        // merged into an equal word
    int nKept;          // words in the main dictionary
    int nFiller;        // of which filler words
    int nStartWords;    // of which in the template's vocabulary
    int nCorpusFiles;   // corpus samples read (0 without a corpus)
    int nCorpusOnly;    // words added from the corpus alone
    int nPhrases;       // phrases added
};

// Chooses the words as described above: the entries of a word list, case
// evidence (may be null) in, the words in id order out (replacing the
// contents of words). figures (may be null) receives the counts of the
// steps. 1, or 0 when memory runs out.
int EngVocab_SelectWords(const std::vector<WordFreqEntry> &entries, const CorpusCase *caseEvidence,
                         std::vector<EngVocabWord> &words, EngVocabFigures *figures);

// Blends the corpus word counts into the counts of words, adds the corpus
// words the list lacks (see above) and orders them again by count, then
// units. Returns the number of words added. Null or empty evidence leaves
// words as they are; when memory runs out words stay unordered (0).
int EngVocab_BlendCounts(std::vector<EngVocabWord> &words, const CorpusCase *evidence);

// Adds the phrases of the training samples in corpusFolder (see above) after
// words, which must be the chosen words in id order without phrases: the
// pairs seen at least minCount times (kEngVocabPhraseMinCount in a run); a
// phrase's count is its pair count. Returns the number added (0 also when
// no sample can be read or memory runs out: words then hold no phrase).
int EngVocab_AddPhrases(std::vector<EngVocabWord> &words, const char *corpusFolder,
                        unsigned long long minCount);

// 1 when the entry (terminated UTF-16) is a phrase (holds a space).
int EngVocab_IsPhrase(const unsigned short *entry);

// The base frequency of count on the scale of cMin..cMax (see above); a
// count outside the range is clamped to it. 0 only for cMin 0 or cMin >
// cMax.
unsigned short EngVocab_ScaleCount(unsigned long long count, unsigned long long cMin,
                                   unsigned long long cMax);

// 1 when the word (terminated UTF-16) is one of the filler words, ignoring
// case; else 0 (also for null).
int EngVocab_IsFillerWord(const unsigned short *word);

// A new main dictionary holding words in order (ids from 1), with base
// frequencies, filler flags (the fillers among the first
// kEngVocabFillerTopWords words), phonetic keys (English) and DICT_INFO
// (language "USEnglish", descriptions). Owned by the caller
// (TVXDict_DisposeDictHandle). Null when memory runs out or a word is
// refused (then *message says which).
TVXDictInfo *EngVocab_BuildMainDict(const std::vector<EngVocabWord> &words, std::string *message);

// Writes the main dictionary file and the two template vocabularies into
// outFolder (UTF-8): main is saved first (which gives it its file name and
// time stamp), then its nStartWords most frequent words are marked as in the
// vocabulary and both vocabularies are saved over it. main stays owned by
// the caller. Result codes as above; *message (may be null) says what
// failed.
int EngVocab_WriteFiles(const char *outFolder, TVXDictInfo *main, int nStartWords,
                        std::string *message);

// The whole run: reads the inputs, chooses the words, builds the main
// dictionary and writes the files. figures (may be null) as above, also on
// failure as far as the run came. Result codes as above; *message (may be
// null) says what failed.
int EngVocab_Generate(const EngVocabOptions &options, EngVocabFigures *figures,
                      std::string *message);

// The UTF-16 form of a UTF-8 text (a path, say); empty when it does not
// decode.
CFlexStr<unsigned short> EngVocab_WideOfUtf8(const char *utf8);
