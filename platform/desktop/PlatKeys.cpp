// PlatKeys: posted keys and held keys over XTest and XQueryKeymap.
#include "platform/desktop/PlatKeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatXConn.h"

// A spare key code mapped to a character's key symbol.
struct PlatKeysSpare {
    unsigned int code;
    unsigned long sym;  // KeySym
};

struct PlatKeys {
    Display *display;  // our own connection
    int minCode;       // the server's key code range
    int maxCode;
    bool capsLockTapped;                // a key down turned Caps Lock on; its key up turns it off
    std::vector<PlatKeysSpare> spares;  // spare codes we mapped and have not restored yet
    double lastSpareUse;                // when a key of a spare code was last typed (seconds)
    RunLoopTimer *restoreTimer;         // restores the spares once idle; null without a loop
};

namespace {

// The modifier keys in the order they go down (they come up in reverse).
struct ModifierKey {
    unsigned int bit;  // kPlatMod...
    unsigned int vk;   // its key
};
const ModifierKey kModifierKeys[] = {
    {kPlatModCapsLock, kPlatVKeyCapsLock}, {kPlatModCommand, kPlatVKeyCommand},
    {kPlatModControl, kPlatVKeyControl},   {kPlatModOption, kPlatVKeyOption},
    {kPlatModShift, kPlatVKeyShift},
};

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Unmaps our spare codes; first waits until the last key typed on one is
// holdMs old, so that the clients have read the map it was typed with
// (some read it only when the key comes to be handled). A code that no
// longer holds our symbol (the keymap was replaced since) is left as it is.
// False when the server refused.
bool restoreSpares(PlatKeys *keys, int holdMs = kPlatKeysRemapHoldMs) {
    RunLoop_SetTimerNextFire(keys->restoreTimer, kRunLoopForever);
    if (keys->spares.empty()) return true;
    double wait = keys->lastSpareUse + holdMs / 1000.0 - nowSeconds();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    if (!PlatXConn_BeginTrap(keys->display)) return false;
    for (const PlatKeysSpare &spare : keys->spares) {
        int perCode = 0;
        KeySym *now = XGetKeyboardMapping(keys->display, (KeyCode)spare.code, 1, &perCode);
        if (now == nullptr) continue;
        bool ours = false;
        for (int level = 0; level < perCode; level++) ours = ours || now[level] == spare.sym;
        if (ours) {
            std::vector<KeySym> none(perCode, NoSymbol);
            XChangeKeyboardMapping(keys->display, (int)spare.code, perCode, none.data(), 1);
        }
        XFree(now);
    }
    keys->spares.clear();
    return PlatXConn_EndTrap(keys->display) == 0;
}

void onRestoreTimer(RunLoopTimer *, void *userData) {
    PlatKeys *keys = static_cast<PlatKeys *>(userData);
    double idle = nowSeconds() - keys->lastSpareUse;
    if (idle * 1000.0 < kPlatKeysRemapHoldMs) {
        RunLoop_SetTimerNextFire(keys->restoreTimer, kPlatKeysRemapHoldMs / 1000.0 - idle);
        return;
    }
    restoreSpares(keys);
}

// Posts key events and reports whether the server took them all. The
// events are sent and checked in one round trip at the end.
class EventBatch {
public:
    explicit EventBatch(Display *display) : m_display(display) {
        m_ok = PlatXConn_BeginTrap(display) == 1;
    }
    void key(unsigned int code, bool down) {
        if (m_ok && !XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime)) {
            m_ok = false;
        }
    }
    // Flushes, waits for the server and ends the trap.
    bool finish() {
        int rc = PlatXConn_EndTrap(m_display);
        return m_ok && rc == 0;
    }

private:
    Display *m_display;
    bool m_ok;
};

bool capsLockIsOn(PlatKeys *keys) {
    XkbStateRec state;
    return XkbGetState(keys->display, XkbUseCoreKbd, &state) == Success &&
           (state.locked_mods & LockMask) != 0;
}

