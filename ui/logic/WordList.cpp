// The word list without a display: the process-wide language name, the
// locale comparisons (WordOrder) and the sorted words and removed words
// (WordList).
#include "ui/logic/WordList.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

// ---- process-wide language name ---------------------------------------------

// The language name is one process-wide buffer of 64 units (63 and the
// terminator), written after a vocabulary load and read when a list is made.
static constexpr int kLanguageUnits = 64;
// Static storage starts as zeros, so a list made before any language has been set reads an empty
// name and takes the user's locale.
static unsigned short g_language[kLanguageUnits];

void WordListView_SetLanguage(const unsigned short *tvxLanguageName) {
    // Emptied before the checks, so a refused name leaves no language at all and not the previous
    // one.
    g_language[0] = 0;
    if (!tvxLanguageName) return;
    int nUnits = 0;
    while (nUnits < kLanguageUnits && tvxLanguageName[nUnits] != 0) ++nUnits;
    // The scan reads at most 64 units. A count of 64 means no terminator was found among them, so
    // a 63-unit name is kept with its terminator in the last place and a 64-unit one is refused.
    if (nUnits == 0 || nUnits >= kLanguageUnits) return;
    std::copy(tvxLanguageName, tvxLanguageName + nUnits, g_language);
    g_language[nUnits] = 0;
}

