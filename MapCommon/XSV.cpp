// Delimited-text lines: the maker and the parser of both widths.
//
// Room. A quoted field of n units takes at most 2n + 2 units (every unit a
// double quote, doubled, plus the enclosing pair); with the delimiter in
// front and the terminator behind, an add needs 2n + 4 units of free room
// (n + 2 verbatim). The maker grows its buffer before writing whenever the
// free room is short of that, so the assembling function never runs out of
// room; if it fails all the same, the old terminator is put back and the
// line is as it was.
#include "MapCommon/XSV.h"

#include <strings.h>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MapCommon/FlexStr.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Fields.h"
#include "MapCommon/UCS2Int.h"

// Growth beyond need: units of the maker, units and fields of the parser.
enum { kMakerSlackUnits = 1025, kParserSlackUnits = 257, kParserSlackFields = 33 };

// Longest text the UTF-16 parser converts to a number, in units.
enum { kNumberMaxUnits = 31, kLongNumberMaxUnits = 63 };

// ---------------------------------------------------------------------------
// Helpers shared by both widths

template <class C>
static size_t lengthOf(const C *p) {
    size_t n = 0;
    while (p[n] != 0) ++n;
    return n;
}

// A new malloc'd copy of text in the other width (UTF-16 to UTF-8 or UTF-8
// to UTF-16, surrogates paired); null when memory runs out. The caller
// frees it.
static char *newConverted(const unsigned short *wsz) {
    int nBytes = UCS2_UTF16ToUTF8(wsz, nullptr);
    if (nBytes < 0) return nullptr;
    char *sz = static_cast<char *>(malloc((size_t)nBytes + 1));
    if (sz != nullptr) UCS2_UTF16ToUTF8(wsz, sz);
    return sz;
}
static unsigned short *newConverted(const char *sz) {
    int nUnits = UCS2_UTF8ToUTF16(sz, nullptr);
    if (nUnits < 0) return nullptr;
    unsigned short *wsz =
        static_cast<unsigned short *>(malloc(((size_t)nUnits + 1) * sizeof(unsigned short)));
    if (wsz != nullptr) UCS2_UTF8ToUTF16(sz, wsz);
    return wsz;
}

// A new malloc'd copy of a terminated string of width C; null when memory
// runs out.
template <class C>
static C *newCopy(const C *p, size_t n) {
    C *copy = static_cast<C *>(malloc((n + 1) * sizeof(C)));
    if (copy != nullptr) memcpy(copy, p, (n + 1) * sizeof(C));
    return copy;
}

// UTF-16 text narrowed to 8 bits for the C library's number and scanning
// functions: ASCII units stay, every other unit becomes '?', which no
// conversion accepts as part of a number.
static void narrowToAscii(const unsigned short *wsz, size_t nUnits, char *sz) {
    for (size_t i = 0; i < nUnits; ++i) sz[i] = wsz[i] < 0x80 ? (char)wsz[i] : '?';
    sz[nUnits] = 0;
}

// ---------------------------------------------------------------------------
// XSVMaker

template <class T>
XSVMaker<T>::XSVMaker() : XSVMaker((T)',') {}

template <class T>
XSVMaker<T>::XSVMaker(T delimiter)
    : m_delimiter(delimiter), m_text(nullptr), m_capacity(0), m_length(0), m_nFields(0) {}

template <class T>
XSVMaker<T>::XSVMaker(const XSVMaker &other) : XSVMaker(other.m_delimiter) {
    *this = other;
}

template <class T>
XSVMaker<T> &XSVMaker<T>::operator=(const XSVMaker &other) {
    if (this == &other) return *this;
    clear(true);
    m_delimiter = other.m_delimiter;
    if (other.m_text == nullptr) return *this;
    T *copy = static_cast<T *>(malloc((size_t)other.m_capacity * sizeof(T)));
    if (copy == nullptr) return *this;
    memcpy(copy, other.m_text, ((size_t)other.m_length + 1) * sizeof(T));
    m_text = copy;
    m_capacity = other.m_capacity;
    m_length = other.m_length;
    m_nFields = other.m_nFields;
    return *this;
}

