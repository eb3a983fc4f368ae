// The My Topics panel: a small floating window below the right end of the
// toolbar that lists the words of one topic. Choosing a topic in its combo
// box makes it the vocabulary's current topic (prediction favours its
// words); closing the panel leaves no topic current. The panel copies,
// speaks, searches and defines the listed words, opens the topic editor
// (EditTopicsView) and shrinks to its title strip and back. At most one
// panel exists at a time; the toolbar's My Topics button opens and closes
// it (MyTopicsView_FillToolbarHooks).
//
// Main thread only.
#pragma once

#include <QWidget>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "ui/widgets/WordListView.h"

class QComboBox;
class QLabel;
class QPushButton;
struct ToolbarHooks;

// Heights of the panel expanded and shrunk to its title strip.
inline constexpr int kMyTopicsExpandedHeight = 530;
inline constexpr int kMyTopicsShrunkHeight = 75;

class MyTopicsView : public QWidget,
                     public WordListViewSelectionDelegate,
                     public WordListViewSpeechDelegate {
public:
    MyTopicsView();
    ~MyTopicsView() override;

    // Rebuilds the combo box from the vocabulary's topics; nothing selected.
    void populateComboBoxWithTopics();
    // Chooses the combo entry name as the user would: it becomes current
    // in the vocabulary and is listed. False when the combo box lacks it.
    bool chooseTopic(const std::u16string &name);
    // After the editor closed with shown (nothing: no topic was shown).
    void refreshAfterEditingTopics(const std::optional<std::u16string> &shown);
    // Opens the topic editor modally, then refreshes.
    void editTopics();
    // Copies the selected words, one a line, to the clipboard.
    void copySelected();
    // Shrinks or expands the panel; its top edge stays where it was.
    void toggleShrunk();
    bool isShrunk() const { return m_shrunk; }

    const std::optional<std::u16string> &currentTopic() const { return m_current; }
    WordListView *wordList() const { return m_list; }
    QComboBox *topics() const { return m_combo; }
    QLabel *countLabel() const { return m_count; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *defineButton() const { return m_define; }
    QPushButton *editButton() const { return m_edit; }
    QPushButton *shrinkButton() const { return m_shrink; }

    // WordListView delegates.
    void wordListViewDidSelectRow(WordListView *, int64_t row) override;
    void wordListViewSpeechAt(WordListView *, int64_t row, int column) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void comboChanged(int index);

    QComboBox *m_combo = nullptr;
    WordListView *m_list = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_copy = nullptr, *m_search = nullptr, *m_define = nullptr, *m_edit = nullptr,
                *m_shrink = nullptr;
    std::optional<std::u16string> m_current;
    std::map<std::u16string, int> m_indexOf;  // topic name to its index in the vocabulary
    std::vector<std::u16string> m_names;      // the combo box's entries in order
    std::set<int64_t> m_selectedRows;
    bool m_shrunk = false;
    bool m_filling = false;  // the combo box is being refilled
};

// Opens the panel with its top-right corner at (x, y) in screen
// coordinates and, when topic is given, shows that topic. False when the
// panel exists already.
bool MyTopicsView_ShowAtUpperRightPoint(int x, int y, const unsigned short *topic);
// Whether the panel exists.
bool MyTopicsView_IsShown();
// Closes the panel as its close button does (no topic current afterwards).
void MyTopicsView_Close();
// The panel while it exists, else null.
MyTopicsView *MyTopicsView_Current();
// Sets the toolbar's My Topics entries (show, close, is shown) of hooks.
void MyTopicsView_FillToolbarHooks(ToolbarHooks *hooks);
