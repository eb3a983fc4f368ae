// The toolbar window, its buttons, the agent's toolbar link and the
// application delegate.
#include "ui/widgets/ToolbarController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include "MapCommon/Dbg.h"
#include "MapCommon/PList.h"
#include "MapCommon/msgbox/MsgBox.h"
#include "controller/agent/PFAGTServices.h"
#include "controller/lockmode/KXR.h"
#include "controller/settings/LgkCtrlSettingTable.h"
#include "platform/PlatPrefs.h"
#include "platform/desktop/PlatKeys.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManProps.h"
#include "store/TVXDictManTopics.h"
#include "ui/logic/HotKeyRegistration.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/ButtonCell.h"
#include "ui/widgets/Localizable.h"
#include "ui/widgets/MainMenu.h"

namespace {

enum {
    kOpenVocabUnits = 256,      // the kept path, terminator included
    kCompactHeight = 32,        // button height without labels
    kLabelledHeight = 44,       // button height with labels
    kIconSize = 20,             // button image size
    kStripeHeight = 6,          // lock stripe height
    kOptionsDelayMs = 200,      // options menu after the click
    kDictationFlashMs = 300,    // dictation button shown on
    kDictationKeyPauseMs = 100  // pause after each posted dictation key
};

// Set once the dictation reminder has been dismissed, so that pressDictation does not show it
// again.
const char kDictationReminderPref[] = "EnableDictationReminderHasBeenShown";

}  // namespace

// The state shared by the toolbar, the link functions and the application delegate. It starts
// zeroed: no toolbar, no hooks and an empty path, which is why hooks are tested before they are
// called.
static struct {
    ToolbarController *current;                 // the toolbar, or null
    ToolbarHooks hooks;                         // the other modules' functions
    unsigned short openVocab[kOpenVocabUnits];  // path the system asked to open
} s;

// The structure is copied, so the caller's need not outlive the call. Null removes all hooks and
// brings back the built-in behaviour where there is one.
void ToolbarController_SetHooks(const ToolbarHooks *hooks) {
    s.hooks = hooks != nullptr ? *hooks : ToolbarHooks{};
}

ToolbarHooks ToolbarController_GetHooks() { return s.hooks; }

namespace {

// ---- alerts -------------------------------------------------------------------

int plainAlert(const QString &message, const QStringList &buttons) {
    // The program's alerts take at most three buttons here (Yes, No, Cancel).
    const std::string text = message.toStdString();
    // These strings own the bytes that title() points into, so they have to live until MsgBox_Show
    // returns.
    std::string titles[3];
    for (int i = 0; i < 3 && i < buttons.size(); ++i) titles[i] = buttons[i].toStdString();
    // A button that was not asked for is passed as null. With OK alone the three titles are "OK",
    // null and null.
    auto title = [&](int i) { return i < buttons.size() ? titles[i].c_str() : nullptr; };
    return MsgBox_Show(text.c_str(), nullptr, nullptr, 0, title(0), title(1), title(2), nullptr);
}

// The alerts of the toolbar go through here so that the program's alert
// module can take them over.
int alert(const QString &message, const QStringList &buttons) {
    // Callers read the answer as the position of the pressed button in the list, as hookSaveFailed
    // does with 0 for its first, so a replacement has to count in the same way.
    return s.hooks.alert != nullptr ? s.hooks.alert(message, buttons)
                                    : plainAlert(message, buttons);
}

// ---- images -------------------------------------------------------------------

// A button image: a glyph on a rounded square.
QImage glyphImage(const QString &glyph) {
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before drawing; the corners outside
    // the rounded square stay transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 1.5));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawRoundedRect(QRectF(1, 1, kIconSize - 2, kIconSize - 2), 4, 4);
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, kIconSize, kIconSize), Qt::AlignCenter, glyph);
    return image;
}

// The padlock of a locked button.
QImage padlockImage() {
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 2));
    painter.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, so this is the upper half of the ellipse. It
    // ends at x 5 and 15 on height 8, where the two lines take over; the body, drawn later from
    // height 9, covers their lower ends.
    painter.drawArc(QRectF(5, 2, 10, 12), 0, 180 * 16);
    painter.drawLine(QPointF(5, 8), QPointF(5, 10));
    painter.drawLine(QPointF(15, 8), QPointF(15, 10));
    painter.setBrush(QColor(200, 160, 40));
    painter.drawRoundedRect(QRectF(3, 9, 14, 10), 2, 2);
    return image;
}

// The lock stripe: black and yellow diagonal bands.
QPixmap stripePixmap(int width) {
    // At least one pixel wide, because a pixmap of width 0 is null and cannot be painted on.
    QPixmap pixmap(qMax(1, width), kStripeHeight);
    pixmap.fill(QColor(250, 210, 0));
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Each band is a parallelogram 6 pixels wide leaning right, and one starts every 12 pixels, so
    // black and yellow are equally wide. Starting at -6 lets the first band fill the upper left
    // corner instead of leaving a gap.
    for (int x = -kStripeHeight; x < width; x += 2 * kStripeHeight) {
        QPainterPath band;
        band.moveTo(x, kStripeHeight);
        band.lineTo(x + kStripeHeight, 0);
        band.lineTo(x + 2 * kStripeHeight, 0);
        band.lineTo(x + kStripeHeight, kStripeHeight);
        band.closeSubpath();
        painter.drawPath(band);
    }
    return pixmap;
}

