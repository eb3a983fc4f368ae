// The abbreviation editor's window: thin Qt widgets over AppreviationsModel.
// The list shows abbreviations and expansions (resting the mouse on a row
// speaks its abbreviation); an abbreviation field (which also searches the
// list) with Add, a multi-line expansion field with its character counter
// and Apply, and Rename, Delete, Import, Export, OK and Cancel. Return in a
// field presses its button; Shift-Return puts a line break into the
// expansion. Leaving the expansion field for the list or the abbreviation
// field with an unapplied expansion asks whether to keep it.
#pragma once

#include "ui/widgets/Appreviations.h"
#include "ui/widgets/DialogController.h"
#include "ui/widgets/WordListView.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class AppreviationsView : public DialogController,
                          public WordListViewSelectionDelegate,
                          public WordListViewSpeechDelegate {
public:
    // Fills the list from the vocabulary.
    explicit AppreviationsView(QWidget *parent = nullptr);
    ~AppreviationsView() override;

    // Opens the window modally through the dialog base.
    static int runModal();

    // The rename sheet's OK with the typed name: true when the sheet may
    // close.
    bool renameSelected(const QString &typed);

    AppreviationsModel &model() { return m_model; }
    WordListView2 *list() const { return m_list; }
    QLineEdit *abbreviationField() const { return m_abbreviation; }
    QPlainTextEdit *expansionField() const { return m_expansion; }
    QLabel *counter() const { return m_counter; }
    QPushButton *button(const char *key) const;

    void wordListViewDidSelectRow(WordListView *list, int64_t row) override;
    void wordListViewSpeechAt(WordListView *list, int64_t row, int column) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addClicked();
    void editClicked();
    void applyClicked();
    void importClicked();
    void exportClicked();
    void okClicked();
    void keepChanges();
    void expansionChanged();
    void setExpansion(const QString &text);
    void updateCounter();
    std::u16string expansion() const;

    WordListView2 *m_list = nullptr;
    AppreviationsModel m_model;
    QLineEdit *m_abbreviation = nullptr;
    QPlainTextEdit *m_expansion = nullptr;
    QLabel *m_counter = nullptr;
    bool m_settingExpansion = false;  // the field is being set by code
};
