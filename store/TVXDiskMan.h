// Vocabulary file (prefix TVXDiskMan_): reads and writes a user's vocabulary
// file (extension "vxv") and main dictionary files, stream by stream. The
// module works on the handles it is given; the vocabulary manager owns them.
//
// Both files are containers (CFSFile.h) with the signature "Tavix" and the
// version 130; every reader here accepts version 130 only. Integers are
// little-endian; a UTF-16 string is the container's typed string (uint32
// count of units, width byte 2, the units, no terminator).
//
// Stream set of one dictionary; each name is the base name followed by a
// suffix: none for the user dictionary and for a main dictionary file,
// "_EMBED_MAIN" for the copy of the main dictionary inside a vocabulary.
//   order  base name        content
//   1      FILE_INFO        stamp (CFSStamp.h): the dictionary's name and
//                           time stamp
//   2      DICT_INFO        dictionary information, below
//   3      DICTIONARY       the items (TVXDict.h)
//   4      ID_STRING_POOL   the words and their ids (IdStrPl.h); a reader
//                           also takes the older pair STRING_POOL_IDS then
//                           STRING_POOL in its place
//   5      EXAMPLE_LIST     optional: usage examples, a property list
//                           (PList.h) keyed by word id
//
// DICT_INFO stream (every field must be present when reading):
//   offset  size     content
//   0       4        template flag, int32 (1: a template vocabulary)
//   4       4        revision, int32
//   8       5+2a     language name, UTF-16 string (empty when none)
//   ..      5+2b     short description, UTF-16 string
//   ..      5+2c     long description, UTF-16 string
//   ..      4        reserved number, int32, carried unchanged
//   ..      5+2d     reserved text, UTF-16 string, carried unchanged
//
// Vocabulary file, streams in this order:
//   order  stream                          content
//   1      DEPENDENT_FILE                  stamp of the main dictionary the
//                                          vocabulary depends on
//   2      the set with "_EMBED_MAIN"      optional copy of that main
//                                          dictionary
//   3      PRNC_EXPTNS                     pronunciation exceptions
//                                          (PrncExUW.h); optional
//   4      ABBV_EXP                        abbreviations (AbbvEx.h);
//                                          optional
//   5      TOPICS                          topics (Topic.h); optional
//   6      the set without suffix          the user dictionary; its
//                                          FILE_INFO holds the vocabulary
//                                          file's own name and the time of
//                                          the last save
//   7      VOCABULARY                      membership and user frequencies
//   8      PROPERTY_LIST                   the user's settings (PList.h);
//                                          optional
// Main dictionary file: the set without suffix, nothing else.
//
// VOCABULARY stream:
//   offset  size     content
//   0       4        record count n, int32 (0 <= n, 5n <= bytes left)
//   4       5n       records: word id int32, user frequency uint8
// Records list every item in the current vocabulary: the main dictionary's
// in ascending id order, then the user dictionary's in ascending id order.
// A negative id (bit 31 set) refers to the user dictionary.
//
// Readers check, before reading anything else, that the known streams of
// a file stand in the order above (unknown streams are passed over), each
// at most once, and that the required ones are there: DEPENDENT_FILE, the
// user dictionary's set and VOCABULARY in a vocabulary, the set in a main
// dictionary file, and a whole set wherever a set is begun. A dictionary
// read must hold ids of its own kind (bit 31 set exactly in a user
// dictionary); in a vocabulary the user part must be a user dictionary and
// the main dictionary a main dictionary.
//
// Design. A file is open only during one call. Saving never writes the
// target in place: a new vocabulary is written to a side file beside it
// and moved over the path by the container's Close; saving over an
// existing vocabulary copies it to a side file (CFSFile::OpenCopyA), takes
// the old user part off the end of the copy, appends the new one and moves
// the copy over the path. Any failure deletes the side file, so the
// previous file stays as it was, and re-marks as changed whatever the save
// had marked saved. The side files, the save lock that makes concurrent
// saves of one vocabulary run one after the other (the last to finish
// wins), the kept mode (0600 for a new file) and the syncs are the
// container's (CFSSave.h).
//
// Whether the main dictionary in memory is the one a vocabulary depends on
// is decided by one rule everywhere (keeping it at load, accepting a main
// dictionary file, reusing an existing file at save): equal names and equal
// time stamps, compared ignoring case (file names on the systems the
// vocabularies live on ignore case).
//
// Module state: the progress call-out and its user data, called at the
// steps given with each function while it is set.
//
// Results: file-layer codes (CFSFile.h): 0 success, 1 not found, 2 read or
// load failure, 4 access denied reading, 5 disk full, 6 access denied
// writing, 7 general failure. Paths are UTF-16, terminated; failures write
// a "[Failed] " line on trace channel 1.
//
// Concurrency: main thread only.
#pragma once