// What the constructor needs to dress one button. The label and tool tip are localisation keys;
// the icon is looked up by name when the button is made.
struct ButtonLook {
    const char *iconName;    // standard icon name of the desktop's icon theme
    const char *glyph;       // image glyph where no theme has the icon
    const char *labelKey;    // localisation key of the label
    const char *toolTipKey;  // localisation key of the tool tip, or null
};

// Indexed by the same number as m_buttons, so the rows must stay in the order of the kTBL button
// numbers. The last row is the separate companion button, which is not shown and so has no tool
// tip.
const ButtonLook kLooks[kTBLButtonCount] = {
    {"open-menu", "\u2261", "Toolbar_Options", "Options_tooltip"},
    {"accessories-dictionary", "W", "Toolbar_Words", "Toolbar_Words_tooltip"},
    {"audio-volume-high", "S", "Toolbar_Speech", "Toolbar_Speech_tooltip"},
    {"media-playback-start", "R", "Toolbar_Read", "Toolbar_Read_tooltip"},
    {"audio-input-microphone", "D", "Toolbar_Dictation", "Toolbar_Dictation_tooltip"},
    {"system-search", "T", "Toolbar_Companion", "Toolbar_Companion_tooltip"},
    {"user-bookmarks", "M", "Toolbar_MyTopics", "Toolbar_MyTopics_tooltip"},
    {"system-search", "T", "Toolbar_Companion", nullptr},
};

// The icon theme used where the desktop names none (a bare window manager)
// and searched after the desktop's own when that one lacks an icon.
const char kFallbackIconTheme[] = "Adwaita";

// Makes the desktop's icon themes reachable: the "icons" folders of the
// shared data folders are searched too (a platform without a desktop theme
// searches only the program's own resources), and without a theme of the
// desktop's the fallback theme is the theme.
void useDesktopIconThemes() {
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = data + QLatin1String("/icons");
        // New folders go to the end, so the paths that were already there are searched first, and
        // none is listed twice.
        if (!paths.contains(icons)) paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    const QString fallback = QString::fromLatin1(kFallbackIconTheme);
    const QString theme = QIcon::themeName();
    // hicolor is the common base that icon themes fall back on, so finding only that name counts
    // as having no theme. With a real theme set, the fallback is filled in only if none has been
    // chosen.
    if (theme.isEmpty() || theme == QLatin1String("hicolor"))
        QIcon::setThemeName(fallback);
    else if (QIcon::fallbackThemeName().isEmpty())
        QIcon::setFallbackThemeName(fallback);
}

// A button's image: the icon of that standard name from the desktop's icon
// theme (its one-colour form first, which reads best at this size), else
// the glyph on a rounded square.
QImage buttonImage(const ButtonLook &look) {
    const QString name = QString::fromLatin1(look.iconName);
    QIcon icon = QIcon::fromTheme(name + QLatin1String("-symbolic"));
    // The full-colour icon is tried only when the theme has no symbolic form of the name.
    if (icon.isNull()) icon = QIcon::fromTheme(name);
    const QImage image =
        icon.isNull() ? QImage() : icon.pixmap(QSize(kIconSize, kIconSize)).toImage();
    // Testing the image and not just the icon also catches an icon that yields no pixels at this
    // size.
    return image.isNull() ? glyphImage(QString::fromUtf8(look.glyph)) : image;
}

// ---- the agent's toolbar link ---------------------------------------------

int linkIsValid() { return s.current != nullptr; }
// The agent calls plain functions, so each reaches the window through s.current and answers 0 when
// there is none.
int linkShow() {
    if (s.current == nullptr) return 0;
    s.current->showToolbar();
    return 1;
}
int linkHide() {
    if (s.current == nullptr) return 0;
    s.current->hideToolbar();
    return 1;
}
int linkIsVisible() { return s.current != nullptr && s.current->isToolbarVisible(); }
int linkIsMiniaturized() { return s.current != nullptr && s.current->isMiniaturized(); }
int linkSetTitle(const unsigned short *name) {
    if (s.current == nullptr) return 0;
    s.current->setVocabNameInTitle(name);
    return 1;
}
int linkUpdateTopics() {
    if (s.current == nullptr) return 0;
    s.current->updateTopicListSelection();
    return 1;
}
int linkRegisterHotKeys() {
    // Registration belongs to another module; without its hook this answers 0, the same as without
    // a toolbar.
    if (s.current == nullptr || s.hooks.registerAllHotKeys == nullptr) return 0;
    return s.hooks.registerAllHotKeys();
}
int linkGetPosition(double *x, double *y) {
    // The position is fetched into local integers first, so the caller's values stay untouched
    // when there is no toolbar or the point cannot be converted.
    int px = 0, py = 0;
    if (s.current == nullptr || x == nullptr || y == nullptr || !s.current->getPosition(&px, &py))
        return 0;
    *x = px;
    *y = py;
    return 1;
}
int linkPushToFront() {
    if (s.current == nullptr) return 0;
    // Shown before it is raised, so that this also brings back a hidden toolbar.
    s.current->showToolbar();
    s.current->raise();
    return 1;
}

