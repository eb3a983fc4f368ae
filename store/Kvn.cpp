// Topic engine front. See Kvn.h.
#include "store/Kvn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "MapCommon/Dbg.h"
#include "MapCommon/DialectMap.h"
#include "MapCommon/StrTranslate.h"
#include "MapCommon/StringPool.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Path.h"
#include "platform/PlatFolders.h"
#include "store/MRVDbMan.h"
#include "store/MRVTN.h"
#include "store/WdXtr.h"

// ---------------------------------------------------------------------------
// Module state

namespace {
// Loads one language's topic data, runs seed searches against it and hands the resulting words out
// as UTF-16, UTF-8 or a comma-separated list. Kvn_LoadKalvoren picks the file names and passes
// them down to Kvn_loadDbFromFolderAbsolute, which opens the network, fills the normaliser and
// allowed list and then attaches them to the extractor. Kvn_search feeds a seed to the network and
// stores the number of words its filter kept; the word getters turn a position into a keyword id
// and then into a string. All of this shares the single state below, so a load has to come before
// a search and a search before the getters.
struct KvnState {
    CFlexStr<unsigned short> wstrDbFolderPath;     // folder of the loaded database
    CFlexStr<char> strDbFolderPath;                // the same in UTF-8
    CFlexStr<unsigned short> wstrSeedText;         // seed of the last successful search
    CFlexStr<char> strSeedText;                    // the same in UTF-8
    CFlexStr<unsigned short> wstrTopicalWordsCSV;  // last comma-separated list
    CFlexStr<char> strTopicalWordsCSV;             // the same in UTF-8
    CFlexStr<char> strTopicalWordTmp;              // last word handed out in UTF-8
    CStrTranslate oDialectNorm;                    // normaliser of the extractor
    CStringPool allowedList;                       // allowed words and phrases
    // Filled for language 1 with dialect 3 and null otherwise, so Kvn_search tests it before use.
    CStrTranslate *pSoccerPhrases = nullptr;       // football -> soccer (UK English), owned
    CDialectMap *pLocalizationMap = nullptr;       // results into the dialect, owned
    int nNumMatchingWords = 0;                     // topic words of the last search
    // This and the generality are search settings, not loaded data: Kvn_unload leaves them as they
    // are, so values set before a load still apply after it.
    int nMaxNumTopicalWords = kKvnDefaultMaxWords;
    int nGeneralityPcnt = kKvnDefaultGenerality;  // 1-100
    int nLanguage = 1;                            // 1 English, 2 French
    int nActiveDialect = 1;                       // dialect code of the loaded data
};
// A function-local static is built on the first call, so the strings and lists inside exist before
// anything can touch them, whatever the start-up order of other modules.
KvnState &state() {
    static KvnState s_kvn;
    return s_kvn;
}
}  // namespace

enum { kPathUnits = 1024, kUtf8PathBytes = 3 * kPathUnits, kWordUnits = 512 };

static const char *const kSoccerPhrases[] = {
    "",        " coach",   " coaches", " field",    " game",  " games",
    " league", " leagues", " player",  " players",  " score", " scores",
    " season", " seasons", " stadium", " stadiums", " team",  " teams"};

// Puts one byte into one unit without decoding UTF-8, so it suits ASCII names and phrases. Callers
// pass widen(...).data() straight into a call: the temporary vector lives until that full
// expression ends, and the pointer must not be kept beyond it.
static std::vector<unsigned short> widen(const char *ascii) {
    std::vector<unsigned short> w;
    for (; *ascii != 0; ++ascii) w.push_back((unsigned char)*ascii);
    w.push_back(0);
    return w;
}

// folder + "/" + name into out (kPathUnits units). 1 or 0.
static int joinPath(const unsigned short *folder, const unsigned short *name, unsigned short *out) {
    // Leaves room for the separator and the terminator, with one unit to spare. A folder of 1000
    // units takes a name of up to 21 (1000 + 21 + 3 = 1024); with 22 the function returns 0 and
    // out is not written.
    if (UCS2_StrLen(folder) + UCS2_StrLen(name) + 3 > kPathUnits) return 0;
    UCS2_StrCpy(out, folder);
    UCS2_AppendPathComponent(out, name);
    return 1;
}

