// KeyboardLayout: the keyboard layout scanner over PlatLayout.
#include "host/KeyboardLayout.h"

#include <cstring>
#include <new>

#include "MapCommon/Dbg.h"

typedef CFlexStr<unsigned short> UStr;

namespace {

// Key numbers of the modifier key state.
enum {
    kKeyShift = 56,
    kKeyCapsLock = 57,
    kKeyOption = 58,
    kKeyControl = 59,
    kKeyLeftControl = 224,
    kKeyLeftShift = 225,
    kKeyLeftOption = 226,
    kKeyLeftCommand = 227,
    kKeyRightControl = 228,
    kKeyRightShift = 229,
    kKeyRightOption = 230,
    kKeyRightCommand = 231
};

// The plain shift states the scan starts with (bits 0 .. 15).
constexpr unsigned int kPlainStateCount = 16;

// The virtual key whose translation after a dead key gives its character.
constexpr unsigned int kSpaceKey = 49;

bool held(const unsigned char *keyState, int key) { return (keyState[key] & 0x80) != 0; }

// The suite's modifier bits of a key state (null: none).
unsigned int modifiersOf(const unsigned char *keyState) {
    if (keyState == nullptr) return 0;
    unsigned int modifiers = 0;
    if (held(keyState, kKeyShift) || held(keyState, kKeyLeftShift) ||
        held(keyState, kKeyRightShift)) {
        modifiers |= kPlatModShift;
    }
    if (held(keyState, kKeyControl) || held(keyState, kKeyLeftControl) ||
        held(keyState, kKeyRightControl)) {
        modifiers |= kPlatModControl;
    }
    if (held(keyState, kKeyOption) || held(keyState, kKeyLeftOption) ||
        held(keyState, kKeyRightOption)) {
        modifiers |= kPlatModOption;
    }
    if (held(keyState, kKeyLeftCommand) || held(keyState, kKeyRightCommand)) {
        modifiers |= kPlatModCommand;
    }
    if (keyState[kKeyCapsLock] & 0x01) modifiers |= kPlatModCapsLock;
    return modifiers;
}

// Copies up to n units and a terminator when there is room for it.
void copyUnits(unsigned short *buffer, int bufferSize, const unsigned short *units, int n) {
    int nCopy = n < bufferSize ? n : bufferSize;
    memcpy(buffer, units, (size_t)nCopy * sizeof(unsigned short));
    if (n < bufferSize) buffer[n] = 0;
}

}  // namespace

// ---- CShiftState, CKeySymbol, CVirtualKey -----------------------------------

CShiftState::CShiftState()
    : m_nBits(0), m_nDeadKey(kKeyboardLayoutNoKey), m_nDeadVirtualKey(0), m_nDeadKeyBits(0) {}

CShiftState::CShiftState(unsigned int bits, unsigned int deadKey, unsigned short deadVirtualKey,
                         unsigned int deadKeyBits)
    : m_nBits(bits),
      m_nDeadKey(deadKey),
      m_nDeadVirtualKey(deadVirtualKey),
      m_nDeadKeyBits(deadKeyBits) {}

bool CShiftState::operator==(const CShiftState &other) const {
    return m_nBits == other.m_nBits && m_nDeadKey == other.m_nDeadKey &&
           m_nDeadVirtualKey == other.m_nDeadVirtualKey && m_nDeadKeyBits == other.m_nDeadKeyBits;
}

CKeySymbol::CKeySymbol(const CShiftState &state, const UStr &text, unsigned int isDead)
    : m_shiftState(state), m_text(text), m_nIsDead(isDead) {}

CVirtualKey::CVirtualKey(unsigned short virtualKey)
    : m_nVirtualKey(virtualKey), m_nScanCode(virtualKey) {}

CVirtualKey::~CVirtualKey() {
    for (int i = 0; i < m_pSymbols.GetSize(); i++) delete m_pSymbols[i];
    m_pSymbols.RemoveAll();
}

int CVirtualKey::FindShiftStateSymbol(const CShiftState &state, UStr &text) const {
    for (int i = 0; i < m_pSymbols.GetSize(); i++) {
        const CKeySymbol *symbol = (const CKeySymbol *)m_pSymbols[i];
        if (symbol == nullptr) continue;
        CShiftState own;
        symbol->GetShiftState(own);
        if (own == state) {
            symbol->GetSymbol(text);
            return 1;
        }
    }
    return 0;
}

