// Phonetic prediction's module functions: see Phon.h.
#include "prediction/Phon.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "MapCommon/Dbg.h"
#include "prediction/PhonInt.h"
#include "prediction/PredRecord.h"
#include "store/TVXDictManWords.h"

// Null until Phon_Init allocates it and null again after Phon_DeInit. Phon_GetPhoneticPredictions
// has Phon_RankWords fill it, so a later search overwrites the records of the one before and a
// caller must take what it needs first.
PREDICTIONRESULTS *g_poPhoneticPredictionResults = nullptr;

namespace {

// Module state.
struct PhonState {
    PhoneticPrediction *loaded;     // the loaded data, owned; null when none
    int bLoaded;                    // data is loaded
    int bInitialized;               // the result buffers exist
    // One flat block: word i starts at unit i * kPhonResultUnits, the stride with which
    // Phon_RankWords reads it back.
    unsigned short *words;          // kPhonMaxScored words of kPhonResultUnits units
    int scores[kPhonMaxScored];     // their scores
    unsigned long long (*clock)();  // the test clock, or null for the steady clock
    int budgetMs;                   // budget of one search
    long long workBudget;           // work units of one search
    long long lastWork;             // work units the last search spent
    int lastTimedOut;               // the last search stopped for its budget
    int lastClockCut;               // the clock stopped it, before its work ran out
    long long searches;             // searches run
    long long timedOut;             // of them, stopped for their budget
};
PhonState s_phon = {
    nullptr, 0, 0, nullptr, {0}, nullptr, kPhonSearchBudgetMs, kPhonSearchWorkBudget,
    0,       0, 0, 0,       0};

}  // namespace

unsigned long long Phon_NowMs() {
    if (s_phon.clock != nullptr) return s_phon.clock();
    return (unsigned long long)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Phon_SetClock(unsigned long long (*clock)(void)) { s_phon.clock = clock; }

void Phon_SetSearchBudget(int budgetMs) {
    // Zero and negative values both restore the default here, whereas Phon_SetWorkBudget passes a
    // negative value through.
    s_phon.budgetMs = budgetMs > 0 ? budgetMs : kPhonSearchBudgetMs;
}

void Phon_SetWorkBudget(long long units) {
    s_phon.workBudget = units != 0 ? units : (long long)kPhonSearchWorkBudget;
}

long long Phon_LastSearchWork() { return s_phon.lastWork; }

int Phon_Init() {
    if (s_phon.bInitialized) return 1;
    s_phon.words = static_cast<unsigned short *>(
        calloc((size_t)kPhonMaxScored * kPhonResultUnits, sizeof(unsigned short)));
    g_poPhoneticPredictionResults =
        static_cast<PREDICTIONRESULTS *>(calloc(kPhonMaxResults, sizeof(PREDICTIONRESULTS)));
    // Either allocation may fail alone. Phon_DeInit frees the one that succeeded, since free
    // accepts null, and leaves both pointers null for a later try.
    if (s_phon.words == nullptr || g_poPhoneticPredictionResults == nullptr) {
        Phon_DeInit();
        return 0;
    }
    s_phon.bInitialized = 1;
    return 1;
}

void Phon_DeInit() {
    free(s_phon.words);
    s_phon.words = nullptr;
    free(g_poPhoneticPredictionResults);
    g_poPhoneticPredictionResults = nullptr;
    // Loaded data is left alone, so a later Phon_Init makes the module available again without
    // another Phon_Load.
    s_phon.bInitialized = 0;
}

int Phon_Unload() {
    delete s_phon.loaded;
    s_phon.loaded = nullptr;
    s_phon.bLoaded = 0;
    return 1;
}

// Builds the path in UTF-8, widens it to UTF-16 and has a fresh PhoneticPrediction read the file.
// That object becomes the module's data once its Init succeeds; until then it is local and deleted
// on failure.
int Phon_Load(int language, int, const char *folder) {
    Phon_Unload();
    if (folder == nullptr) return 0;
    const char *sub = language == 1 ? "/en_std" : (language == 2 ? "/fr_std" : "");
    const size_t nFolder = strlen(folder);
    // The reader copies the path into 256 units; a longer one fails there.
    char path[1024];
    // The 16 covers "/Spelling.pws" (13 characters) and the NUL with two to spare, so snprintf
    // cannot truncate. With "/en_std" (7) a folder of 1000 bytes passes, 1000 + 7 + 16 = 1023, and
    // one of 1001 is refused.
    if (nFolder + strlen(sub) + 16 >= sizeof path) return 0;
    snprintf(path, sizeof path, "%s%s/Spelling.pws", folder, sub);
    unsigned short wide[1024];
    // UTF-8 to UTF-16, widening each code point below 0x10000.
    size_t n = 0;
    for (const unsigned char *p = (const unsigned char *)path; *p != 0 && n + 1 < 1024;) {
        unsigned cp = *p++;
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        // Strips the length bits off the lead byte. For the bytes C3 A9 extra is 1, C3 & 1F gives
        // 3, and the continuation byte makes it (3 << 6) | 29 = E9, all in hex.
        if (extra) cp &= 0x3F >> extra;
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra) cp = (cp << 6) | (*p++ & 0x3F);
        // A sequence cut short leaves extra above 0, and a code point from 0x10000 up would need
        // two units; either fails the load instead of opening a wrong path.
        if (extra != 0 || cp >= 0x10000) return 0;
        wide[n++] = (unsigned short)cp;
    }
    wide[n] = 0;
    PhoneticPrediction *data = nullptr;
    try {
        data = new PhoneticPrediction();
    } catch (const std::bad_alloc &) {
        return 0;
    }
    const int ok = data->Init(wide, language == 1 ? 1 : (language == 2 ? 2 : 0));
    if (!ok) {
        delete data;
        return 0;
    }
    s_phon.loaded = data;
    s_phon.bLoaded = 1;
    return 1;
}

