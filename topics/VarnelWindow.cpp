// The topic companion's window: see VarnelWindow.h.
#include "topics/VarnelWindow.h"

#include <strings.h>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdlib>
#include <functional>
#include <iterator>

#include "MapCommon/Dbg.h"
#include "MapCommon/LocStr.h"
#include "controller/varnellink/VarnelLink.h"
#include "platform/RunLoop.h"
#include "platform/qt/PlatClipboard.h"
#include "topics/OCB.h"
#include "topics/VXIF.h"
#include "topics/VarnelLogic.h"
#include "ui/widgets/WindowPlacement.h"

namespace {

// The main program watch's period, in seconds.
constexpr double kWatchSeconds = 15.0;
// The pause before a shown window takes the focus and says so, in ms.
constexpr int kShowSettleMs = 500;

// The length is passed along, so the text needs no terminator and may contain null units.
QString toQ(const std::u16string &text) {
    return QString::fromUtf16(text.data(), (qsizetype)text.size());
}

// Copies the units out, so the result stays valid after a temporary QString argument is gone. Both
// sides count UTF-16 units, not characters.
std::u16string fromQ(const QString &text) {
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), (size_t)text.size());
}

// Speak decisions are timed on the run loop's clock (tests replace it).
double nowSeconds() { return RunLoop_Now(); }

// An icon-only button of a standard arrow.
void setArrow(QPushButton *button, QStyle::StandardPixmap arrow) {
    button->setIcon(button->style()->standardIcon(arrow));
}

// The text of key as widget's tooltip.
void setToolTipKey(QWidget *widget, const char *key) { widget->setToolTip(Varnel_Text(key)); }

// The text of key as an image-only button's tooltip and as its name for
// screen readers.
void nameButton(QPushButton *button, const char *key) {
    setToolTipKey(button, key);
    button->setAccessibleName(Varnel_Text(key));
}

// A header button's tooltip: its text and the shortcut that runs it.
QString withShortcut(const char *key, QKeyCombination shortcut) {
    return Varnel_Text(key) + QLatin1String(" (") +
           QKeySequence(shortcut).toString(QKeySequence::NativeText) + QLatin1Char(')');
}

}  // namespace

QString Varnel_Text(const char *key) {
    if (key == nullptr) return QString();
    return QString::fromUtf8(LocStr_Get(kVarnelStringTable, key, nullptr));
}

