// Vocabulary manager: the lock-mode gate to the abbreviation expansions and
// the user's pronunciation exceptions. See TVXDictManGate.h.
// The module keeps no state of its own here.
#include "store/TVXDictManGate.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "controller/lockmode/KXR.h"
#include "store/AbbvEx.h"
#include "store/PrncExUW.h"

// Asks the lock mode afresh on each call and keeps no copy of the answer, so a lock that is set or
// lifted takes effect at the next gated call. Between two calls of one sequence, such as count and
// then get, the answer may therefore change.
static int abbvExAllowed() { return KXR_IsAllowed(kKXRAbbvExp) != 0; }

static int prncExAllowed() { return KXR_IsAllowed(kKXRPrncExceptions) != 0; }

// The UTF-8 form of path into out (kTVXDictManUTF8PathBytes bytes). 1, or
// 0 for a null path or one whose UTF-8 form does not fit (traced).
static int utf8Path(const unsigned short *path, char *out, const char *caller) {
    // A null path fails without a trace; only the length or conversion failure below writes one.
    if (path == nullptr) return 0;
    // Surrogate pairs become one four-byte sequence, as every path of the
    // file layers.
    int nBytes = UCS2_UTF16ToUTF8(path, nullptr);
    // The first conversion only measures, and its count leaves out the terminator: 255 bytes still
    // fit the 256-byte buffer, 256 do not. The limit is in bytes, not units, so 100 characters of
    // three bytes each (300 bytes) are refused although the path has only 100 units. A negative
    // count is refused too.
    if (nBytes < 0 || nBytes >= kTVXDictManUTF8PathBytes) {
        Dbg1("[Failed] %s: the path is longer than %d bytes in UTF-8.\n", caller,
             kTVXDictManUTF8PathBytes - 1);
        return 0;
    }
    // The converter is given no buffer size, so this call must stay behind the length check above.
    UCS2_UTF16ToUTF8(path, out);
    return 1;
}

// ---------------------------------------------------------------------------
// Abbreviations

int TVXDictMan_AbbvExFind(const unsigned short *text, int whole) {
    // The refusal value is -1 because 0 is a valid index.
    return abbvExAllowed() ? AbbvEx_FindAbbv(text, 0, whole) : -1;
}

int TVXDictMan_AbbvExFindForScroll(const unsigned short *prefix, int *found) {
    // When refused, *found is not written, so a caller that reads it must set it to 0 beforehand;
    // the returned 0 alone also looks like the first position.
    return abbvExAllowed() ? AbbvEx_FindAbbvIndexForScroll(prefix, found) : 0;
}

// With 0 as the refusal value, a loop from 0 up to the count simply does not run while the feature
// is locked.
int TVXDictMan_AbbvExGetAbbvCount() { return abbvExAllowed() ? AbbvEx_ItemCount() : 0; }

const unsigned short *TVXDictMan_AbbvExGetAbbvAt(int i) {
    return abbvExAllowed() ? AbbvEx_GetAbbvAt(i) : nullptr;
}

const unsigned short *TVXDictMan_AbbvExTmpGetAbbvAllUpperCaseAt(int i) {
    return abbvExAllowed() ? AbbvEx_GetTmpAbbvAllUpperCaseAt(i) : nullptr;
}

const unsigned short *TVXDictMan_AbbvExGetExpAt(int i) {
    return abbvExAllowed() ? AbbvEx_GetExpAt(i) : nullptr;
}

int TVXDictMan_AbbvExSetExpAt(int i, const unsigned short *expansion) {
    return abbvExAllowed() ? AbbvEx_SetExpAt(i, expansion) : 0;
}

int TVXDictMan_AbbvExAdd(const unsigned short *abbreviation, const unsigned short *expansion) {
    if (!abbvExAllowed()) return 0;
    // Turns an index into a yes or no: index 0 is a success and gives 1, -1 gives 0.
    return AbbvEx_Add(abbreviation, expansion) >= 0 ? 1 : 0;
}

int TVXDictMan_AbbvExRemoveAt(int i) { return abbvExAllowed() ? AbbvEx_RemoveAt(i) : 0; }

int TVXDictMan_AbbvExRemoveAll() { return abbvExAllowed() ? AbbvEx_RemoveAll() : 0; }

// Second step of a removal begun with TVXDictMan_AbbvExMarkForRemoveAt. Each step asks the lock
// mode for itself, so a lock set in between leaves the marked entries in place.
int TVXDictMan_AbbvExRemoveAllMarked() { return abbvExAllowed() ? AbbvEx_RemoveAllMarked() : 0; }