static CFlexStr<char> utf8Of(const unsigned short *text) {
    CFlexStr<char> out;
    if (text == nullptr) return out;
    // A UTF-16 unit needs at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two
    // units, so three bytes per unit plus the terminator is enough: 10 units get 31 bytes. A null
    // text gives an empty string instead.
    std::vector<char> bytes(UCS2_StrLen(text) * 3 + 1);
    UCS2_UCS22UTF8(text, bytes.data());
    out = bytes.data();
    return out;
}

static void createSoccerPhrasesStrTranslate() {
    KvnState &s = state();
    s.pSoccerPhrases = new (std::nothrow) CStrTranslate();
    // Running out of memory here does not fail the load. The pointer stays null and Kvn_search
    // then uses seeds unchanged.
    if (s.pSoccerPhrases == nullptr) return;
    for (const char *tail : kSoccerPhrases) {
        // The same tail goes on both sides, so " coach" gives the pair "football coach" and
        // "soccer coach". A new phrase needs just its tail in the list, with the leading space.
        const std::string from = std::string("football") + tail;
        const std::string to = std::string("soccer") + tail;
        s.pSoccerPhrases->Add(widen(from.c_str()).data(), widen(to.c_str()).data(), 1);
    }
}

// ---------------------------------------------------------------------------
// Loading

void Kvn_clear() {
    // Drops what a search produced and keeps the loaded data, so another search can follow at
    // once. Pointers handed out earlier for the seed, the lists or the temporary word are no
    // longer valid after this.
    KvnState &s = state();
    s.wstrSeedText.Empty();
    s.strSeedText.Empty();
    s.wstrTopicalWordsCSV.Empty();
    s.strTopicalWordsCSV.Empty();
    s.strTopicalWordTmp.Empty();
    MRVTN_Reset();
    s.nNumMatchingWords = 0;
}

// Also serves as the clean-up of a load that failed halfway, so it has to work from a partly
// filled state: deleting a null pointer does nothing, and the pointers are set to null afterwards
// so that a second call is harmless. Language, dialect and search settings are kept.
void Kvn_unload() {
    KvnState &s = state();
    Kvn_clear();
    WdXtr_reset(1);
    // The extractor must not keep pointing at lists that are being emptied.
    WdXtr_setup(nullptr, nullptr);
    // The network has to let go of the map before the map is deleted further down, or it would
    // hold a dangling pointer.
    MRVTN_SetLocalizationMap(nullptr);
    MRVTN_Deinit();
    s.allowedList.UnloadStringPool();
    // An import adds to the pairs there: the pairs of the language loaded
    // before would otherwise go on normalising the next one's text.
    s.oDialectNorm.RemoveAll();
    s.wstrDbFolderPath.Empty();
    s.strDbFolderPath.Empty();
    delete s.pSoccerPhrases;
    s.pSoccerPhrases = nullptr;
    delete s.pLocalizationMap;
    s.pLocalizationMap = nullptr;
}

// Both halves count: an open database without a set-up extractor is not yet loaded, which is the
// state between Kvn_loadDbFromFolderA and KVN_setupExtraction.
int Kvn_isLoaded() { return WdXtr_IsInitialized() && MRVDbMan_IsOpen(); }

// Hands over the addresses of lists held in the module state, which keep their place for the whole
// run. Their content changes with a load, so this is called after both lists are filled, and
// Kvn_unload withdraws the pointers before emptying them.
void KVN_setupExtraction() { WdXtr_setup(&state().oDialectNorm, &state().allowedList); }

