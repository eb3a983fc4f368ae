// Dictionary store: the word pool with ids, the item records parallel to it,
// the descriptive fields, the usage examples and the DICTIONARY stream. See
// TVXDict.h for the design and the stream layout.
#include "store/TVXDict.h"

#include <cstdlib>
#include <cstring>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/IdStrPl.h"
#include "MapCommon/PList.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Map.h"
#include "prediction/phonetic/Metaphone.h"
#include "prediction/phonetic/Soundex2Fr.h"

// Keeps a dictionary as two parallel sequences: the word pool holds spellings and ids, and pItems
// holds one record for each word at the same index. Inserting and removing must change both
// together, and both shift the indexes behind the changed place, so callers keep ids and not
// indexes. Loading takes two steps: the DICTIONARY stream gives the records, then a word pool read
// must supply exactly as many words, or acceptWordPool clears both. Usage examples hang on word
// ids, so they survive such shifts. bMutable guards words, descriptions and permanent flags, while
// in-vocabulary and in-topic marks can change without it.
struct TVXDictInfo {
    _IdStrPool *hWordPool;                     // the words and their ids, or null
    TVXDictItem *pItems;                       // nCapacity records, or null
    int nItems;                                // items in use; the pool's string count
    int nCapacity;                             // records allocated
    int bMutable;                              // words, descriptions, permanent flags may change
    int bChanged;                              // saved content changed
    int bTmpFlagsChanged;                      // only in-vocabulary or in-topic marks changed
    int nRevision;                             // free number kept with the dictionary
    unsigned short szName[kTVXDictNameUnits];  // file name from FILE_INFO
    unsigned short szTimeStamp[kTVXDictTimeStampUnits];  // time stamp from FILE_INFO
    int bUserDict;                                       // 1: every id has bit 31 set
    int bTemplate;                                       // 1: a template for new vocabularies
    unsigned short *pszLanguage;                         // language name, malloc'd, or null
    unsigned short *pszShortDesc;                        // malloc'd, or null
    unsigned short *pszLongDesc;                         // malloc'd, or null
    PListInfo *pExamples;                                // usage example per word id, or null
    int nLanguageId;                                     // from the language name
    int nReservedNum;                                    // carried through DICT_INFO unchanged
    unsigned short *pszReservedText;                     // carried through DICT_INFO unchanged
};

// Sentinel of TVXDict_ItemCompStrL for "cannot compare".
enum { kNoComparison = 0x7FFFFFFF };

// A language name, its id and its display name (8-bit, widened as
// ISO 8859-1 through the literal pool).
struct LanguageEntry {
    const char *name;
    int id;
    const char *displayName;
};

// Several names share one id, so an id cannot be turned back into a name. The display names are
// split after each \x escape because a hex escape takes in all hex digits that follow: in one
// literal, the "a" after \xE7 would become part of the escape.
static const LanguageEntry kLanguages[] = {
    {"CdnEnglish", kTVXDictLangEnglish, "English(Canadian)"},
    {"UKEnglish", kTVXDictLangEnglish, "English(UK)"},
    {"USEnglish", kTVXDictLangEnglish, "English(US)"},
    {"EurFrench", kTVXDictLangFrench,
     "Fran\xE7"
     "ais(Europ\xE9"
     "en)"},
    {"CdnFrench", kTVXDictLangFrench,
     "Fran\xE7"
     "ais(Canadien)"},
    {"SpanishA", kTVXDictLangSpanish,
     "Espa\xF1"
     "ol"},
    {"German", kTVXDictLangGerman, "Deutsch"},
    {"Norway", kTVXDictLangOther, "Norsk"},
    {"Swiss", kTVXDictLangOther, "Svenska"},
};

// ---------------------------------------------------------------------------
// Helpers

static int isValidItem(const TVXDictInfo *h, int i) {
    // Covers a null handle and missing records too, so the item accessors need no other check
    // before they touch pItems.
    return h != nullptr && h->pItems != nullptr && i >= 0 && i < h->nItems;
}

// A pool index handed out as an item index: -1 unless it names an item.
static int asItemIndex(const TVXDictInfo *h, int s) { return (s >= 0 && s < h->nItems) ? s : -1; }

// A new word pool with strictly increasing ids.
static _IdStrPool *newWordPool() {
    _IdStrPool *pool = IdStrPl_CreateNewIdStrPoolHandle();
    if (pool != nullptr) IdStrPl_SetIDRecyclable(pool, 0);
    return pool;
}

// The pool can be missing because a failed TVXDict_ReadDictionaryStream disposes it. Making it
// here lets such a dictionary be filled again.
static int ensureWordPool(TVXDictInfo *h) {
    if (h->hWordPool == nullptr) h->hWordPool = newWordPool();
    return h->hWordPool != nullptr;
}

// Empties the word pool whatever its own mutable flag; it stays mutable so
// that its stream can be read into it.
static void emptyWordPool(TVXDictInfo *h) {
    if (h->hWordPool == nullptr) return;
    IdStrPl_SetMutable(h->hWordPool, 1);
    IdStrPl_RemoveAll(h->hWordPool);
}

// Count and capacity go to 0 with the pointer, so ensureItemRoom starts again from nothing and
// TVXDict_CheckIntegrity still holds. The pool has to be emptied by the caller, or its words would
// be left without records.
static void freeItems(TVXDictInfo *h) {
    free(h->pItems);
    h->pItems = nullptr;
    h->nItems = 0;
    h->nCapacity = 0;
}

// Room for one more record, in steps of kTVXDictGrowItems. 1 or 0 (the
// records are then as they were).
static int ensureItemRoom(TVXDictInfo *h) {
    if (h->pItems != nullptr && h->nItems < h->nCapacity) return 1;
    // Keeps the addition below from overflowing an int.
    if (h->nCapacity > 0x7FFFFFFF - kTVXDictGrowItems) return 0;
    int nCapacity = h->nCapacity + kTVXDictGrowItems;
    // The result goes into a separate pointer because a failed realloc leaves the old block
    // allocated. Assigning null to pItems straight away would lose all the records.
    void *p = realloc(h->pItems, (size_t)nCapacity * sizeof(TVXDictItem));
    if (p == nullptr) return 0;
    h->pItems = (TVXDictItem *)p;
    h->nCapacity = nCapacity;
    return 1;
}

// 1 when the pool holds exactly n strings and n ids.
static int poolHoldsExactly(_IdStrPool *pool, int n) {
    // Tests the ids by their count and the strings by probing both sides of the end. For n = 3
    // there must be 3 ids, a string at index 2 and none at index 3. For n = 0 the last probe is
    // left out, as there is no index before 0.
    if (IdStrPl_GetItemCount(pool) != n) return 0;
    if (IdStrPl_GetStringAtStrIndex(pool, n) != nullptr) return 0;
    return n == 0 || IdStrPl_GetStringAtStrIndex(pool, n - 1) != nullptr;
}

