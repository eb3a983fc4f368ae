// Word extractor and keyword counter. See WdXtr.h.
#include "store/WdXtr.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "MapCommon/StrTranslate.h"
#include "MapCommon/StringPool.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Map.h"

// ---------------------------------------------------------------------------
// Module state

static struct {
    CStrTranslate *pDialectNormalizer;  // dialect form -> standard form; not owned
    CStringPool *pAllowedStrs;          // allowed words and phrases; not owned
    int bInitialized;                   // both lists given to WdXtr_setup
    WdXtrNormalizeFn fnNormalize;       // normalise function, or null
    WdXtrBestAllowedFn fnBestAllowed;   // allowed-string function, or null
    void *pUserData;                    // user data of both functions
    unsigned short *pBuffer;            // the work buffer, malloc'd, or null
    size_t nBufferUnits;                // its capacity in units
} s_xtr = {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0};

enum {
    // Units added to twice the text's length when the buffer grows.
    kBufferSlackUnits = 1024,
    // Longest value text KWCounter parses, in units (terminator excluded).
    kValueTextMaxUnits = 31
};

// ---------------------------------------------------------------------------
// KWCounter

KWCounter &KWCounter::operator+=(const unsigned short *word) {
    if (word == nullptr) return *this;
    if (KVT_HasKey(m_hKVTable, word)) {
        (*this)[word] += 1;
    } else {
        Insert(word, 1, nullptr, nullptr);
    }
    return *this;
}

int KWCounter::CountOf(const unsigned short *word) const {
    const void *value = word != nullptr ? KVT_GetValueForKey(m_hKVTable, word) : nullptr;
    return value != nullptr ? *static_cast<const int *>(value) : 0;
}

