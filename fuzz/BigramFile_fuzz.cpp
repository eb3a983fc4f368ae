// Fuzz target: arbitrary bytes as a bigram file (store/BigramFile.h) and its
// index file. The input is split into a data stream and an index stream:
//   byte 0      flags: bits 0-1 the container version (1, 1, 0, 2), bit 2
//               write an index file, bit 3 write the data part as the whole
//               file (no container around it), bits 4-5 dwMaxNodes - 1 of
//               the temporary file
//   bytes 1-4   length of the data part, little-endian (cut to what is left)
//   then        the data part ("NWPDATA"), then the index part ("NWPINDEX")
// With bit 6 of the flags set the files are built instead, so that most
// inputs open: the data part describes blocks (see buildFiles) from which a
// main file, its index and an adapted file are made, and the index part is
// a list of byte patches applied to them afterwards.
// Both are written as real "TAVIXNWP" containers in a scratch folder, then
// opened as a main file (InitReadOnly) and as an adapted file
// (InitExistingReadWrite). After a successful open the cache must hold
// together (CheckIntegrity, again after all blocks were read; after each
// block only the slot it went into is checked) and every indexed block is
// read; each read stays in its destination (exact-size buffers, so
// AddressSanitizer sees any overrun), a block read returns a count that
// fits and nodes in word-id order. Adapted blocks go through a cache
// slot, learn a pair, are written back in place and read back unchanged. A
// failed open must say why.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "fuzz/FuzzSupport.h"
#include "store/BigramBuffer.h"
#include "store/BigramFile.h"

static void writeContainer(const std::string &path, unsigned version, const char *streamName,
                           const std::string &bytes) {
    CFSFile file(BIGRAM_FILE_SIGN);
    FuzzCheck(file.OpenA(path.c_str(), kCFSFileModeCreate) == kCFSOk);
    FuzzCheck(file.SetVersion(version) == 1);
    CFSStream *stream = nullptr;
    FuzzCheck(file.AppendNewStreamA(&stream, streamName, 0) == kCFSOk);
    if (!bytes.empty())
        FuzzCheck(stream->WriteBlock(bytes.data(), (unsigned)bytes.size()) == kCFSOk);
    FuzzCheck(file.CloseStream(stream) == 1);
    FuzzCheck(file.Close() == 1);
}

static int strictlyAscending(const unsigned int *nodes, unsigned int n) {
    for (unsigned int i = 1; i < n; ++i)
        if (CBigramBuffer::CompareIDs(CBigramBuffer::GetIDHelper(nodes[i - 1]),
                                      CBigramBuffer::GetIDHelper(nodes[i])) >= 0)
            return 0;
    return 1;
}

// The one slot a step touched: its record and its nodes in order.
static void checkSlot(CBigramBuffer &cache, int h, unsigned int id, unsigned int n) {
    unsigned int slotId = 0, location = 0, slotCount = 0;
    FuzzCheck(cache.GetBlockInfo(h, &slotId, &location, &slotCount) == 1);
    FuzzCheck(slotId == id && slotCount == n);
    unsigned int *nodes = nullptr;
    FuzzCheck(cache.GetBlockPointer(h, &nodes) == 1);
    FuzzCheck(strictlyAscending(nodes, n));
}

static void checkFailure(const CBigramFile &file) {
    FuzzCheck(!file.IsInitialized());
    FuzzCheck(file.GetIndexSize() == 0);
    FuzzCheck(file.GetOpenFailure() == kBigramOpenUnreachable ||
              file.GetOpenFailure() == kBigramOpenInvalid);
}

// Checks what an open left, given its result: a failure leaves neither the
// file nor the cache set up; a success leaves both sound, with a slot size in
// range. Returns opened.
static bool checkOpened(const CBigramFile &file, const CBigramBuffer &cache, int opened) {
    if (!opened) {
        checkFailure(file);
        FuzzCheck(!cache.IsInitialized());
        return false;
    }
    FuzzCheck(file.GetOpenFailure() == kBigramOpenOk);
    FuzzCheck(cache.IsInitialized() && cache.CheckIntegrity());
    FuzzCheck(file.GetMaxNodes() >= 1 && file.GetMaxNodes() <= kBigramMaxNodesLimit);
    return true;
}

