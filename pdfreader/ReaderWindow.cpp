// ReaderWindow: the document window and its File menu. See ReaderWindow.h.
#include "pdfreader/ReaderWindow.h"

#include "MapCommon/LocStr.h"
#include "pdfreader/PageBridge.h"
#include "pdfreader/ViewController.h"
#include "ui/widgets/WindowPlacement.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <cstring>

namespace {

// The English texts of the menus, for a reader started without its string
// tables (outside an installation): the shipped English table has the
// same texts.
const struct {
    const char *key;
    const char *english;
} kEnglishMenus[] = {
    {"PDFMenuFile", "File"},
    {"PDFMenuOpen", "Open…"},
    {"PDFMenuSave", "Save"},
    {"PDFMenuSaveAs", "Save As…"},
    {"PDFMenuPrint", "Print…"},
    {"PDFMenuQuit", "Quit Tavix PDF"},
    {"PDFMenuView", "View"},
    {"PDFMenuTools", "Tools"},
    {"PDFMenuHelp", "Help"},
    {"IBA_onFitWidth", "Fit Width"},
    {"IBA_onFitPage", "Fit Page"},
    {"IBA_onSinglePage", "Single Page"},
    {"IBA_onSingleCont", "Single Page Continuous"},
    {"IBA_onFacing", "Facing Pages"},
    {"IBA_onFacingCont", "Facing Pages Continuous"},
    {"IBA_onFacingCover", "Facing Pages with Cover"},
    {"IBA_onFacingContCover", "Facing Pages Continuous with Cover"},
    {"IBA_onZoomIn", "Zoom In"},
    {"IBA_onZoomOut", "Zoom Out"},
    {"IBA_onRotateCW", "Rotate Clockwise"},
    {"IBA_onRotateCCW", "Rotate Counterclockwise"},
    {"IBA_onNextPage", "Next Page"},
    {"IBA_onPrevPage", "Previous Page"},
    {"IBA_onFirstPage", "First Page"},
    {"IBA_onLastPage", "Last Page"},
    {"IBA_onLeftPanel", "Side Panel"},
    {"IBA_onPan", "Pan"},
    {"IBA_onEditAnno", "Select Annotations"},
    {"IBA_onTextBox", "Text Box"},
    {"IBA_onStickyNote", "Sticky Note"},
    {"IBA_onCallout", "Callout"},
    {"IBA_onSignature", "Signature"},
    {"IBA_onLine", "Line"},
    {"IBA_onArrow", "Arrow"},
    {"IBA_onOval", "Oval"},
    {"IBA_onRectangle", "Rectangle"},
    {"IBA_onInk", "Ink"},
    {"IBA_onHighLight", "Highlight"},
    {"IBA_onUnderline", "Underline"},
    {"IBA_onSquiggy", "Squiggly Underline"},
    {"IBA_onStrikeout", "Strikeout"},
    {"IBA_onManual", "Tavix PDF Help"},
};

QString text(const char *key) {
    const char *english = nullptr;
    for (const auto &menu : kEnglishMenus)
        if (strcmp(menu.key, key) == 0) english = menu.english;
    return QString::fromUtf8(LocStr_Get("Localizable", key, english));
}

// The size the window asks for when the screen has room for it.
const QSize kPreferredSize(1000, 800);

}  // namespace

QRect ReaderWindow_PlaceIn(const QRect &area, const QMargins &frame, const QSize &wanted) {
    QSize room = area.size().shrunkBy(frame);
    QSize size = wanted.boundedTo(room).expandedTo(QSize(1, 1));
    QRect inner(QPoint(0, 0), size);
    QRect outer = inner.marginsAdded(frame);
    outer.moveCenter(area.center());
    // Where the frame is larger than the area, its top left edge stays on
    // the screen: the title bar and the menus are what the user needs.
    outer.moveLeft(qMax(outer.left(), area.left()));
    outer.moveTop(qMax(outer.top(), area.top()));
    return outer.marginsRemoved(frame);
}

