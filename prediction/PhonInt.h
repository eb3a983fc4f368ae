// Internals of phonetic prediction, shared by Phon.cpp (the module
// functions), PhonData.cpp (reading "Spelling.pws"), PhonSearch.cpp (the
// search over the typed word's chunk groupings) and PhonReading.cpp (exact
// readings and the monotonic score). No other folder includes this file.
//
// "Spelling.pws" (container file, CFSFile.h; signature "PHONETICPREDICTION",
// version 0; all integers little-endian). Seven streams:
//   stream          form                      content
//   KVTABLE         key-value table (KVT.h)   pronunciation -> {int32 weight,
//                                             int32 word-list offset}, keys sorted
//   STRHEAP         string heap, compact form the word lists ("a|b|c"), one per
//                   (StrHeap.h)               entry in entry order, each starting
//                                             at its entry's offset
//   MAPPINGTABLE    string pairs (Trans.h)    letter chunk -> "p1|p2|..." phoneme
//                                             strings with position marks
//   WEAKSOUNDS      string pairs              chunk -> its weak phoneme strings
//   SUPERSOUNDS     string pairs              chunk -> the super phonemes it can be
//   SUPERPHONEMES   container string          the super phonemes (at most 32)
//   VOWELSOUNDS     container string          the vowel phonemes
// A phoneme is one UTF-16 unit below 256. A phoneme string may end in a
// position mark: "^" first chunk only, "$" last chunk only, "!^" not the
// first, "!$" not the last. "×" (U+00D7) is the silent sign ("×$" silent at
// the end, "×^" at the start).
//
// The reader checks every limit the search relies on (pronunciations of 1
// to 35 phonemes with at most 25 super phonemes, symbols below 256, word
// lists of at most 20 words and 699 units starting where their entry says,
// at most 25 phoneme strings a chunk) and refuses the file otherwise, so
// that the search never meets data its fixed-size state cannot hold.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "MapCommon/FlexStr.h"
#include "MapCommon/KVTable.h"
#include "MapCommon/StrHeap.h"
#include "MapCommon/StrTranslate.h"

class CDialectMap;

enum {
    kPhonMaxPronunciation = 35,    // phonemes of one pronunciation
    kPhonMaxSuperInPron = 25,      // super phonemes of one pronunciation
    kPhonMaxSuperPhonemes = 32,    // symbols of SUPERPHONEMES (one bit each)
    kPhonMaxWordUnits = 24,        // a typed word is cut to this many letters
    kPhonMaxChunks = 25,           // chunks of one grouping
    kPhonMaxStringsPerChunk = 25,  // phoneme strings of one chunk
    kPhonMaxMarked = 5,            // marked strings of one chunk a list can hold
    kPhonSymbolUnits = 10,         // units of one cut (marked) phoneme string
    kPhonMaxListWords = 20,        // words of one word list
    kPhonMaxListUnits = 699,       // units of one word list
    kPhonMaxScored = 20,           // pronunciations kept by a search
    kPhonMaxSets = 10,             // distinct super-chunk sets cached per search
    kPhonWeakUnits = 34,           // units of a weak or super-sound destination
    kPhonMappingUnits = 127,       // units of a mapping-table destination
    kPhonResultUnits = 35,         // units of one listed word (with its NUL)
    kPhonInfinite = 1000000,       // the distance matrix's "unreachable"
    kPhonEntriesPerCheck = 1024,   // entries scored between two looks at the clock
    kPhonStripes = 4,              // stripes of a split search
    kPhonStripeMinEntries = 4096,  // entries from which a search is split
    kPhonBarReads = 16,            // distances between two reads of the stripes' scores
    // Work units of one search's steps (see the work budget in Phon.h),
    // weighed by their rough relative cost (one entry's weighted distance
    // fills a matrix of chunks by phonemes: some 40 scan steps), so that a
    // unit is about the same time whatever the word.
    kPhonWorkGrouping = 4,  // a grouping cut into chunks (prefilter or search)
    kPhonWorkVisit = 1,     // an entry looked at by a grouping's scan
    kPhonWorkFilter = 6,    // the super-phoneme filter run on one entry
    kPhonWorkScore = 40     // the weighted distance of one entry
};