static void readMain(const std::vector<unsigned short> &path) {
    CBigramBuffer cache;
    CBigramFile file;
    if (!checkOpened(file, cache, file.InitReadOnly(path.data(), &cache))) return;
    const unsigned int maxNodes = file.GetMaxNodes();
    FuzzCheck(cache.GetNodesPerTemporaryBlock() == maxNodes);
    // Every permanent block is reachable by its id.
    for (int h = 0; h < cache.GetBlockCount(); ++h) {
        if (!cache.IsPermanent(h)) continue;
        unsigned int id = 0, location = 0, n = 0;
        FuzzCheck(cache.GetBlockInfo(h, &id, &location, &n) == 1);
        int found = -1;
        FuzzCheck(cache.FindBlock(id, &found) == 1 && found >= 0);
    }
    int nFree = -1;
    FuzzCheck(cache.GetNextAvailableSpace(&nFree) == 1);
    for (int i = 0; i < file.GetIndexSize(); ++i) {
        const CBigramIndexEntry *entry = file.GetIndexEntry(i);
        FuzzCheck(entry != nullptr);
        // Into a buffer of exactly the slot's size.
        std::vector<unsigned int> nodes(maxNodes);
        unsigned int n = 0xDEADBEEF;
        int rc = file.ReadBGMBlock(entry->GetID(), nodes.data(), maxNodes, &n);
        FuzzCheck(rc == 0 || rc == 2);
        if (rc != 0) continue;
        FuzzCheck(n <= maxNodes);
        FuzzCheck(strictlyAscending(nodes.data(), n));
        // Into a free cache slot, as the manager does.
        unsigned int *slot = nullptr;
        FuzzCheck(cache.GetBlockPointer(nFree, &slot) == 1);
        memcpy(slot, nodes.data(), (size_t)n * 4);
        FuzzCheck(cache.SetBlockInfo(nFree, entry->GetID(), n) == 1);
        checkSlot(cache, nFree, entry->GetID(), n);
        FuzzCheck(cache.SetOccupied(nFree, 0) == 1);
    }
    // The whole cache once: checking it after every block would make a
    // real file's thousands of blocks take quadratic time.
    FuzzCheck(cache.CheckIntegrity());
    // A block of the largest size there can be, for ids that have one.
    for (int i = 0; i < file.GetIndexSize() && i < 4; ++i) {
        const CBigramIndexEntry *entry = file.GetIndexEntry(i);
        unsigned int capacity =
            entry->GetNumUsedNodes() < (1u << 16) ? entry->GetNumUsedNodes() : 0;
        std::vector<unsigned int> nodes(capacity + 1);
        unsigned int n = 0;
        if (file.ReadBGMBlock(entry->GetID(), nodes.data(), capacity, &n) == 0)
            FuzzCheck(n <= capacity);
    }
    FuzzCheck(file.GetIndexEntry(file.GetIndexSize()) == nullptr);
}

