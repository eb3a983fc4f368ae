// Vocabulary manager: opening, saving, closing and backing up the one open
// vocabulary, the most-recently-used file and the start-up watchdog flag.
// See TVXDictManFile.h; the module state is
// declared in TVXDictManInt.h and defined here.
//
// Design notes.
// - The vocabulary file module (TVXDiskMan.h) owns the file formats and
//   never writes a target in place; this file decides what is loaded and
//   where it is saved, and keeps the bigram managers beside the vocabulary.
// - A failed load leaves nothing open, bigram managers included, so that
//   next-word prediction never answers for a vocabulary that is not there.
// - Saving under a new name first writes the pairs learned so far (the
//   adaptation manager's changed blocks and its temporary file) into the
//   adapted file, closes it and copies it to the new name; only when the
//   vocabulary file is also written does the manager open there. A failure
//   on the way leaves no new file and path and manager on the old name.
// - Every file copy goes through CFS_CopyFileW, which writes a side file
//   and renames it over the target only when complete, so a failed backup
//   never destroys the previous one; a new backup is private to the user
//   (0600) and an existing one keeps its mode.
#include <new>

#include "MapCommon/CFSFunctions.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/FlexStr.h"
#include "MapCommon/PList.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Path.h"
#include "store/AbbvEx.h"
#include "store/BigramManager.h"
#include "store/PrncExUW.h"
#include "store/TVXDict.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManInt.h"
#include "store/TVXDictManLearn.h"
#include "store/TVXDictManWords.h"
#include "store/TVXDiskMan.h"
#include "store/Topic.h"

// ---------------------------------------------------------------------------
// Module state (see TVXDictManInt.h)

TVXDictInfo *g_hMainDict = nullptr;
TVXDictInfo *g_hUserDict = nullptr;
PListInfo *g_hPList = nullptr;
CTopicArray *g_poTopicArray = nullptr;
unsigned short g_wszVocabPathName[kTVXDictManPathUnits] = {0};
int g_nLanguage = 0;
int g_nDialect = 0;
TVXProgressCallOut g_fnProgressCallOut = nullptr;
const void *g_pUserData = nullptr;
CBigramManager *g_poBigramManager = nullptr;
CBigramManager *g_poBigramAdaptationManager = nullptr;
CBigramIterator *g_poBigramIterator = nullptr;
int g_bNWPActive = 0;
unsigned short g_wszMruPathName[kTVXDictManPathUnits] = {0};

// Property 1 of the most-recently-used file, as last read.
static unsigned short s_wszRecentPathName[kTVXDictManPathUnits];

enum {
    kBackupPeriodId = 11,      // settings id of the backup period
    kBackupPeriodDefault = 1,  // weekly
    kBackupNever = 3,
    kMruVocabPathId = 1,  // most-recently-used file: the vocabulary path
    kMruWatchdogId = 2,   // most-recently-used file: the watchdog flag
    kMruVersion = 100,
    // A most-recently-used folder must leave room for "/.tavixmru".
    kMruFolderMaxUnits = 245,
};

#define MRU_FILE_NAME ".tavixmru"
#define MRU_FILE_SIGN "TavixMru"

// Seconds a backup must be old before it is replaced, by backup period
// (daily, weekly, monthly): a day, 7 days and 30 days, each less 6 hours.
static const int kBackupAgeSeconds[3] = {64801, 583201, 2570401};

// Language names, their language and dialect codes. French dialects 4 and
// 6 are those of main dictionaries of the 2016 spelling (name contains
// "2016"); 0 as dialect leaves the dialect code as it was.
struct LanguageRow {
    const char *name;
    int language;
    int dialect;
    int dialect2016;
};
static const LanguageRow kLanguages[] = {
    {"CdnEnglish", kTVXDictLangEnglish, 2, 2}, {"USEnglish", kTVXDictLangEnglish, 1, 1},
    {"UKEnglish", kTVXDictLangEnglish, 3, 3},  {"CdnFrench", kTVXDictLangFrench, 5, 4},
    {"EurFrench", kTVXDictLangFrench, 7, 6},   {"SpanishA", kTVXDictLangSpanish, 0, 0},
    {"German", kTVXDictLangGerman, 0, 0},
};

