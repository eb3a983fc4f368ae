// The topic editor's window (see EditTopicsView.h).
#include "ui/widgets/EditTopicsView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/logic/MyTopics.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/AddTopicDialog.h"
#include "ui/widgets/Localizable.h"

// The length is passed along, so the text need not end in a null and the QString gets its own
// copy.
static QString qstr(const std::u16string &s) {
    return QString::fromUtf16(s.data(), (qsizetype)s.size());
}

// A label naming field (its buddy) with the text of key.
static QLabel *labelFor(QWidget *field, const char *key) {
    // The label becomes a sibling of field, so field must already have its parent when this is
    // called.
    QLabel *label = new QLabel(Loc_Text(key), field->parentWidget());
    label->setBuddy(field);
    return label;
}

static QPushButton *button(QWidget *parent, const char *key) {
    QPushButton *b = new QPushButton(parent);
    Loc_SetButtonTitleKey(b, key);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return in the word
    // field would then press one of them besides adding the word.
    b->setAutoDefault(false);
    return b;
}

// m_editor is given a reference to *m_list, so the list must be built first. Members are
// initialised in the order the header declares them, which means m_list has to stay declared
// before m_editor.
EditTopicsView::EditTopicsView(const std::optional<std::u16string> &currentTopic, QWidget *parent)
    : DialogController(parent), m_list(new WordListView(this)), m_editor(*m_list) {
    setTitleKey("Edit_Topics");
    setMaximumSize(1200, 1000);

    m_combo = new QComboBox(this);
    m_addTopic = button(this, "add_topic");
    // "delete_topic" is the question asked before deleting.
    m_deleteTopic = button(this, "delete_topic_button");
    m_newWord = new QLineEdit(this);
    m_addWord = button(this, "Add");
    m_deleteWord = button(this, "Delete");
    m_search = button(this, "Search");
    m_define = button(this, "Define");
    m_import = button(this, "Import");
    m_export = button(this, "Export");
    m_ok = button(this, "OK");
    m_ok->setDefault(false);
    m_cancel = button(this, "Cancel");

    m_list->setSelectionDelegate(this);
    m_list->setSpeechDelegate(this);
    m_list->setColumn0Title(QString());
    m_list->setListNameKey("topics_list");
    m_list->setAllowMultipleSelection(true);
    // Nothing is selected yet; wordListViewDidSelectRow() turns these three on once rows are
    // chosen.
    m_deleteWord->setEnabled(false);
    m_search->setEnabled(false);
    m_define->setEnabled(false);
    Loc_SetToolTipKey(m_deleteWord, "Delete");
    Loc_SetToolTipKey(m_search, "tooltip_search");
    Loc_SetToolTipKey(m_define, "tooltip_define");

    QVBoxLayout *column = new QVBoxLayout(this);
    QHBoxLayout *topicRow = new QHBoxLayout;
    topicRow->addWidget(labelFor(m_combo, "topics_topicLabel"));
    topicRow->addWidget(m_combo, 1);
    topicRow->addWidget(m_addTopic);
    topicRow->addWidget(m_deleteTopic);
    column->addLayout(topicRow);
    column->addWidget(m_list, 1);
    QHBoxLayout *wordRow = new QHBoxLayout;
    wordRow->addWidget(labelFor(m_newWord, "topics_newWord"));
    wordRow->addWidget(m_newWord, 1);
    wordRow->addWidget(m_addWord);
    column->addLayout(wordRow);
    // The words' tools, then the file tools: five in one row would be
    // squeezed below their captions at the usual width.
    QHBoxLayout *tools = new QHBoxLayout;
    for (QPushButton *b : {m_deleteWord, m_search, m_define}) tools->addWidget(b);
    column->addLayout(tools);
    QHBoxLayout *files = new QHBoxLayout;
    for (QPushButton *b : {m_import, m_export}) files->addWidget(b);
    files->addStretch(1);
    column->addLayout(files);
    QHBoxLayout *ends = new QHBoxLayout;
    ends->addStretch(1);
    ends->addWidget(m_cancel);
    ends->addWidget(m_ok);
    column->addLayout(ends);
    // At least 300 x 400 and never narrower than the rows' captions need;
    // 360 x 480 where they fit.
    setMinimumSize(column->minimumSize().expandedTo(QSize(300, 400)));
    // Each dimension takes the larger value: a minimum of 410 x 430 opens at 410 x 480.
    resize(QSize(360, 480).expandedTo(minimumSize()));

    m_prompt = [](TopicInfo &info) { return AddTopicDialog::showDialog(info); };
    m_editor.SetCurrentTopic(currentTopic);
    // The result is kept until the first showEvent(), which opens the add-topic prompt when there
    // was no topic to load.
    m_empty = m_editor.Load();
    enableTopicControls();

    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        // syncCombo() clears and refills the box, which emits this signal as well. Without the
        // check, each refill would choose topics in the editor.
        if (m_syncing) return;
        const std::vector<std::u16string> &names = m_editor.ComboNames();
        // The index is -1 when the box has no current entry; the editor is then told that no topic
        // is chosen.
        if (index < 0 || index >= (int)names.size())
            m_editor.ChooseTopic(std::nullopt);
        else
            m_editor.ChooseTopic(names[(size_t)index]);
        // The saved row numbers referred to the words of the topic shown before.
        m_selectedRows.clear();
    });
    connect(m_addTopic, &QPushButton::clicked, this, [this] { addTopic(); });
    connect(m_deleteTopic, &QPushButton::clicked, this, [this] {
        if (m_editor.DeleteTopic()) syncCombo();
    });
    // Return in the field adds the word.
    connect(m_newWord, &QLineEdit::returnPressed, this, [this] { m_addWord->click(); });
    connect(m_addWord, &QPushButton::clicked, this, [this] { addWord(); });
    connect(m_deleteWord, &QPushButton::clicked, this, [this] {
        m_editor.DeleteWords(m_selectedRows);
        // The numbers are stale once the words are gone: with row 2 removed, the word from row 3
        // takes its place, and a second click must not delete it by the old number.
        m_selectedRows.clear();
    });
    connect(m_search, &QPushButton::clicked, this, [this] { m_editor.Search(m_selectedRows); });
    connect(m_define, &QPushButton::clicked, this, [this] { m_editor.Define(m_selectedRows); });
    connect(m_import, &QPushButton::clicked, this, [this] { m_editor.Import(); });
    connect(m_export, &QPushButton::clicked, this, [this] { m_editor.Export(); });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // Edits are applied before accept(), because accept() emits finished, and
        // EditTopicsView_RunModal() reads the current topic at that signal.
        m_editor.Ok();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// The list is a child widget, so the QWidget base destroys it after this class's own members are
