// The import dialogs' windows, thin over ImportText and ImportTextExtended,
// and the two ways they are presented:
//   - ImportText_RunChain, the topic editor's Import: the text dialog, then
//     the word dialog; Cancel in the word dialog goes back to the text
//     dialog with the same text.
//   - ImportTextExtended_Present, the word dialog alone over a text or a
//     list handed in (the topic-companion import).
// Both run modally through the dialog base (DialogController.h). The word
// dialog never closes itself: its presenter's handlers dismiss it.
//
// Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/logic/ImportText.h"
#include "ui/logic/ImportTextExtended.h"
#include "ui/widgets/DialogController.h"
#include "ui/widgets/WordListView.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

// The text dialog: the text field, Clipboard, Clear, Load and OK/Cancel.
class ImportTextView : public DialogController {
public:
    explicit ImportTextView(QWidget *parent = nullptr);

    ImportText &model() { return m_model; }
    // Puts text into the text field (and the model).
    void setText(const std::u16string &text);
    // Handlers run by OK (after ImportText::Accept succeeded) and by Cancel
    // or the close button; the presenter ends the dialog (done()).
    void setOnOK(std::function<void()> onOK) { m_onOK = std::move(onOK); }
    void setOnCancel(std::function<void()> onCancel) { m_onCancel = std::move(onCancel); }

