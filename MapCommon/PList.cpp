// Property list: sorted id records holding a number or a text, with the
// texts in a string heap, and its stream and file forms. See PList.h.
#include "MapCommon/PList.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/StrHeap.h"

namespace {

// One property in memory.
struct PListRecord {
    unsigned int id;     // the property's id
    unsigned int value;  // type 1: the number; type 2: heap offset + 1, or 0 for a null text
    unsigned char type;  // kPLSTTypeNone, kPLSTTypeDWord or kPLSTTypeString
};

}  // namespace

// The list owns both records and heap. PLST_Empty releases them and resets the pointers, and
// all-zero bytes form a valid empty list, which the create function relies on.
struct PListInfo {
    PListRecord *records;    // sorted by ascending id, or null
    unsigned int allocated;  // bytes allocated for records
    int count;               // records in use
    _StrHeap *heap;          // the texts, or null before the first text
    int changed;             // 1 after any change
};

// Takes the place of a null path in the log calls below, because the %lS conversion needs a
// pointer to a terminated text.
static const unsigned short kNoPath[] = {0};

// ---------------------------------------------------------------------------
// Helpers

static int recordRoom(const PListInfo *list) {
    // allocated counts bytes, so it is divided by the in-memory record size, which padding can
    // make larger than the 9 bytes a record takes in a stream.
    return (int)(list->allocated / sizeof(PListRecord));
}