// The ASCII text a, ignoring case, equals the UTF-16 text w.
static int equalsAsciiNoCase(const unsigned short *w, const char *a) {
    // The terminators are compared like letters. A text that ends first differs from the other at
    // that point and gives 0, and equal zeros at the same place give 1.
    for (;; ++w, ++a) {
        unsigned short uw = UCS2Map_ToLower(*w);
        unsigned short ua = UCS2Map_ToLower((unsigned char)*a);
        if (uw != ua) return 0;
        if (uw == 0) return 1;
    }
}

static const LanguageEntry *findLanguage(const unsigned short *text) {
    // A null or empty text matches no row. TVXDict_ConvertLanguageStrToID turns that into the id
    // for other languages, and TVXDict_GetLanguageName into null.
    if (text == nullptr || text[0] == 0) return nullptr;
    for (const LanguageEntry &e : kLanguages) {
        if (equalsAsciiNoCase(text, e.name)) return &e;
    }
    return nullptr;
}

// A descriptive setter: mutable check, copy, changed.
static int setText(TVXDictInfo *h, unsigned short **slot, const unsigned short *text) {
    if (h == nullptr || !h->bMutable) return 0;
    // A failed copy leaves the old text in the slot and the change flag as it was. After a
    // successful copy the dictionary counts as changed even if the new text equals the old.
    if (!TVXDict_CopyStringRealloc(text, slot)) return 0;
    h->bChanged = 1;
    return 1;
}

// A malloc'd copy of text for a field; null for a null or empty text. *ok
// becomes 0 when the copy cannot be made.
static unsigned short *copyField(const unsigned short *text, int *ok) {
    unsigned short *copy = nullptr;
    // *ok is cleared on failure but not set on success, so the caller sets it to 1 once, makes
    // several copies and tests it a single time at the end.
    if (!TVXDict_CopyStringRealloc(text, &copy)) *ok = 0;
    return copy;
}

static void freeField(unsigned short **slot) {
    free(*slot);
    *slot = nullptr;
}

// Sets or clears one bit of one item under the rules of the flag setters.
static int setItemFlag(TVXDictInfo *h, int i, unsigned char bit, int bOn) {
    if (!isValidItem(h, i)) return 0;
    int bTemporary = (bit & kTVXDictTempFlags) != 0;
    // In-vocabulary and in-topic marks describe the current session and are not saved, so they may
    // change in a dictionary that is locked. Other bits need a mutable one.
    if (!bTemporary && !h->bMutable) return 0;
    TVXDictItem &item = h->pItems[i];
    unsigned char flags =
        bOn ? (unsigned char)(item.flags | bit) : (unsigned char)(item.flags & ~bit);
    // The words of a user dictionary stay marked as in the vocabulary. Clearing that bit there
    // returns 1 but leaves the flags equal, so no change is recorded.
    if (h->bUserDict) flags |= kTVXDictFlagInVocab;
    if (flags != item.flags) {
        item.flags = flags;
        if (bTemporary) {
            // Kept apart from bChanged, because a change of temporary marks alone gives no reason
            // to save the dictionary.
            h->bTmpFlagsChanged = 1;
        } else {
            h->bChanged = 1;
        }
    }
    return 1;
}

static int itemHasFlag(TVXDictInfo *h, int i, unsigned char bit) {
    return isValidItem(h, i) && (h->pItems[i].flags & bit) != 0;
}

// Clears bits in every item; 1 when an item existed.
static int clearFlagEverywhere(TVXDictInfo *h, unsigned char bits) {
    for (int i = 0; i < h->nItems; ++i) h->pItems[i].flags &= (unsigned char)~bits;
    // Tells whether there were items, not whether a bit was set. The callers therefore record a
    // change for a dictionary with items even when the marks were already clear.
    return h->nItems > 0;
}

// Opens a record at pool index s for a new word.
static void openItem(TVXDictInfo *h, int s, const unsigned short *word) {
    // Shifts the records from s on by one place, as the pool has already done with its words. With
    // 5 items and s = 2, three records move and index 2 becomes free. ensureItemRoom must have run
    // before, since nothing here checks the capacity.
    memmove(h->pItems + s + 1, h->pItems + s, (size_t)(h->nItems - s) * sizeof(TVXDictItem));
    TVXDictItem &item = h->pItems[s];
    memset(&item, 0, sizeof(item));
    // Must follow the memset, which would wipe the key. The frequencies start at 0, and the key
    // uses the language set at the time of insertion.
    TVXDict_ComputeMetaphone(word, &item, h->nLanguageId);
    if (h->bUserDict) item.flags |= kTVXDictFlagInVocab;
    h->nItems++;
    h->bChanged = 1;
}

// Checks the freshly read word pool against the items. On any failure the
// dictionary is left without words and items. 1 or 0.
static int acceptWordPool(TVXDictInfo *h, int bRead, const char *function, const char *name) {
    // The records come from another stream than the words, so equal counts are what ties them
    // together here. One word more or less would leave records without words or words without
    // records.
    int ok = bRead && poolHoldsExactly(h->hWordPool, h->nItems);
    if (bRead && !ok) {
        Dbg1("[Failed] %s: %d words for %d dictionary items!\n", function,
             IdStrPl_GetItemCount(h->hWordPool), h->nItems);
    }
    if (!ok) {
        emptyWordPool(h);
        freeItems(h);
        Dbg1("[Failed] %s: can not read '%s' stream!\n", function, name != nullptr ? name : "");
        return 0;
    }
    // The pool was unlocked for reading and now takes over the dictionary's own setting. Without
    // this, the words of a locked dictionary could still be changed through the pool.
    IdStrPl_SetMutable(h->hWordPool, h->bMutable);
    return 1;
}

// Unlocks (creating when missing) the word pool for a read. 1 or 0.
static int prepareWordPoolRead(TVXDictInfo *h) {
    if (!ensureWordPool(h)) return 0;
    IdStrPl_SetMutable(h->hWordPool, 1);
    return 1;
}

// ---------------------------------------------------------------------------
// Lifetime and state

TVXDictInfo *TVXDict_CreateNewDictHandle() {
    // The zeroed block makes every pointer null, so a dictionary whose pool or example list could
    // not be made can go through the normal disposal.
    TVXDictInfo *h = (TVXDictInfo *)calloc(1, sizeof(TVXDictInfo));
    if (h == nullptr) return nullptr;
    h->hWordPool = newWordPool();
    h->pExamples = PLST_CreateNewPropertyListHandle();
    if (h->hWordPool == nullptr || h->pExamples == nullptr) {
        TVXDict_DisposeDictHandle(&h);
        return nullptr;
    }
    h->bMutable = 1;
    return h;
}

// Clears the caller's pointer as well, so a second call with the same variable does nothing.
void TVXDict_DisposeDictHandle(TVXDictInfo **ph) {
    if (ph == nullptr || *ph == nullptr) return;
    TVXDictInfo *h = *ph;
    free(h->pItems);
    IdStrPl_DisposeIdStrPoolHandle(&h->hWordPool);
    PLST_DisposePropertyListHandle(&h->pExamples);
    free(h->pszLanguage);
    free(h->pszShortDesc);
    free(h->pszLongDesc);
    free(h->pszReservedText);
    free(h);
    *ph = nullptr;
}

