// PlatScreens: the screens of the desktop, as Qt knows them: each screen's
// frame, its visible frame (the frame less the panels and docks the desktop
// reserves) and its scale factor; the screen that holds a point, the one
// nearest to it, and the main screen.
//
// Coordinates are the desktop's pixels with the origin at the top left of
// the main screen and y growing downward: the space in which the X server
// places windows and accessibility reports the bounds of text. Qt's own
// coordinates are device-independent: on a screen whose scale factor is f
// they count f desktop pixels as one, measured from the screen's top left.
// PlatScreens_ToQtPoint and PlatScreens_FromQtPoint convert between the two,
// for placing Qt windows at desktop points.
//
// The caller must have made a QGuiApplication (or a QApplication) before
// any call, and calls from its thread only. Without one, or from another
// thread, every call answers as if there were no screens (0, or -1 for an
// index). Indexes follow Qt's order of screens and stay valid until the
// screens change (a screen added or removed); read them afresh after the
// application's events have run.
#pragma once

// A rectangle in desktop pixels.
struct PlatScreenRect {
    int x;  // left edge
    int y;  // top edge
    int w;  // width, >= 0
    int h;  // height, >= 0
};

// What is known of one screen.
struct PlatScreenInfo {
    PlatScreenRect frame;    // the whole screen
    PlatScreenRect visible;  // the part windows may use; equal to frame when nothing is reserved
    double scale;            // desktop pixels per device-independent pixel, > 0
};

// The number of screens; 0 without an application.
int PlatScreens_GetCount();

// The screen at index (0 <= index < PlatScreens_GetCount()) into *info.
// 1, or 0 for an index out of range or a null info.
int PlatScreens_GetInfo(int index, PlatScreenInfo *info);

// The index of the main screen (the one whose top left is the origin of
// the coordinates); -1 when there is none.
int PlatScreens_GetMainIndex();

// The index of the screen whose frame holds the point (x, y): the first
// screen with left <= x < left + width and top <= y < top + height, else
// (for a point on a screen's far edge, one pixel past it) the first with
// left <= x <= left + width and top <= y <= top + height. A point on the
// edge between two screens thus belongs to the one whose pixels it names.
// -1 when no screen holds it.
int PlatScreens_IndexAt(int x, int y);

// The index of the screen that holds the point, else of the screen whose
// frame is nearest to it (the first of equally near ones). -1 only when
// there are no screens.
int PlatScreens_IndexNearest(int x, int y);

// The desktop point (x, y) in Qt's device-independent coordinates into
// *qtX and *qtY, through the screen PlatScreens_IndexNearest names: where a
// Qt window must be moved to appear at that point. 1, or 0 (nothing
// written) without screens or with a null pointer.
int PlatScreens_ToQtPoint(int x, int y, int *qtX, int *qtY);

// The reverse: a point in Qt's coordinates (a window's position) into
// desktop pixels, through the screen whose Qt geometry holds it, else the
// nearest one. 1, or 0 as above.
int PlatScreens_FromQtPoint(int qtX, int qtY, int *x, int *y);
