// Pronunciation-exception user list: the visible list over the
// pronunciation table, its two index spaces, the whole state as a stream,
// a file and a snapshot, and the user's text import, export and merge. See
// PrncExUW.h.
#include "store/PrncExUW.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/FlexStr.h"
#include "MapCommon/TFIO.h"
#include "MapCommon/UCS2.h"
#include "store/PrncEx.h"
#include "store/PrncExInt.h"

// ---------------------------------------------------------------------------
// Module state (main thread; lives for the whole process)

static struct {
    int *pnVisiblePrncExps = nullptr;            // visible table indexes, ascending
    int nAllocNumVisiblePrncExps = 0;            // capacity, grows by 32
    int nUsedNumVisiblePrncExps = 0;             // number of visible entries
    int nIsVisibleListChanged = 0;               // list changed (or state kept changed)
    CFSStreamBuffer *poPrncExpBackup = nullptr;  // the snapshot, or null
    int bBackupChanged = 0;                      // changed state when the snapshot was made
    unsigned nSyncCount = 0;                     // state writes and reads of the vocabulary
    unsigned nBackupSyncCount = 0;               // nSyncCount when the snapshot was made
    CFlexStr<char> strTmpWrdA;                   // result of PrncExUW_GetTmpWrdStrAtA
    CFlexStr<char> strTmpPrncA;                  // result of PrncExUW_GetTmpPrncStrAtA
} s_prncexuw;

namespace {
// Frees the list and the snapshot at exit.
class CPrncExUWHelper {
public:
    ~CPrncExUWHelper() {
        free(s_prncexuw.pnVisiblePrncExps);
        s_prncexuw.pnVisiblePrncExps = nullptr;
        s_prncexuw.nAllocNumVisiblePrncExps = 0;
        s_prncexuw.nUsedNumVisiblePrncExps = 0;
        delete s_prncexuw.poPrncExpBackup;
        s_prncexuw.poPrncExpBackup = nullptr;
    }
};
CPrncExUWHelper s_oPrncExUWHelper;
}  // namespace

// ---------------------------------------------------------------------------
// The list

// Room for nEntries entries, grown in steps of 32. 1 or 0.
static int reserveList(int nEntries) {
    if (nEntries <= s_prncexuw.nAllocNumVisiblePrncExps) return 1;
    if (nEntries > INT_MAX / (int)sizeof(int) - kPrncExUWListStep) return 0;
    int nAlloc = (nEntries + kPrncExUWListStep - 1) / kPrncExUWListStep * kPrncExUWListStep;
    void *p = realloc(s_prncexuw.pnVisiblePrncExps, (size_t)nAlloc * sizeof(int));
    if (p == nullptr) return 0;
    s_prncexuw.pnVisiblePrncExps = static_cast<int *>(p);
    s_prncexuw.nAllocNumVisiblePrncExps = nAlloc;
    return 1;
}

