// PredPlacement (PPL_): where the prediction panels go. Plain arithmetic on
// rectangles, no display: the panels hand in the screens, the caret, the
// panel sizes and the average character size, and get back a top-left.
//
// Coordinates are desktop pixels with the origin at the top left of the
// main screen and y growing downward (the space of the caret bounds and of
// window positions); every screen, the main one or another, lives in that
// one space, so no conversion between screens is needed.
//
// Rules
// - Caret (an untitled panel following the text): on the screen that holds
//   the caret, within its visible frame: below the caret line (top one
//   average character height below the caret's bottom), else above it (the
//   panel's bottom two character heights above the caret's bottom), each
//   with x at the caret, pulled left so the panel ends inside the frame;
//   when the panel is too wide or fits neither below nor above: beside the
//   caret, to the right (one character width away) or to the left, top at
//   the caret's bottom raised so the panel ends inside the frame; last
//   resort: one character height below the caret, at the caret's x (or the
//   frame's left edge when the panel is wider than the frame). Before any
//   caret is known, or for a caret on no screen, the panel stays where it is,
//   pushed inside its screen's visible frame.
// - Anchor (a titled panel the user placed): the anchor, pushed inside the
//   visible frame of the screen that holds it (else the nearest screen).
// - Attached panels (example, sub-list) beside the hilited row: for a
//   horizontal list below the prediction panel, or above it when the room
//   below is not more than twice the attached panel's height, at the row's
//   marker (moved left by its width where it would reach the frame's right
//   edge); for a vertical list right of the panel (left of it where it would
//   reach the right edge), tops of row and attached panel lined up. The
//   attached panel is shown only when its left edge is inside the frame and
//   its bottom is not above the frame's top.
#pragma once

// A rectangle: left, top, width, height.
struct PPLRect {
    int x, y, w, h;
};

// One screen: its whole frame and the part windows may use.
struct PPLScreen {
    PPLRect frame;
    PPLRect visible;
};

// Pushes the top-left (*x, *y) of a w x h rectangle the least distance that
// puts the rectangle inside area; where it is wider or taller than area,
// its left or top edge lies on area's. Every window and panel of the
// program is kept on its screen by this one rule.
void PPL_PushInside(const PPLRect &area, int w, int h, int *x, int *y);

// The index of the first screen whose frame holds (x, y), edges included;
// else, with `nearest`, of the screen nearest to it; else -1 (also without
// screens).
int PPL_ScreenAt(const PPLScreen *screens, int count, int x, int y, int nearest);

// Top-left for an untitled panel at the caret (its left edge x and bottom
// y; caretKnown 0 before any caret report). panel is the panel's current
// top-left with the frame size it is to have. avgW, avgH: average character size. 1 with the
// point in *outX, *outY; 0 without screens or for a negative size.
int PPL_TopLeftForCaret(const PPLScreen *screens, int count, int caretKnown, int caretX,
                        int caretBottom, const PPLRect &panel, int avgW, int avgH, int *outX,
                        int *outY);

// Top-left for a titled panel of size w x h at the anchor (anchorX,
// anchorY). 1, or 0 as above.
int PPL_TopLeftForAnchor(const PPLScreen *screens, int count, int anchorX, int anchorY, int w,
                         int h, int *outX, int *outY);

// Top-left of an attached panel (size aw x ah) beside the hilited row.
// frame: the prediction panel's frame; contentX, contentY: the top-left of
// its list area; visible: the visible frame of its screen; refX: the
// list-local x where a horizontal list's attached panel starts (the
// marker's reference x for the example, the row's x for the sub-list);
// rowY: the row's list-local top. Answers 1 with the point when the panel
// may be shown, 0 when it would lie off the frame (point still written).
int PPL_AttachedTopLeft(const PPLRect &frame, int contentX, int contentY, const PPLRect &visible,
                        int horizontal, int refX, int rowY, int aw, int ah, int *outX, int *outY);