    QPlainTextEdit *textView() const { return m_text; }
    QPushButton *clipboardButton() const { return m_clipboard; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *loadButton() const { return m_load; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The close button and Escape cancel; the window stays until the
    // presenter ends it.
    bool shouldClose() override;
    void reject() override;

private:
    void ok();
    void cancel();

    ImportText m_model;
    std::function<void()> m_onOK;
    std::function<void()> m_onCancel;
    QPlainTextEdit *m_text = nullptr;
    QPushButton *m_clipboard = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_load = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

// What the word dialog's Define and Search buttons call: the definition
// of one word (at most 256 units), and a web search for words with the
// receiving topic's name. Empty entries do nothing. By default the topic
// dialogs' shared lookups (MyTopics.h).
struct ImportLookups {
    std::function<void(const std::u16string &word)> define;
    std::function<void(const std::vector<std::u16string> &words, const std::u16string &topic)>
        search;
};

// The word dialog. It is the selection and speech delegate of its lists.
class ImportTextExtendedView : public DialogController,
                               public WordListViewSelectionDelegate,
                               public WordListViewSpeechDelegate {
public:
    explicit ImportTextExtendedView(const ImportTextSetup &setup, QWidget *parent = nullptr);
    ~ImportTextExtendedView() override;

    void setLookups(ImportLookups lookups) { m_lookups = std::move(lookups); }

    ImportTextExtended &model() { return m_model; }
    // Handlers run after the model's OK or Cancel (and for the close
    // button); they read the model and call dismiss().
    void setOnOK(std::function<void()> onOK) { m_onOK = std::move(onOK); }
    void setOnCancel(std::function<void()> onCancel) { m_onCancel = std::move(onCancel); }
    // Ends the modal run with code (the presenter's dismissal).
    void dismiss(int code) { done(code); }

    // Shows the model (lists, buttons, topic box). Runs once when the dialog
    // is first shown; tests may call it before.
    void appear();

    WordListView *offeredList() const { return m_offeredList; }
    WordListView *chosenList() const { return m_chosenList; }
    QComboBox *topicBox() const { return m_topics; }
    QPushButton *mainButton() const { return m_main; }
    QPushButton *reviewButton() const { return m_review; }
    QCheckBox *showAllBox() const { return m_showAll; }
    // The number button of n (25, 50, 75, 100, 200) and the generality
    // button of level (1 to 5); null for others.
    QPushButton *numberButton(int n) const;
    QPushButton *levelButton(int level) const;
    QToolButton *arrowButton() const { return m_arrow; }
    QWidget *optionsArea() const { return m_options; }
    QPushButton *moveButton() const { return m_move; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *undoButton() const { return m_undo; }
    QPushButton *addTopicButton() const { return m_addTopic; }
    QPushButton *offeredDefineButton() const { return m_offeredDefine; }
    QPushButton *offeredSearchButton() const { return m_offeredSearch; }
    QPushButton *chosenDefineButton() const { return m_chosenDefine; }
    QPushButton *chosenSearchButton() const { return m_chosenSearch; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The close button: the model's close, then the cancel handler; the
    // window stays until the presenter ends it. Escape is Cancel.
    bool shouldClose() override;
    void reject() override;

    void wordListViewDidSelectRow(WordListView *list, int64_t row) override;
    void wordListViewSpeechAt(WordListView *list, int64_t row, int column) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void cancel();
    void refresh();
    void refreshLists();
    void refreshTopicBox();
    void refreshButtons();
    void selectionChanged(bool chosen);
    void define(bool chosen);
    void search(bool chosen);
    void addTopic();

    // The lists come first: the model works on them.
    WordListView *m_offeredList;
    WordListView *m_chosenList;
    ImportTextExtended m_model;
    std::function<void()> m_onOK;
    std::function<void()> m_onCancel;
    ImportLookups m_lookups;
    bool m_appeared = false;
    QComboBox *m_topics = nullptr;
    QPushButton *m_main = nullptr;
    QPushButton *m_review = nullptr;
    QCheckBox *m_showAll = nullptr;
    std::vector<QPushButton *> m_numbers;
    std::vector<QPushButton *> m_levels;
    QToolButton *m_arrow = nullptr;
    QWidget *m_options = nullptr;
    QPushButton *m_move = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_undo = nullptr;
    QPushButton *m_addTopic = nullptr;
    QPushButton *m_offeredDefine = nullptr;
    QPushButton *m_offeredSearch = nullptr;
    QPushButton *m_chosenDefine = nullptr;
    QPushButton *m_chosenSearch = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Presents the word dialog over setup modally (floating, titled
// "ImportText"). onOK and onCancel (either may be empty) run with the view
// when the user ends it; they read view.model() (StringsToSend(),
// TopicsArray(), CurrentTopic(), Info()) and end the run with
// view.dismiss(code); a handler that does not dismiss leaves the dialog
// open. Returns the code given to dismiss, 0 when the window was closed
// otherwise, -1 when no dialog could be made.
int ImportTextExtended_Present(const ImportTextSetup &setup,
                               const std::function<void(ImportTextExtendedView &)> &onOK,
                               const std::function<void(ImportTextExtendedView &)> &onCancel);

// What the topic editor takes back from a finished import.
struct ImportChainResult {
    std::vector<std::u16string> stringsToSend;  // the receiving topic's words
    std::vector<std::u16string> topicsArray;    // the topic box's items
    std::u16string currentTopic;                // the receiving topic
};

// The topic editor's Import over its working dictionary info and its
// current topic: the text dialog, then the word dialog. On OK info becomes
// the word dialog's dictionary, the receiving topic's entry (made new when
// missing) holds the words, *result (may be null) is filled and the answer
// is true. False, with info unchanged, when the user cancelled.
bool ImportText_RunChain(TopicInfo &info, const std::u16string &currentTopic,
                         ImportChainResult *result);

// The topic companion's import: the word dialog alone over listText (one
// word per line) with topic as the receiving topic, offering every topic
// of the loaded vocabulary. On OK the receiving topic (made when the
// vocabulary has none of that name) holds the chosen words and the edits
// are applied to the vocabulary; true. False when the user cancelled or
// no dialog could be made; the vocabulary is then unchanged.
bool ImportText_ImportListIntoTopic(const std::u16string &topic, const std::u16string &listText);

// Installs the chain as the topic editor's Import (EditTopics_SetImporter).
// The editor hands over the shown topic's entry alone, so the word dialog
// offers that topic only; the words chosen for it replace the entry's.
void ImportText_InstallEditorImporter();
