// J-prefixed value classes: the null marker, JInteger, JString and
// JSimpleStringBuffer (see JValues.h for the object model).
#include "MapCommon/JValues.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Int.h"

// Implements reference-counted value handles: an integer, a UTF-16 string and a growable text
// buffer, each holding one pointer to a malloc'd payload, with a null pointer standing for the
// null value. Copying a handle only raises the payload's count. Integers and strings are
// copy-on-write: methods that edit a value in place first call copyBeforeChange, so other sharers
// keep the old value. The buffer instead edits its payload in place, so an append shows through
// every handle sharing it. Public text overloads measure their argument and pass a counted text to
// shared helpers. The counts are plain ints, so handles sharing a payload must not be used from
// several threads without a lock.
const JNULL Jnull{};

JObject::~JObject() {}

// Largest text a string or buffer holds, in units. Counts beyond it fail as
// allocation failures, so that n + 17 units and their bytes never overflow.
enum { kJMaxUnits = 0x3FFFFFF0 };

// ---------------------------------------------------------------------------
// Text helpers shared by the string and the buffer. A text is given either
// as 8-bit bytes (psz, widened with zero extension) or as UTF-16 units
// (pwsz); exactly one of the two is non-null.

// Units before the terminator, saturated at kJMaxUnits + 1.
static int unitsIn(const unsigned short *wsz) {
    int n = 0;
    while (n <= kJMaxUnits && wsz[n] != 0) ++n;
    return n;
}

static int bytesIn(const char *sz) {
    // The length is capped while still a size_t, because a length above INT_MAX would change value
    // in the cast to int. The capped result, kJMaxUnits + 1, is one more than the allocators
    // accept, so an oversized text is refused there rather than cut short.
    size_t n = strlen(sz);
    return n > (size_t)kJMaxUnits ? kJMaxUnits + 1 : (int)n;
}

static unsigned short unitAt(const char *psz, const unsigned short *pwsz, int i) {
    // The cast through unsigned char matters where char is signed: byte 0xE9 would otherwise widen
    // from -23 to 0xFFE9 instead of 0x00E9.
    return psz != nullptr ? (unsigned short)(unsigned char)psz[i] : pwsz[i];
}

// Writes nUnits units of the text at wszDest (no terminator). The text may
// overlap the destination.
static void copyUnits(unsigned short *wszDest, const char *psz, const unsigned short *pwsz,
                      int nUnits) {
    if (psz != nullptr) {
        for (int i = 0; i < nUnits; ++i) wszDest[i] = (unsigned char)psz[i];
    } else if (nUnits > 0) {
        // memmove, unlike memcpy, allows source and destination to overlap. The nUnits test above
        // also keeps a negative count from turning into a huge size_t.
        memmove(wszDest, pwsz, (size_t)nUnits * sizeof(unsigned short));
    }
}

// 1 when p points into the units [pArea, pArea + nUnits). Compared as
// addresses, since p may belong to any object.
static bool pointsInto(const unsigned short *p, const unsigned short *pArea, int nUnits) {
    uintptr_t u = (uintptr_t)p, uStart = (uintptr_t)pArea;
    // The end is exclusive: with nUnits 4 the range covers 8 bytes, and the address right after
    // them does not count as inside.
    return u >= uStart && u < uStart + (uintptr_t)nUnits * sizeof(unsigned short);
}

// Two's complement arithmetic without overflow traps; a division by 0
// gives 0 and INT_MIN / -1 gives INT_MIN.
static int combine(int a, int b, char chOperation) {
    // Unsigned arithmetic wraps, whereas signed overflow is undefined in C++. For example,
    // 2147483647 + 1 comes out as INT_MIN, and 65536 * 65536 as 0.
    unsigned int ua = (unsigned int)a, ub = (unsigned int)b;
    switch (chOperation) {
        case '+':
            return (int)(ua + ub);
        case '-':
            return (int)(ua - ub);
        case '*':
            return (int)(ua * ub);
        // Any operation character other than the three above means division. It truncates toward
        // zero, so 7 / -2 gives -3. Both special cases must be caught before the division, since
        // either one is undefined behaviour and typically traps on x86.
        default:
            if (b == 0) return 0;
            if (a == INT_MIN && b == -1) return INT_MIN;
            return a / b;
    }
}

// ---------------------------------------------------------------------------
// JInteger

struct JIntegerData {
    int nRefCount;  // objects sharing the block (1 when new)
    int nValue;     // the integer
};

// Returns a block with count 1 that the caller owns, or null when malloc fails. Callers must cope
// with null, because execution may go on after the assert.
static JIntegerData *newIntegerData(int nValue) {
    JIntegerData *pData = static_cast<JIntegerData *>(malloc(sizeof(JIntegerData)));
    MC_ASSERT(NULL != pData);
    if (pData == nullptr) return nullptr;
    pData->nRefCount = 1;
    pData->nValue = nValue;
    return pData;
}

JInteger::JInteger() : m_pData(nullptr) {}

JInteger::JInteger(const JNULL &) : m_pData(nullptr) {}

JInteger::JInteger(const JInteger &oJInteger) : JObject(), m_pData(oJInteger.m_pData) {
    if (m_pData != nullptr) ++m_pData->nRefCount;
}

// When the allocation fails the new object is simply the null integer, so isNull is how a caller
// can tell.
JInteger::JInteger(int nValue) : m_pData(newIntegerData(nValue)) {}

JInteger::~JInteger() { releaseData(); }

