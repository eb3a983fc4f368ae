// The prediction panels on Qt Widgets. See PredWordView.h.
#include "ui/widgets/PredWordView.h"

#include <string.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QWidget>
#include <vector>

#include "MapCommon/Dbg.h"
#include "platform/qt/PlatScreens.h"
#include "ui/logic/PredPlacement.h"
#include "ui/logic/PredWordList.h"
#include "ui/widgets/InstalledFont.h"

namespace {

class PredPanel;
class ExplPanel;
class SubListPanel;

}  // namespace

// Used by setFont when the caller's face is null or empty.
static const char kDefaultFace[] = "Helvetica";
static const int kDefaultSize = 14;

// State shared by the panel classes and the functions below. init makes the three panels together
// and deinit deletes them together, so a non-null pred stands for "initialized" in most checks.
// Two placement modes use different fields: with a title bar the panel sits by anchorX/anchorY,
// without one it follows caretX/caretY. Both points are desktop pixels, while programPos is in Qt
// coordinates.
static struct {
    PredPanel *pred = nullptr;            // the prediction panel; null until init
    ExplPanel *expl = nullptr;            // the example panel
    SubListPanel *subList = nullptr;      // the sub-list panel
    QFont font;                           // plain row font
    QFont boldFont;                       // the row's word inside an example
    QString face;                         // face as last set (after the fallback)
    int size = 0;                         // size as last given
    int avgW = 0, avgH = 0;               // average character size
    int vCompensation = 0;                // leading above the glyphs, halved
    int titled = 1;                       // the prediction panel has a title bar
    int caretKnown = 0;                   // a caret report arrived since the last anchor move
    int caretX = -1, caretY = -1;         // last caret point (left edge, bottom)
    int anchorX = -1, anchorY = -1;       // top-left of the titled panel
    int movedByProgram = 0;               // set around our own moves
    QPoint programPos{-100000, -100000};  // where we last put the prediction panel (Qt)
} s;

// ---- helpers ---------------------------------------------------------------

static QString fromUnits(const unsigned short *text) {
    // The text must end with a zero unit; null gives an empty string, so callers need not test for
    // it.
    return text ? QString::fromUtf16(reinterpret_cast<const char16_t *>(text)) : QString();
}

// A screen whose information can't be read is left out, so an index into this list may differ from
// the platform's own. Use an index from a PPL_ call with the same list that was passed to it.
static std::vector<PPLScreen> screens() {
    std::vector<PPLScreen> out;
    int count = PlatScreens_GetCount();
    for (int i = 0; i < count; i++) {
        PlatScreenInfo info{};
        if (!PlatScreens_GetInfo(i, &info)) continue;
        out.push_back({{info.frame.x, info.frame.y, info.frame.w, info.frame.h},
                       {info.visible.x, info.visible.y, info.visible.w, info.visible.h}});
    }
    return out;
}

// A Qt position in desktop pixels (and back); unchanged without screens.
static QPoint toDesktop(QPoint qt) {
    int x = qt.x(), y = qt.y();
    PlatScreens_FromQtPoint(qt.x(), qt.y(), &x, &y);
    return QPoint(x, y);
}

static QPoint toQt(int x, int y) {
    int qx = x, qy = y;
    PlatScreens_ToQtPoint(x, y, &qx, &qy);
    return QPoint(qx, qy);
}

static QColor background(const QWidget *w) { return w->palette().color(QPalette::Base); }

// Without a title bar the window is frameless, so its frame and its content have the same size and
// position.
static Qt::WindowFlags panelFlags(int titled) {
    Qt::WindowFlags flags = Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    if (!titled) flags |= Qt::FramelessWindowHint;
    return flags;
}

static void setUpPanel(QWidget *w, int titled) {
    w->setWindowFlags(panelFlags(titled));
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setFocusPolicy(Qt::NoFocus);
}

