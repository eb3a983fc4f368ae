// Binding a speech engine library: see BabLoad.h.
#include "platform/speech/BabLoad.h"

#include <dlfcn.h>

#include <cstdio>

// Loads a shared library with dlopen, looks up each engine function by name with dlsym, and hands
// the caller a table of them. The returned object keeps the dlopen handle, since the table's
// pointers are good only while the library stays loaded. BabLoad_Close gives that handle back, so
// nothing may be called through the table afterwards.
struct BabLibrary {
    void *handle;  // from dlopen
};

BabLibrary *BabLoad_Open(const char *path, BabTtsApi *api, char *why, size_t nWhyBytes) {
    auto fail = [&](const char *what, const char *detail) -> BabLibrary * {
        // A long reason is cut to fit and still terminated: with nWhyBytes 8, "no library path"
        // arrives as "no libr".
        if (why != nullptr && nWhyBytes > 0) {
            snprintf(why, nWhyBytes, "%s%s", what, detail != nullptr ? detail : "");
        }
        return nullptr;
    };
    if (path == nullptr || *path == 0 || api == nullptr) {
        return fail("no library path", nullptr);
    }
    // Local binding: the engine's symbols stay out of the program's namespace.
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return fail("cannot load: ", dlerror());
    }
    // Filled apart from *api, so a failure halfway leaves the caller's table as it was.
    BabTtsApi bound{};
    // Pairs an exported name with its field in bound; a field added to BabTtsApi without a row
    // here would stay null unnoticed.
    struct Entry {
        const char *name;
        void **slot;
    } entries[] = {
        {"BabTTS_Init", (void **)&bound.Init},
        {"BabTTS_Uninit", (void **)&bound.Uninit},
        {"BabTTS_GetNumVoices", (void **)&bound.GetNumVoices},
        {"BabTTS_EnumVoices", (void **)&bound.EnumVoices},
        {"BabTTS_GetVoiceInfo", (void **)&bound.GetVoiceInfo},
        {"BabTTS_GetInstanceInfo", (void **)&bound.GetInstanceInfo},
        {"BabTTS_Create", (void **)&bound.Create},
        {"BabTTS_Open", (void **)&bound.Open},
        {"BabTTS_Close", (void **)&bound.Close},
        {"BabTTS_Speak", (void **)&bound.Speak},
        {"BabTTS_Reset", (void **)&bound.Reset},
        {"BabTTS_Pause", (void **)&bound.Pause},
        {"BabTTS_Resume", (void **)&bound.Resume},
        {"BabTTS_SetSettings", (void **)&bound.SetSettings},
        {"BabTTS_GetSettings", (void **)&bound.GetSettings},
        {"BabTTS_SetCallback", (void **)&bound.SetCallback},
    };
    for (const Entry &e : entries) {
        *e.slot = dlsym(handle, e.name);
        if (*e.slot == nullptr) {
            dlclose(handle);
            // The name is this program's own literal, so it outlives the dlclose.
            return fail("missing entry point ", e.name);
        }
    }
    *api = bound;
    return new BabLibrary{handle};
}

void BabLoad_Close(BabLibrary **library) {
    if (library == nullptr || *library == nullptr) {
        return;
    }
    dlclose((*library)->handle);
    delete *library;
    *library = nullptr;
}