// The hot-key registration's side of the toolbar: its buttons carry the
// same numbers (1 words .. 6 My Topics) as the toolbar's own indexes.
int hkcIsButtonEnabled(int button) {
    return s.current != nullptr && s.current->isButtonEnabled(button) ? 1 : 0;
}
void hkcSetButtonTooltip(int button, const unsigned short *tooltip) {
    if (s.current == nullptr || tooltip == nullptr) return;
    s.current->setButtonToolTip(button, QString::fromUtf16((const char16_t *)tooltip));
}
// Registered together with kLink and withdrawn with it, so hot keys and agent see the same toolbar
// come and go.
const HKCToolbarCalls kHotKeyCalls = {hkcIsButtonEnabled, hkcSetButtonTooltip};

// The entries are matched by position, so their order has to follow the fields of
// PFAGTToolbarLink. The table is static because its address is handed to the agent.
const PFAGTToolbarLink kLink = {
    linkIsValid,        linkShow,       linkHide,         linkIsVisible,
    linkIsMiniaturized, linkSetTitle,   linkUpdateTopics, linkRegisterHotKeys,
    linkGetPosition,    linkPushToFront};

// The main screen's visible frame; false without screens.
bool mainVisibleFrame(PlatScreenRect *frame) {
    // Answers false without writing to the frame when the main screen's data cannot be had.
    PlatScreenInfo info;
    if (!PlatScreens_GetInfo(PlatScreens_GetMainIndex(), &info)) return false;
    *frame = info.visible;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The window

ToolbarController::ToolbarController()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint),
      m_stripe(nullptr) {
    // It floats above the application the user types in and never takes the
    // keyboard from it.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    // Keeps the toolbar itself from taking keyboard focus; with the window flags and the attribute
    // above, typing goes on in the other application.
    setFocusPolicy(Qt::NoFocus);
    // Kept on screen when the screens change under it.
    auto watch = [this](QScreen *screen) {
        // With this as the context object, Qt drops the connection when the toolbar is destroyed.
        QObject::connect(screen, &QScreen::availableGeometryChanged, this,
                         [this]() { keepOnScreen(); });
    };
    // Covers the screens present now; the next connection runs the same function for each one
    // added later.
    for (QScreen *screen : QGuiApplication::screens()) watch(screen);
    QObject::connect(qApp, &QGuiApplication::screenAdded, this, watch);
    // After the removal has taken effect.
    QObject::connect(qApp, &QGuiApplication::screenRemoved, this,
                     [this]() { QTimer::singleShot(0, this, [this]() { keepOnScreen(); }); });

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(2, 0, 2, 1);
    m_column->setSpacing(0);
    m_row = new QHBoxLayout();
    m_row->setContentsMargins(0, 2, 0, 0);
    m_row->setSpacing(0);
    m_column->addLayout(m_row);

    const QImage padlock = padlockImage();
    // Has to come before the loop, because buttonImage looks up its icons in the theme and search
    // paths set here.
    useDesktopIconThemes();
    for (int i = 0; i < kTBLButtonCount; ++i) {
        TVXButton *b = new TVXButton(this);
        b->setCellImage(buttonImage(kLooks[i]));
        b->setLockedImage(padlock);
        b->setIconSize(QSize(kIconSize, kIconSize));
        b->setText(Loc_Text(kLooks[i].labelKey));
        // The label names the button to screen readers also in the compact
        // toolbar, where only the image shows.
        b->setAccessibleName(b->text());
        if (kLooks[i].toolTipKey != nullptr) Loc_SetToolTipKey(b, kLooks[i].toolTipKey);
        m_buttons[i] = b;
        // clicked comes from the user or from click(), but not from setChecked. The code below
        // relies on this: it corrects the state of other buttons with setChecked without running
        // onButton for them.
        QObject::connect(b, &QToolButton::clicked, this, [this, i](bool on) { onButton(i, on); });
        // The separate companion button stays out of the row, which is why redrawGUI counts one
        // button less for the row's width.
        if (i != kTBLCompanionSeparate) m_row->addWidget(b);
    }
    // The separate companion button, the topic list and the separator are
    // kept (still enabled or filled) but never shown.
    m_buttons[kTBLCompanionSeparate]->hide();
    m_buttons[kTBLCompanionSeparate]->setCellEnabled(UIL_CompanionIsInstalled() != 0);
    Dbg1(UIL_CompanionIsInstalled() ? "Varnel installed.\n" : "[Failed] Varnel not installed.\n");
    m_topic = new QComboBox(this);
    m_topic->hide();
    Loc_SetToolTipKey(m_topic, "hotKeyToolTip6");
    // Row 0 is "no topic", so the topic index is the row less one: row 3 chooses topic 2 and row 0
    // passes -1. activated reports only the user's choices, so refilling the list does not change
    // the topic.
    QObject::connect(m_topic, qOverload<int>(&QComboBox::activated), this, [](int item) {
        UIL_TopicChange(item > 0 ? item - 1 : -1);
        UIL_CompanionClear();
        UIL_CompanionHide();
    });
    m_topicTitle = new QLabel(this);
    m_topicTitle->hide();
    m_separator = new QWidget(this);
    m_separator->hide();

    setVocabNameInTitle(nullptr);
    // Needs the topic list, its title and the separator, which it hides without testing for null,
    // so it runs after all of them are made.
    redrawGUI();

    // Only the first toolbar becomes the current one and registers the links; a further one leaves
    // them alone, and the destructor makes the same distinction.
    if (s.current == nullptr) {
        s.current = this;
        PFAGT_SetToolbarLink(&kLink);
        HKC_SetToolbar(&kHotKeyCalls);
    }
    storeFrame();
    // Called last, when the window is built and the current toolbar is set.
    if (s.hooks.loadDictationHotkey != nullptr) s.hooks.loadDictationHotkey();
}