// Moves a window's frame to a desktop point, telling our move handler that
// the program did it.
static void moveWindow(QWidget *w, int x, int y, bool isPred) {
    // Qt may deliver the move event inside move(), so the count has to be raised before it.
    // programPos is set first as well, because moveEvent compares against it when the event comes
    // after the count has dropped again.
    s.movedByProgram++;
    const QPoint qt = toQt(x, y);
    if (isPred) s.programPos = qt;
    w->move(qt);
    s.movedByProgram--;
}

namespace {

// The prediction panel: the rows of the list.
class PredPanel : public QWidget {
public:
    // Starts with a title bar, which must agree with the titled value init sets.
    PredPanel() { setUpPanel(this, 1); }

protected:
    void paintEvent(QPaintEvent *) override;
    // Turns a drag by the user into a new anchor. Moves made inside a movedByProgram bracket,
    // moves of the untitled panel, which has no user anchor, and moves while hidden are ignored.
    void moveEvent(QMoveEvent *event) override {
        QWidget::moveEvent(event);
        if (s.movedByProgram || !s.titled || !isVisible()) return;
        // The window system may confirm our own move later, outside the
        // bracket: a move to where we put the panel is not the user's.
        if (frameGeometry().topLeft() == s.programPos) return;
        // The anchor is the frame's corner, title bar included, in desktop pixels: the same form
        // moveTo stores and bestTopLeft reads. It is stored before the model is told, so any
        // placement that follows from the call uses the new point.
        QPoint p = toDesktop(frameGeometry().topLeft());
        s.anchorX = p.x();
        s.anchorY = p.y();
        PWL_WindowDidMovedByUser();
    }
};

// The example panel: the hilited row's example, its word in bold, the
// word being spoken selected.
class ExplPanel : public QWidget {
public:
    // With no document margin, doc.size() is the bare text, and showExpl can add exactly the
    // border and side margins that paintEvent leaves.
    ExplPanel() {
        setUpPanel(this, 0);
        doc.setDocumentMargin(0);
        doc.setUndoRedoEnabled(false);
    }
    QTextDocument doc;
    int selStart = 0, selUnits = 0;  // the selected range, 0 units: none

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), background(this));
        p.save();
        // One pixel for the border plus one average character on the left; showExpl widens the
        // panel by twice this to match.
        p.translate(1 + s.avgW, 1);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette = palette();
        // The selection exists only in the paint context. The document is not changed, so the bold
        // formatting survives and clearing selUnits is enough to remove the highlight.
        if (selUnits > 0) {
            QAbstractTextDocumentLayout::Selection sel;
            sel.cursor = QTextCursor(&doc);
            sel.cursor.setPosition(selStart);
            sel.cursor.setPosition(selStart + selUnits, QTextCursor::KeepAnchor);
            sel.format.setBackground(palette().color(QPalette::Highlight));
            sel.format.setForeground(palette().color(QPalette::HighlightedText));
            ctx.selections.append(sel);
        }
        doc.documentLayout()->draw(&p, ctx);
        // Undoes the shift, so that the border is drawn in the panel's own coordinates.
        p.restore();
        p.setPen(QPen(palette().color(QPalette::WindowText), 0.5));
        p.drawRect(QRectF(0.25, 0.25, width() - 0.5, height() - 0.5));
    }
};

