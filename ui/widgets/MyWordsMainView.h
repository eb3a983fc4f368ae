// The My Words window: thin Qt widgets over MyWordsModel. The list shows
// the words with their usage examples; a new-word field (which also
// searches the list as it is typed) with Add, an example field with the
// usage-example / synonyms choice and Apply, and Delete, Import, Export,
// OK and Cancel. Return in a field presses its button. Import first asks
// for the import mode in a small panel.
#pragma once

#include "ui/widgets/DialogController.h"
#include "ui/widgets/MyWordsMain.h"
#include "ui/widgets/WordListView.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

class MyWordsMainView : public DialogController, public WordListViewSelectionDelegate {
public:
    // Fills the list from the vocabulary.
    explicit MyWordsMainView(QWidget *parent = nullptr);

    // Opens the window modally through the dialog base.
    static int runModal();

    // The import after the mode panel's OK: runs the open panel and imports
    // in mode. False when the mode panel must stay open (cancelled or
    // refused).
    bool importWithMode(int mode);

    MyWordsModel &model() { return m_model; }
    WordListView2 *list() const { return m_list; }
    QLineEdit *newWordField() const { return m_newWord; }
    QLineEdit *exampleField() const { return m_example; }
    QRadioButton *usageExampleButton() const { return m_usageButton; }
    QRadioButton *synonymsButton() const { return m_synonymsButton; }
    QPushButton *button(const char *key) const;

    void wordListViewDidSelectRow(WordListView *list, int64_t row) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void addClicked();
    void applyClicked();
    void deleteClicked();
    void okClicked();
    void exportClicked();
    void importClicked();
    void newWordEdited(const QString &text);
    void showExample(const std::u16string &text, bool synonyms);
    std::u16string field() const;

    WordListView2 *m_list = nullptr;
    MyWordsModel m_model;
    QLineEdit *m_newWord = nullptr;
    QLineEdit *m_example = nullptr;
    QRadioButton *m_usageButton = nullptr;
    QRadioButton *m_synonymsButton = nullptr;
    bool m_shown = false;  // the window was shown once
};