int TVXDict_EmptyRegardless(TVXDictInfo *h) {
    if (h == nullptr) return 0;
    // Has to come before freeItems, which sets nItems to 0 and would hide that there was something
    // to lose.
    if (h->nItems > 0) h->bChanged = 1;
    freeItems(h);
    freeField(&h->pszLanguage);
    freeField(&h->pszShortDesc);
    freeField(&h->pszLongDesc);
    h->szName[0] = 0;
    h->szTimeStamp[0] = 0;
    h->bUserDict = 0;
    // Leaves the dictionary locked. TVXDict_SetMutable or reading a user dictionary must unlock it
    // before words can be inserted again.
    h->bMutable = 0;
    emptyWordPool(h);
    IdStrPl_FreeUnusedSpaces(h->hWordPool);
    PLST_Empty(h->pExamples);
    return 1;
}

int TVXDict_IsEmpty(TVXDictInfo *h) { return h == nullptr || h->nItems == 0; }

int TVXDict_IsMutable(TVXDictInfo *h) { return h != nullptr && h->bMutable; }

int TVXDict_SetMutable(TVXDictInfo *h, int bMutable) {
    if (h == nullptr) return 0;
    h->bMutable = bMutable != 0;
    // The pool keeps a flag of its own. Setting both here stops the pool from refusing a change
    // that the dictionary allows, or the reverse.
    IdStrPl_SetMutable(h->hWordPool, h->bMutable);
    return 1;
}

int TVXDict_IsChanged(TVXDictInfo *h) {
    if (h == nullptr) return 0;
    // Words and examples record their changes in their own modules, so bChanged alone does not
    // tell whether something needs saving.
    return h->bChanged || IdStrPl_IsChanged(h->hWordPool) || PLST_IsChanged(h->pExamples);
}

int TVXDict_ClearChangeFlag(TVXDictInfo *h) {
    if (h == nullptr) return 0;
    h->bChanged = 0;
    IdStrPl_ClearChangeFlag(h->hWordPool);
    PLST_ClearChangeFlag(h->pExamples);
    return 1;
}

int TVXDict_SetChangeFlag(TVXDictInfo *h) {
    if (h == nullptr) return 0;
    h->bChanged = 1;
    return 1;
}

int TVXDict_IsTmpFlgChanged(TVXDictInfo *h) { return h != nullptr && h->bTmpFlagsChanged; }

int TVXDict_ClearTmpFlgChng(TVXDictInfo *h) {
    if (h == nullptr) return 0;
    h->bTmpFlagsChanged = 0;
    return 1;
}

int TVXDict_SetIDRecyclable(TVXDictInfo *h, int bOn) {
    return h != nullptr ? IdStrPl_SetIDRecyclable(h->hWordPool, bOn) : 0;
}

int TVXDict_IsIDRecyclable(TVXDictInfo *h) {
    return h != nullptr ? IdStrPl_IsIDRecyclable(h->hWordPool) : 0;
}

int TVXDict_IsUserDict(TVXDictInfo *h) { return h != nullptr && h->bUserDict; }

int TVXDict_SetIsUserDict(TVXDictInfo *h, int bOn) {
    if (h == nullptr) return 0;
    int bUser = bOn != 0;
    // Returns before the ids are touched when the kind stays the same, so repeating the call does
    // not mark the dictionary as changed.
    if (bUser == h->bUserDict) return 1;
    if (!ensureWordPool(h)) return 0;
    // The flag follows only ids that really changed: a user dictionary whose
    // ids lack bit 31 would send its words to the main dictionary.
    int rc = bUser ? IdStrPl_SetIdMaskAll(h->hWordPool, TVXDICT_USER_ID_BIT)
                   : IdStrPl_UnsetIdMackAll(h->hWordPool, TVXDICT_USER_ID_BIT);
    if (!rc) return 0;
    h->bChanged = 1;
    h->bUserDict = bUser;
    return rc;
}

// ---------------------------------------------------------------------------
// Descriptive fields

unsigned short *TVXDict_GetName(TVXDictInfo *h) { return h != nullptr ? h->szName : nullptr; }

unsigned short *TVXDict_GetTimeStamp(TVXDictInfo *h) {
    return h != nullptr ? h->szTimeStamp : nullptr;
}

int TVXDict_GetItemCount(TVXDictInfo *h) { return h != nullptr ? h->nItems : 0; }

const unsigned short *TVXDict_GetLanguage(TVXDictInfo *h) {
    return h != nullptr ? h->pszLanguage : nullptr;
}

int TVXDict_SetLanguage(TVXDictInfo *h, const unsigned short *text) {
    if (!setText(h, &h->pszLanguage, text)) return 0;
    // The id decides which phonetic method later insertions use. Keys already stored in the
    // records are not computed again here.
    h->nLanguageId = TVXDict_ConvertLanguageStrToID(h->pszLanguage);
    return 1;
}

int TVXDict_GetLanguageID(TVXDictInfo *h) { return h != nullptr ? h->nLanguageId : 0; }

int TVXDict_ConvertLanguageStrToID(const unsigned short *text) {
    const LanguageEntry *e = findLanguage(text);
    return e != nullptr ? e->id : kTVXDictLangOther;
}

const unsigned short *TVXDict_GetLanguageName(const unsigned short *text) {
    const LanguageEntry *e = findLanguage(text);
    return e != nullptr ? UCS2_L(e->displayName) : nullptr;
}

const unsigned short *TVXDict_GetShortDesc(TVXDictInfo *h) {
    return h != nullptr ? h->pszShortDesc : nullptr;
}

int TVXDict_SetShortDesc(TVXDictInfo *h, const unsigned short *text) {
    return h != nullptr ? setText(h, &h->pszShortDesc, text) : 0;
}

const unsigned short *TVXDict_GetLongDesc(TVXDictInfo *h) {
    return h != nullptr ? h->pszLongDesc : nullptr;
}

int TVXDict_SetLongDesc(TVXDictInfo *h, const unsigned short *text) {
    return h != nullptr ? setText(h, &h->pszLongDesc, text) : 0;
}

int TVXDict_GetRevisionNum(TVXDictInfo *h) { return h != nullptr ? h->nRevision : 0; }

int TVXDict_SetRevisionNum(TVXDictInfo *h, int nRevision) {
    if (h == nullptr || !h->bMutable) return 0;
    h->nRevision = nRevision;
    return 1;
}

int TVXDict_IsTemplate(TVXDictInfo *h) { return h != nullptr && h->bTemplate; }

int TVXDict_SetIsTemplate(TVXDictInfo *h, int bTemplate) {
    // Needs no mutable dictionary, unlike the descriptive texts, and records a change only when
    // the setting really differs.
    if (h == nullptr) return 0;
    int bOn = bTemplate != 0;
    if (bOn != h->bTemplate) {
        h->bTemplate = bOn;
        h->bChanged = 1;
    }
    return 1;
}

