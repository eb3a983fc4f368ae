// The My Topics panel (see MyTopicsView.h).
#include "ui/widgets/MyTopicsView.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "MapCommon/Dbg.h"
#include "platform/qt/PlatClipboard.h"
#include "platform/qt/PlatScreens.h"
#include "ui/logic/MyTopics.h"
#include "ui/logic/ToolbarLogic.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/EditTopicsView.h"
#include "ui/widgets/Localizable.h"
#include "ui/widgets/ToolbarController.h"
#include "ui/widgets/WindowPlacement.h"

// Shows the words of one topic in a small floating panel and lets the user copy, search, define or
// hear them. A choice in the combo box goes to comboChanged, which reports the topic through
// UIL_TopicChange and fills the word list; the list calls back when its selection changes, and the
// rows kept then drive the buttons. At most one panel is open: the pointer below is set when it is
// shown and cleared when it closes. The toolbar reaches the panel through the hooks filled at the
// end.
static struct {
    QPointer<MyTopicsView> panel;  // the panel while it exists
} s_panel;

// The length is passed on, so the text needs no terminating zero.
static QString qstr(const std::u16string &s) {
    return QString::fromUtf16(s.data(), (qsizetype)s.size());
}

static QPushButton *button(QWidget *parent, const char *key, const char *tipKey) {
    QPushButton *b = new QPushButton(parent);
    Loc_SetButtonTitleKey(b, key);
    if (tipKey != nullptr) Loc_SetToolTipKey(b, tipKey);
    return b;
}

MyTopicsView::MyTopicsView() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
    // The panel has no parent and deletes itself on closing, so no one else may delete it; the
    // QPointer above turns null by itself when that happens.
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing, not minimising or zooming: the panel has no such buttons.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    Loc_SetWindowTitleKey(this, "My_Topics");
    resize(260, kMyTopicsExpandedHeight);

    m_combo = new QComboBox(this);
    m_shrink = new QPushButton(this);
    m_shrink->setIcon(style()->standardIcon(QStyle::SP_TitleBarShadeButton));
    // The panel is narrow: the topic list and the image-only button are
    // named for screen readers, the button by its tooltip too.
    Loc_SetAccessibleNameKey(m_combo, "topics_topicLabel");
    Loc_SetAccessibleNameKey(m_shrink, "MyTopics_shrink");
    Loc_SetToolTipKey(m_shrink, "MyTopics_shrink");
    m_list = new WordListView(this);
    m_count = new QLabel(this);
    m_copy = button(this, "Copy", "tooltip_copy");
    m_search = button(this, "Search", "tooltip_search");
    m_define = button(this, "Define", "tooltip_define");
    m_edit = button(this, "Edit_Topics", nullptr);
    // Nothing is selected yet; wordListViewDidSelectRow enables these three once rows are.
    m_copy->setEnabled(false);
    m_search->setEnabled(false);
    m_define->setEnabled(false);

    m_list->setSelectionDelegate(this);
    m_list->setSpeechDelegate(this);
    m_list->setColumn0Title(QString());
    m_list->setAllowMultipleSelection(true);
    m_list->setWordCountLabel(m_count, "topics_count");
    m_list->setListNameKey("topics_list");

    QVBoxLayout *column = new QVBoxLayout(this);
    QHBoxLayout *top = new QHBoxLayout;
    top->addWidget(m_combo, 1);
    top->addWidget(m_shrink);
    column->addLayout(top);
    column->addWidget(m_list, 1);
    QHBoxLayout *tools = new QHBoxLayout;
    for (QWidget *w : {(QWidget *)m_count, (QWidget *)m_copy, (QWidget *)m_search,
                       (QWidget *)m_define, (QWidget *)m_edit})
        tools->addWidget(w);
    column->addLayout(tools);

    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int i) { comboChanged(i); });
    connect(m_copy, &QPushButton::clicked, this, [this] { copySelected(); });
    connect(m_search, &QPushButton::clicked, this, [this] {
        // The optional is empty until a topic has been chosen; without one there is no name to go
        // with the words, and nothing is searched.
        if (m_current)
            MyTopics_SearchOnTheInternet(MyTopics_SearchWords(*m_list, m_selectedRows),
                                         qstr(*m_current));
    });
    connect(m_define, &QPushButton::clicked, this, [this] {
        if (!m_selectedRows.empty())
            MyTopics_FindDefinitionOf(MyTopics_WordAt(*m_list, *m_selectedRows.begin()));
    });
    connect(m_edit, &QPushButton::clicked, this, [this] { editTopics(); });
    connect(m_shrink, &QPushButton::clicked, this, [this] { toggleShrunk(); });

    populateComboBoxWithTopics();
}

