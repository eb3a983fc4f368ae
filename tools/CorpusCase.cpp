// Case evidence from a tagged corpus: counts of spellings inside sentences.
// See CorpusCase.h for the corpus form and the counting rules.
#include "tools/CorpusCase.h"

#include <new>
#include <unordered_map>
#include <vector>

#include "MapCommon/UCS2Map.h"
#include "tools/TaggedCorpus.h"

namespace {

// Walks tagged lines token by token and tallies them in two hash maps: one by exact spelling for
// tokens inside a sentence, one by lower-case spelling for tokens with a letter or digit. Single
// lines and whole folders take the same path, since the folder reader hands each line to
// CorpusCase_AddLine through a callback. The handle holds both maps and their totals, which keep
// adding up over calls until it is disposed. Lookups must build their key just as the counting
// did, without a terminator and, for word counts, in lower case.
typedef std::vector<unsigned short> Units;

// FNV-1a over the units.
struct UnitsHash {
    // Each step mixes in a whole 16-bit unit, not a byte. The value only picks a bucket and is
    // never stored, so losing the high half where size_t has 32 bits does no harm.
    size_t operator()(const Units &units) const {
        unsigned long long hash = 14695981039346656037ULL;
        for (unsigned short u : units) {
            hash ^= u;
            hash *= 1099511628211ULL;
        }
        return static_cast<size_t>(hash);
    }
};

}  // namespace

struct CorpusCase {
    std::unordered_map<Units, unsigned long long, UnitsHash> counts;  // spelling -> count
    unsigned long long nTokens;                                       // tokens counted
    std::unordered_map<Units, unsigned long long, UnitsHash> words;   // lower case -> count
    unsigned long long nWordTokens;                                   // word tokens counted
};

namespace {

// Both sides must end together: ".." against "." stops at k = 1 with a unit left over and gives
// false.
bool equalsAscii(const unsigned short *units, size_t nUnits, const char *ascii) {
    size_t k = 0;
    for (; k < nUnits && ascii[k] != '\0'; ++k)
        if (units[k] != static_cast<unsigned char>(ascii[k])) return false;
    return k == nUnits && ascii[k] == '\0';
}

// The tokens after which the next word opens a sentence or a quotation, so
// that its capital tells nothing about the word.
bool opensSentence(const unsigned short *word, size_t nUnits) {
    static const char *const kOpeners[] = {"``", "(", ".", "?", "!", ":"};
    for (const char *opener : kOpeners)
        if (equalsAscii(word, nUnits, opener)) return true;
    return false;
}

// A word token holds a letter or a digit; punctuation does not.
bool isWordToken(const unsigned short *word, size_t nUnits) {
    // One letter or digit is enough, so "don't" passes and "--" does not. Letters are recognised
    // by having a case.
    for (size_t k = 0; k < nUnits; ++k) {
        const unsigned short u = word[k];
        if (UCS2Map_IsLower(u) || UCS2Map_IsUpper(u) || (u >= '0' && u <= '9')) return true;
    }
    return false;
}

Units lowerCase(const unsigned short *word, size_t nUnits) {
    Units lower(word, word + nUnits);
    for (unsigned short &u : lower) u = UCS2Map_ToLower(u);
    return lower;
}

bool isHeadlineTag(const unsigned short *tag, size_t nUnits) {
    // The length test comes first so that the pointer never steps before the tag. For "nn-hl" the
    // comparison starts at unit 2.
    return nUnits >= 3 && equalsAscii(tag + nUnits - 3, 3, "-hl");
}

}  // namespace

CorpusCase *CorpusCase_Create() {
    CorpusCase *h = new (std::nothrow) CorpusCase;
    // Plain new leaves the two totals unset, while the maps start empty by themselves.
    if (h != nullptr) h->nTokens = h->nWordTokens = 0;
    return h;
}

void CorpusCase_Dispose(CorpusCase **ph) {
    if (ph == nullptr) return;
    delete *ph;
    *ph = nullptr;
}

// For "The dog ran . Dogs bark" without headline tags, "The" and "Dogs" are skipped as openers, so
// nTokens grows by 4 (the "." counts too) and nWordTokens by 5.
int CorpusCase_AddLine(CorpusCase *h, const unsigned short *line) {
    if (h == nullptr || line == nullptr) return 0;
    bool initial = true;
    const unsigned short *pos = line;
    TaggedCorpusToken token;
    try {
        while (TaggedCorpus_NextToken(&pos, &token)) {
            if (!initial && !isHeadlineTag(token.tag, token.nTagUnits) && token.nWordUnits > 0 &&
                token.nWordUnits <= kCorpusCaseMaxWordUnits) {
                // The map goes first because it may throw; the total then still equals the sum of
                // the map's counts.
                ++h->counts[Units(token.word, token.word + token.nWordUnits)];
                ++h->nTokens;
            }
            if (token.nWordUnits > 0 && token.nWordUnits <= kCorpusCaseMaxWordUnits &&
                isWordToken(token.word, token.nWordUnits)) {
                ++h->words[lowerCase(token.word, token.nWordUnits)];
                ++h->nWordTokens;
            }
            // Set for every token, counted or not, so that a skipped headline word or an overlong
            // token still ends the initial position.
            initial = opensSentence(token.word, token.nWordUnits);
        }
    } catch (const std::bad_alloc &) {
        // Tokens counted before the failure stay counted, so adding the same line again would
        // count them twice.
        return 0;
    }
    return 1;
}

namespace {

int addLine(void *context, const unsigned short *line) {
    return CorpusCase_AddLine(static_cast<CorpusCase *>(context), line);
}

}  // namespace

int CorpusCase_ReadFolder(CorpusCase *h, const char *utf8Folder, int *nFiles) {
    if (nFiles != nullptr) *nFiles = 0;
    if (h == nullptr) return 0;
    return TaggedCorpus_ReadTrainingLines(utf8Folder, addLine, h, nFiles);
}

unsigned long long CorpusCase_Count(const CorpusCase *h, const unsigned short *word) {
    if (h == nullptr || word == nullptr) return 0;
    const unsigned short *end = word;
    while (*end != 0) ++end;
    try {
        // find, unlike operator[], adds no entry for an unknown word. Building the key may need
        // memory; a failure there reads the same as a word never seen.
        auto found = h->counts.find(Units(word, end));
        return found != h->counts.end() ? found->second : 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

unsigned long long CorpusCase_TokenCount(const CorpusCase *h) {
    return h != nullptr ? h->nTokens : 0;
}

unsigned long long CorpusCase_WordCount(const CorpusCase *h, const unsigned short *word) {
    if (h == nullptr || word == nullptr) return 0;
    const unsigned short *end = word;
    while (*end != 0) ++end;
    try {
        auto found = h->words.find(lowerCase(word, (size_t)(end - word)));
        return found != h->words.end() ? found->second : 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

unsigned long long CorpusCase_WordTokenCount(const CorpusCase *h) {
    return h != nullptr ? h->nWordTokens : 0;
}

void CorpusCase_ForEachWord(const CorpusCase *h,
                            void (*fn)(void *context, const unsigned short *lower,
                                       unsigned long long count),
                            void *context) {
    if (h == nullptr || fn == nullptr) return;
    Units word;
    for (const auto &entry : h->words) {
        // The stored keys have no terminator, so each is copied and given one. fn must not add
        // lines to h, as an insertion may rehash the map being walked.
        word.assign(entry.first.begin(), entry.first.end());
        word.push_back(0);
        fn(context, word.data(), entry.second);
    }
}