// Milliseconds of the module's steady clock (replaceable for tests).
unsigned long long Phon_NowMs();

// One pronunciation's value: 8 bytes on file (weight, then word-list
// offset). What the search notes per entry is kept beside the table.
struct PhonemeInfo {
    int nWordListOffset;  // character offset of the word list in the heap
    int nWeight;          // larger first; not read by the search
};

// The key-value table of pronunciations: reads the 8-byte file form.
class PhonemeKVTable : public CKVTable<PhonemeInfo> {
public:
    int ValueCallback(KVTAction action, PhonemeInfo *ptValue, const void *pOther) override;
};

// The lengths, in phonemes, of a chunk's shortest and longest phoneme
// string ("×" counts 0, marks do not count).
struct MinAndMaxPhonemeLen {
    int nMin;
    int nMax;
};

// What the weighted distance reads of one chunk of the current grouping,
// the same for every pronunciation it is compared with: made once per
// grouping (PhonSearch.cpp) rather than once per pronunciation and row.
struct PhonChunkPlan {
    int bOk;  // 0: the chunk has more marked strings than a list holds
    // The chunk's valid phoneme strings, marks cut, with their lengths.
    const unsigned short *list[kPhonMaxStringsPerChunk];
    int listLen[kPhonMaxStringsPerChunk];
    int nList;
    int bSilent;  // a valid string is the silent sign
    int bVowel;   // a valid string holds a vowel sound
    // The chunk's weak strings valid at its place, marks cut, in order,
    // with their lengths and whether they are super phonemes.
    const unsigned short *weak[kPhonMaxStringsPerChunk];
    int weakLen[kPhonMaxStringsPerChunk];
    int weakSuper[kPhonMaxStringsPerChunk];
    int nWeak;
    int nLetterCost;  // deleting each of its letters (1000 super-sound, 800 other)
    unsigned short symbols[kPhonMaxMarked][kPhonSymbolUnits];  // cut marked strings
    unsigned short weakCopy[kPhonWeakUnits + 1];               // the split weak list
};

// A chunk of the typed word (start, length), looked up once per search.
struct PhonChunkLookup {
    int nState;  // 0 not looked up, 1 a chunk of the mapping, -1 none
    int nHandle;
    int nSuper;
    int nWeak;
};

// One chunk of the current grouping.
struct PhonChunk {
    int nStart;    // index of its first letter in the normalised word
    int nLength;   // letters
    int nStrings;  // phoneme strings of its mapping
    int nHandle;   // index of its mapping (chunk table index)
    int nCounter;  // current string of the readings' odometer
    int nSuper;    // index in the super sounds, -1 when not a super-sound chunk
    int nWeak;     // index in the weak sounds, -1 when not a weak-sound chunk
};

// The super masks of one super-sound chunk of a grouping.
struct SuperPhonemeChunk {
    unsigned int superMasks[kPhonMaxStringsPerChunk];
    unsigned int weakMasks[kPhonMaxStringsPerChunk];
    int superBits[kPhonMaxStringsPerChunk];  // bits set in each mask
    int weakBits[kPhonMaxStringsPerChunk];
    int bSilent;
    int nSuperMasks;
    int nWeakMasks;
};

// A set of super-chunk masks: the count, then the masks.
struct SuperChunkSet {
    int nMasks;
    unsigned int masks[kPhonMaxChunks];
};

struct PhonCell {
    int nCost;
    int bExact;
};

// The loaded data: filled by Init, then only read, also by several
// threads at once (a search split into stripes).
struct PhonTables {
    PhonTables();
    ~PhonTables();
    PhonTables(const PhonTables &) = delete;
    PhonTables &operator=(const PhonTables &) = delete;

