// The English data generator: chooses the words, scales their counts and
// writes the main dictionary and the template vocabulary through the store.
// See EngVocab.h for the rules.
#include "tools/EngVocab.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <unordered_map>

#include "MapCommon/PList.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Map.h"
#include "MapCommon/UCS2Path.h"
#include "store/TVXDict.h"
#include "store/TVXDiskMan.h"
#include "tools/CorpusCase.h"
#include "tools/TaggedCorpus.h"

namespace {

// Turns a counted word list, with an optional tagged corpus, into a main dictionary and two
// vocabularies that depend on it. EngVocab_Generate runs the stages over one shared vector of
// words: select, blend in corpus counts, append phrases, build the dictionary, write the files.
// Position in that vector becomes the dictionary id, so the stages must keep it sorted by count,
// and phrases may only be appended once blending has done its last sort. A result code travels
// through the run, and once it is nonzero the remaining stages are skipped and only the clean-up
// is done.
typedef CFlexStr<unsigned short> Text;

// ---------------------------------------------------------------------------
// Word tables (lower case, ASCII)

// Pieces the word list splits off contractions ("it's" -> "it" + "s"); on
// their own they are not words anyone types.
const char *const kClitics[] = {"s", "t", "m", "d", "ll", "re", "ve"};

// Stems of negative contractions ("don't" -> "don" + "t"): each stands for
// the whole contraction. "won" and "can" are left out: they are words of
// their own, and their counts cannot be told apart from the contractions'.
const char *const kNegativeStems[] = {"don",  "didn",   "doesn",  "isn",     "wasn",   "weren",
                                      "aren", "couldn", "wouldn", "shouldn", "haven",  "hasn",
                                      "hadn", "ain",    "mustn",  "needn",   "mightn", "shan"};

// Filler words: closed-class words that carry the grammar of a sentence.
// Prediction offers them first, and learning leaves their user frequency
// alone.
const char *const kFillerWords[] = {
    // articles and demonstratives
    "a", "an", "the", "this", "that", "these", "those",
    // conjunctions
    "and", "or", "but", "so", "if", "as", "than", "because",
    // prepositions and particles
    "of", "to", "in", "on", "at", "by", "for", "with", "from", "into", "about", "up", "out",
    // be, have, do, not
    "be", "am", "is", "are", "was", "were", "been", "have", "has", "had", "do", "does", "did",
    "not",
    // personal pronouns
    "i", "you", "he", "she", "it", "we", "they", "me", "him", "her", "us", "them",
    // possessive determiners
    "my", "your", "his", "its", "our", "their"};

// ---------------------------------------------------------------------------
// Helpers

bool equalsAscii(const unsigned short *word, const char *ascii) {
    // The terminator of a shorter word differs from the next ASCII character, so the loop leaves
    // there and never reads past the end. The test after the loop turns away longer words: "them"
    // matches all of "the" but still has a unit left.
    for (; *ascii != '\0'; ++word, ++ascii)
        if (*word != static_cast<unsigned char>(*ascii)) return false;
    return *word == 0;
}

// Only the word is folded, so the table entry must already be lower case: "The" matches "the", but
// an entry written "The" would match nothing.
bool equalsAsciiNoCase(const unsigned short *word, const char *lowerAscii) {
    for (; *lowerAscii != '\0'; ++word, ++lowerAscii)
        if (*word == 0 || UCS2Map_ToLower(*word) != static_cast<unsigned char>(*lowerAscii))
            return false;
    return *word == 0;
}

// The array size is deduced from the table, so entries can be added without keeping a count. The
// match is exact in case: "don" is found among the negative stems, while the name "Don" is not and
// keeps its own count.
template <size_t N>
bool isOneOf(const unsigned short *word, const char *const (&table)[N]) {
    for (const char *entry : table)
        if (equalsAscii(word, entry)) return true;
    return false;
}

// One word as the system reads text: no unit delimits words in its
// context, and none is a digit.
bool isOneWord(const Text &word) {
    const unsigned short *units = word;
    int nUnits = word.GetLength();
    if (nUnits == 0) return false;
    for (int k = 0; k < nUnits; ++k) {
        unsigned short u = units[k];
        if ((u >= '0' && u <= '9') || UCS2Map_IsNumber(u)) return false;
        // Outside the word the neighbour is given as 0, so a mark at either end is judged as
        // having no letter on that side. In "don't" the apostrophe is judged between "n" and "t";
        // in "'tis" it is judged between 0 and "t".
        unsigned short previous = k > 0 ? units[k - 1] : 0;
        unsigned short next = k + 1 < nUnits ? units[k + 1] : 0;
        if (UCS2_IsWordDelimiterInContext(previous, u, next)) return false;
    }
    return true;
}

// The case rule: a capital first letter, no other capital, and the
// lower-case spelling more common inside sentences.
bool shouldLowerCase(const Text &word, const CorpusCase *evidence) {
    const unsigned short *units = word;
    int nUnits = word.GetLength();
    // One-unit words leave here, which keeps "I" from ever being compared with "i".
    if (nUnits < 2 || !UCS2Map_IsUpper(units[0])) return false;
    // A second capital marks a spelling such as "USA" or "McCoy", where the case is part of the
    // word, so the evidence is not consulted.
    for (int k = 1; k < nUnits; ++k)
        if (UCS2Map_IsUpper(units[k])) return false;
    Text lower = word;
    lower.MakeLower();
    if (lower.GetLength() != nUnits) return false;  // out of memory
    // The comparison is strict: on a tie, including 0 against 0 for a word the corpus lacks, the
    // spelling of the list stays.
    return CorpusCase_Count(evidence, lower) > CorpusCase_Count(evidence, word);
}

// Brings equal spellings next to each other, which the merging pass in EngVocab_SelectWords
// depends on.
bool byUnits(const EngVocabWord &a, const EngVocabWord &b) {
    return UCS2_StrCmp(a.word, b.word) < 0;
}

// The tie-break on units leaves no two distinct words equal in order. Ids follow this order, so
// the same input gives the same ids although std::sort is not stable.
bool byCountThenUnits(const EngVocabWord &a, const EngVocabWord &b) {
    if (a.count != b.count) return a.count > b.count;
    return UCS2_StrCmp(a.word, b.word) < 0;
}

// The converted text is a heap block that this function owns and must free once it is copied. A
// null result gives an empty string.
std::string utf8Of(const unsigned short *text) {
    std::string out;
    char *utf8 = UCS2_AUCS22UTF8(text);
    if (utf8 != nullptr) out = utf8;
    free(utf8);
    return out;
}

// "71234" -> "71,234", for the descriptions.
std::string grouped(long long n) {
    // A comma goes in wherever the digits still to come number a multiple of three: for "71234"
    // that is at k = 2, with "234" left. The value must not be negative, since a minus sign would
    // be counted as a digit.
    std::string digits = std::to_string(n), out;
    for (size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
        out += digits[k];
    }
    return out;
}

void setMessage(std::string *message, const std::string &text) {
    if (message != nullptr) *message = text;
}

Text pathIn(const char *folder, const char *name) {
    Text path = EngVocab_WideOfUtf8(folder);
    FlexStr_AppendPathComponent(path, name);
    return path;
}

}  // namespace

