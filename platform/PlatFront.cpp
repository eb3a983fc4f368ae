// PlatFront: forwards to the installed provider. See PlatFront.h.
#include "platform/PlatFront.h"

#include <mutex>

// Module state.
static struct {
    std::mutex mu;               // guards provider
    PlatFrontProvider provider;  // the installed entries, all null when none
} gFront;

// Copies the entries out under the lock, so that the calls below run the provider's functions with
// the mutex free: a provider may call back into this module without a deadlock. A call already
// under way can still finish in the old provider after a new one is installed.
static PlatFrontProvider current() {
    std::lock_guard<std::mutex> lock(gFront.mu);
    return gFront.provider;
}

void PlatFront_Install(const PlatFrontProvider *provider, PlatFrontProvider *previous) {
    std::lock_guard<std::mutex> lock(gFront.mu);
    // Must come before the assignment below, which overwrites the old entries.
    if (previous != nullptr) *previous = gFront.provider;
    gFront.provider = provider != nullptr ? *provider : PlatFrontProvider{};
}

int PlatFront_IsAvailable() {
    PlatFrontProvider p = current();
    return p.isAvailable != nullptr && p.isAvailable() ? 1 : 0;
}

int PlatFront_GetFrontApplication(int *pid, char *name, size_t nBytes) {
    // Done before the provider is asked, so that the caller finds an empty name, not stale text,
    // when no entry is installed; *pid is then left as it was.
    if (name != nullptr && nBytes > 0) name[0] = '\0';
    PlatFrontProvider p = current();
    if (p.getFrontApplication == nullptr) return 0;
    return p.getFrontApplication(pid, name, nBytes) ? 1 : 0;
}

void *PlatFront_CopyFocusedElement() {
    PlatFrontProvider p = current();
    // An element nobody could release is not handed out.
    if (p.copyFocusedElement == nullptr || p.releaseElement == nullptr) return nullptr;
    return p.copyFocusedElement();
}

void PlatFront_ReleaseElement(void *element) {
    if (element == nullptr) return;
    PlatFrontProvider p = current();
    if (p.releaseElement != nullptr) p.releaseElement(element);
}

int PlatFront_CloseMainWindow(int pid) {
    if (pid <= 0) return 0;
    PlatFrontProvider p = current();
    return p.closeMainWindow != nullptr && p.closeMainWindow(pid) ? 1 : 0;
}
