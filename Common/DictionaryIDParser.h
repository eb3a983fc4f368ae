// Dictionary id parser: splits a UTF-16 text into dictionary items. At each
// word it takes the longest run of words that one dictionary of the loaded
// vocabulary holds as a single entry (a word or a multi-word entry), records
// the entry's word id and the run's place in the text, and marks the
// trailing items that might still grow into a longer entry as the user goes
// on typing.
//
// Words are separated by the vocabulary's word delimiters
// (TVXDictMan_IsWordDelimiter; the terminator is one too). A phrase holds
// the delimiters between its words as they stand in the text and is looked
// up ignoring case, preferring an exact spelling, then an all-lower-case
// entry, then any entry equal ignoring case ("who" takes only an exact
// spelling, so that the word does not match an acronym).
//
// The parser works through the vocabulary manager (store/TVXDictManWords.h) and
// rebinds itself when the vocabulary was reloaded. Single thread.
#pragma once

#include "MapCommon/ClassObject.h"

struct TVXDictInfo;

// Longest phrase (UTF-16 units) that is looked up.
enum { kDictIDParserMaxPhraseUnits = 49 };
// Item records added each time the array is full.
enum { kDictIDParserGrowBy = 32 };

// One item of a parse: five signed 32-bit fields, 20 bytes.
struct DictIDItem {
    int id;         // word id of the matched entry; 0 when the run matched nothing
    int start;      // offset (units) of the run's first character
    int end;        // offset just after the run; without a match, after the first word
    int exact;      // 1 when the item's last lookup found an entry with the very units
    int continues;  // 1 when the text from here to its end may begin a longer entry
};

class CDictionaryIDParser : private CClassObject {
public:
    // No items, no dictionary.
    CDictionaryIDParser();
    // Frees the item array.
    ~CDictionaryIDParser() override;
    CDictionaryIDParser(const CDictionaryIDParser &) = delete;
    CDictionaryIDParser &operator=(const CDictionaryIDParser &) = delete;

    // Binds the main (useMainDict non-zero) or the user dictionary of the
    // loaded vocabulary. Returns whether a vocabulary is loaded.
    int Init(int useMainDict);
    // 0 without a dictionary or a loaded vocabulary; 1 when the bound
    // dictionary is still the current one of its kind; otherwise rebinds to
    // the current one and returns whether there is one.
    int IsDictionaryValid();
    // Replaces the items with those of a NUL-terminated text. 1 on success;
    // 1 with no items when the bound dictionary is empty; 0 without a text
    // or a valid dictionary, or when the item array cannot grow (the items
    // found so far stay).
    int Parse(const unsigned short *text);
    // The best entry for a word or phrase: *index its item index or -1,
    // *more 1 when some entry begins with the word ignoring case, *exact 1
    // when the entry has the very units. 0 only when an argument is null.
    int FindBestIndexEntry(const unsigned short *word, int *index, int *more, int *exact);

    // Number of items of the last parse.
    int GetSize() const { return m_nNumOfItem; }
    // The item at 0 <= i < GetSize(). Outside, a failed assertion is
    // reported and a zeroed record returned (never memory outside the array).
    DictIDItem &GetAt(int i);
    const DictIDItem &GetAt(int i) const;
    DictIDItem &operator[](int i) { return GetAt(i); }
    const DictIDItem &operator[](int i) const { return GetAt(i); }

    // Whether the unit is alphabetic in the C locale.
    static int IsLetter(unsigned short ch);

private:
    // Appends an item; 0 when the array cannot grow.
    int append(const DictIDItem &item);
    // Sets continues on the trailing items (text ends with a delimiter).
    void markContinuing(const unsigned short *text);

    DictIDItem *m_pItems;  // the item records, owned
    int m_nCapacity;       // records allocated
    int m_nNumOfItem;      // records in use
    TVXDictInfo *m_hDict;  // the bound dictionary, owned by the vocabulary manager
    int m_bUsingMainDict;  // 1 main dictionary, 0 user dictionary
};
