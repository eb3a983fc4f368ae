// Readable names of command hot keys: see HotKeyNames.h.
#include "host/hotkeys/HotKeyNames.h"

#include <cstdio>
#include <cstdlib>

#include "MapCommon/LocStr.h"
#include "MapCommon/UCS2.h"
#include "host/hotkeys/HotKeyCodes.h"

namespace {

const char *const kTable = "Localizable";

// The localized text of key as UTF-16 (characters beyond the basic plane
// as surrogate pairs); false when it cannot be had.
bool localizedText(const char *key, CFlexStr<unsigned short> &text) {
    const char *utf8 = LocStr_Get(kTable, key, key);
    if (utf8 == nullptr) return false;
    int nUnits = UCS2_UTF8ToUTF16(utf8, nullptr);
    if (nUnits < 0) return false;
    unsigned short *wide = (unsigned short *)malloc(((size_t)nUnits + 1) * sizeof(unsigned short));
    if (wide == nullptr) return false;
    UCS2_UTF8ToUTF16(utf8, wide);
    text = wide;
    free(wide);
    return true;
}

enum { kShift = 0, kControl = 1, kOption = 2, kCommand = 3, kModifierCount = 4 };

const char *const kModifierKeys[kModifierCount] = {"Shift", "Ctrl", "Alt", "Cmd"};

// Module state.
struct {
    // The modifier names, terminated; valid when fetched[i] is set.
    unsigned short names[kModifierCount][kHotKeyModifierNameUnits];
    // 1 once the name was fetched in this process.
    int fetched[kModifierCount];
} g_names;

// Copies the localized text of key into out, cut to capacity - 1 units
// without splitting a surrogate pair. false when it cannot be had.
bool fetchLocalized(const char *key, unsigned short *out, int capacity) {
    CFlexStr<unsigned short> text;
    if (!localizedText(key, text)) return false;
    const unsigned short *wide = text;
    int nUnits = 0;
    while (wide[nUnits] != 0 && nUnits < capacity - 1) ++nUnits;
    if (nUnits > 0 && wide[nUnits] != 0 && wide[nUnits - 1] >= 0xD800 && wide[nUnits - 1] <= 0xDBFF)
        --nUnits;  // a high surrogate whose low half would be cut off
    for (int i = 0; i < nUnits; ++i) out[i] = wide[i];
    out[nUnits] = 0;
    return true;
}

// The modifier's name, fetched on first use; null when it cannot be had.
const unsigned short *modifierName(int which) {
    if (!g_names.fetched[which]) {
        g_names.fetched[which] =
            fetchLocalized(kModifierKeys[which], g_names.names[which], kHotKeyModifierNameUnits);
    }
    return g_names.fetched[which] ? g_names.names[which] : nullptr;
}

// Appends the modifier's name and "+" (the key itself when its name cannot
// be had, so the form stays readable).
void appendModifier(CFlexStr<unsigned short> &text, int which) {
    const unsigned short *name = modifierName(which);
    if (name != nullptr)
        text += name;
    else
        text += CFlexStr<unsigned short>(kModifierKeys[which]);
    text += (unsigned short)'+';
}

}  // namespace

bool LoadString(int functionId, CFlexStr<unsigned short> &text) {
    text.Empty();
    char key[32];
    if ((functionId >= kHotKeyFunctionWords && functionId <= kHotKeyFunctionUnused) ||
        functionId == kHotKeyFunctionCompanion)
        snprintf(key, sizeof key, "HotKeyLabel%d", functionId);
    else if (functionId == kHotKeyFunctionNoTopic)
        snprintf(key, sizeof key, "HotKeyNoTopic");
    else
        return false;
    return localizedText(key, text);
}

bool GetHotKeyDefinition(unsigned short keyCode, int flag, int shift, int control, int option,
                         int command, CFlexStr<unsigned short> &text) {
    (void)flag;  // the readable form does not show the three-valued flag
    text.Empty();
    unsigned int stored = 0;
    if (!HotKeyCodes_StoredOfKeyCode(keyCode, &stored)) return false;
    if (command) {
        text += CFlexStr<unsigned short>("(Fn+)");
        appendModifier(text, kCommand);
    }
    if (shift) appendModifier(text, kShift);
    if (control) appendModifier(text, kControl);
    if (option) appendModifier(text, kOption);
    char name[8];
    if (stored >= kHotKeyStoredF1 && stored <= kHotKeyStoredF12)
        snprintf(name, sizeof name, "F%u", stored - kHotKeyStoredF1 + 1);
    else
        snprintf(name, sizeof name, "%c", (char)stored);  // digits and letters are ASCII
    text += CFlexStr<unsigned short>(name);
    return true;
}

bool GetHotKeyDefinition(int index, CFlexStr<unsigned short> &text) {
    CFlexStr<unsigned short> stored;
    text.Empty();
    if (!LoadHotKeyString(index, stored)) return false;
    unsigned short keyCode = 0;
    int flag = 0, shift = 0, control = 0, option = 0, command = 0, enabled = 0;
    if (!ConvertStringToHotKey(stored, &keyCode, &flag, &shift, &control, &option, &command,
                               &enabled))
        return false;
    return GetHotKeyDefinition(keyCode, flag, shift, control, option, command, text);
}

void HotKeyNames_Reset() {
    for (int i = 0; i < kModifierCount; ++i) g_names.fetched[i] = 0;
}
