// Vocabulary manager: the module-wide state of the one open vocabulary and
// the internal helpers shared by the manager's source files
// (TVXDictManFile.cpp, TVXDictManProps.cpp, TVXDictManWords.cpp,
// TVXDictManTopics.cpp, TVXDictManText.cpp, TVXOrdLst.cpp). No other
// library includes this file; the rest of the program goes through the
// module's headers by concern (TVXDictManFile.h, TVXDictManProps.h,
// TVXDictManWords.h, TVXDictManLearn.h, TVXDictManTopics.h,
// TVXDictManText.h, TVXDictManGate.h) and reaches the topic array and the
// bigram managers through their accessors. Tests that stand in for a part
// of the state (a bigram manager of their own) write it here.
//
// Ownership. The variables are defined in TVXDictManFile.cpp, which opens,
// saves and closes the vocabulary: the two dictionaries, the settings list
// and the topic array are created and disposed of there only (through the
// vocabulary file module, TVXDiskMan.h), and so are the bigram managers and
// the iterator (TVXDictMan_LoadNWPFile / TVXDictMan_UnloadNWPFile). The
// other areas read the handles and change their contents (words, marks,
// topics) but never replace or free them.
//
// The vocabulary counts as loaded while the main dictionary, the user
// dictionary, the settings list and the topic array all exist
// (TVXDictMan_IsLoaded); the word, topic and text functions answer 0, -1
// or null otherwise.
//
// Change tracking needs no flags of its own: every part keeps its own
// changed flag (TVXDict_IsChanged / TVXDict_IsTmpFlgChanged, PLST_IsChanged,
// CTopicArray::IsChanged, AbbvEx_IsChanged, PrncExUW_IsChanged), and
// TVXDictMan_IsChanged asks them all. The current topic lives in the topic
// array (CTopicArray::GetCurTopicIndex), not here.
//
// Concurrency: main thread only; nothing here is locked.
#pragma once

#include "store/TVXDiskMan.h"  // TVXProgressCallOut

class CBigramIterator;
class CBigramManager;
class CTopicArray;
struct PListInfo;
struct TVXDictInfo;

// Units of every path buffer of the module, terminator included (at most
// 255 units of path).
enum { kTVXDictManPathUnits = 256 };

// Bit 31 of a DictPosition: the index is one of the user dictionary.
#define TVXDICTMAN_USER_POS_BIT 0x80000000u

// ---------------------------------------------------------------------------
// Module state (defined in TVXDictManFile.cpp)

// The main dictionary (read-only words of the language) and the user
// dictionary (the words the user added). Null when none is loaded. The
// main dictionary may stay loaded after TVXDictMan_UnloadVocab, so that the
// next vocabulary over the same main dictionary does not reload it.
extern TVXDictInfo *g_hMainDict;
extern TVXDictInfo *g_hUserDict;
// The user's settings list, saved as the vocabulary's PROPERTY_LIST.
extern PListInfo *g_hPList;
// The vocabulary's topics; the topic editor of the user interface reaches
// them through TVXDictMan_GetTopicArray (TVXDictManTopics.h).
extern CTopicArray *g_poTopicArray;

// Path of the open vocabulary, terminated; empty when none.
extern unsigned short g_wszVocabPathName[kTVXDictManPathUnits];
// Language code (kTVXDictLang..., TVXDict.h) and dialect code of the open
// vocabulary, set at load from the user dictionary's language name.
extern int g_nLanguage;
extern int g_nDialect;

// Progress call-out of loads, saves, imports and exports and its user data
// (not owned); handed to the vocabulary file module for the length of one
// load or save. Null when none.
extern TVXProgressCallOut g_fnProgressCallOut;
extern const void *g_pUserData;

// The bigram managers of the open vocabulary: the read-only one on the
// main dictionary's ".bgm" file, the adaptation manager on the
// vocabulary's ".bga" / ".bgt" files, and the one shared iterator over the
// two. Null while closed. Other libraries reach them through
// TVXDictMan_GetBigramManager, TVXDictMan_GetBigramAdaptationManager and
// TVXDictMan_GetBigramIterator (TVXDictManLearn.h): the logic controller
// learns pairs through the adaptation manager's Adapt; prediction walks
// followers with the iterator.
extern CBigramManager *g_poBigramManager;
extern CBigramManager *g_poBigramAdaptationManager;
extern CBigramIterator *g_poBigramIterator;
// 1 while the bigram managers are open.
extern int g_bNWPActive;

// Path of the most-recently-used file (".tavixmru"), terminated; empty
// when unset.
extern unsigned short g_wszMruPathName[kTVXDictManPathUnits];

// ---------------------------------------------------------------------------
// Internal helpers

// 1 when main dictionary, user dictionary, settings list and topic array
// all exist (the same test as TVXDictMan_IsLoaded).
int TVXDictMan_IsLoadedInt();

// The dictionary that holds id: the user dictionary for a negative id (bit
// 31 set), else the main dictionary. Either may be null.
TVXDictInfo *TVXDictMan_DictOfId(unsigned id);

// Hands the manager's progress call-out to the vocabulary file module for
// one load, save, import or export, and takes it back afterwards (the file
// module then calls nothing).
void TVXDictMan_LendProgressCallOut();
void TVXDictMan_TakeBackProgressCallOut();

// Reports progress through the manager's call-out, when one is set.
void TVXDictMan_ReportProgress(unsigned long percent);
