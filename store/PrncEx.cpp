// Pronunciation exceptions: the module table, rewriting a text with it,
// mapping positions back, and the stream, container and text forms. See
// PrncEx.h.
#include "store/PrncEx.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/FlexStr.h"
#include "MapCommon/StrTranslate.h"
#include "MapCommon/TFIO.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Fields.h"
#include "MapCommon/UCS2Map.h"
#include "store/PrncExInt.h"

namespace {
// One replacement whose length differs from the text it replaced (see the
// table in PrncEx.h); positions in UTF-16 units.
struct PrncExRangeNode {
    int nOutStart;  // position of the replacement in the rewritten text
    int nOutLen;    // length of the replacement
    int nInStart;   // position of the replaced text in the input text
    int nInLen;     // length of the replaced text
    int nShift;     // nAccumPosDiff after this node
};
}  // namespace

// ---------------------------------------------------------------------------
// Module state (main thread; lives for the whole process)

static struct {
    CStrTranslate oStrTrans;               // the table: word or phrase -> pronunciation
    CFlexStr<unsigned short> wstrInfo;     // information text stored with the table
    CFlexStr<unsigned short> wstrResult;   // the last rewritten text
    int nResultCapacity = 0;               // units reserved in wstrResult by this rewrite
    unsigned short *wszOrgnStr = nullptr;  // working copy of the text being rewritten
    int nAllocNumChars = 0;                // units allocated for wszOrgnStr
    PrncExRangeNode *pRngNodes = nullptr;  // range nodes of the last rewrite
    int nAlloNumOfNodes = 0;               // nodes allocated
    int nNumOfNodes = 0;                   // nodes used
    int nAccumPosDiff = 0;                 // sum of (replacement - replaced) lengths so far
    CFlexStr<char> strResultA;             // result of PrncEx_ApplyPrncExptnsA
    CFlexStr<char> strTmpWrdA;             // result of PrncEx_GetTmpWrdStrAtA
    CFlexStr<char> strTmpPrncA;            // result of PrncEx_GetTmpPrncStrAtA
} s_prncex;

namespace {
// Frees the working copy and the node array at exit.
class CPrncExHelper {
public:
    ~CPrncExHelper() {
        free(s_prncex.wszOrgnStr);
        s_prncex.wszOrgnStr = nullptr;
        s_prncex.nAllocNumChars = 0;
        free(s_prncex.pRngNodes);
        s_prncex.pRngNodes = nullptr;
        s_prncex.nAlloNumOfNodes = 0;
        s_prncex.nNumOfNodes = 0;
    }
};
CPrncExHelper s_oPrncExHelper;
}  // namespace

// ---------------------------------------------------------------------------

// Longest text a rewrite takes and longest result it builds, in units, so
// that every position and difference stays far inside an int.
enum { kMaxInputUnits = INT_MAX / 4, kMaxResultUnits = INT_MAX / 2 };

static const unsigned short kHeaderLine[] = {'V', 'o', 'c', 'a', 'l', 'i', 'm', 'b',
                                             'r', 'e', '!', '2', '.', '0', 0};
static const unsigned short kHeaderWord[] = {'V', 'o', 'c', 'a', 'l', 'i', 'm', 'b', 'r', 'e', 0};
static const unsigned short kHeaderVersion[] = {'2', '.', '0', 0};

const unsigned short *PrncEx_OrEmpty(const unsigned short *wsz) {
    static const unsigned short kEmptyText[] = {0};
    return wsz != nullptr ? wsz : kEmptyText;
}

const char *PrncEx_StreamName(const char *name) {
    return name != nullptr ? name : PRNCEX_STREAM_NAME;
}

static const char *fileSignature(const char *signature) {
    return (signature != nullptr && signature[0] != '\0') ? signature : PRNCEX_DEFAULT_FILE_SIGN;
}

// ---------------------------------------------------------------------------
// Rewriting

