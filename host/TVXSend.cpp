// TVXSend: sending text and receiving the input-method server's keys (see
// TVXSend.h for the design).
#include "host/TVXSend.h"

#include <time.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "MapCommon/Dbg.h"
#include "controller/agent/PFAGTServices.h"
#include "host/C2V.h"
#include "host/FocusListener.h"
#include "host/IMSvr.h"
#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatInputEvents.h"
#include "platform/desktop/PlatKeys.h"

namespace {

// Seconds from a send to its end when nothing echoes, and from an echo.
constexpr double kSendDoneAfterSend = 2.0;
constexpr double kSendDoneAfterEcho = 0.2;
// Milliseconds after the last arming during which TVXSend_IsSending holds.
constexpr unsigned int kSendingWindowMs = 500;
// The wait for held keys before typing: polls, milliseconds apart (0.5 s).
constexpr int kKeyWaitPolls = 10;
constexpr int kKeyWaitPollMs = 50;
// The caret is taken as given inside 0..kCaretLimit; the height reported.
constexpr int kCaretLimit = 4000;
constexpr int kCaretHeight = 20;
// No number key waits for Command's release.
constexpr int kNoNumKey = -1;

// The token table: names in upper case, sorted by byte value.
struct Token {
    const char *name;
    unsigned short character;
};
const Token kTokens[] = {
    {"ALT", 0x2325},    // Option held for the next key
    {"BKSP", 0x0008},   // Backspace
    {"CMD", 0x2318},    // Command held for the next key
    {"CTRL", 0x2303},   // Control held for the next key
    {"DEL", 0x007F},    // forward delete
    {"DOWN", 0x001F},   // down arrow
    {"END", 0x0004},    // End
    {"ENTER", 0x000D},  // Return
    {"ESC", 0x001B},    // Escape
    {"HOME", 0xF729},   // Home
    {"LEFT", 0xF702},   // left arrow
    {"PGDN", 0xF72D},   // Page Down
    {"PGUP", 0xF72C},   // Page Up
    {"RIGHT", 0xF703},  // right arrow
    {"SHIFT", 0x21E7},  // Shift held for the next key
    {"SPC", 0x0020},    // Space
    {"TAB", 0x0009},    // Tab
    {"UP", 0x001E},     // up arrow
};
constexpr int kTokenCount = (int)(sizeof kTokens / sizeof kTokens[0]);
// Longer names are in no row.
constexpr int kTokenMaxUnits = 5;

// The module's state.
struct SendState {
    int initialized = 0;                             // TVXSend_Init succeeded
    int sending = 0;                                 // an insertion is under way
    int awaitingKeys = 0;                            // announced keys not all come yet
    RunLoopTimer *timer = nullptr;                   // the send-done timer (one-shot)
    unsigned int lastTick = 0;                       // PFAGT_GetTickCount at the last arming
    unsigned short *cache = nullptr;                 // the expanded text (malloc'd)
    int cacheUnits = 0;                              // its capacity in units (only grows)
    int waitingNumKey = kNoNumKey;                   // 1..9 waiting for Command's release
    PlatInputEvents *modWatch = nullptr;             // the modifier watch (may be absent)
    PlatKeys *keys = nullptr;                        // reads the held keys; made on first use
    TVXSendHeldModifiersFn heldModifiers = nullptr;  // the source; null: the server's
    int screenLocked = 0;                            // set by the platform agent
    TVXSendControllerLink link = {};                 // the controller's entries
};
SendState s_send;

unsigned short upperAscii(unsigned short u) {
    return (u >= 'a' && u <= 'z') ? (unsigned short)(u - 'a' + 'A') : u;
}

// Arms the send-done timer and stamps the time of the arming.
void armSendDone(double seconds) {
    RunLoop_SetTimerNextFire(s_send.timer, seconds);
    s_send.lastTick = PFAGT_GetTickCount();
}

// The Command release after a Command+digit: choose that prediction.
void chooseWaitingNumKey(unsigned int modifiers) {
    if (s_send.waitingNumKey == kNoNumKey || (modifiers & kPlatModCommand) != 0) return;
    int n = s_send.waitingNumKey;
    s_send.waitingNumKey = kNoNumKey;
    if (s_send.link.validNumKey != nullptr) s_send.link.validNumKey(n);
}

bool isModifierKey(unsigned int vk) {
    return vk >= kPlatVKeyRightCommand && vk <= kPlatVKeyFunction;
}

void onInputEvent(const PlatInputEvent *event, void *) {
    if (event->kind != kPlatInputKeyDown && event->kind != kPlatInputKeyUp) return;
    if (!isModifierKey(event->vk)) return;
    TVXSend_FlagChngEventTapCallBack(event->modifiers);
}

void onSendDoneTimer(RunLoopTimer *, void *) { TVXSend_SendDoneTimerCallback(); }

void sleepMs(int ms) {
    struct timespec pause = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

void registerServerCallbacks(bool on) {
    IMSvr_SetTextInjectedCallBack(on ? TVXSend_SendDoneCallback : nullptr, nullptr);
    IMSvr_SetKeystrokeCallBack(on ? TVXSend_IMSvrKeystrokeCallBack : nullptr, nullptr);
    IMSvr_SetTextReceivedCallBack(on ? TVXSend_IMSvrTextCallBack : nullptr, nullptr);
    IMSvr_SetHotKeyCallBack(on ? TVXSend_IMSvrHotKeyCallBack : nullptr, nullptr);
    IMSvr_SetShortcutCallBack(on ? TVXSend_IMSvrShortcutCallBack : nullptr, nullptr);
}

}  // namespace

void TVXSend_SetControllerLink(const TVXSendControllerLink *link) {
    s_send.link = link != nullptr ? *link : TVXSendControllerLink{};
}

// ---- life cycle ------------------------------------------------------------

int TVXSend_Init() {
    if (s_send.initialized) return 1;
    s_send.sending = 0;
    s_send.awaitingKeys = 0;
    // Without the server there is nothing to register with; the module
    // still starts, but TVXSend_IsInitialized stays 0 and nothing is sent.
    if (IMSvr_IsInitialized()) {
        // Default mode: the end of an insertion must not run inside a
        // nested wait for the input method's answer.
        s_send.timer = RunLoop_AddTimer(nullptr, kRunLoopDefaultMode, kRunLoopForever, 0,
                                        onSendDoneTimer, nullptr);
        if (s_send.timer == nullptr) {
            Dbg1("[Failed] TVXSend_Init > failed.\n");
            return 0;
        }
        registerServerCallbacks(true);
    }
    if (s_send.modWatch == nullptr) {
        // Default mode too: a chosen number key types a word.
        s_send.modWatch = PlatInputEvents_Create(kRunLoopDefaultMode, onInputEvent, nullptr);
        if (s_send.modWatch != nullptr) {
            Dbg1("TVXSend_Init > Event tap installed for monitoring modifier flags change");
        }
    }
    s_send.waitingNumKey = kNoNumKey;
    s_send.initialized = 1;
    Dbg1("TVXSend_Init > success.\n");
    return 1;
}

void TVXSend_DeInit() {
    if (s_send.timer != nullptr) registerServerCallbacks(false);
    RunLoop_DisposeTimer(&s_send.timer);
    s_send.sending = 0;
    s_send.awaitingKeys = 0;
    s_send.waitingNumKey = kNoNumKey;
    free(s_send.cache);
    s_send.cache = nullptr;
    s_send.cacheUnits = 0;
    PlatInputEvents_Dispose(&s_send.modWatch);
    PlatKeys_Dispose(&s_send.keys);
    s_send.initialized = 0;
}

int TVXSend_IsInitialized() { return s_send.initialized && IMSvr_IsInitialized() ? 1 : 0; }

void TVXSend_SetScreenLocked(int locked) { s_send.screenLocked = locked ? 1 : 0; }

int TVXSend_IsScreenLocked() { return s_send.screenLocked; }

// ---- tokens ------------------------------------------------------------------

unsigned short TVXSend_Token2CharN(const unsigned short *name, int nUnits) {
    if (name == nullptr || nUnits <= 0 || nUnits > kTokenMaxUnits) return 0;
    char key[kTokenMaxUnits + 1];
    for (int i = 0; i < nUnits; i++) {
        unsigned short u = upperAscii(name[i]);
        // A unit outside ASCII (or a NUL) is in no name.
        if (u == 0 || u > 0x7F) return 0;
        key[i] = (char)u;
    }
    key[nUnits] = '\0';
    int low = 0, high = kTokenCount - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        int rc = strcmp(key, kTokens[mid].name);
        if (rc == 0) return kTokens[mid].character;
        if (rc < 0) {
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    return 0;
}

unsigned short TVXSend_Token2Char(const unsigned short *name) {
    if (name == nullptr) return 0;
    int nUnits = 0;
    // Names longer than any row need not be counted to the end.
    while (name[nUnits] != 0 && nUnits <= kTokenMaxUnits) nUnits++;
    return TVXSend_Token2CharN(name, nUnits);
}

int TVXSend_ExpandTokens(const unsigned short *text, unsigned short *out, int capacity) {
    if (text == nullptr || out == nullptr || capacity < 1) return -1;
    int nOut = 0;
    bool fits = true;
    // Appends one unit; false when it does not fit before the terminator.
    auto put = [&](unsigned short u) {
        if (nOut >= capacity - 1) return fits = false;
        out[nOut++] = u;
        return true;
    };
    int i = 0;
    while (fits && text[i] != 0) {
        if (text[i] != '<') {
            put(text[i++]);
            continue;
        }
        if (text[i + 1] == '<') {
            put('<');
            i += 2;
            continue;
        }
        // A token: find its closing '>' (">>" is one '>' of the name) and
        // read the name, as far as a name of the table can reach.
        unsigned short name[kTokenMaxUnits + 1];
        int nName = 0;
        int close = i + 1;
        while (text[close] != 0 && !(text[close] == '>' && text[close + 1] != '>')) {
            if (nName <= kTokenMaxUnits) name[nName++] = text[close];
            close += text[close] == '>' ? 2 : 1;
        }
        if (text[close] == 0) {
            // Never closed: the rest stays exactly as written.
            while (text[i] != 0 && put(text[i])) i++;
            break;
        }
        unsigned short character = TVXSend_Token2CharN(name, nName);
        if (character != 0) {
            put(character);
        } else {
            // Unknown: the token as it reads, brackets included.
            put('<');
            for (int k = i + 1; fits && k < close; k += text[k] == '>' ? 2 : 1) put(text[k]);
            put('>');
        }
        i = close + 1;
    }
    out[nOut] = 0;
    return fits ? nOut : -1;
}

// ---- sending ---------------------------------------------------------------

// The units that type a modifier for the next key and nothing themselves.
static bool isModifierSymbol(unsigned short c) {
    return c == 0x21E7 || c == 0x2303 || c == 0x2325 || c == 0x2318;
}

// Backspace and forward delete.
static bool isDeletionKey(unsigned short c) { return c == 0x0008 || c == 0x007F; }

// The caret and page keys, by the characters that stand for them.
static bool isCaretKey(unsigned short c) { return C2V_KeyOfCharacter(c) != kPlatVKeyNone; }

// Types text[0, nUnits) in steps where the host needs them (see
// C2V_BeginHostEdits): a run of editing keys (deletions, caret keys, keys
// with a modifier) followed by characters is typed first, and the
// characters only once the host reported as many deletions and caret moves
// as the run has deletion and caret keys; the user's keys stay held
// meanwhile. The program's runs end with their deletions, which the host
// handles after the caret keys before them.
static int sendPaced(const unsigned short *text, int nUnits) {
    if (!FL_ReportsEdits(FL_GetFrontPid())) return IMSvr_SendTextByKeystrokes(text, nUnits);
    int rc = 1;
    int start = 0;
    while (rc && start < nUnits) {
        // The run of editing keys that starts here, if any.
        int end = start;
        int nDeletions = 0, nCaretKeys = 0;
        while (end < nUnits) {
            unsigned short c = text[end];
            if (isModifierSymbol(c)) {
                // With the key it holds the modifier for: a command.
                while (end < nUnits && isModifierSymbol(text[end])) end++;
                if (end < nUnits) end++;
                continue;
            }
            if (isDeletionKey(c)) {
                nDeletions++;
            } else if (isCaretKey(c)) {
                nCaretKeys++;
            } else {
                break;
            }
            end++;
        }
        if (end == start) {
            // A run of characters, up to the next editing key.
            while (end < nUnits && !isModifierSymbol(text[end]) && !isDeletionKey(text[end]) &&
                   !isCaretKey(text[end]))
                end++;
            rc = IMSvr_SendTextByKeystrokes(text + start, end - start);
            start = end;
            continue;
        }
        // A run of editing keys: characters after it wait for its edits.
        PlatEditEcho *echo = end < nUnits ? C2V_BeginHostEdits() : nullptr;
        rc = IMSvr_SendTextByKeystrokes(text + start, end - start);
        C2V_EndHostEdits(&echo, rc ? nDeletions : 0, rc ? nCaretKeys : 0);
        start = end;
    }
    return rc;
}

int TVXSend_SendString(const unsigned short *text) {
    if (!TVXSend_IsInitialized() || text == nullptr) return 0;
    if (s_send.screenLocked) return 1;
    size_t nUnits = 0;
    while (text[nUnits] != 0) nUnits++;
    if (nUnits + 1 > (size_t)s_send.cacheUnits) {
        if (nUnits + 1 > (size_t)0x7FFFFFFF) return 0;
        void *grown = realloc(s_send.cache, (nUnits + 1) * sizeof(unsigned short));
        if (grown == nullptr) {
            // The old block stays valid: keep it rather than leak it.
            Dbg1("[Failed] TVXSend_SendString > no memory for %zu units\n", nUnits + 1);
            return 0;
        }
        s_send.cache = (unsigned short *)grown;
        s_send.cacheUnits = (int)(nUnits + 1);
    }
    int nExpanded = TVXSend_ExpandTokens(text, s_send.cache, s_send.cacheUnits);
    if (nExpanded < 0) return 0;  // cannot happen: the expansion never grows

    // A key still held (the one that chose the word) would mix with the
    // typed keys: wait for its release, at most 0.5 s. Counted in polls,
    // not on the loop clock, which a test may hold still.
    for (int poll = 0; poll < kKeyWaitPolls && PFAGT_IsAnyNonModifierKeyPressed(); poll++) {
        sleepMs(kKeyWaitPollMs);
    }

    s_send.sending = 1;
    if (s_send.link.sendStringStart != nullptr) s_send.link.sendStringStart();
    // The input method must know these keys for the program's before the
    // first of them reaches it; whatever else comes meanwhile is the user's.
    std::vector<unsigned short> expected;
    C2V_ExpectedCharacters(s_send.cache, nExpanded, &expected);
    s_send.awaitingKeys =
        !expected.empty() && IMSvr_ExpectKeys(expected.data(), (int)expected.size()) ? 1 : 0;
    int rc = sendPaced(s_send.cache, nExpanded);
    armSendDone(kSendDoneAfterSend);
    return rc ? 1 : 0;
}

int TVXSend_SendKeystroke(unsigned short keyCode) {
    if (!TVXSend_IsInitialized()) return 0;
    s_send.sending = 1;
    if (s_send.link.sendStringStart != nullptr) s_send.link.sendStringStart();
    // Typed on the synthesis' own connection, so that it keeps its place
    // among the keys of a text typed just before.
    SymbolItem item = {};
    item.keyCode = keyCode;
    item.deadKey = 255;
    int rc = C2V_SendSymbolItem(&item);
    // Armed also after a failed post: the controller was told that an
    // insertion started and must hear that it ended.
    armSendDone(kSendDoneAfterEcho);
    return rc ? 1 : 0;
}

int TVXSend_IsSending() {
    if (!s_send.sending) return 0;
    if (s_send.awaitingKeys) return 1;
    s_send.sending = PFAGT_GetTickCount() - s_send.lastTick < kSendingWindowMs ? 1 : 0;
    return s_send.sending;
}

void TVXSend_SendDoneCallback(void *) {
    s_send.awaitingKeys = 0;
    armSendDone(kSendDoneAfterEcho);
}

// The input method holds the user's keys from a key the program may answer
// by typing until told that the program is done with it: once no insertion
// is under way, they go on.
static void releaseHeldKeysUnlessSending() {
    if (!s_send.sending) IMSvr_ReleaseHeldKeys();
}

void TVXSend_SendDoneTimerCallback() {
    // Keys of the insertion that have not come through the input method
    // yet (a loaded machine delays them) must not be taken for the user's:
    // until the input method says the last announced key came, a pause of
    // kSendDoneAfterEcho does not end the insertion, only one of
    // kSendDoneAfterSend does.
    unsigned int quietMs = PFAGT_GetTickCount() - s_send.lastTick;
    if (s_send.awaitingKeys && quietMs < (unsigned int)(kSendDoneAfterSend * 1000)) {
        RunLoop_SetTimerNextFire(s_send.timer, kSendDoneAfterSend - quietMs / 1000.0);
        return;
    }
    IMSvr_UpdateCaretPos(0);
    s_send.awaitingKeys = 0;
    s_send.sending = 0;
    // The controller lets the held keys go itself, once it has read the
    // host's text after the insertion: a key given on before that read
    // would be in the text it reads and then counted a second time.
    if (s_send.link.sendStringEnd != nullptr) {
        s_send.link.sendStringEnd();
    } else {
        releaseHeldKeysUnlessSending();
    }
}

// ---- caret -------------------------------------------------------------------

int TVXSend_GetCaretPos(int *x, int *y, int *height) {
    if (!TVXSend_IsInitialized() || x == nullptr || y == nullptr || height == nullptr) return 0;
    int cx = 0, cy = 0;
    if (!FL_GetCaretPos(&cx, &cy) && !IMSvr_GetCaretPos(&cx, &cy)) return 0;
    if (cx < 0 || cx > kCaretLimit || cy < 0 || cy > kCaretLimit) {
        cx = 1;
        cy = 1;
    }
    *x = cx;
    *y = cy;
    *height = kCaretHeight;
    return 1;
}

// ---- callbacks ---------------------------------------------------------------

void TVXSend_IMSvrKeystrokeCallBack(unsigned short character, int repeat, void *) {
    if (s_send.screenLocked) return;
    s_send.waitingNumKey = kNoNumKey;
    if (!s_send.sending) {
        IMSvr_UpdateCaretPos(0);
    } else {
        armSendDone(kSendDoneAfterEcho);
    }
    // Page Up, Page Down and the arrows as the input method encodes them
    // (control characters); Home and End go on as keystrokes.
    const unsigned short key = C2V_KeyOfCharacter(character);
    bool caretKey =
        character < 0x20 && key != kPlatVKeyNone && key != kPlatVKeyHome && key != kPlatVKeyEnd;
    if (caretKey) {
        if (repeat) {
            if (s_send.link.caretMovementAutoRepeat != nullptr) {
                s_send.link.caretMovementAutoRepeat();
            }
        } else if (s_send.link.caretMovementKey != nullptr) {
            s_send.link.caretMovementKey();
        }
    } else if (s_send.link.newKeystroke != nullptr) {
        s_send.link.newKeystroke(character);
    }
    releaseHeldKeysUnlessSending();
}

void TVXSend_IMSvrShortcutCallBack(unsigned short, uint32_t, uint32_t, void *) {
    if (s_send.screenLocked) return;
    s_send.waitingNumKey = kNoNumKey;
    if (s_send.sending) {
        armSendDone(kSendDoneAfterEcho);
        return;
    }
    if (s_send.link.shortcutKey != nullptr) s_send.link.shortcutKey();
    releaseHeldKeysUnlessSending();
}

void TVXSend_IMSvrTextCallBack(const unsigned short *text, int nUnits, void *) {
    if (text == nullptr || s_send.link.newKeystroke == nullptr) return;
    for (int i = 0; i < nUnits; i++) {
        if (s_send.link.newKeystroke(text[i]) == 0) break;
    }
}

void TVXSend_IMSvrHotKeyCallBack(unsigned short character, uint32_t keyCode, uint32_t modifiers,
                                 int, void *) {
    if (s_send.sending) {
        armSendDone(kSendDoneAfterEcho);
        return;
    }
    s_send.waitingNumKey = kNoNumKey;
    if (character < '1' || character > '9') {
        if (s_send.link.hotKey != nullptr) {
            s_send.link.hotKey(keyCode, 2, (modifiers & kPlatModShift) ? 1 : 0,
                               (modifiers & kPlatModControl) ? 1 : 0,
                               (modifiers & kPlatModOption) ? 1 : 0,
                               (modifiers & kPlatModCommand) ? 1 : 0);
        }
        releaseHeldKeysUnlessSending();
        return;
    }
    int n = character - '0';
    // Caps Lock changes no digit: it neither blocks nor makes a choice.
    uint32_t held = modifiers & (kPlatModAll & ~(uint32_t)kPlatModCapsLock);
    if (!IMSvr_GetCmdKeyNumSelect()) {
        if (held == 0 && s_send.link.validNumKey != nullptr) s_send.link.validNumKey(n);
    } else if (held & kPlatModCommand) {
        TVXSendHeldModifiersFn source =
            s_send.heldModifiers != nullptr ? s_send.heldModifiers : TVXSend_ReadHeldModifiers;
        int now = source();
        s_send.waitingNumKey = n;
        // Released before the key got here: no release will follow.
        if (now >= 0) chooseWaitingNumKey((unsigned int)now);
    }
    releaseHeldKeysUnlessSending();
}

void TVXSend_FlagChngEventTapCallBack(unsigned int modifiers) { chooseWaitingNumKey(modifiers); }

// ---- held modifiers ------------------------------------------------------------

void TVXSend_SetHeldModifiersSource(TVXSendHeldModifiersFn fn) { s_send.heldModifiers = fn; }

int TVXSend_ReadHeldModifiers() {
    if (s_send.keys == nullptr) s_send.keys = PlatKeys_Create();
    unsigned char bitmap[kPlatKeysBitmapBytes];
    if (s_send.keys == nullptr || !PlatKeys_GetHeldKeys(s_send.keys, bitmap)) return -1;
    static const struct {
        unsigned int vk;
        int modifier;
    } kKeys[] = {
        {kPlatVKeyCommand, kPlatModCommand},   {kPlatVKeyRightCommand, kPlatModCommand},
        {kPlatVKeyShift, kPlatModShift},       {kPlatVKeyRightShift, kPlatModShift},
        {kPlatVKeyOption, kPlatModOption},     {kPlatVKeyRightOption, kPlatModOption},
        {kPlatVKeyControl, kPlatModControl},   {kPlatVKeyRightControl, kPlatModControl},
        {kPlatVKeyCapsLock, kPlatModCapsLock},
    };
    int held = 0;
    for (const auto &k : kKeys) {
        if (bitmap[k.vk / 8] & (1u << (k.vk % 8))) held |= k.modifier;
    }
    return held;
}