JInteger &JInteger::operator=(const JInteger &oJInteger) {
    // This test also covers self-assignment, which the code below could not handle: releaseData
    // sets m_pData to null, and with x = x the last assignment would then read that null back and
    // lose the value.
    if (oJInteger.m_pData == m_pData) return *this;
    if (oJInteger.m_pData != nullptr) ++oJInteger.m_pData->nRefCount;
    releaseData();
    m_pData = oJInteger.m_pData;
    return *this;
}

JInteger &JInteger::operator=(const JNULL &) {
    releaseData();
    return *this;
}

JInteger &JInteger::operator=(int nValue) {
    // On a shared block this object first gets its own copy, so the other sharers keep their
    // number. A null integer becomes a real one. If memory runs out the assignment has no effect.
    if (copyBeforeChange()) m_pData->nValue = nValue;
    return *this;
}

JInteger::operator int() const { return toInt(); }

int JInteger::toInt() const {
    MC_ASSERT(NULL != m_pData);
    return m_pData != nullptr ? m_pData->nValue : 0;
}

JString JInteger::toString() const {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr) return JString();
    // The longest text is "-2147483648", 11 characters plus the terminator, so 16 bytes are
    // enough.
    char szText[16];
    {
        CLocaleScope cLocale;
        snprintf(szText, sizeof szText, "%d", m_pData->nValue);
    }
    return JString(szText);
}

// Fetches both operands for the binary operators. When either is null it returns false and leaves
// the outputs unwritten, so callers must test the result before they read a or b; they do so
// through && or the conditional operator.
bool JInteger::bothValues(const JInteger &oJInteger, int *pnThis, int *pnOther) const {
    MC_ASSERT(NULL != m_pData);
    MC_ASSERT(NULL != oJInteger.m_pData);
    if (m_pData == nullptr || oJInteger.m_pData == nullptr) return false;
    *pnThis = m_pData->nValue;
    *pnOther = oJInteger.m_pData->nValue;
    return true;
}

// A null operand gives a null result here, unlike combineInPlace, which counts a null object as 0:
// null + 5 stays null, while null += 5 makes the object 5.
JInteger JInteger::combined(int nOther, char chOperation) const {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr) return JInteger();
    return JInteger(combine(m_pData->nValue, nOther, chOperation));
}

JInteger &JInteger::combineInPlace(int nOther, char chOperation) {
    // The value must be read through m_pData after copyBeforeChange, which may have replaced the
    // block. On failure the object keeps its old value.
    if (copyBeforeChange()) m_pData->nValue = combine(m_pData->nValue, nOther, chOperation);
    return *this;
}

JInteger JInteger::operator+(int nOther) const { return combined(nOther, '+'); }
JInteger JInteger::operator-(int nOther) const { return combined(nOther, '-'); }
JInteger JInteger::operator*(int nOther) const { return combined(nOther, '*'); }
JInteger JInteger::operator/(int nOther) const { return combined(nOther, '/'); }

JInteger JInteger::operator+(const JInteger &oJInteger) const {
    int a, b;
    return bothValues(oJInteger, &a, &b) ? JInteger(combine(a, b, '+')) : JInteger();
}
JInteger JInteger::operator-(const JInteger &oJInteger) const {
    int a, b;
    return bothValues(oJInteger, &a, &b) ? JInteger(combine(a, b, '-')) : JInteger();
}
JInteger JInteger::operator*(const JInteger &oJInteger) const {
    int a, b;
    return bothValues(oJInteger, &a, &b) ? JInteger(combine(a, b, '*')) : JInteger();
}
JInteger JInteger::operator/(const JInteger &oJInteger) const {
    int a, b;
    return bothValues(oJInteger, &a, &b) ? JInteger(combine(a, b, '/')) : JInteger();
}

JInteger &JInteger::operator+=(int nOther) { return combineInPlace(nOther, '+'); }
JInteger &JInteger::operator-=(int nOther) { return combineInPlace(nOther, '-'); }
JInteger &JInteger::operator*=(int nOther) { return combineInPlace(nOther, '*'); }
JInteger &JInteger::operator/=(int nOther) { return combineInPlace(nOther, '/'); }

// The other value is read before this object changes: x += x must see the
// value from before.
JInteger &JInteger::operator+=(const JInteger &oJInteger) {
    MC_ASSERT(NULL != oJInteger.m_pData);
    // The value is passed by copy, so it stays valid even when both operands are one object or
    // share a block. A null right operand leaves this object as it was.
    return oJInteger.m_pData != nullptr ? combineInPlace(oJInteger.m_pData->nValue, '+') : *this;
}
JInteger &JInteger::operator-=(const JInteger &oJInteger) {
    MC_ASSERT(NULL != oJInteger.m_pData);
    return oJInteger.m_pData != nullptr ? combineInPlace(oJInteger.m_pData->nValue, '-') : *this;
}
JInteger &JInteger::operator*=(const JInteger &oJInteger) {
    MC_ASSERT(NULL != oJInteger.m_pData);
    return oJInteger.m_pData != nullptr ? combineInPlace(oJInteger.m_pData->nValue, '*') : *this;
}
JInteger &JInteger::operator/=(const JInteger &oJInteger) {
    MC_ASSERT(NULL != oJInteger.m_pData);
    return oJInteger.m_pData != nullptr ? combineInPlace(oJInteger.m_pData->nValue, '/') : *this;
}

// The object is stepped up, but the result is a separate integer holding the value from before: an
// object with 5 becomes 6 and the call yields 5. A null integer counts as 0, so it becomes 1 and
// the call yields 0.
JInteger JInteger::operator++() {
    if (!copyBeforeChange()) return JInteger();
    int nBefore = m_pData->nValue;
    m_pData->nValue = combine(nBefore, 1, '+');
    return JInteger(nBefore);
}

