// The English phonetic spelling data generator: see EngSpelling.h.
#include "tools/EngSpelling.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "MapCommon/UCS2.h"
#include "store/TVXDict.h"
#include "store/TVXDiskMan.h"
#include "tools/SpellingPws.h"

namespace {

// The sign lies outside ASCII, so the char tables write '#' and widen puts this in its place.
const char16_t kSilentSign = u'\u00D7';

std::u16string widen(const char *text) {
    std::u16string out;
    for (; *text != 0; ++text) out.push_back(*text == '#' ? kSilentSign : (char16_t)*text);
    return out;
}

// Returns exactly 1 or 0, since callers add the results up as well as test them. A zero unit is
// not found, as the loop ends at the terminator.
int isSuper(char16_t u) {
    for (const char *p = kEngSuperPhonemes; *p; ++p) {
        if (*p == u) return 1;
    }
    return 0;
}

}  // namespace

// The chunk lists are appended to, so data should come in empty, as EngSpelling_Build passes it; a
// second call would double them.
void EngSpelling_Table(SpellingPwsData *data) {
    data->superPhonemes = widen(kEngSuperPhonemes);
    data->vowels = widen(kEngVowels);
    for (int i = 0; i < kEngChunkCount; ++i) {
        const EngChunk &c = kEngChunks[i];
        data->mapping.push_back({widen(c.letters), widen(c.main)});
        if (*c.weak) data->weak.push_back({widen(c.letters), widen(c.weak)});
        // A super-sound chunk always sounds as a consonant (or not at all):
        // every main string but the silent signs holds one. Its super
        // sounds are the consonants of its main and weak strings, once
        // each. A chunk that may also be a vowel ("u" as in use, "ir" as
        // in fire) is not one: the super-phoneme filter lines up the
        // typed super-sound chunks with the consonants of a
        // pronunciation, and a chunk that is mostly a vowel would throw
        // that alignment off.
        std::u16string supers;
        // Stays 1 while each '|' alternative of main has a super sound or a silent sign. With k
        // and s as super sounds and a not, "k|s" and "k|#" keep it at 1, while "a|k" clears it.
        int always = 1;
        for (const char *p = c.main; *p;) {
            const char *end = p;
            int consonant = 0, silent = 0;
            for (; *end && *end != '|'; ++end) {
                // One super sound anywhere in the alternative is enough, so an alternative of
                // several symbols may hold vowels as well.
                consonant |= isSuper((char16_t)*end);
                silent |= *end == '#';
            }
            if (!consonant && !silent) always = 0;
            p = *end ? end + 1 : end;
        }
        // Main comes before weak, which fixes the order of the sounds: with k, s and z as super
        // sounds, main "k|s" and weak "s|z" give "k|s|z". When always is 0 the inner loop never
        // runs, supers stays empty and the chunk gets no entry.
        for (const char *text : {c.main, c.weak}) {
            for (const char *p = text; *p && always; ++p) {
                if (!isSuper((char16_t)*p) || supers.find((char16_t)*p) != std::u16string::npos)
                    continue;
                if (!supers.empty()) supers.push_back(u'|');
                supers.push_back((char16_t)*p);
            }
        }
        if (!supers.empty()) data->super.push_back({widen(c.letters), supers});
    }
}

// Returns 1 with both outputs set, or 0, after which they may hold a partial result and must not
// be used. The digits in the line are dropped: they only end a token, as brackets and blanks do.
int EngSpelling_ParseLine(const std::string &line, std::string *word, std::u16string *symbols) {
    // ("word" pos (((p h) 1) ((o n) 0)))
    const size_t open = line.find("(\"");
    // A missing opening quote is carried over into close, so the one test below covers both
    // quotes.
    const size_t close = open == std::string::npos ? open : line.find('"', open + 2);
    if (close == std::string::npos) return 0;
    *word = line.substr(open + 2, close - open - 2);
    size_t at = line.find_first_not_of(' ', close + 1);
    // The part of speech is made of letters, so unless it is stepped over it would be looked up as
    // a phone.
    at = at == std::string::npos ? at : line.find(' ', at);  // skip the part of speech
    if (at == std::string::npos) return 0;
    symbols->clear();
    std::string token;
    // Runs one step past the end with a made-up blank, so that a phone ending the line is still
    // looked up.
    for (size_t i = at; i <= line.size(); ++i) {
        const char c = i < line.size() ? line[i] : ' ';
        if (c >= 'a' && c <= 'z') {
            token.push_back(c);
            continue;
        }
        if (token.empty()) continue;
        int found = 0;
        for (int k = 0; k < kEngPhoneCount && !found; ++k) {
            if (token == kEngPhones[k].phone) {
                symbols->push_back((char16_t)kEngPhones[k].symbol);
                found = 1;
            }
        }
        // An unknown phone rejects the whole line; leaving the sound out would store a wrong
        // pronunciation.
        if (!found) return 0;
        token.clear();
    }
    return !symbols->empty();
}

