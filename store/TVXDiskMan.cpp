// Vocabulary file: the vocabulary and main dictionary files, read and
// written stream by stream. See TVXDiskMan.h for the layouts and the design.
#include "store/TVXDiskMan.h"

#include <errno.h>

#include <cstdio>
#include <new>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSFunctions.h"
#include "MapCommon/CFSStamp.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/FlexStr.h"
#include "MapCommon/IdStrPl.h"
#include "MapCommon/PList.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Path.h"
#include "store/AbbvEx.h"
#include "store/PrncExUW.h"
#include "store/TVXDict.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManGate.h"
#include "store/Topic.h"

// ---------------------------------------------------------------------------
// Module state

static struct {
    TVXProgressCallOut fnProgress;  // the progress call-out, or null
    const void *pUserData;          // its user data, not owned
} s_state = {nullptr, nullptr};

// ---------------------------------------------------------------------------
// Names and limits

static const char kDependentFile[] = "DEPENDENT_FILE";
static const char kPrncExptns[] = "PRNC_EXPTNS";
static const char kAbbvExp[] = "ABBV_EXP";
static const char kTopics[] = "TOPICS";
static const char kVocabulary[] = "VOCABULARY";
static const char kPropertyList[] = "PROPERTY_LIST";

// The members of one dictionary's stream set, in file order.
enum {
    kSetFileInfo,
    kSetDictInfo,
    kSetDictionary,
    kSetIdPool,
    kSetPoolIds,
    kSetPool,
    kSetExamples,
    kSetMembers
};
static const char *const kSetBase[kSetMembers] = {
    "FILE_INFO",       "DICT_INFO",   "DICTIONARY",  "ID_STRING_POOL",
    "STRING_POOL_IDS", "STRING_POOL", "EXAMPLE_LIST"};
// Order of the members within a set: the pool stream and the older pair's
// first stream stand in the same place.
static const int kSetRank[kSetMembers] = {0, 1, 2, 3, 3, 4, 5};
enum { kSetRanks = 6 };

// The user part of a vocabulary as it is taken off the end of an existing
// file before the new one is appended, last stream first.
static const char *const kUserPartFromEnd[] = {
    kPropertyList, kVocabulary, "EXAMPLE_LIST", "STRING_POOL", "STRING_POOL_IDS", "ID_STRING_POOL",
    "DICTIONARY",  "DICT_INFO", "FILE_INFO",    kTopics,       kAbbvExp,          kPrncExptns};

enum {
    // Bytes of a stream name built from a base name and a suffix.
    kStreamNameBytes = 48,
    // Bytes of one VOCABULARY record.
    kVocabRecordBytes = 5,
    // Longest UTF-8 path of a file that is written through a side file
    // (the container's limit in create mode and for copies).
    kWritePathBytes = 247,
    // Buffer of a UTF-8 path.
    kPathBufferBytes = 256
};

static const unsigned short kEmptyText[1] = {0};

// ---------------------------------------------------------------------------
// Helpers

static void progress(unsigned long percent) {
    if (s_state.fnProgress != nullptr) s_state.fnProgress(percent, s_state.pUserData);
}

static const unsigned short *orEmpty(const unsigned short *text) {
    return text != nullptr ? text : kEmptyText;
}

// base + suffix (null: none) into out. 1, or 0 when it does not fit.
static int streamName(char (&out)[kStreamNameBytes], const char *base, const char *suffix) {
    int nBytes = snprintf(out, sizeof out, "%s%s", base, suffix != nullptr ? suffix : "");
    return nBytes > 0 && nBytes < (int)sizeof out;
}

// The UTF-16 stream name equals the 8-bit name exactly.
static int nameIs(const unsigned short *name, const char *text) {
    for (;; ++name, ++text) {
        if (*name != (unsigned char)*text) return 0;
        if (*name == 0) return 1;
    }
}

// The code of the system error of a failed file operation, 2 (reading) or
// 7 (writing) when errno holds none.
static int errnoCode(int reading) {
    int rc = CFS_GetCFSErrCode(reading);
    return rc != 0 ? rc : (reading ? kCFSErrRead : kCFSErrWrite);
}

// The one rule by which two dictionaries are the same: equal names and
// equal time stamps, ignoring case. A dictionary without a name is none.
static int sameDictionary(const unsigned short *name1, const unsigned short *stamp1,
                          const unsigned short *name2, const unsigned short *stamp2) {
    return name1 != nullptr && name2 != nullptr && name1[0] != 0 &&
           UCS2_StrCaseCmp(name1, name2) == 0 &&
           UCS2_StrCaseCmp(orEmpty(stamp1), orEmpty(stamp2)) == 0;
}

// Ids are sorted as signed numbers, so the smallest and the largest tell
// whether every id has bit 31 set (a user dictionary) or none has (main).
static int idsOfOwnKind(TVXDictInfo *dict) {
    int nItems = TVXDict_GetItemCount(dict);
    if (nItems == 0) return 1;
    if (TVXDict_IsUserDict(dict))
        return (TVXDict_GetIDAt(dict, nItems - 1) & TVXDICT_USER_ID_BIT) != 0;
    return (TVXDict_GetIDAt(dict, 0) & TVXDICT_USER_ID_BIT) == 0;
}

// Clears both change flags of a dictionary.
static void clearDictChanges(TVXDictInfo *dict) {
    TVXDict_ClearChangeFlag(dict);
    TVXDict_ClearTmpFlgChng(dict);
}

// ---------------------------------------------------------------------------
// Stream layout

