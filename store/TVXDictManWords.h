// Vocabulary manager, words (prefix TVXDictMan_, defined in
// TVXDictManWords.cpp): the words of the open vocabulary's two dictionaries
// as one word space addressed by positions; lookups, item fields, adding and
// removing words, usage examples and the alphabetical walk.
//
// Concurrency: main thread only.
#pragma once

struct TVXDictInfo;
struct TVXDictItem;

// ===========================================================================
// Word space
//
// The two loaded dictionaries as one word space addressed by positions.
// Every function answers 0, null or the none-position unless the vocabulary
// is loaded.
//
// DictPosition:
//   value                        meaning
//   0 to 0x7FFFFFFE              item index in the main dictionary
//   index | 0x80000000           item index in the user dictionary
//   0x7FFFFFFF                   none (kNoDictPosition)
// Positions are item indexes: they go stale when a word is inserted into or
// removed from their dictionary. Word ids are stable; a user id has bit 31.
//
// User word ids are never handed out twice: a removed word's id may still
// name learned word pairs in the adapted word-pair file, so a word added
// later gets an id above every id the user dictionary has handed out (the
// word pool's id counter, kept in the vocabulary file).
//
// Usage examples follow the lock mode (controller/lockmode/KXR.h): permission 3 the
// main dictionary's examples, 4 the user's, 5 and 6 the same for examples
// beginning with "#".

typedef unsigned int DictPosition;

// The DictPosition that names no word: the answer of a failed lookup and the
// start of a search from the beginning.
constexpr DictPosition kNoDictPosition = 0x7FFFFFFF;

// Caller-owned state of an alphabetical walk over both dictionaries.
struct OrdinalContext {
    int nMainIndex;           // next main item to offer, -1 when none
    int nUserIndex;           // next user item to offer, -1 when none
    unsigned char ucMask;     // flag bits to test
    unsigned char ucPattern;  // the values those bits must have
};

// ---- Positions and handles ----------------------------------------------------

// Bit 31 clear (also for the none-position).
int TVXDictMan_IsInMainDict(DictPosition pos);
// The word id at pos, 0 for none.
unsigned TVXDictMan_GetIdOfPos(DictPosition pos);
// The position of id (bit 31 from the id); kNoDictPosition for 0 or an absent id.
DictPosition TVXDictMan_GetPosOfId(unsigned id);
// The dictionaries (owned by the module) when loaded, else null.
TVXDictInfo *TVXDictMan_GetMainDict();
TVXDictInfo *TVXDictMan_GetUserDict();
// Splits pos into its dictionary, index and kind; every out-parameter may
// be null. 1, or 0 for the none-position or nothing loaded.
int TVXDictMan_Pos2Handles(DictPosition pos, TVXDictInfo **dict, int *index, int *isMain);
// The position of item index of dict (the main or the user handle); another
// handle: *pos kNoDictPosition and 0; index -1 or null arguments: 0.
int TVXDictMan_Handles2Pos(TVXDictInfo *dict, int index, DictPosition *pos);

// ---- Lookups ------------------------------------------------------------------

// Prefix search ignoring case. From startPos kNoDictPosition the first match
// (main dictionary first), otherwise the match after startPos; *pos the
// match or kNoDictPosition. 1, or 0 for missing arguments, nothing loaded or a
// failed lookup.
int TVXDictMan_Find(const unsigned short *key, DictPosition startPos, int searchMain,
                    int searchUser, DictPosition *pos);
// Whole word: main dictionary first, then the user dictionary when the main
// search found nothing. 1, or 0 as above.
int TVXDictMan_FindWord(const unsigned short *word, DictPosition *pos, int searchMain,
                        int searchUser, int caseSensitive);
// The best spelling across both dictionaries: an exact-case entry (main,
// then user); with exactOnly nothing else; then a capital-free main entry,
// then any user entry, then any main entry. 1, or 0 as above.
int TVXDictMan_FindBest(const unsigned short *word, DictPosition *pos, int searchMain,
                        int searchUser, int exactOnly);

// ---- Item fields by position (0 / null for none or nothing loaded) -----------