// The sub-list panel: the hilited row's alternatives.
class SubListPanel : public QWidget {
public:
    SubListPanel() { setUpPanel(this, 0); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setFont(s.font);
        QFontMetrics fm(s.font);
        p.fillRect(rect(), background(this));
        int hilite = PWL_SubListGetHiliteIndex();
        // Drawing stops at the first entry that is empty or has no dimensions; entries after such
        // a gap are not painted.
        for (int i = 0; i < PWL_SubListGetFilledCount(); i++) {
            int x, y, w, h;
            const unsigned short *word = PWL_SubListGetWordAt(i);
            if (!word || !word[0] || !PWL_SubListGetWordDimensionsAt(i, &x, &y, &w, &h)) break;
            // The model's coordinates start inside the one-pixel border, hence the shift by 1.
            // subListUpdateDisplay adds 2 to the size and subListVScreenToLocal subtracts 1 for
            // the same reason, so the three must change together.
            QRect r(x + 1, y + 1, w, h);
            p.fillRect(r, i == hilite ? palette().color(QPalette::Highlight) : background(this));
            p.setPen(palette().color(i == hilite ? QPalette::HighlightedText : QPalette::Text));
            // drawText takes the baseline, so the ascent is added to the top padding. The padding
            // is a tenth of the character height, rounded down: avgH 20 gives 2, avgH 17 gives 1.
            p.drawText(x + 1 + s.avgW, y + 1 + s.avgH * 10 / 100 + s.vCompensation + fm.ascent(),
                       fromUnits(word));
        }
        p.setPen(QPen(palette().color(QPalette::WindowText), 0.5));
        p.drawRect(QRectF(0.25, 0.25, width() - 0.5, height() - 0.5));
        PWL_SubListFinishDrawing();
    }
};

// Paints the rows at the model's coordinates without an offset, unlike the sub-list, and
// vscreenToLocal therefore subtracts none either. Each row is its background, an optional number,
// the word and an optional marker.
void PredPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setFont(s.font);
    QFontMetrics fm(s.font);
    p.fillRect(rect(), background(this));
    const int hilite = PWL_GetHiliteIndex();
    const int numbered = PWL_IsListedWithNum();
    for (int i = 0; i < PWL_GetCount(); i++) {
        int x, y, w, h, numberW;
        const unsigned short *word = PWL_GetWordAt(i);
        // The first empty row, or one without dimensions, ends the list.
        if (!word || !word[0] || !PWL_GetWordDimensionsAt(i, &x, &y, &w, &h, &numberW)) break;
        const bool hilited = i == hilite;
        p.fillRect(QRect(x, y, w, h),
                   hilited ? palette().color(QPalette::Highlight) : background(this));
        const QColor text = palette().color(hilited ? QPalette::HighlightedText : QPalette::Text);
        const int tx = x + s.avgW;
        const int ty = y + s.avgH * 10 / 100 + s.vCompensation + fm.ascent();
        p.setPen(text);
        // Rows are counted from 0 but numbered from 1. The word then starts numberW further right,
        // a width that comes from the model together with the row's rectangle.
        if (numbered) p.drawText(tx, ty, QString::number(i + 1) + QLatin1Char(' '));
        // The word keeps its class colour, also on the hilite.
        int flags = 0;
        unsigned char r = 0, g = 0, b = 0, a = 255;
        PWL_GetFlagsAt(&flags, i);
        // When the model has no colour for the flags, the row's ordinary or highlighted text
        // colour is used.
        p.setPen(PWL_GetColorForFlags(flags, &r, &g, &b, &a) ? QColor(r, g, b, a) : text);
        p.drawText(tx + numberW, ty, fromUnits(word));
        // The marker of an attached text.
        const unsigned short *att = PWL_GetAttTxtAt(i);
        // A text starting with '#' gets an outlined rhomb, any other non-empty text a filled
        // arrow, and an empty or null one no marker.
        if (att && att[0] == '#') {
            PWLPoint v[4];
            int cx, cy;
            if (PWL_GetRhombVerticesAt(i, v, &cx, &cy)) {
                QPolygon poly;
                for (const PWLPoint &pt : v) poly << QPoint(pt.x, pt.y);
                // The difference is the rhomb's width between two opposite corners: at 10 pixels
                // the line is 2 wide, at 9 it is 1.
                p.setPen(QPen(Qt::gray, v[1].x - v[3].x > 9 ? 2 : 1));
                p.setBrush(Qt::NoBrush);
                p.drawPolygon(poly);
            }
        } else if (att && att[0]) {
            PWLPoint v[3];
            int rx, ry;
            if (PWL_GetArrowVerticesAt(i, v, &rx, &ry)) {
                QPolygon poly;
                for (const PWLPoint &pt : v) poly << QPoint(pt.x, pt.y);
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::gray);
                p.drawPolygon(poly);
                // Needed for the frame after the loop: drawRect fills with the current brush, so a
                // grey one left over from the last arrow would cover the whole panel.
                p.setBrush(Qt::NoBrush);
            }
        }
    }
    p.setPen(QPen(palette().color(QPalette::WindowText), 0.25));
    p.drawRect(QRectF(0.25, 0.25, width() - 0.5, height() - 0.5));
    // Reported to the model after the rows and frame are painted, at the end of each paint.
    PWL_FinishDrawing();
}

}  // namespace

