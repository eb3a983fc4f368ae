// Dictionary store: one word list in memory, either the read-only main
// dictionary of a language and level or the user dictionary of the words a
// user added. Each word has a stable nonzero 32-bit id, an 8-byte item
// record (phonetic key, base frequency, user frequency, flags) and an
// optional usage example. The module works on an opaque handle; it knows
// nothing of vocabularies or files as a whole: the vocabulary file module
// fills a handle stream by stream and saves it, the vocabulary manager owns
// the loaded handles and addresses their items by index.
//
// Design. The words and their ids live in an id string pool (IdStrPl.h),
// the records in one array parallel to the pool's sorted strings, so a
// word's string index in the pool is its item index and every lookup is one
// of the pool's binary searches. The item count always equals the pool's
// string count; every change keeps them in step by doing whatever can fail
// first (growing the records before the pool takes a word, letting the pool
// remove a word before its record goes). The only exception is the moment
// between reading the DICTIONARY stream and reading the word pool stream,
// which TVXDict_ReadWordPoolStream closes by checking the counts. Ids of a
// user dictionary have bit 31 set, so an id alone tells the dictionary; main
// dictionary ids are positive.
//
// Item flag bits (TVXDictItem::flags):
//   0x02  filler (function) word                      stored
//   0x04  in the current vocabulary (temporary)       never stored
//   0x08  in the current topic (temporary)            never stored
//   0x10  word of the spelling list                   stored
//   0x20  deleted                                     stored
//   0x01, 0x40, 0x80 carry no meaning here and are kept as stored.
// In a user dictionary every item counts as in the current vocabulary
// unless it is a spelling word, whatever bit 0x04 holds.
//
// DICTIONARY stream (integers little-endian, through CFSStreamBuffer):
//   offset   size    content
//   0        4       item count n, int32 (n >= 0)
//   4        1       user-dictionary byte: 1 user dictionary, 0 main
//   5        7 × n   records in item (pool string) order
// Record:
//   0        4       phonetic key bytes as held in memory
//   4        2       base frequency, uint16
//   6        1       flags with 0x04 and 0x08 cleared
// The user frequency is not stored here (the vocabulary's own stream holds
// it). The reader checks the count against the bytes left before it
// allocates anything; a damaged stream fails the read and leaves the
// dictionary without words.
//
// Conventions: a null handle makes a query return 0, -1 or null and a
// change return 0. An item is addressed by its index, 0 to count - 1; any
// other index is refused the same way. Changes of words, descriptions,
// revision, examples and permanent flags need the mutable flag. Texts are
// terminated UTF-16 (`unsigned short`); texts handed out are owned by the
// handle and stay valid until the next change of the same field. Stream
// writers return the file layer's codes (0 success, 7 when no more specific
// code is known); stream readers return 1 or 0. Traces go to channel 1.
//
// Concurrency: none; a handle stays on the main thread (pool lookups write
// a scratch buffer).
#pragma once

class CFSFile;
class CFSStreamBuffer;
struct _IdStrPool;
struct PListInfo;

// One dictionary; defined in TVXDict.cpp.
struct TVXDictInfo;

// The in-memory word record.
struct TVXDictItem {
    // Phonetic key: up to 4 upper-case ASCII letters, NUL-terminated when
    // shorter than 4 (Metaphone of length 4, or French Soundex2 for French);
    // bytes after the terminator carry no meaning.
    char metaphone[4];
    unsigned short baseFreq;  // corpus frequency from the dictionary data
    unsigned char userFreq;   // learned from the user's writing, 0-255
    unsigned char flags;      // kTVXDictFlag... bits
};
static_assert(sizeof(TVXDictItem) == 8, "a dictionary item is 8 bytes");

// Item flag bits.
enum {
    kTVXDictFlagFiller = 0x02,
    kTVXDictFlagInVocab = 0x04,
    kTVXDictFlagInTopic = 0x08,
    kTVXDictFlagSpelling = 0x10,
    kTVXDictFlagDeleted = 0x20,
    // The temporary bits: never stored, may change in any dictionary.
    kTVXDictTempFlags = 0x0C
};