int KWCounter::ValueCallback(KVTAction action, int *value, const void *other) {
    if (action == kKVTActionFormatText) {
        if (value == nullptr || other == nullptr) return 0;
        char text[16];
        snprintf(text, sizeof text, "%d", *value);
        unsigned short *out = static_cast<unsigned short *>(const_cast<void *>(other));
        int k = 0;
        for (; text[k] != 0; ++k) out[k] = (unsigned char)text[k];
        out[k] = 0;
        return 1;
    }
    if (action == kKVTActionParseText) {
        const unsigned short *text = static_cast<const unsigned short *>(other);
        if (value == nullptr || text == nullptr) return 0;
        char narrow[kValueTextMaxUnits + 1];
        int n = 0;
        for (; text[n] != 0; ++n) {
            if (n >= kValueTextMaxUnits) return 0;
            narrow[n] = (char)(text[n] & 0xFF);
        }
        narrow[n] = 0;
        char *end = nullptr;
        errno = 0;
        const long parsed = strtol(narrow, &end, 10);
        // A number beyond the 32-bit range would be cut to another number.
        if (end == narrow || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return 0;
        *value = (int)parsed;
        return 1;
    }
    return CKVTable<int>::ValueCallback(action, value, other);
}

// ---------------------------------------------------------------------------
// Setup

const unsigned short *WdXtr_dialectNormalize(const unsigned short *word, void *) {
    if (word == nullptr || s_xtr.pDialectNormalizer == nullptr) return nullptr;
    int exact = 0;
    int lower = 0;
    const int index = s_xtr.pDialectNormalizer->FindIndexBestCase(word, &exact, &lower);
    if (index < 0) return word;
    const unsigned short *destination = s_xtr.pDialectNormalizer->GetDestStrAt(index);
    return destination != nullptr ? destination : word;
}

const unsigned short *WdXtr_bestAllowedStr(const unsigned short *text, int prefix, int *exact,
                                           void *) {
    if (exact != nullptr) *exact = 0;
    if (text == nullptr || s_xtr.pAllowedStrs == nullptr) return nullptr;
    const CStringPool &pool = *s_xtr.pAllowedStrs;
    if (prefix == 0) {
        int exactFound = 0;
        int lowerFound = 0;
        const int index = pool.FindIndexBestCase(text, &exactFound, &lowerFound);
        if (index < 0) return nullptr;
        if (exact != nullptr) *exact = exactFound;
        return pool.GetStringAt(index);
    }
    int index = -1;
    if (!pool.FindIndexInRange(text, &index, 0, -1, 0, 0, 0) || index < 0) return nullptr;
    const unsigned short *found = pool.GetStringAt(index);
    if (found != nullptr && exact != nullptr) {
        const unsigned short *a = found;
        const unsigned short *b = text;
        while (*b != 0 && *a == *b) ++a, ++b;
        *exact = *b == 0;
    }
    return found;
}

WdXtrBestAllowedFn WdXtr_setup(CStrTranslate *normalizer, CStringPool *allowed) {
    s_xtr.pDialectNormalizer = normalizer;
    s_xtr.pAllowedStrs = allowed;
    if (normalizer != nullptr && allowed != nullptr) s_xtr.bInitialized = 1;
    s_xtr.fnNormalize = normalizer != nullptr ? WdXtr_dialectNormalize : nullptr;
    s_xtr.fnBestAllowed = allowed != nullptr ? WdXtr_bestAllowedStr : nullptr;
    s_xtr.pUserData = nullptr;
    return s_xtr.fnBestAllowed;
}

void WdXtr_setupWithCallbacks(WdXtrNormalizeFn normalize, WdXtrBestAllowedFn bestAllowed,
                              void *userData) {
    s_xtr.fnNormalize = normalize;
    s_xtr.fnBestAllowed = bestAllowed;
    s_xtr.pUserData = userData;
}

void WdXtr_reset(int freeBuffer) {
    if (!freeBuffer || s_xtr.pBuffer == nullptr) return;
    free(s_xtr.pBuffer);
    s_xtr.pBuffer = nullptr;
    s_xtr.nBufferUnits = 0;
    s_xtr.bInitialized = 0;
}

int WdXtr_IsInitialized() { return s_xtr.bInitialized; }

// ---------------------------------------------------------------------------
// Extraction

// Makes the work buffer hold at least nUnits units. 1 or 0 (unchanged).
static int reserveUnits(size_t nUnits) {
    if (nUnits <= s_xtr.nBufferUnits) return 1;
    unsigned short *grown =
        (unsigned short *)realloc(s_xtr.pBuffer, nUnits * sizeof(unsigned short));
    if (grown == nullptr) return 0;
    s_xtr.pBuffer = grown;
    s_xtr.nBufferUnits = nUnits;
    return 1;
}

static bool isDelimiter(unsigned short u) { return u == 0 || UCS2Map_IsWordDelimiter(u); }

static bool hasUpper(const unsigned short *s, size_t nUnits) {
    for (size_t k = 0; k < nUnits; ++k)
        if (UCS2Map_IsUpper(s[k])) return true;
    return false;
}

namespace {

// One extraction: the text, the counter and the options.
struct Extraction {
    KWCounter &counter;
    WdXtrMode mode;
    int caseFlag;
    WdXtrPositionFn position;
    void *userData;

    void report(size_t start, size_t nUnits) {
        if (position != nullptr) position(s_xtr.pBuffer, (int)start, (int)nUnits, userData);
    }

    // Ends the word of the buffer from w to *i; nUnitsLeft units of text
    // remain to be copied after it. Normalises it in place and, in mode 0,
    // counts it. 0 when the buffer cannot hold a longer replacement.
    int endWord(size_t w, size_t *i, size_t nUnitsLeft) {
        unsigned short *buf = s_xtr.pBuffer;
        buf[*i] = 0;
        if (s_xtr.fnNormalize != nullptr) {
            const unsigned short *r = s_xtr.fnNormalize(buf + w, s_xtr.pUserData);
            if (r != nullptr && r != buf + w) {
                const bool upper = UCS2Map_IsUpper(buf[w]) != 0;
                const size_t nR = UCS2_StrLen(r);
                // A replacement longer than its word needs room the buffer
                // was not sized for; grow it (r may lie in a table, never in
                // the buffer, so it survives the move).
                if (!reserveUnits(w + nR + nUnitsLeft + 2)) return 0;
                buf = s_xtr.pBuffer;
                for (size_t k = 0; k < nR; ++k) buf[w + k] = r[k];
                buf[w + nR] = 0;
                if (upper && nR > 0) buf[w] = UCS2Map_ToUpper(buf[w]);
                *i = w + nR;
            }
        }
        const size_t nUnits = *i - w;
        if (s_xtr.fnBestAllowed == nullptr) {
            counter += buf + w;
            report(w, nUnits);
        } else if (mode == kWdXtrWords) {
            int exact = 0;
            const unsigned short *a = s_xtr.fnBestAllowed(buf + w, 0, &exact, s_xtr.pUserData);
            if (a != nullptr && (caseFlag == 0 || exact == 1 || hasUpper(buf + w, nUnits))) {
                counter += a;
                report(w, nUnits);
            }
        }
        return 1;
    }

    // The first pass: copies the text into the buffer, normalising and (in
    // mode 0 or without an allowed list) counting its words. The buffer
    // ends up holding the normalised text and its terminator; *nUnits its
    // length. 0 when the buffer cannot grow.
    int splitWords(const unsigned short *text, size_t nText, size_t *nUnits) {
        size_t i = 0;
        bool inWord = false;
        size_t w = 0;
        for (size_t k = 0; k <= nText; ++k) {
            unsigned short u = text[k];
            const unsigned short next = k < nText ? text[k + 1] : 0;
            const bool hyphen = UCS2Map_IsHyphen(u) != 0;
            const bool apostrophe = !hyphen && UCS2Map_IsApostrophe(u) != 0;
            if (hyphen || apostrophe) {
                u = hyphen ? '-' : '\'';
                if (inWord && !isDelimiter(next)) {
                    s_xtr.pBuffer[i++] = u;
                    continue;
                }
            } else if (!isDelimiter(u)) {
                if (!inWord) {
                    inWord = true;
                    w = i;
                }
                s_xtr.pBuffer[i++] = u;
                continue;
            }
            if (inWord) {
                if (!endWord(w, &i, nText - k)) return 0;
                inWord = false;
            }
            s_xtr.pBuffer[i++] = u;
        }
        *nUnits = i - 1;
        return 1;
    }

    // The second pass (modes 1 and 2 with an allowed list): allowed phrases
    // starting at word starts.
    void findPhrases(size_t n) {
        unsigned short *buf = s_xtr.pBuffer;
        bool marked = false;  // inside a word whose start was tried
        size_t p = 0;
        while (p < n) {
            const unsigned short u = buf[p];
            if (u == '\'' || u == '-') {
                if (!(marked && p + 1 < n && !isDelimiter(buf[p + 1]))) marked = false;
                ++p;
                continue;
            }
            if (isDelimiter(u)) {
                marked = false;
                ++p;
                continue;
            }
            if (marked) {
                ++p;
                continue;
            }
            const unsigned short *best = nullptr;
            size_t nBest = 0;
            bool prevWord = true;
            for (size_t q = p; q <= n; ++q) {
                unsigned short c = buf[q];
                if ((c == '\'' || c == '-') && q < n) c = buf[q + 1];
                if (!isDelimiter(c)) {
                    prevWord = true;
                    continue;
                }
                if (!prevWord) continue;
                prevWord = false;
                const unsigned short saved = buf[q];
                buf[q] = 0;
                int exact = 0;
                const unsigned short *a = s_xtr.fnBestAllowed(buf + p, 0, &exact, s_xtr.pUserData);
                bool goOn = true;
                if (a != nullptr) {
                    if (!(caseFlag != 0 && exact == 0 && !hasUpper(buf + p, q - p))) {
                        if (mode == kWdXtrAllPhrases) {
                            counter += a;
                            report(p, q - p);
                        }
                        best = a;
                        nBest = q - p;
                    }
                } else {
                    goOn = s_xtr.fnBestAllowed(buf + p, 1, &exact, s_xtr.pUserData) != nullptr;
                }
                buf[q] = saved;
                if (!goOn) break;
            }
            if (mode == kWdXtrLongestPhrase && best != nullptr) {
                counter += best;
                report(p, nBest);
            }
            if (best == nullptr) {
                marked = true;
            } else {
                p += nBest;
                marked = p < n && !isDelimiter(buf[p]);
            }
            ++p;
        }
    }
};

}  // namespace

int WdXtr_extract(const unsigned short *text, KWCounter &counter, WdXtrMode mode, int caseFlag,
                  WdXtrPositionFn position, void *userData) {
    counter.RemoveAll();
    if (text == nullptr) return 0;
    const size_t nText = UCS2_StrLen(text);
    if (s_xtr.nBufferUnits <= 2 * nText) {
        unsigned short *grown = (unsigned short *)realloc(
            s_xtr.pBuffer, (2 * nText + kBufferSlackUnits) * sizeof(unsigned short));
        if (grown == nullptr) return 0;
        s_xtr.pBuffer = grown;
        s_xtr.nBufferUnits = 2 * nText + kBufferSlackUnits;
    }
    Extraction x = {counter, mode, caseFlag, position, userData};
    size_t nUnits = 0;
    if (!x.splitWords(text, nText, &nUnits)) {
        counter.RemoveAll();
        return 0;
    }
    if (s_xtr.fnBestAllowed != nullptr && (mode == kWdXtrAllPhrases || mode == kWdXtrLongestPhrase))
        x.findPhrases(nUnits);
    return 1;
}
