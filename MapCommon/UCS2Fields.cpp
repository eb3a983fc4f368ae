// Delimited fields: splitting a line into fields in place and joining fields
// into a line, for UTF-16 and 8-bit text. One template serves both widths;
// they differ only in their white-space test.
//
// Splitting works with a read position and a write position inside the
// line: collapsing doubled quotes and dropping enclosing quotes make the
// field shorter than the text it was read from, so its units are written
// back behind the read position and the field is terminated there. A field
// starts where its text starts, so the line is never moved as a whole, and
// text not yet read is never written.
#include "MapCommon/UCS2Fields.h"

#include "MapCommon/UCS2Map.h"

enum { kQuote = '"', kCR = '\r', kLF = '\n', kEquals = '=' };

// White space of each width: the character tables for UTF-16, the "C"
// locale's isspace for bytes (never locale-dependent).
static inline bool isWhite(unsigned short u) { return UCS2Map_IsWhiteSpace(u) != 0; }
static inline bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <class C>
static inline bool isValidDelimiter(C delimiter) {
    return delimiter != 0 && delimiter != kCR && delimiter != kLF && delimiter != kQuote;
}

// White space that may be skipped or trimmed around a field of an '=' line:
// a line break ends the line and is never skipped over.
template <class C>
static inline bool isSkippableWhite(C c) {
    return c != 0 && c != kCR && c != kLF && isWhite(c);
}

// Index of the quote that closes the quoted part opened at index iOpen, or
// -1 when there is none. Doubled quotes are skipped in pairs; the search
// never reads past the terminator.
template <class C>
static long findClosingQuote(const C *line, long iOpen) {
    long j = iOpen + 1;
    while (line[j] != 0) {
        if (line[j] == kQuote) {
            if (line[j + 1] != kQuote) return j;
            j += 2;
        } else {
            ++j;
        }
    }
    return -1;
}

template <class C>
static int splitLine(C *line, C delimiter, C **fields, int nCapacity, int *pnCount) {
    if (pnCount != nullptr) *pnCount = 0;
    if (line == nullptr || fields == nullptr || nCapacity <= 0 || !isValidDelimiter(delimiter)) {
        return 0;
    }
    const bool bTrim = (delimiter == kEquals);
    int nCount = 0;
    long r = 0;  // next unit to read
    for (;;) {
        if (bTrim) {
            while (isSkippableWhite(line[r])) ++r;
        }
        if (nCount >= nCapacity) {
            if (pnCount != nullptr) *pnCount = nCapacity;
            return 0;
        }
        const long iStart = r;
        long w = r;       // next unit to write; never beyond r
        long wFloor = r;  // trimming stops here: quoted text keeps its white space
        C end;
        for (;;) {
            C c = line[r];
            if (c == 0 || c == kCR || c == kLF || c == delimiter) {
                end = c;
                break;
            }
            if (c == kQuote) {
                long iClose = findClosingQuote(line, r);
                if (iClose >= 0) {
                    // The enclosing quotes go only when they enclose the whole
                    // field: opened at its start, closed at its end.
                    bool bStrip = (r == iStart);
                    if (bStrip) {
                        long k = iClose + 1;
                        if (bTrim) {
                            while (isSkippableWhite(line[k])) ++k;
                        }
                        C after = line[k];
                        bStrip = (after == 0 || after == kCR || after == kLF || after == delimiter);
                    }
                    if (!bStrip) line[w++] = kQuote;
                    ++r;
                    while (r < iClose) {
                        // Between the quotes every quote is the first of a pair.
                        C u = line[r];
                        line[w++] = u;
                        r += (u == kQuote) ? 2 : 1;
                    }
                    if (!bStrip) line[w++] = kQuote;
                    r = iClose + 1;
                    wFloor = w;
                    continue;
                }
                // Without a closing quote it is an ordinary character.
            }
            line[w++] = c;
            ++r;
        }
        if (bTrim) {
            while (w > wFloor && isSkippableWhite(line[w - 1])) --w;
        }
        line[w] = 0;
        fields[nCount++] = line + iStart;
        if (end != delimiter) break;
        ++r;
    }
    if (pnCount != nullptr) *pnCount = nCount;
    return 1;
}

// 1 when the field must be written between double quotes.
template <class C>
static bool needsQuotes(const C *field, C delimiter) {
    if (field[0] == 0) return false;
    const C *p = field;
    for (; *p != 0; ++p) {
        if (*p == kQuote || *p == delimiter || *p == kCR || *p == kLF) return true;
    }
    return isWhite(field[0]) || isWhite(p[-1]);
}

template <class C>
static int assembleLine(const C *const *fields, int nFields, C delimiter, C *dest, int nCapacity,
                        int *pnLength) {
    if (pnLength != nullptr) *pnLength = 0;
    if (dest != nullptr && nCapacity >= 1) dest[0] = 0;
    if (fields == nullptr || dest == nullptr || nCapacity <= 0 || !isValidDelimiter(delimiter)) {
        return 0;
    }
    // Every unit written must leave room for the terminator.
    const long nLast = (long)nCapacity - 1;
    long w = 0;
    bool bFirst = true;
    for (int i = 0; i < nFields; ++i) {
        const C *field = fields[i];
        if (field == nullptr) continue;
        if (!bFirst) {
            if (w >= nLast) goto tooLong;
            dest[w++] = delimiter;
        }
        bFirst = false;
        const bool bQuoted = needsQuotes(field, delimiter);
        if (bQuoted) {
            if (w >= nLast) goto tooLong;
            dest[w++] = kQuote;
        }
        for (const C *p = field; *p != 0; ++p) {
            if (*p == kQuote) {
                if (w >= nLast) goto tooLong;
                dest[w++] = kQuote;
            }
            if (w >= nLast) goto tooLong;
            dest[w++] = *p;
        }
        if (bQuoted) {
            if (w >= nLast) goto tooLong;
            dest[w++] = kQuote;
        }
    }
    dest[w] = 0;
    if (pnLength != nullptr) *pnLength = (int)w;
    return 1;

tooLong:
    // An incomplete line must not pass for a complete one.
    dest[0] = 0;
    return 0;
}

int UCS2_SplitLine(unsigned short *wszLine, unsigned short uDelimiter, unsigned short **ppFields,
                   int nCapacity, int *pnCount) {
    return splitLine(wszLine, uDelimiter, ppFields, nCapacity, pnCount);
}

int UCS2_SplitLineA(char *szLine, char cDelimiter, char **ppFields, int nCapacity, int *pnCount) {
    return splitLine(szLine, cDelimiter, ppFields, nCapacity, pnCount);
}

int UCS2_AssembleLine(const unsigned short *const *ppFields, int nFields, unsigned short uDelimiter,
                      unsigned short *wszDest, int nCapacity, int *pnUnits) {
    return assembleLine(ppFields, nFields, uDelimiter, wszDest, nCapacity, pnUnits);
}

int UCS2_AssembleLineA(const char *const *ppFields, int nFields, char cDelimiter, char *szDest,
                       int nCapacity, int *pnBytes) {
    return assembleLine(ppFields, nFields, cDelimiter, szDest, nCapacity, pnBytes);
}
