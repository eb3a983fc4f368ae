// C2V: keystroke synthesis over the layout scanner and PlatKeys.
#include "host/C2V.h"

#include <cstdlib>
#include <cstring>

#include "MapCommon/Dbg.h"
#include "host/FocusListener.h"
#include "host/IMSvr.h"
#include "host/KeyboardLayout.h"
#include "host/imlink/IMLinkFormat.h"
#include "platform/PlatKeyCodes.h"
#include "platform/desktop/PlatEditEcho.h"
#include "platform/desktop/PlatKeys.h"

namespace {

// Items the table grows by when full.
constexpr int kTableGrowBy = 128;

// Characters that type nothing and hold a modifier for the next character.
constexpr unsigned short kCharShift = 0x21E7;
constexpr unsigned short kCharControl = 0x2303;
constexpr unsigned short kCharCommand = 0x2318;
constexpr unsigned short kCharOption = 0x2325;
// Characters that stand for the caret and page keys, which give no
// character on X layouts and so are never in the table: the control
// characters that other platforms' layouts give for these keys (and that
// the input method reports them as) and the function-key characters.
struct KeyCharacter {
    unsigned short character;
    unsigned short keyCode;
};
const KeyCharacter kKeyCharacters[] = {
    {0x0001, kPlatVKeyHome},     {0x0004, kPlatVKeyEnd},  {0x000B, kPlatVKeyPageUp},
    {0x000C, kPlatVKeyPageDown}, {0x001C, kPlatVKeyLeft}, {0x001D, kPlatVKeyRight},
    {0x001E, kPlatVKeyUp},       {0x001F, kPlatVKeyDown}, {0xF700, kPlatVKeyUp},
    {0xF701, kPlatVKeyDown},     {0xF702, kPlatVKeyLeft}, {0xF703, kPlatVKeyRight},
    {0xF729, kPlatVKeyHome},     {0xF72B, kPlatVKeyEnd},  {0xF72C, kPlatVKeyPageUp},
    {0xF72D, kPlatVKeyPageDown},
};

constexpr unsigned short kNoDeadKey = 255;

}  // namespace

unsigned short C2V_KeyOfCharacter(unsigned short u) {
    for (const KeyCharacter &k : kKeyCharacters) {
        if (k.character == u) return k.keyCode;
    }
    return (unsigned short)kPlatVKeyNone;
}

static struct {
    SymbolItem *items;           // the table, sorted by character; malloc'd
    int nUsed;                   // items in use
    int nAlloc;                  // items allocated
    int layoutNumber;            // number of the last successful scan; -1: none
    KLSource *source;            // the layout data in use (retained), or null
    bool isUnicode;              // which kind of data the source gave
    unsigned short pendingMods;  // modifiers held for the next typed character
    PlatKeys *keys;              // the posting connection, made on first use
    PlatLayoutServer *watch;     // the layout watch, or null
} s_c2v = {nullptr, 0, 0, -1, nullptr, false, 0, nullptr, nullptr};

// ---- the table ---------------------------------------------------------------

static void clearTable() {
    free(s_c2v.items);
    s_c2v.items = nullptr;
    s_c2v.nUsed = 0;
    s_c2v.nAlloc = 0;
    s_c2v.layoutNumber = -1;
    KLReleaseSource(&s_c2v.source);
    s_c2v.isUnicode = false;
    s_c2v.pendingMods = 0;
}

// The index of character c, or (when absent) -(insertion index) - 1.
static int findIndex(unsigned short c) {
    int lo = 0, hi = s_c2v.nUsed - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (s_c2v.items[mid].character == c) return mid;
        if (s_c2v.items[mid].character < c) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return -lo - 1;
}

// The suite's modifier bits of the scanner's shift-state bits.
static unsigned short modifiersOfBits(unsigned int bits) {
    unsigned short modifiers = 0;
    if (bits & kShiftStateShift) modifiers |= kPlatModShift;
    if (bits & kShiftStateControl) modifiers |= kPlatModControl;
    if (bits & kShiftStateOption) modifiers |= kPlatModOption;
    if (bits & kShiftStateCapsLock) modifiers |= kPlatModCapsLock;
    if (bits & kShiftStateFourth) modifiers |= kC2VFourthModifier;
    return modifiers;
}

static int bitCount(unsigned int v) {
    int n = 0;
    for (; v != 0; v &= v - 1) n++;
    return n;
}