// Copies text into the working buffer (grown in steps of 128 units, kept
// between calls), so that the scan may terminate keys in place and the
// caller may pass the previous result. *pnUnits receives its length.
static int copyToWork(const unsigned short *text, int *pnUnits) {
    unsigned int nUnits = UCS2_StrLen(text);
    if (nUnits > (unsigned int)kMaxInputUnits) return 0;
    int nNeeded = (int)nUnits + 1;
    if (nNeeded > s_prncex.nAllocNumChars) {
        int nAlloc =
            (nNeeded + kPrncExWorkStepUnits - 1) / kPrncExWorkStepUnits * kPrncExWorkStepUnits;
        void *p = realloc(s_prncex.wszOrgnStr, (size_t)nAlloc * sizeof(unsigned short));
        if (p == nullptr) return 0;
        s_prncex.wszOrgnStr = static_cast<unsigned short *>(p);
        s_prncex.nAllocNumChars = nAlloc;
    }
    memcpy(s_prncex.wszOrgnStr, text, (size_t)nNeeded * sizeof(unsigned short));
    *pnUnits = (int)nUnits;
    return 1;
}

// Appends nUnits units of src to the result, reserving room by doubling so
// that a long text is not copied once per replacement.
static int appendResult(const unsigned short *src, int nUnits) {
    if (nUnits <= 0) return 1;
    int nLength = s_prncex.wstrResult.GetLength();
    if (nUnits > kMaxResultUnits - nLength) return 0;
    int nNeeded = nLength + nUnits;
    int nReserve = nNeeded;
    if (nNeeded > s_prncex.nResultCapacity) {
        long long nDoubled = 2LL * s_prncex.nResultCapacity;
        if (nDoubled > kMaxResultUnits) nDoubled = kMaxResultUnits;
        if (nDoubled > nReserve) nReserve = (int)nDoubled;
        if (nReserve < kPrncExWorkStepUnits) nReserve = kPrncExWorkStepUnits;
    }
    unsigned short *p = s_prncex.wstrResult.GetBuffer(nReserve);
    if (p == nullptr) return 0;
    if (nReserve > s_prncex.nResultCapacity) s_prncex.nResultCapacity = nReserve;
    memcpy(p + nLength, src, (size_t)nUnits * sizeof(unsigned short));
    s_prncex.wstrResult.ReleaseBuffer(nNeeded);
    return 1;
}

// Records a replacement of nInLen input units at nInStart by the nOutLen
// units just appended to the result; the node array grows by 16 nodes.
static int addRangeNode(int nInStart, int nInLen, int nOutLen) {
    if (s_prncex.nNumOfNodes >= s_prncex.nAlloNumOfNodes) {
        if (s_prncex.nAlloNumOfNodes > INT_MAX / (int)sizeof(PrncExRangeNode) - kPrncExNodeStep)
            return 0;
        int nAlloc = s_prncex.nAlloNumOfNodes + kPrncExNodeStep;
        void *p = realloc(s_prncex.pRngNodes, (size_t)nAlloc * sizeof(PrncExRangeNode));
        if (p == nullptr) return 0;
        s_prncex.pRngNodes = static_cast<PrncExRangeNode *>(p);
        s_prncex.nAlloNumOfNodes = nAlloc;
    }
    s_prncex.nAccumPosDiff += nOutLen - nInLen;
    PrncExRangeNode &node = s_prncex.pRngNodes[s_prncex.nNumOfNodes++];
    node.nOutStart = s_prncex.wstrResult.GetLength() - nOutLen;
    node.nOutLen = nOutLen;
    node.nInStart = nInStart;
    node.nInLen = nInLen;
    node.nShift = s_prncex.nAccumPosDiff;
    return 1;
}

// Appends the pronunciation of pair index in place of the nInLen input
// units at nInStart, with a range node when the lengths differ.
static int appendPronunciation(int index, int nInStart, int nInLen) {
    const unsigned short *pronunciation = s_prncex.oStrTrans.GetDestStrAt(index);
    if (pronunciation == nullptr) return 0;
    int nOutLen = FlexStr_LenW(pronunciation);
    if (!appendResult(pronunciation, nOutLen)) return 0;
    return nOutLen == nInLen || addRangeNode(nInStart, nInLen, nOutLen);
}

// Starts a rewrite: working copy, empty result, no nodes, zero shift.
static int beginRewrite(const unsigned short *text, int *pnUnits) {
    s_prncex.nNumOfNodes = 0;
    s_prncex.nAccumPosDiff = 0;
    if (text == nullptr || !copyToWork(text, pnUnits)) return 0;
    // Only now: text may have been the previous result.
    s_prncex.wstrResult.Empty();
    s_prncex.nResultCapacity = 0;
    return 1;
}

