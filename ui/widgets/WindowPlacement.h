// Where the program's own panels and windows go: wholly inside the visible
// area of a screen (the screen less its panels and docks), whatever point
// they were asked for. A panel opened beside the toolbar near the bottom
// or the right of the screen is moved up or left until it fits.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// frame moved the least distance that puts it inside area; a frame wider or
// taller than area is cut to it, its top left at area's. An empty area
// leaves frame as it is.
QRect WP_FitIntoArea(const QRect &frame, const QRect &area);

// The visible area of the screen that holds point (Qt's coordinates), else
// of the primary screen; empty without screens.
QRect WP_VisibleAreaAt(const QPoint &point);

// Moves window so that its frame's top left is at topLeft (Qt's
// coordinates), then keeps the frame inside the visible area of that
// point's screen, making the window smaller if it cannot fit.
void WP_PlaceWindow(QWidget *window, const QPoint &topLeft);
