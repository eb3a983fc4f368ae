// Container files: opening, validity test, stream scan, append, removal,
// version, closing with the side file's move, and the typed operations at the
// file's cursor. The layout is in CFSFile.h.
#include "MapCommon/CFSFile.h"

#include <errno.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "MapCommon/CFSFileInt.h"
#include "MapCommon/CFSSave.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "platform/PlatFile.h"

// Reads and writes container files made of a signature, a version word, streams laid end to end
// and an end marker. Opening picks a handle, either the file itself or a side file held by a save,
// checks both ends of it and builds the list of streams from their headers. Stream access, the
// typed operations and housekeeping share one file cursor, tracked in m_nCursor, while
// m_pActiveStream tells whose position that cursor stands for. Appending and removing work only at
// the end of the stream list. Streams must be closed before Close, which restores the end marker
// and then commits or abandons the side file.
static const unsigned int kStreamMarker = 0xCCCCCCCCu;
static const unsigned int kEndMarker = 0xEEEEEEEEu;
static const size_t kMaxPathBytes = 254;        // any open path
static const size_t kMaxCreatePathBytes = 247;  // a target written through a side file
static const size_t kIOBufferBytes = 1024;
// Caps the zero buffer of AppendNewStreamW at 1 GiB (1073741824 bytes); larger streams are filled
// in several writes.
static const unsigned int kZeroChunkMaxBytes = 0x40000000u;
// Four 4-byte fields and one width byte: 4 * 4 + 1 = 17. The name's units follow and are not
// counted here.
static const unsigned int kStreamHeaderFixedBytes = 17;     // marker, T, U, count, width
// 17 + 1 = 18 is looser than what AppendNewStreamW produces, which is 17 + 2 = 19 for a name of
// one 16-bit unit. The minimum also makes the scan advance on each pass.
static const unsigned int kMinStreamTotal = 18;             // a header with a one-unit name
static const unsigned long long kMaxFileOffset = UINT_MAX;  // offsets of the format are 32-bit

// Reads errno as it stands, so a caller must clear it before the operation and call this before
// any other library call can change it. With errno at 0 the result is kCFSOk even after a failure,
// which is why callers substitute a general code.
int CFS_GetCFSErrCode(int reading) {
    switch (errno) {
        case 0:
            return kCFSOk;
        case EPERM:
            return kCFSErrNotPermitted;
        case ENOENT:
            return reading ? kCFSErrNotFound : kCFSErrWrite;
        case ENOMEM:
            return kCFSErrNoMemory;
        case EACCES:
        case EBUSY:
            return reading ? kCFSErrReadAccess : kCFSErrWriteAccess;
        case ENOSPC:
            return kCFSErrDiskFull;
        default:
            return reading ? kCFSErrRead : kCFSErrWrite;
    }
}

// Prints value with the exponent format and cuts the mantissa's trailing
// zeros when the digit before the exponent is '0'.
static int numberText(double value, int precision, const char *lengthModifier, char *szText) {
    // A negative precision turns into a huge unsigned value and so ends up at 24 digits, as does
    // anything above 24.
    unsigned int nDigits = (unsigned int)precision;
    if (nDigits > 24) nDigits = 24;
    char format[16];
    // Builds the real format first: 6 digits with modifier "l" give "%.6le".
    snprintf(format, sizeof format, "%%.%u%se", nDigits, lengthModifier);
    int nBytes;
    {
        // snprintf takes the decimal character from the current locale, while the trimming below
        // searches for '.'. The block ends the scope right after the formatting.
        CLocaleScope cLocale;
        nBytes = snprintf(szText, kCFSNumberTextCapacity, format, value);
    }
    if (nBytes < 0) {
        szText[0] = '\0';
        return 0;
    }
    // snprintf returns the length it wanted, not the length it stored. After a cut the text holds
    // one byte less than the capacity, plus the terminator.
    if (nBytes >= kCFSNumberTextCapacity) nBytes = kCFSNumberTextCapacity - 1;
    char *exponent = strpbrk(szText, "eE");
    // Texts without an exponent, such as those for infinity or NaN, leave here unchanged, and so
    // does a mantissa that doesn't end in '0'.
    if (exponent == nullptr || exponent == szText || exponent[-1] != '0') return nBytes;
    char *point = static_cast<char *>(memchr(szText, '.', (size_t)(exponent - szText)));
    // With precision 0 there is no point: "0e+00" has a '0' before the exponent, but that digit is
    // the whole mantissa and must stay.
    if (point == nullptr) return nBytes;
    // Walks back over the zeros but keeps one digit after the point: "1.500000e+00" becomes
    // "1.5e+00" and "2.000e+00" becomes "2.0e+00".
    char *last = exponent - 1;
    while (last > point + 1 && *last == '0') --last;
    // The exponent moves left over its own text, so the ranges can overlap and memcpy would not
    // do. The extra byte carries the terminator along.
    memmove(last + 1, exponent, strlen(exponent) + 1);
    return (int)strlen(szText);
}

// szText must have room for kCFSNumberTextCapacity bytes, since numberText formats with that limit
// whatever the caller's buffer holds. Returns the text's length, or 0 for a null buffer.
int CFS_Float2String(float value, int precision, char *szText) {
    if (szText == nullptr) return 0;
    return numberText((double)value, precision, "", szText);
}

int CFS_Double2String(double value, int precision, char *szText) {
    if (szText == nullptr) return 0;
    return numberText(value, precision, "l", szText);
}

// The code of a failed write or create: the mapped system error, or 7 when
// the system reported none.
static int writeErrorCode() {
    int rc = CFS_GetCFSErrCode(0);
    return rc != kCFSOk ? rc : kCFSErrWrite;
}

// Widens an 8-bit name byte by byte into a new UTF-16 string.
static CFlexStr<unsigned short> widenName(const char *name) {
    return CFlexStr<unsigned short>(name);
}

// ---------------------------------------------------------------------------
// Construction

void CFSFile::init() {
    // Sets the closed state. A null m_pFile together with kCFSFileModeNone is what CloseOnFailure
    // takes as nothing to undo.
    m_pFile = nullptr;
    m_pSave = nullptr;
    m_nMode = kCFSFileModeNone;
    m_szPath[0] = '\0';
    // The default stays in force when SetSignature refuses its argument, so a constructor given a
    // null or overlong signature still leaves a usable one.
    strcpy(m_szSignature, CFS_DEFAULT_FILE_SIGN);
    m_pActiveStream = nullptr;
    m_bActiveWriting = 0;
    // -1 means the position is unknown. saveCursor then asks the C library, and SetActiveStream
    // does not skip its seek.
    m_nCursor = -1;
    m_nFileBytes = 0;
    m_nLastIO = kIONone;
}

CFSFile::CFSFile() { init(); }

CFSFile::CFSFile(const char *szSignature) {
    init();
    MC_ASSERT((NULL != szSignature));
    if (szSignature != nullptr) {
        MC_ASSERT(strlen(szSignature) < CFS_MAX_FILE_SIGN_LEN);
    }
    SetSignature(szSignature);
}

