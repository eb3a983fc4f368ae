// Vocabulary manager: word queries and learning over the two loaded
// dictionaries. See TVXDictManWords.h and TVXDictManLearn.h; the state is the
// manager's (TVXDictManInt.h).
//
// Design notes.
// - A position is an item index with bit 31 naming the user dictionary;
//   every function splits it once (splitPos) and forwards to the
//   dictionary store, whose lookups are binary searches of its word pool.
// - New user words never reuse an id. The adapted word-pair file keys
//   learned pairs by word id, in blocks of their own and as followers in
//   other words' blocks, and nothing removes them when a word goes; a word
//   added later under the same id would inherit them. The word pool keeps
//   a counter above every id it handed out, stored with it in the
//   vocabulary file; a new word takes the id right above the highest id in
//   use when the pool accepts it, otherwise (ids above it were handed out
//   and removed) the first id at or above the counter.
#include "store/TVXDictManWords.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/IdStrPl.h"
#include "MapCommon/PList.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Map.h"
#include "controller/lockmode/KXR.h"
#include "prediction/phonetic/Metaphone.h"
#include "prediction/phonetic/Soundex2Fr.h"
#include "store/TVXDict.h"
#include "store/TVXDictManInt.h"
#include "store/TVXDictManLearn.h"
#include "store/Topic.h"

enum {
    kMaxWordUnits = 45,   // longest valid word
    kHalvingAt = 254,     // a frequency this high halves everything first
    kCrowdedFreq = 199,   // ... and so does this one when
    kCrowdedLevel = 200,  //     at least kCrowdedCount words reach this
    kCrowdedCount = 10,
    kLinearIdProbes = 16,  // ids tried one by one before the step doubles
};

// ---------------------------------------------------------------------------
// Positions

// The dictionary and index that pos names. 1, or 0 for the none-position or
// nothing loaded.
static int splitPos(DictPosition pos, TVXDictInfo **dict, int *index) {
    if (pos == kNoDictPosition || !TVXDictMan_IsLoadedInt()) return 0;
    *dict = (pos & TVXDICTMAN_USER_POS_BIT) != 0 ? g_hUserDict : g_hMainDict;
    *index = (int)(pos & ~TVXDICTMAN_USER_POS_BIT);
    return 1;
}

static DictPosition userPos(int index) { return (DictPosition)index | TVXDICTMAN_USER_POS_BIT; }

int TVXDictMan_IsInMainDict(DictPosition pos) { return (pos & TVXDICTMAN_USER_POS_BIT) == 0; }

unsigned TVXDictMan_GetIdOfPos(DictPosition pos) {
    TVXDictInfo *dict;
    int i;
    return splitPos(pos, &dict, &i) ? TVXDict_GetIDOfItem(dict, i) : 0;
}

DictPosition TVXDictMan_GetPosOfId(unsigned id) {
    if (id == 0 || !TVXDictMan_IsLoadedInt()) return kNoDictPosition;
    int bUser = (id & TVXDICT_USER_ID_BIT) != 0;
    int i = -1;
    if (!TVXDict_FindItemByID(bUser ? g_hUserDict : g_hMainDict, &i, id) || i < 0) {
        return kNoDictPosition;
    }
    return bUser ? userPos(i) : (DictPosition)i;
}

TVXDictInfo *TVXDictMan_GetMainDict() { return TVXDictMan_IsLoadedInt() ? g_hMainDict : nullptr; }

TVXDictInfo *TVXDictMan_GetUserDict() { return TVXDictMan_IsLoadedInt() ? g_hUserDict : nullptr; }

int TVXDictMan_Pos2Handles(DictPosition pos, TVXDictInfo **dict, int *index, int *isMain) {
    TVXDictInfo *h;
    int i;
    if (!splitPos(pos, &h, &i)) return 0;
    if (dict != nullptr) *dict = h;
    if (index != nullptr) *index = i;
    if (isMain != nullptr) *isMain = TVXDictMan_IsInMainDict(pos);
    return 1;
}

int TVXDictMan_Handles2Pos(TVXDictInfo *dict, int index, DictPosition *pos) {
    if (dict == nullptr || pos == nullptr || index < 0) return 0;
    if (TVXDictMan_IsLoadedInt() && dict == g_hMainDict) {
        *pos = (DictPosition)index;
        return 1;
    }
    if (TVXDictMan_IsLoadedInt() && dict == g_hUserDict) {
        *pos = userPos(index);
        return 1;
    }
    *pos = kNoDictPosition;
    return 0;
}