ToolbarController::~ToolbarController() {
    // A toolbar that is not the current one must not cut the links. The current one withdraws
    // both, so that neither the agent nor the hot keys call in after it is gone.
    if (s.current == this) {
        s.current = nullptr;
        PFAGT_SetToolbarLink(nullptr);
        HKC_SetToolbar(nullptr);
    }
}

ToolbarController *ToolbarController::current() { return s.current; }

void ToolbarController::showToolbar() {
    show();
    Dbg1("ToolbarController::show: Toolbar is visible.\n");
}

void ToolbarController::hideToolbar() {
    hide();
    Dbg1("ToolbarController::hide: Toolbar is hidden.\n");
}

bool ToolbarController::isToolbarVisible() const { return isVisible(); }

bool ToolbarController::isMiniaturized() const { return isMinimized(); }

// Takes the outer frame's upper left corner in PlatScreens coordinates, pulls it into the main
// screen's visible area and converts it for Qt. If the screen or the conversion fails, the window
// stays where it is.
void ToolbarController::moveTo(int x, int top) {
    PlatScreenRect visible;
    if (!mainVisibleFrame(&visible)) return;
    const PlatScreenRect frame = getFrame();
    // Writes the corrected corner back into x and top, so the conversion below works on the
    // clamped values.
    TBL_ClampTopLeft(visible.x, visible.y, visible.w, visible.h, frame.w, frame.h, &x, &top);
    int qtX = 0, qtY = 0;
    if (!PlatScreens_ToQtPoint(x, top, &qtX, &qtY)) return;
    move(qtX, qtY);
    // Stored here as well as in moveEvent, because Qt puts off the move event of a hidden window
    // until it is shown.
    storeFrame();
}

void ToolbarController::keepOnScreen() {
    // A hidden toolbar is not moved when the screens change.
    if (!isVisible()) return;
    const QRect frame = frameGeometry();
    // The whole frame has to fit in the usable area of one screen. A toolbar lying across two
    // screens fails this test and is moved onto the main one by moveTo.
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(frame)) return;
    int x = 0, top = 0;
    if (getPosition(&x, &top)) moveTo(x, top);
}

// Answers false for a null output or when the point cannot be converted. The position is that of
// the outer frame, title bar included, as moveTo expects it.
bool ToolbarController::getPosition(int *x, int *top) const {
    const QPoint origin = frameGeometry().topLeft();
    return x != nullptr && top != nullptr &&
           PlatScreens_FromQtPoint(origin.x(), origin.y(), x, top);
}

// The outer frame in PlatScreens coordinates, with Qt's size multiplied by the scale of the
// nearest screen.
PlatScreenRect ToolbarController::getFrame() const {
    PlatScreenRect frame = {0, 0, 0, 0};
    const QRect geometry = frameGeometry();
    // When the conversion fails, width and height are still 0 here, which tells this result from a
    // real frame.
    if (!PlatScreens_FromQtPoint(geometry.x(), geometry.y(), &frame.x, &frame.y)) return frame;
    PlatScreenInfo info;
    const double scale =
        PlatScreens_GetInfo(PlatScreens_IndexNearest(frame.x, frame.y), &info) ? info.scale : 1.0;
    // Adding 0.5 before the cast rounds to the nearest pixel: 101 at a scale of 1.25 is 126.25 and
    // gives 126, while 102 is 127.5 and gives 128.
    frame.w = (int)(geometry.width() * scale + 0.5);
    frame.h = (int)(geometry.height() * scale + 0.5);
    return frame;
}

void ToolbarController::setCompact(bool compact) {
    m_compact = compact;
    redrawGUI();
}

void ToolbarController::setVocabNameInTitle(const unsigned short *name) {
    // The title is held in a named variable because fromUtf16 reads from its buffer with an
    // explicit length.
    const std::u16string title = TBL_WindowTitle(name);
    setWindowTitle(QString::fromUtf16(title.data(), (qsizetype)title.size()));
}

bool ToolbarController::hasLockStripe() const { return m_stripe != nullptr; }

int ToolbarController::lockStripeHeight() const { return m_stripe != nullptr ? kStripeHeight : 0; }

