// The topic companion window's decisions: see VarnelLogic.h.
#include "topics/VarnelLogic.h"

#include "ui/logic/PredPlacement.h"

#include <algorithm>
#include <cstdio>

namespace {
// The two public search engines the window opens (secure addresses only:
// a query must not travel in clear text).
constexpr const char *kSearchPrefix = "https://www.google.com/search?safe=active&q=";
constexpr const char *kSecondDefinePrefix = "https://www.baidu.com/s?wd=";
// The pause between two spoken words, in seconds.
constexpr double kSpeakPause = 0.5;
}  // namespace

// With no engine words all four buttons stay off, whatever is selected. With 11 rows selected only
// copy and, given a seed, export are on: search stops at 10 rows and define needs exactly one.
VWLHeader VWL_HeaderButtons(int nEngineWords, int seedUnits, int nSelected, int nListWords) {
    VWLHeader h = {false, false, false, false};
    if (nEngineWords <= 0) return h;
    h.search = nSelected >= 1 && nSelected <= 10;
    h.define = nSelected == 1 && seedUnits > 0;
    h.exportList = seedUnits > 0 && nListWords > 0;
    h.copy = nSelected > 0;
    return h;
}

// The results are indexes into kVWLMaxWordValues, so both must change together. 75 has no case of
// its own: it reaches button 2 through the default, as does an unlisted value such as 60.
int VWL_MaxWordsButton(int maxWords) {
    switch (maxWords) {
        case 25:
            return 0;
        case 50:
            return 1;
        case 100:
            return 3;
        case 200:
            return 4;
        default:
            return 2;
    }
}

// Each button's value in kVWLCommonnessValues is the inclusive top of its range: 85 gives button
// 2, 86 gives button 3 and 98 gives button 4.
int VWL_CommonnessButton(int generality) {
    if (generality < 0 || generality > 98) return 1;
    if (generality <= 10) return 0;
    if (generality <= 50) return 1;
    if (generality <= 85) return 2;
    if (generality <= 93) return 3;
    return 4;
}

int VWL_MaxWordsOf(int button) {
    return button >= 0 && button < 5 ? kVWLMaxWordValues[button] : kVWLDefaultMaxWords;
}

int VWL_CommonnessOf(int button) {
    return button >= 0 && button < 5 ? kVWLCommonnessValues[button] : kVWLDefaultCommonness;
}

VWLRect VWL_PlaceForToolbar(const VWLRect &toolbar, const VWLRect &visible) {
    VWLRect r = {toolbar.x, toolbar.y + toolbar.h + kVWLToolbarGap, kVWLPlacedWidth,
                 kVWLPlacedHeight};
    // Example: with a visible area from 0 to 900 and a toolbar at y 600, 40 high, the window would
    // start at 644 and end at 1044, so it goes above, at 600 - 4 - 400 = 196.
    const bool roomBelow = r.y + kVWLPlacedHeight <= visible.y + visible.h;
    const int above = toolbar.y - kVWLToolbarGap - kVWLPlacedHeight;
    if (!roomBelow && above >= visible.y) r.y = above;
    // Wholly on the screen, whichever side it went to.
    PPL_PushInside(PPLRect{visible.x, visible.y, visible.w, visible.h}, r.w, r.h, &r.x, &r.y);
    return r;
}

bool VWL_ShowOrigin(const double toolbar[4], int windowWidth, int windowHeight,
                    const VWLRect *visible, int *x, int *y) {
    // On this early return *x and *y are left unwritten, so the caller must not use them.
    for (int i = 0; i < 4; ++i)
        if (toolbar[i] < 0) return false;
    // A toolbar at (100, 50) of 300 x 40 and a window 260 wide give x = 400 - 260 = 140 and y =
    // 90.
    const int top = (int)toolbar[1], bottom = (int)(toolbar[1] + toolbar[3]);
    *x = (int)(toolbar[0] + toolbar[2]) - windowWidth;
    *y = bottom;
    if (visible == nullptr) return true;
    // A toolbar near the bottom of the screen has the window above it.
    if (bottom + windowHeight > visible->y + visible->h && top - windowHeight >= visible->y)
        *y = top - windowHeight;
    PPL_PushInside(PPLRect{visible->x, visible->y, visible->w, visible->h}, windowWidth,
                   windowHeight, x, y);
    return true;
}

std::vector<int> VWL_TargetRows(VWLCommand command, bool fromMenu, int clickedRow,
                                const std::vector<int> &selected) {
    std::vector<int> sel = selected;
    std::sort(sel.begin(), sel.end());
    if (!fromMenu) {
        if (command == kVWLDefine || command == kVWLSpeak)
            return sel.size() == 1 ? sel : std::vector<int>();
        return sel;
    }
    if (clickedRow < 0) return {};
    // A row clicked outside the selection is taken alone and the selection is ignored.
    const bool inside = std::find(sel.begin(), sel.end(), clickedRow) != sel.end();
    if (!inside) return {clickedRow};
    // Inside the selection: copy and search take it; define and speak take
    // the row only when it is the whole selection.
    if (command == kVWLDefine || command == kVWLSpeak)
        return sel.size() == 1 ? sel : std::vector<int>();
    return sel;
}

std::string VWL_PercentEncode(const std::string &utf8) {
    std::string out;
    // The bytes must be unsigned: a negative char would be widened by the format and print more
    // than two digits. The bytes C3 A9 become %C3%A9.
    for (unsigned char c : utf8) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (keep) {
            out += (char)c;
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string VWL_SearchAddress(const std::string &seed, const std::vector<std::string> &words) {
    // The quotes and spaces are encoded with the words: seed sun and word moon give
    // %22sun%22%20%22moon%22.
    std::string query = "\"" + seed + "\"";
    for (const std::string &w : words)
        if (!w.empty()) query += " \"" + w + "\"";
    // Only the query is encoded, as the prefix needs its own ? and & intact.
    return kSearchPrefix + VWL_PercentEncode(query);
}

std::string VWL_DefineAddress(const std::string &word, bool french, bool second) {
    if (second) return kSecondDefinePrefix + VWL_PercentEncode(word);
    // The literal is split because a hex escape takes in every hex digit that follows, and the f
    // of "finir" is one.
    const std::string define = french ? "d\xc3\xa9"
                                        "finir"
                                      : "define";
    return kSearchPrefix + VWL_PercentEncode(define + ":" + word);
}

// The comparison is strict: a gap of exactly 0.5 seconds is not yet due.
bool VWL_SpeakDue(double now, double lastSpeak, int row, int nEngineWords) {
    return row >= 0 && now - lastSpeak > kSpeakPause && row < nEngineWords;
}

// Blank text gives an empty string: the first loop takes begin up to end, and the second then has
// nothing to do. Line breaks are kept.
std::u16string VWL_Trim(const std::u16string &text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    return text.substr(begin, end - begin);
}