    int nLanguage;                             // 1 English, 2 French, 0 other
    PhonemeKVTable pronunciations;             // pronunciation -> PhonemeInfo
    int nEntries;                              // entries of pronunciations
    std::vector<const unsigned short *> keys;  // entry -> its key (owned by the table)
    std::vector<unsigned char> keyLengths;     // entry -> phonemes of its key
    // The super phonemes of every pronunciation, in order, one after the
    // other: entry i's are superSymbols[superStart[i] .. superStart[i + 1]).
    std::vector<unsigned char> superSymbols;
    std::vector<unsigned int> superStart;  // entry -> its first; one more than entries
    std::vector<unsigned int> superSeq;    // entry -> number of its super-phoneme sequence
    std::vector<unsigned int> sourceBits;  // entry -> OR of their bits
    CStrHeap wordLists;                    // the word lists
    CStrTranslate mapping;                 // chunk -> phoneme strings, as read
    std::vector<std::vector<unsigned short>> chunkStrings;  // all strings, flattened below
    std::vector<int> chunkStart;                    // mapping index -> first string in chunkStrings
    std::vector<int> chunkCount;                    // mapping index -> number of its strings
    std::vector<MinAndMaxPhonemeLen> chunkLengths;  // mapping index -> lengths
    CStrTranslate weakSounds;                       // chunk -> weak phoneme strings
    CStrTranslate superSounds;                      // chunk -> super phonemes
    CFlexStr<unsigned short> superPhonemes;         // the super phonemes
    CFlexStr<unsigned short> vowelSounds;           // the vowel phonemes
    unsigned int superBits[256];                    // symbol -> its bit, 0 for no super phoneme
    unsigned char vowelSymbols[256];                // symbol -> 1 for a vowel phoneme
};

class PhonWorkers;

// The loaded data and the search state. Made by Phon_Load and called on
// the main thread only; a search over many entries is split into stripes
// that helper objects, sharing the tables, search on threads of their own
// while the call waits (see FindWordsWithSimilarPhonemes).
class PhoneticPrediction {
public:
    PhoneticPrediction();
    ~PhoneticPrediction();
    PhoneticPrediction(const PhoneticPrediction &) = delete;
    PhoneticPrediction &operator=(const PhoneticPrediction &) = delete;

    // Reads path (UTF-16) for language code 1, 2 or 0; converts the word
    // lists into the vocabulary's dialect when a dialect table applies.
    // 1, or 0 (traced on channel 1).
    int Init(const unsigned short *path, int language);

    // ---- The search (PhonSearch.cpp) ---------------------------------------
    // Fills the result list for word within budgetMs. 1, or 0 when the word
    // is unusable or a step failed (the results so far stay listed).
    // The work budget (units above) bounds it too; see SetWorkBudget.
    //
    // With kPhonStripeMinEntries entries or more the entries are dealt
    // into kPhonStripes stripes (entry i to stripe i % kPhonStripes: the
    // entries a word's filter lets through spread evenly), each searched whole, with an equal share
    // of the work budget, by this object or a helper, at once on as many threads. An entry's score
    // is worked out within its stripe alone, so the stripes' best lists hold the search's best;
    // they are merged by score, equal scores in stripe order. A stripe leaves out distances that
    // another stripe's full list already keeps out of the merged list (m_pBoard). The stripes and
    // their shares do not depend on the machine, so the words found do not either.
    int FindWordsWithSimilarPhonemes(const unsigned short *word, int budgetMs, int ambiguous);
    // The work units one search may spend before it stops with what it
    // found (split evenly among its stripes); 0 or less: no work bound (the
    // clock alone bounds it).
    void SetWorkBudget(long long units) { m_nWorkBudget = units; }
    // Work units the last search spent (all its stripes).
    long long WorkSpent() const { return m_nWork; }
    // Lists the words of the result list, best first, into slots of width
    // units of words with their scores; at most max words. 1 or 0.
    int PopulateWordsAndScoresList(unsigned short *words, int *scores, int width, int *count,
                                   int max);
    // 1 when the last search stopped for its budget.
    int TimedOut() const { return m_bTimedOut; }
    // 1 when the clock stopped it (or one of its stripes) before its work
    // budget ran out.
    int ClockCut() const { return m_bClockCut; }
    int ResultCount() const { return m_nResults; }

