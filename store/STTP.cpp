// Static topic text parser: see STTP.h.
#include "store/STTP.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "MapCommon/Dbg.h"
#include "MapCommon/DialectMap.h"
#include "MapCommon/KVT.h"
#include "MapCommon/StrTranslate.h"
#include "MapCommon/StringPool.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Path.h"
#include "store/Kvn.h"
#include "store/MRVDbMan.h"
#include "store/TVXDict.h"
#include "store/TVXDictManProps.h"
#include "store/TVXDictManWords.h"
#include "store/VLIF.h"
#include "store/WdXtr.h"

namespace {

// Splits a text into ranked keywords and remaining words, and keeps both in one module state that
// the getters read. STTP_Extract drives the work: it reloads the language data through STTP_Init,
// lets the word extractor count keywords and call getUnextractedWords for the gaps between them,
// then ranks the keywords, stores them in dialect form and fills the generality band. The base
// path must be set first, because STTP_Init refuses to run without it. The lists lent to the word
// extractor are owned here, so STTP_DeInit takes them back before it frees them.
enum { kPathUnits = 256 };

// The collector of the words outside keyword occurrences.
struct UnextractedInfo {
    KWCounter *pWords = nullptr;      // word -> occurrences; owned
    int nPosition = 0;                // end of the last keyword occurrence, in pText
    CStringPool stopWords;            // words never collected
    unsigned short *pText = nullptr;  // copy of the extractor's normalised text; owned (malloc)
    int nTextUnits = 0;               // units of pText
    int bOk = 1;                      // cleared by an allocation failure: collection stops
};

// The raw pointers are released by STTP_DeInit, not by a destructor. A new owned member therefore
// needs a line there as well, or it leaks at the next STTP_Init, which begins by calling
// STTP_DeInit.
struct SttpState {
    unsigned short wszBasePath[kSTTPBasePathUnits] = {0};  // topic data folder; empty until set
    int nLanguage = 0;                                     // language at the last initialisation
    CStrTranslate *pDialectNorm = nullptr;                 // dialect normaliser; owned
    CStringPool *pAllowedList = nullptr;                   // allowed words and phrases; owned
    CDialectMap *pLocalizationMap = nullptr;       // keywords into the user's dialect; owned
    UnextractedInfo unextracted;                   // the unextracted-word collector
    KWCounter *pExtractedWithFreq = nullptr;       // keyword -> rank value; owned
    KWCounter *pExtractedWithDocCounts = nullptr;  // keyword -> document count; owned
    KWCounter *pMatchedGenerality = nullptr;       // banded keyword -> document count; owned
    int bExtractorOurs = 0;                        // the word extractor holds this module's lists
};

// Module state (constructed on first use: its members are objects of other
// modules).
SttpState &state() {
    static SttpState s;
    return s;
}

}  // namespace

static void deleteCounter(KWCounter **counter) {
    delete *counter;
    *counter = nullptr;
}

// Resets the length together with the pointer, because getUnextractedWords takes a null pText as
// the sign of the first call of an extraction and then sets both again.
static void freeTextCopy(UnextractedInfo &info) {
    free(info.pText);
    info.pText = nullptr;
    info.nTextUnits = 0;
}

// Joins base, the language folder and name into out (kPathUnits); 0 when it
// does not fit.
static int dataPath(const char *languageFolder, const char *name, unsigned short *out) {
    const unsigned short *base = state().wszBasePath;
    // The 3 leaves room for a separator before each of the two components and for the terminator.
    // With a base of 100 units, "en_std" and "SW.str" need 100 + 6 + 6 + 3 = 115 units, which fits
    // in 256.
    if (UCS2_StrLen(base) + strlen(languageFolder) + strlen(name) + 3 > kPathUnits) return 0;
    unsigned short component[64];
    UCS2_StrCpy(out, base);
    for (const char *part : {languageFolder, name}) {
        size_t n = 0;
        for (; part[n] != 0; ++n) component[n] = (unsigned char)part[n];
        component[n] = 0;
        UCS2_AppendPathComponent(out, component);
    }
    return 1;
}

