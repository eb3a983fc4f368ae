// The held-out samples as running text. See HeldOutText.h.
#include "bench/HeldOutText.h"

#include <new>

#include "MapCommon/TFIO.h"
#include "MapCommon/UCS2Map.h"
#include "store/TVXDictManWords.h"
#include "tools/TaggedCorpus.h"

namespace {

// The token's word is measured by nWordUnits, not by a terminator, so the lengths must agree as
// well as the units: "." does not match a token "...".
bool isToken(const TaggedCorpusToken &t, const char *ascii) {
    size_t i = 0;
    for (; ascii[i] != 0; ++i) {
        if (i >= t.nWordUnits || t.word[i] != (unsigned char)ascii[i]) return false;
    }
    return i == t.nWordUnits;
}

bool closes(const TaggedCorpusToken &t) {
    for (const char *mark : {".", ",", ";", ":", "?", "!", ")", "''", "'"}) {
        if (isToken(t, mark)) return true;
    }
    return false;
}

bool opens(const TaggedCorpusToken &t) { return isToken(t, "``") || isToken(t, "("); }

// Appends the running text of one line; *paragraph says that a paragraph
// starts with it.
void appendLine(const unsigned short *line, bool paragraph, std::vector<unsigned short> *text) {
    const unsigned short *pos = line;
    TaggedCorpusToken token;
    bool first = true, afterOpening = false;
    while (TaggedCorpus_NextToken(&pos, &token)) {
        // A token without a word leaves first and afterOpening as they were, so spacing is decided
        // by the words around it.
        if (token.nWordUnits == 0) continue;
        if (first) {
            // The separator is written only once a word follows it, so the text never starts with
            // one and a line without words adds nothing.
            if (!text->empty()) text->push_back(paragraph ? '\n' : ' ');
        } else if (!closes(token) && !afterOpening) {
            text->push_back(' ');
        }
        if (isToken(token, "``") || isToken(token, "''")) {
            text->push_back('"');
        } else {
            text->insert(text->end(), token.word, token.word + token.nWordUnits);
        }
        // Remembered for the next token: the tokens `` Yes , '' become "Yes," in double quotes,
        // with no space after the opening mark, before the comma or before the closing mark.
        afterOpening = opens(token);
        first = false;
    }
}

// Reads one sample's text; false when it cannot be opened.
bool readSample(const std::string &path, unsigned short *line, std::vector<unsigned short> *text) {
    TFIOHandle *file = TFIO_OpenForReadA(path.c_str(), nullptr);
    if (file == nullptr) return false;
    int nUnits = 0, end = 0;
    bool paragraph = true;
    while (TFIO_ReadLine(file, line, kTaggedCorpusMaxLineUnits, &nUnits, &end) && !end) {
        bool blank = true;
        for (int i = 0; i < nUnits && blank; ++i) blank = line[i] == ' ' || line[i] == '\t';
        if (blank) {
            paragraph = true;
            continue;
        }
        const size_t before = text->size();
        appendLine(line, paragraph || line[0] == '\t', text);
        // The paragraph mark stays pending until a line really adds text, so a line without words
        // does not use it up.
        if (text->size() != before) paragraph = false;
    }
    TFIO_Close(&file);
    return true;
}

}  // namespace

int HeldOutText_IsDelimiterAt(const unsigned short *text, size_t nUnits, size_t i) {
    // Positions past the end count as delimiters, so a word that runs up to the end of the text is
    // closed there.
    if (text == nullptr || i >= nUnits) return 1;
    const unsigned short ch = text[i];
    if (!TVXDictMan_IsWordDelimiter(ch)) return 0;
    if (!UCS2Map_IsHyphen(ch)) return 1;
    // A missing neighbour is passed as 0 at either end of the text, so the hyphen's context is
    // never read out of bounds.
    const unsigned short prev = i > 0 ? text[i - 1] : 0;
    const unsigned short next = i + 1 < nUnits ? text[i + 1] : 0;
    return TVXDictMan_IsWordDlmtrInContext(prev, ch, next) ? 1 : 0;
}