// ---- CKeyboardLayout ---------------------------------------------------------

CKeyboardLayout::CKeyboardLayout()
    : m_nCustomShiftKey((int)kKeyboardLayoutNoKey),
      m_bShiftStateLoaded(0),
      m_bIsUnicode(1),
      m_deadKeyState(),
      m_pLayoutData(nullptr) {}

CKeyboardLayout::~CKeyboardLayout() { clearArrays(); }

void CKeyboardLayout::clearArrays() {
    for (int i = 0; i < m_pVKeys.GetSize(); i++) delete m_pVKeys[i];
    m_pVKeys.RemoveAll();
    for (int i = 0; i < m_pShiftStates.GetSize(); i++) delete m_pShiftStates[i];
    m_pShiftStates.RemoveAll();
}

int CKeyboardLayout::ToUnicodeEx(unsigned int vk, unsigned int scanCode,
                                 const unsigned char *keyState, unsigned short *buffer,
                                 int bufferSize, unsigned int flags,
                                 const KLLayoutData *layoutData) {
    (void)scanCode;
    (void)flags;
    if (buffer == nullptr || bufferSize < 1 || layoutData == nullptr) {
        Dbg1("CKeyboardLayout::ToUnicodeEx()-> no buffer or layout data\n");
        return 0;
    }
    // Only translation data exists here; an 8-bit request translates nothing.
    if (!m_bIsUnicode) return 0;
    unsigned short units[kPlatLayoutMaxUnits];
    bool wasPending = m_deadKeyState.nPending > 0;
    int n = PlatLayout_Translate(layoutData->keymap, layoutData->index, vk, modifiersOf(keyState),
                                 &m_deadKeyState, units, kPlatLayoutMaxUnits);
    if (n < 0) return 0;  // no such key: types nothing
    bool isPending = m_deadKeyState.nPending > 0;
    if (isPending && wasPending) {
        // A dead key after a dead key: give up the sequence.
        m_deadKeyState = PlatLayoutDeadState();
        copyUnits(buffer, bufferSize, units, n);
        return n;
    }
    if (isPending) {
        // A new dead key: its character is what it types before Space. The
        // pending state stays for the next translation.
        PlatLayoutDeadState copy = m_deadKeyState;
        int nDead = PlatLayout_Translate(layoutData->keymap, layoutData->index, kSpaceKey, 0, &copy,
                                         units, kPlatLayoutMaxUnits);
        if (nDead < 0) nDead = 0;
        copyUnits(buffer, bufferSize - 1, units, nDead);
        buffer[nDead < bufferSize - 1 ? nDead : bufferSize - 1] = 0;
        return -1;
    }
    copyUnits(buffer, bufferSize, units, n);
    return n;
}

int CKeyboardLayout::loadShiftState(const CShiftState *state, unsigned char *keyState) {
    m_deadKeyState = PlatLayoutDeadState();
    if (state->m_nDeadKey != kKeyboardLayoutNoKey) {
        unsigned char scratch[kKeyboardLayoutKeyStateBytes] = {};
        CShiftState own(state->m_nDeadKeyBits, kKeyboardLayoutNoKey, 0, 0);
        loadShiftState(&own, scratch);
        unsigned short buffer[kKeyboardLayoutSymbolBufferSize + 1];
        if (ToUnicodeEx(state->m_nDeadVirtualKey, state->m_nDeadKey, scratch, buffer,
                        kKeyboardLayoutSymbolBufferSize, 0, m_pLayoutData) != -1) {
            Dbg1("CKeyboardLayout::LoadShiftState()-> the dead key %d is not a dead key\n",
                 (int)state->m_nDeadVirtualKey);
            return 0;
        }
    }
    unsigned int bits = state->m_nBits;
    if (bits & kShiftStateShift) keyState[kKeyShift] = 0x80;
    if (bits & kShiftStateControl) keyState[kKeyControl] = 0x80;
    if (bits & kShiftStateOption) keyState[kKeyOption] = 0x80;
    if (bits & kShiftStateCapsLock) keyState[kKeyCapsLock] = 0x01;
    if ((bits & kShiftStateCustom) && m_nCustomShiftKey >= 0 &&
        m_nCustomShiftKey < kKeyboardLayoutKeyStateBytes) {
        keyState[m_nCustomShiftKey] = 0x80;
    }
    return 1;
}

