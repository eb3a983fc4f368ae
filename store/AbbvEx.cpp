// Abbreviation expansions: the module table and its stream and text forms.
// See AbbvEx.h.
#include "store/AbbvEx.h"

#include <cstdlib>

#include "MapCommon/CFSFile.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/FlexStr.h"
#include "MapCommon/StrTranslate.h"
#include "MapCommon/TFIO.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Fields.h"

// ---------------------------------------------------------------------------
// Module state (main thread; lives for the whole process)

static struct {
    CStrTranslate oStrTrans;           // the table: abbreviation -> expansion
    CFlexStr<unsigned short> wstrTmp;  // result of AbbvEx_GetTmpAbbvAllUpperCaseAt
} s_abbvex;

// ---------------------------------------------------------------------------

static const unsigned short kEmptyText[] = {0};
static const unsigned short kHeaderSignature[] = {'G', 'r', 'o', 'v', 'i', 'n', 'e', 'x', 0};
static const unsigned short kHeaderLine[] = {'G', 'r', 'o', 'v', 'i', 'n', 'e',
                                             'x', '!', '2', '.', '0', 0};
static const unsigned short kVersion2[] = {'2', '.', '0', 0};
static const unsigned short kVersion1[] = {'1', '.', '0', 0};
static const unsigned short kEnterToken[] = {'<', 'E', 'N', 'T', 'E', 'R', '>', 0};
enum { kEnterTokenUnits = 7 };

// Units each line of the import may take in the work buffer: the longest
// line accepted, one more unit to tell a longer line from it, and the
// terminator.
enum { kImportLineCapacity = kAbbvExMaxLineUnits + 2 };

// Text for a trace argument that may be null.
static const unsigned short *orEmpty(const unsigned short *wsz) {
    return wsz != nullptr ? wsz : kEmptyText;
}

// ---------------------------------------------------------------------------
// Reading entries

int AbbvEx_ItemCount() { return s_abbvex.oStrTrans.ItemCount(); }

const unsigned short *AbbvEx_GetAbbvAt(int index) { return s_abbvex.oStrTrans.GetSrcStrAt(index); }

const unsigned short *AbbvEx_GetExpAt(int index) { return s_abbvex.oStrTrans.GetDestStrAt(index); }

const unsigned short *AbbvEx_GetTmpAbbvAllUpperCaseAt(int index) {
    const unsigned short *abbreviation = s_abbvex.oStrTrans.GetSrcStrAt(index);
    if (abbreviation == nullptr) return nullptr;
    s_abbvex.wstrTmp = abbreviation;
    // An abbreviation is never empty, so an empty copy means memory ran out.
    if (s_abbvex.wstrTmp.IsEmpty()) return nullptr;
    s_abbvex.wstrTmp.MakeUpper();
    return s_abbvex.wstrTmp;
}

int AbbvEx_FindAbbv(const unsigned short *text, int caseSensitive, int whole) {
    return s_abbvex.oStrTrans.FindSrcStrIndex(text, caseSensitive, whole);
}

int AbbvEx_FindAbbvIndexForScroll(const unsigned short *prefix, int *found) {
    int dummy = 0;
    return s_abbvex.oStrTrans.FindSrcIndexForScroll(prefix, found != nullptr ? found : &dummy);
}

// ---------------------------------------------------------------------------
// Changing entries

int AbbvEx_Add(const unsigned short *abbreviation, const unsigned short *expansion) {
    int index = s_abbvex.oStrTrans.Add(abbreviation, expansion, 0);
    if (index < 0) {
        Dbg1("[Failed]  AbbvEx_Add: can not ad abbreviation %lS => %lS\n", orEmpty(abbreviation),
             orEmpty(expansion));
        return -1;
    }
    Dbg1("AbbvEx_Add: abbreviation %lS => %lS added at %d\n", abbreviation, expansion, index);
    return index;
}

int AbbvEx_RemoveAt(int index) {
    if (!s_abbvex.oStrTrans.RemoveAt(index)) {
        Dbg1("[Failed] AbbvEx_RemoveAt: can not remove abbreviation at %d.\n", index);
        return 0;
    }
    Dbg1("AbbvEx_RemoveAt: abbreviation at %d removed.\n", index);
    return 1;
}

int AbbvEx_RemoveAll() { return s_abbvex.oStrTrans.RemoveAll(); }

int AbbvEx_MarkForRemoveAt(int index) { return s_abbvex.oStrTrans.SetFlagAt(index, 1); }

int AbbvEx_RemoveAllMarked() { return s_abbvex.oStrTrans.RemoveAllWithFlag(); }

int AbbvEx_SetExpAt(int index, const unsigned short *expansion) {
    if (!s_abbvex.oStrTrans.SetDestStrAt(index, expansion)) {
        Dbg1("[Failed] AbbvEx_SetExpAt: can not change expansion at %d. to %lS\n", index,
             orEmpty(expansion));
        return 0;
    }
    Dbg1("AbbvEx_SetExpAt: expansion at %d has been changed to %lS.\n", index, expansion);
    return 1;
}