// Steps down by the same scheme as operator++, returning the earlier value. INT_MIN wraps to
// 2147483647 through combine.
JInteger JInteger::operator--() {
    if (!copyBeforeChange()) return JInteger();
    int nBefore = m_pData->nValue;
    m_pData->nValue = combine(nBefore, 1, '-');
    return JInteger(nBefore);
}

// A null integer answers false to all six comparisons with an int, != included. So != is not the
// negation of == here, and a false from either does not settle the matter unless the object is
// known to be non-null.
bool JInteger::operator==(int nOther) const {
    MC_ASSERT(NULL != m_pData);
    return m_pData != nullptr && m_pData->nValue == nOther;
}
bool JInteger::operator!=(int nOther) const {
    MC_ASSERT(NULL != m_pData);
    return m_pData != nullptr && m_pData->nValue != nOther;
}
bool JInteger::operator<(int nOther) const {
    MC_ASSERT(NULL != m_pData);
    return m_pData != nullptr && m_pData->nValue < nOther;
}
bool JInteger::operator>(int nOther) const {
    MC_ASSERT(NULL != m_pData);
    return m_pData != nullptr && m_pData->nValue > nOther;
}
bool JInteger::operator<=(int nOther) const {
    MC_ASSERT(NULL != m_pData);
    return m_pData != nullptr && m_pData->nValue <= nOther;
}
bool JInteger::operator>=(int nOther) const {
    MC_ASSERT(NULL != m_pData);
    return m_pData != nullptr && m_pData->nValue >= nOther;
}

bool JInteger::operator==(const JInteger &oJInteger) const {
    // Equal pointers cover two handles on one block and also two null integers, which count as
    // equal. Distinct blocks are then compared by value, so separately built 5 and 5 are equal
    // too.
    if (m_pData == oJInteger.m_pData) return true;
    if (m_pData == nullptr || oJInteger.m_pData == nullptr) return false;
    return m_pData->nValue == oJInteger.m_pData->nValue;
}
// Here != is the exact negation of ==, so a null integer differs from every non-null one. The
// ordering operators below give false as soon as one side is null, so two nulls are equal yet
// neither <= nor >= holds.
bool JInteger::operator!=(const JInteger &oJInteger) const { return !(*this == oJInteger); }

bool JInteger::operator<(const JInteger &oJInteger) const {
    int a, b;
    return bothValues(oJInteger, &a, &b) && a < b;
}
bool JInteger::operator>(const JInteger &oJInteger) const {
    int a, b;
    return bothValues(oJInteger, &a, &b) && a > b;
}
bool JInteger::operator<=(const JInteger &oJInteger) const {
    int a, b;
    return bothValues(oJInteger, &a, &b) && a <= b;
}
bool JInteger::operator>=(const JInteger &oJInteger) const {
    int a, b;
    return bothValues(oJInteger, &a, &b) && a >= b;
}

// Must succeed before nValue is written. It makes the block exist and belong to this object alone:
// a null object gets a block holding 0, a sole owner keeps its block, and a sharer gets a copy.
// Returns 0 when memory runs out, with the object unchanged.
int JInteger::copyBeforeChange() {
    if (m_pData == nullptr) {
        validate();
        return m_pData != nullptr;
    }
    if (m_pData->nRefCount < 2) return 1;
    JIntegerData *pCopy = newIntegerData(m_pData->nValue);
    if (pCopy == nullptr) return 0;
    // The share is given up only once the copy exists, so a failed allocation loses nothing. The
    // count was at least 2, so it cannot reach 0 here and the old block needs no free.
    --m_pData->nRefCount;
    m_pData = pCopy;
    return 1;
}

void JInteger::validate() {
    if (m_pData == nullptr) m_pData = newIntegerData(0);
}

void JInteger::releaseData() {
    if (m_pData == nullptr) return;
    // Only the last sharer frees the block. Clearing the pointer afterwards makes a second call
    // harmless and leaves the object null, which the assignment from JNULL relies on.
    if (--m_pData->nRefCount <= 0) free(m_pData);
    m_pData = nullptr;
}

bool JInteger::isNull() const { return m_pData == nullptr; }

// Hands the value out and destroys the object, so the object must have been created with new and
// must not be touched afterwards. The result takes its share before the delete: the count goes
// from 1 to 2 and back to 1, and the block survives.
JInteger JInteger::exuviate() {
    validate();
    JInteger oResult(*this);
    delete this;
    return oResult;
}

// ---------------------------------------------------------------------------
// JString

// One block: these fields, then nAllocChars units.
struct JStringData {
    int nRefCount;           // objects sharing the block (1 when new)
    int nAllocChars;         // units the character area holds, terminator included
    int nNumChars;           // length in units
    unsigned short *pChars;  // the character area right behind these fields
};

static unsigned short *stringArea(JStringData *pData) {
    // pData + 1 is the first byte after the header. The header contains a pointer and ints, so its
    // size keeps that address suitably aligned for 16-bit units.
    return reinterpret_cast<unsigned short *>(pData + 1);
}

