// UTF-16 string library: length, copy, search, comparison, case, editing,
// numbers, width and UTF-8 conversions, canonical forms, the literal pool and
// the bridge to PlatString.
//
// Design note on the literal pool. UCS2_L hands out pointers that callers
// keep for the life of the process, so pooled strings must never move. The
// character store is therefore a chain of chunks: a literal goes into the
// newest chunk when that chunk has more free units than the literal's length,
// otherwise a new chunk of a multiple of 1600 units is added (the old chunk's
// tail stays unused). Only the index of start pointers, kept sorted for the
// binary search, is reallocated as it grows by 32 entries; it is never handed
// out. Lookup and insertion run in one critical section of the pool mutex.
#include "MapCommon/UCS2.h"

#include <pthread.h>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2Int.h"
#include "MapCommon/UCS2Map.h"
#include "platform/PlatString.h"

namespace {

// One block of the literal pool's character store, its storage following
// the header in the same allocation. Chunks are only added and freed all
// together, never resized.
struct PoolChunk {
    PoolChunk *pPrevious;   // the chunk added before this one, or null
    unsigned short *units;  // the storage, right after this header
    unsigned int nAlloc;    // units of storage
    unsigned int nUsed;     // units of the storage already holding strings
};

}  // namespace

// Growth steps of the literal pool.
enum { kPoolChunkStepUnits = 1600, kPoolIndexStepEntries = 32 };

// Longest number text handed to the C library's parsers, in units (one byte
// each once copied).
enum { kNumberMaxUnits = 31 };

// Local buffer of UCS2_sscanf for each UTF-8 text.
enum { kScanLocalBytes = 256 };

// The literal pool, the only state of the module.
static struct {
    PoolChunk *pChunk;               // newest chunk of the store, or null
    unsigned int nUnitsUsed;         // units used in all chunks
    unsigned int nUnitsAlloc;        // units allocated in all chunks
    const unsigned short **ppIndex;  // pooled strings sorted by text
    unsigned int nIndexUsed;         // entries used in ppIndex
    unsigned int nIndexAlloc;        // entries allocated in ppIndex
    pthread_mutex_t mutex;           // guards every field above
    bool bMutexCreated;              // whether mutex may be locked
} s_pool;

// Answers the empty literal; lies outside the pool so that it survives
// UCS2_FreeConstantStrPool.
static const unsigned short s_wszEmpty[1] = {0};

// Creates the pool mutex before main and frees the pool at process exit.
// Static storage is zeroed before any dynamic initialiser runs, so a literal
// pooled by another module's initialiser before this one runs is kept; it
// was pooled while the process still had one thread.
static struct UCS2Helper {
    UCS2Helper() { s_pool.bMutexCreated = (pthread_mutex_init(&s_pool.mutex, nullptr) == 0); }
    ~UCS2Helper() {
        UCS2_FreeConstantStrPool();
        if (s_pool.bMutexCreated) {
            // A later call (from another module's static destructor) then
            // works without locking instead of touching a destroyed mutex.
            s_pool.bMutexCreated = false;
            pthread_mutex_destroy(&s_pool.mutex);
        }
    }
} s_helper;

// ---------------------------------------------------------------------------
// Length, copy, search

unsigned int UCS2_StrLen(const unsigned short *wsz) {
    MC_ASSERT(NULL != wsz);
    if (wsz == NULL) return 0;
    const unsigned short *p = wsz;
    while (*p != 0) ++p;
    return (unsigned int)(p - wsz);
}

unsigned short *UCS2_StrCpy(unsigned short *wszDest, const unsigned short *wszSrc) {
    MC_ASSERT(NULL != wszDest);
    if (wszDest == NULL) return NULL;
    if (wszSrc == NULL) return wszDest;
    while ((*wszDest = *wszSrc) != 0) {
        ++wszDest;
        ++wszSrc;
    }
    return wszDest;
}

unsigned short *UCS2_StrCat(unsigned short *wszDest, const unsigned short *wszSrc) {
    MC_ASSERT(NULL != wszDest);
    if (wszDest == NULL) return NULL;
    if (wszSrc == NULL) return wszDest;
    while (*wszDest != 0) ++wszDest;
    return UCS2_StrCpy(wszDest, wszSrc);
}

// Length of a string known to be non-null, without the assertion.
static size_t unitCount(const unsigned short *wsz) {
    const unsigned short *p = wsz;
    while (*p != 0) ++p;
    return (size_t)(p - wsz);
}

int UCS2_wcscpylen(unsigned short *wszDest, int nCapacityUnits, const unsigned short *wszSrc) {
    if (wszDest == NULL) {
        Dbg1("[Failed] UCS2_wcscpylen> dest is NULL\n");
        return 0;
    }
    if (wszSrc == NULL) {
        Dbg1("[Failed] _tcscpylen> src is NULL\n");
        return 0;
    }
    size_t nSrcUnits = unitCount(wszSrc);
    if (nCapacityUnits <= 0 || (size_t)nCapacityUnits < nSrcUnits + 1) {
        Dbg1("[Failed] _tcscpylen> not enough room in dest\n");
        return 0;
    }
    std::memmove(wszDest, wszSrc, (nSrcUnits + 1) * sizeof(unsigned short));
    return 1;
}

