// Bigram files: opening, loading into the cache, block reads and writes,
// the index and its file, and the main-file writer. See BigramFile.h.
#include "store/BigramFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "MapCommon/CFSFunctions.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "platform/PlatFile.h"
#include "store/BigramBuffer.h"

// Header fields by position.
enum { kHdrBlocks = 0, kHdrPermBlocks = 1, kHdrPermNodes = 2, kHdrKind = 3, kHdrMaxNodes = 4 };
// Counted in 32-bit words: the file header is 5 × 4 = 20 bytes, so the first block starts at
// offset 20, and a block header (marker, id, count) is 3 × 4 = 12 bytes.
enum { kHeaderWords = 5, kBlockHeaderWords = 3 };
// Bytes a save writes to the new file at a time (at least one block).
enum : unsigned long long { kChunkBytes = 65536 };
// The kind word of the header.
enum : unsigned int { kKindMain = 0, kKindAdapted = 1 };

// Node words are stored little-endian; in memory they are host words.
static void wordsToHost(unsigned int *words, unsigned int n) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // Swapping bytes is its own inverse, so this one routine serves both directions and
    // wordsToFile simply calls it. On a little-endian host the words stay as they are.
    for (unsigned int i = 0; i < n; ++i) words[i] = __builtin_bswap32(words[i]);
#else
    (void)words;
    (void)n;
#endif
}

static void wordsToFile(unsigned int *words, unsigned int n) { wordsToHost(words, n); }

// Puts the first *pn nodes (with their recency bytes when recency is given)
// in strictly ascending word-id order (CBigramBuffer::CompareIDs), keeping
// the first of nodes with equal ids; *pn becomes the count kept. Blocks the
// system writes are in order already; a block written under another order
// (main before user ids was not always the rule) or damaged would break the
// binary searches of the cache. 0 when no memory could be had.
static int orderNodes(unsigned int *nodes, unsigned char *recency, unsigned int *pn) {
    // Ordered input, which includes 0 or 1 nodes, costs one pass and allocates nothing. The copies
    // and the sort below are needed just when two neighbours are equal or descending.
    const unsigned int n = *pn;
    unsigned int i = 1;
    while (i < n && CBigramBuffer::CompareIDs(CBigramBuffer::GetIDHelper(nodes[i - 1]),
                                              CBigramBuffer::GetIDHelper(nodes[i])) < 0)
        ++i;
    if (i >= n) return 1;
    Dbg1("CBigramFile> block nodes out of word-id order, reordered\n");
    // (id, position) pairs: sorting them keeps the first of equal ids first.
    std::vector<unsigned long long> keys;
    std::vector<unsigned int> oldNodes;
    std::vector<unsigned char> oldRecency;
    try {
        keys.resize(n);
        oldNodes.assign(nodes, nodes + n);
        if (recency != nullptr) oldRecency.assign(recency, recency + n);
    } catch (...) {
        return 0;
    }
    // The id goes into the high 32 bits and the old position into the low 32. Ids 5, 3, 5 at
    // positions 0, 1, 2 sort to (3,1), (5,0), (5,2), so nodes 1 and 0 are kept and the count
    // becomes 2. The sort compares ids as plain unsigned numbers, so it depends on CompareIDs
    // ranking them the same way; change the two together.
    for (unsigned int k = 0; k < n; ++k)
        keys[k] = ((unsigned long long)CBigramBuffer::GetIDHelper(nodes[k]) << 32) | k;
    std::sort(keys.begin(), keys.end());
    unsigned int nKept = 0;
    for (unsigned int k = 0; k < n; ++k) {
        const unsigned int id = (unsigned int)(keys[k] >> 32);
        const unsigned int from = (unsigned int)keys[k];
        if (nKept > 0 && CBigramBuffer::GetIDHelper(nodes[nKept - 1]) == id) continue;
        // Nodes and recency are overwritten in place from the front, so the sources have to be the
        // copies: a position later in the sort order may already hold another node. Both arrays
        // take the same source position, which keeps a recency byte with its node.
        nodes[nKept] = oldNodes[from];
        if (recency != nullptr) recency[nKept] = oldRecency[from];
        ++nKept;
    }
    *pn = nKept;
    return 1;
}

// The cast is unchecked. It holds because InsertIndexEntry, which accepts nothing but
// CBigramIndexEntry objects, is where the index gets its elements.
static CBigramIndexEntry *entryAt(const TCArray<CClassObject *> &index, int n) {
    return static_cast<CBigramIndexEntry *>(index[n]);
}

CBigramIndexEntry::~CBigramIndexEntry() {}

CBigramFile::CBigramFile()
    : m_bInitialized(0),
      m_bReadOnly(1),
      m_bCreating(0),
      m_nOpenFailure(kBigramOpenOk),
      m_file(BIGRAM_FILE_SIGN),
      m_pStream(nullptr),
      m_pStreamBuffer(nullptr),
      m_dwMaxNodes(0),
      m_pScratch(nullptr),
      m_bSaving(0),
      m_nSaveBaseEnd(0) {}

// Destroying the object in create mode throws the unfinished file away, because DeInit sees
// m_bCreating; call FinishMainFile first to keep it.
CBigramFile::~CBigramFile() { DeInit(); }

// ---------------------------------------------------------------------------
// Opening and closing

int CBigramFile::DeInit() {
    // The buffer works on m_pStream, so it is detached and deleted before the stream or the file
    // is closed. DeInit leaves m_strPath and m_nOpenFailure untouched, so a caller can still
    // report the path and the reason after a failure.
    if (m_pStreamBuffer != nullptr) {
        if (!m_pStreamBuffer->DetachStream())
            Dbg1("CBigramManager::DestroyHelperObjects> Couldn't detach stream\n");
        delete m_pStreamBuffer;
        m_pStreamBuffer = nullptr;
    }
    if (m_bCreating) {
        // An unfinished new file never replaces the previous one.
        m_file.CloseOnFailure();
    } else {
        if (m_pStream != nullptr && !m_file.CloseStream(m_pStream))
            Dbg1("CBigramManager::DestroyHelperObjects> Couldn't close stream\n");
        if (m_file.IsOpened() && !m_file.Close())
            Dbg1("CBigramManager::DestroyHelperObjects> Couldn't close file\n");
    }
    m_pStream = nullptr;
    // Blocks written during a save in progress live in m_savedBlocks and not in the stream, so
    // dropping them here leaves the file as it was before BeginSave.
    m_bSaving = 0;
    m_savedBlocks.clear();
    ClearAll();
    free(m_pScratch);
    m_pScratch = nullptr;
    m_bInitialized = 0;
    m_bReadOnly = 1;
    m_bCreating = 0;
    m_dwMaxNodes = 0;
    return 1;
}

void CBigramFile::resetFields() {
    DeInit();
    m_nOpenFailure = kBigramOpenOk;
}

// Needs m_dwMaxNodes to be set already. The buffer holds the word part of one adapted block; the
// recency bytes are read and written separately. For 100 nodes it has 104 words, of which a block
// uses 103. DeInit frees it.
int CBigramFile::allocateScratch() {
    // Marker, id, count and dwMaxNodes node slots, plus one spare word.
    m_pScratch =
        static_cast<unsigned int *>(calloc((size_t)m_dwMaxNodes + 4, sizeof(unsigned int)));
    return m_pScratch != nullptr;
}

// The result 0 covers a missing stream and a failed size query as well as an empty stream.
unsigned int CBigramFile::streamBytes() const {
    unsigned int nBytes = 0;
    if (m_pStream == nullptr || !m_pStream->GetDataSize(&nBytes)) return 0;
    return nBytes;
}

// Why a container could not be opened (in mode): an error of the system
// (busy, access denied, no memory, ...) means the file is out of reach for
// now; a general failure is checked by opening the file itself and reading
// its first byte, which succeeds when only its content is at fault (a
// folder opens for reading on some systems, but cannot be read).
static int failureOfOpen(int rc, const unsigned short *path, CFSFileMode mode) {
    switch (rc) {
        case kCFSErrNotFound:
        case kCFSErrNoMemory:
        case kCFSErrReadAccess:
        case kCFSErrDiskFull:
        case kCFSErrWriteAccess:
        case kCFSErrNotPermitted:
            return kBigramOpenUnreachable;
        default:
            break;
    }
    char *utf8Path = FlexStr_AXStr2UTF8Str(path);
    if (utf8Path == nullptr) return kBigramOpenUnreachable;
    // The file is tried with the access the caller wanted. A file that may be read but not written
    // therefore counts as unreachable in read-write mode, and not as invalid. Neither mode string
    // creates a missing file.
    PlatFile *file = PlatFile_Open(utf8Path, mode == kCFSFileModeRead ? "rb" : "r+b");
    free(utf8Path);
    if (file == nullptr) return kBigramOpenUnreachable;
    unsigned char first = 0;
    // An empty file delivers no byte but raises no error either, so it counts as readable and ends
    // up as kBigramOpenInvalid: its content is at fault, not the access to it.
    const int readable = PlatFile_Read(file, &first, 1) == 1 || !PlatFile_Error(file);
    PlatFile_Close(&file);
    return readable ? kBigramOpenInvalid : kBigramOpenUnreachable;
}