// Widgets are created without a parent; adding them to layouts installed on this window makes it
// their owner. The link is not running yet: start() opens it, so the calls to refill and
// updateUIFromParams here show the engine's state before any request.
VarnelWindow::VarnelWindow(const std::vector<std::string> &args, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_args(args) {
    for (const std::string &a : args)
        if (strcasecmp(a.c_str(), "-dev") == 0) m_devMode = true;
    setWindowTitle(Varnel_Text("title"));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_seed = new QLineEdit;
    m_ok = new QPushButton(Varnel_Text("OK"));
    m_clear = new QPushButton(Varnel_Text("Clear"));
    m_shrink = new QPushButton;
    setArrow(m_shrink, QStyle::SP_ArrowUp);
    auto *seedLabel = new QLabel(Varnel_Text("seedLabel"));
    seedLabel->setBuddy(m_seed);
    top->addWidget(seedLabel);
    top->addWidget(m_seed, 1);
    top->addWidget(m_ok);
    top->addWidget(m_clear);
    top->addWidget(m_shrink);
    layout->addLayout(top);

    auto *header = new QHBoxLayout;
    const char *headerKeys[4] = {"Copy", "Search", "Define", "Export"};
    // The order of the keys fixes the meaning of each m_header index: 0 copy, 1 search, 2 define,
    // 3 export. The connections below, assignTooltips and updateHeaderBtns all rely on it.
    for (int i = 0; i < 4; ++i) {
        m_header[i] = new QPushButton(Varnel_Text(headerKeys[i]));
        header->addWidget(m_header[i]);
    }
    layout->addLayout(header);

    m_list = new WordListView;
    m_list->setColumn0Title(QString());
    m_list->tableView()->setAccessibleName(Varnel_Text("title"));
    m_list->setAllowMultipleSelection(true);
    // Through these two delegates the list calls wordListViewDidSelectRow and
    // wordListViewSpeechAt, the two ways into speakRow.
    m_list->setSelectionDelegate(this);
    m_list->setSpeechDelegate(this);
    layout->addWidget(m_list, 1);

    m_expand = new QPushButton;
    m_expand->setCheckable(true);
    setArrow(m_expand, QStyle::SP_ArrowDown);
    layout->addWidget(m_expand);
    m_params = new QWidget;
    auto *params = new QVBoxLayout(m_params);
    auto *maxRow = new QHBoxLayout, *cmnRow = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        m_maxButtons[i] = new QPushButton(QString::number(kVWLMaxWordValues[i]));
        // The commonness buttons show their position, not their value: the one labelled 3 has
        // index 2 and stands for 85.
        m_cmnButtons[i] = new QPushButton(QString::number(i + 1));
        m_maxButtons[i]->setCheckable(true);
        m_cmnButtons[i]->setCheckable(true);
        maxRow->addWidget(m_maxButtons[i]);
        cmnRow->addWidget(m_cmnButtons[i]);
        // The signal is clicked, which setChecked does not emit, so updateUIFromParams can show
        // the engine's parameters without sending them back to it.
        connect(m_maxButtons[i], &QPushButton::clicked, this, [this, i] { setMaxWordsButton(i); });
        connect(m_cmnButtons[i], &QPushButton::clicked, this,
                [this, i] { setCommonnessButton(i); });
    }
    // Each row of numbers under the words that say what they set.
    params->addWidget(new QLabel(Varnel_Text("tooltip5")));
    params->addLayout(maxRow);
    params->addWidget(new QLabel(Varnel_Text("tooltip6")));
    params->addLayout(cmnRow);
    layout->addWidget(m_params);
    m_params->setVisible(false);

    connect(m_ok, &QPushButton::clicked, this, [this] { search(); });
    connect(m_seed, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { clearAll(); });
    // Here toggled is used, so the panel, the arrow and the name follow the button's state even
    // when code changes it.
    connect(m_expand, &QPushButton::toggled, this, [this](bool expanded) {
        m_params->setVisible(expanded);
        setArrow(m_expand, expanded ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown);
        nameButton(m_expand, expanded ? "tooltip2" : "tooltip1");
    });
    // The list's visibility is the state of the shrunken form. It is read once, before anything
    // changes, and decides all the steps that follow.
    connect(m_shrink, &QPushButton::clicked, this, [this] {
        const bool shrink = m_list->isVisible();
        m_list->setVisible(!shrink);
        for (QPushButton *b : m_header) b->setVisible(!shrink);
        m_expand->setVisible(!shrink);
        if (shrink) m_params->setVisible(false);
        setArrow(m_shrink, shrink ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp);
        nameButton(m_shrink, shrink ? "tooltip19" : "tooltip18");
        // Hidden widgets no longer count in the layout, so the window can take the smaller size
        // the rest asks for.
        adjustSize();
    });
    connect(m_header[0], &QPushButton::clicked, this, [this] { onCopy(); });
    connect(m_header[1], &QPushButton::clicked, this, [this] { onSearchWeb(); });
    connect(m_header[2], &QPushButton::clicked, this, [this] { onDefine(); });
    connect(m_header[3], &QPushButton::clicked, this, [this] { onExport(); });
    // Key presses go to the table inside the list, not to this window, so they have to be caught
    // there.
    m_list->tableView()->installEventFilter(this);
    setupMenuItems();
    assignTooltips();

    resize(kVWLPlacedWidth, kVWLPlacedHeight);
    for (QPushButton *b : m_header) b->setEnabled(false);
    // refill enables the controls when the engine reports a loaded database, so the final
    // enableControls(false) has to come after it.
    refill();
    updateUIFromParams();
    enableControls(false);  // until the start-up tasks load a database
}