// 1 when the set's streams are all there in one of the two forms, 0 when
// none is there, -1 when the set is incomplete or mixes the forms.
static int setState(const int *present) {
    int nPresent = 0;
    for (int m = 0; m < kSetMembers; ++m) nPresent += present[m] != 0;
    if (nPresent == 0) return 0;
    int bPool = (present[kSetIdPool] && !present[kSetPoolIds] && !present[kSetPool]) ||
                (!present[kSetIdPool] && present[kSetPoolIds] && present[kSetPool]);
    return present[kSetFileInfo] && present[kSetDictInfo] && present[kSetDictionary] && bPool ? 1
                                                                                              : -1;
}

// Checks the order and presence of the known streams of an open file: a
// vocabulary (bVocabulary) or a main dictionary file. Unknown streams are
// passed over. 1 or 0 (traced).
static int checkLayout(CFSFile &file, int bVocabulary) {
    // The known names in file order with their ranks; a set occupies
    // kSetMembers entries starting at setStart.
    enum { kMaxKnown = 2 * kSetMembers + 6 };
    char names[kMaxKnown][kStreamNameBytes];
    int ranks[kMaxKnown];
    int present[kMaxKnown] = {0};
    int nKnown = 0, nRank = 0;
    int embedStart = -1, userStart = -1, dependent = -1, vocabulary = -1;
    auto add = [&](const char *base, const char *suffix, int rank) {
        streamName(names[nKnown], base, suffix);
        ranks[nKnown] = rank;
        return nKnown++;
    };
    auto addSet = [&](const char *suffix) {
        int start = nKnown;
        for (int m = 0; m < kSetMembers; ++m) add(kSetBase[m], suffix, nRank + kSetRank[m]);
        nRank += kSetRanks;
        return start;
    };
    if (bVocabulary) {
        dependent = add(kDependentFile, "", nRank++);
        embedStart = addSet(TVXDISKMAN_EMBED_SUFFIX);
        add(kPrncExptns, "", nRank++);
        add(kAbbvExp, "", nRank++);
        add(kTopics, "", nRank++);
        userStart = addSet("");
        vocabulary = add(kVocabulary, "", nRank++);
        add(kPropertyList, "", nRank++);
    } else {
        userStart = addSet("");
    }

    int nStreams = file.GetStreamCount();
    int lastRank = -1;
    for (int n = 0; n < nStreams; ++n) {
        const unsigned short *name = nullptr;
        if (!file.GetNthStreamName(&name, n)) return 0;
        for (int k = 0; k < nKnown; ++k) {
            if (!nameIs(name, names[k])) continue;
            if (ranks[k] <= lastRank) {
                Dbg1("[Failed] TVXDiskMan_CheckLayout: stream '%s' out of order!\n", names[k]);
                return 0;
            }
            lastRank = ranks[k];
            present[k] = 1;
            break;
        }
    }

    int ok = setState(present + userStart) == 1;
    if (bVocabulary) {
        ok = ok && present[dependent] && present[vocabulary] && setState(present + embedStart) >= 0;
    }
    if (!ok) Dbg1("[Failed] TVXDiskMan_CheckLayout: a required stream is missing!\n");
    return ok;
}

// ---------------------------------------------------------------------------
// DICT_INFO

struct DictInfoFields {
    int bTemplate = 0;
    int nRevision = 0;
    CFlexStr<unsigned short> language;
    CFlexStr<unsigned short> shortDesc;
    CFlexStr<unsigned short> longDesc;
    int nReservedNum = 0;
    CFlexStr<unsigned short> reservedText;
};

// Reads the seven fields; with bProgress reports 40, 60 and 80 on the way.
// 1 or 0 (traced).
static int readDictInfoStream(CFSFile *file, const char *name, DictInfoFields &fields,
                              int bProgress) {
    CFSStream *stream = nullptr;
    int ok = file->OpenStreamA(&stream, name);
    if (ok) {
        {
            CFSStreamBuffer buffer;
            ok = buffer.AttachStream(stream) && buffer.ReadInt(&fields.bTemplate) &&
                 buffer.ReadInt(&fields.nRevision);
            if (ok && bProgress) progress(40);
            ok = ok && buffer.ReadCFlexStringW(fields.language);
            if (ok && bProgress) progress(60);
            ok = ok && buffer.ReadCFlexStringW(fields.shortDesc) &&
                 buffer.ReadCFlexStringW(fields.longDesc);
            if (ok && bProgress) progress(80);
            ok = ok && buffer.ReadInt(&fields.nReservedNum) &&
                 buffer.ReadCFlexStringW(fields.reservedText);
            buffer.DetachStream();
        }
        if (!file->CloseStream(stream)) ok = 0;
    }
    if (!ok) Dbg1("[Failed] TVXDiskMan_ReadDictInfoStream: can not read '%s' stream!\n", name);
    return ok;
}

// Writes a text as a stream string (null: empty). 0 or a code; 3 when the
// copy could not be made whole.
static int writeText(CFSStreamBuffer &buffer, const unsigned short *text) {
    CFlexStr<unsigned short> str(orEmpty(text));
    if ((unsigned)str.GetLength() != UCS2_StrLen(orEmpty(text))) return kCFSErrNoMemory;
    return buffer.WriteCFlexStringW(str);
}