// Bit 31 of every user-dictionary id.
#define TVXDICT_USER_ID_BIT 0x80000000u

// Language ids (TVXDict_ConvertLanguageStrToID).
enum {
    kTVXDictLangOther = 0,
    kTVXDictLangEnglish = 1,
    kTVXDictLangFrench = 2,
    kTVXDictLangSpanish = 3,
    kTVXDictLangGerman = 4
};

enum {
    // Units of the name field and the time-stamp field, terminator included.
    kTVXDictNameUnits = 64,
    kTVXDictTimeStampUnits = 32,
    // The item array grows by this many records.
    kTVXDictGrowItems = 64,
    // Longest word, in units, whose phonetic key can be computed.
    kTVXDictMaxKeyWordUnits = 254,
    // Bytes of the DICTIONARY stream's head and of one record.
    kTVXDictStreamHeadBytes = 5,
    kTVXDictRecordBytes = 7
};

// ---------------------------------------------------------------------------
// Lifetime and state

// A new empty dictionary: mutable, a word pool with id recycling off, an
// empty examples list. The caller owns it and frees it with
// TVXDict_DisposeDictHandle. Null when any allocation fails (nothing leaks).
TVXDictInfo *TVXDict_CreateNewDictHandle();

// Frees items, texts, word pool and examples; *ph becomes null. A null ph or
// *ph does nothing.
void TVXDict_DisposeDictHandle(TVXDictInfo **ph);

// Empties whatever the mutable flag says: marks changed when items existed;
// frees items, language and descriptions; clears name, time stamp, the
// user-dictionary flag and the mutable flag; empties the word pool (freeing
// its unused space) and the examples. Revision, template flag, language id
// and the reserved fields stay. 1, or 0 for null.
int TVXDict_EmptyRegardless(TVXDictInfo *h);

// 1 for a null handle or a dictionary without items, else 0.
int TVXDict_IsEmpty(TVXDictInfo *h);

// The mutable flag. Setting it also sets the word pool's. Set: 1, or 0 for
// null.
int TVXDict_IsMutable(TVXDictInfo *h);
int TVXDict_SetMutable(TVXDictInfo *h, int bMutable);

// 1 when saved content changed: the changed flag, or the word pool's or the
// examples list's changed flag.
int TVXDict_IsChanged(TVXDictInfo *h);
// Clears the changed flag and those of the word pool and the examples. 1 or
// 0.
int TVXDict_ClearChangeFlag(TVXDictInfo *h);
// Marks the dictionary changed (for a save that failed after writing it).
// 1, or 0 for null.
int TVXDict_SetChangeFlag(TVXDictInfo *h);

// The temporary-flags-changed flag (only in-vocabulary or in-topic marks
// changed). Clear: 1 or 0.
int TVXDict_IsTmpFlgChanged(TVXDictInfo *h);
int TVXDict_ClearTmpFlgChng(TVXDictInfo *h);

// Forward to the word pool (IdStrPl_SetIDRecyclable, IdStrPl_IsIDRecyclable).
int TVXDict_SetIDRecyclable(TVXDictInfo *h, int bOn);
int TVXDict_IsIDRecyclable(TVXDictInfo *h);

// The user-dictionary flag. Setting the value it already has returns 1.
// Otherwise bit 31 is set on every id (on) or cleared (off); when the pool
// accepts, the flag is stored, changed is marked and 1 returned; when the
// pool refuses (ids that would collide or become 0, an immutable pool),
// nothing changes and 0 is returned.
int TVXDict_IsUserDict(TVXDictInfo *h);
int TVXDict_SetIsUserDict(TVXDictInfo *h, int bOn);

// ---------------------------------------------------------------------------
// Descriptive fields. Setters need the mutable flag, copy the text and mark
// changed; a null or empty text removes the field. 1 or 0.

// The name (kTVXDictNameUnits units, the file name from FILE_INFO) and time
// stamp (kTVXDictTimeStampUnits units) fields, terminated, inside the
// handle: the vocabulary file module writes them through these pointers
// within those capacities. Null for null.
unsigned short *TVXDict_GetName(TVXDictInfo *h);
unsigned short *TVXDict_GetTimeStamp(TVXDictInfo *h);

