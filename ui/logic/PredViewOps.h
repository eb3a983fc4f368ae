// The seam between the prediction list model (PredWordList) and the panels
// that show it. The model owns all content, sizes, hilites, state machines
// and timers; the panels draw, measure text in the current font, place
// themselves and report what they see. The program installs the Qt panels
// (PredWordView's PWV_GetQtOps) with PWL_SetViewOps before the model starts;
// tests install a table of their own that needs no display.
//
// Coordinates: "virtual-screen" points are desktop pixels with the origin at
// the top left of the main screen and y growing downward; "list-local"
// points have their origin at the top left of the list area (or of the
// sub-list area), y downward. Every entry answers 1 for success, 0 for
// failure (or when the panels do not exist) unless stated.
#pragma once

struct PredViewOps {
    // Builds the three panels with this font; 0 when they cannot be made.
    // Does nothing (and answers 1) when they already exist.
    int (*init)(const unsigned short *face, int size, int bold, int italic);
    // Releases the panels; harmless without them.
    void (*deinit)();
    int (*isInitialized)();
    // Sets the font of all panels (empty or null face: the default family;
    // size <= 0: 14) and measures its average character size.
    int (*setFont)(const unsigned short *face, int size, int bold, int italic);
    // Average character size in whole points: width of the 62 letters and
    // digits / 62 and their line height. Either pointer may be null, not
    // both.
    int (*getAverageCharSize)(int *w, int *h);
    // Width of a UTF-16 text in the plain row font (truncated); h receives
    // the average character height. Either pointer may be null.
    int (*getTextSize)(const unsigned short *text, int *w, int *h);
    // The prediction panel's title bar.
    int (*setTitled)(int on);
    int (*isTitled)();
    // Re-size (when the list size changed), re-place and redraw.
    int (*updateDisplay)();
    int (*subListUpdateDisplay)();
    // The prediction panel's visibility.
    int (*show)();
    int (*hide)();
    int (*isVisible)();
    // The example panel: shows the hilited row's example beside it (answers
    // 1 and shows nothing when there is no room or no hilited row); hides
    // it; selects characters [start, start + nUnits) of the shown example
    // (nUnits 0 clears the selection; fails unless the panel is visible).
    int (*showExpl)();
    int (*hideExpl)();
    int (*isExplVisible)();
    int (*hiliteExplRange)(int start, int nUnits);
    // The sub-list panel: shows the sub-list (already filled) beside the
    // hilited row, or hides it.
    int (*subListShow)();
    int (*subListHide)();
    int (*isSubListVisible)();
    // Places a titled panel's top left at the virtual-screen point, kept
    // inside the visible frame; places an untitled panel at the caret (left
    // edge, bottom). A titled panel answers 0 to the caret.
    int (*moveTo)(int x, int y);
    int (*moveToCaret)(int x, int y);
    // The prediction panel's frame: x, top edge (virtual-screen), width,
    // height; any pointer may be null.
    int (*getRect)(int *x, int *y, int *w, int *h);
    // A virtual-screen point in list-local (sub-list-local) coordinates.
    int (*vscreenToLocal)(int x, int y, int *lx, int *ly);
    int (*subListVScreenToLocal)(int x, int y, int *lx, int *ly);
};
