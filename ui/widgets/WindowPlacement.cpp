/*
 * Keeps the program's windows on screen. WP_PlaceWindow moves the window's frame to the wanted
 * point, looks up that point's screen with WP_VisibleAreaAt and has WP_FitIntoArea shrink and push
 * the frame inside it. Without any screen the area is empty and the window simply goes to the
 * point.
 */
#include "ui/widgets/WindowPlacement.h"

#include "ui/logic/PredPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QRect WP_FitIntoArea(const QRect &frame, const QRect &area) {
    if (area.isEmpty()) return frame;
    QRect fitted = frame;
    fitted.setWidth(std::min(frame.width(), area.width()));
    fitted.setHeight(std::min(frame.height(), area.height()));
    int x = frame.x(), y = frame.y();
    // The size is cut first because the push works with the final size: a frame 800 wide at x 1500
    // in an area 0 to 1920 ends at x 1120.
    PPL_PushInside(PPLRect{area.x(), area.y(), area.width(), area.height()}, fitted.width(),
                   fitted.height(), &x, &y);
    fitted.moveTo(x, y);
    return fitted;
}

QRect WP_VisibleAreaAt(const QPoint &point) {
    QScreen *screen = QGuiApplication::screenAt(point);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void WP_PlaceWindow(QWidget *window, const QPoint &topLeft) {
    if (window == nullptr) return;
    QRect frame = window->frameGeometry();
    frame.moveTo(topLeft);
    const QRect fitted = WP_FitIntoArea(frame, WP_VisibleAreaAt(topLeft));
    // The frame holds the window's decorations; the size set is the
    // window's own, smaller by as much as the frame had to shrink.
    if (fitted.size() != frame.size())
        window->resize(window->width() - (frame.width() - fitted.width()),
                       window->height() - (frame.height() - fitted.height()));
    window->move(fitted.topLeft());
}