// ---------------------------------------------------------------------------
// Lookups

int TVXDictMan_Find(const unsigned short *key, DictPosition startPos, int searchMain,
                    int searchUser, DictPosition *pos) {
    if (pos != nullptr) *pos = kNoDictPosition;
    if (key == nullptr || pos == nullptr || !TVXDictMan_IsLoadedInt()) return 0;
    int bStartInUser = startPos != kNoDictPosition && (startPos & TVXDICTMAN_USER_POS_BIT) != 0;
    if (searchMain && !bStartInUser) {
        int i = startPos == kNoDictPosition ? -1 : (int)startPos;
        if (!TVXDict_FindItem(g_hMainDict, key, &i)) return 0;
        if (i >= 0) {
            *pos = (DictPosition)i;
            return 1;
        }
    }
    if (searchUser) {
        int i = bStartInUser ? (int)(startPos & ~TVXDICTMAN_USER_POS_BIT) : -1;
        if (!TVXDict_FindItem(g_hUserDict, key, &i)) return 0;
        if (i >= 0) *pos = userPos(i);
    }
    return 1;
}

int TVXDictMan_FindWord(const unsigned short *word, DictPosition *pos, int searchMain,
                        int searchUser, int caseSensitive) {
    if (pos != nullptr) *pos = kNoDictPosition;
    if (word == nullptr || pos == nullptr || !TVXDictMan_IsLoadedInt()) return 0;
    if (searchMain) {
        int i = -1;
        if (!TVXDict_FindItemWord(g_hMainDict, word, &i, caseSensitive)) return 0;
        if (i >= 0) {
            *pos = (DictPosition)i;
            return 1;
        }
    }
    if (searchUser) {
        int i = -1;
        if (!TVXDict_FindItemWord(g_hUserDict, word, &i, caseSensitive)) return 0;
        if (i >= 0) *pos = userPos(i);
    }
    return 1;
}