// Counts text[start, end) trimmed when it is longer than one unit and not a
// stop word.
static void addWordToKVTable(const unsigned short *text, UnextractedInfo &info, int end,
                             int start) {
    // Two neighbouring delimiters give start == end, so the empty word between them is dropped
    // here. After an allocation failure the call does nothing, which keeps the first failure in
    // bOk until STTP_Extract reads it.
    if (!info.bOk || end <= start) return;
    std::vector<unsigned short> word;
    try {
        word.assign(text + start, text + end);
        // The span is cut from the middle of a longer text, so it needs its own terminator before
        // the trim functions can work on it. Trimming happens in this copy, so the source text
        // keeps its units.
        word.push_back(0);
    } catch (...) {
        // The failure is recorded instead of thrown on, because this code also runs inside the
        // extractor's callback, which has no return value to report it.
        info.bOk = 0;
        Dbg1(
            "Could not allocate memory for substring in the call back extraction function to get "
            "the word in context by delimiter\n");
        return;
    }
    unsigned short *trimmed = UCS2_TrimRight(UCS2_TrimLeft(word.data()));
    if (UCS2_StrLen(trimmed) <= 1 || info.stopWords.IsInStrPoolNoCase(trimmed)) return;
    *info.pWords += trimmed;
}

// Splits nUnits units of text into words at the word delimiters and counts
// them.
static void addUnextractedWordsToList(const unsigned short *text, UnextractedInfo &info,
                                      int nUnits) {
    if (text == nullptr || info.pWords == nullptr) return;
    int start = 0;
    for (int i = 0; i < nUnits && info.bOk; ++i) {
        // The ends of the span count as 0 neighbours. The delimiter test looks at both sides of a
        // unit, so the same character can split words in one place and belong to a word in
        // another.
        const unsigned short previous = i > 0 ? text[i - 1] : 0;
        const unsigned short next = i + 1 < nUnits ? text[i + 1] : 0;
        if (TVXDictMan_IsWordDlmtrInContext(previous, text[i], next)) {
            // The delimiter itself belongs to neither word. In a span of 8 units with delimiters
            // at 3 and 7, the words are [0,3) and [4,7), and the call after the loop gets the
            // empty span [8,8), which is dropped.
            addWordToKVTable(text, info, i, start);
            start = i + 1;
        }
    }
    // The last word has no delimiter behind it, so the loop leaves it uncounted and it is added
    // here.
    addWordToKVTable(text, info, nUnits, start);
}

// The extractor's position callback: collects the words between the last
// keyword occurrence and this one.
static void getUnextractedWords(const unsigned short *buffer, int start, int nUnits,
                                void *userData) {
    UnextractedInfo &info = *static_cast<UnextractedInfo *>(userData);
    if (!info.bOk || buffer == nullptr) return;
    // The first occurrence copies the whole buffer, since STTP_Extract still needs the text after
    // the extractor has returned, to collect the words behind the last keyword. Later calls use
    // the copy and take only positions from their arguments.
    if (info.pText == nullptr) {
        const int nBufferUnits = (int)UCS2_StrLen(buffer);
        info.pText = static_cast<unsigned short *>(malloc((nBufferUnits + 1) * sizeof(*buffer)));
        if (info.pText == nullptr) {
            info.bOk = 0;
            Dbg1("Could not allocate memory to store content in the pUserData argument\n");
            return;
        }
        memcpy(info.pText, buffer, (nBufferUnits + 1) * sizeof(*buffer));
        info.nTextUnits = nBufferUnits;
    }
    // The occurrence must lie in the text copied at the first call.
    if (start < 0 || nUnits < 0 || start > info.nTextUnits - nUnits) {
        Dbg1("[Failed] getUnextractedWords >> occurrence %d+%d outside the text\n", start, nUnits);
        return;
    }
    // An occurrence that starts exactly at nPosition leaves no gap and adds nothing. If the last
    // keyword ended at 12 and this one starts at 20, the 8 units from 12 on are split into words.
    if (info.nPosition < start)
        addUnextractedWordsToList(info.pText + info.nPosition, info, start - info.nPosition);
    // Moving past the occurrence keeps the keyword's own words out of the collection. The range
    // check above ensures that the new position is at most nTextUnits, so the tail length computed
    // in STTP_Extract cannot be negative.
    info.nPosition = start + nUnits;
}

