// The pronunciation-exception editor's window: thin Qt widgets over
// PronunciationExceptionModel. The list (several rows may be selected)
// shows words and pronunciations; a new-word field with Add, the word being
// edited (shown, not editable), its pronunciation field with Apply (enabled
// once the field is typed in or a word is added), a Speak button beside
// each of the two texts, and Delete, Import, Export, OK and Cancel. Return
// in a field presses its button.
#pragma once

#include "ui/widgets/DialogController.h"
#include "ui/widgets/PronunciationException.h"
#include "ui/widgets/WordListView.h"

class QLabel;
class QLineEdit;
class QPushButton;

class PronunciationExceptionView : public DialogController, public WordListViewSelectionDelegate {
public:
    // Fills the list from the vocabulary.
    explicit PronunciationExceptionView(QWidget *parent = nullptr);

    // Opens the window modally through the dialog base.
    static int runModal();

    PronunciationExceptionModel &model() { return m_model; }
    WordListView2 *list() const { return m_list; }
    QLineEdit *newWordField() const { return m_newWord; }
    QLabel *wordDisplay() const { return m_display; }
    QLineEdit *pronunciationField() const { return m_pronunciation; }
    QPushButton *button(const char *key) const;
    // The Speak buttons: 0 the word being edited, 1 its pronunciation.
    QPushButton *speakButton(int which) const;

    void wordListViewDidSelectRow(WordListView *list, int64_t row) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void addClicked();
    void applyClicked();
    void deleteClicked();
    void importClicked();
    void exportClicked();

    WordListView2 *m_list = nullptr;
    PronunciationExceptionModel m_model;
    QLineEdit *m_newWord = nullptr;
    QLabel *m_display = nullptr;
    QLineEdit *m_pronunciation = nullptr;
    QPushButton *m_speak[2] = {};
};
