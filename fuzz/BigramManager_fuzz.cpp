// Fuzz target: arbitrary bytes as the word-pair files of the bigram manager
// (store/BigramManager.h). Layout of the input:
//   byte 0      flags: bit 0 the first part is also the adapted file
//               ".bga", bit 1 the second part is also the temporary file
//               ".bgt"
//   bytes 1-4   length of the first part, little-endian (cut to what is
//               left)
//   then        the first part: the main file ".bgm"; the second part: its
//               index ".bgi"
// The last 16 bytes of the input also give up to eight word pairs to learn.
// The main manager opens read-only; for the first indexed words the
// followers of each, walked by the iterator, come in strictly ascending id
// order, no more of them than the block holds, with the main frequency the
// block gives. The adaptation manager opens the adapted file (a damaged one
// is replaced), learns the pairs and must then find each learned follower
// with a user frequency; saved, closed and opened again it finds the same
// followers with the same frequencies.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "store/BigramBuffer.h"
#include "store/BigramFile.h"
#include "store/BigramManager.h"

// Followers of id as the iterator walks them: id -> (main, user frequency).
typedef std::map<unsigned int, std::pair<unsigned int, unsigned int>> Followers;

static Followers walk(CBigramManager *main, CBigramManager *user, unsigned int id) {
    Followers followers;
    CBigramIterator it;
    FuzzCheck(it.Init(main, user, id) == 1);
    FuzzCheck(it.Init(main, user, id) == 0);  // refused while a walk goes on
    unsigned int previous = 0;
    bool first = true;
    for (int step = 0;; ++step) {
        // A walk ends: no block holds a million nodes (a permanent block of
        // a main file may hold more than a cache slot).
        FuzzCheck(step <= (1 << 20));
        int end = -1;
        unsigned int next = 0, mainFreq = 0, userFreq = 0;
        FuzzCheck(it.Next(&end, &next, &mainFreq, &userFreq) == 1);
        if (end) break;
        FuzzCheck(end == 0);
        if (!first) FuzzCheck(CBigramBuffer::CompareIDs(previous, next) < 0);
        first = false;
        previous = next;
        followers[next] = {mainFreq, userFreq};
    }
    FuzzCheck(it.DeInit() == 1);
    return followers;
}

static void readMain(CBigramManager &main) {
    CBigramFile *file = main.GetDataFile();
    FuzzCheck(file != nullptr);
    for (int i = 0; i < file->GetIndexSize() && i < 64; ++i) {
        const unsigned int id = file->GetIndexEntry(i)->GetID();
        int h = -1;
        if (!main.GetNextWordInfo(id, &h)) continue;
        unsigned int blockId = 0, location = 0, nNodes = 0;
        FuzzCheck(main.GetBlockInfo(h, &blockId, &location, &nNodes) == 1);
        FuzzCheck(blockId == id);
        const Followers followers = walk(&main, nullptr, id);
        FuzzCheck(followers.size() <= nNodes);
        for (const auto &f : followers) FuzzCheck(f.second.second == 0);
        // The block's own nodes give the same frequencies.
        for (unsigned int k = 0; k < nNodes; ++k) {
            const unsigned int next = main.GetIDAtLocation(location + k);
            auto found = followers.find(next);
            if (found != followers.end())
                FuzzCheck(found->second.first == main.GetFreqAtLocation(location + k));
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5 || size > (1u << 22)) return 0;
    const unsigned flags = data[0];
    size_t nFirst = (size_t)data[1] | ((size_t)data[2] << 8) | ((size_t)data[3] << 16) |
                    ((size_t)data[4] << 24);
    const uint8_t *rest = data + 5;
    const size_t nRest = size - 5;
    if (nFirst > nRest) nFirst = nRest;
    const std::string first((const char *)rest, nFirst);
    const std::string second((const char *)rest + nFirst, nRest - nFirst);

    const std::string base = FuzzScratchFile("words");
    FuzzWriteFile(base + ".bgm", first);
    FuzzWriteFile(base + ".bgi", second);
    if (flags & 1) {
        FuzzWriteFile(base + ".bga", first);
    } else {
        remove((base + ".bga").c_str());
    }
    if (flags & 2) {
        FuzzWriteFile(base + ".bgt", second);
    } else {
        remove((base + ".bgt").c_str());
    }
    const std::vector<unsigned short> path = FuzzWiden(base);

    CBigramManager main;
    if (main.Init(path.data(), 1)) {
        FuzzCheck(main.IsInitialized() && main.IsReadOnly());
        FuzzCheck(main.GetMaxNodes() >= 1 && main.GetMaxNodes() <= kBigramMaxNodesLimit);
        readMain(main);
    } else {
        FuzzCheck(!main.IsInitialized());
    }

    // The pairs to learn: small ids, some of them user ids.
    std::vector<std::pair<unsigned int, unsigned int>> pairs;
    for (size_t at = size >= 16 ? size - 16 : 0; at + 2 <= size; at += 2) {
        unsigned int prev = 1 + (data[at] & 0x3F) + ((data[at] & 0x40) ? 0x80000000u : 0);
        unsigned int next = 1 + (data[at + 1] & 0x3F) + ((data[at + 1] & 0x40) ? 0x80000000u : 0);
        pairs.emplace_back(prev, next);
    }

    std::map<unsigned int, Followers> learned;
    {
        CBigramManager adapted;
        if (!adapted.Init(path.data(), 0)) return 0;
        FuzzCheck(!adapted.IsReadOnly());
        if (!adapted.EnableAdaptation(1)) return 0;
        FuzzCheck(adapted.IsTempFileOpen() && adapted.IsAdaptationEnabled());
        for (const auto &pair : pairs) {
            if (!adapted.Adapt(pair.first, pair.second)) continue;
            const Followers followers =
                walk(main.IsInitialized() ? &main : nullptr, &adapted, pair.first);
            auto found = followers.find(pair.second);
            FuzzCheck(found != followers.end() && found->second.second >= 1);
        }
        for (const auto &pair : pairs) learned[pair.first] = walk(nullptr, &adapted, pair.first);
        if (adapted.Save() != 0) return 0;
    }
    CBigramManager again;
    FuzzCheck(again.Init(path.data(), 0) == 1);
    for (const auto &entry : learned) FuzzCheck(walk(nullptr, &again, entry.first) == entry.second);
    return 0;
}