int Kvn_loadDbFromFolderA(const char *folder) {
    KvnState &s = state();
    // A null folder or a failed conversion returns before anything is changed, so data loaded
    // earlier stays. Past this point a failure unloads everything.
    if (folder == nullptr) return 0;
    unsigned short *wide = UCS2_AUTF82UCS2(folder);
    if (wide == nullptr) return 0;
    s.wstrDbFolderPath = wide;
    unsigned short base[kPathUnits];
    // The result is kept rather than acted on at once, so that the converted folder is freed on a
    // single path whether or not the name fits.
    const int fits = joinPath(wide, widen("MRVDB").data(), base);
    free(wide);
    // The previous network is closed before the new one is opened. When the path did not fit, the
    // test below skips MRVTN_Init and falls through to the full unload.
    MRVTN_Deinit();
    if (fits && MRVTN_Init(base, WdXtr_extract)) {
        // The UTF-8 folder is stored on success, while the wide one was set earlier; a failure
        // ends in Kvn_unload, which empties both, so the two agree afterwards.
        s.strDbFolderPath = folder;
        return 1;
    }
    Kvn_unload();
    return 0;
}

int Kvn_loadDbFromFolderAbsolute(const unsigned short *folder, const unsigned short *allowedFile,
                                 const unsigned short *normFile, const unsigned short *locMapFile,
                                 int language, int dialect) {
    KvnState &s = state();
    if (folder == nullptr || allowedFile == nullptr || normFile == nullptr) {
        Dbg1(
            "[Failed] Normalization file path, allowed list file path and database path are "
            "required.\n");
        return 0;
    }
    unsigned short normPath[kPathUnits];
    unsigned short allowedPath[kPathUnits];
    unsigned short mapPath[kPathUnits];
    const CFlexStr<char> folder8 = utf8Of(folder);
    // The paths are built first, so a name that is too long fails before the database is opened.
    // mapPath is filled just when locMapFile is given, and the code that reads it sits behind the
    // same test.
    int ok = joinPath(folder, normFile, normPath) && joinPath(folder, allowedFile, allowedPath) &&
             (locMapFile == nullptr || joinPath(folder, locMapFile, mapPath)) &&
             Kvn_loadDbFromFolderA(folder8.GetBufferPtr());
    if (ok && !s.oDialectNorm.ImportFromTextFile(normPath)) {
        Dbg1("[Failed] Unable to import text file '%lS'.\n", normPath);
        ok = 0;
    }
    // LoadStringPool reports success with 0, the opposite of ImportFromTextFile and the Kvn
    // functions, hence the comparison with 0.
    if (ok && s.allowedList.LoadStringPool(allowedPath, nullptr, 0) != 0) {
        Dbg1("[Failed] Unable to load stringPool from '%lS' file.\n", allowedPath);
        ok = 0;
    }
    if (!ok) {
        Kvn_unload();
        return 0;
    }
    KVN_setupExtraction();
    // Set once the database and both lists are in. Kvn_search reads the pair to decide whether a
    // seed goes through the football table.
    s.nLanguage = language;
    s.nActiveDialect = dialect;
    if (language == 1 && dialect == 3 && s.pSoccerPhrases == nullptr)
        createSoccerPhrasesStrTranslate();
    if (locMapFile == nullptr) return 1;
    s.pLocalizationMap = new (std::nothrow) CDialectMap();
    // The map is stored in the state before init runs, so when init fails Kvn_unload deletes it
    // along with everything else and no separate clean-up is needed here.
    if (s.pLocalizationMap == nullptr || !s.pLocalizationMap->init(mapPath)) {
        Dbg1("[Failed] Unable to initialize localization dialect map from '%lS' file.\n", mapPath);
        Kvn_unload();
        return 0;
    }
    // The network gets the map after init has succeeded, so it is never given a half-read one.
    MRVTN_SetLocalizationMap(s.pLocalizationMap);
    return 1;
}

