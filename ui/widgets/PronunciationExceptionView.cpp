// The pronunciation-exception editor's window: see
// PronunciationExceptionView.h.
#include "ui/widgets/PronunciationExceptionView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/logic/FilePanel.h"
#include "ui/widgets/EditorList.h"
#include "ui/widgets/Localizable.h"

namespace {

// Lays out the exception editor and turns its clicks into calls on m_model, which works on the
// same m_list the window shows. Selecting a row copies its word and pronunciation into m_display
// and m_pronunciation, and the Speak buttons read those two fields. Apply is enabled by typing a
// pronunciation or adding a word, and disabled again once a text of allowed length has been
// applied. The list is written to the vocabulary only by OK; Cancel just closes the window.
const int kMinWidth = 400, kMinHeight = 300;

// A label naming field (its buddy) with the text of key.
QLabel *labelFor(QWidget *field, const char *key) {
    QLabel *label = new QLabel(Loc_Text(key), field->parentWidget());
    // With a buddy set, the label's mnemonic key, if its text has one, moves the focus to the
    // field.
    label->setBuddy(field);
    return label;
}

}  // namespace

// The model is given m_list at construction, so m_list must be declared before m_model in the
// class: members are initialised in declaration order, whatever the order written here.
PronunciationExceptionView::PronunciationExceptionView(QWidget *parent)
    : DialogController(parent), m_list(new WordListView2(this)), m_model(m_list) {
    QVBoxLayout *layout = new QVBoxLayout(this);

    QHBoxLayout *addRow = new QHBoxLayout;
    m_newWord = new QLineEdit(this);
    addRow->addWidget(labelFor(m_newWord, "prncNewWord"));
    addRow->addWidget(m_newWord, 1);
    addRow->addWidget(EdList_MakeButton(this, "prncAdd"));
    layout->addLayout(addRow);

    // Several rows may be selected for Delete, while Apply works on the single row that
    // EdList_Selected returns.
    m_list->setAllowMultipleSelection(true);
    m_list->setColumn0TitleKey("word");
    m_list->setColumn1TitleKey("pronunciation");
    m_list->setListNameKey("pronunciationExceptions");
    layout->addWidget(m_list, 1);

    QGridLayout *edit = new QGridLayout;
    m_display = new QLabel(this);
    m_display->setTextInteractionFlags(Qt::NoTextInteraction);
    m_pronunciation = new QLineEdit(this);
    // Each Speak button says which text it speaks.
    const char *const speakNames[2] = {"prncSpeakWord", "prncSpeakPronunciation"};
    // Index 0 speaks the word and 1 the pronunciation, the same numbering as in speakButton. Both
    // show the same title, so the accessible name and tool tip tell them apart.
    for (int i = 0; i < 2; ++i) {
        m_speak[i] = new QPushButton(this);
        // In a QDialog, Return in a line edit can press an auto-default button. Turning this off
        // keeps Return for Add and Apply, which are connected to returnPressed below.
        m_speak[i]->setAutoDefault(false);
        Loc_SetButtonTitleKey(m_speak[i], "prncSpeak");
        Loc_SetAccessibleNameKey(m_speak[i], speakNames[i]);
        Loc_SetToolTipKey(m_speak[i], speakNames[i]);
    }
    // Row labels: the selected word (empty until a row is selected) and the
    // field of its pronunciation.
    edit->addWidget(new QLabel(Loc_Text("prncWordLabel"), this), 0, 0);
    edit->addWidget(m_display, 0, 1);
    edit->addWidget(m_speak[0], 0, 2);
    edit->addWidget(labelFor(m_pronunciation, "prncPronunciationLabel"), 1, 0);
    edit->addWidget(m_pronunciation, 1, 1);
    edit->addWidget(m_speak[1], 1, 2);
    edit->addWidget(EdList_MakeButton(this, "prncApply"), 1, 3);
    edit->setColumnStretch(1, 1);
    layout->addLayout(edit);

    layout->addLayout(EdList_MakeButtonRow(this, {"prncDelete", "prncImport", "prncExport"}));

    // The list is filled before the window becomes its selection delegate, so no selection report
    // reaches the window while rows are being added.
    m_model.Fill();
    m_list->setSelectionDelegate(this);
    button("prncApply")->setEnabled(false);
    setMinimumSize(kMinWidth, kMinHeight);

    connect(button("prncAdd"), &QPushButton::clicked, this, [this]() { addClicked(); });
    connect(m_newWord, &QLineEdit::returnPressed, this, [this]() { addClicked(); });
    connect(button("prncApply"), &QPushButton::clicked, this, [this]() { applyClicked(); });
    connect(m_pronunciation, &QLineEdit::returnPressed, this, [this]() { applyClicked(); });
    // textEdited fires for the user's edits but not for setText, so showing a selected row's
    // pronunciation does not by itself enable Apply.
    connect(m_pronunciation, &QLineEdit::textEdited, this,
            [this]() { button("prncApply")->setEnabled(true); });
    connect(button("prncDelete"), &QPushButton::clicked, this, [this]() { deleteClicked(); });
    connect(button("prncImport"), &QPushButton::clicked, this, [this]() { importClicked(); });
    connect(button("prncExport"), &QPushButton::clicked, this, [this]() { exportClicked(); });
    // Found by name like the other buttons, so OK and Cancel must already exist as children when
    // these connections are made.
    connect(button("OK"), &QPushButton::clicked, this, [this]() {
        m_model.Ok();
        accept();
    });
    connect(button("Cancel"), &QPushButton::clicked, this, [this]() { reject(); });
    // Each Speak button says the text beside it, literally.
    connect(m_speak[0], &QPushButton::clicked, this,
            [this]() { PrncEd_Speak(m_display->text().toStdU16String()); });
    connect(m_speak[1], &QPushButton::clicked, this,
            [this]() { PrncEd_Speak(m_pronunciation->text().toStdU16String()); });
}

