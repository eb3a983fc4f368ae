// Printf-style formatting: one parser and driver (formatRun) shared by the
// three engines, parameterised by the format's element type, an output sink
// and the string rules. UnitSink writes UTF-16 units into a caller buffer (or
// only counts) and never fails on its text; BlockSink<T> builds a new
// CFlexStr data block and fails on a null string or exhausted memory, so
// that CFlexStr<T>::FormatV can keep the old value.
#include "MapCommon/UCS2Printf.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MapCommon/Dbg.h"
#include "MapCommon/FlexStr.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Int.h"

// UCS2_DoVSprintF: 8-bit strings except "%ls".
static const UCS2PrintfRules kUnitRules = {kPrintfTextBytes, kPrintfTextBytes, kPrintfTextUTF16,
                                           kPrintfTextBytes, 0};
// CFlexStr<char>::FormatV: 8-bit strings, "%ls" narrowed.
static const UCS2PrintfRules kCharStringRules = {kPrintfTextBytes, kPrintfTextBytes,
                                                 kPrintfTextUTF16, kPrintfTextBytes, 0};
// CFlexStr<unsigned short>::FormatV: UTF-16 strings, "%hs" widened.
static const UCS2PrintfRules kWideStringRules = {kPrintfTextUTF16, kPrintfTextUTF16,
                                                 kPrintfTextUTF16, kPrintfTextBytes, 0};

// Room of the number buffer on the stack; longer conversions (huge widths,
// "%f" of large values) get a buffer of their exact size.
static const int kNumberBufferBytes = 128;

// UCS2_printf's buffers.
static const int kPrintBufferUnits = 256;
static const int kPrintLargeCount = 224;
static const int kPrintExtraUnits = 32;

static const unsigned short kNullText[] = {'(', 'n', 'u', 'l', 'l', ')', 0};

// ---------------------------------------------------------------------------
// String placement

// Units of the UTF-8 text sz, decoded sequence by sequence as
// UCS2_UTF8ToUTF16 decodes it, at most nMaxUnits of them (all when negative;
// a surrogate pair is never split); writes them to out when given (not
// terminated). Returns their number.
static int utf8Units(const char *sz, int nMaxUnits, unsigned short *out) {
    int nUnits = 0;
    while (*sz != 0) {
        unsigned short units[2] = {0, 0};
        int nProduced = 0;
        int nBytes = UCS2_UTF8Char2UTF16Char(sz, units, &nProduced);
        if (nBytes < 1) nBytes = 1;
        if (nProduced < 0 || nProduced > 2) nProduced = 0;
        if (nMaxUnits >= 0 && nUnits + nProduced > nMaxUnits) break;
        if (nUnits > INT_MAX - 2) break;
        for (int i = 0; i < nProduced; ++i) {
            if (out != NULL) out[nUnits] = units[i];
            ++nUnits;
        }
        sz += nBytes;
    }
    return nUnits;
}

// Number of source elements placed: min(nPrecision, length), all for a
// negative precision.
template <class S>
static int placedLength(const S *src, int nPrecision) {
    int n = 0;
    while ((nPrecision < 0 || n < nPrecision) && src[n] != 0 && n < INT_MAX) ++n;
    return n;
}

static int paddingFor(int nWidth, int nUnits) { return nWidth > nUnits ? nWidth - nUnits : 0; }

// A source element as a UTF-16 unit: bytes are widened as ISO-8859-1.
static inline unsigned short unitOf(char c) { return static_cast<unsigned char>(c); }
static inline unsigned short unitOf(unsigned short u) { return u; }

// UCS2_StrCatF for 8-bit text (bytes widened) and UTF-16 text.
template <class S>
static int placeText(unsigned short *dest, int nWidth, int nPrecision, const S *src) {
    int n = placedLength(src, nPrecision);
    if (n == 0) return 0;
    int nPad = paddingFor(nWidth, n);
    if (dest != NULL) {
        for (int i = 0; i < nPad; ++i) *dest++ = ' ';
        for (int i = 0; i < n; ++i) *dest++ = unitOf(src[i]);
        *dest = 0;
    }
    return nPad + n;
}

// UCS2_StrCatF for UTF-8 text; precision and width count UTF-16 units.
static int placeUTF8(unsigned short *dest, int nWidth, int nPrecision, const char *src) {
    int n = utf8Units(src, nPrecision, NULL);
    if (n == 0) return 0;
    int nPad = paddingFor(nWidth, n);
    if (dest != NULL) {
        for (int i = 0; i < nPad; ++i) *dest++ = ' ';
        utf8Units(src, nPrecision, dest);
        dest[n] = 0;
    }
    return nPad + n;
}