const unsigned short *TVXDictMan_GetString(DictPosition pos);
const char *TVXDictMan_GetMetaphone(DictPosition pos);
unsigned short TVXDictMan_GetBaseFreq(DictPosition pos);
unsigned char TVXDictMan_GetUserFreq(DictPosition pos);
unsigned char TVXDictMan_GetFlagsOfItem(DictPosition pos);
int TVXDictMan_IsInCurVocab(DictPosition pos);
int TVXDictMan_IsInCurTopic(DictPosition pos);
int TVXDictMan_IsFiller(DictPosition pos);
int TVXDictMan_IsSpelling(DictPosition pos);
int TVXDictMan_IsDeleted(DictPosition pos);
int TVXDictMan_ContainsCaseChar(DictPosition pos);
// Setters: 1, or 0 when refused (TVXDict.h).
int TVXDictMan_SetIsCurVocab(DictPosition pos, int bOn);
int TVXDictMan_SetUserFreq(DictPosition pos, unsigned char f);
int TVXDictMan_SetIsSpelling(DictPosition pos, int bOn);
int TVXDictMan_SetIsDeleted(DictPosition pos, int bOn);

// ---- Words --------------------------------------------------------------------

// The word's position: the main dictionary's exact entry (*existed 1), or
// the user dictionary's, inserted when new (*existed 0). The word is not
// validated and no mark is set. 1, or 0 (*pos kNoDictPosition).
int TVXDictMan_AddWord(const unsigned short *word, DictPosition *pos, int *existed);
// Removes a user word with its example and takes its id out of every
// topic. 0 for a main position or nothing loaded.
int TVXDictMan_Remove(DictPosition pos);
// Removes every user word, last to first; 1, or 0 at the first failure.
int TVXDictMan_RemoveAllUserItems();
// Removes the user words marked deleted (through TVXDictMan_Remove) and
// defragments the user dictionary's word pool. 1, or 0.
int TVXDictMan_CollectGarbage();
// Set bits among 0x04, 0x08, 0x10 of the item's flags plus the number of
// topics holding its id.
int TVXDictMan_GetReferenceCount(DictPosition pos);
// 0 valid; 2 null or empty; 3 holds a digit; 1 longer than 45 units; 4
// begins with a word delimiter or ends with a space.
int TVXDictMan_ValidateWord(const unsigned short *word);
// The usage example of id as the lock mode allows (owned by a dictionary,
// valid until it changes), or null.
const unsigned short *TVXDictMan_GetExampleForID(unsigned id);
// Sets the user's example of id (null text: none; an example equal to the
// main dictionary's is not stored). 1, or 0 when refused.
int TVXDictMan_SetExampleToID(const unsigned short *text, unsigned id);
// Word delimiter (MapCommon/UCS2Map.h) other than the apostrophe.
int TVXDictMan_IsWordDelimiter(unsigned short ch);
// UCS2_IsWordDelimiterInContext(previous, unit, next).
int TVXDictMan_IsWordDlmtrInContext(unsigned short previous, unsigned short unit,
                                    unsigned short next);
// TVXDict_ComputeMetaphone in the vocabulary's language.
int TVXDictMan_ComputeMetaphone(const unsigned short *word, TVXDictItem *item);
// French: soundex2_frW(letters, out); otherwise metaphoneW(maxLength,
// letters, out).
int TVXDictMan_CalculateMetaphone(int maxLength, const unsigned short *letters, char *out);

// ---- Ordinal walk -------------------------------------------------------------
// An item matches when ((flags ^ pattern) & mask) == 0, a user spelling
// word counting with its in-vocabulary bit clear.

// Both indexes -1, mask and pattern stored. 1, or 0 for null.
int TVXDictMan_ResetOrdinalContext(OrdinalContext *ctx, unsigned char mask, unsigned char pattern);
// Writes the next position in alphabetical order of both dictionaries (the
// caller presets *pos to kNoDictPosition; it stays so when nothing matches).
// The walk is over when TVXDictMan_IsEmptyOrdinalContext is true after a
// call. 1, or 0 for null arguments.
int TVXDictMan_GetNextOrdinalItem(DictPosition *pos, OrdinalContext *ctx);
// Both indexes -1, or a null context.
int TVXDictMan_IsEmptyOrdinalContext(const OrdinalContext *ctx);
// The index of the first matching item of dict after afterIndex (-1: from
// the start), or -1.
int TVXDictMan_GetNextItemInDictionary(TVXDictInfo *dict, int afterIndex, unsigned char mask,
                                       unsigned char pattern);
