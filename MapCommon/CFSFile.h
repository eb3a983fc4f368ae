// Container files: every data file of the system is a signed file holding a
// version number and a sequence of named streams (CFSStream.h). Each owner
// picks its signature, version and stream names and writes its records into
// the streams, directly or through a serialisation buffer
// (CFSStreamBuffer.h).
//
// On-disk layout (little-endian; offsets from the start of the file):
//   offset  size  content
//   0       S     signature, S bytes of text (1 <= S <= 31), no terminator;
//                 default "CFSSIGN"
//   S       4     version, uint32; 0 in a new file; meaning chosen by the owner
//   S + 4   ...   zero or more streams, each directly after the previous one
//                 (the next begins at stream start + T)
//   end − 4 4     end marker 0xEEEEEEEE: the last four bytes of a valid file
// Streams are removed from the end by overwriting their marker with four
// zero bytes; the file is never truncated. A reader stops at the first
// four-byte value after a stream that is not a stream marker; the bytes from
// there up to the end marker are left-overs of removed streams.
//
// Design. A CFSFile object holds at most one open file, for the length of a
// load or a save. Modes: 1 create, 2 read, 3 read and write in place; and
// mode 3 on a copy (OpenCopyA). In create mode and on a copy only a side
// file beside <path> is written
// (CFSSave.h: "<name>.XXXXXX.tmp", created exclusively under the save lock
// of <path>, with the mode of the file it replaces or 0600 for a new one;
// a copy starts with the bytes of <path>); Close syncs it and moves it
// over <path> once the end marker, the flush, the sync and the close have
// all succeeded, and any failure deletes the side file, so the previous
// file at <path> stays as it was until a save has fully succeeded. The
// lock is held from the open to the close: saves of one file by several
// processes run one after the other and the last to finish wins. A <path>
// that is a symbolic link is replaced by the new file; the file it pointed to is never written.
// In place (kCFSFileModeReadWrite), a link at <path> is refused. Opening checks the
// signature and the end marker and scans the stream headers; streams are opened by name, appended
// at the end, and the last one may grow as it is written.
//
// The common save pattern of every whole-file owner: a CFSFile with the
// owner's signature, OpenW(path, 1), SetVersion(version or 100), append and
// write the streams, close them, Close(); on any failure CloseOnFailure().
// Loading: OpenW(path, 2), GetVersion when the caller names one, read the
// streams, Close(); on failure CloseOnFailure().
//
// Paths are UTF-8 byte strings of at most 254 bytes (247 in create mode).
// All bytes read from a file are hostile: every length is checked against
// what the file holds before it is followed or allocated.
//
// A file object and its streams are used by one thread at a time.
#pragma once

#include "MapCommon/CFSStream.h"
#include "MapCommon/ClassObject.h"
#include "MapCommon/FlexStr.h"

struct PlatFile;
struct CFSSave;

// Open modes.
enum CFSFileMode {
    kCFSFileModeNone = 0,      // not open
    kCFSFileModeCreate = 1,    // a new side file is written and moved over <path> on Close
    kCFSFileModeRead = 2,      // an existing file, read only
    kCFSFileModeReadWrite = 3  // an existing file, changed in place (or a copy: OpenCopyA)
};

// Result codes of the file layer (opening, appending, writing).
enum {
    kCFSOk = 0,               // success
    kCFSErrNotFound = 1,      // file not found, when reading
    kCFSErrRead = 2,          // other failure reading or loading, invalid file for reading,
                              // version mismatch, unknown open mode
    kCFSErrNoMemory = 3,      // out of memory
    kCFSErrReadAccess = 4,    // access denied or busy, when reading
    kCFSErrDiskFull = 5,      // disk full
    kCFSErrWriteAccess = 6,   // access denied or busy, when writing
    kCFSErrWrite = 7,         // other write failure or general failure, wrong argument
    kCFSErrBufferAlloc = 8,   // a serialisation buffer could not be allocated
    kCFSErrNotPermitted = 9,  // operation not permitted
    kCFSErrNotOpen = 10       // typed write on a file object without an open file
};

