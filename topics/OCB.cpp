// The topic companion's engine bridge: see OCB.h.
#include "topics/OCB.h"

#include <vector>

#include "store/Kvn.h"
#include "topics/VXIF.h"

namespace {
// The buffer of one localised topic word, in UTF-16 units.
constexpr int kWordUnits = 64;
}  // namespace

void OCB_clear(int post) {
    Kvn_clear();
    if (post) VXIF_PostClearMsgToTavix();
}

int OCB_isLoaded() { return Kvn_isLoaded(); }

int OCB_isFrench() { return VXIF_isFrench(); }

// Returns 1 for an empty seed even when the post fails or the engine holds no words, since the
// result of the post is not looked at.
int OCB_search(const std::u16string &seed) {
    if (seed.empty()) {
        VXIF_PostCurrentTopicToTavix();
        return 1;
    }
    // The engine takes a bare pointer to 16-bit units with no length, so the seed is copied and
    // closed with a zero unit.
    std::vector<unsigned short> units(seed.begin(), seed.end());
    units.push_back(0);
    // A search that succeeds but yields no words posts nothing and returns 0.
    if (Kvn_search(units.data()) && Kvn_getNumTopicalWords() > 0) {
        VXIF_PostCurrentTopicToTavix();
        return 1;
    }
    return 0;
}

int OCB_Export(const std::u16string &seed, const std::u16string &words, int count) {
    return VXIF_ExportToTavix(seed, words, count);
}

std::u16string OCB_currentSeedText() {
    const unsigned short *seed = Kvn_getCurrentSeedText();
    // A null seed becomes an empty string, because a std::u16string must not be built from a null
    // pointer.
    return seed != nullptr ? std::u16string(reinterpret_cast<const char16_t *>(seed))
                           : std::u16string();
}

int OCB_numTopicalWords() { return Kvn_getNumTopicalWords(); }

int OCB_topicalWordAt(int index, std::u16string *word) {
    unsigned short buffer[kWordUnits];
    // On failure *word keeps its earlier content.
    if (word == nullptr || !Kvn_getTopicalLocalizedWordAt(index, buffer, kWordUnits)) return 0;
    word->assign(reinterpret_cast<const char16_t *>(buffer));
    return 1;
}

int OCB_setParams(int maxWords, int generality, int post) {
    const int ok = Kvn_setParams(maxWords, (unsigned)generality);
    if (ok && post) VXIF_PostCurrentTopicToTavix();
    // Reports only whether the engine took the parameters; a failed post does not change it.
    return ok;
}

void OCB_getParams(int *maxWords, int *generality) {
    // Reading into locals lets the caller pass null for either value.
    int m = 0, g = 0;
    Kvn_getParams(&m, &g);
    if (maxWords != nullptr) *maxWords = m;
    if (generality != nullptr) *generality = g;
}

int OCB_IsTavixRunning() { return VXIF_IsTavixRunning(); }

int OCB_PostStrToTavixForSpeak(const std::u16string &text) {
    return VXIF_PostStrToTavixForSpeak(text);
}

int OCB_messageTavix(int id) { return VXIF_messageTavix(id); }