int C2V_GetNumOfKeystroke(const SymbolItem *item) {
    if (item == nullptr) return 0;
    int n = (item->character != 0 ? 1 : 0) + bitCount(item->modifiers);
    if (item->hasDeadKey) n += 1 + bitCount(item->deadKeyModifiers);
    return n;
}

// Adds a candidate way to type its character, keeping the better one.
static void addCandidate(const SymbolItem &candidate) {
    int at = findIndex(candidate.character);
    if (at >= 0) {
        SymbolItem &item = s_c2v.items[at];
        bool replace;
        if (!candidate.hasDeadKey && item.hasDeadKey) {
            replace = true;
        } else if (candidate.hasDeadKey && !item.hasDeadKey) {
            replace = false;
        } else {
            replace = C2V_GetNumOfKeystroke(&candidate) < C2V_GetNumOfKeystroke(&item);
        }
        if (replace) item = candidate;
        return;
    }
    at = -at - 1;
    if (s_c2v.nUsed == s_c2v.nAlloc) {
        void *grown =
            realloc(s_c2v.items, (size_t)(s_c2v.nAlloc + kTableGrowBy) * sizeof(SymbolItem));
        if (grown == nullptr) {
            // Out of memory: start again with what may still fit.
            Dbg1("C2V_UpdateKeyboardSymbols: out of memory; the table is emptied\n");
            free(s_c2v.items);
            s_c2v.items = nullptr;
            s_c2v.nUsed = 0;
            s_c2v.nAlloc = 0;
            return;
        }
        s_c2v.items = (SymbolItem *)grown;
        s_c2v.nAlloc += kTableGrowBy;
    }
    memmove(&s_c2v.items[at + 1], &s_c2v.items[at],
            (size_t)(s_c2v.nUsed - at) * sizeof(SymbolItem));
    s_c2v.items[at] = candidate;
    s_c2v.nUsed++;
}

// Fills the table from a scanned layout: single-unit symbols that are not
// dead keys, keys in ascending order, states in the layout's order.
static void fillTable(const CKeyboardLayout &layout) {
    free(s_c2v.items);
    s_c2v.items = nullptr;
    s_c2v.nUsed = 0;
    s_c2v.nAlloc = 0;
    for (int k = 0; k < layout.GetKeyCount(); k++) {
        const CVirtualKey *key = layout.GetKeyAt(k);
        for (int s = 0; s < key->m_pSymbols.GetSize(); s++) {
            const CKeySymbol *symbol = (const CKeySymbol *)key->m_pSymbols.GetAt(s);
            if (symbol == nullptr || symbol->IsDeadKey()) continue;
            CFlexStr<unsigned short> text;
            symbol->GetSymbol(text);
            if (text.GetLength() != 1) continue;
            CShiftState state;
            symbol->GetShiftState(state);
            SymbolItem candidate = {};
            candidate.character = text[0];
            candidate.keyCode = key->GetVirtualKey();
            candidate.modifiers = modifiersOfBits(state.m_nBits);
            candidate.deadKey = kNoDeadKey;
            if (state.m_nDeadKey != kKeyboardLayoutNoKey) {
                candidate.deadKey = state.m_nDeadVirtualKey;
                candidate.deadKeyModifiers = modifiersOfBits(state.m_nDeadKeyBits);
                candidate.hasDeadKey = 1;
            }
            addCandidate(candidate);
        }
    }
}

int C2V_UpdateKeyboardSymbolsFrom(KLSource *source, int layoutNumber) {
    int rc = 0;
    KLPropertyValue kind, data, name;
    bool dataRead = false;
    if (source == nullptr || KLGetKeyboardLayoutProperty(source, kKLKind, &kind) != kKLNoErr) {
        goto done;
    }
    KLRetainSource(source);
    KLReleaseSource(&s_c2v.source);
    s_c2v.source = source;
    s_c2v.isUnicode = kind.number == kKLKindBoth || kind.number == kKLKindUchrOnly;
    dataRead = KLGetKeyboardLayoutProperty(source, s_c2v.isUnicode ? kKLuchrData : kKLKCHRData,
                                           &data) == kKLNoErr;
    if (s_c2v.layoutNumber < 0 || s_c2v.layoutNumber != layoutNumber) {
        if (dataRead) {
            CKeyboardLayout layout;
            if (layout.GetAllSymbols(data.layoutData, s_c2v.isUnicode ? 1 : 0)) {
                fillTable(layout);
                rc = 1;
            }
        }
    } else {
        rc = dataRead ? 1 : 0;
    }

done:
    if (rc) {
        s_c2v.layoutNumber = layoutNumber < 0 ? -1 : layoutNumber;
        KLGetKeyboardLayoutProperty(source, kKLLocalizedName, &name);
        Dbg1("C2V_UpdateKeyboardSymbols: current keyboard layout: '%@' (%s).\n",
             name.text != nullptr ? name.text : "", s_c2v.isUnicode ? "unicode" : "non-unicode");
        Dbg1("C2V_UpdateKeyboardSymbols: %d unique symbols are found.\n", s_c2v.nUsed);
    } else {
        clearTable();
        Dbg1("[Failed] C2V_UpdateKeyboardSymbols: failed to scan the current keyboard layout!\n");
    }
    s_c2v.pendingMods = 0;
    return rc;
}