// Number of items (0 for null).
int TVXDict_GetItemCount(TVXDictInfo *h);

// The language name, e.g. "CdnEnglish", or null. Setting it also sets the
// language id.
const unsigned short *TVXDict_GetLanguage(TVXDictInfo *h);
int TVXDict_SetLanguage(TVXDictInfo *h, const unsigned short *text);
// The language id of the dictionary (kTVXDictLang...; 0 for null).
int TVXDict_GetLanguageID(TVXDictInfo *h);

// The language id of a language name, ignoring case: "CdnEnglish",
// "USEnglish", "UKEnglish" 1; "CdnFrench", "EurFrench" 2; "SpanishA" 3;
// "German" 4; anything else (null included) 0.
int TVXDict_ConvertLanguageStrToID(const unsigned short *text);
// The display name of a language name, ignoring case ("UKEnglish" gives
// "English(UK)"), from a fixed table; null for a null, empty or unknown
// name. The text is owned by the process's literal pool.
const unsigned short *TVXDict_GetLanguageName(const unsigned short *text);

const unsigned short *TVXDict_GetShortDesc(TVXDictInfo *h);
int TVXDict_SetShortDesc(TVXDictInfo *h, const unsigned short *text);
const unsigned short *TVXDict_GetLongDesc(TVXDictInfo *h);
int TVXDict_SetLongDesc(TVXDictInfo *h, const unsigned short *text);

// A free number kept with the dictionary. Set needs the mutable flag and
// does not mark changed.
int TVXDict_GetRevisionNum(TVXDictInfo *h);
int TVXDict_SetRevisionNum(TVXDictInfo *h, int nRevision);

// The template flag. Set has no mutable check and marks changed only when
// the truth value differs.
int TVXDict_IsTemplate(TVXDictInfo *h);
int TVXDict_SetIsTemplate(TVXDictInfo *h, int bTemplate);

// Copies text into *slot, reallocated to the text's length plus a
// terminator (malloc'd; the slot's owner frees it). A null or empty text
// frees *slot and nulls it. text may be *slot itself. 1; 0 for a null slot
// or a failed allocation (*slot then unchanged).
int TVXDict_CopyStringRealloc(const unsigned short *text, unsigned short **slot);

// ---------------------------------------------------------------------------
// Item fields

// The word (owned by the word pool, valid until the pool changes), or null.
const unsigned short *TVXDict_GetWStringOfItem(TVXDictInfo *h, int i);
// The id, 0 when invalid.
unsigned TVXDict_GetIDOfItem(TVXDictInfo *h, int i);
// The 4 key bytes (not terminated when 4 letters long), inside the handle;
// null when invalid.
const char *TVXDict_GetMetaphoneOfItem(TVXDictInfo *h, int i);
// Copies 4 key bytes; no mutable check, changed not marked. 1 or 0 (also
// for a null key).
int TVXDict_SetMetaphoneOfItem(TVXDictInfo *h, int i, const char *key);
// The base frequency; set marks changed when the value differs and has no
// mutable check.
unsigned short TVXDict_GetBaseFreqOfItem(TVXDictInfo *h, int i);
int TVXDict_SetBaseFreqToItem(TVXDictInfo *h, int i, unsigned short f);
// The user frequency, or 0 unless the item is in the current vocabulary.
unsigned char TVXDict_GetUserFreqOfItem(TVXDictInfo *h, int i);
// Refused (0) unless the item is in the current vocabulary; marks changed
// when the value differs; 1.
int TVXDict_SetUserFreqToItem(TVXDictInfo *h, int i, unsigned char f);
// The flag byte (0 when invalid).
unsigned char TVXDict_GetFlagsOfItem(TVXDictInfo *h, int i);

// User dictionary: not a spelling word; main dictionary: bit 0x04.
int TVXDict_IsItemInCurVocab(TVXDictInfo *h, int i);
// Bits 0x08, 0x02, 0x10, 0x20.
int TVXDict_IsItemInCurTopic(TVXDictInfo *h, int i);
int TVXDict_IsItemFiller(TVXDictInfo *h, int i);
int TVXDict_IsItemSpelling(TVXDictInfo *h, int i);
int TVXDict_IsItemDeleted(TVXDictInfo *h, int i);
// The word has an upper-case letter (the pool's capital flag).
int TVXDict_IsItemUpCase(TVXDictInfo *h, int i);

