// Vocabulary manager (prefix TVXDictMan_): the one open vocabulary of the
// program as the rest of the program sees it. It opens, saves and unloads
// the vocabulary, answers word queries and learns from what the user
// writes, keeps the vocabulary's topics, and offers the abbreviation
// expansions and the user's pronunciation exceptions behind the lock mode.
//
// The module's functions are declared here by area; each area is defined
// in a source file of its own.
//
// Concurrency: main thread only.
#pragma once

class CFSFile;

// ===========================================================================
// Lock-mode gate to abbreviations and pronunciation exceptions
// (TVXDictManGate.cpp)
//
// Thin functions over the abbreviation expansions (AbbvEx.h) and the
// pronunciation-exception user list (PrncExUW.h). A gated function first
// asks the lock mode (controller/lockmode/KXR.h) whether its feature is allowed:
// kKXRAbbvExp (10) for abbreviations, kKXRPrncExceptions (11) for
// pronunciation exceptions. Allowed, it forwards its arguments to the
// function of the same role and returns that function's result; refused,
// it returns the refusal value given below without calling anything, so
// that while a lock forbids a feature its list reads as empty and refuses
// changes (callers cannot tell a refusal from an empty list or a missing
// entry). Imports, exports, saves, snapshots and the vocabulary file's
// streams are not gated, and neither is the clearing of the pronunciation
// exceptions when a vocabulary is loaded or unloaded.
//
// Indexes are those of the module forwarded to. Pointers returned are owned
// by that module and stay valid until its table next changes (the
// upper-case abbreviation: until the next call).

// ---- Abbreviations (gated by kKXRAbbvExp; refusal value in brackets) ------

// Case-insensitive search for text as a whole abbreviation (whole set) or
// as the beginning of one; index or -1 [-1].
int TVXDictMan_AbbvExFind(const unsigned short *text, int whole);
// Where prefix stands or would be inserted; *found (may be null) is set
// when it exists [0].
int TVXDictMan_AbbvExFindForScroll(const unsigned short *prefix, int *found);
// Number of abbreviations [0].
int TVXDictMan_AbbvExGetAbbvCount();
// Abbreviation / expansion at i, or null [null].
const unsigned short *TVXDictMan_AbbvExGetAbbvAt(int i);
const unsigned short *TVXDictMan_AbbvExGetExpAt(int i);
// Abbreviation at i in upper case, in a module-static string valid until
// the next call, or null [null].
const unsigned short *TVXDictMan_AbbvExTmpGetAbbvAllUpperCaseAt(int i);
// New expansion at i; 1 or 0 [0].
int TVXDictMan_AbbvExSetExpAt(int i, const unsigned short *expansion);
// Adds the pair without replacement; 1 when added (or already present
// with that expansion), else 0 [0].
int TVXDictMan_AbbvExAdd(const unsigned short *abbreviation, const unsigned short *expansion);
// Removal; 1 or 0 [0].
int TVXDictMan_AbbvExRemoveAt(int i);
int TVXDictMan_AbbvExRemoveAll();
int TVXDictMan_AbbvExRemoveAllMarked();
int TVXDictMan_AbbvExMarkForRemoveAt(int i);

// ---- Abbreviations, not gated ------------------------------------------------

// Import or export of an abbreviation text file. path is UTF-16; its UTF-8
// form must fit kTVXDictManUTF8PathBytes with its terminator, else 0 (and
// nothing is read or written). 1 or 0 as AbbvEx_Import / AbbvEx_Export.
int TVXDictMan_AbbvExImport(const unsigned short *path);
int TVXDictMan_AbbvExExport(const unsigned short *path, unsigned int encoding);

// Bytes of the UTF-8 path handed to the abbreviation import and export,
// terminator included.
enum { kTVXDictManUTF8PathBytes = 256 };

// ---- Pronunciation exceptions (gated by kKXRPrncExceptions) ------------------
// visible set: indexes are positions in the user's visible list; clear:
// table indexes (PrncExUW.h).

// Adds the pair for the user; the index, or -1 [-1].
int TVXDictMan_PrncExAdd(const unsigned short *word, const unsigned short *pronunciation,
                         int visible);
