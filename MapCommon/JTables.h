// J-prefixed tables and lists: a string set (JStrHashtable), a
// string-to-integer table (JStrIntHashtable), a string-to-string table
// (JStrStrHashtable), a list of integer rows (JIntArrayList) and a list of
// strings (JStringList). The topic word extractor keeps its stop-word and
// dictionary sets, word counts, replacement tables, word lists and match
// positions in them.
//
// Design. The object model is that of JValues.h: each object is a handle on
// a reference-counted payload, and all five classes change their payload in
// place, so objects sharing a payload (after a copy, an assignment or
// clone) see each other's changes. Despite their names the tables do not
// hash: the keys live sorted in a string pool (CStringPool, StringPool.h)
// or a string-pair table (CStrTranslate, StrTranslate.h), so look-ups
// bisect and iteration follows the pool's order (StrPl.h). Keys are
// case-sensitive and the empty string is never a key.
//
// No class creates a payload on its own when an entry is added: a usable
// object comes from validate(), from exuviate() on a heap object, or, for
// JIntArrayList, from the constructor with a row width. An operation on a
// null object is reported ("NULL != m_pData") and does nothing.
//
// Payloads:
//   JStrHashtable     the members in a CStringPool
//   JStrIntHashtable  the keys in a CStringPool; an int array holding the
//                     value of the key at pool index i at index i, with a
//                     capacity that is at least the number of keys (it grows
//                     16 values at a time)
//   JStrStrHashtable  the pairs in a CStrTranslate
//   JIntArrayList     the row width; one int buffer holding all rows back to
//                     back; an array of row pointers into it; rows in use
//                     and rows allocated (both arrays grow 16 rows at a time)
//   JStringList       a growable array of strings
//
// Failures: a change that cannot get memory is reported and leaves the
// table or list as it was.
//
// Reference counts are plain integers: a payload and all objects sharing it
// belong to one thread.
#pragma once

#include "MapCommon/JValues.h"
#include "MapCommon/StringPool.h"

struct _StrHshTable;
struct _StrIntHsh;
struct _StrStrHshtable;
struct _JSL;
struct JIntArrayData;

// ---------------------------------------------------------------------------
// JStrHashtable: a set of strings.

class JStrHashtable : public JObject {
public:
    // The null table.
    JStrHashtable();
    JStrHashtable(const JNULL &);
    // Shares oTable's payload.
    JStrHashtable(const JStrHashtable &oTable);
    ~JStrHashtable() override;
    JStrHashtable &operator=(const JStrHashtable &oTable);
    JStrHashtable &operator=(const JNULL &);

    // Adds the 8-bit string (widened byte by byte); a null string does
    // nothing.
    void put(const char *szKey);
    // Adds the string. Returns 1 when the string is a member afterwards
    // (also when it was one before), 0 for an empty or null string or when
    // memory ran out.
    int put(const unsigned short *wszKey);
    int put(const JString &oKey);

    // 1 when the exact string (case-sensitive) is a member.
    int containsKey(const char *szKey) const;
    int containsKey(const unsigned short *wszKey) const;
    int containsKey(const JString &oKey) const;
    // Number of members.
    int size() const;

    // A null table gets an empty payload.
    void validate() override;
    void releaseData() override;
    bool isNull() const override;
    JStrHashtable exuviate();

    // Identity of the shared payload (true also when both are null).
    bool operator==(const JStrHashtable &oTable) const;
    bool operator!=(const JStrHashtable &oTable) const;

private:
    _StrHshTable *m_pData;  // the shared payload, null for the null table
};

// ---------------------------------------------------------------------------
// JStrIntHashtable: string keys with int values.

class JStrIntHashtable : public JObject {
public:
    JStrIntHashtable();
    JStrIntHashtable(const JNULL &);
    JStrIntHashtable(const JStrIntHashtable &oTable);
    ~JStrIntHashtable() override;
    JStrIntHashtable &operator=(const JStrIntHashtable &oTable);
    JStrIntHashtable &operator=(const JNULL &);

    // Stores nValue for the key. Returns a JInteger holding the previous
    // value when the key existed, else the null JInteger. A null key is
    // reported ("NULL != szKey", "NULL != wszKey"), an empty one ("nIndex >=
    // 0"), and so is a value array that cannot grow ("NULL != pnValues"):
    // the table then stays as it was.
    JInteger put(const char *szKey, int nValue);
    JInteger put(const unsigned short *wszKey, int nValue);
    JInteger put(const JString &oKey, int nValue);
    // A JInteger holding the key's value, or the null JInteger when the key
    // is absent (or null).
    JInteger get(const char *szKey) const;
    JInteger get(const unsigned short *wszKey) const;
    JInteger get(const JString &oKey) const;
    // Removes the key with its value. Returns a JInteger holding the removed
    // value, or the null JInteger when the key was absent.
    JInteger remove(const char *szKey);
    JInteger remove(const unsigned short *wszKey);
    JInteger remove(const JString &oKey);
    // 1 when the exact key is present.
    int containsKey(const char *szKey) const;
    int containsKey(const unsigned short *wszKey) const;
    int containsKey(const JString &oKey) const;
    // 1 when some key has the value.
    int contains(int nValue) const;
    int containsValue(int nValue) const;
    // Removes all keys.
    void clear();
    // An object sharing this payload (no copy is made).
    JStrIntHashtable clone() const;
    // The pool of keys: a copy-on-write copy sharing the table's pool, so
    // changing it never changes the table. Empty for the null table.
    CStringPool keys() const;
    // The values in key order (size() of them), owned by the table and valid
    // until it next changes; null for the null table or before the first
    // key.
    const int *elements() const;
    int isEmpty() const;
    int size() const;
    // Does nothing.
    void rehash();