CFSFile::~CFSFile() {
    if (m_pFile == nullptr) return;
    // A file destroyed with a stream still open was abandoned half-way: it
    // is never finished and moved over its target.
    if (anyStreamOpen())
        CloseOnFailure();
    else
        Close();
}

// Call this before opening. The signature's length S fixes the offsets of the file: the version
// lies at S and the first stream at S + 4. An empty or too long signature returns 0 and keeps the
// current one; the limit leaves room for the terminator.
int CFSFile::SetSignature(const char *szSignature) {
    if (szSignature == nullptr) return 0;
    size_t nBytes = strlen(szSignature);
    if (nBytes == 0 || nBytes >= CFS_MAX_FILE_SIGN_LEN) return 0;
    memcpy(m_szSignature, szSignature, nBytes + 1);
    return 1;
}

int CFSFile::signatureBytes() const { return (int)strlen(m_szSignature); }

int CFSFile::IsWritable() const {
    return m_pFile != nullptr &&
           (m_nMode == kCFSFileModeCreate || m_nMode == kCFSFileModeReadWrite);
}

// ---------------------------------------------------------------------------
// Raw cursor operations

int CFSFile::seekTo(unsigned long long nPos) {
    if (m_pFile == nullptr || nPos > (unsigned long long)LLONG_MAX ||
        PlatFile_Seek(m_pFile, (long long)nPos, SEEK_SET) != 0) {
        m_nCursor = -1;
        return 0;
    }
    m_nCursor = (long long)nPos;
    // A successful seek is the positioning call the C library wants between reading and writing,
    // so either may follow without another one.
    m_nLastIO = kIONone;
    return 1;
}

// All or nothing for the caller: a short read returns 0, and as the handle may have moved by part
// of the request, the cursor becomes unknown. Returns 1 on success, whereas rawWrite returns a
// code with kCFSOk on success.
int CFSFile::rawRead(void *pData, unsigned nBytes) {
    if (m_pFile == nullptr) return 0;
    // The C library needs a positioning call between a write and a read.
    if (m_nLastIO == kIOWrite && PlatFile_Seek(m_pFile, 0, SEEK_CUR) != 0) {
        m_nCursor = -1;
        return 0;
    }
    m_nLastIO = kIORead;
    size_t nRead = PlatFile_Read(m_pFile, pData, nBytes);
    if (nRead != nBytes) {
        m_nCursor = -1;
        return 0;
    }
    if (m_nCursor >= 0) m_nCursor += nBytes;
    return 1;
}

int CFSFile::rawWrite(const void *pData, unsigned nBytes) {
    if (m_pFile == nullptr) return kCFSErrWrite;
    // The same rule as in rawRead, for the opposite change of direction. A seek by 0 from the
    // current position satisfies it without moving.
    if (m_nLastIO == kIORead && PlatFile_Seek(m_pFile, 0, SEEK_CUR) != 0) {
        m_nCursor = -1;
        return writeErrorCode();
    }
    m_nLastIO = kIOWrite;
    // Cleared so that a short write is mapped from its own error and not from a stale one.
    errno = 0;
    size_t nWritten = PlatFile_Write(m_pFile, pData, nBytes);
    if (nWritten != nBytes) {
        m_nCursor = -1;
        return writeErrorCode();
    }
    // Overwriting inside the file leaves the length alone; only a write that ends past it raises
    // m_nFileBytes. With length 100, writing 20 bytes at 90 makes it 110.
    if (m_nCursor >= 0) {
        m_nCursor += nBytes;
        if ((unsigned long long)m_nCursor > m_nFileBytes)
            m_nFileBytes = (unsigned long long)m_nCursor;
    }
    return kCFSOk;
}

// Leaves the cursor four bytes after nPos. Callers that must not disturb a stream in progress wrap
// it in saveCursor and restoreCursor.
int CFSFile::rawWriteDWordAt(unsigned long long nPos, unsigned int value) {
    unsigned char bytes[4];
    cfsPutLE32(bytes, value);
    if (!seekTo(nPos)) return writeErrorCode();
    return rawWrite(bytes, 4);
}

// Pairs with restoreCursor around operations that jump elsewhere in the file. Its result has to be
// passed on as bSaved, since *pnPos is not set by a failed save.
int CFSFile::saveCursor(unsigned long long *pnPos) {
    if (m_nCursor >= 0) {
        *pnPos = (unsigned long long)m_nCursor;
        return 1;
    }
    long long nPos = m_pFile != nullptr ? PlatFile_Tell(m_pFile) : -1;
    if (nPos < 0) return 0;
    *pnPos = (unsigned long long)nPos;
    return 1;
}

void CFSFile::restoreCursor(int bSaved, unsigned long long nSaved) {
    // When the cursor cannot go back, the active stream's position is no
    // longer where the cursor stands.
    if (!bSaved || !seekTo(nSaved)) m_pActiveStream = nullptr;
}

// Gives readers an upper bound on what can still follow the cursor. With length 100 and cursor 90
// the result is 10. A cursor at or past the end, or an unknown one, gives 0 and not a wrapped
// unsigned difference.
unsigned long long CFSFile::bytesLeftInFile() const {
    long long nCursor = m_nCursor;
    if (nCursor < 0 && m_pFile != nullptr) nCursor = PlatFile_Tell(m_pFile);
    if (nCursor < 0 || (unsigned long long)nCursor >= m_nFileBytes) return 0;
    return m_nFileBytes - (unsigned long long)nCursor;
}

// Moves to the end and records the file's length.
static int measureFile(PlatFile *file, unsigned long long *pnBytes) {
    if (PlatFile_Seek(file, 0, SEEK_END) != 0) return 0;
    long long nBytes = PlatFile_Tell(file);
    if (nBytes < 0) return 0;
    *pnBytes = (unsigned long long)nBytes;
    return 1;
}

// Ends the handle in one of three ways: a plain close when there is no side file, a commit that
// lets the side file take the target's place, or an abandon. bCommit has no effect without a side
// file, because changes were then made in the file itself.
int CFSFile::closeHandle(int bCommit) {
    int rc = 0;
    if (m_pSave == nullptr)
        rc = PlatFile_Close(&m_pFile);
    else if (bCommit)
        rc = CFSSave_Commit(&m_pSave, &m_pFile);
    else
        CFSSave_Abandon(&m_pSave, &m_pFile);
    m_nCursor = -1;
    m_nLastIO = kIONone;
    m_pActiveStream = nullptr;
    return rc;
}

// ---------------------------------------------------------------------------
// Opening

// Writes the head of a new file into the open side file: the signature,
// version 0 and the end marker. 0, or the write's code.
int CFSFile::writeNewFile() {
    size_t S = (size_t)signatureBytes();
    unsigned char tail[8];
    cfsPutLE32(tail, 0);
    cfsPutLE32(tail + 4, kEndMarker);
    if (PlatFile_Write(m_pFile, m_szSignature, S) != S ||
        PlatFile_Write(m_pFile, tail, sizeof tail) != sizeof tail)
        return writeErrorCode();
    return kCFSOk;
}

