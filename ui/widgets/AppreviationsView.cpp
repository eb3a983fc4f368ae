// The abbreviation editor's window: see AppreviationsView.h.
#include "ui/widgets/AppreviationsView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/logic/FilePanel.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/EditorList.h"
#include "ui/widgets/Localizable.h"

namespace {

// The rename sheet's size.
const int kSheetWidth = 300, kSheetHeight = 120, kSheetFieldWidth = 260;

// Qt reports the main key as Key_Return and the keypad's as Key_Enter.
bool isReturn(const QKeyEvent *key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Points into text's buffer; the string must outlive the use of the pointer.
const unsigned short *units(const std::u16string &text) {
    return reinterpret_cast<const unsigned short *>(text.c_str());
}

// A label naming field (its buddy) with the text of key.
QLabel *labelFor(QWidget *field, const char *key) {
    // The label becomes a child of the field's parent, so the field must have been created with
    // one; that parent then owns the label.
    QLabel *label = new QLabel(Loc_Text(key), field->parentWidget());
    label->setBuddy(field);
    return label;
}

}  // namespace

// m_list is declared before m_model and so is initialised first, which the model's constructor
// argument relies on.
AppreviationsView::AppreviationsView(QWidget *parent)
    : DialogController(parent), m_list(new WordListView2(this)), m_model(m_list) {
    setTitleKey("abbreviations");
    QVBoxLayout *layout = new QVBoxLayout(this);

    QHBoxLayout *addRow = new QHBoxLayout;
    m_abbreviation = new QLineEdit(this);
    addRow->addWidget(labelFor(m_abbreviation, "abbvField"));
    addRow->addWidget(m_abbreviation, 1);
    addRow->addWidget(EdList_MakeButton(this, "abbvAdd"));
    layout->addLayout(addRow);

    m_list->setColumn0TitleKey("abbreviation");
    m_list->setColumn1TitleKey("expansion");
    m_list->setListNameKey("abbreviations");
    layout->addWidget(m_list, 1);

    m_expansion = new QPlainTextEdit(this);
    layout->addWidget(labelFor(m_expansion, "abbvExpansionField"));
    m_expansion->setMaximumHeight(90);
    // The filter sees Return before the field does; otherwise the text field would insert a line
    // break and the dialog could press its default button.
    m_expansion->installEventFilter(this);
    m_abbreviation->installEventFilter(this);
    layout->addWidget(m_expansion);
    QHBoxLayout *applyRow = new QHBoxLayout;
    m_counter = new QLabel(this);
    // "14/500": the expansion's length and its limit, named by the label
    // before it.
    Loc_SetAccessibleNameKey(m_counter, "abbvCounter");
    applyRow->addWidget(new QLabel(Loc_Text("abbvCounter"), this));
    applyRow->addWidget(m_counter);
    applyRow->addStretch(1);
    applyRow->addWidget(EdList_MakeButton(this, "abbvApply"));
    layout->addLayout(applyRow);

    layout->addLayout(
        EdList_MakeButtonRow(this, {"abbvEdit", "abbvDelete", "abbvImport", "abbvExport"}));

    // The list is filled before the delegates are attached, so the filling makes no calls into
    // this window.
    m_model.Fill();
    m_list->setSelectionDelegate(this);
    m_list->setSpeechDelegate(this);
    // Called by hand to match the expansion field and Apply to the initial selection. It needs the
    // counter and the buttons, so it follows the layout code.
    wordListViewDidSelectRow(m_list, m_list->getSelectedRow());

    connect(button("abbvAdd"), &QPushButton::clicked, this, [this]() { addClicked(); });
    connect(button("abbvEdit"), &QPushButton::clicked, this, [this]() { editClicked(); });
    connect(button("abbvApply"), &QPushButton::clicked, this, [this]() { applyClicked(); });
    connect(button("abbvDelete"), &QPushButton::clicked, this, [this]() {
        // Only after a real deletion is the field emptied; row -1 then disables it together with
        // Apply.
        if (m_model.Delete()) {
            setExpansion(QString());
            wordListViewDidSelectRow(m_list, -1);
        }
    });
    connect(button("abbvImport"), &QPushButton::clicked, this, [this]() { importClicked(); });
    connect(button("abbvExport"), &QPushButton::clicked, this, [this]() { exportClicked(); });
    connect(button("OK"), &QPushButton::clicked, this, [this]() { okClicked(); });
    connect(button("Cancel"), &QPushButton::clicked, this, [this]() { reject(); });
    // textEdited reports user typing only, so clearing the field after an Add starts no search.
    connect(m_abbreviation, &QLineEdit::textEdited, this, [this](const QString &text) {
        EdList_Search(m_list, text.trimmed().toStdU16String());
    });
    // textChanged also fires when code sets the text; m_settingExpansion tells the two apart.
    connect(m_expansion, &QPlainTextEdit::textChanged, this, [this]() { expansionChanged(); });
    // Editing ends when the user leaves one field for the other or for the
    // list (buttons act on the field's text themselves).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const auto isField = [this](QWidget *w) { return w == m_abbreviation || w == m_expansion; };
        const bool intoList = now != nullptr && m_list->isAncestorOf(now);
        // Switching to another application gives a null now, so no question appears. Moving from
        // the expansion field to a button asks nothing here either; import, export and OK ask for
        // themselves.
        if (isField(old) && old != now && (isField(now) || intoList)) keepChanges();
    });
}