// Set or clear one bit of one item. The temporary bits (0x04, 0x08) may
// change in any dictionary, the others only in a mutable one; in a user
// dictionary bit 0x04 stays set. A changed byte marks temporary flags
// changed (temporary bit) or changed (other bits). 1, or 0 when refused.
int TVXDict_SetItemToCurVocab(TVXDictInfo *h, int i, int bOn);
int TVXDict_SetItemToCurTopic(TVXDictInfo *h, int i, int bOn);
int TVXDict_SetFillerToItem(TVXDictInfo *h, int i, int bOn);
int TVXDict_SetIsItemSpelling(TVXDictInfo *h, int i, int bOn);
int TVXDict_SetIsItemDeleted(TVXDictInfo *h, int i, int bOn);

// Clear 0x04 or 0x08 in every item; mark temporary flags changed when items
// exist. 1 or 0.
int TVXDict_ClearCurVocabOfAllItems(TVXDictInfo *h);
int TVXDict_ClearCurTopicOfAllItems(TVXDictInfo *h);
// Zero every user frequency; mark changed when items exist. 1 or 0.
int TVXDict_ClearUserFreqOfAllItems(TVXDictInfo *h);
// Clear 0x10 everywhere (a permanent bit: needs the mutable flag); mark
// changed when items exist. 1 or 0.
int TVXDict_ClearSpellingOfAllItems(TVXDictInfo *h);
// Every item with a nonzero user frequency gets frequency 0 and loses 0x04;
// marks changed when at least one did. 1 or 0.
int TVXDict_ClearUserFreqAndVocab(TVXDictInfo *h);

// ---------------------------------------------------------------------------
// Order and ids

// i when valid, else -1.
int TVXDict_GetItemAt(TVXDictInfo *h, int i);
// i + 1 when that is valid, else -1.
int TVXDict_GetNextItemOfItem(TVXDictInfo *h, int i);
// i - 1 when i > 0 and i is valid, else -1.
int TVXDict_GetPreviousItemOfItem(TVXDictInfo *h, int i);
// The k-th id in ascending id order (signed, so user ids come first), 0
// when invalid.
unsigned TVXDict_GetIDAt(TVXDictInfo *h, int k);
// The item index of the k-th id in id order, -1 when invalid.
int TVXDict_GetItemInIDOrderAt(TVXDictInfo *h, int k);
// *index = the item of id, -1 when absent. 1; 0 for id 0, a null index or
// a null handle.
int TVXDict_FindItemByID(TVXDictInfo *h, int *index, unsigned id);
// The word of id (owned by the pool), null for 0 or an absent id.
const unsigned short *TVXDict_GetWStringByID(TVXDictInfo *h, unsigned id);

// ---------------------------------------------------------------------------
// Searching (binary searches of the word pool). Indexes found are item
// indexes, -1 when nothing matched.

// Prefix search ignoring case. *index -1: the first item whose word begins
// with key; otherwise the item right after *index when it matches too.
// *index becomes the item or -1. 0 only for missing arguments or a failed
// lookup.
int TVXDict_FindItem(TVXDictInfo *h, const unsigned short *key, int *index);
// Whole-word search: with caseSensitive the exact entry, otherwise the first
// entry equal ignoring case. 1, or 0 for missing arguments or a failed
// lookup.
int TVXDict_FindItemWord(TVXDictInfo *h, const unsigned short *word, int *index, int caseSensitive);
// The best spelling: the entry equal in case, else the one without capital
// letters, else the first equal ignoring case; exactFound and lowerFound (may
// be null) as the pool reports them. 1, or 0 for missing arguments.
int TVXDict_FindItemBest(TVXDictInfo *h, const unsigned short *word, int *index, int *exactFound,
                         int *lowerFound);
