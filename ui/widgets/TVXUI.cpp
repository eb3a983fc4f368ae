// The logic controller's calls to the toolbar.
#include "ui/widgets/TVXUI.h"

#include "ui/widgets/ButtonCell.h"
#include "ui/widgets/ToolbarController.h"

namespace {

// The toolbar and the button of a wrapper index; false when either is
// missing.
bool mapped(int index, ToolbarController **toolbar, int *button) {
    *toolbar = ToolbarController::current();
    *button = TBL_ButtonForWrapperIndex(index);
    // Both outputs are written even when the answer is false, so a caller may use them only after
    // true. A negative button means that the index has no button.
    return *toolbar != nullptr && *button >= 0;
}

}  // namespace

int TVXUI_SetUseAbbvex() { return 1; }

int TVXUI_EnableToolbarButton(int index, int on) {
    ToolbarController *toolbar = nullptr;
    int button = -1;
    if (!mapped(index, &toolbar, &button)) return 0;
    // From here on the toolbar's own button number is used, not the wrapper index; the two
    // numberings must not be mixed.
    return toolbar->setButtonEnabled(button, on != 0) ? 1 : 0;
}

int TVXUI_CheckToolbarButton(int index, int on) {
    ToolbarController *toolbar = nullptr;
    int button = -1;
    if (!mapped(index, &toolbar, &button)) return 0;
    const bool done = toolbar->setButtonState(button, on != 0);
    // This compares the wrapper index, not the mapped button. The click follows for on and off
    // alike, and the result returned is that of setting the state before it.
    if (index == 3) toolbar->runDictation();
    return done ? 1 : 0;
}

int TVXUI_IsButtonEnabled(int index) {
    ToolbarController *toolbar = nullptr;
    int button = -1;
    if (!mapped(index, &toolbar, &button)) return 0;
    return toolbar->isButtonEnabled(button) ? 1 : 0;
}

int TVXUI_IsButtonChecked(int index) {
    ToolbarController *toolbar = nullptr;
    int button = -1;
    if (!mapped(index, &toolbar, &button)) return 0;
    return toolbar->getButtonState(button) ? 1 : 0;
}

int TVXUI_SetButtonLabelVisible(int visible) {
    ToolbarController *toolbar = ToolbarController::current();
    if (toolbar == nullptr) return 0;
    const bool compact = visible == 0;
    // setCompact lays out the whole toolbar again, so it is skipped when the mode already fits.
    if (toolbar->isCompact() != compact) toolbar->setCompact(compact);
    return 1;
}

int TVXUI_PopUpTopicList() {
    ToolbarController *toolbar = ToolbarController::current();
    if (toolbar == nullptr) return 0;
    toolbar->popUpTopicList();
    return 1;
}

int TVXUI_ToggleVarnel() {
    ToolbarController *toolbar = ToolbarController::current();
    if (toolbar == nullptr) return 0;
    // A click, unlike setting the state, runs the toolbar's handler, which shows or hides the
    // companion.
    toolbar->button(kTBLCompanion)->click();
    return 1;
}

int TVXUI_SetPasswordMode(int on) {
    ToolbarController *toolbar = ToolbarController::current();
    if (toolbar == nullptr) return 0;
    // Locking is kept apart from enabling and from the on state, so those two are not set here.
    for (int button : {kTBLWords, kTBLSpeech, kTBLRead}) toolbar->setButtonLocked(button, on != 0);
    return 1;
}
