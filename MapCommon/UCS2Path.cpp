// Path and file-name functions over terminated UTF-16 paths and over
// reference-counted strings of both widths. The rules (last component,
// extension, separator collapsing) are written once over an array and a
// length and shared by both sets.
#include "MapCommon/UCS2Path.h"

#include <cstddef>

#include "MapCommon/UCS2.h"

enum { kSlash = '/', kBackslash = '\\', kDot = '.', kCR = '\r', kLF = '\n', kQuestion = '?' };

template <class C>
static inline bool isSeparator(C c) {
    return c == kSlash || c == kBackslash;
}

// Units standardising removes wherever they are, and appending drops from a
// component.
template <class C>
static inline bool isDropped(C c) {
    return c == kCR || c == kLF || c == kQuestion;
}

template <class C>
static size_t lengthOf(const C *p) {
    size_t n = 0;
    while (p[n] != 0) ++n;
    return n;
}

// Index where the last component of the n elements at p starts.
template <class C>
static size_t lastComponentIndex(const C *p, size_t n) {
    size_t end = n;
    while (end > 0 && isSeparator(p[end - 1])) --end;
    if (end == 0) return 0;  // empty, or only separators: the whole path
    size_t i = end;
    while (i > 0 && !isSeparator(p[i - 1])) --i;
    return i;
}

// Index of the extension's dot in the n elements at p, or -1.
template <class C>
static long extensionIndex(const C *p, size_t n) {
    size_t i = n;
    while (i > 0) {
        C c = p[i - 1];
        if (isSeparator(c)) return -1;
        if (c == kDot) break;
        --i;
    }
    if (i == 0) return -1;
    size_t iDot = i - 1;
    if (iDot == 0) return n > 1 ? 0 : -1;  // ".profile" is its own extension
    if (iDot + 1 >= n) return -1;          // "name."
    C before = p[iDot - 1];
    if (before == kDot || isSeparator(before)) return -1;  // "a..b", "dir/.x"
    return (long)iDot;
}

// The path's separator: the kind of its first separator, '/' when none.
template <class C>
static C chosenSeparator(const C *p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (isSeparator(p[i])) return p[i];
    }
    return (C)kSlash;
}

// Collapses runs of sep in the n elements at p: the first run of two or
// more keeps two, every later run keeps one. Returns the new length (the
// caller terminates).
template <class C>
static size_t collapseSeparators(C *p, size_t n, C sep) {
    bool bKeptDouble = false;
    size_t w = 0;
    for (size_t r = 0; r < n;) {
        if (p[r] != sep) {
            p[w++] = p[r++];
            continue;
        }
        size_t nRun = 0;
        while (r < n && p[r] == sep) {
            ++nRun;
            ++r;
        }
        size_t nKeep = 1;
        if (nRun >= 2 && !bKeptDouble) {
            nKeep = 2;
            bKeptDouble = true;
        }
        for (size_t k = 0; k < nKeep; ++k) p[w++] = sep;
    }
    return w;
}

// ---------------------------------------------------------------------------
// UTF-16 paths in place

const unsigned short *UCS2_FindLastPathComponent(const unsigned short *wszPath) {
    if (wszPath == nullptr) return nullptr;
    return wszPath + lastComponentIndex(wszPath, lengthOf(wszPath));
}

unsigned short *UCS2_FindLastPathComponent(unsigned short *wszPath) {
    return const_cast<unsigned short *>(
        UCS2_FindLastPathComponent(static_cast<const unsigned short *>(wszPath)));
}

unsigned short *UCS2_RemoveLastPathComponent(unsigned short *wszPath) {
    if (wszPath == nullptr) return nullptr;
    *UCS2_FindLastPathComponent(wszPath) = 0;
    return wszPath;
}

unsigned short *UCS2_StandardizePath(unsigned short *wszPath) {
    if (wszPath == nullptr) return nullptr;
    UCS2_Remove(wszPath, kLF);
    UCS2_Remove(wszPath, kCR);
    UCS2_Remove(wszPath, kQuestion);
    UCS2_TrimLeft(wszPath);
    UCS2_TrimRight(wszPath);
    size_t n = lengthOf(wszPath);
    if (n == 0) return wszPath;
    unsigned short sep = chosenSeparator(wszPath, n);
    n = collapseSeparators(wszPath, n, sep);
    if (wszPath[n - 1] != sep) wszPath[n++] = sep;
    wszPath[n] = 0;
    return wszPath;
}

unsigned short *UCS2_AppendPathComponent(unsigned short *wszPath,
                                         const unsigned short *wszComponent) {
    if (wszPath == nullptr || wszComponent == nullptr) return wszPath;
    while (isSeparator(*wszComponent)) ++wszComponent;
    if (*wszComponent == 0) return wszPath;
    UCS2_StandardizePath(wszPath);
    unsigned short *p = wszPath + lengthOf(wszPath);
    for (; *wszComponent != 0; ++wszComponent) {
        if (!isDropped(*wszComponent)) *p++ = *wszComponent;
    }
    *p = 0;
    return wszPath;
}

const unsigned short *UCS2_FindFileExtension(const unsigned short *wszPath) {
    if (wszPath == nullptr) return nullptr;
    long i = extensionIndex(wszPath, lengthOf(wszPath));
    return i < 0 ? nullptr : wszPath + i;
}

unsigned short *UCS2_FindFileExtension(unsigned short *wszPath) {
    return const_cast<unsigned short *>(
        UCS2_FindFileExtension(static_cast<const unsigned short *>(wszPath)));
}