int postKey(PlatKeys *keys, unsigned int xKeyCode, int isDown, unsigned int modifiers) {
    if (keys == nullptr || (int)xKeyCode < keys->minCode || (int)xKeyCode > keys->maxCode ||
        (modifiers & ~(unsigned)kPlatModAll) != 0) {
        return 0;
    }
    // Caps Lock locks on a tap rather than being held: tapped on only when
    // it is off, and off again after the key only when we turned it on.
    bool tapCapsLock = false;
    if ((modifiers & kPlatModCapsLock) != 0) {
        tapCapsLock = isDown ? !capsLockIsOn(keys) : keys->capsLockTapped;
        keys->capsLockTapped = isDown && tapCapsLock;
    }
    EventBatch batch(keys->display);
    // A modifier goes down before the key and up after it; the lock key is
    // tapped on either side instead (when it was off).
    auto modifier = [&](const ModifierKey &m, bool down) {
        if ((modifiers & m.bit) == 0) return;
        unsigned int code = PlatKeyCodes_ToX(m.vk);
        if (m.bit == kPlatModCapsLock) {
            if (tapCapsLock) {
                batch.key(code, true);
                batch.key(code, false);
            }
            return;
        }
        batch.key(code, down);
    };
    if (isDown) {
        for (const ModifierKey &m : kModifierKeys) modifier(m, true);
        batch.key(xKeyCode, true);
    } else {
        batch.key(xKeyCode, false);
        for (int i = (int)(sizeof kModifierKeys / sizeof kModifierKeys[0]) - 1; i >= 0; i--)
            modifier(kModifierKeys[i], false);
    }
    return batch.finish() ? 1 : 0;
}

// A key stroke that types one character.
struct Stroke {
    KeySym sym = NoSymbol;
    unsigned int code = 0;  // 0 until a key is chosen
    bool shift = false;
};

// The server's core keymap as read for one text; spare codes mapped while
// the text is typed are noted in it and in the object.
class Keymap {
public:
    explicit Keymap(PlatKeys *keys) : m_keys(keys) { read(); }

    bool read() {
        int nCodes = m_keys->maxCode - m_keys->minCode + 1;
        KeySym *syms =
            XGetKeyboardMapping(m_keys->display, (KeyCode)m_keys->minCode, nCodes, &m_symsPerCode);
        m_syms.clear();
        if (syms != nullptr) {
            m_syms.assign(syms, syms + (size_t)nCodes * m_symsPerCode);
            XFree(syms);
        }
        return valid();
    }

    bool valid() const { return !m_syms.empty() && m_symsPerCode > 0; }

    // The key that gives sym on the first or second level, else false. A
    // spare code mapped earlier gives it on its first level.
    bool find(KeySym sym, Stroke *stroke) const {
        int nCodes = m_keys->maxCode - m_keys->minCode + 1;
        for (int i = 0; i < nCodes; i++) {
            for (int level = 0; level < 2 && level < m_symsPerCode; level++) {
                if (m_syms[(size_t)i * m_symsPerCode + level] == sym) {
                    stroke->code = (unsigned)(m_keys->minCode + i);
                    stroke->shift = level == 1;
                    return true;
                }
            }
        }
        return false;
    }

    // The lowest key that gives sym on its first level, else false.
    bool findFirstLevel(KeySym sym, Stroke *stroke) const {
        int nCodes = m_keys->maxCode - m_keys->minCode + 1;
        for (int i = 0; i < nCodes; i++) {
            if (m_syms[(size_t)i * m_symsPerCode] == sym) {
                stroke->code = (unsigned)(m_keys->minCode + i);
                stroke->shift = false;
                return true;
            }
        }
        return false;
    }

    // Reserves a spare code for sym (the symbol on every level, so that
    // neither Shift nor Caps Lock changes it); commit() maps the reserved
    // codes. 0 when no spare code is left.
    unsigned int reserveSpare(KeySym sym) {
        int nCodes = m_keys->maxCode - m_keys->minCode + 1;
        // From the top: the low codes are the real keys.
        for (int i = nCodes - 1; i >= 0; i--) {
            bool empty = true;
            for (int level = 0; level < m_symsPerCode && empty; level++) {
                empty = m_syms[(size_t)i * m_symsPerCode + level] == NoSymbol;
            }
            if (!empty) continue;
            for (int level = 0; level < m_symsPerCode; level++) {
                m_syms[(size_t)i * m_symsPerCode + level] = sym;
            }
            unsigned int code = (unsigned)(m_keys->minCode + i);
            m_reserved.push_back(PlatKeysSpare{code, sym});
            return code;
        }
        return 0;
    }