// A zero-filled block for nNumChars units and the terminator, count 1;
// null (reported) when memory runs out or the size is beyond the limit.
static JStringData *newStringData(int nNumChars) {
    JStringData *pData = nullptr;
    if (nNumChars <= kJMaxUnits) {
        size_t nBytes = sizeof(JStringData) + ((size_t)nNumChars + 1) * sizeof(unsigned short);
        pData = static_cast<JStringData *>(malloc(nBytes));
        // The zero fill supplies nNumChars 0 and a terminator at every position, so a new block is
        // a valid empty string and code that copies units into it need not write a terminator.
        if (pData != nullptr) memset(pData, 0, nBytes);
    }
    MC_ASSERT(NULL != pData);
    if (pData == nullptr) return nullptr;
    pData->nRefCount = 1;
    pData->nAllocChars = nNumChars + 1;
    pData->pChars = stringArea(pData);
    return pData;
}

// Drops one share of a block, freeing it at count 0.
static void releaseStringData(JStringData *pData) {
    if (--pData->nRefCount <= 0) free(pData);
}

JString::JString() : m_pData(nullptr) {}

JString::JString(const JNULL &) : m_pData(nullptr) {}

JString::JString(const JString &oStr) : JObject(), m_pData(oStr.m_pData) {
    if (m_pData != nullptr) ++m_pData->nRefCount;
}

JString::JString(const char *sz) : m_pData(nullptr) {
    if (sz != nullptr) assignUnits(sz, nullptr, bytesIn(sz));
}

// Without a range the text must end in a zero unit. A null pointer gives the null string, while an
// empty text gives a non-null string of length 0.
JString::JString(const unsigned short *wsz) : m_pData(nullptr) {
    if (wsz != nullptr) assignUnits(nullptr, wsz, unitsIn(wsz));
}

// Builds a string from units nStart up to but not including nEnd, clamping both ends to the text.
// With "abc", the range 1 to 10 is cut to 1 to 3 and gives "bc", while 5 to 9 becomes 3 to 3 and
// gives an empty string. A reversed range is empty as well, not null.
JString::JString(const unsigned short *wsz, int nStart, int nEnd) : m_pData(nullptr) {
    if (wsz == nullptr) return;
    if (nStart < 0) nStart = 0;
    if (nEnd < nStart) {
        createData(0);
        return;
    }
    // Never read past the text's terminator, whatever nEnd says.
    int nAvail = 0;
    while (nAvail < nEnd && wsz[nAvail] != 0) ++nAvail;
    if (nEnd > nAvail) nEnd = nAvail;
    if (nStart > nEnd) nStart = nEnd;
    // createData also allocates for a length of 0, which is what makes an empty range differ from
    // null. On failure the object stays null.
    if (!createData(nEnd - nStart)) return;
    copyUnits(m_pData->pChars, nullptr, wsz + nStart, nEnd - nStart);
    m_pData->nNumChars = nEnd - nStart;
}

JString::~JString() { releaseData(); }

JString &JString::operator=(const JString &oStr) {
    // Needed for self-assignment: without it releaseData would clear the very pointer that is read
    // back two lines later.
    if (oStr.m_pData == m_pData) return *this;
    if (oStr.m_pData != nullptr) ++oStr.m_pData->nRefCount;
    releaseData();
    m_pData = oStr.m_pData;
    return *this;
}

JString &JString::operator=(const JNULL &) {
    releaseData();
    return *this;
}

// A null pointer makes the string null, but "" goes through assignUnits and gives a non-null empty
// string.
JString &JString::operator=(const char *sz) {
    if (sz == nullptr) {
        releaseData();
        return *this;
    }
    return assignUnits(sz, nullptr, bytesIn(sz));
}

JString &JString::operator=(const unsigned short *wsz) {
    if (wsz == nullptr) {
        releaseData();
        return *this;
    }
    return assignUnits(nullptr, wsz, unitsIn(wsz));
}

bool JString::isOwnText(const unsigned short *p) const {
    // The whole allocated area is tested, not just the current length, so a pointer to the
    // terminator also counts as own text.
    return m_pData != nullptr && pointsInto(p, m_pData->pChars, m_pData->nAllocChars);
}

// Text that lies inside this string's block is kept alive by an extra
// share while the string changes: the share forces a private copy, and the
// text is read from the old block before the share is dropped.
JString &JString::assignUnits(const char *psz, const unsigned short *pwsz, int nUnits) {
    JStringData *pHold = nullptr;
    if (pwsz != nullptr && isOwnText(pwsz)) {
        pHold = m_pData;
        ++pHold->nRefCount;
    }
    // With own text in an unshared block the count goes from 1 to 2 above, copyBeforeChange moves
    // this string to a copy and leaves 1, and the release below frees the old block. If the copy
    // fails, the release merely brings the count back to 1 and the string is unchanged.
    if (copyBeforeChange(nUnits)) {
        copyUnits(m_pData->pChars, psz, pwsz, nUnits);
        m_pData->pChars[nUnits] = 0;
        m_pData->nNumChars = nUnits;
    }
    if (pHold != nullptr) releaseStringData(pHold);
    return *this;
}

// Appending nothing returns early, so a null string stays null when "" is added to it. For s += s
// with "ab", nOld is 2, the private copy has room for 4 units, and "ab" is read from the held old
// block to give "abab".
JString &JString::appendUnits(const char *psz, const unsigned short *pwsz, int nUnits) {
    if (nUnits <= 0) return *this;
    JStringData *pHold = nullptr;
    if (pwsz != nullptr && isOwnText(pwsz)) {
        pHold = m_pData;
        ++pHold->nRefCount;
    }
    int nOld = m_pData != nullptr ? m_pData->nNumChars : 0;
    // Both counts are at most kJMaxUnits + 1, so the sum fits in an int;
    // one beyond the limit fails in the allocation.
    if (copyBeforeChange(nOld + nUnits)) {
        copyUnits(m_pData->pChars + nOld, psz, pwsz, nUnits);
        m_pData->nNumChars = nOld + nUnits;
        m_pData->pChars[m_pData->nNumChars] = 0;
    }
    if (pHold != nullptr) releaseStringData(pHold);
    return *this;
}

