// The dictation key sequence: see DictationHotkey.h.
#include "ui/logic/DictationHotkey.h"

#include <cstring>
#include <string>

#include "controller/agent/PFAGTServices.h"
#include "platform/PlatPrefs.h"

namespace {

struct Preset {
    const char *key;   // localisation key of the item
    const char *text;  // the sequence
};

// Each sequence is four triples, so "3B13B03B13B0" reads as 0x3B down, up, down, up and parses to
// 4 events.
const Preset kPresets[kDHKPresetCount] = {
    {"STT4", "3B13B03B13B0"},  // Control (0x3B) twice
    {"STT5", "3F13F03F13F0"},  // Function (0x3F) twice
    {"STT6", "361360361360"},  // right Command (0x36) twice
    {"STT7", "371370371370"},  // left Command (0x37) twice
    {"STT8", "371370371370"},  // the same keystrokes as the fourth
};

// Module state.
struct {
    // The current text, terminated; empty for none.
    char text[kDHKMaxTextChars + 1];
    // The parsed form and its number of events (0 for none).
    unsigned char parsed[2 * kDHKMaxEvents + 1];
    int nEvents;
} g_dictation;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Text, parsed form and count are emptied together, since the getters read them separately and
// must agree.
void clearSequence() {
    g_dictation.text[0] = 0;
    g_dictation.parsed[0] = 0;
    g_dictation.nEvents = 0;
}

}  // namespace

// Parsing goes into a local buffer that is copied to out only at the end, so a bad triple leaves
// out as it was. "3B13B0" gives 0x3B, 'd', 0x3B, 'u', 0 and returns 2.
int DHK_Parse(const char *text, unsigned char *out) {
    if (text == nullptr) return -1;
    // Counting stops one past the limit, which is enough to tell that a text is too long.
    size_t nChars = strnlen(text, kDHKMaxTextChars + 1);
    if (nChars < 3 || nChars > kDHKMaxTextChars || nChars % 3 != 0) return -1;
    unsigned char parsed[2 * kDHKMaxEvents + 1];
    int nEvents = 0;
    for (size_t i = 0; i < nChars; i += 3) {
        int high = hexValue(text[i]), low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return -1;
        parsed[2 * nEvents] = (unsigned char)(high * 16 + low);
        parsed[2 * nEvents + 1] = text[i + 2] == '0' ? 'u' : 'd';
        ++nEvents;
    }
    // With the longest text, 63 characters, there are 21 events and this zero lands on index 42,
    // the last byte.
    parsed[2 * nEvents] = 0;
    memcpy(out, parsed, (size_t)(2 * nEvents + 1));
    return nEvents;
}

int DHK_SetText(const char *text) {
    int nEvents = DHK_Parse(text, g_dictation.parsed);
    if (nEvents < 0) {
        // A failed parse leaves the previous parsed form in place, so it has to be cleared here.
        clearSequence();
        return 0;
    }
    memcpy(g_dictation.text, text, strlen(text) + 1);  // parsing checked the length
    g_dictation.nEvents = nEvents;
    return 1;
}

void DHK_Load() {
    std::string text;
    if (!PlatPrefs_GetString(kPFAGTPrefsDomain, kDHKPrefsKey, &text) || text.size() < 3)
        text = kDHKDefaultText;
    DHK_SetText(text.c_str());
}

int DHK_Save() {
    std::string ignored;
    if (g_dictation.text[0] != 0)
        return PlatPrefs_SetString(kPFAGTPrefsDomain, kDHKPrefsKey, g_dictation.text);
    // With no text to store, a key that does not exist already counts as saved and nothing is
    // written.
    if (!PlatPrefs_GetString(kPFAGTPrefsDomain, kDHKPrefsKey, &ignored)) return 0;
    return PlatPrefs_SetString(kPFAGTPrefsDomain, kDHKPrefsKey, nullptr);
}

const char *DHK_GetText() { return g_dictation.text; }

const unsigned char *DHK_GetCurrent(int *nEvents) {
    if (nEvents != nullptr) *nEvents = g_dictation.nEvents;
    // The count decides, not the first byte, which is 0 for a sequence starting with key code 0.
    return g_dictation.nEvents > 0 ? g_dictation.parsed : nullptr;
}

const char *DHK_GetPresetKey(int index) {
    return index >= 0 && index < kDHKPresetCount ? kPresets[index].key : nullptr;
}

const char *DHK_GetPresetText(int index) {
    return index >= 0 && index < kDHKPresetCount ? kPresets[index].text : nullptr;
}
