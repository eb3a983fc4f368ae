// Reference-counted strings: block management, the CFlexStr<T> members for
// both widths and the UTF-8 helpers. The formatting members live with the
// other printf engines in UCS2Printf.cpp. See FlexStr.h for the design.
#include "MapCommon/FlexStr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Int.h"
#include "MapCommon/UCS2Map.h"

// Largest capacity a block may have, in elements (terminator included); it
// keeps every length and capacity computation inside int. Larger requests
// fail as an exhausted memory does.
static const int kMaxCharSpaces = 0x7FFFFF00;

// The shared empty block: header, then zeroed elements for either width.
static struct {
    _FlexStrData header;
    unsigned short zeros[2];
} s_emptyBlock = {{-1, 0, 1}, {0, 0}};

_FlexStrData *const g_pEmptyFlexStrData = &s_emptyBlock.header;

// ---------------------------------------------------------------------------
// Width helpers

// The value handed to the character classes and case tables: bytes are
// sign-extended, so 0x80-0xFF become U+FF80-U+FFFF.
static inline unsigned short classUnit(char c) {
    return static_cast<unsigned short>(static_cast<short>(static_cast<signed char>(c)));
}
static inline unsigned short classUnit(unsigned short u) { return u; }

// An element of width T made from a unit of the tables or of UTF-16 text:
// bytes keep the low byte.
template <class T>
static inline T fromUnit(unsigned short u);
template <>
inline char fromUnit<char>(unsigned short u) {
    return static_cast<char>(u & 0xFF);
}
template <>
inline unsigned short fromUnit<unsigned short>(unsigned short u) {
    return u;
}

// An element of width T made from an element of width S: widening reads
// bytes as ISO-8859-1, narrowing keeps the low byte.
template <class T, class S>
static inline T convertElement(S s);
template <>
inline char convertElement<char, char>(char s) {
    return s;
}
template <>
inline char convertElement<char, unsigned char>(unsigned char s) {
    return static_cast<char>(s);
}
template <>
inline char convertElement<char, unsigned short>(unsigned short s) {
    return static_cast<char>(s & 0xFF);
}
template <>
inline unsigned short convertElement<unsigned short, char>(char s) {
    return static_cast<unsigned char>(s);
}
template <>
inline unsigned short convertElement<unsigned short, unsigned char>(unsigned char s) {
    return s;
}
template <>
inline unsigned short convertElement<unsigned short, unsigned short>(unsigned short s) {
    return s;
}

// Elements before the terminator.
template <class S>
static int lengthOf(const S *s) {
    const S *p = s;
    while (*p != 0) ++p;
    return static_cast<int>(p - s);
}