// Finds id. Returns its index; when it is missing and create is set,
// inserts {id, 0, type 0} at its place and returns that index; else -1
// (also when the record array cannot grow, the list then unchanged).
static int findRecord(PListInfo *list, unsigned int id, int create) {
    // Stays 0 for an empty list, so the first record goes to index 0.
    int nInsert = 0;
    int n = list->count;
    if (n > 0 && n <= kPLSTScanLimit) {
        // Stops at the first smaller id, since nothing before it can match. With ids 10, 20, 30
        // and a search for 25, the scan passes 30, stops at 20 (i = 1) and gives insert position
        // 2. If every id is larger, i ends at -1 and the position is 0.
        int i = n - 1;
        for (; i >= 0; --i) {
            if (list->records[i].id == id) return i;
            if (list->records[i].id < id) break;
        }
        nInsert = i + 1;
    } else if (n > kPLSTScanLimit) {
        // When the loop ends without a match, lo is the index of the first larger id, or n if
        // there is none. With 65 records 10, 20, ... 650 and a search for 25, the range narrows
        // until lo = 2, where 30 stands.
        int lo = 0, hi = n - 1;
        while (lo <= hi) {
            int mid = lo + (hi - lo) / 2;
            unsigned int midId = list->records[mid].id;
            if (midId == id) return mid;
            if (id > midId)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        nInsert = lo;
    }
    // A pure lookup leaves here without touching the list. The INT_MAX test keeps the count from
    // overflowing when it is raised below.
    if (!create || n == INT_MAX) return -1;

    // A list filled by readList has no spare room, so its first insertion always grows the array;
    // later ones use up the 16 added places first.
    if (recordRoom(list) - n < 1) {
        unsigned long long nBytes =
            (unsigned long long)list->allocated + kPLSTGrowRecords * sizeof(PListRecord);
        // The sum is formed in 64 bits and must fit the 32-bit allocated field, or recordRoom
        // would report too little room.
        if (nBytes > UINT_MAX) return -1;
        // The result goes to p first: a failed realloc leaves the old array valid, and
        // list->records must keep pointing at it.
        PListRecord *p = static_cast<PListRecord *>(realloc(list->records, (size_t)nBytes));
        if (p == nullptr) return -1;
        list->records = p;
        list->allocated = (unsigned int)nBytes;
    }
    // Source and destination overlap, hence memmove. It moves the n - nInsert records behind the
    // gap, which is none when the new id is the largest.
    memmove(list->records + nInsert + 1, list->records + nInsert,
            (size_t)(n - nInsert) * sizeof(PListRecord));
    // Type 0 lets either setter claim the new record, while both getters still answer with the
    // default.
    list->records[nInsert] = PListRecord{id, 0, kPLSTTypeNone};
    ++list->count;
    // The list now differs from what was last read or written, whatever
    // the caller's set does next.
    list->changed = 1;
    return nInsert;
}

static void freeRecords(PListInfo *list) {
    // The size and count are reset with the pointer; a stale size would make findRecord write
    // through the null pointer instead of allocating.
    free(list->records);
    list->records = nullptr;
    list->allocated = 0;
    list->count = 0;
}

// StrHp_Defrag calls this after it has closed a gap of length characters at offset; texts behind
// the gap moved down by that much. With a gap at 4 of length 3, a text at offset 7 is stored as 8
// and becomes 5, which means offset 4. Gaps are closed from the highest down, so the offsets of
// those still to come remain right.
static int defragCallback(unsigned int offset, int length, void *user) {
    PListInfo *list = static_cast<PListInfo *>(user);
    for (int i = 0; i < list->count; ++i) {
        PListRecord &r = list->records[i];
        if (r.type == kPLSTTypeString && r.value != 0 && r.value - 1 > offset)
            r.value -= (unsigned)length;
    }
    // Any other answer than nonzero would stop the defragmentation with gaps left.
    return 1;
}

static int compareUnsigned(const void *a, const void *b) {
    unsigned int x = *static_cast<const unsigned int *>(a);
    unsigned int y = *static_cast<const unsigned int *>(b);
    // Compares instead of subtracting, because an unsigned difference turned into an int can have
    // the wrong sign.
    return x < y ? -1 : x > y ? 1 : 0;
}

// Records in strictly ascending id order with known types, and every text
// offset the start of a string of the heap, no two the same. This is what
// the lookups and the heap's removal rely on.
static int recordsAreSound(const PListInfo *list) {
    if (list->count < 0 || list->count > recordRoom(list)) return 0;
    if (list->count > 0 && list->records == nullptr) return 0;
    // The first pass checks ids and types and counts the non-null texts, which gives the size of
    // the offset array for the second pass.
    int nTexts = 0;
    for (int i = 0; i < list->count; ++i) {
        const PListRecord &r = list->records[i];
        if (r.type > kPLSTTypeString) return 0;
        if (i > 0 && list->records[i - 1].id >= r.id) return 0;
        if (r.type == kPLSTTypeString && r.value != 0) ++nTexts;
    }
    // Without texts the heap is not looked at, so a list that has no heap passes.
    if (nTexts == 0) return 1;
    unsigned int *offsets = static_cast<unsigned int *>(malloc((size_t)nTexts * sizeof(unsigned)));
    // Running out of memory counts as unsound, so a read then fails rather than accept unchecked
    // offsets.
    if (offsets == nullptr) return 0;
    int ok = 1, n = 0;
    for (int i = 0; ok && i < list->count; ++i) {
        const PListRecord &r = list->records[i];
        if (r.type != kPLSTTypeString || r.value == 0) continue;
        unsigned int offset = r.value - 1;
        // Below `used` and just after a NUL (or at 0): the start of a string.
        ok = StrHp_GetStrAt(list->heap, offset) != nullptr &&
             (offset == 0 || StrHp_GetStrAt(list->heap, offset - 1)[0] == 0);
        offsets[n++] = offset;
    }
    if (ok) {
        // Sorting brings equal offsets together: 5, 0, 5 becomes 0, 5, 5 and the neighbours match.
        // Two records sharing a text must be refused because removing one would free the
        // characters the other still uses.
        qsort(offsets, (size_t)n, sizeof(unsigned), compareUnsigned);
        for (int i = 1; ok && i < n; ++i) ok = offsets[i - 1] != offsets[i];
    }
    free(offsets);
    return ok;
}

// ---------------------------------------------------------------------------
// Life cycle and flags

PListInfo *PLST_CreateNewPropertyListHandle() {
    PListInfo *list = static_cast<PListInfo *>(malloc(sizeof(PListInfo)));
    if (list != nullptr) memset(list, 0, sizeof *list);
    return list;
}

void PLST_DisposePropertyListHandle(PListInfo **p) {
    if (p == nullptr || *p == nullptr) return;
    PLST_Empty(*p);
    free(*p);
    *p = nullptr;
}

void PLST_UnloadPropertyList(PListInfo **p) { PLST_DisposePropertyListHandle(p); }

int PLST_Empty(PListInfo *list) {
    if (list == nullptr) return 0;
    // Tested before freeRecords sets the count to 0. Emptying a list without records leaves the
    // flag as it was.
    if (list->count > 0) list->changed = 1;
    freeRecords(list);
    // Sets list->heap to null as well, so the next text creates a new heap. Text pointers handed
    // out earlier are invalid from here on.
    StrHp_DisposeStrHeapHandle(&list->heap);
    return 1;
}

int PLST_IsChanged(const PListInfo *list) { return list != nullptr && list->changed != 0; }

int PLST_ClearChangeFlag(PListInfo *list) {
    if (list == nullptr) return 0;
    list->changed = 0;
    // Gives 0 for a list without a heap; that is no failure here, so the result is ignored.
    StrHp_ClearChangeFlag(list->heap);
    return 1;
}

int PLST_SetChangeFlag(PListInfo *list) {
    if (list == nullptr) return 0;
    list->changed = 1;
    return 1;
}

int PLST_GetPropertyCount(const PListInfo *list) { return list != nullptr ? list->count : -1; }

unsigned int PLST_GetIDAt(const PListInfo *list, int index) {
    if (list == nullptr || index < 0 || index >= list->count) return 0;
    return list->records[index].id;
}

// ---------------------------------------------------------------------------
// Getting and setting

int PLST_GetPropertyDWord(PListInfo *list, int id, unsigned *out, int defaultValue) {
    if (out == nullptr) return 0;
    // The id is compared as unsigned, so -1 is looked up as 4294967295 and sorts last. With create
    // 0 the lookup never changes the list.
    int i = (list != nullptr && id != 0) ? findRecord(list, (unsigned)id, 0) : -1;
    if (i < 0 || list->records[i].type != kPLSTTypeDWord) {
        *out = (unsigned)defaultValue;
        return 0;
    }
    *out = list->records[i].value;
    return 1;
}

int PLST_SetPropertyDWord(PListInfo *list, int id, int value, int create) {
    if (list == nullptr || id == 0) return 0;
    int i = findRecord(list, (unsigned)id, create);
    // A text record is refused because its value is the only reference to its characters in the
    // heap; overwriting it would leave them allocated with no owner.
    if (i < 0 || list->records[i].type == kPLSTTypeString) return 0;
    list->records[i].value = (unsigned)value;
    list->records[i].type = kPLSTTypeDWord;
    // findRecord sets the flag only when it inserts, so an update of an existing record needs it
    // here. It is set even if the number stays the same.
    list->changed = 1;
    return 1;
}

int PLST_GetPropertyString(PListInfo *list, int id, unsigned short **out,
                           unsigned short *defaultText) {
    if (out == nullptr) return 0;
    // A null text stored before the list has a heap is not looked up: the caller gets defaultText
    // and 0.
    int i = (list != nullptr && id != 0 && list->heap != nullptr)
                ? findRecord(list, (unsigned)id, 0)
                : -1;
    if (i >= 0 && list->records[i].type == kPLSTTypeString) {
        unsigned int value = list->records[i].value;
        unsigned short *text = value != 0 ? StrHp_GetStrAt(list->heap, value - 1) : nullptr;
        if (value == 0 || text != nullptr) {
            *out = text;
            return 1;
        }
    }
    *out = defaultText;
    return 0;
}

int PLST_SetPropertyString(PListInfo *list, int id, const unsigned short *text, int create) {
    if (list == nullptr || id == 0) return 0;
    int i = findRecord(list, (unsigned)id, create);
    if (i < 0) return 0;
    // The reference stays valid to the end of the function, since nothing below inserts, removes
    // or reallocates records.
    PListRecord &r = list->records[i];
    if (r.type == kPLSTTypeDWord) return 0;
    if (text != nullptr && list->heap == nullptr) {
        list->heap = StrHp_CreateNewStrHeapHandle();
        if (list->heap == nullptr) return 0;
    }
    if (r.type == kPLSTTypeString && r.value != 0) {
        // The old text goes first so that its space can serve the new one. Removal only marks the
        // characters free without overwriting them, so text may point at the very string being
        // replaced; StrHp_AddStr copies with memmove and finds it again if the buffer moves.
        if (!StrHp_RemoveAt(list->heap, r.value - 1)) return 0;
        // Cleared at once: if adding fails below, the record must not keep an offset to freed
        // characters.
        r.value = 0;
        list->changed = 1;
    }
    r.type = kPLSTTypeString;
    list->changed = 1;
    if (text == nullptr) return 1;
    unsigned int offset = 0;
    if (!StrHp_AddStr(list->heap, text, &offset)) return 0;
    // The shift by one keeps 0 free for the null text: a string at heap offset 0 is stored as 1.
    r.value = offset + 1;
    return 1;
}

int PLST_RemoveProperty(PListInfo *list, int id) {
    if (list == nullptr || id == 0) return 0;
    int i = findRecord(list, (unsigned)id, 0);
    if (i < 0) return 0;
    const PListRecord &r = list->records[i];
    // The text is removed before the record, so a refusal by the heap leaves the list as it was.
    if (r.type == kPLSTTypeString && r.value != 0 && !StrHp_RemoveAt(list->heap, r.value - 1))
        return 0;
    // Closes the gap: with 5 records and i = 1, three move down. The array keeps its size, and the
    // freed place serves a later insertion.
    memmove(list->records + i, list->records + i + 1,
            (size_t)(list->count - i - 1) * sizeof(PListRecord));
    --list->count;
    list->changed = 1;
    return 1;
}

int PLST_IsIDofString(PListInfo *list, int id) {
    if (list == nullptr || id == 0) return 0;
    int i = findRecord(list, (unsigned)id, 0);
    return i >= 0 && list->records[i].type == kPLSTTypeString;
}

int PLST_PropertyExists(PListInfo *list, int id, int *isString) {
    if (list == nullptr || id == 0) return 0;
    int i = findRecord(list, (unsigned)id, 0);
    if (i < 0) return 0;
    if (isString != nullptr) *isString = list->records[i].type == kPLSTTypeString;
    return 1;
}

int PLST_Defragment(PListInfo *list) {
    if (list == nullptr) return 0;
    if (list->heap == nullptr) return 1;
    // Texts move inside the heap, so pointers from PLST_GetPropertyString must be fetched again
    // afterwards. The changed flag is not touched.
    return StrHp_Defrag(list->heap, defragCallback, list);
}

// ---------------------------------------------------------------------------
// Streams

int PLST_AppendPropListStream(CFSFile *file, const char *stream, PListInfo *list) {
    // Stays in force when an argument check below fails, so those cases report the write error.
    int rc = kCFSErrWrite;
    if (list != nullptr && file != nullptr && file->IsWritable() && stream != nullptr &&
        stream[0] != '\0') {
        CFSStream *s = nullptr;
        rc = file->AppendNewStreamA(&s, stream, 0);
        if (rc == kCFSOk) {
            CFSStreamBuffer buffer;
            if (!buffer.AttachStream(s)) rc = kCFSErrWrite;
            // Must come before the records are written: it rewrites their offsets, and
            // StrHp_SerializeAsIs refuses a heap that still has free blocks.
            if (rc == kCFSOk && !PLST_Defragment(list)) rc = kCFSErrWrite;
            if (rc == kCFSOk) rc = buffer.WriteInt(list->count);
            for (int i = 0; rc == kCFSOk && i < list->count; ++i) {
                const PListRecord &r = list->records[i];
                // Written field by field, 4 + 4 + 1 bytes, so padding in the struct never reaches
                // the stream.
                rc = buffer.WriteDWord(r.id);
                if (rc == kCFSOk) rc = buffer.WriteDWord(r.value);
                if (rc == kCFSOk) rc = buffer.WriteByte(r.type);
            }
            if (rc == kCFSOk)
                rc = list->heap != nullptr ? StrHp_SerializeAsIs(&buffer, list->heap, 1)
                                           : buffer.WriteInt(0);
            // DetachStream stands first in the condition so that it runs after an error too; an
            // earlier error code is kept. The close below follows the same pattern.
            if (!buffer.DetachStream() && rc == kCFSOk) rc = kCFSErrWrite;
        }
        if (s != nullptr && s->IsOpened() && !file->CloseStream(s) && rc == kCFSOk)
            rc = kCFSErrWrite;
    }
    if (rc != kCFSOk) {
        Dbg1("[Failed] PLST_AppendPropListStream: can not append '%s' stream!\n",
             stream != nullptr ? stream : "");
        return rc;
    }
    PLST_ClearChangeFlag(list);
    Dbg1("PLST_AppendPropListStream: %d items have been writen to '%s' stream.\n", list->count,
         stream);
    return kCFSOk;
}

// Reads the records and the heap from an attached buffer into an emptied
// list. 1 or 0.
static int readList(CFSStreamBuffer &buffer, PListInfo *list) {
    int nCount = 0;
    if (!buffer.ReadInt(&nCount) || nCount < 0) return 0;
    // Multiplied in 64 bits. A count of 1000 needs 9000 unread bytes, so a damaged count cannot
    // cause an allocation out of proportion to the stream.
    if ((unsigned long long)nCount * kPLSTRecordBytes > buffer.GetUnreadSize()) return 0;
    if (nCount > 0) {
        unsigned long long nBytes = (unsigned long long)nCount * sizeof(PListRecord);
        if (nBytes > UINT_MAX) return 0;
        list->records = static_cast<PListRecord *>(malloc((size_t)nBytes));
        if (list->records == nullptr) return 0;
        list->allocated = (unsigned int)nBytes;
    }
    for (int i = 0; i < nCount; ++i) {
        PListRecord r = {0, 0, 0};
        if (!buffer.ReadDWord(&r.id) || !buffer.ReadDWord(&r.value) || !buffer.ReadByte(&r.type))
            return 0;
        list->records[i] = r;
        // Raised with each record, so after a failed read the count covers only records that were
        // filled in. The caller does the cleanup.
        list->count = i + 1;
    }
    list->heap = StrHp_CreateNewStrHeapHandle();
    if (list->heap == nullptr || !StrHp_DeserializeAsIs(&buffer, list->heap, 1)) return 0;
    // Comes last because the text offsets can be checked only against the loaded heap.
    return recordsAreSound(list);
}

int PLST_ReadPropListStream(CFSFile *file, const char *stream, PListInfo *list) {
    int ok = list != nullptr && file != nullptr && file->IsOpened() && stream != nullptr &&
             stream[0] != '\0';
    CFSStream *s = nullptr;
    if (ok) {
        // readList overwrites the records and heap pointers without freeing them, so the list must
        // be empty first. It also means a failed open leaves an empty list.
        PLST_Empty(list);
        ok = file->OpenStreamA(&s, stream);
    }
    if (ok) {
        CFSStreamBuffer buffer;
        ok = buffer.AttachStream(s) && readList(buffer, list);
        buffer.DetachStream();
        if (!file->CloseStream(s)) ok = 0;
    }
    if (!ok) {
        PLST_Empty(list);
        Dbg1("[Failed] PLST_ReadPropListStream: can not read '%s' stream!\n",
             stream != nullptr ? stream : "");
        return 0;
    }
    // PLST_Empty above may have set the flag when it dropped old records; the list now matches the
    // stream.
    PLST_ClearChangeFlag(list);
    Dbg1("PLST_ReadPropListStream: %d items have been read from '%s' stream.\n", list->count,
         stream);
    return 1;
}

// ---------------------------------------------------------------------------
// Files

static const char *signatureOrDefault(const char *signature) {
    return (signature != nullptr && signature[0] != '\0') ? signature : PLST_DEFAULT_SIGNATURE;
}

int PLST_LoadPropertyList(const unsigned short *path, const char *signature, int version,
                          PListInfo **p) {
    int rc = kCFSErrRead;
    CFSFile file;
    if (path != nullptr && p != nullptr && file.SetSignature(signatureOrDefault(signature)))
        rc = file.OpenW(path, kCFSFileModeRead);
    if (rc == kCFSOk && version != 0) {
        unsigned int nVersion = 0;
        if (!file.GetVersion(&nVersion) || nVersion != (unsigned)version) rc = kCFSErrRead;
    }
    if (rc == kCFSOk) {
        PListInfo *list = *p != nullptr ? *p : PLST_CreateNewPropertyListHandle();
        if (list == nullptr) {
            rc = kCFSErrRead;
        } else {
            // Stored before reading, so a newly created list belongs to the caller even when the
            // read fails.
            if (*p == nullptr) *p = list;
            PLST_Empty(list);
            if (!PLST_ReadPropListStream(&file, PLST_STREAM_NAME, list)) rc = kCFSErrRead;
        }
    }
    if (rc == kCFSOk && !file.Close()) rc = kCFSErrRead;
    if (rc != kCFSOk) {
        file.CloseOnFailure();
        Dbg1("[Failed] PLST_LoadPropertyList: can not load property list from file: '%lS'!\n",
             path != nullptr ? path : kNoPath);
        return rc;
    }
    Dbg1("PLST_LoadPropertyList: property list loaded from file: '%lS'.\n", path);
    return kCFSOk;
}

int PLST_SavePropertyList(const unsigned short *path, const char *signature, int version,
                          PListInfo *list) {
    int rc = kCFSErrWrite;
    CFSFile file;
    // Writing the stream clears the changed flag; a save that fails after
    // that must not leave the list looking saved.
    int bChanged = PLST_IsChanged(list);
    if (path != nullptr && list != nullptr && file.SetSignature(signatureOrDefault(signature)))
        rc = file.OpenW(path, kCFSFileModeCreate);
    if (rc == kCFSOk &&
        !file.SetVersion(version != 0 ? (unsigned)version : (unsigned)kPLSTDefaultVersion))
        rc = kCFSErrWrite;
    if (rc == kCFSOk) rc = PLST_AppendPropListStream(&file, PLST_STREAM_NAME, list);
    if (rc == kCFSOk && !file.Close()) rc = kCFSErrWrite;
    if (rc != kCFSOk) {
        file.CloseOnFailure();
        // A list with unsaved edits enters with 1, the append sets it to 0, and a failing Close
        // brings it back to 1 here. The heap's own flag is not restored.
        if (list != nullptr) list->changed = bChanged;
        Dbg1("[Failed] PLST_SavePropertyList: can not save property list to file: '%lS'!\n",
             path != nullptr ? path : kNoPath);
        return rc;
    }
    Dbg1("PLST_SavePropertyList: property list saved to file: '%lS'.\n", path);
    return kCFSOk;
}

// ---------------------------------------------------------------------------
// Invariants

int PLST_IsConsistent(const PListInfo *list) {
    if (list == nullptr) return 1;
    // StrHp_IsConsistent accepts a null heap, so a list that never held a text can pass.
    return recordsAreSound(list) && StrHp_IsConsistent(list->heap);
}