static int appendDictInfoStream(CFSFile *file, const char *name, TVXDictInfo *dict) {
    CFSStream *stream = nullptr;
    int rc = file->AppendNewStreamA(&stream, name, 0);
    if (rc == 0) {
        {
            CFSStreamBuffer buffer;
            rc = buffer.AttachStream(stream) ? 0 : kCFSErrWrite;
            if (rc == 0) rc = buffer.WriteInt(TVXDict_IsTemplate(dict) ? 1 : 0);
            if (rc == 0) rc = buffer.WriteInt(TVXDict_GetRevisionNum(dict));
            if (rc == 0) rc = writeText(buffer, TVXDict_GetLanguage(dict));
            if (rc == 0) rc = writeText(buffer, TVXDict_GetShortDesc(dict));
            if (rc == 0) rc = writeText(buffer, TVXDict_GetLongDesc(dict));
            if (rc == 0) rc = buffer.WriteInt(TVXDict_GetReservedNum(dict));
            if (rc == 0) rc = writeText(buffer, TVXDict_GetReservedText(dict));
            // Detaching flushes the last bytes; a failed flush loses them.
            if (!buffer.DetachStream() && rc == 0) rc = kCFSErrWrite;
        }
        if (!file->CloseStream(stream) && rc == 0) rc = kCFSErrWrite;
    }
    if (rc != 0)
        Dbg1("[Failed] TVXDiskMan_AppendDictInfoStream: can not append '%s' stream!\n", name);
    return rc;
}

// ---------------------------------------------------------------------------
// One dictionary's streams

int TVXDiskMan_ReadDictFromStreams(CFSFile *file, const char *suffix, TVXDictInfo *dict) {
    if (file == nullptr || !file->IsOpened() || dict == nullptr) return 0;
    TVXDict_EmptyRegardless(dict);
    char name[kStreamNameBytes], names[2][kStreamNameBytes];

    int ok = streamName(name, kSetBase[kSetFileInfo], suffix) &&
             CFS_ReadFileInfoStream(file, name, TVXDict_GetName(dict), TVXDict_GetTimeStamp(dict));

    if (ok) {
        DictInfoFields fields;
        ok = streamName(name, kSetBase[kSetDictInfo], suffix) &&
             readDictInfoStream(file, name, fields, 0) &&
             TVXDict_SetDictInfo(dict, fields.bTemplate, fields.nRevision, fields.language,
                                 fields.shortDesc, fields.longDesc, fields.nReservedNum,
                                 fields.reservedText);
    }

    ok = ok && streamName(name, kSetBase[kSetDictionary], suffix) &&
         TVXDict_ReadDictionaryStream(file, name, dict);

    if (ok) {
        ok = streamName(names[0], kSetBase[kSetPoolIds], suffix) &&
             streamName(names[1], kSetBase[kSetPool], suffix) &&
             streamName(name, kSetBase[kSetIdPool], suffix);
        if (ok && file->HasStreamA(names[0])) {
            ok = TVXDict_ReadWordPoolIdsStreams(file, names[0], names[1], dict);
        } else if (ok) {
            ok = TVXDict_ReadWordPoolStream(file, name, dict);
        }
    }

    ok = ok && streamName(name, kSetBase[kSetExamples], suffix);
    if (ok && file->HasStreamA(name)) {
        ok = TVXDict_ReadExampleListStream(file, name, dict);
    } else if (ok) {
        Dbg1(
            "TVXDiskMan_CreateDictFromStreams: current dictionary does not have an example list "
            "attached.\n");
    }

    if (ok && !idsOfOwnKind(dict)) {
        Dbg1("[Failed] TVXDiskMan_ReadDictFromStreams: word ids of the wrong kind!\n");
        ok = 0;
    }
    return ok;
}

int TVXDiskMan_AppendDictStreams(CFSFile *file, const char *suffix, int writeFileInfo,
                                 TVXDictInfo *dict) {
    if (file == nullptr || !file->IsWritable() || dict == nullptr) return kCFSErrWrite;
    char name[kStreamNameBytes];
    int rc = 0;
    if (writeFileInfo) {
        rc = streamName(name, kSetBase[kSetFileInfo], suffix)
                 ? CFS_AppendFileInfoStream(file, name, TVXDict_GetName(dict),
                                            TVXDict_GetTimeStamp(dict))
                 : kCFSErrWrite;
    }
    if (rc == 0) {
        rc = streamName(name, kSetBase[kSetDictInfo], suffix)
                 ? appendDictInfoStream(file, name, dict)
                 : kCFSErrWrite;
    }
    if (rc == 0) {
        rc = streamName(name, kSetBase[kSetDictionary], suffix)
                 ? TVXDict_AppendDictionaryStream(file, name, dict)
                 : kCFSErrWrite;
    }
    if (rc == 0) {
        rc = streamName(name, kSetBase[kSetIdPool], suffix)
                 ? IdStrPl_AppendStrPoolStream(file, name, TVXDict_GetWordPool(dict))
                 : kCFSErrWrite;
    }
    if (rc == 0 && TVXDict_GetExampleList(dict) != nullptr) {
        rc = streamName(name, kSetBase[kSetExamples], suffix)
                 ? PLST_AppendPropListStream(file, name, TVXDict_GetExampleList(dict))
                 : kCFSErrWrite;
    }
    return rc;
}

int TVXDiskMan_RemoveEndStreamForName(CFSFile *file, const char *name) {
    if (file == nullptr || !file->IsWritable()) return 0;
    int nStreams = file->GetStreamCount();
    if (nStreams < 1) return 0;
    if (name != nullptr) {
        const unsigned short *last = nullptr;
        if (!file->GetNthStreamName(&last, nStreams - 1) || !nameIs(last, name)) return 0;
    }
    return file->RemoveTrailingStream();
}

// ---------------------------------------------------------------------------
// VOCABULARY

