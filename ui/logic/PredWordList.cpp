// The prediction list model: rows, attached texts, sub-list, layout,
// hilite, keys, pointer and the reading of examples. See PredWordList.h.
#include "ui/logic/PredWordList.h"

#include <string.h>

#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Map.h"
#include "controller/lockmode/KXR.h"
#include "platform/RunLoop.h"
#include "ui/logic/PredViewOps.h"
#include "ui/logic/UILink.h"

// Keeps the prediction rows, the sub-list, both hilites and two timers in one static struct and
// drives the panels through a table of function pointers. A list is filled in a fixed order:
// PWL_BeginAddingWords empties and unlocks it, words are added before their attached texts, and
// PWL_EndAddingWords locks, measures and shows it. Hiliting, keys and clicks need the locked
// state. A hilite move closes the attached text first, and choices go to the controller through
// the UIL_ calls.
static const unsigned short kCR = 13;

static struct {
    PredViewOps ops{};                           // the panels' table used by PWL_Init
    PredViewOps view{};                          // the table in use between Init and Deinit
    // Doubles as the mark that the model is running: PWL_Init refuses to run while it is set, and
    // the filling calls refuse to run while it is null.
    PredListItem *pItems = nullptr;              // the kPWLRowSlots rows; null until PWL_Init
    int nNumOfItems = 0;                         // rows filled
    int nMaxNumOfItems = 5;                      // most rows accepted, 0..9
    // Parts the two phases of a list: rows can be added while this is 0, and measured, hilited and
    // shown while it is 1.
    int bContentsLocked = 0;                     // set by EndAddingWords, cleared by Clear/Begin
    int nHilitedIndex = -1;                      // hilited row, -1 for none
    int bHilitedByMouse = 0;                     // the current hilite came from the pointer
    int nWidth = 10, nHeight = 5;                // list area size
    int bSizeChanged = 0;                        // list must be re-measured and the panel re-sized
    unsigned nShouldDrawFlags = 0;               // bit n: row n must be redrawn
    int bHorizontal = 0;                         // rows side by side (the sub-list follows)
    int bListedWithNum = 0;                      // rows carry a number
    int bRespondToMouse = 1;                     // hover and clicks are handled
    int bExplEnabled = 1;                        // usage examples accepted and shown
    int bSubListEnabled = 1;                     // sub-lists accepted and shown
    int bIsVisible = 0;                          // cached visibility of the prediction panel
    int bShowRequested = 0;                      // the controller wants the list on screen
    int nCurrExplSpchOffset = 0;                 // offset of the example line read next
    PredListItem subItems[kPWLSubListSlots];     // sub-list entries
    int nSubListNumOfItems = 0;                  // sub-list entries filled
    int nSubListHilitedIndex = -1;               // hilited sub-list entry, -1 for none
    int nSubListWidth = 10, nSubListHeight = 5;  // sub-list area size
    unsigned nSubListShouldDrawFlags = 0;        // bit n: entry n must be redrawn
    int bSubListSizeChanged = 0;                 // sub-list must be re-sized
    int bMouseInWindow = 0;                      // the previous pointer event lay in the list
    RunLoopTimer *showAttTxtTimer = nullptr;     // opens the hilited row's attached text
    RunLoopTimer *speechExplTimer = nullptr;     // reads the next example line
} s;

// ---- helpers -------------------------------------------------------------

static int haveView() { return s.pItems && s.view.isInitialized && s.view.isInitialized(); }

// Writes the results on success only. Callers pass uninitialised variables, so they must give up
// on a 0 before they use them.
static int avgCharSize(int *w, int *h) {
    if (!haveView() || !s.view.getAverageCharSize) return 0;
    int aw = 0, ah = 0;
    if (!s.view.getAverageCharSize(&aw, &ah)) return 0;
    *w = aw;
    *h = ah;
    return 1;
}

static int explVisible() { return haveView() && s.view.isExplVisible(); }
static int subListVisible() { return haveView() && s.view.isSubListVisible(); }
static int subListOpenWithEntries() { return subListVisible() && s.nSubListNumOfItems > 0; }

// PWL_Enter and the pointer calls read this cached value, so it has to be refreshed after a show
// or hide.
static void refreshVisibility() { s.bIsVisible = haveView() ? s.view.isVisible() : 0; }

// Puts the panel on screen while it is asked for and has rows, and takes it
// off otherwise: an empty panel shows nothing and would only cover what
// lies under it. 1, or the view's answer to a show or hide it needed.
static int applyShown() {
    if (!haveView()) return 0;
    // While a list is being refilled the lock is off, but PWL_BeginAddingWords does not come
    // through here, so a visible panel stays up until PWL_EndAddingWords decides again.
    const int want = s.bShowRequested && s.bContentsLocked && s.nNumOfItems > 0;
    int rc = 1;
    if (want && !s.view.isVisible()) {
        rc = s.view.show();
    } else if (!want && s.view.isVisible()) {
        // The attached panel stands beside a row of this one, so it is closed first, and its
        // speech and timers stop with it.
        PWL_HideAttTxt();
        rc = s.view.hide();
    }
    refreshVisibility();
    return rc;
}

static void armTimer(RunLoopTimer *timer, int ms) {
    // A negative delay disarms the timer by moving its next firing out to forever; the timer
    // itself stays for reuse. The null test matters because PWL_HideAttTxt can be reached before
    // PWL_Init has made the timers.
    if (timer) RunLoop_SetTimerNextFire(timer, ms < 0 ? kRunLoopForever : ms / 1000.0);
}

static void markRow(int index) {
    // Callers pass -1 for "no row" without testing it. The range check drops that and also keeps
    // the shift within the 32 bits, outside of which it would be undefined.
    if (index >= 0 && index < 32) s.nShouldDrawFlags |= 1u << index;
}

static void markSubListRow(int index) {
    if (index >= 0 && index < 32) s.nSubListShouldDrawFlags |= 1u << index;
}

static int isFilledRow(int index) { return s.pItems && index >= 0 && index < s.nNumOfItems; }

static int updateDisplay() { return haveView() && s.view.updateDisplay(); }

// The hilited row's attached text, or null when no row is hilited or it has
// none.
static const unsigned short *hilitedAttTxt() {
    if (!s.bContentsLocked || !isFilledRow(s.nHilitedIndex)) return nullptr;
    const PredListItem &item = s.pItems[s.nHilitedIndex];
    return item.attTxt.IsEmpty() ? nullptr : (const unsigned short *)item.attTxt;
}