// ---- font ------------------------------------------------------------------

static int setFont(const unsigned short *face, int size, int bold, int italic) {
    // The panels must exist, because the font is handed to each of them; init therefore creates
    // them before it calls this.
    if (!s.pred) {
        Dbg1("[Failed] PWV_SetFont: can not set font and size!\n");
        return 0;
    }
    QString family = fromUnits(face);
    if (family.isEmpty()) family = kDefaultFace;
    // A family this machine lacks is drawn by the installed one fontconfig
    // puts in its place, and that is the family kept and traced.
    family = InstalledFont_Family(family);
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    // The fallback size applies to the font alone; s.size and the trace below keep the number as
    // given, even 0.
    font.setPixelSize(size > 0 ? size : kDefaultSize);
    font.setBold(bold != 0);
    font.setItalic(italic != 0);
    s.font = font;
    s.boldFont = font;
    s.boldFont.setBold(true);
    s.face = family;
    s.size = size;
    QFontMetrics fm(font);
    static const char kSample[] = "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The sample has 62 characters (10 digits, 26 capitals, 26 small letters), so this is their
    // mean width, rounded down: an advance of 500 gives 8.
    s.avgW = fm.horizontalAdvance(QString::fromLatin1(kSample)) / 62;
    s.avgH = fm.height();
    // Line spacing less ascent and descent is the leading; half of it goes above the glyphs. With
    // a spacing of 20, ascent 14 and descent 4 this is 1.
    s.vCompensation = (fm.lineSpacing() - (fm.ascent() + fm.descent())) / 2;
    s.pred->setFont(font);
    // The example is laid out by its document, not by the widget, so the font goes to the
    // document.
    s.expl->doc.setDefaultFont(font);
    s.subList->setFont(font);
    Dbg1("PWV_SetFont: Name = \"%s\", size = %5.1f.\n", family.toUtf8().constData(), (double)size);
    return 1;
}

// ---- lifecycle -------------------------------------------------------------

static void deinit() {
    // Also used by init to back out after a failure. Clearing the pointers makes the other
    // functions answer 0 again and lets init build new panels.
    delete s.pred;
    delete s.expl;
    delete s.subList;
    s.pred = nullptr;
    s.expl = nullptr;
    s.subList = nullptr;
    s.face.clear();
    s.size = 0;
    s.titled = 1;
    s.caretKnown = 0;
    s.anchorX = s.anchorY = -1;
}

static int init(const unsigned short *face, int size, int bold, int italic) {
    // A repeated call succeeds without touching the panels, and its font arguments are ignored;
    // setFont changes the font later.
    if (s.pred) return 1;
    QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // The cast also fails for an application object that is not a QApplication. Widgets may only
    // be made on the application's thread, so any other thread is refused.
    if (!app || QThread::currentThread() != app->thread()) {
        Dbg1("[Failed] PWV_Init: can not initialize prediction word list view!\n");
        return 0;
    }
    s.pred = new PredPanel();
    s.expl = new ExplPanel();
    s.subList = new SubListPanel();
    s.titled = 1;
    // Placeholder geometry; the real size comes from the model in updateDisplay, which also
    // chooses the position.
    s.pred->setGeometry(100, 300, 10, 10);
    s.expl->setGeometry(10, 10, 10, 10);
    s.subList->setGeometry(100, 300, 10, 10);
    if (!setFont(face, size, bold, italic)) {
        deinit();
        Dbg1("[Failed] PWV_Init: can not initialize prediction word list view!\n");
        return 0;
    }
    Dbg1("PWV_Init: prediction word list view initialized.\n");
    return 1;
}