// gone. Clearing the delegates keeps it from calling back into a half-destroyed view.
EditTopicsView::~EditTopicsView() {
    m_list->setSelectionDelegate(nullptr);
    m_list->setSpeechDelegate(nullptr);
}

void EditTopicsView::showEvent(QShowEvent *event) {
    DialogController::showEvent(event);
    // A window that is hidden and shown again gets another show event; the editor's start-up and
    // the prompt must run only once.
    if (m_appeared) return;
    m_appeared = true;
    m_editor.Appear();
    syncCombo();
    // With this as the timer's context, the call is dropped if the dialog is destroyed within the
    // half second.
    if (m_empty) QTimer::singleShot(500, this, [this] { addTopic(); });
}

// Rebuilds the box from the editor's names and selection. It is called after each change to the
// set of topics: first showing, add and delete. The flag covers just the refill, and the controls
// are updated last, once the row selection has been emptied.
void EditTopicsView::syncCombo() {
    m_syncing = true;
    m_combo->clear();
    for (const std::u16string &name : m_editor.ComboNames()) m_combo->addItem(qstr(name));
    m_combo->setCurrentIndex(m_editor.ComboSelection());
    if (m_editor.ComboSelection() < 0) m_combo->setEditText(QString());
    m_syncing = false;
    m_selectedRows.clear();
    enableTopicControls();
}

// Search and Define are left out because they depend on the selected rows alone. Delete-word is
// switched in the loop and then set again with its stricter condition.
void EditTopicsView::enableTopicControls() {
    const bool on = m_editor.TopicControlsEnabled();
    for (QWidget *w : {(QWidget *)m_deleteWord, (QWidget *)m_newWord, (QWidget *)m_addWord,
                       (QWidget *)m_import, (QWidget *)m_export})
        w->setEnabled(on);
    // Delete-word waits for a selection as well.
    m_deleteWord->setEnabled(on && !m_selectedRows.empty());
    m_deleteTopic->setEnabled(on);
}

// The prompt's answer goes to the editor even when it is empty, and the box is refilled either
// way. m_prompt must hold a callable, as calling an empty std::function throws.
void EditTopicsView::addTopic() {
    std::optional<std::u16string> name = m_prompt(m_editor.Info());
    m_editor.TopicAdded(name);
    syncCombo();
}

// Runs from the Add button, and from Return through that button's click(), so disabling the button
// blocks both. A refused word stays in the field for the user to correct. The trimmed copy is
// taken first because scrolling needs the word as listed.
void EditTopicsView::addWord() {
    const QString word = m_newWord->text().trimmed();
    if (m_editor.AddWord(m_newWord->text()) != kEditTopicsWordAdded) return;
    m_list->scrollTo(word, true);
    m_newWord->clear();
}

// The row passed in is ignored: several rows can be selected, so the whole set is read again. With
// rows 3 and 5 selected, Search is on and Define, which takes exactly one word, is off.
void EditTopicsView::wordListViewDidSelectRow(WordListView *, int64_t) {
    m_selectedRows = m_list->getSelectedRows();
    const bool any = !m_selectedRows.empty();
    m_deleteWord->setEnabled(any && m_editor.TopicControlsEnabled());
    m_search->setEnabled(any);
    m_define->setEnabled(m_selectedRows.size() == 1);
}

void EditTopicsView::wordListViewSpeechAt(WordListView *, int64_t row, int) {
    const QString word = MyTopics_WordAt(*m_list, row);
    if (word.isEmpty()) return;
    // utf16() points into word, so word has to stay alive during the call.
    UIL_Speak((const unsigned short *)word.utf16(), 0);
}

// DialogController_ShowModal() deletes the view before it returns, so the topic is copied out when
// the dialog finishes, whether accepted or rejected. If the view is destroyed without finishing,
// the result stays empty.
std::optional<std::u16string> EditTopicsView_RunModal(
    const std::optional<std::u16string> &currentTopic) {
    std::optional<std::u16string> shown;
    DialogController_ShowModal([&currentTopic, &shown]() -> QDialog * {
        EditTopicsView *view = new EditTopicsView(currentTopic);
        // Floats above the panel while it runs.
        view->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        QObject::connect(view, &QDialog::finished, view,
                         [view, &shown](int) { shown = view->editor().CurrentTopic(); });
        return view;
    });
    return shown;
}