// Signature buffer size: a signature has at most 31 bytes.
enum { CFS_MAX_FILE_SIGN_LEN = 32 };
// The signature of a CFSFile made without one.
#define CFS_DEFAULT_FILE_SIGN "CFSSIGN"
// Bytes of the 0xCCCCCCCC stream marker and the 0xEEEEEEEE end marker.
enum { kCFSMarkerBytes = 4 };
// Longest number text CFS_Float2String / CFS_Double2String write, terminator
// included.
enum { kCFSNumberTextCapacity = 64 };

// Maps the current errno to a code: none → 0; EPERM → 9; ENOENT → 1 when
// reading, else 7; ENOMEM → 3; EACCES and EBUSY → 4 when reading, else 6;
// ENOSPC → 5; any other → 2 when reading, else 7.
int CFS_GetCFSErrCode(int reading);

// Number texts of the stream encoding: the value printed with "%.<p>e"
// (float, printed as a double) or "%.<p>le" in the "C" locale, p the
// precision taken as unsigned and capped at 24 (so a negative precision
// gives 24); when the digit before the exponent is '0', trailing zeros of
// the mantissa are cut, keeping one digit after the point. 1.25 with
// precision 6 gives "1.25e+00", 1.0 gives "1.0e+00", 0.5 with precision 0
// "5e-01". Writes the terminated text into szText (room for
// kCFSNumberTextCapacity bytes) and returns its length (at most 32 for
// finite values).
int CFS_Float2String(float value, int precision, char *szText);
int CFS_Double2String(double value, int precision, char *szText);

class CFSFile : public CClassObject {
public:
    // Signature "CFSSIGN", nothing open.
    CFSFile();
    // The given signature; a null one or one of 32 bytes or more is reported
    // as a failed assertion and the default signature is kept.
    explicit CFSFile(const char *szSignature);
    // Closes a file that is still open as Close does; when a stream is still
    // open, or Close fails, closes it as CloseOnFailure does (a side file
    // is deleted and the previous file stays as it was).
    virtual ~CFSFile();
    CFSFile(const CFSFile &) = delete;
    CFSFile &operator=(const CFSFile &) = delete;

    // Sets the signature used to create and check files (1 to 31 bytes).
    // 1, or 0 for null, empty or too long (the old one is kept).
    int SetSignature(const char *szSignature);
    const char *GetSignature() const { return m_szSignature; }

    // ---- Opening and closing -------------------------------------------------

    // Opens utf8Path in a mode. Create mode writes a new side file (path at
    // most 247 bytes) with the signature, version 0 and the end marker.
    // Reading modes check that the file is at least S + 8 bytes, starts with
    // the signature and ends with the end marker, then scan the streams.
    // Returns 0, or a code: the mapped system error of the open (in create
    // mode of the lock or the side file), else 2 for mode 2 and 7 for modes
    // 1 and 3 (also for a path that is null, empty or longer than 254 bytes,
    // and when the object already has a file open, which stays open). Any
    // other mode gives 2.
    int OpenA(const char *utf8Path, CFSFileMode mode);
    int Open(const char *utf8Path, CFSFileMode mode) { return OpenA(utf8Path, mode); }
    // OpenA with the UTF-8 form of path; a null path or one whose UTF-8 form
    // exceeds 254 bytes gives 2 for mode 2 and 7 otherwise.
    int OpenW(const unsigned short *path, CFSFileMode mode);
    // Opens a copy of the existing file at utf8Path (at most 247 bytes) in
    // mode 3: its bytes are copied into a new side file, which is changed
    // instead of the file and moved over it by Close (CloseOnFailure
    // deletes it). Returns as OpenA in mode 3; a failed copy gives the
    // mapped system error, or 7.
    int OpenCopyA(const char *utf8Path);
    // Finishes the file: fails (0, file still open) while a stream is open.
    // In modes 1 and 3 appends the end marker when none follows the last
    // stream, flushes and closes; a side file (create mode, a copy) is
    // synced before it is closed and then moved over the target. A failed
    // write, flush, sync, close or move returns 0 with the file closed; a
    // side file is then deleted and the previous file is left as it was. 1
    // on success, and without an open file.
    int Close();
    // Closes without finishing: destroys the streams, closes the handle and
    // deletes a side file (create mode, a copy). Nothing open: nothing
    // happens.
    void CloseOnFailure();
    int IsOpened() const { return m_pFile != nullptr; }
    // Open in mode 1 or 3.
    int IsWritable() const;
    CFSFileMode GetMode() const { return m_nMode; }