// Loads the extraction data of English or French; 1, or 0 after a trace.
static int loadLanguageFiles(int language, int dialect) {
    SttpState &s = state();
    const char *folder = language == 1 ? "en_std" : "fr_std";
    unsigned short toStandard[kPathUnits];
    unsigned short toDialect[kPathUnits];
    // Starts empty so that the trace below has a terminated string to print when the list could
    // not be allocated and dataPath has not run.
    unsigned short path[kPathUnits] = {0};
    if (!CDialectMap::getDialectMappingFileFullPath(s.wszBasePath, language, 0, dialect, toStandard,
                                                    kPathUnits) ||
        !CDialectMap::getDialectMappingFileFullPath(s.wszBasePath, language, 1, dialect, toDialect,
                                                    kPathUnits)) {
        Dbg1("[Failed] STTP_Init >> No dialect mapping file paths.\n");
        return 0;
    }
    // Objects made before a failing step stay in the state when this function returns 0. STTP_Init
    // then calls STTP_DeInit, which frees them, so the early returns need no cleanup of their own.
    s.pDialectNorm = new (std::nothrow) CStrTranslate();
    if (s.pDialectNorm == nullptr || !s.pDialectNorm->ImportFromTextFile(toStandard)) {
        Dbg1("[Failed] STTP_Init >> Unable to import text file '%lS'.\n", toStandard);
        return 0;
    }
    s.pAllowedList = new (std::nothrow) CStringPool();
    if (s.pAllowedList == nullptr || !dataPath(folder, "extract_allow.str", path) ||
        s.pAllowedList->LoadStringPool(path, nullptr, 0) != 0) {
        Dbg1("[Failed] STTP_Init >> Unable to load stringPool from '%ls' file.\n", path);
        return 0;
    }
    // An empty path means that this dialect needs no mapping back. pLocalizationMap then stays
    // null, and fillResults lists the keywords as the extractor gave them.
    if (toDialect[0] != 0) {
        s.pLocalizationMap = new (std::nothrow) CDialectMap();
        if (s.pLocalizationMap == nullptr || !s.pLocalizationMap->init(toDialect)) {
            Dbg1(
                "[Failed] STTP_Init >> Unable to initialize localization dialect map from '%ls' "
                "file.\n",
                toDialect);
            return 0;
        }
    }
    if (!dataPath(folder, "SW.str", path) ||
        s.unextracted.stopWords.LoadStringPool(path, nullptr, 0) != 0) {
        Dbg1("STTP_Init >> Unable to load stop words string pool\n");
        return 0;
    }
    return 1;
}

// Every main-dictionary word that is neither deleted nor a filler is
// allowed; 1, or 0 when the list cannot be made.
static int loadMainDictWords() {
    SttpState &s = state();
    s.pAllowedList = new (std::nothrow) CStringPool();
    // The normaliser gets no mappings here, but the object must exist because STTP_Init passes it
    // to the word extractor along with the allowed list.
    s.pDialectNorm = new (std::nothrow) CStrTranslate();
    if (s.pAllowedList == nullptr || s.pDialectNorm == nullptr) return 0;
    TVXDictInfo *main = TVXDictMan_GetMainDict();
    const int nItems = TVXDict_GetItemCount(main);
    for (int n = 0; n < nItems; ++n) {
        const int i = TVXDict_GetItemAt(main, n);
        // Skips positions that give no item as well as words that must not become keywords. A
        // failed insertion below ends the load, so the extractor does not run with a partly filled
        // list.
        if (i < 0 || TVXDict_IsItemDeleted(main, i) || TVXDict_IsItemFiller(main, i)) continue;
        const unsigned short *word = TVXDict_GetWStringOfItem(main, i);
        if (word != nullptr && s.pAllowedList->Insert(word, nullptr, nullptr) < 0) return 0;
    }
    return 1;
}

int STTP_SetBasePath(const unsigned short *folder) {
    const int rc = UCS2_wcscpylen(state().wszBasePath, kSTTPBasePathUnits, folder);
    Dbg1(rc ? "STTP_SetBaseBath> g_wszBasePath is set\n"
            : "STTP_SetBaseBath> Couldn't set base path\n");
    return rc;
}

int STTP_Init() {
    SttpState &s = state();
    Dbg1("STTP_INIT**********************\n");
    // This return comes before STTP_DeInit, so data from an earlier initialisation stays as it
    // was. STTP_Extract relies on its own deletions beforehand to avoid showing old results in
    // this case.
    if (s.wszBasePath[0] == 0) {
        Dbg1("STTP_Init >> g_wszBasePath has no value\n");
        return 0;
    }
    int dialect = 0;
    const int language = TVXDictMan_GetLangAndDialectCodes(&dialect);
    // Frees the lists of an earlier call before the loaders overwrite the pointers. It also
    // deletes the result counters, which is why STTP_Extract creates its counters after STTP_Init
    // and not before.
    STTP_DeInit();
    s.nLanguage = language;
    const int ok = (language == 1 || language == 2) ? loadLanguageFiles(language, dialect)
                                                    : loadMainDictWords();
    if (!ok) {
        STTP_DeInit();
        return 0;
    }
    // From here on the extractor holds pointers to both lists. The flag set next tells STTP_DeInit
    // to give the extractor other lists before these are deleted.
    WdXtr_setup(s.pDialectNorm, s.pAllowedList);
    s.bExtractorOurs = 1;
    return 1;
}