// Exposes the internal units without copying. The pointer is null for the null string, and it goes
// stale once the string changes or the last share of the block is dropped, so it should not be
// kept.
JString::operator const unsigned short *() const {
    return m_pData != nullptr ? m_pData->pChars : nullptr;
}

int JString::length() const {
    MC_ASSERT(NULL != m_pData);
    return m_pData != nullptr ? m_pData->nNumChars : 0;
}

JString &JString::operator+=(const char *sz) {
    if (sz == nullptr) return *this;
    return appendUnits(sz, nullptr, bytesIn(sz));
}

JString &JString::operator+=(const unsigned short *wsz) {
    if (wsz == nullptr) return *this;
    return appendUnits(nullptr, wsz, unitsIn(wsz));
}

JString &JString::operator+=(const JString &oStr) {
    if (oStr.m_pData == nullptr) return *this;
    // The pointer and length are taken before appendUnits runs, so they still describe the old
    // text when oStr is this same string and its m_pData is replaced during the append.
    return appendUnits(nullptr, oStr.m_pData->pChars, oStr.m_pData->nNumChars);
}

// Compares without any bounds check. Callers must have a non-null string and make sure that nPos +
// nUnits does not exceed its length.
int JString::matchesAt(int nPos, const char *psz, const unsigned short *pwsz, int nUnits) const {
    const unsigned short *pChars = m_pData->pChars + nPos;
    for (int i = 0; i < nUnits; ++i)
        if (pChars[i] != unitAt(psz, pwsz, i)) return 0;
    return 1;
}

// Lengths are compared first, which both rejects "ab" against "abc" at once and keeps matchesAt
// inside the text. The null string equals no counted text, not even an empty one.
int JString::equalsUnits(const char *psz, const unsigned short *pwsz, int nUnits) const {
    if (m_pData == nullptr || m_pData->nNumChars != nUnits) return 0;
    return matchesAt(0, psz, pwsz, nUnits);
}

int JString::equals(const char *sz) const {
    // A null pointer stands for the null string, so only a null string equals it.
    if (sz == nullptr) return isNull();
    return equalsUnits(sz, nullptr, bytesIn(sz));
}

int JString::equals(const unsigned short *wsz) const {
    if (wsz == nullptr) return isNull();
    return equalsUnits(nullptr, wsz, unitsIn(wsz));
}

int JString::equals(const JString &oStr) const {
    if (oStr.m_pData == nullptr) return isNull();
    if (oStr.m_pData == m_pData) return 1;
    return equalsUnits(nullptr, oStr.m_pData->pChars, oStr.m_pData->nNumChars);
}

// A single character is handled as a text of length 1, so the match requires the whole string to
// be that one character.
int JString::equals(char ch) const { return equalsUnits(&ch, nullptr, 1); }

int JString::equals(unsigned short u) const { return equalsUnits(nullptr, &u, 1); }

// An empty prefix answers 0, even though containsUnits answers 1 for an empty text. Callers that
// want "every string starts with nothing" must handle that case themselves.
int JString::startsWithUnits(const char *psz, const unsigned short *pwsz, int nUnits) const {
    if (nUnits == 0) return 0;
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr || nUnits > m_pData->nNumChars) return 0;
    return matchesAt(0, psz, pwsz, nUnits);
}

int JString::startsWith(const char *sz) const {
    if (sz == nullptr) return isNull();
    return startsWithUnits(sz, nullptr, bytesIn(sz));
}

int JString::startsWith(const unsigned short *wsz) const {
    if (wsz == nullptr) return isNull();
    return startsWithUnits(nullptr, wsz, unitsIn(wsz));
}

// A null JString as prefix answers 0 in every case, whereas the pointer overloads answer 1 for a
// null prefix on a null string.
int JString::startsWith(const JString &oStr) const {
    MC_ASSERT(NULL != oStr.m_pData);
    if (oStr.m_pData == nullptr) return 0;
    return startsWithUnits(nullptr, oStr.m_pData->pChars, oStr.m_pData->nNumChars);
}

int JString::endsWithUnits(const char *psz, const unsigned short *pwsz, int nUnits) const {
    if (nUnits == 0) return 0;
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr || nUnits > m_pData->nNumChars) return 0;
    // The length check above keeps this position from going negative. For "abcde" and "de" it is 5
    // - 2 = 3.
    return matchesAt(m_pData->nNumChars - nUnits, psz, pwsz, nUnits);
}

int JString::endsWith(const char *sz) const {
    if (sz == nullptr) return 0;
    return endsWithUnits(sz, nullptr, bytesIn(sz));
}

int JString::endsWith(const unsigned short *wsz) const {
    if (wsz == nullptr) return 0;
    return endsWithUnits(nullptr, wsz, unitsIn(wsz));
}

int JString::endsWith(const JString &oStr) const {
    if (oStr.m_pData == nullptr) return 0;
    return endsWithUnits(nullptr, oStr.m_pData->pChars, oStr.m_pData->nNumChars);
}

// Every position from 0 to n - m inclusive is tried, so a text at the very
// end of the string, or equal to the whole string, is found.
int JString::containsUnits(const char *psz, const unsigned short *pwsz, int nUnits) const {
    // This comes before the null check, so an empty text is reported as contained even in the null
    // string.
    if (nUnits == 0) return 1;
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr || nUnits > m_pData->nNumChars) return 0;
    for (int nPos = 0; nPos <= m_pData->nNumChars - nUnits; ++nPos)
        if (matchesAt(nPos, psz, pwsz, nUnits)) return 1;
    return 0;
}