// Case-insensitive whole-word search; index or -1 [-1].
int TVXDictMan_PrncExFind(const unsigned short *word, int visible);
// Scroll lookup; *found set when the word itself exists [0].
int TVXDictMan_PrncExFindForScroll(const unsigned short *prefix, int *found, int visible);
// Removal; 1 or 0 [0].
int TVXDictMan_PrncExMarkForRemoveAt(int i, int visible);
int TVXDictMan_PrncExRemoveAllMarked();
int TVXDictMan_PrncExRemoveAt(int i, int visible);
int TVXDictMan_PrncExRemoveAll(int visible);
// Number of entries [0].
int TVXDictMan_PrncExItemCount(int visible);
// Word / pronunciation at i, or null [null].
const unsigned short *TVXDictMan_PrncExGetWrdStrAt(int i, int visible);
const unsigned short *TVXDictMan_PrncExGetPrncStrAt(int i, int visible);
// New pronunciation at i; 1 or 0 [0].
int TVXDictMan_PrncExSetPrncStrAt(int i, const unsigned short *pronunciation, int visible);

// ---- Pronunciation exceptions, not gated ----------------------------------------

// Text import, export and merge of a "PrncEx" file (UTF-16 paths); the
// results of PrncExUW_Import, PrncExUW_Export and PrncExUW_Merge.
int TVXDictMan_PrncExImport(const unsigned short *path);
int TVXDictMan_PrncExExport(const unsigned short *path);
int TVXDictMan_PrncExMerge(const unsigned short *path);
// Saves a "PrncEx" file; 1 on success, else 0.
int TVXDictMan_PrncExSave(const unsigned short *path);
// Snapshot of the state, its restoring and its freeing (PrncExUW.h).
int TVXDictMan_PrncExBackup();
int TVXDictMan_PrncExRestore();
void TVXDictMan_PrncExClearBackup();
// The PRNC_EXPTNS stream of the vocabulary file: PrncExUW_AppendStream (0
// or a file-layer code) and PrncExUW_ReadStream (nonzero on success).
int TVXDictMan_PrncAppendStream(CFSFile *file, const char *name);
int TVXDictMan_PrncReadStream(CFSFile *file, const char *name);
// Empties the whole pronunciation-exception table and the visible list
// without asking the lock mode. The vocabulary loader calls it when a
// vocabulary is unloaded and when the vocabulary being loaded has no
// PRNC_EXPTNS stream, so that a lock never carries one user's exceptions
// into another vocabulary and its file. The result of
// PrncExUW_RemoveAll(0): 1, or 0 when the table cannot be emptied.
int TVXDictMan_PrncExUnload();

// ===========================================================================
// Opening and saving (TVXDictManFile.cpp)
//
// One vocabulary is open at a time: the main dictionary, the user
// dictionary, the user's settings list and the topic array, with the
// vocabulary's path, its language and dialect codes and the two bigram
// managers opened beside it (main, read-only; adaptation, on the
// vocabulary's ".bga" file). The vocabulary counts as loaded while main
// dictionary, user dictionary, settings list and topic array all exist.
//
// Side files of a vocabulary "<base>.vxv": the backup "<base>.vxb" (a byte
// copy of the vocabulary file), the adapted word pairs "<base>.bga", their
// backup "<base>.bgb" and the temporary "<base>.bgt". The main dictionary's
// word pairs are "<main folder>/<main name without extension>.bgm".
//
// Most-recently-used file ".tavixmru" in a folder the caller gives: a
// property-list file, signature "TavixMru", version 100:
//   property  type    meaning
//   1         string  path of the vocabulary opened last (< 256 units)
//   2         DWORD   start-up watchdog flag: 1 while a start-up load runs
//
// Backup period: setting 11 of the settings list (default 1): 0 daily, 1
// weekly, 2 monthly, 3 never; a backup is made when the old one is at
// least 64801, 583201 or 2570401 seconds old (a day, a week or 30 days
// less 6 hours), or missing or not a vocabulary file.
//
// Language codes (kTVXDictLang..., TVXDict.h) and dialect codes, set at load
// from the user dictionary's language name (ignoring case):
//   "USEnglish" 1/1, "CdnEnglish" 1/2, "UKEnglish" 1/3, "CdnFrench" 2/4
//   when the main dictionary's name contains "2016" else 2/5, "EurFrench"
//   2/6 with "2016" else 2/7; "SpanishA" 3, "German" 4 and any other name
//   0 leave the dialect code as it was.
//
// Paths are UTF-16, terminated, at most 255 units. Results are the file
// layer's codes (0 success, 2 general read failure, 7 general failure)
// unless said otherwise.

class CBigramIterator;
class CBigramManager;
class CTopicArray;
struct PListInfo;
struct TVXDictInfo;
struct TVXDictItem;