void STTP_DeInit() {
    SttpState &s = state();
    // The extractor must not keep pointers to the lists freed below.
    if (s.bExtractorOurs) KVN_setupExtraction();
    // Clearing the flag makes a second STTP_DeInit leave the extractor alone. The base path is not
    // touched in this function, so STTP_Init can run again without a new STTP_SetBasePath.
    s.bExtractorOurs = 0;
    delete s.pLocalizationMap;
    s.pLocalizationMap = nullptr;
    UnextractedInfo &info = s.unextracted;
    deleteCounter(&info.pWords);
    info.bOk = 1;
    // The stop words are a member of the state and not a heap object, so the pool is emptied for
    // the next language where the other lists are deleted.
    info.stopWords.UnloadStringPool();
    freeTextCopy(info);
    info.nPosition = 0;
    if (s.pDialectNorm != nullptr) s.pDialectNorm->Unload();
    delete s.pDialectNorm;
    s.pDialectNorm = nullptr;
    if (s.pAllowedList != nullptr) s.pAllowedList->UnloadStringPool();
    delete s.pAllowedList;
    s.pAllowedList = nullptr;
    deleteCounter(&s.pExtractedWithFreq);
    deleteCounter(&s.pExtractedWithDocCounts);
    deleteCounter(&s.pMatchedGenerality);
}

// Fills the rank table: the keywords ordered by occurrences in the text,
// then by the companion's frequency, both descending; the first gets n.
static void rankKeywords(const KWCounter &occurrences, const KWCounter &frequencies,
                         KWCounter &ranks) {
    _KVTable *h = occurrences.GetKVTableHandle();
    const int n = KVT_GetItemCount(h);
    if (n < 1) {
        Dbg1(
            "SortAndAssign >> parameters cannot be NULL and number of words must be greater than "
            "0\n");
        return;
    }
    struct Entry {
        const unsigned short *word;
        int nOccurrences;
        int nFrequency;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < n; ++i) {
        const unsigned short *word = KVT_GetKeyAt(h, i);
        // Looks the frequency up by word and not by position, so the two tables need not share an
        // order. A keyword without an entry counts as frequency 0 and loses ties.
        const int *freq =
            static_cast<const int *>(KVT_GetValueForKey(frequencies.GetKVTableHandle(), word));
        entries.push_back({word, occurrences.GetValueAt(i), freq != nullptr ? *freq : 0});
    }
    // Stable, so equal keywords keep key order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.nOccurrences != b.nOccurrences) return a.nOccurrences > b.nOccurrences;
        return a.nFrequency > b.nFrequency;
    });
    // Ranks run from n down to 1 without gaps or repeats. Three keywords with occurrences 3, 3 and
    // 1 and frequencies 10, 40 and 99 get ranks 2, 3 and 1: the second wins its tie by 40 against
    // 10, and 99 does not help the third.
    for (int k = 0; k < n; ++k) ranks.Insert(entries[k].word, n - k, nullptr, nullptr);
}

// Puts each keyword's document count and rank value into the result
// tables, under its dialect form where the language has one. 1, or 0 on a
// mapping failure.
static int fillResults(const KWCounter &occurrences, const KWCounter &docCounts,
                       const KWCounter &ranks) {
    SttpState &s = state();
    _KVTable *h = occurrences.GetKVTableHandle();
    const bool localise = (s.nLanguage == 1 || s.nLanguage == 2) && s.pLocalizationMap != nullptr;
    for (int i = 0; i < KVT_GetItemCount(h); ++i) {
        const unsigned short *word = KVT_GetKeyAt(h, i);
        unsigned short mapped[kSTTPMapUnits];
        const unsigned short *key = word;
        if (localise) {
            if (!s.pLocalizationMap->map(word, mapped, kSTTPMapUnits)) {
                Dbg1("STTP_Extract >> Cannot map '%lS'\n", word);
                return 0;
            }
            key = mapped;
        }
        // Both lookups use the keyword as extracted, because docCounts and ranks were built with
        // those spellings. The dialect form serves only as the key in the result tables.
        const int *docs =
            static_cast<const int *>(KVT_GetValueForKey(docCounts.GetKVTableHandle(), word));
        const int *rank =
            static_cast<const int *>(KVT_GetValueForKey(ranks.GetKVTableHandle(), word));
        s.pExtractedWithDocCounts->Insert(key, docs != nullptr ? *docs : 0, nullptr, nullptr);
        s.pExtractedWithFreq->Insert(key, rank != nullptr ? *rank : 0, nullptr, nullptr);
    }
    return 1;
}