// Whether (x, y) lies in rect r enlarged along one axis by `margin` (edges
// included).
static int inEnlarged(const PredListItem &r, int x, int y, int margin, int alongX) {
    // The margin makes the current row a little sticky. A row from y 0 to 18 in a vertical list
    // gets a margin of 18 * 10 / 100 = 1, so a pointer at y 19 still counts as on it.
    int left = r.x, right = r.x + r.width, top = r.y, bottom = r.y + r.height;
    if (alongX) {
        left -= margin;
        right += margin;
    } else {
        top -= margin;
        bottom += margin;
    }
    return x >= left && x <= right && y >= top && y <= bottom;
}

static void resetList() {
    // Walks the rows by the old count, so the count may be zeroed only after this loop.
    for (int i = 0; i < s.nNumOfItems; i++) {
        s.pItems[i].word.Empty();
        s.pItems[i].attTxt.Empty();
    }
    s.nNumOfItems = 0;
    s.nHilitedIndex = -1;
    s.bHilitedByMouse = 0;
    s.bContentsLocked = 0;
    s.nShouldDrawFlags = 0;
    int w = 0, h = 0;
    // Without a view there is no character size to compute from, and the former list size stays.
    if (PWL_GetMinListSize(&w, &h)) {
        s.nWidth = w;
        s.nHeight = h;
    }
    s.bSizeChanged = 1;
}

static void resetSubList() {
    // Empties the entries but leaves the sub-list's size alone; PWL_Clear sets that itself.
    for (int i = 0; i < s.nSubListNumOfItems; i++) s.subItems[i].word.Empty();
    s.nSubListNumOfItems = 0;
    s.nSubListHilitedIndex = -1;
    s.nSubListShouldDrawFlags = 0;
}

static void onShowAttTxtTimer(RunLoopTimer *, void *) { PWL_ShowAttTxt(); }

static void onSpeechExplTimer(RunLoopTimer *, void *) {
    const unsigned short *text = hilitedAttTxt();
    // Checked again at firing time, since PWL_OnEndOfSpeechExample also arms this timer when a
    // sub-list is what is open. In that case nothing is read.
    if (explVisible() && text) PWL_SpeechExpl(text);
}

// ---- view seam -----------------------------------------------------------

int PWL_SetViewOps(const PredViewOps *ops) {
    // The table cannot be exchanged while the model runs, so the panels that PWL_Init built are
    // released through the same table.
    if (s.pItems) return 0;
    s.ops = ops ? *ops : PredViewOps{};
    return 1;
}

// ---- lifecycle -----------------------------------------------------------

int PWL_Init(const unsigned short *fontFace, int fontSize, int bold, int italic) {
    if (s.pItems) return 0;
    s.view = s.ops;
    s.pItems = new PredListItem[kPWLRowSlots]();
    // Both timers start with their firing time at forever, so neither runs until armTimer gives it
    // a delay.
    s.showAttTxtTimer = RunLoop_AddTimer(nullptr, kRunLoopCommonMode, kRunLoopForever, 0,
                                         onShowAttTxtTimer, nullptr);
    s.speechExplTimer = RunLoop_AddTimer(nullptr, kRunLoopCommonMode, kRunLoopForever, 0,
                                         onSpeechExplTimer, nullptr);
    int rc = s.view.init && s.view.init(fontFace, fontSize, bold, italic);
    if (!rc || !s.showAttTxtTimer || !s.speechExplTimer) {
        // Nothing half-made stays: a later PWL_Init may try again.
        Dbg1("[Failed] PWL_Init: can not initialize the prediction list!\n");
        if (s.view.deinit) s.view.deinit();
        RunLoop_DisposeTimer(&s.showAttTxtTimer);
        RunLoop_DisposeTimer(&s.speechExplTimer);
        delete[] s.pItems;
        s.pItems = nullptr;
        s.bIsVisible = 0;
        return 0;
    }
    // The count must be 0 before resetList walks it over the new array. The reset comes after the
    // view's init because the minimum size is computed from the view's character size.
    s.nNumOfItems = 0;
    resetList();
    resetSubList();
    refreshVisibility();
    return 1;
}

void PWL_Deinit() {
    if (!s.pItems) return;
    // Done while the view still works, so that open attached text is closed, its speech cancelled
    // and the panel hidden before the panels are released.
    PWL_Clear();
    if (s.view.deinit) s.view.deinit();
    RunLoop_DisposeTimer(&s.showAttTxtTimer);
    RunLoop_DisposeTimer(&s.speechExplTimer);
    delete[] s.pItems;
    s.pItems = nullptr;
    s.nNumOfItems = 0;
    s.bIsVisible = 0;
    s.bShowRequested = 0;
    s.bMouseInWindow = 0;
}

int PWL_IsInitialized() { return haveView(); }

int PWL_Clear() {
    if (!s.pItems) return 0;
    PWL_HideAttTxt();
    resetList();
    resetSubList();
    s.nSubListWidth = 10;
    s.nSubListHeight = 5;
    s.bSubListSizeChanged = 0;
    // The answer is that of the redraw. The applyShown call after it finds no rows and takes the
    // panel off the screen, while bShowRequested keeps the controller's wish for the next list.
    int rc = updateDisplay();
    applyShown();
    return rc;
}

// Asks for no redraw and no hiding, so replacing one list by another does not make the panel
// vanish in between.
int PWL_BeginAddingWords() {
    if (!s.pItems) return 0;
    PWL_HideAttTxt();
    resetList();
    return 1;
}

// Runs of separators count as one: "cat,,dog" with ',' adds two rows. After a failure the rows
// added so far stay in the list, so a 0 does not mean that nothing was added.
int PWL_AddGroupOfWords(const unsigned short *buffer, unsigned short separator) {
    if (!s.pItems || s.bContentsLocked || !buffer) return 0;
    const unsigned short *p = buffer;
    for (;;) {
        while (*p && *p == separator) p++;
        if (!*p) return 1;
        const unsigned short *start = p;
        while (*p && *p != separator) {
            // Reached for a unit that still belongs to the word, so a word of exactly
            // kPWLMaxWordUnits passes and one unit more fails.
            if (p - start >= kPWLMaxWordUnits) {
                Dbg1("[Failed] PWL_AddGroupOfWords: word too long!\n");
                return 0;
            }
            p++;
        }
        // Two bounds: the limit set by the caller, and the size of the array, which must hold
        // whatever the limit is. With a limit of 5, the sixth word fails and five rows remain.
        if (s.nNumOfItems >= s.nMaxNumOfItems || s.nNumOfItems >= kPWLRowSlots) {
            Dbg1("[Failed] PWL_AddGroupOfWords: too many words!\n");
            return 0;
        }
        PredListItem &item = s.pItems[s.nNumOfItems++];
        item.word = CFlexStr<unsigned short>(start, (int)(p - start));
        item.attTxt.Empty();
        item.x = item.y = item.width = item.height = 0;
        item.flags = 0;
    }
}

