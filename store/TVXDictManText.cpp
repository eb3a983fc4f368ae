// Vocabulary manager: the vocabulary's and the current topic's words to and
// from plain text. See TVXDictManText.h.
//
// Design. Every import goes line by line through the manager's word
// functions (TVXDictManWords.cpp) and topic functions
// (TVXDictManTopics.cpp), so an import that stops keeps what it added and
// the vocabulary stays consistent at every line. Exports first collect the
// word ids of an ordinal walk and then write word by word, so that the
// share written is known for the progress reports. The in-memory imports
// take hostile UTF-8: each line is decoded with a bound on its units, and a
// line that does not decode or does not fit is passed over as a whole.
// The file keeps no state of its own.
#include "store/TVXDictManText.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/TFIO.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Fields.h"
#include "store/TVXDict.h"
#include "store/TVXDictManInt.h"
#include "store/TVXDictManLearn.h"
#include "store/TVXDictManTopics.h"
#include "store/TVXDictManWords.h"
#include "store/Topic.h"

#include <stdlib.h>

namespace {

// Progress reports that must grow by at least 10 between two calls (the
// first at 10 or more).
struct Progress {
    unsigned long nLast = 0;

    void report(unsigned long percent) {
        if (g_fnProgressCallOut == nullptr || percent < nLast + 10) return;
        nLast = percent;
        TVXDictMan_ReportProgress(percent);
    }
    // The share of a file's bytes read: 100 - unread * 100 / total.
    void reportRead(TFIOHandle *file, long long nTotalBytes) {
        if (nTotalBytes <= 0) return;
        long long nUnread = TFIO_NumOfBytesUnread(file);
        if (nUnread < 0 || nUnread > nTotalBytes) return;
        report((unsigned long)(100 - nUnread * 100 / nTotalBytes));
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Exports

// Collects the ids of the items matching mask and pattern, in alphabetical
// order, into a new array (malloc'd, the caller frees it; null when there
// is no item at all). *nIds receives their number. 1, or 0 when the walk
// fails or memory runs out.
static int collectIds(unsigned char mask, unsigned char pattern, unsigned **ids, int *nIds) {
    *ids = nullptr;
    *nIds = 0;
    long long nCapacity =
        (long long)TVXDict_GetItemCount(g_hMainDict) + TVXDict_GetItemCount(g_hUserDict);
    if (nCapacity <= 0) return 1;
    unsigned *found = (unsigned *)malloc((size_t)nCapacity * sizeof(unsigned));
    if (found == nullptr) return 0;
    OrdinalContext ctx;
    TVXDictMan_ResetOrdinalContext(&ctx, mask, pattern);
    int n = 0;
    int ok = 1;
    do {
        DictPosition pos = kNoDictPosition;
        if (!TVXDictMan_GetNextOrdinalItem(&pos, &ctx)) {
            ok = 0;
            break;
        }
        if (pos == kNoDictPosition) continue;
        // The walk offers every item at most once; the bound only guards
        // the array.
        if (n >= nCapacity) {
            ok = 0;
            break;
        }
        found[n++] = TVXDictMan_GetIdOfPos(pos);
    } while (!TVXDictMan_IsEmptyOrdinalContext(&ctx));
    if (!ok) {
        free(found);
        return 0;
    }
    *ids = found;
    *nIds = n;
    return 1;
}

// Writes the items matching mask and pattern to a new text file, with their
// examples when withExamples is set. The number of words written, or -1
// when the file cannot be created or a step fails.
static int exportWords(const unsigned short *path, unsigned int encoding, unsigned char mask,
                       unsigned char pattern, int withExamples) {
    TFIOHandle *file = TFIO_OpenForWrite(path, encoding);
    if (file == nullptr) return -1;
    unsigned *ids = nullptr;
    int nIds = 0;
    int ok = collectIds(mask, pattern, &ids, &nIds);
    int nWritten = 0;
    unsigned short wszLine[kTVXDictManVocabLineUnits];
    Progress progress;
    for (int k = 0; ok && k < nIds; ++k) {
        progress.report((unsigned long)((long long)k * 100 / nIds));
        const unsigned short *word = TVXDict_GetWStringByID(TVXDictMan_DictOfId(ids[k]), ids[k]);
        if (word == nullptr) continue;
        const unsigned short *line = word;
        if (withExamples) {
            const unsigned short *fields[2] = {word, TVXDictMan_GetExampleForID(ids[k])};
            int nFields = fields[1] != nullptr ? 2 : 1;
            if (!UCS2_AssembleLine(fields, nFields, ',', wszLine, kTVXDictManVocabLineUnits,
                                   nullptr)) {
                ok = 0;
                break;
            }
            line = wszLine;
        }
        if (!TFIO_WriteLine(file, line)) {
            ok = 0;
            break;
        }
        ++nWritten;
    }
    free(ids);
    // Buffered text reaches the file only here: a failure of the last
    // writes shows in the close.
    if (!TFIO_Close(&file)) ok = 0;
    return ok ? nWritten : -1;
}

int TVXDictMan_ExportVocabulary(const unsigned short *path, unsigned int encoding) {
    int nWritten = -1;
    if (path != nullptr && g_hMainDict != nullptr && g_hUserDict != nullptr)
        nWritten = exportWords(path, encoding, kTVXDictFlagInVocab, kTVXDictFlagInVocab, 1);
    if (nWritten <= 0) {
        Dbg1("[Failed] TVXDictMan_ExportVocabulary: can not export current topic to file.\n");
        return 0;
    }
    Dbg1("TVXDictMan_ExportVocabulary: %d items exported to file '%lS'.\n", nWritten, path);
    return 1;
}

int TVXDictMan_ExportTopic(const unsigned short *path, unsigned int encoding) {
    int nWritten = -1;
    if (path != nullptr && g_hMainDict != nullptr && g_hUserDict != nullptr)
        nWritten = exportWords(path, encoding, kTVXDictFlagInTopic, kTVXDictFlagInTopic, 0);
    if (nWritten <= 0) {
        Dbg1("[Failed] TVXDictMan_ExportTopic: can not export current topic to file.\n");
        return 0;
    }
    Dbg1("TVXDictMan_ExportTopic: %d items exported to file '%lS'.\n", nWritten, path);
    return 1;
}

// ---------------------------------------------------------------------------
// File imports

int TVXDictMan_ImportVocabulary(const unsigned short *path, int addWords, int importExamples) {
    TFIOHandle *file = nullptr;
    if (path != nullptr && g_hMainDict != nullptr && g_hUserDict != nullptr)
        file = TFIO_OpenForRead(path, nullptr);
    if (file == nullptr) {
        Dbg1(
            "[Failed] TVXDictMan_ImportVocabulary: can not import vocabulary from the given "
            "file.\n");
        return 0;
    }
    long long nTotalBytes = TFIO_NumOfBytesUnread(file);
    Progress progress;
    unsigned short wszLine[kTVXDictManVocabLineUnits + 1];
    int nLines = 0;
    for (;;) {
        int end = 0;
        if (!TFIO_ReadLine(file, wszLine, kTVXDictManVocabLineUnits + 1, nullptr, &end) || end)
            break;
        ++nLines;
        progress.reportRead(file, nTotalBytes);
        unsigned short *fields[3] = {nullptr, nullptr, nullptr};
        int nFields = 0;
        // More than 3 fields: the text is not a vocabulary; stop here.
        if (!UCS2_SplitLine(wszLine, ',', fields, 3, &nFields)) break;
        if (nFields < 1 || TVXDictMan_ValidateWord(fields[0]) != 0) continue;
        DictPosition pos = kNoDictPosition;
        if (addWords) {
            int existed = 0;
            TVXDictMan_AddWord(fields[0], &pos, &existed);
        } else {
            TVXDictMan_FindWord(fields[0], &pos, 1, 1, 1);
        }
        if (pos == kNoDictPosition) continue;
        TVXDictMan_SetIsCurVocab(pos, 1);
        if (importExamples)
            TVXDictMan_SetExampleToID(nFields >= 2 ? fields[1] : nullptr,
                                      TVXDictMan_GetIdOfPos(pos));
    }
    TFIO_Close(&file);
    Dbg1("TVXDictMan_ImportVocabulary: %d lines imported from file '%lS'.\n", nLines, path);
    return 1;
}

int TVXDictMan_ImportTopic(const unsigned short *path) {
    TFIOHandle *file = nullptr;
    if (path != nullptr && g_hMainDict != nullptr && g_hUserDict != nullptr &&
        g_poTopicArray != nullptr && g_poTopicArray->GetCurTopic() != nullptr)
        file = TFIO_OpenForRead(path, nullptr);
    if (file == nullptr) {
        Dbg1("[Failed] TVXDictMan_ImportTopic: can not import topic from the given file.\n");
        return 0;
    }
    long long nTotalBytes = TFIO_NumOfBytesUnread(file);
    Progress progress;
    unsigned short wszLine[kTVXDictManTopicLineUnits + 1];
    int nLines = 0;
    for (;;) {
        int end = 0;
        if (!TFIO_ReadLine(file, wszLine, kTVXDictManTopicLineUnits + 1, nullptr, &end) || end)
            break;
        ++nLines;
        progress.reportRead(file, nTotalBytes);
        if (TVXDictMan_ValidateWord(wszLine) != 0) continue;
        DictPosition pos = kNoDictPosition;
        int existed = 0;
        TVXDictMan_AddWord(wszLine, &pos, &existed);
        if (pos == kNoDictPosition) continue;
        if (TVXDictMan_AddWordToCurrentTopic(TVXDictMan_GetIdOfPos(pos)))
            TVXDictMan_SetIsCurTopic(pos, 1);
    }
    TFIO_Close(&file);
    Dbg1("TVXDictMan_ImportTopic: %d lines imported from file '%lS'.\n", nLines, path);
    return 1;
}

// ---------------------------------------------------------------------------
// In-memory imports

// Decodes the nBytes of UTF-8 at line (which hold no LF, CR or NUL) into
// out, room for nMaxUnits units and a terminator. 1, or 0 when a sequence
// does not decode or the line needs more units.
static int decodeLine(const char *line, int nBytes, unsigned short *out, int nMaxUnits) {
    int nUnits = 0;
    int k = 0;
    while (k < nBytes) {
        if (nUnits >= nMaxUnits) return 0;
        // A continuation byte is never LF, CR or NUL, so a sequence that
        // decodes never reaches past the line.
        int n = UCS2_UTF8Char2WChar(line + k, &out[nUnits]);
        if (n <= 0 || n > nBytes - k) return 0;
        ++nUnits;
        k += n;
    }
    out[nUnits] = 0;
    return 1;
}

// Calls take(line) for each non-empty line of text that decodes into at
// most nMaxUnits units (out has room for them and a terminator).
template <typename Take>
static void forEachLine(const char *text, unsigned short *out, int nMaxUnits, Take take) {
    const char *p = text;
    while (*p != 0) {
        const char *start = p;
        while (*p != 0 && *p != '\n' && *p != '\r') ++p;
        long long nBytes = p - start;
        if (*p != 0) ++p;
        if (nBytes == 0) continue;
        // A line longer than this many bytes needs more units anyway.
        if (nBytes > 3LL * nMaxUnits) continue;
        if (!decodeLine(start, (int)nBytes, out, nMaxUnits)) continue;
        take(out);
    }
}

int TVXDictMan_ImportVocabularyFromUTF8Buffer(const char *text) {
    if (text == nullptr || g_hMainDict == nullptr || g_hUserDict == nullptr) {
        Dbg1(
            "[Failed] TVXDictMan_ImportVocabularyFromUTF8Buffer: can not import vocabulary "
            "from the given UTF-8 buffer.\n");
        return 0;
    }
    TVXDictMan_RemoveAllUserItems();
    TVXDictMan_ClearUserFreqAndVocab();
    // That clears the mark only of words with a user frequency; a main word
    // put into the vocabulary without one (by an import or the word editor)
    // would stay in the vocabulary the text replaces.
    TVXDict_ClearCurVocabOfAllItems(g_hMainDict);
    unsigned short wszLine[kTVXDictManBufferVocabLineUnits + 1];
    int nImported = 0;
    forEachLine(text, wszLine, kTVXDictManBufferVocabLineUnits, [&](unsigned short *line) {
        unsigned short *fields[3] = {nullptr, nullptr, nullptr};
        int nFields = 0;
        // A line of more fields keeps its first three.
        UCS2_SplitLine(line, ',', fields, 3, &nFields);
        if (nFields < 1 || TVXDictMan_ValidateWord(fields[0]) != 0) return;
        ++nImported;
        DictPosition pos = kNoDictPosition;
        int existed = 0;
        TVXDictMan_AddWord(fields[0], &pos, &existed);
        if (pos == kNoDictPosition) return;
        TVXDictMan_SetIsCurVocab(pos, 1);
        TVXDictMan_SetUserFreq(pos, 64);
        TVXDictMan_SetExampleToID(nFields >= 2 ? fields[1] : nullptr, TVXDictMan_GetIdOfPos(pos));
    });
    Dbg1(
        "TVXDictMan_ImportVocabularyFromUTF8Buffer: %d items imported from the given UTF-8 "
        "buffer.\n",
        nImported);
    return 1;
}

int TVXDictMan_ImportActiveTopicFromUTF8Buffer(const char *text) {
    if (text == nullptr || g_hMainDict == nullptr || g_hUserDict == nullptr ||
        !TVXDictMan_RemoveAllWordsFromCurrentTopic()) {
        Dbg1(
            "[Failed] TVXDictMan_ImportActiveTopicFromUTF8Buffer: can not import vocabulary "
            "from the given UTF-8 buffer.\n");
        return 0;
    }
    unsigned short wszLine[kTVXDictManBufferTopicLineUnits + 1];
    int nImported = 0;
    forEachLine(text, wszLine, kTVXDictManBufferTopicLineUnits, [&](unsigned short *line) {
        if (TVXDictMan_ValidateWord(line) != 0) return;
        DictPosition pos = kNoDictPosition;
        int existed = 0;
        TVXDictMan_AddWord(line, &pos, &existed);
        if (pos == kNoDictPosition) return;
        ++nImported;
        // The words join the topic as in the file import, so that they stay
        // in it when another topic becomes current and when the vocabulary
        // is saved, not only marked until the next change of topic.
        if (TVXDictMan_AddWordToCurrentTopic(TVXDictMan_GetIdOfPos(pos)))
            TVXDictMan_SetIsCurTopic(pos, 1);
    });
    Dbg1(
        "TVXDictMan_ImportActiveTopicFromUTF8Buffer: %d words imported from the given UTF-8 "
        "buffer.\n",
        nImported);
    return 1;
}