// Ends a rewrite: the result, or null (no nodes) after a failure.
static const unsigned short *endRewrite(int ok) {
    if (!ok) {
        s_prncex.nNumOfNodes = 0;
        s_prncex.nAccumPosDiff = 0;
        s_prncex.wstrResult.Empty();
        Dbg1(
            "[Failed]  PrncEx_ApplyPrncExptns: can not apply pronunciation translation to the "
            "input string\n");
        return nullptr;
    }
    Dbg1("PrncEx_ApplyPrncExptns: output '%lS'\n", (const unsigned short *)s_prncex.wstrResult);
    return s_prncex.wstrResult;
}

static int isDelimiterAt(const unsigned short *text, int nUnits, int i) {
    return i >= nUnits || UCS2Map_IsWordDelimiter(text[i]);
}

// The phrase scan. A candidate grows word by word (delimiters included)
// while some source begins with it; the longest candidate that is itself a
// source is the match. When the candidate cannot grow, the match is
// replaced and the scan resumes at the delimiter that ended it; without a
// match the scan resumes at the candidate's second word (when the key
// through it was found) or copies the candidate whole. Candidate starts
// only move forward, so the scan ends.
static int rewritePhrases(int nUnits) {
    unsigned short *text = s_prncex.wszOrgnStr;
    int nWordStart = -1;    // start of the open word, or -1
    int nCandStart = -1;    // start of the phrase candidate, or -1
    int nSecondStart = -1;  // start of the candidate's second word, or -1
    int nMatchLen = 0;      // length of the longest complete match, 0 for none
    int nMatchIndex = -1;   // its pair
    int i = 0;
    while (i <= nUnits) {
        if (!isDelimiterAt(text, nUnits, i)) {
            if (nWordStart < 0) nWordStart = i;
            ++i;
            continue;
        }
        int nKeyStart = nCandStart >= 0 ? nCandStart : nWordStart;
        if (nKeyStart >= 0) {
            // The key runs up to the delimiter: terminate it in place.
            unsigned short uSaved = text[i];
            text[i] = 0;
            int index = s_prncex.oStrTrans.FindSrcStrIndex(text + nKeyStart, 0, 0);
            text[i] = uSaved;
            if (index >= 0) {
                int bHadWord = nCandStart >= 0;
                nCandStart = nKeyStart;
                if (FlexStr_LenW(s_prncex.oStrTrans.GetSrcStrAt(index)) == i - nKeyStart) {
                    nMatchLen = i - nKeyStart;
                    nMatchIndex = index;
                }
                if (bHadWord && nSecondStart < 0 && nWordStart >= 0) nSecondStart = nWordStart;
                if (i < nUnits) {
                    // The delimiter becomes part of the candidate.
                    nWordStart = -1;
                    ++i;
                    continue;
                }
            }
        }
        // The candidate cannot grow.
        if (nMatchLen > 0) {
            if (!appendPronunciation(nMatchIndex, nCandStart, nMatchLen)) return 0;
            i = nCandStart + nMatchLen;
        } else if (nSecondStart >= 0) {
            if (!appendResult(text + nCandStart, nSecondStart - nCandStart)) return 0;
            i = nSecondStart;
        } else {
            int nFrom = nKeyStart >= 0 ? nKeyStart : i;
            // The candidate or the word, and the delimiter (not the NUL).
            if (!appendResult(text + nFrom, i - nFrom + (i < nUnits ? 1 : 0))) return 0;
            ++i;
        }
        nWordStart = nCandStart = nSecondStart = -1;
        nMatchLen = 0;
        nMatchIndex = -1;
    }
    return 1;
}

const unsigned short *PrncEx_ApplyPrncExptns(const unsigned short *text) {
    Dbg1("PrncEx_ApplyPrncExptns:  input '%lS'\n", PrncEx_OrEmpty(text));
    int nUnits = 0;
    int ok = beginRewrite(text, &nUnits);
    if (ok) ok = rewritePhrases(nUnits);
    return endRewrite(ok);
}