    // ---- Readings and monotonic score (PhonReading.cpp) -----------------------
    int GetMatchWordsForUserInput(const unsigned short *word, unsigned short *words, int max,
                                  int *count, int budgetMs);
    // Lists the words of every reading of the current grouping (one phoneme
    // string per chunk) that is a pronunciation, once each, in slots of
    // width units, until max are listed or budgetMs since startMs ran out
    // (then *timedOut is set). 1, or 0 when a step failed.
    int GeneratePhonemesStrFromChunks(unsigned short *words, int max, int *count, int width,
                                      unsigned long long startMs, int budgetMs, int *timedOut);
    int GetScoreByMonotonicLogic(const unsigned short *pronunciation, float *score, int ambiguous);
    int CheckWordInStrTable(const unsigned short *word, int *found);

    // Steps of the monotonic score.
    // Whether phoneme string s (length units) is valid at chunk of chunks,
    // as the search decides; also reports its form: *bang for "!^"/"!$",
    // *caret for a "^" ending, *dollar for a "$" ending at the last chunk,
    // *silent for the silent sign ("×", or "×^" at the first chunk) and
    // *endSilent for "×$" at the last chunk. Every output is set.
    int checkPhonemeValidation(const unsigned short *s, int length, int chunk, int chunks,
                               int *caret, int *bang, int *silent, int *dollar,
                               int *endSilent) const;
    // The candidate that occurs earliest in pronunciation (m units) at or
    // after q, starting less than two phonemes after e; its index, with the
    // occurrence's start and length, or -1 when none counts.
    static int FindEarliestMatchingSubstring(const unsigned short *pronunciation, int m, int q,
                                             int e, const unsigned short *const *candidates,
                                             int nCandidates, int *start, int *length);
    // The first weak phoneme string of chunk that is valid there and that
    // pronunciation (m units) continues with at q: its length (marks cut)
    // into *length, 0 when none. 1, or 0 when the weak list cannot be
    // copied or split.
    int bMatchWeakPhonemes(int chunk, const unsigned short *pronunciation, int m, int q,
                           int *length);
    // *isSuper is 1 when phonemes is one of chunk's super-sound strings (0
    // for a chunk without any). 1, or 0 when they cannot be copied or split.
    int CheckSuperPhoneme(const unsigned short *phonemes, int *isSuper, int chunk);

    // Accessors over the data and the chunk state.
    // *found is 1 when the chunk letters are a super-sound chunk whose
    // destination holds phonemes. 1, or 0 when the destination cannot be
    // copied or split (a chunk that is no super-sound chunk answers 1).
    int bSuperPhonemeForChunk(const unsigned short *phonemes, int *found,
                              const unsigned short *chunk);
    // 1 when the chunk letters are a super-sound chunk.
    int bSuperChunk(const unsigned short *chunk) const;
    // Appends the super phonemes of phonemes to out at *n (out holds
    // kPhonMaxSuperInPron units and a NUL; further ones are left out),
    // keeping out NUL-terminated and advancing *n. Returns the units
    // examined.
    int PopulateSuperPhonemesForSourcePhoneme(unsigned short *out, const unsigned short *phonemes,
                                              int *n) const;
    // costs[j] for the first n phonemes: 1000 for a super phoneme, 800
    // otherwise.
    void GetPhonemesCostForDBWord(int *costs, const unsigned short *phonemes, int n) const;
    static int DeletionCostBySuperChunk(int isSuper) { return isSuper ? 1000 : 800; }
    // With the super-chunk cache on, sets entry i (1 to kPhonMaxChunks;
    // entry 0 is the count) of the current set to the OR of the record's
    // super masks.
    void createSuperPhonemesMask(SuperPhonemeChunk &record, int i);
    // Copies the letters of chunk i with a NUL into out (at least
    // kPhonMaxWordUnits + 1 units) and returns their number; 0 and "" for
    // no such chunk.
    int GetChunkByChunkIdx(unsigned short *out, int i) const;
    void clearNumOfChunks() { m_nChunks = 0; }
    void clearCounterInChunks();
    static unsigned long long GetCurrentTimeMs() { return Phon_NowMs(); }
    // Builds grouping g of word (normalised) as the current chunks; 1 when
    // valid. For the readings and the tests.
    int SetGrouping(const unsigned short *word, unsigned int grouping);
    int NumChunks() const { return m_nChunks; }
    const unsigned short *GetWord() const { return m_wszWord; }

