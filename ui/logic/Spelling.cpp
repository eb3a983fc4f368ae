// The spelling window's logic: filling, moving words out, applying on OK.
#include "ui/logic/Spelling.h"

#include <vector>

#include "MapCommon/Dbg.h"
#include "store/TVXDict.h"
#include "store/TVXDictManWords.h"
#include "ui/logic/WordList.h"

// Words of the spelling list are read back into a buffer of this many units
// (terminator included); the vocabulary holds no longer words.
static constexpr int64_t kSpellingWordUnits = 101;

int Spelling_Fill(WordList &list) {
    TVXDictInfo *user = TVXDictMan_GetUserDict();
    if (!user) {
        list.RefreshUI();
        Dbg1("[FAIL] ExportSpellingVocabulary: cannot export.\n");
        return -1;
    }
    int count = 0;
    const int nItems = TVXDict_GetItemCount(user);
    for (int i = 0; i < nItems; ++i) {
        DictPosition pos = kNoDictPosition;
        if (!TVXDictMan_Handles2Pos(user, i, &pos) || !TVXDictMan_IsSpelling(pos)) continue;
        if (list.AddWordByPtr(TVXDictMan_GetString(pos)) != kWLVNotFound) ++count;
    }
    list.RefreshUI();
    Dbg1("ExportSpellingVocabulary: %d items are exported.\n", count);
    return count;
}

void Spelling_MoveOut(WordList &list, const std::set<int64_t> &rows, int32_t tag) {
    if (rows.empty()) return;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (!list.SetTag(tag, *it)) continue;
        list.RemoveAtIndex(*it);
    }
    list.RefreshUI();
}

// The word's position, main dictionary first, exact case; kNoDictPosition
// when neither dictionary holds it (the lookup answers 1 then too).
static DictPosition findWord(const unsigned short *word) {
    DictPosition pos = kNoDictPosition;
    if (!TVXDictMan_FindWord(word, &pos, 1, 1, 1)) return kNoDictPosition;
    return pos;
}

static void addToVocabulary(const unsigned short *word) {
    DictPosition pos = findWord(word);
    if (pos == kNoDictPosition) {
        int existed = 0;
        if (!TVXDictMan_AddWord(word, &pos, &existed)) return;
        if (!TVXDictMan_SetIsCurVocab(pos, 1)) return;
    } else if (!TVXDictMan_IsInCurVocab(pos)) {
        if (!TVXDictMan_SetIsCurVocab(pos, 1)) return;
    }
    TVXDictMan_SetIsSpelling(pos, 0);
}

static void deleteFromVocabulary(const unsigned short *word) {
    DictPosition pos = findWord(word);
    if (pos == kNoDictPosition) return;
    if (TVXDictMan_IsInMainDict(pos)) {
        if (!TVXDictMan_SetIsCurVocab(pos, 0)) return;
        TVXDictMan_SetIsSpelling(pos, 0);
        return;
    }
    // A user word belongs to the vocabulary exactly while it carries no
    // spelling mark, so clearing the mark would add the word the user asked
    // to delete. It leaves the user dictionary instead.
    TVXDictMan_Remove(pos);
}

void Spelling_Apply(const WordList &list) {
    unsigned short word[kSpellingWordUnits];
    for (int64_t i = 0; i < list.NumberOfRemovedWords(); ++i) {
        if (!list.GetRemovedWordAtIndex(i, word, kSpellingWordUnits)) continue;
        switch (list.GetTagAtRemovedIndex(i)) {
            case kSpellingTagAdd:
                addToVocabulary(word);
                break;
            case kSpellingTagDelete:
                deleteFromVocabulary(word);
                break;
            default:
                break;
        }
    }
}