static int readVocabularyStream(CFSFile *file, TVXDictInfo *main, TVXDictInfo *user) {
    TVXDict_ClearCurVocabOfAllItems(main);
    CFSStream *stream = nullptr;
    int nRecords = 0;
    int ok = file->OpenStreamA(&stream, kVocabulary);
    if (ok) {
        {
            CFSStreamBuffer buffer;
            // The count is checked against the bytes left before any record.
            ok = buffer.AttachStream(stream) && buffer.ReadInt(&nRecords) && nRecords >= 0 &&
                 (unsigned long long)nRecords * kVocabRecordBytes <= buffer.GetUnreadSize();
            for (int r = 0; ok && r < nRecords; ++r) {
                int id = 0;
                unsigned char freq = 0;
                ok = buffer.ReadInt(&id) && buffer.ReadByte(&freq);
                TVXDictInfo *dict = id < 0 ? user : main;
                int index = -1;
                if (ok && TVXDict_FindItemByID(dict, &index, (unsigned)id) && index >= 0) {
                    // An id that no dictionary holds is passed over.
                    ok = TVXDict_SetItemToCurVocab(dict, index, 1) &&
                         TVXDict_SetUserFreqToItem(dict, index, freq);
                }
            }
            buffer.DetachStream();
        }
        if (!file->CloseStream(stream)) ok = 0;
    }
    if (!ok) {
        Dbg1("[Failed] TVXDiskMan_ReadVocabularyStream: can not read '%s' stream!\n", kVocabulary);
        return 0;
    }
    Dbg1("TVXDiskMan_ReadVocabularyStream: %d items have been read from '%s' stream.\n", nRecords,
         kVocabulary);
    return 1;
}

// Writes the records of the items of dict in the current vocabulary, in
// ascending id order; without a buffer only counts them into *pnCount.
static int writeVocabRecords(CFSStreamBuffer *buffer, TVXDictInfo *dict, int *pnCount) {
    int nItems = TVXDict_GetItemCount(dict);
    int rc = 0;
    for (int k = 0; rc == 0 && k < nItems; ++k) {
        int i = TVXDict_GetItemInIDOrderAt(dict, k);
        if (!TVXDict_IsItemInCurVocab(dict, i)) continue;
        if (buffer == nullptr) {
            ++*pnCount;
            continue;
        }
        rc = buffer->WriteInt((int)TVXDict_GetIDOfItem(dict, i));
        if (rc == 0) rc = buffer->WriteByte(TVXDict_GetUserFreqOfItem(dict, i));
    }
    return rc;
}

static int appendVocabularyStream(CFSFile *file, TVXDictInfo *main, TVXDictInfo *user) {
    int nRecords = 0;
    writeVocabRecords(nullptr, main, &nRecords);
    writeVocabRecords(nullptr, user, &nRecords);
    CFSStream *stream = nullptr;
    int rc = file->AppendNewStreamA(&stream, kVocabulary, 0);
    if (rc == 0) {
        {
            CFSStreamBuffer buffer;
            rc = buffer.AttachStream(stream) ? 0 : kCFSErrWrite;
            if (rc == 0) rc = buffer.WriteInt(nRecords);
            if (rc == 0) rc = writeVocabRecords(&buffer, main, nullptr);
            if (rc == 0) rc = writeVocabRecords(&buffer, user, nullptr);
            if (!buffer.DetachStream() && rc == 0) rc = kCFSErrWrite;
        }
        if (!file->CloseStream(stream) && rc == 0) rc = kCFSErrWrite;
    }
    if (rc != 0) {
        Dbg1("[Failed] TVXDiskMan_AppendVocabularyStream: can not append '%s' stream!\n",
             kVocabulary);
        return rc;
    }
    Dbg1("TVXDiskMan_AppendVocabularyStream: %d items have been writen to '%s' stream.\n", nRecords,
         kVocabulary);
    return 0;
}

// ---------------------------------------------------------------------------
// Change flags across a failed save. The stream writers clear the changed
// flags of what they wrote; when the save then fails nothing was saved, so
// every part that was changed before is marked changed again.

struct ChangeMarks {
    int bMain, bUser, bSettings, bTopics, bAbbv, bPrnc;
};

static ChangeMarks noteChanges(TVXDictInfo *main, TVXDictInfo *user, PListInfo *settings,
                               CTopicArray *topics) {
    ChangeMarks marks;
    marks.bMain = TVXDict_IsChanged(main);
    marks.bUser = TVXDict_IsChanged(user);
    marks.bSettings = PLST_IsChanged(settings);
    marks.bTopics = topics != nullptr && topics->IsChanged();
    marks.bAbbv = AbbvEx_IsChanged();
    marks.bPrnc = PrncExUW_IsChanged();
    return marks;
}

static void remarkChanges(const ChangeMarks &marks, TVXDictInfo *main, TVXDictInfo *user,
                          PListInfo *settings, CTopicArray *topics) {
    if (marks.bMain) TVXDict_SetChangeFlag(main);
    if (marks.bUser) TVXDict_SetChangeFlag(user);
    if (marks.bSettings) PLST_SetChangeFlag(settings);
    if (marks.bTopics && topics != nullptr) topics->SetChangeFlag();
    if (marks.bAbbv) AbbvEx_SetChangeFlag();
    if (marks.bPrnc) PrncExUW_SetChangeFlag();
}

// ---------------------------------------------------------------------------
// Writing through a side file

// The UTF-8 form of path into szPath. 1, or 0 for a path that is null,
// empty or longer than kWritePathBytes bytes.
static int utf8Path(const unsigned short *path, char (&szPath)[kPathBufferBytes]) {
    if (path == nullptr || path[0] == 0) return 0;
    int nBytes = UCS2_UTF16ToUTF8(path, nullptr);
    if (nBytes < 1 || nBytes > kWritePathBytes) return 0;
    UCS2_UTF16ToUTF8(path, szPath);
    return 1;
}

// Opens a side-file copy of the file at path for changing; Close moves it
// over the file. 0, or a code (nothing is left behind then).
static int openSideCopy(CFSFile &file, const unsigned short *path) {
    char szPath[kPathBufferBytes];
    if (!utf8Path(path, szPath)) return kCFSErrWrite;
    return file.OpenCopyA(szPath);
}