int CKeyboardLayout::deadKeySymbolFromShiftState(const CShiftState *state, UStr &text) {
    text.Empty();
    if (state->m_nDeadKey == kKeyboardLayoutNoKey) return 1;
    unsigned char keyState[kKeyboardLayoutKeyStateBytes] = {};
    CShiftState own(state->m_nDeadKeyBits, kKeyboardLayoutNoKey, 0, 0);
    m_deadKeyState = PlatLayoutDeadState();
    loadShiftState(&own, keyState);
    unsigned short buffer[kKeyboardLayoutSymbolBufferSize + 1];
    int n = ToUnicodeEx(state->m_nDeadVirtualKey, state->m_nDeadKey, keyState, buffer,
                        kKeyboardLayoutSymbolBufferSize, 0, m_pLayoutData);
    m_deadKeyState = PlatLayoutDeadState();
    if (n != -1) {
        Dbg1(
            "CKeyboardLayout::DeadKeySymbolFromShiftState()-> ToUnicodeEx() did not return -1 "
            "(not a dead key)\n");
        return 0;
    }
    text = buffer;
    return 1;
}

int CKeyboardLayout::isDeadKeyUnique(const UStr &deadChar) {
    for (int i = 0; i < m_pShiftStates.GetSize(); i++) {
        UStr other;
        if (!deadKeySymbolFromShiftState(GetShiftStateAt(i), other)) continue;
        if (other == deadChar) return 0;
    }
    return 1;
}

int CKeyboardLayout::addDeadKeyStates(unsigned int deadKey, unsigned short deadVirtualKey,
                                      unsigned int deadKeyBits) {
    int nStates = m_nCustomShiftKey == (int)kKeyboardLayoutNoKey ? 16 : 26;
    for (int i = 0; i < nStates; i++) {
        // Option without Control types what the layout's third level gives;
        // the states of the custom key with Shift or Option are left out.
        if ((i & 0x06) == 0x04) continue;
        if (i > 15 && ((i & 0x12) == 0x12 || (i & 0x14) == 0x14)) continue;
        CShiftState *state =
            new (std::nothrow) CShiftState((unsigned int)i, deadKey, deadVirtualKey, deadKeyBits);
        if (state == nullptr || m_pShiftStates.Add(state) < 0) {
            delete state;
            Dbg1("CKeyboardLayout::AddDeadKeyStates()-> out of memory\n");
            return 0;
        }
    }
    return 1;
}

int CKeyboardLayout::isValidControlStateSymbol(const CShiftState *state, const UStr &text,
                                               unsigned int scanCode) {
    if (text.IsEmpty()) return 0;
    if ((state->m_nBits & (kShiftStateControl | kShiftStateOption)) != kShiftStateControl) return 1;
    if ((unsigned int)text[0] + 64 == scanCode) return 0;
    if (state->m_nDeadKey == kKeyboardLayoutNoKey) return 1;
    UStr deadChar;
    if (!deadKeySymbolFromShiftState(state, deadChar)) return 0;
    return text == deadChar ? 0 : 1;
}

int CKeyboardLayout::lookUpSymbol(CShiftState *state, CVirtualKey *key) {
    unsigned char keyState[kKeyboardLayoutKeyStateBytes] = {};
    if (!loadShiftState(state, keyState)) {
        Dbg1("CKeyboardLayout::LookUpSymbol()-> LoadShiftState() failed\n");
        return 0;
    }
    unsigned short buffer[kKeyboardLayoutSymbolBufferSize + 1] = {};
    int n = ToUnicodeEx(key->m_nVirtualKey, key->m_nScanCode, keyState, buffer,
                        kKeyboardLayoutSymbolBufferSize, 0, m_pLayoutData);
    CKeySymbol *symbol = nullptr;
    if (n >= kKeyboardLayoutSymbolBufferSize) {
        // Recorded as nothing, but still recorded: every key keeps one entry
        // per shift state, so that entries and states stay aligned.
        Dbg1("CKeyboardLayout::LookUpSymbol()-> nSymbolCount >= SYMBOL_BUFFER_SIZE (%d)\n",
             kKeyboardLayoutSymbolBufferSize);
    } else if (n != 0) {
        unsigned int isDead = n == -1 ? 1 : 0;
        UStr text(buffer, n == -1 ? kKeyboardLayoutSymbolBufferSize : n);
        if (isDead && isDeadKeyUnique(text) &&
            !addDeadKeyStates(key->m_nScanCode, key->m_nVirtualKey, state->m_nBits)) {
            m_deadKeyState = PlatLayoutDeadState();
            return 0;
        }
        bool valid = isValidControlStateSymbol(state, text, key->m_nScanCode) != 0;
        if (valid && (n == 1 || state->m_nDeadKey == kKeyboardLayoutNoKey)) {
            symbol = new (std::nothrow) CKeySymbol(*state, text, isDead);
            if (symbol == nullptr) {
                Dbg1("CKeyboardLayout::LookUpSymbol()-> out of memory\n");
                m_deadKeyState = PlatLayoutDeadState();
                return 0;
            }
        }
    }
    m_deadKeyState = PlatLayoutDeadState();
    if (key->m_pSymbols.Add(symbol) < 0) {
        delete symbol;
        Dbg1("CKeyboardLayout::LookUpSymbol()-> out of memory\n");
        return 0;
    }
    return 1;
}

