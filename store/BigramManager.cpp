// Bigram manager and iterator: finding or loading the block of a preceding
// word, learning pairs, moving changed blocks to the temporary file when
// they fall out of the cache, saving into the adapted file, and walking the
// followers of a word over two managers. See BigramManager.h.
//
// Where a changed block lives. A changed (dirty) cache block differs from
// the adapted file. When its slot is needed for another word it goes to the
// temporary file, and a later lookup of its word takes it from there (the
// temporary file is searched before the adapted file) still marked
// changed. A save copies the temporary file's blocks and then the changed
// cache blocks into the adapted file; only when every block of the
// temporary file has been copied is its index emptied. If a save stops
// early, the temporary file keeps its blocks, and every cached block whose
// word it holds stays marked changed: such a block, evicted again,
// overwrites the older copy there, and the next save writes it to the
// adapted file whichever way it travels.
//
// A save reaches the disk all at once (CBigramFile::BeginSave and
// FinishSave): until the new adapted file replaces the previous one,
// nothing of the save is on disk. When that fails, every block the save
// marked unchanged is marked changed again and the temporary file keeps its
// blocks, so that the next save writes them all once more.
#include "store/BigramManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSFunctions.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "store/BigramBuffer.h"
#include "store/BigramFile.h"

// Result of a save or block write that failed for a reason found here.
enum { kBigramSaveError = kCFSErrWrite };
// Damaged adapted files kept aside beside one vocabulary, at most.
enum { kBigramMaxDamagedCopies = 100 };

// The base path with an extension.
static CFlexStr<unsigned short> pathWith(const CFlexStr<unsigned short> &base, const char *ext) {
    CFlexStr<unsigned short> path = base;
    path += UCS2_L(ext);
    return path;
}

// A temporary slot of cache whose node area can take file's dwMaxNodes node
// slots and recency bytes (the file layer reads and writes them all).
static int slotFitsFile(const CBigramFile *file, const CBigramBuffer *cache, int nHandle) {
    return !cache->IsPermanent(nHandle) && file->GetMaxNodes() >= 1 &&
           file->GetMaxNodes() <= cache->GetNodesPerTemporaryBlock();
}