static int isInitialized() { return s.pred != nullptr; }

static int getAverageCharSize(int *w, int *h) {
    // Either output may be null, but asking for neither counts as a failure.
    if (!s.pred || (!w && !h)) return 0;
    if (w) *w = s.avgW;
    if (h) *h = s.avgH;
    return 1;
}

static int getTextSize(const unsigned short *text, int *w, int *h) {
    if (!s.pred) return 0;
    // The width is measured for the plain font. The height is that of one line whatever the text
    // holds.
    if (w) *w = QFontMetrics(s.font).horizontalAdvance(fromUnits(text));
    if (h) *h = s.avgH;
    return 1;
}

// ---- placement -------------------------------------------------------------

static PPLRect frameOf(QWidget *w) {
    // Only the position is converted to desktop pixels; width and height are Qt's own values.
    QRect f = w->frameGeometry();
    QPoint p = toDesktop(f.topLeft());
    return {p.x(), p.y(), f.width(), f.height()};
}

// The frame size for a content size (the title bar and borders added).
static QSize frameSizeFor(QWidget *w, int cw, int ch) {
    // The difference between frame and content is what the window system adds. With a frame of 210
    // x 130 around a content of 200 x 100, a new content size grows by 10 and 30; a frameless
    // panel adds nothing.
    QSize extra = w->frameGeometry().size() - w->geometry().size();
    return QSize(cw + extra.width(), ch + extra.height());
}

static int bestTopLeft(QSize frameSize, int *x, int *y) {
    std::vector<PPLScreen> list = screens();
    // The titled panel is placed from its anchor. The untitled one is placed from the caret, with
    // its present position and the new size also passed, and caretKnown telling whether the caret
    // point means anything.
    if (s.titled)
        return PPL_TopLeftForAnchor(list.data(), (int)list.size(), s.anchorX, s.anchorY,
                                    frameSize.width(), frameSize.height(), x, y);
    PPLRect panel = frameOf(s.pred);
    panel.w = frameSize.width();
    panel.h = frameSize.height();
    return PPL_TopLeftForCaret(list.data(), (int)list.size(), s.caretKnown, s.caretX, s.caretY,
                               panel, s.avgW, s.avgH, x, y);
}

static int updateDisplay() {
    if (!s.pred) return 0;
    int unchanged = 1;
    // The panel is resized and moved when the model reports a changed layout; otherwise it is just
    // repainted where it is. unchanged starts at 1, so a call that does not write it causes no
    // move.
    if (PWL_ShouldDraw(&unchanged) && !unchanged) {
        int w = 0, h = 0, x = 0, y = 0;
        PWL_GetDimension(&w, &h);
        // Placement needs the frame size, while resize below takes the content size. If no
        // position is found, the function leaves before resizing, so old size and old place still
        // belong together.
        if (!bestTopLeft(frameSizeFor(s.pred, w, h), &x, &y)) return 0;
        s.pred->resize(w, h);
        moveWindow(s.pred, x, y, true);
    }
    s.pred->update();
    return 1;
}

static int subListUpdateDisplay() {
    if (!s.subList) return 0;
    int unchanged = 1;
    if (PWL_SubListShouldDraw(&unchanged) && !unchanged) {
        int w = 0, h = 0;
        if (!PWL_SubListGetDimension(&w, &h)) return 0;
        // One pixel of border on each side: entries of 80 x 60 need a panel of 82 x 62.
        s.subList->resize(w + 2, h + 2);
    }
    s.subList->update();
    return 1;
}

