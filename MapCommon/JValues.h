// J-prefixed value classes: the object model of the J family and its three
// text and number classes, a boxed integer (JInteger), a UTF-16 string
// (JString) and a growable string buffer (JSimpleStringBuffer). The tables
// and lists of the family are in JTables.h. Keyword extraction and the
// French sentence chunker keep their words in these classes.
//
// Design. Every J object is a handle: besides its virtual table it holds
// m_pData, a pointer to a reference-counted payload. An object without
// payload is the null object of its class; several objects may share one
// payload, which counts them (1 when new) and is freed when the count drops
// to 0. Copy construction and assignment share the other object's payload.
//
// - JInteger and JString copy before a change: an operation that changes the
//   value first gives the object a private payload when the payload is
//   shared. They behave as values.
// - JSimpleStringBuffer (and every table and list of JTables.h) changes its
//   payload in place: every object sharing it sees the change. They behave
//   as references.
//
// Payloads:
//   JInteger            { nRefCount, nValue }
//   JString             one block: { nRefCount, nAllocChars, nNumChars,
//                       character pointer } followed by the characters
//   JSimpleStringBuffer { nRefCount, character pointer, nAllocChars,
//                       nNumChars } followed by the first character area
// nAllocChars counts UTF-16 units with the terminator's place, nNumChars the
// units in use; nNumChars < nAllocChars and the text is always terminated.
//
// Growth. A sole owner of a JString payload grows the whole block (and
// points its character pointer at the moved area). A buffer grows while it
// may be shared, so its payload header never moves: only its character area
// is reallocated, and every holder reads the new area through the shared
// header. Growth makes room for 16 units beyond the need (b + 17 units with
// the terminator).
//
// `exuviate()` (every class has one) is for objects created with new: it
// returns an object by value that shares the payload (validating a null
// object first, so the result always has a payload) and deletes the heap
// object. `new`, optional filling, then `exuviate()` is how callers get a
// non-null empty buffer, table or list.
//
// Failures. A violated precondition (an operation on a null object other
// than construction, assignment, isNull, validate, releaseData and exuviate;
// a null operand; a null text where text is required; an index out of
// range) is reported as a failed assertion (Dbg.h) and the operation then
// returns a neutral result (0, -1, a null object) without touching memory.
// A failed allocation is reported ("NULL != pData") and leaves the object as
// it was. 8-bit text is widened byte by byte (one unit from 0 to 255).
//
// Reference counts are plain integers: objects sharing a payload belong to
// one thread.
#pragma once

#include <type_traits>

class JString;

// The null marker: constructing any J class from Jnull gives its null
// object, assigning Jnull releases the payload, and comparing with Jnull
// (==, !=, either order) tests isNull().
class JNULL {};

// The one process-wide null marker.
extern const JNULL Jnull;

// The abstract base of the J classes. Each derived class keeps its own
// typed m_pData and calls releaseData from its destructor.
class JObject {
public:
    // True when the object has no payload.
    virtual bool isNull() const = 0;
    // Gives a null object a new empty payload (nothing when that cannot be
    // allocated); does nothing for an object with payload.
    virtual void validate() = 0;
    // Drops this object's share of the payload (freeing it at count 0) and
    // leaves the object null.
    virtual void releaseData() = 0;
    virtual ~JObject();
};

// Comparisons of any J object with Jnull: they test isNull().
template <class T, class = typename std::enable_if<std::is_base_of<JObject, T>::value>::type>
inline bool operator==(const T &o, const JNULL &) {
    return o.isNull();
}
template <class T, class = typename std::enable_if<std::is_base_of<JObject, T>::value>::type>
inline bool operator==(const JNULL &, const T &o) {
    return o.isNull();
}
template <class T, class = typename std::enable_if<std::is_base_of<JObject, T>::value>::type>
inline bool operator!=(const T &o, const JNULL &) {
    return !o.isNull();
}
template <class T, class = typename std::enable_if<std::is_base_of<JObject, T>::value>::type>
inline bool operator!=(const JNULL &, const T &o) {
    return !o.isNull();
}