int STTP_Extract(const unsigned short *text) {
    SttpState &s = state();
    UnextractedInfo &info = s.unextracted;
    // The old results go before STTP_Init is tried, so a failure there leaves empty lists and not
    // those of the previous text.
    deleteCounter(&s.pExtractedWithFreq);
    deleteCounter(&s.pExtractedWithDocCounts);
    deleteCounter(&s.pMatchedGenerality);
    deleteCounter(&info.pWords);
    int bInit = STTP_Init();
    if (bInit) {
        s.pExtractedWithFreq = new (std::nothrow) KWCounter();
        s.pExtractedWithDocCounts = new (std::nothrow) KWCounter();
        s.pMatchedGenerality = new (std::nothrow) KWCounter();
        info.pWords = new (std::nothrow) KWCounter();
        bInit = s.pExtractedWithFreq != nullptr && s.pExtractedWithDocCounts != nullptr &&
                s.pMatchedGenerality != nullptr && info.pWords != nullptr;
        // Frees the counters that could be made and gives the extractor its former lists back, so
        // a partial allocation leaves nothing half set up.
        if (!bInit) STTP_DeInit();
    }
    info.bOk = 1;
    freeTextCopy(info);
    info.nPosition = 0;
    if (!bInit) return 0;

    KWCounter occurrences;
    int rc = WdXtr_extract(text, occurrences, kWdXtrLongestPhrase, 1, getUnextractedWords, &info);
    // The extractor can succeed although the collector ran out of memory, since the callback
    // reports that through bOk alone. Both have to be checked.
    if (!rc || !info.bOk) {
        freeTextCopy(info);
        return 0;
    }
    // The words after the last keyword occurrence.
    if (info.pText != nullptr) {
        // If the copied text has 40 units and the last keyword ended at 33, the remaining 7 units
        // are split here.
        addUnextractedWordsToList(info.pText + info.nPosition, info,
                                  info.nTextUnits - info.nPosition);
    } else {
        // No copy means that no keyword occurrence reached the callback, so the whole input is
        // split into words.
        addUnextractedWordsToList(text, info, (int)UCS2_StrLen(text));
    }
    if (!info.bOk) {
        Dbg1("[Failed] STTP_Extract >> Could not allocate memory\n");
        freeTextCopy(info);
        return 0;
    }

    // Both tables start as copies of the occurrence table so that they hold the same keywords. The
    // companion then replaces the values, or the loops below set them to 0.
    KWCounter docCounts(occurrences);
    KWCounter frequencies(occurrences);
    if (s.nLanguage == 1 || s.nLanguage == 2) {
        rc = VLIF_QueryGeneralities(&docCounts) && VLIF_QueryFrequencies(&frequencies);
    } else {
        _KVTable *hDocs = docCounts.GetKVTableHandle();
        _KVTable *hFreqs = frequencies.GetKVTableHandle();
        const int zero = 0;
        for (int i = 0; i < KVT_GetItemCount(hDocs); ++i) KVT_SetValueAt(hDocs, i, &zero);
        for (int i = 0; i < KVT_GetItemCount(hFreqs); ++i) KVT_SetValueAt(hFreqs, i, &zero);
        rc = 1;
    }
    // Without the companion's numbers no keyword is listed: the occurrence
    // counts copied above must not pass for document counts.
    if (rc) {
        KWCounter ranks;
        rankKeywords(occurrences, frequencies, ranks);
        rc = fillResults(occurrences, docCounts, ranks);
    }
    KVT_SetEnableValueIndex(s.pExtractedWithFreq->GetKVTableHandle(), 1, 1);
    if (s.nLanguage == 1 || s.nLanguage == 2) STTP_UpdateGenerality(3);
    freeTextCopy(info);
    return rc;
}