// Qt would drop this connection only in the QObject destructor, after this class's members are
// gone, while the handler still uses them.
AppreviationsView::~AppreviationsView() {
    // No focus reports into a half-destroyed window.
    disconnect(qApp, nullptr, this, nullptr);
}

int AppreviationsView::runModal() {
    return DialogController_ShowModal([]() { return new AppreviationsView(); });
}

QPushButton *AppreviationsView::button(const char *key) const {
    // Searches all descendants by object name and gives null for an unknown key; callers here use
    // the result unchecked, so each key must match a button already made.
    return findChild<QPushButton *>(QString::fromLatin1(key));
}

std::u16string AppreviationsView::expansion() const {
    // toPlainText gives a line feed for each line break, so a break counts as one unit towards the
    // limit.
    return m_expansion->toPlainText().toStdU16String();
}

void AppreviationsView::setExpansion(const QString &text) {
    // The counter follows every change, the dirty flag only typing.
    m_settingExpansion = true;
    // textChanged is emitted during this call, so the flag has to be up exactly around it.
    m_expansion->setPlainText(text);
    m_settingExpansion = false;
    // Needed for the constructor's first call, which runs before textChanged is connected.
    updateCounter();
}

void AppreviationsView::updateCounter() {
    m_counter->setText(QString::fromStdU16String(AppreviationsModel::CounterText(expansion())));
}

void AppreviationsView::expansionChanged() {
    if (!m_settingExpansion) {
        const std::u16string typed = expansion();
        const std::u16string kept = m_model.ExpansionTyped(typed);
        // Pasting up to 503 units leaves 500 in the field. setExpansion re-enters this method with
        // the flag up, so the cut is not taken for typing and the counter is already right at the
        // return. Setting the text moves the cursor to the start, hence the move to the end.
        if (kept != typed) {
            setExpansion(QString::fromStdU16String(kept));
            m_expansion->moveCursor(QTextCursor::End);
            return;
        }
    }
    m_counter->setText(QString::fromStdU16String(AppreviationsModel::CounterText(expansion())));
}

void AppreviationsView::wordListViewDidSelectRow(WordListView *, int64_t row) {
    const bool hasRow = row >= 0;
    // Showing a row's text goes through setExpansion, so a selection never marks the expansion as
    // edited. Row -1 gives an empty, disabled field.
    setExpansion(QString::fromStdU16String(m_model.FieldTextOf((int)row)));
    m_expansion->setEnabled(hasRow);
    button("abbvApply")->setEnabled(hasRow);
}