int C2V_UpdateKeyboardSymbols(int layoutNumber) {
    KLSource *source = nullptr;
    if (layoutNumber >= 0) KLGetKeyboardLayoutWithIdentifier(layoutNumber, &source);
    int recorded = layoutNumber;
    if (source == nullptr) {
        // No layout has that number: the active one is scanned, under no
        // number, so that the next request scans again.
        recorded = -1;
        KLSource *current = nullptr;
        if (KLGetCurrentKeyboardLayout(&current) == kKLNoErr) source = KLRetainSource(current);
        KLReleaseCached();
    }
    int rc = C2V_UpdateKeyboardSymbolsFrom(source, recorded);
    KLReleaseSource(&source);
    return rc;
}

void C2V_Clear() {
    clearTable();
    C2V_StopLayoutWatch();
    PlatKeys_Dispose(&s_c2v.keys);
}

int C2V_FindSymbolItem(unsigned short character, SymbolItem *item) {
    if (character == 0 || item == nullptr || s_c2v.nUsed == 0) return 0;
    int at = findIndex(character);
    if (at < 0) return 0;
    *item = s_c2v.items[at];
    return 1;
}

int C2V_GetSymbolCount() { return s_c2v.nUsed; }

int C2V_GetSymbolItemAt(int index, SymbolItem *item) {
    if (item == nullptr || index < 0 || index >= s_c2v.nUsed) return 0;
    *item = s_c2v.items[index];
    return 1;
}

int C2V_GetLayoutNumber() { return s_c2v.layoutNumber; }

// ---- typing ----------------------------------------------------------------

static PlatKeys *postingKeys() {
    if (s_c2v.keys == nullptr) s_c2v.keys = PlatKeys_Create();
    return s_c2v.keys;
}

// Taps key vk with the modifiers held. Option is the layout's third level
// here (what the scanner reads it as): the keymap's third-level key is held
// for it, not the Alt key PlatKeys holds for Option. The fourth modifier
// names no key: only real modifiers are held.
static int tapWithModifiers(PlatKeys *keys, unsigned int vk, unsigned int modifiers) {
    modifiers &= kPlatModAll;
    if (!(modifiers & kPlatModOption)) return PlatKeys_TapVirtualKey(keys, vk, modifiers);
    unsigned int level3 = PlatKeys_FindLevel3XKey(keys);
    if (level3 == 0 || !PlatKeys_PostXKey(keys, level3, 1, 0)) return 0;
    int rc = PlatKeys_TapVirtualKey(keys, vk, modifiers & ~kPlatModOption);
    if (!PlatKeys_PostXKey(keys, level3, 0, 0)) rc = 0;
    return rc;
}

int C2V_SendSymbolItem(const SymbolItem *item) {
    PlatKeys *keys = postingKeys();
    if (item == nullptr || keys == nullptr) return 0;
    if (item->hasDeadKey) {
        // A dead key that fails to arrive still lets the key be typed.
        tapWithModifiers(keys, item->deadKey, item->deadKeyModifiers);
    }
    int rc = tapWithModifiers(keys, item->keyCode, item->modifiers);
    if (item->hasDeadKey && !PlatKeys_TapVirtualKey(keys, kPlatVKeyShift, 0)) rc = 0;
    return rc;
}

static bool isHighSurrogate(unsigned short u) { return u >= 0xD800 && u <= 0xDBFF; }

