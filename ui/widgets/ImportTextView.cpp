// The import dialogs' windows and their presentation.
#include "ui/widgets/ImportTextView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/PlatString.h"
#include "platform/qt/PlatClipboard.h"
#include "ui/logic/EditTopics.h"
#include "ui/logic/MyTopics.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/AddTopicDialog.h"
#include "ui/widgets/Localizable.h"
#include "ui/widgets/WordListView.h"

namespace {

// Longest word spoken or looked up, in UTF-16 units.
const int kLookupUnits = 256;

// The position in this array is also the position in m_numbers and the grid column, and the loops
// over it run to a fixed 5. A value added or taken away means changing those loops, and kLevelKeys
// shares the same index.
const int kNumbers[] = {25, 50, 75, 100, 200};
// The generality buttons' keys, level 1 (most general) to 5.
const char *const kLevelKeys[] = {"Import_Level1", "Import_Level2", "Import_Level3",
                                  "Import_Level4", "Import_Level5"};

QPushButton *button(const char *key, QWidget *parent) {
    QPushButton *b = new QPushButton(parent);
    Loc_SetButtonTitleKey(b, key);
    // Qt makes push buttons in a dialog auto-default, so Enter would click whichever one has the
    // focus. With this off, Enter goes to the button marked with setDefault, if the dialog has
    // one.
    b->setAutoDefault(false);
    return b;
}

// The set is ordered, so the row numbers come out ascending and without repeats, whatever order
// the user clicked in: rows 5 and 2 give {2, 5}.
std::vector<int64_t> selected(WordListView *list) {
    const std::set<int64_t> rows = list->getSelectedRows();
    return std::vector<int64_t>(rows.begin(), rows.end());
}

// The clipboard's plain text, empty when it holds none.
std::u16string clipboardText() {
    PlatString text;
    std::u16string out;
    // Any answer but 1 leaves out empty, so callers see no difference between a failed read and an
    // empty clipboard. The text is copied one UTF-16 unit at a time, so surrogate pairs stay as
    // they are.
    if (PlatClipboard_CopyText(&text) == 1) {
        for (int i = 0; i < text.length(); i++) out.push_back(text.characterAt(i));
    }
    return out;
}

}  // namespace

// ---- the text dialog ---------------------------------------------------------