// The progress call-out: percent 0-100 and the registered user data (the
// same type as in TVXDiskMan.h).
typedef void (*TVXProgressCallOut)(unsigned long percent, const void *userData);

// The vocabulary's topics (null when none); the topic editor of the user
// interface reads and changes them directly.
extern CTopicArray *g_poTopicArray;

// Loads the vocabulary at path, its main dictionary from dictionaryFolder
// (null: none) or from the vocabulary's embedded copy, and opens the bigram
// managers beside it (their failure does not fail the load). A user word
// that duplicates a main word exactly is removed as TVXDictMan_Remove
// does. 0, or the vocabulary file's code (2 without a path or for a path of
// 256 units or more); a failed load leaves nothing loaded: no vocabulary,
// no main dictionary, no bigram manager, an empty path.
int TVXDictMan_Load(const unsigned short *path, const unsigned short *dictionaryFolder);
// Saves to the current path (rewriting the existing file; a new file with
// an embedded main dictionary when it is gone), then the adapted word
// pairs. 0 (also when nothing is loaded), or the first failing code; the
// changed flags then stay set.
int TVXDictMan_Save();
// Saves under a new path (a new file, with an embedded copy of the main
// dictionary when embedMain is set) and, on success, makes it current: the
// word pairs learned so far are saved and the adapted word-pair file is
// copied to the new name, where a new adaptation manager opens. A failed
// save leaves the path and the managers on the old name and no new file
// behind. The pairs learned so far are saved into the old name's adapted
// file before it is copied. 0, or the code (7 for a null path or one of
// 256 units or more; 0 when nothing is loaded).
int TVXDictMan_SaveAs(const unsigned short *path, int embedMain);
// Deletes the vocabulary file at path, then its ".vxb", ".bga" and ".bgt"
// side files. 1, or 0 (null or too long a path, the file could not be
// deleted: the side files are then left alone).
int TVXDictMan_Delete(const unsigned short *path);
// Closes the vocabulary and keeps the main dictionary (and the bigram
// managers) for the next load; the path becomes empty.
void TVXDictMan_UnloadVocab();
// Closes the vocabulary, the main dictionary and the bigram managers.
void TVXDictMan_Unload();
// 1 when main dictionary, user dictionary, settings list and topic array
// all exist.
int TVXDictMan_IsLoaded();
// The current path (owned by the module), or null when nothing is loaded
// or the path is empty.
const unsigned short *TVXDictMan_GetCurrentVocabPathName();
// 1 when any part of the vocabulary changed since it was loaded or saved
// (dictionaries, temporary marks included; settings; topics;
// abbreviations; pronunciation exceptions).
int TVXDictMan_IsChanged();
// The template flag of the vocabulary file at path (0 when unreadable) /
// of the loaded user dictionary (0 when none); the setter: 1, or 0 when
// nothing is loaded.
int TVXDictMan_IsTemplateFile(const unsigned short *path);
int TVXDictMan_IsTemplate();
int TVXDictMan_SetTemplate(int bTemplate);
// The user dictionary's language name (owned by it), or null.
const unsigned short *TVXDictMan_GetLanguage();
// The language code; *dialect (may be null) receives the dialect code.
int TVXDictMan_GetLangAndDialectCodes(int *dialect);
// Language code 1, 2, 3, 4.
int TVXDictMan_IsEnglish();
int TVXDictMan_IsFrench();
int TVXDictMan_IsSpanish();
int TVXDictMan_IsGerman();
// The user dictionary's fields (owned by it), null / 0 without one.
const unsigned short *TVXDictMan_GetShortDesc();
const unsigned short *TVXDictMan_GetLongDesc();
const unsigned short *TVXDictMan_GetTimeStamp();
int TVXDictMan_GetRevisionNum();
// The settings list (owned by the module), or null.
PListInfo *TVXDictMan_GetPropertyListHandle();
// When loaded and list differs from the current one: disposes of the
// current list and takes ownership of list. Returns 1 when loaded and list
// is not null, else 0 (a list not taken stays the caller's).
int TVXDictMan_SetPropertyListHandle(PListInfo *list);
// Registers the progress call-out (a null function also clears userData).
void TVXDictMan_SetProgressCallOut(TVXProgressCallOut fn, const void *userData);
// Opens the bigram managers: mainBase and vocabPath are paths whose
// extensions are dropped; managers already open are closed first. 0, or 2
// when either cannot open (both are then closed).
int TVXDictMan_LoadNWPFile(const unsigned short *mainBase, const unsigned short *vocabPath);
void TVXDictMan_UnloadNWPFile();
int TVXDictMan_IsNWPActive();
// The main manager (read-only), the adaptation manager (learning: Adapt,
// EnableAdaptation) and the one shared iterator while open, else null.
// Owned by the module.
extern CBigramManager *g_poBigramManager;
extern CBigramManager *g_poBigramAdaptationManager;
extern CBigramIterator *g_poBigramIterator;
// Recomputes the phonetic key of every item of dict in the vocabulary's
// language. 1 (failures are traced and passed over), 0 for null.
int TVXDictMan_CalculateMetaphonesForDict(TVXDictInfo *dict);
// Makes a backup when one is due (see the backup period above). 1 when no
// backup was due or one was made; 0 without a path, for an unknown
// setting, an unreadable age or a failed copy (the previous backup then
// stays as it was).
int TVXDictMan_CheckVocabBackup();
// The folder of the most-recently-used file: 0 for a folder of 246 units
// or more; a null or empty folder clears it; 1.
int TVXDictMan_SetMruPath(const unsigned short *folder);
// The most-recently-used file's path (owned by the module), or null.
const unsigned short *TVXDictMan_GetMruPathName();
// Property 1 of that file, copied into a module buffer valid until the
// next call; null when unset, missing or too long.
const unsigned short *TVXDictMan_GetRecentlyOpenedVocabPathName();
// Sets property 1 (a null or empty path removes it) and saves the file. 1
// or 0.
int TVXDictMan_WriteRecentlyOpenedVocabPathName(const unsigned short *path);
// Property 2 equals 1 / sets it to 1 (flag nonzero) or 0 and saves. 1 or
// 0.
int TVXDictMan_IsStartupFileWatchdogFlagSet();
int TVXDictMan_WriteStartupFileWatchdogFlag(int flag);