// The first position whose table index is not below tableIndex (the count
// when none).
static int lowerBound(int tableIndex) {
    int lo = 0, hi = s_prncexuw.nUsedNumVisiblePrncExps;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (s_prncexuw.pnVisiblePrncExps[mid] < tableIndex)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The position of tableIndex in the list, or -1.
static int positionOf(int tableIndex) {
    int pos = lowerBound(tableIndex);
    return pos < s_prncexuw.nUsedNumVisiblePrncExps &&
                   s_prncexuw.pnVisiblePrncExps[pos] == tableIndex
               ? pos
               : -1;
}

// The table index an index of either space stands for; -1 for a visible
// position outside the list.
static int tableIndexOf(int index, int visible) {
    if (!visible) return index;
    return index >= 0 && index < s_prncexuw.nUsedNumVisiblePrncExps
               ? s_prncexuw.pnVisiblePrncExps[index]
               : -1;
}

// Inserts tableIndex at its sorted place (room reserved by the caller);
// its position.
static int insertIndex(int tableIndex) {
    int pos = lowerBound(tableIndex);
    memmove(s_prncexuw.pnVisiblePrncExps + pos + 1, s_prncexuw.pnVisiblePrncExps + pos,
            (size_t)(s_prncexuw.nUsedNumVisiblePrncExps - pos) * sizeof(int));
    s_prncexuw.pnVisiblePrncExps[pos] = tableIndex;
    ++s_prncexuw.nUsedNumVisiblePrncExps;
    s_prncexuw.nIsVisibleListChanged = 1;
    return pos;
}

static void removePosition(int pos) {
    memmove(s_prncexuw.pnVisiblePrncExps + pos, s_prncexuw.pnVisiblePrncExps + pos + 1,
            (size_t)(s_prncexuw.nUsedNumVisiblePrncExps - pos - 1) * sizeof(int));
    --s_prncexuw.nUsedNumVisiblePrncExps;
    s_prncexuw.nIsVisibleListChanged = 1;
}

// A pair was inserted into the table at tableIndex.
static void raiseFrom(int tableIndex) {
    for (int pos = lowerBound(tableIndex); pos < s_prncexuw.nUsedNumVisiblePrncExps; ++pos) {
        ++s_prncexuw.pnVisiblePrncExps[pos];
        s_prncexuw.nIsVisibleListChanged = 1;
    }
}

// The pair at tableIndex (no longer in the list) left the table.
static void lowerAbove(int tableIndex) {
    for (int pos = lowerBound(tableIndex + 1); pos < s_prncexuw.nUsedNumVisiblePrncExps; ++pos) {
        --s_prncexuw.pnVisiblePrncExps[pos];
        s_prncexuw.nIsVisibleListChanged = 1;
    }
}

static void emptyList() {
    if (s_prncexuw.nUsedNumVisiblePrncExps > 0) s_prncexuw.nIsVisibleListChanged = 1;
    s_prncexuw.nUsedNumVisiblePrncExps = 0;
}

int PrncExUW_Add(const unsigned short *word, const unsigned short *pronunciation, int visible) {
    if (word == nullptr || pronunciation == nullptr) return -1;
    // Room in the list first, so that a word never enters the table without
    // the place it needs in the list.
    if (visible && !reserveList(s_prncexuw.nUsedNumVisiblePrncExps + 1)) return -1;
    int tableIndex = PrncEx_FindWrdStrIndex(word, 1);
    if (tableIndex < 0) {
        tableIndex = PrncEx_Add(word, pronunciation);
        if (tableIndex < 0) return -1;
        raiseFrom(tableIndex);
        return visible ? insertIndex(tableIndex) : tableIndex;
    }
    if (positionOf(tableIndex) >= 0) return -1;  // already the user's
    if (!visible) return tableIndex;
    if (!PrncEx_SetPrncStrAt(tableIndex, pronunciation)) return -1;
    return insertIndex(tableIndex);
}

int PrncExUW_GetVisibleIndexOfIndex(int tableIndex) {
    if (tableIndex < 0 || tableIndex >= PrncEx_ItemCount()) return -1;
    return positionOf(tableIndex);
}

int PrncExUW_AddIndexToVisibleList(int tableIndex) {
    if (tableIndex < 0 || tableIndex >= PrncEx_ItemCount() || positionOf(tableIndex) >= 0)
        return -1;
    if (!reserveList(s_prncexuw.nUsedNumVisiblePrncExps + 1)) return -1;
    return insertIndex(tableIndex);
}

int PrncExUW_Find(const unsigned short *word, int visible) {
    int tableIndex = PrncEx_FindWrdStrIndex(word, 1);
    if (!visible || tableIndex < 0) return tableIndex;
    return positionOf(tableIndex);
}

int PrncExUW_FindForScroll(const unsigned short *prefix, int *found, int visible) {
    int bFound = 0;
    int tableIndex = PrncEx_FindWrdIndexForScroll(prefix, &bFound);
    if (!visible) {
        if (found != nullptr) *found = bFound;
        return tableIndex;
    }
    int pos = lowerBound(tableIndex);
    if (found != nullptr)
        *found = bFound && pos < s_prncexuw.nUsedNumVisiblePrncExps &&
                 s_prncexuw.pnVisiblePrncExps[pos] == tableIndex;
    return pos;
}

int PrncExUW_ItemCount(int visible) {
    return visible ? s_prncexuw.nUsedNumVisiblePrncExps : PrncEx_ItemCount();
}

const unsigned short *PrncExUW_GetWrdStrAt(int index, int visible) {
    return PrncEx_GetWrdStrAt(tableIndexOf(index, visible));
}

const unsigned short *PrncExUW_GetPrncStrAt(int index, int visible) {
    return PrncEx_GetPrncStrAt(tableIndexOf(index, visible));
}

int PrncExUW_SetPrncStrAt(int index, const unsigned short *pronunciation, int visible) {
    return PrncEx_SetPrncStrAt(tableIndexOf(index, visible), pronunciation);
}

int PrncExUW_MarkForRemoveAt(int index, int visible) {
    return PrncEx_MarkForRemoveAt(tableIndexOf(index, visible));
}

int PrncExUW_RemoveAt(int index, int visible) {
    int tableIndex = tableIndexOf(index, visible);
    int pos = visible ? (tableIndex >= 0 ? index : -1) : positionOf(tableIndex);
    if (tableIndex < 0 || !PrncEx_RemoveAt(tableIndex)) return 0;
    if (pos >= 0) removePosition(pos);
    lowerAbove(tableIndex);
    return 1;
}

int PrncExUW_RemoveAllMarked() {
    for (int i = 0; i < PrncEx_ItemCount();) {
        if (!PrncEx_IsFlagSetAt(i)) {
            ++i;
        } else if (!PrncExUW_RemoveAt(i, 0)) {
            return 0;
        }
    }
    return 1;
}

int PrncExUW_RemoveAll(int visible) {
    int rc = 1;
    if (!visible) {
        rc = PrncEx_RemoveAll();
    } else {
        for (int pos = s_prncexuw.nUsedNumVisiblePrncExps - 1; pos >= 0; --pos) {
            if (!PrncExUW_RemoveAt(pos, 1)) rc = 0;
        }
    }
    emptyList();
    return rc;
}

int PrncExUW_ReplaceAt(int index, const unsigned short *word, const unsigned short *pronunciation,
                       int *newIndex, int visible) {
    if (word == nullptr) return 0;
    int tableIndex = tableIndexOf(index, visible);
    int nNewTable = -1;
    if (tableIndex < 0 || !PrncEx_ReplaceAt(tableIndex, word, pronunciation, &nNewTable)) return 0;
    int nResult = visible ? -1 : tableIndex;
    if (nNewTable != tableIndex) {
        int pos = positionOf(tableIndex);
        if (pos >= 0) removePosition(pos);
        lowerAbove(tableIndex);
        raiseFrom(nNewTable);
        // The entry keeps its visibility wherever it moves; the room it
        // left in the list is there for it.
        int nNewPos = pos >= 0 ? insertIndex(nNewTable) : -1;
        s_prncexuw.nIsVisibleListChanged = 1;
        nResult = visible ? nNewPos : nNewTable;
    }
    if (newIndex != nullptr) *newIndex = nResult;
    return 1;
}

// ---------------------------------------------------------------------------
// 8-bit forms

int PrncExUW_AddA(const char *word, const char *pronunciation, int visible) {
    if (word == nullptr || pronunciation == nullptr) return -1;
    CFlexStr<unsigned short> wideWord(word), widePronunciation(pronunciation);
    return PrncExUW_Add(wideWord, widePronunciation, visible);
}

const char *PrncExUW_GetTmpWrdStrAtA(int index, int visible) {
    return PrncEx_NarrowInto(s_prncexuw.strTmpWrdA, PrncExUW_GetWrdStrAt(index, visible));
}

const char *PrncExUW_GetTmpPrncStrAtA(int index, int visible) {
    return PrncEx_NarrowInto(s_prncexuw.strTmpPrncA, PrncExUW_GetPrncStrAt(index, visible));
}

int PrncExUW_SetPrncStrAtA(int index, const char *pronunciation, int visible) {
    if (pronunciation == nullptr) return 0;
    CFlexStr<unsigned short> wide(pronunciation);
    return PrncExUW_SetPrncStrAt(index, wide, visible);
}

int PrncExUW_ReplaceAtA(int index, const char *word, const char *pronunciation, int *newIndex,
                        int visible) {
    CFlexStr<unsigned short> wideWord(word), widePronunciation(pronunciation);
    return PrncExUW_ReplaceAt(
        index, word != nullptr ? (const unsigned short *)wideWord : nullptr,
        pronunciation != nullptr ? (const unsigned short *)widePronunciation : nullptr, newIndex,
        visible);
}

int PrncExUW_IsChanged() { return PrncEx_IsChanged() || s_prncexuw.nIsVisibleListChanged; }

void PrncExUW_SetChangeFlag() { s_prncexuw.nIsVisibleListChanged = 1; }

void PrncExUW_ClearChangeFlag() {
    PrncEx_ClearChangeFlag();
    s_prncexuw.nIsVisibleListChanged = 0;
}

// ---------------------------------------------------------------------------
// The state as a stream

// Writes the three parts; clears the table's changed flag (the table's
// writer does) but not the list's.
static int writeState(CFSStreamBuffer &buffer) {
    int rc = PrncEx_Serialize(buffer);
    if (rc == kCFSOk) rc = buffer.WriteInt(s_prncexuw.nUsedNumVisiblePrncExps);
    for (int pos = 0; rc == kCFSOk && pos < s_prncexuw.nUsedNumVisiblePrncExps; ++pos)
        rc = buffer.WriteInt(s_prncexuw.pnVisiblePrncExps[pos]);
    return rc;
}

// Reads the three parts. A damaged list (a count beyond the bytes left, an
// index outside the table or out of order) fails the read; any failure
// leaves the table, the information text and the list empty. The list's
// changed flag is cleared.
static int readState(CFSStreamBuffer &buffer) {
    s_prncexuw.nUsedNumVisiblePrncExps = 0;
    int ok = PrncEx_Deserialize(buffer);
    unsigned long long nUnread = ok ? buffer.GetUnreadSize() : 0;
    if (ok && nUnread > 4) {
        int nCount = 0;
        ok = buffer.ReadInt(&nCount) && nCount >= 0 &&
             (unsigned long long)nCount <= (nUnread - 4) / 4 && nCount <= PrncEx_ItemCount() &&
             reserveList(nCount);
        int nTable = PrncEx_ItemCount();
        for (int pos = 0; ok && pos < nCount; ++pos) {
            int tableIndex = 0;
            ok = buffer.ReadInt(&tableIndex) && tableIndex >= 0 && tableIndex < nTable &&
                 (pos == 0 || tableIndex > s_prncexuw.pnVisiblePrncExps[pos - 1]);
            if (ok) s_prncexuw.pnVisiblePrncExps[pos] = tableIndex;
        }
        if (ok) s_prncexuw.nUsedNumVisiblePrncExps = nCount;
    }
    if (!ok) {
        s_prncexuw.nUsedNumVisiblePrncExps = 0;
        PrncEx_RemoveAll();
        PrncEx_ClearInfoStr();
    }
    s_prncexuw.nIsVisibleListChanged = 0;
    return ok;
}

int PrncExUW_Serialize(CFSStreamBuffer &buffer) {
    int rc = writeState(buffer);
    if (rc == kCFSOk) {
        s_prncexuw.nIsVisibleListChanged = 0;
        ++s_prncexuw.nSyncCount;
    }
    return rc;
}

int PrncExUW_Deserialize(CFSStreamBuffer &buffer) {
    int ok = readState(buffer);
    if (ok) ++s_prncexuw.nSyncCount;
    return ok;
}

// Appends the stream and writes the state into it, with the vocabulary's
// bookkeeping (bVocabulary) or without it.
static int appendStream(CFSFile *file, const char *name, int bVocabulary) {
    int rc = kCFSErrWrite;
    CFSStream *stream = nullptr;
    if (file != nullptr && file->IsWritable()) {
        rc = file->AppendNewStreamA(&stream, name, 0);
        if (rc == kCFSOk && stream == nullptr) rc = kCFSErrWrite;
        if (rc == kCFSOk) {
            CFSStreamBuffer buffer(stream);
            rc = bVocabulary ? PrncExUW_Serialize(buffer) : writeState(buffer);
            // Bytes still in the buffer must reach the stream.
            if (!buffer.DetachStream() && rc == kCFSOk) rc = kCFSErrWrite;
        }
        if (stream != nullptr && stream->IsOpened() && !file->CloseStream(stream) && rc == kCFSOk)
            rc = kCFSErrWrite;
    }
    if (rc != kCFSOk) Dbg1("[Failed] PrncExUW_AppendStream: can not append '%s' stream!\n", name);
    return rc;
}

// Opens the stream and reads the state from it, with the vocabulary's
// bookkeeping (bVocabulary) or without it.
static int readStream(CFSFile *file, const char *name, int bVocabulary) {
    CFSStream *stream = nullptr;
    int ok = file != nullptr && file->IsOpened() && file->OpenStreamA(&stream, name);
    if (ok) {
        {
            CFSStreamBuffer buffer(stream);
            ok = bVocabulary ? PrncExUW_Deserialize(buffer) : readState(buffer);
        }
        if (!file->CloseStream(stream)) ok = 0;
    }
    if (!ok) Dbg1("[Failed] PrncExUW_ReadStream: can not read '%s' stream!\n", name);
    return ok;
}

int PrncExUW_AppendStream(CFSFile *file, const char *name) {
    return appendStream(file, PrncEx_StreamName(name), 1);
}

int PrncExUW_ReadStream(CFSFile *file, const char *name) {
    return readStream(file, PrncEx_StreamName(name), 1);
}

// ---------------------------------------------------------------------------
// "PrncEx" files

int PrncExUW_Save(const unsigned short *path) {
    // A file of its own does not bring the vocabulary up to date.
    int bWasChanged = PrncExUW_IsChanged();
    int rc = kCFSErrWrite;
    CFSFile file(PRNCEX_DEFAULT_FILE_SIGN);
    if (path != nullptr) {
        rc = file.OpenW(path, kCFSFileModeCreate);
        if (rc == kCFSOk && !file.SetVersion(kPrncExFileVersion)) rc = kCFSErrWrite;
        if (rc == kCFSOk) rc = appendStream(&file, PRNCEX_STREAM_NAME, 0);
        // A failed close deletes the side file and keeps the previous one.
        if (rc == kCFSOk && !file.Close()) rc = kCFSErrWrite;
        if (rc != kCFSOk) file.CloseOnFailure();
    }
    if (bWasChanged) s_prncexuw.nIsVisibleListChanged = 1;
    if (rc != kCFSOk) {
        Dbg1("[Failed] PrncExUW_Save: can not save pronunciation exceptions to file: '%lS'!\n",
             PrncEx_OrEmpty(path));
        return rc;
    }
    Dbg1("PrncExUW_Save: pronunciation exceptions saved to file: '%lS'.\n", path);
    return kCFSOk;
}

int PrncExUW_Load(const unsigned short *path) {
    CFSFile file(PRNCEX_DEFAULT_FILE_SIGN);
    unsigned int nVersion = 0;
    int ok = path != nullptr && file.OpenW(path, kCFSFileModeRead) == kCFSOk &&
             file.GetVersion(&nVersion) && nVersion == kPrncExFileVersion;
    if (ok) ok = readStream(&file, PRNCEX_STREAM_NAME, 0);
    if (ok) ok = file.Close();
    if (!ok) {
        file.CloseOnFailure();
        s_prncexuw.nUsedNumVisiblePrncExps = 0;
        PrncEx_RemoveAll();
        PrncEx_ClearInfoStr();
        s_prncexuw.nIsVisibleListChanged = 0;
        Dbg1("[Failed] PrncExUW_Load: can not load pronunciation exception from file: '%lS'!\n",
             PrncEx_OrEmpty(path));
        return 0;
    }
    // The state read is not the vocabulary's.
    s_prncexuw.nIsVisibleListChanged = 1;
    Dbg1("PrncExUW_Load: pronunciation exceptions loaded from file: '%lS'.\n", path);
    return 1;
}

// ---------------------------------------------------------------------------
// Text files

int PrncExUW_Import(const unsigned short *path) {
    TFIOHandle *file = path != nullptr ? TFIO_OpenForRead(path, nullptr) : nullptr;
    char *utf8Path = path != nullptr ? UCS2_AUCS22UTF8(path) : nullptr;
    const char *tracePath = utf8Path != nullptr ? utf8Path : "";
    int ok = 0;
    if (file == nullptr) {
        Dbg1("[Failed] PrncExUW_Import > can not open file '%s'\n", tracePath);
    } else {
        switch (PrncEx_ReadTextHeader(file)) {
            case kPrncExHeaderOk:
                ok = 1;
                break;
            case kPrncExHeaderMissing:
                Dbg1("[Failed] PrncExUW_Import >can not find abbreviation file header!\n");
                break;
            default:
                Dbg1("[Failed] PrncExUW_Import >wrong file signature and/or version number!\n");
                break;
        }
    }
    unsigned short line[kPrncExLineCapacity];
    for (int nLine = 1; ok; ++nLine) {
        unsigned short *word = nullptr, *pronunciation = nullptr;
        int rc = PrncEx_ReadTextLine(file, line, &word, &pronunciation);
        if (rc == kPrncExLineEnd) break;
        if (rc == kPrncExLineReadError) {
            Dbg1("[Failed] PrncExUW_Import > Failed in reading line %d of file '%s'\n", nLine,
                 tracePath);
            ok = 0;
        } else if (rc == kPrncExLineSplitError) {
            Dbg1("[Failed] PrncExUW_Import > Failed in parsing line No. %d in file '%s'!\n", nLine,
                 tracePath);
            ok = 0;
        } else if (rc == kPrncExLinePair && PrncExUW_Add(word, pronunciation, 1) < 0) {
            Dbg1("[Failed] PrncExUW_Import > Faild to add string pair at line %d in file '%s'\n",
                 nLine, tracePath);
            ok = 0;
        }
    }
    if (file != nullptr) TFIO_Close(&file);
    free(utf8Path);
    return ok;
}

int PrncExUW_Export(const unsigned short *path) {
    TFIOHandle *file = path != nullptr
                           ? TFIO_OpenForWrite(path, kTFIOEncodingUTF8 | kTFIOEncodingNoMark)
                           : nullptr;
    if (file == nullptr) {
        Dbg1("[Failed] PrncExUW_Export > Failed in writing line %d to file '%lS'\n", 0,
             PrncEx_OrEmpty(path));
        return 0;
    }
    int ok = PrncEx_WriteTextHeader(file);
    if (!ok) Dbg1("[Failed] PrncExUW_Export > Failed in writing line %d to file '%lS'\n", 0, path);
    unsigned short line[kPrncExLineCapacity];
    for (int pos = 0; ok && pos < s_prncexuw.nUsedNumVisiblePrncExps; ++pos) {
        const unsigned short *word = PrncExUW_GetWrdStrAt(pos, 1);
        const unsigned short *pronunciation = PrncExUW_GetPrncStrAt(pos, 1);
        if (word == nullptr || pronunciation == nullptr) continue;
        if (!PrncEx_MakeTextLine(word, pronunciation, line)) {
            Dbg1(
                "[Failed] PrncExUW_Export > Failed in making line %d with string pair '%lS' "
                "'%lS'\n",
                pos + 1, word, pronunciation);
            ok = 0;
        } else if (!TFIO_WriteLine(file, line)) {
            Dbg1("[Failed] PrncExUW_Export > Failed in writing line %d to file '%lS'\n", pos + 1,
                 path);
            ok = 0;
        }
    }
    // Buffered text reaches the file only when it is closed.
    if (!TFIO_Close(&file) && ok) {
        Dbg1("[Failed] PrncExUW_Export > Failed in writing line %d to file '%lS'\n",
             s_prncexuw.nUsedNumVisiblePrncExps, path);
        ok = 0;
    }
    return ok;
}

// Rebuilds the list from the entries without a remove mark and clears every
// mark. 0 when the list cannot hold them (it is then empty).
static int rebuildListFromMarks() {
    int nTable = PrncEx_ItemCount();
    int nUnmarked = 0;
    for (int i = 0; i < nTable; ++i) nUnmarked += !PrncEx_IsFlagSetAt(i);
    int ok = reserveList(nUnmarked);
    int nOld = s_prncexuw.nUsedNumVisiblePrncExps;
    int bSame = ok && nOld == nUnmarked;
    int pos = 0;
    for (int i = 0; ok && i < nTable; ++i) {
        if (PrncEx_IsFlagSetAt(i)) continue;
        if (pos >= nOld || s_prncexuw.pnVisiblePrncExps[pos] != i) bSame = 0;
        s_prncexuw.pnVisiblePrncExps[pos++] = i;
    }
    if (!ok) {
        emptyList();
    } else {
        s_prncexuw.nUsedNumVisiblePrncExps = pos;
        if (!bSame) s_prncexuw.nIsVisibleListChanged = 1;
    }
    PrncEx_ClearFlagAll();
    return ok;
}

int PrncExUW_Merge(const unsigned short *path) {
    // Mark exactly the hidden entries: the merge drops the mark of every
    // word it gives another pronunciation, and its new words come unmarked.
    int ok = PrncEx_ClearFlagAll();
    for (int pos = 0; ok && pos < s_prncexuw.nUsedNumVisiblePrncExps; ++pos)
        ok = PrncEx_SetFlagAt(s_prncexuw.pnVisiblePrncExps[pos], 1);
    for (int i = 0, n = PrncEx_ItemCount(); ok && i < n; ++i)
        ok = PrncEx_SetFlagAt(i, !PrncEx_IsFlagSetAt(i));
    if (!ok) {
        // No entry may stay marked: a later removal of marked entries would
        // take it.
        PrncEx_ClearFlagAll();
        return 0;
    }
    int count = 0;
    ok = PrncEx_Merge(path, nullptr, kPrncExFileVersion, &count);
    // Runs after a failed merge too, so that the list matches the table.
    if (!rebuildListFromMarks()) ok = 0;
    return ok;
}

// ---------------------------------------------------------------------------
// Snapshot

int PrncExUW_Backup() {
    // A snapshot does not save the state: the changed state is kept.
    int bWasChanged = PrncExUW_IsChanged();
    PrncExUW_ClearBackup();
    CFSStreamBuffer *buffer = new (std::nothrow) CFSStreamBuffer();
    int ok = buffer != nullptr && writeState(*buffer) == kCFSOk;
    if (bWasChanged) s_prncexuw.nIsVisibleListChanged = 1;
    if (!ok) {
        delete buffer;
        return 0;
    }
    s_prncexuw.poPrncExpBackup = buffer;
    s_prncexuw.bBackupChanged = bWasChanged;
    s_prncexuw.nBackupSyncCount = s_prncexuw.nSyncCount;
    return 1;
}

int PrncExUW_Restore() {
    if (s_prncexuw.poPrncExpBackup == nullptr || !s_prncexuw.poPrncExpBackup->SetReadOffset(0))
        return 0;
    int ok = readState(*s_prncexuw.poPrncExpBackup);
    // The state restored differs from the vocabulary's when it did at the
    // snapshot, or when the vocabulary was written or read since.
    s_prncexuw.nIsVisibleListChanged =
        s_prncexuw.bBackupChanged || s_prncexuw.nSyncCount != s_prncexuw.nBackupSyncCount;
    return ok;
}

void PrncExUW_ClearBackup() {
    delete s_prncexuw.poPrncExpBackup;
    s_prncexuw.poPrncExpBackup = nullptr;
}