// ---------------------------------------------------------------------------
// Choosing the words

int EngVocab_SelectWords(const std::vector<WordFreqEntry> &entries, const CorpusCase *caseEvidence,
                         std::vector<EngVocabWord> &words, EngVocabFigures *figures) {
    // Counts and words are built in locals and handed over only at the end, so when memory runs
    // out the caller's words and figures are as they were.
    EngVocabFigures f = {};
    std::vector<EngVocabWord> chosen;
    try {
        chosen.reserve(entries.size());
        for (const WordFreqEntry &entry : entries) {
            // Each entry read is either dropped under exactly one of nZeroCount, nClitics,
            // nTooLong and nNotWords, or chosen; nKept is then the chosen ones less nMerged.
            // nContractions and nRecased count changes, not drops, and may overlap with the
            // others.
            ++f.nRead;
            if (entry.count == 0) {
                ++f.nZeroCount;
                continue;
            }
            Text word = entry.word;
            if (isOneOf(word, kClitics)) {
                ++f.nClitics;
                continue;
            }
            // The stem is completed before the length and word checks, so these judge "don't"
            // rather than "don", and before merging, so a "don't" that the list also holds is
            // added to it.
            if (isOneOf(word, kNegativeStems)) {
                word += static_cast<unsigned short>('\'');
                word += static_cast<unsigned short>('t');
                if (word.GetLength() != entry.word.GetLength() + 2) return 0;  // out of memory
                ++f.nContractions;
            }
            if (word.GetLength() > kEngVocabMaxWordUnits) {
                ++f.nTooLong;
                continue;
            }
            // The single letters are compared with their case: a lone "A" or "i" is dropped, and
            // only "a" and "I" pass.
            if (!isOneWord(word) ||
                (word.GetLength() == 1 && !equalsAscii(word, "a") && !equalsAscii(word, "I"))) {
                ++f.nNotWords;
                continue;
            }
            // Recasing has to come before merging: a "House" lowered here then meets the list's
            // own "house" and the two counts are added. Done later, it would leave two equal
            // words, and the dictionary builder refuses a word that already exists.
            if (caseEvidence != nullptr && shouldLowerCase(word, caseEvidence)) {
                word.MakeLower();
                ++f.nRecased;
            }
            chosen.push_back(EngVocabWord{word, entry.count});
        }

        // Equal words become one, with the counts added (saturating).
        std::stable_sort(chosen.begin(), chosen.end(), byUnits);
        // One pass over the sorted words is enough, because a duplicate can only equal the last
        // word merged.
        std::vector<EngVocabWord> merged;
        merged.reserve(chosen.size());
        for (const EngVocabWord &w : chosen) {
            if (!merged.empty() && UCS2_StrCmp(merged.back().word, w.word) == 0) {
                unsigned long long &total = merged.back().count;
                // The overflow test subtracts instead of adding, so it cannot wrap itself. With a
                // total 5 below the maximum and a count of 6, the total exceeds maximum minus 6
                // and is set to the maximum.
                total = total > ~0ULL - w.count ? ~0ULL : total + w.count;
                ++f.nMerged;
            } else {
                merged.push_back(w);
            }
        }
        std::sort(merged.begin(), merged.end(), byCountThenUnits);
        for (const EngVocabWord &w : merged)
            if (EngVocab_IsFillerWord(w.word)) ++f.nFiller;
        f.nKept = static_cast<int>(merged.size());
        words.swap(merged);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    // Copied field by field because the structure also carries figures of other stages.
    // EngVocab_Generate has already stored nCorpusFiles in the same structure, and assigning the
    // whole of f would reset it to 0.
    if (figures != nullptr) {
        figures->nRead = f.nRead;
        figures->nZeroCount = f.nZeroCount;
        figures->nClitics = f.nClitics;
        figures->nContractions = f.nContractions;
        figures->nTooLong = f.nTooLong;
        figures->nNotWords = f.nNotWords;
        figures->nRecased = f.nRecased;
        figures->nMerged = f.nMerged;
        figures->nKept = f.nKept;
        figures->nFiller = f.nFiller;
    }
    return 1;
}

namespace {

// What addCorpusOnly needs, passed through the untyped context pointer of CorpusCase_ForEachWord.
// The pointers refer to locals of EngVocab_BlendCounts, so it is valid only during that call.
struct CorpusOnly {
    const CorpusCase *evidence;
    std::vector<Text> *known;  // lower-case spellings of the list, sorted
    std::vector<EngVocabWord> *added;
    double scale;
};

// The same order must serve for sorting the known words and for searching them; a binary search
// under a different order would miss words that are there.
bool lessUnits(const Text &a, const Text &b) { return UCS2_StrCmp(a, b) < 0; }

// A corpus word that the list lacks, seen often enough, goes in with its
// scaled count, spelt as it is written inside sentences most often.
void addCorpusOnly(void *context, const unsigned short *lower, unsigned long long count) {
    CorpusOnly *c = static_cast<CorpusOnly *>(context);
    // The threshold applies to the raw corpus count, before scaling, so it does not depend on the
    // relative sizes of the list and the corpus.
    if (count < kEngVocabCorpusOnlyMinCount) return;
    Text word(lower);
    // Both sides are in lower case, so a list entry "Paris" also keeps out the corpus word
    // "paris". Without this check, the same word could go in twice under two spellings.
    if (std::binary_search(c->known->begin(), c->known->end(), word, lessUnits)) return;
    Text capital = word;
    // Only the first unit is raised, in a copy, so that both spellings can be looked up. The
    // lower-case one wins a tie.
    unsigned short *units = capital.GetBuffer(0);
    if (units != nullptr && units[0] != 0) units[0] = UCS2Map_ToUpper(units[0]);
    capital.ReleaseBuffer();
    if (CorpusCase_Count(c->evidence, capital) > CorpusCase_Count(c->evidence, word))
        word = capital;
    if (word.GetLength() <= 1 || word.GetLength() > kEngVocabMaxWordUnits || !isOneWord(word))
        return;
    // A small scale can round a count to 0: 2 occurrences at a scale of 0.2 give 0.4, hence 0. The
    // floor of 1 below matters beyond this word, because a smallest count of 0 would make
    // EngVocab_ScaleCount return 0 for the whole dictionary.
    const unsigned long long scaled =
        static_cast<unsigned long long>(std::llround(static_cast<double>(count) * c->scale));
    c->added->push_back(EngVocabWord{word, std::max(scaled, 1ULL)});
}

}  // namespace

int EngVocab_BlendCounts(std::vector<EngVocabWord> &words, const CorpusCase *evidence) {
    const unsigned long long nCorpus = CorpusCase_WordTokenCount(evidence);
    // Also keeps the division by the token count below from dividing by zero.
    if (nCorpus == 0 || words.empty()) return 0;
    double nSubtitle = 0;
    for (const EngVocabWord &w : words) nSubtitle += static_cast<double>(w.count);
    // With a list total of 1,000, a corpus of 100 tokens and the weight 3, the scale is 30, so a
    // word seen twice in the corpus gains 60. The total is taken before any count changes, so each
    // word is scaled alike.
    const double scale =
        nSubtitle / static_cast<double>(nCorpus) * static_cast<double>(kEngVocabCorpusWeight);
    std::vector<Text> known;
    std::vector<EngVocabWord> added;
    try {
        known.reserve(words.size());
        for (EngVocabWord &w : words) {
            const unsigned long long b = CorpusCase_WordCount(evidence, w.word);
            w.count +=
                static_cast<unsigned long long>(std::llround(static_cast<double>(b) * scale));
            // The lower-case spellings are gathered for the whole list and sorted before the
            // corpus is walked, as addCorpusOnly searches them for each corpus word.
            known.push_back(w.word);
            known.back().MakeLower();
        }
        std::sort(known.begin(), known.end(), lessUnits);
        CorpusOnly context = {evidence, &known, &added, scale};
        CorpusCase_ForEachWord(evidence, addCorpusOnly, &context);
        words.insert(words.end(), added.begin(), added.end());
    } catch (const std::bad_alloc &) {
        return 0;
    }
    // Blending changes the order of the counts and the additions sit at the end, so the list is
    // sorted anew. The dictionary builder takes the largest and smallest counts from the ends of
    // the words, and ids from their positions.
    std::sort(words.begin(), words.end(), byCountThenUnits);
    return static_cast<int>(added.size());
}

namespace {

// Pair counting for the phrases: the lower-case spelling of each kept word
// with its id order, and the counts of pairs of them.
struct PhraseCount {
    std::vector<Text> *known;  // lower-case spellings of the kept words, sorted
    // The pair is kept as UTF-8 because std::string has a standard hash. EngVocab_AddPhrases turns
    // the key back into UTF-16 once the counting is over.
    std::unordered_map<std::string, unsigned long long> *pairs;  // "first second" (UTF-8)
};

// The lower-case word of a token when it is a kept word that a phrase may
// hold, else empty.
Text phraseWordOf(const TaggedCorpusToken &token, const std::vector<Text> &known) {
    // The upper bound protects the fixed buffer below, which has room for the longest word and its
    // terminator. Tokens without a word give an empty result, which countPhraseLine takes as a
    // break between pairs.
    if (token.nWordUnits == 0 || token.nWordUnits > kEngVocabMaxWordUnits) return Text();
    unsigned short units[kEngVocabMaxWordUnits + 1];
    for (size_t k = 0; k < token.nWordUnits; ++k) units[k] = UCS2Map_ToLower(token.word[k]);
    units[token.nWordUnits] = 0;
    Text word(units);
    if (!std::binary_search(known.begin(), known.end(), word, lessUnits)) return Text();
    // The word is already folded here, so the pronoun is compared as "i", not "I".
    if (word.GetLength() == 1 && !equalsAscii(word, "a") && !equalsAscii(word, "i")) return Text();
    return word;
}

// Called for each training line; returns 1 to go on and 0 when memory runs out. The previous word
// is local to the call, so no pair spans two lines.
int countPhraseLine(void *context, const unsigned short *line) {
    PhraseCount *c = static_cast<PhraseCount *>(context);
    const unsigned short *pos = line;
    TaggedCorpusToken token;
    Text previous;
    try {
        while (TaggedCorpus_NextToken(&pos, &token)) {
            Text word = phraseWordOf(token, *c->known);
            // Pairs overlap: "in the house" counts "in the" and "the house". A token that is no
            // kept word leaves the previous word empty, so the words on either side of it are not
            // joined.
            if (!previous.IsEmpty() && !word.IsEmpty()) {
                Text pair = previous;
                pair += static_cast<unsigned short>(' ');
                pair += word;
                ++(*c->pairs)[utf8Of(pair)];
            }
            previous = word;
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

}  // namespace

int EngVocab_AddPhrases(std::vector<EngVocabWord> &words, const char *corpusFolder,
                        unsigned long long minCount) {
    if (corpusFolder == nullptr || words.empty()) return 0;
    std::vector<Text> known;
    std::unordered_map<std::string, unsigned long long> pairs;
    std::vector<EngVocabWord> phrases;
    try {
        known.reserve(words.size());
        for (const EngVocabWord &w : words) {
            known.push_back(w.word);
            known.back().MakeLower();
        }
        std::sort(known.begin(), known.end(), lessUnits);
        PhraseCount context = {&known, &pairs};
        if (!TaggedCorpus_ReadTrainingLines(corpusFolder, countPhraseLine, &context, nullptr))
            return 0;
        // The map yields its pairs in no particular order; the sort after the loop is what gives
        // phrases reproducible ids.
        for (const auto &pair : pairs) {
            if (pair.second < minCount) continue;
            Text phrase = EngVocab_WideOfUtf8(pair.first.c_str());
            if (phrase.IsEmpty()) continue;
            EngVocabWord w{phrase, pair.second};
            // The mark tells EngVocab_BuildMainDict where the words end. It leaves the pair count
            // out of the frequency scale and gives the entry base frequency 0.
            w.phrase = 1;
            phrases.push_back(w);
        }
        std::sort(phrases.begin(), phrases.end(), byCountThenUnits);
        // Appended without sorting the whole list again: a common pair can have a higher count
        // than a rare word, yet has to come after it.
        words.insert(words.end(), phrases.begin(), phrases.end());
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return static_cast<int>(phrases.size());
}

int EngVocab_IsPhrase(const unsigned short *entry) {
    if (entry == nullptr) return 0;
    for (; *entry != 0; ++entry)
        if (*entry == ' ') return 1;
    return 0;
}

unsigned short EngVocab_ScaleCount(unsigned long long count, unsigned long long cMin,
                                   unsigned long long cMax) {
    if (cMin == 0 || cMin > cMax) return 0;
    // With equal bounds the formula below would divide by ln 1, which is 0.
    if (cMin == cMax) return 65535;
    count = std::min(std::max(count, cMin), cMax);
    // On a scale from 1 to 100, a count of 10 lies halfway in logarithms: the share is 0.5 and the
    // result 1 + 32767 = 32768. Clamping the count beforehand keeps the share between 0 and 1.
    double share = std::log(static_cast<double>(count) / static_cast<double>(cMin)) /
                   std::log(static_cast<double>(cMax) / static_cast<double>(cMin));
    long f = 1 + std::lround(65534.0 * share);
    // Holds the result to 1..65535 whatever the floating-point rounding does at the ends, since a
    // value beyond 65535 would wrap in the 16-bit cast.
    return static_cast<unsigned short>(std::min(std::max(f, 1L), 65535L));
}

int EngVocab_IsFillerWord(const unsigned short *word) {
    if (word == nullptr) return 0;
    for (const char *filler : kFillerWords)
        if (equalsAsciiNoCase(word, filler)) return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// The main dictionary

TVXDictInfo *EngVocab_BuildMainDict(const std::vector<EngVocabWord> &words, std::string *message) {
    if (words.empty()) {
        setMessage(message, "no words to put into the main dictionary");
        return nullptr;
    }
    TVXDictInfo *h = TVXDict_CreateNewDictHandle();
    std::string shortDesc = "American English words with their frequencies";
    std::string longDesc = grouped(static_cast<long long>(words.size())) +
                           " words of American English with how often each is used, counted in "
                           "the subtitles of films and television series (SUBTLEX-US word "
                           "frequencies) and in edited American prose (the Brown corpus).";
    if (h == nullptr ||
        !TVXDict_SetDictInfo(h, 0, kEngVocabRevision, Text(ENGVOCAB_LANGUAGE),
                             Text(shortDesc.c_str()), Text(longDesc.c_str()), 0, nullptr)) {
        TVXDict_DisposeDictHandle(&h);
        setMessage(message, "out of memory");
        return nullptr;
    }

    // Words are ordered by count, so the extremes are the ends of the words
    // before the phrases.
    size_t nWords = 0;
    while (nWords < words.size() && !words[nWords].phrase) ++nWords;
    // With no plain words both bounds fall back to 1. They then go unused, because phrases get 0
    // without being scaled.
    unsigned long long cMax = nWords > 0 ? words.front().count : 1;
    unsigned long long cMin = nWords > 0 ? words[nWords - 1].count : 1;
    for (size_t k = 0; k < words.size(); ++k) {
        // Ids start at 1 and follow the order of the list, which is how EngVocab_WriteFiles finds
        // the most frequent words by counting ids upwards.
        unsigned id = static_cast<unsigned>(k + 1);
        unsigned idOut = 0;
        // The index starts at -1 so that an insertion that sets none counts as a failure. The
        // checks below stop at the first that fails, so frequency and filler mark are set only on
        // a valid index. An id or word already present is a failure too, so the list must hold no
        // duplicates.
        int idUsed = 0, existed = 0, index = -1;
        const unsigned short *word = words[k].word;
        bool ok =
            TVXDict_InsertItemWithID(h, word, id, &idOut, &idUsed, &existed, &index) == 1 &&
            !idUsed && !existed && index >= 0 &&
            TVXDict_SetBaseFreqToItem(
                h, index, words[k].phrase ? 0 : EngVocab_ScaleCount(words[k].count, cMin, cMax)) &&
            (words[k].phrase || k >= kEngVocabFillerTopWords || !EngVocab_IsFillerWord(word) ||
             TVXDict_SetFillerToItem(h, index, 1));
        if (!ok) {
            setMessage(message, "the dictionary refused the word \"" + utf8Of(word) + "\"");
            TVXDict_DisposeDictHandle(&h);
            return nullptr;
        }
    }
    return h;
}

// ---------------------------------------------------------------------------
// Writing

int EngVocab_WriteFiles(const char *outFolder, TVXDictInfo *main, int nStartWords,
                        std::string *message) {
    if (outFolder == nullptr || main == nullptr) {
        setMessage(message, "nothing to write");
        return 7;
    }
    std::string folder(outFolder);
    Text mainPath = pathIn(outFolder, ENGVOCAB_MAIN_FILE);
    int rc = TVXDiskMan_SaveDictionary(mainPath, main);
    if (rc != 0) {
        setMessage(message, "cannot write " + folder + "/" + ENGVOCAB_MAIN_FILE +
                                " (file-layer code " + std::to_string(rc) + ")");
        return rc;
    }

    // The starting vocabulary: ids are in frequency order.
    TVXDict_ClearCurVocabOfAllItems(main);
    int nItems = TVXDict_GetItemCount(main);
    // Items are looked up by id, since an item's index in the dictionary need not follow its id. A
    // start count of 0 or less marks nothing.
    for (int id = 1; id <= std::min(nStartWords, nItems); ++id) {
        int index = -1;
        if (!TVXDict_FindItemByID(main, &index, static_cast<unsigned>(id)) || index < 0 ||
            !TVXDict_SetItemToCurVocab(main, index, 1)) {
            setMessage(message, "cannot mark the starting vocabulary");
            return 7;
        }
    }

    // The empty user dictionary and settings list exist only for the two saves and are released at
    // the end of this function, while main remains the caller's.
    TVXDictInfo *user = TVXDict_CreateNewDictHandle();
    PListInfo *settings = PLST_CreateNewPropertyListHandle();
    std::string longDesc =
        "A vocabulary to start from for American English: a main dictionary of " + grouped(nItems) +
        " words with their frequencies in speech and writing, the " +
        grouped(std::min(nStartWords, nItems)) +
        " most common of them in your vocabulary from the start. The words "
        "you write are learned as you go.";
    // Preset for the branch where a handle or its description fails; otherwise each save
    // overwrites it.
    rc = 7;
    if (user == nullptr || settings == nullptr || !TVXDict_SetIsUserDict(user, 1) ||
        !TVXDict_SetDictInfo(user, 1, kEngVocabRevision, Text(ENGVOCAB_LANGUAGE),
                             Text("American English, general vocabulary"), Text(longDesc.c_str()),
                             0, nullptr)) {
        setMessage(message, "out of memory");
    } else {
        // Both are whole vocabularies: the wizard loads the "vct" itself,
        // the open panel turns it into the "vxv" of the same name.
        for (const char *name : {ENGVOCAB_VOCAB_FILE, ENGVOCAB_TEMPLATE_FILE}) {
            rc = TVXDiskMan_SaveVocabulary(pathIn(outFolder, name), main, user, settings, nullptr,
                                           1, 0);
            // The first failed save ends the loop, so its code is the one returned and the next
            // file is not attempted.
            if (rc != 0) {
                setMessage(message, "cannot write " + folder + "/" + name + " (file-layer code " +
                                        std::to_string(rc) + ")");
                break;
            }
        }
    }
    PLST_DisposePropertyListHandle(&settings);
    TVXDict_DisposeDictHandle(&user);
    return rc;
}

// ---------------------------------------------------------------------------
// The whole run

int EngVocab_Generate(const EngVocabOptions &options, EngVocabFigures *figures,
                      std::string *message) {
    EngVocabFigures f = {};
    std::vector<WordFreqEntry> entries;
    std::vector<EngVocabWord> words;
    CorpusCase *evidence = nullptr;
    TVXDictInfo *main = nullptr;
    // The path is copied for the messages with a check for null, because building a std::string
    // from a null pointer is undefined.
    std::string path = options.wordListPath != nullptr ? options.wordListPath : "";
    size_t errorOffset = 0;

    int rc = WordFreqJson_ReadFile(options.wordListPath, entries, &errorOffset);
    if (rc == 1) {
        setMessage(message, "cannot open the word list " + path);
    } else if (rc != 0) {
        setMessage(message, "the word list " + path + " is damaged or too large (at unit " +
                                std::to_string(errorOffset) + ")");
    } else if (entries.empty()) {
        rc = 2;
        setMessage(message, "the word list " + path + " holds no words");
    }

    // Without a corpus folder the evidence stays null: selection then leaves the case alone, and
    // the phrase stage is skipped.
    if (rc == 0 && options.corpusFolder != nullptr) {
        evidence = CorpusCase_Create();
        if (evidence == nullptr) {
            rc = 7;
            setMessage(message, "out of memory");
        } else if (!CorpusCase_ReadFolder(evidence, options.corpusFolder, &f.nCorpusFiles)) {
            rc = 1;
            setMessage(message,
                       std::string("no training sample can be read in ") + options.corpusFolder);
        }
    }

    if (rc == 0 && !EngVocab_SelectWords(entries, evidence, words, &f)) {
        rc = 7;
        setMessage(message, "out of memory");
    }
    if (rc == 0) {
        const int nAdded = EngVocab_BlendCounts(words, evidence);
        f.nCorpusOnly = nAdded;
        // Selection counted only the words of the list, so those added from the corpus are put on
        // top. Phrases are not part of nKept; they have their own figure.
        f.nKept += nAdded;
    }
    if (rc == 0 && options.corpusFolder != nullptr)
        f.nPhrases = EngVocab_AddPhrases(words, options.corpusFolder, kEngVocabPhraseMinCount);
    // A list with entries can still end up empty, for instance when it holds only clitics and
    // numbers. Blending and phrases add nothing to an empty list, so one check after them is
    // enough.
    if (rc == 0 && words.empty()) {
        rc = 2;
        setMessage(message, "no word of " + path + " can go into the dictionary");
    }
    if (rc == 0) {
        main = EngVocab_BuildMainDict(words, message);
        if (main == nullptr) rc = 7;
    }
    if (rc == 0) {
        rc = EngVocab_WriteFiles(options.outFolder, main, options.nStartWords, message);
        if (rc == 0) f.nStartWords = std::min(options.nStartWords, f.nKept);
    }

    // The stages record a failure in rc instead of returning, so each run passes through here and
    // releases both handles, however far it came.
    TVXDict_DisposeDictHandle(&main);
    CorpusCase_Dispose(&evidence);
    if (figures != nullptr) *figures = f;
    return rc;
}

CFlexStr<unsigned short> EngVocab_WideOfUtf8(const char *utf8) {
    CFlexStr<unsigned short> out;
    // The conversion runs twice: with a null buffer it only measures, then it fills a buffer of
    // that size. A size of 0 or less gives the empty string.
    int nUnits = UCS2_UTF8ToUTF16(utf8, nullptr);
    if (nUnits <= 0) return out;
    unsigned short *buffer = out.GetBufferSetLength(nUnits);
    if (buffer != nullptr) UCS2_UTF8ToUTF16(utf8, buffer);
    return out;
}
