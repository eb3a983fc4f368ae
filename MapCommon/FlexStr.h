// Reference-counted strings: CFlexStr<char> for 8-bit text (UTF-8 paths,
// key strings, numbers) and CFlexStr<unsigned short> for UTF-16 text.
//
// Design. A string points at one data block (_FlexStrData) that holds a
// reference count, the length, the capacity and the elements, always
// terminated by a 0 element at index nNumOfChars. Copies share the block and
// cost one counter increment; a string copies its block only before it
// changes it (copy on write). All empty strings of both widths share one
// static block, g_pEmptyFlexStrData, which is never freed and never written.
//
// Reference count of a block:
//    0     one owner (private)
//    n > 0 n + 1 owners (shared)
//   -1     locked: the owner writes through its raw buffer (LockBuffer), and
//          every copy of the string takes a private copy of the elements
// The empty block counts differently: -1 while no string uses it, n - 1
// while n strings use it.
//
// Capacities (elements, the terminator's place included): appending,
// construction by repetition, inserting one element and GetBuffer grow to the
// stepped capacity floor(n / 32) * 32 + 32 for n elements needed; a
// copy-before-write, inserting or replacing a string and FreeExtra use
// exactly n.
//
// Width rules. An 8-bit element handed to the character classes and case
// tables is sign-extended to 16 bits, so bytes 0x80-0xFF become
// U+FF80-U+FFFF: they never change case and are never white space. Text of
// the other width is narrowed to the low byte of each unit (UTF-16 into an
// 8-bit string) or widened by zero extension (bytes read as ISO-8859-1).
// Compare orders 8-bit elements as signed bytes and UTF-16 units as unsigned
// numbers; Collate runs strcoll in the "C" locale (on the UTF-8 forms for
// UTF-16 text).
//
// Preconditions (an index outside the string, a 0 element for SetAt, a null
// array for +=, Compare or Collate, a buffer length beyond the capacity for
// ReleaseBuffer) are programming errors: they are reported as failed
// assertions and stop the program. Everything else survives: when memory
// runs out, appending and assignment leave the string as it was, GetBuffer
// returns null, the inserting members return the old length, and the other
// editing members stop at the first change that cannot be made.
//
// Reference counts are plain integers: a string, its copies and every empty
// string share state without locking, so strings stay on one thread.
#pragma once

#include <cstdarg>

// One allocation: this header, then nAllocCharSpaces elements of the
// string's width.
struct _FlexStrData {
    int nRefs;             // 0 one owner, n > 0 n + 1 owners, -1 locked (see above)
    int nNumOfChars;       // length in elements, terminator excluded
    int nAllocCharSpaces;  // capacity in elements, terminator's place included
};

// The shared empty block: length 0, capacity 1, zeroed elements of either
// width. Never freed, never written (except its count).
extern _FlexStrData *const g_pEmptyFlexStrData;

// The elements of a block, read as width T.
template <class T>
inline T *FlexStr_Elements(_FlexStrData *pData) {
    return reinterpret_cast<T *>(reinterpret_cast<char *>(pData) + sizeof(_FlexStrData));
}

template <class T>
class CFlexStr {
public:
    // ---- Construction and assignment -------------------------------------

    // The empty string (the shared empty block; no allocation).
    CFlexStr();
    // Shares xstrStr's block; a locked source is copied at once (when that
    // copy cannot be allocated, the new string is empty).
    CFlexStr(const CFlexStr &xstrStr);
    // Copy of a terminated string of any width (narrowed or widened as the
    // width rules say); null or an allocation failure gives the empty string.
    CFlexStr(const char *szStr);
    CFlexStr(const unsigned char *szStr);
    CFlexStr(const unsigned short *wszStr);
    // nCount copies of xchChar; empty for nCount <= 0 or a 0 element.
    CFlexStr(T xchChar, int nCount);
    // The first nCount elements of xszStr, stopping early at a 0; empty for
    // nCount < 0 or a null xszStr.
    CFlexStr(const T *xszStr, int nCount);
    // Releases the block.
    virtual ~CFlexStr();

    // Shares xstrStr's block (a locked source is copied); self-assignment
    // does nothing. On a failed copy the string is left as it was.
    CFlexStr &operator=(const CFlexStr &xstrStr);
    // Copy of a terminated string of any width; null leaves the string
    // unchanged, and so does an allocation failure. The source may lie
    // inside this string.
    CFlexStr &operator=(const char *szStr);
    CFlexStr &operator=(const unsigned char *szStr);
    CFlexStr &operator=(const unsigned short *wszStr);
    // The one-element string xchChar (the empty string for 0).
    CFlexStr &operator=(T xchChar);

