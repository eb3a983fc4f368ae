// Bigram files: one open word-pair file. It reads the blocks of word pairs
// into the bigram cache (BigramBuffer.h), keeps an index of where each
// block lies, reads single blocks on demand and, for adapted and temporary
// files, writes changed blocks back in place. It also writes main files
// and their index files for the program that builds them. The bigram
// manager (BigramManager.h) owns the open files.
//
// Files of one vocabulary (base = the dictionary path without extension):
//   ".bgm"  main file beside the main dictionary; built outside the system,
//           opened read-only; may have an index file
//   ".bga"  adapted file: the blocks the user's writing has changed
//   ".bgb"  backup copy of the adapted file (made by the vocabulary manager)
//   ".bgt"  temporary file: changed blocks evicted from the cache since the
//           last save
// The index file of a main file has the main file's path with its last
// character replaced by 'i' (".bgi").
//
// Every bigram file and index file is a container file (CFSFile.h) with
// the signature "TAVIXNWP" and version 1. Integers are 32-bit
// little-endian.
//
// Stream "NWPDATA" of a bigram file:
//   offset  size  field
//   0       4     dwBlocks: number of blocks in the stream
//   4       4     dwNumPermanentBlocks: main files, the blocks with more
//                 than dwMaxNodes nodes; 0 in adapted and temporary files
//   8       4     dwTotalPermanentNodes: main files, their total node
//                 count; 0 in adapted and temporary files
//   12      4     kind: 0 main, 1 adapted or temporary (written, never read)
//   16      4     dwMaxNodes: node capacity of one cache block, 1 to
//                 kBigramMaxNodesLimit (100 in adapted files the system
//                 creates)
//   20      ...   dwBlocks blocks, back to back
//
// Block of a main file (12 + 4 × count bytes):
//   0       4     marker 0xAAAAAAAA
//   4       4     dwID: word id of the preceding word
//   8       4     dwNumUsedNodes: node count
//   12      4 × count  node words (BigramBuffer.h) in word-id order
// A block with more than dwMaxNodes nodes is permanent: loaded at open time
// and kept in memory (IsPermanent).
//
// Block of an adapted or temporary file (12 + 5 × dwMaxNodes bytes; block k
// at stream offset 20 + k × (12 + 5 × dwMaxNodes)):
//   0       4     marker 0xAAAAAAAA
//   4       4     dwID
//   8       4     dwNumUsedNodes, at most dwMaxNodes
//   12      4 × dwMaxNodes  node slots: the first dwNumUsedNodes are the
//                 block's nodes in word-id order, the rest carry whatever
//                 the cache slot held
//   12 + 4 × dwMaxNodes  dwMaxNodes bytes  recency bytes parallel to the
//                 node slots (0 = most recently adapted)
//
// Stream "NWPINDEX" of an index file:
//   0       4     count, int32
//   4       12 × count  entries: word id, stream offset of the block in
//                 NWPDATA, node count; ascending word-id order
//
// Reading. Signature and version are checked first; every count and offset
// read from a file or index is checked against the stream before it is
// followed or anything is allocated: the header against the stream's
// length, each block's marker and count (adapted blocks at most
// dwMaxNodes), each index entry's block against the stream's end, duplicate
// ids refused. Every block read (permanent blocks at open, ReadBGMBlock,
// ReadBGABlock, ReadNextBGABlockFromBuffer) comes out in strictly ascending
// word-id order, whatever the file holds: nodes out of order are sorted
// (with their recency bytes) and of nodes with one id only the first is
// kept, the count given back being the count kept. A file whose content
// seems invalid is read a second time before it is reported invalid, so
// that a passing read error is not taken for bad content.
// A main file whose index file is damaged or missing is loaded
// block by block instead. A file that fails to open records why
// (GetOpenFailure), so that an adapted file is replaced only when its
// content is invalid.
//
// Writing a main file (for the program that builds main files):
//   CBigramFile f;
//   f.InitCreateMode(base, dwMaxNodes, 1);      // base + ".bgm"
//   f.AppendMainBlock(id, count, nodes);        // once per block
//   f.FinishMainFile();                         // header, file, index file
//   f.DeInit();
// Blocks go in strictly ascending word-id order, the nodes of each block
// too (CBigramBuffer::CompareIDs); node words are built with
// CBigramBuffer::SetIDHelper and SetFreqHelper. A file not finished is
// discarded by DeInit: the previous main file stays as it was.
//
// Saving an adapted file. The adapted file is never changed in place by a
// save: a crash in the middle would leave it without its container's end
// marker, and its next open would find it invalid. BeginSave starts a
// save; WriteBGABlock then keeps each block it is given in memory, placed
// and indexed as if it had been written in place, and FinishSave writes a
// whole new container through the file layer's create mode: the header,
// then every indexed block in offset order, either the one kept or the one
// the file holds now. Only when the new file is complete does it replace
// the previous one, so a crash at any moment leaves either the previous
// blocks or the new ones. A save that fails leaves the previous file and
// the index as they were before BeginSave.
//   f.BeginSave();
//   f.WriteBGABlock(...);                       // any number of times
//   rc = f.FinishSave();                        // 0, or the previous file stays
// Each save rewrites the whole file (12 + 5 × dwMaxNodes bytes per block).
//
// Results: openers and most members return 1 or 0; block reads return 0 on
// success and 2 on failure; block writes return 0 or a code of the file
// layer (7 for errors found here). Failures are traced on channel 1, the
// index dump on channel 5.
//
// Concurrency: main thread only; nothing guards against another process
// writing an open file.
#pragma once