class CFSFile;
class CTopicArray;
struct PListInfo;
struct TVXDictInfo;

// Signature, version and the suffix of the embedded main dictionary.
#define TVXDISKMAN_FILE_SIGN "Tavix"
#define TVXDISKMAN_EMBED_SUFFIX "_EMBED_MAIN"
enum { kTVXDiskManFileVersion = 130 };

// Longest path of a main dictionary built from a folder and a name, in
// units, terminator included.
enum { kTVXDiskManPathUnits = 256 };

// The progress call-out: percent 0-100 and the user data registered with
// it.
typedef void (*TVXProgressCallOut)(unsigned long percent, const void *userData);

// Registers the call-out and its user data (not owned); a null function
// also clears the user data.
void TVXDiskMan_SetProgressCallOut(TVXProgressCallOut fn, const void *userData);

// ---------------------------------------------------------------------------
// Vocabularies

// Loads the vocabulary file at path. Creates whatever of the four handles
// the caller does not hold yet (the caller owns them all and frees them
// with TVXDiskMan_UnloadVocabulary). The main dictionary is kept when it is
// the one DEPENDENT_FILE names; otherwise it is read from mainFolder (null:
// empty) joined with that name, when that file's FILE_INFO names the same
// dictionary and it loads, else from the embedded copy. Progress 0, 10, 20,
// 30, 50, 60, 70, 80, 90, 100.
// Returns 0; the open's code (of the vocabulary, or of the main dictionary
// file when it fails to load and the vocabulary has no embedded copy); 2
// for a missing path, a handle that cannot be created, a wrong version, a
// damaged or missing stream (a PROPERTY_LIST that is present must read). On
// failure every handle is disposed of and nulled, the main dictionary too.
int TVXDiskMan_LoadVocabulary(const unsigned short *path, const unsigned short *mainFolder,
                              TVXDictInfo *&main, TVXDictInfo *&user, PListInfo *&settings,
                              CTopicArray *&topics);

// Saves a vocabulary (topics may be null: an empty list is written). With
// createNew set, or when no vocabulary of this main dictionary is at path
// (missing, unreadable, another version, or a DEPENDENT_FILE naming another
// dictionary), a new file is written: DEPENDENT_FILE from the main
// dictionary and, with embedMain set, its copy. Otherwise the file keeps
// everything before its user part (DEPENDENT_FILE and any embedded copy,
// byte for byte) and embedMain has no effect; the old user part must stand
// at the end of the file, stream by stream, else the save fails with 7.
// On success the user dictionary takes the name and time stamp written to
// its FILE_INFO and the change flags of both dictionaries are cleared.
// Progress 0, 10, 30 (new file with a copy only), 40, 50, 60, 70, 90, 100.
// Returns 0; 7 for a missing path, dictionary or settings list; else the
// failed step's code, or 7. On failure the previous file is as it was, no
// side file is left and whatever was changed before is still marked
// changed.
int TVXDiskMan_SaveVocabulary(const unsigned short *path, TVXDictInfo *main, TVXDictInfo *user,
                              PListInfo *settings, CTopicArray *topics, int createNew,
                              int embedMain);

