// Phonetic prediction (prefix Phon_): dictionary words that sound like the
// letters the user typed, found through the phonetic spelling data
// "Spelling.pws" of the vocabulary's language (layout in PhonInt.h).
// Candidate generation asks Phon_IsAvailable before it runs a search and
// merges the words that come back.
//
// States: not started; started (Phon_Init: result buffers allocated);
// loaded (Phon_Load succeeded: one set of data). Searches run only while
// both hold. Phon_Load replaces earlier data and stays loaded only on
// success; Phon_Unload drops the data; Phon_DeInit ends the started state.
//
// One search is bounded by kPhonSearchWorkBudget units of work (its steps
// counted by their cost): it runs on the main thread after a keystroke, so
// a slow word must not hold the typing, and a count of work cuts the same
// search at the same point on a quiet and on a loaded machine. A steady
// clock's kPhonSearchBudgetMs is the backstop for a starved machine. A
// search cut short lists the best words found so far.
//
// Concurrency: called on the main thread only. A search over the full
// data is split into stripes that helper threads search at once while the
// call waits (PhonInt.h); the module's own state is touched by the caller
// alone.
#pragma once

struct PREDICTIONRESULTS;
class PhoneticPrediction;

enum {
    // Records of the search's result array.
    kPhonMaxResults = 20,
    // Milliseconds one search may take before it stops with what it found,
    // whatever its work: only a starved machine reaches it.
    kPhonSearchBudgetMs = 100,
    // Work units one search may spend (PhonInt.h weighs its steps), shared
    // evenly by its stripes: some 2 to 4 ms on a quiet machine of today
    // with a core for each stripe (see bench/README.md for how the figure
    // was chosen and what a unit costs).
    kPhonSearchWorkBudget = 600000
};

// The search's result array (kPhonMaxResults records, owned by the module),
// or null while the module is not started. The first *count records of the
// last search hold its words with their score S and rank.
extern PREDICTIONRESULTS *g_poPhoneticPredictionResults;

// Starts the module: allocates the result buffers. 1, or 0 when memory
// runs out (nothing stays allocated). A second call keeps the buffers.
int Phon_Init();
// Frees the result buffers; harmless without Phon_Init. Loaded data stays
// until Phon_Unload, but Phon_IsAvailable answers 0.
void Phon_DeInit();
// Loads "Spelling.pws" for language 1 from folder/en_std, for 2 from
// folder/fr_std, for any other from folder itself (folder: UTF-8 path).
// The dialect is not used: the vocabulary's own dialect decides whether
// the word lists are converted. Earlier data is dropped first. 1 on
// success; 0 when the file is missing or damaged (nothing loaded then).
int Phon_Load(int language, int dialect, const char *folder);
// Drops the loaded data, if any. Returns 1.
int Phon_Unload();
// 1 while started and loaded, else 0.
int Phon_IsAvailable();

// Searches for words that sound like word (3 to 14 units): ambiguous is
// candidate generation's first-letter flag, topRanks the number of score
// ranks to keep, anyWord nonzero to list words outside the current
// vocabulary too. *count receives the number of records listed (those of
// the first topRanks ranks; a rank gathers the words within 10 of its
// first word's score). 1 on success; 0 when the listing or a vocabulary
// lookup failed. Without data no word is listed: *count 0, 1.
int Phon_GetPhoneticPredictions(const unsigned short *word, int ambiguous, int topRanks, int *count,
                                int anyWord);

// The loaded data (owned by the module), or null. For the tests, the
// fuzz target and the benchmark.
PhoneticPrediction *Phon_GetLoaded();
// 1 when the last search stopped for its budget.
int Phon_LastSearchTimedOut();
// 1 when the clock stopped the last search (or one of its stripes) before
// its work budget ran out. For the benchmark.
int Phon_LastSearchClockCut();
// Searches run since the module started, and how many of them stopped for
// their budget (either may be null). For the benchmark.
void Phon_GetSearchCounts(long long *searches, long long *timedOut);
// Replaces the module's steady clock (milliseconds); null restores it. For
// tests that run a search out of time.
void Phon_SetClock(unsigned long long (*clock)(void));
// Sets the budget of one search in milliseconds; 0 restores
// kPhonSearchBudgetMs. For the benchmark.
void Phon_SetSearchBudget(int budgetMs);
// Sets the work units one search may spend; 0 restores
// kPhonSearchWorkBudget, a negative value lifts the work bound (the clock
// alone bounds a search then). For the benchmark and the tests.
void Phon_SetWorkBudget(long long units);
// The work units the last search spent. For the benchmark.
long long Phon_LastSearchWork();