#include <map>
#include <string>

#include "MapCommon/CFSFile.h"
#include "MapCommon/ClassObject.h"
#include "MapCommon/FlexStr.h"

class CBigramBuffer;
class CFSStream;
class CFSStreamBuffer;

#define BIGRAM_FILE_SIGN "TAVIXNWP"
#define BIGRAM_DATA_STREAM "NWPDATA"
#define BIGRAM_INDEX_STREAM "NWPINDEX"

enum : unsigned int {
    kBigramFileVersion = 1,            // version of bigram and index files
    kBigramBlockMarker = 0xAAAAAAAAu,  // first word of every block
    kBigramHeaderBytes = 20,           // NWPDATA header
    kBigramBlockHeaderBytes = 12,      // marker, id, count
    kBigramIndexEntryBytes = 12,       // id, offset, count
    kBigramMaxNodesLimit = 4096,       // largest dwMaxNodes accepted
    kBigramMainTempBlocks = 50,        // temporary cache slots of a main file
    kBigramAdaptedTempBlocks = 100,    // temporary cache slots of an adapted file
    kBigramNewStreamBlocks = 2000,     // blocks a new adapted stream has room for
    kBigramIndexStreamBytes = 100,     // room allocated for a new NWPINDEX stream
};

// Why the last opening member failed.
enum BigramOpenFailure {
    kBigramOpenOk = 0,           // opened (or no open tried)
    kBigramOpenUnreachable = 1,  // could not be opened or loaded now: missing, busy,
                                 // access denied, out of memory
    kBigramOpenInvalid = 2       // opened, but its content is not a valid bigram file
};

// One entry of the index: where the block of a word lies.
class CBigramIndexEntry : public CClassObject {
public:
    CBigramIndexEntry(unsigned int dwID, unsigned int dwStreamOffset,
                      unsigned int dwNumUsedNodes = 0)
        : m_dwID(dwID), m_dwStreamOffset(dwStreamOffset), m_dwNumUsedNodes(dwNumUsedNodes) {}
    virtual ~CBigramIndexEntry();

    unsigned int GetID() const { return m_dwID; }
    unsigned int GetStreamOffset() const { return m_dwStreamOffset; }
    // The node count read from the file; 0 for an entry of a block this
    // object wrote.
    unsigned int GetNumUsedNodes() const { return m_dwNumUsedNodes; }

private:
    unsigned int m_dwID;            // word id of the preceding word
    unsigned int m_dwStreamOffset;  // offset of the block in NWPDATA
    unsigned int m_dwNumUsedNodes;  // node count, when read from a file
};

class CBigramFile {
public:
    // Uninitialized, read-only flag set.
    CBigramFile();
    // DeInit.
    virtual ~CBigramFile();
    CBigramFile(const CBigramFile &) = delete;
    CBigramFile &operator=(const CBigramFile &) = delete;

    // True when a block of that count is permanent (count > dwMaxNodes).
    static int IsPermanent(unsigned int dwNumUsedNodes, unsigned int dwMaxNodes) {
        return dwNumUsedNodes > dwMaxNodes;
    }

    // ---- Opening (1 or 0; on failure the object is de-initialised) --------