unsigned short *UCS2_RemoveFileExtension(unsigned short *wszPath) {
    unsigned short *pDot = UCS2_FindFileExtension(wszPath);
    if (pDot != nullptr) *pDot = 0;
    return wszPath;
}

unsigned short *UCS2_SetFileExtension(unsigned short *wszPath, const unsigned short *wszExtension) {
    if (wszPath == nullptr || wszExtension == nullptr || *wszExtension == 0) return wszPath;
    UCS2_RemoveFileExtension(wszPath);
    size_t n = lengthOf(wszPath);
    while (n > 0 && wszPath[n - 1] == kDot) --n;
    wszPath[n] = 0;
    while (*wszExtension == kDot) ++wszExtension;
    if (*wszExtension == 0) return wszPath;
    wszPath[n++] = kDot;
    while (*wszExtension != 0) wszPath[n++] = *wszExtension++;
    wszPath[n] = 0;
    return wszPath;
}

// ---------------------------------------------------------------------------
// Reference-counted paths

// An element of width T from an element of width S: bytes are widened by
// zero extension, units narrowed to their low byte.
template <class T>
static inline T convertElement(char c) {
    return (T)(unsigned char)c;
}
template <class T>
static inline T convertElement(unsigned short u) {
    return (T)(u & (sizeof(T) == 1 ? 0xFF : 0xFFFF));
}

template <class T>
int FlexStr_FindLastPathComponent(const CFlexStr<T> &str) {
    return (int)lastComponentIndex(str.GetBufferPtr(), (size_t)str.GetLength());
}

template <class T>
CFlexStr<T> &FlexStr_RemoveLastPathComponent(CFlexStr<T> &str) {
    int i = FlexStr_FindLastPathComponent(str);
    if (i < 1) {
        str.Empty();
    } else {
        str = str.Left(i);
    }
    return str;
}

template <class T>
CFlexStr<T> &FlexStr_StandardizePath(CFlexStr<T> &str) {
    str.Remove((T)kLF);
    str.Remove((T)kCR);
    str.Remove((T)kQuestion);
    str.TrimLeft();
    str.TrimRight();
    int n = str.GetLength();
    if (n == 0) return str;
    T sep = chosenSeparator(str.GetBufferPtr(), (size_t)n);
    str.Replace(sep == (T)kSlash ? (T)kBackslash : (T)kSlash, sep);
    T *p = str.GetBuffer(n);
    if (p == nullptr) return str;  // out of memory: the path stays as it is
    size_t nUnits = collapseSeparators(p, (size_t)n, sep);
    p[nUnits] = 0;
    str.ReleaseBuffer((int)nUnits);
    if (str.GetAt((int)nUnits - 1) != sep) str += sep;
    return str;
}

template <class T, class S>
CFlexStr<T> &FlexStr_AppendPathComponent(CFlexStr<T> &str, const S *component) {
    if (component == nullptr) return str;
    // Convert first, so that the rules see the elements that end up in the
    // path (a unit that narrows to a line feed is dropped like one).
    CFlexStr<T> converted;
    for (; *component != 0; ++component) {
        T t = convertElement<T>(*component);
        if (t != 0) converted += t;
    }
    const T *p = converted;
    while (isSeparator(*p)) ++p;
    if (*p == 0) return str;
    CFlexStr<T> piece;
    for (; *p != 0; ++p) {
        if (!isDropped(*p)) piece += *p;
    }
    FlexStr_StandardizePath(str);
    str += piece;
    return str;
}

template <class T>
int FlexStr_FindFileExtension(const CFlexStr<T> &str) {
    return (int)extensionIndex(str.GetBufferPtr(), (size_t)str.GetLength());
}

template <class T>
CFlexStr<T> &FlexStr_RemoveFileExtension(CFlexStr<T> &str) {
    int i = FlexStr_FindFileExtension(str);
    if (i >= 0) str = str.Left(i);
    return str;
}

template int FlexStr_FindLastPathComponent<char>(const CFlexStr<char> &);
template int FlexStr_FindLastPathComponent<unsigned short>(const CFlexStr<unsigned short> &);
template CFlexStr<char> &FlexStr_RemoveLastPathComponent<char>(CFlexStr<char> &);
template CFlexStr<unsigned short> &FlexStr_RemoveLastPathComponent<unsigned short>(
    CFlexStr<unsigned short> &);
template CFlexStr<char> &FlexStr_StandardizePath<char>(CFlexStr<char> &);
template CFlexStr<unsigned short> &FlexStr_StandardizePath<unsigned short>(
    CFlexStr<unsigned short> &);
template CFlexStr<char> &FlexStr_AppendPathComponent<char, char>(CFlexStr<char> &, const char *);
template CFlexStr<char> &FlexStr_AppendPathComponent<char, unsigned short>(CFlexStr<char> &,
                                                                           const unsigned short *);
template CFlexStr<unsigned short> &FlexStr_AppendPathComponent<unsigned short, char>(
    CFlexStr<unsigned short> &, const char *);
template CFlexStr<unsigned short> &FlexStr_AppendPathComponent<unsigned short, unsigned short>(
    CFlexStr<unsigned short> &, const unsigned short *);
template int FlexStr_FindFileExtension<char>(const CFlexStr<char> &);
template int FlexStr_FindFileExtension<unsigned short>(const CFlexStr<unsigned short> &);
template CFlexStr<char> &FlexStr_RemoveFileExtension<char>(CFlexStr<char> &);
template CFlexStr<unsigned short> &FlexStr_RemoveFileExtension<unsigned short>(
    CFlexStr<unsigned short> &);