// Unlike in PWL_AddGroupOfWords, an empty field counts, since the position decides the row: "a,,c"
// gives texts to rows 0 and 2 and clears row 1. The words must therefore be added first.
int PWL_SetGroupOfAttTxts(const unsigned short *buffer, unsigned short separator) {
    if (!s.pItems || s.bContentsLocked || !buffer) return 0;
    const unsigned short *p = buffer;
    int k = 0;
    while (*p) {
        const unsigned short *start = p;
        while (*p && *p != separator) {
            if (p - start >= kPWLMaxAttTxtUnits) {
                Dbg1("[Failed] PWL_SetGroupOfAttTxts: attached text too long!\n");
                return 0;
            }
            p++;
        }
        // Fields beyond the last row are still read and checked for length, but then dropped.
        if (k < s.nNumOfItems) {
            CFlexStr<unsigned short> field(start, (int)(p - start));
            PWL_SetAttTxtAt(k, field);
        }
        k++;
        if (*p) p++;  // the separator
    }
    return 1;
}

CFlexStr<unsigned short> PWL_FormatExplString(const unsigned short *text) {
    CFlexStr<unsigned short> out;
    if (!text) return out;
    int nUnits = (int)UCS2_StrLen(text);
    auto isMark = [](unsigned short u) { return u == '.' || u == '?' || u == '!'; };
    auto isBlank = [](unsigned short u) { return u == ' ' || u == 9 || u == 10 || u == 13; };
    int i = 0;
    while (i < nUnits) {
        unsigned short u = text[i];
        // The bound asks for at least one unit after the two blanks, so no line end is added at
        // the end of the text. "Hi.  Go." becomes "Hi.", two blanks, a CR and "Go."; its last mark
        // is copied as it is.
        if (isMark(u) && i + 3 < nUnits && text[i + 1] == ' ' && text[i + 2] == ' ') {
            out += u;
            out += (unsigned short)' ';
            out += (unsigned short)' ';
            out += kCR;
            i += 3;
        } else if (isMark(u) && i + 2 < nUnits && isBlank(text[i + 1])) {
            // The blank after the mark is kept and the CR is added behind it, so "Hi. Go" grows by
            // one unit. Offsets into the original text do not fit the formatted one.
            out += u;
            out += text[i + 1];
            out += kCR;
            i += 2;
        } else {
            out += u;
            i++;
        }
    }
    return out;
}

int PWL_FindWordInExample(const unsigned short *text, const unsigned short *word, int *starts,
                          int maxStarts) {
    if (!text || !word || !word[0]) return 0;
    const int nText = (int)UCS2_StrLen(text), nWord = (int)UCS2_StrLen(word);
    int found = 0;
    // Tries each start at which the word still fits. With comma and blank as delimiters, "art" is
    // found in "Art, part, art" at 0 and 11; the one at 6 is refused because 'p' stands before it.
    for (int at = 0; at + nWord <= nText; at++) {
        int i = 0;
        while (i < nWord && UCS2Map_ToLower(text[at + i]) == UCS2Map_ToLower(word[i])) i++;
        if (i < nWord) continue;
        if (at > 0 && !UCS2Map_IsWordDelimiter(text[at - 1])) continue;
        if (at + nWord < nText && !UCS2Map_IsWordDelimiter(text[at + nWord])) continue;
        // Matches beyond maxStarts are counted but not stored, so the answer can exceed the number
        // of starts written. A null starts just counts.
        if (starts && found < maxStarts) starts[found] = at;
        found++;
    }
    return found;
}

// The first unit decides the kind: '#' introduces a sub-list, anything else is an example. A text
// of a kind that is switched off, or a '#' without a word right after it, leaves the row without
// attached text and still answers 1.
int PWL_SetAttTxtAt(int index, const unsigned short *text) {
    if (s.bContentsLocked || !isFilledRow(index)) return 0;
    PredListItem &item = s.pItems[index];
    item.attTxt.Empty();
    if (!text || !text[0]) return 1;
    if (text[0] == '#') {
        if (s.bSubListEnabled && text[1] && !UCS2Map_IsWordDelimiter(text[1])) item.attTxt = text;
    } else if (s.bExplEnabled) {
        // The formatted form is what is stored, so the speech offsets and the hilite ranges count
        // its added CRs too.
        item.attTxt = PWL_FormatExplString(text);
    }
    return 1;
}

int PWL_SetFlagsAt(int flags, int index) {
    if (!isFilledRow(index)) return 0;
    s.pItems[index].flags = flags;
    return 1;
}

int PWL_EndAddingWords() {
    if (!s.pItems) return 0;
    // Locked before measuring, because PWL_CalculateDimensions refuses an unlocked list and
    // applyShown would not show one.
    s.bContentsLocked = 1;
    int measured = PWL_CalculateDimensions();
    int shown = updateDisplay();
    applyShown();
    return measured && shown;
}

// ---- layout --------------------------------------------------------------

int PWL_GetMinListSize(int *w, int *h) {
    int avgW, avgH;
    if (!avgCharSize(&avgW, &avgH)) return 0;
    int mw, mh;
    if (s.bHorizontal) {
        mw = 25 * avgW;
        mh = avgH;
    } else {
        mw = 10 * avgW;
        // The padding is rounded down before it is doubled: avgH 16 gives 16 + 2 * 1 = 18 a row,
        // so 90 for five rows. With a limit of 0 the height is that of five bare lines, 80.
        mh = s.nMaxNumOfItems ? s.nMaxNumOfItems * (avgH + 2 * (avgH * 10 / 100)) : 5 * avgH;
    }
    if (w) *w = mw;
    if (h) *h = mh;
    return 1;
}