    // Opens a main file read-only and fills cache: through the index file
    // when it reads, else block by block; permanent blocks are loaded, then
    // 50 temporary slots of dwMaxNodes nodes are set up. The cache is the
    // caller's; on failure it is released.
    int InitReadOnly(const unsigned short *path, CBigramBuffer *cache);
    // Opens an existing adapted file read-write, indexes its blocks and
    // sets up cache with 100 empty temporary slots of dwMaxNodes nodes. On
    // failure the cache is released and GetOpenFailure says why.
    int InitExistingReadWrite(const unsigned short *path, CBigramBuffer *cache);
    // Creates a new adapted or temporary file (replacing one at path) with
    // its header, an empty block area and room for 2000 blocks, and opens
    // it read-write; the index is empty.
    int InitNewReadWrite(const unsigned short *path, unsigned int dwMaxNodes);
    // Reuses the temporary file at path when it opens read-write, has
    // version 1, a readable header and its data stream last; its old blocks
    // are forgotten. Otherwise creates it with InitNewReadWrite.
    int InitTemp(const unsigned short *path, unsigned int dwMaxNodes);
    // Starts writing a new file (path + ".bgm" when isMain): a container in
    // create mode with an empty NWPDATA stream and a storing stream buffer
    // holding the header placeholders.
    int InitCreateMode(const unsigned short *path, unsigned int dwMaxNodes, int isMain);
    // Detaches the stream buffer, closes the stream and the container (a
    // file begun with InitCreateMode and not finished is discarded, and so
    // are the blocks of a save not finished), frees
    // the index and the scratch block. Returns 1; harmless without Init.
    int DeInit();
    int IsInitialized() const { return m_bInitialized; }
    int IsReadOnly() const { return m_bReadOnly; }
    // The reason the last opening member failed (BigramOpenFailure).
    int GetOpenFailure() const { return m_nOpenFailure; }
    // dwMaxNodes of the open file (0 when none).
    unsigned int GetMaxNodes() const { return m_dwMaxNodes; }
    // The path given to the last opening member, owned by the object.
    const unsigned short *GetPath() const { return m_strPath.GetBufferPtr(); }

    // ---- Blocks ---------------------------------------------------------------

    // Reads the main-file block of dwID through the index into nodes (room
    // for capacity nodes); *pdwNumUsedNodes receives its count. 0, or 2
    // when there is no such block, it is damaged or does not fit.
    int ReadBGMBlock(unsigned int dwID, unsigned int *nodes, unsigned int capacity,
                     unsigned int *pdwNumUsedNodes);
    // Reads the adapted or temporary block of dwID: all dwMaxNodes node
    // slots into nodes and dwMaxNodes recency bytes into recency. 0 or 2
    // (the destination is then unspecified). During a save a block written
    // in it is read as written.
    int ReadBGABlock(unsigned int dwID, unsigned int *nodes, unsigned int *pdwNumUsedNodes,
                     unsigned char *recency);
    // Writes an adapted or temporary block (dwMaxNodes node slots and
    // recency bytes from the given arrays): in place when its id is
    // indexed, else appended after the indexed blocks and indexed. 0, the
    // stream's code, or 7 (no stream, a count above dwMaxNodes, the index
    // cannot take the entry). dwBlocks is updated only by
    // UpdateBlockCountInFile. During a save the block is kept for
    // FinishSave instead (3 when there is no memory for it).
    int WriteBGABlock(unsigned int dwID, const unsigned int *nodes, const unsigned char *recency,
                      unsigned int dwNumUsedNodes);
    // Writes a main-file block through the stream buffer. 1 or 0.
    int AppendNextWordBlockToStream(unsigned int dwID, unsigned int count,
                                    const unsigned int *nodes);
    // Rewrites the first three header words; refused while a stream buffer
    // is attached. 1 or 0.
    int WriteNWPHeader(unsigned int numBlocks, unsigned int numPermanentBlocks,
                       unsigned int totalPermanentNodes);
    // Writes the index size into dwBlocks. 1 or 0. During a save: 1, the
    // count goes into the new file's header.
    int UpdateBlockCountInFile();
    // Makes what was written so far a complete file on disk: the data
    // stream's sizes, the end marker and the flush are only written when
    // the stream and the container close, so both are closed and opened
    // again (a copy of the file, or a crash, then sees every saved block).
    // The index stays as it is. Refused while a stream buffer is attached
    // and for read-only files, and during a save (FinishSave then). 1, or
    // 0; when the file cannot be opened
    // again it stays initialized without a stream (block reads and writes
    // fail) and the next Commit tries again.
    int Commit();
    // Starts a save of an adapted file (see the header comment): opened
    // read-write, not being created, no stream buffer, no save going on.
    // When the data stream is missing (a file that could not be opened
    // again after the last save) the file is opened again first. 1 or 0.
    int BeginSave();
    // Finishes the save: the new container is written beside the file and
    // moved over it. 0 on success; else the file layer's code (2 when a
    // block the file holds cannot be read, 7 for errors found here or a
    // failed close or move) and the previous file, its index and its data
    // stream stay as before BeginSave. When the new file is in place but
    // cannot be opened again, 7 as well: the blocks are saved, the index
    // stays, and the file is without a stream until the next BeginSave.
    int FinishSave();
    int IsSaving() const { return m_bSaving; }
    // Attaches a loading stream buffer to the data stream (refused when one
    // is there or during a save). 1 or 0. CloseStreamBuffer detaches (flushing a storing
    // buffer) and frees it: 1, or 0 without one or when the flush failed.
    int AttachStreamBuffer();
    int CloseStreamBuffer();
    // Through the attached loading buffer: the five header words, then the
    // adapted or temporary blocks one after the other (destinations as for
    // ReadBGABlock). 1, or 0 when they cannot be read or a count exceeds
    // dwMaxNodes.
    int ReadHeaderFromBuffer(unsigned int header[5]);
    int ReadNextBGABlockFromBuffer(unsigned int *pdwID, unsigned int *nodes,
                                   unsigned int *pdwNumUsedNodes, unsigned char *recency);

