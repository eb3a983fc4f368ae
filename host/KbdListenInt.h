// Internals shared by the keyboard listeners (KbdEventTap, HidKbdListener;
// no other file includes this): the modifiers held, followed from the key
// stream itself.
//
// The listen-only key events carry no modifier state of their own; the
// state the server reports when an event is handled may already be that of
// later keys (a fast Control+A is handled after Control went up). The
// modifier keys' own presses and releases come in order with the other
// keys, so the modifiers of each key are known from them. Caps Lock is a
// lock, not a held key: its state is the server's.
#pragma once

#include <cstdint>

#include "platform/PlatKeyCodes.h"
#include "platform/desktop/PlatInputEvents.h"

struct KbdModTracker {
    uint16_t heldKeys;  // bit (vk - kPlatVKeyRightCommand) for each modifier key held
};

// Right-hand modifier bits reported by the listener that undoes keys.
enum : uint16_t { kKbdRightShift = 0x2000, kKbdRightOption = 0x4000, kKbdRightControl = 0x8000 };

// Takes a key event into the tracker. Returns 1 when it was a modifier
// key's (press or release), else 0.
inline int kbdTrackModifier(KbdModTracker *tracker, const PlatInputEvent *event) {
    if (event->vk < kPlatVKeyRightCommand || event->vk > kPlatVKeyRightControl) return 0;
    uint16_t bit = (uint16_t)(1u << (event->vk - kPlatVKeyRightCommand));
    if (event->kind == kPlatInputKeyDown) {
        tracker->heldKeys |= bit;
    } else if (event->kind == kPlatInputKeyUp) {
        tracker->heldKeys &= (uint16_t)~bit;
    }
    return 1;
}

// The modifiers (kPlatMod*, and with withRightBits the kKbdRight* bits) of
// a key pressed now; capsLockOn from the server's state.
inline uint16_t kbdModifiers(const KbdModTracker &tracker, int capsLockOn, int withRightBits) {
    auto held = [&tracker](unsigned vk) {
        return (tracker.heldKeys & (1u << (vk - kPlatVKeyRightCommand))) != 0;
    };
    uint16_t mods = 0;
    if (held(kPlatVKeyCommand) || held(kPlatVKeyRightCommand)) mods |= kPlatModCommand;
    if (held(kPlatVKeyShift) || held(kPlatVKeyRightShift)) mods |= kPlatModShift;
    if (held(kPlatVKeyOption) || held(kPlatVKeyRightOption)) mods |= kPlatModOption;
    if (held(kPlatVKeyControl) || held(kPlatVKeyRightControl)) mods |= kPlatModControl;
    if (capsLockOn) mods |= kPlatModCapsLock;
    if (withRightBits) {
        if (held(kPlatVKeyRightShift)) mods |= kKbdRightShift;
        if (held(kPlatVKeyRightOption)) mods |= kKbdRightOption;
        if (held(kPlatVKeyRightControl)) mods |= kKbdRightControl;
    }
    return mods;
}