int PronunciationExceptionView::runModal() {
    return DialogController_ShowModal([]() { return new PronunciationExceptionView(); });
}

// Searches all descendants by object name, so a button is found only if its object name equals its
// key. The result is null when there is none.
QPushButton *PronunciationExceptionView::button(const char *key) const {
    return findChild<QPushButton *>(QString::fromLatin1(key));
}

QPushButton *PronunciationExceptionView::speakButton(int which) const {
    return which == 0 || which == 1 ? m_speak[which] : nullptr;
}

void PronunciationExceptionView::showEvent(QShowEvent *event) {
    DialogController::showEvent(event);
    setTitleKey("pronunciationExceptions");
}

void PronunciationExceptionView::wordListViewDidSelectRow(WordListView *, int64_t row) {
    const std::u16string word = EdList_WordAt(m_list, (int)row);
    // A row that yields no word leaves both fields as they were.
    if (word.empty()) return;
    m_display->setText(QString::fromStdU16String(word));
    m_pronunciation->setText(QString::fromStdU16String(EdList_TextAt(m_list, (int)row)));
}

void PronunciationExceptionView::addClicked() {
    const int row = m_model.Add(m_newWord->text().toStdU16String());
    // The model has already shown why the word was refused. The typed text stays in the field so
    // that it can be corrected.
    if (row < 0) return;
    m_newWord->clear();
    // The word is read back from the list because Add trims it, so the typed text may differ from
    // what was added.
    m_display->setText(QString::fromStdU16String(EdList_WordAt(m_list, row)));
    m_pronunciation->clear();
    m_pronunciation->setFocus();
    button("prncApply")->setEnabled(true);
}

void PronunciationExceptionView::applyClicked() {
    // An over-long pronunciation is refused with its message; Apply then
    // stays enabled for the corrected text.
    const std::u16string field = m_pronunciation->text().toStdU16String();
    m_model.Apply(field);
    // Uses the same limit as the model's Apply: 45 units are accepted and disable the button, 46
    // leave it enabled. The text is read once, so both tests see the same string.
    if (field.size() <= kPrncMaxUnits) button("prncApply")->setEnabled(false);
}

// Both fields are cleared even when no row was selected, so they never go on showing a deleted
// word.
void PronunciationExceptionView::deleteClicked() {
    m_model.Delete();
    m_display->clear();
    m_pronunciation->clear();
}

void PronunciationExceptionView::importClicked() {
    const QString chosen = EdFile_ChooseFile(false, "pnx");
    // An empty path means no file was chosen, and the list stays unchanged.
    if (!chosen.isEmpty()) m_model.Import(chosen);
}

void PronunciationExceptionView::exportClicked() {
    const QString chosen = EdFile_ChooseFile(true, "pnx");
    // Writes the rows as the list holds them now, including changes that OK has not yet stored.
    if (!chosen.isEmpty()) m_model.Export(chosen);
}