int UCS2_StrCatF(unsigned short *wszDest, int nWidth, int nPrecision,
                 const unsigned short *wszSrc) {
    return placeText(wszDest, nWidth, nPrecision, wszSrc != NULL ? wszSrc : kNullText);
}

// ---------------------------------------------------------------------------
// Sinks

// The UTF-16 engine's output: units into an optional caller buffer. Fails
// only when the count would leave the int range.
class UnitSink {
public:
    explicit UnitSink(unsigned short *dest) : m_dest(dest), m_nUnits(0) {}

    int literal(const unsigned short *p, int n) {
        if (!room(n)) return 0;
        if (m_dest != NULL)
            memcpy(m_dest + m_nUnits, p, static_cast<size_t>(n) * sizeof(unsigned short));
        m_nUnits += n;
        return 1;
    }

    int character(int value, int nWidth) {
        int nPad = nWidth >= 2 ? nWidth - 1 : 0;
        if (!room(nPad + 1)) return 0;
        for (int i = 0; i < nPad; ++i) put(' ');
        put(static_cast<unsigned short>(value & 0xFFFF));
        return 1;
    }

    int ascii(const char *p, int n) {
        if (!room(n)) return 0;
        for (int i = 0; i < n; ++i) put(static_cast<unsigned char>(p[i]));
        return 1;
    }

    int text(UCS2PrintfText kind, const void *src, int nWidth, int nPrecision) {
        if (src == NULL) {
            src = kNullText;
            kind = kPrintfTextUTF16;
        }
        int n = place(kind, src, nWidth, nPrecision, NULL);
        if (!room(n)) return 0;
        if (m_dest != NULL) place(kind, src, nWidth, nPrecision, m_dest + m_nUnits);
        m_nUnits += n;
        return 1;
    }

    int produced() const { return m_nUnits; }

    void finish() {
        if (m_dest != NULL) m_dest[m_nUnits] = 0;
    }

private:
    static int place(UCS2PrintfText kind, const void *src, int nWidth, int nPrecision,
                     unsigned short *dest) {
        switch (kind) {
            case kPrintfTextUTF16:
                return placeText(dest, nWidth, nPrecision,
                                 static_cast<const unsigned short *>(src));
            case kPrintfTextUTF8:
                return placeUTF8(dest, nWidth, nPrecision, static_cast<const char *>(src));
            case kPrintfTextBytes:
            default:
                return placeText(dest, nWidth, nPrecision, static_cast<const char *>(src));
        }
    }

    int room(int n) const { return n >= 0 && n <= INT_MAX - 1 - m_nUnits; }

    void put(unsigned short u) {
        if (m_dest != NULL) m_dest[m_nUnits] = u;
        ++m_nUnits;
    }

    unsigned short *m_dest;  // where the text goes; null to count only
    int m_nUnits;            // units produced so far
};

// An element of width T from a character argument: the 8-bit engine keeps
// its low 8 bits, the UTF-16 engine its low 16 bits.
template <class T>
static T elementOf(int value);
template <>
char elementOf<char>(int value) {
    return static_cast<char>(value & 0xFF);
}
template <>
unsigned short elementOf<unsigned short>(int value) {
    return static_cast<unsigned short>(value & 0xFFFF);
}

// A string engine's output: a new data block, released unless taken.
template <class T>
class BlockSink {
public:
    BlockSink() : m_pData(g_pEmptyFlexStrData) { ++m_pData->nRefs; }
    ~BlockSink() { FlexStr_ReleaseData(m_pData); }
    BlockSink(const BlockSink &) = delete;
    BlockSink &operator=(const BlockSink &) = delete;

    // Hands the block over; the sink holds none afterwards.
    _FlexStrData *take() {
        _FlexStrData *p = m_pData;
        m_pData = NULL;
        return p;
    }

    int literal(const T *p, int n) { return FlexStr_AppendChars<T, T>(&m_pData, p, n); }

    // A 0 element cannot be part of a string: it places nothing.
    int character(int value, int nWidth) {
        T one[2] = {elementOf<T>(value), 0};
        return FlexStr_AppendCharsF<T, T>(&m_pData, nWidth, -1, one, 1);
    }

    int ascii(const char *p, int n) { return FlexStr_AppendChars<T, char>(&m_pData, p, n); }

