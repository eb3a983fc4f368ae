// The My Words window: see MyWordsMainView.h.
#include "ui/widgets/MyWordsMainView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/logic/FilePanel.h"
#include "ui/widgets/EditorList.h"
#include "ui/widgets/Localizable.h"

namespace {

// The window's size limits.
const int kMinWidth = 400, kMinHeight = 500, kMaxWidth = 1200, kMaxHeight = 1000;
// The import-mode panel's usual size.
const int kPanelWidth = 300, kPanelHeight = 180;

// The import-mode panel: a label and three exclusive choices over OK.
class ImportModePanel : public QDialog {
public:
    // The panel is a child of the window it imports into and calls back into it from its OK
    // button, so the import runs while the panel is still open.
    explicit ImportModePanel(MyWordsMainView *owner) : QDialog(owner), m_owner(owner) {
        Loc_SetWindowTitleKey(this, "Import");
        // At least the usual size; laid out so that longer texts widen it
        // rather than being cut.
        setMinimumSize(kPanelWidth, kPanelHeight);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(30, 10, 30, 10);
        QLabel *label = new QLabel(this);
        label->setWordWrap(true);
        Loc_SetStringValueKey(label, "select_an_option");
        layout->addWidget(label);
        const char *const keys[3] = {"Words_Only", "Examples_Only", "Words_and_Examples"};
        // The order of the keys fixes the meaning of each index: the OK handler below maps 0, 1
        // and 2 to the import modes, so both must change together.
        for (int i = 0; i < 3; ++i) {
            m_choices[i] = new QRadioButton(this);
            Loc_SetButtonTitleKey(m_choices[i], keys[i]);
            layout->addWidget(m_choices[i]);
        }
        // One choice is checked from the start, so OK has a definite mode even if the user touches
        // nothing.
        m_choices[0]->setChecked(true);
        layout->addStretch(1);
        QPushButton *ok = new QPushButton(this);
        Loc_SetButtonTitleKey(ok, "OK");
        ok->setMinimumWidth(80);
        ok->setDefault(true);
        layout->addWidget(ok, 0, Qt::AlignHCenter);
        connect(ok, &QPushButton::clicked, this, [this]() {
            const int mode = m_choices[0]->isChecked()   ? kMyWordsWordsOnly
                             : m_choices[1]->isChecked() ? kMyWordsExamplesOnly
                                                         : kMyWordsWordsAndExamples;
            // The panel closes only after an import that succeeded. After a cancelled file choice
            // or a refused file it stays, and the user can pick another mode or file.
            if (m_owner->importWithMode(mode)) accept();
        });
    }

private:
    MyWordsMainView *m_owner;
    // Filled in the order words only, examples only, words and examples.
    QRadioButton *m_choices[3] = {};
};

// A label naming field (its buddy) with the text of key.
QLabel *labelFor(QLineEdit *field, const char *key) {
    // The label takes the field's parent as its own, so the field must have been given one before.
    QLabel *label = new QLabel(Loc_Text(key), field->parentWidget());
    label->setBuddy(field);
    return label;
}

}  // namespace

// The model is built from m_list, which works because the header declares m_list before m_model
// and members are initialised in that order. Swapping the declarations would hand the model a
// pointer not yet set.
MyWordsMainView::MyWordsMainView(QWidget *parent)
    : DialogController(parent), m_list(new WordListView2(this)), m_model(m_list) {
    QVBoxLayout *layout = new QVBoxLayout(this);

    QHBoxLayout *addRow = new QHBoxLayout;
    m_newWord = new QLineEdit(this);
    addRow->addWidget(labelFor(m_newWord, "myWordsNewWord"));
    addRow->addWidget(m_newWord, 1);
    addRow->addWidget(EdList_MakeButton(this, "myWordsAdd"));
    layout->addLayout(addRow);

    m_list->setColumn0TitleKey("words");
    m_list->setColumn1TitleKey("usageExample");
    m_list->setListNameKey("myWordsMain");
    layout->addWidget(m_list, 1);

    QHBoxLayout *modes = new QHBoxLayout;
    m_usageButton = new QRadioButton(this);
    Loc_SetButtonTitleKey(m_usageButton, "myWordsUsageExample");
    m_synonymsButton = new QRadioButton(this);
    Loc_SetButtonTitleKey(m_synonymsButton, "myWordsSynonyms");
    QButtonGroup *group = new QButtonGroup(this);
    group->addButton(m_usageButton);
    group->addButton(m_synonymsButton);
    modes->addWidget(m_usageButton);
    modes->addWidget(m_synonymsButton);
    modes->addStretch(1);
    layout->addLayout(modes);

    QHBoxLayout *exampleRow = new QHBoxLayout;
    m_example = new QLineEdit(this);
    // The choice above says whether the field holds an example or synonyms.
    m_example->setAccessibleName(Loc_Text("myWordsExampleField"));
    exampleRow->addWidget(m_example, 1);
    exampleRow->addWidget(EdList_MakeButton(this, "myWordsApply"));
    layout->addLayout(exampleRow);

    layout->addLayout(
        EdList_MakeButtonRow(this, {"myWordsDelete", "myWordsImport", "myWordsExport"}));

    // The list is filled before the window becomes its selection delegate, so filling cannot call
    // wordListViewDidSelectRow.
    m_model.Fill();
    m_list->setSelectionDelegate(this);

    // The buttons are looked up by object name, so these connections must come after the buttons
    // have been made.
    connect(button("myWordsAdd"), &QPushButton::clicked, this, [this]() { addClicked(); });
    connect(m_newWord, &QLineEdit::returnPressed, this, [this]() { addClicked(); });
    connect(button("myWordsApply"), &QPushButton::clicked, this, [this]() { applyClicked(); });
    connect(m_example, &QLineEdit::returnPressed, this, [this]() { applyClicked(); });
    connect(button("myWordsDelete"), &QPushButton::clicked, this, [this]() { deleteClicked(); });
    connect(button("myWordsImport"), &QPushButton::clicked, this, [this]() { importClicked(); });
    connect(button("myWordsExport"), &QPushButton::clicked, this, [this]() { exportClicked(); });
    connect(button("OK"), &QPushButton::clicked, this, [this]() { okClicked(); });
    connect(button("Cancel"), &QPushButton::clicked, this, [this]() { reject(); });
    // textEdited is sent for the user's typing but not for setText or clear. Showing a row's
    // example therefore does not mark it as edited, and emptying the new-word field after Add
    // starts no search.
    connect(m_example, &QLineEdit::textEdited, this, [this]() { m_model.ExampleEdited(); });
    connect(m_newWord, &QLineEdit::textEdited, this,
            [this](const QString &text) { newWordEdited(text); });
}

