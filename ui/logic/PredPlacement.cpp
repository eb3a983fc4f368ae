// Placement arithmetic of the prediction panels. See PredPlacement.h.
#include "ui/logic/PredPlacement.h"

// Chooses a screen for a point, then fits a panel's top-left to that screen's visible frame by
// integer comparisons. Screens are chosen by their whole frame, while fitting uses the visible
// part. The caret placement falls back on the anchor placement, and that on PPL_ScreenAt and
// PPL_PushInside. No state is kept between calls.
static int minInt(int a, int b) { return a < b ? a : b; }
static int maxInt(int a, int b) { return a > b ? a : b; }

static int holds(const PPLRect &r, int x, int y) {
    // Both edges count, so neighbouring screens share a border: x = 1920 lies in a frame from 0 of
    // width 1920 and in one that starts at 1920. PPL_ScreenAt then takes the lower index.
    return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

// Squared distance from a point to a rectangle (0 inside).
static long long distance2(const PPLRect &r, int x, int y) {
    // Held as long long so that the squares of large desktop distances do not overflow an int.
    long long dx = x < r.x ? r.x - x : (x > r.x + r.w ? x - (r.x + r.w) : 0);
    long long dy = y < r.y ? r.y - y : (y > r.y + r.h ? y - (r.y + r.h) : 0);
    return dx * dx + dy * dy;
}

int PPL_ScreenAt(const PPLScreen *screens, int count, int x, int y, int nearest) {
    if (!screens || count <= 0) return -1;
    for (int i = 0; i < count; i++)
        if (holds(screens[i].frame, x, y)) return i;
    if (!nearest) return -1;
    int best = 0;
    // The strict comparison keeps the lower index when two screens are equally near.
    for (int i = 1; i < count; i++)
        if (distance2(screens[i].frame, x, y) < distance2(screens[best].frame, x, y)) best = i;
    return best;
}

void PPL_PushInside(const PPLRect &area, int w, int h, int *x, int *y) {
    // The maximum must come last. With an area from 0 of width 100 and a panel 150 wide, the
    // minimum gives -50 or less and the maximum brings it back to 0, so the left edge stays
    // visible.
    if (x != nullptr) *x = maxInt(area.x, minInt(*x, area.x + area.w - w));
    if (y != nullptr) *y = maxInt(area.y, minInt(*y, area.y + area.h - h));
}

int PPL_TopLeftForAnchor(const PPLScreen *screens, int count, int anchorX, int anchorY, int w,
                         int h, int *outX, int *outY) {
    if (!outX || !outY || w < 0 || h < 0) return 0;
    int index = PPL_ScreenAt(screens, count, anchorX, anchorY, 1);
    if (index < 0) return 0;
    int x = anchorX, y = anchorY;
    PPL_PushInside(screens[index].visible, w, h, &x, &y);
    *outX = x;
    *outY = y;
    return 1;
}

int PPL_TopLeftForCaret(const PPLScreen *screens, int count, int caretKnown, int caretX,
                        int caretBottom, const PPLRect &panel, int avgW, int avgH, int *outX,
                        int *outY) {
    const int w = panel.w, h = panel.h;
    if (!outX || !outY || w < 0 || h < 0) return 0;
    int index = caretKnown ? PPL_ScreenAt(screens, count, caretX, caretBottom, 0) : -1;
    if (index < 0) {
        // No caret to follow: stay, but on screen.
        return PPL_TopLeftForAnchor(screens, count, panel.x, panel.y, w, h, outX, outY);
    }
    const PPLRect &vf = screens[index].visible;
    const int right = vf.x + vf.w, bottom = vf.y + vf.h;
    const int cx = caretX, cy = caretBottom;
    if (vf.w >= w) {
        const int x = maxInt(vf.x, minInt(right - w, cx));
        // Below the line.
        const int below = cy + avgH;
        // With bottom 1000, caret bottom 900 and avgH 16, the panel would start at 916 with 84
        // left. One 100 high does not fit, so it goes above, from 768 to 868.
        if (bottom - below >= h) {
            *outX = x;
            *outY = below;
            return 1;
        }
        // Above the line, the panel's bottom two character heights up.
        const int aboveBottom = cy - 2 * avgH;
        if (aboveBottom - vf.y >= h) {
            *outX = x;
            *outY = aboveBottom - h;
            return 1;
        }
    }
    if (vf.h >= h) {
        const int top = maxInt(vf.y, minInt(bottom - h, cy));
        // To the right of the caret.
        const int rightX = cx + avgW;
        // The panel lies beside the caret here, so its top may be raised past the text line
        // without covering the caret.
        if (right - rightX >= w) {
            *outX = rightX;
            *outY = top;
            return 1;
        }
        // To the left.
        if ((cx - avgW) - vf.x >= w) {
            *outX = cx - avgW - w;
            *outY = top;
            return 1;
        }
    }
    *outX = vf.w >= w ? maxInt(vf.x, minInt(right - w, cx)) : vf.x;
    *outY = cy + avgH;
    return 1;
}

int PPL_AttachedTopLeft(const PPLRect &frame, int contentX, int contentY, const PPLRect &visible,
                        int horizontal, int refX, int rowY, int aw, int ah, int *outX, int *outY) {
    if (!outX || !outY) return 0;
    const int right = visible.x + visible.w, bottom = visible.y + visible.h;
    int x, y;
    if (horizontal) {
        // Below the panel when the room left below it exceeds its own height
        // once more; else above.
        const int panelBottom = frame.y + frame.h;
        // For ah 100, a room of 201 puts the panel below and a room of 200 puts it above.
        y = (bottom - panelBottom - ah > ah) ? panelBottom : frame.y - ah;
        x = contentX + refX;
        // An exact fit already counts as reaching the edge and moves the panel left.
        if (aw >= right - x) x -= aw;
    } else {
        x = frame.x + frame.w;
        if (aw >= right - x) x = frame.x - aw;
        y = contentY + rowY;
    }
    *outX = x;
    *outY = y;
    return x >= visible.x && y + ah >= visible.y;
}
