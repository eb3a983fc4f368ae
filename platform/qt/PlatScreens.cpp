// PlatScreens: the screens from QGuiApplication, converted to desktop
// pixels.
//
// Qt keeps each screen's top left at its desktop position and divides the
// screen's size, and every offset from that top left, by the screen's scale
// factor; the conversions here multiply them back. With a fractional factor
// Qt has rounded the size it reports, so a converted size may differ from
// the desktop's by a pixel.
#include "platform/qt/PlatScreens.h"

#include <QGuiApplication>
#include <QList>
#include <QRect>
#include <QScreen>
#include <QThread>
#include <cmath>

namespace {

// The screens, or none without an application or off its thread: Qt's
// screens may only be touched from the application's thread.
QList<QScreen *> currentScreens() {
    QGuiApplication *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread()) return {};
    return QGuiApplication::screens();
}

// The scale factor of a screen, never below a sane minimum (a platform
// that answers 0 would make every conversion divide by zero).
double scaleOf(const QScreen *screen) {
    double scale = screen->devicePixelRatio();
    return scale >= 0.01 ? scale : 1.0;
}

int roundToInt(double value) { return (int)std::lround(value); }

// A rectangle of Qt's coordinates on a screen whose top left is `origin`,
// in desktop pixels.
PlatScreenRect toDesktop(const QRect &rect, const QPoint &origin, double scale) {
    PlatScreenRect out;
    out.x = origin.x() + roundToInt((rect.x() - origin.x()) * scale);
    out.y = origin.y() + roundToInt((rect.y() - origin.y()) * scale);
    out.w = roundToInt(rect.width() * scale);
    out.h = roundToInt(rect.height() * scale);
    return out;
}

PlatScreenRect frameOf(const QScreen *screen) {
    QRect geometry = screen->geometry();
    return toDesktop(geometry, geometry.topLeft(), scaleOf(screen));
}

// Squared distance from (x, y) to the rectangle with its right and bottom
// edges included; 0 inside.
double distance2(const PlatScreenRect &r, int x, int y) {
    double dx = 0, dy = 0;
    if (x < r.x) dx = (double)r.x - x;
    if (x > r.x + r.w) dx = (double)x - (r.x + r.w);
    if (y < r.y) dy = (double)r.y - y;
    if (y > r.y + r.h) dy = (double)y - (r.y + r.h);
    return dx * dx + dy * dy;
}

// The index of the screen whose rectangle (from rectOf) holds the point,
// else the nearest one when `nearest`; -1 otherwise.
template <typename RectOf>
int findScreen(const QList<QScreen *> &screens, int x, int y, bool nearest, RectOf rectOf) {
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < (int)screens.size(); i++) {
        double d = distance2(rectOf(screens[i]), x, y);
        if (d == 0) return i;
        if (nearest && (best < 0 || d < bestDistance)) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace

int PlatScreens_GetCount() { return (int)currentScreens().size(); }

int PlatScreens_GetInfo(int index, PlatScreenInfo *info) {
    QList<QScreen *> screens = currentScreens();
    if (info == nullptr || index < 0 || index >= (int)screens.size()) return 0;
    const QScreen *screen = screens[index];
    double scale = scaleOf(screen);
    QPoint origin = screen->geometry().topLeft();
    info->frame = toDesktop(screen->geometry(), origin, scale);
    info->visible = toDesktop(screen->availableGeometry(), origin, scale);
    info->scale = scale;
    return 1;
}

int PlatScreens_GetMainIndex() {
    QList<QScreen *> screens = currentScreens();
    if (screens.isEmpty()) return -1;
    return (int)screens.indexOf(QGuiApplication::primaryScreen());
}

// The frame without its far edges: the pixels the screen owns.
static PlatScreenRect pixelsOf(const QScreen *screen) {
    PlatScreenRect frame = frameOf(screen);
    return PlatScreenRect{frame.x, frame.y, frame.w - 1, frame.h - 1};
}

int PlatScreens_IndexAt(int x, int y) {
    QList<QScreen *> screens = currentScreens();
    int index = findScreen(screens, x, y, false, pixelsOf);
    return index >= 0 ? index : findScreen(screens, x, y, false, frameOf);
}

int PlatScreens_IndexNearest(int x, int y) {
    int index = PlatScreens_IndexAt(x, y);
    return index >= 0 ? index : findScreen(currentScreens(), x, y, true, frameOf);
}

int PlatScreens_ToQtPoint(int x, int y, int *qtX, int *qtY) {
    QList<QScreen *> screens = currentScreens();
    if (qtX == nullptr || qtY == nullptr) return 0;
    int index = PlatScreens_IndexNearest(x, y);
    if (index < 0) return 0;
    double scale = scaleOf(screens[index]);
    QPoint origin = screens[index]->geometry().topLeft();
    // Toward the top left, so that a window never lands right of or below
    // the point asked for.
    *qtX = origin.x() + (int)std::floor((x - origin.x()) / scale);
    *qtY = origin.y() + (int)std::floor((y - origin.y()) / scale);
    return 1;
}

int PlatScreens_FromQtPoint(int qtX, int qtY, int *x, int *y) {
    QList<QScreen *> screens = currentScreens();
    if (x == nullptr || y == nullptr) return 0;
    // In Qt's coordinates a screen ends before its right and bottom edges:
    // there the next screen begins.
    int index = findScreen(screens, qtX, qtY, false, [](const QScreen *screen) {
        QRect g = screen->geometry();
        return PlatScreenRect{g.x(), g.y(), g.width() - 1, g.height() - 1};
    });
    if (index < 0) {
        index = findScreen(screens, qtX, qtY, true, [](const QScreen *screen) {
            QRect g = screen->geometry();
            return PlatScreenRect{g.x(), g.y(), g.width(), g.height()};
        });
    }
    if (index < 0) return 0;
    double scale = scaleOf(screens[index]);
    QPoint origin = screens[index]->geometry().topLeft();
    *x = origin.x() + roundToInt((qtX - origin.x()) * scale);
    *y = origin.y() + roundToInt((qtY - origin.y()) * scale);
    return 1;
}