// Whole word, case-sensitive; the A form widens 8-bit text first (null or
// empty: 0).
int TVXDict_IsInDictionary(TVXDictInfo *h, const unsigned short *word);
int TVXDict_IsInDictionaryA(TVXDictInfo *h, const char *text8);
// The word is present ignoring case.
int TVXDict_IsInDictNoCase(TVXDictInfo *h, const unsigned short *word);
int TVXDict_IsInDictNoCaseA(TVXDictInfo *h, const char *text8);

// Compares item i's word with key unit by unit (the word's units lower-cased
// when it has a capital letter, the key's as given, unsigned): -1 when the
// key's unit is greater, 1 when smaller. full 0: 0 when the word begins with
// the key. full 1: 0 when both end together, 1 when the key ends first, -1
// when the word ends first. 0x7FFFFFFF for a missing handle, key or word, an
// invalid index, or an empty key with full 0.
int TVXDict_ItemCompStrL(TVXDictInfo *h, int i, const unsigned short *key, int full);

// ---------------------------------------------------------------------------
// Changing the word list (all need the mutable flag)

// Inserts word with a new id: 1 for an empty dictionary, otherwise the
// highest id in use plus 1, with bit 31 in a user dictionary. A word already
// present succeeds with its index and *existed 1 and adds nothing. index
// and existed may be null (reset to -1 and 0 first). 1 or 0; a failed
// insert leaves words and items as they were.
int TVXDict_InsertItem(TVXDictInfo *h, const unsigned short *word, int *index, int *existed);

// Inserts word under a given id. Outputs (each may be null) start as id 0,
// 0, 0, index -1. Refused for id 0, an immutable dictionary, or a user
// dictionary and an id with bit 31 clear. The pool reports whether the id is
// in use (*idUsed) and whether the word exists (*wordExisted, with its
// index and id); then nothing is inserted. A new word gets a record at its
// pool index with zero frequencies and flags, its phonetic key in the
// dictionary's language, and bit 0x04 in a user dictionary. Returns the
// pool's result (1 for an insert, or for the word already present under
// exactly this id); 0 when the records cannot grow (nothing inserted).
int TVXDict_InsertItemWithID(TVXDictInfo *h, const unsigned short *word, unsigned id,
                             unsigned *idOut, int *idUsed, int *wordExisted, int *index);

// Removes word, item and the id's example. The pool's result (1), or 0 for
// an invalid index, an immutable dictionary or a pool that refuses (nothing
// removed then).
int TVXDict_RemoveItem(TVXDictInfo *h, int i);
// Removes the item of id; 0 when absent.
int TVXDict_RemoveItemByID(TVXDictInfo *h, unsigned id);
// Empties pool, items and examples; marks changed when items existed. 1 or
// 0.
int TVXDict_RemoveAll(TVXDictInfo *h);

// ---------------------------------------------------------------------------
// Usage examples, keyed by word id. Setters need the mutable flag and an id
// other than 0.

// The example (owned by the examples list, valid until it changes) or null.
const unsigned short *TVXDict_GetExampleByID(TVXDictInfo *h, unsigned id);
const unsigned short *TVXDict_GetExampleByItem(TVXDictInfo *h, int i);
// Stores a copy of text (creating the list when missing); a null text
// removes the example. 1 or 0.
int TVXDict_SetExampleToID(TVXDictInfo *h, unsigned id, const unsigned short *text);
int TVXDict_SetExampleToItem(TVXDictInfo *h, int i, const unsigned short *text);
// Remove one example (0 when there is none) or all of them (1).
int TVXDict_ClearExampleByID(TVXDictInfo *h, unsigned id);
int TVXDict_ClearExampleByItem(TVXDictInfo *h, int i);
int TVXDict_ClearAllExamples(TVXDictInfo *h);

// ---------------------------------------------------------------------------
// Phonetic key

// Computes the phonetic key of word into item->metaphone (the other fields
// are untouched): every unit mapped to its accent-free form (canonical, then
// ISO 8859-1), only ASCII letters kept, upper-cased; language id 2 (French)
// takes French Soundex2, any other Metaphone of length 4. The key is empty
// when no letter remains. 1; 0 (key empty) for a null word or item or a
// word of more than kTVXDictMaxKeyWordUnits units.
int TVXDict_ComputeMetaphone(const unsigned short *word, TVXDictItem *item, int languageId);

