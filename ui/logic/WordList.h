// WordList: the suite's reusable word list without a display. A list of
// words kept in the collation order of the vocabulary's language, with the
// words removed from it remembered (tag and property kept) until they are
// added again, a hilite flag, an integer tag and a property text per word
// (a usage example, an expansion, a pronunciation). WordListView shows one
// in a table; owners whose logic is tested without a display work on the
// WordList itself.
//
// Order. Two comparisons in the list's locale (Qt's ICU collation):
// - the sort order compares case-insensitively (secondary strength); words
//   that are equal there but not identical are ordered by their UTF-16 code
//   units, so a spelling with capitals comes before the same word in lower
//   case and only identical words compare equal: words that differ only in
//   case are separate, adjacent entries;
// - the case-sensitive comparison (tertiary strength) treats canonically
//   equivalent spellings as equal.
// A case-sensitive lookup finds the first entry that the case-sensitive
// comparison calls equal; a case-insensitive lookup uses the sort order and
// so finds only an identical word.
//
// The locale of a list is chosen when it is made, from the process-wide
// language name (WordListView_SetLanguage), and stays for its lifetime.
//
// Indexes are 64-bit; a negative or too large index is rejected, never
// wrapped. kWLVNotFound is the not-found index. Main thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QCollator;

inline constexpr int64_t kWLVNotFound = INT64_MAX;

// Sets the process-wide language name (the loaded vocabulary's, for example
// u"CdnEnglish") from which lists made afterwards take their locale. Names
// of 1 to 63 units are kept; null, empty or longer names store the empty
// name. Existing lists keep their locale.
void WordListView_SetLanguage(const unsigned short *tvxLanguageName);

// The locale name (such as "en_CA") for a language name, matched without
// regard to case: CdnEnglish en_CA, UKEnglish en_GB, USEnglish en_US,
// EurFrench fr_FR, CdnFrench fr_CA, SpanishA es_US, German de_DE, Norway
// nn_NO, Swiss de_CH. Empty for any other name (the user's own locale is
// used then).
QString WordListView_LocaleNameFor(const QString &tvxLanguageName);

// The locale name a list made now would use ("" for the user's locale).
QString WordListView_CurrentLocaleName();

// One row.
struct WordItem {
    QString word;      // never empty for a listed word
    QString property;  // second-column text; empty means none
    bool hilited = false;
    int32_t tag = 0;  // the owner's mark; 0 when made
};

// The two comparisons of one locale (see the file comment). Each returns
// <0, 0 or >0 for a before, equal to or after b.
class WordOrder {
public:
    // localeName as WordListView_LocaleNameFor gives it; empty: the user's
    // locale (also when no collator can be made for the name).
    explicit WordOrder(const QString &localeName);
    ~WordOrder();
    WordOrder(const WordOrder &) = delete;
    WordOrder &operator=(const WordOrder &) = delete;

    int CompareSortOrder(const QString &a, const QString &b) const;
    int CompareCaseSensitive(const QString &a, const QString &b) const;
    // The sort order without its tie-break (secondary strength alone).
    int CompareSecondary(const QString &a, const QString &b) const;
    // The name of the locale in use ("en_CA").
    QString LocaleName() const;

private:
    std::unique_ptr<QCollator> m_noCase;  // secondary strength
    std::unique_ptr<QCollator> m_case;    // tertiary strength
};

// The list without a display.
class WordList {
public:
    // Takes its locale from the process-wide language name.
    WordList();
    virtual ~WordList();
    WordList(const WordList &) = delete;
    WordList &operator=(const WordList &) = delete;

    // ---- words -----------------------------------------------------------