int PWL_CalculateDimensions() {
    if (!s.pItems || !s.bContentsLocked) return 0;
    int avgW, avgH;
    if (!avgCharSize(&avgW, &avgH)) return 0;
    // Room for the arrow or rhomb of a row with attached text: with avgH 16 and avgW 8 it is 8 + 8
    // = 16.
    const int marker = avgH * 50 / 100 + avgW;
    const int margin = 2 * (avgH * 10 / 100);
    const int numberW = s.bListedWithNum ? 2 * avgW : 0;
    // The words are measured in a pass of their own, so when one cannot be measured the rows keep
    // their former positions and sizes.
    int wordW[kPWLRowSlots];
    for (int i = 0; i < s.nNumOfItems; i++) {
        int w = 0, h = 0;
        if (!s.view.getTextSize(s.pItems[i].word, &w, &h)) {
            Dbg1("[Failed] PWL_CalculateDimensions: can not measure a word!\n");
            return 0;
        }
        wordW[i] = w;
        markRow(i);
    }
    int listW = 0, listH = 0;
    if (s.bHorizontal) {
        listH = avgH + margin;
        for (int i = 0; i < s.nNumOfItems; i++) {
            PredListItem &item = s.pItems[i];
            // With avgW 8 and avgH 16, a word 40 wide takes 40 + 16 = 56, with a number 72, and
            // with a marker as well 88. Side by side, a row pays for the marker only if it has
            // attached text.
            item.width = wordW[i] + numberW + 2 * avgW + (item.attTxt.IsEmpty() ? 0 : marker);
            item.height = listH;
            item.x = listW;
            item.y = 0;
            listW += item.width;
        }
    } else {
        int widest = 0, anyAtt = 0;
        for (int i = 0; i < s.nNumOfItems; i++) {
            if (wordW[i] > widest) widest = wordW[i];
            if (!s.pItems[i].attTxt.IsEmpty()) anyAtt = 1;
        }
        int minW = 0;
        PWL_GetMinListSize(&minW, nullptr);
        // Stacked rows share one width, so a single row with attached text reserves the marker's
        // room in all of them.
        listW = widest + 2 * avgW + numberW + (anyAtt ? marker : 0);
        if (listW < minW) listW = minW;
        for (int i = 0; i < s.nNumOfItems; i++) {
            PredListItem &item = s.pItems[i];
            item.width = listW;
            item.height = avgH + margin;
            item.x = 0;
            item.y = listH;
            listH += item.height;
        }
    }
    int minW = 0, minH = 0;
    PWL_GetMinListSize(&minW, &minH);
    // The minimum widens the list area and not the rows, so a short horizontal list has free space
    // after its last row that belongs to no row.
    s.nWidth = listW < minW ? minW : listW;
    s.nHeight = listH < minH ? minH : listH;
    s.bSizeChanged = 1;
    return 1;
}

// The same layout as for the main list, without numbers and markers. It does not need the lock,
// since the sub-list is filled while the main list is already locked.
static int subListCalculateDimensions() {
    int avgW, avgH;
    if (!avgCharSize(&avgW, &avgH)) return 0;
    const int margin = 2 * (avgH * 10 / 100);
    int wordW[kPWLSubListSlots];
    for (int i = 0; i < s.nSubListNumOfItems; i++) {
        int w = 0, h = 0;
        if (!s.view.getTextSize(s.subItems[i].word, &w, &h)) return 0;
        wordW[i] = w;
        markSubListRow(i);
    }
    int listW = 0, listH = 0;
    if (s.bHorizontal) {
        listH = avgH + margin;
        for (int i = 0; i < s.nSubListNumOfItems; i++) {
            PredListItem &item = s.subItems[i];
            item.width = wordW[i] + 2 * avgW;
            item.height = listH;
            item.x = listW;
            item.y = 0;
            listW += item.width;
        }
        if (listW < 25 * avgW) listW = 25 * avgW;
        if (listH < avgH) listH = avgH;
    } else {
        int widest = 0;
        for (int i = 0; i < s.nSubListNumOfItems; i++)
            if (wordW[i] > widest) widest = wordW[i];
        listW = widest + 2 * avgW;
        if (listW < 10 * avgW) listW = 10 * avgW;
        for (int i = 0; i < s.nSubListNumOfItems; i++) {
            PredListItem &item = s.subItems[i];
            item.width = listW;
            item.height = avgH + margin;
            item.x = 0;
            item.y = listH;
            listH += item.height;
        }
        // Two entries with avgH 16 take 2 * 18 = 36 and are raised to 80; the space below them
        // belongs to no entry.
        if (listH < 5 * avgH) listH = 5 * avgH;
    }
    s.nSubListWidth = listW;
    s.nSubListHeight = listH;
    s.bSubListSizeChanged = 1;
    return 1;
}

// ---- settings ------------------------------------------------------------

int PWL_SetMaxNumOfWords(int n) {
    // The new limit applies to words added later. Rows already in the list stay, and nothing is
    // measured again here.
    if (n < 0 || n > kPWLMaxShown || !haveView()) return 0;
    s.nMaxNumOfItems = n;
    return 1;
}

int PWL_SetHorizontal(int on) {
    on = on ? 1 : 0;
    if (on == s.bHorizontal) return 1;
    s.bHorizontal = on;
    if (!s.bContentsLocked) {
        // An empty list keeps its minimum size for the new orientation.
        int w = 0, h = 0;
        if (PWL_GetMinListSize(&w, &h)) {
            s.nWidth = w;
            s.nHeight = h;
            s.bSizeChanged = 1;
        }
    }
    // Does nothing for an unlocked list, whose size was set just above; a locked one gets its rows
    // placed anew before the redraw.
    PWL_CalculateDimensions();
    updateDisplay();
    // The sub-list uses the same orientation, so filled entries have to be laid out again too, or
    // they would be drawn at the old positions.
    if (s.nSubListNumOfItems > 0 && subListCalculateDimensions() && haveView())
        s.view.subListUpdateDisplay();
    return 1;
}

int PWL_IsHorizontal() { return s.bHorizontal; }

int PWL_SetFont(const unsigned short *face, int size, int bold, int italic) {
    if (!haveView() || !s.view.setFont(face, size, bold, italic)) return 0;
    // A new font changes the character size and the text widths. A locked list is measured again
    // in full; an unlocked one just takes its new minimum size.
    if (s.bContentsLocked) {
        PWL_CalculateDimensions();
    } else {
        int w = 0, h = 0;
        if (PWL_GetMinListSize(&w, &h)) {
            s.nWidth = w;
            s.nHeight = h;
            s.bSizeChanged = 1;
        }
    }
    return updateDisplay();
}

int PWL_SetListedWithNum(int on) {
    on = on ? 1 : 0;
    if (on != s.bListedWithNum) {
        s.bListedWithNum = on;
        PWL_CalculateDimensions();
        updateDisplay();
    }
    return 1;
}

int PWL_IsListedWithNum() { return s.bListedWithNum; }

int PWL_SetRespondToMouse(int on) {
    s.bRespondToMouse = on ? 1 : 0;
    return 1;
}

int PWL_SetEnableExplDisplay(int on) {
    on = on ? 1 : 0;
    if (!on && s.bExplEnabled) PWL_HideAttTxt();
    s.bExplEnabled = on;
    return 1;
}

int PWL_SetEnableSubListDisplay(int on) {
    on = on ? 1 : 0;
    if (!on && s.bSubListEnabled) PWL_HideAttTxt();
    s.bSubListEnabled = on;
    return 1;
}

int PWL_SetTitled(int on) {
    if (!haveView()) return 0;
    // An untitled panel is the one that follows the caret, so where caret tracking is not allowed
    // a request to remove the title is turned into one to set it.
    if (!on && !KXR_IsAllowed(kKXRCursorTracking)) {
        Dbg1("PWL_SetTitled: following the caret is locked; the panel stays titled.\n");
        on = 1;
    }
    return s.view.setTitled(on ? 1 : 0);
}