// The counters are incremented from whatever they hold, so the caller must pass a zeroed struct,
// and it may not be null.
int EngSpelling_Build(const EngSpellingOptions &options, EngSpellingFigures *figures,
                      std::string *message) {
    // The main dictionary's words by their lower-case form.
    struct DictWord {
        std::u16string text;
        unsigned freq;
    };
    // Words that differ only in case share a key: Polish and polish both stand under "polish",
    // each with its own text and frequency, and both take the pronunciations found for it.
    std::map<std::string, std::vector<DictWord>> byLower;
    TVXDictInfo *dict = TVXDict_CreateNewDictHandle();
    std::u16string dictPath(options.dictPath.begin(), options.dictPath.end());
    if (dict == nullptr ||
        TVXDiskMan_LoadDictionary(reinterpret_cast<const unsigned short *>(dictPath.c_str()),
                                  dict) != 0) {
        TVXDict_DisposeDictHandle(&dict);
        *message = "cannot read the main dictionary " + options.dictPath;
        return 1;
    }
    for (int i = 0; i < TVXDict_GetItemCount(dict); ++i) {
        if (TVXDict_IsItemDeleted(dict, i)) continue;
        const unsigned short *text = TVXDict_GetWStringOfItem(dict, i);
        if (text == nullptr) continue;
        ++figures->nDictWords;
        std::u16string w(reinterpret_cast<const char16_t *>(text));
        std::string lower;
        int ascii = 1;
        for (char16_t u : w) {
            if (u >= 0x80) ascii = 0;
            lower.push_back((char)(u >= 'A' && u <= 'Z' ? u + 32 : u));
        }
        // A word with a unit beyond ASCII was cut down to chars in lower, so that key is dropped;
        // the word still counts in nDictWords.
        if (ascii) byLower[lower].push_back({w, TVXDict_GetBaseFreqOfItem(dict, i)});
    }
    TVXDict_DisposeDictHandle(&dict);

    std::ifstream in(options.pronunciationsPath);
    if (!in) {
        *message = "cannot read " + options.pronunciationsPath;
        return 1;
    }
    // Pronunciation -> words with their frequencies.
    std::map<std::u16string, std::vector<DictWord>> lists;
    std::set<std::string> withPronunciation;
    std::string line, word;
    std::u16string symbols;
    while (std::getline(in, line)) {
        if (!EngSpelling_ParseLine(line, &word, &symbols)) {
            // rfind from position 0 is a starts-with test: only lines that look like an entry
            // count as skipped, not blank lines or other text.
            if (line.rfind("(\"", 0) == 0) ++figures->nSkipped;
            continue;
        }
        // The word is looked up as the file writes it, without lower-casing, so an entry with
        // capitals finds nothing.
        auto found = byLower.find(word);
        if (found == byLower.end()) continue;
        int nSuper = 0;
        for (char16_t u : symbols) nSuper += isSuper(u);
        // Both limits are inclusive: 35 symbols with 25 super sounds still pass.
        if (symbols.size() > 35 || nSuper > 25) {
            ++figures->nSkipped;
            continue;
        }
        withPronunciation.insert(word);
        auto &list = lists[symbols];
        for (const DictWord &w : found->second) {
            // A word can come up twice with the same sounds, for instance under two parts of
            // speech; it is listed once per pronunciation.
            const bool known = std::any_of(list.begin(), list.end(),
                                           [&](const DictWord &x) { return x.text == w.text; });
            if (!known) list.push_back(w);
        }
    }
    figures->nWords = (int)withPronunciation.size();

    SpellingPwsData data;
    EngSpelling_Table(&data);
    for (auto &entry : lists) {
        auto &words = entry.second;
        // Most frequent first, so the limits below favour common words; the stable sort keeps
        // words of equal frequency in the order they were added.
        std::stable_sort(words.begin(), words.end(),
                         [](const DictWord &a, const DictWord &b) { return a.freq > b.freq; });
        std::vector<std::u16string> kept;
        size_t units = 0;
        for (const DictWord &w : words) {
            // A list holds at most 20 words and 699 units; the rarest go.
            if (kept.size() == 20 || units + w.text.size() + (kept.empty() ? 0 : 1) > 699) {
                ++figures->nSkipped;
                // Goes on instead of stopping, so when the units run out a shorter, rarer word may
                // still fit. Each word left out adds one to nSkipped, which above counts lines.
                continue;
            }
            // One unit is added for a separator before every word but the first: words of 5, 4 and
            // 3 units take 5 + 5 + 4 = 14.
            units += w.text.size() + (kept.empty() ? 0 : 1);
            kept.push_back(w.text);
        }
        data.pronunciations.push_back({entry.first, kept});
    }
    figures->nPronunciations = (int)data.pronunciations.size();
    if (!SpellingPws_Write(options.outPath, data, message)) return 1;
    return 0;
}