int Kvn_loadDbFromFolder(const unsigned short *folder, const unsigned short *allowedPath,
                         const unsigned short *normPath) {
    KvnState &s = state();
    if (folder == nullptr || allowedPath == nullptr || normPath == nullptr) {
        Dbg1(
            "[Failed] Normalization file path, allowed list file path and database path are "
            "required!\n");
        printf("Normalization file path and allowed list file path are required!");
        return 0;
    }
    int ok = 1;
    // Here the lists are read before the database is opened. That works because
    // Kvn_loadDbFromFolderA leaves them alone on success and empties them through Kvn_unload on
    // failure.
    if (s.allowedList.LoadStringPool(allowedPath, nullptr, 0) != 0) {
        Dbg1("[Failed] Unable to load stringPool from '%lS' file.\n", allowedPath);
        ok = 0;
    }
    if (ok && !s.oDialectNorm.ImportFromTextFile(normPath)) {
        Dbg1("[Failed] Unable to import text file '%lS'.\n", normPath);
        ok = 0;
    }
    const CFlexStr<char> folder8 = utf8Of(folder);
    ok = ok && Kvn_loadDbFromFolderA(folder8.GetBufferPtr());
    if (!ok) {
        Kvn_unload();
        return 0;
    }
    KVN_setupExtraction();
    return 1;
}

int Kvn_LoadKalvoren(int language, int dialect, const char *folder, unsigned short *pathOut,
                     int pathOutSize) {
    // Runs before the arguments are checked, so even a call with an unknown language or a null
    // folder leaves the module empty rather than with the old data.
    Kvn_unload();
    Dbg1("Kvn_LoadKalvoren: nLanguage=%d nDialect=%d\n", language, dialect);
    // Only English and French have topic data: any other language has
    // nothing to load, and a load that loads nothing is not a success.
    if (folder == nullptr || (language != 1 && language != 2)) {
        Dbg1("[Failed] Kvn_LoadKalvoren: no topic data for language %d\n", language);
        return 0;
    }
    unsigned short *wideFolder = UCS2_AUTF82UCS2(folder);
    if (wideFolder == nullptr) return 0;
    unsigned short langFolder[kPathUnits];
    const int fits =
        joinPath(wideFolder, widen(language == 1 ? "en_std" : "fr_std").data(), langFolder);
    free(wideFolder);
    if (!fits) return 0;
    // The path is copied out before the load is tried, so pathOut can hold the language folder
    // even when the function later returns 0. A buffer that is too small ends the call with
    // nothing loaded.
    if (pathOut != nullptr && !UCS2_wcscpylen(pathOut, pathOutSize, langFolder)) {
        Dbg1("Kvn_LoadKalvoren >> Cannot copy full path to global variable's buffer");
        return 0;
    }
    // The normaliser depends on the language alone, the map on the dialect too. Language 1 with
    // dialect 3 reads map_UKCA_to_US.csv for incoming text and map_USCA_to_UK.csv for results;
    // language 1 with dialect 1 has no map, and its words come out as the database holds them.
    const char *norm = language == 1 ? "map_UKCA_to_US.csv" : "map_NewFr_to_TradFr.csv";
    const char *map = nullptr;
    if (language == 1 && dialect == 2) map = "map_USUK_to_CA.csv";
    if (language == 1 && dialect == 3) map = "map_USCA_to_UK.csv";
    if (language == 2 && (dialect == 4 || dialect == 6)) map = "map_TradFr_to_NewFr.csv";
    Dbg1("Attempting to load Kalvoren at: %lS\n", langFolder);
    return Kvn_loadDbFromFolderAbsolute(
        langFolder, widen("extract_allow.str").data(), widen(norm).data(),
        map != nullptr ? widen(map).data() : nullptr, language, dialect);
}