int PWL_IsTitled() { return haveView() && s.view.isTitled(); }

int PWL_CheckForLockMode() {
    if (haveView() && !KXR_IsAllowed(kKXRCursorTracking)) s.view.setTitled(1);
    return KXR_IsLocked() && KXR_IsAllowed(kKXRHideIndicator) ? 1 : 0;
}

// ---- placement and visibility ------------------------------------------------

int PWL_MoveTo(int x, int y) { return haveView() && s.view.moveTo(x, y); }

int PWL_MoveToCaret(int x, int y, int) { return haveView() && s.view.moveToCaret(x, y); }

int PWL_SetVisible(int on) {
    if (!haveView()) return 0;
    // The wish is stored even when there is nothing to show yet. For an empty or unlocked list
    // applyShown answers 1 without showing anything, and PWL_EndAddingWords acts on the wish
    // later.
    s.bShowRequested = on ? 1 : 0;
    return applyShown();
}

int PWL_IsShowRequested() { return s.bShowRequested; }

int PWL_IsVisible() { return s.bIsVisible; }

int PWL_IsAttTxtVisible() { return explVisible() || subListVisible(); }

int PWL_GetRect(int *x, int *y, int *w, int *h) { return haveView() && s.view.getRect(x, y, w, h); }

int PWL_IsPointInListView(int x, int y) {
    int lx, ly;
    if (!haveView() || !s.view.vscreenToLocal(x, y, &lx, &ly)) return 0;
    return lx >= 0 && lx <= s.nWidth && ly >= 0 && ly <= s.nHeight;
}

// ---- hilite --------------------------------------------------------------

// Moves the hilite; only while locked. See the header's design note.
static int setHiliteIndex(int index, int byMouse) {
    if (!s.bContentsLocked) return 0;
    if (index == -1) {
        // If the attached text cannot be closed, the hilite stays, so that an open panel does not
        // stand beside a row that is no longer hilited. The controller is told of the clearing in
        // either case.
        if (PWL_HideAttTxt()) {
            markRow(s.nHilitedIndex);
            s.nHilitedIndex = -1;
            s.bHilitedByMouse = byMouse ? 1 : 0;
            updateDisplay();
        }
        UIL_PredictionHighlighted(-1, byMouse);
        return 1;
    }
    if (!isFilledRow(index)) return 1;  // ignored
    if (index == s.nHilitedIndex) return 1;
    int updated = 0;
    if (PWL_HideAttTxt()) {
        // Both the new and the old row are marked before the index changes; otherwise the old one
        // would keep its hilited look.
        markRow(index);
        markRow(s.nHilitedIndex);
        s.nHilitedIndex = index;
        s.bHilitedByMouse = byMouse ? 1 : 0;
        updated = updateDisplay();
    }
    UIL_PredictionHighlighted(index, byMouse);
    // Hovering opens the attached text after a delay, while the keys have openKey for it.
    // PWL_HideAttTxt has just disarmed the timer, so each move to another row starts the wait
    // again.
    if (byMouse && updated) armTimer(s.showAttTxtTimer, kPWLShowAttTxtDelayMs);
    return 1;
}

int PWL_HiliteAt(int index, int byMouse) {
    if (!s.bContentsLocked) return 0;
    // Stricter than setHiliteIndex, which ignores such an index and answers 1: here the caller
    // learns that the row does not exist.
    if (index != -1 && !isFilledRow(index)) return 0;
    if (index == s.nHilitedIndex) return 1;
    return setHiliteIndex(index, byMouse);
}

int PWL_GetHiliteIndex() { return s.bContentsLocked ? s.nHilitedIndex : -1; }

int PWL_IsHilitedByMouse() { return s.bHilitedByMouse; }

int PWL_ClearHilite() {
    if (!s.pItems) return 0;
    // A locked list goes through the full path, with redraw and report to the controller. An
    // unlocked one has nothing to report, so the fields are just reset.
    if (s.bContentsLocked) return setHiliteIndex(-1, 0);
    PWL_HideAttTxt();
    s.nHilitedIndex = -1;
    s.bHilitedByMouse = 0;
    return 1;
}

static int hiliteStep(int forward) {
    if (!s.bContentsLocked || s.nNumOfItems <= 0) return 0;
    // One row, hilited: clear first, so that the step hilites (and speaks)
    // it again.
    if (s.nNumOfItems == 1 && s.nHilitedIndex == 0) setHiliteIndex(-1, 0);
    // The step wraps round. With three rows, forward from 2 or from no hilite gives 0, and
    // backward from 0 or from no hilite gives 2.
    int last = s.nNumOfItems - 1, cur = s.nHilitedIndex, next;
    if (forward)
        next = (cur < 0 || cur >= last) ? 0 : cur + 1;
    else
        next = (cur <= 0) ? last : cur - 1;
    if (next == cur) return 1;
    return PWL_HiliteAt(next, 0);
}

static int subListSetHiliteIndex(int index) {
    if (index < -1 || index >= s.nSubListNumOfItems) return 0;
    if (index == s.nSubListHilitedIndex) return 1;
    // As in the main list, the old and the new entry are marked before the index moves. An index
    // of -1 is dropped by markSubListRow.
    markSubListRow(s.nSubListHilitedIndex);
    markSubListRow(index);
    s.nSubListHilitedIndex = index;
    if (haveView()) s.view.subListUpdateDisplay();
    // Entries are spoken from here, whereas a move in the main list is passed to the controller
    // through UIL_PredictionHighlighted.
    if (index >= 0) UIL_Speak(s.subItems[index].word, 0);
    return 1;
}

static int subListStep(int forward) {
    if (s.nSubListNumOfItems <= 0) return 0;
    if (s.nSubListNumOfItems == 1 && s.nSubListHilitedIndex == 0) subListSetHiliteIndex(-1);
    int last = s.nSubListNumOfItems - 1, cur = s.nSubListHilitedIndex, next;
    if (forward)
        next = (cur < 0 || cur >= last) ? 0 : cur + 1;
    else
        next = (cur <= 0) ? last : cur - 1;
    if (next == cur) return 1;
    return subListSetHiliteIndex(next);
}

// ---- keys ----------------------------------------------------------------

// The key along the list's orientation: previous or next entry of the open
// sub-list, else of the list.
static int stepKey(int forward) {
    if (!s.bContentsLocked || s.nNumOfItems <= 0) return 0;
    // An open sub-list takes the keys, so the row it belongs to stays hilited until the sub-list
    // is closed.
    if (subListOpenWithEntries()) return subListStep(forward);
    return hiliteStep(forward);
}