    // Append. The source may be this string itself. A null array is a
    // violated precondition. When memory runs out the string is unchanged.
    CFlexStr &operator+=(const CFlexStr &xstrStr);
    CFlexStr &operator+=(T xchChar);
    CFlexStr &operator+=(const T *xszStr);

    // Releases the block and attaches the empty block.
    void Empty();
    int IsEmpty() const { return m_pData->nNumOfChars == 0; }
    // Length in elements, terminator excluded.
    int GetLength() const { return m_pData->nNumOfChars; }

    // Attaches a string that holds no block to the empty block.
    void Init();
    // Releases the block and leaves the string without one: only Init() or
    // destruction may follow.
    void ReleaseData();
    // 1 when p points into the block's element area (capacity included),
    // else 0 (also for null).
    int IsOverlappedPtr(const void *p) const;

    // The terminated elements; valid until the string is next changed or
    // destroyed. An empty string gives a 0 element.
    operator const T *() const { return FlexStr_Elements<T>(m_pData); }
    const T *GetBufferPtr() const { return FlexStr_Elements<T>(m_pData); }

    // ---- Element access (0 <= nIndex < length, else the program stops) ----

    T GetAt(int nIndex) const;
    T operator[](int nIndex) const;
    // Copy-before-write, then a reference to the element; valid until the
    // string is next changed.
    T &operator[](int nIndex);
    // Copy-before-write, then element nIndex = xchChar (xchChar must not be 0).
    void SetAt(int nIndex, T xchChar);

    // ---- Comparison ------------------------------------------------------

    // 1 when this string is greater, -1 when smaller, 0 when equal. The
    // terminator takes part as a 0 element, so for 8-bit text a string
    // sorts after its own extension by a byte 0x80-0xFF (a negative byte).
    // bCase 0 folds both sides through UCS2Map_ToLower.
    int DoCompare(const T *xszStr, int bCase) const;
    // strcoll in the "C" locale (UTF-16 text: of the UTF-8 forms); only the
    // sign is meaningful. bCase 0 collates lower-cased copies. When the
    // temporary copies cannot be allocated, the result is DoCompare's.
    int DoCollate(const T *xszStr, int bCase) const;
    int Compare(const T *xszStr) const { return DoCompare(xszStr, 1); }
    int CompareNoCase(const T *xszStr) const { return DoCompare(xszStr, 0); }
    int Collate(const T *xszStr) const { return DoCollate(xszStr, 1); }
    int CollateNoCase(const T *xszStr) const { return DoCollate(xszStr, 0); }

    // ---- Substrings (new strings; the whole string shares its block) ------

    // From nFirst (negative counts as 0) to the end.
    CFlexStr Mid(int nFirst) const;
    // nFirst clamped to [0, length], nCount to [0, length - nFirst].
    CFlexStr Mid(int nFirst, int nCount) const;
    // The first / last nCount elements: all for nCount >= length, empty for
    // nCount <= 0.
    CFlexStr Left(int nCount) const;
    CFlexStr Right(int nCount) const;
    // Longest leading run of elements that all occur in xszSet (none when
    // xszSet is null).
    CFlexStr SpanIncluding(const T *xszSet) const;
    // Longest leading run of elements none of which occurs in xszSet.
    CFlexStr SpanExcluding(const T *xszSet) const;

    // ---- Case and order ----------------------------------------------------

    // Full upper case with expansion (UCS2Map_ToUpperM): "straße" becomes
    // "STRASSE" in the UTF-16 string. Copies the block only when an element
    // changes.
    CFlexStr &MakeUpper();
    // Single-unit lower case (UCS2Map_ToLower).
    CFlexStr &MakeLower();
    CFlexStr &MakeReverse();

    // ---- Editing (copy before write) --------------------------------------

    // Inserts xchChar at nIndex clamped to [0, length]; returns the new
    // length (the old one when memory runs out or xchChar is 0).
    int Insert(int nIndex, T xchChar);
    // Inserts xszStr at nIndex (clamped); xszStr may lie inside this string;
    // null changes nothing. Returns the new length (the old one when memory
    // runs out).
    int Insert(int nIndex, const T *xszStr);
    // Removes nCount elements at nIndex: nIndex clamped to [0, length - 1]
    // (0 when length < 2), nCount to [0, length - nIndex], so deleting at or
    // past the end removes the last element. Returns the new length.
    int Delete(int nIndex, int nCount = 1);
    // Replaces every xchOld by xchNew; nothing when they are equal or either
    // is 0. Returns the number replaced.
    int Replace(T xchOld, T xchNew);
    // Replaces every occurrence of xszOld by xszNew left to right, never
    // rescanning inserted text; nothing when either is null, xszOld is empty
    // or both are equal. Either may lie inside this string. Returns the
    // number replaced (0 and the string unchanged when memory runs out).
    int Replace(const T *xszOld, const T *xszNew);
    // Removes every xchChar; returns the number removed.
    int Remove(T xchChar);
    // Remove leading / trailing white space (UCS2Map_IsWhiteSpace); a string
    // that becomes empty attaches the empty block.
    CFlexStr &TrimLeft();
    CFlexStr &TrimRight();
    // Remove the leading / trailing run of xchChar.
    CFlexStr &TrimLeft(T xchChar);
    CFlexStr &TrimRight(T xchChar);
    // Remove the leading / trailing run of elements that occur in xszSet
    // (null: nothing).
    CFlexStr &TrimLeft(const T *xszSet);
    CFlexStr &TrimRight(const T *xszSet);