int JString::contains(const char *sz) const {
    MC_ASSERT(NULL != sz);
    if (sz == nullptr) return 0;
    return containsUnits(sz, nullptr, bytesIn(sz));
}

int JString::contains(const unsigned short *wsz) const {
    MC_ASSERT(NULL != wsz);
    if (wsz == nullptr) return 0;
    return containsUnits(nullptr, wsz, unitsIn(wsz));
}

int JString::contains(const JString &oStr) const {
    MC_ASSERT(NULL != oStr.m_pData);
    if (oStr.m_pData == nullptr) return 0;
    return containsUnits(nullptr, oStr.m_pData->pChars, oStr.m_pData->nNumChars);
}

// Widens through unsigned char like unitAt, so a byte above 0x7F is looked up as the same unit
// that the byte constructors store.
int JString::indexOf(char ch) const { return indexOf((unsigned short)(unsigned char)ch); }

int JString::indexOf(unsigned short u) const {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr) return -1;
    for (int i = 0; i < m_pData->nNumChars; ++i)
        if (m_pData->pChars[i] == u) return i;
    return -1;
}

unsigned short JString::charAt(int nIndex) const {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr) return 0;
    MC_ASSERT((0 <= nIndex) && (nIndex < m_pData->nNumChars));
    if (nIndex < 0 || nIndex >= m_pData->nNumChars) return 0;
    return m_pData->pChars[nIndex];
}

// Takes units nStart up to but not including nEnd, where a negative nEnd means the end of the
// string. For "abcde", 1 to 3 gives "bc" and 2 to -1 gives "cde".
JString JString::substring(int nStart, int nEnd) const {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr) return JString();
    if (nEnd < 0) nEnd = m_pData->nNumChars;
    // A reversed range gives the null string, not an empty one. The test runs before the clamping:
    // on "abcde", 7 to -1 becomes 7 to 5 and is null, while 7 to 9 passes and is clamped to an
    // empty string at 5.
    if (nEnd < nStart) return JString();
    MC_ASSERT((0 <= nStart) && (nEnd <= m_pData->nNumChars));
    if (nStart < 0) nStart = 0;
    if (nEnd > m_pData->nNumChars) nEnd = m_pData->nNumChars;
    if (nStart > nEnd) nStart = nEnd;
    return JString(m_pData->pChars, nStart, nEnd);
}

// The result first shares this payload, then takes a private copy (an
// empty one for the null string), which is mapped in place. When the copy
// cannot be made the result is the null string: mapping the shared block
// would change this string too.
JString JString::caseMapped(bool bUpper) const {
    JString oResult(*this);
    // oResult shares the block at this point, so the count is at least 2 and a copy is certain to
    // be made. The stored length is not recomputed after the mapping, so the mapping has to keep
    // the number of units.
    if (!oResult.copyBeforeChange(-1)) return JString();
    if (bUpper)
        UCS2_StrUpr(oResult.m_pData->pChars);
    else
        UCS2_StrLwr(oResult.m_pData->pChars);
    return oResult;
}

JString JString::toLowerCase() const { return caseMapped(false); }

JString JString::toUpperCase() const { return caseMapped(true); }

// Compares identity, not text: true when both share one block or both are null. Two strings built
// separately from "ab" are different here; use equals to compare their contents.
bool JString::operator==(const JString &oStr) const { return m_pData == oStr.m_pData; }

bool JString::operator!=(const JString &oStr) const { return m_pData != oStr.m_pData; }

int JString::copyBeforeChange() { return copyBeforeChange(-1); }

// Makes the block private to this string with room for nNumChars units and a terminator, keeping
// the present text; -1 asks for privacy alone. Returns 1, or 0 with the string unchanged. It may
// replace the block, so callers must fetch m_pData->pChars again afterwards.
int JString::copyBeforeChange(int nNumChars) {
    if (m_pData == nullptr) return createData(nNumChars < 1 ? 32 : nNumChars);
    // The larger of the two lengths is used, so a request shorter than the present text never cuts
    // it off.
    int nNeeded = m_pData->nNumChars > nNumChars ? m_pData->nNumChars : nNumChars;
    if (m_pData->nRefCount > 1) {
        JStringData *pCopy = newStringData(nNeeded);
        if (pCopy == nullptr) return 0;
        // Only the text is copied; the terminator comes from the zero fill of the new block.
        copyUnits(pCopy->pChars, nullptr, m_pData->pChars, m_pData->nNumChars);
        pCopy->nNumChars = m_pData->nNumChars;
        --m_pData->nRefCount;
        m_pData = pCopy;
        return 1;
    }
    // Strictly greater leaves one unit for the terminator. A block made for "abc" holds 4 units,
    // so appending one more needs 4, fails this test and grows the area to 4 + 17 = 21 units,
    // which then takes texts of up to 20.
    if (m_pData->nAllocChars > nNeeded) return 1;
    // Sole owner: the whole block grows; its character pointer is set again
    // because the block may have moved.
    JStringData *pData = nullptr;
    if (nNeeded <= kJMaxUnits)
        pData = static_cast<JStringData *>(realloc(
            m_pData, sizeof(JStringData) + ((size_t)nNeeded + 17) * sizeof(unsigned short)));
    MC_ASSERT(NULL != pData);
    // When realloc fails it leaves the old block intact, and m_pData has not been touched yet, so
    // the string stays usable.
    if (pData == nullptr) return 0;
    pData->pChars = stringArea(pData);
    pData->nAllocChars = nNeeded + 17;
    m_pData = pData;
    return 1;
}