int CBigramFile::readStreamHeader(unsigned int header[5]) {
    int ok = m_pStream->SetReadPos(0);
    for (int i = 0; ok && i < kHeaderWords; ++i) ok = m_pStream->ReadDWord(&header[i]);
    if (!ok) {
        Dbg1("CBigramManager::ReadNWCacheStream> Could not read stream header\n");
        return 0;
    }
    Dbg1(
        "CBigramManager::ReadNWCacheStream> dwBlocks=%d, dwNumPermanentBlocks=%d, "
        "dwTotalPermanentNodes=%d\n",
        (int)header[kHdrBlocks], (int)header[kHdrPermBlocks], (int)header[kHdrPermNodes]);
    return checkHeader(header);
}

// The header must describe blocks the stream can hold.
int CBigramFile::checkHeader(const unsigned int header[5]) {
    // Done in 64 bits, as are the products below: a damaged header can hold a block count whose
    // product with the block size would wrap in 32 bits and appear to fit.
    const unsigned long long nArea = (unsigned long long)streamBytes() - kBigramHeaderBytes;
    const unsigned int dwMaxNodes = header[kHdrMaxNodes];
    int ok = dwMaxNodes >= 1 && dwMaxNodes <= kBigramMaxNodesLimit;
    // Main blocks vary in length, so the test takes the 12-byte headers plus the nodes of the
    // permanent blocks; the temporary ones are measured later, while walking the stream. Adapted
    // blocks have a fixed size of 12 + 5 × dwMaxNodes, 4 bytes of node and 1 of recency per slot.
    // With 100 nodes that is 512 bytes, so 3 blocks need an area of at least 1536.
    if (ok && m_bReadOnly) {
        const unsigned long long nHeaders =
            (unsigned long long)header[kHdrBlocks] * kBigramBlockHeaderBytes;
        ok = nHeaders <= nArea && header[kHdrPermBlocks] <= header[kHdrBlocks] &&
             (unsigned long long)header[kHdrPermNodes] * 4 <= nArea - nHeaders;
    } else if (ok) {
        ok = (unsigned long long)header[kHdrBlocks] * (12ull + 5ull * dwMaxNodes) <= nArea;
    }
    if (!ok)
        Dbg1(
            "[Failed] CBigramFile::ReadNWCacheStream> header does not fit the stream: dwBlocks=%u "
            "dwNumPermanentBlocks=%u dwTotalPermanentNodes=%u dwMaxNodes=%u\n",
            header[kHdrBlocks], header[kHdrPermBlocks], header[kHdrPermNodes], dwMaxNodes);
    return ok;
}

// Sets m_dwMaxNodes as well, which the loaders need afterwards to tell permanent blocks from
// temporary ones and to step over adapted blocks. It therefore has to run after the header check
// and before the first block is looked at.
int CBigramFile::initCache(CBigramBuffer *cache, const unsigned int header[5]) {
    m_dwMaxNodes = header[kHdrMaxNodes];
    // Adapted files have no permanent blocks, whatever their header says.
    if (m_bReadOnly)
        return cache->Init(header[kHdrPermBlocks], header[kHdrPermNodes], kBigramMainTempBlocks,
                           m_dwMaxNodes);
    return cache->Init(0, 0, kBigramAdaptedTempBlocks, m_dwMaxNodes);
}

// The read position must stand right behind the block's three header words. Room is committed
// first, then the block is registered at that location, and the nodes are read straight into the
// cache. After a failure the cache can hold a half-loaded block; both loaders answer a 0 with
// cache->DeInit().
int CBigramFile::loadPermanentBlock(CBigramBuffer *cache, unsigned int dwID, unsigned int count,
                                    unsigned int dwStreamOffset) {
    unsigned int location = 0;
    int nHandle = -1;
    unsigned int *nodes = nullptr;
    if (!cache->CommitSpace(count, &location)) {
        Dbg1(
            "CDiskManager::ReadNWCacheStream> Couldn't commit space for permanent block (%d) "
            "nodes\n",
            (int)count);
        return 0;
    }
    if (!cache->AddPermanentCacheNode(dwID, location, count, &nHandle) ||
        !cache->GetBlockPointer(nHandle, &nodes))
        return 0;
    // The commit above bounds count by the node area, which the header
    // check bounds by the stream.
    if (count > 0 && !m_pStream->ReadBlock(nodes, count * 4)) {
        Dbg1("Couldn't read block at dwStreamOffset: %d\n", (int)dwStreamOffset);
        return 0;
    }
    wordsToHost(nodes, count);
    unsigned int nKept = count;
    if (!orderNodes(nodes, nullptr, &nKept)) {
        m_nOpenFailure = kBigramOpenUnreachable;  // out of memory
        return 0;
    }
    // Duplicates dropped: the block keeps its committed room, holds fewer.
    if (nKept != count && !cache->SetBlockInfo(nHandle, dwID, nKept)) return 0;
    return 1;
}

// Walks the stream from the first block and builds the index on the way. Nodes are loaded for the
// permanent blocks of a main file; temporary and adapted blocks are indexed and skipped, to be
// read later through ReadBGMBlock or ReadBGABlock. The next block is found from the size of the
// current one, so one bad block ends the walk and the open fails.
int CBigramFile::loadSequential(CBigramBuffer *cache) {
    unsigned int header[kHeaderWords];
    if (!readStreamHeader(header)) return 0;
    if (!initCache(cache, header)) {
        m_nOpenFailure = kBigramOpenUnreachable;
        return 0;
    }
    const unsigned long long nUsed = streamBytes();
    int ok = 1;
    for (unsigned int k = 0; ok && k < header[kHdrBlocks]; ++k) {
        unsigned int dwOffset = 0, marker = 0, dwID = 0, count = 0;
        ok = m_pStream->GetReadPos(&dwOffset) && m_pStream->ReadDWord(&marker) &&
             m_pStream->ReadDWord(&dwID) && m_pStream->ReadDWord(&count);
        if (!ok) {
            Dbg1("Failed to read block header around streamoffset: %d\n", (int)dwOffset);
            break;
        }
        if (marker != kBigramBlockMarker) {
            Dbg1("blockmarker is not valid\n");
            ok = 0;
            break;
        }
        // The slot of an adapted block has room for m_dwMaxNodes nodes, so a larger count can't be
        // true. Main blocks have no such limit here, since their length follows from the count.
        if (!m_bReadOnly && count > m_dwMaxNodes) {
            Dbg1(
                "[Failed] CBigramFile::ReadNWCacheStream> block of id=%d holds %u nodes, more "
                "than %u\n",
                (int)dwID, count, m_dwMaxNodes);
            ok = 0;
            break;
        }
        // InsertIndexEntry would refuse the duplicate too, but its failure is reported below as
        // lack of memory. Testing first keeps a repeated id classed as invalid content.
        if (FindIndexEntry(dwID) >= 0) {
            Dbg1("CBigramFile::InsertIndexEntry>ID (%d) already exists.", (int)dwID);
            ok = 0;
            break;
        }
        CBigramIndexEntry *entry = new (std::nothrow) CBigramIndexEntry(dwID, dwOffset, count);
        if (entry == nullptr || !InsertIndexEntry(entry)) {
            m_nOpenFailure = kBigramOpenUnreachable;  // out of memory
            ok = 0;
            break;
        }
        const unsigned long long nBlockEnd = (unsigned long long)dwOffset + kBigramBlockHeaderBytes;
        // The step is the full slot whatever the count says: with 100 nodes the block at 20 ends
        // at 20 + 12 + 500 = 532, even when 3 nodes are used. Ending exactly at the end of the
        // data is allowed, as the last block does.
        if (!m_bReadOnly) {
            unsigned long long nEnd = nBlockEnd + 5ull * m_dwMaxNodes;
            ok = nEnd <= nUsed && m_pStream->SetReadPos((unsigned int)nEnd);
            if (!ok)
                Dbg1("Couldn't seek to the end of read/write block streamoffset = %d\n",
                     (int)dwOffset);
        } else if (!CBigramFile::IsPermanent(count, m_dwMaxNodes)) {
            // A main file stores just the used nodes and no recency bytes: a block of 3 nodes at
            // offset 20 ends at 20 + 12 + 12 = 44.
            unsigned long long nEnd = nBlockEnd + 4ull * count;
            ok = nEnd <= nUsed && m_pStream->SetReadPos((unsigned int)nEnd);
            if (!ok)
                Dbg1("Couldn't seek to the end of temporary block streamoffset = %d\n",
                     (int)dwOffset);
        } else {
            ok = loadPermanentBlock(cache, dwID, count, dwOffset);
        }
    }
    if (!ok) cache->DeInit();
    return ok;
}