int AbbvEx_ReplaceAt(int index, const unsigned short *abbreviation, const unsigned short *expansion,
                     int *newIndex) {
    int nNewIndex = -1;
    if (!s_abbvex.oStrTrans.ReplaceAt(index, abbreviation, expansion, &nNewIndex)) {
        Dbg1("[Failed]  AbbvEx_ReplaceAt: can not replace abbreviation at %d\n", index);
        return 0;
    }
    if (newIndex != nullptr) *newIndex = nNewIndex;
    Dbg1("AbbvEx_ReplaceAt: old abbreviation at %d has been replaced by %lS => %lS at %d\n", index,
         orEmpty(s_abbvex.oStrTrans.GetSrcStrAt(nNewIndex)),
         orEmpty(s_abbvex.oStrTrans.GetDestStrAt(nNewIndex)), nNewIndex);
    return 1;
}

// ---------------------------------------------------------------------------
// Changed flag

int AbbvEx_IsChanged() { return s_abbvex.oStrTrans.IsChanged(); }

int AbbvEx_SetChangeFlag() { return s_abbvex.oStrTrans.SetChangeFlag(); }

int AbbvEx_ClearChangeFlag() {
    s_abbvex.oStrTrans.ClearChangeFlag();
    return 1;
}

// ---------------------------------------------------------------------------
// Streams

int AbbvEx_Serialize(CFSStreamBuffer &buffer) { return s_abbvex.oStrTrans.Serialize(buffer); }

int AbbvEx_Deserialize(CFSStreamBuffer &buffer) { return s_abbvex.oStrTrans.Deserialize(buffer); }

int AbbvEx_ReadAbbvExStream(CFSFile *file, const char *name) {
    return s_abbvex.oStrTrans.ReadStrTransStream(file, name);
}

int AbbvEx_AppendAbbvExStream(CFSFile *file, const char *name) {
    return s_abbvex.oStrTrans.AppendStrTransStream(file, name);
}

// ---------------------------------------------------------------------------
// Text import

// Reads and checks the header line; traces what is wrong. 1 or 0.
static int readHeader(TFIOHandle *file) {
    unsigned short line[kAbbvExHeaderUnits + 1];
    int end = 0;
    if (!TFIO_ReadLine(file, line, kAbbvExHeaderUnits + 1, nullptr, &end)) line[0] = 0;
    unsigned short *fields[3] = {nullptr, nullptr, nullptr};
    int nFields = 0;
    if (!UCS2_SplitLine(line, '!', fields, 3, &nFields) || nFields != 2) {
        Dbg1("[Failed] AbbvEx_Import >can not find abbreviation file header!\n");
        return 0;
    }
    if (UCS2_StrCmp(fields[0], kHeaderSignature) != 0 ||
        (UCS2_StrCmp(fields[1], kVersion2) != 0 && UCS2_StrCmp(fields[1], kVersion1) != 0)) {
        Dbg1("[Failed] AbbvEx_Import >wrong file signature and/or version number!\n");
        return 0;
    }
    return 1;
}

// Reads the next line into buffer (kImportLineCapacity units). 1 with the
// line; 0 at the end of the file (*tooLong clear) or for a line longer than
// kAbbvExMaxLineUnits (*tooLong set).
static int readLine(TFIOHandle *file, unsigned short *buffer, int *nUnits, int *tooLong) {
    int end = 0;
    *nUnits = 0;
    *tooLong = 0;
    if (!TFIO_ReadLine(file, buffer, kImportLineCapacity, nUnits, &end) || end) return 0;
    if (*nUnits > kAbbvExMaxLineUnits) {
        *tooLong = 1;
        return 0;
    }
    return 1;
}

// Replaces every "<ENTER>" of text by CR LF, in place and in one pass (the
// text only shrinks; a long line full of tokens stays linear).
static void decodeLineBreaks(unsigned short *text) {
    unsigned short *out = text;
    for (const unsigned short *p = text; *p != 0;) {
        int k = 0;
        while (k < kEnterTokenUnits && p[k] == kEnterToken[k]) ++k;
        if (k == kEnterTokenUnits) {
            *out++ = '\r';
            *out++ = '\n';
            p += kEnterTokenUnits;
        } else {
            *out++ = *p++;
        }
    }
    *out = 0;
}

