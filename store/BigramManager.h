// Bigram manager: the word-pair store of one set of bigram files. It opens
// the data file (BigramFile.h), keeps its blocks in a cache
// (BigramBuffer.h), finds or loads the block of a preceding word, learns
// word pairs, moves changed blocks that fall out of the cache into a
// temporary file and saves changes into the adapted file.
//
// While a vocabulary is loaded there are two managers, both given the path
// of their dictionary without its extension:
//   read-only   on the main dictionary's ".bgm" file (and its index file)
//   read-write  the adaptation manager, on the vocabulary's ".bga" file and,
//               once adaptation is enabled, its ".bgt" temporary file
// A changed (dirty) cache block differs from what the adapted file holds;
// the temporary file holds changed blocks evicted from the cache since the
// last save. A save merges both into the adapted file.
//
// CBigramIterator walks the followers of one word over the two managers at
// once, in ascending word-id order (CBigramBuffer::CompareIDs), each
// follower once with its frequency in either list.
//
// Results: 1 success and 0 failure unless said otherwise. Failures are
// traced on channel 1, progress and dumps on channel 5.
//
// Concurrency: main thread only. An iterator walk relies on no other lookup
// touching either manager between its Init and DeInit.
#pragma once

#include "MapCommon/FlexStr.h"

class CBigramBuffer;
class CBigramFile;

enum : unsigned int {
    kBigramNewMaxNodes = 100,  // node capacity of a block in a new adapted file
};

class CBigramManager {
public:
    CBigramManager();
    // DeInit.
    virtual ~CBigramManager();
    CBigramManager(const CBigramManager &) = delete;
    CBigramManager &operator=(const CBigramManager &) = delete;

    // Opens the files of path (the dictionary path without extension):
    // path + ".bgm" read-only when readOnly, else path + ".bga" read-write.
    // Refused when already initialized. A damaged ".bga" is moved to
    // ".bga.damaged" (".bga.damaged-2", ... when taken), reported with a
    // "[Failed] " trace line, and learning starts from an empty cache; one
    // that cannot be moved aside, or cannot be opened now, stays and fails
    // the open.
    int Init(const unsigned short *path, int readOnly);
    // The two halves of Init.
    int InitReadOnly();
    int InitReadWrite();
    // Releases files and caches; nothing is saved. Returns 1.
    int DeInit();
    int IsInitialized() const { return m_bInitialized; }
    int IsReadOnly() const { return m_bReadOnly; }
    int IsAdaptationEnabled() const { return m_bAdaptationEnabled; }
    int IsTempFileOpen() const { return m_bTempFileOpen; }
    unsigned int GetMaxNodes() const { return m_dwMaxNodes; }
    // The base path given to Init.
    const unsigned short *GetPath() const { return m_strBasePath.GetBufferPtr(); }

    // Makes the block of word dwID present in the cache; *pnHandle receives
    // its handle (-1 on failure).
    int GetNextWordInfo(unsigned int dwID, int *pnHandle);
    // Learns the pair (prevId, nextId). 0, changing nothing, unless the
    // manager is initialized, writable, adaptation is enabled and the
    // temporary file is open.
    int Adapt(unsigned int prevId, unsigned int nextId);
    // Turns learning on or off. Off: 1, the temporary file stays open (its
    // blocks and the changed cache blocks still reach the next save). On:
    // opens path + ".bgt" the first time (1, or 0 when it cannot be opened,
    // the cache is not set up or the manager is read-only); the flag is set
    // either way.
    int EnableAdaptation(int flag);
    // Merges the temporary file and the changed cache blocks into the
    // adapted file (created on the first save). 0 on success (also for a
    // read-only manager or one whose adaptation was never enabled: nothing
    // to save), else an error code of the file layer (7 for errors found
    // here). When the temporary file cannot be read back, the changed cache
    // blocks are still saved, the temporary file keeps its blocks for the
    // next save and the result is 7; a failed write ends the save with its
    // code, keeping what was not yet saved. The adapted file is replaced
    // whole once the save is complete (CBigramFile::FinishSave): a crash
    // leaves the previous pairs or the new ones. When it cannot be
    // replaced, the blocks of the save stay changed and the temporary file
    // keeps its blocks, for the next save.
    int Save();