// Does the work of loadSequential with the index already filled by AttemptToReadIndexFile: it
// seeks to the permanent blocks and leaves the rest of the stream unread. The index must hold at
// least as many entries as the header counts, because the loop below takes them by position.
int CBigramFile::loadIndexed(CBigramBuffer *cache) {
    unsigned int header[kHeaderWords];
    if (!readStreamHeader(header)) return 0;
    if ((unsigned int)GetIndexSize() < header[kHdrBlocks]) {
        Dbg1("[Failed] CBigramFile::ReadNWCacheStream> index holds %d entries for %u blocks\n",
             GetIndexSize(), header[kHdrBlocks]);
        return 0;
    }
    if (!initCache(cache, header)) {
        m_nOpenFailure = kBigramOpenUnreachable;
        return 0;
    }
    int ok = 1;
    for (unsigned int i = 0; ok && i < header[kHdrBlocks]; ++i) {
        const CBigramIndexEntry *entry = entryAt(m_aIndex, (int)i);
        // The count kept in the index decides which blocks are permanent, so temporary blocks cost
        // no seek and no read.
        if (!CBigramFile::IsPermanent(entry->GetNumUsedNodes(), m_dwMaxNodes)) continue;
        const unsigned int dwOffset = entry->GetStreamOffset();
        unsigned int marker = 0, dwID = 0, count = 0;
        // Reading the three header words also moves the read position to the first node, which
        // loadPermanentBlock relies on.
        ok = m_pStream->SetReadPos(dwOffset) && m_pStream->ReadDWord(&marker) &&
             m_pStream->ReadDWord(&dwID) && m_pStream->ReadDWord(&count);
        if (!ok) {
            Dbg1("Failed to read block header around streamoffset: %d\n", (int)dwOffset);
            break;
        }
        if (marker != kBigramBlockMarker) Dbg1("blockmarker is not valid\n");
        if (count != entry->GetNumUsedNodes())
            Dbg1("Discrepancy for dwNumUsedNodes for id=%d\n", (int)entry->GetID());
        if (dwID != entry->GetID()) Dbg1("Discrepancy for dwID for id=%d\n", (int)entry->GetID());
        ok = loadPermanentBlock(cache, dwID, count, dwOffset);
    }
    if (!ok) cache->DeInit();
    return ok;
}

int CBigramFile::readFile(const unsigned short *path, CBigramBuffer *cache, CFSFileMode mode) {
    // The second try is made for kBigramOpenInvalid alone; an unreachable file is reported at
    // once. readFileOnce begins with resetFields, so nothing of the first attempt is carried over,
    // and the reason left in m_nOpenFailure is that of the last attempt.
    if (readFileOnce(path, cache, mode)) return 1;
    if (m_nOpenFailure != kBigramOpenInvalid) return 0;
    // The file layer reports a failed read like a damaged file. Content that
    // is at fault fails again; a passing read error does not, and a file that
    // opens now must not be taken for invalid (and deleted).
    Dbg1("CBigramFile::readFile> trying '%lS' once more\n", path);
    return readFileOnce(path, cache, mode);
}

int CBigramFile::readFileOnce(const unsigned short *path, CBigramBuffer *cache, CFSFileMode mode) {
    resetFields();
    m_bReadOnly = mode == kCFSFileModeRead;
    m_strPath = path;
    // Invalid is the assumed reason from here on. Steps that fail for want of access or memory set
    // kBigramOpenUnreachable themselves, so a new step that can fail for such a reason has to do
    // the same; otherwise the file is taken for damaged.
    m_nOpenFailure = kBigramOpenInvalid;
    if (path == nullptr || cache == nullptr) {
        m_nOpenFailure = kBigramOpenUnreachable;
        DeInit();
        return 0;
    }
    unsigned int nVersion = 0;
    int ok = 0;
    int rc = m_file.OpenW(path, mode);
    if (rc != kCFSOk) {
        Dbg1("CBigramManager::Init> Couldn't open file: %lS\n", path);
        m_nOpenFailure = failureOfOpen(rc, path, mode);
    } else if (!m_file.GetVersion(&nVersion)) {
        Dbg1("CBigramFile::InitReadOnly()> Couldn't get version number\n");
    } else if (!m_file.OpenStreamA(&m_pStream, BIGRAM_DATA_STREAM)) {
        m_pStream = nullptr;
        Dbg1("CBigramManager::Init> Couldn't open NWP data stream\n");
    } else if (nVersion == 0) {
        Dbg1("[FAILED] CBigramFile::InitReadOnly> Outdated (early prototype) bgm file\n");
    } else if (nVersion != kBigramFileVersion) {
        Dbg1("[FAILED] CBigramFile::InitReadOnly> Unrecognized file version: %d\n", (int)nVersion);
    } else {
        ok = 1;
    }
    // Main files try the index file first, which saves walking the whole stream. Adapted files
    // have none and are walked.
    if (ok && m_bReadOnly) {
        int bIndexRead = AttemptToReadIndexFile();
        Dbg1("AttemptToReadIndexFile Success=%d\n", bIndexRead);
        ok = bIndexRead && loadIndexed(cache);
        if (!ok) {
            // A missing or damaged index file: the blocks are found one by one.
            ClearAll();
            // loadIndexed may have set the reason to unreachable. It is put back so that the
            // block-by-block pass alone decides what is reported.
            m_nOpenFailure = kBigramOpenInvalid;
            ok = loadSequential(cache);
        }
    } else if (ok) {
        ok = loadSequential(cache);
    }
    if (ok && !cache->InitializeTemporaryCache()) {
        cache->DeInit();
        ok = 0;
    }
    if (ok && !allocateScratch()) {
        cache->DeInit();
        m_nOpenFailure = kBigramOpenUnreachable;
        ok = 0;
    }
    if (!ok) {
        // Released whatever step failed, also when the file did not open.
        cache->DeInit();
        // The reason is carried across the clean-up, so that the caller can tell a damaged file
        // from one that is out of reach.
        const int nFailure = m_nOpenFailure;
        DeInit();
        m_nOpenFailure = nFailure;
        return 0;
    }
    m_nOpenFailure = kBigramOpenOk;
    m_bInitialized = 1;
    return 1;
}

// The open mode, not the kind word of the header, selects the layout: read-only means main blocks
// of varying length, permanent blocks in the cache and a possible index file.
int CBigramFile::InitReadOnly(const unsigned short *path, CBigramBuffer *cache) {
    return readFile(path, cache, kCFSFileModeRead);
}

// Read-write means adapted blocks in fixed slots, which can be rewritten in place, and no
// permanent blocks.
int CBigramFile::InitExistingReadWrite(const unsigned short *path, CBigramBuffer *cache) {
    return readFile(path, cache, kCFSFileModeReadWrite);
}

int CBigramFile::InitNewReadWrite(const unsigned short *path, unsigned int dwMaxNodes) {
    resetFields();
    m_strPath = path;
    m_nOpenFailure = kBigramOpenUnreachable;
    if (path == nullptr || dwMaxNodes < 1 || dwMaxNodes > kBigramMaxNodesLimit) return 0;
    const unsigned int dwBlockSizeInBytes = 5 * dwMaxNodes + 12;
    // Asks for room for the header and 2000 blocks: 2000 × (5 × dwMaxNodes + 12) + 20 is
    // dwMaxNodes × 10000 + 24020. For 100 nodes a block takes 512 bytes and the stream 1,024,020.
    const unsigned int dwStreamSize = dwMaxNodes * 10000 + 24020;
    Dbg1("dwBlockSizeInBytes: %d dwStreamSize: %d\n", (int)dwBlockSizeInBytes, (int)dwStreamSize);

    // The header goes in before the file is moved into place: a crash
    // never leaves a new file without one.
    CFSStream *stream = nullptr;
    int ok = m_file.OpenW(path, kCFSFileModeCreate) == kCFSOk;
    ok = ok && m_file.SetVersion(kBigramFileVersion);
    ok = ok && m_file.AppendNewStreamA(&stream, BIGRAM_DATA_STREAM, dwStreamSize) == kCFSOk;
    const unsigned int header[kHeaderWords] = {0, 0, 0, kKindAdapted, dwMaxNodes};
    for (int i = 0; ok && i < kHeaderWords; ++i) ok = stream->WriteDWord(header[i]) == kCFSOk;
    ok = ok && m_file.CloseStream(stream);
    if (ok) {
        ok = m_file.Close();  // moves the new file into place
    } else {
        m_file.CloseOnFailure();
    }
    // Creating closed the file, so it is opened again in read-write mode for the blocks to come.
    // reopen takes the path from m_strPath and sets m_pStream, which is why the local stream
    // pointer was enough until now.
    ok = ok && reopen();
    m_dwMaxNodes = dwMaxNodes;
    ok = ok && allocateScratch();
    if (!ok) {
        Dbg1("[Failed] CBigramFile::InitNewReadWrite> can not create '%lS'\n", path);
        DeInit();
        return 0;
    }
    // m_bReadOnly and m_bInitialized change last, when the stream and the scratch buffer exist;
    // WriteBGABlock refuses to work before that.
    m_bReadOnly = 0;
    m_bInitialized = 1;
    m_nOpenFailure = kBigramOpenOk;
    return 1;
}