MyTopicsView::~MyTopicsView() {
    // The list is a child widget, destroyed only by the QWidget base after this class's part is
    // gone. Detaching it first keeps it from calling back into a half-destroyed panel.
    m_list->setSelectionDelegate(nullptr);
    m_list->setSpeechDelegate(nullptr);
}

void MyTopicsView::populateComboBoxWithTopics() {
    // Qt selects the first entry by itself when an empty combo box gets one, and signals it. The
    // flag makes comboChanged ignore that, so refilling never switches the topic; afterwards no
    // entry is selected.
    m_filling = true;
    m_combo->clear();
    MyTopicsNames names = MyTopics_Names();
    // The box shows names sorted, so a row is not a topic number. Row i is m_names[i], and
    // m_indexOf leads from the name to the topic. With "Art" as topic 1 and "Zoo" as topic 0,
    // choosing row 1 ("Zoo") gives topic 0.
    m_indexOf = std::move(names.indexOf);
    m_names = std::move(names.sorted);
    for (const std::u16string &name : m_names) m_combo->addItem(qstr(name));
    m_combo->setCurrentIndex(-1);
    m_filling = false;
}

void MyTopicsView::comboChanged(int index) {
    if (m_filling) return;
    // Row numbers belong to the list shown so far, so they are dropped before it is cleared or
    // refilled.
    m_selectedRows.clear();
    if (index < 0 || index >= (int)m_names.size()) {
        m_list->Clear();
        return;
    }
    m_current = m_names[(size_t)index];
    auto it = m_indexOf.find(*m_current);
    const int topic = it != m_indexOf.end() ? it->second : -1;
    UIL_TopicChange(topic);
    MyTopics_ListTopic(*m_list, topic);
}

bool MyTopicsView::chooseTopic(const std::u16string &name) {
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i] != name) continue;
        // Setting the index a combo box already has sends no signal, so the list would not be
        // reloaded; that case calls the handler directly. In the other case the signal does it.
        if (m_combo->currentIndex() == (int)i)
            comboChanged((int)i);
        else
            m_combo->setCurrentIndex((int)i);
        return true;
    }
    return false;
}

void MyTopicsView::refreshAfterEditingTopics(const std::optional<std::u16string> &shown) {
    if (!shown) {
        m_filling = true;
        m_combo->clear();
        m_filling = false;
        m_indexOf.clear();
        m_names.clear();
        m_list->Clear();
        return;
    }
    m_current = shown;
    // Names and numbers may both have changed in the editor, so both tables are rebuilt before the
    // topic is looked up again. The box then stands at -1, so choosing the topic below signals
    // even when its row is the old one.
    populateComboBoxWithTopics();
    if (m_names.empty()) {
        m_combo->setCurrentIndex(-1);
        m_combo->setEditText(QString());
        return;
    }
    chooseTopic(*m_current);
    m_list->RefreshUI();
}

void MyTopicsView::editTopics() { refreshAfterEditingTopics(EditTopicsView_RunModal(m_current)); }

void MyTopicsView::copySelected() {
    if (m_selectedRows.empty()) return;
    const QString text = MyTopics_CopyText(*m_list, m_selectedRows);
    PlatClipboard_SetText((const unsigned short *)text.utf16(), (int)text.size());
}

// Switches between the full panel and a strip holding just the combo box and the shrink button.
// m_shrunk still has the old state here, so a shrunk panel is the one to expand.
void MyTopicsView::toggleShrunk() {
    const bool expand = m_shrunk;
    const int height = expand ? kMyTopicsExpandedHeight : kMyTopicsShrunkHeight;
    // Hidden widgets take no room in a layout, so they are hidden before the height is reduced.
    for (QWidget *w : {(QWidget *)m_edit, (QWidget *)m_copy, (QWidget *)m_define,
                       (QWidget *)m_search, (QWidget *)m_list, (QWidget *)m_count})
        w->setVisible(expand);
    m_shrink->setIcon(style()->standardIcon(expand ? QStyle::SP_TitleBarShadeButton
                                                   : QStyle::SP_TitleBarUnshadeButton));
    // Taken before the height limits change, since those can resize the window at once; x, y and
    // width are put back from it.
    const QRect frame = geometry();
    // Shrinking fixes the height, which sets minimum and maximum alike. Expanding has to release
    // both, or the window could not grow or be resized by hand.
    setMinimumHeight(expand ? kMyTopicsShrunkHeight : 0);
    if (expand)
        setMaximumHeight(QWIDGETSIZE_MAX);
    else
        setFixedHeight(height);
    // Qt's origin is the top left: keeping y keeps the top edge.
    setGeometry(frame.x(), frame.y(), frame.width(), height);
    // Grown downwards, it may now reach past the bottom of the screen.
    if (expand) WP_PlaceWindow(this, frameGeometry().topLeft());
    m_shrunk = !expand;
}

