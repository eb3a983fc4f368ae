// The second import dialog's logic: the words offered from an imported text
// (its keywords, its other words for review, or a list's entries) beside
// the words of the topic that receives them. The user moves offered words
// into the topic, filters the keywords by number and by generality, deletes
// words moved in this dialog, undoes steps, switches or adds the receiving
// topic, and hands the topic's new word list back with OK.
//
// Design. ImportTextExtended works on two word lists (WordList.h): the
// offered list and the chosen list, whose words moved
// in here are highlighted. The window (ImportTextView.h) hands in its
// WordListViews, so that selections are row indexes of these very lists;
// without a window the dialog makes plain lists. Each move or delete pushes an undo record
// (StackEntry). Keywords come from the import source (ImportText.h); the
// topic entries are a working dictionary (TopicModel.h) given by the
// presenter, which reads the results when OK runs and dismisses the window
// itself.
//
// Views: the main view offers keywords (filtered: at most NumOfWords()
// words, from the generality band when a level is chosen, or every keyword
// with Show all); the review view offers the text's other words that pass
// the word check; list mode offers the list's entries and has neither the
// review view nor the filters. A word is offered only while the chosen list
// does not hold it (case-sensitive).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/logic/TopicModel.h"
#include "ui/logic/WordList.h"

// One undoable step of the dialog.
struct StackEntry {
    std::vector<std::u16string> words;  // the words the step moved
    bool isMain = false;                // moved out of the main view
    int generality = 0;                 // the level at an addition; 0 for a deletion
    bool isAddedToChosen = false;       // the step added words to the chosen list
    bool isDeletedFromChosen = false;   // the step deleted words from the chosen list

    static StackEntry WordsAddedToChosen(const std::vector<std::u16string> &words, bool isMain,
                                         int generality);
    static StackEntry WordsDeletedFromChosen(const std::vector<std::u16string> &words, bool isMain);
};

// What the presenter hands the dialog.
struct ImportTextSetup {
    std::u16string passedString;              // the text, or the list, to import
    bool isList = false;                      // one entry per line
    bool isConvertNeeded = false;             // list entries are lower-cased
    std::u16string currentTopic;              // the topic that receives the words
    std::vector<std::u16string> topicsArray;  // the names the topic box offers
    TopicInfo topicInfo;                      // the working dictionary (a copy)
};

// The add-topic panel's answer.
enum ImportAddTopicResult {
    kImportTopicAdded = 0,  // stored and made the receiving topic
    kImportTopicInvalid,    // fails the word check: the panel stays, no message
    kImportTopicExists,     // the vocabulary has it (case ignored): alert "topics1"
};

class ImportTextExtended {
public:
    // Number of keywords offered at start.
    enum { kDefaultNumOfWords = 75, kDefaultLevel = 3 };

    // offered and chosen (not owned; null: the dialog makes plain lists)
    // must outlive the dialog.
    explicit ImportTextExtended(const ImportTextSetup &setup, WordList *offered = nullptr,
                                WordList *chosen = nullptr);
    ImportTextExtended(const ImportTextExtended &) = delete;
    ImportTextExtended &operator=(const ImportTextExtended &) = delete;
    // The vocabulary's language code (1 English, 2 French); read from the
    // loaded vocabulary at construction.
    void SetLanguage(int language) { m_language = language; }
    bool IsLanguageENOrFR() const { return m_language == 1 || m_language == 2; }

    // Sets the dialog up as it is shown: the chosen list holds the current
    // topic's words (not highlighted), the offered list is filled (list
    // entries, or keywords from the import source), the filters start at 75
    // and, with at least 75 keywords in English or French, at the middle
    // generality level, else with Show all; the topic box lists
    // topicsArray with currentTopic selected.
    void Appear();

    // ---- lists --------------------------------------------------------------

    const WordList &Offered() const { return *m_offered; }
    const WordList &Chosen() const { return *m_chosen; }
    // Every word of a list in its order.
    static std::vector<std::u16string> WordsOf(const WordList &list);
    const std::vector<std::u16string> &ExtractedWords() const { return m_extracted; }
    const std::vector<std::u16string> &UnextractedWords() const { return m_unextracted; }
    const std::vector<std::u16string> &MatchGeneralityWords() const { return m_banded; }

    // ---- views and filters ---------------------------------------------------

    bool IsList() const { return m_setup.isList; }
    bool IsMain() const { return m_isMain; }
    bool IsReview() const { return m_isReview; }
    bool ReviewEnabled() const { return !m_setup.isList; }
    // The options (number, generality, Show all) are shown.
    bool OptionsShown() const { return m_optionsShown; }
    int NumOfWords() const { return m_numOfWords; }
    // 0 while no generality filter applies, else 1 to 5.
    int GeneralityLevel() const { return m_level; }
    // The number button that is on (25, 50, 75, 100 or 200), 0 for none.
    int PressedNumber() const { return m_pressedNumber; }
    // The generality button that is on (1 to 5), 0 for none.
    int PressedLevel() const { return m_pressedLevel; }
    bool ShowAll() const { return m_showAll; }
    // The ten number and generality buttons are usable (not with Show all).
    bool FilterButtonsEnabled() const { return !m_showAll; }