// Reuses an existing container for fresh content. Its old blocks are not indexed, so the index
// stays empty and the first WriteBGABlock lands at offset 20, over whatever was there. A file that
// can't be reused is replaced through InitNewReadWrite.
int CBigramFile::InitTemp(const unsigned short *path, unsigned int dwMaxNodes) {
    resetFields();
    if (path == nullptr || dwMaxNodes < 1 || dwMaxNodes > kBigramMaxNodesLimit) return 0;
    m_strPath = path;
    unsigned int nVersion = 0;
    unsigned int header[kHeaderWords];
    int ok = m_file.OpenW(path, kCFSFileModeReadWrite) == kCFSOk && m_file.GetVersion(&nVersion) &&
             nVersion == kBigramFileVersion && m_file.OpenStreamA(&m_pStream, BIGRAM_DATA_STREAM);
    if (!ok) m_pStream = nullptr;
    // Blocks are appended after the header, so the stream must be able to grow.
    ok = ok && m_pStream->IsTrailingStream();
    // The words are read just to see that a whole header is there; the node limit in use is the
    // caller's dwMaxNodes.
    for (int i = 0; ok && i < kHeaderWords; ++i) ok = m_pStream->ReadDWord(&header[i]);
    if (ok) {
        m_dwMaxNodes = dwMaxNodes;
        ok = allocateScratch();
    }
    if (!ok) {
        // Not reusable: made anew.
        m_pStream = nullptr;
        m_file.CloseOnFailure();
        return InitNewReadWrite(path, dwMaxNodes);
    }
    m_bReadOnly = 0;
    m_bInitialized = 1;
    return 1;
}

int CBigramFile::InitCreateMode(const unsigned short *path, unsigned int dwMaxNodes, int isMain) {
    resetFields();
    if (path == nullptr || dwMaxNodes < 1 || dwMaxNodes > kBigramMaxNodesLimit) return 0;
    m_strPath = path;
    // The suffix matters to indexPath, which swaps the last character: a main file "x.bgm" gets
    // the index file "x.bgi".
    if (isMain) m_strPath += UCS2_L(".bgm");
    m_dwMaxNodes = dwMaxNodes;
    int ok = m_file.OpenW(m_strPath, kCFSFileModeCreate) == kCFSOk;
    // Set as soon as the file is open, so that a failure in a later step makes DeInit discard the
    // new file and not close it as a finished one.
    m_bCreating = ok;
    ok = ok && m_file.SetVersion(kBigramFileVersion);
    ok = ok && m_file.AppendNewStreamA(&m_pStream, BIGRAM_DATA_STREAM, 0) == kCFSOk;
    if (!ok) m_pStream = nullptr;
    ok = ok && (m_pStreamBuffer = new (std::nothrow) CFSStreamBuffer()) != nullptr;
    ok = ok && m_pStreamBuffer->AttachStream(m_pStream) && m_pStreamBuffer->SetStoring(1);
    // The three counts are not known yet and go in as 0; FinishMainFile fills them in through
    // WriteNWPHeader. Writing the whole header now reserves its 20 bytes, so the first block
    // follows directly behind it.
    const unsigned int header[kHeaderWords] = {0, 0, 0, isMain ? kKindMain : kKindAdapted,
                                               dwMaxNodes};
    for (int i = 0; ok && i < kHeaderWords; ++i)
        ok = m_pStreamBuffer->WriteDWord(header[i]) == kCFSOk;
    ok = ok && allocateScratch();
    if (!ok) {
        Dbg1("[Failed] CBigramFile::InitCreateMode> can not create '%lS'\n",
             m_strPath.GetBufferPtr());
        DeInit();
        return 0;
    }
    m_bReadOnly = 0;
    m_bInitialized = 1;
    return 1;
}

// ---------------------------------------------------------------------------
// Blocks

// Puts the read position at the indexed block of dwID; *pdwOffset receives
// its stream offset. 1, or 0 (traced) when it is not indexed or the seek
// fails.
int CBigramFile::seekToBlock(unsigned int dwID, unsigned int *pdwOffset) {
    int n = FindIndexEntry(dwID);
    if (n < 0) {
        Dbg1("CBigramFile::ReadBlock> Couldn't find index entry for id=%d\n", (int)dwID);
        return 0;
    }
    const unsigned int dwOffset = entryAt(m_aIndex, n)->GetStreamOffset();
    if (!m_pStream->SetReadPos(dwOffset)) {
        Dbg1("CBigramManager::ReadNextWordBlockFromStream> Seek method failed for position %d\n",
             (int)dwOffset);
        return 0;
    }
    *pdwOffset = dwOffset;
    return 1;
}

int CBigramFile::ReadBGMBlock(unsigned int dwID, unsigned int *nodes, unsigned int capacity,
                              unsigned int *pdwNumUsedNodes) {
    // The result is 0 for success and 2 for a failure of whatever kind. *pdwNumUsedNodes is
    // written on success alone, but nodes may already have been overwritten when a later step
    // fails.
    if (!m_bInitialized || m_pStream == nullptr || nodes == nullptr || pdwNumUsedNodes == nullptr)
        return 2;
    unsigned int dwOffset = 0;
    if (!seekToBlock(dwID, &dwOffset)) return 2;
    unsigned int marker = 0, dwHeaderID = 0, count = 0;
    if (!m_pStream->ReadDWord(&marker) || !m_pStream->ReadDWord(&dwHeaderID) ||
        !m_pStream->ReadDWord(&count)) {
        Dbg1("CBigramManager::ReadNextWordBlockFromStream> Couldn't read block\n");
        return 2;
    }
    if (marker != kBigramBlockMarker) {
        Dbg1("CBigramManager::ReadNextWordBlockFromStream> blockmarker is not valid\n");
        return 2;
    }
    // The id in the block must match the one asked for. This catches an index whose offset leads
    // to a valid block of another word.
    if (dwHeaderID != dwID) {
        Dbg1(
            "CBigramManager::ReadNextWordBlockFromStream> header id (%d) doesn't match request "
            "(%d) for stream offset (%d)\n",
            (int)dwHeaderID, (int)dwID, (int)dwOffset);
        return 2;
    }
    // count × 4 must not wrap, whatever capacity the caller claims.
    if (count > capacity || count > 0x3FFFFFFFu) {
        Dbg1(
            "CBigramManager::ReadNextWordBlockFromStream> cache location (%d nodes) is not big "
            "enough for block (%d nodes)\n",
            (int)capacity, (int)count);
        return 2;
    }
    if (count > 0 && !m_pStream->ReadBlock(nodes, count * 4)) {
        Dbg1("CBigramManager::ReadNextWordBlockFromStream> Couldn't read block\n");
        return 2;
    }
    // Conversion comes before ordering, since orderNodes takes the ids out of host words. Dropped
    // duplicates can make the reported count smaller than the one in the block header.
    wordsToHost(nodes, count);
    if (!orderNodes(nodes, nullptr, &count)) return 2;
    *pdwNumUsedNodes = count;
    return 0;
}

