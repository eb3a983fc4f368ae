// Fuzz target: arbitrary bytes as a container file. The file is opened for
// reading, every stream is opened and read with every typed reader, directly
// and through a serialisation buffer (arrays included); then it is opened for
// changing in place, streams are written, removed and appended, and closed.
// The same bytes are also read as a received memory block. Nothing may
// crash, leak or read out of bounds, and no read may pass a stream's used
// size. What the change wrote must read back: each stream written (and not
// removed after) holds the number and the text at the place they went, and
// the appended stream its number. Byte 0 of the input chooses the changes;
// its bit 1 also chooses a signature of our own instead of the default one.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStamp.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/ClassObject.h"
#include "fuzz/FuzzSupport.h"

// Reads with reader `kind` until it fails (at most a few hundred times).
template <class Reader>
static void readAll(Reader &r, int kind) {
    for (int i = 0; i < 256; ++i) {
        unsigned char b;
        unsigned short w;
        int n;
        unsigned int u;
        long l;
        float f;
        double d;
        CFlexStr<char> a;
        CFlexStr<unsigned short> s;
        unsigned char items[24];
        int ok = 0;
        switch (kind) {
            case 0:
                ok = r.ReadByte(&b);
                break;
            case 1:
                ok = r.ReadWord(&w);
                break;
            case 2:
                ok = r.ReadInt(&n);
                break;
            case 3:
                ok = r.ReadDWord(&u);
                break;
            case 4:
                ok = r.ReadLong(&l);
                break;
            case 5:
                ok = r.ReadFloat(&f);
                break;
            case 6:
                ok = r.ReadDouble(&d);
                break;
            case 7:
                ok = r.ReadFloatIEEE754(&f);
                break;
            case 8:
                ok = r.ReadDoubleIEEE754(&d);
                break;
            case 9:
                ok = r.ReadCFlexStringA(a);
                break;
            case 10:
                ok = r.ReadCFlexStringW(s);
                break;
            case 11:
                ok = r.ReadItems(items, 3, 8);
                break;
            default:
                ok = r.ReadBlock(items, 5);
                break;
        }
        if (!ok) return;
    }
}
static const int kReaderKinds = 13;

static void checkStream(CFSStream *s) {
    unsigned nUsed = 0, nPos = 0;
    if (!s->GetDataSize(&nUsed) || !s->GetReadPos(&nPos) || nPos > nUsed) abort();
}

static void readArrays(CFSStreamBuffer &buffer) {
    TCArray<int> ints;
    TCArray<double> doubles;
    TCArray<unsigned short> units;
    ints.Serialize(buffer, nullptr);
    doubles.Serialize(buffer, nullptr);
    units.Serialize(buffer, nullptr);
    if (ints.GetSize() < 0 || ints.GetSize() > ints.GetAllocatedSize()) abort();
}

// The signature of this input's file.
static const char *s_signature = CFS_DEFAULT_FILE_SIGN;

// What changeFile wrote: into stream `name`, at nPos, the number and "fz".
struct Written {
    std::vector<unsigned short> name;
    unsigned nPos;
    int value;
};

static std::vector<unsigned short> nameOf(const unsigned short *name) {
    std::vector<unsigned short> units;
    for (; *name != 0; ++name) units.push_back(*name);
    units.push_back(0);
    return units;
}

static void readFile(const char *path) {
    CFSFile file(s_signature);
    if (file.OpenA(path, kCFSFileModeRead) != 0) return;
    unsigned version = 0, size = 0;
    file.GetVersion(&version);
    file.GetSize(&size);
    for (int i = 0; i < file.GetStreamCount(); ++i) {
        const unsigned short *name = nullptr;
        if (!file.GetNthStreamName(&name, i)) abort();
        CFSStream *s = nullptr;
        if (!file.OpenStreamW(&s, name)) continue;  // a second stream of the same name
        for (int kind = 0; kind < kReaderKinds; ++kind) {
            s->SetReadPos(0);
            readAll(*s, kind);
            checkStream(s);
        }
        for (int kind = 0; kind < kReaderKinds; ++kind) {
            CFSStreamBuffer buffer(s);
            readAll(buffer, kind);
            buffer.EndOfFile();
            checkStream(s);
        }
        {
            CFSStreamBuffer buffer(s);
            readArrays(buffer);
            CFSGUID guid;
            buffer.ReadGUID(&guid);
        }
        file.CloseStream(s);
    }
    unsigned short name[kCFSStampNameCapacity], stamp[kCFSStampTimeCapacity];
    CFS_ReadFileInfoStream(&file, "FILE_INFO", name, stamp);
    file.Close();
}