void STTP_UpdateGenerality(int level) {
    SttpState &s = state();
    if (s.pMatchedGenerality == nullptr || s.pExtractedWithDocCounts == nullptr) return;
    _KVTable *hBand = s.pMatchedGenerality->GetKVTableHandle();
    s.pMatchedGenerality->RemoveAll();
    // The value index is off while the band is filled and on again at the end, because
    // STTP_GetMatchedGeneralityWordAt reads the words through it.
    KVT_SetEnableValueIndex(hBand, 0, 1);
    int low = 400, high = 1200;
    switch (level) {
        case 1:
            low = 2000;
            // A database with more than 64000 documents can give a keyword a higher count than
            // that. With 80000 documents the upper bound is 80000, so such keywords stay in this
            // band.
            high = std::max(64000, MRVDbMan_GetNumOfDocsInDb());
            break;
        case 2:
            low = 1200;
            high = 2000;
            break;
        case 4:
            low = 50;
            high = 400;
            break;
        case 5:
            low = 0;
            high = 50;
            break;
        default:
            break;
    }
    _KVTable *hDocs = s.pExtractedWithDocCounts->GetKVTableHandle();
    for (int i = 0; i < KVT_GetItemCount(hDocs); ++i) {
        const int docs = s.pExtractedWithDocCounts->GetValueAt(i);
        // Neighbouring bands share their bounds, so a keyword with 1200 documents is listed at
        // level 2 and also at level 3.
        if (docs >= low && docs <= high)
            s.pMatchedGenerality->Insert(KVT_GetKeyAt(hDocs, i), docs, nullptr, nullptr);
    }
    KVT_SetEnableValueIndex(hBand, 1, 1);
}

static int countOf(const KWCounter *counter) {
    return counter != nullptr ? KVT_GetItemCount(counter->GetKVTableHandle()) : 0;
}

// The word at position i of counter's value order (or key order).
static const unsigned short *wordAt(const KWCounter *counter, int i, bool byValue,
                                    const char *trace) {
    // A negative index gives null silently, while one past the end is also traced. A missing
    // counter has a count of 0, so it takes the traced path and is not dereferenced below.
    if (i < 0) return nullptr;
    if (i >= countOf(counter)) {
        Dbg1(trace);
        return nullptr;
    }
    _KVTable *h = counter->GetKVTableHandle();
    // For the ranked lists, i counts in value order and is first turned into a key position. The
    // unextracted words are read in key order, so there i is already the key position.
    return KVT_GetKeyAt(h, byValue ? KVT_GetKeyIndexByValueIndex(h, i) : i);
}

int STTP_GetNumExtractedWordsWithNumOfFreq() { return countOf(state().pExtractedWithFreq); }

const unsigned short *STTP_GetExtractedWordWithNumOfFreqsAt(int i) {
    return wordAt(state().pExtractedWithFreq, i, true,
                  "STTP_GetNumExtractedWordsWithNumOfFreq >> index is greter than extracted "
                  "words size\n");
}

int STTP_GetNumUnextractedWords() { return countOf(state().unextracted.pWords); }

const unsigned short *STTP_GetUnextractedWordAt(int i) {
    return wordAt(state().unextracted.pWords, i, false,
                  "STTP_GetUnextractedWordAt >> index is greter than extracted words size\n");
}

int STTP_GetNumMatchedGeneralityWords() { return countOf(state().pMatchedGenerality); }

const unsigned short *STTP_GetMatchedGeneralityWordAt(int i) {
    return wordAt(state().pMatchedGenerality, i, true,
                  "STTP_GetMatchedGeneralityWordAt >> index is greter than extracted words "
                  "size\n");
}

static int valueOf(const KWCounter *counter, const unsigned short *word) {
    if (counter == nullptr || word == nullptr) return -1;
    const int *value =
        static_cast<const int *>(KVT_GetValueForKey(counter->GetKVTableHandle(), word));
    // The -1 keeps an unlisted word apart from a listed keyword whose document count is 0, as
    // happens for languages without companion numbers.
    return value != nullptr ? *value : -1;
}

int STTP_GetRankOfWord(const unsigned short *word) {
    return valueOf(state().pExtractedWithFreq, word);
}

int STTP_GetDocCountOfWord(const unsigned short *word) {
    return valueOf(state().pExtractedWithDocCounts, word);
}
