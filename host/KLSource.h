// KLSource: the keyboard layouts the layout scanner and the keystroke
// synthesis read - the current layout of the X server, a layout of the
// server's keymap found by its number, and their properties (name, kind,
// layout data).
//
// Design
// - A source is one layout of a keymap (platform/desktop/PlatLayout): a
//   copy of the keymap taken when the source was made, the layout's index
//   in it and its description. A source never changes afterwards; a later
//   change of the server's keymap gives new sources.
// - Sources are counted references: KLRetainSource adds one, KLReleaseSource
//   drops one and frees the source with the last. A holder of layout data
//   (KLLayoutData) keeps the source that gave it.
// - The layout number is PlatLayout_NumberOf of the layout's identifier
//   ("us(intl)"), the same in every process and on every run.
// - Main thread only.
#pragma once

#include "platform/desktop/PlatLayout.h"

// Status codes of the helpers.
enum {
    kKLNoErr = 0,
    kKLParamErr = -50  // no such layout, property or value, or a null argument
};

// Property tags of KLGetKeyboardLayoutProperty.
enum {
    kKLKCHRData = 0,       // 8-bit layout data: none on this platform
    kKLuchrData = 1,       // layout data for translation: value.layoutData
    kKLIcon = 3,           // an icon: none on this platform
    kKLLocalizedName = 4,  // the keyboard data's readable name: value.text
    kKLName = 5,           // the layout's identifier ("de", "us(intl)"): value.text
    kKLKind = 7            // which data the layout has: value.number (kKLKind...)
};

// Values of the kind property.
enum {
    kKLKindBoth = 0,
    kKLKindKCHROnly = 1,
    kKLKindUchrOnly = 2  // every layout here: translation data only
};

// The data translation reads: a keymap and the index of the layout in it.
// Valid while the source that gave it is held.
struct KLLayoutData {
    const PlatLayoutKeymap *keymap;
    int index;
};

// A property's value; which field is set depends on the tag. Pointers stay
// valid while the source is held.
struct KLPropertyValue {
    const KLLayoutData *layoutData;
    const char *text;  // UTF-8, NUL-terminated
    int number;
};

typedef struct KLSource KLSource;  // opaque, reference-counted

// The server's active layout. The source belongs to the module: it stays
// valid until the next call (which releases it) or KLReleaseCached; retain
// it to keep it longer. kKLParamErr, *source null, when there is no X
// server or no layout, or for a null out pointer.
int KLGetCurrentKeyboardLayout(KLSource **source);

// Releases the source the last KLGetCurrentKeyboardLayout cached; harmless
// when there is none.
void KLReleaseCached();

// A property of a layout into *value (zeroed first). kKLNoErr when there is
// a value; kKLParamErr for a null argument, a tag without a value here
// (8-bit data, icon, unknown tags).
int KLGetKeyboardLayoutProperty(const KLSource *source, int tag, KLPropertyValue *value);

// The layout of the server's keymap whose number is layoutNumber into
// *source (the caller releases it), or null when no layout of the keymap
// has that number (and when there is no server). kKLNoErr, or kKLParamErr
// for a null out pointer.
int KLGetKeyboardLayoutWithIdentifier(int layoutNumber, KLSource **source);

// A source for layout `index` of a keymap compiled from identifiers
// ("us(intl),de"; see PlatLayout_CreateFromIdentifiers), without a server.
// The caller releases it. Null when the keymap cannot be compiled or the
// index is out of range.
KLSource *KLCreateFromIdentifiers(const char *identifiers, int index);

// The layout number of a source; 0 for null.
unsigned int KLSourceNumber(const KLSource *source);

// Adds a reference; returns the source (null for null).
KLSource *KLRetainSource(KLSource *source);

// Drops a reference and clears *source; the last frees it. Harmless for
// null or *null.
void KLReleaseSource(KLSource **source);