// Changes the file; returns what must read back (nothing when the file
// did not open or close).
static std::vector<Written> changeFile(const char *path, uint8_t choice, bool *appended) {
    std::vector<Written> written;
    *appended = false;
    CFSFile file(s_signature);
    if (file.OpenA(path, kCFSFileModeReadWrite) != 0) return written;
    file.SetVersion(choice);
    std::vector<std::vector<unsigned short>> names;
    bool appendedNameTaken = false;
    const int nStreams = file.GetStreamCount();
    for (int i = 0; i < nStreams; ++i) {
        const unsigned short *name = nullptr;
        CFSStream *s = nullptr;
        if (!file.GetNthStreamName(&name, i)) continue;
        const std::vector<unsigned short> units = nameOf(name);
        static const char kAppended[] = "APPENDED";
        appendedNameTaken =
            appendedNameTaken || units == std::vector<unsigned short>(kAppended, kAppended + 9);
        bool seen = false;
        for (const auto &n : names) seen = seen || n == units;
        names.push_back(units);
        // A later stream of a name met before opens as the first of that
        // name, whose expected content was noted already: left alone.
        if (seen) continue;
        if (!file.OpenStreamW(&s, name)) continue;
        unsigned nUsed = 0;
        s->GetDataSize(&nUsed);
        // A damaged U far beyond the file would only make a large sparse
        // file here; such streams are read, not written.
        if (nUsed > (1u << 20)) {
            file.CloseStream(s);
            continue;
        }
        const unsigned nPos = (choice & 8) ? nUsed : nUsed / 2;
        bool ok = s->SetWritePos(nPos) == 1;
        ok = s->WriteInt(i) == 0 && ok;
        ok = s->WriteCFlexStringA("fz") == 0 && ok;
        {
            CFSStreamBuffer buffer(s);
            buffer.WriteDouble(0.5, choice);
            buffer.WriteCFlexStringW(CFlexStr<unsigned short>("fuzz"));
        }
        checkStream(s);
        file.CloseStream(s);
        // A stream of a name met before is not the one opened by name; the
        // stamp stream is written again below; the last one may be removed.
        static const char kInfo[] = "FILE_INFO";
        const bool info = units == std::vector<unsigned short>(kInfo, kInfo + 10);
        const bool removed = (choice & 2) && i == nStreams - 1;
        if (ok && !seen && !info && !removed) written.push_back({units, nPos, i});
    }
    if (choice & 2) file.RemoveTrailingStream();
    CFSStream *s = nullptr;
    if (file.AppendNewStreamA(&s, "APPENDED", choice & 4 ? 16 : 0) == 0) {
        *appended = s->WriteLong(-1) == 0 && !appendedNameTaken;
        file.CloseStream(s);
    }
    unsigned short fileName[] = {'a', '/', 'b', 0};
    CFS_AppendFileStampStream(&file, "FILE_INFO", fileName, nullptr, nullptr);
    CFS_WriteFileInfoStream(&file, "FILE_INFO", nullptr, fileName);
    if (file.Close() != 1) {
        *appended = false;
        written.clear();
    }
    return written;
}

// Reads back what changeFile wrote.
static void readBack(const char *path, const std::vector<Written> &written, bool appended) {
    if (written.empty() && !appended) return;
    CFSFile file(s_signature);
    if (file.OpenA(path, kCFSFileModeRead) != 0) abort();
    for (const Written &w : written) {
        CFSStream *s = nullptr;
        if (!file.OpenStreamW(&s, w.name.data())) abort();
        int value = -1;
        CFlexStr<char> text;
        if (!s->SetReadPos(w.nPos) || !s->ReadInt(&value) || value != w.value) abort();
        if (!s->ReadCFlexStringA(text) || text.GetLength() != 2 ||
            memcmp(text.GetBufferPtr(), "fz", 2) != 0)
            abort();
        file.CloseStream(s);
    }
    if (appended) {
        CFSStream *s = nullptr;
        long value = 0;
        if (!file.OpenStreamA(&s, "APPENDED") || !s->ReadLong(&value) || value != -1) abort();
        file.CloseStream(s);
    }
    file.Close();
}

static void readMemory(const uint8_t *data, size_t size) {
    if (size == 0 || size > (1u << 20)) return;
    for (int kind = 0; kind < kReaderKinds; ++kind) {
        CFSStreamBuffer buffer;
        if (!FuzzFillBuffer(buffer, data, size)) return;
        readAll(buffer, kind);
        if (buffer.GetReadOffset() > buffer.GetLength()) abort();
        buffer.SetReadOffset(0);
        readArrays(buffer);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = FuzzScratchFile("data.cfs");
    const uint8_t choice = size > 0 ? data[0] : 0;
    s_signature = (choice & 2) ? "FuzzSign" : CFS_DEFAULT_FILE_SIGN;
    // Half the inputs get the signature in front, so that the fuzzer spends
    // its time on the streams.
    bool bSigned = (choice & 1) != 0;
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (bSigned) fwrite(s_signature, 1, strlen(s_signature), f);
    if (size > 1) fwrite(data + 1, 1, size - 1, f);
    fclose(f);

    readFile(path.c_str());
    bool appended = false;
    const std::vector<Written> written = changeFile(path.c_str(), choice, &appended);
    readBack(path.c_str(), written, appended);
    readFile(path.c_str());
    readMemory(data, size);
    unlink(path.c_str());
    return 0;
}