// ---------------------------------------------------------------------------
// JInteger: a boxed int that copies before a change.
//
// Arithmetic wraps around in two's complement (no overflow trap); a
// division by 0 gives 0, and INT_MIN / -1 gives INT_MIN. An arithmetic or
// ordering operation on a null object, or with a null other operand, is
// reported ("NULL != m_pData", "NULL != oJInteger.m_pData") and gives the
// null JInteger or false.

struct JIntegerData;

class JInteger : public JObject {
public:
    // The null object.
    JInteger();
    JInteger(const JNULL &);
    // Shares oJInteger's payload.
    JInteger(const JInteger &oJInteger);
    // A new payload holding nValue (null when it cannot be allocated).
    JInteger(int nValue);
    ~JInteger() override;

    // Shares the other payload after releasing the own one; self-assignment
    // changes nothing.
    JInteger &operator=(const JInteger &oJInteger);
    // Releases the payload.
    JInteger &operator=(const JNULL &);
    // Copy before change, then store the value (a null object gets a
    // payload).
    JInteger &operator=(int nValue);

    // The value (0 for the null object, after a report).
    operator int() const;
    int toInt() const;
    // A new string with the value printed as "%d" (null for the null
    // object).
    JString toString() const;

    // A new JInteger holding this value combined with the other, this value
    // first (a - b, a / b).
    JInteger operator+(int nOther) const;
    JInteger operator-(int nOther) const;
    JInteger operator*(int nOther) const;
    JInteger operator/(int nOther) const;
    JInteger operator+(const JInteger &oJInteger) const;
    JInteger operator-(const JInteger &oJInteger) const;
    JInteger operator*(const JInteger &oJInteger) const;
    JInteger operator/(const JInteger &oJInteger) const;

    // Copy before change (a null object first gets the value 0), then
    // combine in place. Return this object.
    JInteger &operator+=(int nOther);
    JInteger &operator-=(int nOther);
    JInteger &operator*=(int nOther);
    JInteger &operator/=(int nOther);
    JInteger &operator+=(const JInteger &oJInteger);
    JInteger &operator-=(const JInteger &oJInteger);
    JInteger &operator*=(const JInteger &oJInteger);
    JInteger &operator/=(const JInteger &oJInteger);

    // Change this object's value by 1 (copying before change) and return a
    // JInteger holding the value from BEFORE the change, which is what the
    // callers of this family expect.
    JInteger operator++();
    JInteger operator--();

    // Value comparisons with an int.
    bool operator==(int nOther) const;
    bool operator!=(int nOther) const;
    bool operator<(int nOther) const;
    bool operator>(int nOther) const;
    bool operator<=(int nOther) const;
    bool operator>=(int nOther) const;
    // Between two objects: == is true when both share one payload (also
    // when both are null), false when exactly one is null, else the values
    // decide; != is the exact opposite. The orderings compare the values.
    bool operator==(const JInteger &oJInteger) const;
    bool operator!=(const JInteger &oJInteger) const;
    bool operator<(const JInteger &oJInteger) const;
    bool operator>(const JInteger &oJInteger) const;
    bool operator<=(const JInteger &oJInteger) const;
    bool operator>=(const JInteger &oJInteger) const;

    // A null object gets a payload with the value 0; a shared payload is
    // replaced by a private copy. Returns 1, or 0 when memory ran out (the
    // object unchanged).
    int copyBeforeChange();
    // A null object gets a new payload holding 0.
    void validate() override;
    void releaseData() override;
    bool isNull() const override;
    // For an object created with new: returns an object sharing its payload
    // (validated first) and deletes this object.
    JInteger exuviate();

private:
    // The value of a non-null pair of operands, or false after a report.
    bool bothValues(const JInteger &oJInteger, int *pnThis, int *pnOther) const;
    JInteger combined(int nOther, char chOperation) const;
    JInteger &combineInPlace(int nOther, char chOperation);

    JIntegerData *m_pData;  // the shared payload, null for the null object
};