    // ---- Loaded data, read by all parts ------------------------------------------
    int EntryCount() const { return m_nEntries; }
    // The number of super phonemes of entry.
    int SuperCount(int entry) const {
        return (int)(m_superStart[(size_t)entry + 1] - m_superStart[(size_t)entry]);
    }
    const unsigned short *KeyAt(int entry) const { return m_keys[entry]; }

private:
    friend struct PhonTestAccess;

    // A helper searching stripes over the tables of the object that loaded them.
    explicit PhoneticPrediction(const std::shared_ptr<PhonTables> &tables);
    // Sizes the search state for the loaded tables (a search never allocates).
    void sizeSearchState();
    // The search of this object's stripe (m_nFirstEntry, m_nEntryStep)
    // under the work budget m_nWorkBudget.
    // prepared: the word's normalised form and lookups are already in
    // place (m_wszWord, m_lookups, m_letterCost), as a helper is given them.
    int searchStripe(const unsigned short *word, int budgetMs, int ambiguous, int prepared);
    // Looks up every chunk of the normalised word in the tables
    // (m_lookups) and the cost of deleting each letter (m_letterCost).
    void lookUpChunks();
    // The number of this stripe's entries.
    int stripeEntries() const {
        return m_nFirstEntry < m_nEntries
                   ? (m_nEntries - m_nFirstEntry + m_nEntryStep - 1) / m_nEntryStep
                   : 0;
    }
    // The entry at place of the stripe.
    int entryAt(int place) const { return m_nFirstEntry + place * m_nEntryStep; }

    // PhonData.cpp
    int deserialize(const unsigned short *path, CDialectMap *map);
    int populateKVTable(CFSFile *file);
    int populateStrHeap(CFSFile *file, CDialectMap *map);
    int populateMappingTable(CFSFile *file);
    int populateStrTranslateTable(CFSFile *file);
    int populateCflexStr(CFSFile *file, const char *stream, CFlexStr<unsigned short> *out);
    int checkData();
    void deriveTables();