// raw: the file was not made as a container, so its data stream need not
// be able to take writes.
static void readAdapted(const std::vector<unsigned short> &path, unsigned int learnId, bool raw) {
    CBigramBuffer cache;
    CBigramFile file;
    if (!checkOpened(file, cache, file.InitExistingReadWrite(path.data(), &cache))) return;
    const unsigned int maxNodes = file.GetMaxNodes();
    FuzzCheck(cache.GetBlockCount() == (int)kBigramAdaptedTempBlocks);
    const int nBlocks = file.GetIndexSize();
    for (int i = 0; i < nBlocks; ++i) {
        const CBigramIndexEntry *entry = file.GetIndexEntry(i);
        FuzzCheck(entry != nullptr);
        const unsigned int id = entry->GetID();
        std::vector<unsigned int> nodes(maxNodes);
        std::vector<unsigned char> recency(maxNodes);
        unsigned int n = 0xDEADBEEF;
        int rc = file.ReadBGABlock(id, nodes.data(), &n, recency.data());
        FuzzCheck(rc == 0 || rc == 2);
        if (rc != 0) continue;
        FuzzCheck(n <= maxNodes);
        FuzzCheck(strictlyAscending(nodes.data(), n));
        // Into a slot: a free one, else the least recently used one.
        int h = -1;
        if (!cache.GetNextAvailableSpace(&h)) FuzzCheck(cache.FindLeastRecentlyUsed(&h) == 1);
        unsigned int *slotNodes = nullptr;
        unsigned char *slotRecency = nullptr;
        FuzzCheck(cache.GetBlockPointer(h, &slotNodes) == 1);
        FuzzCheck(cache.GetRecencyPointer(h, &slotRecency) == 1);
        memcpy(slotNodes, nodes.data(), (size_t)maxNodes * 4);
        memcpy(slotRecency, recency.data(), maxNodes);
        FuzzCheck(cache.SetBlockInfo(h, id, n) == 1);
        FuzzCheck(cache.MarkMostRecentlyUsedBlock(h) == 1);
        checkSlot(cache, h, id, n);
        // Learn a pair, unless the block's id could not be told apart.
        int found = -1;
        FuzzCheck(cache.FindBlock(id, &found) == 1);
        if (found == h && id != 0) {
            int ok = cache.AdaptBigram(id, learnId);
            FuzzCheck(ok == ((learnId != 0 && (learnId & kBigramFreqMask) == 0) ? 1 : 0));
            unsigned int first = CBigramBuffer::GetIDHelper(slotNodes[0]);
            if (first != 0) FuzzCheck(cache.AdaptBigram(id, first) == 1);
        }
        unsigned int slotId = 0, location = 0, slotCount = 0;
        FuzzCheck(cache.GetBlockInfo(h, &slotId, &location, &slotCount) == 1);
        FuzzCheck(slotCount <= maxNodes);
        checkSlot(cache, h, id, slotCount);
        // Written back in place and read back unchanged.
        rc = file.WriteBGABlock(id, slotNodes, slotRecency, slotCount);
        if (raw && rc != 0) return;
        FuzzCheck(rc == 0);
        FuzzCheck(file.GetIndexSize() == nBlocks);
        std::vector<unsigned int> back(maxNodes);
        std::vector<unsigned char> backRecency(maxNodes);
        unsigned int nBack = 0;
        FuzzCheck(file.ReadBGABlock(id, back.data(), &nBack, backRecency.data()) == 0);
        FuzzCheck(nBack == slotCount);
        FuzzCheck(memcmp(back.data(), slotNodes, (size_t)slotCount * 4) == 0);
        FuzzCheck(memcmp(backRecency.data(), slotRecency, slotCount) == 0);
        FuzzCheck(cache.SetOccupied(h, 0) == 1);
    }
    FuzzCheck(cache.CheckIntegrity());
    // A new block goes after the indexed ones and reads back.
    std::vector<unsigned int> nodes(maxNodes, 0);
    std::vector<unsigned char> recency(maxNodes, 0);
    nodes[0] = 5u | (1u << kBigramFreqShift);
    unsigned int newId = 0x7FFFFFu;
    if (file.FindIndexEntry(newId) < 0) {
        int rc = file.WriteBGABlock(newId, nodes.data(), recency.data(), 1);
        if (raw && rc != 0) return;
        FuzzCheck(rc == 0);
        FuzzCheck(file.GetIndexSize() == nBlocks + 1);
        const CBigramIndexEntry *entry = file.GetIndexEntry(file.FindIndexEntry(newId));
        FuzzCheck(entry != nullptr);
        FuzzCheck(entry->GetStreamOffset() ==
                  kBigramHeaderBytes + (unsigned long long)nBlocks * (12 + 5 * maxNodes));
        unsigned int n = 0;
        FuzzCheck(file.ReadBGABlock(newId, nodes.data(), &n, recency.data()) == 0 && n == 1);
        FuzzCheck(file.UpdateBlockCountInFile() == 1);
    }
}

static void put32(std::string &s, unsigned int v) {
    for (int i = 0; i < 4; ++i) s.push_back((char)((v >> (8 * i)) & 0xFF));
}