// Create mode and copies: begins the save of utf8Path and keeps its side
// file open, holding a new file's head or a copy of the file. 0, or a code
// (nothing is left behind then).
int CFSFile::openSideFile(const char *utf8Path, bool bCopy) {
    errno = 0;
    // The second path is the source to copy from; null starts with an empty side file, which
    // writeNewFile then fills.
    m_pSave = CFSSave_Begin(utf8Path, bCopy ? utf8Path : nullptr, &m_pFile);
    if (m_pSave == nullptr) {
        // The code is taken before logging, since the log call may change errno.
        int rc = writeErrorCode();
        Dbg1("[Failed] CFSFile::Create: can not create file '%s'.\n", utf8Path);
        return rc;
    }
    int rc = kCFSOk;
    if (!bCopy) {
        // Before the first write; without it the file is only slower.
        PlatFile_SetBuffer(m_pFile, kIOBufferBytes);
        rc = writeNewFile();
    }
    if (rc != kCFSOk) {
        CFSSave_Abandon(&m_pSave, &m_pFile);
        Dbg1("[Failed] CFSFile::Create: can not create file '%s'.\n", utf8Path);
        return rc;
    }
    Dbg1("CFSFile::Create: file '%s' created.\n", CFSSave_SidePath(m_pSave));
    return kCFSOk;
}

// Checks only the two ends, the signature and the last four bytes; the streams between are left to
// scanForStreams. It also runs on a side file just created, so new and existing files take the
// same way in. The measuring seek separates that file's writes from the reads here.
int CFSFile::isFileValid() {
    unsigned long long nBytes = 0;
    int S = signatureBytes();
    // The minimum is the signature, the version and the end marker. It also keeps nBytes - 4 below
    // from reaching into the signature or wrapping.
    if (!measureFile(m_pFile, &nBytes) || nBytes < (unsigned long long)S + 8) return 0;
    // The first record of the length; rawWrite extends it from here and bytesLeftInFile depends on
    // it.
    m_nFileBytes = nBytes;
    m_nCursor = (long long)nBytes;
    m_nLastIO = kIONone;
    char signature[CFS_MAX_FILE_SIGN_LEN];
    unsigned char marker[4];
    if (!seekTo(0) || !rawRead(signature, (unsigned)S) ||
        memcmp(signature, m_szSignature, (size_t)S) != 0)
        return 0;
    if (!seekTo(nBytes - 4) || !rawRead(marker, 4)) return 0;
    return cfsGetLE32(marker) == kEndMarker;
}

int CFSFile::OpenA(const char *utf8Path, CFSFileMode mode) {
    return openPath(utf8Path, mode, false);
}

int CFSFile::OpenCopyA(const char *utf8Path) {
    return openPath(utf8Path, kCFSFileModeReadWrite, true);
}

// OpenA, and with bCopy OpenCopyA (mode 3).
int CFSFile::openPath(const char *utf8Path, CFSFileMode mode, bool bCopy) {
    errno = 0;
    const int nGeneralCode = mode == kCFSFileModeRead ? kCFSErrRead : kCFSErrWrite;
    const char *szShownPath = utf8Path != nullptr ? utf8Path : "";
    if (m_pFile != nullptr) {
        // One file per object: the open one is left alone.
        Dbg1("[Failed] CFSFile::OpenA: can not open the file '%s'.\n", szShownPath);
        return nGeneralCode;
    }
    // A null path counts as length 0 and is refused together with an empty one. 254 bytes are
    // accepted and 255 are not.
    size_t nPathBytes = utf8Path != nullptr ? strlen(utf8Path) : 0;
    if (nPathBytes < 1 || nPathBytes > kMaxPathBytes) {
        Dbg1("[Failed] CFSFile::OpenA: can not open the file '%s'.\n", szShownPath);
        return nGeneralCode;
    }

    const char *szOpenMode = nullptr;
    switch (mode) {
        case kCFSFileModeReadWrite:
            if (!bCopy) {
                szOpenMode = "r+b";
                break;
            }
            [[fallthrough]];  // a copy is written as a side file, as in create mode
        case kCFSFileModeCreate: {
            // Side files have the stricter limit: a path of 250 bytes can be opened for reading or
            // in place, but not created or copied.
            if (nPathBytes > kMaxCreatePathBytes) {
                Dbg1("[Failed] CFSFile::OpenA: can not open the file '%s'.\n", utf8Path);
                return kCFSErrWrite;
            }
            int rc = openSideFile(utf8Path, bCopy);
            if (rc != kCFSOk) {
                Dbg1("[Failed] CFSFile::OpenA: can not open the file '%s'.\n", utf8Path);
                return rc;
            }
            break;
        }
        case kCFSFileModeRead:
            szOpenMode = "rb";
            break;
        default:
            Dbg1("[Failed] CFSFile::OpenA: can not open the file '%s'.\n", utf8Path);
            return kCFSErrRead;
    }

    // Set only for the modes that work on the file directly. Create mode and copies already have
    // their handle from openSideFile.
    if (szOpenMode != nullptr) {
        errno = 0;
        m_pFile = PlatFile_Open(utf8Path, szOpenMode);
        if (m_pFile == nullptr) {
            // Read before the log line, as errno may not survive it. An error that left errno at 0
            // falls back to the mode's general code.
            int rc = CFS_GetCFSErrCode(mode == kCFSFileModeRead);
            Dbg1("[Failed] CFSFile::OpenA: can not open the file '%s'.\n", utf8Path);
            return rc != kCFSOk ? rc : nGeneralCode;
        }
        PlatFile_SetBuffer(m_pFile, kIOBufferBytes);  // without it the file is only slower
    }
    // Recorded before the checks, so that a failed open deletes the side
    // file it made.
    m_nMode = mode;
    memcpy(m_szPath, utf8Path, nPathBytes + 1);
    m_nCursor = 0;
    m_nLastIO = kIONone;

    if (!isFileValid()) {
        Dbg1("[Failed] CFSFile::IsFileValid: file is invalid!");
        Dbg1("[Failed] CFSFile::OpenA: can not open the file '%s'.\n", utf8Path);
        CloseOnFailure();
        return nGeneralCode;
    }
    // S + 4 is the first byte after the version, where the first stream header or the end marker
    // stands.
    if (!seekTo((unsigned long long)signatureBytes() + 4)) {
        Dbg1("[Failed] CFSFile::OpenA: can not open the file '%s'.\n", utf8Path);
        CloseOnFailure();
        return nGeneralCode;
    }
    Dbg1("CFSFile::OpenA: file '%s' opened.\n", m_szPath);
    if (!scanForStreams()) {
        CloseOnFailure();
        return nGeneralCode;
    }
    return kCFSOk;
}