// The list's context menu: its items' titles by key, each acting on the
// row under the pointer when the menu opened.
void VarnelWindow::setupMenuItems() {
    m_menu = new QMenu(this);
    struct Item {
        int index;
        const char *key;
        std::function<void()> action;
    };
    // The entries must be in ascending order of index. The loop below moves on only after a match,
    // so an entry out of order would never match and would block all those after it.
    const Item items[] = {
        {kVarnelMenuDefine, "tooltip10", [this] { onDefine(true, (int)m_list->clickedRow()); }},
        {kVarnelMenuDefineSecond, "tooltip16",
         [this] { onDefine(true, (int)m_list->clickedRow(), true); }},
        {kVarnelMenuSearch, "tooltip9", [this] { onSearchWeb(true, (int)m_list->clickedRow()); }},
        {kVarnelMenuCopy, "tooltip8", [this] { onCopy(true, (int)m_list->clickedRow()); }},
        {kVarnelMenuSpeak, "tooltip15", [this] { onSpeak(true, (int)m_list->clickedRow()); }},
        {kVarnelMenuSelectAll, "tooltip12",
         [this] {
             m_list->selectAll();
             updateHeaderBtns();
         }},
        {kVarnelMenuDeselectAll, "tooltip13",
         [this] {
             m_list->deselectAll();
             updateHeaderBtns();
         }},
        {kVarnelMenuCancel, "tooltip14", nullptr},  // only closes the menu
    };
    size_t next = 0;
    // A position that no entry claims becomes a separator, so gaps in the index values are what
    // divides the menu into groups.
    for (int index = 0; index < kVarnelMenuItems; ++index) {
        if (next < std::size(items) && items[next].index == index) {
            QAction *action = m_menu->addAction(Varnel_Text(items[next].key));
            // The connection keeps its own copy of the action, which therefore outlives the local
            // table. The clicked row is read when the action runs, not when the menu is built.
            if (items[next].action) connect(action, &QAction::triggered, this, items[next].action);
            ++next;
        } else {
            m_menu->addSeparator();
        }
    }
    m_list->setMenu(m_menu);
}

void VarnelWindow::assignTooltips() {
    setToolTipKey(m_ok, "tooltip3");
    setToolTipKey(m_clear, "tooltip4");
    nameButton(m_expand, m_expand->isChecked() ? "tooltip2" : "tooltip1");
    // isHidden is asked, not isVisible: during construction the window is not shown yet, so
    // isVisible would be false even for a list that is not hidden, and the wrong text would be
    // chosen.
    nameButton(m_shrink, m_list->isHidden() ? "tooltip19" : "tooltip18");
    for (int i = 0; i < 5; ++i) {
        m_cmnButtons[i]->setToolTip(Varnel_Text("tooltip6") + QLatin1Char(' ') +
                                    QString::number(i + 1));
        m_maxButtons[i]->setToolTip(Varnel_Text("tooltip5") + QLatin1Char(' ') +
                                    QString::number(kVWLMaxWordValues[i]));
        // A bare number says what it sets with its row's words.
        m_cmnButtons[i]->setAccessibleName(m_cmnButtons[i]->toolTip());
        m_maxButtons[i]->setAccessibleName(m_maxButtons[i]->toolTip());
    }
    // The list's shortcuts are Control with a key.
    m_header[0]->setToolTip(withShortcut("tooltip8", Qt::CTRL | Qt::Key_C));
    m_header[1]->setToolTip(withShortcut("tooltip9", Qt::CTRL | Qt::Key_F));
    m_header[2]->setToolTip(withShortcut("tooltip10", Qt::CTRL | Qt::Key_Slash));
    setToolTipKey(m_header[3], "tooltip17");
}

// The hooks given to the link carry a pointer to this window, so the link must end before the
// window does. main calls VXIF_Deinit once more afterwards, so it has to bear a second call.
VarnelWindow::~VarnelWindow() { VXIF_Deinit(); }

// Returns VXIF_Init's result; main enters the event loop only when it is nonzero. The watch timer
// is started either way, but it can fire only once that loop runs.
int VarnelWindow::start() {
    std::vector<const char *> argv;
    // These pointers borrow the strings of m_args. The array itself may go when start() returns,
    // because VXIF_Init copies the arguments.
    for (const std::string &a : m_args) argv.push_back(a.c_str());
    VXIFWindowHooks hooks = {messageHook, isVisibleHook, placeHook, this};
    const int ok = VXIF_Init(&hooks, (int)argv.size(), argv.data());
    double period = kWatchSeconds;
    if (const char *value = getenv("TAVIX_VARNEL_CHECK_SECONDS")) {
        // atof gives 0 for text that is not a number, so such a value, like zero or a negative
        // one, leaves the 15 seconds in place. A value of 2.5 gives a timer of 2500 ms.
        const double v = atof(value);
        if (v > 0) period = v;
    }
    m_watch = new QTimer(this);
    connect(m_watch, &QTimer::timeout, this, [this] { checkTavixRunning(); });
    m_watch->start((int)(period * 1000));
    return ok;
}