    int text(UCS2PrintfText kind, const void *src, int nWidth, int nPrecision) {
        if (src == NULL) return 0;
        switch (kind) {
            case kPrintfTextUTF16:
                return FlexStr_AppendCharsF<T, unsigned short>(
                    &m_pData, nWidth, nPrecision, static_cast<const unsigned short *>(src), -1);
            case kPrintfTextUTF8: {
                const char *sz = static_cast<const char *>(src);
                int n = utf8Units(sz, nPrecision, NULL);
                if (n == 0) return 1;
                unsigned short *units = static_cast<unsigned short *>(
                    malloc((static_cast<size_t>(n) + 1) * sizeof(unsigned short)));
                if (units == NULL) return 0;
                utf8Units(sz, nPrecision, units);
                units[n] = 0;
                int rc = FlexStr_AppendCharsF<T, unsigned short>(&m_pData, nWidth, -1, units, n);
                free(units);
                return rc;
            }
            case kPrintfTextBytes:
            default:
                return FlexStr_AppendCharsF<T, char>(&m_pData, nWidth, nPrecision,
                                                     static_cast<const char *>(src), -1);
        }
    }

    int produced() const { return m_pData->nNumOfChars; }

private:
    _FlexStrData *m_pData;  // the text so far; the shared empty block until something is appended
};

// ---------------------------------------------------------------------------
// Numbers

// snprintf with the directive and its '*' values.
template <class V>
static int callSnprintf(char *buf, size_t nBytes, const char *directive, int nStars,
                        const int *stars, V value) {
    switch (nStars) {
        case 0:
            return snprintf(buf, nBytes, directive, value);
        case 1:
            return snprintf(buf, nBytes, directive, stars[0], value);
        default:
            return snprintf(buf, nBytes, directive, stars[0], stars[1], value);
    }
}

// Formats one value with snprintf (the caller holds the "C" locale) and
// hands the bytes to the sink. Returns 0 on a C-library error or when
// memory runs out.
template <class Sink, class V>
static int emitNumber(Sink &sink, const char *directive, int nStars, const int *stars, V value) {
    char local[kNumberBufferBytes];
    int n = callSnprintf(local, sizeof local, directive, nStars, stars, value);
    if (n < 0) return 0;
    if (n < kNumberBufferBytes) return sink.ascii(local, n);
    char *large = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
    if (large == NULL) return 0;
    int rc =
        callSnprintf(large, static_cast<size_t>(n) + 1, directive, nStars, stars, value) == n &&
        sink.ascii(large, n);
    free(large);
    return rc;
}

static void appendDecimal(char *directive, int *pnBytes, int value) {
    char digits[16];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) directive[(*pnBytes)++] = digits[--n];
}

// ---------------------------------------------------------------------------
// The parser and driver

static inline unsigned int formatUnit(char c) { return static_cast<unsigned char>(c); }
static inline unsigned int formatUnit(unsigned short u) { return u; }

// Reads a run of decimal digits at *pp (none: 0) into *pnValue. Returns 0
// when the value leaves the int range.
template <class F>
static int readDigits(const F **pp, int *pnValue) {
    long long value = 0;
    int bOverflow = 0;
    for (; formatUnit(**pp) >= '0' && formatUnit(**pp) <= '9'; ++*pp) {
        value = value * 10 + (formatUnit(**pp) - '0');
        if (value > INT_MAX) {
            bOverflow = 1;
            value = INT_MAX;
        }
    }
    *pnValue = static_cast<int>(value);
    return !bOverflow;
}

static int isIntegerConversion(unsigned int c) {
    return c == 'd' || c == 'i' || c == 'o' || c == 'u' || c == 'x' || c == 'X';
}

static int isFloatConversion(unsigned int c) {
    return c == 'e' || c == 'f' || c == 'g' || c == 'E' || c == 'G';
}