template <class T>
XSVMaker<T>::~XSVMaker() {
    free(m_text);
}

template <class T>
void XSVMaker<T>::clear(bool release) {
    if (release) {
        free(m_text);
        m_text = nullptr;
        m_capacity = 0;
    } else if (m_text != nullptr) {
        m_text[0] = 0;
    }
    m_length = 0;
    m_nFields = 0;
}

template <class T>
bool XSVMaker<T>::appendField(const T *text, bool verbatim) {
    if (text == nullptr) return false;
    // Text inside the line would move or be overwritten while growing.
    uintptr_t address = reinterpret_cast<uintptr_t>(text);
    uintptr_t first = reinterpret_cast<uintptr_t>(m_text);
    if (m_text != nullptr && address >= first && address < first + (size_t)m_capacity * sizeof(T)) {
        T *copy = newCopy(text, lengthOf(text));
        if (copy == nullptr) return false;
        bool bAdded = appendField(copy, verbatim);
        free(copy);
        return bAdded;
    }
    const size_t nUnits = lengthOf(text);
    if (nUnits > (size_t)(INT_MAX / 2)) return false;
    // Delimiter, field (worst case: every unit a doubled quote, plus the
    // enclosing pair), terminator.
    const int64_t nField = verbatim ? (int64_t)nUnits : 2 * (int64_t)nUnits + 2;
    const int64_t nNeed = (m_nFields > 0 ? 1 : 0) + nField + 1;
    if (nNeed > (int64_t)m_capacity - m_length) {
        int64_t nNewCapacity = (int64_t)m_capacity + nNeed + kMakerSlackUnits;
        if (nNewCapacity > INT_MAX) return false;
        T *grown = static_cast<T *>(realloc(m_text, (size_t)nNewCapacity * sizeof(T)));
        if (grown == nullptr) return false;
        if (m_text == nullptr) grown[0] = 0;
        m_text = grown;
        m_capacity = (int)nNewCapacity;
    }
    T *p = m_text + m_length;
    int nWritten = 0;
    if (m_nFields > 0) p[nWritten++] = m_delimiter;
    if (verbatim) {
        memcpy(p + nWritten, text, (nUnits + 1) * sizeof(T));
        nWritten += (int)nUnits;
    } else {
        const T *fields[1] = {text};
        int nField = 0;
        int rc;
        if constexpr (std::is_same<T, char>::value) {
            rc = UCS2_AssembleLineA(fields, 1, m_delimiter, p + nWritten,
                                    m_capacity - m_length - nWritten, &nField);
        } else {
            rc = UCS2_AssembleLine(fields, 1, m_delimiter, p + nWritten,
                                   m_capacity - m_length - nWritten, &nField);
        }
        if (rc == 0) {
            m_text[m_length] = 0;
            return false;
        }
        nWritten += nField;
    }
    m_length += nWritten;
    m_text[m_length] = 0;
    ++m_nFields;
    return true;
}

template <class T>
bool XSVMaker<T>::add(const T *text, bool verbatim) {
    return appendField(text, verbatim);
}

template <class T>
bool XSVMaker<T>::add(const OtherT *text, bool) {
    if (text == nullptr) return false;
    T *converted = newConverted(text);
    if (converted == nullptr) return false;
    bool bAdded = appendField(converted, false);
    free(converted);
    return bAdded;
}

template <class T>
bool XSVMaker<T>::addAscii(const char *sz) {
    if constexpr (std::is_same<T, char>::value) {
        return appendField(sz, false);
    } else {
        return add(sz, false);
    }
}

template <class T>
bool XSVMaker<T>::add(int value) {
    CFlexStr<char> s;
    return s.Format("%d", value) && addAscii(s);
}

template <class T>
bool XSVMaker<T>::add(unsigned int value) {
    CFlexStr<char> s;
    return s.Format("%u", value) && addAscii(s);
}

template <class T>
bool XSVMaker<T>::add(unsigned short value) {
    return add((unsigned int)value);
}

template <class T>
bool XSVMaker<T>::add(unsigned char value) {
    return add((unsigned int)value);
}

template <class T>
bool XSVMaker<T>::add(float value) {
    return add((double)value);
}