// ---------------------------------------------------------------------------
// Helpers

static const unsigned short kEmpty[1] = {0};

// Copies path into out (kTVXDictManPathUnits) without its extension. 1, or
// 0 for null or too long a path.
static int basePath(const unsigned short *path, unsigned short *out) {
    out[0] = 0;
    if (path == nullptr || FlexStr_LenW(path) >= kTVXDictManPathUnits) return 0;
    UCS2_StrCpy(out, path);
    UCS2_RemoveFileExtension(out);
    return 1;
}

// base (no extension) followed by ".ext" into out (kTVXDictManPathUnits).
// 1, or 0 when it would not fit.
static int withExtension(const unsigned short *base, const char *ext, unsigned short *out) {
    out[0] = 0;
    size_t nExtUnits = 0;
    while (ext[nExtUnits] != 0) ++nExtUnits;
    size_t nUnits = FlexStr_LenW(base);
    if (nUnits + 1 + nExtUnits + 1 > kTVXDictManPathUnits) return 0;
    UCS2_StrCpy(out, base);
    out[nUnits] = '.';
    for (size_t i = 0; i <= nExtUnits; ++i) out[nUnits + 1 + i] = (unsigned char)ext[i];
    return 1;
}

// Copies path into out (kTVXDictManPathUnits) with the extension ext (8-bit,
// without the dot) in place of its own. 1, or 0 when the result would not
// fit (out then empty).
static int sidePath(const unsigned short *path, const char *ext, unsigned short *out) {
    unsigned short base[kTVXDictManPathUnits];
    out[0] = 0;
    return basePath(path, base) && withExtension(base, ext, out);
}

int TVXDictMan_IsLoadedInt() {
    return g_hMainDict != nullptr && g_hUserDict != nullptr && g_hPList != nullptr &&
           g_poTopicArray != nullptr;
}

TVXDictInfo *TVXDictMan_DictOfId(unsigned id) {
    return (id & TVXDICT_USER_ID_BIT) != 0 ? g_hUserDict : g_hMainDict;
}

void TVXDictMan_LendProgressCallOut() {
    TVXDiskMan_SetProgressCallOut(g_fnProgressCallOut, g_pUserData);
}

void TVXDictMan_TakeBackProgressCallOut() { TVXDiskMan_SetProgressCallOut(nullptr, nullptr); }

void TVXDictMan_ReportProgress(unsigned long percent) {
    if (g_fnProgressCallOut != nullptr) g_fnProgressCallOut(percent, g_pUserData);
}

// Sets the language and dialect codes from the user dictionary's language
// name and, for French, the main dictionary's name.
static void setLanguageCodes() {
    g_nLanguage = kTVXDictLangOther;
    const unsigned short *language = TVXDict_GetLanguage(g_hUserDict);
    if (language == nullptr) return;
    for (const LanguageRow &row : kLanguages) {
        if (UCS2_StrCaseCmp(language, UCS2_L(row.name)) != 0) continue;
        g_nLanguage = row.language;
        const unsigned short *mainName = TVXDict_GetName(g_hMainDict);
        int b2016 = mainName != nullptr && UCS2_StrStr(mainName, UCS2_L("2016")) != nullptr;
        int dialect = b2016 ? row.dialect2016 : row.dialect;
        if (dialect != 0) g_nDialect = dialect;
        return;
    }
}

// Removes every user word that the main dictionary also holds (whole word,
// exact case), through the same removal as TVXDictMan_Remove so that the
// topics lose its id too. The next word takes the removed one's index.
static void removeDuplicates() {
    int i = 0;
    while (i < TVXDict_GetItemCount(g_hUserDict)) {
        const unsigned short *word = TVXDict_GetWStringOfItem(g_hUserDict, i);
        if (word != nullptr && TVXDict_IsInDictionary(g_hMainDict, word)) {
            Dbg1("CheckForDuplicates> Duplicate item found \"%lS\"\n", word);
            if (TVXDictMan_Remove((DictPosition)i | TVXDICTMAN_USER_POS_BIT)) {
                Dbg1("removed\n");
                continue;
            }
        }
        ++i;
    }
}