// Runs the format to its end or to the first failure. Returns 1 when the
// whole format was consumed, 0 when formatting stopped early (the sink then
// holds the text produced so far).
template <class F, class Sink>
static int formatRun(const F *format, va_list *pArgs, const UCS2PrintfRules &rules, Sink &sink) {
    CLocaleScope cLocale;
    const F *p = format;
    for (;;) {
        const F *pRun = p;
        while (*p != 0 && formatUnit(*p) != '%') ++p;
        if (p > pRun && !sink.literal(pRun, static_cast<int>(p - pRun))) return 0;
        if (*p == 0) return 1;
        ++p;

        // The directive handed to snprintf, rebuilt in canonical order:
        // '%', flags (each once), width, precision, size letter, conversion.
        char directive[48];
        int nDirective = 0;
        directive[nDirective++] = '%';
        int stars[2];
        int nStars = 0;
        int bStarWidth = 0;
        int nWidth = 0;
        for (;; ++p) {
            unsigned int c = formatUnit(*p);
            if (c == '*') {
                if (nStars == 2) return 0;
                nWidth = va_arg(*pArgs, int);
                ++nStars;
                bStarWidth = 1;
            } else if (c == '-' || c == '+' || c == ' ' || c == '0' || c == '#') {
                if (memchr(directive + 1, static_cast<int>(c),
                           static_cast<size_t>(nDirective - 1)) == NULL) {
                    directive[nDirective++] = static_cast<char>(c);
                }
            } else {
                break;
            }
        }
        int nStarValues = 0;
        if (bStarWidth) {
            directive[nDirective++] = '*';
            stars[nStarValues++] = nWidth;
        } else {
            if (!readDigits(&p, &nWidth)) return 0;
            if (nWidth > 0) appendDecimal(directive, &nDirective, nWidth);
        }

        int nPrecision = -1;  // none
        if (formatUnit(*p) == '.') {
            ++p;
            directive[nDirective++] = '.';
            if (formatUnit(*p) == '*') {
                if (nStars == 2) return 0;
                ++p;
                nPrecision = va_arg(*pArgs, int);
                ++nStars;
                directive[nDirective++] = '*';
                stars[nStarValues++] = nPrecision;
                if (nPrecision < 0) nPrecision = -1;  // as if none, as in C
            } else {
                if (!readDigits(&p, &nPrecision)) return 0;
                appendDecimal(directive, &nDirective, nPrecision);
            }
        }

        unsigned int size = formatUnit(*p);
        if (size == 'h' || size == 'l' || size == 'F' || size == 'L' || size == 'N') {
            ++p;
        } else {
            size = 0;
        }
        unsigned int conversion = formatUnit(*p);
        if (conversion == 0) return 0;
        ++p;

        // Strings and characters are always right-aligned: a negative '*'
        // width (left-justify in C) counts by its size.
        int nFieldWidth = nWidth >= 0 ? nWidth : (nWidth == INT_MIN ? INT_MAX : -nWidth);

        int rc;
        if (conversion == '%') {
            rc = sink.character('%', 0);
        } else if (conversion == 'c' || conversion == 'C') {
            rc = sink.character(va_arg(*pArgs, int), nFieldWidth);
        } else if (isIntegerConversion(conversion)) {
            // Only 'h' and 'l' mean something to snprintf here; the other
            // size letters would make it read another type.
            if (size == 'h' || size == 'l') directive[nDirective++] = static_cast<char>(size);
            directive[nDirective++] = static_cast<char>(conversion);
            directive[nDirective] = 0;
            if (size == 'l') {
                rc = emitNumber(sink, directive, nStarValues, stars, va_arg(*pArgs, long));
            } else {
                rc = emitNumber(sink, directive, nStarValues, stars, va_arg(*pArgs, int));
            }
        } else if (isFloatConversion(conversion) || conversion == 'p') {
            directive[nDirective++] = static_cast<char>(conversion);
            directive[nDirective] = 0;
            if (conversion == 'p') {
                rc = emitNumber(sink, directive, nStarValues, stars, va_arg(*pArgs, void *));
            } else {
                rc = emitNumber(sink, directive, nStarValues, stars, va_arg(*pArgs, double));
            }
        } else if (conversion == 'n') {
            int *pnProduced = va_arg(*pArgs, int *);
            rc = pnProduced != NULL;
            if (rc) *pnProduced = sink.produced();
        } else if (conversion == 's' || conversion == 'S') {
            UCS2PrintfText kind;
            if (size == 'l') {
                kind = rules.long_s;
            } else if (size == 'h') {
                kind = rules.short_s;
            } else {
                kind = conversion == 's' ? rules.plain_s : rules.plain_S;
            }
            rc = sink.text(kind, va_arg(*pArgs, const void *), nFieldWidth, nPrecision);
        } else if (conversion == '@' && rules.objectConversion) {
            rc = sink.text(kPrintfTextUTF8, va_arg(*pArgs, const char *), nFieldWidth, nPrecision);
        } else {
            rc = 0;  // unsupported conversion
        }
        if (!rc) return 0;
    }
}

// ---------------------------------------------------------------------------
// The UTF-16 engine and its entry points

int UCS2_DoVSprintFWith(unsigned short *dest, const unsigned short *format, va_list args,
                        const UCS2PrintfRules *rules) {
    UnitSink sink(dest);
    if (format != NULL) {
        va_list ap;
        va_copy(ap, args);
        formatRun(format, &ap, rules != NULL ? *rules : kUnitRules, sink);
        va_end(ap);
    }
    sink.finish();
    return sink.produced();
}