// Reads the pairs after the header into table. 1 at the end of the file;
// 0 for a line too long, a pair that cannot be added or no work buffer.
// *nPairs receives the number of pairs added.
static int readPairs(TFIOHandle *file, const char *path, CStrTranslate &table, int *nPairs) {
    *nPairs = 0;
    // The abbreviation goes to the start of the buffer and its expansion
    // right behind it; the two extra units let each line be one unit too
    // long so that such a line is seen.
    unsigned short *work =
        static_cast<unsigned short *>(malloc((kAbbvExWorkUnits + 2) * sizeof(unsigned short)));
    if (work == nullptr) return 0;
    int ok = 1;
    int nLine = 1;  // the header
    int tooLong = 0;
    for (;;) {
        int nAbbvUnits = 0, nExpUnits = 0;
        ++nLine;
        if (!readLine(file, work, &nAbbvUnits, &tooLong)) break;
        unsigned short *expansion = work + nAbbvUnits + 1;
        ++nLine;
        // A last abbreviation without its expansion is ignored.
        if (!readLine(file, expansion, &nExpUnits, &tooLong)) break;
        decodeLineBreaks(expansion);
        if (table.Add(work, expansion, 1) < 0) {
            ok = 0;
            break;
        }
        ++*nPairs;
    }
    if (tooLong) {
        // A cut line would pair the wrong lines or import a cut expansion.
        Dbg1("[Failed] AbbvEx_Import > line %d of file '%s' is longer than %d units.\n", nLine,
             path, (int)kAbbvExMaxLineUnits);
        ok = 0;
    }
    free(work);
    return ok;
}

int AbbvEx_Import(const char *path) {
    unsigned int encoding = 0;
    TFIOHandle *file = path != nullptr ? TFIO_OpenForReadA(path, &encoding) : nullptr;
    int ok = file != nullptr && readHeader(file);
    // The pairs are gathered apart and take the module table's place only
    // once the whole file has been read, so a failure keeps the old table.
    CStrTranslate table;
    int nPairs = 0;
    if (ok) ok = readPairs(file, path, table, &nPairs);
    if (file != nullptr) TFIO_Close(&file);
    if (ok) {
        // An empty file empties the table in place, which marks it changed
        // when it held pairs; a new table of pairs is marked changed by its
        // adds.
        if (table.ItemCount() > 0)
            s_abbvex.oStrTrans = table;
        else
            ok = s_abbvex.oStrTrans.RemoveAll();
    }
    if (!ok) {
        Dbg1("[Failed] AbbvEx_Import: can not import abbreviations from the given file.\n");
        return 0;
    }
    Dbg1("AbbvEx_Import: %d lines imported from file '%s'.\n", nPairs, path);
    return 1;
}

// ---------------------------------------------------------------------------
// Text export

// Copies expansion into out (nCapacity units, terminator included) with
// every CR LF, then every remaining CR, then every remaining LF written as
// "<ENTER>" (one pass gives the same as the three replacements in turn).
// 1, or 0 when the result does not fit.
static int encodeLineBreaks(const unsigned short *expansion, unsigned short *out, int nCapacity) {
    int nOut = 0;
    for (const unsigned short *p = expansion; *p != 0; ++p) {
        if (*p == '\r' || *p == '\n') {
            if (*p == '\r' && p[1] == '\n') ++p;
            if (nOut + kEnterTokenUnits >= nCapacity) return 0;
            for (int k = 0; k < kEnterTokenUnits; ++k) out[nOut++] = kEnterToken[k];
        } else {
            if (nOut + 1 >= nCapacity) return 0;
            out[nOut++] = *p;
        }
    }
    out[nOut] = 0;
    return 1;
}

int AbbvEx_Export(const char *path, unsigned int encoding) {
    TFIOHandle *file = path != nullptr ? TFIO_OpenForWriteA(path, encoding) : nullptr;
    unsigned short *work =
        static_cast<unsigned short *>(malloc(kAbbvExWorkUnits * sizeof(unsigned short)));
    int ok = file != nullptr && work != nullptr && TFIO_WriteLine(file, kHeaderLine);
    int nItems = 0;
    int count = s_abbvex.oStrTrans.ItemCount();
    for (int i = 0; ok && i < count; ++i) {
        const unsigned short *abbreviation = s_abbvex.oStrTrans.GetSrcStrAt(i);
        const unsigned short *expansion = s_abbvex.oStrTrans.GetDestStrAt(i);
        ok = abbreviation != nullptr && expansion != nullptr &&
             encodeLineBreaks(expansion, work, kAbbvExWorkUnits) &&
             TFIO_WriteLine(file, abbreviation) && TFIO_WriteLine(file, work);
        if (ok) ++nItems;
    }
    // Lines are written without a break after the last one, so an empty
    // last expansion would read back as a missing one and its pair would
    // be lost; ending that line keeps it.
    if (ok && nItems > 0 && work[0] == 0) ok = TFIO_WriteString(file, kEmptyText);
    // The close reports any write of the file's life that failed.
    if (file != nullptr && !TFIO_Close(&file)) ok = 0;
    free(work);
    if (!ok) {
        Dbg1("[Failed] AbbvEx_Export: can not export abbreviations to file.\n");
        return 0;
    }
    Dbg1("AbbvEx_Export: %d items exported to file '%s'.\n", nItems, path);
    return 1;
}