int TVXDictMan_FindBest(const unsigned short *word, DictPosition *pos, int searchMain,
                        int searchUser, int exactOnly) {
    if (pos != nullptr) *pos = kNoDictPosition;
    if (word == nullptr || pos == nullptr || !TVXDictMan_IsLoadedInt()) return 0;
    int m = -1, exactM = 0, lowerM = 0;
    int u = -1, exactU = 0, lowerU = 0;
    if (searchMain && !TVXDict_FindItemBest(g_hMainDict, word, &m, &exactM, &lowerM)) return 0;
    if (m < 0) exactM = lowerM = 0;
    if (searchUser && !exactM) {
        if (!TVXDict_FindItemBest(g_hUserDict, word, &u, &exactU, &lowerU)) return 0;
        if (u < 0) exactU = lowerU = 0;
    }
    // An exact-case entry wins in either dictionary, then a capital-free
    // main entry, then anything of the user's, then another main form.
    if (exactM) {
        *pos = (DictPosition)m;
    } else if (exactU) {
        *pos = userPos(u);
    } else if (exactOnly) {
        *pos = kNoDictPosition;
    } else if (lowerM) {
        *pos = (DictPosition)m;
    } else if (lowerU || u >= 0) {
        *pos = userPos(u);
    } else if (m >= 0) {
        *pos = (DictPosition)m;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Item fields by position

const unsigned short *TVXDictMan_GetString(DictPosition pos) {
    TVXDictInfo *h;
    int i;
    return splitPos(pos, &h, &i) ? TVXDict_GetWStringOfItem(h, i) : nullptr;
}

const char *TVXDictMan_GetMetaphone(DictPosition pos) {
    TVXDictInfo *h;
    int i;
    return splitPos(pos, &h, &i) ? TVXDict_GetMetaphoneOfItem(h, i) : nullptr;
}

unsigned short TVXDictMan_GetBaseFreq(DictPosition pos) {
    TVXDictInfo *h;
    int i;
    return splitPos(pos, &h, &i) ? TVXDict_GetBaseFreqOfItem(h, i) : 0;
}

unsigned char TVXDictMan_GetUserFreq(DictPosition pos) {
    TVXDictInfo *h;
    int i;
    return splitPos(pos, &h, &i) ? TVXDict_GetUserFreqOfItem(h, i) : 0;
}

unsigned char TVXDictMan_GetFlagsOfItem(DictPosition pos) {
    TVXDictInfo *h;
    int i;
    return splitPos(pos, &h, &i) ? TVXDict_GetFlagsOfItem(h, i) : 0;
}

// The item predicates and setters: one dictionary-store call each.
#define TVXDICTMAN_FORWARD(name, call)                 \
    int name(DictPosition pos) {                       \
        TVXDictInfo *h;                                \
        int i;                                         \
        return splitPos(pos, &h, &i) ? call(h, i) : 0; \
    }
TVXDICTMAN_FORWARD(TVXDictMan_IsInCurVocab, TVXDict_IsItemInCurVocab)
TVXDICTMAN_FORWARD(TVXDictMan_IsInCurTopic, TVXDict_IsItemInCurTopic)
TVXDICTMAN_FORWARD(TVXDictMan_IsFiller, TVXDict_IsItemFiller)
TVXDICTMAN_FORWARD(TVXDictMan_IsSpelling, TVXDict_IsItemSpelling)
TVXDICTMAN_FORWARD(TVXDictMan_IsDeleted, TVXDict_IsItemDeleted)
TVXDICTMAN_FORWARD(TVXDictMan_ContainsCaseChar, TVXDict_IsItemUpCase)
#undef TVXDICTMAN_FORWARD

int TVXDictMan_SetIsCurVocab(DictPosition pos, int bOn) {
    TVXDictInfo *h;
    int i;
    return splitPos(pos, &h, &i) ? TVXDict_SetItemToCurVocab(h, i, bOn) : 0;
}

int TVXDictMan_SetUserFreq(DictPosition pos, unsigned char f) {
    TVXDictInfo *h;
    int i;
    return splitPos(pos, &h, &i) ? TVXDict_SetUserFreqToItem(h, i, f) : 0;
}

int TVXDictMan_SetIsSpelling(DictPosition pos, int bOn) {
    TVXDictInfo *h;
    int i;
    return splitPos(pos, &h, &i) ? TVXDict_SetIsItemSpelling(h, i, bOn) : 0;
}

int TVXDictMan_SetIsDeleted(DictPosition pos, int bOn) {
    TVXDictInfo *h;
    int i;
    return splitPos(pos, &h, &i) ? TVXDict_SetIsItemDeleted(h, i, bOn) : 0;
}

// ---------------------------------------------------------------------------
// Adding and removing words

// Inserts word into the user dictionary under an id that was never handed
// out (see the design notes). 1 with *index, or 0 (nothing inserted).
static int insertUserWord(const unsigned short *word, int *index) {
    int n = TVXDict_GetItemCount(g_hUserDict);
    unsigned highest = n > 0 ? TVXDict_GetIDAt(g_hUserDict, n - 1) : TVXDICT_USER_ID_BIT;
    unsigned id = (highest + 1) | TVXDICT_USER_ID_BIT;
    unsigned step = 1;
    for (int nTries = 0;; ++nTries) {
        unsigned outId = 0;
        int bIdUsed = 0, bWordExisted = 0, i = -1;
        int rc =
            TVXDict_InsertItemWithID(g_hUserDict, word, id, &outId, &bIdUsed, &bWordExisted, &i);
        if (bWordExisted) {
            *index = i;
            return i >= 0;
        }
        if (rc) {
            *index = i;
            return i >= 0;
        }
        // Anything but an id below the pool's counter is a real failure.
        if (!bIdUsed) return 0;
        if (nTries >= kLinearIdProbes) step *= 2;
        // Ids stay user ids below 0xFFFFFFFF, which has no successor.
        if (step == 0 || id > 0xFFFFFFFEu - step) return 0;
        id += step;
    }
}

int TVXDictMan_AddWord(const unsigned short *word, DictPosition *pos, int *existed) {
    if (pos != nullptr) *pos = kNoDictPosition;
    if (existed != nullptr) *existed = 0;
    if (word == nullptr || !TVXDictMan_IsLoadedInt()) return 0;
    int i = -1;
    if (TVXDict_FindItemWord(g_hMainDict, word, &i, 1) && i >= 0) {
        if (pos != nullptr) *pos = (DictPosition)i;
        if (existed != nullptr) *existed = 1;
        return 1;
    }
    i = -1;
    if (TVXDict_FindItemWord(g_hUserDict, word, &i, 1) && i >= 0) {
        if (pos != nullptr) *pos = userPos(i);
        if (existed != nullptr) *existed = 1;
        return 1;
    }
    if (!insertUserWord(word, &i)) return 0;
    if (pos != nullptr) *pos = userPos(i);
    return 1;
}

int TVXDictMan_Remove(DictPosition pos) {
    if (TVXDictMan_IsInMainDict(pos) || !TVXDictMan_IsLoadedInt()) return 0;
    int i = (int)(pos & ~TVXDICTMAN_USER_POS_BIT);
    unsigned id = TVXDict_GetIDOfItem(g_hUserDict, i);
    if (id == 0) return 0;
    if (!TVXDict_RemoveItem(g_hUserDict, i)) return 0;
    if (g_poTopicArray != nullptr) {
        for (int t = 0; t < g_poTopicArray->GetSize(); ++t) {
            CTopic *topic = g_poTopicArray->GetTopicAt(t);
            // A topic may hold an id more than once; none may stay.
            while (topic != nullptr && topic->RemoveTopicWord(id)) {
            }
        }
    }
    return 1;
}

int TVXDictMan_RemoveAllUserItems() {
    if (!TVXDictMan_IsLoadedInt()) return 0;
    for (int i = TVXDict_GetItemCount(g_hUserDict) - 1; i >= 0; --i) {
        if (!TVXDictMan_Remove(userPos(i))) return 0;
    }
    return 1;
}

int TVXDictMan_CollectGarbage() {
    if (!TVXDictMan_IsLoadedInt()) return 0;
    // The user words marked deleted; last to first, so that the indexes
    // still to visit do not move.
    for (int i = TVXDict_GetItemCount(g_hUserDict) - 1; i >= 0; --i) {
        if (!TVXDict_IsItemDeleted(g_hUserDict, i)) continue;
        if (!TVXDictMan_Remove(userPos(i))) return 0;
    }
    return IdStrPl_Defrag(TVXDict_GetWordPool(g_hUserDict));
}

int TVXDictMan_ClearUserFreqAndVocab() {
    if (g_hMainDict == nullptr || g_hUserDict == nullptr) return 0;
    TVXDict_RemoveAll(g_hUserDict);
    TVXDict_ClearUserFreqAndVocab(g_hMainDict);
    return 1;
}

// ---------------------------------------------------------------------------
// Learning

// Number of items of dict whose user frequency is at least level.
static int countAtLeast(TVXDictInfo *dict, int level) {
    int nFound = 0;
    int n = TVXDict_GetItemCount(dict);
    for (int i = 0; i < n; ++i) {
        if (TVXDict_GetUserFreqOfItem(dict, i) >= level) ++nFound;
    }
    return nFound;
}

// Halves every user frequency of 2 or more. 1, or 0 at the first refusal.
static int halveAll(TVXDictInfo *dict) {
    int n = TVXDict_GetItemCount(dict);
    for (int i = 0; i < n; ++i) {
        unsigned char f = TVXDict_GetUserFreqOfItem(dict, i);
        if (f >= 2 && !TVXDict_SetUserFreqToItem(dict, i, (unsigned char)(f / 2))) return 0;
    }
    return 1;
}

int TVXDictMan_IncrementUserFreq(DictPosition pos) {
    TVXDictInfo *h;
    int i;
    if (!splitPos(pos, &h, &i)) return 0;
    if (TVXDict_IsItemFiller(h, i)) return 1;
    int f = TVXDict_GetUserFreqOfItem(h, i);
    int bHalve = f >= kHalvingAt;
    if (!bHalve && f == kCrowdedFreq) {
        bHalve =
            countAtLeast(g_hMainDict, kCrowdedLevel) + countAtLeast(g_hUserDict, kCrowdedLevel) >=
            kCrowdedCount;
    }
    if (bHalve && (!halveAll(g_hMainDict) || !halveAll(g_hUserDict))) return 0;
    // Halving kept f's item at most 127, so the step never passes 255.
    f = TVXDict_GetUserFreqOfItem(h, i);
    if (f >= 255) return 0;
    return TVXDictMan_SetUserFreq(pos, (unsigned char)(f + 1));
}

int TVXDictMan_GetReferenceCount(DictPosition pos) {
    TVXDictInfo *h;
    int i;
    if (!splitPos(pos, &h, &i)) return 0;
    unsigned char flags = TVXDict_GetFlagsOfItem(h, i);
    int nRefs = ((flags & kTVXDictFlagInVocab) != 0) + ((flags & kTVXDictFlagInTopic) != 0) +
                ((flags & kTVXDictFlagSpelling) != 0);
    unsigned id = TVXDict_GetIDOfItem(h, i);
    if (id != 0 && g_poTopicArray != nullptr) {
        for (int t = 0; t < g_poTopicArray->GetSize(); ++t) {
            CTopic *topic = g_poTopicArray->GetTopicAt(t);
            if (topic != nullptr && topic->FindTopicWord(id) != nullptr) ++nRefs;
        }
    }
    return nRefs;
}

// ---------------------------------------------------------------------------
// Words as text

int TVXDictMan_IsWordDelimiter(unsigned short ch) {
    return UCS2Map_IsWordDelimiter(ch) && !UCS2Map_IsApostrophe(ch);
}

int TVXDictMan_IsWordDlmtrInContext(unsigned short previous, unsigned short unit,
                                    unsigned short next) {
    return UCS2_IsWordDelimiterInContext(previous, unit, next);
}

int TVXDictMan_ValidateWord(const unsigned short *word) {
    if (word == nullptr || word[0] == 0) return 2;
    size_t nUnits = 0;
    int bDigit = 0;
    for (; word[nUnits] != 0; ++nUnits) {
        if (word[nUnits] >= '0' && word[nUnits] <= '9') bDigit = 1;
    }
    if (bDigit) return 3;
    if (nUnits > kMaxWordUnits) return 1;
    if (TVXDictMan_IsWordDelimiter(word[0]) || word[nUnits - 1] == ' ') return 4;
    return 0;
}

int TVXDictMan_ComputeMetaphone(const unsigned short *word, TVXDictItem *item) {
    return TVXDict_ComputeMetaphone(word, item, g_nLanguage);
}

int TVXDictMan_CalculateMetaphone(int maxLength, const unsigned short *letters, char *out) {
    if (g_nLanguage == kTVXDictLangFrench) return soundex2_frW(letters, out);
    return metaphoneW(maxLength, letters, out);
}

// ---------------------------------------------------------------------------
// Usage examples

static int beginsWithHash(const unsigned short *text) { return text != nullptr && text[0] == '#'; }

// 1 when the user dictionary holds an example entry for id, even an empty
// one (which hides the main dictionary's).
static int hasUserExample(unsigned id) {
    PListInfo *list = TVXDict_GetExampleList(g_hUserDict);
    return list != nullptr && PLST_PropertyExists(list, (int)id, nullptr);
}

const unsigned short *TVXDictMan_GetExampleForID(unsigned id) {
    if (id == 0 || !TVXDictMan_IsLoadedInt()) return nullptr;
    if (hasUserExample(id)) {
        const unsigned short *text = TVXDict_GetExampleByID(g_hUserDict, id);
        int permission = beginsWithHash(text) ? kKXRUserSynonyms : kKXRUserUsageExample;
        if (KXR_IsAllowed(permission)) return text != nullptr && text[0] != 0 ? text : nullptr;
    }
    const unsigned short *text = TVXDict_GetExampleByID(g_hMainDict, id);
    if (text == nullptr || text[0] == 0) return nullptr;
    int permission = beginsWithHash(text) ? kKXRMainSynonyms : kKXRMainUsageExample;
    return KXR_IsAllowed(permission) ? text : nullptr;
}

int TVXDictMan_SetExampleToID(const unsigned short *text, unsigned id) {
    if (id == 0 || !TVXDictMan_IsLoadedInt()) return 0;
    if (beginsWithHash(text)) {
        if (!KXR_IsAllowed(kKXRMainSynonyms) || !KXR_IsAllowed(kKXRUserSynonyms)) return 0;
    } else if (!KXR_IsAllowed(kKXRMainUsageExample) || !KXR_IsAllowed(kKXRUserUsageExample)) {
        return 0;
    }
    const unsigned short *mainText = TVXDict_GetExampleByID(g_hMainDict, id);
    if (!KXR_IsAllowed(kKXRUserUsageExample)) return 1;
    static const unsigned short kNoText[1] = {0};
    if (text == nullptr) {
        // An empty user example hides the main dictionary's.
        if (mainText != nullptr) return TVXDict_SetExampleToID(g_hUserDict, id, kNoText);
        return TVXDict_SetExampleToID(g_hUserDict, id, nullptr);
    }
    if (mainText == nullptr || UCS2_StrCmp(mainText, text) != 0) {
        return TVXDict_SetExampleToID(g_hUserDict, id, text);
    }
    return TVXDict_SetExampleToID(g_hUserDict, id, nullptr);
}

// ---------------------------------------------------------------------------
// Ordinal walk

int TVXDictMan_ResetOrdinalContext(OrdinalContext *ctx, unsigned char mask, unsigned char pattern) {
    if (ctx == nullptr) return 0;
    ctx->nMainIndex = -1;
    ctx->nUserIndex = -1;
    ctx->ucMask = mask;
    ctx->ucPattern = pattern;
    return 1;
}

int TVXDictMan_IsEmptyOrdinalContext(const OrdinalContext *ctx) {
    return ctx == nullptr || (ctx->nMainIndex == -1 && ctx->nUserIndex == -1);
}

int TVXDictMan_GetNextItemInDictionary(TVXDictInfo *dict, int afterIndex, unsigned char mask,
                                       unsigned char pattern) {
    if (dict == nullptr) return -1;
    int bUser = TVXDict_IsUserDict(dict);
    int n = TVXDict_GetItemCount(dict);
    for (int i = afterIndex < 0 ? 0 : afterIndex + 1; i < n; ++i) {
        unsigned char flags = TVXDict_GetFlagsOfItem(dict, i);
        if (bUser) {
            // Every user word is in the vocabulary unless it is a spelling
            // word, whatever the stored bit says.
            flags = (flags & kTVXDictFlagSpelling) != 0 ? (flags & ~kTVXDictFlagInVocab)
                                                        : (flags | kTVXDictFlagInVocab);
        }
        if (((flags ^ pattern) & mask) == 0) return i;
    }
    return -1;
}

int TVXDictMan_GetNextOrdinalItem(DictPosition *pos, OrdinalContext *ctx) {
    if (pos == nullptr || ctx == nullptr) return 0;
    TVXDictInfo *main = TVXDictMan_IsLoadedInt() ? g_hMainDict : nullptr;
    TVXDictInfo *user = TVXDictMan_IsLoadedInt() ? g_hUserDict : nullptr;
    if (ctx->nMainIndex == -1 && ctx->nUserIndex == -1) {
        ctx->nMainIndex = TVXDictMan_GetNextItemInDictionary(main, -1, ctx->ucMask, ctx->ucPattern);
        ctx->nUserIndex = TVXDictMan_GetNextItemInDictionary(user, -1, ctx->ucMask, ctx->ucPattern);
        if (ctx->nMainIndex == -1 && ctx->nUserIndex == -1) return 1;
    }
    int bOfferUser;
    if (ctx->nMainIndex == -1) {
        bOfferUser = 1;
    } else if (ctx->nUserIndex == -1) {
        bOfferUser = 0;
    } else {
        const unsigned short *mainWord = TVXDict_GetWStringOfItem(main, ctx->nMainIndex);
        const unsigned short *userWord = TVXDict_GetWStringOfItem(user, ctx->nUserIndex);
        int cmp;
        if (mainWord == nullptr || userWord == nullptr) {
            cmp = mainWord == nullptr ? 1 : -1;  // a stale index is passed over first
        } else {
            cmp = UCS2_StrCaseCmp(mainWord, userWord);
            if (cmp == 0) cmp = UCS2_StrCmp(mainWord, userWord);
        }
        bOfferUser = cmp > 0;
    }
    if (bOfferUser) {
        *pos = userPos(ctx->nUserIndex);
        ctx->nUserIndex =
            TVXDictMan_GetNextItemInDictionary(user, ctx->nUserIndex, ctx->ucMask, ctx->ucPattern);
    } else {
        *pos = (DictPosition)ctx->nMainIndex;
        ctx->nMainIndex =
            TVXDictMan_GetNextItemInDictionary(main, ctx->nMainIndex, ctx->ucMask, ctx->ucPattern);
    }
    return 1;
}