// Moves a damaged file at path to the first free name of path + ".damaged",
// path + ".damaged-2", ".damaged-3", ...; *aside receives it. 1, or 0 when no
// name is free or the move fails.
static int moveAside(const CFlexStr<unsigned short> &path, CFlexStr<unsigned short> *aside) {
    for (int n = 1; n <= kBigramMaxDamagedCopies; ++n) {
        char suffix[32];
        if (n == 1)
            snprintf(suffix, sizeof suffix, ".damaged");
        else
            snprintf(suffix, sizeof suffix, ".damaged-%d", n);
        unsigned short wide[sizeof suffix];
        size_t i = 0;
        for (; suffix[i] != 0; ++i) wide[i] = (unsigned char)suffix[i];
        wide[i] = 0;
        *aside = path;
        *aside += wide;
        if (CFS_FileExistsW(*aside, nullptr)) continue;
        return CFS_RenameFileW(path, *aside);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Manager: opening and closing

CBigramManager::CBigramManager()
    : m_bInitialized(0),
      m_bReadOnly(0),
      m_bTempFileOpen(0),
      m_bAdaptationEnabled(0),
      m_dwMaxNodes(0),
      m_pDataFile(nullptr),
      m_pTempFile(nullptr),
      m_pCache(nullptr),
      m_pTestCacheA(nullptr),
      m_pTestCacheB(nullptr) {}

CBigramManager::~CBigramManager() { DeInit(); }

int CBigramManager::Init(const unsigned short *path, int readOnly) {
    if (m_bInitialized) {
        Dbg1("CBigramManager::Init> Object already initialized\n");
        return 0;
    }
    if (path == nullptr) return 0;
    m_strBasePath = path;
    m_bReadOnly = readOnly ? 1 : 0;
    const int ok = m_bReadOnly ? InitReadOnly() : InitReadWrite();
    if (!ok) DeInit();
    m_bInitialized = ok;
    return ok;
}

int CBigramManager::InitReadOnly() {
    if (m_bInitialized || m_pDataFile != nullptr || m_pCache != nullptr) {
        Dbg1("[FAILED] CBigramManager::InitReadOnly> already initialized\n");
        return 0;
    }
    m_bReadOnly = 1;
    m_pDataFile = new (std::nothrow) CBigramFile();
    m_pCache = new (std::nothrow) CBigramBuffer();
    if (m_pDataFile == nullptr || m_pCache == nullptr) {
        Dbg1("[FAILED] CBigramManager::InitReadOnly> couldn't allocate helper objects\n");
        DeInit();
        return 0;
    }
    if (!m_pDataFile->InitReadOnly(pathWith(m_strBasePath, ".bgm"), m_pCache)) {
        DeInit();
        return 0;
    }
    m_dwMaxNodes = m_pDataFile->GetMaxNodes();
    m_bInitialized = 1;
    return 1;
}

int CBigramManager::InitReadWrite() {
    if (m_bInitialized || m_pDataFile != nullptr || m_pCache != nullptr) {
        Dbg1("[FAILED] CBigramManager::InitReadWrite> already initialized\n");
        return 0;
    }
    m_bReadOnly = 0;
    m_pDataFile = new (std::nothrow) CBigramFile();
    m_pCache = new (std::nothrow) CBigramBuffer();
    if (m_pDataFile == nullptr || m_pCache == nullptr) {
        Dbg1("[FAILED] CBigramManager::InitReadWrite> couldn't allocate helper objects\n");
        DeInit();
        return 0;
    }
    const CFlexStr<unsigned short> path = pathWith(m_strBasePath, ".bga");
    if (m_pDataFile->InitExistingReadWrite(path, m_pCache)) {
        m_dwMaxNodes = m_pDataFile->GetMaxNodes();
        m_bInitialized = 1;
        return 1;
    }
    // Only a file whose content is invalid is replaced; one that is out of
    // reach for now (busy, access denied, no memory) keeps the user's pairs
    // and fails the manager. A missing file simply means nothing was learned.
    int isFolder = 0;
    const int exists = CFS_FileExistsW(path, &isFolder);
    if (m_pDataFile->GetOpenFailure() == kBigramOpenInvalid && exists) {
        // The damaged file is kept aside, for whoever wants to look at it or
        // mend it; the first save then makes a new one.
        CFlexStr<unsigned short> aside;
        if (!moveAside(path, &aside)) {
            Dbg1(
                "[Failed] CBigramManager::InitReadWrite> adapted file '%lS' is damaged and can "
                "not be moved aside; it is kept\n",
                path.GetBufferPtr());
            DeInit();
            return 0;
        }
        Dbg1(
            "[Failed] CBigramManager::InitReadWrite> adapted file '%lS' is damaged; kept as "
            "'%lS'; learning starts from an empty cache\n",
            path.GetBufferPtr(), aside.GetBufferPtr());
    } else if (m_pDataFile->GetOpenFailure() != kBigramOpenInvalid && exists) {
        Dbg1(
            "[Failed] CBigramManager::InitReadWrite> adapted file '%lS' can not be opened now; "
            "it is kept\n",
            path.GetBufferPtr());
        DeInit();
        return 0;
    }
    m_dwMaxNodes = kBigramNewMaxNodes;
    if (!m_pCache->Init(0, 0, kBigramAdaptedTempBlocks, m_dwMaxNodes) ||
        !m_pCache->InitializeTemporaryCache()) {
        DeInit();
        return 0;
    }
    m_bInitialized = 1;
    return 1;
}

int CBigramManager::DeInit() {
    if (m_pTempFile != nullptr) {
        m_pTempFile->DeInit();
        delete m_pTempFile;
        m_pTempFile = nullptr;
    }
    if (m_pDataFile != nullptr) {
        m_pDataFile->DeInit();
        delete m_pDataFile;
        m_pDataFile = nullptr;
    }
    delete m_pCache;
    m_pCache = nullptr;
    delete m_pTestCacheA;
    m_pTestCacheA = nullptr;
    delete m_pTestCacheB;
    m_pTestCacheB = nullptr;
    m_bInitialized = 0;
    m_bTempFileOpen = 0;
    m_bAdaptationEnabled = 0;
    m_dwMaxNodes = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Manager: blocks

int CBigramManager::ReadBlockHelper(CBigramFile *file, unsigned int dwID, CBigramBuffer *cache,
                                    int nHandle) {
    unsigned int dwOldID = 0, location = 0, dwNumUsedNodes = 0;
    unsigned int *nodes = nullptr;
    unsigned char *recency = nullptr;
    if (file == nullptr || cache == nullptr) return 0;
    if (!cache->GetBlockInfo(nHandle, &dwOldID, &location, &dwNumUsedNodes)) {
        Dbg1("GetBlockInfo failed\n");
        return 0;
    }
    if (!cache->GetBlockPointer(nHandle, &nodes)) {
        Dbg1("GetBlockPointer failed\n");
        return 0;
    }
    if (!cache->GetRecencyPointer(nHandle, &recency)) {
        Dbg1("GetRecencyPointer failed\n");
        return 0;
    }
    int rc = 2;
    if (m_bReadOnly) {
        // Main-file blocks fill only their own nodes, at most one slot.
        if (!cache->IsPermanent(nHandle))
            rc = file->ReadBGMBlock(dwID, nodes, cache->GetNodesPerTemporaryBlock(),
                                    &dwNumUsedNodes);
    } else if (slotFitsFile(file, cache, nHandle)) {
        rc = file->ReadBGABlock(dwID, nodes, &dwNumUsedNodes, recency);
    }
    if (rc != 0) {
        Dbg1("Couldn't read block\n");
        return 0;
    }
    if (!cache->SetBlockInfo(nHandle, dwID, dwNumUsedNodes)) {
        Dbg1("SetBlockInfo failed\n");
        return 0;
    }
    return 1;
}

int CBigramManager::WriteBufferNodeToFile(CBigramFile *file, int nHandle) {
    if (file == nullptr || writeBlockTo(file, nHandle) != 0) return 0;
    file->DumpIndex();
    return 1;
}

int CBigramManager::WriteBufferToBGA(int nHandle) { return writeBlockTo(m_pDataFile, nHandle); }

int CBigramManager::writeBlockTo(CBigramFile *file, int nHandle) {
    unsigned int dwID = 0, location = 0, dwNumUsedNodes = 0;
    unsigned int *nodes = nullptr;
    unsigned char *recency = nullptr;
    if (file == nullptr || m_pCache == nullptr ||
        !m_pCache->GetBlockInfo(nHandle, &dwID, &location, &dwNumUsedNodes) ||
        !m_pCache->GetBlockPointer(nHandle, &nodes) ||
        !m_pCache->GetRecencyPointer(nHandle, &recency))
        return kBigramSaveError;
    // The file writes all its dwMaxNodes node slots from the block's slot.
    if (file->IsInitialized() && !slotFitsFile(file, m_pCache, nHandle)) return kBigramSaveError;
    return file->WriteBGABlock(dwID, nodes, recency, dwNumUsedNodes);
}

int CBigramManager::GetNextWordInfo(unsigned int dwID, int *pnHandle) {
    if (pnHandle == nullptr || m_pCache == nullptr || m_pDataFile == nullptr ||
        !m_pCache->IsInitialized())
        return 0;
    *pnHandle = -1;
    Dbg5("Starting GetNextWordInfo\n");
    int nHandle = -1;
    if (m_pCache->FindBlock(dwID, &nHandle)) {
        Dbg5("Block with id %d found in memory: %d\n", (int)dwID, nHandle);
        m_pCache->MarkMostRecentlyUsedBlock(nHandle);
        *pnHandle = nHandle;
        return 1;
    }

    // Where the block comes from; none for a word the adapted side has not
    // seen yet.
    CBigramFile *source = nullptr;
    const int bTempOpen = !m_bReadOnly && m_bTempFileOpen && m_pTempFile != nullptr;
    if (bTempOpen && m_pTempFile->FindIndexEntry(dwID) >= 0) {
        Dbg1("Item found in temp file\n");
        source = m_pTempFile;
    } else if (m_pDataFile->IsInitialized() && m_pDataFile->FindIndexEntry(dwID) >= 0) {
        Dbg1("Found in main file\n");
        source = m_pDataFile;
    } else if (m_bReadOnly) {
        return 0;
    }

    if (m_pCache->GetNextAvailableSpace(&nHandle)) {
        Dbg5("GetNextAvailable space succeeded: %d\n", nHandle);
    } else if (m_pCache->FindLeastRecentlyUsed(&nHandle)) {
        Dbg5("FindLeastRecentlyUsed succeeded: %d\n", nHandle);
    } else {
        return 0;
    }
    Dbg5("GetNextAvailableSpace succeeded\n");

    // A changed block leaves the cache only through the temporary file,
    // whether or not learning is still on: pairs learned before it was
    // turned off must reach the next save. Changed blocks come only from
    // learning and from the temporary file, both of which need it open.
    if (m_pCache->IsOccupied(nHandle) && m_pCache->IsDirty(nHandle)) {
        if (!bTempOpen) {
            Dbg1(
                "[WARNING] CBigramManager::GetNextWordInfo> changed block dropped: no temp "
                "file\n");
        } else if (!WriteBufferNodeToFile(m_pTempFile, nHandle)) {
            Dbg1(
                "[WARNING] CBigramManager::GetNextWordInfo> Could not write buffer block to "
                "temp file\n");
        }
        m_pCache->SetDirty(nHandle, 0);
    }

    if (source == nullptr) {
        Dbg5("Making a new block\n");
        m_pCache->SetDirty(nHandle, 0);
        if (!m_pCache->SetBlockInfo(nHandle, dwID, 0)) return 0;
    } else if (!ReadBlockHelper(source, dwID, m_pCache, nHandle)) {
        Dbg1("Read failed\n");
        // The slot may hold part of the new block under the old record: it
        // must never be found again under either id.
        m_pCache->SetOccupied(nHandle, 0);
        m_pCache->SetDirty(nHandle, 0);
        return 0;
    } else {
        m_pCache->SetDirty(nHandle, source == m_pTempFile);
    }
    m_pCache->MarkMostRecentlyUsedBlock(nHandle);
    if (!m_bReadOnly) m_pCache->DumpBuffer();
    *pnHandle = nHandle;
    return 1;
}

int CBigramManager::Adapt(unsigned int prevId, unsigned int nextId) {
    if (!m_bInitialized || m_bReadOnly || !m_bTempFileOpen || !m_bAdaptationEnabled) return 0;
    int nHandle = -1;
    if (!GetNextWordInfo(prevId, &nHandle)) return 0;
    return m_pCache->AdaptBigram(prevId, nextId);
}

int CBigramManager::EnableAdaptation(int flag) {
    if (!flag) {
        m_bAdaptationEnabled = 0;
        return 1;
    }
    m_bAdaptationEnabled = 1;
    if (m_bTempFileOpen) return 1;
    if (m_pCache == nullptr || !m_pCache->IsInitialized()) {
        Dbg1("CBigramManager::EnableAdaptation> Buffer not initialized\n");
        return 0;
    }
    // A main file is never learned into: no temporary file beside it.
    if (m_bReadOnly) return 0;
    m_pTempFile = new (std::nothrow) CBigramFile();
    if (m_pTempFile == nullptr) return 0;
    if (!m_pTempFile->InitTemp(pathWith(m_strBasePath, ".bgt"),
                               m_pCache->GetNodesPerTemporaryBlock())) {
        delete m_pTempFile;
        m_pTempFile = nullptr;
        return 0;
    }
    m_bTempFileOpen = 1;
    return 1;
}

// ---------------------------------------------------------------------------
// Manager: saving

int CBigramManager::copyTempBlocks(int *pWriteRc) {
    *pWriteRc = 0;
    const int nBlocks = m_pTempFile->GetIndexSize();
    if (nBlocks == 0) return 1;  // nothing to read back
    unsigned int nSlots = m_pTempFile->GetMaxNodes();
    if (m_pDataFile->GetMaxNodes() > nSlots) nSlots = m_pDataFile->GetMaxNodes();
    unsigned int *nodes = static_cast<unsigned int *>(calloc(nSlots + 1, sizeof(unsigned int)));
    unsigned char *recency = static_cast<unsigned char *>(calloc(nSlots + 1, 1));
    int ok = nodes != nullptr && recency != nullptr;
    if (!ok) {
        Dbg1("[Failed] CBigramManager::Save> no room to read back the temp file\n");
    } else if (!m_pTempFile->AttachStreamBuffer()) {
        Dbg1("CBigramManager::Save(void)> Couldn't attached stream buffer\n");
        ok = 0;
    } else {
        unsigned int header[5];
        ok = m_pTempFile->ReadHeaderFromBuffer(header);
        if (ok) Dbg1("Finished reading header\n");
        for (int i = 0; ok && i < nBlocks; ++i) {
            unsigned int dwID = 0, dwNumUsedNodes = 0;
            // Its first nBlocks blocks are the indexed ones, one per word.
            ok = m_pTempFile->ReadNextBGABlockFromBuffer(&dwID, nodes, &dwNumUsedNodes, recency) &&
                 m_pTempFile->FindIndexEntry(dwID) >= 0;
            if (!ok) break;
            int nHandle = -1;
            int rc = 0;
            if (m_pCache->FindBlock(dwID, &nHandle)) {
                if (m_pCache->IsDirty(nHandle)) {
                    rc = WriteBufferToBGA(nHandle);
                    if (rc == 0) m_pCache->SetDirty(nHandle, 0);
                }
            } else {
                rc = m_pDataFile->WriteBGABlock(dwID, nodes, recency, dwNumUsedNodes);
            }
            if (rc != 0) {
                *pWriteRc = rc;
                break;
            }
        }
        if (!ok)
            Dbg1("[Failed] CBigramManager::Save> can not read back the temp file '%lS'\n",
                 m_pTempFile->GetPath());
        m_pTempFile->CloseStreamBuffer();
    }
    free(nodes);
    free(recency);
    return ok && *pWriteRc == 0;
}

int CBigramManager::writeChangedBlocks() {
    for (int nHandle = 0; nHandle < m_pCache->GetBlockCount(); ++nHandle) {
        if (!m_pCache->IsOccupied(nHandle) || !m_pCache->IsDirty(nHandle)) continue;
        const int rc = WriteBufferToBGA(nHandle);
        if (rc != 0) return rc;
        m_pCache->SetDirty(nHandle, 0);
    }
    return 0;
}

int CBigramManager::Save() {
    if (m_bReadOnly || !m_bTempFileOpen || m_pDataFile == nullptr || m_pTempFile == nullptr ||
        m_pCache == nullptr)
        return 0;
    int rc = 0;
    if (!m_pDataFile->IsInitialized() &&
        !m_pDataFile->InitNewReadWrite(pathWith(m_strBasePath, ".bga"), m_dwMaxNodes)) {
        Dbg1("[Failed] CBigramManager::Save> couldn't create the adapted file\n");
        rc = kBigramSaveError;
    }
    if (rc == 0 && !m_pDataFile->BeginSave()) {
        Dbg1("[Failed] CBigramManager::Save> couldn't start saving the adapted file\n");
        rc = kBigramSaveError;
    }
    // The blocks changed now: changed again if the save does not reach the disk.
    std::vector<int> changed;
    for (int nHandle = 0; rc == 0 && nHandle < m_pCache->GetBlockCount(); ++nHandle) {
        if (!m_pCache->IsOccupied(nHandle) || !m_pCache->IsDirty(nHandle)) continue;
        try {
            changed.push_back(nHandle);
        } catch (...) {
            rc = kCFSErrNoMemory;
        }
    }
    int bTempCopied = 0;
    if (rc == 0) {
        int nWriteRc = 0;
        bTempCopied = copyTempBlocks(&nWriteRc);
        // A temp file that could not be read back is reported, but the
        // changed cache blocks are still saved; a failed write ends the save.
        if (nWriteRc != 0)
            rc = nWriteRc;
        else if (!bTempCopied)
            rc = kBigramSaveError;
        if (nWriteRc == 0) {
            const int nChangedRc = writeChangedBlocks();
            if (rc == 0) rc = nChangedRc;
        }
    }
    // What was written reaches the disk as one new adapted file, or not at all.
    if (m_pDataFile->IsSaving()) {
        const int nFinishRc = m_pDataFile->FinishSave();
        if (nFinishRc != 0) {
            if (rc == 0) rc = nFinishRc;
            bTempCopied = 0;
            for (int nHandle : changed) m_pCache->SetDirty(nHandle, 1);
        }
    }
    if (bTempCopied) {
        m_pTempFile->ClearAll();
    } else {
        // The temp file keeps its blocks: a cached block of one of its words
        // is newer than the copy there and stays changed (see the top).
        for (int nHandle = 0; nHandle < m_pCache->GetBlockCount(); ++nHandle) {
            unsigned int dwID = 0, location = 0, dwNumUsedNodes = 0;
            if (m_pCache->IsOccupied(nHandle) &&
                m_pCache->GetBlockInfo(nHandle, &dwID, &location, &dwNumUsedNodes) &&
                m_pTempFile->FindIndexEntry(dwID) >= 0)
                m_pCache->SetDirty(nHandle, 1);
        }
    }
    return rc;
}

// ---------------------------------------------------------------------------
// Manager: forwarding and diagnostics

unsigned int CBigramManager::GetIDAtLocation(unsigned int location) const {
    return m_pCache != nullptr ? m_pCache->GetIDAtLocation(location) : 0;
}

unsigned int CBigramManager::GetFreqAtLocation(unsigned int location) const {
    return m_pCache != nullptr ? m_pCache->GetFreqAtLocation(location) : 0;
}

int CBigramManager::GetBlockInfo(int nHandle, unsigned int *pdwID, unsigned int *pLocation,
                                 unsigned int *pdwNumUsedNodes) const {
    return m_pCache != nullptr ? m_pCache->GetBlockInfo(nHandle, pdwID, pLocation, pdwNumUsedNodes)
                               : 0;
}

int CBigramManager::CompareBlocks(CBigramBuffer *cacheA, int handleA, CBigramBuffer *cacheB,
                                  int handleB) {
    unsigned int dwID1 = 0, dwID2 = 0, location = 0, dwNum1 = 0, dwNum2 = 0;
    unsigned int *pdwBlock1 = nullptr, *pdwBlock2 = nullptr;
    unsigned char *pucRecency1 = nullptr, *pucRecency2 = nullptr;
    if (cacheA == nullptr || cacheB == nullptr ||
        !cacheA->GetBlockInfo(handleA, &dwID1, &location, &dwNum1) ||
        !cacheB->GetBlockInfo(handleB, &dwID2, &location, &dwNum2) ||
        !cacheA->GetBlockPointer(handleA, &pdwBlock1) ||
        !cacheB->GetBlockPointer(handleB, &pdwBlock2) ||
        !cacheA->GetRecencyPointer(handleA, &pucRecency1) ||
        !cacheB->GetRecencyPointer(handleB, &pucRecency2))
        return 0;
    int same = 1;
    if (dwID1 != dwID2) {
        Dbg5("CBigramManager::CompareBlocks> discrepancy dwID1=%d dwID2=%d\n", (int)dwID1,
             (int)dwID2);
        same = 0;
    }
    if (dwNum1 != dwNum2) {
        Dbg5("CBigramManager::CompareBlocks> discrepancy dwNumUsedNodes1=%d dwNumUsedNodes2=%d\n",
             (int)dwNum1, (int)dwNum2);
        same = 0;
    }
    const unsigned int n = dwNum1 < dwNum2 ? dwNum1 : dwNum2;
    for (unsigned int i = 0; i < n; ++i) {
        if (pdwBlock1[i] != pdwBlock2[i]) {
            Dbg5("CBigramManager::CompareBlocks> discrepancy pdwBlock1[%d]=%d pdwBlock2[%d]=%d\n",
                 (int)i, (int)pdwBlock1[i], (int)i, (int)pdwBlock2[i]);
            same = 0;
            break;
        }
        if (pucRecency1[i] != pucRecency2[i]) {
            Dbg5(
                "CBigramManager::CompareBlocks> discrepancy pucRecency1[%d]=%d "
                "pucRecency2[%d]=%d\n",
                (int)i, (int)pucRecency1[i], (int)i, (int)pucRecency2[i]);
            same = 0;
            break;
        }
    }
    return same;
}

int CBigramManager::CopyTemporaryBlock(CBigramBuffer *sourceCache, int sourceHandle,
                                       CBigramBuffer *targetCache, int targetHandle) {
    unsigned int dwID = 0, location = 0, dwNumUsedNodes = 0;
    unsigned int *sourceNodes = nullptr, *targetNodes = nullptr;
    unsigned char *sourceRecency = nullptr, *targetRecency = nullptr;
    if (sourceCache == nullptr || targetCache == nullptr ||
        !sourceCache->GetBlockInfo(sourceHandle, &dwID, &location, &dwNumUsedNodes) ||
        !sourceCache->GetBlockPointer(sourceHandle, &sourceNodes) ||
        !sourceCache->GetRecencyPointer(sourceHandle, &sourceRecency) ||
        !targetCache->GetBlockPointer(targetHandle, &targetNodes) ||
        !targetCache->GetRecencyPointer(targetHandle, &targetRecency)) {
        Dbg1("CBigramManager::CopyTemporaryBlock> pointer problem\n");
        return 0;
    }
    // The target must be a temporary slot with room for the nodes; the
    // count check is SetBlockInfo's.
    if (targetCache->IsPermanent(targetHandle) ||
        !targetCache->SetBlockInfo(targetHandle, dwID, dwNumUsedNodes)) {
        Dbg1("CBigramManager::CopyTemporaryBlock> failure making test copy\n");
        return 0;
    }
    memmove(targetNodes, sourceNodes, (size_t)dwNumUsedNodes * sizeof(unsigned int));
    memmove(targetRecency, sourceRecency, dwNumUsedNodes);
    return 1;
}

// ---------------------------------------------------------------------------
// Iterator

CBigramIterator::CBigramIterator()
    : m_bInitialized(0),
      m_main{-1, 0, 0, 0},
      m_user{-1, 0, 0, 0},
      m_pMain(nullptr),
      m_pUser(nullptr),
      m_dwID(0) {}

CBigramIterator::~CBigramIterator() {}

// The block of dwID in manager, or an empty list.
static void startList(CBigramManager *manager, unsigned int dwID, int *pnHandle,
                      unsigned int *pLocation, unsigned int *pdwNumNodes) {
    *pnHandle = -1;
    *pLocation = 0;
    *pdwNumNodes = 0;
    int nHandle = -1;
    unsigned int dwBlockID = 0, location = 0, dwNumNodes = 0;
    if (manager == nullptr || !manager->GetNextWordInfo(dwID, &nHandle) ||
        !manager->GetBlockInfo(nHandle, &dwBlockID, &location, &dwNumNodes))
        return;
    *pnHandle = nHandle;
    *pLocation = location;
    *pdwNumNodes = dwNumNodes;
}

int CBigramIterator::Init(CBigramManager *mainManager, CBigramManager *userManager,
                          unsigned int dwID) {
    if (m_bInitialized) {
        Dbg1("CBigramIterator::Init> already initialized - previous user didn't call DeInit()?\n");
        return 0;
    }
    m_pMain = mainManager;
    m_pUser = userManager;
    m_dwID = dwID;
    startList(mainManager, dwID, &m_main.nHandle, &m_main.dwLocation, &m_main.dwNumNodes);
    startList(userManager, dwID, &m_user.nHandle, &m_user.dwLocation, &m_user.dwNumNodes);
    m_main.dwPosition = 0;
    m_user.dwPosition = 0;
    m_bInitialized = 1;
    return 1;
}

int CBigramIterator::Next(int *pEnd, unsigned int *pID, unsigned int *pMainFreq,
                          unsigned int *pUserFreq) {
    int bEnd = 1;
    unsigned int dwID = 0, dwMainFreq = 0, dwUserFreq = 0;
    const int bMainLeft =
        m_bInitialized && m_pMain != nullptr && m_main.dwPosition < m_main.dwNumNodes;
    const int bUserLeft =
        m_bInitialized && m_pUser != nullptr && m_user.dwPosition < m_user.dwNumNodes;
    const unsigned int mainAt = m_main.dwLocation + m_main.dwPosition;
    const unsigned int userAt = m_user.dwLocation + m_user.dwPosition;
    if (bMainLeft && bUserLeft) {
        const unsigned int dwMainID = m_pMain->GetIDAtLocation(mainAt);
        const unsigned int dwUserID = m_pUser->GetIDAtLocation(userAt);
        bEnd = 0;
        if (dwMainID == dwUserID) {
            dwID = dwMainID;
            dwMainFreq = m_pMain->GetFreqAtLocation(mainAt);
            dwUserFreq = m_pUser->GetFreqAtLocation(userAt);
            ++m_main.dwPosition;
            ++m_user.dwPosition;
        } else if (CBigramBuffer::CompareIDs(dwMainID, dwUserID) > 0) {
            dwID = dwUserID;
            dwUserFreq = m_pUser->GetFreqAtLocation(userAt);
            ++m_user.dwPosition;
        } else {
            dwID = dwMainID;
            dwMainFreq = m_pMain->GetFreqAtLocation(mainAt);
            ++m_main.dwPosition;
        }
    } else if (bMainLeft) {
        bEnd = 0;
        dwID = m_pMain->GetIDAtLocation(mainAt);
        dwMainFreq = m_pMain->GetFreqAtLocation(mainAt);
        ++m_main.dwPosition;
    } else if (bUserLeft) {
        bEnd = 0;
        dwID = m_pUser->GetIDAtLocation(userAt);
        dwUserFreq = m_pUser->GetFreqAtLocation(userAt);
        ++m_user.dwPosition;
    }
    if (pEnd != nullptr) *pEnd = bEnd;
    if (!bEnd) {
        if (pID != nullptr) *pID = dwID;
        if (pMainFreq != nullptr) *pMainFreq = dwMainFreq;
        if (pUserFreq != nullptr) *pUserFreq = dwUserFreq;
    }
    return 1;
}

int CBigramIterator::DeInit() {
    m_bInitialized = 0;
    return 1;
}