int UCS2_wcscatlen(unsigned short *wszDest, int nCapacityUnits, const unsigned short *wszSrc) {
    if (wszDest == NULL) {
        Dbg1("[Failed] UCS2_wcscatlen> dest is NULL\n");
        return 0;
    }
    if (wszSrc == NULL) {
        Dbg1("[Failed] UCS2_wcscatlen> src is NULL\n");
        return 0;
    }
    if (*wszSrc == 0) return 1;
    size_t nDestUnits = unitCount(wszDest);
    size_t nSrcUnits = unitCount(wszSrc);
    if (nCapacityUnits <= 0 || (size_t)nCapacityUnits < nDestUnits + nSrcUnits + 1) {
        Dbg1("[Failed] UCS2_wcscatlen> not enough room in dest\n");
        return 0;
    }
    std::memmove(wszDest + nDestUnits, wszSrc, (nSrcUnits + 1) * sizeof(unsigned short));
    return 1;
}

const unsigned short *UCS2_StrChr(const unsigned short *wsz, unsigned short u) {
    MC_ASSERT(NULL != wsz);
    if (wsz == NULL || u == 0) return NULL;
    for (; *wsz != 0; ++wsz) {
        if (*wsz == u) return wsz;
    }
    return NULL;
}

unsigned short *UCS2_StrChr(unsigned short *wsz, unsigned short u) {
    return const_cast<unsigned short *>(UCS2_StrChr((const unsigned short *)wsz, u));
}

const unsigned short *UCS2_StrStr(const unsigned short *wszStr, const unsigned short *wszPattern) {
    MC_ASSERT(NULL != wszStr);
    if (wszStr == NULL || wszPattern == NULL) return NULL;
    if (*wszPattern == 0) return wszStr;
    for (; *wszStr != 0; ++wszStr) {
        const unsigned short *s = wszStr;
        const unsigned short *p = wszPattern;
        while (*p != 0 && *s == *p) {
            ++s;
            ++p;
        }
        if (*p == 0) return wszStr;
        // The rest of the string is shorter than the pattern: no later match.
        if (*s == 0) return NULL;
    }
    return NULL;
}

unsigned short *UCS2_StrStr(unsigned short *wszStr, const unsigned short *wszPattern) {
    return const_cast<unsigned short *>(UCS2_StrStr((const unsigned short *)wszStr, wszPattern));
}

// ---------------------------------------------------------------------------
// Comparison and collation

// Unit order of two non-null strings, optionally through UCS2Map_ToLower.
static int compareUnits(const unsigned short *wsz1, const unsigned short *wsz2, bool bFold) {
    if (wsz1 == wsz2) return 0;
    for (;;) {
        unsigned short u1 = *wsz1++;
        unsigned short u2 = *wsz2++;
        if (bFold) {
            u1 = UCS2Map_ToLower(u1);
            u2 = UCS2Map_ToLower(u2);
        }
        if (u1 != u2) return u1 > u2 ? 1 : -1;
        if (u1 == 0) return 0;
    }
}

int UCS2_StrCmp(const unsigned short *wszStr1, const unsigned short *wszStr2) {
    MC_ASSERT(NULL != wszStr1);
    MC_ASSERT(NULL != wszStr2);
    return compareUnits(wszStr1 ? wszStr1 : s_wszEmpty, wszStr2 ? wszStr2 : s_wszEmpty, false);
}

int UCS2_StrCaseCmp(const unsigned short *wszStr1, const unsigned short *wszStr2) {
    MC_ASSERT(NULL != wszStr1);
    MC_ASSERT(NULL != wszStr2);
    return compareUnits(wszStr1 ? wszStr1 : s_wszEmpty, wszStr2 ? wszStr2 : s_wszEmpty, true);
}

// strcoll of the UTF-8 forms of two non-null strings in the "C" locale;
// returns false when the UTF-8 forms cannot be allocated.
static bool collateUtf8(const unsigned short *wsz1, const unsigned short *wsz2, int *pnResult) {
    char *sz1 = UCS2_AUCS22UTF8(wsz1);
    char *sz2 = UCS2_AUCS22UTF8(wsz2);
    bool bDone = false;
    if (sz1 != NULL && sz2 != NULL) {
        int rc;
        {
            CLocaleScope cLocale;
            rc = std::strcoll(sz1, sz2);
        }
        *pnResult = rc > 0 ? 1 : (rc < 0 ? -1 : 0);
        bDone = true;
    }
    std::free(sz1);
    std::free(sz2);
    return bDone;
}

int UCS2_StrColl(const unsigned short *wszStr1, const unsigned short *wszStr2) {
    MC_ASSERT(NULL != wszStr1);
    MC_ASSERT(NULL != wszStr2);
    const unsigned short *wsz1 = wszStr1 ? wszStr1 : s_wszEmpty;
    const unsigned short *wsz2 = wszStr2 ? wszStr2 : s_wszEmpty;
    int nResult = 0;
    // Each unit is encoded on its own, so the byte order of the UTF-8 forms
    // is the unit order: the fallback gives the same sign.
    if (!collateUtf8(wsz1, wsz2, &nResult)) nResult = compareUnits(wsz1, wsz2, false);
    return nResult;
}

// A new malloc'd copy of a non-null string mapped through UCS2Map_ToLower,
// or null when allocation fails.
static unsigned short *lowerCopy(const unsigned short *wsz) {
    size_t nUnits = unitCount(wsz);
    unsigned short *wszCopy = (unsigned short *)std::malloc((nUnits + 1) * sizeof(unsigned short));
    if (wszCopy == NULL) return NULL;
    for (size_t i = 0; i <= nUnits; ++i) wszCopy[i] = UCS2Map_ToLower(wsz[i]);
    return wszCopy;
}

