// The toolbar's logic: numbering, quit policy, placement, title, key steps.
#include "ui/logic/ToolbarLogic.h"

#include <algorithm>
#include <cstring>

#include "MapCommon/Dbg.h"
#include "ui/logic/PredPlacement.h"

// Answers the toolbar's questions without touching a widget: the functions take plain values or a
// table of callbacks, return plain results and keep nothing between calls. Only the quit decision
// has a longer flow. It asks the hooks for unsaved changes, then for the setting, then if need be
// the user, and both ways of saving meet in saveOrReport. The other functions stand alone and need
// no order of calls.
int TBL_ButtonForWrapperIndex(int wrapperIndex) {
    // Slot 0 is filler so that the wrapper index can be used directly. The two numberings cross
    // (wrapper 3 gives button 4, wrapper 5 gives button 3), so no fixed offset could replace the
    // table.
    static const int kMap[8] = {-1, kTBLWords, kTBLSpeech,   kTBLDictation,
                                -1, kTBLRead,  kTBLMyTopics, kTBLCompanion};
    if (wrapperIndex < 1 || wrapperIndex > 7) return -1;
    return kMap[wrapperIndex];
}

namespace {

const char kQuitTrace[] = "ToolbarController::applicationShouldTerminate > ";

// Saves, and on failure lets the user choose between staying and quitting.
int saveOrReport(const TBLQuitHooks &hooks, TBLQuitOutcome *outcome) {
    const int rc = hooks.save(hooks.user);
    if (rc == 0) {
        *outcome = kTBLQuitSaved;
        return 1;
    }
    Dbg1("%s[Failed] Saving the vocabulary failed (%d).\n", kQuitTrace, rc);
    // Just the answer 1 lets the program end; any other value counts as staying.
    if (hooks.saveFailed(hooks.user, rc) == 1) {
        *outcome = kTBLQuitSaveFailedQuit;
        return 1;
    }
    *outcome = kTBLQuitSaveFailedStay;
    return 0;
}

}  // namespace

int TBL_ApplyQuitPolicy(const TBLQuitHooks &hooks, TBLQuitOutcome *outcome) {
    TBLQuitOutcome local = kTBLQuitUnchanged;
    // From here on outcome can be written without a null check.
    if (outcome == nullptr) outcome = &local;
    *outcome = kTBLQuitUnchanged;
    Dbg1("%sTavix is about to quit.\n", kQuitTrace);
    if (!hooks.isChanged(hooks.user)) return 1;

    int policy = kTBLQuitSave;
    // With no setting to read, the user is asked, overriding the preset value that would save
    // silently.
    if (!hooks.readPolicy(hooks.user, &policy)) policy = kTBLQuitAsk;
    switch (policy) {
        case kTBLQuitSave:
            Dbg1("%sAutomatically save all changes in the vocabulary.\n", kQuitTrace);
            return saveOrReport(hooks, outcome);
        case kTBLQuitDiscard:
            Dbg1("%sAutomatically discard all changes in the vocabulary.\n", kQuitTrace);
            *outcome = kTBLQuitDiscarded;
            return 1;
        case kTBLQuitAsk:
            break;
        default:
            *outcome = kTBLQuitOtherPolicy;
            return 1;
    }

    Dbg1("%sAsking the user what to do with the unsaved changes.\n", kQuitTrace);
    switch (hooks.ask(hooks.user)) {
        case kTBLAnswerYes:
            Dbg1("%sThe user decided to save the changes.\n", kQuitTrace);
            return saveOrReport(hooks, outcome);
        case kTBLAnswerNo:
            Dbg1("%sThe user decided to discard the changes.\n", kQuitTrace);
            *outcome = kTBLQuitDiscarded;
            return 1;
        default:
            // Cancel, and a question that could not be asked: the changes stay
            // and so does the program, rather than losing them unasked.
            Dbg1("%sThe user decided not to save the changes and also not quit Tavix.\n",
                 kQuitTrace);
            *outcome = kTBLQuitCancelled;
            return 0;
    }
}

void TBL_ClampTopLeft(int vx, int vy, int vw, int vh, int w, int h, int *x, int *top) {
    PPL_PushInside(PPLRect{vx, vy, vw, vh}, w, h, x, top);
}

std::u16string TBL_WindowTitle(const unsigned short *name) {
    static const char16_t kSuffix[] = u" - Tavix";
    std::u16string title;
    if (name != nullptr) {
        // Copied unit by unit, so surrogate pairs pass through unchanged.
        for (const unsigned short *p = name; *p != 0; ++p) title.push_back((char16_t)*p);
    }
    if (title.empty()) return u"Tavix";
    return title + kSuffix;
}

std::vector<TBLKeyStep> TBL_ParseKeySequence(const char *sequence) {
    std::vector<TBLKeyStep> steps;
    if (sequence == nullptr) return steps;
    const size_t nBytes = std::strlen(sequence);
    if (nBytes < 2 || nBytes % 2 != 0) return steps;
    for (size_t i = 0; i < nBytes; i += 2) {
        // Going through unsigned char keeps codes from 128 up positive where char is signed: byte
        // 0xFF gives 255, not -1. The bytes 0x37 'd' 0x37 'u' become {55, down}, {55, up}.
        steps.push_back(TBLKeyStep{(int)(unsigned char)sequence[i], sequence[i + 1] == 'd'});
    }
    return steps;
}