// Replaces the payload with an empty one that has room for nNumChars units. The new block is
// obtained before the old one is released, so a failure returns 0 and keeps the old text.
int JString::createData(int nNumChars) {
    MC_ASSERT(nNumChars >= 0);
    if (nNumChars < 0) return 0;
    JStringData *pData = newStringData(nNumChars);
    if (pData == nullptr) return 0;
    releaseData();
    m_pData = pData;
    return 1;
}

// Turns the null string into an empty one; a non-null string is left alone. It can still be null
// afterwards if memory ran out.
void JString::validate() {
    if (m_pData == nullptr) createData(16);
}

void JString::releaseData() {
    if (m_pData == nullptr) return;
    releaseStringData(m_pData);
    m_pData = nullptr;
}

bool JString::isNull() const { return m_pData == nullptr; }

// The object must come from new, since it deletes itself, and callers must use only the returned
// string. That string takes its share first, so the block outlives the delete.
JString JString::exuviate() {
    validate();
    JString oResult(*this);
    delete this;
    return oResult;
}

// ---------------------------------------------------------------------------
// JSimpleStringBuffer

// The header, then the first character area of nAllocChars units. When the
// buffer grows, only the character area moves (to a block of its own), so
// that every object sharing the header keeps a valid pointer.
struct JStrBufData {
    int nRefCount;           // objects sharing the header (1 when new)
    unsigned short *pChars;  // the character area: right behind the header, or a block of its own
    int nAllocChars;         // units the character area holds, terminator included
    int nNumChars;           // length in units
};

static unsigned short *bufferFirstArea(JStrBufData *pData) {
    return reinterpret_cast<unsigned short *>(pData + 1);
}

static JStrBufData *newBufferData(int nNumChars) {
    JStrBufData *pData = nullptr;
    if (nNumChars <= kJMaxUnits) {
        size_t nBytes = sizeof(JStrBufData) + ((size_t)nNumChars + 1) * sizeof(unsigned short);
        pData = static_cast<JStrBufData *>(malloc(nBytes));
        if (pData != nullptr) memset(pData, 0, nBytes);
    }
    MC_ASSERT(NULL != pData);
    if (pData == nullptr) return nullptr;
    pData->nRefCount = 1;
    pData->pChars = bufferFirstArea(pData);
    pData->nAllocChars = nNumChars + 1;
    return pData;
}

static void releaseBufferData(JStrBufData *pBuf) {
    if (--pBuf->nRefCount > 0) return;
    // The first area is part of the header's own block and must not be passed to free by itself.
    // An area that growth has moved is a separate block and has to be freed before the header,
    // which holds the only pointer to it.
    if (pBuf->pChars != bufferFirstArea(pBuf)) free(pBuf->pChars);
    free(pBuf);
}

// Gives the character area room for nAllocChars units, keeping the text.
// Returns 1, or 0 (reported) with the area unchanged.
static int growBufferArea(JStrBufData *pBuf, int nAllocChars) {
    unsigned short *pData = nullptr;
    size_t nBytes = (size_t)nAllocChars * sizeof(unsigned short);
    if (nAllocChars <= kJMaxUnits + 17) {
        // The first area cannot be given to realloc because it does not start a malloc block, so
        // the text is copied out along with its terminator. Its old space stays unused inside the
        // header block until that is freed. Later growth takes the realloc branch.
        if (pBuf->pChars == bufferFirstArea(pBuf)) {
            pData = static_cast<unsigned short *>(malloc(nBytes));
            if (pData != nullptr)
                memcpy(pData, pBuf->pChars, ((size_t)pBuf->nNumChars + 1) * sizeof(unsigned short));
        } else {
            pData = static_cast<unsigned short *>(realloc(pBuf->pChars, nBytes));
        }
    }
    MC_ASSERT(NULL != pData);
    if (pData == nullptr) return 0;
    pBuf->pChars = pData;
    pBuf->nAllocChars = nAllocChars;
    return 1;
}

JSimpleStringBuffer::JSimpleStringBuffer() : m_pData(nullptr) {}

JSimpleStringBuffer::JSimpleStringBuffer(const JNULL &) : m_pData(nullptr) {}

JSimpleStringBuffer::JSimpleStringBuffer(const JSimpleStringBuffer &oBuf)
    : JObject(), m_pData(oBuf.m_pData) {
    if (m_pData != nullptr) ++m_pData->nRefCount;
}

JSimpleStringBuffer::~JSimpleStringBuffer() { releaseData(); }

JSimpleStringBuffer &JSimpleStringBuffer::operator=(const JSimpleStringBuffer &oBuf) {
    // As with the string, self-assignment must stop here, since releaseData clears the pointer
    // that is read afterwards.
    if (oBuf.m_pData == m_pData) return *this;
    if (oBuf.m_pData != nullptr) ++oBuf.m_pData->nRefCount;
    releaseData();
    m_pData = oBuf.m_pData;
    return *this;
}

JSimpleStringBuffer &JSimpleStringBuffer::operator=(const JNULL &) {
    releaseData();
    return *this;
}

