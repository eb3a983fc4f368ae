// Internals shared by the string, formatting and trace modules of MapCommon;
// no other folder includes this file.
#pragma once

#include <locale.h>
#include <clocale>

#include "MapCommon/UCS2.h"

// Runs the C library's number and collation functions of its scope in the
// "C" locale (decimal point '.', byte order), whatever locale the process or
// thread has. Switches only the calling thread, and back on leaving.
class CLocaleScope {
public:
    CLocaleScope() : m_previous(nullptr) {
        locale_t c = cLocale();
        if (c != (locale_t)0) m_previous = uselocale(c);
    }
    ~CLocaleScope() {
        if (m_previous != (locale_t)0) uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;

private:
    static locale_t cLocale() {
        // Created once for the process; never freed (it lives as long as the
        // programs that format numbers).
        static locale_t s_c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
        return s_c;
    }
    locale_t m_previous;  // the thread's locale before the scope, restored at its end
};

// Widens a UTF-8 path into out, which has room for nOutUnits units with the
// terminator: for the 8-bit path forms of the file functions. 1, or 0 for a
// null path, invalid UTF-8 or a path that does not fit (out is then left as
// it was).
inline int ucs2WidenPath(const char *utf8Path, unsigned short *out, int nOutUnits) {
    if (utf8Path == nullptr) return 0;
    int nUnits = UCS2_UTF82UCS2(utf8Path, nullptr);
    if (nUnits < 0 || nUnits >= nOutUnits) return 0;
    return UCS2_UTF82UCS2(utf8Path, out) == nUnits;
}
