// KeyboardLayout: the keyboard layout scanner. Works out, for every virtual
// key code 0..127 and every combination of Shift, Control and Option, the
// text the key types in a layout, including what it types after each dead
// key of the layout. The keystroke synthesis (host/C2V.h) builds its
// character-to-keystroke table from the result.
//
// Design
// - A layout is seen as keys that carry one symbol per shift state. A shift
//   state is a set of modifier bits (kShiftState...), possibly after a dead
//   key typed with its own bits. The scan starts with the 16 plain states;
//   each dead key with a dead character (what the dead key followed by
//   Space types) not seen before adds 12 dead-key states, which are scanned
//   in turn. States in which no key types anything but the expected text
//   (nothing for a plain state, the dead character after a dead key) are
//   removed at the end, with the matching entry of every key.
// - Translation goes through PlatLayout (xkbcommon with the compose table
//   for dead keys). The fourth modifier bit (kShiftStateFourth) is never
//   loaded, so its states type what the states without it type.
// - A modifier key state is a 256-byte array indexed by key number: the
//   high bit (0x80) means held; for Caps Lock (57) the low bit means locked.
//   The scan reads 56 Shift, 57 Caps Lock, 58 Option, 59 Control and the
//   left/right twins 224..231 (224 left Control, 225 left Shift, 226 left
//   Option, 227 left Command, 228..231 the right ones).
// - A layout object lives for one scan: created, filled by GetAllSymbols,
//   read, destroyed. Main thread only.
#pragma once

#include "MapCommon/ClassObject.h"
#include "MapCommon/FlexStr.h"
#include "host/KLSource.h"

// Shift-state bits.
enum {
    kShiftStateShift = 0x01,
    kShiftStateControl = 0x02,
    kShiftStateOption = 0x04,
    kShiftStateFourth = 0x08,  // never loaded: types what the state without it types
    kShiftStateCustom = 0x10,  // the custom shift key (no layout has one here)
    kShiftStateCapsLock = 0x20
};

// Key number for "no key" (no dead key, no custom shift key).
constexpr unsigned int kKeyboardLayoutNoKey = 255;

// UTF-16 units one translation may give; a key that types this many or
// more records nothing.
constexpr int kKeyboardLayoutSymbolBufferSize = 10;

// Keys scanned: virtual key codes 0 .. kKeyboardLayoutKeyCount - 1.
constexpr int kKeyboardLayoutKeyCount = 128;

// Bytes of a modifier key state.
constexpr int kKeyboardLayoutKeyStateBytes = 256;

class CShiftState : public CClassObject {
public:
    // Bits 0, no dead key.
    CShiftState();
    CShiftState(unsigned int bits, unsigned int deadKey, unsigned short deadVirtualKey,
                unsigned int deadKeyBits);
    // Equal when all four fields are.
    bool operator==(const CShiftState &other) const;

    unsigned int m_nBits;              // kShiftState... bits
    unsigned int m_nDeadKey;           // key number typed first; kKeyboardLayoutNoKey: none
    unsigned short m_nDeadVirtualKey;  // its virtual key code
    unsigned int m_nDeadKeyBits;       // the bits the dead key is typed with
};

class CKeySymbol : public CClassObject {
public:
    CKeySymbol(const CShiftState &state, const CFlexStr<unsigned short> &text, unsigned int isDead);
    // The text typed (the dead character for a dead key).
    void GetSymbol(CFlexStr<unsigned short> &text) const { text = m_text; }
    void GetShiftState(CShiftState &state) const { state = m_shiftState; }
    // Nonzero when the key is itself a dead key in this state.
    unsigned int IsDeadKey() const { return m_nIsDead; }

private:
    CShiftState m_shiftState;         // an owned copy
    CFlexStr<unsigned short> m_text;  // UTF-16
    unsigned int m_nIsDead;           // the key is a dead key here
};

