// The topic editor's window: thin Qt widgets over EditTopics. The combo box
// shows the editor's live topic names, the word list (a WordListView) the
// shown topic's words; the buttons add and delete topics and words, search,
// define, import and export; OK applies every edit, Cancel drops them.
//
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "ui/logic/EditTopics.h"
#include "ui/widgets/DialogController.h"
#include "ui/widgets/WordListView.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class EditTopicsView : public DialogController,
                       public WordListViewSelectionDelegate,
                       public WordListViewSpeechDelegate {
public:
    // Loads the working dictionary; currentTopic (may be empty) is shown
    // first when the window appears. With no topic at all the topic
    // controls start disabled and the add-topic prompt opens 0.5 s after
    // the window appears.
    explicit EditTopicsView(const std::optional<std::u16string> &currentTopic,
                            QWidget *parent = nullptr);
    ~EditTopicsView() override;

    EditTopics &editor() { return m_editor; }
    WordListView *wordList() const { return m_list; }
    QComboBox *topics() const { return m_combo; }
    QLineEdit *newWordField() const { return m_newWord; }
    QPushButton *addWordButton() const { return m_addWord; }
    QPushButton *deleteWordButton() const { return m_deleteWord; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *defineButton() const { return m_define; }
    QPushButton *importButton() const { return m_import; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *addTopicButton() const { return m_addTopic; }
    QPushButton *deleteTopicButton() const { return m_deleteTopic; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The add-topic prompt, replaceable for tests (the default runs
    // AddTopicDialog::showDialog).
    void setTopicPrompt(std::function<std::optional<std::u16string>(TopicInfo &)> prompt) {
        m_prompt = std::move(prompt);
    }
    // Runs the prompt and shows the name it accepted.
    void addTopic();

    // WordListView delegates.
    void wordListViewDidSelectRow(WordListView *, int64_t row) override;
    void wordListViewSpeechAt(WordListView *, int64_t row, int column) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void syncCombo();
    void enableTopicControls();
    void addWord();

    EditTopicsView(const EditTopicsView &) = delete;
    WordListView *m_list = nullptr;
    EditTopics m_editor;
    QComboBox *m_combo = nullptr;
    QLineEdit *m_newWord = nullptr;
    QPushButton *m_addWord = nullptr, *m_deleteWord = nullptr, *m_search = nullptr,
                *m_define = nullptr, *m_import = nullptr, *m_export = nullptr,
                *m_addTopic = nullptr, *m_deleteTopic = nullptr, *m_ok = nullptr,
                *m_cancel = nullptr;
    std::function<std::optional<std::u16string>(TopicInfo &)> m_prompt;
    std::set<int64_t> m_selectedRows;
    bool m_empty = false;     // no topic at load: the prompt opens by itself
    bool m_appeared = false;  // the first showing has filled the combo box
    bool m_syncing = false;   // the combo box is being refilled
};

// Opens the editor modally for currentTopic; the topic shown when it
// closed (nothing when none), which the My Topics panel takes.
std::optional<std::u16string> EditTopicsView_RunModal(
    const std::optional<std::u16string> &currentTopic);
