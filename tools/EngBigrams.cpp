// The English word-pair generator: counts the pairs of the training samples
// and writes the main bigram file. See EngBigrams.h for the rules.
#include "tools/EngBigrams.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>
#include <vector>

#include "MapCommon/FlexStr.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Path.h"
#include "store/BigramBuffer.h"
#include "store/BigramFile.h"
#include "store/TVXDict.h"
#include "store/TVXDiskMan.h"
#include "tools/EngVocab.h"
#include "tools/TaggedCorpus.h"

// Turns tagged lines into counts of which word follows which word or two-word phrase, and writes
// them as a bigram file. Each token is resolved to a dictionary id, and a preceding id and its
// follower are packed into one 64-bit key of the handle's maps. Phrase followers have a map of
// their own because a minimum count applies to them at writing. EngBigrams_WriteFile then merges
// both maps, sorts the keys and cuts them into one block per preceding id. EngBigrams_Generate
// runs these steps in order and disposes the counts before the dictionary they borrow.
struct EngBigrams {
    TVXDictInfo *main;                                                  // the dictionary, not owned
    std::unordered_map<unsigned long long, unsigned long long> counts;  // pair key -> count
    // (phrase id, follower id) key -> count
    std::unordered_map<unsigned long long, unsigned long long> phraseCounts;
    unsigned long long nTokens;       // tokens read
    unsigned long long nKnownTokens;  // of which known words
    unsigned long long nPairTokens;   // pairs counted with repeats
};

namespace {

typedef CFlexStr<unsigned short> Text;

// The preceding word's id in the high half, so that the keys sort by
// preceding word, then follower (both ascending as unsigned numbers, the
// word-id order of the bigram files).
unsigned long long pairKey(unsigned prevId, unsigned nextId) {
    // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined.
    // pairKey(2, 5) is 2 * 2^32 + 5 = 8589934597.
    return (static_cast<unsigned long long>(prevId) << 32) | nextId;
}

// The id of the token's word in the main dictionary, or 0 for an unknown
// word.
unsigned wordId(TVXDictInfo *main, const TaggedCorpusToken &token) {
    // This limit also guards the copy below: the longest word fills 64 units and leaves one for
    // the terminator.
    if (token.nWordUnits == 0 || token.nWordUnits > kEngBigramsMaxWordUnits) return 0;
    unsigned short word[kEngBigramsMaxWordUnits + 1];
    std::copy(token.word, token.word + token.nWordUnits, word);
    word[token.nWordUnits] = 0;
    // The best case match also answers the exact spelling first.
    int index = -1;
    if (!TVXDict_FindItemBest(main, word, &index, nullptr, nullptr) || index < 0) return 0;
    // The index is a place in the dictionary; counts are keyed by the id, which is what the bigram
    // file stores.
    return TVXDict_GetIDOfItem(main, index);
}

// The id of the phrase "first second" (the two tokens' words) in the main
// dictionary, or 0 when it holds none.
unsigned phraseId(TVXDictInfo *main, const TaggedCorpusToken &first,
                  const TaggedCorpusToken &second) {
    // The length includes the joining space: "New" and "York" give n = 8, with the space at 3,
    // "York" from 4 and the terminator at 8. The test against n comes before any copying, so the
    // terminator always fits.
    const size_t n = first.nWordUnits + 1 + second.nWordUnits;
    if (first.nWordUnits == 0 || second.nWordUnits == 0 || n > 2 * kEngBigramsMaxWordUnits)
        return 0;
    unsigned short phrase[2 * kEngBigramsMaxWordUnits + 2];
    std::copy(first.word, first.word + first.nWordUnits, phrase);
    phrase[first.nWordUnits] = ' ';
    std::copy(second.word, second.word + second.nWordUnits, phrase + first.nWordUnits + 1);
    phrase[n] = 0;
    int index = -1;
    if (!TVXDict_FindItemBest(main, phrase, &index, nullptr, nullptr) || index < 0) return 0;
    return TVXDict_GetIDOfItem(main, index);
}

// Adapter for the folder reader: context is the handle EngBigrams_ReadFolder passed in, and the
// result of the line goes back unchanged.
int addLine(void *context, const unsigned short *line) {
    return EngBigrams_AddLine(static_cast<EngBigrams *>(context), line);
}

void setMessage(std::string *message, const std::string &text) {
    if (message != nullptr) *message = text;
}

}  // namespace