template <class T>
bool XSVMaker<T>::add(double value) {
    CFlexStr<char> s;
    return s.Format("%f", value) && addAscii(s);
}

template <class T>
bool XSVMaker<T>::add(bool value) {
    return addAscii(value ? "true" : "false");
}

template <class T>
bool XSVMaker<T>::addFormat(const char *format, ...) {
    if (format == nullptr) return false;
    CFlexStr<char> s;
    va_list args;
    va_start(args, format);
    int rc = s.FormatV(format, args);
    va_end(args);
    return rc != 0 && add(static_cast<const char *>(s), false);
}

template <class T>
bool XSVMaker<T>::addFormat(const unsigned short *format, ...) {
    if (format == nullptr) return false;
    CFlexStr<unsigned short> s;
    va_list args;
    va_start(args, format);
    int rc = s.FormatV(format, args);
    va_end(args);
    return rc != 0 && add(static_cast<const unsigned short *>(s), false);
}

template <class T>
bool XSVMaker<T>::addXSV(const XSVMaker &other) {
    // appendField copies a text that lies inside this maker's own line.
    return other.m_text != nullptr && appendField(other.m_text, false);
}

// ---------------------------------------------------------------------------
// Number conversions of 8-bit text ("C" locale)

// A signed 32-bit value; ok when something was converted and it fits.
static int textToInt(const char *sz, bool *ok) {
    CLocaleScope cLocale;
    char *pEnd = nullptr;
    errno = 0;
    long long value = strtoll(sz, &pEnd, 10);
    bool bOk = (pEnd != sz && errno != ERANGE);
    if (value > INT_MAX) {
        value = INT_MAX;
        bOk = false;
    } else if (value < INT_MIN) {
        value = INT_MIN;
        bOk = false;
    }
    if (ok != nullptr) *ok = bOk;
    return (int)value;
}

// An unsigned 32-bit value as a 32-bit strtoul gives it: a leading '-'
// negates modulo 2^32, a magnitude beyond 32 bits is a range error with the
// value 0xFFFFFFFF.
static unsigned int textToUInt32(const char *sz, bool *ok) {
    CLocaleScope cLocale;
    const char *p = sz;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const bool bNegative = (*p == '-');
    char *pEnd = nullptr;
    errno = 0;
    unsigned long long value = strtoull(sz, &pEnd, 10);
    if (pEnd == sz) {
        if (ok != nullptr) *ok = false;
        return 0;
    }
    unsigned long long magnitude = bNegative ? 0ULL - value : value;
    if (errno == ERANGE || magnitude > 0xFFFFFFFFULL) {
        if (ok != nullptr) *ok = false;
        return 0xFFFFFFFFu;
    }
    if (ok != nullptr) *ok = true;
    return bNegative ? 0u - (unsigned int)magnitude : (unsigned int)magnitude;
}

static double textToDouble(const char *sz, bool *ok) {
    CLocaleScope cLocale;
    char *pEnd = nullptr;
    errno = 0;
    double value = strtod(sz, &pEnd);
    if (ok != nullptr) *ok = (pEnd != sz && errno != ERANGE);
    return value;
}

static float textToFloat(const char *sz, bool *ok) {
    CLocaleScope cLocale;
    char *pEnd = nullptr;
    errno = 0;
    float value = strtof(sz, &pEnd);
    if (ok != nullptr) *ok = (pEnd != sz && errno != ERANGE);
    return value;
}

static bool textToBool(const char *sz, bool *ok) {
    while (*sz == ' ' || (*sz >= '\t' && *sz <= '\r')) ++sz;
    if (strlen(sz) < 4) return textToInt(sz, ok) != 0;
    if (ok != nullptr) *ok = true;
    return strncasecmp(sz, "true", 4) == 0;
}

// The 8-bit text of a field for the number conversions: the field itself,
// or the UTF-16 field of 1 to nMaxUnits units narrowed into buffer (room for
// nMaxUnits + 1 bytes). Null when the UTF-16 field's length is outside that.
static const char *numberText(const char *field, int, char *) { return field; }
static const char *numberText(const unsigned short *field, int nMaxUnits, char *buffer) {
    size_t nUnits = lengthOf(field);
    if (nUnits < 1 || nUnits > (size_t)nMaxUnits) return nullptr;
    narrowToAscii(field, nUnits, buffer);
    return buffer;
}