// The link takes plain function pointers, so these static hooks get the window back from the user
// data pointer.
void VarnelWindow::messageHook(int msgId, void *self) {
    static_cast<VarnelWindow *>(self)->tavixCallback(msgId);
}

int VarnelWindow::isVisibleHook(void *self) {
    return static_cast<VarnelWindow *>(self)->isVisible() ? 1 : 0;
}

void VarnelWindow::placeHook(double x, double y, double w, double h, void *self) {
    static_cast<VarnelWindow *>(self)->placeForToolbar(x, y, w, h);
}

// Runs inside the link's handling of a request, so the replies to the main program and the quit
// are put off with zero timers until control is back in the event loop. Ids without a case need
// nothing from the window.
void VarnelWindow::tavixCallback(int msgId) {
    switch (msgId) {
        case kVLNKMsgClear:
        case kVLNKMsgVocab:
            // The argument is 0 here, while closing the window and the Clear button pass 1: this
            // time the main program itself made the request.
            OCB_clear(0);
            refill();
            break;
        case kVLNKMsgShow:
            showForTavix();
            break;
        case kVLNKMsgHide:
            // A window that is already hidden posts no second hide message.
            if (isVisible()) hideForTavix();
            break;
        case kVLNKMsgToggle:
            if (isVisible()) {
                hideForTavix();
            } else {
                // Unlike showForTavix, this path neither resizes nor moves the window: it comes
                // back where it was.
                show();
                QTimer::singleShot(0, this, [] { OCB_messageTavix(kVLNKMsgShow); });
            }
            break;
        case kVLNKMsgQuit:
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            break;
        default:
            break;
    }
}

void VarnelWindow::hideForTavix() {
    hide();
    // Posted after the request's callback has returned.
    QTimer::singleShot(0, this, [] { OCB_messageTavix(kVLNKMsgHide); });
}

