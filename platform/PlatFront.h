// PlatFront: the front application, the focused element and closing a
// process's main window, for code that must not depend on the desktop's
// libraries (the foundation links only `platform`).
//
// The answers come from a provider that the desktop layer installs at
// start (PlatAccess_InstallFrontProvider in platform/desktop). Until one is
// installed, and for every entry the provider leaves null, each call
// answers "not available": 0, or null.
//
// Elements are opaque here. The desktop layer's provider hands out its own
// element type (a PlatAccessElement); whoever receives one releases it with
// PlatFront_ReleaseElement, which hands it back to the provider that made
// it.
//
// Install the provider before other threads ask (a program does it on its
// main thread at start); the calls themselves may be made from any thread
// that the provider allows (the desktop provider: one thread at a time).
#pragma once

#include <cstddef>

// What a provider answers. Each entry may be null (then: not available).
struct PlatFrontProvider {
    // 1 when the desktop's accessibility can be used, else 0.
    int (*isAvailable)(void);
    // The front application's pid into *pid and its name (UTF-8,
    // NUL-terminated, cut to fit nBytes) into name; either may be null.
    // 1, or 0 when there is no front application.
    int (*getFrontApplication)(int *pid, char *name, size_t nBytes);
    // The focused element of the front application (the application's own
    // element when nothing in it has the focus), owned by the caller; null
    // when there is none.
    void *(*copyFocusedElement)(void);
    // Releases an element from copyFocusedElement.
    void (*releaseElement)(void *element);
    // Asks the main window of the process to close, as its close button
    // would. 1 when the request was delivered, else 0.
    int (*closeMainWindow)(int pid);
};

// Installs the provider (copied; null uninstalls). Returns the one it
// replaces into *previous when previous is not null (all entries null when
// there was none), so that a test can put it back.
void PlatFront_Install(const PlatFrontProvider *provider, PlatFrontProvider *previous);

// The provider's answers, or "not available" (0 or null).
int PlatFront_IsAvailable();
int PlatFront_GetFrontApplication(int *pid, char *name, size_t nBytes);
void *PlatFront_CopyFocusedElement();
int PlatFront_CloseMainWindow(int pid);

// Releases an element from PlatFront_CopyFocusedElement; null is ignored.
void PlatFront_ReleaseElement(void *element);
