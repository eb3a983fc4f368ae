// Platform agent services over the clipboard.
#include "controller/PFAGTPasteboard.h"

#include <stdlib.h>
#include <string.h>

#include <chrono>

#include "MapCommon/Dbg.h"
#include "controller/agent/PFAGTServices.h"
#include "platform/PlatKeyCodes.h"
#include "platform/PlatString.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatKeys.h"
#include "platform/qt/PlatClipboard.h"

namespace {

// How long a read or a copy waits for the clipboard, in milliseconds.
const int kWaitMs = 1000;
// The pause between two reads of the clipboard, and the slice in which a
// copy lets the application's and the run loop's events run.
const int kRetryMs = 10;
const int kSliceMs = 50;

struct {
    unsigned short *buffer;  // g_wszPBTextBuffer: the last text read
    int capacity;            // its capacity in units
} s_state;

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Copies text into the buffer, growing it when needed. The buffer, or null.
const unsigned short *keep(const PlatString &text) {
    const int nUnits = text.length();
    if (nUnits >= s_state.capacity) {
        unsigned short *grown =
            (unsigned short *)realloc(s_state.buffer, sizeof(unsigned short) * (nUnits + 1));
        if (grown == nullptr) return nullptr;
        s_state.buffer = grown;
        s_state.capacity = nUnits + 1;
    }
    text.getCharacters(s_state.buffer, 0, nUnits);
    s_state.buffer[nUnits] = 0;
    return s_state.buffer;
}

// Blocks both directions of the input-method link for the posted keys and
// puts back what was allowed before.
class LinkBlock {
public:
    LinkBlock() : m_link(PFAGT_GetListenLink()) {
        if (m_link == nullptr) return;
        m_toIM = m_link->isServerToIMAllowed != nullptr && m_link->isServerToIMAllowed();
        m_toServer = m_link->isIMToServerAllowed != nullptr && m_link->isIMToServerAllowed();
        if (m_link->setServerToIMAllowed != nullptr) m_link->setServerToIMAllowed(0);
        if (m_link->setIMToServerAllowed != nullptr) m_link->setIMToServerAllowed(0);
    }
    ~LinkBlock() {
        if (m_link == nullptr) return;
        if (m_toIM && m_link->setServerToIMAllowed != nullptr) m_link->setServerToIMAllowed(1);
        if (m_toServer && m_link->setIMToServerAllowed != nullptr) m_link->setIMToServerAllowed(1);
    }
    LinkBlock(const LinkBlock &) = delete;
    LinkBlock &operator=(const LinkBlock &) = delete;

private:
    const PFAGTListenLink *m_link;
    bool m_toIM = false;
    bool m_toServer = false;
};

// Posts the copy shortcut to the focused application. True when every key
// event was taken.
bool postCopy() {
    PlatKeys *keys = PlatKeys_Create();
    if (keys == nullptr) return false;
    const int ok = PlatKeys_TapVirtualKey(keys, kPlatVKeyC, kPlatModControl);
    PlatKeys_Dispose(&keys);
    if (ok) Dbg1("Posted keystrok [ctrl-c] systemwide.\n");
    return ok != 0;
}

// Waits up to kWaitMs for the clipboard's change count to leave since,
// letting the application's events and this thread's run loop run in
// turns. True on a change.
bool waitForChange(long long since) {
    const long long deadline = nowMs() + kWaitMs;
    for (;;) {
        if (PlatClipboard_GetChangeCount() != since) return true;
        const long long left = deadline - nowMs();
        if (left <= 0) return false;
        const int slice = (int)(left < kSliceMs ? left : kSliceMs);
        if (PlatClipboard_WaitForChange(since, slice / 2 + 1)) return true;
        RunLoop_RunInMode(nullptr, kRunLoopDefaultMode, slice / 2 / 1000.0, true);
    }
}

}  // namespace

const unsigned short *PFAGT_GetClipboardText() {
    if (s_state.buffer != nullptr) s_state.buffer[0] = 0;
    PlatString text;
    const long long deadline = nowMs() + kWaitMs;
    while (!PlatClipboard_CopyText(&text)) {
        const long long left = deadline - nowMs();
        if (left <= 0) return nullptr;
        // Sleeps through the application's events; a change ends it early.
        PlatClipboard_WaitForChange(PlatClipboard_GetChangeCount(),
                                    (int)(left < kRetryMs ? left : kRetryMs));
    }
    return keep(text);
}

const unsigned short *PFAGT_GetSelectedTextViaPasteboard() {
    // The user's content first: without a copy of it nothing is changed.
    PlatClipboardSaved *saved = PlatClipboard_Save();
    if (saved == nullptr) return nullptr;
    const unsigned short kEmpty[] = {0};
    if (!PlatClipboard_SetText(kEmpty, 0)) {
        PlatClipboard_DisposeSaved(&saved);
        return nullptr;
    }
    const long long count = PlatClipboard_GetChangeCount();

    bool copied = false;
    {
        LinkBlock block;
        if (postCopy()) {
            copied = waitForChange(count);
            if (!copied) Dbg1("Waiting for pasteboard ... timeout!\n");
        }
    }
    const unsigned short *text = copied ? PFAGT_GetClipboardText() : nullptr;
    PlatClipboard_Restore(saved);
    PlatClipboard_DisposeSaved(&saved);
    return text;
}

void PFAGT_FreePasteboardBuffer() {
    free(s_state.buffer);
    s_state.buffer = nullptr;
    s_state.capacity = 0;
}