int UCS2_DoVSprintF(unsigned short *dest, const unsigned short *format, va_list args) {
    return UCS2_DoVSprintFWith(dest, format, args, &kUnitRules);
}

int UCS2_vsprintf(unsigned short *wszDest, const unsigned short *wszFormat, va_list args) {
    MC_ASSERT(NULL != wszDest);
    MC_ASSERT(NULL != wszFormat);
    return UCS2_DoVSprintF(wszDest, wszFormat, args);
}

int UCS2_sprintf(unsigned short *wszDest, const unsigned short *wszFormat, ...) {
    va_list args;
    va_start(args, wszFormat);
    int nUnits = UCS2_vsprintf(wszDest, wszFormat, args);
    va_end(args);
    return nUnits;
}

int UCS2_vasprintf(unsigned short **pwszDest, const unsigned short *wszFormat, va_list args) {
    MC_ASSERT(NULL != pwszDest);
    MC_ASSERT(NULL != wszFormat);
    if (pwszDest == NULL || wszFormat == NULL) return 0;

    va_list counting;
    va_copy(counting, args);
    int nUnits = UCS2_DoVSprintF(NULL, wszFormat, counting);
    va_end(counting);
    if (nUnits <= 0) return nUnits;

    unsigned short *wsz = static_cast<unsigned short *>(
        malloc((static_cast<size_t>(nUnits) + 1) * sizeof(unsigned short)));
    *pwszDest = wsz;
    if (wsz == NULL) return nUnits;
    va_list writing;
    va_copy(writing, args);
    UCS2_DoVSprintF(wsz, wszFormat, writing);
    va_end(writing);
    return nUnits;
}

int UCS2_asprintf(unsigned short **pwszDest, const unsigned short *wszFormat, ...) {
    va_list args;
    va_start(args, wszFormat);
    int nUnits = UCS2_vasprintf(pwszDest, wszFormat, args);
    va_end(args);
    return nUnits;
}

int UCS2_printf(const unsigned short *wszFormat, ...) {
    MC_ASSERT(NULL != wszFormat);
    if (wszFormat == NULL) return 0;

    va_list args;
    va_start(args, wszFormat);
    va_list counting;
    va_copy(counting, args);
    int nUnits = UCS2_DoVSprintF(NULL, wszFormat, counting);
    va_end(counting);

    unsigned short local[kPrintBufferUnits];
    unsigned short *wsz = local;
    if (nUnits >= kPrintLargeCount) {
        size_t nBufferUnits = static_cast<size_t>(nUnits) + kPrintExtraUnits;
        wsz = static_cast<unsigned short *>(malloc(nBufferUnits * sizeof(unsigned short)));
    }
    char localUTF8[3 * kPrintBufferUnits + 1];
    char *sz = NULL;
    if (wsz != NULL) {
        UCS2_DoVSprintF(wsz, wszFormat, args);
        int nBytes = UCS2_UCS22UTF8(wsz, NULL);
        sz = nBytes < static_cast<int>(sizeof localUTF8)
                 ? localUTF8
                 : static_cast<char *>(malloc(static_cast<size_t>(nBytes) + 1));
        if (sz != NULL) {
            UCS2_UCS22UTF8(wsz, sz);
            printf("%s", sz);
        }
    }
    va_end(args);

    int rc = sz != NULL ? nUnits : -1;
    if (sz != localUTF8) free(sz);
    if (wsz != local) free(wsz);
    return rc;
}

// ---------------------------------------------------------------------------
// The string engines

// Formats into a new block; null when formatting stopped early or memory ran
// out.
template <class T>
static _FlexStrData *formatToBlock(const T *format, va_list args, const UCS2PrintfRules &rules) {
    BlockSink<T> sink;
    va_list ap;
    va_copy(ap, args);
    int bDone = formatRun(format, &ap, rules, sink);
    va_end(ap);
    return bDone ? sink.take() : NULL;
}

template <>
int CFlexStr<char>::FormatV(const char *format, va_list args) {
    if (format == NULL) return 0;
    _FlexStrData *pNew = formatToBlock(format, args, kCharStringRules);
    if (pNew == NULL) return 0;
    FlexStr_ReleaseData(m_pData);
    m_pData = pNew;
    return 1;
}

template <>
int CFlexStr<unsigned short>::FormatV(const unsigned short *format, va_list args) {
    if (format == NULL) return 0;
    _FlexStrData *pNew = formatToBlock(format, args, kWideStringRules);
    if (pNew == NULL) return 0;
    FlexStr_ReleaseData(m_pData);
    m_pData = pNew;
    return 1;
}