    // Maps the reserved codes, one change per run of consecutive codes (so
    // that the clients get fewer change notices), and gives the clients
    // kPlatKeysRemapSettleMs to take them in. The codes between runs are not
    // rewritten: a key's richer definition does not survive a round trip
    // through the core map. False when the server refuses.
    bool commit() {
        if (m_reserved.empty()) return true;
        std::vector<unsigned int> codes;
        for (const PlatKeysSpare &spare : m_reserved) codes.push_back(spare.code);
        std::sort(codes.begin(), codes.end());
        bool ok = PlatXConn_BeginTrap(m_keys->display);
        for (size_t first = 0; ok && first < codes.size();) {
            size_t last = first;
            while (last + 1 < codes.size() && codes[last + 1] == codes[last] + 1) last++;
            size_t at = (size_t)((int)codes[first] - m_keys->minCode) * m_symsPerCode;
            XChangeKeyboardMapping(m_keys->display, (int)codes[first], m_symsPerCode, &m_syms[at],
                                   (int)(last - first + 1));
            first = last + 1;
        }
        ok = ok && PlatXConn_EndTrap(m_keys->display) == 0;
        if (ok) {
            m_keys->spares.insert(m_keys->spares.end(), m_reserved.begin(), m_reserved.end());
            std::this_thread::sleep_for(std::chrono::milliseconds(kPlatKeysRemapSettleMs));
        }
        m_reserved.clear();
        return ok;
    }

private:
    PlatKeys *m_keys;
    int m_symsPerCode = 0;
    std::vector<KeySym> m_syms;             // m_symsPerCode symbols per code from minCode
    std::vector<PlatKeysSpare> m_reserved;  // spare codes to map at the next commit
};

// The key symbols of the text's characters; false at a lone surrogate or a
// character without a key symbol.
bool symsOfText(const unsigned short *units, int nUnits, std::vector<KeySym> *syms) {
    for (int i = 0; i < nUnits; i++) {
        unsigned int c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < nUnits && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return false;
        }
        KeySym sym = NoSymbol;
        if (c == '\n') {
            sym = XK_Return;
        } else if (c == '\t') {
            sym = XK_Tab;
        } else if (c >= 0x20 && c != 0x7F) {
            sym = xkb_utf32_to_keysym(c);
        }
        if (sym == NoSymbol) return false;
        syms->push_back(sym);
    }
    return true;
}

bool isSpare(const PlatKeys *keys, unsigned int code) {
    for (const PlatKeysSpare &spare : keys->spares) {
        if (spare.code == code) return true;
    }
    return false;
}

// Types strokes, each synced and checked; notes when a spare code was used.
bool typeStrokes(PlatKeys *keys, const std::vector<Stroke> &strokes) {
    unsigned int shift = PlatKeyCodes_ToX(kPlatVKeyShift);
    bool usedSpare = false;
    bool ok = true;
    for (const Stroke &stroke : strokes) {
        EventBatch batch(keys->display);
        if (stroke.shift) batch.key(shift, true);
        batch.key(stroke.code, true);
        batch.key(stroke.code, false);
        if (stroke.shift) batch.key(shift, false);
        usedSpare = usedSpare || isSpare(keys, stroke.code);
        if (!batch.finish()) {
            ok = false;
            break;
        }
    }
    if (usedSpare) {
        keys->lastSpareUse = nowSeconds();
        RunLoop_SetTimerNextFire(keys->restoreTimer, kPlatKeysRemapHoldMs / 1000.0);
    }
    return ok;
}

}  // namespace

PlatKeys *PlatKeys_Create() {
    Display *display = PlatXConn_Open();
    if (display == nullptr) return nullptr;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        PlatXConn_Close(display);
        return nullptr;
    }
    PlatKeys *keys = new PlatKeys();
    keys->display = display;
    XDisplayKeycodes(display, &keys->minCode, &keys->maxCode);
    // In every mode, so that a nested run does not hold the restore back.
    keys->restoreTimer = RunLoop_AddTimer(RunLoop_Current(), kRunLoopCommonMode, kRunLoopForever, 0,
                                          onRestoreTimer, keys);
    return keys;
}

void PlatKeys_Dispose(PlatKeys **keys) {
    if (keys == nullptr || *keys == nullptr) return;
    restoreSpares(*keys);
    RunLoop_DisposeTimer(&(*keys)->restoreTimer);
    PlatXConn_Close((*keys)->display);
    delete *keys;
    *keys = nullptr;
}