static int moveTo(int x, int y) {
    if (!s.pred) return 0;
    // The requested point is kept, not the one placement returns. Later layouts then start from
    // the request again, even if the panel had to be put elsewhere this time.
    s.anchorX = x;
    s.anchorY = y;
    int tx, ty;
    std::vector<PPLScreen> list = screens();
    QSize size = s.pred->frameGeometry().size();
    if (!PPL_TopLeftForAnchor(list.data(), (int)list.size(), x, y, size.width(), size.height(), &tx,
                              &ty))
        return 0;
    // The attached panels were placed against the old position, so they are hidden before the
    // move, and only once a new position is known.
    PWL_HideAttTxt();
    moveWindow(s.pred, tx, ty, true);
    // An explicit move overrides the last caret report; until moveToCaret is called again,
    // untitled placement runs without a caret.
    s.caretKnown = 0;
    s.caretX = s.caretY = -1;
    return 1;
}

static int moveToCaret(int x, int y) {
    // With a title bar the panel stays where the user put it: the report is refused and not
    // recorded.
    if (!s.pred || s.titled) return 0;
    s.caretKnown = 1;
    s.caretX = x;
    s.caretY = y;
    int tx, ty;
    // The point was stored above, so even when no position is found here, the next layout change
    // can use it.
    if (!bestTopLeft(s.pred->frameGeometry().size(), &tx, &ty)) return 0;
    PWL_HideAttTxt();
    moveWindow(s.pred, tx, ty, true);
    return 1;
}

// Reports the outer frame, title bar included, in desktop coordinates; any output may be null.
static int getRect(int *x, int *y, int *w, int *h) {
    if (!s.pred) return 0;
    PPLRect f = frameOf(s.pred);
    if (x) *x = f.x;
    if (y) *y = f.y;
    if (w) *w = f.w;
    if (h) *h = f.h;
    return 1;
}

static int vscreenToLocal(int x, int y, int *lx, int *ly) {
    if (!s.pred || !lx || !ly) return 0;
    // Measured from the content's corner, below any title bar, not from the frame that getRect
    // reports. With the content at (100, 330), the point (110, 350) becomes (10, 20).
    QPoint origin = toDesktop(s.pred->geometry().topLeft());
    *lx = x - origin.x();
    *ly = y - origin.y();
    return 1;
}

static int subListVScreenToLocal(int x, int y, int *lx, int *ly) {
    if (!s.subList || !lx || !ly) return 0;
    // The entries start inside the one-point border.
    QPoint origin = toDesktop(s.subList->geometry().topLeft());
    *lx = x - origin.x() - 1;
    *ly = y - origin.y() - 1;
    return 1;
}

static int setTitled(int on) {
    if (!s.pred) return 0;
    // Reduced to 0 or 1 so that the comparison works: 5 on a titled panel changes nothing.
    on = on ? 1 : 0;
    if (on == s.titled) return 1;
    // Visibility and position are read first, because the panel is hidden and its window replaced
    // below.
    const bool wasVisible = s.pred->isVisible();
    const QPoint topLeft = s.pred->frameGeometry().topLeft();
    s.movedByProgram++;
    s.pred->hide();
    // Changing the flags makes a new native window; put its frame where
    // the old one was.
    s.pred->setWindowFlags(panelFlags(on));
    s.titled = on;
    // Set before the move, so that a confirmation arriving after the bracket has closed is
    // recognised as ours.
    s.programPos = topLeft;
    s.pred->move(topLeft);
    s.movedByProgram--;
    if (wasVisible) {
        // Showing the new window can bring move events of its own, which must not become a new
        // anchor.
        s.movedByProgram++;
        s.pred->show();
        s.movedByProgram--;
        // Marking each row as due for drawing makes the model report a change, so updateDisplay
        // does the full placement: the frame size and the placement rule have both changed with
        // the title bar.
        for (int i = 0; i < PWL_GetCount(); i++) PWL_SetShouldDrawAt(i, 1);
        updateDisplay();
    }
    return 1;
}

static int isTitled() { return s.pred && s.titled; }

static int show() {
    if (!s.pred) return 0;
    // Qt holds back move events of a hidden widget until it is shown, so the bracket has to cover
    // this call.
    s.movedByProgram++;
    s.pred->show();
    s.movedByProgram--;
    return 1;
}

static int hide() {
    if (!s.pred) return 0;
    s.pred->hide();
    return 1;
}