const unsigned short *PrncEx_ApplyPrncExptns1(const unsigned short *text) {
    Dbg1("PrncEx_ApplyPrncExptns:  input '%lS'\n", PrncEx_OrEmpty(text));
    int nUnits = 0;
    int ok = beginRewrite(text, &nUnits);
    unsigned short *work = s_prncex.wszOrgnStr;
    for (int i = 0; ok && i < nUnits;) {
        if (UCS2Map_IsWordDelimiter(work[i])) {
            ok = appendResult(work + i, 1);
            ++i;
            continue;
        }
        int nEnd = i;
        while (!isDelimiterAt(work, nUnits, nEnd)) ++nEnd;
        int index = -1;
        if (nEnd - i <= kPrncExMaxWordUnits) {
            unsigned short uSaved = work[nEnd];
            work[nEnd] = 0;
            index = s_prncex.oStrTrans.FindSrcStrIndex(work + i, 0, 1);
            work[nEnd] = uSaved;
        }
        ok =
            index >= 0 ? appendPronunciation(index, i, nEnd - i) : appendResult(work + i, nEnd - i);
        i = nEnd;
    }
    return endRewrite(ok);
}

const char *PrncEx_ApplyPrncExptnsA(const char *text) {
    if (text == nullptr) return nullptr;
    CFlexStr<unsigned short> wide(text);
    if (wide.GetLength() != (int)strlen(text)) return nullptr;
    return PrncEx_NarrowInto(s_prncex.strResultA, PrncEx_ApplyPrncExptns(wide));
}

// ---------------------------------------------------------------------------
// Mapping back