// The key across the orientation that opens the attached text.
static int openKey() {
    if (!s.bContentsLocked || s.nNumOfItems <= 0) return 0;
    // Opening it again would refill the entries and lose the entry hilited in it, so an open
    // sub-list is left as it is.
    if (subListVisible()) return 1;
    return PWL_ShowAttTxt();
}

// The key across the orientation that closes it.
static int closeKey() {
    if (!s.bContentsLocked || s.nNumOfItems <= 0) return 0;
    if (!PWL_IsAttTxtVisible()) return 1;
    return PWL_HideAttTxt();
}

// The orientation swaps the roles: in a horizontal list left and right step while down opens and
// up closes, and in a vertical one up and down step while right opens and left closes.
int PWL_ArrowUp() { return s.bHorizontal ? closeKey() : stepKey(0); }
int PWL_ArrowDown() { return s.bHorizontal ? openKey() : stepKey(1); }
int PWL_ArrowLeft() { return s.bHorizontal ? stepKey(0) : closeKey(); }
int PWL_ArrowRight() { return s.bHorizontal ? stepKey(1) : openKey(); }

int PWL_Enter() {
    if (!s.bContentsLocked) return 0;
    // A hilited entry of an open sub-list goes before its row. With the sub-list open but none of
    // its entries hilited, the row's own word is chosen.
    if (subListVisible() && s.nSubListHilitedIndex >= 0 &&
        s.nSubListHilitedIndex < s.nSubListNumOfItems) {
        const PredListItem &entry = s.subItems[s.nSubListHilitedIndex];
        Dbg1("PWL_Enter: Select sub list word #%d: '%lS'\n", s.nSubListHilitedIndex + 1,
             (const unsigned short *)entry.word);
        // A copy: the controller clears the list, which empties the entry.
        CFlexStr<unsigned short> text = entry.word;
        UIL_SelectSubListText(text);
    } else if (s.bIsVisible && isFilledRow(s.nHilitedIndex)) {
        Dbg1("PWL_Enter: Select word #%d: '%lS'\n", s.nHilitedIndex + 1,
             (const unsigned short *)s.pItems[s.nHilitedIndex].word);
        UIL_SelectPrediction(s.nHilitedIndex);
    }
    return 0;
}

// ---- pointer ---------------------------------------------------------------

int PWL_MouseMoved(int x, int y) {
    if (!haveView() || !s.bIsVisible || !s.bRespondToMouse) return 0;
    int lx = 0, ly = 0;
    int converted = s.view.vscreenToLocal(x, y, &lx, &ly);
    // An unlocked list holds no rows fit for hiliting, so the pointer counts as outside it
    // wherever it is.
    int inside =
        converted && s.bContentsLocked && lx >= 0 && lx <= s.nWidth && ly >= 0 && ly <= s.nHeight;

    // The sub-list is tried before the main list. A pointer over it must not reach the row test
    // below, where another row or none would be hilited and the sub-list closed by that.
    if (subListVisible()) {
        int sx = 0, sy = 0;
        // The border is one point around the sub-list area.
        if (s.view.subListVScreenToLocal(x, y, &sx, &sy) && sx >= -1 && sx <= s.nSubListWidth + 1 &&
            sy >= -1 && sy <= s.nSubListHeight + 1) {
            // Stays -1 on the one-point border, which clears the entry's hilite but still counts
            // as inside, so the main list is left alone.
            int candidate = -1;
            if (sx >= 0 && sx <= s.nSubListWidth && sy >= 0 && sy <= s.nSubListHeight) {
                int cur = s.nSubListHilitedIndex;
                // The current entry is tested first, with its margin, so that a pointer trembling
                // on the line between two entries does not switch back and forth and speak both.
                if (cur >= 0 && cur < s.nSubListNumOfItems &&
                    inEnlarged(s.subItems[cur], sx, sy, s.subItems[cur].height * 10 / 100,
                               s.bHorizontal)) {
                    candidate = cur;
                } else {
                    for (int i = 0; i < s.nSubListNumOfItems; i++)
                        if (inEnlarged(s.subItems[i], sx, sy, 0, 0)) {
                            candidate = i;
                            break;
                        }
                }
            }
            if (candidate != s.nSubListHilitedIndex) subListSetHiliteIndex(candidate);
            return 1;
        }
    }

    int candidate = -1;
    if (inside) {
        int cur = s.nHilitedIndex;
        // The same preference for the current row as in the sub-list. The other rows are tested
        // without a margin, and on a shared edge the lower index wins.
        if (isFilledRow(cur) &&
            inEnlarged(s.pItems[cur], lx, ly, s.pItems[cur].height * 10 / 100, s.bHorizontal)) {
            candidate = cur;
        } else {
            for (int i = 0; i < s.nNumOfItems; i++)
                if (inEnlarged(s.pItems[i], lx, ly, 0, 0)) {
                    candidate = i;
                    break;
                }
        }
    }
    // The first event inside just sets bMouseInWindow, so a list that appears under a resting
    // pointer does not take a hilite until the next event. The first event outside still clears
    // the hilite; later ones leave a hilite set by the keys alone.
    if (candidate != PWL_GetHiliteIndex() && s.bMouseInWindow) PWL_HiliteAt(candidate, inside);
    s.bMouseInWindow = inside;
    // Reached when the pointer is off the sub-list, so its entry must not stay hilited and be
    // taken by a later click.
    if (s.nSubListHilitedIndex >= 0 && subListVisible()) subListSetHiliteIndex(-1);
    return inside;
}

int PWL_MouseClicked(int x, int y) {
    if (!haveView() || !s.bIsVisible || !s.bRespondToMouse) return 0;
    // The click first acts as a move, which brings the hilites up to date for this point. A point
    // outside both lists ends here.
    if (!PWL_MouseMoved(x, y)) return 0;
    if (subListVisible() && s.nSubListHilitedIndex >= 0 &&
        s.nSubListHilitedIndex < s.nSubListNumOfItems) {
        const PredListItem &entry = s.subItems[s.nSubListHilitedIndex];
        Dbg1("PWL_MouseClicked: Mouse clicked on sub list word #%d: '%lS'\n",
             s.nSubListHilitedIndex + 1, (const unsigned short *)entry.word);
        // Copied for the same reason as in PWL_Enter: the entry may be emptied during the call.
        CFlexStr<unsigned short> text = entry.word;
        UIL_SelectSubListText(text);
    } else if (isFilledRow(PWL_GetHiliteIndex())) {
        Dbg1("PWL_MouseClicked: Mouse clicked on predicted word #%d: '%lS'\n", s.nHilitedIndex + 1,
             (const unsigned short *)s.pItems[s.nHilitedIndex].word);
        UIL_SelectPrediction(s.nHilitedIndex);
    }
    return 1;
}