int TVXDict_CopyStringRealloc(const unsigned short *text, unsigned short **slot) {
    if (slot == nullptr) return 0;
    // Null and empty texts are both stored as null, so a reader of a field has one case for "no
    // text" and not two.
    if (text == nullptr || text[0] == 0) {
        freeField(slot);
        return 1;
    }
    // A new block rather than realloc: text may be the slot's own string.
    size_t nUnits = UCS2_StrLen(text);
    unsigned short *copy = (unsigned short *)malloc((nUnits + 1) * sizeof(unsigned short));
    if (copy == nullptr) return 0;
    memcpy(copy, text, (nUnits + 1) * sizeof(unsigned short));
    free(*slot);
    *slot = copy;
    return 1;
}

// ---------------------------------------------------------------------------
// Item fields

const unsigned short *TVXDict_GetWStringOfItem(TVXDictInfo *h, int i) {
    return isValidItem(h, i) ? IdStrPl_GetStringAtStrIndex(h->hWordPool, i) : nullptr;
}

unsigned TVXDict_GetIDOfItem(TVXDictInfo *h, int i) {
    return isValidItem(h, i) ? IdStrPl_GetIDAtStrIndex(h->hWordPool, i) : 0;
}

const char *TVXDict_GetMetaphoneOfItem(TVXDictInfo *h, int i) {
    return isValidItem(h, i) ? h->pItems[i].metaphone : nullptr;
}

int TVXDict_SetMetaphoneOfItem(TVXDictInfo *h, int i, const char *key) {
    if (!isValidItem(h, i) || key == nullptr) return 0;
    // Copies the full size of the key field and does not stop at a terminator. The caller must
    // supply at least that many bytes even when its key is shorter.
    memcpy(h->pItems[i].metaphone, key, sizeof(h->pItems[i].metaphone));
    return 1;
}

unsigned short TVXDict_GetBaseFreqOfItem(TVXDictInfo *h, int i) {
    return isValidItem(h, i) ? h->pItems[i].baseFreq : 0;
}

int TVXDict_SetBaseFreqToItem(TVXDictInfo *h, int i, unsigned short f) {
    if (!isValidItem(h, i)) return 0;
    // Setting the value that is already there succeeds without marking the dictionary as changed.
    // The setter does not look at bMutable, so frequencies can be adjusted in a locked dictionary
    // too.
    if (h->pItems[i].baseFreq != f) {
        h->pItems[i].baseFreq = f;
        h->bChanged = 1;
    }
    return 1;
}

unsigned char TVXDict_GetUserFreqOfItem(TVXDictInfo *h, int i) {
    // Gives 0 for a word outside the current vocabulary even when its record holds a frequency.
    // The setter refuses such words, so a mark must be set before the frequency.
    return TVXDict_IsItemInCurVocab(h, i) ? h->pItems[i].userFreq : 0;
}

int TVXDict_SetUserFreqToItem(TVXDictInfo *h, int i, unsigned char f) {
    if (!TVXDict_IsItemInCurVocab(h, i)) return 0;
    if (h->pItems[i].userFreq != f) {
        h->pItems[i].userFreq = f;
        h->bChanged = 1;
    }
    return 1;
}

unsigned char TVXDict_GetFlagsOfItem(TVXDictInfo *h, int i) {
    return isValidItem(h, i) ? h->pItems[i].flags : 0;
}

int TVXDict_IsItemInCurVocab(TVXDictInfo *h, int i) {
    if (!isValidItem(h, i)) return 0;
    // In a user dictionary a word belongs to the vocabulary unless it is marked as a spelling, and
    // the in-vocabulary bit is not consulted. In other dictionaries that bit alone decides.
    if (h->bUserDict) return (h->pItems[i].flags & kTVXDictFlagSpelling) == 0;
    return (h->pItems[i].flags & kTVXDictFlagInVocab) != 0;
}

int TVXDict_IsItemInCurTopic(TVXDictInfo *h, int i) {
    return itemHasFlag(h, i, kTVXDictFlagInTopic);
}

int TVXDict_IsItemFiller(TVXDictInfo *h, int i) { return itemHasFlag(h, i, kTVXDictFlagFiller); }

int TVXDict_IsItemSpelling(TVXDictInfo *h, int i) {
    return itemHasFlag(h, i, kTVXDictFlagSpelling);
}

int TVXDict_IsItemDeleted(TVXDictInfo *h, int i) { return itemHasFlag(h, i, kTVXDictFlagDeleted); }

int TVXDict_IsItemUpCase(TVXDictInfo *h, int i) {
    return isValidItem(h, i) ? IdStrPl_HasCapCharAtStrIndex(h->hWordPool, i) : 0;
}

int TVXDict_SetItemToCurVocab(TVXDictInfo *h, int i, int bOn) {
    return setItemFlag(h, i, kTVXDictFlagInVocab, bOn);
}

int TVXDict_SetItemToCurTopic(TVXDictInfo *h, int i, int bOn) {
    return setItemFlag(h, i, kTVXDictFlagInTopic, bOn);
}

int TVXDict_SetFillerToItem(TVXDictInfo *h, int i, int bOn) {
    return setItemFlag(h, i, kTVXDictFlagFiller, bOn);
}

int TVXDict_SetIsItemSpelling(TVXDictInfo *h, int i, int bOn) {
    return setItemFlag(h, i, kTVXDictFlagSpelling, bOn);
}

int TVXDict_SetIsItemDeleted(TVXDictInfo *h, int i, int bOn) {
    return setItemFlag(h, i, kTVXDictFlagDeleted, bOn);
}

int TVXDict_ClearCurVocabOfAllItems(TVXDictInfo *h) {
    if (h == nullptr) return 0;
    // Works on a locked dictionary as well, because the bit is temporary. In a user dictionary the
    // words still count as in the vocabulary afterwards, since TVXDict_IsItemInCurVocab does not
    // read the bit there.
    if (clearFlagEverywhere(h, kTVXDictFlagInVocab)) h->bTmpFlagsChanged = 1;
    return 1;
}

int TVXDict_ClearCurTopicOfAllItems(TVXDictInfo *h) {
    if (h == nullptr) return 0;
    if (clearFlagEverywhere(h, kTVXDictFlagInTopic)) h->bTmpFlagsChanged = 1;
    return 1;
}

int TVXDict_ClearUserFreqOfAllItems(TVXDictInfo *h) {
    if (h == nullptr) return 0;
    for (int i = 0; i < h->nItems; ++i) h->pItems[i].userFreq = 0;
    if (h->nItems > 0) h->bChanged = 1;
    return 1;
}

int TVXDict_ClearSpellingOfAllItems(TVXDictInfo *h) {
    // The spelling mark is saved with the record, so clearing it needs a mutable dictionary and
    // sets bChanged, unlike the clearing of vocabulary and topic marks.
    if (h == nullptr || !h->bMutable) return 0;
    if (clearFlagEverywhere(h, kTVXDictFlagSpelling)) h->bChanged = 1;
    return 1;
}