int TVXDictMan_AbbvExMarkForRemoveAt(int i) {
    return abbvExAllowed() ? AbbvEx_MarkForRemoveAt(i) : 0;
}

// The abbreviation module takes a UTF-8 path, hence the conversion, which the pronunciation
// imports further down do without.
int TVXDictMan_AbbvExImport(const unsigned short *path) {
    char szPath[kTVXDictManUTF8PathBytes];
    if (!utf8Path(path, szPath, "TVXDictMan_AbbvExImport")) return 0;
    return AbbvEx_Import(szPath);
}

int TVXDictMan_AbbvExExport(const unsigned short *path, unsigned int encoding) {
    char szPath[kTVXDictManUTF8PathBytes];
    if (!utf8Path(path, szPath, "TVXDictMan_AbbvExExport")) return 0;
    return AbbvEx_Export(szPath, encoding);
}

// ---------------------------------------------------------------------------
// Pronunciation exceptions

int TVXDictMan_PrncExAdd(const unsigned short *word, const unsigned short *pronunciation,
                         int visible) {
    return prncExAllowed() ? PrncExUW_Add(word, pronunciation, visible) : -1;
}

int TVXDictMan_PrncExFind(const unsigned short *word, int visible) {
    return prncExAllowed() ? PrncExUW_Find(word, visible) : -1;
}

// As with the abbreviations, a refusal leaves *found unwritten.
int TVXDictMan_PrncExFindForScroll(const unsigned short *prefix, int *found, int visible) {
    return prncExAllowed() ? PrncExUW_FindForScroll(prefix, found, visible) : 0;
}

int TVXDictMan_PrncExMarkForRemoveAt(int i, int visible) {
    return prncExAllowed() ? PrncExUW_MarkForRemoveAt(i, visible) : 0;
}

int TVXDictMan_PrncExRemoveAllMarked() { return prncExAllowed() ? PrncExUW_RemoveAllMarked() : 0; }

int TVXDictMan_PrncExRemoveAt(int i, int visible) {
    return prncExAllowed() ? PrncExUW_RemoveAt(i, visible) : 0;
}

int TVXDictMan_PrncExRemoveAll(int visible) {
    return prncExAllowed() ? PrncExUW_RemoveAll(visible) : 0;
}

int TVXDictMan_PrncExItemCount(int visible) {
    return prncExAllowed() ? PrncExUW_ItemCount(visible) : 0;
}

const unsigned short *TVXDictMan_PrncExGetWrdStrAt(int i, int visible) {
    return prncExAllowed() ? PrncExUW_GetWrdStrAt(i, visible) : nullptr;
}

const unsigned short *TVXDictMan_PrncExGetPrncStrAt(int i, int visible) {
    return prncExAllowed() ? PrncExUW_GetPrncStrAt(i, visible) : nullptr;
}

int TVXDictMan_PrncExSetPrncStrAt(int i, const unsigned short *pronunciation, int visible) {
    return prncExAllowed() ? PrncExUW_SetPrncStrAt(i, pronunciation, visible) : 0;
}

// The UTF-16 path is passed on as it is, so the 256-byte limit of the abbreviation import does not
// apply here.
int TVXDictMan_PrncExImport(const unsigned short *path) { return PrncExUW_Import(path); }

int TVXDictMan_PrncExExport(const unsigned short *path) { return PrncExUW_Export(path); }

int TVXDictMan_PrncExMerge(const unsigned short *path) { return PrncExUW_Merge(path); }

// The save reports 0 for success, so the result is turned round: 0 becomes 1, and a code such as 7
// becomes 0.
int TVXDictMan_PrncExSave(const unsigned short *path) { return PrncExUW_Save(path) == 0 ? 1 : 0; }

int TVXDictMan_PrncExBackup() { return PrncExUW_Backup(); }

int TVXDictMan_PrncExRestore() { return PrncExUW_Restore(); }

void TVXDictMan_PrncExClearBackup() { PrncExUW_ClearBackup(); }

// Passes the code through unturned, so 0 means success here while the read below reports success
// as nonzero. If this asked the lock mode, a vocabulary saved under a lock would lose its
// exceptions.
int TVXDictMan_PrncAppendStream(CFSFile *file, const char *name) {
    return PrncExUW_AppendStream(file, name);
}

int TVXDictMan_PrncReadStream(CFSFile *file, const char *name) {
    return PrncExUW_ReadStream(file, name);
}

int TVXDictMan_PrncExUnload() {
    // Not gated: the table belongs to the vocabulary being left, and must
    // not stay behind for the next one while a lock forbids the feature.
    return PrncExUW_RemoveAll(0);
}