int CBigramFile::ReadBGABlock(unsigned int dwID, unsigned int *nodes, unsigned int *pdwNumUsedNodes,
                              unsigned char *recency) {
    // nodes and recency both need room for m_dwMaxNodes entries, however few the block uses,
    // because whole slots are copied. Results are 0 and 2, as in ReadBGMBlock.
    if (!m_bInitialized || m_pStream == nullptr || m_pScratch == nullptr || nodes == nullptr ||
        pdwNumUsedNodes == nullptr || recency == nullptr)
        return 2;
    unsigned int dwOffset = 0;
    const unsigned int nWords = kBlockHeaderWords + m_dwMaxNodes;
    // A block written in a save in progress is read as written.
    const int n = m_bSaving ? FindIndexEntry(dwID) : -1;
    const auto saved =
        n >= 0 ? m_savedBlocks.find(entryAt(m_aIndex, n)->GetStreamOffset()) : m_savedBlocks.end();
    const bool bSaved = saved != m_savedBlocks.end();
    if (bSaved) {
        dwOffset = saved->first;
        // m_savedBlocks keeps the bytes as they go to the file, so the conversion and checks below
        // serve both sources. With 100 nodes the words take 103 × 4 = 412 bytes and the recency
        // bytes follow at 412 to 511.
        memcpy(m_pScratch, saved->second.data(), (size_t)nWords * 4);
        memcpy(recency, saved->second.data() + (size_t)nWords * 4, m_dwMaxNodes);
    } else if (!seekToBlock(dwID, &dwOffset)) {
        return 2;
    } else if (!m_pStream->ReadBlock(m_pScratch, nWords * 4)) {
        Dbg1("CBigramManager::ReadNextWordBlockFromStream> Couldn't read block\n");
        return 2;
    }
    wordsToHost(m_pScratch, nWords);
    if (m_pScratch[0] != kBigramBlockMarker) {
        Dbg1("CBigramManager::ReadNextWordBlockFromStream> blockmarker is not valid\n");
        return 2;
    }
    if (m_pScratch[1] != dwID) {
        Dbg1(
            "CBigramManager::ReadNextWordBlockFromStream> header id (%d) doesn't match request "
            "(%d) for stream offset (%d)\n",
            (int)m_pScratch[1], (int)dwID, (int)dwOffset);
        return 2;
    }
    // Checked before the count is used: orderNodes would otherwise run past the m_dwMaxNodes slots
    // of the caller's arrays.
    if (m_pScratch[2] > m_dwMaxNodes) {
        Dbg1(
            "CBigramManager::ReadNextWordBlockFromStream> cache location (%d nodes) is not big "
            "enough for block (%d nodes)\n",
            (int)m_dwMaxNodes, (int)m_pScratch[2]);
        return 2;
    }
    memcpy(nodes, m_pScratch + kBlockHeaderWords, (size_t)m_dwMaxNodes * 4);
    // The recency bytes lie directly behind the node slots, where the block read above left the
    // read position. For a block from m_savedBlocks they were copied already and the stream was
    // not moved.
    if (!bSaved && !m_pStream->ReadBlock(recency, m_dwMaxNodes)) {
        Dbg1("CBigramManager::ReadNextWordBlockFromStream> Couldn't read block\n");
        return 2;
    }
    unsigned int count = m_pScratch[2];
    if (!orderNodes(nodes, recency, &count)) return 2;
    *pdwNumUsedNodes = count;
    return 0;
}

int CBigramFile::WriteBGABlock(unsigned int dwID, const unsigned int *nodes,
                               const unsigned char *recency, unsigned int dwNumUsedNodes) {
    // Writes a whole slot: a known id keeps its place and a new id gets the next slot. During a
    // save the block goes to m_savedBlocks and the stream stays untouched. The block count in the
    // file header is not written here; UpdateBlockCountInFile does that.
    if (m_pStream == nullptr) {
        Dbg1("CBigramFile::WriteBGABlock> stream pointer is null.\n");
        return kCFSErrWrite;
    }
    if (!m_bInitialized || m_bReadOnly || m_pScratch == nullptr || nodes == nullptr ||
        recency == nullptr)
        return kCFSErrWrite;
    if (dwNumUsedNodes > m_dwMaxNodes) {
        Dbg1("[Failed] CBigramFile::WriteBGABlock> block of id=%d holds %u nodes, more than %u\n",
             (int)dwID, dwNumUsedNodes, m_dwMaxNodes);
        return kCFSErrWrite;
    }
    const int n = FindIndexEntry(dwID);
    unsigned long long nOffset = 0;
    if (n >= 0) {
        nOffset = entryAt(m_aIndex, n)->GetStreamOffset();
    } else {
        // New blocks go behind the last slot, which works because indexed blocks fill the slots
        // from 0 without gaps. With 512-byte blocks and 3 in the index, the new one starts at 20 +
        // 3 × 512 = 1556.
        nOffset = kBigramHeaderBytes + (unsigned long long)GetIndexSize() * adaptedBlockBytes();
        // Offsets are kept in 32 bits in the index and the stream, so the block's end has to fit
        // as well as its start.
        if (nOffset + adaptedBlockBytes() > 0xFFFFFFFFull) return kCFSErrWrite;
    }
    if (!m_bSaving && !m_pStream->SetWritePos((unsigned int)nOffset)) {
        Dbg1("CBigramFile::WriteBGABlock> Seek method failed for position %d\n", (int)nOffset);
        return kCFSErrWrite;
    }
    const unsigned int nWords = kBlockHeaderWords + m_dwMaxNodes;
    m_pScratch[0] = kBigramBlockMarker;
    m_pScratch[1] = dwID;
    m_pScratch[2] = dwNumUsedNodes;
    // All m_dwMaxNodes slots are copied, the unused ones included, so nodes must be that long, and
    // recency too. Working on the scratch copy lets wordsToFile convert the words without changing
    // the caller's array.
    memcpy(m_pScratch + kBlockHeaderWords, nodes, (size_t)m_dwMaxNodes * 4);
    wordsToFile(m_pScratch, nWords);
    int rc = kCFSOk;
    if (m_bSaving) {
        // Kept as stored, for FinishSave.
        try {
            // The key is the offset, so writing the same block twice in one save replaces the
            // earlier bytes and a new block is found again at the place it will have.
            std::string &bytes = m_savedBlocks[(unsigned int)nOffset];
            bytes.assign(reinterpret_cast<const char *>(m_pScratch), (size_t)nWords * 4);
            bytes.append(reinterpret_cast<const char *>(recency), m_dwMaxNodes);
        } catch (...) {
            // The lookup above may have created an empty entry before the memory ran out. Left in
            // the map, it would be taken for a complete block by ReadBGABlock and FinishSave.
            m_savedBlocks.erase((unsigned int)nOffset);
            return kCFSErrNoMemory;
        }
    } else {
        rc = m_pStream->WriteItems(m_pScratch, (int)nWords, 4);
        if (rc == kCFSOk) rc = m_pStream->WriteBlock(recency, m_dwMaxNodes);
    }
    if (rc != kCFSOk) return rc;
    // The index entry comes after the write, so that a block that failed to be written isn't
    // indexed and its slot is given to the next new block.
    if (n < 0) {
        CBigramIndexEntry *entry =
            new (std::nothrow) CBigramIndexEntry(dwID, (unsigned int)nOffset);
        if (entry == nullptr || !InsertIndexEntry(entry)) return kCFSErrWrite;
    }
    return kCFSOk;
}

int CBigramFile::AppendNextWordBlockToStream(unsigned int dwID, unsigned int count,
                                             const unsigned int *nodes) {
    // Writes the main layout: three header words, then exactly count nodes, with no unused slots
    // and no recency bytes. nodes may be null when count is 0. A failure partway leaves part of a
    // block in the output, so the file should not be finished after that.
    if (m_pStream == nullptr || m_pStreamBuffer == nullptr) {
        Dbg1("CBigramManager::AppendNextWordBlockToStream> stream pointer is null.\n");
        return 0;
    }
    if (m_pStreamBuffer->WriteDWord(kBigramBlockMarker) != kCFSOk ||
        m_pStreamBuffer->WriteDWord(dwID) != kCFSOk ||
        m_pStreamBuffer->WriteDWord(count) != kCFSOk) {
        Dbg1("CBigramManager::AppendNextWordBlockToStream> Couldn't write header information\n");
        return 0;
    }
    for (unsigned int i = 0; i < count; ++i) {
        if (nodes == nullptr || m_pStreamBuffer->WriteDWord(nodes[i]) != kCFSOk) {
            Dbg1(
                "CBigramManager::AppendNextWordBlockToStream> Write method failed while writing "
                "block\n");
            return 0;
        }
    }
    return 1;
}