ReaderWindow::ReaderWindow(ViewController *controller) : m_controller(controller) {
    setCentralWidget(controller);
    // Within the screen's free area (without panels), title bar and frame
    // included: before the window is shown its frame is not known, so the
    // style's title bar and frame width stand in for the window manager's.
    QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (shown != nullptr) {
        const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
        const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        const QMargins frame(border, title + border, border, border);
        setGeometry(ReaderWindow_PlaceIn(shown->availableGeometry(), frame, kPreferredSize));
    } else {
        resize(kPreferredSize);
    }
    controller->updateWindowTitle();

    QMenu *file = menuBar()->addMenu(text("PDFMenuFile"));
    auto add = [&](const char *key, QKeySequence keys, auto slot) {
        QAction *action = file->addAction(text(key));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, controller, slot);
        return action;
    };
    add("PDFMenuOpen", QKeySequence::Open, [controller] { controller->openPDFWithUI(); });
    QAction *save = add("PDFMenuSave", QKeySequence::Save, [controller] { controller->savePDF(); });
    QAction *saveAs =
        add("PDFMenuSaveAs", QKeySequence::SaveAs, [controller] { controller->savePDFWithUI(); });
    QAction *print =
        add("PDFMenuPrint", QKeySequence::Print, [controller] { controller->printPDF(); });
    file->addSeparator();
    add("PDFMenuQuit", QKeySequence::Quit, [this] { close(); });
    // Items that need a document follow the document state.
    auto follow = [=] {
        bool doc = controller->hasDocument();
        save->setEnabled(doc);
        saveAs->setEnabled(doc);
        print->setEnabled(doc);
    };
    connect(controller, &ViewController::documentStateChanged, this, follow);
    follow();

    // The page's views and tools; each item is validated when its menu opens.
    static const char *const kViewActions[] = {"IBA_onFitWidth",
                                               "IBA_onFitPage",
                                               "IBA_onSinglePage",
                                               "IBA_onSingleCont",
                                               "IBA_onFacing",
                                               "IBA_onFacingCont",
                                               "IBA_onFacingCover",
                                               "IBA_onFacingContCover",
                                               nullptr,
                                               "IBA_onZoomIn",
                                               "IBA_onZoomOut",
                                               "IBA_onRotateCW",
                                               "IBA_onRotateCCW",
                                               nullptr,
                                               "IBA_onNextPage",
                                               "IBA_onPrevPage",
                                               "IBA_onFirstPage",
                                               "IBA_onLastPage",
                                               nullptr,
                                               "IBA_onLeftPanel"};
    static const char *const kToolActions[] = {
        "IBA_onPan",       "IBA_onEditAnno",  "IBA_onTextBox",  "IBA_onStickyNote",
        "IBA_onCallout",   "IBA_onSignature", "IBA_onLine",     "IBA_onArrow",
        "IBA_onOval",      "IBA_onRectangle", "IBA_onInk",      "IBA_onHighLight",
        "IBA_onUnderline", "IBA_onSquiggy",   "IBA_onStrikeout"};
    static const char *const kHelpActions[] = {"IBA_onManual"};
    auto addMenu = [this, controller](const char *key, const char *const *actions, size_t n) {
        QMenu *menu = menuBar()->addMenu(text(key));
        for (size_t i = 0; i < n; i++) {
            if (actions[i] == nullptr) {
                menu->addSeparator();
                continue;
            }
            const QString name = QString::fromLatin1(actions[i]);
            QAction *item = menu->addAction(text(actions[i]));
            item->setObjectName(name);
            item->setCheckable(PageBridge::findMenuAction(name)->stateQuery != nullptr);
            connect(item, &QAction::triggered, controller,
                    [controller, name] { controller->performMenuAction(name); });
        }
        connect(menu, &QMenu::aboutToShow, this, [menu, controller] {
            for (QAction *item : menu->actions()) {
                if (item->isSeparator()) continue;
                bool checked = item->isChecked();
                item->setEnabled(controller->validateMenuAction(item->objectName(), &checked));
                item->setChecked(checked);
            }
        });
        return menu;
    };
    addMenu("PDFMenuView", kViewActions, sizeof kViewActions / sizeof *kViewActions);
    addMenu("PDFMenuTools", kToolActions, sizeof kToolActions / sizeof *kToolActions);
    addMenu("PDFMenuHelp", kHelpActions, 1);
}

bool ReaderWindow::event(QEvent *event) {
    const bool handled = QMainWindow::event(event);
    const QEvent::Type type = event->type();
    // The first time the frame the window manager drew is known (it is by
    // the first paint after the window manager took the window): the
    // estimate the window was placed by may have been too small, leaving
    // the bottom edge (with the page's last lines) below the screen. Moved
    // once the event is over, never from inside a paint.
    if (!m_frameFitted && isVisible() &&
        (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize ||
         type == QEvent::Paint || type == QEvent::ActivationChange) &&
        frameGeometry() != geometry()) {
        m_frameFitted = true;
        QTimer::singleShot(0, this, [this] { WP_PlaceWindow(this, frameGeometry().topLeft()); });
    }
    return handled;
}

void ReaderWindow::closeEvent(QCloseEvent *event) {
    if (m_controller->windowShouldClose())
        event->accept();
    else
        event->ignore();
}
