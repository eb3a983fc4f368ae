// File stamps: the "FILE_INFO" form of a name and a time stamp in a stream
// of a container file. See CFSStamp.h.
#include "MapCommon/CFSStamp.h"

#include <time.h>

#include <cstring>

#include "MapCommon/CFSFile.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/FlexStr.h"

static const char kStampFormat[] = "%d-%m-%Y %H:%M:%S";

// The current local time as a stamp into out (kCFSStampTimeCapacity
// units). Returns its length in units, 0 on failure.
static int currentStamp(unsigned short *out) {
    time_t now = time(nullptr);
    struct tm local;
    char szStamp[kCFSStampTimeCapacity];
    if (localtime_r(&now, &local) == nullptr) return 0;
    size_t nBytes = strftime(szStamp, sizeof szStamp, kStampFormat, &local);
    for (size_t i = 0; i < nBytes; ++i) out[i] = (unsigned char)szStamp[i];
    out[nBytes] = 0;
    return (int)nBytes;
}

static void copyUnits(unsigned short *out, const unsigned short *src, int nUnits) {
    memcpy(out, src, (size_t)nUnits * sizeof(unsigned short));
    out[nUnits] = 0;
}

int CFS_AppendFileStampStream(CFSFile *file, const char *stream, const unsigned short *path,
                              unsigned short *nameOut, unsigned short *stampOut) {
    int rc = kCFSErrWrite;
    unsigned short name[kCFSStampNameCapacity];
    unsigned short stamp[kCFSStampTimeCapacity];
    if (file != nullptr && file->IsWritable() && stream != nullptr && stream[0] != '\0' &&
        path != nullptr && path[0] != 0) {
        int nPathUnits = FlexStr_LenW(path);
        int nFirst = 0;
        for (int i = 0; i < nPathUnits; ++i)
            if (path[i] == '/' || path[i] == '\\') nFirst = i + 1;
        // A path that ends in a separator keeps that separator as its name.
        if (nFirst == nPathUnits) nFirst = nPathUnits - 1;
        int nNameUnits = nPathUnits - nFirst;
        int nStampUnits = currentStamp(stamp);
        if (nNameUnits >= 1 && nNameUnits <= kCFSStampNameMaxUnits && nStampUnits >= 1 &&
            nStampUnits <= kCFSStampTimeMaxUnits) {
            copyUnits(name, path + nFirst, nNameUnits);
            rc = CFS_AppendFileInfoStream(file, stream, name, stamp);
        }
    }
    if (rc != kCFSOk) {
        Dbg1("[Failed] CFS_AppendFileStampStream: can not append '%s' stream!\n",
             stream != nullptr ? stream : "");
        return rc;
    }
    if (nameOut != nullptr) copyUnits(nameOut, name, FlexStr_LenW(name));
    if (stampOut != nullptr) copyUnits(stampOut, stamp, FlexStr_LenW(stamp));
    return kCFSOk;
}

int CFS_AppendFileInfoStream(CFSFile *file, const char *stream, const unsigned short *name,
                             const unsigned short *stamp) {
    int rc = kCFSErrWrite;
    unsigned short now[kCFSStampTimeCapacity];
    int nNameUnits = FlexStr_LenW(name);
    if (stamp == nullptr || stamp[0] == 0) stamp = currentStamp(now) > 0 ? now : nullptr;
    int nStampUnits = FlexStr_LenW(stamp);
    // A stamp longer than a reader takes is refused here too, so that no
    // stamp stream is written that cannot be read back.
    if (file != nullptr && file->IsWritable() && stream != nullptr && stream[0] != '\0' &&
        nNameUnits >= 1 && nNameUnits <= kCFSStampNameMaxUnits && nStampUnits >= 1 &&
        nStampUnits <= kCFSStampTimeMaxUnits) {
        CFSStream *s = nullptr;
        rc = file->AppendNewStreamA(&s, stream, 0);
        if (rc == kCFSOk) rc = s->WriteCFlexStringW(name);
        if (rc == kCFSOk) rc = s->WriteCFlexStringW(stamp);
        if (s != nullptr && s->IsOpened() && !file->CloseStream(s) && rc == kCFSOk)
            rc = kCFSErrWrite;
    }
    if (rc != kCFSOk) {
        Dbg1("[Failed] CFS_AppendFileInfoStream: can not append '%s' stream!\n",
             stream != nullptr ? stream : "");
        return rc;
    }
    return kCFSOk;
}