// Converts the path and hands over to OpenA, which applies its own checks again, including the
// shorter limit for create mode.
int CFSFile::OpenW(const unsigned short *path, CFSFileMode mode) {
    const int nGeneralCode = mode == kCFSFileModeRead ? kCFSErrRead : kCFSErrWrite;
    if (path == nullptr) return nGeneralCode;
    // A null output only measures. The result is checked before converting, so the fixed buffer
    // below, with one byte for the terminator, is large enough.
    int nBytes = UCS2_UTF16ToUTF8(path, nullptr);
    if (nBytes < 1 || (size_t)nBytes > kMaxPathBytes) {
        Dbg1("[Failed] CFSFile::OpenA: can not open the file '%S'.\n", path);
        return nGeneralCode;
    }
    char szPath[kMaxPathBytes + 1];
    UCS2_UTF16ToUTF8(path, szPath);
    return OpenA(szPath, mode);
}

// Reads the stream headers from S + 4 on: a stream marker starts a stream
// (T at least 18 and within the format's 32-bit offsets, U, a name of at
// least one unit); the end marker or any other value ends the scan.
int CFSFile::scanForStreams() {
    destroyStreams();
    unsigned long long nOffset = (unsigned long long)signatureBytes() + 4;
    int ok = 1;

    struct RawSource {
        CFSFile *file;
        // Goes to rawRead directly because the scan positions the cursor itself for each header.
        int ReadBlock(void *pData, unsigned nBytes) { return file->rawRead(pData, nBytes); }
    } source = {this};

    for (;;) {
        unsigned char word[4];
        if (!seekTo(nOffset) || !rawRead(word, 4)) {
            ok = 0;
            break;
        }
        unsigned int marker = cfsGetLE32(word);
        if (marker != kStreamMarker) break;  // the end marker, or left-overs of removed streams

        unsigned int nTotal = 0, nUsed = 0;
        CFlexStr<unsigned short> name;
        // The reads must run in this order, as each one continues where the last stopped. The sum
        // is formed in 64 bits, so the comparison with the format's limit cannot wrap and the
        // start offset fits the unsigned cast below.
        if (!cfsReadU32(source, &nTotal) || nTotal < kMinStreamTotal ||
            !cfsReadU32(source, &nUsed) ||
            !cfsReadString(source, bytesLeftInFile(), name, (unsigned long long *)nullptr) ||
            name.GetLength() < 1 || nOffset + nTotal > kMaxFileOffset) {
            ok = 0;
            break;
        }
        CFSStream *stream =
            new (std::nothrow) CFSStream(this, (unsigned)nOffset, nTotal, nUsed, name);
        // The array owns a stream only after a successful Add, so a refused one is deleted here;
        // deleting null does nothing.
        if (stream == nullptr || m_aStreams.Add(stream) < 0) {
            delete stream;
            ok = 0;
            break;
        }
        nOffset += nTotal;
    }

    // Runs after failures too, so the cursor does not stay inside a half-read header.
    if (!seekTo((unsigned long long)signatureBytes() + 4)) ok = 0;
    if (ok)
        Dbg1("CFSFile::ScanForStreams: scan is done successfully, %d stream(s) found.\n",
             m_aStreams.GetSize());
    else
        Dbg1("[Failed] CFSFile::ScanForStreams: scan is abort with error, %d stream(s) found.\n",
             m_aStreams.GetSize());
    return ok;
}

// ---------------------------------------------------------------------------
// Closing

CFSStream *CFSFile::streamAt(int i) const {
    // The array holds plain CClassObject pointers. Both places that add to it store a CFSStream,
    // which is what makes this cast valid. The index is not checked.
    return static_cast<CFSStream *>(m_aStreams.GetData()[i]);
}

// The file owns its streams: pointers handed out earlier by the append, open and array copy calls
// are dangling after this.
void CFSFile::destroyStreams() {
    for (int i = 0; i < m_aStreams.GetSize(); ++i) delete streamAt(i);
    m_aStreams.RemoveAll();
    m_pActiveStream = nullptr;
}

int CFSFile::anyStreamOpen() const {
    for (int i = 0; i < m_aStreams.GetSize(); ++i)
        if (streamAt(i)->IsOpened()) return 1;
    return 0;
}

// The offset where the next stream goes. Streams lie in list order without gaps, so the last one
// decides: start 100 and total 50 give 150. With no streams it is the end of the version word.
unsigned long long CFSFile::bodyEnd() const {
    int n = m_aStreams.GetSize();
    if (n == 0) return (unsigned long long)signatureBytes() + 4;
    const CFSStream *last = streamAt(n - 1);
    return (unsigned long long)last->m_nStart + last->m_nTotal;
}

// Returns 1 when nothing is open. With a stream still open it returns 0 and changes nothing, so
// the caller can close the stream and try again. In other cases the object ends up closed, even
// when the result is 0.
int CFSFile::Close() {
    if (m_pFile == nullptr) return 1;
    if (anyStreamOpen()) {
        Dbg1("[Failed] CFSFile::Close: can not close file '%s'.\n", m_szPath);
        return 0;
    }

    int ok = 1;
    const int bWritable = IsWritable();
    if (bWritable) {
        // The end marker must follow the last stream: the last four bytes
        // of the file count only when they lie at or after its end, so the
        // trailing stream's own data is never taken for a marker.
        unsigned long long nEnd = bodyEnd();
        unsigned long long nBytes = 0;
        unsigned char word[4];
        // In a new file with a 4-byte signature bodyEnd is 8 and the length 12, so the marker
        // counts. After appending a stream of total 30 both are 38, the test fails and a marker is
        // added at 38. The tests run left to right, so nBytes is valid before it is used.
        int bHasMarker = measureFile(m_pFile, &nBytes) && nBytes >= nEnd + 4 &&
                         seekTo(nBytes - 4) && rawRead(word, 4) && cfsGetLE32(word) == kEndMarker;
        if (!bHasMarker) {
            cfsPutLE32(word, kEndMarker);
            m_nLastIO = kIONone;
            // Measured again because the test above may have stopped at any of its steps. The
            // marker goes to the end of the file, not to bodyEnd, so it remains the last four
            // bytes even with left-overs in between.
            if (!measureFile(m_pFile, &nBytes) || !seekTo(nBytes) || rawWrite(word, 4) != kCFSOk)
                ok = 0;
        }
        // Left-overs of removed streams may lie between the last stream and
        // the end marker. When they begin with a stream marker (a shorter
        // stream appended where a longer one was removed ends on one), a
        // reader would take them for a stream and refuse the file, so that
        // word is cleared as a removed stream's marker is. The seek flushes
        // the end marker just written, so a failure here is a failed write.
        if (ok && !measureFile(m_pFile, &nBytes)) ok = 0;
        // From nEnd + 8 on, the word at nEnd is separate from the end marker. With exactly nEnd +
        // 4 bytes it would be the marker itself.
        if (ok && nBytes >= nEnd + 8) {
            if (!seekTo(nEnd) || !rawRead(word, 4))
                ok = 0;
            else if (cfsGetLE32(word) == kStreamMarker && rawWriteDWordAt(nEnd, 0) != kCFSOk)
                ok = 0;
        }
        // A write of this file that failed earlier (and was perhaps ignored)
        // also makes the file unfit to replace its target.
        if (ok && PlatFile_WriteError(m_pFile)) ok = 0;
        // Flushing before the commit brings out errors of buffered writes while the side file can
        // still be abandoned.
        if (ok && PlatFile_Flush(m_pFile) != 0) ok = 0;
    }
    // Done while the object still has its handle, and after bodyEnd has been used, because that
    // needs the last stream.
    destroyStreams();
    // A side file replaces its target only when everything before succeeded.
    if (closeHandle(ok) != 0 && bWritable) ok = 0;
    if (!ok) {
        Dbg1("[Failed] CFSFile::Close: can not close file '%s'.\n", m_szPath);
    } else {
        Dbg1("CFSFile::Close: file '%s' closed.\n", m_szPath);
    }
    m_nMode = kCFSFileModeNone;
    m_szPath[0] = '\0';
    m_nFileBytes = 0;
    return ok;
}