    // ---- Writing a main file (see the header comment) ---------------------

    // Appends a block after InitCreateMode and indexes it with its stream
    // offset and count. Refused (0) when its id does not come after the
    // previous block's, its nodes are not in strictly ascending word-id
    // order, or a write fails.
    int AppendMainBlock(unsigned int dwID, unsigned int count, const unsigned int *nodes);
    // Finishes a main file: header (block count and permanent totals from
    // the index), the container moved into place, then the index file. 1,
    // or 0 (the unfinished main file is discarded; an index file that
    // cannot be written is deleted, so that the main file loads block by
    // block).
    int FinishMainFile();

    // ---- Index ------------------------------------------------------------------

    // Position of the entry of dwID (binary search in word-id order), or -1.
    int FindIndexEntry(unsigned int dwID) const;
    // Takes ownership of entry (freed on failure too). 1; 0 for a null
    // entry, an id already present (traced) or no memory.
    int InsertIndexEntry(CBigramIndexEntry *entry);
    // The entry at n, owned by the file, or null (traced).
    CBigramIndexEntry *GetIndexEntry(int n) const;
    int GetIndexSize() const { return m_aIndex.GetSize(); }
    // Deletes all entries. Returns 1.
    int ClearAll();
    // Reads the index file into the index (which must be empty). 1 or 0.
    int AttemptToReadIndexFile();
    // Writes the index as the index file. 1 or 0.
    int WriteIndexToFile();
    // Channel 5.
    void DumpIndex() const;

private:
    void resetFields();
    int readFile(const unsigned short *path, CBigramBuffer *cache, CFSFileMode mode);
    int readFileOnce(const unsigned short *path, CBigramBuffer *cache, CFSFileMode mode);
    // Reads, traces and checks the five header words. 1 or 0.
    int readStreamHeader(unsigned int header[5]);
    int checkHeader(const unsigned int header[5]);
    int initCache(CBigramBuffer *cache, const unsigned int header[5]);
    int loadSequential(CBigramBuffer *cache);
    int loadIndexed(CBigramBuffer *cache);
    int loadPermanentBlock(CBigramBuffer *cache, unsigned int dwID, unsigned int count,
                           unsigned int dwStreamOffset);
    int allocateScratch();
    int seekToBlock(unsigned int dwID, unsigned int *pdwOffset);
    int indexPath(CFlexStr<unsigned short> *out) const;
    unsigned long long adaptedBlockBytes() const { return 12ull + 5ull * m_dwMaxNodes; }
    unsigned int streamBytes() const;
    // Opens the file at m_strPath read-write with its data stream again.
    // 1, or 0 with the container closed and no stream.
    int reopen();
    // Ends a save that did not replace the file: drops the kept blocks and
    // the index entries of blocks new in it.
    void dropSave();

    int m_bInitialized;                  // set by a successful opening member
    int m_bReadOnly;                     // a main file opened for reading
    int m_bCreating;                     // InitCreateMode done, FinishMainFile not yet
    int m_nOpenFailure;                  // BigramOpenFailure of the last opening member
    CFlexStr<unsigned short> m_strPath;  // path of the file
    CFSFile m_file;                      // the container, open while initialized
    CFSStream *m_pStream;                // its NWPDATA stream (owned by m_file), or null
    CFSStreamBuffer *m_pStreamBuffer;    // attached buffer, owned, or null
    TCArray<CClassObject *> m_aIndex;    // CBigramIndexEntry objects, owned, word-id order
    unsigned int m_dwMaxNodes;           // node capacity of one block
    unsigned int *m_pScratch;            // dwMaxNodes + 4 words for block reads and writes
    int m_bSaving;                       // between BeginSave and FinishSave
    unsigned long long m_nSaveBaseEnd;   // end of the block area when the save began
    std::map<unsigned int, std::string> m_savedBlocks;  // stream offset → block bytes
                                                        // of the save, as stored
};