int Kvn_LoadKalvoren_NoReturnPath(int language, int dialect, const char *folder) {
    return Kvn_LoadKalvoren(language, dialect, folder, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Searching and parameters

int Kvn_search(const unsigned short *seed) {
    KvnState &s = state();
    int ok = 0;
    if (seed != nullptr && MRVDbMan_IsOpen()) {
        // The network is reset before the new seed goes in, so words of the previous search cannot
        // mix with this one.
        MRVTN_Reset();
        MRVTN_SetParams(10, 30, 1000, 2000);
        const unsigned short *text = seed;
        if (s.nLanguage == 1 && s.nActiveDialect == 3 && s.pSoccerPhrases != nullptr) {
            const size_t nUnits = UCS2_StrLen(seed);
            // A seed of 511 units is still looked up, one of 512 is searched as it stands. Being
            // long is not an error.
            if (nUnits >= kKvnLongSeedUnits) {
                Dbg1("Seed text is greater than 511 characters.\n");
            } else {
                std::vector<unsigned short> lower(seed, seed + nUnits + 1);
                // The lower-case copy serves as a quick test for the word in any casing. The table
                // itself is asked with the seed as given, since it weighs case on its own.
                UCS2_StrLwr(lower.data());
                if (UCS2_StrStr(lower.data(), widen("football").data()) != nullptr) {
                    int exact = 0, lowerFound = 0;
                    const int index =
                        s.pSoccerPhrases->FindIndexBestCase(seed, &exact, &lowerFound);
                    const unsigned short *to =
                        index >= 0 ? s.pSoccerPhrases->GetDestStrAt(index) : nullptr;
                    // text now points into the phrase table, which lives until Kvn_unload. The
                    // seed "football team" is thus searched as "soccer team"; without a match text
                    // stays on the seed.
                    if (to != nullptr) text = to;
                }
            }
        }
        // The filter runs when feeding succeeded, and it writes the word count through the
        // pointer. The getters and the list builder rely on that count.
        ok = MRVTN_FeedSeedText(text, -1) &&
             MRVTN_FilterResults(s.nMaxNumTopicalWords, s.nGeneralityPcnt, &s.nNumMatchingWords);
    }
    if (!ok) {
        s.wstrSeedText.Empty();
        s.strSeedText.Empty();
        s.nNumMatchingWords = 0;
        return 0;
    }
    // Stores the caller's seed, not the phrase it was replaced with, so Kvn_getCurrentSeedText
    // returns "football team" although "soccer team" was searched.
    s.wstrSeedText = seed;
    s.strSeedText = utf8Of(seed);
    return ok;
}

int Kvn_searchA(const char *seed) {
    if (seed == nullptr) return 0;
    unsigned short *wide = UCS2_AUTF82UCS2(seed);
    if (wide == nullptr) return 0;
    const int rc = Kvn_search(wide);
    free(wide);
    return rc;
}

int Kvn_setParams(int maxWords, unsigned pct) {
    KvnState &s = state();
    // A value out of range leaves the old setting in place and is not reported. Kvn_setParams(0,
    // 30) keeps the word limit and sets generality to 30. A negative percentage arrives as a huge
    // unsigned number and is ignored as well.
    if (maxWords > 0) s.nMaxNumTopicalWords = maxWords;
    if (pct >= 1 && pct <= 100) s.nGeneralityPcnt = (int)pct;
    // Filters the words already found again, so new settings take effect without feeding the seed
    // a second time.
    return MRVTN_FilterResults(s.nMaxNumTopicalWords, s.nGeneralityPcnt, &s.nNumMatchingWords);
}

void Kvn_getParams(int *maxWords, int *pct) {
    if (maxWords != nullptr) *maxWords = state().nMaxNumTopicalWords;
    if (pct != nullptr) *pct = state().nGeneralityPcnt;
}

int Kvn_getNumTopicalWords() { return state().nNumMatchingWords; }
const unsigned short *Kvn_getCurrentSeedText() { return state().wstrSeedText.GetBufferPtr(); }
const char *Kvn_getCurrentSeedTextA() { return state().strSeedText.GetBufferPtr(); }
const unsigned short *Kvn_currentDbPath() { return state().wstrDbFolderPath.GetBufferPtr(); }
const char *Kvn_currentDbPathA() { return state().strDbFolderPath.GetBufferPtr(); }

// ---------------------------------------------------------------------------
// Topic words

const unsigned short *Kvn_getTopicalWordAt(int n) {
    // Two steps: position to keyword id in the network, then id to string in the database. A
    // negative id means that there is no word at n.
    const int32_t id = MRVTN_GetMatchingKeywordInPosition(n);
    return id < 0 ? nullptr : MRVDbMan_GetKwdString((uint32_t)id);
}

int Kvn_getTopicalLocalizedWordAt(int n, unsigned short *out, int size) {
    if (out == nullptr || size < 1) return 0;
    // Emptied first, so the early returns leave a terminated string in out.
    out[0] = 0;
    const unsigned short *word = Kvn_getTopicalWordAt(n);
    if (word == nullptr) return 0;
    CDialectMap *map = state().pLocalizationMap;
    if (map != nullptr) {
        if (map->map(word, out, size)) return 1;
        // The word keeps its own form rather than a partly mapped one.
        Dbg1("Kvn_getTopicalLocalizedWordAt >> Cannot map localization dialect for '%lS'\n", word);
    }
    if (UCS2_wcscpylen(out, size, word)) return 1;
    Dbg1("Kvn_getTopicalLocalizedWordAt >> Cannot copy '%lS' into the buffer\n", word);
    // Clears whatever the failed copy may have left, so a return of 0 goes with an empty out.
    out[0] = 0;
    return 0;
}

const char *Kvn_getTopicalWordAtA_tmp(int n) {
    const unsigned short *word = Kvn_getTopicalWordAt(n);
    if (word == nullptr) return nullptr;
    // There is one buffer for this function, so a caller comparing two words has to copy the first
    // before asking for the second.
    state().strTopicalWordTmp = utf8Of(word);
    return state().strTopicalWordTmp.GetBufferPtr();
}

int Kvn_getTopicalWordAtA(int n, char *out, int size, int *len) {
    const unsigned short *word = Kvn_getTopicalWordAt(n);
    if (word == nullptr) return 0;
    const CFlexStr<char> utf8 = utf8Of(word);
    // The length is reported before the size test, so a call with a null out returns 0 but still
    // tells the size needed. A word of 5 bytes needs size 6 for its terminator; with size 5
    // nothing is copied. Past the end *len is not written.
    if (len != nullptr) *len = utf8.GetLength();
    if (out == nullptr || utf8.GetLength() >= size) return 0;
    memcpy(out, utf8.GetBufferPtr(), (size_t)utf8.GetLength() + 1);
    return 1;
}

const unsigned short *Kvn_getAllTopicalWordsInCSV(int withCounts) {
    KvnState &s = state();
    const int n = s.nNumMatchingWords;
    // The list is built by appending, so the old one has to go first.
    s.wstrTopicalWordsCSV.Empty();
    if (n <= 0) return nullptr;
    if (withCounts) {
        MRVTN_MakeTopicWordCSVListW(0, n, s.wstrTopicalWordsCSV, nullptr);
    } else {
        unsigned short word[kWordUnits];
        int written = 0;
        for (int k = 0; k < n; ++k) {
            // A word that does not fit the buffer is left out instead of ending the list. The
            // comma is written before the second and later words that made it in, so a gap leaves
            // no empty entry: with the middle one of three skipped the result is "a,c".
            if (!Kvn_getTopicalLocalizedWordAt(k, word, kWordUnits)) continue;
            if (written++ > 0) s.wstrTopicalWordsCSV += (unsigned short)',';
            s.wstrTopicalWordsCSV += word;
        }
    }
    return s.wstrTopicalWordsCSV.GetBufferPtr();
}

const char *Kvn_getAllTopicalWordsInCSVA(int withCounts) {
    const unsigned short *list = Kvn_getAllTopicalWordsInCSV(withCounts);
    if (list == nullptr) return nullptr;
    // The wide list is rebuilt by the call above, so asking for the UTF-8 form also replaces the
    // list an earlier Kvn_getAllTopicalWordsInCSV returned.
    state().strTopicalWordsCSV = utf8Of(list);
    return state().strTopicalWordsCSV.GetBufferPtr();
}

// ---------------------------------------------------------------------------
// String and path helpers

static const char kSpecial[] = " \t\n\r\f\v\"'";

// strchr also finds the terminator of the set, so without the test for 0 the end of a string would
// count as special and the loop in trim would run past it.
int isSpecialCharacter(char c) { return c != 0 && strchr(kSpecial, c) != nullptr; }

// The range is tested before the cast: unit 0x2022 would otherwise shrink to 0x22, the double
// quote.
int isSpecialCharacterW(unsigned short c) { return c < 0x80 && isSpecialCharacter((char)c); }

char *trim(char *s) {
    if (s == nullptr) return s;
    size_t start = 0;
    while (isSpecialCharacter(s[start])) ++start;
    size_t end = strlen(s);
    while (end > start && isSpecialCharacter(s[end - 1])) --end;
    // Source and target overlap, hence memmove. For "  'a b' " start is 3 and end is 6, so three
    // characters move to the front and give "a b". When everything is special, start equals end
    // and the string becomes empty. The text moves, not the pointer, so a malloc'd buffer can
    // still be freed through s.
    memmove(s, s + start, end - start);
    s[end - start] = 0;
    return s;
}

unsigned short *wTrim(unsigned short *s) {
    if (s == nullptr) return s;
    size_t start = 0;
    while (s[start] != 0 && isSpecialCharacter((char)(s[start] & 0xFF))) ++start;
    size_t end = UCS2_StrLen(s);
    while (end > start && isSpecialCharacter((char)(s[end - 1] & 0xFF))) --end;
    // start and end count units while memmove counts bytes, hence the factor.
    memmove(s, s + start, (end - start) * sizeof(unsigned short));
    s[end - start] = 0;
    return s;
}

int isAbsolutePathW(const unsigned short *p) {
    // The test for an empty string comes first, so p[1] is at worst the terminator. "C:data"
    // counts as absolute because of its colon.
    return p != nullptr && p[0] != 0 && (p[1] == ':' || p[0] == '/' || p[0] == '\\');
}

int isAbsolutePathA(const char *p) {
    return p != nullptr && p[0] != 0 && (p[1] == ':' || p[0] == '/' || p[0] == '\\');
}

unsigned short *getCurrentPathW() {
    char folder[1064];
    // PlatFolders_Current returns 0 on success, unlike the functions here.
    if (PlatFolders_Current(folder, sizeof folder) != 0) return nullptr;
    return UCS2_AUTF82UCS2(folder);
}

unsigned short *getFullPathFromRelativeW(const unsigned short *rel) {
    if (rel == nullptr) return nullptr;
    unsigned short *current = getCurrentPathW();
    if (current == nullptr) return nullptr;
    const size_t nCurrent = UCS2_StrLen(current);
    const size_t nRel = UCS2_StrLen(rel);
    // Two extra units hold the slash and the terminator: a folder of 10 and a name of 5 need 17.
    // The terminator comes along with rel, which is copied with nRel + 1 units.
    unsigned short *full = (unsigned short *)malloc((nCurrent + nRel + 2) * sizeof(unsigned short));
    if (full != nullptr) {
        memcpy(full, current, nCurrent * sizeof(unsigned short));
        full[nCurrent] = '/';
        memcpy(full + nCurrent + 1, rel, (nRel + 1) * sizeof(unsigned short));
    }
    free(current);
    return full;
}

unsigned short *getFullPath(const unsigned short *p) {
    if (p == nullptr) return nullptr;
    if (!isAbsolutePathW(p)) return getFullPathFromRelativeW(p);
    const size_t n = UCS2_StrLen(p);
    // An absolute path is copied although it needs no change, so the caller frees the result in
    // the same way in both cases.
    unsigned short *copy = (unsigned short *)malloc((n + 1) * sizeof(unsigned short));
    if (copy != nullptr) memcpy(copy, p, (n + 1) * sizeof(unsigned short));
    return copy;
}

void outputErrorMessage(const char *msg) {
    Dbg1("[Failed] %s\n", msg != nullptr ? msg : "");
    fprintf(stderr, "%s\n", msg != nullptr ? msg : "");
    // Flushed at once so the message is out even if the program ends right after.
    fflush(stderr);
}