// 1 when x occurs in the terminated set (never for x == 0 or a null set).
template <class T>
static int inSet(T x, const T *set) {
    if (set == NULL || x == 0) return 0;
    for (const T *p = set; *p != 0; ++p) {
        if (*p == x) return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Blocks

static int steppedCapacity(int nChars) { return (nChars / 32) * 32 + 32; }

// 1 when p lies in the element area of pData (capacity included).
template <class T>
static int overlaps(_FlexStrData *pData, const void *p) {
    if (p == NULL) return 0;
    uintptr_t first = reinterpret_cast<uintptr_t>(FlexStr_Elements<T>(pData));
    uintptr_t end = first + static_cast<uintptr_t>(pData->nAllocCharSpaces) * sizeof(T);
    uintptr_t q = reinterpret_cast<uintptr_t>(p);
    return q >= first && q < end;
}

// A new private block of nCapacity elements holding the empty string; null
// when memory runs out or the capacity is out of range.
template <class T>
static _FlexStrData *allocBlock(int nCapacity) {
    if (nCapacity < 1 || nCapacity > kMaxCharSpaces) return NULL;
    size_t nBytes = sizeof(_FlexStrData) + static_cast<size_t>(nCapacity) * sizeof(T);
    _FlexStrData *p = static_cast<_FlexStrData *>(malloc(nBytes));
    if (p == NULL) return NULL;
    p->nRefs = 0;
    p->nNumOfChars = 0;
    p->nAllocCharSpaces = nCapacity;
    FlexStr_Elements<T>(p)[0] = 0;
    return p;
}

// Attaches a new owner to the empty block and returns it.
static _FlexStrData *attachEmpty() {
    ++g_pEmptyFlexStrData->nRefs;
    return g_pEmptyFlexStrData;
}

static int isShared(const _FlexStrData *p) { return p != g_pEmptyFlexStrData && p->nRefs > 0; }

void FlexStr_ReleaseData(_FlexStrData *pData) {
    if (pData == NULL) return;
    if (pData == g_pEmptyFlexStrData) {
        // n users: count n - 1; the last one leaves it at -1.
        --pData->nRefs;
        if (pData->nRefs < -1) pData->nRefs = -1;
        return;
    }
    if (pData->nRefs > 0) {
        --pData->nRefs;
    } else {
        free(pData);
    }
}

template <class T>
int FlexStr_ReallocBuffer(_FlexStrData **ppData, int nChars, int bStepped, int bForceNew) {
    if (ppData == NULL || *ppData == NULL) return 0;
    _FlexStrData *pOld = *ppData;
    if (nChars <= 0) {
        FlexStr_ReleaseData(pOld);
        *ppData = attachEmpty();
        return 1;
    }
    if (nChars > kMaxCharSpaces - 32) return 0;
    int nCapacity = bStepped ? steppedCapacity(nChars) : nChars;

    // A shared block is never resized in place: its other owners hold it.
    if (bForceNew || pOld == g_pEmptyFlexStrData || isShared(pOld)) {
        _FlexStrData *pNew = allocBlock<T>(nCapacity);
        if (pNew == NULL) return 0;
        int nKeep = pOld->nNumOfChars < nCapacity - 1 ? pOld->nNumOfChars : nCapacity - 1;
        memcpy(FlexStr_Elements<T>(pNew), FlexStr_Elements<T>(pOld),
               static_cast<size_t>(nKeep) * sizeof(T));
        pNew->nNumOfChars = nKeep;
        FlexStr_Elements<T>(pNew)[nKeep] = 0;
        *ppData = pNew;
        FlexStr_ReleaseData(pOld);
        return 1;
    }

    size_t nBytes = sizeof(_FlexStrData) + static_cast<size_t>(nCapacity) * sizeof(T);
    _FlexStrData *pNew = static_cast<_FlexStrData *>(realloc(pOld, nBytes));
    if (pNew == NULL) return 0;
    pNew->nAllocCharSpaces = nCapacity;
    if (pNew->nNumOfChars > nCapacity - 1) pNew->nNumOfChars = nCapacity - 1;
    FlexStr_Elements<T>(pNew)[pNew->nNumOfChars] = 0;
    *ppData = pNew;
    return 1;
}

// Makes *ppData a private, non-empty block with room for nMore more elements
// and the terminator, growing to the stepped capacity. Returns 1, or 0 with
// the block unchanged.
template <class T>
static int reserveMore(_FlexStrData **ppData, int nMore) {
    _FlexStrData *p = *ppData;
    if (nMore > kMaxCharSpaces - 32 - p->nNumOfChars) return 0;
    int nNeeded = p->nNumOfChars + nMore + 1;
    if (p != g_pEmptyFlexStrData && !isShared(p) && p->nAllocCharSpaces >= nNeeded) return 1;
    return FlexStr_ReallocBuffer<T>(ppData, nNeeded, 1, 0);
}

// A malloc'd copy of the nCount elements at src, so that they survive a move
// of the block they lie in; null when memory runs out.
template <class S>
static S *copyAside(const S *src, int nCount) {
    S *p = static_cast<S *>(malloc((static_cast<size_t>(nCount) + 1) * sizeof(S)));
    if (p == NULL) return NULL;
    memcpy(p, src, static_cast<size_t>(nCount) * sizeof(S));
    p[nCount] = 0;
    return p;
}

// Appends exactly nCount elements of src (no 0 among them) to a block
// reserved by reserveMore.
template <class T, class S>
static void appendElements(_FlexStrData *p, const S *src, int nCount) {
    T *dest = FlexStr_Elements<T>(p) + p->nNumOfChars;
    for (int i = 0; i < nCount; ++i) dest[i] = convertElement<T, S>(src[i]);
    p->nNumOfChars += nCount;
    dest[nCount] = 0;
}

template <class T>
static void appendSpaces(_FlexStrData *p, int nCount) {
    T *dest = FlexStr_Elements<T>(p) + p->nNumOfChars;
    for (int i = 0; i < nCount; ++i) dest[i] = static_cast<T>(' ');
    p->nNumOfChars += nCount;
    dest[nCount] = 0;
}

// Number of leading elements of src up to nCount (all when negative),
// stopping at a 0.
template <class S>
static int boundedLength(const S *src, int nCount) {
    int n = 0;
    while ((nCount < 0 || n < nCount) && src[n] != 0) {
        if (n == kMaxCharSpaces) break;
        ++n;
    }
    return n;
}

template <class T, class S>
int FlexStr_AppendChars(_FlexStrData **ppData, const S *src, int nCount) {
    if (ppData == NULL || *ppData == NULL || src == NULL) return 0;
    int n = boundedLength(src, nCount);
    if (n == 0) return 1;

    // A source inside the block could move with it, or be overwritten while
    // it is widened in place.
    S *pAside = NULL;
    if (overlaps<T>(*ppData, src)) {
        pAside = copyAside(src, n);
        if (pAside == NULL) return 0;
        src = pAside;
    }
    int rc = reserveMore<T>(ppData, n);
    if (rc) appendElements<T, S>(*ppData, src, n);
    free(pAside);
    return rc;
}

template <class T, class S>
int FlexStr_AppendCharsF(_FlexStrData **ppData, int nWidth, int nPrecision, const S *src,
                         int nCount) {
    if (ppData == NULL || *ppData == NULL || src == NULL) return 0;
    int nLength = boundedLength(src, nCount);
    int n = (nPrecision >= 0 && nPrecision < nLength) ? nPrecision : nLength;
    if (n == 0) return 1;
    int nPad = nWidth > n ? nWidth - n : 0;
    if (nPad > kMaxCharSpaces - n) return 0;

    S *pAside = NULL;
    if (overlaps<T>(*ppData, src)) {
        pAside = copyAside(src, n);
        if (pAside == NULL) return 0;
        src = pAside;
    }
    int rc = reserveMore<T>(ppData, nPad + n);
    if (rc) {
        appendSpaces<T>(*ppData, nPad);
        appendElements<T, S>(*ppData, src, n);
    }
    free(pAside);
    return rc;
}

int FlexStr_LenW(const unsigned short *wsz) { return wsz == NULL ? 0 : lengthOf(wsz); }

int FlexStr_XStr2UTF8Str(const unsigned short *wszStr, char *szOut) {
    if (wszStr == NULL) return 0;
    int nBytes = 0;
    for (const unsigned short *p = wszStr; *p != 0; ++p) {
        nBytes += UCS2_WChar2UTF8Char(*p, szOut != NULL ? szOut + nBytes : NULL);
    }
    if (szOut != NULL) szOut[nBytes] = 0;
    return nBytes;
}

char *FlexStr_AXStr2UTF8Str(const unsigned short *wszStr) {
    if (wszStr == NULL) return NULL;
    int nBytes = FlexStr_XStr2UTF8Str(wszStr, NULL);
    if (nBytes == 0 && wszStr[0] != 0) return NULL;
    char *sz = static_cast<char *>(malloc(static_cast<size_t>(nBytes) + 1));
    if (sz == NULL) return NULL;
    FlexStr_XStr2UTF8Str(wszStr, sz);
    return sz;
}

// ---------------------------------------------------------------------------
// Construction and assignment

template <class T>
CFlexStr<T>::CFlexStr() {
    Init();
}

template <class T>
CFlexStr<T>::CFlexStr(const CFlexStr &xstrStr) {
    MC_ASSERT_FATAL(NULL != xstrStr.m_pData);
    if (xstrStr.m_pData->nRefs < 0 && xstrStr.m_pData != g_pEmptyFlexStrData) {
        // Locked: the owner may still write through its raw buffer.
        Init();
        int bCopied =
            FlexStr_AppendChars<T, T>(&m_pData, xstrStr.GetBufferPtr(), xstrStr.GetLength());
        MC_ASSERT(bCopied);
    } else {
        m_pData = xstrStr.m_pData;
        ++m_pData->nRefs;
    }
}

template <class T>
CFlexStr<T>::CFlexStr(const char *szStr) {
    Init();
    if (szStr != NULL) FlexStr_AppendChars<T, char>(&m_pData, szStr, -1);
}

template <class T>
CFlexStr<T>::CFlexStr(const unsigned char *szStr) {
    Init();
    if (szStr != NULL) FlexStr_AppendChars<T, unsigned char>(&m_pData, szStr, -1);
}

template <class T>
CFlexStr<T>::CFlexStr(const unsigned short *wszStr) {
    Init();
    if (wszStr != NULL) FlexStr_AppendChars<T, unsigned short>(&m_pData, wszStr, -1);
}

template <class T>
CFlexStr<T>::CFlexStr(T xchChar, int nCount) {
    Init();
    if (nCount <= 0 || xchChar == 0) return;
    if (!reserveMore<T>(&m_pData, nCount)) return;
    T *p = FlexStr_Elements<T>(m_pData);
    for (int i = 0; i < nCount; ++i) p[i] = xchChar;
    p[nCount] = 0;
    m_pData->nNumOfChars = nCount;
}

template <class T>
CFlexStr<T>::CFlexStr(const T *xszStr, int nCount) {
    Init();
    if (xszStr != NULL && nCount > 0) FlexStr_AppendChars<T, T>(&m_pData, xszStr, nCount);
}

template <class T>
CFlexStr<T>::~CFlexStr() {
    if (m_pData != NULL) FlexStr_ReleaseData(m_pData);
}

template <class T>
CFlexStr<T> &CFlexStr<T>::operator=(const CFlexStr &xstrStr) {
    MC_ASSERT_FATAL(NULL != xstrStr.m_pData);
    if (this == &xstrStr || m_pData == xstrStr.m_pData) return *this;
    if (xstrStr.m_pData->nRefs < 0 && xstrStr.m_pData != g_pEmptyFlexStrData) {
        // Locked source: a private copy, built before the old block goes.
        _FlexStrData *pNew = attachEmpty();
        int bCopied = FlexStr_AppendChars<T, T>(&pNew, xstrStr.GetBufferPtr(), xstrStr.GetLength());
        MC_ASSERT(bCopied);
        if (!bCopied) {
            FlexStr_ReleaseData(pNew);
            return *this;
        }
        FlexStr_ReleaseData(m_pData);
        m_pData = pNew;
        return *this;
    }
    ++xstrStr.m_pData->nRefs;
    FlexStr_ReleaseData(m_pData);
    m_pData = xstrStr.m_pData;
    return *this;
}

template <class T>
template <class S>
void CFlexStr<T>::AssignFrom(const S *src) {
    if (src == NULL) return;
    int n = lengthOf(src);
    _FlexStrData *p = m_pData;
    // The own block is reused when private and large enough, except that a
    // wider element written in place could overrun bytes not yet read.
    int bReuse = p != g_pEmptyFlexStrData && !isShared(p) && p->nAllocCharSpaces >= n + 1 &&
                 !(sizeof(T) > sizeof(S) && overlaps<T>(p, src));
    if (bReuse) {
        T *dest = FlexStr_Elements<T>(p);
        if (sizeof(T) == sizeof(S)) {
            memmove(dest, src, static_cast<size_t>(n) * sizeof(T));
        } else {
            // Narrowing: element i is written at or before the bytes of
            // source element i, so a forward walk reads everything first.
            for (int i = 0; i < n; ++i) dest[i] = convertElement<T, S>(src[i]);
        }
        dest[n] = 0;
        p->nNumOfChars = n;
        return;
    }
    // Build the new block first, so that a source inside the old one stays
    // readable and an allocation failure leaves the string as it was.
    _FlexStrData *pNew = attachEmpty();
    if (!FlexStr_AppendChars<T, S>(&pNew, src, n)) {
        FlexStr_ReleaseData(pNew);
        return;
    }
    FlexStr_ReleaseData(m_pData);
    m_pData = pNew;
}

template <class T>
CFlexStr<T> &CFlexStr<T>::operator=(const char *szStr) {
    AssignFrom(szStr);
    return *this;
}

template <class T>
CFlexStr<T> &CFlexStr<T>::operator=(const unsigned char *szStr) {
    AssignFrom(szStr);
    return *this;
}

template <class T>
CFlexStr<T> &CFlexStr<T>::operator=(const unsigned short *wszStr) {
    AssignFrom(wszStr);
    return *this;
}

template <class T>
CFlexStr<T> &CFlexStr<T>::operator=(T xchChar) {
    T one[2] = {xchChar, 0};
    AssignFrom(one);
    return *this;
}

template <class T>
void CFlexStr<T>::ConcatInPlace(int nCharCount, const T *xszStr) {
    MC_ASSERT_FATAL(nCharCount >= 0);
    if (nCharCount == 0) return;
    FlexStr_AppendChars<T, T>(&m_pData, xszStr, nCharCount);
}

template <class T>
CFlexStr<T> &CFlexStr<T>::operator+=(const CFlexStr &xstrStr) {
    ConcatInPlace(xstrStr.GetLength(), xstrStr.GetBufferPtr());
    return *this;
}

template <class T>
CFlexStr<T> &CFlexStr<T>::operator+=(T xchChar) {
    if (xchChar != 0) ConcatInPlace(1, &xchChar);
    return *this;
}

template <class T>
CFlexStr<T> &CFlexStr<T>::operator+=(const T *xszStr) {
    MC_ASSERT_FATAL(NULL != xszStr);
    ConcatInPlace(lengthOf(xszStr), xszStr);
    return *this;
}

template <class T>
void CFlexStr<T>::Empty() {
    FlexStr_ReleaseData(m_pData);
    m_pData = attachEmpty();
}

template <class T>
void CFlexStr<T>::Init() {
    m_pData = attachEmpty();
}

template <class T>
void CFlexStr<T>::ReleaseData() {
    FlexStr_ReleaseData(m_pData);
    m_pData = NULL;
}

template <class T>
int CFlexStr<T>::IsOverlappedPtr(const void *p) const {
    return overlaps<T>(m_pData, p);
}

// ---------------------------------------------------------------------------
// Element access

template <class T>
T CFlexStr<T>::GetAt(int nIndex) const {
    MC_ASSERT_FATAL((nIndex >= 0) && (nIndex < m_pData->nNumOfChars));
    return FlexStr_Elements<T>(m_pData)[nIndex];
}

template <class T>
T CFlexStr<T>::operator[](int nIndex) const {
    MC_ASSERT_FATAL((nIndex >= 0) && (nIndex < m_pData->nNumOfChars));
    return FlexStr_Elements<T>(m_pData)[nIndex];
}

template <class T>
T &CFlexStr<T>::operator[](int nIndex) {
    MC_ASSERT_FATAL((nIndex >= 0) && (nIndex < m_pData->nNumOfChars));
    if (!CopyBeforeWrite()) {
        Dbg_ReportAssertion(__FILE__, __LINE__, "CopyBeforeWrite()");
        // The shared block must not be written: hand out a scratch element
        // holding the current value instead.
        static T s_scratch;
        s_scratch = FlexStr_Elements<T>(m_pData)[nIndex];
        return s_scratch;
    }
    return FlexStr_Elements<T>(m_pData)[nIndex];
}

template <class T>
void CFlexStr<T>::SetAt(int nIndex, T xchChar) {
    MC_ASSERT_FATAL((nIndex >= 0) && (nIndex < m_pData->nNumOfChars));
    MC_ASSERT_FATAL(0 != xchChar);
    int bCopied = CopyBeforeWrite();
    MC_ASSERT(bCopied);
    if (!bCopied) return;
    FlexStr_Elements<T>(m_pData)[nIndex] = xchChar;
}

// ---------------------------------------------------------------------------
// Comparison

// An element as a signed or unsigned number, in the order of its width:
// bytes are signed, UTF-16 units unsigned. With bCase 0 it is first folded.
static inline int orderValue(char c, int bCase) {
    unsigned short u = classUnit(c);
    if (!bCase) u = UCS2Map_ToLower(u);
    return static_cast<short>(u);
}
static inline int orderValue(unsigned short c, int bCase) { return bCase ? c : UCS2Map_ToLower(c); }

template <class T>
int CFlexStr<T>::DoCompare(const T *xszStr, int bCase) const {
    MC_ASSERT_FATAL(NULL != xszStr);
    const T *a = FlexStr_Elements<T>(m_pData);
    const T *b = xszStr;
    for (;; ++a, ++b) {
        int va = orderValue(*a, bCase);
        int vb = orderValue(*b, bCase);
        if (va != vb) return va > vb ? 1 : -1;
        if (*a == 0) return 0;
    }
}

// A malloc'd copy of a terminated string of n elements, every element
// through UCS2Map_ToLower; null when memory runs out.
template <class T>
static T *lowerCopy(const T *src, int n) {
    T *p = static_cast<T *>(malloc((static_cast<size_t>(n) + 1) * sizeof(T)));
    if (p == NULL) return NULL;
    for (int i = 0; i < n; ++i) p[i] = fromUnit<T>(UCS2Map_ToLower(classUnit(src[i])));
    p[n] = 0;
    return p;
}

static int collateTexts(const char *a, const char *b) {
    CLocaleScope cLocale;
    return strcoll(a, b);
}

static int collateTexts(const unsigned short *a, const unsigned short *b) {
    char *szA = FlexStr_AXStr2UTF8Str(a);
    char *szB = FlexStr_AXStr2UTF8Str(b);
    int rc;
    if (szA != NULL && szB != NULL) {
        rc = collateTexts(szA, szB);
    } else {
        // Without memory for the UTF-8 forms: the unit order, which is the
        // order of those forms.
        rc = 0;
        for (; *a != 0 && *a == *b; ++a, ++b) {
        }
        if (*a != *b) rc = *a > *b ? 1 : -1;
    }
    free(szA);
    free(szB);
    return rc;
}

template <class T>
int CFlexStr<T>::DoCollate(const T *xszStr, int bCase) const {
    MC_ASSERT_FATAL(NULL != xszStr);
    if (bCase) return collateTexts(GetBufferPtr(), xszStr);
    T *pA = lowerCopy(GetBufferPtr(), GetLength());
    T *pB = lowerCopy(xszStr, lengthOf(xszStr));
    int rc = (pA != NULL && pB != NULL) ? collateTexts(pA, pB) : DoCompare(xszStr, 0);
    free(pA);
    free(pB);
    return rc;
}

// ---------------------------------------------------------------------------
// Substrings

template <class T>
CFlexStr<T> CFlexStr<T>::Mid(int nFirst) const {
    if (nFirst < 0) nFirst = 0;
    return Mid(nFirst, GetLength());
}

template <class T>
CFlexStr<T> CFlexStr<T>::Mid(int nFirst, int nCount) const {
    int nLength = GetLength();
    if (nFirst < 0) nFirst = 0;
    if (nFirst > nLength) nFirst = nLength;
    if (nCount < 0) nCount = 0;
    if (nCount > nLength - nFirst) nCount = nLength - nFirst;
    if (nFirst == 0 && nCount == nLength) return *this;
    return CFlexStr(GetBufferPtr() + nFirst, nCount);
}

template <class T>
CFlexStr<T> CFlexStr<T>::Left(int nCount) const {
    return Mid(0, nCount);
}

template <class T>
CFlexStr<T> CFlexStr<T>::Right(int nCount) const {
    int nLength = GetLength();
    if (nCount >= nLength) return *this;
    if (nCount <= 0) return CFlexStr();
    return Mid(nLength - nCount, nCount);
}

template <class T>
CFlexStr<T> CFlexStr<T>::SpanIncluding(const T *xszSet) const {
    const T *p = GetBufferPtr();
    int n = 0;
    while (inSet(p[n], xszSet)) ++n;
    return Left(n);
}

template <class T>
CFlexStr<T> CFlexStr<T>::SpanExcluding(const T *xszSet) const {
    const T *p = GetBufferPtr();
    int n = 0;
    while (p[n] != 0 && !inSet(p[n], xszSet)) ++n;
    return Left(n);
}

// ---------------------------------------------------------------------------
// Case and order

template <class T>
CFlexStr<T> &CFlexStr<T>::MakeUpper() {
    int bCopied = 0;
    for (int i = 0; i < GetLength();) {
        T x = FlexStr_Elements<T>(m_pData)[i];
        unsigned short u = classUnit(x);
        unsigned short upper[3] = {0, 0, 0};
        int n = UCS2Map_ToUpperM(upper, u);
        if (n < 1 || n > 3) {
            n = 1;
            upper[0] = u;
        }
        if (n == 1 && upper[0] == u) {
            ++i;
            continue;
        }
        if (!bCopied) {
            bCopied = CopyBeforeWrite();
            MC_ASSERT(bCopied);
            if (!bCopied) break;
        }
        FlexStr_Elements<T>(m_pData)[i] = fromUnit<T>(upper[0]);
        int nDone = 1;
        for (; nDone < n; ++nDone) {
            int nLength = GetLength();
            if (Insert(i + nDone, fromUnit<T>(upper[nDone])) == nLength) break;
        }
        if (nDone < n) break;  // no memory for the expansion
        i += n;
    }
    return *this;
}

template <class T>
CFlexStr<T> &CFlexStr<T>::MakeLower() {
    int bCopied = 0;
    for (int i = 0; i < GetLength(); ++i) {
        T x = FlexStr_Elements<T>(m_pData)[i];
        T lower = fromUnit<T>(UCS2Map_ToLower(classUnit(x)));
        if (lower == x) continue;
        if (!bCopied) {
            bCopied = CopyBeforeWrite();
            MC_ASSERT(bCopied);
            if (!bCopied) break;
        }
        FlexStr_Elements<T>(m_pData)[i] = lower;
    }
    return *this;
}

template <class T>
CFlexStr<T> &CFlexStr<T>::MakeReverse() {
    int nLength = GetLength();
    if (nLength < 2) return *this;
    int bCopied = CopyBeforeWrite();
    MC_ASSERT(bCopied);
    if (!bCopied) return *this;
    T *p = FlexStr_Elements<T>(m_pData);
    for (int i = 0, j = nLength - 1; i < j; ++i, --j) {
        T t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Editing

template <class T>
int CFlexStr<T>::Insert(int nIndex, T xchChar) {
    int nLength = GetLength();
    if (xchChar == 0) return nLength;
    if (nIndex < 0) nIndex = 0;
    if (nIndex > nLength) nIndex = nLength;
    // A shared or empty block is replaced by a private one of the stepped
    // capacity in the same step.
    if (!reserveMore<T>(&m_pData, 1)) return nLength;
    T *p = FlexStr_Elements<T>(m_pData);
    memmove(p + nIndex + 1, p + nIndex, static_cast<size_t>(nLength - nIndex + 1) * sizeof(T));
    p[nIndex] = xchChar;
    m_pData->nNumOfChars = nLength + 1;
    return nLength + 1;
}

template <class T>
int CFlexStr<T>::Insert(int nIndex, const T *xszStr) {
    int nLength = GetLength();
    if (xszStr == NULL) return nLength;
    int n = lengthOf(xszStr);
    if (n == 0) return nLength;
    if (n > kMaxCharSpaces - 32 - nLength) return nLength;
    if (nIndex < 0) nIndex = 0;
    if (nIndex > nLength) nIndex = nLength;
    int nNewLength = nLength + n;

    _FlexStrData *p = m_pData;
    if (p != g_pEmptyFlexStrData && !isShared(p) && p->nAllocCharSpaces >= nNewLength + 1 &&
        !overlaps<T>(p, xszStr)) {
        T *e = FlexStr_Elements<T>(p);
        memmove(e + nIndex + n, e + nIndex, static_cast<size_t>(nLength - nIndex + 1) * sizeof(T));
        memcpy(e + nIndex, xszStr, static_cast<size_t>(n) * sizeof(T));
        p->nNumOfChars = nNewLength;
        return nNewLength;
    }
    // A new block of exactly the new length; the old one (which may hold
    // the source) goes only afterwards.
    _FlexStrData *pNew = allocBlock<T>(nNewLength + 1);
    int bCopied = pNew != NULL;
    MC_ASSERT(bCopied);
    if (!bCopied) return nLength;
    T *dest = FlexStr_Elements<T>(pNew);
    const T *src = FlexStr_Elements<T>(p);
    memcpy(dest, src, static_cast<size_t>(nIndex) * sizeof(T));
    memcpy(dest + nIndex, xszStr, static_cast<size_t>(n) * sizeof(T));
    memcpy(dest + nIndex + n, src + nIndex, static_cast<size_t>(nLength - nIndex) * sizeof(T));
    dest[nNewLength] = 0;
    pNew->nNumOfChars = nNewLength;
    m_pData = pNew;
    FlexStr_ReleaseData(p);
    return nNewLength;
}

template <class T>
int CFlexStr<T>::Delete(int nIndex, int nCount) {
    int nLength = GetLength();
    if (nIndex > nLength - 1) nIndex = nLength - 1;
    if (nIndex < 0) nIndex = 0;
    if (nCount > nLength - nIndex) nCount = nLength - nIndex;
    if (nCount <= 0) return nLength;
    int bCopied = CopyBeforeWrite();
    MC_ASSERT(bCopied);
    if (!bCopied) return nLength;
    T *p = FlexStr_Elements<T>(m_pData);
    memmove(p + nIndex, p + nIndex + nCount,
            static_cast<size_t>(nLength - nIndex - nCount + 1) * sizeof(T));
    m_pData->nNumOfChars = nLength - nCount;
    return nLength - nCount;
}

template <class T>
int CFlexStr<T>::Replace(T xchOld, T xchNew) {
    if (xchOld == xchNew || xchOld == 0 || xchNew == 0) return 0;
    if (Find(xchOld) < 0) return 0;
    int bCopied = CopyBeforeWrite();
    MC_ASSERT(bCopied);
    if (!bCopied) return 0;
    int nReplaced = 0;
    T *p = FlexStr_Elements<T>(m_pData);
    for (int i = 0; i < GetLength(); ++i) {
        if (p[i] == xchOld) {
            p[i] = xchNew;
            ++nReplaced;
        }
    }
    return nReplaced;
}

// 1 when the n elements of pattern start at p.
template <class T>
static int matchesAt(const T *p, const T *pattern, int n) {
    for (int i = 0; i < n; ++i) {
        if (p[i] != pattern[i]) return 0;
    }
    return 1;
}

template <class T>
int CFlexStr<T>::Replace(const T *xszOld, const T *xszNew) {
    if (xszOld == NULL || xszNew == NULL) return 0;
    int nOld = lengthOf(xszOld);
    int nNew = lengthOf(xszNew);
    if (nOld == 0 || (nOld == nNew && matchesAt(xszOld, xszNew, nOld))) return 0;

    int nLength = GetLength();
    const T *src = GetBufferPtr();
    int nFound = 0;
    for (int i = 0; i + nOld <= nLength;) {
        if (matchesAt(src + i, xszOld, nOld)) {
            ++nFound;
            i += nOld;
        } else {
            ++i;
        }
    }
    if (nFound == 0) return 0;

    long long nNewLength = nLength + static_cast<long long>(nFound) * (nNew - nOld);
    if (nNewLength > kMaxCharSpaces - 32) return 0;

    // The result goes to a new block of exactly its length; the old block
    // (which may hold xszOld or xszNew) is released only afterwards.
    _FlexStrData *pNew =
        nNewLength == 0 ? attachEmpty() : allocBlock<T>(static_cast<int>(nNewLength) + 1);
    int bCopied = pNew != NULL;
    MC_ASSERT(bCopied);
    if (!bCopied) return 0;
    if (nNewLength > 0) {
        T *dest = FlexStr_Elements<T>(pNew);
        int j = 0;
        for (int i = 0; i < nLength;) {
            if (i + nOld <= nLength && matchesAt(src + i, xszOld, nOld)) {
                memcpy(dest + j, xszNew, static_cast<size_t>(nNew) * sizeof(T));
                j += nNew;
                i += nOld;
            } else {
                dest[j++] = src[i++];
            }
        }
        dest[j] = 0;
        pNew->nNumOfChars = j;
    }
    FlexStr_ReleaseData(m_pData);
    m_pData = pNew;
    return nFound;
}

template <class T>
int CFlexStr<T>::Remove(T xchChar) {
    if (xchChar == 0 || Find(xchChar) < 0) return 0;
    int bCopied = CopyBeforeWrite();
    MC_ASSERT(bCopied);
    if (!bCopied) return 0;
    T *p = FlexStr_Elements<T>(m_pData);
    int nLength = GetLength();
    int j = 0;
    for (int i = 0; i < nLength; ++i) {
        if (p[i] != xchChar) p[j++] = p[i];
    }
    p[j] = 0;
    m_pData->nNumOfChars = j;
    return nLength - j;
}

// Keeps the elements [nFirst, nEnd) of the string: the empty block when none
// remain, otherwise a private copy cut in place. Nothing changes when the
// copy cannot be made.
template <class T>
void CFlexStr<T>::KeepRange(int nFirst, int nEnd) {
    int nLength = GetLength();
    if (nFirst == 0 && nEnd == nLength) return;
    if (nFirst >= nEnd) {
        Empty();
        return;
    }
    int bCopied = CopyBeforeWrite();
    MC_ASSERT(bCopied);
    if (!bCopied) return;
    T *p = FlexStr_Elements<T>(m_pData);
    memmove(p, p + nFirst, static_cast<size_t>(nEnd - nFirst) * sizeof(T));
    p[nEnd - nFirst] = 0;
    m_pData->nNumOfChars = nEnd - nFirst;
}

template <class T>
CFlexStr<T> &CFlexStr<T>::TrimLeft() {
    const T *p = GetBufferPtr();
    int n = 0;
    while (p[n] != 0 && UCS2Map_IsWhiteSpace(classUnit(p[n]))) ++n;
    KeepRange(n, GetLength());
    return *this;
}

template <class T>
CFlexStr<T> &CFlexStr<T>::TrimRight() {
    const T *p = GetBufferPtr();
    int nEnd = GetLength();
    while (nEnd > 0 && UCS2Map_IsWhiteSpace(classUnit(p[nEnd - 1]))) --nEnd;
    KeepRange(0, nEnd);
    return *this;
}

template <class T>
CFlexStr<T> &CFlexStr<T>::TrimLeft(T xchChar) {
    const T *p = GetBufferPtr();
    int n = 0;
    while (xchChar != 0 && p[n] == xchChar) ++n;
    KeepRange(n, GetLength());
    return *this;
}

template <class T>
CFlexStr<T> &CFlexStr<T>::TrimRight(T xchChar) {
    const T *p = GetBufferPtr();
    int nEnd = GetLength();
    while (xchChar != 0 && nEnd > 0 && p[nEnd - 1] == xchChar) --nEnd;
    KeepRange(0, nEnd);
    return *this;
}

template <class T>
CFlexStr<T> &CFlexStr<T>::TrimLeft(const T *xszSet) {
    const T *p = GetBufferPtr();
    int n = 0;
    while (inSet(p[n], xszSet)) ++n;
    KeepRange(n, GetLength());
    return *this;
}

template <class T>
CFlexStr<T> &CFlexStr<T>::TrimRight(const T *xszSet) {
    const T *p = GetBufferPtr();
    int nEnd = GetLength();
    while (nEnd > 0 && inSet(p[nEnd - 1], xszSet)) --nEnd;
    KeepRange(0, nEnd);
    return *this;
}

// ---------------------------------------------------------------------------
// Search

template <class T>
int CFlexStr<T>::Find(T xchChar, int nStart) const {
    int nLength = GetLength();
    if (nStart < 0 || nStart > nLength || xchChar == 0) return -1;
    const T *p = GetBufferPtr();
    for (int i = nStart; i < nLength; ++i) {
        if (p[i] == xchChar) return i;
    }
    return -1;
}

template <class T>
int CFlexStr<T>::Find(const T *xszSub, int nStart) const {
    int nLength = GetLength();
    if (xszSub == NULL || nStart < 0 || nStart > nLength) return -1;
    int n = lengthOf(xszSub);
    const T *p = GetBufferPtr();
    for (int i = nStart; i + n <= nLength; ++i) {
        if (matchesAt(p + i, xszSub, n)) return i;
    }
    return -1;
}

template <class T>
int CFlexStr<T>::ReverseFind(T xchChar) const {
    if (xchChar == 0) return -1;
    const T *p = GetBufferPtr();
    for (int i = GetLength() - 1; i >= 0; --i) {
        if (p[i] == xchChar) return i;
    }
    return -1;
}

template <class T>
int CFlexStr<T>::FindOneOf(const T *xszSet) const {
    const T *p = GetBufferPtr();
    for (int i = 0; p[i] != 0; ++i) {
        if (inSet(p[i], xszSet)) return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Raw buffer

template <class T>
T *CFlexStr<T>::GetBuffer(int nMinBufLength) {
    if (nMinBufLength < 0) return NULL;
    int bCopied = CopyBeforeWrite();
    MC_ASSERT(bCopied);
    if (!bCopied) return NULL;
    // The empty block is never handed out for writing.
    if (m_pData == g_pEmptyFlexStrData || m_pData->nAllocCharSpaces < nMinBufLength + 1) {
        if (nMinBufLength > kMaxCharSpaces - 32) return NULL;
        if (!FlexStr_ReallocBuffer<T>(&m_pData, nMinBufLength + 1, 1, 0)) return NULL;
    }
    return FlexStr_Elements<T>(m_pData);
}

template <class T>
T *CFlexStr<T>::GetBufferSetLength(int nNewLength) {
    T *p = GetBuffer(nNewLength);
    if (p == NULL) return NULL;
    p[nNewLength] = 0;
    m_pData->nNumOfChars = nNewLength;
    return p;
}

template <class T>
void CFlexStr<T>::ReleaseBuffer(int nNewXCharNum) {
    if (nNewXCharNum < 0) {
        // Up to the first 0 within the capacity.
        const T *p = FlexStr_Elements<T>(m_pData);
        int nLast = m_pData->nAllocCharSpaces - 1;
        nNewXCharNum = 0;
        while (nNewXCharNum < nLast && p[nNewXCharNum] != 0) ++nNewXCharNum;
    }
    MC_ASSERT_FATAL(nNewXCharNum <= m_pData->nAllocCharSpaces - 1);
    if (nNewXCharNum == m_pData->nNumOfChars) return;
    if (isShared(m_pData)) {
        // Copied while written directly: the private copy keeps the whole
        // capacity, so the new length and what was written still fit.
        _FlexStrData *pNew = allocBlock<T>(m_pData->nAllocCharSpaces);
        int bCopied = pNew != NULL;
        MC_ASSERT(bCopied);
        if (!bCopied) return;
        memcpy(FlexStr_Elements<T>(pNew), FlexStr_Elements<T>(m_pData),
               static_cast<size_t>(m_pData->nAllocCharSpaces) * sizeof(T));
        pNew->nNumOfChars = m_pData->nNumOfChars;
        FlexStr_ReleaseData(m_pData);
        m_pData = pNew;
    }
    FlexStr_Elements<T>(m_pData)[nNewXCharNum] = 0;
    m_pData->nNumOfChars = nNewXCharNum;
}

template <class T>
void CFlexStr<T>::FreeExtra() {
    if (m_pData == g_pEmptyFlexStrData) return;
    if (m_pData->nAllocCharSpaces == m_pData->nNumOfChars + 1) return;
    if (isShared(m_pData)) {
        CopyBeforeWrite();  // the private copy has exactly length + 1
        return;
    }
    FlexStr_ReallocBuffer<T>(&m_pData, m_pData->nNumOfChars + 1, 0, 0);
}

template <class T>
T *CFlexStr<T>::LockBuffer() {
    T *p = GetBuffer(0);
    if (p != NULL) m_pData->nRefs = -1;
    return p;
}

template <class T>
void CFlexStr<T>::UnlockBuffer() {
    if (m_pData != g_pEmptyFlexStrData && m_pData->nRefs == -1) m_pData->nRefs = 0;
}

template <class T>
int CFlexStr<T>::CopyBeforeWrite() {
    // The empty block is never written: members that write into it attach a
    // block of their own first.
    if (!isShared(m_pData)) return 1;
    return FlexStr_ReallocBuffer<T>(&m_pData, m_pData->nNumOfChars + 1, 0, 1);
}

template <class T>
int CFlexStr<T>::Format(const T *format, ...) {
    va_list args;
    va_start(args, format);
    int rc = FormatV(format, args);
    va_end(args);
    return rc;
}

// ---------------------------------------------------------------------------
// Instantiations

template class CFlexStr<char>;
template class CFlexStr<unsigned short>;

template int FlexStr_ReallocBuffer<char>(_FlexStrData **, int, int, int);
template int FlexStr_ReallocBuffer<unsigned short>(_FlexStrData **, int, int, int);

template int FlexStr_AppendChars<char, char>(_FlexStrData **, const char *, int);
template int FlexStr_AppendChars<char, unsigned char>(_FlexStrData **, const unsigned char *, int);
template int FlexStr_AppendChars<char, unsigned short>(_FlexStrData **, const unsigned short *,
                                                       int);
template int FlexStr_AppendChars<unsigned short, char>(_FlexStrData **, const char *, int);
template int FlexStr_AppendChars<unsigned short, unsigned char>(_FlexStrData **,
                                                                const unsigned char *, int);
template int FlexStr_AppendChars<unsigned short, unsigned short>(_FlexStrData **,
                                                                 const unsigned short *, int);

template int FlexStr_AppendCharsF<char, char>(_FlexStrData **, int, int, const char *, int);
template int FlexStr_AppendCharsF<char, unsigned short>(_FlexStrData **, int, int,
                                                        const unsigned short *, int);
template int FlexStr_AppendCharsF<unsigned short, char>(_FlexStrData **, int, int, const char *,
                                                        int);
template int FlexStr_AppendCharsF<unsigned short, unsigned short>(_FlexStrData **, int, int,
                                                                  const unsigned short *, int);