void MyTopicsView::wordListViewDidSelectRow(WordListView *, int64_t) {
    // The whole selection is read again, not just the row reported, because several rows can be
    // selected. No row disables all three buttons, one enables them, and three leave Copy and
    // Search enabled but not Define, which takes a single word.
    m_selectedRows = m_list->getSelectedRows();
    const bool any = !m_selectedRows.empty();
    m_copy->setEnabled(any);
    m_search->setEnabled(any);
    m_define->setEnabled(m_selectedRows.size() == 1);
}

void MyTopicsView::wordListViewSpeechAt(WordListView *, int64_t row, int) {
    const QString word = MyTopics_WordAt(*m_list, row);
    if (!word.isEmpty()) UIL_Speak((const unsigned short *)word.utf16(), 0);
}

void MyTopicsView::closeEvent(QCloseEvent *event) {
    ToolbarController *toolbar = ToolbarController::current();
    // The panel can be closed by its own title bar, so the toolbar button is released here rather
    // than only where the toolbar closes it.
    if (toolbar != nullptr && toolbar->getButtonState(kTBLMyTopics))
        toolbar->setButtonState(kTBLMyTopics, false);
    // Delete-on-close destroys the panel later, from the event loop. Clearing the pointer now lets
    // a new panel open at once.
    if (s_panel.panel == this) s_panel.panel = nullptr;
    // No topic stays current once the panel is gone.
    UIL_TopicChange(-1);
    event->accept();
}

bool MyTopicsView_ShowAtUpperRightPoint(int x, int y, const unsigned short *topic) {
    // An open panel is left as it is: it is neither moved nor switched to the given topic.
    if (s_panel.panel) return false;
    MyTopicsView *panel = new MyTopicsView;
    s_panel.panel = panel;
    panel->show();
    // Placed once shown, when the layout has given the window its width.
    // The point is in desktop pixels; Qt places windows in its own.
    int qtX = x, qtY = y;
    // When the point cannot be converted the desktop values are used unchanged, whatever the call
    // left in the two variables.
    if (!PlatScreens_ToQtPoint(x, y, &qtX, &qtY)) {
        qtX = x;
        qtY = y;
    }
    // The point is the panel's upper right corner, so the frame's width is taken off: qtX 1000 and
    // a frame 270 wide put the left edge at 730.
    WP_PlaceWindow(panel, QPoint(qtX - panel->frameGeometry().width(), qtY));
    panel->raise();
    if (topic != nullptr) {
        const std::u16string name((const char16_t *)topic);
        if (panel->chooseTopic(name))
            Dbg1("Topic '%S' found\n", topic);
        else
            Dbg1("Topic '%S' not found in combo box\n", topic);
    }
    return true;
}

bool MyTopicsView_IsShown() { return !s_panel.panel.isNull(); }

void MyTopicsView_Close() {
    // close() runs closeEvent before it returns, so MyTopicsView_IsShown() is already false
    // afterwards.
    if (s_panel.panel) s_panel.panel->close();
}

MyTopicsView *MyTopicsView_Current() { return s_panel.panel.data(); }

// Sets just the three hooks of this panel and leaves the rest of the structure as the caller had
// it. The hooks hold no panel pointer but look it up on each call, so they stay usable after a
// panel has closed.
void MyTopicsView_FillToolbarHooks(ToolbarHooks *hooks) {
    if (hooks == nullptr) return;
    hooks->showMyTopics = [](int x, int y, const unsigned short *topic) {
        MyTopicsView_ShowAtUpperRightPoint(x, y, topic);
    };
    hooks->closeMyTopics = [] { MyTopicsView_Close(); };
    hooks->isMyTopicsShown = [] { return MyTopicsView_IsShown() ? 1 : 0; };
}