// ===========================================================================
// Word queries and learning (TVXDictManWords.cpp)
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
// Empties the user dictionary and clears the main dictionary's user
// frequencies and in-vocabulary marks. 1 when both dictionaries exist.
int TVXDictMan_ClearUserFreqAndVocab();
// Learns one use of the word: its user frequency goes up by one, every
// frequency of both dictionaries halved first when it would pass 255 or
// when too many words reach 200. A filler word is left alone (1). 1, or 0
// (none-position, nothing loaded, a word not in the current vocabulary, a
// refused change).
int TVXDictMan_IncrementUserFreq(DictPosition pos);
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

// ===========================================================================
// Topics (TVXDictManTopics.cpp)
//
// The vocabulary's topics (Topic.h) and the in-topic mark (bit 0x08 of the
// items, TVXDict.h): while a topic is current, the items of its word ids
// that a dictionary holds carry the mark, so that prediction can favour
// them. The current topic is not stored: every load starts with none
// current and no mark set. Every function needs the topic array; those that
// touch marks also need the dictionaries. Texts returned are owned by the
// topic array and stay valid until its topics change.

// Number of topics, 0 without a topic array.
int TVXDictMan_GetTopicCount();
// Name of topic i, or null when i is out of range.
const unsigned short *TVXDictMan_GetTopicNameAt(int i);
// Index of the first topic whose name equals name ignoring case, or -1.
int TVXDictMan_FindTopicIndex(const unsigned short *name);
// The current index (-1 for none or without a topic array) / the current
// topic's name (null for none).
int TVXDictMan_GetCurrentTopicIndex();
const unsigned short *TVXDictMan_GetCurrentTopicName();
// Number of words of the current topic, -1 when there is none.
int TVXDictMan_GetWordCountInCurrentTopic();
// Makes topic i current: every in-topic mark is cleared, then the words of
// topic i are marked (ids that no dictionary holds mark nothing); a
// negative i leaves no topic current. 1 (also when i is current already),
// or 0 without a topic array or for i at or beyond the count.
int TVXDictMan_SetCurrentTopicAt(int i);
// The same for the first topic named name (ignoring case); 0 when none.
int TVXDictMan_SetCurrentTopicByName(const unsigned short *name);
// Clears the in-topic mark of every item of both dictionaries and leaves no
// topic current. 1 when the vocabulary is loaded, else 0.
int TVXDictMan_ClearCurTopicAll();
// Appends a new empty topic (creating the topic array when missing). Its
// index, or -1 for a null name or when memory runs out.
int TVXDictMan_AddNewTopic(const unsigned short *name);
// Deletes topic i (the marks are cleared first when it is the current
// one). 1, or 0 for i out of range.
int TVXDictMan_RemoveTopicAt(int i);
// Clears every mark and deletes every topic. 1, or 0 without a topic
// array.
int TVXDictMan_RemoveAllTopics();
// Appends id to the current topic unless it is in it already; the item's
// mark is not set here. 1, or 0 for id 0, no current topic or no memory.
int TVXDictMan_AddWordToCurrentTopic(unsigned id);
// Removes id from the current topic and clears the mark of its item. 1
// when removed, else 0.
int TVXDictMan_RemoveWordFromCurrentTopic(unsigned id);
// Empties the current topic and clears every mark. 1, or 0 without a
// current topic.
int TVXDictMan_RemoveAllWordsFromCurrentTopic();
// Sets or clears the mark of the item at pos. 1, or 0 unless the
// vocabulary is loaded and a topic is current (or for an invalid pos).
int TVXDictMan_SetIsCurTopic(DictPosition pos, int bOn);