// Finishes a file written through a side file (create mode or a copy): it
// replaces its target. 0, or a code.
static int closeCreated(CFSFile &file) {
    errno = 0;
    return file.Close() ? 0 : errnoCode(0);
}

// ---------------------------------------------------------------------------
// Saving a vocabulary

// 1 when path holds a vocabulary of version 130 whose DEPENDENT_FILE names
// main, so that its head can be kept; else 0 (traced).
static int isVocabularyOf(const unsigned short *path, TVXDictInfo *main) {
    CFSFile file(TVXDISKMAN_FILE_SIGN);
    if (file.OpenW(path, kCFSFileModeRead) != 0) {
        Dbg1(
            "TVXDiskMan_SaveVocabulary: old vocabulary file does not exist, will create new one "
            "instead.\n");
        return 0;
    }
    unsigned version = 0;
    unsigned short name[kCFSStampNameCapacity], stamp[kCFSStampTimeCapacity];
    int ok = file.GetVersion(&version) && version == kTVXDiskManFileVersion &&
             CFS_ReadFileInfoStream(&file, kDependentFile, name, stamp) &&
             sameDictionary(TVXDict_GetName(main), TVXDict_GetTimeStamp(main), name, stamp);
    file.Close();
    if (!ok) {
        Dbg1(
            "TVXDiskMan_SaveVocabulary: old vocabulary file does not depend on the current main "
            "dictionary, will create new one instead.\n");
    }
    return ok;
}

// Takes the old user part off the end of an existing vocabulary. 0, or 7
// when a stream of it is not where it must be.
static int removeUserPart(CFSFile &file) {
    for (const char *name : kUserPartFromEnd) {
        if (file.HasStreamA(name) && !TVXDiskMan_RemoveEndStreamForName(&file, name)) {
            Dbg1("[Failed] TVXDiskMan_SaveVocabulary: '%s' stream is not at the end of the file!\n",
                 name);
            return kCFSErrWrite;
        }
    }
    return 0;
}

// Appends the user part; the FILE_INFO written goes to name and stamp.
static int appendUserPart(CFSFile &file, const unsigned short *path, TVXDictInfo *main,
                          TVXDictInfo *user, PListInfo *settings, CTopicArray *topics,
                          unsigned short *name, unsigned short *stamp) {
    progress(40);
    int rc = PrncExUW_AppendStream(&file, kPrncExptns);
    if (rc == 0) rc = AbbvEx_AppendAbbvExStream(&file, kAbbvExp);
    if (rc == 0) progress(50);
    if (rc == 0) rc = Topic_AppendTopicsStream(&file, kTopics, topics);
    if (rc == 0) progress(60);
    if (rc == 0) rc = CFS_AppendFileStampStream(&file, kSetBase[kSetFileInfo], path, name, stamp);
    if (rc == 0) rc = TVXDiskMan_AppendDictStreams(&file, "", 0, user);
    if (rc == 0) progress(70);
    if (rc == 0) rc = appendVocabularyStream(&file, main, user);
    if (rc == 0) progress(90);
    if (rc == 0) rc = PLST_AppendPropListStream(&file, kPropertyList, settings);
    return rc;
}

int TVXDiskMan_SaveVocabulary(const unsigned short *path, TVXDictInfo *main, TVXDictInfo *user,
                              PListInfo *settings, CTopicArray *topics, int createNew,
                              int embedMain) {
    if (path == nullptr || path[0] == 0 || main == nullptr || user == nullptr ||
        settings == nullptr) {
        Dbg1("[Failed] TVXDiskMan_SaveVocabulary: can not save volcabulary to file: '%lS'!\n",
             orEmpty(path));
        return kCFSErrWrite;
    }
    progress(0);
    const ChangeMarks marks = noteChanges(main, user, settings, topics);
    CFSFile file(TVXDISKMAN_FILE_SIGN);
    int bNew = createNew || !isVocabularyOf(path, main);
    int rc = bNew ? file.OpenW(path, kCFSFileModeCreate) : openSideCopy(file, path);
    const int bOpened = rc == 0;
    if (rc == 0 && !file.SetVersion(kTVXDiskManFileVersion)) rc = kCFSErrWrite;
    if (rc == 0) progress(10);

    if (rc == 0 && bNew) {
        rc = CFS_AppendFileInfoStream(&file, kDependentFile, TVXDict_GetName(main),
                                      TVXDict_GetTimeStamp(main));
        if (rc == 0 && embedMain) {
            rc = TVXDiskMan_AppendDictStreams(&file, TVXDISKMAN_EMBED_SUFFIX, 1, main);
            if (rc == 0) progress(30);
        }
    } else if (rc == 0) {
        rc = removeUserPart(file);
    }

    unsigned short name[kCFSStampNameCapacity], stamp[kCFSStampTimeCapacity];
    if (rc == 0) rc = appendUserPart(file, path, main, user, settings, topics, name, stamp);
    if (rc == 0) {
        progress(100);
        rc = closeCreated(file);
    } else if (bOpened) {
        file.CloseOnFailure();
    }

    if (rc != 0) {
        remarkChanges(marks, main, user, settings, topics);
        Dbg1("[Failed] TVXDiskMan_SaveVocabulary: can not save volcabulary to file: '%lS'!\n",
             path);
        return rc;
    }
    UCS2_wcscpylen(TVXDict_GetName(user), kTVXDictNameUnits, name);
    UCS2_wcscpylen(TVXDict_GetTimeStamp(user), kTVXDictTimeStampUnits, stamp);
    clearDictChanges(main);
    clearDictChanges(user);
    Dbg1("TVXDiskMan_SaveVocabulary: vocabulary saved to file: '%lS'.\n", path);
    return 0;
}