int MyWordsMainView::runModal() {
    return DialogController_ShowModal([]() { return new MyWordsMainView(); });
}

QPushButton *MyWordsMainView::button(const char *key) const {
    // The key doubles as the button's object name. The result is null when no child button bears
    // it.
    return findChild<QPushButton *>(QString::fromLatin1(key));
}

void MyWordsMainView::showEvent(QShowEvent *event) {
    DialogController::showEvent(event);
    // A window can get several show events, for instance when hidden and shown again. The flag is
    // set before the timer is started, so the setup is queued once.
    if (m_shown) return;
    m_shown = true;
    // On the next turn of the loop, as the window settles.
    QTimer::singleShot(0, this, [this]() {
        setTitleKey("myWordsMain");
        setMinimumSize(kMinWidth, kMinHeight);
        setMaximumSize(kMaxWidth, kMaxHeight);
        m_usageButton->setChecked(true);
    });
}

std::u16string MyWordsMainView::field() const { return m_example->text().toStdU16String(); }

void MyWordsMainView::showExample(const std::u16string &text, bool synonyms) {
    m_example->setText(QString::fromStdU16String(text));
    if (synonyms) m_synonymsButton->setChecked(true);
}

void MyWordsMainView::wordListViewDidSelectRow(WordListView *, int64_t row) {
    std::u16string text;
    // ShowRow writes synonyms only for a synonym list, so it has to start as false. When the row
    // was already the one shown, the field is left alone.
    bool synonyms = false;
    if (m_model.ShowRow((int)row, &text, &synonyms)) showExample(text, synonyms);
}

void MyWordsMainView::addClicked() {
    // A rejected word stays in the field for correction. One that was added or already listed
    // clears it, and the focus moves on so that its example can be typed next.
    if (m_model.Add(m_newWord->text().toStdU16String()) == kMyWordsAddRejected) return;
    m_newWord->clear();
    m_example->setFocus();
}

void MyWordsMainView::applyClicked() { m_model.Apply(field(), m_synonymsButton->isChecked()); }

void MyWordsMainView::deleteClicked() {
    m_model.Delete();
    // Clearing the field from code sends no textEdited, so the example flag that Delete has just
    // reset stays off.
    m_example->clear();
}

void MyWordsMainView::okClicked() {
    // The window stays open when storing fails, and the list keeps its contents for another try.
    if (m_model.Ok(field(), m_synonymsButton->isChecked())) accept();
}

void MyWordsMainView::newWordEdited(const QString &text) {
    const int row =
        m_model.NewWordEdited(text.toStdU16String(), field(), m_synonymsButton->isChecked());
    // With nothing typed or no match, the example field keeps what it shows.
    if (text.isEmpty() || row < 0) return;
    std::u16string example;
    bool synonyms = false;
    // ExampleOf is used because it has no check for a repeated row: the example appears even when
    // the search lands on the row shown last, and the remembered row does not move.
    m_model.ExampleOf(row, &example, &synonyms);
    showExample(example, synonyms);
}

void MyWordsMainView::exportClicked() {
    const QString chosen = EdFile_ChooseFile(true, "csv");
    // An empty path means that no file was chosen, and nothing is written.
    if (!chosen.isEmpty()) m_model.Export(chosen);
}

void MyWordsMainView::importClicked() {
    // The panel lives on the stack, so it must run modally to its end here. The import itself
    // happens inside that call, through importWithMode.
    ImportModePanel panel(this);
    DialogController_StartModal(&panel);
}

bool MyWordsMainView::importWithMode(int mode) {
    const QString chosen = EdFile_ChooseFile(false, "csv");
    // The empty path is tested first, so a cancelled choice does not reach Import and brings no
    // message about a missing file.
    return !chosen.isEmpty() && m_model.Import(chosen, mode) == 1;
}