int PlatKeys_PostVirtualKey(PlatKeys *keys, unsigned int vk, int isDown, unsigned int modifiers) {
    unsigned int code = PlatKeyCodes_ToX(vk);
    if (code == 0) return 0;
    return postKey(keys, code, isDown, modifiers);
}

int PlatKeys_PostXKey(PlatKeys *keys, unsigned int xKeyCode, int isDown, unsigned int modifiers) {
    return postKey(keys, xKeyCode, isDown, modifiers);
}

int PlatKeys_TapVirtualKey(PlatKeys *keys, unsigned int vk, unsigned int modifiers) {
    return PlatKeys_PostVirtualKey(keys, vk, 1, modifiers) &&
           PlatKeys_PostVirtualKey(keys, vk, 0, modifiers);
}

int PlatKeys_PostText(PlatKeys *keys, const unsigned short *units, int nUnits) {
    if (keys == nullptr || nUnits < 0 || (units == nullptr && nUnits > 0)) return 0;
    std::vector<KeySym> syms;
    if (!symsOfText(units, nUnits, &syms)) return 0;
    if (syms.empty()) return 1;
    Keymap keymap(keys);
    if (!keymap.valid()) return 0;
    std::vector<Stroke> strokes;
    for (KeySym sym : syms) {
        Stroke stroke;
        stroke.sym = sym;
        // Found also on a spare code mapped earlier, by this text or another.
        if (!keymap.find(sym, &stroke)) {
            stroke.code = keymap.reserveSpare(sym);
            if (stroke.code == 0) {
                // Out of spare codes: type what we have, free ours, go on.
                if (!keymap.commit() || !typeStrokes(keys, strokes) ||
                    !restoreSpares(keys, kPlatKeysRecycleHoldMs) || !keymap.read()) {
                    return 0;
                }
                strokes.clear();
                stroke.code = keymap.reserveSpare(sym);
                if (stroke.code == 0) return 0;
            }
        }
        strokes.push_back(stroke);
    }
    return keymap.commit() && typeStrokes(keys, strokes) ? 1 : 0;
}

unsigned int PlatKeys_FindLevel3XKey(PlatKeys *keys) {
    if (keys == nullptr) return 0;
    Keymap keymap(keys);
    Stroke stroke;
    if (!keymap.valid() || !keymap.findFirstLevel(XK_ISO_Level3_Shift, &stroke)) return 0;
    return stroke.code;
}

int PlatKeys_RestoreKeymap(PlatKeys *keys) {
    if (keys == nullptr) return 0;
    return restoreSpares(keys) ? 1 : 0;
}

int PlatKeys_GetHeldKeys(PlatKeys *keys, unsigned char bitmap[kPlatKeysBitmapBytes]) {
    memset(bitmap, 0, kPlatKeysBitmapBytes);
    if (keys == nullptr) return 0;
    char xKeys[32];
    memset(xKeys, 0, sizeof xKeys);
    XQueryKeymap(keys->display, xKeys);
    for (unsigned int xkc = 8; xkc < 256; xkc++) {
        if ((xKeys[xkc / 8] & (1 << (xkc % 8))) == 0) continue;
        unsigned int vk = PlatKeyCodes_FromX(xkc);
        if (vk < (unsigned)kPlatVKeyCount) bitmap[vk / 8] |= (unsigned char)(1u << (vk % 8));
    }
    return 1;
}

int PlatKeys_BitmapHasNonModifier(const unsigned char bitmap[kPlatKeysBitmapBytes]) {
    unsigned char copy[kPlatKeysBitmapBytes];
    memcpy(copy, bitmap, sizeof copy);
    for (unsigned int vk = kPlatVKeyCommand; vk <= (unsigned)kPlatVKeyControl; vk++) {
        copy[vk / 8] &= (unsigned char)~(1u << (vk % 8));
    }
    for (unsigned char byte : copy) {
        if (byte != 0) return 1;
    }
    return 0;
}

int PlatKeys_IsNonModifierKeyHeld(PlatKeys *keys) {
    unsigned char bitmap[kPlatKeysBitmapBytes];
    if (!PlatKeys_GetHeldKeys(keys, bitmap)) return 0;
    return PlatKeys_BitmapHasNonModifier(bitmap);
}