// ---------------------------------------------------------------------------
// JString: UTF-16 text that copies before a change.
//
// Predicates return 1 or 0. Reading members on the null string report
// "NULL != m_pData" and give 0, -1 or the null string; equals and the null
// arguments of startsWith are defined for the null string (see each).

struct JStringData;

class JString : public JObject {
public:
    // The null string.
    JString();
    JString(const JNULL &);
    // Shares oStr's payload.
    JString(const JString &oStr);
    // A copy of 8-bit text, each byte one unit; null gives the null string.
    JString(const char *sz);
    // A copy of UTF-16 text; null gives the null string.
    JString(const unsigned short *wsz);
    // A copy of the units [nStart, nEnd) of wsz: nStart below 0 counts as 0,
    // an nEnd past the text's end counts as its length, nEnd below nStart
    // gives the empty string; null wsz gives the null string.
    JString(const unsigned short *wsz, int nStart, int nEnd);
    ~JString() override;

    JString &operator=(const JString &oStr);
    JString &operator=(const JNULL &);
    // Replace the text (copy before change); null makes the null string.
    // The text may lie inside this string.
    JString &operator=(const char *sz);
    JString &operator=(const unsigned short *wsz);

    // The terminated characters, null for the null string; valid until the
    // string changes or is released.
    operator const unsigned short *() const;
    // Length in units.
    int length() const;

    // Append (copy before change); a null or empty argument changes nothing.
    // The text may lie inside this string (s += s doubles it).
    JString &operator+=(const char *sz);
    JString &operator+=(const unsigned short *wsz);
    JString &operator+=(const JString &oStr);

    // Same characters and same length; a null argument equals only the null
    // string.
    int equals(const char *sz) const;
    int equals(const unsigned short *wsz) const;
    int equals(const JString &oStr) const;
    // The string is exactly that one character.
    int equals(char ch) const;
    int equals(unsigned short u) const;

    // The argument is a prefix. An empty argument gives 0; a null 8-bit or
    // UTF-16 argument gives isNull().
    int startsWith(const char *sz) const;
    int startsWith(const unsigned short *wsz) const;
    int startsWith(const JString &oStr) const;
    // The argument is a suffix; an empty, null or longer argument gives 0.
    int endsWith(const char *sz) const;
    int endsWith(const unsigned short *wsz) const;
    int endsWith(const JString &oStr) const;
    // The argument occurs at some position (also at the very end, or as the
    // whole string); an empty argument gives 1, a longer one 0.
    int contains(const char *sz) const;
    int contains(const unsigned short *wsz) const;
    int contains(const JString &oStr) const;

    // First index of the unit, -1 when absent.
    int indexOf(char ch) const;
    int indexOf(unsigned short u) const;
    // The unit at 0 <= nIndex < length() (0 out of range, after a report).
    unsigned short charAt(int nIndex) const;
    // A new string of the units [nStart, nEnd): an nEnd below 0 means the
    // length, an nEnd below nStart gives the null string. Both must lie
    // within 0 and the length; outside, the range is reported and clamped.
    JString substring(int nStart, int nEnd) const;
    // A new string, lower- or upper-cased unit by unit (UCS2_StrLwr,
    // UCS2_StrUpr); the null string gives an empty string.
    JString toLowerCase() const;
    JString toUpperCase() const;

    // Identity of the shared payload (true also when both are null); compare
    // the characters with equals.
    bool operator==(const JString &oStr) const;
    bool operator!=(const JString &oStr) const;

