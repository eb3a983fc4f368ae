// Registration of the command hot keys: every enabled entry of the logic
// controller's list (g_poHotKeyFunctions, host/hotkeys/HotKeyFunction.h) is
// taken system-wide through the desktop layer's key grabs
// (platform/desktop/PlatHotKeys.h); a press of one reaches the logic
// controller through UIL_HotKey (ui/logic/UILink.h). With the flag set the
// toolbar's button tooltips show each command's hot key.
//
// Design
// - One grab object per process, made at the first registration on the
//   main thread's run loop (common mode, so the keys also work while a
//   modal window runs its own mode) and disposed by unregistration, which
//   gives up every grab at once.
// - Registration writes each entry's position into its registration id and
//   remembers, per grab, the key, its modifiers and that id (at most
//   kHKCMaxHotKeys). A press is matched by key and modifiers (Caps Lock
//   ignored); the first enabled entry with the grab's id is the command.
//   Repeats and releases are not commands.
// - A key another program holds cannot be grabbed: that entry fails, the
//   result is false, and the remaining entries are still registered.
// - Tooltips: the button of each function id is given by
//   HKC_ButtonOfFunction. Registration and unregistration both label the
//   buttons by that one mapping, with the command's own label.
// Main thread only.
#pragma once

enum {
    // Grabs held at most.
    kHKCMaxHotKeys = 32
};

// The toolbar's side of the tooltips, installed by the toolbar (null
// entries or no table: no toolbar).
struct HKCToolbarCalls {
    // 1 when the button's control is enabled.
    int (*isButtonEnabled)(int button);
    // Sets the button's tooltip (UTF-16, terminated, valid during the call).
    void (*setButtonTooltip)(int button, const unsigned short *tooltip);
};

// Installs the toolbar's calls (copied); null: no toolbar.
void HKC_SetToolbar(const HKCToolbarCalls *calls);

// The toolbar button of a command (HotKeyNames.h function ids): 0 words 1,
// 1 speech 2, 2 reading 3, 4 dictation 4, 7 companion 5, 3 My Topics 6;
// 0 for every other id (no button).
int HKC_ButtonOfFunction(int functionId);

// Unregisters everything (HKC_UnregisterAllHotKeys with the same flag),
// then grabs every enabled entry of the list in list order. true when
// every grab succeeded and, with the flag set, a toolbar took the
// tooltips. false without a list, without an X server, when a grab failed
// (the others stay registered) or, with the flag, without a toolbar.
bool HKC_RegisterAllHotKeys(int flag);

// Gives up every grab and the grab object; with the flag set and a toolbar
// present, every button gets its command's plain label.
void HKC_UnregisterAllHotKeys(int flag);

// Grabs held now.
int HKC_GetRegisteredCount();