// Built files. The description: byte 0 dwMaxNodes - 1 (low 3 bits); then
// blocks, each a count byte (low 4 bits: nodes; bit 7: a user id), an id
// byte and count pairs of id and frequency bytes (node ids as given, so
// not always in order). Patches: 4 bytes each, the file (0 main data,
// 1 adapted data, 2 index), a 16-bit offset (cut to the stream) and the
// new byte.
static void buildFiles(const std::string &description, const std::string &patches,
                       std::string *mainData, std::string *adaptedData, std::string *index) {
    const unsigned char *d = (const unsigned char *)description.data();
    const size_t n = description.size();
    const unsigned int maxNodes = n > 0 ? 1 + (d[0] & 7) : 1;
    std::vector<std::pair<unsigned int, std::vector<unsigned int>>> blocks;
    for (size_t at = 1; at + 2 <= n;) {
        const unsigned int count = d[at] & 15;
        const unsigned int id = (d[at] & 0x80 ? 0x80000000u : 0) | d[at + 1];
        at += 2;
        std::vector<unsigned int> nodes;
        for (unsigned int k = 0; k < count && at + 2 <= n; ++k, at += 2)
            nodes.push_back((d[at] & 0x80 ? 0x80000000u : 0) | (d[at] & 0x7F) |
                            ((unsigned int)d[at + 1] << kBigramFreqShift));
        blocks.emplace_back(id, nodes);
    }
    unsigned int nPermanent = 0, nPermanentNodes = 0;
    std::string body;
    std::vector<std::vector<unsigned int>> entries;
    for (const auto &b : blocks) {
        if (b.second.size() > maxNodes) {
            ++nPermanent;
            nPermanentNodes += (unsigned int)b.second.size();
        }
        entries.push_back({b.first, (unsigned int)(kBigramHeaderBytes + body.size()),
                           (unsigned int)b.second.size()});
        put32(body, kBigramBlockMarker);
        put32(body, b.first);
        put32(body, (unsigned int)b.second.size());
        for (unsigned int w : b.second) put32(body, w);
    }
    mainData->clear();
    for (unsigned int w : {(unsigned int)blocks.size(), nPermanent, nPermanentNodes, 0u, maxNodes})
        put32(*mainData, w);
    *mainData += body;
    index->clear();
    put32(*index, (unsigned int)entries.size());
    for (const auto &e : entries)
        for (unsigned int w : e) put32(*index, w);
    adaptedData->clear();
    for (unsigned int w : {(unsigned int)blocks.size(), 0u, 0u, 1u, maxNodes})
        put32(*adaptedData, w);
    for (size_t k = 0; k < blocks.size(); ++k) {
        const auto &b = blocks[k];
        const unsigned int count =
            b.second.size() < maxNodes ? (unsigned int)b.second.size() : maxNodes;
        put32(*adaptedData, kBigramBlockMarker);
        put32(*adaptedData, b.first);
        put32(*adaptedData, count);
        for (unsigned int i = 0; i < maxNodes; ++i)
            put32(*adaptedData, i < count ? b.second[i] : 0);
        for (unsigned int i = 0; i < maxNodes; ++i) adaptedData->push_back((char)(i * 7 + k));
    }
    for (size_t at = 0; at + 4 <= patches.size(); at += 4) {
        std::string *target = patches[at] % 3 == 0   ? mainData
                              : patches[at] % 3 == 1 ? adaptedData
                                                     : index;
        if (target->empty()) continue;
        size_t offset = ((unsigned char)patches[at + 1] | ((unsigned char)patches[at + 2] << 8)) %
                        target->size();
        (*target)[offset] = patches[at + 3];
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5) return 0;
    const unsigned flags = data[0];
    static const unsigned kVersions[4] = {1, 1, 0, 2};
    const unsigned version = kVersions[flags & 3];
    size_t dataLength = (size_t)data[1] | ((size_t)data[2] << 8) | ((size_t)data[3] << 16) |
                        ((size_t)data[4] << 24);
    data += 5;
    size -= 5;
    if (dataLength > size) dataLength = size;
    std::string dataPart((const char *)data, dataLength);
    std::string indexPart((const char *)data + dataLength, size - dataLength);
    std::string adaptedPart = dataPart;
    if (flags & 0x40) {
        const std::string description = dataPart, patches = indexPart;
        buildFiles(description, patches, &dataPart, &adaptedPart, &indexPart);
    }
    // The follower learned: the input's last four bytes.
    unsigned int learnId = 0;
    for (size_t i = 0; i < 4 && i < size; ++i)
        learnId |= (unsigned int)data[size - 1 - i] << (8 * i);

    const std::string mainPath = FuzzScratchFile("f.bgm");
    const std::string indexPath = FuzzScratchFile("f.bgi");
    const std::string adaptedPath = FuzzScratchFile("f.bga");
    const std::string tempPath = FuzzScratchFile("f.bgt");
    if (flags & 8) {
        FuzzWriteFile(mainPath, dataPart);
    } else {
        writeContainer(mainPath, version, BIGRAM_DATA_STREAM, dataPart);
    }
    if (flags & 4) {
        writeContainer(indexPath, version, BIGRAM_INDEX_STREAM, indexPart);
    } else {
        remove(indexPath.c_str());
    }
    readMain(FuzzWiden(mainPath));

    // The same bytes (or the built adapted file) as an adapted file.
    if (flags & 8) {
        FuzzWriteFile(adaptedPath, adaptedPart);
    } else {
        writeContainer(adaptedPath, version, BIGRAM_DATA_STREAM, adaptedPart);
    }
    readAdapted(FuzzWiden(adaptedPath), learnId, (flags & 8) != 0);

    // And as a temporary file to reuse: it opens, reused or made anew.
    if (flags & 8) {
        FuzzWriteFile(tempPath, dataPart);
    } else {
        writeContainer(tempPath, version, BIGRAM_DATA_STREAM, dataPart);
    }
    {
        const unsigned int maxNodes = 1 + ((flags >> 4) & 3);
        CBigramFile temp;
        std::vector<unsigned short> path = FuzzWiden(tempPath);
        FuzzCheck(temp.InitTemp(path.data(), maxNodes) == 1);
        FuzzCheck(temp.GetIndexSize() == 0 && temp.GetMaxNodes() == maxNodes);
        std::vector<unsigned int> nodes(maxNodes, 0);
        std::vector<unsigned char> recency(maxNodes, 0);
        FuzzCheck(temp.WriteBGABlock(7, nodes.data(), recency.data(), 0) == 0);
        FuzzCheck(temp.GetIndexEntry(0)->GetStreamOffset() == kBigramHeaderBytes);
        unsigned int n = 1;
        FuzzCheck(temp.ReadBGABlock(7, nodes.data(), &n, recency.data()) == 0 && n == 0);
    }
    return 0;
}