int CBigramFile::WriteNWPHeader(unsigned int numBlocks, unsigned int numPermanentBlocks,
                                unsigned int totalPermanentNodes) {
    // The buffer has to be closed before the stream is positioned and written directly, since
    // blocks appended through it may still be waiting there. FinishMainFile keeps this order.
    if (m_pStreamBuffer != nullptr) {
        Dbg1("Cannot write nwp header if stream buffer is still open\n");
        return 0;
    }
    if (m_pStream == nullptr || !m_pStream->SetWritePos(0)) {
        Dbg1("CBigramManager::WriteNWPHeader> couldn't reset stream back to beginning\n");
        return 0;
    }
    Dbg1("Writing: numblocks=%d numpermanentblocks=%d totalpermanentnodes=%d\n", (int)numBlocks,
         (int)numPermanentBlocks, (int)totalPermanentNodes);
    // Just the first three words are replaced. The kind and the node limit behind them stay as
    // InitCreateMode wrote them.
    if (m_pStream->WriteDWord(numBlocks) != kCFSOk ||
        m_pStream->WriteDWord(numPermanentBlocks) != kCFSOk ||
        m_pStream->WriteDWord(totalPermanentNodes) != kCFSOk) {
        Dbg1("Couldn't write header information\n");
        return 0;
    }
    return 1;
}

int CBigramFile::UpdateBlockCountInFile() {
    // FinishSave writes the count into the header of the new file. Writing it now would make the
    // previous file claim blocks it doesn't hold.
    if (m_bSaving) return 1;
    if (m_pStream == nullptr || m_bReadOnly || !m_pStream->SetWritePos(0)) return 0;
    // loadSequential walks as many blocks as this word says, so blocks appended since its last
    // update would not be found at the next open.
    return m_pStream->WriteDWord((unsigned int)GetIndexSize()) == kCFSOk;
}

int CBigramFile::reopen() {
    unsigned int nVersion = 0;
    m_pStream = nullptr;
    // m_file must be closed when this is called. The index in memory is left alone, because the
    // block offsets are the same in the reopened file.
    if (m_file.OpenW(m_strPath, kCFSFileModeReadWrite) == kCFSOk && m_file.GetVersion(&nVersion) &&
        nVersion == kBigramFileVersion && m_file.OpenStreamA(&m_pStream, BIGRAM_DATA_STREAM))
        return 1;
    // The file stays known but without a stream: writes fail with 7 and
    // the next commit or save tries again. It is never made anew, which
    // would lose the blocks it holds.
    m_pStream = nullptr;
    m_file.CloseOnFailure();
    return 0;
}

int CBigramFile::Commit() {
    if (!m_bInitialized || m_bReadOnly || m_bCreating || m_bSaving || m_pStreamBuffer != nullptr)
        return 0;
    // Closing and opening again makes the file layer finish what was written so far. The index and
    // the scratch buffer survive, so work goes on with the same object. When an earlier reopen
    // failed there is no stream to close, and the call amounts to another attempt to open.
    int ok = 1;
    if (m_pStream != nullptr) ok = m_file.CloseStream(m_pStream);
    m_pStream = nullptr;
    // Close closes the handle even when it reports a failure.
    if (m_file.IsOpened()) ok = m_file.Close() && ok;
    // Tried even after a failed close, so that later reads and writes have a stream again; the
    // earlier failure is still returned.
    if (!reopen()) ok = 0;
    if (!ok) Dbg1("[Failed] CBigramFile::Commit> can not write '%lS'\n", m_strPath.GetBufferPtr());
    return ok;
}

int CBigramFile::BeginSave() {
    if (!m_bInitialized || m_bReadOnly || m_bCreating || m_bSaving || m_pStreamBuffer != nullptr ||
        m_pScratch == nullptr)
        return 0;
    if (m_pStream == nullptr && !reopen()) {
        Dbg1("[Failed] CBigramFile::BeginSave> can not open '%lS'\n", m_strPath.GetBufferPtr());
        return 0;
    }
    // The end of the slots the file holds now. Blocks first written in this save get offsets from
    // here on, which is how dropSave tells them from older ones. With 3 blocks of 512 bytes it is
    // 1556.
    m_nSaveBaseEnd = kBigramHeaderBytes + (unsigned long long)GetIndexSize() * adaptedBlockBytes();
    m_savedBlocks.clear();
    m_bSaving = 1;
    return 1;
}

void CBigramFile::dropSave() {
    m_bSaving = 0;
    m_savedBlocks.clear();
    // Goes backwards because RemoveAt shifts the later entries down. Blocks that existed before
    // the save keep their entries and are read from the previous file again, with their old
    // content.
    for (int i = GetIndexSize() - 1; i >= 0; --i) {
        if (entryAt(m_aIndex, i)->GetStreamOffset() < m_nSaveBaseEnd) continue;
        delete m_aIndex[i];
        m_aIndex.RemoveAt(i);
    }
}

int CBigramFile::FinishSave() {
    if (!m_bSaving) return kCFSErrWrite;
    const unsigned long long nBlockBytes = adaptedBlockBytes();
    const int nBlocks = GetIndexSize();
    // Block k lies at 20 + k × nBlockBytes: the offsets of the index, in order.
    std::vector<unsigned int> offsets;
    std::string chunk;
    int rc = kCFSOk;
    try {
        offsets.reserve((size_t)nBlocks);
        chunk.reserve(kChunkBytes > nBlockBytes ? kChunkBytes : nBlockBytes);
    } catch (...) {
        rc = kCFSErrNoMemory;
    }
    for (int i = 0; rc == kCFSOk && i < nBlocks; ++i)
        offsets.push_back(entryAt(m_aIndex, i)->GetStreamOffset());
    // The index is in id order, while slots were given out in order of first writing, so the
    // offsets must be sorted to run through the file from front to back.
    std::sort(offsets.begin(), offsets.end());
    for (int k = 0; rc == kCFSOk && k < nBlocks; ++k) {
        // Rejects gaps, overlaps and doubled offsets. The copy below depends on it: consecutive
        // offsets must be neighbours for a run to be read in one piece, and the blocks must land
        // at the same offsets in the new file, or the index would no longer fit.
        if (offsets[k] != kBigramHeaderBytes + (unsigned long long)k * nBlockBytes) {
            Dbg1("[Failed] CBigramFile::FinishSave> no block at stream offset %u\n",
                 (unsigned int)(kBigramHeaderBytes + (unsigned long long)k * nBlockBytes));
            rc = kCFSErrWrite;
        }
    }

    // The new file, written beside the previous one and moved over it by Close.
    CFSFile newFile(BIGRAM_FILE_SIGN);
    CFSStream *stream = nullptr;
    if (rc == kCFSOk) rc = newFile.OpenW(m_strPath, kCFSFileModeCreate);
    if (rc == kCFSOk && !newFile.SetVersion(kBigramFileVersion)) rc = kCFSErrWrite;
    if (rc == kCFSOk) rc = newFile.AppendNewStreamA(&stream, BIGRAM_DATA_STREAM, 0);
    const unsigned int header[kHeaderWords] = {(unsigned int)nBlocks, 0, 0, kKindAdapted,
                                               m_dwMaxNodes};
    for (int i = 0; rc == kCFSOk && i < kHeaderWords; ++i) rc = stream->WriteDWord(header[i]);
    // The blocks go out in chunks of whole blocks; runs of blocks the save
    // did not write are read from the previous file in one go.
    for (int k = 0; rc == kCFSOk && k < nBlocks;) {
        chunk.clear();
        // An empty chunk accepts a block of whatever size, so a block larger than kChunkBytes
        // still goes out, alone. With 512-byte blocks a chunk holds 65536 / 512 = 128 of them.
        while (rc == kCFSOk && k < nBlocks &&
               (chunk.empty() || chunk.size() + nBlockBytes <= kChunkBytes)) {
            const auto saved = m_savedBlocks.find(offsets[k]);
            if (saved != m_savedBlocks.end()) {
                chunk += saved->second;
                ++k;
                continue;
            }
            // The loop condition has already admitted block k, so the run starts at 1 and grows
            // while the next block is unsaved and still fits. With 126 blocks of 512 bytes in the
            // chunk, the run can reach 2.
            int nRun = 1;
            while (k + nRun < nBlocks && chunk.size() + (nRun + 1) * nBlockBytes <= kChunkBytes &&
                   m_savedBlocks.find(offsets[k + nRun]) == m_savedBlocks.end())
                ++nRun;
            const size_t at = chunk.size();
            chunk.resize(at + nRun * nBlockBytes);
            // m_file still has the previous file open, and its stream was not written during the
            // save, so the old blocks are read from where the index says they are.
            if (!m_pStream->SetReadPos(offsets[k]) ||
                !m_pStream->ReadBlock(&chunk[at], (unsigned int)(nRun * nBlockBytes))) {
                Dbg1(
                    "[Failed] CBigramFile::FinishSave> can not read the blocks at stream offset "
                    "%u\n",
                    offsets[k]);
                rc = kCFSErrRead;
            }
            k += nRun;
        }
        if (rc == kCFSOk) rc = stream->WriteBlock(chunk.data(), (unsigned int)chunk.size());
    }
    if (rc == kCFSOk && !newFile.CloseStream(stream)) rc = kCFSErrWrite;
    // The new file takes the path here, after the blocks and the header are complete. Failures up
    // to this point leave the previous file in place and the object usable with it.
    if (rc == kCFSOk && !newFile.Close()) rc = kCFSErrWrite;
    if (rc != kCFSOk) {
        newFile.CloseOnFailure();
        // Ends the save and takes its new blocks out of the index, which then matches the previous
        // file that m_file still has open. Blocks from this save have to be written again by the
        // caller.
        dropSave();
        Dbg1("[Failed] CBigramFile::FinishSave> can not write '%lS'; the previous file stays\n",
             m_strPath.GetBufferPtr());
        return rc;
    }
    m_bSaving = 0;
    m_savedBlocks.clear();
    // The previous file is no longer at the path: its handle is let go
    // without writing to it.
    m_pStream = nullptr;
    m_file.CloseOnFailure();
    // A failure here does not undo the save: the new file is in place and the index fits it. The
    // object is just without a stream, and the next BeginSave or Commit tries to open it again.
    if (!reopen()) {
        Dbg1("[Failed] CBigramFile::FinishSave> saved '%lS' but can not open it again\n",
             m_strPath.GetBufferPtr());
        return kCFSErrWrite;
    }
    return kCFSOk;
}