    // ---- Search (-1 when absent) ------------------------------------------

    // First index >= nStart of xchChar; -1 for nStart < 0 or > length, or a
    // 0 element.
    int Find(T xchChar, int nStart = 0) const;
    // First index >= nStart where xszSub occurs (nStart for an empty
    // xszSub); -1 for a null xszSub or nStart outside [0, length].
    int Find(const T *xszSub, int nStart = 0) const;
    int ReverseFind(T xchChar) const;
    // First index of any element of xszSet.
    int FindOneOf(const T *xszSet) const;

    // ---- Raw buffer --------------------------------------------------------

    // Copy-before-write, then room for nMinBufLength elements and a
    // terminator (stepped capacity); returns the writable elements, or null
    // for nMinBufLength < 0 or when memory runs out (string unchanged).
    T *GetBuffer(int nMinBufLength);
    // GetBuffer(nNewLength), then length nNewLength with a terminator there;
    // the elements beyond the old length are the caller's to fill.
    T *GetBufferSetLength(int nNewLength);
    // Ends direct writing: the length becomes nNewXCharNum (negative: up to
    // the first 0 element). nNewXCharNum beyond capacity - 1 stops the
    // program.
    void ReleaseBuffer(int nNewXCharNum = -1);
    // Shrinks the capacity to length + 1 (a shared block: takes a private
    // copy of that size; the empty block stays).
    void FreeExtra();
    // GetBuffer(0), then marks the block locked: copies of the string are
    // independent until UnlockBuffer. Null when memory runs out.
    T *LockBuffer();
    void UnlockBuffer();
    // When the block is shared, gives this string a private copy (capacity
    // length + 1). Returns 1, or 0 when memory runs out.
    int CopyBeforeWrite();

    // ---- Formatting (UCS2Printf.cpp) ---------------------------------------

    // The string becomes the formatted text (printf grammar; see
    // UCS2Printf.h for the conversions). CFlexStr<char>: 8-bit format, "%s"
    // and "%hs" take 8-bit text, "%ls" UTF-16 text narrowed to low bytes.
    // CFlexStr<unsigned short>: UTF-16 format, "%s" and "%ls" take UTF-16
    // text, "%hs" 8-bit text widened. Returns 1; 0 with the old value kept
    // for a null format, an unsupported conversion, a null string or "%n"
    // pointer, a C-library error or exhausted memory.
    int Format(const T *format, ...);
    int FormatV(const T *format, va_list args);

    // ---- Operators ----------------------------------------------------------

    friend CFlexStr operator+(const CFlexStr &a, const CFlexStr &b) {
        CFlexStr r(a);
        r += b;
        return r;
    }
    friend CFlexStr operator+(const CFlexStr &a, T b) {
        CFlexStr r(a);
        r += b;
        return r;
    }
    friend CFlexStr operator+(T a, const CFlexStr &b) {
        CFlexStr r(a, 1);
        r += b;
        return r;
    }
    friend CFlexStr operator+(const CFlexStr &a, const T *b) {
        CFlexStr r(a);
        r += b;
        return r;
    }
    friend CFlexStr operator+(const T *a, const CFlexStr &b) {
        CFlexStr r(a);
        r += b;
        return r;
    }