static int isVisible() { return s.pred && s.pred->isVisible(); }

// Where an attached panel of size aw x ah goes for the hilited row.
static int placeAttached(int refX, int aw, int ah, int *x, int *y) {
    // Shared by the example and sub-list panels. refX is the horizontal point in the prediction
    // panel's content that the caller wants to attach to; the vertical one is the top of the
    // hilited row. On 0 the caller leaves its panel where it was.
    int row = PWL_GetHiliteIndex();
    int rx, ry, rw, rh;
    if (!PWL_GetWordDimensionsAt(row, &rx, &ry, &rw, &rh, nullptr)) return 0;
    (void)rw;
    (void)rh;
    std::vector<PPLScreen> list = screens();
    PPLRect frame = frameOf(s.pred);
    QPoint content = toDesktop(s.pred->geometry().topLeft());
    // The screen is looked up from the corner of the prediction panel's frame, and the attached
    // panel is placed within that screen's visible area.
    int index = PPL_ScreenAt(list.data(), (int)list.size(), frame.x, frame.y, 1);
    if (index < 0) return 0;
    return PPL_AttachedTopLeft(frame, content.x(), content.y(), list[index].visible,
                               PWL_IsHorizontal(), refX, ry, aw, ah, x, y);
}

static int showExpl() {
    if (!s.pred || !s.expl) return 0;
    int row = PWL_GetHiliteIndex();
    // Without a hilited row there is nothing to show; this counts as success and changes neither
    // text nor visibility.
    if (row < 0) return 1;
    QString text = fromUnits(PWL_GetAttTxtAt(row));
    text.replace(QChar(13), QChar(10));  // one unit for one: ranges stay
    s.expl->doc.clear();
    s.expl->doc.setPlainText(text);
    // The old selection was a range in the previous text and would mark the wrong units in the new
    // one.
    s.expl->selUnits = 0;
    // Every whole-word occurrence of the row's word in bold.
    const unsigned short *att = PWL_GetAttTxtAt(row);
    const unsigned short *word = PWL_GetWordAt(row);
    int starts[kPWLMaxAttTxtUnits];
    // The offsets are found in the model's text but used in the document. This works because the
    // line break replacement above keeps the length. The loop is bounded by the array size as well
    // as by the count.
    const int found = PWL_FindWordInExample(att, word, starts, kPWLMaxAttTxtUnits);
    const int nWord = (int)fromUnits(word).size();
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (int i = 0; i < found && i < kPWLMaxAttTxtUnits; i++) {
        QTextCursor c(&s.expl->doc);
        c.setPosition(starts[i]);
        // The end is exclusive: in "the cat" the word "cat" starts at 4 and has 3 units, so 4 to 7
        // becomes bold. Merging changes the weight and leaves the rest of the format alone.
        c.setPosition(starts[i] + nWord, QTextCursor::KeepAnchor);
        c.mergeCharFormat(bold);
    }
    QSizeF used = s.expl->doc.size();
    // The text plus one average character on each side and the border: a text of 120 x 30 with
    // avgW 8 gives 138 x 32. paintEvent draws with the same offsets.
    const int aw = (int)used.width() + 2 * s.avgW + 2, ah = (int)used.height() + 2;
    s.expl->resize(aw, ah);
    int refX = 0, refY = 0, x, y;
    PWLPoint v[3];
    // Called for the arrow's reference x, to which the panel is attached; the corners and refY are
    // not used. refX stays 0 if the call does not set it.
    PWL_GetArrowVerticesAt(row, v, &refX, &refY);
    if (placeAttached(refX, aw, ah, &x, &y)) {
        // Moved before it is shown, so the panel does not appear at its old place first. Without a
        // position its visibility stays as it is, but the text is still renewed.
        moveWindow(s.expl, x, y, false);
        if (!s.expl->isVisible()) s.expl->show();
    }
    s.expl->update();
    return 1;
}

static int hideExpl() {
    if (!s.expl) return 0;
    // Dropped here too, so a later showing does not start with a stale highlight.
    s.expl->selUnits = 0;
    s.expl->hide();
    return 1;
}