int UCS2_StrCaseColl(const unsigned short *wszStr1, const unsigned short *wszStr2) {
    MC_ASSERT(NULL != wszStr1);
    MC_ASSERT(NULL != wszStr2);
    const unsigned short *wsz1 = wszStr1 ? wszStr1 : s_wszEmpty;
    const unsigned short *wsz2 = wszStr2 ? wszStr2 : s_wszEmpty;
    unsigned short *wszLower1 = lowerCopy(wsz1);
    unsigned short *wszLower2 = lowerCopy(wsz2);
    int nResult = 0;
    if (wszLower1 == NULL || wszLower2 == NULL || !collateUtf8(wszLower1, wszLower2, &nResult)) {
        nResult = compareUnits(wsz1, wsz2, true);
    }
    std::free(wszLower1);
    std::free(wszLower2);
    return nResult;
}

// Unit equality for the wild-card match.
static bool sameUnit(unsigned short u1, unsigned short u2, int bCaseSensitive) {
    if (bCaseSensitive) return u1 == u2;
    return UCS2Map_ToLower(u1) == UCS2Map_ToLower(u2);
}

int UCS2_WildCmp(const unsigned short *wszText, const unsigned short *wszPattern,
                 int bCaseSensitive) {
    if (wszText == NULL || wszPattern == NULL) return 0;
    const unsigned short *t = wszText;
    const unsigned short *p = wszPattern;
    // Up to the first star, every pattern unit must match in place.
    while (*t != 0 && *p != '*') {
        if (*p != '?' && !sameUnit(*p, *t, bCaseSensitive)) return 0;
        ++p;
        ++t;
    }
    const unsigned short *pAfterStar = NULL;  // pattern right after the last star
    const unsigned short *tRetry = NULL;      // text position of the next attempt
    while (*t != 0) {
        if (*p == '*') {
            if (*++p == 0) return 1;
            pAfterStar = p;
            tRetry = t + 1;
        } else if (*p == '?' || (*p != 0 && sameUnit(*p, *t, bCaseSensitive))) {
            ++p;
            ++t;
        } else {
            // The last star swallows one more unit and the match restarts.
            p = pAfterStar;
            t = tRetry++;
        }
    }
    while (*p == '*') ++p;
    return *p == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Case

unsigned short UCS2_ToLower(unsigned short u) { return UCS2Map_ToLower(u); }
unsigned short UCS2_ToUpper(unsigned short u) { return UCS2Map_ToUpper(u); }
int UCS2_IsLower(unsigned short u) { return UCS2Map_IsLower(u); }
int UCS2_IsUpper(unsigned short u) { return UCS2Map_IsUpper(u); }
int UCS2_ToUpperM(unsigned short *out, unsigned short u) { return UCS2Map_ToUpperM(out, u); }

unsigned short *UCS2_StrLwr(unsigned short *wsz) {
    if (wsz == NULL) return NULL;
    for (unsigned short *p = wsz; *p != 0; ++p) *p = UCS2Map_ToLower(*p);
    return wsz;
}

unsigned short *UCS2_StrUpr(unsigned short *wsz) {
    if (wsz == NULL) return NULL;
    for (unsigned short *p = wsz; *p != 0; ++p) *p = UCS2Map_ToUpper(*p);
    return wsz;
}

// Whether the unit ranges [a, a + nA) and [b, b + nB) share memory.
static bool rangesOverlap(const unsigned short *a, size_t nA, const unsigned short *b, size_t nB) {
    uintptr_t a0 = (uintptr_t)a, a1 = a0 + nA * sizeof(unsigned short);
    uintptr_t b0 = (uintptr_t)b, b1 = b0 + nB * sizeof(unsigned short);
    return a0 < b1 && b0 < a1;
}

int UCS2_StrUprM(unsigned short *wszDest, const unsigned short *wszSrc) {
    if (wszSrc == NULL) return 0;
    const unsigned short *pRead = wszSrc;
    const unsigned short *pSrcEnd = wszSrc + unitCount(wszSrc);  // at the terminator
    unsigned short *wszTemp = NULL;  // unread rest of the source, once moved
    int nOut = 0;
    while (*pRead != 0) {
        unsigned short mapped[3];
        int nMapped = UCS2Map_ToUpperM(mapped, *pRead);
        if (nMapped < 1 || nMapped > 3) {  // keep the unit if the table misbehaves
            mapped[0] = *pRead;
            nMapped = 1;
        }
        ++pRead;
        if (wszDest != NULL) {
            // Move the unread rest (terminator included) away before this
            // write would overwrite it.
            if (wszTemp == NULL && rangesOverlap(wszDest + nOut, (size_t)nMapped, pRead,
                                                 (size_t)(pSrcEnd - pRead) + 1)) {
                size_t nRest = (size_t)(pSrcEnd - pRead) + 1;
                wszTemp = (unsigned short *)std::malloc(nRest * sizeof(unsigned short));
                if (wszTemp == NULL) {
                    wszDest[0] = 0;
                    return 0;
                }
                std::memcpy(wszTemp, pRead, nRest * sizeof(unsigned short));
                pRead = wszTemp;
            }
            for (int i = 0; i < nMapped; ++i) wszDest[nOut + i] = mapped[i];
        }
        nOut += nMapped;
    }
    if (wszDest != NULL) wszDest[nOut] = 0;
    std::free(wszTemp);
    return nOut;
}

// ---------------------------------------------------------------------------
// Editing in place

int UCS2_Remove(unsigned short *wsz, unsigned short u) {
    if (wsz == NULL || u == 0) return 0;
    unsigned short *pWrite = wsz;
    int nRemoved = 0;
    for (const unsigned short *pRead = wsz; *pRead != 0; ++pRead) {
        if (*pRead == u)
            ++nRemoved;
        else
            *pWrite++ = *pRead;
    }
    *pWrite = 0;
    return nRemoved;
}

int UCS2_Replace(unsigned short *wsz, unsigned short uFrom, unsigned short uTo) {
    if (wsz == NULL || uFrom == uTo || uFrom == 0 || uTo == 0) return 0;
    int nReplaced = 0;
    for (; *wsz != 0; ++wsz) {
        if (*wsz == uFrom) {
            *wsz = uTo;
            ++nReplaced;
        }
    }
    return nReplaced;
}

int UCS2_ReplaceStr(unsigned short *wsz, const unsigned short *wszPattern,
                    const unsigned short *wszReplacement) {
    if (wsz == NULL || wszPattern == NULL || wszReplacement == NULL) return 0;
    if (wszPattern == wszReplacement) return 0;
    size_t nPattern = unitCount(wszPattern);
    size_t nReplacement = unitCount(wszReplacement);
    if (nPattern == 0 || nPattern > kUCS2ReplaceMaxUnits || nReplacement > kUCS2ReplaceMaxUnits)
        return 0;
    if (compareUnits(wszPattern, wszReplacement, false) == 0) return 0;
    size_t nUnits = unitCount(wsz);
    if (nUnits < nPattern) return 0;

    // Both may lie inside wsz, which the replacing changes.
    unsigned short pattern[kUCS2ReplaceMaxUnits + 1];
    unsigned short replacement[kUCS2ReplaceMaxUnits + 1];
    std::memcpy(pattern, wszPattern, nPattern * sizeof(unsigned short));
    std::memcpy(replacement, wszReplacement, nReplacement * sizeof(unsigned short));

    int nReplaced = 0;
    size_t i = 0;
    while (i + nPattern <= nUnits) {
        if (std::memcmp(wsz + i, pattern, nPattern * sizeof(unsigned short)) != 0) {
            ++i;
            continue;
        }
        // Move the rest with its terminator to fit the replacement.
        size_t nRest = nUnits - (i + nPattern) + 1;
        std::memmove(wsz + i + nReplacement, wsz + i + nPattern, nRest * sizeof(unsigned short));
        std::memcpy(wsz + i, replacement, nReplacement * sizeof(unsigned short));
        nUnits = nUnits - nPattern + nReplacement;
        i += nReplacement;
        ++nReplaced;
    }
    return nReplaced;
}

unsigned short *UCS2_TrimLeft(unsigned short *wsz) {
    if (wsz == NULL) return NULL;
    const unsigned short *p = wsz;
    while (*p != 0 && UCS2Map_IsWhiteSpace(*p)) ++p;
    if (p != wsz) std::memmove(wsz, p, (unitCount(p) + 1) * sizeof(unsigned short));
    return wsz;
}

unsigned short *UCS2_TrimRight(unsigned short *wsz) {
    if (wsz == NULL) return NULL;
    unsigned short *pEnd = wsz;  // just after the last unit that is not white space
    for (unsigned short *p = wsz; *p != 0; ++p) {
        if (!UCS2Map_IsWhiteSpace(*p)) pEnd = p + 1;
    }
    *pEnd = 0;
    return wsz;
}

int UCS2_IsWordDelimiterInContext(unsigned short uPrevious, unsigned short u,
                                  unsigned short uNext) {
    if (!UCS2Map_IsWordDelimiter(u)) return 0;
    if (!UCS2Map_IsHyphen(u) && !UCS2Map_IsApostrophe(u)) return 1;
    // A hyphen or apostrophe joins two word parts unless it starts the text
    // or touches another delimiter (apostrophes excepted: "rock'n'roll").
    if (uPrevious == 0) return 1;
    if (UCS2Map_IsWordDelimiter(uPrevious) && !UCS2Map_IsApostrophe(uPrevious)) return 1;
    if (uNext != 0 && UCS2Map_IsWordDelimiter(uNext) && !UCS2Map_IsApostrophe(uNext)) return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Numbers

// Copies the ASCII head of wsz (up to kNumberMaxUnits units, stopping before
// the first unit at or above 0x80) into buffer as bytes and terminates it.
// Keeping only ASCII means that no other unit can turn into a digit or sign
// through its low byte.
static void asciiHead(const unsigned short *wsz, char (&buffer)[kNumberMaxUnits + 1]) {
    int n = 0;
    while (n < kNumberMaxUnits && wsz[n] != 0 && wsz[n] < 0x80) {
        buffer[n] = (char)wsz[n];
        ++n;
    }
    buffer[n] = 0;
}

// Units consumed by a C-library parse that ended at pEnd, or 0 when nothing
// was parsed or errno was set.
static int unitsParsed(const char *buffer, const char *pEnd, int nErrno) {
    if (pEnd == buffer || nErrno != 0) return 0;
    return (int)(pEnd - buffer);
}

// Parses the ASCII head of wsz with one C-library parser in the "C" locale.
template <class V, class Parse>
static V parseNumber(const unsigned short *wsz, int *pnUnitsUsed, Parse parse) {
    if (pnUnitsUsed != NULL) *pnUnitsUsed = 0;
    if (wsz == NULL) return 0;
    char buffer[kNumberMaxUnits + 1];
    asciiHead(wsz, buffer);
    char *pEnd = buffer;
    V value;
    int nErrno;
    {
        CLocaleScope cLocale;
        errno = 0;
        value = parse(buffer, &pEnd);
        nErrno = errno;
    }
    if (pnUnitsUsed != NULL) *pnUnitsUsed = unitsParsed(buffer, pEnd, nErrno);
    return value;
}

long UCS2_StrToL(const unsigned short *wsz, int *pnUnitsUsed) {
    return parseNumber<long>(wsz, pnUnitsUsed,
                             [](const char *sz, char **pEnd) { return std::strtol(sz, pEnd, 10); });
}

int UCS2_StrToI(const unsigned short *wsz, int *pnUnitsUsed) {
    long nValue = UCS2_StrToL(wsz, pnUnitsUsed);
    // A long wider than int would otherwise wrap into an unrelated number.
    if (nValue > INT_MAX || nValue < INT_MIN) {
        if (pnUnitsUsed != NULL) *pnUnitsUsed = 0;
        return nValue > INT_MAX ? INT_MAX : INT_MIN;
    }
    return (int)nValue;
}

float UCS2_StrToF(const unsigned short *wsz, int *pnUnitsUsed) {
    return parseNumber<float>(wsz, pnUnitsUsed,
                              [](const char *sz, char **pEnd) { return std::strtof(sz, pEnd); });
}

double UCS2_StrToD(const unsigned short *wsz, int *pnUnitsUsed) {
    return parseNumber<double>(wsz, pnUnitsUsed,
                               [](const char *sz, char **pEnd) { return std::strtod(sz, pEnd); });
}

// Whether wsz begins with the lower-case ASCII word, ignoring case, followed
// by the terminator or a word delimiter.
static bool startsWithWord(const unsigned short *wsz, const char *szWord) {
    size_t i = 0;
    for (; szWord[i] != 0; ++i) {
        // The terminator of wsz never equals a letter, so the walk stops there.
        if (UCS2Map_ToLower(wsz[i]) != (unsigned char)szWord[i]) return false;
    }
    return wsz[i] == 0 || UCS2Map_IsWordDelimiter(wsz[i]);
}

int UCS2_StrToBool(const unsigned short *wsz, int *pnResult) {
    if (pnResult != NULL) *pnResult = 0;
    if (wsz == NULL || pnResult == NULL) return 0;
    if (startsWithWord(wsz, "true"))
        *pnResult = 5;
    else if (startsWithWord(wsz, "false"))
        *pnResult = 6;
    return 0;
}

// UTF-8 form of a non-null string in local (kScanLocalBytes) when it fits,
// else in a new malloc'd buffer stored in *pszAllocated. Null when the
// buffer cannot be allocated.
static char *utf8Scratch(const unsigned short *wsz, char *local, char **pszAllocated) {
    *pszAllocated = NULL;
    int nBytes = UCS2_UCS22UTF8(wsz, NULL);
    if (nBytes < kScanLocalBytes) {
        UCS2_UCS22UTF8(wsz, local);
        return local;
    }
    *pszAllocated = UCS2_AUCS22UTF8(wsz);
    return *pszAllocated;
}

int UCS2_sscanf(const unsigned short *wsz, const unsigned short *wszFormat, ...) {
    if (wsz == NULL || wszFormat == NULL) return 0;
    char localStr[kScanLocalBytes];
    char localFormat[kScanLocalBytes];
    char *szStrAllocated = NULL;
    char *szFormatAllocated = NULL;
    char *szStr = utf8Scratch(wsz, localStr, &szStrAllocated);
    char *szFormat = utf8Scratch(wszFormat, localFormat, &szFormatAllocated);
    if (szStr != NULL && szFormat != NULL) {
        va_list arguments;
        va_start(arguments, wszFormat);
        {
            CLocaleScope cLocale;
            std::vsscanf(szStr, szFormat, arguments);
        }
        va_end(arguments);
    }
    std::free(szStrAllocated);
    std::free(szFormatAllocated);
    return 1;
}

// ---------------------------------------------------------------------------
// Width conversions

unsigned short *UCS2_A2U(const char *szSrc, unsigned short *wszDest) {
    if (szSrc == NULL || wszDest == NULL) return NULL;
    size_t i = 0;
    for (; szSrc[i] != 0; ++i) wszDest[i] = (unsigned char)szSrc[i];
    wszDest[i] = 0;
    return wszDest;
}

char *UCS2_U2Alossy(const unsigned short *wszSrc, char *szDest) {
    if (wszSrc == NULL || szDest == NULL) return NULL;
    size_t i = 0;
    for (; wszSrc[i] != 0; ++i) szDest[i] = (char)(wszSrc[i] & 0xFF);
    szDest[i] = 0;
    return szDest;
}

unsigned int *UCS2_U2WT(const unsigned short *wszSrc, unsigned int *wtDest) {
    if (wszSrc == NULL || wtDest == NULL) return wtDest;
    size_t i = 0;
    for (; wszSrc[i] != 0; ++i) wtDest[i] = wszSrc[i];
    wtDest[i] = 0;
    return wtDest;
}

unsigned short *UCS2_WT2Ulossy(const unsigned int *wtSrc, unsigned short *wszDest) {
    if (wtSrc == NULL || wszDest == NULL) return wszDest;
    size_t i = 0;
    for (; wtSrc[i] != 0; ++i) wszDest[i] = (unsigned short)(wtSrc[i] & 0xFFFF);
    wszDest[i] = 0;
    return wszDest;
}

size_t UCS2_wtlen(const unsigned int *wt) {
    MC_ASSERT(NULL != wt);
    if (wt == NULL) return 0;
    const unsigned int *p = wt;
    while (*p != 0) ++p;
    return (size_t)(p - wt);
}

unsigned short *FlexStr_A2W(const char *szSrc, unsigned short *wszDest) {
    return UCS2_A2U(szSrc, wszDest);
}

char *FlexStr_W2A(const unsigned short *wszSrc, char *szDest) {
    return UCS2_U2Alossy(wszSrc, szDest);
}

// ---------------------------------------------------------------------------
// UTF-8

static bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

int UCS2_WChar2UTF8Char(unsigned short u, char *szOut) {
    if (u < 0x80) {
        if (szOut != NULL) szOut[0] = (char)u;
        return 1;
    }
    if (u < 0x800) {
        if (szOut != NULL) {
            szOut[0] = (char)(0xC0 | (u >> 6));
            szOut[1] = (char)(0x80 | (u & 0x3F));
        }
        return 2;
    }
    if (szOut != NULL) {
        szOut[0] = (char)(0xE0 | (u >> 12));
        szOut[1] = (char)(0x80 | ((u >> 6) & 0x3F));
        szOut[2] = (char)(0x80 | (u & 0x3F));
    }
    return 3;
}

int UCS2_UTF8Char2WChar(const char *sz, unsigned short *pu) {
    if (pu != NULL) *pu = 0;
    if (sz == NULL) return 0;
    const unsigned char *b = (const unsigned char *)sz;
    unsigned short u;
    int nBytes;
    if (b[0] < 0x80) {
        u = b[0];
        nBytes = 1;
    } else if (b[0] >= 0xC2 && b[0] <= 0xDF) {
        if (!isContinuation(b[1])) return 0;
        u = (unsigned short)(((b[0] & 0x1F) << 6) | (b[1] & 0x3F));
        nBytes = 2;
    } else if (b[0] >= 0xE0 && b[0] <= 0xEF) {
        // b[2] is read only when b[1] is a continuation, never past a 0.
        if (!isContinuation(b[1]) || !isContinuation(b[2])) return 0;
        u = (unsigned short)(((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F));
        nBytes = 3;
    } else {
        return 0;
    }
    if (pu != NULL) *pu = u;
    return nBytes;
}

int UCS2_UCS22UTF8(const unsigned short *wszSrc, char *szOut) {
    if (wszSrc == NULL) return -1;
    int nBytes = 0;
    for (; *wszSrc != 0; ++wszSrc) {
        nBytes += UCS2_WChar2UTF8Char(*wszSrc, szOut != NULL ? szOut + nBytes : NULL);
    }
    if (szOut != NULL) szOut[nBytes] = 0;
    return nBytes;
}

int UCS2_UTF82UCS2(const char *szSrc, unsigned short *wszOut) {
    if (szSrc == NULL) {
        if (wszOut != NULL) wszOut[0] = 0;
        return -1;
    }
    int nUnits = 0;
    int rc = 0;
    while (*szSrc != 0) {
        unsigned short u;
        int nBytes = UCS2_UTF8Char2WChar(szSrc, &u);
        if (nBytes == 0) {
            rc = -1;
            break;
        }
        if (wszOut != NULL) wszOut[nUnits] = u;
        ++nUnits;
        szSrc += nBytes;
    }
    if (wszOut != NULL) wszOut[nUnits] = 0;
    return rc < 0 ? rc : nUnits;
}

char *UCS2_AUCS22UTF8(const unsigned short *wszSrc) {
    int nBytes = UCS2_UCS22UTF8(wszSrc, NULL);
    if (nBytes < 0) return NULL;
    char *sz = (char *)std::malloc((size_t)nBytes + 1);
    if (sz == NULL) return NULL;
    UCS2_UCS22UTF8(wszSrc, sz);
    return sz;
}

unsigned short *UCS2_AUTF82UCS2(const char *szSrc) {
    int nUnits = UCS2_UTF82UCS2(szSrc, NULL);
    if (nUnits < 0) return NULL;
    unsigned short *wsz =
        (unsigned short *)std::malloc(((size_t)nUnits + 1) * sizeof(unsigned short));
    if (wsz == NULL) return NULL;
    UCS2_UTF82UCS2(szSrc, wsz);
    return wsz;
}

int UCS2_UTF16Char2UTF8Char(const unsigned short *wsz, char *szOut, int *pnUnitsUsed) {
    if (pnUnitsUsed != NULL) *pnUnitsUsed = 0;
    if (wsz == NULL) return 0;
    unsigned short uHigh = wsz[0];
    // wsz[1] is read only after a high surrogate, which is not a terminator.
    if (uHigh >= 0xD800 && uHigh <= 0xDBFF && wsz[1] >= 0xDC00 && wsz[1] <= 0xDFFF) {
        unsigned long cp = 0x10000UL + ((unsigned long)(uHigh - 0xD800) << 10) + (wsz[1] - 0xDC00);
        if (szOut != NULL) {
            szOut[0] = (char)(0xF0 | (cp >> 18));
            szOut[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
            szOut[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
            szOut[3] = (char)(0x80 | (cp & 0x3F));
        }
        if (pnUnitsUsed != NULL) *pnUnitsUsed = 2;
        return 4;
    }
    if (pnUnitsUsed != NULL) *pnUnitsUsed = 1;
    return UCS2_WChar2UTF8Char(uHigh, szOut);
}

int UCS2_UTF8Char2UTF16Char(const char *sz, unsigned short *wszOut, int *pnUnitsProduced) {
    if (pnUnitsProduced != NULL) *pnUnitsProduced = 0;
    if (sz == NULL) return 0;
    const unsigned char *b = (const unsigned char *)sz;
    if (b[0] >= 0xF0 && b[0] <= 0xF8) {
        // Each byte is read only when the one before it was a continuation.
        if (isContinuation(b[1]) && isContinuation(b[2]) && isContinuation(b[3])) {
            unsigned long cp = ((unsigned long)(b[0] & 0x07) << 18) |
                               ((unsigned long)(b[1] & 0x3F) << 12) |
                               ((unsigned long)(b[2] & 0x3F) << 6) | (b[3] & 0x3F);
            if (cp < 0x10000) {
                if (wszOut != NULL) wszOut[0] = (unsigned short)cp;
                if (pnUnitsProduced != NULL) *pnUnitsProduced = 1;
            } else {
                if (wszOut != NULL) {
                    wszOut[0] = (unsigned short)(((cp - 0x10000) >> 10) + 0xD800);
                    wszOut[1] = (unsigned short)(0xDC00 | (cp & 0x3FF));
                }
                if (pnUnitsProduced != NULL) *pnUnitsProduced = 2;
            }
            return 4;
        }
    } else {
        unsigned short u;
        int nBytes = UCS2_UTF8Char2WChar(sz, &u);
        if (nBytes > 0) {
            if (wszOut != NULL) wszOut[0] = u;
            if (pnUnitsProduced != NULL) *pnUnitsProduced = 1;
            return nBytes;
        }
    }
    // A byte that starts no valid sequence is consumed alone; below 0xF0 it
    // is read as ISO-8859-1, from 0xF0 up it is dropped.
    if (b[0] < 0xF0) {
        if (wszOut != NULL) wszOut[0] = b[0];
        if (pnUnitsProduced != NULL) *pnUnitsProduced = 1;
    }
    return 1;
}

int UCS2_UTF16ToUTF8(const unsigned short *wszSrc, char *szOut) {
    if (wszSrc == NULL) {
        if (szOut != NULL) szOut[0] = 0;
        return -1;
    }
    int nBytes = 0;
    while (*wszSrc != 0) {
        int nUnitsUsed = 1;
        nBytes +=
            UCS2_UTF16Char2UTF8Char(wszSrc, szOut != NULL ? szOut + nBytes : NULL, &nUnitsUsed);
        wszSrc += nUnitsUsed;
    }
    if (szOut != NULL) szOut[nBytes] = 0;
    return nBytes;
}

int UCS2_UTF8ToUTF16(const char *szSrc, unsigned short *wszOut) {
    if (szSrc == NULL) {
        if (wszOut != NULL) wszOut[0] = 0;
        return -1;
    }
    int nUnits = 0;
    while (*szSrc != 0) {
        int nProduced = 0;
        szSrc +=
            UCS2_UTF8Char2UTF16Char(szSrc, wszOut != NULL ? wszOut + nUnits : NULL, &nProduced);
        nUnits += nProduced;
    }
    if (wszOut != NULL) wszOut[nUnits] = 0;
    return nUnits;
}

// ---------------------------------------------------------------------------
// Canonical forms

unsigned short *UCS2_CanonicalNoAccent(const unsigned short *wszSrc, unsigned short *wszDest) {
    if (wszSrc == NULL || wszDest == NULL) return wszDest;
    size_t i = 0;
    for (; wszSrc[i] != 0; ++i) wszDest[i] = UCS2Map_CanonicalNoAccent(wszSrc[i]);
    wszDest[i] = 0;
    return wszDest;
}

int UCS2_CanonicalCompose(const unsigned short *wszSrc, unsigned short *wszDest) {
    if (wszSrc == NULL || wszDest == NULL) return 0;
    const unsigned short *pRead = wszSrc;
    unsigned short *pWrite = wszDest;
    while (*pRead != 0) {
        unsigned short u = 0;
        int nConsumed = UCS2Map_CanonicalCompose(pRead, &u);
        if (nConsumed < 1) {  // cannot happen on a non-empty string; never stall
            u = *pRead;
            nConsumed = 1;
        }
        pRead += nConsumed;
        // The write position never passes the read position: in place is safe.
        *pWrite++ = u;
    }
    *pWrite = 0;
    return 0;
}

int UCS2_CanonicalDecompose(const unsigned short *wszSrc, unsigned short *wszDest) {
    if (wszSrc == NULL || wszDest == NULL) return 0;
    size_t nSrcUnits = unitCount(wszSrc);
    size_t nMaxUnits = 3 * nSrcUnits + 1;
    unsigned short *wszTemp = NULL;
    unsigned short *pWrite = wszDest;
    if (rangesOverlap(wszDest, nMaxUnits, wszSrc, nSrcUnits + 1)) {
        wszTemp = (unsigned short *)std::malloc(nMaxUnits * sizeof(unsigned short));
        if (wszTemp == NULL) return 0;
        pWrite = wszTemp;
    }
    size_t nOut = 0;
    for (size_t i = 0; i < nSrcUnits; ++i) {
        unsigned short parts[4];
        int nParts = UCS2Map_CanonicalDecompose(wszSrc[i], parts);
        if (nParts < 1 || nParts > 3) {  // keep the unit if the table misbehaves
            parts[0] = wszSrc[i];
            nParts = 1;
        }
        for (int k = 0; k < nParts; ++k) pWrite[nOut++] = parts[k];
    }
    pWrite[nOut] = 0;
    if (wszTemp != NULL) {
        std::memmove(wszDest, wszTemp, (nOut + 1) * sizeof(unsigned short));
        std::free(wszTemp);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Literal pool

// Order of a pooled string and an 8-bit literal, unit against byte, each as
// an unsigned number; a string that ends first is the smaller.
static int comparePooled(const unsigned short *wszPooled, const unsigned char *szLiteral) {
    for (;;) {
        unsigned short u = *wszPooled++;
        unsigned short b = *szLiteral++;
        if (u != b) return u > b ? 1 : -1;
        if (u == 0) return 0;
    }
}

// Appends the literal (nUnits bytes) to the store and its index entry at
// nInsertAt. Called under the pool mutex. Returns the pooled copy, or null
// with the pool unchanged when memory cannot be had.
static const unsigned short *poolInsert(const unsigned char *szLiteral, size_t nUnits,
                                        unsigned int nInsertAt) {
    if (s_pool.nIndexUsed == s_pool.nIndexAlloc) {
        size_t nNewAlloc = (size_t)s_pool.nIndexAlloc + kPoolIndexStepEntries;
        // The index holds no handed-out pointers, so it may move.
        void *pNew = std::realloc(s_pool.ppIndex, nNewAlloc * sizeof(*s_pool.ppIndex));
        if (pNew == NULL) return NULL;
        s_pool.ppIndex = (const unsigned short **)pNew;
        s_pool.nIndexAlloc = (unsigned int)nNewAlloc;
    }
    PoolChunk *pChunk = s_pool.pChunk;
    if (pChunk == NULL || pChunk->nAlloc - pChunk->nUsed <= nUnits) {
        // A new chunk with room for the literal and its terminator.
        size_t nSteps = nUnits / kPoolChunkStepUnits + 1;
        if (nSteps > (UINT_MAX - s_pool.nUnitsAlloc) / kPoolChunkStepUnits) return NULL;
        size_t nAlloc = nSteps * kPoolChunkStepUnits;
        pChunk = (PoolChunk *)std::malloc(sizeof(PoolChunk) + nAlloc * sizeof(unsigned short));
        if (pChunk == NULL) return NULL;
        pChunk->pPrevious = s_pool.pChunk;
        pChunk->units = (unsigned short *)(pChunk + 1);
        pChunk->nAlloc = (unsigned int)nAlloc;
        pChunk->nUsed = 0;
        s_pool.pChunk = pChunk;
        s_pool.nUnitsAlloc += (unsigned int)nAlloc;
    }
    unsigned short *wszCopy = pChunk->units + pChunk->nUsed;
    for (size_t i = 0; i < nUnits; ++i) wszCopy[i] = szLiteral[i];
    wszCopy[nUnits] = 0;
    pChunk->nUsed += (unsigned int)(nUnits + 1);
    s_pool.nUnitsUsed += (unsigned int)(nUnits + 1);

    std::memmove(s_pool.ppIndex + nInsertAt + 1, s_pool.ppIndex + nInsertAt,
                 (s_pool.nIndexUsed - nInsertAt) * sizeof(*s_pool.ppIndex));
    s_pool.ppIndex[nInsertAt] = wszCopy;
    ++s_pool.nIndexUsed;
    return wszCopy;
}

const unsigned short *UCS2_L(const char *sz) {
    if (sz == NULL) return NULL;
    if (sz[0] == 0) return s_wszEmpty;
    const unsigned char *szLiteral = (const unsigned char *)sz;

    const bool bLocked = s_pool.bMutexCreated && pthread_mutex_lock(&s_pool.mutex) == 0;
    const unsigned short *wszResult = NULL;
    unsigned int nLow = 0;
    unsigned int nHigh = s_pool.nIndexUsed;
    while (nLow < nHigh) {
        unsigned int nMid = nLow + (nHigh - nLow) / 2;
        int rc = comparePooled(s_pool.ppIndex[nMid], szLiteral);
        if (rc == 0) {
            wszResult = s_pool.ppIndex[nMid];
            break;
        }
        if (rc < 0)
            nLow = nMid + 1;
        else
            nHigh = nMid;
    }
    if (wszResult == NULL) wszResult = poolInsert(szLiteral, std::strlen(sz), nLow);
    if (bLocked) pthread_mutex_unlock(&s_pool.mutex);
    return wszResult;
}

void UCS2_FreeConstantStrPool() {
    const bool bLocked = s_pool.bMutexCreated && pthread_mutex_lock(&s_pool.mutex) == 0;
    PoolChunk *pChunk = s_pool.pChunk;
    while (pChunk != NULL) {
        PoolChunk *pPrevious = pChunk->pPrevious;
        std::free(pChunk);
        pChunk = pPrevious;
    }
    std::free(s_pool.ppIndex);
    s_pool.pChunk = NULL;
    s_pool.ppIndex = NULL;
    s_pool.nUnitsUsed = 0;
    s_pool.nUnitsAlloc = 0;
    s_pool.nIndexUsed = 0;
    s_pool.nIndexAlloc = 0;
    if (bLocked) pthread_mutex_unlock(&s_pool.mutex);
}

// ---------------------------------------------------------------------------
// Bridge to PlatString

PlatString PlatStringWithLPCWSTR(const unsigned short *wsz) {
    MC_ASSERT_FATAL(NULL != wsz);
    size_t nUnits = unitCount(wsz);
    MC_ASSERT_FATAL(nUnits <= INT_MAX);
    return PlatString(wsz, (int)nUnits);
}

unsigned short *PlatString_GetUTF16Chars(const PlatString &str, unsigned short *buffer,
                                         int nMaxNumWChars) {
    const PlatString &self = str;
    MC_ASSERT_FATAL(self.length() < nMaxNumWChars);
    int nUnitsUsed = 0;
    // At most nMaxNumWChars - 1 units, leaving room for the terminator.
    if (!self.getUTF16Units(buffer, nMaxNumWChars - 1, &nUnitsUsed)) return NULL;
    buffer[nUnitsUsed] = 0;
    return buffer;
}

unsigned short *LPCWSTRFromPlatString(const PlatString *str) {
    if (str == NULL) return NULL;
    size_t nUnits = (size_t)str->length();
    unsigned short *wsz = (unsigned short *)std::malloc((nUnits + 1) * sizeof(unsigned short));
    if (wsz == NULL) return NULL;
    str->getCharacters(wsz, 0, str->length());
    wsz[nUnits] = 0;
    return wsz;
}