class CVirtualKey : public CClassObject {
public:
    explicit CVirtualKey(unsigned short virtualKey);
    // Deletes every symbol.
    virtual ~CVirtualKey();
    CVirtualKey(const CVirtualKey &) = delete;
    CVirtualKey &operator=(const CVirtualKey &) = delete;

    unsigned short GetVirtualKey() const { return m_nVirtualKey; }
    // The text of the first symbol whose state equals state. 1 when found,
    // else 0 (text untouched).
    int FindShiftStateSymbol(const CShiftState &state, CFlexStr<unsigned short> &text) const;

    unsigned short m_nVirtualKey;  // the key's virtual key code
    unsigned int m_nScanCode;      // the same code
    // One entry per shift state of the layout, in the layout's order;
    // owned CKeySymbol*; null: the key types nothing in that state.
    TCArray<CClassObject *> m_pSymbols;
};

class CKeyboardLayout : public CClassObject {
public:
    CKeyboardLayout();
    // Deletes every key and shift state.
    virtual ~CKeyboardLayout();
    CKeyboardLayout(const CKeyboardLayout &) = delete;
    CKeyboardLayout &operator=(const CKeyboardLayout &) = delete;

    // Fills the layout from layoutData (isUnicode must be set: there is no
    // 8-bit data here). 1, or 0 on failure (null data, a failed load or
    // removal); the arrays then hold what was scanned so far.
    int GetAllSymbols(const KLLayoutData *layoutData, unsigned int isUnicode);

    // Translates virtual key vk with the modifiers of keyState (null: none)
    // into buffer (bufferSize units). Returns the units typed (a count of
    // bufferSize or more means the text did not fit and the buffer holds
    // its first units), -1 for a dead key (the buffer holds the dead
    // character, terminated; the dead key stays pending for the next
    // translation), 0 when nothing is typed or translation fails. scanCode
    // and flags are not used.
    int ToUnicodeEx(unsigned int vk, unsigned int scanCode, const unsigned char *keyState,
                    unsigned short *buffer, int bufferSize, unsigned int flags,
                    const KLLayoutData *layoutData);

    // The key with this virtual key code into *key (null when there is
    // none); 0 only for a null out pointer.
    int FindSCKey(unsigned int keyCode, CVirtualKey **key) const;

    int GetKeyCount() const { return m_pVKeys.GetSize(); }
    CVirtualKey *GetKeyAt(int i) const { return (CVirtualKey *)m_pVKeys.GetAt(i); }
    int GetShiftStateCount() const { return m_pShiftStates.GetSize(); }
    CShiftState *GetShiftStateAt(int i) const { return (CShiftState *)m_pShiftStates.GetAt(i); }

private:
    void clearArrays();
    int lookUpSymbol(CShiftState *state, CVirtualKey *key);
    int loadShiftState(const CShiftState *state, unsigned char *keyState);
    int deadKeySymbolFromShiftState(const CShiftState *state, CFlexStr<unsigned short> &text);
    int isDeadKeyUnique(const CFlexStr<unsigned short> &deadChar);
    int addDeadKeyStates(unsigned int deadKey, unsigned short deadVirtualKey,
                         unsigned int deadKeyBits);
    int isValidControlStateSymbol(const CShiftState *state, const CFlexStr<unsigned short> &text,
                                  unsigned int scanCode);
    int removeRedundantShiftStates();

    TCArray<CClassObject *> m_pVKeys;        // owned CVirtualKey*, ascending by key code
    TCArray<CClassObject *> m_pShiftStates;  // owned CShiftState*, in scan order
    int m_nCustomShiftKey;                   // kKeyboardLayoutNoKey: none (always)
    int m_bShiftStateLoaded;                 // never set by the scan
    unsigned int m_bIsUnicode;               // translate with Unicode data
    PlatLayoutDeadState m_deadKeyState;      // pending dead keys between translations
    const KLLayoutData *m_pLayoutData;       // the data of the running scan
};