// ---- attached text -----------------------------------------------------------

int PWL_ShowAttTxt() {
    if (!haveView()) return 0;
    const unsigned short *text = hilitedAttTxt();
    // Having nothing to show is not a failure; the hover timer and the open key can both arrive at
    // a row without attached text.
    if (!text) return 1;
    if (text[0] == '#') {
        // The '#' is left out and the rest is split at commas, so "#red,blue" gives "red" and
        // "blue". The entries must be filled and measured before the panel is shown, as it takes
        // its size from them.
        if (!PWL_SubListFillContents(text + 1, ',')) return 0;
        // Visibility is compared before and after, so the change is reported just when the panel
        // really opened, and not again for one already open.
        int was = s.view.isSubListVisible();
        int rc = s.view.subListShow();
        if (rc && !was && s.view.isSubListVisible()) PWL_SubListVisibilityDidChange(1);
        return rc;
    }
    int was = s.view.isExplVisible();
    int rc = s.view.showExpl();
    // The view may answer 1 without showing the example when there is no room, so its visibility
    // is asked for before the report starts the reading timer.
    if (rc && !was && s.view.isExplVisible()) PWL_ExplVisibilityDidChange(1);
    return rc;
}

int PWL_HideAttTxt() {
    // Disarmed before the view is tested, so a pending opening or reading is called off even when
    // there are no panels. Without panels the answer is 0.
    armTimer(s.showAttTxtTimer, -1);
    armTimer(s.speechExplTimer, -1);
    s.nCurrExplSpchOffset = 0;
    if (!haveView()) return 0;
    int rc = 1;
    if (s.view.isExplVisible()) {
        PWL_CancelSpeech();
        s.view.hiliteExplRange(0, 0);
        // The call stands before "&& rc" so that the hide is carried out whatever came before; the
        // other way round, an earlier failure would skip it.
        rc = s.view.hideExpl() && rc;
        PWL_ExplVisibilityDidChange(0);
    }
    if (s.view.isSubListVisible()) {
        PWL_CancelSpeech();
        rc = s.view.subListHide() && rc;
        PWL_SubListVisibilityDidChange(0);
    }
    return rc;
}

// ---- queries -------------------------------------------------------------

const unsigned short *PWL_GetWordAt(int index) {
    return isFilledRow(index) ? (const unsigned short *)s.pItems[index].word : nullptr;
}

const unsigned short *PWL_GetAttTxtAt(int index) {
    return isFilledRow(index) ? (const unsigned short *)s.pItems[index].attTxt : nullptr;
}

int PWL_GetFlagsAt(int *flags, int index) {
    if (!flags || !isFilledRow(index)) return 0;
    *flags = s.pItems[index].flags;
    return 1;
}

// Answers 0 until the list is locked, so a reader of the count does not see a half-filled list.
// PWL_GetWordAt does reach rows while they are being filled.
int PWL_GetCount() { return s.bContentsLocked ? s.nNumOfItems : 0; }

int PWL_GetDimension(int *w, int *h) {
    if (!w && !h) return 0;
    if (w) *w = s.nWidth;
    if (h) *h = s.nHeight;
    return 1;
}

int PWL_GetWordDimensionsAt(int index, int *x, int *y, int *w, int *h, int *numberWidth) {
    if (!isFilledRow(index)) return 0;
    const PredListItem &item = s.pItems[index];
    if (x) *x = item.x;
    if (y) *y = item.y;
    if (w) *w = item.width;
    if (h) *h = item.height;
    // The character size is asked for only when rows carry numbers. If it cannot be had the answer
    // is 0, although the row's position and size have been written by then.
    if (numberWidth) {
        int avgW = 0, avgH = 0;
        if (s.bListedWithNum && !avgCharSize(&avgW, &avgH)) return 0;
        *numberWidth = s.bListedWithNum ? 2 * avgW : 0;
    }
    return 1;
}

int PWL_GetArrowVerticesAt(int index, PWLPoint vertices[3], int *x, int *y) {
    int avgW, avgH;
    if (!vertices || !isFilledRow(index) || !avgCharSize(&avgW, &avgH)) return 0;
    const PredListItem &item = s.pItems[index];
    // With avgH 16, q is 4 and side is 8. In a horizontal list the base runs from baseX - 4 to
    // baseX + 4 at mid - 3, and the tip lies 6 lower, at mid + 3, so the arrow is centred on
    // (baseX, mid).
    const int q = avgH * 50 / 200, side = avgH * 50 / 100;
    const int right = item.x + item.width, mid = item.y + item.height / 2;
    const int baseX = right - avgW - q;
    if (s.bHorizontal) {
        // Pointing down.
        const int top = mid - side * 87 / 200;
        vertices[0] = {baseX - q, top};
        vertices[1] = {baseX - q + side, top};
        vertices[2] = {baseX, top + side * 87 / 100};
    } else {
        // Pointing right.
        const int left = baseX - side * 87 / 200;
        vertices[0] = {left, mid - q};
        vertices[1] = {left, mid - q + side};
        vertices[2] = {left + side * 87 / 100, mid};
    }
    if (x) *x = baseX;
    if (y) *y = mid;
    return 1;
}

int PWL_GetRhombVerticesAt(int index, PWLPoint vertices[4], int *x, int *y) {
    int avgW, avgH;
    if (!vertices || !isFilledRow(index) || !avgCharSize(&avgW, &avgH)) return 0;
    const PredListItem &item = s.pItems[index];
    const int h = avgH * 50 / 200;
    // With avgH 16 and avgW 8, h is 4. For a row ending at x 100 the centre is 88 and the corners
    // reach from 84 to 92, which leaves one character width free at the right edge.
    const int mid = item.y + item.height / 2, cx = item.x + item.width - avgW - h;
    vertices[0] = {cx, mid - h};
    vertices[1] = {cx + h, mid};
    vertices[2] = {cx, mid + h};
    vertices[3] = {cx - h, mid};
    if (x) *x = cx;
    if (y) *y = mid;
    return 1;
}

int PWL_ShouldDraw(int *sizeUnchanged) {
    if (sizeUnchanged) *sizeUnchanged = !s.bSizeChanged;
    // An empty or unlocked list is drawn when its size changed. A locked list with rows needs
    // marked rows, and PWL_CalculateDimensions marks them whenever it changes the size.
    return (s.bSizeChanged && PWL_GetCount() == 0) ||
           (s.bContentsLocked && s.nShouldDrawFlags != 0);
}

int PWL_SetShouldDrawAt(int index, int on) {
    if (index < 0 || index >= 32) return 0;
    if (on)
        s.nShouldDrawFlags |= 1u << index;
    else
        s.nShouldDrawFlags &= ~(1u << index);
    return 1;
}