// The way out that writes no end marker and never commits. It closes streams that are still open
// along with the file. A file opened for writing in place keeps the bytes already written, as
// there is no side file to throw away.
void CFSFile::CloseOnFailure() {
    if (m_pFile == nullptr && m_nMode == kCFSFileModeNone) return;
    destroyStreams();
    closeHandle(0);
    m_nMode = kCFSFileModeNone;
    m_szPath[0] = '\0';
    m_nFileBytes = 0;
}

// ---------------------------------------------------------------------------
// Version, size, path

int CFSFile::GetVersion(unsigned *pnVersion) {
    if (m_pFile == nullptr || pnVersion == nullptr) return 0;
    unsigned long long nSaved = 0;
    int bSaved = saveCursor(&nSaved);
    unsigned char word[4];
    int ok = seekTo((unsigned long long)signatureBytes()) && rawRead(word, 4);
    restoreCursor(bSaved, nSaved);
    if (!ok) {
        Dbg1("[Failed] CFSFile::SetVersion: can not get file's version.\n");
        return 0;
    }
    *pnVersion = cfsGetLE32(word);
    return 1;
}

int CFSFile::SetVersion(unsigned nVersion) {
    if (!IsWritable()) {
        Dbg1("[Failed] CFSFile::SetVersion: can not set file's version.\n");
        return 0;
    }
    // A failing seek reports through errno, which should then not hold an earlier error.
    errno = 0;
    unsigned long long nSaved = 0;
    int bSaved = saveCursor(&nSaved);
    int rc = rawWriteDWordAt((unsigned long long)signatureBytes(), nVersion);
    restoreCursor(bSaved, nSaved);
    if (rc != kCFSOk) {
        Dbg1("[Failed] CFSFile::SetVersion: can not set file's version.\n");
        return 0;
    }
    return 1;
}

// Measures the file itself and does not use m_nFileBytes. A length above 4294967295 doesn't fit
// the result and counts as a failure.
int CFSFile::GetSize(unsigned *pnBytes) {
    if (m_pFile == nullptr || pnBytes == nullptr) return 0;
    unsigned long long nSaved = 0;
    int bSaved = saveCursor(&nSaved);
    unsigned long long nBytes = 0;
    int ok = measureFile(m_pFile, &nBytes);
    // measureFile left the handle at the end; recording that keeps the cursor true even if
    // restoreCursor can't move it back.
    m_nCursor = ok ? (long long)nBytes : -1;
    m_nLastIO = kIONone;
    restoreCursor(bSaved, nSaved);
    if (!ok || nBytes > kMaxFileOffset) return 0;
    *pnBytes = (unsigned)nBytes;
    return 1;
}

// In create mode and for copies this is the side file being written, not the target. The text
// belongs to the save or to this object, so copy it if it is needed after closing.
const char *CFSFile::GetPathAndNameUTF8() const {
    if (m_pFile == nullptr) return nullptr;
    return m_pSave != nullptr ? CFSSave_SidePath(m_pSave) : m_szPath;
}

int CFSFile::GetPathAndNameW(unsigned short *out, int capacity) const {
    const char *szPath = GetPathAndNameUTF8();
    if (szPath == nullptr || out == nullptr) return 0;
    int nUnits = UCS2_UTF8ToUTF16(szPath, nullptr);
    // The capacity includes the terminator: a path of 10 units needs 11.
    if (nUnits < 0 || nUnits + 1 > capacity) return 0;
    UCS2_UTF8ToUTF16(szPath, out);
    return 1;
}

// ---------------------------------------------------------------------------
// Streams

int CFSFile::indexOfStream(const unsigned short *name) const {
    if (name == nullptr) return -1;
    int nNameUnits = FlexStr_LenW(name);
    for (int i = 0; i < m_aStreams.GetSize(); ++i) {
        const CFlexStr<unsigned short> &streamName = streamAt(i)->GetName();
        int nUnits = streamName.GetLength();
        if (nNameUnits == nUnits &&
            memcmp(streamName.GetBufferPtr(), name, (size_t)nUnits * sizeof(unsigned short)) == 0)
            return i;
    }
    return -1;
}