int CBigramFile::AttachStreamBuffer() {
    if (m_pStreamBuffer != nullptr) {
        Dbg1("[FAILED] CBigramFile::AttachStreamBuffer> buffer already there\n");
        return 0;
    }
    // The stream does not hold the blocks of a save in progress.
    if (m_pStream == nullptr || m_bSaving) return 0;
    m_pStreamBuffer = new (std::nothrow) CFSStreamBuffer();
    if (m_pStreamBuffer == nullptr) return 0;
    // Reading mode, for going through the blocks in stream order: ReadHeaderFromBuffer, then
    // ReadNextBGABlockFromBuffer once per block, then CloseStreamBuffer. Commit and BeginSave
    // refuse to run while the buffer is there.
    if (!m_pStreamBuffer->AttachStream(m_pStream) || !m_pStreamBuffer->SetStoring(0)) {
        delete m_pStreamBuffer;
        m_pStreamBuffer = nullptr;
        return 0;
    }
    return 1;
}

int CBigramFile::CloseStreamBuffer() {
    if (m_pStreamBuffer == nullptr) return 0;
    // The result of detaching is returned because FinishMainFile treats a failed detach as a
    // failed file. The buffer is deleted either way.
    int ok = m_pStreamBuffer->DetachStream();
    delete m_pStreamBuffer;
    m_pStreamBuffer = nullptr;
    return ok;
}

int CBigramFile::ReadHeaderFromBuffer(unsigned int header[5]) {
    if (m_pStreamBuffer == nullptr || header == nullptr) return 0;
    // Takes the next five words from the buffer, so it has to come before the first
    // ReadNextBGABlockFromBuffer, which would otherwise read the header as part of a block.
    for (int i = 0; i < kHeaderWords; ++i)
        if (!m_pStreamBuffer->ReadDWord(&header[i])) return 0;
    return 1;
}

int CBigramFile::ReadNextBGABlockFromBuffer(unsigned int *pdwID, unsigned int *nodes,
                                            unsigned int *pdwNumUsedNodes, unsigned char *recency) {
    if (m_pStreamBuffer == nullptr || m_pScratch == nullptr || pdwID == nullptr ||
        nodes == nullptr || pdwNumUsedNodes == nullptr || recency == nullptr)
        return 0;
    // A block has a fixed size here, so reading a full slot leaves the buffer at the next block.
    // The caller gets the number of blocks from the header; a 0 from this method may mean the end
    // of the data as well as a damaged block.
    const unsigned int nWords = kBlockHeaderWords + m_dwMaxNodes;
    if (!m_pStreamBuffer->ReadBlock(m_pScratch, nWords * 4)) return 0;
    wordsToHost(m_pScratch, nWords);
    // The marker is not needed to find the next block; the count is.
    if (m_pScratch[2] > m_dwMaxNodes) {
        Dbg1(
            "[Failed] CBigramFile::ReadNextBGABlockFromBuffer> block of id=%d holds %u nodes, "
            "more than %u\n",
            (int)m_pScratch[1], m_pScratch[2], m_dwMaxNodes);
        return 0;
    }
    if (!m_pStreamBuffer->ReadBlock(recency, m_dwMaxNodes)) return 0;
    memcpy(nodes, m_pScratch + kBlockHeaderWords, (size_t)m_dwMaxNodes * 4);
    unsigned int count = m_pScratch[2];
    if (!orderNodes(nodes, recency, &count)) return 0;
    *pdwID = m_pScratch[1];
    *pdwNumUsedNodes = count;
    return 1;
}

// ---------------------------------------------------------------------------
// Writing a main file

int CBigramFile::AppendMainBlock(unsigned int dwID, unsigned int count, const unsigned int *nodes) {
    if (!m_bCreating || m_pStreamBuffer == nullptr || (count > 0 && nodes == nullptr)) return 0;
    const int nSize = GetIndexSize();
    // Ids must arrive in strictly ascending CompareIDs order. Blocks then lie in the file in index
    // order, and InsertIndexEntry can append without searching.
    if (nSize > 0 && CBigramBuffer::CompareIDs(entryAt(m_aIndex, nSize - 1)->GetID(), dwID) >= 0) {
        Dbg1("[Failed] CBigramFile::AppendMainBlock> block id=%d out of order\n", (int)dwID);
        return 0;
    }
    // Nodes in strict order are what orderNodes accepts in a single pass, so a block written here
    // is loaded without being sorted or shortened.
    for (unsigned int i = 1; i < count; ++i) {
        if (CBigramBuffer::CompareIDs(CBigramBuffer::GetIDHelper(nodes[i - 1]),
                                      CBigramBuffer::GetIDHelper(nodes[i])) >= 0) {
            Dbg1("[Failed] CBigramFile::AppendMainBlock> nodes of block id=%d out of order\n",
                 (int)dwID);
            return 0;
        }
    }
    // Taken before the block is written, since writing moves it on. The end of the block must fit
    // 32 bits, as the index stores offsets in that width.
    const unsigned long long nOffset = m_pStreamBuffer->GetStreamOffset();
    if (nOffset + kBigramBlockHeaderBytes + 4ull * count > 0xFFFFFFFFull) return 0;
    CBigramIndexEntry *entry =
        new (std::nothrow) CBigramIndexEntry(dwID, (unsigned int)nOffset, count);
    if (entry == nullptr) return 0;
    // The entry is deleted here while this method still owns it. InsertIndexEntry below takes it
    // over and deletes it itself when it fails, so no clean-up follows that call.
    if (!AppendNextWordBlockToStream(dwID, count, nodes)) {
        delete entry;
        return 0;
    }
    return InsertIndexEntry(entry);
}