    // Make the payload private and large enough for nNumChars units (-1:
    // no more than now). A null string gets a new payload of 32 units (or
    // nNumChars when that is 1 or more); a shared one a private copy; a sole
    // owner whose block is too small grows it to nNumChars + 17 units.
    // Returns 1, or 0 when memory ran out (the string unchanged).
    int copyBeforeChange();
    int copyBeforeChange(int nNumChars);
    // Replaces the payload by a new empty one for nNumChars units (+1 for
    // the terminator). Returns 1, or 0 for a negative size or when memory
    // ran out (the string unchanged).
    int createData(int nNumChars);
    // A null string gets an empty payload for 16 units.
    void validate() override;
    void releaseData() override;
    bool isNull() const override;
    JString exuviate();

private:
    // Replace or append nUnits units of 8-bit (psz) or UTF-16 (pwsz) text.
    JString &assignUnits(const char *psz, const unsigned short *pwsz, int nUnits);
    JString &appendUnits(const char *psz, const unsigned short *pwsz, int nUnits);
    // 1 when p points into this string's character area.
    bool isOwnText(const unsigned short *p) const;
    int matchesAt(int nPos, const char *psz, const unsigned short *pwsz, int nUnits) const;
    int startsWithUnits(const char *psz, const unsigned short *pwsz, int nUnits) const;
    int endsWithUnits(const char *psz, const unsigned short *pwsz, int nUnits) const;
    int containsUnits(const char *psz, const unsigned short *pwsz, int nUnits) const;
    int equalsUnits(const char *psz, const unsigned short *pwsz, int nUnits) const;
    JString caseMapped(bool bUpper) const;

    // The buffer appends a string's units without copying the string.
    friend class JSimpleStringBuffer;

    JStringData *m_pData;  // the shared payload, null for the null string
};

// ---------------------------------------------------------------------------
// JSimpleStringBuffer: growable UTF-16 text shared by reference.

struct JStrBufData;

class JSimpleStringBuffer : public JObject {
public:
    // The null buffer.
    JSimpleStringBuffer();
    JSimpleStringBuffer(const JNULL &);
    // Shares oBuf's payload: changes through either are seen by both.
    JSimpleStringBuffer(const JSimpleStringBuffer &oBuf);
    ~JSimpleStringBuffer() override;

    JSimpleStringBuffer &operator=(const JSimpleStringBuffer &oBuf);
    JSimpleStringBuffer &operator=(const JNULL &);

    // Append (a null buffer first gets a payload of its own). An 8-bit
    // character or text gives one unit 0-255 per byte. A null text or
    // string is reported ("NULL != sz", "NULL != wsz", "NULL != oStr.m_pData")
    // and appends nothing; so does a failed growth. The text may lie inside
    // this buffer. Return this buffer.
    JSimpleStringBuffer &append(char ch);
    JSimpleStringBuffer &append(unsigned short u);
    JSimpleStringBuffer &append(const char *sz);
    JSimpleStringBuffer &append(const unsigned short *wsz);
    JSimpleStringBuffer &append(const JString &oStr);

    // The unit at 0 <= nIndex < length() (0 out of range, after a report).
    unsigned short charAt(int nIndex) const;
    // Cuts the buffer at nIndex (below 1 counts as 0; at or past the length
    // nothing changes).
    void deleteToEnd(int nIndex);
    // Empties the buffer, keeping its storage.
    void clear();
    int length() const;
    // A new string holding a copy of the characters (null for the null
    // buffer or when memory ran out).
    JString toString() const;

    // Make room for nNumChars units in total. A null buffer gets a payload
    // of 32 units when nNumChars is below 0, else of nNumChars; a payload
    // whose area is too small grows its character area in place (to
    // max(length, nNumChars) + 17 units), also while shared. Returns 1, or 0
    // when memory ran out (the buffer unchanged).
    int adjustBuffer(int nNumChars);
    // Replaces the payload by a new empty one for nNumChars units (+1 for
    // the terminator). Returns 1, or 0 for a negative size or when memory
    // ran out (the buffer unchanged).
    int createData(int nNumChars);
    // A null buffer gets an empty payload of 32 units.
    void validate() override;
    void releaseData() override;
    bool isNull() const override;
    JSimpleStringBuffer exuviate();

    // Identity of the shared payload.
    bool operator==(const JSimpleStringBuffer &oBuf) const;
    bool operator!=(const JSimpleStringBuffer &oBuf) const;

private:
    JSimpleStringBuffer &appendUnits(const char *psz, const unsigned short *pwsz, int nUnits);

    JStrBufData *m_pData;  // the shared payload, null for the null buffer
};