static bool isLowSurrogate(unsigned short u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Types units the table lacks through the server's keymap (spare key codes
// where no key gives them).
static int sendMissing(const unsigned short *units, int nUnits) {
    s_c2v.pendingMods = 0;  // a remapped key is typed without modifiers
    return PlatKeys_PostText(postingKeys(), units, nUnits);
}

int C2V_SendText(const unsigned short *text, int nUnits) {
    if (text == nullptr) return 0;
    if (nUnits < 0) {
        nUnits = 0;
        while (text[nUnits] != 0) nUnits++;
    }
    if (nUnits == 0) return 1;
    if (postingKeys() == nullptr) return 0;
    for (int i = 0; i < nUnits; i++) {
        unsigned short u = text[i];
        SymbolItem item = {};
        // A caret key's character types that key even where the table has
        // it: there it is a control character typed with Control (0x01 is
        // Control+A), which is not what the character stands for.
        const unsigned short caretKey = C2V_KeyOfCharacter(u);
        bool found = caretKey == kPlatVKeyNone && C2V_FindSymbolItem(u, &item) != 0;
        if (caretKey != kPlatVKeyNone) {
            item.character = u;
            item.keyCode = caretKey;
            item.deadKey = kNoDeadKey;
            found = true;
        }
        if (!found) {
            switch (u) {
                case kCharShift:
                    s_c2v.pendingMods |= kPlatModShift;
                    continue;
                case kCharControl:
                    s_c2v.pendingMods |= kPlatModControl;
                    continue;
                case kCharCommand:
                    s_c2v.pendingMods |= kPlatModCommand;
                    continue;
                case kCharOption:
                    s_c2v.pendingMods |= kPlatModOption;
                    continue;
                default:
                    break;
            }
        }
        if (u >= 0x0080 && u <= 0x00FF) {
            PlatEditEcho *echo = C2V_BeginHostEdits();
            bool typed = PlatKeys_TapVirtualKey(s_c2v.keys, kPlatVKeySpace, 0) &&
                         PlatKeys_TapVirtualKey(s_c2v.keys, kPlatVKeyBackspace, 0);
            C2V_EndHostEdits(&echo, typed ? 1 : 0, 0);
            if (!typed) return 0;
        }
        if (!found) {
            if (isHighSurrogate(u) && i + 1 < nUnits && isLowSurrogate(text[i + 1])) {
                if (!sendMissing(&text[i], 2)) return 0;
                i++;
                continue;
            }
            // A unit no key symbol names is typed as a question mark.
            bool nameable = !isHighSurrogate(u) && !isLowSurrogate(u) &&
                            (u >= 0x20 || u == 0x09 || u == 0x0A) && !(u >= 0x7F && u < 0xA0);
            static const unsigned short kQuestionMark = '?';
            if (!nameable && C2V_FindSymbolItem(kQuestionMark, &item)) {
                found = true;
            } else if (!sendMissing(nameable ? &u : &kQuestionMark, 1)) {
                return 0;
            } else {
                continue;
            }
        }
        if (item.hasDeadKey && s_c2v.pendingMods == 0) {
            // Some toolkits (Qt without an input-method daemon) hand a
            // composed character to the widget as soon as they read its
            // keys, ahead of plain keys read with it that still wait in
            // their queue: typed as dead key and key, the character can land
            // before the text typed just ahead of it. As one key of its own
            // (a spare code) it keeps its place.
            if (!sendMissing(&u, 1)) return 0;
            continue;
        }
        item.modifiers |= s_c2v.pendingMods;
        s_c2v.pendingMods = 0;
        if (!C2V_SendSymbolItem(&item)) return 0;
    }
    return 1;
}

PlatEditEcho *C2V_BeginHostEdits() {
    const int pid = FL_GetFrontPid();
    return FL_ReportsEdits(pid) ? PlatEditEcho_Begin(pid) : nullptr;
}

void C2V_EndHostEdits(PlatEditEcho **echo, int nDeletions, int nCaretMoves) {
    if (echo == nullptr || *echo == nullptr) return;
    if ((nDeletions > 0 || nCaretMoves > 0) &&
        !PlatEditEcho_Wait(*echo, nDeletions, nCaretMoves, kC2VEditEchoSeconds)) {
        int d = 0, i = 0, c = 0;
        PlatEditEcho_GetCounts(*echo, &d, &i, &c);
        Dbg1(
            "C2V> the host reported %d deletions, %d insertions, %d caret moves of %d "
            "deletions and %d caret moves typed\n",
            d, i, c, nDeletions, nCaretMoves);
    }
    PlatEditEcho_End(echo);
}

void C2V_ExpectedCharacters(const unsigned short *text, int nUnits,
                            std::vector<unsigned short> *out) {
    out->clear();
    if (text == nullptr) return;
    if (nUnits < 0) {
        nUnits = 0;
        while (text[nUnits] != 0) nUnits++;
    }
    for (int i = 0; i < nUnits; i++) {
        const unsigned short u = text[i];
        if (C2V_KeyOfCharacter(u) != kPlatVKeyNone) {
            out->push_back(IMFmt_TranslateCharacter(u));
            continue;
        }
        if (u == kCharShift || u == kCharControl || u == kCharCommand || u == kCharOption) continue;
        if (u >= 0x0080 && u <= 0x00FF) {
            out->push_back(' ');
            out->push_back(0x08);
        }
        if (isHighSurrogate(u) && i + 1 < nUnits && isLowSurrogate(text[i + 1])) {
            out->push_back(0);
            i++;
            continue;
        }
        const bool nameable =
            !isHighSurrogate(u) && !isLowSurrogate(u) &&
            (u >= 0x20 || u == 0x09 || u == 0x0A || u == 0x08 || u == 0x0D || u == 0x1B) &&
            !(u > 0x7F && u < 0xA0);
        out->push_back(nameable ? IMFmt_TranslateCharacter(u) : (unsigned short)'?');
    }
}

// ---- single keys ---------------------------------------------------------------

int C2V_VKCode2Char(unsigned short keyCode, int keyDown, int shift, int control, int option,
                    int command, int capsLock, unsigned short *buffer, int bufferSize, int *count,
                    PlatLayoutDeadState *deadState) {
    (void)keyDown;
    KLPropertyValue data;
    if (deadState == nullptr || buffer == nullptr || bufferSize < 1 || count == nullptr ||
        KLGetKeyboardLayoutProperty(s_c2v.source, kKLuchrData, &data) != kKLNoErr) {
        return 0;
    }
    unsigned int modifiers = (shift ? kPlatModShift : 0) | (control ? kPlatModControl : 0) |
                             (option ? kPlatModOption : 0) | (command ? kPlatModCommand : 0) |
                             (capsLock ? kPlatModCapsLock : 0);
    unsigned short units[kPlatLayoutMaxUnits];
    int n = PlatLayout_Translate(data.layoutData->keymap, data.layoutData->index, keyCode,
                                 modifiers, deadState, units, kPlatLayoutMaxUnits);
    if (n < 0 || n > bufferSize) return 0;
    if (deadState->nPending > 0) n = 0;
    memcpy(buffer, units, (size_t)n * sizeof(unsigned short));
    if (n < bufferSize) buffer[n] = 0;
    *count = n;
    return 1;
}

// ---- the layout watch ------------------------------------------------------------

static void onLayoutChange(PlatLayoutServer *server, unsigned changes, void *userData) {
    (void)server;
    (void)userData;
    if (changes & kPlatLayoutServerLost) {
        C2V_StopLayoutWatch();
        return;
    }
    C2V_UpdateKeyboardSymbols(-1);
}

int C2V_StartLayoutWatch(RunLoop *loop) {
    if (s_c2v.watch != nullptr) return 1;
    s_c2v.watch = PlatLayout_OpenServer(nullptr, loop, kRunLoopCommonMode, onLayoutChange, nullptr);
    return s_c2v.watch != nullptr ? 1 : 0;
}

void C2V_StopLayoutWatch() { PlatLayout_CloseServer(&s_c2v.watch); }

// ---- the server's hooks ----------------------------------------------------

static int updateSymbolsHook(int32_t layoutId) { return C2V_UpdateKeyboardSymbols(layoutId); }

// The characters of the key without modifiers on the table's layout; a
// dead key gives none.
static int keyCharactersHook(uint32_t keyCode, unsigned short *out, int capacity) {
    if (out == nullptr || capacity <= 0 || keyCode > 0xFFFF) return -1;
    // Room for any key's text (a few units) and its terminator.
    unsigned short units[16];
    int count = 0;
    PlatLayoutDeadState dead = {};
    if (!C2V_VKCode2Char((unsigned short)keyCode, 1, 0, 0, 0, 0, 0, units, 16, &count, &dead))
        return -1;
    if (count > capacity) count = capacity;
    memcpy(out, units, count * sizeof(unsigned short));
    return count;
}

void C2V_FillServerHooks(IMSvrHooks *hooks) {
    if (hooks == nullptr) return;
    hooks->updateKeyboardSymbols = updateSymbolsHook;
    hooks->clearKeyboardSymbols = C2V_Clear;
    hooks->sendText = C2V_SendText;
    hooks->keyCharacters = keyCharactersHook;
}