void ToolbarController::redrawGUI() {
    // Every button the same size: the widest one's width, and a height for
    // images alone or images above labels.
    const Qt::ToolButtonStyle style =
        m_compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon;
    int width = 0;
    // All buttons are measured, the separate companion button included although it is not shown.
    // The fixed size of the previous call is lifted first, then the widest hint sets the width for
    // all.
    for (TVXButton *b : m_buttons) {
        b->setToolButtonStyle(style);
        b->setMinimumSize(0, 0);
        b->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        width = qMax(width, b->sizeHint().width());
    }
    const int height = m_compact ? kCompactHeight : kLabelledHeight;
    for (TVXButton *b : m_buttons) b->setFixedSize(width, height);

    // The stripe, on top, while locked without leave to hide it.
    const bool wantStripe = KXR_IsLocked() && !KXR_IsAllowed(kKXRHideIndicator);
    // The label is made or removed only when the need has changed, so repeated calls do not stack
    // up stripes. Deleting the widget also takes it out of the column layout.
    if (wantStripe && m_stripe == nullptr) {
        m_stripe = new QLabel(this);
        m_column->insertWidget(0, m_stripe);
    } else if (!wantStripe && m_stripe != nullptr) {
        delete m_stripe;
        m_stripe = nullptr;
    }
    // With eight buttons, seven stand in the row: at a width of 60 the row is 420. The stripe gets
    // 4 more for the column's left and right margins of 2 each.
    const int rowWidth = (kTBLButtonCount - 1) * width;
    if (m_stripe != nullptr) {
        m_stripe->setPixmap(stripePixmap(rowWidth + 4));
        m_stripe->setFixedHeight(kStripeHeight);
    }
    m_topic->hide();
    m_topicTitle->hide();
    m_buttons[kTBLCompanionSeparate]->hide();
    m_separator->hide();
    // The new hint is then fixed as the size, so the user cannot resize the window; each later
    // change of labels or stripe has to come through here again.
    adjustSize();
    setFixedSize(sizeHint());
}

void ToolbarController::storeFrame() {
    // A minimised toolbar has no useful place on screen, so zeros are stored in place of its
    // frame.
    m_lastFrame = isMinimized() ? PlatScreenRect{0, 0, 0, 0} : getFrame();
}

void ToolbarController::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    storeFrame();
}

void ToolbarController::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Minimising and restoring are state changes and need not come with a move, so the stored
    // frame is renewed here too.
    if (event->type() == QEvent::WindowStateChange) storeFrame();
}

void ToolbarController::contextMenuEvent(QContextMenuEvent *event) {
    MainMenuController *menu = MainMenuController::currentInstance();
    // Without a main menu instance the right click does nothing.
    if (menu == nullptr) return;
    menu->rootMenu()->popup(event->globalPos());
}

void ToolbarController::closeEvent(QCloseEvent *event) {
    Dbg1("ToolbarController::windowShouldClosetoolbar window should be closed.\n");
    // The keys and the position are saved before the quit is requested, because a quit that is
    // allowed shuts the agent down within that call.
    if (s.hooks.saveDictationHotkey != nullptr) s.hooks.saveDictationHotkey();
    PFAGT_RecordToolbarPos();
    ToolbarController_RequestTerminate();
    // The window goes only with the program.
    if (UIL_IsAgentInitialized()) {
        // An agent still running means that the quit was refused, for instance by Cancel in the
        // question about unsaved changes, so the window must stay open.
        event->ignore();
    } else {
        // Reached when the agent is down, either because the quit went through or because it was
        // not running in the first place.
        event->accept();
    }
}

// ---- buttons ---------------------------------------------------------------------

TVXButton *ToolbarController::button(int index) const {
    // The single range check for the index-based methods below, which treat null as a refusal.
    return index >= 0 && index < kTBLButtonCount ? m_buttons[index] : nullptr;
}

bool ToolbarController::getButtonState(int index) const {
    TVXButton *b = button(index);
    return b != nullptr && b->isChecked();
}

bool ToolbarController::setButtonState(int index, bool on) {
    TVXButton *b = button(index);
    // A disabled button keeps its state and the caller gets false. setChecked does not run
    // onButton, so this alone starts no action.
    if (b == nullptr || !b->isEnabled()) return false;
    b->setChecked(on);
    return true;
}

bool ToolbarController::isButtonEnabled(int index) const {
    TVXButton *b = button(index);
    return b != nullptr && b->isEnabled();
}

bool ToolbarController::setButtonEnabled(int index, bool on) {
    TVXButton *b = button(index);
    if (b == nullptr) return false;
    b->setCellEnabled(on);
    return true;
}

bool ToolbarController::setButtonLocked(int index, bool locked) {
    TVXButton *b = button(index);
    if (b == nullptr) return false;
    b->setLocked(locked);
    return true;
}

bool ToolbarController::setButtonToolTip(int index, const QString &text) {
    TVXButton *b = button(index);
    if (b == nullptr) return false;
    b->setToolTip(text);
    return true;
}

// A click instead of a direct call, so the button's state and the handler's work stay together; Qt
// ignores a click on a disabled button.
void ToolbarController::popUpTopicList() { m_buttons[kTBLMyTopics]->click(); }

void ToolbarController::runDictation() { m_buttons[kTBLDictation]->click(); }