// Writes a complete stream at bodyEnd, over the old end marker or left-overs there; Close puts a
// marker back at the end. The header and all size bytes are on file before the stream object
// exists. The new stream is open when handed out and belongs to this file, and it has to be closed
// before Close or RemoveTrailingStream will work.
int CFSFile::AppendNewStreamW(CFSStream **ppStream, const unsigned short *name, unsigned size) {
    errno = 0;
    if (ppStream != nullptr) *ppStream = nullptr;
    // An empty name would make a stream the scan refuses.
    if (ppStream == nullptr || name == nullptr || name[0] == 0 || !IsWritable() ||
        indexOfStream(name) >= 0) {
        Dbg1("[Failed] CFSFile::AppendNewStream: can not add new stream '%lS'.\n",
             name != nullptr ? name : UCS2_L(""));
        return kCFSErrWrite;
    }
    CFlexStr<unsigned short> streamName(name);
    unsigned long long nStart = bodyEnd();
    // A name of 3 units makes a header of 17 + 6 = 23 bytes, and with a size of 100 the total is
    // 123.
    unsigned long long nHeader = kStreamHeaderFixedBytes + 2ull * (unsigned)streamName.GetLength();
    unsigned long long nTotal = nHeader + size;
    // Computed in 64 bits. Once this holds, the casts of nStart and nTotal to unsigned lose
    // nothing.
    if (nStart + nTotal > kMaxFileOffset) {
        Dbg1("[Failed] CFSFile::AppendNewStream: can not add new stream '%lS'.\n", name);
        return kCFSErrWrite;
    }

    struct RawSink {
        CFSFile *file;
        // Uses rawWrite, not WriteBlock, because the latter drops the active stream, which
        // restoreCursor below tries to keep.
        int WriteBlock(const void *pData, unsigned nBytes) { return file->rawWrite(pData, nBytes); }
    } sink = {this};

    unsigned long long nSaved = 0;
    int bSaved = saveCursor(&nSaved);
    int rc = kCFSOk;
    int bMarkerWritten = 0;
    if (!seekTo(nStart)) rc = kCFSErrWrite;
    if (rc == kCFSOk) rc = cfsWriteU32(sink, kStreamMarker);
    if (rc == kCFSOk) {
        // Set after the marker alone, because from then on any failure has to clear it again.
        bMarkerWritten = 1;
        rc = cfsWriteU32(sink, (unsigned)nTotal);
    }
    // The used size starts at 0: space is reserved but holds no data yet.
    if (rc == kCFSOk) rc = cfsWriteU32(sink, 0);
    if (rc == kCFSOk) rc = cfsWriteString(sink, streamName);
    if (rc == kCFSOk && size > 0) {
        // The buffer never exceeds the stream: a size of 0x50000000 takes one write of 0x40000000
        // and one of 0x10000000. Filling the whole range gives the file the length the header
        // promises and wipes older bytes there.
        unsigned nChunk = size < kZeroChunkMaxBytes ? size : kZeroChunkMaxBytes;
        void *zeros = calloc(nChunk, 1);
        if (zeros == nullptr) rc = kCFSErrWrite;
        for (unsigned nLeft = size; rc == kCFSOk && nLeft > 0;) {
            unsigned nNow = nLeft < nChunk ? nLeft : nChunk;
            rc = rawWrite(zeros, nNow);
            nLeft -= nNow;
        }
        free(zeros);
    }
    if (rc != kCFSOk && bMarkerWritten) {
        // A marker left behind would make the scan read a half-written
        // stream: it is cleared as a removed stream's marker is.
        rawWriteDWordAt(nStart, 0);
    }
    restoreCursor(bSaved, nSaved);
    if (rc != kCFSOk) {
        Dbg1("[Failed] CFSFile::AppendNewStream: can not add new stream '%lS'.\n", name);
        return rc;
    }

    CFSStream *stream =
        new (std::nothrow) CFSStream(this, (unsigned)nStart, (unsigned)nTotal, 0, streamName);
    if (stream == nullptr || m_aStreams.Add(stream) < 0) {
        delete stream;
        Dbg1("[Failed] CFSFile::AppendNewStream: can not add new stream '%lS'.\n", name);
        return kCFSErrNoMemory;
    }
    stream->m_nWritePos = 0;
    *ppStream = stream;
    Dbg1("CFSFile::AppendNewStream: new stream '%lS' added.\n", name);
    // The stream stays in the list whether or not Open succeeds.
    return stream->Open() ? kCFSOk : kCFSErrWrite;
}

int CFSFile::AppendNewStreamA(CFSStream **ppStream, const char *name, unsigned size) {
    if (name == nullptr) return AppendNewStreamW(ppStream, nullptr, size);
    // The widened name is a temporary that lives until the call returns, so the pointer taken from
    // it stays valid throughout. Null goes to the wide version above, which logs the failure and
    // clears *ppStream.
    return AppendNewStreamW(ppStream, widenName(name), size);
}

int CFSFile::OpenStreamW(CFSStream **ppStream, const unsigned short *name) {
    int i = indexOfStream(name);
    CFSStream *stream = i >= 0 ? streamAt(i) : nullptr;
    // Open comes last, so a null ppStream or a stream already in use is refused before anything is
    // opened. On failure *ppStream keeps its old value, unlike in AppendNewStreamW.
    if (ppStream == nullptr || stream == nullptr || stream->IsOpened() || !stream->Open()) {
        Dbg1("[Failed] CFSFile::OpenStream: can not open stream '%lS'.\n",
             name != nullptr ? name : UCS2_L(""));
        return 0;
    }
    *ppStream = stream;
    return 1;
}

int CFSFile::OpenStreamA(CFSStream **ppStream, const char *name) {
    if (name == nullptr) return OpenStreamW(ppStream, nullptr);
    return OpenStreamW(ppStream, widenName(name));
}

int CFSFile::HasStreamW(const unsigned short *name) const { return indexOfStream(name) >= 0; }

int CFSFile::HasStreamA(const char *name) const {
    if (name == nullptr) return 0;
    return HasStreamW(widenName(name));
}

int CFSFile::CloseStream(CFSStream *stream) {
    // A stream of another CFSFile is refused, since its position refers to that file's cursor.
    if (stream == nullptr || stream->m_pFile != this) return 0;
    return stream->Close();
}

int CFSFile::GetStreamCount() const { return m_pFile != nullptr ? m_aStreams.GetSize() : 0; }

int CFSFile::GetStreamCount(unsigned *pnCount) const {
    if (m_pFile == nullptr || pnCount == nullptr) return 0;
    *pnCount = (unsigned)m_aStreams.GetSize();
    return 1;
}

// Indexes from 0 in file order. The pointer leads into the stream's own name and lasts only as
// long as that stream.
int CFSFile::GetNthStreamName(const unsigned short **pName, int n) const {
    if (pName == nullptr || n < 0 || n >= m_aStreams.GetSize()) return 0;
    *pName = streamAt(n)->GetName().GetBufferPtr();
    return 1;
}

// Compares addresses only and does not look into the stream passed in.
int CFSFile::IsTrailingStream(const CFSStream *stream) const {
    int n = m_aStreams.GetSize();
    return stream != nullptr && n > 0 && streamAt(n - 1) == stream;
}

// Clears only the four marker bytes, which ends a later scan at this point. The file keeps its
// length and its end marker, and the next append starts at the same offset. An open stream is
// refused, as its user still holds the pointer.
int CFSFile::RemoveTrailingStream() {
    int n = m_aStreams.GetSize();
    CFSStream *last = n > 0 ? streamAt(n - 1) : nullptr;
    if (!IsWritable() || last == nullptr || last->IsOpened()) {
        Dbg1("[Failed] CFSFile::RemoveTrailingStream: can not remove trailing stream!\n");
        return 0;
    }
    errno = 0;
    unsigned long long nSaved = 0;
    int bSaved = saveCursor(&nSaved);
    int rc = rawWriteDWordAt(last->m_nStart, 0);
    restoreCursor(bSaved, nSaved);
    if (rc != kCFSOk) {
        // The marker is still there: the stream stays.
        Dbg1("[Failed] CFSFile::RemoveTrailingStream: can not remove trailing stream!\n");
        return 0;
    }
    Dbg1("CFSFile::RemoveTrailingStream: trailing stream '%lS' removed.\n",
         last->GetName().GetBufferPtr());
    // Must come before the delete, or SetActiveStream and GetActiveStream would work with a
    // dangling pointer.
    if (m_pActiveStream == last) m_pActiveStream = nullptr;
    m_aStreams.RemoveAt(n - 1, 1);
    delete last;
    return 1;
}

// Removes from the end backwards until the named stream is gone: with streams A, B, C, D and the
// name B, it takes D, C and B and leaves A. It stops with 0 at a stream that is open or can't be
// cleared, and those already removed stay removed.
int CFSFile::RemoveStreamAndAfterW(const unsigned short *name) {
    if (!IsWritable() || indexOfStream(name) < 0) return 0;
    for (;;) {
        int n = m_aStreams.GetSize();
        if (n == 0) return 0;
        const CFlexStr<unsigned short> &lastName = streamAt(n - 1)->GetName();
        // Compared before the removal, which deletes the stream and the name with it. This also
        // covers a name obtained from the stream itself through GetNthStreamName.
        int bIsNamed = lastName == name;
        if (!RemoveTrailingStream()) return 0;
        if (bIsNamed) return 1;
    }
}

