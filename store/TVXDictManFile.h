// Vocabulary manager, opening and saving (prefix TVXDictMan_, defined in
// TVXDictManFile.cpp): loads, saves, deletes and unloads the one open
// vocabulary with its side files, opens and closes the word-pair (bigram)
// files beside it, makes the periodic backup and keeps the
// most-recently-used file.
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
// Paths are UTF-16, terminated, at most 255 units. Results are the file
// layer's codes (0 success, 2 general read failure, 7 general failure)
// unless said otherwise.
//
// Concurrency: main thread only.
#pragma once

struct TVXDictInfo;

// The progress call-out: percent 0-100 and the registered user data (the
// same type as in TVXDiskMan.h).
typedef void (*TVXProgressCallOut)(unsigned long percent, const void *userData);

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
// Registers the progress call-out (a null function also clears userData).
void TVXDictMan_SetProgressCallOut(TVXProgressCallOut fn, const void *userData);
// Opens the bigram managers: mainBase and vocabPath are paths whose
// extensions are dropped; managers already open are closed first. 0, or 2
// when either cannot open (both are then closed).
int TVXDictMan_LoadNWPFile(const unsigned short *mainBase, const unsigned short *vocabPath);
void TVXDictMan_UnloadNWPFile();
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