    // The version DWORD at offset S (the cursor is restored). 1 or 0.
    int GetVersion(unsigned *pnVersion);
    // Mode 1 or 3 only. 1 or 0.
    int SetVersion(unsigned nVersion);
    // The file's length in bytes (the cursor is restored). 1 or 0.
    int GetSize(unsigned *pnBytes);
    // The open path (the side file's path in create mode and on a copy), or
    // null; owned by the file, valid while it stays open.
    const char *GetPathAndNameUTF8() const;
    // The open path in UTF-16 into out (capacity units, terminator
    // included). 1, or 0 without a file or when it does not fit.
    int GetPathAndNameW(unsigned short *out, int capacity) const;

    // ---- Streams ------------------------------------------------------------------

    // Appends a stream with `size` bytes of zeroed reserved area after the
    // last stream (over the end marker or left-overs) and opens it; *ppStream
    // receives it (owned by the file). 0; 7 for a null or empty name or null
    // ppStream, no open file, a read-only file, an existing name, or when
    // the stream would pass the 4 GB offsets of the format; a failed write's
    // code (nothing is added then); 7 when the new stream cannot be opened
    // (it is added all the same). The 8-bit forms widen each byte.
    int AppendNewStreamW(CFSStream **ppStream, const unsigned short *name, unsigned size);
    int AppendNewStreamA(CFSStream **ppStream, const char *name, unsigned size);
    int AppendNewStream(CFSStream **ppStream, const char *name, unsigned size) {
        return AppendNewStreamA(ppStream, name, size);
    }
    // Opens the first stream of that name; *ppStream receives it (owned by
    // the file). 1; 0 when there is none or it is already open.
    int OpenStreamW(CFSStream **ppStream, const unsigned short *name);
    int OpenStreamA(CFSStream **ppStream, const char *name);
    int OpenStream(CFSStream **ppStream, const char *name) { return OpenStreamA(ppStream, name); }
    // 1 when a stream of that name exists.
    int HasStreamW(const unsigned short *name) const;
    int HasStreamA(const char *name) const;
    int HasStream(const char *name) const { return HasStreamA(name); }
    // Closes a stream of this file (CFSStream::Close). 0 for another file's.
    int CloseStream(CFSStream *stream);
    // Number of streams (0 without an open file).
    int GetStreamCount() const;
    // The same through pnCount; 1, or 0 without an open file.
    int GetStreamCount(unsigned *pnCount) const;
    // The name of stream n (0-based), owned by the stream. 1 or 0.
    int GetNthStreamName(const unsigned short **pName, int n) const;
    // 1 when stream is this file's last stream.
    int IsTrailingStream(const CFSStream *stream) const;
    // Mode 1 or 3, last stream not open: its marker is overwritten with four
    // zero bytes and the stream destroyed. 1 or 0.
    int RemoveTrailingStream();
    // Removes trailing streams until the one of that name is gone. 1, or 0
    // without such a stream or when a removal fails (an open stream).
    int RemoveStreamAndAfterW(const unsigned short *name);
    int RemoveStreamAndAfterA(const char *name);
    int RemoveStreamAndAfter(const char *name) { return RemoveStreamAndAfterA(name); }
    // Empties out and fills it with the streams in file order; the file
    // keeps owning them. 1, or 0 for a null out.
    int GetStreamArrayCopy(TCArray<CClassObject *> *out) const;

    // ---- Cursor bookkeeping of the streams -------------------------------------

    // Makes stream active: the cursor moves to its write (writing) or read
    // position unless it is already active in that direction. Null clears
    // the active stream. 1, or 0 when the move fails or the stream is not
    // this file's.
    int SetActiveStream(CFSStream *stream, int writing);
    int GetActiveStream(CFSStream **ppStream, int *pWriting) const;
    int IsActiveStream(const CFSStream *stream, int writing) const;

    // ---- Lower-level operations at the cursor ------------------------------------
    // Used by the streams and the serialisation buffer. Each clears the active
    // stream, since it moves the cursor. Reads return 1 or 0; typed writes
    // return 0, 10 without an open file, 7 when the file is not writable, or
    // the mapped system error. Counts read are checked against the bytes
    // left in the file.

