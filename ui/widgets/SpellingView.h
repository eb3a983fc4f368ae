// The spelling window: the spelling-marked words of the user dictionary in a
// one-column word list (multiple selection) with the buttons Add to
// vocabulary, Delete and Select All, and OK and Cancel. Add and Delete move
// the selected words out of the list with their decision; OK applies the
// decisions (Spelling_Apply) and closes; Cancel and the close button
// discard them.
#pragma once

#include "ui/widgets/DialogController.h"

class QPushButton;
class WordListView;

class SpellingView : public DialogController {
public:
    // Fills the list from the loaded vocabulary.
    explicit SpellingView(QWidget *parent = nullptr);

    WordListView *listView() const { return m_list; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *selectAllButton() const { return m_selectAll; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    WordListView *m_list = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Opens the spelling window modally through the dialog base (the menus'
// command). 1 after the run, 0 when it could not be made.
int Spelling_Show();