    // PhonSearch.cpp
    int filterWord(const unsigned short *word);
    int generateChunksGrouping(unsigned int grouping, unsigned long long startMs, int budgetMs,
                               int *timedOut);
    int addChunk(int start, int length);
    int validPhonemeList(int chunk, const unsigned short **list, int *count, int *silent,
                         unsigned short (*symbols)[kPhonSymbolUnits]);
    // Fills m_plans for the current grouping; 1 when every chunk's list
    // fits (else no pronunciation can be scored against it).
    int planChunks();
    // Per grouping: which numbers of super phonemes can pass the
    // super-phoneme filter at all (m_superCountOk).
    void planSuperFilter(const SuperPhonemeChunk *records, int nRecords, int ambiguous);
    int phonemeValid(const unsigned short *s, int length, int chunk, int chunks, int *silent) const;
    void prefilter(unsigned long long startMs, int budgetMs);
    // Adds units to the search's work; 1 when the work budget is spent
    // (m_bTimedOut is then set).
    int spend(long long units) {
        m_nWork += units;
        if (m_nWorkBudget > 0 && m_nWork > m_nWorkBudget) m_bTimedOut = 1;
        return m_bTimedOut;
    }
    // Counts units visits at once: like that many spend(kPhonWorkVisit)
    // calls, stopping at the first that passes the budget.
    int spendVisits(long long units) {
        if (m_nWorkBudget > 0 && m_nWork + units * kPhonWorkVisit > m_nWorkBudget) {
            m_nWork = m_nWorkBudget + 1;
            m_bTimedOut = 1;
            return 1;
        }
        m_nWork += units * kPhonWorkVisit;
        return m_bTimedOut;
    }
    int buildSuperChunks(SuperPhonemeChunk *records, int *nRecords);
    int findOrAddSuperChunkSet();
    int passSuperChunkSetFilter(const SuperPhonemeChunk *records, int entry, int nRecords,
                                int ambiguous) const;
    void scoreEntry(int entry, int ambiguous);
    // The weighted distance of key from the current grouping; *extra
    // receives the chunks' deletion costs. With total (the key's weights
    // and those costs) above 0 it may stop early with kPhonInfinite once
    // the distance cannot give a score that enters the results.
    int weightedLevenshtein(const unsigned short *key, int nKey, const int *weights, int ambiguous,
                            int *extra, int total);
    // Whether a distance of at least distance could still add to the results.
    int mayEnterResults(int distance, int total) const;
    int substitutionCost(int c, int j, const unsigned short *key, int nKey, const int *weights,
                         int silent, int transposition);
    int checkWeakPhoneme(int c, int j, const unsigned short *key, int *isSuper);
    int deletionCost(int chunk) const { return m_chunks[chunk].nSuper >= 0 ? 1000 : 800; }
    void addNewScore(int score, int entry);
    // In a split search, tells the other stripes this stripe's scores.
    void publishScores();
    // In a split search, works out m_nBar from all stripes' scores.
    void readBar();