int HeldOutText_Read(const char *utf8Folder, int maxFiles, long long maxUnits,
                     std::vector<HeldOutSample> *samples) {
    if (utf8Folder == nullptr || samples == nullptr) return 0;
    samples->clear();
    // One line buffer serves all the samples; it is freed after the try block, so running out of
    // memory in the loop still reaches the delete.
    unsigned short *line = new (std::nothrow) unsigned short[kTaggedCorpusMaxLineUnits];
    if (line == nullptr) return 0;
    long long nTotal = 0;
    try {
        for (char genre = 'a'; genre <= 'r'; ++genre) {
            for (int number = 5; number <= 95; number += 5) {
                // These breaks leave only the inner loop; the counts never fall, so each later
                // genre stops at its first number too.
                if (maxFiles > 0 && (int)samples->size() >= maxFiles) break;
                if (maxUnits > 0 && nTotal >= maxUnits) break;
                char name[5] = {'c', genre, static_cast<char>('0' + number / 10),
                                static_cast<char>('0' + number % 10), '\0'};
                HeldOutSample sample;
                sample.name = name;
                // A sample that cannot be opened is passed over, so a folder holding only some of
                // them still works.
                if (!readSample(std::string(utf8Folder) + "/" + name, line, &sample.text)) continue;
                if (maxUnits > 0 && nTotal + (long long)sample.text.size() > maxUnits) {
                    // Cut at the last word end within the limit.
                    size_t keep = (size_t)(maxUnits - nTotal);
                    while (keep > 0 && !HeldOutText_IsDelimiterAt(sample.text.data(),
                                                                  sample.text.size(), keep)) {
                        --keep;
                    }
                    sample.text.resize(keep);
                }
                nTotal += (long long)sample.text.size();
                if (!sample.text.empty()) samples->push_back(std::move(sample));
            }
        }
    } catch (const std::bad_alloc &) {
        // Running out of memory drops the samples already read, so the caller gets 0 rather than
        // part of the text.
        samples->clear();
    }
    delete[] line;
    return (int)samples->size();
}

bool HeldOutText_KeepGenres(const char *genres, int maxFiles, long long maxUnits,
                            std::vector<HeldOutSample> *samples) {
    if (genres == nullptr || samples == nullptr) return false;
    const std::string letters = genres;
    // The lists point into *samples, which must not be resized until the swap at the end.
    std::vector<std::vector<HeldOutSample *>> byGenre(letters.size());
    for (HeldOutSample &sample : *samples) {
        const size_t g = sample.name.size() < 2 ? std::string::npos : letters.find(sample.name[1]);
        if (g != std::string::npos) byGenre[g].push_back(&sample);
    }
    std::vector<HeldOutSample> kept;
    long long nUnits = 0;
    bool full = false;
    // Each turn takes one sample per genre, in the order of the letters: for "gj" with cg05, cg10
    // and cj05 the result is cg05, cj05, cg10.
    for (size_t turn = 0; !full; ++turn) {
        bool any = false;
        for (const std::vector<HeldOutSample *> &genre : byGenre) {
            if (turn >= genre.size()) continue;
            any = true;
            // The limits are tested before a sample is taken, so the last one is kept whole and
            // may carry the total past maxUnits.
            if ((maxFiles > 0 && (int)kept.size() >= maxFiles) ||
                (maxUnits > 0 && nUnits >= maxUnits)) {
                full = true;
                break;
            }
            // The size has to be read before the move below, which takes the text away.
            nUnits += (long long)genre[turn]->text.size();
            kept.push_back(std::move(*genre[turn]));
        }
        // A turn in which no genre had a sample left ends the loop when no limit was reached.
        if (!any) break;
    }
    samples->swap(kept);
    return !samples->empty();
}