// Disposes of the user dictionary, the settings list and the topic array
// (each nulled), empties the abbreviations and the pronunciation
// exceptions (whatever the lock mode says) and clears their changed flags;
// then with keepMain clears the in-vocabulary mark of every main item (and
// the main dictionary's temporary-flags-changed flag) and keeps it,
// otherwise disposes of it too. Null handles are passed over.
void TVXDiskMan_UnloadVocabulary(TVXDictInfo *&main, TVXDictInfo *&user, PListInfo *&settings,
                                 CTopicArray *&topics, int keepMain);

// ---------------------------------------------------------------------------
// Main dictionary files

// Reads a dictionary file into dict (caller's handle). Progress 0, 20, 100.
// 0, the open's code, or 2 (null argument, wrong version, damaged or
// missing stream); on failure dict is left empty.
int TVXDiskMan_LoadDictionary(const unsigned short *path, TVXDictInfo *dict);
// Writes dict as a dictionary file through a side file; FILE_INFO holds
// the path's file name (at most 63 units) and the current time, which
// become the dictionary's name and time stamp on success. Progress 0, 20,
// 30, 100. 0, the failed step's code, or 7.
int TVXDiskMan_SaveDictionary(const unsigned short *path, TVXDictInfo *dict);
// Disposes of the handle and nulls it (null ignored).
void TVXDiskMan_UnloadDictionary(TVXDictInfo *&dict);

// ---------------------------------------------------------------------------
// Information streams of a file (no dictionary is loaded)

// Reads the unsuffixed DICT_INFO of a vocabulary or dictionary file. Every
// out-parameter may be null; each text is copied with at most its maximum
// of units and a terminator (the buffer holds max + 1 units; a negative
// maximum copies nothing). Outputs are written only when the whole stream
// read. Progress 0, 20, 40, 60, 80, 100. 0, the open's code, or 2.
int TVXDiskMan_ReadDictInfo(const unsigned short *path, int *pbTemplate, int *pnRevision,
                            unsigned short *language, int languageMax, unsigned short *shortDesc,
                            int shortMax, unsigned short *longDesc, int longMax);
// Read FILE_INFO / DEPENDENT_FILE into caller buffers of kCFSStampNameCapacity
// and kCFSStampTimeCapacity units (either may be null, not both). Progress
// 0, 50, 100. 0, the open's code, or 2.
int TVXDiskMan_ReadFileInfo(const unsigned short *path, unsigned short *name,
                            unsigned short *stamp);
int TVXDiskMan_ReadDependentFileInfo(const unsigned short *path, unsigned short *name,
                                     unsigned short *stamp);
// Rewrites the file's FILE_INFO with name and stamp (a null or empty one
// keeps the stored one; the new strings must fit the stream,
// CFS_WriteFileInfoStream). The file is updated through a copy that
// replaces it only when complete. Progress 0, 50, 100. 0, the open's code,
// or 2.
int TVXDiskMan_WriteFileInfo(const unsigned short *path, const unsigned short *name,
                             const unsigned short *stamp);

// ---------------------------------------------------------------------------
// Stream-level operations (used by the functions above; exported for tests)

// Empties dict (TVXDict_EmptyRegardless) and reads the stream set with the
// suffix (null: none) from an open file. 1, or 0 for a missing argument or
// a missing or damaged stream; dict is then left as far as it was filled.
int TVXDiskMan_ReadDictFromStreams(CFSFile *file, const char *suffix, TVXDictInfo *dict);
// Appends the stream set with the suffix to an open, writable file,
// FILE_INFO only when writeFileInfo is set (from the dictionary's name and
// time stamp), EXAMPLE_LIST only when the dictionary has an examples list.
// 0, the first failing step's code, or 7 (missing argument, file not
// writable).
int TVXDiskMan_AppendDictStreams(CFSFile *file, const char *suffix, int writeFileInfo,
                                 TVXDictInfo *dict);
// Removes the file's last stream when it bears exactly that name (any name
// for null). 1, or 0 (no open writable file, no stream, another name, the
// removal failed).
int TVXDiskMan_RemoveEndStreamForName(CFSFile *file, const char *name);