// ---------------------------------------------------------------------------
// Loading a vocabulary

// Reads a stamp stream of the file at path (version 130) into name and
// stamp; with bProgress reports 0, 50 and 100. 0, the open's code, or 2.
static int readStampOfFile(const unsigned short *path, const char *stream, unsigned short *name,
                           unsigned short *stamp, int bProgress) {
    if (bProgress) progress(0);
    CFSFile file(TVXDISKMAN_FILE_SIGN);
    int rc = file.OpenW(path, kCFSFileModeRead);
    if (rc != 0) return rc;
    unsigned version = 0;
    int ok = file.GetVersion(&version) && version == kTVXDiskManFileVersion;
    if (ok && bProgress) progress(50);
    ok = ok && CFS_ReadFileInfoStream(&file, stream, name, stamp);
    if (!ok) {
        file.CloseOnFailure();
        return kCFSErrRead;
    }
    file.Close();
    if (bProgress) progress(100);
    return 0;
}

// Loads the main dictionary file mainFolder/name into main when its
// FILE_INFO names the dictionary (name, stamp). 1 loaded; 0 no such file
// (or a path that does not fit); -1 the file failed to load (*pCode its
// code, main left empty). The call-out is off meanwhile.
static int loadExternalMain(const unsigned short *mainFolder, const unsigned short *name,
                            const unsigned short *stamp, TVXDictInfo *main, int *pCode) {
    const unsigned short *folder = orEmpty(mainFolder);
    unsigned short szPath[kTVXDiskManPathUnits];
    if (UCS2_StrLen(folder) + UCS2_StrLen(name) + 2 > (unsigned)kTVXDiskManPathUnits) {
        Dbg1("[Failed] TVXDiskMan_LoadVocabulary: main dictionary path is too long!\n");
        return 0;
    }
    UCS2_StrCpy(szPath, folder);
    UCS2_AppendPathComponent(szPath, name);

    unsigned short fileName[kCFSStampNameCapacity], fileStamp[kCFSStampTimeCapacity];
    if (readStampOfFile(szPath, kSetBase[kSetFileInfo], fileName, fileStamp, 0) != 0 ||
        !sameDictionary(fileName, fileStamp, name, stamp)) {
        return 0;
    }
    TVXProgressCallOut fn = s_state.fnProgress;
    const void *userData = s_state.pUserData;
    s_state.fnProgress = nullptr;
    int rc = TVXDiskMan_LoadDictionary(szPath, main);
    s_state.fnProgress = fn;
    s_state.pUserData = userData;
    if (rc != 0) {
        *pCode = rc;
        return -1;
    }
    return 1;
}

// Reads an optional stream through read, or, when the file lacks it, brings
// the part to its empty state through clear. 1 or 0.
template <class Read, class Clear>
static int readOptional(CFSFile &file, const char *name, Read read, Clear clear) {
    if (file.HasStreamA(name)) return read() ? 1 : 0;
    clear();
    return 1;
}