// Shows the window at the toolbar's last known frame. A window already on screen is left alone: it
// is not moved, and no message is posted.
void VarnelWindow::showForTavix() {
    if (isVisible()) return;
    double toolbar[4];
    VXIF_CachedTavixToolbarRect(toolbar);
    // The size is set at the first show only, so a size the user chose later survives hiding and
    // showing.
    if (!m_initSized) {
        m_initSized = true;
        resize(kVWLFirstShowWidth, kVWLFirstShowHeight);
    }
    // Placed by its frame (title bar included) inside the visible area of
    // the toolbar's screen.
    const QMargins decor(geometry().left() - frameGeometry().left(),
                         geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    // VWL_ShowOrigin must work with the outer size, or the title bar could end up off the screen.
    // With a title bar 28 high and no other borders, a content size of 260 x 520 becomes 260 x
    // 548.
    const QSize outer = size().grownBy(decor);
    // The toolbar's top-left corner picks the screen, even when the toolbar reaches over to
    // another one.
    const QRect vf = WP_VisibleAreaAt(QPoint((int)toolbar[0], (int)toolbar[1]));
    const VWLRect visible = {vf.x(), vf.y(), vf.width(), vf.height()};
    int x = 0, y = 0;
    // Without a usable visible area null is passed and the position is not limited to a screen.
    // When the result is false the window is shown where it already is.
    if (VWL_ShowOrigin(toolbar, outer.width(), outer.height(), vf.isEmpty() ? nullptr : &visible,
                       &x, &y))
        move(x, y);
    show();
    // The main program hears of the show only after the focus has moved. With this window as the
    // timer's context, the call is dropped if the window is destroyed during the pause.
    QTimer::singleShot(kShowSettleMs, this, [this] {
        activateWindow();
        m_seed->setFocus();
        OCB_messageTavix(kVLNKMsgShow);
    });
}

void VarnelWindow::placeForToolbar(double x, double y, double w, double h) {
    // No screen is found when the point lies outside all of them; the window's own screen then
    // serves instead.
    QScreen *screen = QGuiApplication::screenAt(QPoint((int)x, (int)y));
    if (screen == nullptr) screen = this->screen();
    if (screen == nullptr) return;
    const QRect vf = screen->availableGeometry();
    const VWLRect r = VWL_PlaceForToolbar({(int)x, (int)y, (int)w, (int)h},
                                          {vf.x(), vf.y(), vf.width(), vf.height()});
    setGeometry(r.x, r.y, r.w, r.h);
}

void VarnelWindow::checkTavixRunning() {
    // In developer mode the companion can run without the main program, so its absence must not
    // end it.
    if (m_devMode) return;
    if (!OCB_IsTavixRunning()) {
        Dbg1("Varnel: the main program has gone; quitting.\n");
        QCoreApplication::quit();
    }
}

// Outside developer mode the event is refused, so the window lives on hidden and a later request
// can show it again. The words are cleared and the list is refilled before the hide message is
// posted.
void VarnelWindow::closeEvent(QCloseEvent *event) {
    if (m_devMode) {
        event->accept();
        QCoreApplication::quit();
        return;
    }
    // The close button hides the window and clears the words.
    event->ignore();
    if (!isVisible()) return;
    OCB_clear(1);
    refill();
    updateUIFromParams();
    hideForTavix();
}

// Rebuilds the window from the engine, which holds the true state: the search, clear and parameter
// handlers change the engine first and then call this. The seed field is overwritten too, so text
// typed but not yet searched gives way to the engine's seed. The header buttons come after the
// list and the seed, since their states depend on both.
void VarnelWindow::refill() {
    m_list->Clear();
    const int n = OCB_numTopicalWords();
    for (int i = 0; i < n; ++i) {
        std::u16string word;
        // A word the engine does not deliver is skipped, so the list can have fewer rows than n.
        if (OCB_topicalWordAt(i, &word)) m_list->AddWord(toQ(word));
    }
    m_seed->setText(toQ(OCB_currentSeedText()));
    m_list->RefreshUI();
    updateHeaderBtns();
    enableControls(OCB_isLoaded() != 0);
}

void VarnelWindow::search() {
    // The engine gets the trimmed text, and refill then puts the engine's seed back in the field.
    OCB_search(VWL_Trim(fromQ(m_seed->text())));
    refill();
}

void VarnelWindow::clearAll() {
    m_seed->clear();
    OCB_clear(1);
    refill();
}

// The seed is counted after trimming, so a field holding only spaces counts as empty and turns
// define and export off.
void VarnelWindow::updateHeaderBtns() {
    const VWLHeader h =
        VWL_HeaderButtons(OCB_numTopicalWords(), (int)VWL_Trim(fromQ(m_seed->text())).size(),
                          (int)selectedRows().size(), (int)m_list->NumberOfWords());
    m_header[0]->setEnabled(h.copy);
    m_header[1]->setEnabled(h.search);
    m_header[2]->setEnabled(h.define);
    m_header[3]->setEnabled(h.exportList);
}

void VarnelWindow::enableControls(bool on) {
    for (QWidget *w : {static_cast<QWidget *>(m_seed), static_cast<QWidget *>(m_ok),
                       static_cast<QWidget *>(m_clear), static_cast<QWidget *>(m_expand)})
        if (w->isEnabled() != on) w->setEnabled(on);
}

// The OK button can answer for the whole group because enableControls gives all four widgets the
// same state.
bool VarnelWindow::controlsEnabled() const { return m_ok->isEnabled(); }

QPushButton *VarnelWindow::headerButton(int index) {
    return index >= 0 && index < 4 ? m_header[index] : nullptr;
}

QPushButton *VarnelWindow::maxWordsButton(int index) {
    return index >= 0 && index < 5 ? m_maxButtons[index] : nullptr;
}

QPushButton *VarnelWindow::commonnessButton(int index) {
    return index >= 0 && index < 5 ? m_cmnButtons[index] : nullptr;
}

std::vector<int> VarnelWindow::selectedRows() const {
    std::vector<int> rows;
    for (int64_t row : m_list->getSelectedRows()) rows.push_back((int)row);
    return rows;  // ascending: the set is ordered
}

void VarnelWindow::updateUIFromParams() {
    int maxWords = 0, generality = 0;
    OCB_getParams(&maxWords, &generality);
    // An engine value that matches no button still lights one: 60 words light the button for 75,
    // but the engine keeps its 60 until a parameter button is clicked.
    const int maxOn = VWL_MaxWordsButton(maxWords), cmnOn = VWL_CommonnessButton(generality);
    for (int i = 0; i < 5; ++i) {
        m_maxButtons[i]->setChecked(i == maxOn);
        m_cmnButtons[i]->setChecked(i == cmnOn);
    }
}

// Reads both rows and sends both values, even when only one was clicked. With maximum button 3 and
// commonness button 1 on, the engine gets 100 and 50.
void VarnelWindow::updateParamsFromUI() {
    int maxOn = -1, cmnOn = -1;
    // Counting down lets the lowest button win if several in a row are on. With none on the index
    // stays -1, which gives the defaults 75 and 85.
    for (int i = 4; i >= 0; --i) {
        if (m_maxButtons[i]->isChecked()) maxOn = i;
        if (m_cmnButtons[i]->isChecked()) cmnOn = i;
    }
    OCB_setParams(VWL_MaxWordsOf(maxOn), VWL_CommonnessOf(cmnOn), 1);
    refill();
}

void VarnelWindow::setMaxWordsButton(int index) {
    // A click has already flipped the clicked button, so this both turns the others off and turns
    // a button that was on back on. One button of the row is therefore left on.
    for (int i = 0; i < 5; ++i) m_maxButtons[i]->setChecked(i == index);
    updateParamsFromUI();
}

void VarnelWindow::setCommonnessButton(int index) {
    for (int i = 0; i < 5; ++i) m_cmnButtons[i]->setChecked(i == index);
    updateParamsFromUI();
}

void VarnelWindow::onCopy(bool fromMenu, int clickedRow) {
    // When no rows result, as with nothing selected, the whole list is copied. That loop is
    // bounded by both the engine's count and the list's, since refill may have left words out.
    std::vector<int> rows = VWL_TargetRows(kVWLCopy, fromMenu, clickedRow, selectedRows());
    if (rows.empty())
        for (int i = 0; i < OCB_numTopicalWords() && i < (int)m_list->NumberOfWords(); ++i)
            rows.push_back(i);
    if (rows.empty()) return;
    QStringList words;
    for (int row : rows) words << m_list->WordAtIndex(row);
    const QString text = words.join(QLatin1Char('\n'));
    // The length is given in UTF-16 units, and text is a named variable so that its buffer lasts
    // through the call.
    PlatClipboard_SetText(text.utf16(), (int)text.size());
}

static VarnelWindow::AddressOpener s_opener = nullptr;  // null: the desktop's browser

// The opener is shared by the whole process and stays until it is set again; null brings the
// desktop's browser back.
void VarnelWindow::setAddressOpener(AddressOpener open) { s_opener = open; }

void VarnelWindow::openAddress(const std::string &address) {
    // Only a well-formed secure address is opened.
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https")) return;
    if (s_opener != nullptr)
        s_opener(address);
    else
        QDesktopServices::openUrl(url);
}

// The seed is required; the words are optional and only narrow the query. The words follow in
// ascending row order, so the same selection gives the same address.
void VarnelWindow::onSearchWeb(bool fromMenu, int clickedRow) {
    const QString seed = toQ(VWL_Trim(fromQ(m_seed->text())));
    if (seed.isEmpty()) return;
    std::vector<std::string> words;
    for (int row : VWL_TargetRows(kVWLSearch, fromMenu, clickedRow, selectedRows()))
        words.push_back(m_list->WordAtIndex(row).toStdString());
    openAddress(VWL_SearchAddress(seed.toStdString(), words));
}

// Looks up the one row that is taken, or the seed when there is none. With two rows selected
// VWL_TargetRows returns nothing, so the seed is looked up instead of either word.
void VarnelWindow::onDefine(bool fromMenu, int clickedRow, bool secondEngine) {
    const std::vector<int> rows = VWL_TargetRows(kVWLDefine, fromMenu, clickedRow, selectedRows());
    const QString word =
        rows.empty() ? toQ(VWL_Trim(fromQ(m_seed->text()))) : m_list->WordAtIndex(rows[0]);
    if (word.isEmpty()) return;
    openAddress(VWL_DefineAddress(word.toStdString(), OCB_isFrench() != 0, secondEngine));
}

void VarnelWindow::speakRow(int row) {
    const double now = nowSeconds();
    if (VWL_SpeakDue(now, m_lastSpeak, row, OCB_numTopicalWords()))
        OCB_PostStrToTavixForSpeak(fromQ(m_list->WordAtIndex(row)));
    // The time is stored even when nothing was spoken, so moving quickly through the list stays
    // silent until a pause. With decisions at 10.0, 10.3, 10.7 and 11.3 seconds, the two in the
    // middle are silent and the last one speaks.
    m_lastSpeak = now;
}

void VarnelWindow::wordListViewDidSelectRow(WordListView *, int64_t) {
    updateHeaderBtns();
    speakRow((int)m_list->getSelectedRow());
}

void VarnelWindow::wordListViewSpeechAt(WordListView *, int64_t row, int) {
    // The list asks after the pointer has rested on row; off the rows
    // nothing is decided.
    if (row >= 0) speakRow((int)row);
}

void VarnelWindow::onSpeak(bool fromMenu, int clickedRow) {
    const std::vector<int> rows = VWL_TargetRows(kVWLSpeak, fromMenu, clickedRow, selectedRows());
    // A choice from the menu is explicit, so the pause is not checked and m_lastSpeak stays as it
    // was.
    if (rows.size() == 1 && rows[0] < OCB_numTopicalWords())
        OCB_PostStrToTavixForSpeak(fromQ(m_list->WordAtIndex(rows[0])));
}

void VarnelWindow::onExport() {
    // The selection is exported, or the whole list when nothing is selected. The count sent along
    // is the number of rows joined.
    std::vector<int> rows = selectedRows();
    if (rows.empty())
        for (int i = 0; i < (int)m_list->NumberOfWords(); ++i) rows.push_back(i);
    if (rows.empty()) return;
    QStringList words;
    for (int row : rows) words << m_list->WordAtIndex(row);
    OCB_Export(fromQ(m_seed->text()), fromQ(words.join(QLatin1Char(','))), (int)rows.size());
}

// Returns 1 when the key was used and 0 when the table should handle it. Repeats of a held key are
// left to the table, so holding a key does not run a command over and over.
int VarnelWindow::listKey(int key, int modifiers, bool autoRepeat) {
    if (autoRepeat) return 0;
    // The mask drops the keypad flag, so Enter on the keypad counts as a key without modifiers.
    const int mods =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool command = (mods & Qt::ControlModifier) != 0;
    if (command && key == Qt::Key_C) {
        onCopy();
    } else if (command && key == Qt::Key_F) {
        onSearchWeb();
    } else if (command && (key == Qt::Key_Slash || key == Qt::Key_Question)) {
        onDefine();
    } else if (command && key == Qt::Key_A) {
        if (mods & (Qt::ShiftModifier | Qt::AltModifier))
            m_list->deselectAll();
        else
            m_list->selectAll();
        updateHeaderBtns();
    } else if (mods == 0 && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // Return speaks the one selected word, at most every half second.
        const std::vector<int> rows = selectedRows();
        const double now = nowSeconds();
        // Row 0 of 1 is passed so that only the pause is tested here; the real row is checked
        // against the engine's count just below.
        if (rows.size() == 1 && VWL_SpeakDue(now, m_lastSpeak, 0, 1)) {
            if (rows[0] < OCB_numTopicalWords())
                OCB_PostStrToTavixForSpeak(fromQ(m_list->WordAtIndex(rows[0])));
            // Unlike in speakRow, the time moves only when the pause has passed. Return pressed at
            // 0, 0.3 and 0.6 seconds thus speaks at 0 and 0.6.
            m_lastSpeak = now;
        }
    } else if (mods == 0 && key == Qt::Key_Escape) {
        m_list->deselectAll();
        updateHeaderBtns();
    } else {
        return 0;
    }
    return 1;
}

bool VarnelWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_list->tableView() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Returning true keeps the key from the table, which would otherwise act on it as well,
        // for instance with its own handling of Control+A.
        if (listKey(key->key(), (int)key->modifiers(), key->isAutoRepeat())) return true;
    }
    return QWidget::eventFilter(watched, event);
}