// ---------------------------------------------------------------------------
// Loading and closing

int TVXDictMan_Load(const unsigned short *path, const unsigned short *dictionaryFolder) {
    if (path == nullptr || path[0] == 0 || FlexStr_LenW(path) >= kTVXDictManPathUnits) {
        Dbg1("[Failed] TVXDictMan_Load: failed to load vocabulary!\n");
        return 2;
    }
    TVXDictMan_LendProgressCallOut();
    int rc = TVXDiskMan_LoadVocabulary(path, dictionaryFolder, g_hMainDict, g_hUserDict, g_hPList,
                                       g_poTopicArray);
    TVXDictMan_TakeBackProgressCallOut();
    if (rc != 0) {
        // The file layer has disposed of every part, the main dictionary
        // included; the word pairs of the previous vocabulary go with them.
        g_wszVocabPathName[0] = 0;
        g_nLanguage = kTVXDictLangOther;
        TVXDictMan_UnloadNWPFile();
        Dbg1("[Failed] TVXDictMan_Load: failed to load vocabulary!\n");
        return rc;
    }

    // The main dictionary's word pairs: <folder>/<main name>.bgm.
    unsigned short mainBase[kTVXDictManPathUnits];
    mainBase[0] = 0;
    const unsigned short *folder = dictionaryFolder != nullptr ? dictionaryFolder : kEmpty;
    const unsigned short *mainName = TVXDict_GetName(g_hMainDict);
    if (mainName == nullptr) mainName = kEmpty;
    if (FlexStr_LenW(folder) + 1 + FlexStr_LenW(mainName) + 1 <= kTVXDictManPathUnits) {
        UCS2_StrCpy(mainBase, folder);
        UCS2_AppendPathComponent(mainBase, mainName);
        TVXDictMan_LoadNWPFile(mainBase, path);
    } else {
        TVXDictMan_UnloadNWPFile();
    }

    g_nLanguage = kTVXDictLangOther;
    UCS2_StrCpy(g_wszVocabPathName, path);
    setLanguageCodes();

    Dbg1("Precalculating metaphones for user dict\n");
    TVXDictMan_CalculateMetaphonesForDict(g_hUserDict);
    Dbg1("Finished precalculating metaphones\n");

    removeDuplicates();

    Dbg1("TVXDictMan_Load: vocabulary loaded from '%lS'.\n", path);
    return 0;
}

void TVXDictMan_UnloadVocab() {
    if (TVXDictMan_IsLoadedInt()) {
        TVXDiskMan_UnloadVocabulary(g_hMainDict, g_hUserDict, g_hPList, g_poTopicArray, 1);
        PrncExUW_ClearBackup();
    }
    g_wszVocabPathName[0] = 0;
}

void TVXDictMan_Unload() {
    TVXDictMan_UnloadVocab();
    TVXDiskMan_UnloadDictionary(g_hMainDict);
    TVXDictMan_UnloadNWPFile();
}

int TVXDictMan_IsLoaded() { return TVXDictMan_IsLoadedInt(); }

const unsigned short *TVXDictMan_GetCurrentVocabPathName() {
    return TVXDictMan_IsLoadedInt() && g_wszVocabPathName[0] != 0 ? g_wszVocabPathName : nullptr;
}