int CFSFile::RemoveStreamAndAfterA(const char *name) {
    if (name == nullptr) return 0;
    return RemoveStreamAndAfterW(widenName(name));
}

// Copies the pointers, not the streams. They stay owned by this file, so the caller must not
// delete them or keep them past a removal or Close.
int CFSFile::GetStreamArrayCopy(TCArray<CClassObject *> *out) const {
    if (out == nullptr) return 0;
    out->RemoveAll();
    for (int i = 0; i < m_aStreams.GetSize(); ++i) out->Add(m_aStreams.GetData()[i]);
    return 1;
}

// ---------------------------------------------------------------------------
// Active stream

int CFSFile::SetActiveStream(CFSStream *stream, int writing) {
    if (stream == nullptr) {
        m_pActiveStream = nullptr;
        return 1;
    }
    if (m_pFile == nullptr || stream->m_pFile != this) return 0;
    // Reduced to 0 or 1, because it is compared with the stored flag and any nonzero argument
    // means writing.
    int bWriting = writing ? 1 : 0;
    // A stream at 100 with a 23-byte header and a read position of 40 goes on at 163. Reading and
    // writing keep separate positions, so changing direction usually means another target.
    unsigned long long nTarget = (unsigned long long)stream->m_nStart + stream->m_nHeader +
                                 (bWriting ? stream->m_nWritePos : stream->m_nReadPos);
    // No move while the cursor already stands where this stream goes on.
    if (m_pActiveStream == stream && m_bActiveWriting == bWriting && m_nCursor >= 0 &&
        (unsigned long long)m_nCursor == nTarget)
        return 1;
    if (!seekTo(nTarget)) {
        m_pActiveStream = nullptr;
        return 0;
    }
    m_pActiveStream = stream;
    m_bActiveWriting = bWriting;
    return 1;
}

// Both outputs are filled even when no stream is active; the flag is then left from the last one,
// and the result 0 tells so.
int CFSFile::GetActiveStream(CFSStream **ppStream, int *pWriting) const {
    if (ppStream != nullptr) *ppStream = m_pActiveStream;
    if (pWriting != nullptr) *pWriting = m_bActiveWriting;
    return m_pActiveStream != nullptr;
}