int TVXDiskMan_LoadVocabulary(const unsigned short *path, const unsigned short *mainFolder,
                              TVXDictInfo *&main, TVXDictInfo *&user, PListInfo *&settings,
                              CTopicArray *&topics) {
    int rc = kCFSErrRead;
    CFSFile file(TVXDISKMAN_FILE_SIGN);
    int ok = path != nullptr;
    if (ok) {
        if (main == nullptr) main = TVXDict_CreateNewDictHandle();
        if (user == nullptr) user = TVXDict_CreateNewDictHandle();
        if (settings == nullptr) settings = PLST_CreateNewPropertyListHandle();
        if (topics == nullptr) topics = new (std::nothrow) CTopicArray();
        ok = main != nullptr && user != nullptr && settings != nullptr && topics != nullptr;
    }
    if (ok) {
        progress(0);
        rc = file.OpenW(path, kCFSFileModeRead);
        ok = rc == 0;
        if (ok) rc = kCFSErrRead;
    }
    if (ok) {
        unsigned version = 0;
        ok = file.GetVersion(&version) && version == kTVXDiskManFileVersion;
        if (ok) progress(10);
    }
    ok = ok && checkLayout(file, 1);

    // The main dictionary this vocabulary depends on.
    unsigned short depName[kCFSStampNameCapacity], depStamp[kCFSStampTimeCapacity];
    if (ok) {
        TVXDict_EmptyRegardless(user);
        ok = CFS_ReadFileInfoStream(&file, kDependentFile, depName, depStamp);
        if (ok) progress(20);
    }
    int bMainReady = 0;
    if (ok) {
        if (sameDictionary(TVXDict_GetName(main), TVXDict_GetTimeStamp(main), depName, depStamp)) {
            // Kept as if it had just been read: nothing of the previous
            // vocabulary stays on its items.
            TVXDict_ClearCurVocabOfAllItems(main);
            TVXDict_ClearCurTopicOfAllItems(main);
            TVXDict_ClearUserFreqOfAllItems(main);
            bMainReady = 1;
            Dbg1(
                "TVXDiskMan_LoadVocabulary: current main dictionary is the desirable main "
                "dictionary, keep it.\n");
        } else {
            TVXDict_EmptyRegardless(main);
            Dbg1(
                "TVXDiskMan_LoadVocabulary: current main dictionary is unloaded because it is not "
                "the desirable main dictionary\n");
        }
        progress(30);
    }
    int nMainCode = 0;
    if (ok && !bMainReady)
        bMainReady = loadExternalMain(mainFolder, depName, depStamp, main, &nMainCode) == 1;
    if (ok) progress(50);
    if (ok && !bMainReady) {
        Dbg1(
            "TVXDiskMan_LoadVocabulary: external main dictionary file was not available, will try "
            "to use embeded main dictionar instead.\n");
        char name[kStreamNameBytes];
        streamName(name, kSetBase[kSetFileInfo], TVXDISKMAN_EMBED_SUFFIX);
        if (file.HasStreamA(name)) {
            ok = TVXDiskMan_ReadDictFromStreams(&file, TVXDISKMAN_EMBED_SUFFIX, main);
        } else {
            Dbg1("[Failed] TVXDiskMan_LoadVocabulary: no embeded main dictionary is found!\n");
            ok = 0;
            if (nMainCode != 0) rc = nMainCode;
        }
    }
    if (ok && TVXDict_IsUserDict(main)) {
        Dbg1("[Failed] TVXDiskMan_LoadVocabulary: the main dictionary is a user dictionary!\n");
        ok = 0;
    }
    if (ok) progress(60);

    ok = ok && readOptional(
                   file, kPrncExptns, [&] { return PrncExUW_ReadStream(&file, kPrncExptns) != 0; },
                   [] {
                       TVXDictMan_PrncExUnload();
                       PrncExUW_ClearChangeFlag();
                   });
    ok = ok && readOptional(
                   file, kAbbvExp, [&] { return AbbvEx_ReadAbbvExStream(&file, kAbbvExp) != 0; },
                   [] {
                       AbbvEx_RemoveAll();
                       AbbvEx_ClearChangeFlag();
                   });
    ok = ok &&
         readOptional(
             file, kTopics, [&] { return Topic_ReadTopicsStream(&file, kTopics, topics) != 0; },
             [&] {
                 topics->ClearAll();
                 topics->ClearChangeFlag();
             });
    if (ok) progress(70);

    ok = ok && TVXDiskMan_ReadDictFromStreams(&file, "", user);
    if (ok && !TVXDict_IsUserDict(user)) {
        Dbg1("[Failed] TVXDiskMan_LoadVocabulary: the user dictionary is a main dictionary!\n");
        ok = 0;
    }
    if (ok) progress(80);

    ok = ok && readVocabularyStream(&file, main, user);
    if (ok) {
        clearDictChanges(main);
        clearDictChanges(user);
        progress(90);
    }
    // Settings that are stored must read: defaults loaded in their place
    // would be written over the user's at the next save.
    ok = ok && readOptional(
                   file, kPropertyList,
                   [&] { return PLST_ReadPropListStream(&file, kPropertyList, settings) != 0; },
                   [&] {
                       PLST_Empty(settings);
                       PLST_ClearChangeFlag(settings);
                   });

    if (!ok) {
        file.CloseOnFailure();
        TVXDiskMan_UnloadVocabulary(main, user, settings, topics, 0);
        Dbg1("[Failed] TVXDiskMan_LoadVocabulary: can not load volcabulary from file: '%lS'!\n",
             orEmpty(path));
        return rc;
    }
    progress(100);
    Dbg1("TVXDiskMan_LoadVocabulary: vocabulary loaded from file: '%lS'.\n", path);
    file.Close();
    return 0;
}

void TVXDiskMan_UnloadVocabulary(TVXDictInfo *&main, TVXDictInfo *&user, PListInfo *&settings,
                                 CTopicArray *&topics, int keepMain) {
    if (user != nullptr) {
        TVXDict_DisposeDictHandle(&user);
        Dbg1("TVXDiskMan_UnloadVocabulary: user dictionary unloaded.\n");
    }
    PLST_DisposePropertyListHandle(&settings);
    delete topics;
    topics = nullptr;
    // The tables are module-wide; emptied, they hold nothing left to save.
    AbbvEx_RemoveAll();
    AbbvEx_ClearChangeFlag();
    TVXDictMan_PrncExUnload();
    PrncExUW_ClearChangeFlag();
    if (keepMain) {
        TVXDict_ClearCurVocabOfAllItems(main);
        TVXDict_ClearTmpFlgChng(main);
    } else if (main != nullptr) {
        TVXDict_DisposeDictHandle(&main);
        Dbg1("TVXDiskMan_UnloadVocabulary: main dictionary unloaded.\n");
    }
}

// ---------------------------------------------------------------------------
// Main dictionary files

int TVXDiskMan_LoadDictionary(const unsigned short *path, TVXDictInfo *dict) {
    if (path == nullptr || dict == nullptr) {
        Dbg1("[Failed] TVXDiskMan_LoadDictionary: can not load dictionary from file: '%lS'!\n",
             orEmpty(path));
        return kCFSErrRead;
    }
    progress(0);
    CFSFile file(TVXDISKMAN_FILE_SIGN);
    int rc = file.OpenW(path, kCFSFileModeRead);
    if (rc == 0) {
        unsigned version = 0;
        int ok = file.GetVersion(&version) && version == kTVXDiskManFileVersion;
        if (ok) progress(20);
        ok = ok && checkLayout(file, 0) && TVXDiskMan_ReadDictFromStreams(&file, "", dict);
        if (!ok) rc = kCFSErrRead;
    }
    if (rc != 0) {
        file.CloseOnFailure();
        // Whatever was read is not left behind, mutable or not.
        TVXDict_EmptyRegardless(dict);
        Dbg1("[Failed] TVXDiskMan_LoadDictionary: can not load dictionary from file: '%lS'!\n",
             path);
        return rc;
    }
    file.Close();
    clearDictChanges(dict);
    progress(100);
    Dbg1("TVXDiskMan_LoadDictionary: dictionary loaded from file: '%lS'.\n", path);
    return 0;
}