int TVXDictMan_CalculateMetaphonesForDict(TVXDictInfo *dict) {
    if (dict == nullptr) return 0;
    int n = TVXDict_GetItemCount(dict);
    for (int k = 0; k < n; ++k) {
        int i = TVXDict_GetItemInIDOrderAt(dict, k);
        const unsigned short *word = TVXDict_GetWStringOfItem(dict, i);
        TVXDictItem item = {};
        if (!TVXDict_ComputeMetaphone(word, &item, g_nLanguage)) {
            Dbg1("Calculation failed for: %lS\n", word != nullptr ? word : kEmpty);
            continue;
        }
        if (!TVXDict_SetMetaphoneOfItem(dict, i, item.metaphone)) {
            Dbg1("Couldn't set metaphone for: %lS\n", word != nullptr ? word : kEmpty);
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Bigram managers

int TVXDictMan_LoadNWPFile(const unsigned short *mainBase, const unsigned short *vocabPath) {
    if (g_bNWPActive || g_poBigramManager != nullptr || g_poBigramAdaptationManager != nullptr ||
        g_poBigramIterator != nullptr) {
        TVXDictMan_UnloadNWPFile();
    }
    unsigned short wszMainBase[kTVXDictManPathUnits], wszVocabBase[kTVXDictManPathUnits];
    int ok = basePath(mainBase, wszMainBase) && basePath(vocabPath, wszVocabBase);
    if (ok) {
        g_poBigramManager = new (std::nothrow) CBigramManager();
        ok = g_poBigramManager != nullptr && g_poBigramManager->Init(wszMainBase, 1);
    }
    if (ok) {
        g_poBigramAdaptationManager = new (std::nothrow) CBigramManager();
        ok = g_poBigramAdaptationManager != nullptr &&
             g_poBigramAdaptationManager->Init(wszVocabBase, 0);
    }
    if (ok) {
        g_poBigramIterator = new (std::nothrow) CBigramIterator();
        ok = g_poBigramIterator != nullptr;
    }
    if (!ok) {
        TVXDictMan_UnloadNWPFile();
        return 2;
    }
    g_bNWPActive = 1;
    return 0;
}

void TVXDictMan_UnloadNWPFile() {
    delete g_poBigramManager;
    g_poBigramManager = nullptr;
    delete g_poBigramAdaptationManager;
    g_poBigramAdaptationManager = nullptr;
    delete g_poBigramIterator;
    g_poBigramIterator = nullptr;
    g_bNWPActive = 0;
}

int TVXDictMan_IsNWPActive() { return g_bNWPActive; }

CBigramManager *TVXDictMan_GetBigramManager() { return g_poBigramManager; }

CBigramManager *TVXDictMan_GetBigramAdaptationManager() { return g_poBigramAdaptationManager; }

CBigramIterator *TVXDictMan_GetBigramIterator() { return g_poBigramIterator; }

// ---------------------------------------------------------------------------
// Saving and deleting

int TVXDictMan_Save() {
    if (!TVXDictMan_IsLoadedInt() || g_wszVocabPathName[0] == 0) return 0;
    TVXDictMan_LendProgressCallOut();
    int rc = TVXDiskMan_SaveVocabulary(g_wszVocabPathName, g_hMainDict, g_hUserDict, g_hPList,
                                       g_poTopicArray, 0, 1);
    if (rc == 0 && g_poBigramAdaptationManager != nullptr &&
        g_poBigramAdaptationManager->IsInitialized()) {
        rc = g_poBigramAdaptationManager->Save();
    }
    TVXDictMan_TakeBackProgressCallOut();
    return rc;
}

// Opens the adaptation manager on base (no extension), enabling learning
// when bAdapting is set. The manager, or null when it cannot open.
static CBigramManager *openAdaptationManager(const unsigned short *base, int bAdapting) {
    CBigramManager *manager = new (std::nothrow) CBigramManager();
    if (manager == nullptr) return nullptr;
    if (!manager->Init(base, 0)) {
        delete manager;
        return nullptr;
    }
    if (bAdapting) manager->EnableAdaptation(1);
    return manager;
}

// Puts a new adaptation manager on base in place of the closed one; without
// it prediction of the next word is off.
static void reopenAdaptationManager(const unsigned short *base, int bAdapting) {
    g_poBigramAdaptationManager = openAdaptationManager(base, bAdapting);
    if (g_poBigramAdaptationManager == nullptr) {
        Dbg1("[Failed] TVXDictMan_SaveAs: cannot open the word pairs of '%lS'.\n", base);
        TVXDictMan_UnloadNWPFile();
    }
}

// The adaptation manager's part of SaveAs, before the vocabulary file is
// written: saves the pairs learned so far into the old adapted file, closes
// the manager (so that the file is complete on disk) and copies the file to
// newBga. 0, or a code; on failure no new file is left and the manager is
// open again on the old name.
static int copyAdaptedPairs(const unsigned short *oldBase, const unsigned short *oldBga,
                            const unsigned short *newBga, int bAdapting) {
    int rc = g_poBigramAdaptationManager->Save();
    if (rc != 0) return rc;
    delete g_poBigramAdaptationManager;
    g_poBigramAdaptationManager = nullptr;
    if (CFS_FileExistsW(oldBga, nullptr)) {
        if (!CFS_CopyFileW(oldBga, newBga)) rc = 7;
    } else if (CFS_FileExistsW(newBga, nullptr) && !CFS_DeleteFileW(newBga)) {
        // Nothing learned yet: the new name must not keep the pairs of a
        // vocabulary that stood there before.
        rc = 7;
    }
    if (rc != 0) reopenAdaptationManager(oldBase, bAdapting);
    return rc;
}

int TVXDictMan_SaveAs(const unsigned short *path, int embedMain) {
    if (!TVXDictMan_IsLoadedInt()) return 0;
    if (path == nullptr || path[0] == 0 || FlexStr_LenW(path) >= kTVXDictManPathUnits) return 7;

    CBigramManager *manager = g_poBigramAdaptationManager;
    int bMove = 0;      // the adaptation manager moves to the new name
    int bAdapting = 0;  // learning was on
    unsigned short oldBase[kTVXDictManPathUnits], newBase[kTVXDictManPathUnits];
    unsigned short oldBga[kTVXDictManPathUnits], newBga[kTVXDictManPathUnits];
    if (manager != nullptr && manager->IsInitialized()) {
        bAdapting = manager->IsAdaptationEnabled();
        if (!basePath(manager->GetPath(), oldBase) || !basePath(path, newBase)) return 7;
        if (UCS2_StrCmp(oldBase, newBase) != 0) {
            if (!withExtension(oldBase, "bga", oldBga) || !withExtension(newBase, "bga", newBga)) {
                return 7;
            }
            bMove = 1;
            int rc = copyAdaptedPairs(oldBase, oldBga, newBga, bAdapting);
            if (rc != 0) {
                Dbg1("[Failed] TVXDictMan_SaveAs: cannot save the learned word pairs to '%lS'.\n",
                     newBga);
                return rc;
            }
        }
    }

    TVXDictMan_LendProgressCallOut();
    int rc = TVXDiskMan_SaveVocabulary(path, g_hMainDict, g_hUserDict, g_hPList, g_poTopicArray, 1,
                                       embedMain);
    TVXDictMan_TakeBackProgressCallOut();
    if (bMove) {
        // The manager opens again: on the new name, or on the old one
        // (over the pairs just saved there) when the vocabulary could not
        // be written, whose copy then goes.
        if (rc != 0) CFS_DeleteFileW(newBga);
        reopenAdaptationManager(rc == 0 ? newBase : oldBase, bAdapting);
    }
    if (rc != 0) return rc;
    // Same adapted file: the pairs are saved in place (the manager was not
    // replaced).
    if (!bMove && manager != nullptr && manager->IsInitialized()) rc = manager->Save();
    UCS2_StrCpy(g_wszVocabPathName, path);
    return rc;
}

int TVXDictMan_Delete(const unsigned short *path) {
    if (path == nullptr || FlexStr_LenW(path) >= kTVXDictManPathUnits) return 0;
    if (!CFS_DeleteFileW(path)) return 0;
    static const char *const kSideExtensions[] = {"vxb", "bga", "bgt"};
    for (const char *ext : kSideExtensions) {
        unsigned short side[kTVXDictManPathUnits];
        if (sidePath(path, ext, side)) CFS_DeleteFileW(side);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Queries of the open vocabulary

int TVXDictMan_IsChanged() {
    if (g_hMainDict != nullptr &&
        (TVXDict_IsChanged(g_hMainDict) || TVXDict_IsTmpFlgChanged(g_hMainDict))) {
        return 1;
    }
    if (g_hUserDict != nullptr &&
        (TVXDict_IsChanged(g_hUserDict) || TVXDict_IsTmpFlgChanged(g_hUserDict))) {
        return 1;
    }
    if (g_hPList != nullptr && PLST_IsChanged(g_hPList)) return 1;
    if (g_poTopicArray != nullptr && g_poTopicArray->IsChanged()) return 1;
    if (AbbvEx_IsChanged()) return 1;
    if (PrncExUW_IsChanged()) return 1;
    return 0;
}

void TVXDictMan_SetProgressCallOut(TVXProgressCallOut fn, const void *userData) {
    g_fnProgressCallOut = fn;
    g_pUserData = fn != nullptr ? userData : nullptr;
}

// ---------------------------------------------------------------------------
// Backup

int TVXDictMan_CheckVocabBackup() {
    unsigned nPeriod = kBackupPeriodDefault;
    if (g_hPList != nullptr)
        PLST_GetPropertyDWord(g_hPList, kBackupPeriodId, &nPeriod, kBackupPeriodDefault);
    if (g_wszVocabPathName[0] == 0) return 0;
    if (nPeriod == kBackupNever) return 1;

    unsigned short backup[kTVXDictManPathUnits];
    if (!sidePath(g_wszVocabPathName, "vxb", backup)) return 0;

    int bDue = 0;
    if (CFS_IsFileSigAndVerOKW(backup, TVXDISKMAN_FILE_SIGN, kTVXDiskManFileVersion)) {
        int nSeconds = 0;
        if (nPeriod > 2) {
            Dbg1("TVXDictMan_CheckVocabBackup > unhandled backup option %d.\n", (int)nPeriod);
            return 0;
        }
        if (!CFS_SecondsFromNowW(backup, &nSeconds)) return 0;
        Dbg1("TVXDictMan_CheckVocabBackup > Backup is %d seconds old.\n", nSeconds);
        bDue = nSeconds >= kBackupAgeSeconds[nPeriod];
    } else {
        Dbg1("TVXDictMan_CheckVocabBackup > No backup found.\n");
        bDue = 1;
    }
    if (!bDue) return 1;

    int rc = CFS_CopyFileW(g_wszVocabPathName, backup);
    if (!rc) {
        Dbg1(
            "[Failed] TVXDictMan_CheckVocabBackup > error producing backup file from '%lS' to "
            "'%lS'.\n",
            g_wszVocabPathName, backup);
        return 0;
    }
    unsigned short bga[kTVXDictManPathUnits], bgb[kTVXDictManPathUnits];
    if (sidePath(g_wszVocabPathName, "bga", bga) && sidePath(g_wszVocabPathName, "bgb", bgb) &&
        CFS_FileExistsW(bga, nullptr)) {
        CFS_CopyFileW(bga, bgb);
    }
    return rc;
}

// ---------------------------------------------------------------------------
// Most-recently-used file

int TVXDictMan_SetMruPath(const unsigned short *folder) {
    size_t nUnits = FlexStr_LenW(folder);
    if (nUnits > kMruFolderMaxUnits) return 0;
    if (nUnits == 0) {
        g_wszMruPathName[0] = 0;
        return 1;
    }
    UCS2_StrCpy(g_wszMruPathName, folder);
    UCS2_AppendPathComponent(g_wszMruPathName, UCS2_L(MRU_FILE_NAME));
    return 1;
}

const unsigned short *TVXDictMan_GetMruPathName() {
    return g_wszMruPathName[0] != 0 ? g_wszMruPathName : nullptr;
}

// Loads the most-recently-used file into a new list (null when it cannot
// be loaded).
static PListInfo *loadMru() {
    if (g_wszMruPathName[0] == 0) return nullptr;
    PListInfo *list = nullptr;
    if (PLST_LoadPropertyList(g_wszMruPathName, MRU_FILE_SIGN, kMruVersion, &list) != 0) {
        PLST_DisposePropertyListHandle(&list);
        return nullptr;
    }
    return list;
}

// Loads the most-recently-used file, or starts an empty list when it cannot
// be loaded. Null without a path or memory.
static PListInfo *loadOrStartMru() {
    if (g_wszMruPathName[0] == 0) return nullptr;
    PListInfo *list = loadMru();
    if (list == nullptr) list = PLST_CreateNewPropertyListHandle();
    return list;
}

const unsigned short *TVXDictMan_GetRecentlyOpenedVocabPathName() {
    PListInfo *list = loadMru();
    if (list == nullptr) return nullptr;
    const unsigned short *result = nullptr;
    unsigned short *text = nullptr;
    if (PLST_GetPropertyString(list, kMruVocabPathId, &text, nullptr) && text != nullptr &&
        FlexStr_LenW(text) < kTVXDictManPathUnits) {
        UCS2_StrCpy(s_wszRecentPathName, text);
        result = s_wszRecentPathName;
    }
    PLST_DisposePropertyListHandle(&list);
    return result;
}

int TVXDictMan_WriteRecentlyOpenedVocabPathName(const unsigned short *path) {
    PListInfo *list = loadOrStartMru();
    int ok = list != nullptr;
    if (ok) {
        if (path == nullptr || path[0] == 0) {
            if (PLST_PropertyExists(list, kMruVocabPathId, nullptr)) {
                ok = PLST_RemoveProperty(list, kMruVocabPathId);
            }
        } else {
            // A number stored under the id by someone else is replaced.
            if (PLST_PropertyExists(list, kMruVocabPathId, nullptr) &&
                !PLST_IsIDofString(list, kMruVocabPathId)) {
                PLST_RemoveProperty(list, kMruVocabPathId);
            }
            ok = PLST_SetPropertyString(list, kMruVocabPathId, path, 1);
        }
    }
    ok = ok && PLST_SavePropertyList(g_wszMruPathName, MRU_FILE_SIGN, kMruVersion, list) == 0;
    PLST_DisposePropertyListHandle(&list);
    if (!ok) {
        Dbg1(
            "[Failed] TVXDictMan_WriteRecentlyOpenedVocabPathName > cannot write recently opened "
            "vocabulary path & name!\n");
    }
    return ok;
}

int TVXDictMan_IsStartupFileWatchdogFlagSet() {
    PListInfo *list = loadMru();
    if (list == nullptr) return 0;
    unsigned nFlag = 0;
    int bSet = PLST_GetPropertyDWord(list, kMruWatchdogId, &nFlag, 0) && nFlag == 1;
    PLST_DisposePropertyListHandle(&list);
    return bSet;
}

int TVXDictMan_WriteStartupFileWatchdogFlag(int flag) {
    PListInfo *list = loadOrStartMru();
    int ok = list != nullptr;
    if (ok && PLST_PropertyExists(list, kMruWatchdogId, nullptr) &&
        PLST_IsIDofString(list, kMruWatchdogId)) {
        PLST_RemoveProperty(list, kMruWatchdogId);
    }
    ok = ok && PLST_SetPropertyDWord(list, kMruWatchdogId, flag != 0 ? 1 : 0, 1);
    ok = ok && PLST_SavePropertyList(g_wszMruPathName, MRU_FILE_SIGN, kMruVersion, list) == 0;
    PLST_DisposePropertyListHandle(&list);
    if (!ok) {
        Dbg1(
            "[Failed] TVXDictMan_ClearStartupFileWatchdogFlag > cannot clear startup file "
            "watchdog flag!\n");
    }
    return ok;
}
