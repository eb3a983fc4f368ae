// The second import dialog's logic.
#include "ui/logic/ImportTextExtended.h"

#include <QString>
#include <algorithm>

#include "MapCommon/msgbox/MsgBox.h"
#include "store/TVXDictManProps.h"
#include "store/TVXDictManTopics.h"
#include "ui/logic/ImportText.h"

namespace {

// Keeps an offered and a chosen word list in step, so that a refill of the offered list passes
// over what the chosen list holds. Appear resets the state and runs before the other operations,
// filling the chosen list first because the offered one is filtered against it. The view, number
// and generality handlers change the filter state and refill the offered list, while Move and
// Delete push records that Undo plays back. Switching topics reloads the chosen list and empties
// that stack. Accept, Cancel and Close share one release of the import source.
QString q(const std::u16string &word) { return QString::fromStdU16String(word); }

// An exact comparison: "Cat" does not match "cat".
bool contains(const std::vector<std::u16string> &words, const std::u16string &word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Distinct rows of [0, count), highest first.
std::vector<int64_t> rowsDescending(const std::vector<int64_t> &rows, int64_t count) {
    std::vector<int64_t> kept;
    for (int64_t row : rows) {
        // Rows outside the list are dropped here, so callers may index with the result unchecked.
        // With count 6, the rows {1, 4, 1, 9} become {4, 1}.
        if (row >= 0 && row < count) kept.push_back(row);
    }
    std::sort(kept.begin(), kept.end(), [](int64_t a, int64_t b) { return a > b; });
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

// A list entry: a line less the carriage return of a CRLF line end.
std::u16string listEntry(std::u16string line, bool lowerCase) {
    // The carriage return goes first; left on, it would make the entry differ from the same word
    // in the chosen list. "Cat\r" becomes "Cat", or "cat" when lower-casing is on.
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    if (lowerCase) line = QString::fromStdU16String(line).toLower().toStdU16String();
    return line;
}

TopicModel freshTopic(const std::u16string &name) {
    TopicModel model;
    model.name = name;
    model.isNew = true;
    return model;
}

}  // namespace

// ---- StackEntry -----------------------------------------------------------------

StackEntry StackEntry::WordsAddedToChosen(const std::vector<std::u16string> &words, bool isMain,
                                          int generality) {
    StackEntry entry;
    entry.words = words;
    entry.isMain = isMain;
    entry.generality = generality;
    entry.isAddedToChosen = true;
    return entry;
}

// The generality keeps its default of 0, since Undo compares levels only for additions.
StackEntry StackEntry::WordsDeletedFromChosen(const std::vector<std::u16string> &words,
                                              bool isMain) {
    StackEntry entry;
    entry.words = words;
    entry.isMain = isMain;
    entry.isDeletedFromChosen = true;
    return entry;
}

// ---- ImportTextExtended ---------------------------------------------------------

ImportTextExtended::ImportTextExtended(const ImportTextSetup &setup, WordList *offered,
                                       WordList *chosen)
    : m_setup(setup), m_offered(offered), m_chosen(chosen) {
    // A list made here belongs to the dialog and dies with it, while one handed in stays the
    // caller's. Either way both pointers are set from here on, so the other methods use them
    // without a null check.
    if (m_offered == nullptr) {
        m_ownOffered = std::make_unique<WordList>();
        m_offered = m_ownOffered.get();
    }
    if (m_chosen == nullptr) {
        m_ownChosen = std::make_unique<WordList>();
        m_chosen = m_ownChosen.get();
    }
    m_language = TVXDictMan_GetLangAndDialectCodes(nullptr);
}

std::vector<std::u16string> ImportTextExtended::WordsOf(const WordList &list) {
    std::vector<std::u16string> words;
    for (int64_t row = 0; row < list.NumberOfWords(); row++) {
        words.push_back(list.WordAtIndex(row).toStdU16String());
    }
    return words;
}

void ImportTextExtended::Appear() {
    // A dialog can be shown again: clearing these flags lets Close and releaseExtraction do their
    // work once more for the new showing.
    m_isUserClose = false;
    m_released = false;
    m_stack.clear();
    m_stringsToSend.clear();
    m_isMain = true;
    m_isReview = false;
    m_optionsShown = true;
    // Must come before fillOffered, which leaves out the words that the chosen list already holds.
    fillChosenFromTopic();

    m_pressedNumber = kDefaultNumOfWords;
    m_numOfWords = kDefaultNumOfWords;
    m_level = 0;
    m_pressedLevel = 0;
    m_showAll = false;
    fillOffered();

    if (!m_setup.isList) {
        // The level filter needs at least as many keywords as the starting number. With 74
        // keywords, or in a language other than English or French, every keyword is offered
        // instead.
        if (static_cast<int>(m_extracted.size()) >= m_numOfWords && IsLanguageENOrFR()) {
            ClickGenerality(kDefaultLevel);
        } else {
            SetShowAll(true);
        }
    }

    // The topic box lists the given names with the receiving topic selected,
    // and the selection fills the chosen list as the user's choice does.
    m_topicItems = m_setup.topicsArray;
    if (!m_setup.currentTopic.empty() && !m_topicItems.empty()) {
        ChooseTopic(m_setup.currentTopic);
    }

    m_offeredDefine = m_offeredSearch = false;
    m_chosenDefine = m_chosenSearch = m_delete = false;
    // Comes last because the steps above may leave the options shown. ClickMain makes the same
    // language check before it shows them again.
    if (!IsLanguageENOrFR()) m_optionsShown = false;
}

void ImportTextExtended::fillChosenFromTopic() {
    // A current topic without an entry in the working dictionary leaves the chosen list empty.
    m_chosen->Clear();
    auto entry = m_setup.topicInfo.find(m_setup.currentTopic);
    if (entry != m_setup.topicInfo.end()) {
        for (const std::u16string &word : entry->second.wordsInTopic)
            m_chosen->AddWord(q(word), false);
    }
    // The topic's own words are no change of it.
    m_chosen->SetIsDirty(false);
}

void ImportTextExtended::fillOffered() {
    m_isMain = true;
    m_isReview = false;
    m_offered->Clear();
    // List mode returns before the import source is touched, which is why releaseExtraction has
    // nothing to release in that mode.
    if (m_setup.isList) {
        m_wordPerLine.clear();
        for (const std::u16string &line : ImportText_SplitLines(m_setup.passedString)) {
            m_wordPerLine.push_back(listEntry(line, m_setup.isConvertNeeded));
        }
        addUnchosen(m_wordPerLine);
        m_optionsShown = false;
        return;
    }
    const ImportTextSource &source = ImportText_Source();
    // The keywords are copied into members, so later refills do not ask the source for them again.
    // The other words pass the word check once here, and ClickReview can offer them as they are.
    m_extracted = source.extracted();
    m_unextracted.clear();
    for (const std::u16string &word : source.unextracted()) {
        if (ImportText_CheckWord(word)) m_unextracted.push_back(word);
    }
    m_banded = source.banded();
    addUnchosen(m_extracted);
}

void ImportTextExtended::addUnchosen(const std::vector<std::u16string> &source) {
    for (const std::u16string &word : source) {
        if (!m_chosen->HasWord(q(word), true)) m_offered->AddWord(q(word));
    }
}

// The limit counts words that really join the offered list; chosen words and words already offered
// use up none of it. With a limit of 25 and 5 chosen words among the first 30 distinct keywords,
// the walk takes all 25 others.
void ImportTextExtended::fillLimited(const std::vector<std::u16string> &source) {
    int added = 0;
    for (const std::u16string &word : source) {
        if (added >= m_numOfWords) break;
        if (m_chosen->HasWord(q(word), true)) continue;
        bool exists = false;
        m_offered->AddWord(q(word), false, &exists);
        if (!exists) added++;
    }
}

// Repeats the fill that matches the main view's state, so callers need not know which filter is
// on. Show all is tested before the level, and level 0 means the keywords are limited by number
// alone.
void ImportTextExtended::UpdateOfferedList() {
    m_offered->Clear();
    if (m_setup.isList) {
        addUnchosen(m_wordPerLine);
    } else if (m_showAll) {
        addUnchosen(m_extracted);
    } else {
        fillLimited(m_level != 0 ? m_banded : m_extracted);
    }
}

void ImportTextExtended::ClickMain() {
    // Returning early keeps the offered list as it stands, which Undo relies on when it adds words
    // to a main view already shown.
    if (m_isMain) return;
    if (!m_optionsShown && IsLanguageENOrFR()) m_optionsShown = true;
    m_isMain = true;
    m_isReview = false;
    UpdateOfferedList();
}

// The number and level settings are left alone while their controls are hidden, so ClickMain can
// restore the same filtered view. The words here are offered without a limit.
void ImportTextExtended::ClickReview() {
    if (m_isReview || m_setup.isList) return;
    m_optionsShown = false;
    m_isReview = true;
    m_isMain = false;
    m_offered->Clear();
    addUnchosen(m_unextracted);
}

void ImportTextExtended::ClickNumber(int number) {
    m_numOfWords = number;
    m_offered->Clear();
    // The number has to be stored before this call, because fillLimited reads it from the member.
    fillLimited(m_pressedLevel != 0 ? m_banded : m_extracted);
    m_pressedNumber = number;
}

void ImportTextExtended::ClickGenerality(int tag) {
    // Tags 1 to 5 pass through; 0 or 7, for example, becomes level 3.
    const int level = tag >= 1 && tag <= 5 ? tag : kDefaultLevel;
    ImportText_Source().updateGenerality(level);
    m_level = level;
    // m_banded is a copy, so it must be fetched again after updateGenerality or the refill would
    // offer the former band.
    m_banded = ImportText_Source().banded();
    m_offered->Clear();
    fillLimited(m_banded);
    m_pressedLevel = level;
}

void ImportTextExtended::SetShowAll(bool on) {
    m_showAll = on;
    if (on) {
        // Level 0 also goes into the records Move makes from now on, so Undo can tell these
        // additions from those made under a level. m_pressedLevel keeps its value.
        m_level = 0;
        m_offered->Clear();
        addUnchosen(m_extracted);
        return;
    }
    m_offered->Clear();
    // The number is reset first because ClickGenerality fills up to that number. Its refill
    // replaces the one made here, leaving 75 words at most from the level 3 band.
    ClickNumber(kDefaultNumOfWords);
    ClickGenerality(kDefaultLevel);
}

std::vector<std::u16string> ImportTextExtended::Move(const std::vector<int64_t> &offeredRows) {
    std::vector<int64_t> rows = offeredRows;
    // A No leaves the rows empty; the code below then moves nothing but still pushes a record.
    if (rows.empty() && MsgBox_Yes_No("ask_add_all_words", nullptr)) {
        for (int64_t row = 0; row < m_offered->NumberOfWords(); row++) rows.push_back(row);
    }
    std::vector<std::u16string> moved;
    // Going from the highest row down keeps the remaining indexes valid: removing row 3 does not
    // shift row 1, whereas the reverse order would make row 3 name a different word.
    for (int64_t row : rowsDescending(rows, m_offered->NumberOfWords())) {
        // The word is taken before its row is removed, since afterwards the index stands for
        // another word or for none.
        const QString word = m_offered->WordAtIndex(row);
        m_offered->RemoveAtIndex(row);
        m_chosen->AddWord(word, true);
        moved.push_back(word.toStdU16String());
    }
    m_stack.push_back(StackEntry::WordsAddedToChosen(moved, m_isMain, m_level));
    return moved;
}

bool ImportTextExtended::Delete(const std::vector<int64_t> &chosenRows) {
    const std::vector<int64_t> rows = rowsDescending(chosenRows, m_chosen->NumberOfWords());
    if (rows.empty()) return false;
    // All rows are checked before the first one is deleted, so a single word that was not moved in
    // here leaves both lists and the undo stack untouched.
    for (int64_t row : rows) {
        if (!m_chosen->IsRowHilited(row)) {
            MsgBox_Ok("Only_newly_added_words_can_be_deleted", nullptr);
            return false;
        }
    }
    std::vector<std::u16string> deleted;
    for (int64_t row : rows) {
        const std::u16string word = m_chosen->WordAtIndex(row).toStdU16String();
        // A word is offered at once only if it belongs to the view now shown. Otherwise it turns
        // up when its own view is next filled, because the chosen list no longer holds it.
        const bool offerAgain = (m_isReview && contains(m_unextracted, word)) ||
                                (m_isMain && contains(m_extracted, word)) || m_setup.isList;
        if (offerAgain) m_offered->AddWord(q(word));
        m_chosen->RemoveWord(q(word));
        deleted.push_back(word);
    }
    m_stack.push_back(StackEntry::WordsDeletedFromChosen(deleted, m_isMain));
    return true;
}

void ImportTextExtended::Undo() {
    if (m_stack.empty()) return;
    // A copy, so the record stays intact while the view changes and the lists are edited; it is
    // popped only at the end.
    const StackEntry entry = m_stack.back();
    if (entry.isAddedToChosen) {
        // Returns to the view the words came from before they leave the chosen list. A refill made
        // here still skips them, and the loop below decides whether they are offered.
        if (entry.isMain) {
            ClickMain();
        } else {
            ClickReview();
        }
        for (const std::u16string &word : entry.words) {
            // A word moved out of the review view goes back there too: the
            // review view offers every other word that is not chosen.
            const bool offerAgain = entry.isMain ? m_level == entry.generality : m_isReview;
            // A word moved at level 3 and undone at level 4 leaves the chosen list but is not
            // offered now; a later refill whose band holds it brings it back.
            if (offerAgain) m_offered->AddWord(q(word));
            m_chosen->RemoveWord(q(word));
        }
    } else {
        for (const std::u16string &word : entry.words) {
            m_offered->RemoveWord(q(word));
            // Added highlighted, as Move does, so that Delete accepts the word again.
            m_chosen->AddWord(q(word), true);
        }
    }
    m_stack.pop_back();
}

void ImportTextExtended::ChooseTopic(const std::u16string &name) {
    // Appear passes m_setup.currentTopic itself as name, which makes this a harmless
    // self-assignment.
    m_setup.currentTopic = name;
    fillChosenFromTopic();
    // The steps recorded belong to the previous topic's list: undoing one
    // now would put its words into this topic.
    m_stack.clear();
    // ClickMain does nothing when the main view is already shown, so that case needs its own
    // refill; otherwise the offered list would still be filtered against the previous topic's
    // words.
    if (m_isMain) {
        UpdateOfferedList();
    } else {
        ClickMain();
    }
}

// The items are rebuilt from the working dictionary, so a new name must be stored there before
// this is called.
void ImportTextExtended::refillTopicItems(const std::u16string &select) {
    m_topicItems = TopicModel_LiveNames(m_setup.topicInfo);
    ChooseTopic(select);
}

void ImportTextExtended::TopicAdded(const std::u16string &name) {
    if (name.empty()) return;
    // The prompt stored a fresh entry, or revived a topic deleted in the
    // editor; the revived entry is kept, so that applying the edits
    // re-fills the vocabulary's topic rather than adding a second topic of
    // the same name.
    if (m_setup.topicInfo.find(name) == m_setup.topicInfo.end()) {
        m_setup.topicInfo[name] = freshTopic(name);
    }
    refillTopicItems(name);
}

ImportAddTopicResult ImportTextExtended::AddTopicNamed(const std::u16string &text) {
    // Both checks come before anything is stored, so a refused name leaves the topic box and the
    // receiving topic as they were.
    if (!ImportText_CheckWord(text)) return kImportTopicInvalid;
    if (TVXDictMan_FindTopicIndex(reinterpret_cast<const unsigned short *>(text.c_str())) >= 0) {
        MsgBox_Ok("topics1", nullptr);
        return kImportTopicExists;
    }
    m_setup.topicInfo[text] = freshTopic(text);
    refillTopicItems(text);
    return kImportTopicAdded;
}

// Define takes exactly one word and search one to ten: with 11 rows selected both are off.
void ImportTextExtended::OfferedSelectionChanged(int count) {
    m_offeredDefine = count == 1;
    m_offeredSearch = count >= 1 && count <= 10;
}

void ImportTextExtended::ChosenSelectionChanged(int count) {
    m_chosenDefine = count == 1;
    m_chosenSearch = count >= 1 && count <= 10;
    m_delete = count >= 1;
}

std::vector<std::u16string> ImportTextExtended::SearchWords(
    bool chosen, const std::vector<int64_t> &rows) const {
    std::vector<std::u16string> words;
    if (m_setup.currentTopic.empty()) return words;
    const WordList &list = chosen ? *m_chosen : *m_offered;
    std::vector<int64_t> sorted = rows;
    // The walk below stops at the first row of 10 or more, so it needs ascending order. Rows {12,
    // 3, 0} give the words of rows 0 and 3.
    std::sort(sorted.begin(), sorted.end());
    for (int64_t row : sorted) {
        if (row >= 10) break;
        if (row >= 0 && row < list.NumberOfWords()) {
            words.push_back(list.WordAtIndex(row).toStdU16String());
        }
    }
    return words;
}

void ImportTextExtended::releaseExtraction() {
    // The flag limits deInit to one call per showing, whichever of the three ways of ending comes
    // first or follows.
    if (m_setup.isList || m_released) return;
    ImportText_Source().deInit();
    m_released = true;
}

void ImportTextExtended::Accept() {
    m_isUserClose = true;
    releaseExtraction();
    m_stringsToSend = WordsOf(*m_chosen);
    m_setup.topicsArray = m_topicItems;
    auto entry = m_setup.topicInfo.find(m_setup.currentTopic);
    // Only the flag is set on the entry; its wordsInTopic stays as it was, and the new words
    // travel in m_stringsToSend. The dirty flag was cleared when the topic was loaded, so it
    // reflects changes made since then.
    if (m_chosen->IsDirty() && entry != m_setup.topicInfo.end()) entry->second.isModified = true;
}

void ImportTextExtended::Cancel() {
    m_isUserClose = true;
    releaseExtraction();
}

void ImportTextExtended::Close() {
    if (!m_isUserClose) releaseExtraction();
}