    // Inserts word at its sorted place unless the list holds it already
    // (case-sensitive lookup) and returns its index. *exists (optional) is
    // set false first and true when the word was there (nothing changes
    // then, the hilite flag included). A word that was removed comes back
    // as the same item with tag 0 and no property. Null or empty word:
    // kWLVNotFound. A new entry marks the list dirty. The table is not
    // reloaded: call RefreshUI after adding.
    int64_t AddWord(const QString &word, bool hilited = false, bool *exists = nullptr);
    int64_t AddWordByPtr(const unsigned short *word, bool *exists = nullptr);
    // Moves the word at index to the end of the removed words and marks the
    // list dirty; false for a bad index.
    bool RemoveAtIndex(int64_t index);
    // Case-sensitive lookup, then RemoveAtIndex; false when not found.
    bool RemoveWord(const QString &word);
    // Empties the words and the removed words, then RefreshUI; the dirty
    // flag stays as it was.
    void Clear();
    int64_t NumberOfWords() const;
    // The word at index; null QString for a bad index.
    QString WordAtIndex(int64_t index) const;
    // Copies the word with its terminator into buffer (size in units).
    // False for a null buffer; otherwise the buffer is emptied first, then
    // false for a bad index or a word of size units or more.
    bool GetWordAtIndex(int64_t index, unsigned short *buffer, int64_t nUnits) const;
    // Index of word (first of equal entries) or kWLVNotFound; null or
    // empty word gives not found. caseSensitive false compares with the
    // sort order, which finds only the identical word.
    int64_t FindWord(const QString &word, bool caseSensitive) const;
    bool HasWord(const QString &word, bool caseSensitive) const;
    bool IsRowHilited(int64_t index) const;
    // The item at index, null for a bad index (valid until the list
    // changes).
    const WordItem *ItemAt(int64_t index) const;

    // The index of the first word that does not sort before text (the
    // incremental search's row); NumberOfWords() when every word sorts
    // before it.
    int64_t InsertionIndex(const QString &text) const;

    // Reloads the display. The plain list has none.
    virtual void RefreshUI() {}

    bool IsDirty() const { return m_dirty; }
    void SetIsDirty(bool dirty) { m_dirty = dirty; }

    // ---- tags and removed words -------------------------------------------

    // Sets the tag of a listed word; false for a bad index. Not dirtying.
    bool SetTag(int32_t tag, int64_t index);
    int32_t TagAt(int64_t index) const;  // 0 for a bad index
    // Tag 0 on every listed word (removed words keep theirs).
    void ClearTagAll();
    int64_t NumberOfRemovedWords() const;
    // False for a null buffer or a bad index (buffer untouched); otherwise
    // as GetWordAtIndex.
    bool GetRemovedWordAtIndex(int64_t index, unsigned short *buffer, int64_t nUnits) const;
    QString RemovedWordAtIndex(int64_t index) const;    // null for a bad index
    int32_t GetTagAtRemovedIndex(int64_t index) const;  // 0 for a bad index

    // ---- properties (shown by WordListView2) -------------------------------

    // AddWord, then SetProperty at the returned index unless it is not
    // found (also when the word was listed already).
    int64_t AddWordAndProperty(const QString &word, const QString &property,
                               bool *exists = nullptr);
    int64_t AddWordByPtrAndPropertyPtr(const unsigned short *word, const unsigned short *property,
                                       bool *exists = nullptr);
    // Stores the property (empty or null: none), marks dirty; false for a
    // bad index.
    bool SetProperty(const QString &property, int64_t index);
    bool SetPropertyByPtr(const unsigned short *property, int64_t index);
    // Case-sensitive lookup, then SetProperty; false when not found.
    bool SetPropertyToWord(const QString &property, const QString &word);
    // The property, null QString for none or a bad index.
    QString PropertyAtIndex(int64_t index) const;
    // Fills the word as GetWordAtIndex and returns its result; when that
    // succeeded and propertyBuffer is given, copies the property if it is
    // shorter than propertyUnits, else leaves that buffer empty.
    bool GetAtIndex(int64_t index, unsigned short *wordBuffer, int64_t wordUnits,
                    unsigned short *propertyBuffer, int64_t propertyUnits) const;

    const WordOrder &Order() const { return *m_order; }

protected:
    // Told around every change of the listed rows, so that a view keeps its
    // rows and selection in step: a word inserted at or removed from row,
    // or (row -1) every row replaced.
    enum RowChange { kRowInserted, kRowRemoved, kRowsReset };
    virtual void rowsAboutToChange(RowChange /*change*/, int64_t /*row*/) {}
    virtual void rowsChanged(RowChange /*change*/) {}
    // A row's texts changed.
    virtual void rowDataChanged(int64_t /*row*/) {}

private:
    bool validIndex(int64_t index) const;
    int64_t findCaseSensitive(const QString &word) const;

    std::unique_ptr<WordOrder> m_order;
    std::vector<std::unique_ptr<WordItem>> m_words;    // in sort order
    std::vector<std::unique_ptr<WordItem>> m_removed;  // oldest first
    bool m_dirty = false;
};