// Index of the last node whose output start is at or before nPos (strictly
// before with bStrict), or -1.
static int lastNodeBefore(long long nPos, int bStrict) {
    int lo = 0, hi = s_prncex.nNumOfNodes;  // answer in [lo - 1, hi - 1]
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        long long nStart = s_prncex.pRngNodes[mid].nOutStart;
        if (bStrict ? nStart < nPos : nStart <= nPos)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

static int clampToInt(long long n) {
    return n > INT_MAX ? INT_MAX : (n < INT_MIN ? INT_MIN : (int)n);
}

int PrncEx_RetrivOrgnRange(int outputStart, int outputLength, int *inputStart, int *inputLength,
                           int *repeated) {
    if (inputStart == nullptr) {
        Dbg1(
            "[Failed]  PrncEx_RetrivOrgnRange: can not apply pronunciation translation to the "
            "input string\n");
        return 0;
    }
    int nStart = outputStart, nLength = outputLength, bRepeated = 0;
    int k = lastNodeBefore(outputStart, 0);
    const PrncExRangeNode *node = k >= 0 ? &s_prncex.pRngNodes[k] : nullptr;
    if (node != nullptr && (long long)outputStart <= (long long)node->nOutStart + node->nOutLen) {
        // Within a replacement, its end included: the whole replaced text.
        nStart = node->nInStart;
        nLength = node->nInLen;
        bRepeated = outputStart != node->nOutStart;
    } else {
        if (node != nullptr) nStart = clampToInt((long long)outputStart - node->nShift);
        if (outputLength > 0 && s_prncex.nNumOfNodes > 0) {
            // The end is mapped as well, so that a range running into or over
            // later replacements covers what they replaced and no more.
            long long nEnd = (long long)outputStart + outputLength;
            int j = lastNodeBefore(nEnd, 1);
            long long nInEnd = nEnd;
            if (j >= 0) {
                const PrncExRangeNode &last = s_prncex.pRngNodes[j];
                if (nEnd <= (long long)last.nOutStart + last.nOutLen)
                    nInEnd = (long long)last.nInStart + last.nInLen;
                else
                    nInEnd = nEnd - last.nShift;
            }
            nLength = clampToInt(nInEnd > nStart ? nInEnd - nStart : 0);
        }
    }
    *inputStart = nStart;
    if (inputLength != nullptr) *inputLength = nLength;
    if (repeated != nullptr) *repeated = bRepeated;
    Dbg1("PrncEx_RetrivOrgnRange:  (%d, %d)=>(%d, %d) %s\n", outputStart, outputLength, nStart,
         nLength, bRepeated ? "repeated" : "");
    return 1;
}

void PrncEx_ClearRangeMap() {
    s_prncex.nNumOfNodes = 0;
    s_prncex.nAccumPosDiff = 0;
}

// ---------------------------------------------------------------------------
// The table

int PrncEx_Add(const unsigned short *word, const unsigned short *pronunciation) {
    if (word != nullptr && s_prncex.oStrTrans.FindSrcStrIndex(word, 0, 1) >= 0) {
        Dbg1("[Failed]  PrncEx_Add: word '%lS' alreay exists\n", word);
        return -1;
    }
    int index = s_prncex.oStrTrans.Add(word, pronunciation, 0);
    if (index < 0) {
        Dbg1("[Failed]  PrncEx_Add: can not ad pronunciation %lS => %lS\n", PrncEx_OrEmpty(word),
             PrncEx_OrEmpty(pronunciation));
        return -1;
    }
    Dbg1("PrncEx_Add: pronunciation %lS => %lS added at %d\n", word, pronunciation, index);
    return index;
}

int PrncEx_RemoveAt(int index) {
    if (!s_prncex.oStrTrans.RemoveAt(index)) {
        Dbg1("[Failed] PrncEx_RemoveAt: can not remove pronunciation at %d.\n", index);
        return 0;
    }
    Dbg1("PrncEx_RemoveAt: pronunciation at %d removed.\n", index);
    return 1;
}

int PrncEx_RemoveAll() { return s_prncex.oStrTrans.RemoveAll(); }

int PrncEx_MarkForRemoveAt(int index) { return s_prncex.oStrTrans.SetFlagAt(index, 1); }

int PrncEx_RemoveAllMarked() { return s_prncex.oStrTrans.RemoveAllWithFlag(); }

int PrncEx_SetFlagAt(int index, int on) { return s_prncex.oStrTrans.SetFlagAt(index, on); }

int PrncEx_IsFlagSetAt(int index) { return s_prncex.oStrTrans.IsFlagSetAt(index); }

int PrncEx_ClearFlagAll() { return s_prncex.oStrTrans.ClearFlagAll(); }

int PrncEx_ItemCount() { return s_prncex.oStrTrans.ItemCount(); }

const unsigned short *PrncEx_GetWrdStrAt(int index) {
    return s_prncex.oStrTrans.GetSrcStrAt(index);
}

const unsigned short *PrncEx_GetPrncStrAt(int index) {
    return s_prncex.oStrTrans.GetDestStrAt(index);
}

int PrncEx_SetPrncStrAt(int index, const unsigned short *pronunciation) {
    if (!s_prncex.oStrTrans.SetDestStrAt(index, pronunciation)) {
        Dbg1("[Failed] PrncEx_SetPrncStrAt: can not change pronunciation at %d. to %lS\n", index,
             PrncEx_OrEmpty(pronunciation));
        return 0;
    }
    Dbg1("PrncEx_SetPrncStrAt: pronunciation at %d has been changed to %lS.\n", index,
         pronunciation);
    return 1;
}

int PrncEx_ReplaceAt(int index, const unsigned short *word, const unsigned short *pronunciation,
                     int *newIndex) {
    int nNew = -1;
    if (!s_prncex.oStrTrans.ReplaceAt(index, word, pronunciation, &nNew)) {
        Dbg1("[Failed]  PrncEx_ReplaceAt: can not replace pronunciation at %d\n", index);
        return 0;
    }
    if (newIndex != nullptr) *newIndex = nNew;
    Dbg1("PrncEx_ReplaceAt: old pronunciation at %d has been replaced by %lS => %lS at %d\n", index,
         word, PrncEx_OrEmpty(s_prncex.oStrTrans.GetDestStrAt(nNew)), nNew);
    return 1;
}

int PrncEx_FindWrdStrIndex(const unsigned short *word, int whole) {
    return s_prncex.oStrTrans.FindSrcStrIndex(word, 0, whole);
}

int PrncEx_FindWrdIndexForScroll(const unsigned short *prefix, int *found) {
    return s_prncex.oStrTrans.FindSrcIndexForScroll(prefix, found);
}

int PrncEx_IsChanged() { return s_prncex.oStrTrans.IsChanged(); }

void PrncEx_ClearChangeFlag() { s_prncex.oStrTrans.ClearChangeFlag(); }

const unsigned short *PrncEx_GetInfoStr() {
    return s_prncex.wstrInfo.IsEmpty() ? nullptr : (const unsigned short *)s_prncex.wstrInfo;
}

int PrncEx_SetInfoStr(const unsigned short *text) {
    if (text == nullptr) return 0;
    CFlexStr<unsigned short> copy(text);
    if (copy.GetLength() != FlexStr_LenW(text)) return 0;
    s_prncex.wstrInfo = copy;
    return 1;
}

void PrncEx_ClearInfoStr() { s_prncex.wstrInfo.Empty(); }

// ---------------------------------------------------------------------------
// 8-bit forms

const char *PrncEx_NarrowInto(CFlexStr<char> &tmp, const unsigned short *wsz) {
    if (wsz == nullptr) return nullptr;
    CFlexStr<char> narrow(wsz);
    if (narrow.GetLength() != FlexStr_LenW(wsz)) return nullptr;
    tmp = narrow;
    return tmp;
}

int PrncEx_AddA(const char *word, const char *pronunciation) {
    if (word == nullptr || pronunciation == nullptr) return -1;
    CFlexStr<unsigned short> wideWord(word), widePronunciation(pronunciation);
    return PrncEx_Add(wideWord, widePronunciation);
}

const char *PrncEx_GetTmpWrdStrAtA(int index) {
    return PrncEx_NarrowInto(s_prncex.strTmpWrdA, PrncEx_GetWrdStrAt(index));
}

const char *PrncEx_GetTmpPrncStrAtA(int index) {
    return PrncEx_NarrowInto(s_prncex.strTmpPrncA, PrncEx_GetPrncStrAt(index));
}

int PrncEx_SetPrncStrAtA(int index, const char *pronunciation) {
    if (pronunciation == nullptr) return 0;
    CFlexStr<unsigned short> wide(pronunciation);
    return PrncEx_SetPrncStrAt(index, wide);
}

int PrncEx_ReplaceAtA(int index, const char *word, const char *pronunciation, int *newIndex) {
    if (word == nullptr) return 0;
    CFlexStr<unsigned short> wideWord(word);
    if (pronunciation == nullptr) return PrncEx_ReplaceAt(index, wideWord, nullptr, newIndex);
    CFlexStr<unsigned short> widePronunciation(pronunciation);
    return PrncEx_ReplaceAt(index, wideWord, widePronunciation, newIndex);
}

// ---------------------------------------------------------------------------
// Storage

int PrncEx_Serialize(CFSStreamBuffer &buffer) {
    int rc = s_prncex.oStrTrans.Serialize(buffer);
    if (rc == kCFSOk) rc = buffer.WriteCFlexStringW(s_prncex.wstrInfo);
    return rc;
}

int PrncEx_Deserialize(CFSStreamBuffer &buffer) {
    CFlexStr<unsigned short> info;
    int ok = s_prncex.oStrTrans.Deserialize(buffer);
    if (ok && buffer.GetUnreadSize() > 0) ok = buffer.ReadCFlexStringW(info);
    if (!ok) {
        // A damaged stream leaves nothing half read.
        s_prncex.oStrTrans.RemoveAll();
        s_prncex.wstrInfo.Empty();
        return 0;
    }
    s_prncex.wstrInfo = info;
    return 1;
}

int PrncEx_ReadPrncExStream(CFSFile *file, const char *name) {
    return s_prncex.oStrTrans.ReadStrTransStream(file, PrncEx_StreamName(name));
}

int PrncEx_AppendPrncExStream(CFSFile *file, const char *name) {
    return s_prncex.oStrTrans.AppendStrTransStream(file, PrncEx_StreamName(name));
}

// Opens a "PrncEx" file for reading and checks its version when one is
// given. 1, or 0 with the file closed.
static int openForReading(CFSFile &file, const unsigned short *path, const char *signature,
                          unsigned int version) {
    int ok = path != nullptr && file.SetSignature(fileSignature(signature)) &&
             file.OpenW(path, kCFSFileModeRead) == kCFSOk;
    if (ok && version != 0) {
        unsigned int nFileVersion = 0;
        ok = file.GetVersion(&nFileVersion) && nFileVersion == version;
    }
    if (!ok) file.CloseOnFailure();
    return ok;
}

int PrncEx_Load(const unsigned short *path, const char *signature, unsigned int version) {
    CFSFile file;
    int ok = openForReading(file, path, signature, version);
    if (ok) ok = s_prncex.oStrTrans.ReadStrTransStream(&file, PRNCEX_STREAM_NAME);
    if (ok) ok = file.Close();
    if (!ok) {
        file.CloseOnFailure();
        s_prncex.oStrTrans.RemoveAll();
        Dbg1("[Failed] PrncEx_Load: can not load pronunciation exception from file: '%lS'!\n",
             PrncEx_OrEmpty(path));
        return 0;
    }
    Dbg1("PrncEx_Load: pronunciation exceptions loaded from file: '%lS'.\n", path);
    return 1;
}

int PrncEx_Save(const unsigned short *path, const char *signature, unsigned int version) {
    int rc = kCFSErrWrite;
    CFSFile file;
    if (path != nullptr && file.SetSignature(fileSignature(signature))) {
        rc = file.OpenW(path, kCFSFileModeCreate);
        if (rc == kCFSOk &&
            !file.SetVersion(version != 0 ? version : (unsigned int)kPrncExFileVersion))
            rc = kCFSErrWrite;
        if (rc == kCFSOk) rc = PrncEx_AppendPrncExStream(&file, PRNCEX_STREAM_NAME);
        // A failed close deletes the side file and keeps the previous one.
        if (rc == kCFSOk && !file.Close()) rc = kCFSErrWrite;
        if (rc != kCFSOk) file.CloseOnFailure();
    }
    if (rc != kCFSOk) {
        Dbg1("[Failed] PrncEx_Save: can not save pronunciation exceptions to file: '%lS'!\n",
             PrncEx_OrEmpty(path));
        return rc;
    }
    Dbg1("PrncEx_Save: pronunciation exceptions saved to file: '%lS'.\n", path);
    return kCFSOk;
}

int PrncEx_Merge(const unsigned short *path, const char *signature, unsigned int version,
                 int *count) {
    if (count != nullptr) *count = 0;
    CStrTranslate oFile;
    CFSFile file;
    int ok = openForReading(file, path, signature, version);
    if (ok) ok = oFile.ReadStrTransStream(&file, PRNCEX_STREAM_NAME);
    if (ok) ok = file.Close();
    if (!ok) file.CloseOnFailure();
    int nPairs = 0;
    if (ok) {
        nPairs = oFile.ItemCount();
        if (count != nullptr) *count = nPairs;
        ok = s_prncex.oStrTrans.Merge(oFile);
    }
    if (!ok) {
        Dbg1(
            "[Failed] PrncEx_Merge: can not merge all pronunciation exceptions from file: "
            "'%lS'!\n",
            PrncEx_OrEmpty(path));
        return 0;
    }
    Dbg1("PrncEx_Merge: %d pronunciation exceptions have been merged from file: '%lS'.\n", nPairs,
         path);
    return 1;
}

void PrncEx_Unload() {
    s_prncex.oStrTrans.RemoveAll();
    s_prncex.wstrInfo.Empty();
}

// ---------------------------------------------------------------------------
// Text files

int PrncEx_ReadTextHeader(TFIOHandle *file) {
    unsigned short line[kPrncExHeaderUnits + 1];
    int end = 0;
    if (!TFIO_ReadLine(file, line, kPrncExHeaderUnits + 1, nullptr, &end) || end)
        return kPrncExHeaderMissing;
    unsigned short *fields[2];
    int nFields = 0;
    if (!UCS2_SplitLine(line, '!', fields, 2, &nFields) || nFields != 2)
        return kPrncExHeaderMissing;
    if (UCS2_StrCmp(fields[0], kHeaderWord) != 0 || UCS2_StrCmp(fields[1], kHeaderVersion) != 0)
        return kPrncExHeaderWrong;
    return kPrncExHeaderOk;
}

int PrncEx_ReadTextLine(TFIOHandle *file, unsigned short *line, unsigned short **word,
                        unsigned short **pronunciation) {
    int end = 0;
    if (!TFIO_ReadLine(file, line, kPrncExLineCapacity, nullptr, &end)) return kPrncExLineReadError;
    if (end) return kPrncExLineEnd;
    unsigned short *fields[3];
    int nFields = 0;
    if (!UCS2_SplitLine(line, ',', fields, 3, &nFields)) return kPrncExLineSplitError;
    if (nFields != 2) return kPrncExLineSkip;
    *word = fields[0];
    *pronunciation = fields[1];
    return kPrncExLinePair;
}

int PrncEx_WriteTextHeader(TFIOHandle *file) { return TFIO_WriteLine(file, kHeaderLine); }

int PrncEx_MakeTextLine(const unsigned short *word, const unsigned short *pronunciation,
                        unsigned short *line) {
    if (word == nullptr || pronunciation == nullptr) {
        line[0] = 0;
        return 0;
    }
    const unsigned short *fields[2] = {word, pronunciation};
    return UCS2_AssembleLine(fields, 2, ',', line, kPrncExLineCapacity, nullptr);
}

int PrncEx_Import(const char *path) {
    TFIOHandle *file = path != nullptr ? TFIO_OpenForReadA(path, nullptr) : nullptr;
    if (file == nullptr) {
        Dbg1("[Failed] PrncEx_Import > can not open file '%s'\n", path != nullptr ? path : "");
        return 0;
    }
    int ok = 0;
    switch (PrncEx_ReadTextHeader(file)) {
        case kPrncExHeaderOk:
            ok = 1;
            break;
        case kPrncExHeaderMissing:
            Dbg1("[Failed] PrncEx_Import >can not find abbreviation file header!\n");
            break;
        default:
            Dbg1("[Failed] PrncEx_Import >wrong file signature and/or version number!\n");
            break;
    }
    // The pairs are read into a table of their own, which replaces the
    // module table only once the whole file has been read: a damaged file
    // never leaves the table half replaced.
    CStrTranslate oRead;
    unsigned short line[kPrncExLineCapacity];
    for (int nLine = 1; ok; ++nLine) {
        unsigned short *word = nullptr, *pronunciation = nullptr;
        int rc = PrncEx_ReadTextLine(file, line, &word, &pronunciation);
        if (rc == kPrncExLineEnd) break;
        if (rc == kPrncExLineReadError) {
            Dbg1("[Failed] PrncEx_Import > Failed in reading line %d of file '%s'\n", nLine, path);
            ok = 0;
        } else if (rc == kPrncExLineSplitError) {
            Dbg1("[Failed] PrncEx_Import > Failed in parsing line No. %d in file '%s'!\n", nLine,
                 path);
            ok = 0;
        } else if (rc == kPrncExLinePair && oRead.Add(word, pronunciation, 1) < 0) {
            Dbg1("[Failed] PrncEx_Import > Faild to add string pair at line %d in file '%s'\n",
                 nLine, path);
            ok = 0;
        }
    }
    TFIO_Close(&file);
    if (!ok) return 0;
    if (oRead.ItemCount() > 0)
        s_prncex.oStrTrans = oRead;  // shares the block read, whose changed flag is set
    else
        ok = s_prncex.oStrTrans.RemoveAll();
    return ok;
}

int PrncEx_Export(const char *path, int encoding) {
    TFIOHandle *file = path != nullptr ? TFIO_OpenForWriteA(path, (unsigned int)encoding) : nullptr;
    if (file == nullptr) {
        Dbg1("[Failed] PrncEx_Export > Failed in writing line %d to file '%s'\n", 0,
             path != nullptr ? path : "");
        return 0;
    }
    int ok = PrncEx_WriteTextHeader(file);
    if (!ok) Dbg1("[Failed] PrncEx_Export > Failed in writing line %d to file '%s'\n", 0, path);
    unsigned short line[kPrncExLineCapacity];
    int n = s_prncex.oStrTrans.ItemCount();
    for (int i = 0; ok && i < n; ++i) {
        const unsigned short *word = s_prncex.oStrTrans.GetSrcStrAt(i);
        const unsigned short *pronunciation = s_prncex.oStrTrans.GetDestStrAt(i);
        // A pair left without pronunciation (memory ran out in a
        // replacement) has no line.
        if (word == nullptr || pronunciation == nullptr) continue;
        if (!PrncEx_MakeTextLine(word, pronunciation, line)) {
            Dbg1(
                "[Failed] PrncEx_Export > Failed in making line %d with string pair '%lS' "
                "'%lS'\n",
                i + 1, word, pronunciation);
            ok = 0;
        } else if (!TFIO_WriteLine(file, line)) {
            Dbg1("[Failed] PrncEx_Export > Failed in writing line %d to file '%s'\n", i + 1, path);
            ok = 0;
        }
    }
    // Buffered text reaches the file only when it is closed: a failed close
    // loses lines and fails the export.
    if (!TFIO_Close(&file) && ok) {
        Dbg1("[Failed] PrncEx_Export > Failed in writing line %d to file '%s'\n", n, path);
        ok = 0;
    }
    return ok;
}