void AppreviationsView::wordListViewSpeechAt(WordListView *, int64_t row, int) {
    // The column is ignored, so resting on the expansion speaks the abbreviation too. The local
    // string keeps the buffer alive during the call.
    const std::u16string word = EdList_WordAt(m_list, (int)row);
    if (!word.empty()) UIL_Speak(units(word), 0);
}

bool AppreviationsView::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const QKeyEvent *key = static_cast<QKeyEvent *>(event);
        if (isReturn(key)) {
            const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
            if (watched == m_expansion) {
                // The inserted break counts as typing: it sets the dirty flag and is subject to
                // the length limit.
                if (shift)
                    m_expansion->insertPlainText(QStringLiteral("\n"));
                else
                    applyClicked();
                return true;
            }
            // A one-line field holds no line break.
            if (watched == m_abbreviation) {
                if (!shift) addClicked();
                // Shift-Return is swallowed as well, so that neither form reaches the dialog's
                // default button.
                return true;
            }
        }
    }
    return DialogController::eventFilter(watched, event);
}

void AppreviationsView::keepChanges() {
    // Both answers empty the field; after a Yes the text is already in the list.
    if (m_model.KeepChanges(expansion())) setExpansion(QString());
}

void AppreviationsView::addClicked() {
    // After a refusal the typed name stays in the field to be corrected.
    if (m_model.Add(m_abbreviation->text().toStdU16String()) < 0) return;
    m_abbreviation->clear();
    setExpansion(QString());
    m_expansion->setFocus();
}

bool AppreviationsView::renameSelected(const QString &typed) {
    // No new row index is asked for, because the model reveals the renamed row itself.
    return m_model.Rename(EdList_Selected(m_list), typed.toStdU16String(), nullptr);
}

void AppreviationsView::editClicked() {
    const int row = EdList_Selected(m_list);
    if (row < 0) return;
    // The sheet lives on the stack and owns its widgets. The OK handler may capture locals by
    // reference because exec() below returns only once the sheet is closed.
    QDialog sheet(this);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.setFixedSize(kSheetWidth, kSheetHeight);
    QVBoxLayout *layout = new QVBoxLayout(&sheet);
    QLabel *label = new QLabel(&sheet);
    Loc_SetStringValueKey(label, "abbv5");
    QLineEdit *name = new QLineEdit(QString::fromStdU16String(EdList_WordAt(m_list, row)), &sheet);
    name->setFixedWidth(kSheetFieldWidth);
    QHBoxLayout *buttons = new QHBoxLayout;
    QPushButton *cancel = new QPushButton(&sheet);
    Loc_SetButtonTitleKey(cancel, "Cancel");
    QPushButton *ok = new QPushButton(&sheet);
    Loc_SetButtonTitleKey(ok, "OK");
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addWidget(label);
    layout->addWidget(name);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, &sheet, &QDialog::reject);
    connect(ok, &QPushButton::clicked, &sheet, [&]() {
        // A refused name leaves the sheet open with its text, after the model's message.
        if (renameSelected(name->text())) sheet.accept();
    });
    name->setFocus();
    sheet.exec();
}

void AppreviationsView::applyClicked() { m_model.Apply(expansion()); }

void AppreviationsView::importClicked() {
    // Clicking the button does not trigger the question on leaving a field, so a pending edit is
    // settled here, before the list changes.
    keepChanges();
    const QString chosen = EdFile_ChooseFile(false, "abb");
    if (!chosen.isEmpty()) m_model.Import(chosen);
}

void AppreviationsView::exportClicked() {
    keepChanges();
    // Checked after the kept text is stored and before a path is chosen, so nobody picks a file
    // for an export that would not happen.
    if (!m_model.CheckExpansions()) return;
    const QString chosen = EdFile_ChooseFile(true, "abb");
    if (!chosen.isEmpty()) m_model.Export(chosen);
}

void AppreviationsView::okClicked() {
    // The keep-changes question inside OK empties the field.
    const bool wasDirty = m_model.Dirty();
    const bool closes = m_model.Ok(expansion());
    if (wasDirty) setExpansion(QString());
    if (closes) accept();
}