// ---------------------------------------------------------------------------
// XSVParser

template <class T>
XSVParser<T>::XSVParser() : XSVParser((T)',') {}

template <class T>
XSVParser<T>::XSVParser(T delimiter)
    : m_delimiter(delimiter),
      m_fields(nullptr),
      m_fieldCapacity(0),
      m_fieldCount(0),
      m_work(nullptr),
      m_workCapacity(0) {}

template <class T>
XSVParser<T>::XSVParser(const XSVParser &other) : XSVParser(other.m_delimiter) {
    *this = other;
}

template <class T>
XSVParser<T> &XSVParser<T>::operator=(const XSVParser &other) {
    if (this == &other) return *this;
    m_delimiter = other.m_delimiter;
    m_fieldCount = 0;
    if (other.m_fieldCount == 0) return *this;
    T **fields = static_cast<T **>(malloc((size_t)other.m_fieldCapacity * sizeof(T *)));
    T *work = static_cast<T *>(malloc((size_t)other.m_workCapacity * sizeof(T)));
    if (fields == nullptr || work == nullptr) {
        free(fields);
        free(work);
        return *this;
    }
    memcpy(work, other.m_work, (size_t)other.m_workCapacity * sizeof(T));
    for (int i = 0; i < other.m_fieldCount; ++i) {
        fields[i] = work + (other.m_fields[i] - other.m_work);
    }
    free(m_fields);
    free(m_work);
    m_fields = fields;
    m_fieldCapacity = other.m_fieldCapacity;
    m_work = work;
    m_workCapacity = other.m_workCapacity;
    m_fieldCount = other.m_fieldCount;
    return *this;
}

template <class T>
XSVParser<T>::~XSVParser() {
    free(m_fields);
    free(m_work);
}

template <class T>
int XSVParser<T>::parse(const T *line) {
    m_fieldCount = 0;
    if (line == nullptr) return 0;
    size_t nDelimiters = 0, nUnits = 0;
    for (; line[nUnits] != 0; ++nUnits) {
        if (line[nUnits] == m_delimiter) ++nDelimiters;
    }
    if (nUnits > (size_t)(INT_MAX - kParserSlackUnits)) return 0;
    if (nDelimiters >= (size_t)m_fieldCapacity) {
        size_t nFields = nDelimiters + kParserSlackFields;
        T **fields = static_cast<T **>(malloc(nFields * sizeof(T *)));
        if (fields == nullptr) return 0;
        free(m_fields);
        m_fields = fields;
        m_fieldCapacity = (int)nFields;
    }
    if (nUnits >= (size_t)m_workCapacity) {
        size_t nWork = nUnits + kParserSlackUnits;
        T *work = static_cast<T *>(malloc(nWork * sizeof(T)));
        if (work == nullptr) return 0;
        free(m_work);
        m_work = work;
        m_workCapacity = (int)nWork;
    }
    memcpy(m_work, line, (nUnits + 1) * sizeof(T));
    int nCount = 0;
    if constexpr (std::is_same<T, char>::value) {
        UCS2_SplitLineA(m_work, m_delimiter, m_fields, m_fieldCapacity, &nCount);
    } else {
        UCS2_SplitLine(m_work, m_delimiter, m_fields, m_fieldCapacity, &nCount);
    }
    m_fieldCount = nCount;
    return nCount;
}

template <class T>
int XSVParser<T>::parse(const OtherT *line) {
    m_fieldCount = 0;
    if (line == nullptr) return 0;
    T *converted = newConverted(line);
    if (converted == nullptr) return 0;
    int nCount = parse(static_cast<const T *>(converted));
    free(converted);
    return nCount;
}

template <class T>
const T *XSVParser<T>::strAt(int index) const {
    if (index < 0 || index >= m_fieldCount) return nullptr;
    return m_fields[index];
}