// The one handler for all buttons. For a button that stays pressed, on is its state after the
// click, so true means it has just been switched on.
void ToolbarController::onButton(int index, bool on) {
    switch (index) {
        case kTBLOptions:
            raise();
            // The button stays pressed during the delay and is released at the end of
            // showOptionsMenu.
            QTimer::singleShot(kOptionsDelayMs, this, [this]() { showOptionsMenu(); });
            return;
        case kTBLWords:
            UIL_OnWordsButtonPressed(on ? 1 : 0);
            // The input method is chosen only when prediction goes on, and after the prediction
            // side has been told.
            if (on && s.hooks.selectInputMethod != nullptr) s.hooks.selectInputMethod();
            return;
        case kTBLSpeech:
            UIL_OnTTSButtonPressed(on ? 1 : 0);
            return;
        case kTBLRead:
            UIL_OnReadButtonPressed(on ? 1 : 0);
            return;
        case kTBLDictation:
            // The button's own state is not passed on, because dictation is a momentary press that
            // flashes the button and sends keys.
            pressDictation();
            return;
        case kTBLCompanion:
        case kTBLCompanionSeparate:
            if (index == kTBLCompanionSeparate) {
                // Passes the press to the companion button in the row, whose own click comes back
                // here and does the work.
                m_buttons[kTBLCompanion]->click();
                return;
            }
            if (on) {
                // The companion and My Topics exclude each other: switching one on closes the
                // other. setChecked only corrects the button, so the My Topics branch does not run
                // a second time.
                if (s.hooks.closeMyTopics != nullptr) s.hooks.closeMyTopics();
                m_buttons[kTBLMyTopics]->setChecked(false);
                if (UIL_CompanionIsRunning()) {
                    UIL_CompanionShow();
                } else {
                    // A companion that is not running is started; one that was only hidden is
                    // shown again.
                    UIL_CompanionLaunch();
                }
            } else if (UIL_CompanionIsRunning()) {
                // Cleared before it is hidden, so that the old topic is not still there the next
                // time it is shown.
                UIL_CompanionClear();
                UIL_CompanionHide();
            }
            return;
        case kTBLMyTopics:
            if (on) {
                // Null asks for no particular topic.
                showMyTopics(nullptr);
            } else if (s.hooks.closeMyTopics != nullptr &&
                       (s.hooks.isMyTopicsShown == nullptr || s.hooks.isMyTopicsShown())) {
                // Closed only if it is on show; without the hook that tells, it is closed in any
                // case.
                s.hooks.closeMyTopics();
            }
            return;
        default:
            return;
    }
}

void ToolbarController::showMyTopics(const unsigned short *topic) {
    // Sets the state itself, since this can also be called with a topic and without a press of the
    // button.
    m_buttons[kTBLMyTopics]->setChecked(true);
    // Its upper-right corner at the toolbar's lower-right corner.
    const PlatScreenRect frame = getFrame();
    // With the frame at 100, 50 and a size of 420 by 60, the corner passed is 520, 110.
    if (s.hooks.showMyTopics != nullptr)
        s.hooks.showMyTopics(frame.x + frame.w, frame.y + frame.h, topic);
    // The counterpart of the companion branch in onButton: the other panel's button is released
    // and a running companion is emptied and hidden.
    m_buttons[kTBLCompanion]->setChecked(false);
    if (UIL_CompanionIsRunning()) {
        UIL_CompanionClear();
        UIL_CompanionHide();
    }
}

void ToolbarController::showOptionsMenu() {
    if (KXR_IsAllowed(kKXROptionsMenu)) {
        // The hook takes the place of the built-in menu; without it the main menu opens at the
        // toolbar's lower left corner.
        if (s.hooks.showOptionsMenu != nullptr) {
            s.hooks.showOptionsMenu(this);
        } else if (MainMenuController *menu = MainMenuController::currentInstance()) {
            menu->rootMenu()->popup(mapToGlobal(QPoint(0, height())));
        }
    } else {
        alert(Loc_Text("KXR1"), QStringList{Loc_Text("OK")});
    }
    // Releases the button on every path, the refusal included. popup returns at once, so with the
    // built-in menu this happens while the menu is still open.
    m_buttons[kTBLOptions]->setChecked(false);
}

void ToolbarController::pressDictation() {
    // Shows the button as on for 300 ms, then releases it and does the work: the reminder if it is
    // still due, then the keys.
    m_buttons[kTBLDictation]->setChecked(true);
    QTimer::singleShot(kDictationFlashMs, this, [this]() {
        m_buttons[kTBLDictation]->setChecked(false);
        int shown = 0;
        // A preference that cannot be read counts as not yet shown, so the reminder appears rather
        // than being lost.
        if (!PlatPrefs_GetBool(kPFAGTPrefsDomain, kDictationReminderPref, &shown) || !shown) {
            alert(Loc_Text("STT1") + QStringLiteral("\n\n") + Loc_Text("STT2"),
                  QStringList{Loc_Text("OK")});
            // Stored after the alert has been answered. The keys below also wait for that, so they
            // are not sent to the alert.
            PlatPrefs_SetBool(kPFAGTPrefsDomain, kDictationReminderPref, 1);
        }
        const char *sequence =
            s.hooks.dictationKeySequence != nullptr ? s.hooks.dictationKeySequence() : nullptr;
        // The setting's text is turned into single key-down and key-up steps, which are posted one
        // at a time from the first.
        postKeySteps(TBL_ParseKeySequence(sequence), 0);
    });
}