int CBigramFile::FinishMainFile() {
    if (!m_bCreating) return 0;
    unsigned int nPermanent = 0;
    unsigned long long nPermanentNodes = 0;
    // Permanence is judged by the same IsPermanent rule the loaders use. initCache sizes the
    // permanent part of the cache from these two totals, so they must cover exactly the blocks
    // that will be loaded.
    for (int i = 0; i < GetIndexSize(); ++i) {
        const unsigned int count = entryAt(m_aIndex, i)->GetNumUsedNodes();
        if (!CBigramFile::IsPermanent(count, m_dwMaxNodes)) continue;
        ++nPermanent;
        nPermanentNodes += count;
    }
    int ok = nPermanentNodes <= 0xFFFFFFFFull;
    // The order is fixed: the buffer is closed so that its blocks reach the stream, the header is
    // written, then the stream and the file are closed. CloseStreamBuffer stands first in the
    // expression so that it runs even when the node total is too large.
    ok = CloseStreamBuffer() && ok;
    ok = ok &&
         WriteNWPHeader((unsigned int)GetIndexSize(), nPermanent, (unsigned int)nPermanentNodes);
    ok = ok && m_file.CloseStream(m_pStream);
    if (ok) {
        m_pStream = nullptr;
        // From here on DeInit no longer treats the file as unfinished. A failure before this point
        // still finds the flag set, and the new file is discarded with the previous main file left
        // in place.
        m_bCreating = 0;
        ok = m_file.Close();  // moves the new main file into place
    }
    if (!ok) {
        Dbg1("[Failed] CBigramFile::FinishMainFile> can not write '%lS'\n",
             m_strPath.GetBufferPtr());
        DeInit();
        return 0;
    }
    // The main file is already in place, so a 0 from here means a missing index. Such a file can
    // still be opened: readFileOnce falls back to walking the blocks.
    if (!WriteIndexToFile()) {
        // A stale index file would point into the previous main file.
        CFlexStr<unsigned short> strIndexPath;
        if (indexPath(&strIndexPath)) CFS_DeleteFileW(strIndexPath);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Index

int CBigramFile::FindIndexEntry(unsigned int dwID) const {
    // Binary search over [lo, hi), which needs the index in CompareIDs order, as InsertIndexEntry
    // keeps it. The result is a position, and it goes stale as soon as an entry is inserted or
    // removed.
    int lo = 0, hi = m_aIndex.GetSize();
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        int cmp = CBigramBuffer::CompareIDs(entryAt(m_aIndex, mid)->GetID(), dwID);
        if (cmp == 0) return mid;
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

// Takes ownership of entry: it ends up in the index or is deleted, so the caller must not touch it
// after a 0. An id above the last one is appended directly, which makes loading a file in id order
// cheap.
int CBigramFile::InsertIndexEntry(CBigramIndexEntry *entry) {
    if (entry == nullptr) return 0;
    const int nSize = m_aIndex.GetSize();
    const unsigned int dwID = entry->GetID();
    if (nSize == 0 || CBigramBuffer::CompareIDs(entryAt(m_aIndex, nSize - 1)->GetID(), dwID) < 0) {
        if (m_aIndex.Add(entry) < 0) {
            delete entry;
            return 0;
        }
        return 1;
    }
    // Finds the first position whose id is not below dwID. With ids 2, 5, 9 in the index, 5 yields
    // position 1 and is refused as a duplicate, while 7 yields position 2 and goes before 9.
    int lo = 0, hi = nSize;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (CBigramBuffer::CompareIDs(entryAt(m_aIndex, mid)->GetID(), dwID) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < nSize && entryAt(m_aIndex, lo)->GetID() == dwID) {
        Dbg1("CBigramFile::InsertIndexEntry>ID (%d) already exists.", (int)dwID);
        delete entry;
        return 0;
    }
    m_aIndex.InsertAt(lo, entry);
    // The size tells whether the insertion took place. If it did not, the entry is still ours to
    // delete.
    if (m_aIndex.GetSize() != nSize + 1) {
        delete entry;
        return 0;
    }
    return 1;
}

CBigramIndexEntry *CBigramFile::GetIndexEntry(int n) const {
    // The entry returned stays owned by the index; ClearAll and dropSave delete entries, so
    // callers should not hold on to it across those.
    if (n < 0 || n >= m_aIndex.GetSize()) {
        Dbg1("CBigramFile::GetIndexEntry> nSub=%d out of range\n", n);
        return nullptr;
    }
    return entryAt(m_aIndex, n);
}

int CBigramFile::ClearAll() {
    // The array holds plain pointers, so the entries are deleted before the array is emptied.
    for (int i = 0; i < m_aIndex.GetSize(); ++i) delete m_aIndex[i];
    m_aIndex.RemoveAll();
    return 1;
}

int CBigramFile::indexPath(CFlexStr<unsigned short> *out) const {
    const int nUnits = m_strPath.GetLength();
    if (nUnits < 1) return 0;
    *out = m_strPath;
    // The index file lies beside the main file and differs in the last character alone, as "x.bgm"
    // and "x.bgi". The path must have at least one character to replace.
    out->SetAt(nUnits - 1, (unsigned short)'i');
    return 1;
}

int CBigramFile::AttemptToReadIndexFile() {
    CFlexStr<unsigned short> strIndexPath;
    // The data stream must be open, because its size is what the entries are checked against, and
    // the index must be empty, because entries are added to it one by one.
    if (m_pStream == nullptr || GetIndexSize() != 0 || !indexPath(&strIndexPath)) return 0;
    CFSFile file(BIGRAM_FILE_SIGN);
    CFSStream *stream = nullptr;
    if (file.OpenW(strIndexPath, kCFSFileModeRead) != kCFSOk) return 0;
    int ok = file.OpenStreamA(&stream, BIGRAM_INDEX_STREAM);
    if (ok) {
        CFSStreamBuffer buffer;
        const unsigned long long nDataBytes = streamBytes();
        int count = 0;
        ok = buffer.AttachStream(stream) && buffer.SetStoring(0);
        if (ok && !buffer.ReadInt(&count)) {
            Dbg1("CBigramManager::Init> Couldn't read index size\n");
            ok = 0;
        }
        // Compared with the bytes left before the loop starts, so a damaged count can't cause a
        // long run of allocations. The product is 64-bit to keep it from wrapping.
        if (ok && (count < 0 ||
                   (unsigned long long)count * kBigramIndexEntryBytes > buffer.GetUnreadSize())) {
            Dbg1(
                "[Failed] CBigramFile::AttemptToReadIndexFile> index size %d does not fit the "
                "stream\n",
                count);
            ok = 0;
        }
        for (int i = 0; ok && i < count; ++i) {
            unsigned int dwID = 0, dwOffset = 0, dwCount = 0;
            ok = buffer.ReadDWord(&dwID) && buffer.ReadDWord(&dwOffset) &&
                 buffer.ReadDWord(&dwCount);
            // Each entry's block must lie inside the data stream.
            if (ok && (dwOffset < kBigramHeaderBytes ||
                       (unsigned long long)dwOffset + kBigramBlockHeaderBytes + 4ull * dwCount >
                           nDataBytes)) {
                Dbg1(
                    "[Failed] CBigramFile::AttemptToReadIndexFile> entry for id=%d lies outside "
                    "the data stream\n",
                    (int)dwID);
                ok = 0;
            }
            if (!ok) break;
            CBigramIndexEntry *entry =
                new (std::nothrow) CBigramIndexEntry(dwID, dwOffset, dwCount);
            // Duplicate ids are refused here as well, which makes the whole index file unusable
            // and leads to the block-by-block pass.
            if (entry == nullptr || !InsertIndexEntry(entry)) {
                Dbg1("InsertIndexEntry failed\n");
                ok = 0;
            }
        }
        buffer.DetachStream();
        file.CloseStream(stream);
    }
    file.Close();
    // A partly read index must go: loadSequential would find its ids already present and take the
    // blocks for duplicates.
    if (!ok) ClearAll();
    return ok;
}

int CBigramFile::WriteIndexToFile() {
    CFlexStr<unsigned short> strIndexPath;
    if (!indexPath(&strIndexPath)) return 0;
    CFSFile file(BIGRAM_FILE_SIGN);
    CFSStream *stream = nullptr;
    int ok = file.OpenW(strIndexPath, kCFSFileModeCreate) == kCFSOk;
    ok = ok && file.SetVersion(kBigramFileVersion);
    ok = ok &&
         file.AppendNewStreamA(&stream, BIGRAM_INDEX_STREAM, kBigramIndexStreamBytes) == kCFSOk;
    if (ok) {
        CFSStreamBuffer buffer;
        ok = buffer.AttachStream(stream) && buffer.SetStoring(1);
        ok = ok && buffer.WriteInt(GetIndexSize()) == kCFSOk;
        // Entries go out in index order, so AttemptToReadIndexFile gets ascending ids and appends
        // them without searching. The fields and their order, id, offset and count, must match
        // what it reads.
        for (int i = 0; ok && i < GetIndexSize(); ++i) {
            const CBigramIndexEntry *entry = entryAt(m_aIndex, i);
            ok = buffer.WriteDWord(entry->GetID()) == kCFSOk &&
                 buffer.WriteDWord(entry->GetStreamOffset()) == kCFSOk &&
                 buffer.WriteDWord(entry->GetNumUsedNodes()) == kCFSOk;
        }
        // The calls stand to the left of ok so that the buffer is detached and the stream closed
        // even after a failed write, and in that order, as the buffer works on the stream.
        ok = buffer.DetachStream() && ok;
        ok = file.CloseStream(stream) && ok;
    }
    ok = ok && file.Close();
    if (!ok) {
        // Reached for a failure at whatever step, including a failed Close. FinishMainFile then
        // deletes the index file at this path, which could belong to the previous main file.
        file.CloseOnFailure();
        Dbg1("[Failed] CBigramFile::WriteIndexToFile> can not write '%lS'\n",
             strIndexPath.GetBufferPtr());
    }
    return ok;
}

void CBigramFile::DumpIndex() const {
    Dbg5("DumpIndex: %d items\n", GetIndexSize());
    for (int i = 0; i < GetIndexSize(); ++i) {
        const CBigramIndexEntry *entry = entryAt(m_aIndex, i);
        Dbg5("%d id=%d dwStreamOffset=%d\n", i, (int)entry->GetID(), (int)entry->GetStreamOffset());
    }
}