template <class T>
int XSVParser<T>::vscanfAt(int index, const char *format, va_list args) const {
    const T *field = strAt(index);
    if (field == nullptr || format == nullptr) return 0;
    CLocaleScope cLocale;
    if constexpr (std::is_same<T, char>::value) {
        return vsscanf(field, format, args);
    } else {
        char *sz = newConverted(field);
        if (sz == nullptr) return 0;
        int rc = vsscanf(sz, format, args);
        free(sz);
        return rc;
    }
}

template <class T>
int XSVParser<T>::scanfAt(int index, const char *format, ...) const {
    va_list args;
    va_start(args, format);
    int rc = vscanfAt(index, format, args);
    va_end(args);
    return rc;
}

template <class T>
int XSVParser<T>::scanfAt(int index, const unsigned short *format, ...) const {
    if (format == nullptr || strAt(index) == nullptr) return 0;
    size_t nUnits = lengthOf(format);
    char *sz = static_cast<char *>(malloc(nUnits + 1));
    if (sz == nullptr) return 0;
    narrowToAscii(format, nUnits, sz);
    va_list args;
    va_start(args, format);
    int rc = vscanfAt(index, sz, args);
    va_end(args);
    free(sz);
    return rc;
}

template <class T>
const char *XSVParser<T>::numberTextAt(int index, int nMaxUnits, char *buffer) const {
    const T *field = strAt(index);
    return field == nullptr ? nullptr : numberText(field, nMaxUnits, buffer);
}

template <class T>
int XSVParser<T>::intAt(int index, bool *ok) const {
    char buffer[kNumberMaxUnits + 1];
    const char *sz = numberTextAt(index, kNumberMaxUnits, buffer);
    if (sz != nullptr) return textToInt(sz, ok);
    if (ok != nullptr) *ok = false;
    return 0;
}

template <class T>
unsigned int XSVParser<T>::ulongAt(int index, bool *ok) const {
    char buffer[kLongNumberMaxUnits + 1];
    const char *sz = numberTextAt(index, kLongNumberMaxUnits, buffer);
    if (sz != nullptr) return textToUInt32(sz, ok);
    if (ok != nullptr) *ok = false;
    return 0;
}

template <class T>
unsigned short XSVParser<T>::ushortAt(int index, bool *ok) const {
    char buffer[kNumberMaxUnits + 1];
    const char *sz = numberTextAt(index, kNumberMaxUnits, buffer);
    if (sz != nullptr) return (unsigned short)textToUInt32(sz, ok);
    if (ok != nullptr) *ok = false;
    return 0;
}

template <class T>
unsigned char XSVParser<T>::byteAt(int index, bool *ok) const {
    char buffer[kNumberMaxUnits + 1];
    const char *sz = numberTextAt(index, kNumberMaxUnits, buffer);
    if (sz != nullptr) return (unsigned char)textToUInt32(sz, ok);
    if (ok != nullptr) *ok = false;
    return 0;
}

template <class T>
float XSVParser<T>::floatAt(int index, bool *ok) const {
    char buffer[kNumberMaxUnits + 1];
    const char *sz = numberTextAt(index, kNumberMaxUnits, buffer);
    if (sz != nullptr) return textToFloat(sz, ok);
    if (ok != nullptr) *ok = false;
    return 0.0f;
}

template <class T>
double XSVParser<T>::doubleAt(int index, bool *ok) const {
    char buffer[kLongNumberMaxUnits + 1];
    const char *sz = numberTextAt(index, kLongNumberMaxUnits, buffer);
    if (sz != nullptr) return textToDouble(sz, ok);
    if (ok != nullptr) *ok = false;
    return 0.0;
}

template <class T>
bool XSVParser<T>::boolAt(int index, bool *ok) const {
    if (strAt(index) == nullptr) {
        if (ok != nullptr) *ok = false;
        return false;
    }
    char buffer[kNumberMaxUnits + 1];
    const char *sz = numberTextAt(index, kNumberMaxUnits, buffer);
    if (sz != nullptr) return textToBool(sz, ok);
    // A UTF-16 field of no number length is no boolean word either, and
    // that is a valid answer.
    if (ok != nullptr) *ok = true;
    return false;
}

template class XSVMaker<char>;
template class XSVMaker<unsigned short>;
template class XSVParser<char>;
template class XSVParser<unsigned short>;