    // The loaded data, shared with the helpers of a search split into
    // stripes; the names below refer into it, so that loading and every
    // step of the search read it by the same names.
    std::shared_ptr<PhonTables> m_tables;

public:
    // ---- Loaded data (in m_tables) -------------------------------------------------
    int &m_nLanguage;
    PhonemeKVTable &m_pronunciations;
    int &m_nEntries;
    std::vector<const unsigned short *> &m_keys;
    std::vector<unsigned char> &m_keyLengths;
    std::vector<unsigned char> &m_superSymbols;
    std::vector<unsigned int> &m_superStart;
    std::vector<unsigned int> &m_superSeq;
    std::vector<unsigned int> &m_sourceBits;
    CStrHeap &m_wordLists;
    CStrTranslate &m_mapping;
    std::vector<std::vector<unsigned short>> &m_chunkStrings;
    std::vector<int> &m_chunkStart;
    std::vector<int> &m_chunkCount;
    std::vector<MinAndMaxPhonemeLen> &m_chunkLengths;
    CStrTranslate &m_weakSounds;
    CStrTranslate &m_superSounds;
    CFlexStr<unsigned short> &m_superPhonemes;
    CFlexStr<unsigned short> &m_vowelSounds;
    unsigned int (&m_superBits)[256];
    unsigned char (&m_vowelSymbols)[256];

private:
    // ---- Search state -------------------------------------------------------------
    unsigned short m_wszWord[kPhonMaxWordUnits + 1];  // the normalised word
    int m_nWord;                                      // its units
    PhonChunk m_chunks[kPhonMaxChunks];               // the current grouping
    int m_nChunks;
    PhonChunkLookup m_lookups[kPhonMaxWordUnits][kPhonMaxWordUnits + 1];  // [start][length]
    int m_letterCost[kPhonMaxWordUnits];    // deleting the letter: 1000 super-sound, 800 other
    PhonChunkPlan m_plans[kPhonMaxChunks];  // the current grouping's chunks
    int m_bPlansOk;                         // every chunk's list fits
    int m_superCountOk[kPhonMaxSuperInPron + 1];  // filter: super phonemes that can pass
    std::vector<int> m_passList;                  // the entries that passed the prefilter, in order
    // Per super-phoneme sequence: the filter's outcome for the grouping
    // whose stamp it carries.
    std::vector<unsigned int> m_seqStamp;
    std::vector<unsigned char> m_seqPass;
    unsigned int m_nStamp;                   // the stamp of the grouping being filtered
    std::vector<unsigned int> m_filterBits;  // entry -> bit n: passed the filter of cached set n
    int m_nMinLen;                           // prefilter: least summed smallest length
    int m_nMaxLen;                           // prefilter: largest summed largest length
    unsigned int m_uSuperUnion;              // prefilter: union of super-sound bits
    SuperChunkSet m_sets[kPhonMaxSets];      // cached super-chunk sets
    SuperChunkSet m_current;                 // the set of the current grouping
    int m_nSets;
    PhonCell m_matrix[kPhonMaxChunks + 1][kPhonMaxPronunciation + 1];
    int m_matched[kPhonMaxChunks];         // matched length per chunk (distance)
    int m_bEnd, m_bFirstSingle, m_bVowel;  // the distance's E, F and V flags
    int m_resultEntries[kPhonMaxScored];
    int m_resultScores[kPhonMaxScored];
    int m_nResults;
    int m_bTimedOut;
    int m_bClockCut;          // the clock set m_bTimedOut, not the work budget
    long long m_nWorkBudget;  // work units one search may spend; 0 or less: unbounded
    long long m_nWork;        // work units the current search spent
    int m_bPrefilter;         // the prefilter switch (on)
    int m_bCache;             // the super-chunk cache switch (on)
    // The switch (on) of the two bounds that leave out work whose outcome
    // is known: entries whose number of super phonemes cannot pass the
    // filter, and distances that can no longer enter the results.
    int m_bShortcuts;
    int m_nStripes;  // stripes of a long search (kPhonStripes; 1: one whole search)
    // The stripe searched: m_nFirstEntry, m_nFirstEntry + m_nEntryStep, ...
    // (0 and 1: all entries); in a split search the first entry is the
    // stripe's number and the step the number of stripes.
    int m_nFirstEntry;
    int m_nEntryStep;
    // Per stripe of a split search, the scores of its list by place (-1
    // for an empty place), each only rising while the search runs; null
    // when whole.
    std::atomic<int> (*m_pBoard)[kPhonMaxScored];
    std::atomic<int> m_board[kPhonStripes][kPhonMaxScored];  // this object's split searches'
    // A score that kPhonMaxScored places of the stripes' lists already
    // pass (-1: none yet), read from the board every kPhonBarReads
    // distances; a distance that cannot reach it is left out.
    int m_nBar;
    int m_nBarAge;  // distances since the board was read
    // The helpers of a split search and their threads, made at the first
    // such search (the threads go first: they use the helpers).
    std::vector<std::unique_ptr<PhoneticPrediction>> m_helpers;
    std::unique_ptr<PhonWorkers> m_workers;
};

// Splits text at '|' into at most maxParts pieces of pointers into copy
// (copy receives the text with NULs at the separators; copyUnits its
// capacity). Returns the number of pieces, or -1 when the text does not fit
// or has more pieces.
int Phon_Split(const unsigned short *text, unsigned short *copy, int copyUnits,
               const unsigned short **parts, int maxParts);

// What skipping the phonemes pronunciation[first..end-1] costs: 0.8 for
// each one among superPhonemes, 0.5 for any other.
float calculateDecreasedValue(CFlexStr<unsigned short> superPhonemes,
                              const unsigned short *pronunciation, int first, int end);

struct PREDICTIONRESULTS;

// Ranks the nListed words (slots of kPhonResultUnits units, best first)
// with their scores into records: unless anyWord is set, words outside the
// current vocabulary are skipped. *count receives the number of records of
// the first topRanks ranks. 1, or 0 when a vocabulary lookup failed
// (*count then counts the records placed).
int Phon_RankWords(const unsigned short *words, const int *scores, int nListed, int topRanks,
                   int anyWord, PREDICTIONRESULTS *records, int *count);