int PWL_FinishDrawing() {
    // Marks gather until this call, so it belongs after the drawing; calling it earlier would drop
    // rows not drawn yet.
    s.bSizeChanged = 0;
    s.nShouldDrawFlags = 0;
    return 1;
}

int PWL_GetColorForFlags(int flags, unsigned char *r, unsigned char *g, unsigned char *b,
                         unsigned char *a) {
    return UIL_GetPredWordColorForFlags(flags, r, g, b, a);
}

// ---- sub-list ----------------------------------------------------------------

int PWL_SubListFillContents(const unsigned short *text, unsigned short separator) {
    // The old entries and their hilite go first, so a null text leaves an empty sub-list and not
    // the previous row's.
    resetSubList();
    if (!text) return 0;
    const unsigned short *p = text;
    for (;;) {
        while (*p && *p == separator) p++;
        if (!*p) break;
        const unsigned short *start = p;
        while (*p && *p != separator) p++;
        // One entry too many fails the whole fill, and PWL_ShowAttTxt then does not open the
        // panel. The entries read so far stay but are not measured.
        if (s.nSubListNumOfItems >= kPWLSubListSlots) {
            Dbg1("[Failed] PWL_SubListFillContents: too many entries!\n");
            return 0;
        }
        int nUnits = (int)(p - start);
        // An overlong entry is cut to the limit, while an overlong word in the main list makes its
        // call fail.
        if (nUnits > kPWLMaxSubListUnits) nUnits = kPWLMaxSubListUnits;
        PredListItem &entry = s.subItems[s.nSubListNumOfItems++];
        entry.word = CFlexStr<unsigned short>(start, nUnits);
        entry.attTxt.Empty();
        entry.x = entry.y = entry.width = entry.height = entry.flags = 0;
    }
    return subListCalculateDimensions();
}

const unsigned short *PWL_SubListGetWordAt(int index) {
    if (index < 0 || index >= s.nSubListNumOfItems) return nullptr;
    return s.subItems[index].word;
}

// Answers 0 while the panel is closed. Between filling and showing, PWL_SubListGetFilledCount is
// the one that gives the number of entries.
int PWL_SubListGetCount() { return subListVisible() ? s.nSubListNumOfItems : 0; }

int PWL_SubListGetFilledCount() { return s.nSubListNumOfItems; }

int PWL_SubListGetDimension(int *w, int *h) {
    if (!w && !h) return 0;
    if (w) *w = s.nSubListWidth;
    if (h) *h = s.nSubListHeight;
    return 1;
}

int PWL_SubListGetWordDimensionsAt(int index, int *x, int *y, int *w, int *h) {
    if (index < 0 || index >= s.nSubListNumOfItems) return 0;
    const PredListItem &item = s.subItems[index];
    if (x) *x = item.x;
    if (y) *y = item.y;
    if (w) *w = item.width;
    if (h) *h = item.height;
    return 1;
}

int PWL_SubListGetHiliteIndex() { return s.nSubListHilitedIndex; }

int PWL_SubListShouldDraw(int *sizeUnchanged) {
    if (sizeUnchanged) *sizeUnchanged = !s.bSubListSizeChanged;
    return s.bSubListSizeChanged || s.nSubListShouldDrawFlags != 0;
}

int PWL_SubListFinishDrawing() {
    s.bSubListSizeChanged = 0;
    s.nSubListShouldDrawFlags = 0;
    return 1;
}

int PWL_SubListIsListedWithNum() { return 0; }

// ---- reports -------------------------------------------------------------

int PWL_ExplVisibilityDidChange(int shown) {
    if (shown) {
        // A newly opened example is read from its first line, after a delay. Closing needs nothing
        // here, since PWL_HideAttTxt has already disarmed the timer and reset the offset.
        s.nCurrExplSpchOffset = 0;
        armTimer(s.speechExplTimer, kPWLSpeechExplDelayMs);
    }
    UIL_ShowDefinition();
    return 1;
}

int PWL_SubListVisibilityDidChange(int) {
    UIL_ShowDefinition();
    return 1;
}

int PWL_WindowDidMovedByUser() { return UIL_PredWndMovedByUser(); }

int PWL_SpeechExpl(const unsigned short *example) {
    if (!example) return 0;
    int nUnits = (int)UCS2_StrLen(example);
    int start = s.nCurrExplSpchOffset;
    // An offset that does not fit this text starts the reading again at the first line.
    if (start < 0 || start > nUnits) start = 0;
    int end = start;
    while (end < nUnits && example[end] != kCR && end - start < kPWLMaxSpokenUnits) end++;
    // One line at a time, without its CR. For "Hi.", two blanks, CR, "Go." offset 0 gives units 0
    // to 4, and offset 6 gives "Go.".
    CFlexStr<unsigned short> line(example + start, end - start);
    return UIL_Speak(line, 2);
}

int PWL_CancelSpeech() {
    // Disarmed as well, or the next line would begin after the current speech was stopped.
    armTimer(s.speechExplTimer, -1);
    return UIL_CancelSpeech();
}

int PWL_OnExplHighlightChange(int position) {
    const unsigned short *text = hilitedAttTxt();
    if (!text || position < 0 || !haveView()) return 0;
    int nUnits = (int)UCS2_StrLen(text);
    // The position counts from the start of the spoken line, so the line's offset is added:
    // position 0 in a line starting at 6 hilites from unit 6 of the whole example. The hilite runs
    // up to the next delimiter.
    int start = s.nCurrExplSpchOffset + position;
    if (start >= nUnits) return 1;
    int end = start;
    while (end < nUnits && !UCS2Map_IsWordDelimiter(text[end])) end++;
    return s.view.hiliteExplRange(start, end - start);
}

int PWL_OnEndOfSpeechExample() {
    if (haveView() && s.view.isExplVisible()) s.view.hiliteExplRange(0, 0);
    const unsigned short *text = hilitedAttTxt();
    if (explVisible() && text) {
        int nUnits = (int)UCS2_StrLen(text);
        int i = s.nCurrExplSpchOffset;
        while (i < nUnits && text[i] != kCR) i++;
        // Goes to the unit after the CR, or back to 0 after the last line, so the example is read
        // round and round while its panel stays open.
        s.nCurrExplSpchOffset = i < nUnits ? i + 1 : 0;
        // A text that ends in a CR would leave the offset at its very end, with an empty line to
        // read, so it goes back to the first line too.
        if (s.nCurrExplSpchOffset >= nUnits) s.nCurrExplSpchOffset = 0;
    }
    if (PWL_IsAttTxtVisible()) armTimer(s.speechExplTimer, kPWLSpeechExplDelayMs);
    return 1;
}

int PWL_GetExplSpeechOffset() { return s.nCurrExplSpchOffset; }