    // Case-sensitive DoCompare; 1 or 0.
    friend int operator==(const CFlexStr &a, const CFlexStr &b) { return a.DoCompare(b, 1) == 0; }
    friend int operator==(const CFlexStr &a, const T *b) { return a.DoCompare(b, 1) == 0; }
    friend int operator==(const T *a, const CFlexStr &b) { return b.DoCompare(a, 1) == 0; }
    friend int operator!=(const CFlexStr &a, const CFlexStr &b) { return a.DoCompare(b, 1) != 0; }
    friend int operator!=(const CFlexStr &a, const T *b) { return a.DoCompare(b, 1) != 0; }
    friend int operator!=(const T *a, const CFlexStr &b) { return b.DoCompare(a, 1) != 0; }
    friend int operator<(const CFlexStr &a, const CFlexStr &b) { return a.DoCompare(b, 1) < 0; }
    friend int operator<(const CFlexStr &a, const T *b) { return a.DoCompare(b, 1) < 0; }
    friend int operator<(const T *a, const CFlexStr &b) { return b.DoCompare(a, 1) > 0; }
    friend int operator>(const CFlexStr &a, const CFlexStr &b) { return a.DoCompare(b, 1) > 0; }
    friend int operator>(const CFlexStr &a, const T *b) { return a.DoCompare(b, 1) > 0; }
    friend int operator>(const T *a, const CFlexStr &b) { return b.DoCompare(a, 1) < 0; }
    friend int operator<=(const CFlexStr &a, const CFlexStr &b) { return a.DoCompare(b, 1) <= 0; }
    friend int operator<=(const CFlexStr &a, const T *b) { return a.DoCompare(b, 1) <= 0; }
    friend int operator<=(const T *a, const CFlexStr &b) { return b.DoCompare(a, 1) >= 0; }
    friend int operator>=(const CFlexStr &a, const CFlexStr &b) { return a.DoCompare(b, 1) >= 0; }
    friend int operator>=(const CFlexStr &a, const T *b) { return a.DoCompare(b, 1) >= 0; }
    friend int operator>=(const T *a, const CFlexStr &b) { return b.DoCompare(a, 1) <= 0; }

protected:
    // Appends nCharCount elements of xszStr (which may lie in this string).
    void ConcatInPlace(int nCharCount, const T *xszStr);
    // Assignment from a terminated string of width S.
    template <class S>
    void AssignFrom(const S *src);
    // Keeps only the elements [nFirst, nEnd); none left attaches the empty
    // block.
    void KeepRange(int nFirst, int nEnd);

    _FlexStrData *m_pData;  // never null, except between ReleaseData() and Init()
};

// The formatting engines are width-specific (UCS2Printf.cpp).
template <>
int CFlexStr<char>::FormatV(const char *format, va_list args);
template <>
int CFlexStr<unsigned short>::FormatV(const unsigned short *format, va_list args);

// Both widths are instantiated once, in FlexStr.cpp.
extern template class CFlexStr<char>;
extern template class CFlexStr<unsigned short>;

// ---- Block functions -----------------------------------------------------

// Units of a UTF-16 string before its terminator; 0 for null.
int FlexStr_LenW(const unsigned short *wsz);

// Releases one owner of a block: a count above 0 is decremented; an ordinary
// block with a count of 0 or below (one owner, or locked) is freed; the empty
// block's count 0 becomes -1. Null does nothing.
void FlexStr_ReleaseData(_FlexStrData *pData);

// Gives *ppData a capacity for nChars elements (terminator included): the
// stepped capacity when bStepped, else exactly nChars. nChars <= 0 releases
// the block and attaches the empty block. With bForceNew, or when the block
// is the empty one or shared, a new private block receives a copy of the
// elements (the length cut to capacity - 1) and the old block is released;
// otherwise the block is resized in place and its length cut when it no
// longer fits. Returns 1, or 0 with *ppData unchanged when memory runs out.
template <class T>
int FlexStr_ReallocBuffer(_FlexStrData **ppData, int nChars, int bStepped, int bForceNew);

// Appends up to nCount elements of src (all when nCount < 0), stopping at a
// 0, narrowing or widening from width S to T. A shared or empty block is
// replaced by a private copy first; the block grows to the stepped capacity.
// src may lie inside the block. Returns 1, or 0 for null arguments or when
// memory runs out (the block unchanged).
template <class T, class S>
int FlexStr_AppendChars(_FlexStrData **ppData, const S *src, int nCount);

// The string placement of the formatting engines: appends min(nPrecision,
// length) elements of src (all for a negative precision), preceded by enough
// spaces to fill nWidth; an empty src appends nothing at all. nCount is the
// length of src in elements, or negative to measure it up to its 0. Returns
// 1, or 0 for a null src or when memory runs out (the block unchanged).
template <class T, class S>
int FlexStr_AppendCharsF(_FlexStrData **ppData, int nWidth, int nPrecision, const S *src,
                         int nCount);

// UTF-8 form of a UTF-16 string, each unit encoded on its own as
// UCS2_WChar2UTF8Char does (1 to 3 bytes), written terminated into szOut
// (a null szOut only counts). Returns the byte count, terminator excluded;
// 0 for a null input.
int FlexStr_XStr2UTF8Str(const unsigned short *wszStr, char *szOut);

// A new malloc'd, terminated UTF-8 form of wszStr; the caller frees it. Null
// for a null input, when a non-empty string gives no bytes, or when memory
// runs out.
char *FlexStr_AXStr2UTF8Str(const unsigned short *wszStr);
