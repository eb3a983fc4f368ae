// KLSource: layouts of the X server's keymap as reference-counted sources.
#include "host/KLSource.h"

#include <cstring>
#include <new>

#include "MapCommon/Dbg.h"

// Turns keymaps, read from the X server or built from identifiers, into counted sources, each
// owning its keymap and tied to one layout index. Every source is built by makeSource and freed by
// KLReleaseSource at the last reference. The current-layout call keeps its reference in s_kl and
// lends the pointer out, while the other creators give theirs to the caller. The counts and the
// cache have no lock, so calls must not overlap across threads.
struct KLSource {
    int nRefs;                 // references; the last release frees
    PlatLayoutKeymap *keymap;  // owned copy
    KLLayoutData data;         // keymap and index, handed out as layout data
    PlatLayoutInfo info;       // the layout's description
};

static struct {
    KLSource *current;  // the source the last KLGetCurrentKeyboardLayout cached
} s_kl;

// A source over keymap (taken over: disposed on failure) for layout index.
static KLSource *makeSource(PlatLayoutKeymap *keymap, int index) {
    PlatLayoutInfo info;
    if (keymap == nullptr || !PlatLayout_GetInfo(keymap, index, &info)) {
        PlatLayout_DisposeKeymap(&keymap);
        return nullptr;
    }
    KLSource *source = new (std::nothrow) KLSource;
    // A throwing new would skip this branch and leak the keymap, which this function already owns.
    if (source == nullptr) {
        PlatLayout_DisposeKeymap(&keymap);
        return nullptr;
    }
    source->nRefs = 1;
    source->keymap = keymap;
    // Shares the owned pointer rather than a second copy, so layout data handed out dies with the
    // source.
    source->data.keymap = keymap;
    source->data.index = index;
    source->info = info;
    return source;
}

// The server's keymap and active layout, read once; null without a server.
static PlatLayoutKeymap *readServerKeymap(int *active) {
    // Without a server *active is not written, which is why callers preset it to -1.
    PlatLayoutServer *server = PlatLayout_OpenServer(nullptr, nullptr, nullptr, nullptr, nullptr);
    if (server == nullptr) return nullptr;
    PlatLayoutKeymap *keymap = PlatLayout_CopyServerKeymap(server);
    *active = PlatLayout_ActiveLayout(server);
    PlatLayout_CloseServer(&server);
    return keymap;
}

// The caller borrows the cache's reference: the next call drops it, even one with a null argument.
// To keep the source, retain it: the count goes 1 to 2, the next call takes it back to 1, and the
// caller's own release frees it.
int KLGetCurrentKeyboardLayout(KLSource **source) {
    KLReleaseCached();
    if (source == nullptr) return kKLParamErr;
    *source = nullptr;
    int active = -1;
    PlatLayoutKeymap *keymap = readServerKeymap(&active);
    s_kl.current = makeSource(keymap, active);
    if (s_kl.current == nullptr) {
        Dbg1("KLGetCurrentKeyboardLayout()-> no current keyboard layout\n");
        return kKLParamErr;
    }
    *source = s_kl.current;
    return kKLNoErr;
}

void KLReleaseCached() { KLReleaseSource(&s_kl.current); }

// Text and layout data point into the source and stay valid only while a reference is held.
int KLGetKeyboardLayoutProperty(const KLSource *source, int tag, KLPropertyValue *value) {
    if (value == nullptr) return kKLParamErr;
    memset(value, 0, sizeof(*value));
    if (source == nullptr) return kKLParamErr;
    switch (tag) {
        case kKLuchrData:
            value->layoutData = &source->data;
            return kKLNoErr;
        case kKLLocalizedName:
            value->text = source->info.name;
            return kKLNoErr;
        case kKLName:
            value->text = source->info.identifier;
            return kKLNoErr;
        case kKLKind:
            value->number = kKLKindUchrOnly;
            return kKLNoErr;
        default:
            return kKLParamErr;
    }
}

// An unknown number still answers kKLNoErr with *source null, so callers must test the pointer. A
// source found belongs to the caller, who releases it.
int KLGetKeyboardLayoutWithIdentifier(int layoutNumber, KLSource **source) {
    if (source == nullptr) return kKLParamErr;
    *source = nullptr;
    int active = -1;
    PlatLayoutKeymap *keymap = readServerKeymap(&active);
    // Negative numbers are caught before the cast, which would turn -1 into 4294967295 and search
    // for that.
    int index = layoutNumber < 0 ? -1 : PlatLayout_FindNumber(keymap, (unsigned int)layoutNumber);
    if (index < 0) {
        PlatLayout_DisposeKeymap(&keymap);
        return kKLNoErr;
    }
    *source = makeSource(keymap, index);
    return kKLNoErr;
}

KLSource *KLCreateFromIdentifiers(const char *identifiers, int index) {
    if (identifiers == nullptr) return nullptr;
    return makeSource(PlatLayout_CreateFromIdentifiers(identifiers), index);
}

unsigned int KLSourceNumber(const KLSource *source) {
    return source == nullptr ? 0 : source->info.number;
}

KLSource *KLRetainSource(KLSource *source) {
    if (source != nullptr) source->nRefs++;
    return source;
}

// The caller's pointer is nulled even when other references remain: with a count of 2 it drops to
// 1 and the keymap stays.
void KLReleaseSource(KLSource **source) {
    if (source == nullptr || *source == nullptr) return;
    KLSource *s = *source;
    *source = nullptr;
    if (--s->nRefs > 0) return;
    PlatLayout_DisposeKeymap(&s->keymap);
    delete s;
}
