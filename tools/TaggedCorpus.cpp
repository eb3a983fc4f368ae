// The tagged corpus: training-sample selection, line reading and token
// splitting. See TaggedCorpus.h for the corpus form.
#include "tools/TaggedCorpus.h"

#include <new>
#include <string>

#include "MapCommon/TFIO.h"
#include "MapCommon/UCS2Map.h"

namespace {

// Shared by the line cut and the token splitter, so both agree on where a token ends.
bool isSpace(unsigned short u) { return u == ' ' || u == '\t' || UCS2Map_IsWhiteSpace(u); }

}  // namespace

int TaggedCorpus_IsTrainingSample(const char *name) {
    // The tests run from left to right and stop at the first mismatch, so a short name ends the
    // check at its terminator and nothing behind it is read.
    if (name == nullptr || name[0] != 'c' || name[1] < 'a' || name[1] > 'r') return 0;
    if (name[2] < '0' || name[2] > '9' || name[3] < '0' || name[3] > '9' || name[4] != '\0')
        return 0;
    // "ca07" gives 7, remainder 2, and is accepted; "ca10" gives remainder 0 and is refused, as is
    // "ca00".
    int number = (name[2] - '0') * 10 + (name[3] - '0');
    return number % 5 != 0 ? 1 : 0;
}

int TaggedCorpus_ReadTrainingLines(const char *utf8Folder, TaggedCorpusLineFn onLine, void *context,
                                   int *nFiles) {
    // Set before the argument checks, so the caller finds 0 there on the early returns too.
    if (nFiles != nullptr) *nFiles = 0;
    if (utf8Folder == nullptr || onLine == nullptr) return 0;
    // One buffer serves all samples. onLine must copy what it wants to keep, because the next read
    // overwrites the line.
    unsigned short *line = new (std::nothrow) unsigned short[kTaggedCorpusMaxLineUnits];
    if (line == nullptr) return 0;

    int nRead = 0;
    bool ok = true;
    try {
        for (char genre = 'a'; ok && genre <= 'r'; ++genre) {
            for (int number = 1; ok && number <= 99; ++number) {
                // Number 7 becomes the digits '0' and '7', so names always have four characters.
                char name[5] = {'c', genre, static_cast<char>('0' + number / 10),
                                static_cast<char>('0' + number % 10), '\0'};
                if (!TaggedCorpus_IsTrainingSample(name)) continue;
                std::string path = std::string(utf8Folder) + "/" + name;
                TFIOHandle *file = TFIO_OpenForReadA(path.c_str(), nullptr);
                // A sample that can't be opened is passed over and not counted.
                if (file == nullptr) continue;
                int nUnits = 0, end = 0;
                while (ok && TFIO_ReadLine(file, line, kTaggedCorpusMaxLineUnits, &nUnits, &end) &&
                       !end) {
                    // A line that filled the buffer lost its tail: drop the
                    // token that may have been cut.
                    if (nUnits >= kTaggedCorpusMaxLineUnits - 1) {
                        // Goes back to just behind the last white space: "the/at hou" keeps
                        // "the/at ". A full buffer can't show whether the last token was complete,
                        // so it is dropped in either case. Without any white space the line
                        // becomes empty.
                        int k = nUnits;
                        while (k > 0 && !isSpace(line[k - 1])) --k;
                        line[k] = 0;
                    }
                    // Any result other than 1 clears ok, which ends this loop and both outer ones.
                    // The file is still closed and counted.
                    ok = onLine(context, line) == 1;
                }
                TFIO_Close(&file);
                ++nRead;
            }
        }
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    delete[] line;
    if (nFiles != nullptr) *nFiles = nRead;
    return ok && nRead > 0 ? 1 : 0;
}

int TaggedCorpus_NextToken(const unsigned short **pos, TaggedCorpusToken *token) {
    if (pos == nullptr || *pos == nullptr || token == nullptr) return 0;
    const unsigned short *p = *pos;
    while (*p != 0 && isSpace(*p)) ++p;
    if (*p == 0) {
        *pos = p;
        // The position stays on the terminator, so further calls keep returning 0.
        return 0;
    }
    const unsigned short *start = p;
    while (*p != 0 && !isSpace(*p)) ++p;
    size_t nToken = static_cast<size_t>(p - start);
    // Searches backwards for the last '/'. For "1/2/cd" nWord stops at 4, which gives the word
    // "1/2" with 3 units and the tag "cd" with 2.
    size_t nWord = nToken;
    while (nWord > 0 && start[nWord - 1] != '/') --nWord;
    // Above zero means a '/' stands at nWord - 1. "/tag" stops at 1 and so gives a word of 0
    // units.
    if (nWord > 0) {
        token->word = start;
        token->nWordUnits = nWord - 1;  // without the '/'
        token->tag = start + nWord;
        token->nTagUnits = nToken - nWord;
    } else {
        token->word = start;
        token->nWordUnits = nToken;
        // The empty tag points at the token's end, so the pointer still lies inside the line.
        token->tag = p;
        token->nTagUnits = 0;
    }
    *pos = p;
    return 1;
}