    // nBytes >= 1.
    int ReadBlock(void *pData, unsigned nBytes);
    // Mode 1 or 3, nBytes >= 1; 7 otherwise (also without an open file).
    int WriteBlock(const void *pData, unsigned nBytes);
    int ReadDWord(unsigned int *pValue);
    int WriteDWord(unsigned int value);
    int ReadWord(unsigned short *pValue);
    int WriteWord(unsigned short value);
    int ReadInt(int *pValue);
    int WriteInt(int value);
    int ReadLong(long *pValue);
    int WriteLong(long value);
    int ReadFloat(float *pValue);
    int WriteFloat(float value, int precision);
    int ReadDouble(double *pValue);
    int WriteDouble(double value, int precision);
    int ReadFloatIEEE754(float *pValue);
    int WriteFloatIEEE754(float value);
    int ReadDoubleIEEE754(double *pValue);
    int WriteDoubleIEEE754(double value);
    int ReadCFlexStringA(CFlexStr<char> &str);
    int ReadCFlexString(CFlexStr<char> &str) { return ReadCFlexStringA(str); }
    int ReadCFlexStringW(CFlexStr<unsigned short> &str);
    int WriteCFlexStringA(const CFlexStr<char> &str);
    int WriteCFlexString(const CFlexStr<char> &str) { return WriteCFlexStringA(str); }
    int WriteCFlexStringW(const CFlexStr<unsigned short> &str);
    // count × size bytes; fails for a null pData, a negative count or a
    // size below 1.
    int ReadItems(void *pData, int count, int size);
    // 0 for count 0; 7 for a null pData, a negative count or a size below 1,
    // and without an open file.
    int WriteItems(const void *pData, int count, int size);
    // Cursor moves; 1 or 0.
    int MoveCursorPosAbsolute(unsigned nPos);
    int MoveCursorPosRelative(int nDelta);
    int MoveCursorPosToStart();
    int MoveCursorPosToEnd();
    int GetCursorPos(unsigned *pnPos);

private:
    friend class CFSStream;
    // Direction of the last raw transfer, for the C library's rule that a
    // read must not follow a write (or the reverse) without a seek.
    enum { kIONone = 0, kIORead = 1, kIOWrite = 2 };

    void init();
    int signatureBytes() const;
    int writeNewFile();
    int openPath(const char *utf8Path, CFSFileMode mode, bool bCopy);
    int openSideFile(const char *utf8Path, bool bCopy);
    int isFileValid();
    int scanForStreams();
    void destroyStreams();
    int anyStreamOpen() const;
    int indexOfStream(const unsigned short *name) const;
    CFSStream *streamAt(int i) const;
    // End offset of the last stream, or S + 4 without streams.
    unsigned long long bodyEnd() const;
    // Closes the open file; a side file is moved over the target when
    // bCommit is set, else deleted. 0, or -1 when the close or move failed.
    int closeHandle(int bCommit);
    // Raw cursor operations: no active-stream bookkeeping.
    int seekTo(unsigned long long nPos);
    int rawRead(void *pData, unsigned nBytes);
    int rawWrite(const void *pData, unsigned nBytes);
    int rawWriteDWordAt(unsigned long long nPos, unsigned int value);
    int saveCursor(unsigned long long *pnPos);
    void restoreCursor(int bSaved, unsigned long long nSaved);
    unsigned long long bytesLeftInFile() const;
    // A code for typed writes at the cursor: 10 without a file, 7 read-only.
    int checkWritable() const;

    PlatFile *m_pFile;                          // the open file, or null
    CFSSave *m_pSave;                           // the save of a side file being written, or null
    CFSFileMode m_nMode;                        // mode of the open file
    char m_szPath[256];                         // UTF-8 path opened (the target), "" when closed
    TCArray<CClassObject *> m_aStreams;         // CFSStream objects in file order, owned
    char m_szSignature[CFS_MAX_FILE_SIGN_LEN];  // the signature, terminated
    CFSStream *m_pActiveStream;                 // stream the cursor points into, or null
    int m_bActiveWriting;                       // 1: at its write position, 0: read position
    long long m_nCursor;                        // the cursor as last moved, -1 unknown
    unsigned long long m_nFileBytes;            // the file's length as far as known
    int m_nLastIO;                              // kIONone, kIORead or kIOWrite
};