static int isExplVisible() { return s.expl && s.expl->isVisible(); }

static int hiliteExplRange(int start, int nUnits) {
    // A hidden panel takes no range. Start and length are UTF-16 units of the example text, and a
    // length of 0 removes the highlight.
    if (!s.expl || !s.expl->isVisible() || start < 0 || nUnits < 0) return 0;
    s.expl->selStart = start;
    s.expl->selUnits = nUnits;
    s.expl->update();
    return 1;
}

static int subListShow() {
    if (!s.pred || !s.subList) return 0;
    int row = PWL_GetHiliteIndex();
    if (row < 0) return 1;
    // The panel must have its new size before placement, which reads that size from the frame just
    // below.
    if (!subListUpdateDisplay()) return 0;
    int rx = 0, x, y;
    // The sub-list attaches to the left edge of the row, where the example uses the arrow's point;
    // the other dimensions are not needed.
    PWL_GetWordDimensionsAt(row, &rx, nullptr, nullptr, nullptr, nullptr);
    QSize size = s.subList->frameGeometry().size();
    if (placeAttached(rx, size.width(), size.height(), &x, &y)) {
        moveWindow(s.subList, x, y, false);
        if (!s.subList->isVisible()) s.subList->show();
    }
    return 1;
}

static int subListHide() {
    if (!s.subList) return 0;
    s.subList->hide();
    return 1;
}

static int isSubListVisible() { return s.subList && s.subList->isVisible(); }

// ---- exported ----------------------------------------------------------------

PredViewOps PWV_GetQtOps() {
    // The functions above are static, so the model reaches them through this table. Value
    // initialisation leaves an entry that is not assigned below null.
    PredViewOps ops{};
    ops.init = init;
    ops.deinit = deinit;
    ops.isInitialized = isInitialized;
    ops.setFont = setFont;
    ops.getAverageCharSize = getAverageCharSize;
    ops.getTextSize = getTextSize;
    ops.setTitled = setTitled;
    ops.isTitled = isTitled;
    ops.updateDisplay = updateDisplay;
    ops.subListUpdateDisplay = subListUpdateDisplay;
    ops.show = show;
    ops.hide = hide;
    ops.isVisible = isVisible;
    ops.showExpl = showExpl;
    ops.hideExpl = hideExpl;
    ops.isExplVisible = isExplVisible;
    ops.hiliteExplRange = hiliteExplRange;
    ops.subListShow = subListShow;
    ops.subListHide = subListHide;
    ops.isSubListVisible = isSubListVisible;
    ops.moveTo = moveTo;
    ops.moveToCaret = moveToCaret;
    ops.getRect = getRect;
    ops.vscreenToLocal = vscreenToLocal;
    ops.subListVScreenToLocal = subListVScreenToLocal;
    return ops;
}

// The panel still belongs to this file: the pointer is no longer valid after deinit, and a later
// init makes a new one.
QWidget *PWV_GetPredPanel() { return s.pred; }
QWidget *PWV_GetExplPanel() { return s.expl; }
QWidget *PWV_GetSubListPanel() { return s.subList; }

// Copies whole or not at all. The comparison leaves room for the closing zero, which the copy of
// size + 1 bytes includes: "Arial" has 5 bytes and needs a capacity of 6.
static int copyOut(const QString &text, char *buffer, int capacity) {
    QByteArray bytes = text.toUtf8();
    if (!s.pred || !buffer || capacity <= 0 || bytes.size() >= capacity) return 0;
    memcpy(buffer, bytes.constData(), bytes.size() + 1);
    return 1;
}

int PWV_GetResolvedFamily(char *buffer, int capacity) {
    // QFontInfo reports the font actually used for drawing, which can differ from the family name
    // setFont stored in s.face.
    return copyOut(QFontInfo(s.font).family(), buffer, capacity);
}

int PWV_GetFontFace(char *buffer, int capacity) { return copyOut(s.face, buffer, capacity); }
