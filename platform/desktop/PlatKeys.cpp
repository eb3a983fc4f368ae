// PlatKeys: posted keys and held keys over XTest and XQueryKeymap.
#include "platform/desktop/PlatKeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/PlatKeyCodes.h"
#include "platform/desktop/PlatXConn.h"

struct PlatKeys {
    Display *display;  // our own connection
    int minCode;       // the server's key code range
    int maxCode;
    bool capsLockTapped;  // a key down turned Caps Lock on; its key up turns it off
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

void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(kPlatKeysRemapSettleMs)); }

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
    if (isDown) {
        for (const ModifierKey &m : kModifierKeys) {
            if ((modifiers & m.bit) == 0) continue;
            unsigned int code = PlatKeyCodes_ToX(m.vk);
            if (m.bit == kPlatModCapsLock) {
                if (tapCapsLock) {
                    batch.key(code, true);
                    batch.key(code, false);
                }
                continue;
            }
            batch.key(code, true);
        }
        batch.key(xKeyCode, true);
    } else {
        batch.key(xKeyCode, false);
        for (int i = (int)(sizeof kModifierKeys / sizeof kModifierKeys[0]) - 1; i >= 0; i--) {
            const ModifierKey &m = kModifierKeys[i];
            if ((modifiers & m.bit) == 0) continue;
            unsigned int code = PlatKeyCodes_ToX(m.vk);
            if (m.bit == kPlatModCapsLock) {
                if (tapCapsLock) {
                    batch.key(code, true);
                    batch.key(code, false);
                }
                continue;
            }
            batch.key(code, false);
        }
    }
    return batch.finish() ? 1 : 0;
}

// A key stroke that types one character.
struct Stroke {
    KeySym sym = NoSymbol;
    unsigned int code = 0;  // 0 until a key is chosen
    bool shift = false;
};

// The server's core keymap while one text is typed, with the spare codes
// mapped for it.
class Keymap {
public:
    Keymap(PlatKeys *keys) : m_keys(keys) {
        int nCodes = keys->maxCode - keys->minCode + 1;
        KeySym *syms =
            XGetKeyboardMapping(keys->display, (KeyCode)keys->minCode, nCodes, &m_symsPerCode);
        if (syms != nullptr) {
            m_syms.assign(syms, syms + (size_t)nCodes * m_symsPerCode);
            XFree(syms);
        }
    }
    ~Keymap() { restore(); }
    Keymap(const Keymap &) = delete;
    Keymap &operator=(const Keymap &) = delete;

    bool valid() const { return !m_syms.empty() && m_symsPerCode > 0; }

    // The key that gives sym on the first or second level, else false.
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

    // Maps a spare code to sym (the symbol on every level, so that neither
    // Shift nor Caps Lock changes it). 0 when no spare code is left.
    unsigned int mapSpare(KeySym sym) {
        int nCodes = m_keys->maxCode - m_keys->minCode + 1;
        // From the top: the low codes are the real keys.
        for (int i = nCodes - 1; i >= 0; i--) {
            bool empty = true;
            for (int level = 0; level < m_symsPerCode && empty; level++) {
                empty = m_syms[(size_t)i * m_symsPerCode + level] == NoSymbol;
            }
            if (!empty) continue;
            unsigned int code = (unsigned)(m_keys->minCode + i);
            std::vector<KeySym> syms(m_symsPerCode, sym);
            if (!PlatXConn_BeginTrap(m_keys->display)) return 0;
            XChangeKeyboardMapping(m_keys->display, (int)code, m_symsPerCode, syms.data(), 1);
            if (PlatXConn_EndTrap(m_keys->display) != 0) return 0;
            for (int level = 0; level < m_symsPerCode; level++) {
                m_syms[(size_t)i * m_symsPerCode + level] = sym;
            }
            m_mapped.push_back(code);
            return code;
        }
        return 0;
    }

    bool hasMapped() const { return !m_mapped.empty(); }

    // Unmaps the spare codes again. True when the server took it.
    bool restore() {
        if (m_mapped.empty()) return true;
        std::vector<KeySym> none(m_symsPerCode, NoSymbol);
        PlatXConn_BeginTrap(m_keys->display);
        for (unsigned int code : m_mapped) {
            XChangeKeyboardMapping(m_keys->display, (int)code, m_symsPerCode, none.data(), 1);
            size_t at = (size_t)((int)code - m_keys->minCode) * m_symsPerCode;
            for (int level = 0; level < m_symsPerCode; level++) m_syms[at + level] = NoSymbol;
        }
        m_mapped.clear();
        return PlatXConn_EndTrap(m_keys->display) == 0;
    }

private:
    PlatKeys *m_keys;
    int m_symsPerCode = 0;
    std::vector<KeySym> m_syms;          // m_symsPerCode symbols per code from minCode
    std::vector<unsigned int> m_mapped;  // spare codes mapped for now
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

// Types a group of strokes: the spare codes they need are mapped, the
// clients are given time to read the map, the keys go, and the map is put
// back once the clients have handled the keys.
bool typeGroup(PlatKeys *keys, Keymap *keymap, const std::vector<Stroke> &strokes) {
    if (keymap->hasMapped()) {
        XSync(keys->display, False);
        settle();
    }
    bool ok = true;
    unsigned int shift = PlatKeyCodes_ToX(kPlatVKeyShift);
    for (const Stroke &stroke : strokes) {
        EventBatch batch(keys->display);
        if (stroke.shift) batch.key(shift, true);
        batch.key(stroke.code, true);
        batch.key(stroke.code, false);
        if (stroke.shift) batch.key(shift, false);
        if (!batch.finish()) {
            ok = false;
            break;
        }
    }
    if (keymap->hasMapped()) {
        settle();
        if (!keymap->restore()) ok = false;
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
    return keys;
}

void PlatKeys_Dispose(PlatKeys **keys) {
    if (keys == nullptr || *keys == nullptr) return;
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
    std::vector<Stroke> group;
    for (size_t i = 0; i < syms.size(); i++) {
        Stroke stroke;
        stroke.sym = syms[i];
        // A symbol already mapped to a spare code in this group reuses it.
        if (!keymap.find(stroke.sym, &stroke)) {
            stroke.code = keymap.mapSpare(stroke.sym);
            if (stroke.code == 0) {
                // Out of spare codes: type the group, which frees them.
                if (group.empty() || !typeGroup(keys, &keymap, group)) return 0;
                group.clear();
                stroke.code = keymap.mapSpare(stroke.sym);
                if (stroke.code == 0) return 0;
            }
        }
        group.push_back(stroke);
    }
    return typeGroup(keys, &keymap, group) ? 1 : 0;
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