QString WordListView_LocaleNameFor(const QString &tvxLanguageName) {
    static const struct {
        const char *language;
        const char *locale;
    } kLocales[] = {
        {"CdnEnglish", "en_CA"}, {"UKEnglish", "en_GB"}, {"USEnglish", "en_US"},
        {"EurFrench", "fr_FR"},  {"CdnFrench", "fr_CA"}, {"SpanishA", "es_US"},
        {"German", "de_DE"},     {"Norway", "nn_NO"},    {"Swiss", "de_CH"},
    };
    if (tvxLanguageName.isEmpty()) return QString();
    // The whole name has to match: "usenglish" gives en_US, while "English" matches no entry and
    // ends at the null string below.
    for (const auto &entry : kLocales)
        if (tvxLanguageName.compare(QLatin1String(entry.language), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(entry.locale);
    return QString();
}

QString WordListView_CurrentLocaleName() {
    int nUnits = 0;
    while (nUnits < kLanguageUnits && g_language[nUnits] != 0) ++nUnits;
    return WordListView_LocaleNameFor(
        QString::fromUtf16(reinterpret_cast<const char16_t *>(g_language), nUnits));
}

// ---- WordOrder ---------------------------------------------------------------

static QLocale localeFor(const QString &localeName) {
    if (localeName.isEmpty()) return QLocale::system();
    QLocale locale(localeName);
    // QLocale falls back to "C" for a name it cannot make.
    if (locale.language() == QLocale::C) return QLocale::system();
    return locale;
}

// Both collators come from one locale and differ only in case sensitivity. findCaseSensitive
// relies on this: words that m_case calls equal must also be equal under m_noCase.
WordOrder::WordOrder(const QString &localeName) {
    QLocale locale = localeFor(localeName);
    m_noCase = std::make_unique<QCollator>(locale);
    m_noCase->setCaseSensitivity(Qt::CaseInsensitive);  // secondary strength
    m_case = std::make_unique<QCollator>(locale);
    m_case->setCaseSensitivity(Qt::CaseSensitive);  // tertiary strength
}

WordOrder::~WordOrder() = default;

// For "Polish" and "polish" the secondary comparison gives 0, then the code units 80 (P) and 112
// (p) give -1, so "Polish" comes first. Since the tie-break acts only within secondary equality, a
// list sorted this way is also sorted by CompareSecondary.
int WordOrder::CompareSortOrder(const QString &a, const QString &b) const {
    int r = CompareSecondary(a, b);
    if (r != 0) return r;
    // Equal apart from case or spelling of one character: the code units
    // decide, which puts capitals (lower code units) first and leaves only
    // identical words equal.
    r = QString::compare(a, b, Qt::CaseSensitive);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int WordOrder::CompareSecondary(const QString &a, const QString &b) const {
    int r = m_noCase->compare(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int WordOrder::CompareCaseSensitive(const QString &a, const QString &b) const {
    int r = m_case->compare(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

QString WordOrder::LocaleName() const { return m_case->locale().name(); }

// ---- WordList ----------------------------------------------------------------

static QString fromPtr(const unsigned short *text) {
    if (!text) return QString();
    // Without a length, fromUtf16 reads up to the terminator, so text must have one.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text));
}

// Copies text with its terminator when it fits in nUnits; the buffer holds
// the empty text otherwise. nUnits > 0.
static bool copyOut(const QString &text, unsigned short *buffer, int64_t nUnits) {
    buffer[0] = 0;
    // size() leaves out the terminator, hence >=: "apple" has 5 units and needs a buffer of 6.
    if (static_cast<int64_t>(text.size()) >= nUnits) return false;
    std::copy(text.utf16(), text.utf16() + text.size(), buffer);
    buffer[text.size()] = 0;
    return true;
}

// The language name is read once, here. The order is not replaced afterwards, so m_words never has
// to be sorted again.
WordList::WordList() : m_order(std::make_unique<WordOrder>(WordListView_CurrentLocaleName())) {}

WordList::~WordList() = default;

// Guards the subscripts into m_words. kWLVNotFound is INT64_MAX and fails the upper bound, so a
// failed lookup's result can be passed on as an index and is simply refused.
bool WordList::validIndex(int64_t index) const {
    return index >= 0 && index < static_cast<int64_t>(m_words.size());
}

// A binary search, valid only while m_words is sorted by CompareSortOrder. In "Apple", "apple",
// "pear" the text "banana" gives 2, and "zoo" gives 3, one past the last row.
int64_t WordList::InsertionIndex(const QString &text) const {
    auto it = std::lower_bound(m_words.begin(), m_words.end(), text,
                               [this](const std::unique_ptr<WordItem> &item, const QString &key) {
                                   return m_order->CompareSortOrder(item->word, key) < 0;
                               });
    return it - m_words.begin();
}

// With "Polish" at 0 and "polish" at 1, a lookup of "polish" starts at 0, where the run begins,
// finds a case difference there and returns 1.
int64_t WordList::findCaseSensitive(const QString &word) const {
    // The case-sensitive order is not the list's order (it may put lower
    // case first), so a binary search under it could miss. Every word it
    // calls equal is also equal at secondary strength, and those form one
    // run of the sorted list: find the run's start, then the first entry of
    // the run that the case-sensitive comparison calls equal.
    auto it = std::lower_bound(m_words.begin(), m_words.end(), word,
                               [this](const std::unique_ptr<WordItem> &item, const QString &key) {
                                   return m_order->CompareSecondary(item->word, key) < 0;
                               });
    for (; it != m_words.end() && m_order->CompareSecondary((*it)->word, word) == 0; ++it)
        if (m_order->CompareCaseSensitive((*it)->word, word) == 0) return it - m_words.begin();
    return kWLVNotFound;
}

int64_t WordList::FindWord(const QString &word, bool caseSensitive) const {
    if (word.isEmpty() || m_words.empty()) return kWLVNotFound;
    if (caseSensitive) return findCaseSensitive(word);
    // InsertionIndex gives a place even for a word that is not listed, so the entry there must
    // still be compared. It may also be one past the end, which is why the size is tested first.
    int64_t at = InsertionIndex(word);
    if (at < static_cast<int64_t>(m_words.size()) &&
        m_order->CompareSortOrder(m_words[at]->word, word) == 0)
        return at;
    return kWLVNotFound;
}

bool WordList::HasWord(const QString &word, bool caseSensitive) const {
    return FindWord(word, caseSensitive) != kWLVNotFound;
}

// Looks among the listed words first, then among the removed ones, and makes a new item only when
// both fail. Taking the item back out of m_removed keeps an identical spelling from being in both
// vectors at once.
int64_t WordList::AddWord(const QString &word, bool hilited, bool *exists) {
    if (exists) *exists = false;
    if (word.isEmpty()) return kWLVNotFound;
    int64_t found = findCaseSensitive(word);
    if (found != kWLVNotFound) {
        if (exists) *exists = true;
        return found;
    }
    std::unique_ptr<WordItem> item;
    // Removed words are matched by code units, not by collation, so only the exact spelling is
    // brought back; any other spelling gets a new item. m_removed is in order of removal, so the
    // search is linear.
    auto back =
        std::find_if(m_removed.begin(), m_removed.end(),
                     [&word](const std::unique_ptr<WordItem> &r) { return r->word == word; });
    if (back != m_removed.end()) {
        // The item has to be moved out before erase, which would otherwise destroy it with its
        // slot.
        item = std::move(*back);
        m_removed.erase(back);
        item->tag = 0;
        item->property.clear();
    } else {
        item = std::make_unique<WordItem>();
        item->word = word;
    }
    item->hilited = hilited;
    // The index is computed before the hook runs because the hook needs the row, and it holds only
    // as long as m_words is unchanged until the insert.
    int64_t at = InsertionIndex(word);
    rowsAboutToChange(kRowInserted, at);
    m_words.insert(m_words.begin() + at, std::move(item));
    // Set before rowsChanged, so an override that asks IsDirty already sees the change.
    m_dirty = true;
    rowsChanged(kRowInserted);
    return at;
}

int64_t WordList::AddWordByPtr(const unsigned short *word, bool *exists) {
    if (exists) *exists = false;
    if (!word) return kWLVNotFound;
    return AddWord(fromPtr(word), false, exists);
}

bool WordList::RemoveAtIndex(int64_t index) {
    if (!validIndex(index)) return false;
    rowsAboutToChange(kRowRemoved, index);
    // Ownership passes to m_removed first, which leaves an empty pointer in m_words. The erase
    // must follow at once, since the comparisons dereference every item they visit.
    m_removed.push_back(std::move(m_words[index]));
    m_words.erase(m_words.begin() + index);
    m_dirty = true;
    rowsChanged(kRowRemoved);
    return true;
}

bool WordList::RemoveWord(const QString &word) {
    if (word.isEmpty()) return false;
    int64_t at = findCaseSensitive(word);
    return at != kWLVNotFound && RemoveAtIndex(at);
}

// Forgets the removed words as well, so a word added again later starts as a new item. Both
// vectors are emptied between the two hooks, and RefreshUI comes last, when the list is already
// empty.
void WordList::Clear() {
    rowsAboutToChange(kRowsReset, -1);
    m_words.clear();
    m_removed.clear();
    rowsChanged(kRowsReset);
    RefreshUI();
}

int64_t WordList::NumberOfWords() const { return static_cast<int64_t>(m_words.size()); }

QString WordList::WordAtIndex(int64_t index) const {
    return validIndex(index) ? m_words[index]->word : QString();
}

bool WordList::GetWordAtIndex(int64_t index, unsigned short *buffer, int64_t nUnits) const {
    if (!buffer || nUnits <= 0) return false;
    // Emptied before the index is checked, so a caller that ignores the result reads an empty text
    // and not stale units.
    buffer[0] = 0;
    if (!validIndex(index)) return false;
    return copyOut(m_words[index]->word, buffer, nUnits);
}

bool WordList::IsRowHilited(int64_t index) const {
    return validIndex(index) && m_words[index]->hilited;
}

const WordItem *WordList::ItemAt(int64_t index) const {
    return validIndex(index) ? m_words[index].get() : nullptr;
}

bool WordList::SetTag(int32_t tag, int64_t index) {
    if (!validIndex(index)) return false;
    m_words[index]->tag = tag;
    return true;
}

int32_t WordList::TagAt(int64_t index) const { return validIndex(index) ? m_words[index]->tag : 0; }

void WordList::ClearTagAll() {
    for (auto &item : m_words) item->tag = 0;
}

int64_t WordList::NumberOfRemovedWords() const { return static_cast<int64_t>(m_removed.size()); }

bool WordList::GetRemovedWordAtIndex(int64_t index, unsigned short *buffer, int64_t nUnits) const {
    // Here the index is checked before the buffer is written, unlike in GetWordAtIndex: a bad
    // index leaves the caller's old contents in place.
    if (!buffer || nUnits <= 0 || index < 0 || index >= NumberOfRemovedWords()) return false;
    return copyOut(m_removed[index]->word, buffer, nUnits);
}

QString WordList::RemovedWordAtIndex(int64_t index) const {
    return index >= 0 && index < NumberOfRemovedWords() ? m_removed[index]->word : QString();
}

int32_t WordList::GetTagAtRemovedIndex(int64_t index) const {
    return index >= 0 && index < NumberOfRemovedWords() ? m_removed[index]->tag : 0;
}

// The property is stored even when the word was already listed, so it replaces the earlier text,
// and an empty property erases it. The list is then dirty although no word was added.
int64_t WordList::AddWordAndProperty(const QString &word, const QString &property, bool *exists) {
    int64_t at = AddWord(word, false, exists);
    if (at != kWLVNotFound) SetProperty(property, at);
    return at;
}

int64_t WordList::AddWordByPtrAndPropertyPtr(const unsigned short *word,
                                             const unsigned short *property, bool *exists) {
    int64_t at = AddWordByPtr(word, exists);
    // A null property leaves an already listed word's text alone, whereas a pointer to an empty
    // text clears it. SetPropertyByPtr called directly clears in both cases.
    if (at != kWLVNotFound && property) SetPropertyByPtr(property, at);
    return at;
}

bool WordList::SetProperty(const QString &property, int64_t index) {
    if (!validIndex(index)) return false;
    m_words[index]->property = property;
    // Marked dirty without comparing, so storing the same text again counts as a change too.
    m_dirty = true;
    rowDataChanged(index);
    return true;
}

bool WordList::SetPropertyByPtr(const unsigned short *property, int64_t index) {
    return SetProperty(fromPtr(property), index);
}

bool WordList::SetPropertyToWord(const QString &property, const QString &word) {
    if (word.isEmpty()) return false;
    int64_t at = findCaseSensitive(word);
    return at != kWLVNotFound && SetProperty(property, at);
}

QString WordList::PropertyAtIndex(int64_t index) const {
    // An empty but non-null property is also returned as a null QString, so callers can test
    // isNull for "none".
    if (!validIndex(index) || m_words[index]->property.isEmpty()) return QString();
    return m_words[index]->property;
}

// The result speaks for the word alone. If the word fails, the property buffer is not touched; if
// only the property is too long, that buffer is emptied and the result is still true.
bool WordList::GetAtIndex(int64_t index, unsigned short *wordBuffer, int64_t wordUnits,
                          unsigned short *propertyBuffer, int64_t propertyUnits) const {
    if (!GetWordAtIndex(index, wordBuffer, wordUnits)) return false;
    if (propertyBuffer && propertyUnits > 0)
        copyOut(m_words[index]->property, propertyBuffer, propertyUnits);
    return true;
}