// Text inside this buffer is located again after the growth, which may
// move the character area.
JSimpleStringBuffer &JSimpleStringBuffer::appendUnits(const char *psz, const unsigned short *pwsz,
                                                      int nUnits) {
    if (nUnits <= 0) return *this;
    ptrdiff_t nOwnOffset = -1;
    // Recorded as an offset, since a pointer into the area would dangle once the growth has moved
    // the text and freed the old block.
    if (pwsz != nullptr && m_pData != nullptr &&
        pointsInto(pwsz, m_pData->pChars, m_pData->nAllocChars))
        nOwnOffset = pwsz - m_pData->pChars;
    int nOld = m_pData != nullptr ? m_pData->nNumChars : 0;
    // On failure the text is unchanged and the same buffer is returned, so a caller can notice a
    // lost append only through length. There is no private copy as in the string: the growth and
    // the new text reach all handles sharing the header.
    if (!adjustBuffer(nOld + nUnits)) return *this;
    if (nOwnOffset >= 0) pwsz = m_pData->pChars + nOwnOffset;
    copyUnits(m_pData->pChars + nOld, psz, pwsz, nUnits);
    m_pData->nNumChars = nOld + nUnits;
    m_pData->pChars[m_pData->nNumChars] = 0;
    return *this;
}

JSimpleStringBuffer &JSimpleStringBuffer::append(char ch) { return appendUnits(&ch, nullptr, 1); }

JSimpleStringBuffer &JSimpleStringBuffer::append(unsigned short u) {
    return appendUnits(nullptr, &u, 1);
}

JSimpleStringBuffer &JSimpleStringBuffer::append(const char *sz) {
    MC_ASSERT(NULL != sz);
    if (sz == nullptr) return *this;
    return appendUnits(sz, nullptr, bytesIn(sz));
}

JSimpleStringBuffer &JSimpleStringBuffer::append(const unsigned short *wsz) {
    MC_ASSERT(NULL != wsz);
    if (wsz == nullptr) return *this;
    return appendUnits(nullptr, wsz, unitsIn(wsz));
}

// A null string adds nothing. An empty one adds nothing either, and leaves a null buffer null,
// because appendUnits returns before it allocates.
JSimpleStringBuffer &JSimpleStringBuffer::append(const JString &oStr) {
    MC_ASSERT(NULL != oStr.m_pData);
    if (oStr.m_pData == nullptr) return *this;
    return appendUnits(nullptr, oStr.m_pData->pChars, oStr.m_pData->nNumChars);
}

unsigned short JSimpleStringBuffer::charAt(int nIndex) const {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr) return 0;
    MC_ASSERT((0 <= nIndex) && (nIndex < m_pData->nNumChars));
    if (nIndex < 0 || nIndex >= m_pData->nNumChars) return 0;
    return m_pData->pChars[nIndex];
}

// Cuts the text at nIndex: "abcde" with 2 becomes "ab". A negative index empties the buffer and
// one at or beyond the length does nothing. The area keeps its size for later appends, and the cut
// is seen by every handle sharing the buffer.
void JSimpleStringBuffer::deleteToEnd(int nIndex) {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr) return;
    if (nIndex < 1) nIndex = 0;
    if (nIndex >= m_pData->nNumChars) return;
    m_pData->nNumChars = nIndex;
    m_pData->pChars[nIndex] = 0;
}

void JSimpleStringBuffer::clear() {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr) return;
    m_pData->nNumChars = 0;
    m_pData->pChars[0] = 0;
}

int JSimpleStringBuffer::length() const {
    MC_ASSERT(NULL != m_pData);
    return m_pData != nullptr ? m_pData->nNumChars : 0;
}

// The result is a copy in a block of its own, so later changes to the buffer do not reach it.
JString JSimpleStringBuffer::toString() const {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr) return JString();
    return JString(m_pData->pChars, 0, m_pData->nNumChars);
}

// Ensures room for nNumChars units and a terminator. A first append of one unit creates an area of
// 2; the second append needs 2, which is not less than 2, so the area grows to 2 + 17 = 19 units
// and takes up to 18 before it grows again.
int JSimpleStringBuffer::adjustBuffer(int nNumChars) {
    if (m_pData == nullptr) return createData(nNumChars < 0 ? 32 : nNumChars);
    int nNeeded = m_pData->nNumChars > nNumChars ? m_pData->nNumChars : nNumChars;
    if (m_pData->nAllocChars > nNeeded) return 1;
    return growBufferArea(m_pData, nNeeded + 17);
}

// Gives this object a fresh, empty header of its own. Other handles keep the old header, so from
// here on changes are no longer shared with them.
int JSimpleStringBuffer::createData(int nNumChars) {
    MC_ASSERT(nNumChars >= 0);
    if (nNumChars < 0) return 0;
    JStrBufData *pData = newBufferData(nNumChars);
    if (pData == nullptr) return 0;
    releaseData();
    m_pData = pData;
    return 1;
}

void JSimpleStringBuffer::validate() {
    if (m_pData == nullptr) createData(32);
}

void JSimpleStringBuffer::releaseData() {
    if (m_pData == nullptr) return;
    releaseBufferData(m_pData);
    m_pData = nullptr;
}

bool JSimpleStringBuffer::isNull() const { return m_pData == nullptr; }

// Requires an object created with new, which is gone after the call. The result shares the header
// before the delete, so the text is handed over without being copied.
JSimpleStringBuffer JSimpleStringBuffer::exuviate() {
    validate();
    JSimpleStringBuffer oResult(*this);
    delete this;
    return oResult;
}

// True only for handles on the same header, or when both are null; equal text in separate buffers
// does not count.
bool JSimpleStringBuffer::operator==(const JSimpleStringBuffer &oBuf) const {
    return m_pData == oBuf.m_pData;
}

bool JSimpleStringBuffer::operator!=(const JSimpleStringBuffer &oBuf) const {
    return m_pData != oBuf.m_pData;
}