EngBigrams *EngBigrams_Create(TVXDictInfo *main) {
    // The dictionary is refused here when null because every later lookup goes through h->main
    // without testing it again.
    if (main == nullptr) return nullptr;
    EngBigrams *h = new (std::nothrow) EngBigrams;
    if (h == nullptr) return nullptr;
    h->main = main;
    h->nTokens = 0;
    h->nKnownTokens = 0;
    h->nPairTokens = 0;
    return h;
}

void EngBigrams_Dispose(EngBigrams **ph) {
    if (ph == nullptr) return;
    delete *ph;
    *ph = nullptr;
}

// Slides a window of two tokens along the line. With known words A B C and a dictionary phrase "A
// B", B counts the pair (A, B), and C counts both (B, C) and the phrase follower ("A B", C): three
// known tokens, two pair tokens. All state is local, so nothing carries over to the next line.
int EngBigrams_AddLine(EngBigrams *h, const unsigned short *line) {
    if (h == nullptr || line == nullptr) return 0;
    const unsigned short *pos = line;
    TaggedCorpusToken token;
    unsigned previous = 0;  // id of the word just before, 0 after a break
    unsigned phrase = 0;    // id of the phrase of the two words before, or 0
    TaggedCorpusToken previousToken = {};
    try {
        while (TaggedCorpus_NextToken(&pos, &token)) {
            ++h->nTokens;
            unsigned id = wordId(h->main, token);
            if (id != 0) {
                ++h->nKnownTokens;
                if (previous != 0) {
                    ++h->counts[pairKey(previous, id)];
                    ++h->nPairTokens;
                }
                // Here phrase still stands for the two tokens before this one, as it is updated
                // only below. Phrase followers are not added to nPairTokens.
                if (phrase != 0) ++h->phraseCounts[pairKey(phrase, id)];
            }
            // Must run before previous and previousToken are overwritten, since it joins the
            // preceding token with this one. An unknown word on either side clears the phrase, and
            // through previous = 0 the next pair too.
            phrase = previous != 0 && id != 0 ? phraseId(h->main, previousToken, token) : 0;
            previous = id;
            previousToken = token;
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

int EngBigrams_ReadFolder(EngBigrams *h, const char *utf8Folder, int *nFiles) {
    if (nFiles != nullptr) *nFiles = 0;
    if (h == nullptr) return 0;
    return TaggedCorpus_ReadTrainingLines(utf8Folder, addLine, h, nFiles);
}

unsigned long long EngBigrams_Count(const EngBigrams *h, unsigned prevId, unsigned nextId) {
    if (h == nullptr) return 0;
    // Only word pairs are looked up; the followers of phrases are kept in phraseCounts and are not
    // seen here.
    auto found = h->counts.find(pairKey(prevId, nextId));
    return found != h->counts.end() ? found->second : 0;
}

unsigned EngBigrams_ScaleCount(unsigned long long count, unsigned long long blockMax) {
    // A blockMax of 0 also ends here for every count, so the division below never has a zero
    // divisor.
    if (count == 0 || count > blockMax) return 0;
    if (blockMax <= kBigramMaxFreq) return static_cast<unsigned>(count);
    const double share = static_cast<double>(count) / static_cast<double>(blockMax);
    // With blockMax 1000, a count of 100 gives 255 * 0.1^0.8, about 40.4, so 40; in plain
    // proportion it would be about 26.
    const long f = std::lround(kBigramMaxFreq * std::pow(share, kEngBigramsScalePower));
    // The lower bound matters for rare followers: a count of 1 under blockMax 10000 scales to
    // about 0.16 and rounds to 0, which is raised to 1 so that the pair keeps a frequency.
    return static_cast<unsigned>(std::min(std::max(f, 1L), static_cast<long>(kBigramMaxFreq)));
}

int EngBigrams_WriteFile(const EngBigrams *h, const unsigned short *basePath, unsigned dwMaxNodes,
                         EngBigramsFigures *figures, std::string *message) {
    if (h == nullptr || basePath == nullptr) {
        setMessage(message, "nothing to write");
        return 0;
    }
    std::vector<std::pair<unsigned long long, unsigned long long>> pairs;
    std::vector<unsigned> nodes;
    try {
        pairs.assign(h->counts.begin(), h->counts.end());
        // A phrase whose followers all fall below the minimum adds no pair and so gets no block at
        // all.
        for (const auto &pair : h->phraseCounts)
            if (pair.second >= kEngBigramsPhraseMinFollowerCount) pairs.push_back(pair);
        // The loop below relies on this order: it finds a block as a run of neighbouring keys with
        // the same high half.
        std::sort(pairs.begin(), pairs.end());
    } catch (const std::bad_alloc &) {
        setMessage(message, "out of memory");
        return 0;
    }

    EngBigramsFigures f = {};
    CBigramFile file;
    bool ok = file.InitCreateMode(basePath, dwMaxNodes, 1) == 1;
    if (!ok) setMessage(message, "cannot create the bigram file");
    size_t first = 0;
    // Each pass handles one block, the pairs from first up to end. For keys (2,5), (2,9), (7,1)
    // the first pass covers entries 0 and 1, the second entry 2. The first pair always matches its
    // own prevId, so end moves on and the loop finishes.
    while (ok && first < pairs.size()) {
        unsigned prevId = static_cast<unsigned>(pairs[first].first >> 32);
        size_t end = first;
        unsigned long long blockMax = 0;
        while (end < pairs.size() && (pairs[end].first >> 32) == prevId) {
            // The largest count is needed before any follower can be scaled, hence a separate walk
            // over the block before the nodes are filled.
            blockMax = std::max(blockMax, pairs[end].second);
            ++end;
        }
        try {
            // The vector is reused between blocks, so every node is reset to 0 before its id and
            // frequency are set into the same word. A failure here leaves by break, not return, so
            // that the file is still closed by DeInit.
            nodes.assign(end - first, 0);
        } catch (const std::bad_alloc &) {
            setMessage(message, "out of memory");
            ok = false;
            break;
        }
        // Testing ok in the condition stops at the first id that cannot be stored, so the message
        // names that one.
        for (size_t k = first; ok && k < end; ++k) {
            unsigned nextId = static_cast<unsigned>(pairs[k].first & 0xFFFFFFFFu);
            unsigned &node = nodes[k - first];
            if (!CBigramBuffer::SetIDHelper(&node, nextId) ||
                !CBigramBuffer::SetFreqHelper(&node,
                                              EngBigrams_ScaleCount(pairs[k].second, blockMax))) {
                setMessage(message, "the word id " + std::to_string(nextId) +
                                        " cannot be stored in a bigram node");
                ok = false;
            }
        }
        unsigned count = static_cast<unsigned>(end - first);
        if (ok && !file.AppendMainBlock(prevId, count, nodes.data())) {
            setMessage(message, "cannot write the block of the word id " + std::to_string(prevId));
            ok = false;
        }
        // Figures grow only after the block has been appended, so they never include one that
        // failed.
        if (ok) {
            ++f.nBlocks;
            f.nPairs += count;
            f.nLargestBlock = std::max(f.nLargestBlock, count);
            // Uses the same dwMaxNodes the file was created with, so the figures split blocks by
            // the limit given to the writer.
            if (CBigramFile::IsPermanent(count, dwMaxNodes)) {
                ++f.nPermanentBlocks;
                f.nPermanentNodes += count;
            }
        }
        first = end;
    }
    if (ok && !file.FinishMainFile()) {
        setMessage(message, "cannot finish the bigram file");
        ok = false;
    }
    // A file not finished is discarded here; the previous one stays.
    file.DeInit();
    // Copied field by field because EngBigrams_Generate passes a structure that already holds its
    // corpus and token figures; assigning f whole would reset those to 0. On failure the caller's
    // figures are left untouched.
    if (ok && figures != nullptr) {
        figures->nPairs = f.nPairs;
        figures->nBlocks = f.nBlocks;
        figures->nPermanentBlocks = f.nPermanentBlocks;
        figures->nPermanentNodes = f.nPermanentNodes;
        figures->nLargestBlock = f.nLargestBlock;
    }
    return ok ? 1 : 0;
}

// rc carries the outcome through the stages: each later stage runs only while it is 0, and every
// path reaches the disposal and the copying of figures at the end.
int EngBigrams_Generate(const EngBigramsOptions &options, EngBigramsFigures *figures,
                        std::string *message) {
    EngBigramsFigures f = {};
    // A null path becomes an empty one, which is reported below as a missing input with result 1.
    std::string dictPath = options.mainDictPath != nullptr ? options.mainDictPath : "";
    Text path = EngVocab_WideOfUtf8(dictPath.c_str());
    TVXDictInfo *main = TVXDict_CreateNewDictHandle();
    EngBigrams *h = nullptr;
    int rc = 0;

    if (main == nullptr) {
        rc = 7;
        setMessage(message, "out of memory");
    } else if (path.IsEmpty()) {
        rc = 1;
        setMessage(message, "no main dictionary given");
    } else {
        int loaded = TVXDiskMan_LoadDictionary(path, main);
        if (loaded != 0) {
            // Only a load result of 1 is passed on as an input that cannot be opened; any other
            // failure counts as a damaged input.
            rc = loaded == 1 ? 1 : 2;
            setMessage(message, "cannot load the main dictionary " + dictPath);
        } else if (TVXDict_GetItemCount(main) == 0) {
            rc = 2;
            setMessage(message, "the main dictionary " + dictPath + " holds no words");
        }
    }
    if (rc == 0) {
        h = EngBigrams_Create(main);
        if (h == nullptr) {
            rc = 7;
            setMessage(message, "out of memory");
        } else if (!EngBigrams_ReadFolder(h, options.corpusFolder, &f.nCorpusFiles)) {
            // The reader gives 0 for both kinds of failure, so the sample count tells them apart:
            // none read means the input is missing, otherwise memory is taken to have run out.
            rc = f.nCorpusFiles == 0 ? 1 : 7;
            setMessage(message, rc == 1 ? std::string("no training sample can be read in ") +
                                              (options.corpusFolder ? options.corpusFolder : "")
                                        : std::string("out of memory"));
        } else {
            f.nTokens = h->nTokens;
            f.nKnownTokens = h->nKnownTokens;
            f.nPairTokens = h->nPairTokens;
            // Testing the word pairs alone is enough: a phrase follower is counted only where the
            // pair with the word just before it was counted too.
            if (h->counts.empty()) {
                rc = 2;
                setMessage(message, "the training samples hold no pair of known words");
            }
        }
    }
    if (rc == 0) {
        Text base = path;
        // The extension is removed from a copy, and the writer adds its own endings to it, which
        // puts the new files beside the dictionary.
        FlexStr_RemoveFileExtension(base);
        // Any failed write gives 7, also when an id does not fit a node; the message tells which
        // it was. f goes in with the corpus figures and comes back with the block figures added.
        if (!EngBigrams_WriteFile(h, base, kEngBigramsMaxNodes, &f, message)) rc = 7;
    }

    // The counts go first because they hold a pointer to the dictionary. h is still null if an
    // earlier stage failed, which the disposal accepts.
    EngBigrams_Dispose(&h);
    TVXDict_DisposeDictHandle(&main);
    if (figures != nullptr) *figures = f;
    return rc;
}