// Posts one step and sets a timer for the next. The steps are passed by value because the caller's
// vector is gone when the timer fires. Two steps go out at 0 and 100 ms, and the call at 200 ms
// finds the end; an empty list posts nothing.
void ToolbarController::postKeySteps(std::vector<TBLKeyStep> steps, size_t next) {
    if (next >= steps.size()) return;
    PlatKeys *keys = PlatKeys_Create();
    if (keys == nullptr) {
        Dbg1("Toolbar -button4Action > [Failed] keys cannot be posted.\n");
        // Gives up the whole sequence, as no timer is set for the steps that remain.
        return;
    }
    PlatKeys_PostVirtualKey(keys, (unsigned)steps[next].keyCode, steps[next].isDown ? 1 : 0, 0);
    // The key poster is made and released within each step, so nothing has to be kept across the
    // pause.
    PlatKeys_Dispose(&keys);
    // Each key is followed by a pause, on a timer so that the window keeps
    // drawing meanwhile.
    QTimer::singleShot(kDictationKeyPauseMs, this,
                       [this, steps, next]() { postKeySteps(steps, next + 1); });
}

// ---- lock mode and topics ----------------------------------------------------------

void ToolbarController::checkForLockMode() {
    // Every button and list that depends on the lock is set from the current permissions, so this
    // can run again after each change in either direction.
    m_buttons[kTBLOptions]->setCellEnabled(KXR_IsAllowed(kKXROptionsMenu) != 0);
    if (KXR_IsAllowed(kKXRTopicWords)) {
        m_topic->setEnabled(true);
        m_buttons[kTBLCompanionSeparate]->setCellEnabled(UIL_CompanionIsInstalled() != 0);
    } else {
        // Row 0 is "no topic"; a list without rows takes -1. Setting the row does not emit
        // activated, so the topic change and the clearing of the companion are done by hand below.
        m_topic->setCurrentIndex(m_topic->count() > 0 ? 0 : -1);
        m_topic->setEnabled(false);
        UIL_TopicChange(-1);
        m_buttons[kTBLCompanionSeparate]->setCellEnabled(false);
        UIL_CompanionClear();
        UIL_CompanionHide();
        // Without leave for topic words the companion is ended, not just hidden.
        UIL_CompanionQuit();
        // Fills the list again after the topic has been dropped, so its selection comes from the
        // vocabulary's present state.
        updateTopicListSelection();
    }
    // The lock stripe depends on the same permissions, so the window is laid out again before the
    // menu and the prediction list are told.
    redrawGUI();
    if (MainMenuController *menu = MainMenuController::currentInstance()) menu->checkForLockMode();
    if (s.hooks.predictionListCheckForLockMode != nullptr) s.hooks.predictionListCheckForLockMode();
}

void ToolbarController::closeTopicPanels() {
    UIL_CompanionHide();
    // Only the button's look is changed; the companion has already been hidden above, and
    // setChecked does not run onButton.
    m_buttons[kTBLCompanion]->setChecked(false);
    if (s.hooks.closeMyTopics != nullptr) s.hooks.closeMyTopics();
    // Any current topic, the first one (index 0) included.
    if (TVXDictMan_GetCurrentTopicIndex() >= 0) TVXDictMan_SetCurrentTopicAt(-1);
    m_buttons[kTBLMyTopics]->setChecked(false);
}

void ToolbarController::updateTopicListSelection() {
    m_topic->clear();
    const int count = TVXDictMan_GetTopicCount();
    // With no topics the list stays empty, without even the "no topic" row.
    if (count <= 0) return;
    m_topic->addItem(Loc_Text("HotKeyNoTopic"));
    for (int i = 0; i < count; ++i) {
        const unsigned short *name = TVXDictMan_GetTopicNameAt(i);
        // A topic without a name still gets a row. Leaving it out would shift all later rows
        // against their topic indexes.
        m_topic->addItem(name != nullptr ? QString::fromUtf16((const char16_t *)name) : QString());
    }
    // The extra first row moves everything by one: no current topic is -1 and selects row 0, topic
    // 2 selects row 3.
    m_topic->setCurrentIndex(TVXDictMan_GetCurrentTopicIndex() + 1);
}

// ---------------------------------------------------------------------------
// Application delegate