    // Writes one cache block to the adapted file / to file. WriteBufferToBGA
    // returns 0 or an error code; WriteBufferNodeToFile 1 or 0.
    int WriteBufferToBGA(int nHandle);
    int WriteBufferNodeToFile(CBigramFile *file, int nHandle);
    // Reads block dwID from file into slot nHandle of cache and records its
    // id and count.
    int ReadBlockHelper(CBigramFile *file, unsigned int dwID, CBigramBuffer *cache, int nHandle);

    // Forwarded to the cache; 0 without one.
    unsigned int GetIDAtLocation(unsigned int location) const;
    unsigned int GetFreqAtLocation(unsigned int location) const;
    int GetBlockInfo(int nHandle, unsigned int *pdwID, unsigned int *pLocation,
                     unsigned int *pdwNumUsedNodes) const;

    // Diagnostics: 1 when both blocks hold the same id, count, nodes and
    // recency bytes; copies one slot into another.
    int CompareBlocks(CBigramBuffer *cacheA, int handleA, CBigramBuffer *cacheB, int handleB);
    int CopyTemporaryBlock(CBigramBuffer *sourceCache, int sourceHandle, CBigramBuffer *targetCache,
                           int targetHandle);

    // The cache, for tests and diagnostics (null before Init).
    CBigramBuffer *GetCache() const { return m_pCache; }
    // The data file and the temporary file (null when not open).
    CBigramFile *GetDataFile() const { return m_pDataFile; }
    CBigramFile *GetTempFile() const { return m_pTempFile; }

private:
    // Writes one cache block to file: 0 or an error code.
    int writeBlockTo(CBigramFile *file, int nHandle);
    // The steps of Save: copies the temporary file's blocks to the adapted
    // file (1 when every one was copied; *pWriteRc receives a failed
    // write's code), then the changed cache blocks (0 or a write's code).
    int copyTempBlocks(int *pWriteRc);
    int writeChangedBlocks();

    int m_bInitialized;                      // result of Init
    int m_bReadOnly;                         // manager of a main file
    int m_bTempFileOpen;                     // EnableAdaptation opened the ".bgt" file
    int m_bAdaptationEnabled;                // last value given to EnableAdaptation
    unsigned int m_dwMaxNodes;               // node capacity of a cache block
    CFlexStr<unsigned short> m_strBasePath;  // dictionary path without extension
    CBigramFile *m_pDataFile;                // ".bgm" or ".bga"
    CBigramFile *m_pTempFile;                // ".bgt", or null
    CBigramBuffer *m_pCache;                 // the block cache
    CBigramBuffer *m_pTestCacheA;            // scratch caches of the diagnostics
    CBigramBuffer *m_pTestCacheB;
};

class CBigramIterator {
public:
    CBigramIterator();
    ~CBigramIterator();

    // Starts a walk over the followers of dwID in both managers (either may
    // be null: an empty list). Refused while a walk is going on.
    int Init(CBigramManager *mainManager, CBigramManager *userManager, unsigned int dwID);
    // Always 1; *pEnd is 1 when both lists are exhausted, else 0 with the
    // next follower and its frequency in each list (0 when absent).
    int Next(int *pEnd, unsigned int *pID, unsigned int *pMainFreq, unsigned int *pUserFreq);
    // Ends the walk. Returns 1.
    int DeInit();
    int IsInitialized() const { return m_bInitialized; }

private:
    struct List {
        int nHandle;              // block handle, -1 for an empty list
        unsigned int dwLocation;  // location of the block's first node
        unsigned int dwNumNodes;  // node count
        unsigned int dwPosition;  // walk position
    };

    int m_bInitialized;
    List m_main;
    List m_user;
    CBigramManager *m_pMain;
    CBigramManager *m_pUser;
    unsigned int m_dwID;  // the word being walked
};