int TVXDict_ClearUserFreqAndVocab(TVXDictInfo *h) {
    if (h == nullptr) return 0;
    for (int i = 0; i < h->nItems; ++i) {
        TVXDictItem &item = h->pItems[i];
        // Takes the vocabulary mark only from words that had a user frequency. A word marked with
        // frequency 0 keeps its mark, so this is not the same as calling the two separate clearing
        // functions.
        if (item.userFreq != 0) {
            item.userFreq = 0;
            item.flags &= (unsigned char)~kTVXDictFlagInVocab;
            h->bChanged = 1;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Order and ids

int TVXDict_GetItemAt(TVXDictInfo *h, int i) { return isValidItem(h, i) ? i : -1; }

int TVXDict_GetNextItemOfItem(TVXDictInfo *h, int i) {
    // The first test keeps i + 1 from overflowing. An index of -1 gives item 0 when there is one,
    // and the last item gives -1, so a walk can start at -1 and end at -1.
    return (i < 0x7FFFFFFF && isValidItem(h, i + 1)) ? i + 1 : -1;
}

int TVXDict_GetPreviousItemOfItem(TVXDictInfo *h, int i) {
    return (i > 0 && isValidItem(h, i)) ? i - 1 : -1;
}

unsigned TVXDict_GetIDAt(TVXDictInfo *h, int k) {
    // Here k counts in id order, not in item order. TVXDict_GetItemInIDOrderAt turns the same k
    // into an item index.
    return h != nullptr ? IdStrPl_GetIDAtIDIndex(h->hWordPool, k) : 0;
}

int TVXDict_GetItemInIDOrderAt(TVXDictInfo *h, int k) {
    return h != nullptr ? asItemIndex(h, IdStrPl_GetStrIndexAtIDIndex(h->hWordPool, k)) : -1;
}

int TVXDict_FindItemByID(TVXDictInfo *h, int *index, unsigned id) {
    if (index != nullptr) *index = -1;
    if (h == nullptr || index == nullptr || id == 0) return 0;
    *index = asItemIndex(h, IdStrPl_FindStrIndexByID(h->hWordPool, id));
    // Returns 1 for a well-formed question even when no word has the id, and *index is then -1.
    // Callers must test the index too, as TVXDict_RemoveItemByID does.
    return 1;
}

const unsigned short *TVXDict_GetWStringByID(TVXDictInfo *h, unsigned id) {
    return h != nullptr ? IdStrPl_GetStringByID(h->hWordPool, id) : nullptr;
}

// ---------------------------------------------------------------------------
// Searching

int TVXDict_FindItem(TVXDictInfo *h, const unsigned short *key, int *index) {
    if (h == nullptr || key == nullptr || index == nullptr) return 0;
    // *index is input and output: -1 starts a new search, and another value continues from that
    // item. A loop has to stop when 0 is returned, because *index is then -1 and the next call
    // would start over.
    int start = *index;
    int found = -1;
    int rc;
    if (start == -1) {
        rc = IdStrPl_FindStrIndexInRange(h->hWordPool, key, 0, -1, 1, 0, 0, &found, nullptr);
    } else {
        rc = IdStrPl_FindStrIndexNext(h->hWordPool, key, start, 0, 0, &found, nullptr);
    }
    *index = rc ? asItemIndex(h, found) : -1;
    return rc;
}

int TVXDict_FindItemWord(TVXDictInfo *h, const unsigned short *word, int *index,
                         int caseSensitive) {
    // Unlike in TVXDict_FindItem, *index is output only. Its value on entry is overwritten and the
    // search covers the whole pool.
    if (index != nullptr) *index = -1;
    if (h == nullptr || word == nullptr || index == nullptr) return 0;
    int found = -1;
    int rc = IdStrPl_FindStrIndexInRange(h->hWordPool, word, 0, -1, 1, caseSensitive != 0, 1,
                                         &found, nullptr);
    *index = rc ? asItemIndex(h, found) : -1;
    return rc;
}

int TVXDict_FindItemBest(TVXDictInfo *h, const unsigned short *word, int *index, int *exactFound,
                         int *lowerFound) {
    if (index != nullptr) *index = -1;
    if (exactFound != nullptr) *exactFound = 0;
    if (lowerFound != nullptr) *lowerFound = 0;
    if (h == nullptr || word == nullptr || index == nullptr) return 0;
    int found = -1;
    int rc = IdStrPl_FindIDBestCase(h->hWordPool, word, &found, nullptr, exactFound, lowerFound);
    *index = rc ? asItemIndex(h, found) : -1;
    return rc;
}

int TVXDict_IsInDictionary(TVXDictInfo *h, const unsigned short *word) {
    return h != nullptr && word != nullptr && IdStrPl_IsInStringPool(h->hWordPool, word);
}

int TVXDict_IsInDictionaryA(TVXDictInfo *h, const char *text8) {
    if (h == nullptr || text8 == nullptr || text8[0] == '\0') return 0;
    return IdStrPl_IsInStringPoolA(h->hWordPool, text8);
}

int TVXDict_IsInDictNoCase(TVXDictInfo *h, const unsigned short *word) {
    return h != nullptr && word != nullptr && IdStrPl_IsInStrPoolNoCase(h->hWordPool, word);
}

int TVXDict_IsInDictNoCaseA(TVXDictInfo *h, const char *text8) {
    if (h == nullptr || text8 == nullptr || text8[0] == '\0') return 0;
    return IdStrPl_IsInStrPoolNoCaseA(h->hWordPool, text8);
}

int TVXDict_ItemCompStrL(TVXDictInfo *h, int i, const unsigned short *key, int full) {
    if (h == nullptr || key == nullptr || h->hWordPool == nullptr || !isValidItem(h, i)) {
        return kNoComparison;
    }
    const unsigned short *word = IdStrPl_GetStringAtStrIndex(h->hWordPool, i);
    // An empty key would match the start of any word, so a prefix comparison refuses it. In a full
    // comparison it is allowed and sorts before a non-empty word.
    if (word == nullptr || (!full && key[0] == 0)) return kNoComparison;
    // Only the word is lowered, and only when it has capitals, so a key must be in lower case to
    // match such a word. For the word "Cat", the key "cat" gives 0. The key "ca" gives 0 as a
    // prefix but 1 in a full comparison, where its terminator meets "t".
    int bLower = IdStrPl_HasCapCharAtStrIndex(h->hWordPool, i);
    // The terminators take part: a word ending first has the smaller unit.
    for (int k = 0;; ++k) {
        unsigned short uKey = key[k];
        if (uKey == 0 && !full) return 0;
        unsigned short uWord = bLower ? UCS2Map_ToLower(word[k]) : word[k];
        // The sign describes the word relative to the key: -1 means that the word sorts before the
        // key, so a search has to go on towards higher items.
        if (uKey > uWord) return -1;
        if (uKey < uWord) return 1;
        if (uKey == 0) return 0;
    }
}

// ---------------------------------------------------------------------------
// Changing the word list

int TVXDict_InsertItemWithID(TVXDictInfo *h, const unsigned short *word, unsigned id,
                             unsigned *idOut, int *idUsed, int *wordExisted, int *index) {
    // The outputs get their "nothing happened" values before the first test, so a caller can read
    // them after any of the early returns.
    if (idOut != nullptr) *idOut = 0;
    if (idUsed != nullptr) *idUsed = 0;
    if (wordExisted != nullptr) *wordExisted = 0;
    if (index != nullptr) *index = -1;
    if (h == nullptr || word == nullptr || id == 0 || !h->bMutable) return 0;
    // A user dictionary takes only ids that carry the user bit, since that bit is what tells its
    // words from those of the main dictionary.
    if (h->bUserDict && (id & TVXDICT_USER_ID_BIT) == 0) return 0;
    if (!ensureWordPool(h)) return 0;
    // The records grow before the pool takes the word, so that nothing can
    // fail once the word is in: item indexes never part from pool indexes.
    if (!ensureItemRoom(h)) return 0;

    unsigned nOutId = 0;
    int s = -1, bIdUsed = 0, bWordExisted = 0;
    int rc = IdStrPl_InsertWithId(h->hWordPool, word, id, &nOutId, &s, &bIdUsed, &bWordExisted);
    if (rc && !bWordExisted) {
        // A valid place runs from 0 to nItems, and nItems itself means appending at the end.
        // Anything else would make openItem move memory outside the records.
        if (s < 0 || s > h->nItems) {
            // The pool holds more words than there are items; the record
            // could not be placed, so the word goes again.
            IdStrPl_Remove(h->hWordPool, id);
            return 0;
        }
        openItem(h, s, word);
    }
    if (idOut != nullptr) *idOut = nOutId;
    if (idUsed != nullptr) *idUsed = bIdUsed;
    if (wordExisted != nullptr) *wordExisted = bWordExisted;
    // For a word that already existed, the pool index has not been checked yet, so it is tested
    // against the items here. For a new word, openItem has just made the record at s.
    if (index != nullptr) *index = bWordExisted ? asItemIndex(h, s) : s;
    return rc;
}

int TVXDict_InsertItem(TVXDictInfo *h, const unsigned short *word, int *index, int *existed) {
    if (index != nullptr) *index = -1;
    if (existed != nullptr) *existed = 0;
    if (h == nullptr || word == nullptr || !h->bMutable || !ensureWordPool(h)) return 0;

    // A word already present with the same spelling keeps its id and record. The call then
    // succeeds with *existed set and changes nothing.
    unsigned existingId = IdStrPl_FindIDExact(h->hWordPool, word);
    if (existingId != 0) {
        int s = asItemIndex(h, IdStrPl_FindStrIndexByID(h->hWordPool, existingId));
        if (s < 0) return 0;
        if (index != nullptr) *index = s;
        if (existed != nullptr) *existed = 1;
        return 1;
    }

    int nIds = IdStrPl_GetItemCount(h->hWordPool);
    // The new id is one above the highest in use, or 1 in an empty pool. After ids 3 and 7 the
    // next is 8. In a user dictionary the bit is added, so its first word gets 0x80000001.
    unsigned id = nIds > 0 ? IdStrPl_GetIDAtIDIndex(h->hWordPool, nIds - 1) + 1 : 1;
    if (h->bUserDict) id |= TVXDICT_USER_ID_BIT;
    // A pool counting its ids refuses any id below its counter, which stays
    // above ids removed since; bring it back to the highest id in use + 1 so
    // that it accepts the id chosen here.
    if (!IdStrPl_IsIDRecyclable(h->hWordPool)) IdStrPl_SetIDRecyclable(h->hWordPool, 0);

    unsigned nOutId = 0;
    int bIdUsed = 0, bWordExisted = 0, s = -1;
    int rc = TVXDict_InsertItemWithID(h, word, id, &nOutId, &bIdUsed, &bWordExisted, &s);
    // The pool can report that it already holds the word although the exact search above did not
    // find it. When the word has a valid item, that counts as success and the caller gets its
    // index.
    if (bWordExisted && s >= 0) {
        rc = 1;
        if (existed != nullptr) *existed = 1;
    }
    if (index != nullptr) *index = rc ? s : -1;
    return rc;
}

int TVXDict_RemoveItem(TVXDictInfo *h, int i) {
    if (!isValidItem(h, i) || !h->bMutable) return 0;
    // Read before the removal, because afterwards index i names the next word or none.
    unsigned id = IdStrPl_GetIDAtStrIndex(h->hWordPool, i);
    // The pool goes first: when it refuses, the record stays with its word.
    int rc = IdStrPl_RemoveAtStrIndex(h->hWordPool, i);
    if (!rc) return 0;
    // Closes the gap. With 5 items and i = 1, the three records from index 2 on move down by one,
    // which matches the shift in the pool.
    memmove(h->pItems + i, h->pItems + i + 1, (size_t)(h->nItems - i - 1) * sizeof(TVXDictItem));
    h->nItems--;
    h->bChanged = 1;
    // Examples are found by id, and ids can come back: when the word with the highest id is
    // removed, TVXDict_InsertItem gives that id to the next new word. An example left behind would
    // then appear under the wrong word.
    if (id != 0 && h->pExamples != nullptr) PLST_RemoveProperty(h->pExamples, (int)id);
    return rc;
}

int TVXDict_RemoveItemByID(TVXDictInfo *h, unsigned id) {
    int i = -1;
    if (!TVXDict_FindItemByID(h, &i, id) || i < 0) return 0;
    return TVXDict_RemoveItem(h, i);
}

int TVXDict_RemoveAll(TVXDictInfo *h) {
    // Unlike TVXDict_EmptyRegardless, this respects the lock and keeps the descriptive texts, the
    // name and the user-dictionary setting.
    if (h == nullptr || !h->bMutable) return 0;
    if (h->nItems > 0) h->bChanged = 1;
    emptyWordPool(h);
    freeItems(h);
    PLST_Empty(h->pExamples);
    return 1;
}

// ---------------------------------------------------------------------------
// Usage examples

const unsigned short *TVXDict_GetExampleByID(TVXDictInfo *h, unsigned id) {
    if (h == nullptr || h->pExamples == nullptr || id == 0) return nullptr;
    unsigned short *text = nullptr;
    if (!PLST_GetPropertyString(h->pExamples, (int)id, &text, nullptr)) return nullptr;
    return text;
}

const unsigned short *TVXDict_GetExampleByItem(TVXDictInfo *h, int i) {
    // An invalid item gives id 0, which the function by id refuses, so no separate check is needed
    // here.
    return TVXDict_GetExampleByID(h, TVXDict_GetIDOfItem(h, i));
}

int TVXDict_SetExampleToID(TVXDictInfo *h, unsigned id, const unsigned short *text) {
    if (h == nullptr || !h->bMutable || id == 0) return 0;
    // A null text asks for removal, while any other text replaces or adds the example. The id is
    // not checked against the word pool, so an example can be set for an id that has no word.
    if (text == nullptr) {
        // Removing an example that is not there leaves what was asked for.
        if (h->pExamples == nullptr || !PLST_PropertyExists(h->pExamples, (int)id, nullptr)) {
            return 1;
        }
        return PLST_RemoveProperty(h->pExamples, (int)id);
    }
    if (h->pExamples == nullptr) h->pExamples = PLST_CreateNewPropertyListHandle();
    if (h->pExamples == nullptr) return 0;
    return PLST_SetPropertyString(h->pExamples, (int)id, text, 1);
}

int TVXDict_SetExampleToItem(TVXDictInfo *h, int i, const unsigned short *text) {
    return TVXDict_SetExampleToID(h, TVXDict_GetIDOfItem(h, i), text);
}

int TVXDict_ClearExampleByID(TVXDictInfo *h, unsigned id) {
    if (h == nullptr || !h->bMutable || id == 0 || h->pExamples == nullptr) return 0;
    // Passes on the list's own answer, where TVXDict_SetExampleToID with a null text reports 1 if
    // there was no example to remove.
    return PLST_RemoveProperty(h->pExamples, (int)id);
}

int TVXDict_ClearExampleByItem(TVXDictInfo *h, int i) {
    return TVXDict_ClearExampleByID(h, TVXDict_GetIDOfItem(h, i));
}

int TVXDict_ClearAllExamples(TVXDictInfo *h) {
    if (h == nullptr || !h->bMutable) return 0;
    if (h->pExamples != nullptr) PLST_Empty(h->pExamples);
    return 1;
}

// ---------------------------------------------------------------------------
// Phonetic key

int TVXDict_ComputeMetaphone(const unsigned short *word, TVXDictItem *item, int languageId) {
    if (word == nullptr || item == nullptr) return 0;
    // The key is emptied before the length test, so a word that is too long leaves an empty key
    // and not the one from an earlier word.
    item->metaphone[0] = 0;
    unsigned nUnits = UCS2_StrLen(word);
    // Keeps the loop inside letters: at most kTVXDictMaxKeyWordUnits letters are stored, and the
    // extra element takes the terminator.
    if (nUnits > kTVXDictMaxKeyWordUnits) return 0;

    unsigned short letters[kTVXDictMaxKeyWordUnits + 1];
    int nLetters = 0;
    for (unsigned k = 0; k < nUnits; ++k) {
        // Accents are taken off first, so that a letter which maps to a plain one still counts.
        // What is not a letter from A to Z after that is dropped: "don't" becomes DONT.
        unsigned short u = UCS2Map_NoAccent88591W(UCS2Map_CanonicalNoAccent(word[k]));
        if (u >= 'a' && u <= 'z') u = (unsigned short)(u - 'a' + 'A');
        if (u >= 'A' && u <= 'Z') letters[nLetters++] = u;
    }
    letters[nLetters] = 0;

    // French has its own phonetic method, and every other language id goes through the metaphone.
    // Keys made under different language ids are therefore not comparable.
    if (languageId == kTVXDictLangFrench) {
        soundex2_frW(letters, item->metaphone);
    } else {
        metaphoneW(4, letters, item->metaphone);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The DICTIONARY stream

int TVXDict_SerializeDictionary(CFSStreamBuffer &buffer, TVXDictInfo *h) {
    if (h == nullptr || !buffer.IsWritable()) return kCFSErrWrite;
    // The writers return 0 for success and an error code otherwise, the opposite of the readers
    // below, which return 1 for success. The loop condition stops at the first failed write.
    int rc = buffer.WriteInt(h->nItems);
    if (rc == 0) rc = buffer.WriteByte(h->bUserDict ? 1 : 0);
    for (int i = 0; i < h->nItems && rc == 0; ++i) {
        const TVXDictItem &item = h->pItems[i];
        unsigned char record[kTVXDictRecordBytes];
        memcpy(record, item.metaphone, 4);
        // Low byte first, written by hand so that the stream does not depend on the machine's byte
        // order. A frequency of 0x1234 is stored as 0x34, 0x12 and read back the same way.
        record[4] = (unsigned char)(item.baseFreq & 0xFF);
        record[5] = (unsigned char)(item.baseFreq >> 8);
        // Vocabulary and topic marks are taken out, since they belong to the session. The user
        // frequency has no place in the record either and reads back as 0.
        record[6] = (unsigned char)(item.flags & ~kTVXDictTempFlags);
        rc = buffer.WriteBlock(record, sizeof(record));
    }
    return rc;
}

int TVXDict_DeserializeDictionary(CFSStreamBuffer &buffer, TVXDictInfo *h) {
    if (h == nullptr) return 0;
    int nCount = 0;
    unsigned char byUser = 0;
    // The count is checked against the bytes left before anything is
    // allocated: the user-dictionary byte and seven bytes a record.
    int ok = buffer.ReadInt(&nCount) && nCount >= 0 &&
             (unsigned long long)nCount * kTVXDictRecordBytes + 1 <= buffer.GetUnreadSize() &&
             buffer.ReadByte(&byUser);
    // The words come from the pool's own stream afterwards; on failure the
    // dictionary is left with neither words nor items.
    freeItems(h);
    emptyWordPool(h);
    if (ok && nCount > 0) {
        // Sized for exactly the count in the stream, with no room to grow. The first insertion
        // afterwards enlarges the block through ensureItemRoom.
        h->pItems = (TVXDictItem *)malloc((size_t)nCount * sizeof(TVXDictItem));
        ok = h->pItems != nullptr;
        if (ok) h->nCapacity = nCount;
    }
    if (!ok) return 0;

    int bUser = byUser != 0;
    for (int i = 0; i < nCount; ++i) {
        unsigned char record[kTVXDictRecordBytes];
        if (!buffer.ReadBlock(record, sizeof(record))) {
            freeItems(h);
            return 0;
        }
        TVXDictItem &item = h->pItems[i];
        memcpy(item.metaphone, record, 4);
        item.baseFreq = (unsigned short)(record[4] | (record[5] << 8));
        item.userFreq = 0;
        item.flags = (unsigned char)(record[6] & ~kTVXDictTempFlags);
        // The saved flags lack the vocabulary mark, so it is put back for a user dictionary, where
        // setItemFlag also keeps it set.
        if (bUser) item.flags |= kTVXDictFlagInVocab;
    }
    // The count is set only after the last record has been read, so until then the dictionary
    // reports no items. From here until the word pool is read, the records have no words and an
    // integrity check would fail.
    h->nItems = nCount;
    h->bUserDict = bUser;
    // Only user dictionaries are open for changes after loading. Others need TVXDict_SetMutable
    // first.
    h->bMutable = bUser;
    h->bChanged = 0;
    h->bTmpFlagsChanged = 0;
    return 1;
}

int TVXDict_AppendDictionaryStream(CFSFile *file, const char *name, TVXDictInfo *h) {
    int rc = kCFSErrWrite;
    CFSStream *stream = nullptr;
    if (file != nullptr && file->IsWritable() && h != nullptr && name != nullptr &&
        name[0] != '\0') {
        rc = file->AppendNewStreamA(&stream, name, 0);
    }
    if (rc == 0) {
        {
            // The inner block makes the buffer go out of scope before its stream is closed below.
            CFSStreamBuffer buffer;
            rc =
                buffer.AttachStream(stream) ? TVXDict_SerializeDictionary(buffer, h) : kCFSErrWrite;
            // Detaching flushes the last bytes; a failed flush loses them.
            if (!buffer.DetachStream() && rc == 0) rc = kCFSErrWrite;
        }
        // The stream is closed after a failure as well, and a failed close turns success into an
        // error. An earlier error code is kept, because it says more about the cause.
        if (!file->CloseStream(stream) && rc == 0) rc = kCFSErrWrite;
    }
    if (rc != 0) {
        Dbg1("[Failed] TVXDict_AppendDictionaryStream: can not append '%s' stream!\n",
             name != nullptr ? name : "");
        return rc;
    }
    // Covers the records only. The pool and the example list keep their own change flags, so
    // TVXDict_IsChanged can still be true until those are cleared too.
    h->bChanged = 0;
    Dbg1("TVXDict_AppendDictionaryStream: %d dictionary items has been writen to '%s' stream.\n",
         h->nItems, name);
    return 0;
}

int TVXDict_ReadDictionaryStream(CFSFile *file, const char *name, TVXDictInfo *h) {
    if (h == nullptr) return 0;
    int ok = 0;
    CFSStream *stream = nullptr;
    if (file != nullptr && file->IsOpened() && name != nullptr && name[0] != '\0' &&
        file->OpenStreamA(&stream, name)) {
        {
            CFSStreamBuffer buffer;
            ok = buffer.AttachStream(stream) && TVXDict_DeserializeDictionary(buffer, h);
            buffer.DetachStream();
        }
        if (!file->CloseStream(stream)) ok = 0;
    }
    if (!ok) {
        // Does nothing on a locked dictionary, which is why the records and the pool are released
        // again in the lines below whatever the lock says.
        TVXDict_RemoveAll(h);
        // Items without their words are never left behind, mutable or not.
        freeItems(h);
        // The pool goes altogether and not just its words. ensureWordPool makes a new one at the
        // next insertion or word pool read.
        IdStrPl_DisposeIdStrPoolHandle(&h->hWordPool);
        Dbg1("[Failed] TVXDict_ReadDictionaryStream: can not read '%s' stream!\n",
             name != nullptr ? name : "");
        return 0;
    }
    Dbg1("TVXDict_ReadDictionaryStream: %d dictionary items have been read from '%s' stream.\n",
         h->nItems, name);
    return 1;
}

// ---------------------------------------------------------------------------
// For the vocabulary file module

_IdStrPool *TVXDict_GetWordPool(TVXDictInfo *h) { return h != nullptr ? h->hWordPool : nullptr; }

int TVXDict_ReadWordPoolStream(CFSFile *file, const char *name, TVXDictInfo *h) {
    if (h == nullptr) return 0;
    // Must run after the DICTIONARY stream has been read, because acceptWordPool compares the
    // number of words with the records that are already there.
    int ok = prepareWordPoolRead(h) && IdStrPl_ReadStrPoolStream(file, name, h->hWordPool);
    return acceptWordPool(h, ok, "TVXDict_ReadWordPoolStream", name);
}

int TVXDict_ReadWordPoolIdsStreams(CFSFile *file, const char *idsName, const char *stringsName,
                                   TVXDictInfo *h) {
    if (h == nullptr) return 0;
    // The ids are read before the strings, and a failure stops the chain so that no later stream
    // is read into a half-filled pool. acceptWordPool then clears the words and the records
    // together.
    int ok = prepareWordPoolRead(h) && IdStrPl_ReadStrPoolIdsStream(file, idsName, h->hWordPool) &&
             IdStrPl_ReadSubStrPoolStream(file, stringsName, h->hWordPool);
    return acceptWordPool(h, ok, "TVXDict_ReadWordPoolIdsStreams", stringsName);
}

PListInfo *TVXDict_GetExampleList(TVXDictInfo *h) { return h != nullptr ? h->pExamples : nullptr; }

int TVXDict_ReadExampleListStream(CFSFile *file, const char *name, TVXDictInfo *h) {
    if (h == nullptr) return 0;
    // The list is made when it is missing, so that the read has something to fill.
    if (h->pExamples == nullptr) h->pExamples = PLST_CreateNewPropertyListHandle();
    if (h->pExamples == nullptr) return 0;
    return PLST_ReadPropListStream(file, name, h->pExamples);
}

int TVXDict_SetDictInfo(TVXDictInfo *h, int bTemplate, int nRevision,
                        const unsigned short *language, const unsigned short *shortDesc,
                        const unsigned short *longDesc, int nReservedNum,
                        const unsigned short *reservedText) {
    if (h == nullptr) return 0;
    // Every copy is made before any field changes.
    int ok = 1;
    unsigned short *pszLanguage = copyField(language, &ok);
    unsigned short *pszShortDesc = copyField(shortDesc, &ok);
    unsigned short *pszLongDesc = copyField(longDesc, &ok);
    unsigned short *pszReservedText = copyField(reservedText, &ok);
    // When one copy fails, the others are freed and the dictionary keeps all its old texts.
    // Freeing null is harmless, so it does not matter which copy failed.
    if (!ok) {
        free(pszLanguage);
        free(pszShortDesc);
        free(pszLongDesc);
        free(pszReservedText);
        return 0;
    }
    free(h->pszLanguage);
    free(h->pszShortDesc);
    free(h->pszLongDesc);
    free(h->pszReservedText);
    h->pszLanguage = pszLanguage;
    h->pszShortDesc = pszShortDesc;
    h->pszLongDesc = pszLongDesc;
    h->pszReservedText = pszReservedText;
    h->bTemplate = bTemplate != 0;
    h->nRevision = nRevision;
    // Derived from the new name so that id and text agree. This function neither needs a mutable
    // dictionary nor marks it as changed, unlike the single setters for the texts.
    h->nLanguageId = TVXDict_ConvertLanguageStrToID(pszLanguage);
    h->nReservedNum = nReservedNum;
    return 1;
}

int TVXDict_GetReservedNum(TVXDictInfo *h) { return h != nullptr ? h->nReservedNum : 0; }

const unsigned short *TVXDict_GetReservedText(TVXDictInfo *h) {
    return h != nullptr ? h->pszReservedText : nullptr;
}

// ---------------------------------------------------------------------------
// Checking

int TVXDict_CheckIntegrity(TVXDictInfo *h) {
    // A null handle counts as consistent, since there is nothing that could disagree.
    if (h == nullptr) return 1;
    if (h->nItems < 0 || h->nItems > h->nCapacity) return 0;
    if (h->nItems > 0 && h->pItems == nullptr) return 0;
    // A dictionary without a pool is a valid state only while it has no records, as after a failed
    // read of the DICTIONARY stream.
    if (h->hWordPool == nullptr) return h->nItems == 0;
    return poolHoldsExactly(h->hWordPool, h->nItems) && IdStrPl_CheckIntegrity(h->hWordPool);
}