int Phon_IsAvailable() { return s_phon.bLoaded && s_phon.bInitialized ? 1 : 0; }

PhoneticPrediction *Phon_GetLoaded() { return s_phon.loaded; }

int Phon_LastSearchTimedOut() { return s_phon.lastTimedOut; }

int Phon_LastSearchClockCut() { return s_phon.lastClockCut; }

void Phon_GetSearchCounts(long long *searches, long long *timedOut) {
    if (searches != nullptr) *searches = s_phon.searches;
    if (timedOut != nullptr) *timedOut = s_phon.timedOut;
}

int Phon_GetPhoneticPredictions(const unsigned short *word, int ambiguous, int topRanks, int *count,
                                int anyWord) {
    int dummy = 0;
    if (count == nullptr) count = &dummy;
    *count = 0;
    if (!Phon_IsAvailable() || word == nullptr) return 1;
    PhoneticPrediction *data = s_phon.loaded;
    data->SetWorkBudget(s_phon.workBudget);
    data->FindWordsWithSimilarPhonemes(word, s_phon.budgetMs, ambiguous);
    s_phon.lastWork = data->WorkSpent();
    s_phon.lastTimedOut = data->TimedOut();
    s_phon.lastClockCut = data->ClockCut();
    ++s_phon.searches;
    s_phon.timedOut += s_phon.lastTimedOut;
    int nListed = 0;
    if (!data->PopulateWordsAndScoresList(s_phon.words, s_phon.scores, kPhonResultUnits, &nListed,
                                          kPhonMaxScored)) {
        return 0;
    }
    if (nListed == 0) {
        Dbg1("Phonetic algorithm found %d words, of which %d were in the top ranks\n", 0, 0);
        return 1;
    }
    const int ok = Phon_RankWords(s_phon.words, s_phon.scores, nListed, topRanks, anyWord,
                                  g_poPhoneticPredictionResults, count);
    if (ok) {
        Dbg1("Phonetic algorithm found %d words, of which %d were in the top ranks\n", nListed,
             *count);
    }
    return ok;
}

// Walks the list in the order given and opens a new rank when a score lies more than 10 from the
// rank's first score. Records past the top ranks are still written, merely not counted, so records
// needs room for up to nListed entries. With topRanks 1 and scores 100, 95, 88, 80 the ranks are
// 1, 1, 2, 2 and *count is 2.
int Phon_RankWords(const unsigned short *words, const int *scores, int nListed, int topRanks,
                   int anyWord, PREDICTIONRESULTS *records, int *count) {
    int previous = 10000, rank = 0, inTop = 1, topCount = nListed, out = 0;
    for (int i = 0; i < nListed; ++i) {
        const unsigned short *w = words + (size_t)i * kPhonResultUnits;
        if (!anyWord) {
            DictPosition position = kNoDictPosition;
            if (!TVXDictMan_FindWord(w, &position, 1, 1, 0)) {
                Dbg1("Phon_GetPhoneticPredictions >> Cannot find word %lS\n", w);
                *count = inTop ? out : topCount;
                return 0;
            }
            // A word outside the current vocabulary takes no rank.
            if (position != kNoDictPosition && !TVXDictMan_IsInCurVocab(position)) continue;
        }
        PREDICTIONRESULTS &r = records[out];
        int u = 0;
        for (; u < kPredWordUnits - 1 && w[u] != 0; ++u) r.word[u] = w[u];
        r.word[u] = 0;
        r.S = scores[i];
        // A rank gathers the words within 10 of its first word's score.
        const int diff = r.S - previous;
        // The distance is taken from the rank's first word, not from the neighbour, so a slow
        // drift of 100, 94, 88 still starts a new rank at 88.
        if (diff > 10 || diff < -10) {
            // Tested before rank is raised: rank still counts the ranks already opened, so
            // topCount freezes at the number of records written for the first topRanks ranks.
            if (inTop && rank >= topRanks) {
                inTop = 0;
                topCount = out;
            }
            ++rank;
            previous = r.S;
        }
        r.rank = rank;
        ++out;
    }
    *count = inTop ? out : topCount;
    return 1;
}