int TVXDiskMan_SaveDictionary(const unsigned short *path, TVXDictInfo *dict) {
    int rc = kCFSErrWrite;
    CFSFile file(TVXDISKMAN_FILE_SIGN);
    unsigned short name[kCFSStampNameCapacity], stamp[kCFSStampTimeCapacity];
    if (path != nullptr && dict != nullptr) {
        progress(0);
        rc = file.OpenW(path, kCFSFileModeCreate);
        if (rc == 0) {
            if (!file.SetVersion(kTVXDiskManFileVersion)) rc = kCFSErrWrite;
            if (rc == 0) progress(20);
            if (rc == 0)
                rc = CFS_AppendFileStampStream(&file, kSetBase[kSetFileInfo], path, name, stamp);
            if (rc == 0) progress(30);
            if (rc == 0) rc = TVXDiskMan_AppendDictStreams(&file, "", 0, dict);
            if (rc == 0)
                rc = closeCreated(file);
            else
                file.CloseOnFailure();
        }
    }
    if (rc != 0) {
        Dbg1("[Failed] TVXDiskMan_SaveDictionary: can not save dictionary to file: '%lS'!\n",
             orEmpty(path));
        return rc;
    }
    UCS2_wcscpylen(TVXDict_GetName(dict), kTVXDictNameUnits, name);
    UCS2_wcscpylen(TVXDict_GetTimeStamp(dict), kTVXDictTimeStampUnits, stamp);
    progress(100);
    Dbg1("TVXDiskMan_SaveDictionary: dictionary saved to file: '%lS'.\n", path);
    return 0;
}

void TVXDiskMan_UnloadDictionary(TVXDictInfo *&dict) { TVXDict_DisposeDictHandle(&dict); }

// ---------------------------------------------------------------------------
// Information streams

void TVXDiskMan_SetProgressCallOut(TVXProgressCallOut fn, const void *userData) {
    s_state.fnProgress = fn;
    s_state.pUserData = fn != nullptr ? userData : nullptr;
}

// Copies at most nMax units of text and a terminator into out (when given).
static void copyOut(unsigned short *out, int nMax, const CFlexStr<unsigned short> &text) {
    if (out == nullptr || nMax < 0) return;
    const unsigned short *src = text.GetBufferPtr();
    int n = 0;
    for (; n < nMax && src[n] != 0; ++n) out[n] = src[n];
    out[n] = 0;
}

int TVXDiskMan_ReadDictInfo(const unsigned short *path, int *pbTemplate, int *pnRevision,
                            unsigned short *language, int languageMax, unsigned short *shortDesc,
                            int shortMax, unsigned short *longDesc, int longMax) {
    progress(0);
    CFSFile file(TVXDISKMAN_FILE_SIGN);
    DictInfoFields fields;
    int rc = file.OpenW(path, kCFSFileModeRead);
    if (rc == 0) {
        unsigned version = 0;
        int ok = file.GetVersion(&version) && version == kTVXDiskManFileVersion;
        if (ok) progress(20);
        ok = ok && readDictInfoStream(&file, kSetBase[kSetDictInfo], fields, 1);
        if (!ok) rc = kCFSErrRead;
    }
    if (rc != 0) {
        file.CloseOnFailure();
        Dbg1(
            "[Failed] TVXDiskMan_ReadDictInfo: can not read dictionary information from file: "
            "'%lS'!\n",
            orEmpty(path));
        return rc;
    }
    file.Close();
    if (pbTemplate != nullptr) *pbTemplate = fields.bTemplate;
    if (pnRevision != nullptr) *pnRevision = fields.nRevision;
    copyOut(language, languageMax, fields.language);
    copyOut(shortDesc, shortMax, fields.shortDesc);
    copyOut(longDesc, longMax, fields.longDesc);
    progress(100);
    return 0;
}

int TVXDiskMan_ReadFileInfo(const unsigned short *path, unsigned short *name,
                            unsigned short *stamp) {
    int rc = readStampOfFile(path, kSetBase[kSetFileInfo], name, stamp, 1);
    if (rc != 0) {
        Dbg1("[Failed] TVXDiskMan_ReadFileInfo: can not read file information from file: '%lS'!\n",
             orEmpty(path));
    }
    return rc;
}

int TVXDiskMan_ReadDependentFileInfo(const unsigned short *path, unsigned short *name,
                                     unsigned short *stamp) {
    int rc = readStampOfFile(path, kDependentFile, name, stamp, 1);
    if (rc != 0) {
        Dbg1(
            "[Failed] TVXDiskMan_ReadDependentFileInfo: can not read dependent file information "
            "from file: '%lS'!\n",
            orEmpty(path));
    }
    return rc;
}

int TVXDiskMan_WriteFileInfo(const unsigned short *path, const unsigned short *name,
                             const unsigned short *stamp) {
    progress(0);
    CFSFile file(TVXDISKMAN_FILE_SIGN);
    // The file itself is opened for reading and writing first, so that a
    // missing, read-only or foreign file fails with the open's code; the
    // change is then made to a copy that replaces it when complete.
    int rc = file.OpenW(path, kCFSFileModeReadWrite);
    if (rc == 0) {
        unsigned version = 0;
        int ok = file.GetVersion(&version) && version == kTVXDiskManFileVersion;
        file.CloseOnFailure();
        rc = ok && openSideCopy(file, path) == 0 ? 0 : kCFSErrRead;
    }
    if (rc == 0) {
        progress(50);
        if (CFS_WriteFileInfoStream(&file, kSetBase[kSetFileInfo], name, stamp)) {
            rc = closeCreated(file) == 0 ? 0 : kCFSErrRead;
        } else {
            file.CloseOnFailure();
            rc = kCFSErrRead;
        }
    }
    if (rc != 0) {
        Dbg1(
            "[Failed] TVXDiskMan_WriteFileInfo: can not write file information from file: '%lS'!\n",
            orEmpty(path));
        return rc;
    }
    progress(100);
    return 0;
}