    // A null table gets an empty payload (no values, capacity 0).
    void validate() override;
    void releaseData() override;
    bool isNull() const override;
    JStrIntHashtable exuviate();

    bool operator==(const JStrIntHashtable &oTable) const;
    bool operator!=(const JStrIntHashtable &oTable) const;

private:
    // The index of the exact key, or -1.
    int indexOf(const unsigned short *wszKey) const;

    _StrIntHsh *m_pData;  // the shared payload, null for the null table
};

// ---------------------------------------------------------------------------
// JStrStrHashtable: string keys with string values.

class JStrStrHashtable : public JObject {
public:
    JStrStrHashtable();
    JStrStrHashtable(const JNULL &);
    JStrStrHashtable(const JStrStrHashtable &oTable);
    ~JStrStrHashtable() override;
    JStrStrHashtable &operator=(const JStrStrHashtable &oTable);
    JStrStrHashtable &operator=(const JNULL &);

    // Stores the pair (both widened byte by byte); no result.
    void put(const char *szKey, const char *szValue);
    // Stores the pair; a key that exists gets the new value. Returns the
    // pair's index in key order, or -1 (null or empty key, null value, out
    // of memory: the table then stays as it was).
    int put(const unsigned short *wszKey, const unsigned short *wszValue);
    int put(const JString &oKey, const JString &oValue);
    // A new string holding the value of the exact key (case-sensitive), or
    // the null string.
    JString get(const char *szKey) const;
    JString get(const unsigned short *wszKey) const;
    JString get(const JString &oKey) const;
    // Number of pairs.
    int size() const;

    void validate() override;
    void releaseData() override;
    bool isNull() const override;
    JStrStrHashtable exuviate();

    bool operator==(const JStrStrHashtable &oTable) const;
    bool operator!=(const JStrStrHashtable &oTable) const;

private:
    _StrStrHshtable *m_pData;  // the shared payload, null for the null table
};

// ---------------------------------------------------------------------------
// JIntArrayList: rows of a fixed number of ints.

class JIntArrayList : public JObject {
public:
    JIntArrayList();
    JIntArrayList(const JNULL &);
    // A new payload for rows of nIntsPerRow ints (a negative width counts as
    // 0), no rows; null when memory ran out.
    explicit JIntArrayList(int nIntsPerRow);
    JIntArrayList(const JIntArrayList &oList);
    ~JIntArrayList() override;
    JIntArrayList &operator=(const JIntArrayList &oList);
    JIntArrayList &operator=(const JNULL &);

    // Appends a copy of the row width's ints at pnRow; a null pointer does
    // nothing. A failed growth is reported ("NULL != ppnIntArrays", "NULL !=
    // pnIntBuff") and leaves the list as it was.
    void add(const int *pnRow);
    // Row nIndex, owned by the list and valid until the list next grows;
    // null for an index outside 0 to size() - 1.
    int *get(int nIndex) const;
    // Number of rows.
    int size() const;
    // The row pointers in order (size() of them), owned by the list. A
    // caller may reorder them (to sort the rows); a later growth keeps each
    // pointer on the row it points at.
    int **toArray() const;

    // A null list gets an empty payload of row width 0.
    void validate() override;
    void releaseData() override;
    bool isNull() const override;
    JIntArrayList exuviate();

    bool operator==(const JIntArrayList &oList) const;
    bool operator!=(const JIntArrayList &oList) const;

private:
    JIntArrayData *m_pData;  // the shared payload, null for the null list
};

// ---------------------------------------------------------------------------
// JStringList: a list of strings.

class JStringList : public JObject {
public:
    JStringList();
    JStringList(const JNULL &);
    JStringList(const JStringList &oList);
    ~JStringList() override;
    JStringList &operator=(const JStringList &oList);
    JStringList &operator=(const JNULL &);

    // Appends the string, sharing its payload (nothing when memory ran out,
    // after a report).
    void add(const JString &oStr);
    // Appends a new string made from the text; a null text is reported
    // ("NULL != szStr", "NULL != wszStr") and adds nothing.
    void add(const char *szStr);
    void add(const unsigned short *wszStr);
    // The string at 0 <= nIndex < size(), sharing its payload (the null
    // string out of range, after a report).
    JString get(int nIndex) const;
    int size() const;
    // A new string: "[", the strings joined with ", ", "]" (a null string in
    // the list shows as empty text); null when memory ran out.
    JString toString() const;

    void validate() override;
    void releaseData() override;
    bool isNull() const override;
    JStringList exuviate();

    bool operator==(const JStringList &oList) const;
    bool operator!=(const JStringList &oList) const;

private:
    _JSL *m_pData;  // the shared payload, null for the null list
};