// Whether a stored string has nLow to nHigh units and no NUL among them: a
// NUL would end the text early, so that what is read is not what was
// stored, and a name that reads as empty could never be written again.
static bool storedTextFits(const CFlexStr<unsigned short> &text, int nLow, int nHigh) {
    int nUnits = text.GetLength();
    if (nUnits < nLow || nUnits > nHigh) return false;
    const unsigned short *units = text.GetBufferPtr();
    for (int i = 0; i < nUnits; ++i)
        if (units[i] == 0) return false;
    return true;
}

int CFS_ReadFileInfoStream(CFSFile *file, const char *stream, unsigned short *nameOut,
                           unsigned short *stampOut) {
    int ok = file != nullptr && file->IsOpened() && stream != nullptr && stream[0] != '\0' &&
             (nameOut != nullptr || stampOut != nullptr);
    CFSStream *s = nullptr;
    if (ok) ok = file->OpenStreamA(&s, stream);
    if (ok) {
        CFlexStr<unsigned short> name, stamp;
        ok = s->ReadCFlexStringW(name) && storedTextFits(name, 1, kCFSStampNameMaxUnits);
        if (ok && nameOut != nullptr) copyUnits(nameOut, name.GetBufferPtr(), name.GetLength());
        ok = ok && s->ReadCFlexStringW(stamp) && storedTextFits(stamp, 1, kCFSStampTimeMaxUnits);
        if (ok && stampOut != nullptr) copyUnits(stampOut, stamp.GetBufferPtr(), stamp.GetLength());
        if (!file->CloseStream(s)) ok = 0;
    }
    if (!ok) {
        Dbg1("[Failed] CFS_ReadFileInfoStream: can not read '%s' stream!\n",
             stream != nullptr ? stream : "");
        return 0;
    }
    return 1;
}

int CFS_WriteFileInfoStream(CFSFile *file, const char *stream, const unsigned short *name,
                            const unsigned short *stamp) {
    unsigned short oldName[kCFSStampNameCapacity];
    unsigned short oldStamp[kCFSStampTimeCapacity];
    int ok = file != nullptr && file->IsWritable() && stream != nullptr && stream[0] != '\0' &&
             (name != nullptr || stamp != nullptr) &&
             CFS_ReadFileInfoStream(file, stream, oldName, oldStamp);
    const unsigned short *newName = (name != nullptr && name[0] != 0) ? name : oldName;
    const unsigned short *newStamp = (stamp != nullptr && stamp[0] != 0) ? stamp : oldStamp;
    int nNameUnits = FlexStr_LenW(newName);
    int nStampUnits = FlexStr_LenW(newStamp);
    if (ok)
        ok = nNameUnits <= FlexStr_LenW(oldName) && nStampUnits >= 1 &&
             nStampUnits <= kCFSStampTimeMaxUnits;

    CFSStream *s = nullptr;
    if (ok) ok = file->OpenStreamA(&s, stream);
    if (ok) {
        // Both strings are checked against the stream's area before the
        // first is written, so a refused rewrite changes nothing.
        unsigned long long nBytes = 10ull + 2ull * (unsigned)(nNameUnits + nStampUnits);
        unsigned nAlloc = 0;
        unsigned long long nHeader = 17ull + 2ull * (unsigned)s->GetName().GetLength();
        ok = s->GetAllocSize(&nAlloc) && (s->IsTrailingStream() || nHeader + nBytes <= nAlloc);
        ok = ok && s->SetWritePos(0) && s->WriteCFlexStringW(newName) == kCFSOk &&
             s->WriteCFlexStringW(newStamp) == kCFSOk;
        if (!file->CloseStream(s)) ok = 0;
    }
    if (!ok) {
        Dbg1("[Failed] CFS_WriteFileInfoStream: can not write '%s' stream!\n",
             stream != nullptr ? stream : "");
        return 0;
    }
    return 1;
}