int CKeyboardLayout::removeRedundantShiftStates() {
    for (int s = m_pShiftStates.GetSize() - 1; s >= 0; s--) {
        CShiftState *state = GetShiftStateAt(s);
        UStr expected;
        if (state == nullptr || !deadKeySymbolFromShiftState(state, expected)) return 0;
        bool redundant = true;
        for (int k = 0; k < m_pVKeys.GetSize() && redundant; k++) {
            CVirtualKey *key = GetKeyAt(k);
            if (key == nullptr || key->m_pSymbols.GetSize() <= s) return 0;
            const CKeySymbol *symbol = (const CKeySymbol *)key->m_pSymbols[s];
            if (symbol == nullptr) continue;
            UStr text;
            symbol->GetSymbol(text);
            if (!(text == expected)) redundant = false;
        }
        if (!redundant) continue;
        delete state;
        m_pShiftStates.RemoveAt(s);
        for (int k = m_pVKeys.GetSize() - 1; k >= 0; k--) {
            CVirtualKey *key = GetKeyAt(k);
            delete key->m_pSymbols[s];
            key->m_pSymbols.RemoveAt(s);
        }
    }
    return 1;
}

int CKeyboardLayout::GetAllSymbols(const KLLayoutData *layoutData, unsigned int isUnicode) {
    if (layoutData == nullptr) {
        Dbg1("CKeyboardLayout::GetAllSymbols()-> no layout data\n");
        return 0;
    }
    m_bIsUnicode = isUnicode;
    m_pLayoutData = layoutData;
    m_deadKeyState = PlatLayoutDeadState();
    clearArrays();
    for (unsigned int code = 0; code < (unsigned int)kKeyboardLayoutKeyCount; code++) {
        CVirtualKey *key = new (std::nothrow) CVirtualKey((unsigned short)code);
        if (key == nullptr || m_pVKeys.Add(key) < 0) {
            delete key;
            Dbg1("CKeyboardLayout::GetAllSymbols()-> out of memory\n");
            return 0;
        }
    }
    for (unsigned int bits = 0; bits < kPlainStateCount; bits++) {
        CShiftState *state = new (std::nothrow) CShiftState(bits, kKeyboardLayoutNoKey, 0, 0);
        if (state == nullptr || m_pShiftStates.Add(state) < 0) {
            delete state;
            Dbg1("CKeyboardLayout::GetAllSymbols()-> out of memory\n");
            return 0;
        }
    }
    // States appended while scanning (after each new dead key) are scanned
    // in turn: the size is read again on every round.
    for (int s = 0; s < m_pShiftStates.GetSize(); s++) {
        for (int k = 0; k < m_pVKeys.GetSize(); k++) {
            if (!lookUpSymbol(GetShiftStateAt(s), GetKeyAt(k))) {
                Dbg1("CKeyboardLayout::GetAllSymbols()-> LookUpSymbol() failed\n");
                return 0;
            }
        }
    }
    if (!removeRedundantShiftStates()) {
        Dbg1("CKeyboardLayout::GetAllSymbols()-> RemoveRedundantShiftState failed\n");
        return 0;
    }
    return 1;
}

int CKeyboardLayout::FindSCKey(unsigned int keyCode, CVirtualKey **key) const {
    if (key == nullptr) return 0;
    *key = nullptr;
    int lo = 0, hi = m_pVKeys.GetSize() - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        CVirtualKey *candidate = GetKeyAt(mid);
        if (candidate->m_nVirtualKey == keyCode) {
            *key = candidate;
            break;
        }
        if (candidate->m_nVirtualKey < keyCode) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return 1;
}