// ===========================================================================
// Text import and export (TVXDictManText.cpp)
//
// Vocabulary text: one word per line, optionally followed by a comma and the
// word's usage example, in the field syntax of UCS2Fields.h (a field holding
// a comma, a double quote or surrounding white space is enclosed in double
// quotes, inner double quotes doubled). Lines of a file are read with at
// most kTVXDictManVocabLineUnits units (the rest of a longer line is
// dropped) and written with at most as many, separated by CR LF.
// Topic text: one word per line.
//
// Files are read with encoding detection and written in the text-file
// encoding code given (TFIO.h). While a progress call-out is registered, the
// file imports report the share of the file's bytes read and the exports
// the share of words written, each time it has grown by at least 10 (the
// first report at 10 or more). Invalid words (TVXDictMan_ValidateWord) are
// passed over without a message. Imports change the vocabulary line by line;
// an import that stops keeps what it added.

enum {
    // Units of a vocabulary text line, without its terminator.
    kTVXDictManVocabLineUnits = 2047,
    // Units of a topic file line; a longer line is cut to these.
    kTVXDictManTopicLineUnits = 44,
    // Units a line of an in-memory import may decode to; longer lines are
    // passed over.
    kTVXDictManBufferVocabLineUnits = 1023,
    kTVXDictManBufferTopicLineUnits = 45
};

// Imports the vocabulary text file at path: for each valid word, with
// addWords its position (added to the user dictionary when new), without
// only an entry the dictionaries hold in exactly that case; that word is
// marked in the current vocabulary and, with importExamples, given the
// line's example (a line without one removes the user's example, or hides
// the main dictionary's). A line of more than 3 fields ends the import
// there. 1 when the file could be read, else 0.
int TVXDictMan_ImportVocabulary(const unsigned short *path, int addWords, int importExamples);
// Writes the words of the current vocabulary in alphabetical order with
// their examples as the lock mode allows. 1 when at least one word was
// written and every write succeeded; else 0 (the lines written so far stay
// in the file; a vocabulary without words leaves an empty text).
int TVXDictMan_ExportVocabulary(const unsigned short *path, unsigned int encoding);
// Adds the valid words of the topic text file at path (each line cut to
// kTVXDictManTopicLineUnits units) to the vocabulary and the current topic,
// with their marks; they are not marked in the current vocabulary. 1 when
// the file could be read, else 0 (also without a current topic).
int TVXDictMan_ImportTopic(const unsigned short *path);
// Writes the current topic's words that a dictionary holds, in
// alphabetical order, one per line. Results as TVXDictMan_ExportVocabulary.
int TVXDictMan_ExportTopic(const unsigned short *path, unsigned int encoding);
// Replaces the user's words by those of a terminated UTF-8 text (lines end
// at LF or CR; empty lines, lines that do not decode and lines longer than
// kTVXDictManBufferVocabLineUnits units are passed over): every user word
// is removed and the main dictionary's user frequencies and in-vocabulary
// marks are cleared, then each valid word is marked in the current
// vocabulary with the user frequency 64 and the line's example. 1, or 0
// for a null text or missing dictionaries (nothing changed).
int TVXDictMan_ImportVocabularyFromUTF8Buffer(const char *text);
// Replaces the current topic's words by those of a terminated UTF-8 text
// (lines as above, at most kTVXDictManBufferTopicLineUnits units): the
// topic is emptied and every mark cleared, then each valid word is added to
// the vocabulary when new, added to the topic and marked. 1, or 0 for a
// null text, missing dictionaries or no current topic (nothing changed).
int TVXDictMan_ImportActiveTopicFromUTF8Buffer(const char *text);