// ---------------------------------------------------------------------------
// The DICTIONARY stream

// Writes the DICTIONARY form into a buffer. 0, 7 for a null handle or a
// buffer that is not writable, or a write's code.
int TVXDict_SerializeDictionary(CFSStreamBuffer &buffer, TVXDictInfo *h);
// Reads the DICTIONARY form: the items are replaced by exactly the stored
// records (user frequency 0, 0x04 and 0x08 cleared, 0x04 set in a user
// dictionary), the word pool is emptied for its own stream, and the
// user-dictionary and mutable flags both become the stored byte's truth.
// 1 with both change flags cleared; 0 for a null handle or damaged data, the
// dictionary then without items.
int TVXDict_DeserializeDictionary(CFSStreamBuffer &buffer, TVXDictInfo *h);

// Appends a new stream of that name to a container open for writing and
// writes the DICTIONARY form; clears the changed flag on success. 0, the
// append's or a write's code, or 7 (null argument, file not writable, no
// code known).
int TVXDict_AppendDictionaryStream(CFSFile *file, const char *name, TVXDictInfo *h);
// Reads the named stream of an open container (TVXDict_DeserializeDictionary).
// 1, or 0: the dictionary is then emptied (TVXDict_RemoveAll when mutable),
// left without items in any case, and its word pool disposed of.
int TVXDict_ReadDictionaryStream(CFSFile *file, const char *name, TVXDictInfo *h);

// ---------------------------------------------------------------------------
// For the vocabulary file module: the parts of a dictionary it reads and
// writes stream by stream.

// The word pool (owned by the handle; may be null after a failed read), for
// writing its ID_STRING_POOL stream. Read it back through the functions
// below, which check it against the items.
_IdStrPool *TVXDict_GetWordPool(TVXDictInfo *h);
// Reads the named ID_STRING_POOL stream into the word pool (created with id
// recycling off when missing). The words must be exactly as many as the
// items read from the DICTIONARY stream. 1; 0 for a missing or damaged
// stream or a count that differs: the dictionary is then left without words
// and items. The pool takes the dictionary's mutable flag afterwards.
int TVXDict_ReadWordPoolStream(CFSFile *file, const char *name, TVXDictInfo *h);
// The same for the older pair: the ids from idsName (STRING_POOL_IDS form),
// then the strings from stringsName (STRING_POOL form).
int TVXDict_ReadWordPoolIdsStreams(CFSFile *file, const char *idsName, const char *stringsName,
                                   TVXDictInfo *h);

// The examples list (owned by the handle), or null.
PListInfo *TVXDict_GetExampleList(TVXDictInfo *h);
// Reads the named property-list stream into the examples list, creating it
// when missing. 1, or 0 (the list is then empty).
int TVXDict_ReadExampleListStream(CFSFile *file, const char *name, TVXDictInfo *h);

// The DICT_INFO fields at once, whatever the mutable flag: template flag,
// revision, language (also the language id), descriptions, and the reserved
// number and text that are only carried from reading to writing. Texts are
// copied (null or empty: none). Changed is not marked. 1; 0 for null or when
// a copy cannot be allocated (nothing changes then).
int TVXDict_SetDictInfo(TVXDictInfo *h, int bTemplate, int nRevision,
                        const unsigned short *language, const unsigned short *shortDesc,
                        const unsigned short *longDesc, int nReservedNum,
                        const unsigned short *reservedText);
int TVXDict_GetReservedNum(TVXDictInfo *h);
const unsigned short *TVXDict_GetReservedText(TVXDictInfo *h);

// ---------------------------------------------------------------------------
// Checking

// 1 when the handle's bookkeeping holds: count within capacity, records
// present for every item, the word pool's string count equal to the item
// count and the pool sound (IdStrPl_CheckIntegrity). 0 otherwise; a null
// handle is consistent. For tests and fuzzing; it reads the whole pool.
int TVXDict_CheckIntegrity(TVXDictInfo *h);