int CFSFile::IsActiveStream(const CFSStream *stream, int writing) const {
    return stream != nullptr && stream->m_pFile == this && stream == m_pActiveStream &&
           m_bActiveWriting == (writing != 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Lower-level operations at the cursor

namespace {
// Byte source and sink over the file's raw cursor operations.
struct FileSource {
    // Not owned; the object lives only for one typed operation.
    CFSFile *file;
    // Because this is the public ReadBlock, each typed read also drops the active stream: it moves
    // the cursor without advancing that stream's position.
    int ReadBlock(void *pData, unsigned nBytes) { return file->ReadBlock(pData, nBytes); }
};
struct FileSink {
    CFSFile *file;
    int WriteBlock(const void *pData, unsigned nBytes) { return file->WriteBlock(pData, nBytes); }
};
}  // namespace

// Tells a closed file from one opened for reading, which IsWritable alone cannot.
int CFSFile::checkWritable() const {
    if (m_pFile == nullptr) return kCFSErrNotOpen;
    return IsWritable() ? kCFSOk : kCFSErrWrite;
}

int CFSFile::ReadBlock(void *pData, unsigned nBytes) {
    m_pActiveStream = nullptr;
    if (m_pFile == nullptr || pData == nullptr || nBytes == 0) return 0;
    return rawRead(pData, nBytes);
}

// Zero bytes count as an error here, so callers for which an empty write is normal must handle
// that case first, as WriteItems does.
int CFSFile::WriteBlock(const void *pData, unsigned nBytes) {
    m_pActiveStream = nullptr;
    if (!IsWritable() || pData == nullptr || nBytes == 0) return kCFSErrWrite;
    errno = 0;
    return rawWrite(pData, nBytes);
}

// The typed readers and writers: one body each, with their failure line.
#define CFS_FILE_READ(call, line)                   \
    do {                                            \
        FileSource source = {this};                 \
        if (m_pFile != nullptr && (call)) return 1; \
        Dbg1(line);                                 \
        return 0;                                   \
    } while (0)

// The call argument is pasted in after sink is declared, which is why the methods below can name
// sink in it. It is evaluated only when the file is writable. The macro returns from the method,
// so nothing may follow it.
#define CFS_FILE_WRITE(call, line)     \
    do {                               \
        int rc = checkWritable();      \
        FileSink sink = {this};        \
        if (rc == kCFSOk) rc = (call); \
        if (rc != kCFSOk) Dbg1(line);  \
        return rc;                     \
    } while (0)

int CFSFile::ReadDWord(unsigned int *pValue) {
    CFS_FILE_READ(cfsReadU32(source, pValue),
                  "[Failed] CFSFile::ReadDWord: can not read a DWORD from file.\n");
}

int CFSFile::WriteDWord(unsigned int value) {
    CFS_FILE_WRITE(cfsWriteU32(sink, value),
                   "[Failed] CFSFile::WriteDWord: can not write a DWORD to file.\n");
}

int CFSFile::ReadWord(unsigned short *pValue) {
    CFS_FILE_READ(cfsReadU16(source, pValue),
                  "[Failed] CFSFile::ReadWord: can not read a WORD from file.\n");
}

int CFSFile::WriteWord(unsigned short value) {
    CFS_FILE_WRITE(cfsWriteU16(sink, value),
                   "[Failed] CFSFile::WriteWord: can not write a WORD to file.\n");
}

int CFSFile::ReadInt(int *pValue) {
    CFS_FILE_READ(cfsReadI32(source, pValue),
                  "[Failed] CFSFile::ReadInt: can not read an int from file.\n");
}

int CFSFile::WriteInt(int value) {
    // The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF.
    CFS_FILE_WRITE(cfsWriteU32(sink, (unsigned)value),
                   "[Failed] CFSFile::WriteInt: can not write an int to file.\n");
}

int CFSFile::ReadLong(long *pValue) {
    CFS_FILE_READ(cfsReadLong(source, pValue),
                  "[Failed] CFSFile::ReadLong: can not read a long number from file.\n");
}

int CFSFile::WriteLong(long value) {
    CFS_FILE_WRITE(cfsWriteLong(sink, value),
                   "[Failed] CFSFile::WriteLong: can not write a long number to file.\n");
}

int CFSFile::ReadFloat(float *pValue) {
    CFS_FILE_READ(cfsReadFloatText(source, pValue),
                  "[Failed] CFSFile::ReadFloat: can not read a float number from file.\n");
}

// Stores the number as text, with at most 24 digits after the point: 0.5 with precision 6 becomes
// "5.0e-01". Digits beyond the precision are lost. The value is formatted before the file's state
// is checked, which costs only time on a closed file.
int CFSFile::WriteFloat(float value, int precision) {
    char szText[kCFSNumberTextCapacity];
    CFS_Float2String(value, precision, szText);
    CFS_FILE_WRITE(cfsWriteNumberText(sink, szText),
                   "[Failed] CFSFile::WriteFloat: can not write a float number to file.\n");
}

int CFSFile::ReadDouble(double *pValue) {
    CFS_FILE_READ(cfsReadDoubleText(source, pValue),
                  "[Failed] CFSFile::ReadDouble: can not read a double number from file.\n");
}

int CFSFile::WriteDouble(double value, int precision) {
    char szText[kCFSNumberTextCapacity];
    CFS_Double2String(value, precision, szText);
    CFS_FILE_WRITE(cfsWriteNumberText(sink, szText),
                   "[Failed] CFSFile::WriteDouble: can not write a double number to file.\n");
}

int CFSFile::ReadFloatIEEE754(float *pValue) {
    CFS_FILE_READ(cfsReadFloatIEEE(source, pValue),
                  "[Failed] CFSFile::ReadFloatIEEE754: can not read a float number from file.\n");
}

int CFSFile::WriteFloatIEEE754(float value) {
    CFS_FILE_WRITE(cfsWriteFloatIEEE(sink, value),
                   "[Failed] CFSFile::WriteFloatIEEE754: can not write a float number to file.\n");
}

int CFSFile::ReadDoubleIEEE754(double *pValue) {
    CFS_FILE_READ(cfsReadDoubleIEEE(source, pValue),
                  "[Failed] CFSFile::ReadDoubleIEEE754: can not read a double number from file.\n");
}

int CFSFile::WriteDoubleIEEE754(double value) {
    CFS_FILE_WRITE(
        cfsWriteDoubleIEEE(sink, value),
        "[Failed] CFSFile::WriteDoubleIEEE754: can not write a double number to file.\n");
}

int CFSFile::ReadCFlexStringA(CFlexStr<char> &str) {
    // bytesLeftInFile is evaluated before the string's own count is read, so the bound covers the
    // whole stored string, header included.
    CFS_FILE_READ(cfsReadString(source, bytesLeftInFile(), str, (unsigned long long *)nullptr),
                  "[Failed] CFSFile::ReadCFlexStr: can not read a string from file.\n");
}

int CFSFile::ReadCFlexStringW(CFlexStr<unsigned short> &str) {
    CFS_FILE_READ(cfsReadString(source, bytesLeftInFile(), str, (unsigned long long *)nullptr),
                  "[Failed] CFSFile::ReadCFlexStr: can not read a string from file.\n");
}

int CFSFile::WriteCFlexStringA(const CFlexStr<char> &str) {
    CFS_FILE_WRITE(cfsWriteString(sink, str),
                   "[Failed] CFSFile::WriteCFlexStr: can not write a string to file.\n");
}

int CFSFile::WriteCFlexStringW(const CFlexStr<unsigned short> &str) {
    CFS_FILE_WRITE(cfsWriteString(sink, str),
                   "[Failed] CFSFile::WriteCFlexStr: can not write a string to file.\n");
}

// Reads raw memory images with no change of byte order. The size is tested against the rest of the
// file first, so a request that is too large fails without moving the cursor. No items is a
// success.
int CFSFile::ReadItems(void *pData, int count, int size) {
    m_pActiveStream = nullptr;
    if (m_pFile == nullptr || pData == nullptr || count < 0 || size < 1) return 0;
    // Multiplied in 64 bits: 65536 items of 65536 bytes give 4294967296, which the limit below
    // refuses, where 32 bits would have wrapped to 0.
    unsigned long long nBytes = (unsigned long long)count * (unsigned)size;
    if (nBytes == 0) return 1;
    if (nBytes > UINT_MAX || nBytes > bytesLeftInFile()) return 0;
    return rawRead(pData, (unsigned)nBytes);
}

int CFSFile::WriteItems(const void *pData, int count, int size) {
    m_pActiveStream = nullptr;
    if (m_pFile == nullptr) return kCFSErrWrite;
    // Answered before the mode and the pointer are looked at, so writing no items succeeds even
    // with null data or a file opened for reading.
    if (count == 0) return kCFSOk;
    if (pData == nullptr || count < 0 || size < 1) return kCFSErrWrite;
    unsigned long long nBytes = (unsigned long long)count * (unsigned)size;
    if (nBytes > UINT_MAX) return kCFSErrWrite;
    return WriteBlock(pData, (unsigned)nBytes);
}

int CFSFile::MoveCursorPosAbsolute(unsigned nPos) {
    // A raw move leaves the active stream's position behind. Forgetting the stream makes its next
    // activation seek again.
    m_pActiveStream = nullptr;
    if (!seekTo(nPos)) {
        Dbg1("[Failed] CFSFile::MoveCursorPosAbsolute: can not move file's version.\n");
        return 0;
    }
    return 1;
}

int CFSFile::MoveCursorPosRelative(int nDelta) {
    m_pActiveStream = nullptr;
    unsigned long long nNow = 0;
    // Widened before negating, because the smallest int has no positive counterpart. A move to
    // before the start of the file is refused: from 20, a delta of -30 fails.
    if (!saveCursor(&nNow) || (nDelta < 0 && (unsigned long long)(-(long long)nDelta) > nNow) ||
        !seekTo(nNow + nDelta)) {
        Dbg1("[Failed] CFSFile::MoveCursorPosRelative: can not move file's cursor position.\n");
        return 0;
    }
    return 1;
}

int CFSFile::MoveCursorPosToStart() { return MoveCursorPosAbsolute(0); }

// Ends up behind the end marker, at the file's full length, not at the end of the last stream.
int CFSFile::MoveCursorPosToEnd() {
    m_pActiveStream = nullptr;
    unsigned long long nBytes = 0;
    if (m_pFile == nullptr || !measureFile(m_pFile, &nBytes)) {
        m_nCursor = -1;
        Dbg1("[Failed] CFSFile::MoveCursorToEnd: can not move file's cursor position.\n");
        return 0;
    }
    // measureFile bypasses seekTo, so the cursor and the last operation are recorded by hand.
    m_nCursor = (long long)nBytes;
    m_nLastIO = kIONone;
    return 1;
}

// Asks the C library and not m_nCursor, so it also works after a failed read or write has made the
// tracked position unknown. It moves nothing and keeps the active stream.
int CFSFile::GetCursorPos(unsigned *pnPos) {
    long long nPos = m_pFile != nullptr ? PlatFile_Tell(m_pFile) : -1;
    if (pnPos == nullptr || nPos < 0 || (unsigned long long)nPos > kMaxFileOffset) {
        Dbg1("[Failed] CFSFile::GetCursorPos: can not get file's cursor position.\n");
        return 0;
    }
    *pnPos = (unsigned)nPos;
    return 1;
}