    void ClickMain();
    void ClickReview();
    // A number button; number is its title's value.
    void ClickNumber(int number);
    // A generality button; a tag outside 1..5 means level 3.
    void ClickGenerality(int tag);
    // The Show all box turned on or off.
    void SetShowAll(bool on);
    // Refills the offered list for the current view and filters.
    void UpdateOfferedList();

    // ---- moving, deleting, undoing ---------------------------------------------

    // Moves the offered rows into the chosen list, highlighted. With no row
    // it asks "ask_add_all_words" and moves every offered word on Yes.
    // Pushes an addition record (also when nothing moved). The moved
    // words, highest row first.
    std::vector<std::u16string> Move(const std::vector<int64_t> &offeredRows);
    // Deletes chosen rows moved in this dialog. When any row was not,
    // the alert "Only_newly_added_words_can_be_deleted" is shown and
    // nothing is deleted (false). A deleted word is offered again when the
    // view it came from is shown. Nothing happens for no row (false).
    bool Delete(const std::vector<int64_t> &chosenRows);
    bool UndoEnabled() const { return !m_stack.empty(); }
    const std::vector<StackEntry> &Stack() const { return m_stack; }
    void Undo();

    // ---- topics ---------------------------------------------------------------

    // The topic box's items and its selection.
    const std::vector<std::u16string> &TopicItems() const { return m_topicItems; }
    const std::u16string &CurrentTopic() const { return m_setup.currentTopic; }
    // Makes name the receiving topic: the chosen list holds its words (words
    // moved for the previous topic are dropped) and the main view is shown.
    void ChooseTopic(const std::u16string &name);
    // After the add-topic prompt (AddTopicDialog) recorded name in the
    // working dictionary: a new entry becomes a fresh topic; the topic box
    // lists the live names and name becomes the receiving topic.
    void TopicAdded(const std::u16string &name);
    // The layout's add-topic panel's OK with text (see ImportAddTopicResult).
    ImportAddTopicResult AddTopicNamed(const std::u16string &text);
    TopicInfo &Info() { return m_setup.topicInfo; }
    const TopicInfo &Info() const { return m_setup.topicInfo; }

    // ---- buttons over the lists ---------------------------------------------------

    // A list's selection changed to count rows.
    void OfferedSelectionChanged(int count);
    void ChosenSelectionChanged(int count);
    bool OfferedDefineEnabled() const { return m_offeredDefine; }
    bool OfferedSearchEnabled() const { return m_offeredSearch; }
    bool ChosenDefineEnabled() const { return m_chosenDefine; }
    bool ChosenSearchEnabled() const { return m_chosenSearch; }
    bool DeleteEnabled() const { return m_delete; }
    // The words a web search takes from a list's selected rows (ascending):
    // those among rows 0 to 9, the walk stopping at the first row of 10 or
    // more. Empty without a receiving topic.
    std::vector<std::u16string> SearchWords(bool chosen, const std::vector<int64_t> &rows) const;

    // ---- ending ------------------------------------------------------------------

    // OK: releases the extraction state (text mode), collects the chosen
    // words into StringsToSend() in list order, takes the topic box's items
    // as TopicsArray() and marks the receiving topic's entry modified when
    // the chosen list changed.
    void Accept();
    // Cancel: releases the extraction state (text mode).
    void Cancel();
    // The close button: as Cancel unless OK or Cancel already ran.
    void Close();
    const std::vector<std::u16string> &StringsToSend() const { return m_stringsToSend; }
    const std::vector<std::u16string> &TopicsArray() const { return m_setup.topicsArray; }

private:
    void fillChosenFromTopic();
    void fillOffered();
    void fillLimited(const std::vector<std::u16string> &source);
    void addUnchosen(const std::vector<std::u16string> &source);
    void refillTopicItems(const std::u16string &select);
    void releaseExtraction();

    ImportTextSetup m_setup;
    std::unique_ptr<WordList> m_ownOffered;  // the plain lists made without a window
    std::unique_ptr<WordList> m_ownChosen;
    WordList *m_offered;
    WordList *m_chosen;
    std::vector<std::u16string> m_extracted;    // keywords in extraction order
    std::vector<std::u16string> m_unextracted;  // the text's other valid words
    std::vector<std::u16string> m_banded;       // keywords of the current band
    std::vector<std::u16string> m_wordPerLine;  // the list's entries
    std::vector<StackEntry> m_stack;            // undo records, last on top
    std::vector<std::u16string> m_stringsToSend;
    std::vector<std::u16string> m_topicItems;  // the topic box's items
    int m_language = 0;
    bool m_isMain = true;
    bool m_isReview = false;
    bool m_optionsShown = true;
    int m_numOfWords = kDefaultNumOfWords;
    int m_level = 0;
    int m_pressedNumber = 0;
    int m_pressedLevel = 0;
    bool m_showAll = false;
    bool m_isUserClose = false;
    bool m_released = false;  // the extraction state was released
    bool m_offeredDefine = false;
    bool m_offeredSearch = false;
    bool m_chosenDefine = false;
    bool m_chosenSearch = false;
    bool m_delete = false;
};
