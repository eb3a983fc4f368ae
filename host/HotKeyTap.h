// HotKeyTap: catches the keys of the input method's hot-key table for hosts
// whose keys never pass through the input method, swallows them and hands
// them (and the arrow keys) to one callback after the key has left the
// desktop's key path.
//
// Design
// - There is no filtering tap of the whole key stream under X. The tap
//   grabs exactly the keys of the shared hot-key table (host/imlink/
//   IMSharedTable.h) system-wide (platform/desktop/PlatHotKeys), so that the
//   focused application never sees them, and keeps the grabs equal to the
//   table: before the main loop sleeps it compares the table with what it
//   grabbed and grabs or ungrabs the difference. While the block-all byte
//   is set the whole keyboard is grabbed; modifier keys are not reported.
// - A grab covers the Num Lock and Caps Lock variants of its key, so a key
//   of the table is caught whatever lock is on; the match ignores Caps Lock
//   (a grabbed key cannot be given back to the application, so a key held
//   with Caps Lock must not be swallowed unreported).
// - The arrow keys that are not in the table are seen listen-only
//   (platform/desktop/PlatInputEvents) and reported without being taken.
// - The report is deferred through the process-local relay kHKTRelayName
//   (platform/LocalRelay): no other process can post to it.
// - The tap is installed inactive: until HKT_Resume nothing is grabbed and
//   nothing is reported. HKT_Pause gives up every grab.
//
// Main thread only: the grabs, the listener, the relay and the table check
// all run on the run loop of the thread that called HKT_Init, in its
// default mode.
#pragma once

#include <cstdint>

#include "host/imlink/IMLinkFormat.h"

struct IMSvrHooks;

// The relay the tap defers its reports through (local to this process).
inline constexpr const char *kHKTRelayName = "HKT_Local";

// Message ids on the relay: a key of the table, an arrow key that is not.
enum { kHKTMsgHotKey = 0, kHKTMsgArrowKey = 1 };

// Receives each report: the character the key types on the current layout
// (0 for none), the virtual key code, the modifier bits (kPlatMod*, Caps
// Lock included when it was on), 1 for an auto-repeat, the user data, and
// 1 for a key of the table (0 for an unmatched arrow key).
typedef void (*HKTCallbackFn)(unsigned short character, uint32_t keyCode, uint32_t modifiers,
                              int repeat, void *userData, int isHotKey);

// Attaches the shared segment, opens the grabs' and the listener's X
// connections and the relay, inactive. 1 on success; 0 when a tap exists
// already (nothing changes) or a step fails (everything is undone).
int HKT_Init();
// Gives up every grab, closes the connections and the relay, releases the
// segment, clears the callback and the active flag. Harmless without a tap.
void HKT_Deinit();
// 1 while a tap exists.
int HKT_IsInitialzed();
// Activate or deactivate; 1 when a tap exists, else 0 (nothing changes).
int HKT_Pause();
int HKT_Resume();
// 1 while not active (also without a tap).
int HKT_IsPaused();
// Stores the callback; a null function also clears the user data.
void HKT_SetCallback(HKTCallbackFn fn, void *userData);
// Does nothing: unmatched arrow keys are always reported.
void HKT_SetMonitorArrowKeys(int flag);
// Queues the 12-byte record with the message id on the tap's relay. 1 when
// queued; 0 without a tap or when the relay refuses it.
int HKT_SendKeystrokeToSelf(int32_t msgId, const IMKeyRecord &record);

// Fills the hot-key tap entries of the input-method server's hooks
// (host/IMSvr.h) with this module's functions; the other entries stay.
void HKT_FillServerHooks(IMSvrHooks *hooks);