ImportTextView::ImportTextView(QWidget *parent) : DialogController(parent) {
    setTitleKey("ImportText");
    setMinimumSize(400, 300);
    m_text = new QPlainTextEdit(this);
    Loc_SetAccessibleNameKey(m_text, "ImportText_field");
    m_clipboard = button("Import_Clipboard", this);
    m_clear = button("Import_Clear", this);
    m_load = button("Import_File", this);
    m_ok = button("OK", this);
    m_cancel = button("Cancel", this);
    // Enter presses OK while the focus is on another button; inside the text field Enter still
    // starts a new line.
    m_ok->setDefault(true);

    QHBoxLayout *sources = new QHBoxLayout;
    sources->addWidget(m_clipboard);
    sources->addWidget(m_load);
    sources->addWidget(m_clear);
    sources->addStretch(1);
    QHBoxLayout *ending = new QHBoxLayout;
    ending->addStretch(1);
    ending->addWidget(m_cancel);
    ending->addWidget(m_ok);
    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->addLayout(sources);
    layout->addWidget(m_text, 1);
    layout->addLayout(ending);

    connect(m_clipboard, &QPushButton::clicked, this, [this] {
        // Typing is not passed on to the model as it happens, so the field's text is handed over
        // first. Without this, Paste would work on the text of the last button click and the
        // user's later edits would be lost when the field is set again.
        m_model.SetText(m_text->toPlainText().toStdU16String());
        if (m_model.Paste(clipboardText())) {
            m_text->setPlainText(QString::fromStdU16String(m_model.Text()));
        }
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // No SetText is needed before this, since the typed text is thrown away in any case. Model
        // and field are emptied together so that they agree.
        m_model.Clear();
        m_text->clear();
    });
    connect(m_load, &QPushButton::clicked, this, [this] {
        m_model.SetText(m_text->toPlainText().toStdU16String());
        // When LoadFile answers false the field is not touched, which also keeps the user's cursor
        // and selection.
        if (m_model.LoadFile()) {
            m_text->setPlainText(QString::fromStdU16String(m_model.Text()));
            m_text->selectAll();
        }
    });
    connect(m_ok, &QPushButton::clicked, this, [this] { ok(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
}

// Sets the model and the field together. The presenter uses it before showing the dialog, to bring
// back the text of an earlier round.
void ImportTextView::setText(const std::u16string &text) {
    m_model.SetText(text);
    m_text->setPlainText(QString::fromStdU16String(text));
}

// The field is read one last time, because edits made since the last button click are only there.
// If Accept refuses, the handler does not run and the dialog stays open for the user to correct
// the text.
void ImportTextView::ok() {
    m_model.SetText(m_text->toPlainText().toStdU16String());
    if (m_model.Accept() && m_onOK) m_onOK();
}

void ImportTextView::cancel() {
    if (m_onCancel) m_onCancel();
}

// QDialog calls this for Escape. The base version is left out on purpose: it would hide the dialog
// itself, while here the cancel handler decides when to call done().
void ImportTextView::reject() { cancel(); }

bool ImportTextView::shouldClose() {
    cancel();
    return false;
}

// ---- the word dialog ---------------------------------------------------------

ImportTextExtendedView::ImportTextExtendedView(const ImportTextSetup &setup, QWidget *parent)
    : DialogController(parent),
      m_offeredList(new WordListView(this)),
      m_chosenList(new WordListView(this)),
      m_model(setup, m_offeredList, m_chosenList) {
    setTitleKey("ImportText");
    setMinimumSize(480, 350);
    // These defaults can be replaced through setLookups, which swaps the whole pair. An entry left
    // empty there is checked for before the call in define() and search().
    m_lookups.define = [](const std::u16string &word) {
        MyTopics_FindDefinitionOf(QString::fromStdU16String(word));
    };
    m_lookups.search = [](const std::vector<std::u16string> &words, const std::u16string &topic) {
        std::vector<QString> texts;
        for (const std::u16string &word : words) texts.push_back(QString::fromStdU16String(word));
        MyTopics_SearchOnTheInternet(texts, QString::fromStdU16String(topic));
    };

    m_topics = new QComboBox(this);
    m_topics->setEditable(false);
    m_addTopic = button("Import_AddTopic", this);
    Loc_SetToolTipKey(m_addTopic, "Import_AddTopicTip");
    m_main = button("Import_Keywords", this);
    m_review = button("Import_Review", this);
    m_showAll = new QCheckBox(this);
    Loc_SetButtonTitleKey(m_showAll, "Import_ShowAll");
    m_arrow = new QToolButton(this);
    m_arrow->setCheckable(true);
    m_arrow->setArrowType(Qt::DownArrow);
    Loc_SetToolTipKey(m_arrow, "tooltip1");
    m_move = button("Import_Move", this);
    m_delete = button("Import_Delete", this);
    m_undo = button("Import_Undo", this);
    m_offeredDefine = button("Import_Define", this);
    m_offeredSearch = button("Import_Search", this);
    m_chosenDefine = button("Import_Define", this);
    m_chosenSearch = button("Import_Search", this);
    m_ok = button("OK", this);
    m_cancel = button("Cancel", this);
    Loc_SetToolTipKey(m_delete, "Delete");
    Loc_SetToolTipKey(m_offeredSearch, "tooltip_search");
    Loc_SetToolTipKey(m_chosenSearch, "tooltip_search");
    Loc_SetToolTipKey(m_offeredDefine, "tooltip_define");
    Loc_SetToolTipKey(m_chosenDefine, "tooltip_define");
    Loc_SetToolTipKey(m_undo, "tooltip_undo");

    // The options: the number of keywords and their generality.
    m_options = new QWidget(this);
    QGridLayout *options = new QGridLayout(m_options);
    options->setContentsMargins(0, 0, 0, 0);
    // One pass makes a column: for i = 2 it is the button 75 above the button of level 3. The
    // handlers capture i by value, as the loop variable is gone when they run.
    for (int i = 0; i < 5; i++) {
        QPushButton *n = new QPushButton(QString::number(kNumbers[i]), m_options);
        n->setCheckable(true);
        n->setAutoDefault(false);
        options->addWidget(n, 0, i);
        m_numbers.push_back(n);
        // A checkable button flips itself when clicked, so refresh() then sets it back to what the
        // model says. The signal is clicked and not toggled, because the setChecked calls in
        // refresh() would emit toggled and come back here.
        connect(n, &QPushButton::clicked, this, [this, i] {
            m_model.ClickNumber(kNumbers[i]);
            refresh();
        });
        QPushButton *g = button(kLevelKeys[i], m_options);
        g->setCheckable(true);
        options->addWidget(g, 1, i);
        m_levels.push_back(g);
        connect(g, &QPushButton::clicked, this, [this, i] {
            m_model.ClickGenerality(i + 1);
            refresh();
        });
    }
    options->addWidget(m_showAll, 2, 0, 1, 5);

    for (WordListView *list : {m_offeredList, m_chosenList}) {
        list->setAllowMultipleSelection(true);
        list->setColumn0Title(QString());
        // The lists report selections and speech requests to this object. The destructor has to
        // take these pointers back.
        list->setSelectionDelegate(this);
        list->setSpeechDelegate(this);
    }
    m_offeredList->setListNameKey("Import_offered");
    m_chosenList->setListNameKey("Import_chosen");

    QHBoxLayout *topicRow = new QHBoxLayout;
    QLabel *topicLabel = new QLabel(this);
    Loc_SetStringValueKey(topicLabel, "Import_Topic");
    topicLabel->setBuddy(m_topics);
    topicRow->addWidget(topicLabel);
    topicRow->addWidget(m_topics, 1);
    topicRow->addWidget(m_addTopic);

    QHBoxLayout *views = new QHBoxLayout;
    views->addWidget(m_main);
    views->addWidget(m_review);
    views->addStretch(1);
    views->addWidget(m_arrow);
    QHBoxLayout *offeredButtons = new QHBoxLayout;
    offeredButtons->addWidget(m_offeredDefine);
    offeredButtons->addWidget(m_offeredSearch);
    offeredButtons->addStretch(1);
    QVBoxLayout *offered = new QVBoxLayout;
    offered->addLayout(views);
    offered->addWidget(m_options);
    offered->addWidget(m_offeredList, 1);
    offered->addLayout(offeredButtons);

    QVBoxLayout *middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(m_move);
    middle->addStretch(1);

    QHBoxLayout *chosenButtons = new QHBoxLayout;
    chosenButtons->addWidget(m_chosenDefine);
    chosenButtons->addWidget(m_chosenSearch);
    chosenButtons->addWidget(m_delete);
    chosenButtons->addWidget(m_undo);
    chosenButtons->addStretch(1);
    QVBoxLayout *chosen = new QVBoxLayout;
    chosen->addLayout(topicRow);
    chosen->addWidget(m_chosenList, 1);
    chosen->addLayout(chosenButtons);

    QHBoxLayout *lists = new QHBoxLayout;
    lists->addLayout(offered, 1);
    lists->addLayout(middle);
    lists->addLayout(chosen, 1);
    QHBoxLayout *ending = new QHBoxLayout;
    ending->addStretch(1);
    ending->addWidget(m_cancel);
    ending->addWidget(m_ok);
    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(ending);

    connect(m_main, &QPushButton::clicked, this, [this] {
        m_model.ClickMain();
        refresh();
    });
    connect(m_review, &QPushButton::clicked, this, [this] {
        m_model.ClickReview();
        refresh();
    });
    // As with the number buttons, clicked fires only for the user's action, so the setChecked in
    // refresh() does not call the model again.
    connect(m_showAll, &QCheckBox::clicked, this, [this](bool on) {
        m_model.SetShowAll(on);
        refresh();
    });
    // Whether the options are open is kept in the arrow's checked state alone, not in the model.
    // refresh() uses the same two conditions for their visibility, so a change to one place
    // belongs in the other too.
    connect(m_arrow, &QToolButton::toggled, this, [this](bool on) {
        m_options->setVisible(on && m_model.OptionsShown());
        m_arrow->setArrowType(on ? Qt::UpArrow : Qt::DownArrow);
        Loc_SetToolTipKey(m_arrow, on ? "tooltip2" : "tooltip1");
    });
    connect(m_move, &QPushButton::clicked, this, [this] {
        // The order matters: Move changes the model, refresh() shows the lists with the moved
        // words, and only then are the words looked up in the chosen list by their text. The rows
        // passed in are those of the offered list and say nothing about the new places.
        const std::vector<std::u16string> moved = m_model.Move(selected(m_offeredList));
        refresh();
        // Each moved word is scrolled to and selected in turn.
        for (const std::u16string &word : moved) {
            m_chosenList->scrollToIndex(
                m_chosenList->FindWord(QString::fromStdU16String(word), true), true);
        }
        // The loop above changed the selection after refresh() had counted it, so the counts and
        // the buttons that depend on them are brought up to date once more.
        refreshButtons();
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        // Row numbers of removed words would now stand for other words, so the selection is
        // dropped before refresh() counts it. When Delete answers false the selection is kept.
        if (m_model.Delete(selected(m_chosenList))) m_chosenList->deselectAll();
        refresh();
    });
    connect(m_undo, &QPushButton::clicked, this, [this] {
        m_model.Undo();
        refresh();
    });
    // Qt emits activated only for a choice by the user. refresh() empties and refills this box,
    // and with currentIndexChanged that would call this handler again. The item's text is read
    // before the refill.
    connect(m_topics, &QComboBox::activated, this, [this](int index) {
        m_model.ChooseTopic(m_topics->itemText(index).toStdU16String());
        refresh();
    });
    connect(m_addTopic, &QPushButton::clicked, this, [this] { addTopic(); });
    connect(m_offeredDefine, &QPushButton::clicked, this, [this] { define(false); });
    connect(m_chosenDefine, &QPushButton::clicked, this, [this] { define(true); });
    connect(m_offeredSearch, &QPushButton::clicked, this, [this] { search(false); });
    connect(m_chosenSearch, &QPushButton::clicked, this, [this] { search(true); });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // The model's Accept comes first, so that the handler reads the accepted state. Its
        // handler has to call dismiss(), as nothing here closes the window.
        m_model.Accept();
        if (m_onOK) m_onOK();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
}

// The lists are child widgets, deleted by the QWidget base destructor after this object's delegate
// parts are already gone. Clearing the pointers first keeps a list from calling into a destroyed
// delegate while it is torn down.
ImportTextExtendedView::~ImportTextExtendedView() {
    m_offeredList->setSelectionDelegate(nullptr);
    m_offeredList->setSpeechDelegate(nullptr);
    m_chosenList->setSelectionDelegate(nullptr);
    m_chosenList->setSpeechDelegate(nullptr);
}

// Looks up by the number shown, not by position: 75 gives m_numbers[2], and 30 gives null.
QPushButton *ImportTextExtendedView::numberButton(int n) const {
    for (int i = 0; i < 5; i++) {
        if (kNumbers[i] == n) return m_numbers[i];
    }
    return nullptr;
}

QPushButton *ImportTextExtendedView::levelButton(int level) const {
    return level >= 1 && level <= 5 ? m_levels[level - 1] : nullptr;
}

void ImportTextExtendedView::showEvent(QShowEvent *event) {
    DialogController::showEvent(event);
    // A window can get several show events, for instance when it is hidden and shown again. The
    // model must not start over then, as that would touch what the user has done so far.
    if (!m_appeared) appear();
}

void ImportTextExtendedView::appear() {
    if (m_appeared) return;
    // Set before the work, so that a show event arriving during Appear() or refresh() does not run
    // it a second time.
    m_appeared = true;
    m_model.Appear();
    refresh();
}

void ImportTextExtendedView::refreshLists() {
    m_offeredList->RefreshUI();
    m_chosenList->RefreshUI();
}

// Rebuilds the box from the model, since topics may have been added. If the current topic is not
// among the items, findText gives -1 and the box shows no choice. The match heeds case, so "Birds"
// does not select "birds".
void ImportTextExtendedView::refreshTopicBox() {
    m_topics->clear();
    for (const std::u16string &name : m_model.TopicItems()) {
        m_topics->addItem(QString::fromStdU16String(name));
    }
    m_topics->setCurrentIndex(m_topics->findText(QString::fromStdU16String(m_model.CurrentTopic()),
                                                 Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Called after each action that changes the model, so a control never has to know what another one
// did. The buttons come last, because their state depends on the rows selected once the lists are
// redrawn.
void ImportTextExtendedView::refresh() {
    refreshLists();
    refreshTopicBox();
    // A selected view button is drawn pressed.
    m_main->setCheckable(true);
    m_review->setCheckable(true);
    // setChecked does nothing on a button that is not checkable, and button() makes plain ones, so
    // the setCheckable calls have to come before this.
    m_main->setChecked(m_model.IsMain());
    m_review->setChecked(m_model.IsReview());
    m_review->setEnabled(m_model.ReviewEnabled());
    m_arrow->setVisible(m_model.OptionsShown());
    m_options->setVisible(m_model.OptionsShown() && m_arrow->isChecked());
    for (int i = 0; i < 5; i++) {
        // The pressed look is worked out anew for each button: with PressedNumber() at 50 only i =
        // 1 is checked, and a value outside kNumbers leaves the row with none pressed.
        m_numbers[i]->setChecked(m_model.PressedNumber() == kNumbers[i]);
        m_numbers[i]->setEnabled(m_model.FilterButtonsEnabled());
        m_levels[i]->setChecked(m_model.PressedLevel() == i + 1);
        m_levels[i]->setEnabled(m_model.FilterButtonsEnabled());
    }
    m_showAll->setChecked(m_model.ShowAll());
    refreshButtons();
}

// The selection counts go to the model first, and the enabled states are then read back from it.
// The rules for the buttons thus stay in the model, and this method only carries them over.
void ImportTextExtendedView::refreshButtons() {
    m_model.OfferedSelectionChanged(static_cast<int>(m_offeredList->getSelectedRows().size()));
    m_model.ChosenSelectionChanged(static_cast<int>(m_chosenList->getSelectedRows().size()));
    m_offeredDefine->setEnabled(m_model.OfferedDefineEnabled());
    m_offeredSearch->setEnabled(m_model.OfferedSearchEnabled());
    m_chosenDefine->setEnabled(m_model.ChosenDefineEnabled());
    m_chosenSearch->setEnabled(m_model.ChosenSearchEnabled());
    m_delete->setEnabled(m_model.DeleteEnabled());
    m_undo->setEnabled(m_model.UndoEnabled());
}

void ImportTextExtendedView::wordListViewDidSelectRow(WordListView *list, int64_t) {
    // With multiple selection the reported row alone says too little, so the whole selection is
    // counted again. Only the buttons under the list concerned are updated.
    const int count = static_cast<int>(list->getSelectedRows().size());
    if (list == m_offeredList) {
        m_model.OfferedSelectionChanged(count);
        m_offeredDefine->setEnabled(m_model.OfferedDefineEnabled());
        m_offeredSearch->setEnabled(m_model.OfferedSearchEnabled());
    } else {
        m_model.ChosenSelectionChanged(count);
        m_chosenDefine->setEnabled(m_model.ChosenDefineEnabled());
        m_chosenSearch->setEnabled(m_model.ChosenSearchEnabled());
        m_delete->setEnabled(m_model.DeleteEnabled());
    }
}

void ImportTextExtendedView::wordListViewSpeechAt(WordListView *list, int64_t row, int) {
    // Long entries are cut to 256 UTF-16 units, and an empty one is not spoken. The local string
    // units has to outlive the call, since the pointer handed over points into it.
    const QString word = list->WordAtIndex(row).left(kLookupUnits);
    if (word.isEmpty()) return;
    const std::u16string units = word.toStdU16String();
    UIL_Speak(reinterpret_cast<const unsigned short *>(units.c_str()), 0);
}

void ImportTextExtendedView::define(bool chosen) {
    WordListView *list = chosen ? m_chosenList : m_offeredList;
    const std::set<int64_t> rows = list->getSelectedRows();
    if (rows.empty()) return;
    // Only one word is defined even when several rows are selected. The set is ordered, so it is
    // the topmost: with rows 7 and 3 selected, the word in row 3.
    const QString word = list->WordAtIndex(*rows.begin()).left(kLookupUnits);
    if (m_lookups.define) m_lookups.define(word.toStdU16String());
}

void ImportTextExtendedView::search(bool chosen) {
    WordListView *list = chosen ? m_chosenList : m_offeredList;
    // The model decides which words the selected rows stand for. With none to search for, no
    // search is started.
    const std::vector<std::u16string> words = m_model.SearchWords(chosen, selected(list));
    if (words.empty() || !m_lookups.search) return;
    m_lookups.search(words, m_model.CurrentTopic());
}

void ImportTextExtendedView::addTopic() {
    const std::optional<std::u16string> name = AddTopicDialog::showDialog(m_model.Info());
    // No name means the user added nothing, and the model is left alone. refresh() runs either
    // way, and shows the new topic in the box when there is one.
    if (name) m_model.TopicAdded(*name);
    refresh();
}

void ImportTextExtendedView::cancel() {
    // The model is told before the handler runs, because the handler may end the dialog. Cancel
    // and Escape come through here, while the close button calls the model's Close instead.
    m_model.Cancel();
    if (m_onCancel) m_onCancel();
}

void ImportTextExtendedView::reject() { cancel(); }

bool ImportTextExtendedView::shouldClose() {
    m_model.Close();
    if (m_onCancel) m_onCancel();
    // False keeps the base from closing the window itself; it ends when the cancel handler calls
    // dismiss().
    return false;
}

// ---- presenting ----------------------------------------------------------------

int ImportTextExtended_Present(const ImportTextSetup &setup,
                               const std::function<void(ImportTextExtendedView &)> &onOK,
                               const std::function<void(ImportTextExtendedView &)> &onCancel) {
    ImportTextExtendedView view(setup);
    // The handlers hold references to the local view and to the caller's functions. That works
    // because the modal run below returns before any of them goes out of scope.
    view.setOnOK([&view, &onOK] {
        if (onOK) onOK(view);
    });
    view.setOnCancel([&view, &onCancel] {
        if (onCancel) onCancel(view);
    });
    // Set before the window is shown, since Qt hides a visible window when its flags change.
    view.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return DialogController_StartModal(&view);
}

// The receiving topic's entry of info (made new when missing) takes the
// words the user chose in model; null when model names no receiving topic.
static TopicModel *TakeChosenWords(const ImportTextExtended &model, TopicInfo *info) {
    if (model.CurrentTopic().empty()) return nullptr;
    auto entry = info->find(model.CurrentTopic());
    if (entry == info->end()) {
        TopicModel made;
        made.name = model.CurrentTopic();
        made.isNew = true;
        made.isModified = true;
        // emplace stores a copy of made, so the words are written through the stored entry below
        // and not into made.
        entry = info->emplace(made.name, made).first;
    }
    // The chosen words replace the entry's list and are not added to it. An entry that already
    // existed does not get isModified here; a caller that needs the mark sets it through the
    // returned pointer.
    entry->second.wordsInTopic = model.StringsToSend();
    return &entry->second;
}

bool ImportText_RunChain(TopicInfo &info, const std::u16string &currentTopic,
                         ImportChainResult *result) {
    // Declared outside the loop so that the text outlives each round's dialog. It is empty in the
    // first round.
    std::u16string text;
    for (;;) {
        ImportTextView first;
        first.setText(text);
        bool accepted = false;
        // The flag tells OK from the other ways to end, as the code returned by the modal run is
        // not looked at.
        first.setOnOK([&] {
            accepted = true;
            first.done(QDialog::Accepted);
        });
        first.setOnCancel([&] { first.done(QDialog::Rejected); });
        first.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        DialogController_StartModal(&first);
        // info and *result are written only in the word dialog's OK handler, so leaving here
        // changes neither, even after several rounds.
        if (!accepted) return false;
        // Cancel in the word dialog comes back here with the same text.
        text = first.model().Text();

        ImportTextSetup setup;
        // The word dialog gets the model's SourceText(), while the text kept for a return to the
        // first dialog is Text(). The two are asked for separately and should not be swapped.
        setup.passedString = first.model().SourceText();
        setup.isList = first.model().IsList();
        setup.isConvertNeeded = first.model().IsConvertNeeded();
        setup.currentTopic = currentTopic;
        setup.topicInfo = info;
        setup.topicsArray = TopicModel_LiveNames(info);
        bool done = false;
        ImportTextExtended_Present(
            setup,
            [&](ImportTextExtendedView &view) {
                const ImportTextExtended &model = view.model();
                // info has to be replaced before TakeChosenWords writes to it. The other way
                // round, this assignment would overwrite the entry just filled.
                info = model.Info();
                if (!model.TopicsArray().empty()) TakeChosenWords(model, &info);
                if (result != nullptr) {
                    result->stringsToSend = model.StringsToSend();
                    result->topicsArray = model.TopicsArray();
                    result->currentTopic = model.CurrentTopic();
                }
                done = true;
                view.dismiss(QDialog::Accepted);
            },
            [](ImportTextExtendedView &view) { view.dismiss(QDialog::Rejected); });
        // If the word dialog ended without OK, the loop starts again with a new text dialog
        // holding the same text.
        if (done) return true;
    }
}

bool ImportText_ImportListIntoTopic(const std::u16string &topic, const std::u16string &listText) {
    // The user works on a local dictionary built from a snapshot. Nothing reaches the vocabulary
    // before TopicModel_Apply below.
    TopicInfo info = TopicModel_MakeInfo(TopicModel_Snapshot());
    ImportTextSetup setup;
    setup.passedString = listText;
    setup.isList = true;
    setup.currentTopic = topic;
    setup.topicInfo = info;
    setup.topicsArray = TopicModel_LiveNames(info);
    bool done = false;
    ImportTextExtended_Present(
        setup,
        [&](ImportTextExtendedView &view) {
            const ImportTextExtended &model = view.model();
            info = model.Info();
            // TakeChosenWords marks only the entries it makes, so a topic that was already there
            // is marked as modified here. It gives null when no receiving topic is chosen, and
            // then no entry is marked.
            if (TopicModel *entry = TakeChosenWords(model, &info)) entry->isModified = true;
            done = true;
            view.dismiss(QDialog::Accepted);
        },
        [](ImportTextExtendedView &view) { view.dismiss(QDialog::Rejected); });
    // Applied after the dialog has ended, and only if OK set done. A cancelled run drops the local
    // dictionary.
    if (done) TopicModel_Apply(info);
    return done;
}

void ImportText_InstallEditorImporter() {
    EditTopics_SetImporter([](TopicModel &topic) {
        TopicInfo info;
        // The dictionary is keyed by the topic's name, and the same name goes in as the current
        // topic, so the word dialog starts on this entry.
        info[topic.name] = topic;
        ImportChainResult result;
        if (!ImportText_RunChain(info, topic.name, &result)) return false;
        // The entry is looked up again because the chain replaced info as a whole. Only its word
        // list is copied back; the topic's other fields stay as the editor had them, and without
        // an entry of that name the words stay too.
        auto entry = info.find(topic.name);
        if (entry != info.end()) topic.wordsInTopic = entry->second.wordsInTopic;
        return true;
    });
}