namespace {

// The quit policy reaches the program through this and the next functions. Their first argument
// goes unused, as the callers below pass null.
int hookIsChanged(void *) { return TVXDictMan_IsChanged(); }

int hookReadPolicy(void *, int *value) {
    PListInfo *list = TVXDictMan_GetPropertyListHandle();
    // Without a property list the policy is reported as unreadable and the value is left alone;
    // with a list that lacks the setting, the table's default is used.
    if (list == nullptr) return 0;
    unsigned policy = 0;
    PLST_GetPropertyDWord(list, kLgkSetUnsavedPolicy, &policy,
                          LgkCtrl_SettingDWordDefault(kLgkSetUnsavedPolicy));
    *value = (int)policy;
    return 1;
}

// The vocabulary file's name with its extension.
QString vocabFileName() {
    const unsigned short *path = TVXDictMan_GetCurrentVocabPathName();
    if (path == nullptr) return QString();
    const QString text = QString::fromUtf16((const char16_t *)path);
    // Takes what follows the last slash: "/a/b/words.x" gives "words.x". Without a slash
    // lastIndexOf gives -1, so the text is taken from 0, which is all of it.
    return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

int hookAsk(void *) {
    if (s.current != nullptr) {
        // Brings the toolbar up before the question is asked, even if it was hidden.
        s.current->showToolbar();
        s.current->raise();
    }
    const QString message = QStringLiteral("%1 %2?").arg(Loc_Text("File13"), vocabFileName());
    // The alert's answer is handed on unchanged, so the order of these buttons has to agree with
    // the answer numbers of the quit policy.
    return alert(message, QStringList{Loc_Text("Yes"), Loc_Text("No"), Loc_Text("Cancel")});
}

int hookSave(void *) {
    // A save hook replaces the plain save, and its result goes to the policy in the same way.
    return s.hooks.saveVocabulary != nullptr ? s.hooks.saveVocabulary() : TVXDictMan_Save();
}

int hookSaveFailed(void *, int rc) {
    const QString message = QStringLiteral("%1 (%2)").arg(Loc_Text("File_SaveFailedQuit")).arg(rc);
    // Quit is the first button, so answer 0 becomes 1, quit in spite of the failure; any other
    // answer keeps the program running.
    return alert(message, QStringList{Loc_Text("Quit"), Loc_Text("Cancel")}) == 0 ? 1 : 0;
}

}  // namespace

int ToolbarController_ApplicationDidFinishLaunching() {
    // The agent comes first. If it cannot start, the event loop is told to end with code 1, and
    // neither the tester nor the companion is started.
    if (!UIL_AgentInit()) {
        Dbg1(
            "ToolbarController::applicationDidFinishLaunching > [Failed] The platform agent "
            "could not start.\n");
        QCoreApplication::exit(1);
        return 0;
    }
    UIL_TesterInit();
    UIL_CompanionLaunch();
    return 1;
}

int ToolbarController_OpenFile(const unsigned short *path) {
    if (path == nullptr) return 0;
    // Counts no further than the buffer's size, so a path without an end in that range is refused
    // and not read on. 255 units fit together with the terminator; 256 are too many, and the path
    // stored before is kept.
    int nUnits = 0;
    while (nUnits < kOpenVocabUnits && path[nUnits] != 0) ++nUnits;
    if (nUnits >= kOpenVocabUnits) {
        Dbg1("ToolbarController::application:openFile > [Failed] The path is too long.\n");
        return 0;
    }
    // Runs up to and including nUnits, so the terminator is copied too.
    for (int i = 0; i <= nUnits; ++i) s.openVocab[i] = path[i];
    return 1;
}

// Empty until a path has been accepted. The pointer leads into the static buffer, so the next
// accepted path overwrites what it shows.
const unsigned short *ToolbarController_GetOpenVocabPath() { return s.openVocab; }

int ToolbarController_ShouldTerminate() {
    const TBLQuitHooks hooks = {hookIsChanged, hookReadPolicy, hookAsk,
                                hookSave,      hookSaveFailed, nullptr};
    // A refused quit returns before anything has been shut down, so the program can go on as it
    // was. closeEvent relies on this when it looks at the agent.
    if (!TBL_ApplyQuitPolicy(hooks, nullptr)) return 0;
    // A quit from the menu or from outside closes no window: the dictation
    // keys chosen meanwhile are kept here.
    if (s.hooks.saveDictationHotkey != nullptr) s.hooks.saveDictationHotkey();
    UIL_AgentDeinit();
    UIL_CompanionQuit();
    return 1;
}

namespace {
// Nobody is there to answer when the session ends the program: the changes
// are kept rather than lost unasked, and a failed save cannot keep a
// program that is being ended.
int hookAskUnattended(void *) { return kTBLAnswerYes; }
// The failure is only logged; the answer 1 means quit anyway, as Quit does in hookSaveFailed.
int hookSaveFailedUnattended(void *, int rc) {
    Dbg1("ToolbarController > [Failed] The vocabulary could not be saved at the end (%d).\n", rc);
    return 1;
}
}  // namespace

void ToolbarController_TerminateUnattended() {
    // The same policy and save as in an ordinary quit; only the two hooks that would wait for a
    // user are replaced.
    const TBLQuitHooks hooks = {hookIsChanged, hookReadPolicy,           hookAskUnattended,
                                hookSave,      hookSaveFailedUnattended, nullptr};
    // The answer is not looked at, because the program ends whatever it is, and the steps below
    // run in any case.
    TBL_ApplyQuitPolicy(hooks, nullptr);
    if (s.hooks.saveDictationHotkey != nullptr) s.hooks.saveDictationHotkey();
    UIL_AgentDeinit();
    UIL_CompanionQuit();
}

void ToolbarController_RequestTerminate() {
    // The event loop is told to end only after the policy has allowed it and the agent and the
    // companion have been shut down.
    if (ToolbarController_ShouldTerminate()) QCoreApplication::quit();
}
