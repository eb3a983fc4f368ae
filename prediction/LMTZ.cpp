// Lemmatizer: see LMTZ.h.
#include "prediction/LMTZ.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSFunctions.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/ClassObject.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/StringPool.h"
#include "MapCommon/TFIO.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Fields.h"

namespace {

const char kSignature[] = "LMA";
const char kStreamName[] = "LEMMA_DATA";
const unsigned kFileVersion = 100;  // written; not compared on reading

enum { kNumPos = 4, kMaxRules = 8, kMaxRuleUnits = 4 };

// A detachment rule: a word ending in suffix gives the candidate with the
// suffix replaced by ending (ASCII, at most 4 units each).
struct Rule {
    const char *suffix;
    const char *ending;
};

// The four arrays of one part of speech (see the file layout in LMTZ.h).
struct LmtzMap {
    TCArray<unsigned short> fwd;       // forward records
    TCArray<unsigned short> fwdIndex;  // offsets of the forward records by word index
    TCArray<unsigned short> rev;       // reverse records
    TCArray<unsigned short> revIndex;  // offsets of the reverse records by word index
};

// The suffix rules of the WordNet morphology, in their order, by part of
// speech (noun, verb, adjective, adverb).
const Rule kNounRules[] = {{"ches", "ch"}, {"ies", "y"},   {"men", "man"}, {"s", ""},
                           {"ses", "s"},   {"shes", "sh"}, {"xes", "x"},   {"zes", "z"}};
const Rule kVerbRules[] = {{"ed", ""},   {"ed", "e"}, {"es", ""},   {"es", "e"},
                           {"ies", "y"}, {"ing", ""}, {"ing", "e"}, {"s", ""}};
const Rule kAdjRules[] = {{"er", ""}, {"er", "e"}, {"est", ""}, {"est", "e"}};

// ---------------------------------------------------------------------------
// Module state

struct {
    CStringPool *pool;           // every word of the exception lists; null when not loaded
    LmtzMap maps[kNumPos];       // noun, verb, adjective, adverb
    const Rule *rules[kNumPos];  // the rule table of each part of speech
    int nRules[kNumPos];         // its number of rules; 0 before the tables are built
    LmtzIsWordFn isWord;         // the word test, or null
} s;

// ---------------------------------------------------------------------------
// Small helpers

void buildRules() {
    s.rules[0] = kNounRules;
    s.nRules[0] = 8;
    s.rules[1] = kVerbRules;
    s.nRules[1] = 8;
    s.rules[2] = kAdjRules;
    s.nRules[2] = 4;
    s.rules[3] = nullptr;
    s.nRules[3] = 0;
}

void clearMaps() {
    for (LmtzMap &m : s.maps) {
        m.fwd.RemoveAll();
        m.fwdIndex.RemoveAll();
        m.rev.RemoveAll();
        m.revIndex.RemoveAll();
    }
}

void releaseAll() {
    delete s.pool;
    s.pool = nullptr;
    clearMaps();
    for (int p = 0; p < kNumPos; ++p) {
        s.rules[p] = nullptr;
        s.nRules[p] = 0;
    }
    s.isWord = nullptr;
}

int asciiLength(const char *a) {
    int n = 0;
    while (a[n] != 0) ++n;
    return n;
}

// 1 when the nUnits-unit word ends with the ASCII text.
int endsWith(const unsigned short *word, int nUnits, const char *ascii) {
    int nTail = asciiLength(ascii);
    if (nTail > nUnits) return 0;
    for (int i = 0; i < nTail; ++i)
        if (word[nUnits - nTail + i] != (unsigned char)ascii[i]) return 0;
    return 1;
}

// Writes word with its last nCut units replaced by the ASCII tail into out
// (room for kLmtzResultUnits units). 0 when it does not fit.
int replaceTail(const unsigned short *word, int nUnits, int nCut, const char *tail,
                unsigned short *out) {
    int nTail = asciiLength(tail);
    int nKeep = nUnits - nCut;
    if (nKeep < 0 || nKeep + nTail + 1 > kLmtzResultUnits) return 0;
    for (int i = 0; i < nKeep; ++i) out[i] = word[i];
    for (int i = 0; i < nTail; ++i) out[nKeep + i] = (unsigned char)tail[i];
    out[nKeep + nTail] = 0;
    return 1;
}

// Collects results into an _LmtzEnum.
class Results {
public:
    explicit Results(_LmtzEnum *r) : m_r(r), m_nUsed(0), m_bFailed(0) { m_r->count = 0; }
    int contains(const unsigned short *w) const {
        for (int i = 0; i < m_r->count; ++i)
            if (UCS2_StrCmp(m_r->results[i], w) == 0) return 1;
        return 0;
    }
    // Adds w; a result beyond 16 or the buffer fails the whole call.
    void add(const unsigned short *w) {
        if (m_bFailed) return;
        int nUnits = (int)UCS2_StrLen(w);
        if (m_r->count >= kLmtzMaxResults || m_nUsed + nUnits + 1 > kLmtzResultUnits) {
            m_bFailed = 1;
            return;
        }
        unsigned short *dst = m_r->buffer + m_nUsed;
        for (int i = 0; i <= nUnits; ++i) dst[i] = w[i];
        m_r->results[m_r->count++] = dst;
        m_nUsed += nUnits + 1;
    }
    int failed() const { return m_bFailed; }
    // The call's result: 1, or 0 with a count of 0 after a failure.
    int finish() {
        if (!m_bFailed) return 1;
        m_r->count = 0;
        return 0;
    }

private:
    _LmtzEnum *m_r;
    int m_nUsed;    // units of the buffer in use
    int m_bFailed;  // a result did not fit
};

// Binary search of index (offsets into map, sorted by the word index at
// each offset) for wordIndex; the record's offset, or -1.
int findExcWordOffset(int wordIndex, const TCArray<unsigned short> &map,
                      const TCArray<unsigned short> &index) {
    int lo = 0, hi = index.GetSize() - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int off = index[mid];
        int w = map[off];
        if (w == wordIndex) return off;
        if (w < wordIndex)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// Adds the n listed forms of the record at off.
void addRecordForms(const TCArray<unsigned short> &map, int off, Results &res) {
    int n = map[off + 1];
    for (int i = 0; i < n; ++i) {
        const unsigned short *w = s.pool->GetStringAt(map[off + 2 + i]);
        if (w != nullptr) res.add(w);
    }
}

// ---------------------------------------------------------------------------
// Loading and checking

// Checks one map against the pool: every offset of the index leads to a
// record lying wholly in the map, every index of the record names a pool
// string, and the index is sorted by word index. 1 or 0.
int checkMap(const TCArray<unsigned short> &map, const TCArray<unsigned short> &index,
             int nPoolItems) {
    int nUnits = map.GetSize();
    int previous = -1;
    for (int i = 0; i < index.GetSize(); ++i) {
        int off = index[i];
        if (off + 2 > nUnits) return 0;
        int n = map[off + 1];
        if (off + 2 + n > nUnits) return 0;
        for (int k = 0; k < n + 2; ++k) {
            if (k == 1) continue;
            if (map[off + k] >= nPoolItems) return 0;
        }
        if (map[off] < previous) return 0;
        previous = map[off];
    }
    return 1;
}

// Reads or writes the sixteen arrays in the file order, by the direction
// of the buffer. 1 or 0.
int serializeMaps(CFSStreamBuffer &buffer) {
    for (LmtzMap &m : s.maps) {
        if (!m.fwd.Serialize(buffer, nullptr)) return 0;
        if (!m.fwdIndex.Serialize(buffer, nullptr)) return 0;
        if (!m.rev.Serialize(buffer, nullptr)) return 0;
        if (!m.revIndex.Serialize(buffer, nullptr)) return 0;
    }
    return 1;
}

int loadFile(const char *path) {
    CFSFile file(kSignature);
    if (file.OpenA(path, kCFSFileModeRead) != kCFSOk) return 0;
    CFSStream *stream = nullptr;
    int ok = file.OpenStreamA(&stream, kStreamName);
    if (!ok) stream = nullptr;
    {
        CFSStreamBuffer buffer;
        ok = ok && buffer.AttachStream(stream);
        ok = ok && (s.pool = new (std::nothrow) CStringPool(256)) != nullptr;
        ok = ok && s.pool->Deserialize(buffer);
        ok = ok && s.pool->SetMutable(0);
        ok = ok && serializeMaps(buffer);
        buffer.DetachStream();
    }
    if (stream != nullptr && !file.CloseStream(stream)) ok = 0;
    if (ok) {
        ok = file.Close();
    } else {
        file.CloseOnFailure();
    }
    for (int p = 0; ok && p < kNumPos; ++p) {
        const LmtzMap &m = s.maps[p];
        int nItems = s.pool->GetItemCount();
        ok = checkMap(m.fwd, m.fwdIndex, nItems) && checkMap(m.rev, m.revIndex, nItems);
        if (!ok) Dbg1("[Failed] LMTZ_Init> damaged map %d\n", p);
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Compilation

// Reads the exception file line by line and hands the non-empty fields of
// each line (at most 16) to onLine. 1 when the end of the file was reached
// and onLine never failed.
template <class Fn>
int forEachExcLine(const char *path, Fn onLine) {
    TFIOHandle *h = TFIO_OpenForReadA(path, nullptr);
    if (h == nullptr) return 0;
    unsigned short line[kLmtzMaxLineUnits + 1];
    int ok = 1;
    for (;;) {
        int nUnits = 0, atEnd = 0;
        if (!TFIO_ReadLine(h, line, kLmtzMaxLineUnits + 1, &nUnits, &atEnd)) {
            ok = 0;
            break;
        }
        if (atEnd) break;
        unsigned short *fields[kLmtzMaxLineFields];
        int nFields = 0;
        // A line of more than 16 fields keeps its first 16.
        UCS2_SplitLine(line, ' ', fields, kLmtzMaxLineFields, &nFields);
        std::vector<const unsigned short *> words;
        for (int i = 0; i < nFields; ++i)
            if (fields[i] != nullptr && fields[i][0] != 0) words.push_back(fields[i]);
        if (!onLine(words)) {
            ok = 0;
            break;
        }
    }
    TFIO_Close(&h);
    return ok;
}

// Builds the map of one part of speech from its exception file, with pool
// indices that the pool (complete by now) gives.
int buildMapsFromExcFile(const char *path, LmtzMap &m) {
    m.fwd.RemoveAll();
    m.fwdIndex.RemoveAll();
    m.rev.RemoveAll();
    m.revIndex.RemoveAll();
    std::vector<std::vector<unsigned short>> forward;  // (word, forms...) per line
    std::vector<std::vector<unsigned short>> reverse;  // (base, forms...) per base form
    std::map<unsigned short, size_t> reverseOf;        // base index -> its reverse record
    int ok = forEachExcLine(path, [&](const std::vector<const unsigned short *> &words) {
        if (words.size() < 2) return 1;
        std::vector<unsigned short> rec;
        for (const unsigned short *w : words) {
            int index = s.pool->FindIndexExact(w);
            if (index < 0 || index > kLmtzMaxPoolIndex) return 0;
            rec.push_back((unsigned short)index);
        }
        for (size_t i = 1; i < rec.size(); ++i) {
            auto it = reverseOf.find(rec[i]);
            if (it == reverseOf.end()) {
                reverseOf[rec[i]] = reverse.size();
                reverse.push_back({rec[i], rec[0]});
            } else {
                std::vector<unsigned short> &r = reverse[it->second];
                if (std::find(r.begin() + 1, r.end(), rec[0]) == r.end()) r.push_back(rec[0]);
            }
        }
        forward.push_back(rec);
        return 1;
    });
    if (!ok) return 0;
    // Records as (word, n, forms...), each list in order; the indexes hold
    // the records' offsets sorted by word index. Offsets must fit 16 bits.
    auto store = [](std::vector<std::vector<unsigned short>> &records, TCArray<unsigned short> &map,
                    TCArray<unsigned short> &index) {
        std::vector<std::pair<unsigned short, unsigned short>> byWord;
        for (std::vector<unsigned short> &r : records) {
            std::sort(r.begin() + 1, r.end());
            int off = map.GetSize();
            if (off + 1 + (int)r.size() > 0x10000) return 0;
            byWord.push_back({r[0], (unsigned short)off});
            if (map.Add(r[0]) < 0 || map.Add((unsigned short)(r.size() - 1)) < 0) return 0;
            for (size_t i = 1; i < r.size(); ++i)
                if (map.Add(r[i]) < 0) return 0;
        }
        std::stable_sort(
            byWord.begin(), byWord.end(),
            [](const std::pair<unsigned short, unsigned short> &a,
               const std::pair<unsigned short, unsigned short> &b) { return a.first < b.first; });
        for (const auto &wo : byWord)
            if (index.Add(wo.second) < 0) return 0;
        return 1;
    };
    return store(forward, m.fwd, m.fwdIndex) && store(reverse, m.rev, m.revIndex);
}

int writeFile(const char *outPath) {
    CFSFile file(kSignature);
    CFSStream *stream = nullptr;
    int ok = file.OpenA(outPath, kCFSFileModeCreate) == kCFSOk;
    ok = ok && file.SetVersion(kFileVersion);
    ok = ok && file.AppendNewStreamA(&stream, kStreamName, 0) == kCFSOk;
    if (!ok) stream = nullptr;
    {
        CFSStreamBuffer buffer;
        ok = ok && buffer.AttachStream(stream) && buffer.SetStoring(1);
        ok = ok && s.pool->Serialize(buffer) == 0;
        ok = ok && serializeMaps(buffer);
        if (stream != nullptr && !buffer.DetachStream()) ok = 0;
    }
    if (stream != nullptr && !file.CloseStream(stream)) ok = 0;
    if (ok) {
        ok = file.Close();
    } else {
        file.CloseOnFailure();
    }
    return ok;
}

}  // namespace

// ---------------------------------------------------------------------------
// Public functions

int LMTZ_Init(const char *path) {
    if (s.pool != nullptr) {
        // A second Init releases the module and fails.
        releaseAll();
        Dbg1("[Failed] LMTZ_Init: Failed!\n");
        return 0;
    }
    releaseAll();
    buildRules();
    int ok = path != nullptr && loadFile(path);
    if (!ok) {
        releaseAll();
        Dbg1("[Failed] LMTZ_Init: Failed!\n");
        return 0;
    }
    s.isWord = LMTZ_IsWord;
    Dbg1("LMTZ_Init: Success!\n");
    return 1;
}

void LMTZ_Deinit() { releaseAll(); }

int LMTZ_IsInitialized() { return s.pool != nullptr; }

void LMTZ_SetIsWordCallBack(LmtzIsWordFn test) { s.isWord = test; }

int LMTZ_IsWord(const unsigned short *candidate, int) {
    return candidate != nullptr && candidate[0] != 0;
}

int LMTZ_Lemmatize(const unsigned short *word, int partsOfSpeech, _LmtzEnum *result) {
    if (result == nullptr) return 0;
    result->count = 0;
    if (word == nullptr || s.pool == nullptr || word[0] == 0) return 0;
    int nUnits = (int)UCS2_StrLen(word);
    if (nUnits >= kLmtzResultUnits) return 0;  // no result of it could fit
    Results res(result);
    int wordIndex = s.pool->FindIndexExact(word);
    unsigned short candidate[kLmtzResultUnits];
    for (int p = 0; p < kNumPos && !res.failed(); ++p) {
        int flag = 1 << p;
        if ((partsOfSpeech & flag) == 0) continue;
        const LmtzMap &m = s.maps[p];
        int off = wordIndex >= 0 ? findExcWordOffset(wordIndex, m.fwd, m.fwdIndex) : -1;
        if (off >= 0) {
            // Irregular: the listed base forms only.
            addRecordForms(m.fwd, off, res);
            continue;
        }
        if (flag == kLmtzNoun) {
            if (nUnits == 1) continue;
            if (endsWith(word, nUnits, "ful")) {
                res.add(word);
                continue;
            }
            if (endsWith(word, nUnits, "ss")) continue;
        }
        if (s.isWord == nullptr) continue;
        for (int r = 0; r < s.nRules[p] && !res.failed(); ++r) {
            const Rule &rule = s.rules[p][r];
            if (!endsWith(word, nUnits, rule.suffix)) continue;
            if (!replaceTail(word, nUnits, asciiLength(rule.suffix), rule.ending, candidate))
                continue;
            if (s.isWord(candidate, flag) && !res.contains(candidate)) res.add(candidate);
        }
    }
    return res.finish();
}

int LMTZ_Delemmatize(const unsigned short *word, int partsOfSpeech, _LmtzEnum *result,
                     int applyRules) {
    if (result == nullptr) return 0;
    result->count = 0;
    if (word == nullptr || s.pool == nullptr || word[0] == 0) return 0;
    int nUnits = (int)UCS2_StrLen(word);
    if (nUnits >= kLmtzResultUnits) return 0;
    Results res(result);
    int wordIndex = s.pool->FindIndexExact(word);
    for (int p = 0; p < kNumPos && wordIndex >= 0; ++p) {
        if ((partsOfSpeech & (1 << p)) == 0) continue;
        const LmtzMap &m = s.maps[p];
        int off = findExcWordOffset(wordIndex, m.rev, m.revIndex);
        if (off >= 0) addRecordForms(m.rev, off, res);
    }
    if (applyRules) {
        // Each distinct suffix once, with the longest ending of the word
        // that a rule replaces by it.
        struct Candidate {
            const char *suffix;
            const char *ending;
        };
        std::vector<Candidate> table;
        for (int p = 0; p < kNumPos; ++p) {
            if ((partsOfSpeech & (1 << p)) == 0) continue;
            for (int r = 0; r < s.nRules[p]; ++r) {
                const Rule &rule = s.rules[p][r];
                if (!endsWith(word, nUnits, rule.ending)) continue;
                auto it = std::find_if(table.begin(), table.end(), [&](const Candidate &c) {
                    return strcmp(c.suffix, rule.suffix) == 0;
                });
                if (it == table.end()) {
                    table.push_back({rule.suffix, rule.ending});
                } else if (asciiLength(rule.ending) > asciiLength(it->ending)) {
                    it->ending = rule.ending;
                }
            }
        }
        unsigned short candidate[kLmtzResultUnits];
        for (size_t i = 0; i < table.size() && s.isWord != nullptr && !res.failed(); ++i) {
            if (!replaceTail(word, nUnits, asciiLength(table[i].ending), table[i].suffix,
                             candidate))
                continue;
            if (!res.contains(candidate) && s.isWord(candidate, kLmtzAdverb)) res.add(candidate);
        }
    }
    return res.finish();
}

int LMTZ_MakeFileFromWordNetExcFiles(const char *nounFile, const char *verbFile,
                                     const char *adjectiveFile, const char *adverbFile,
                                     const char *outPath) {
    if (nounFile == nullptr || verbFile == nullptr || adjectiveFile == nullptr ||
        adverbFile == nullptr || outPath == nullptr)
        return 0;
    if (s.pool != nullptr) {
        releaseAll();
        return 0;
    }
    const char *files[kNumPos] = {nounFile, verbFile, adjectiveFile, adverbFile};
    for (const char *f : files) {
        int isFolder = 0;
        if (!CFS_FileExistsA(f, &isFolder) || isFolder) return 0;
    }
    int ok = (s.pool = new (std::nothrow) CStringPool(4096)) != nullptr;
    for (int p = 0; ok && p < kNumPos; ++p) {
        ok = forEachExcLine(files[p], [](const std::vector<const unsigned short *> &words) {
            for (const unsigned short *w : words) {
                int index = 0, existed = 0;
                if (!s.pool->Insert(w, &index, &existed)) return 0;
            }
            return 1;
        });
    }
    if (ok && s.pool->GetItemCount() - 1 > kLmtzMaxPoolIndex) {
        Dbg1("[Failed] LMTZ_MakeFileFromWordNetExcFiles> %d words do not fit 16-bit indices\n",
             s.pool->GetItemCount());
        ok = 0;
    }
    for (int p = 0; ok && p < kNumPos; ++p) ok = buildMapsFromExcFile(files[p], s.maps[p]);
    ok = ok && writeFile(outPath);
    if (!ok) Dbg1("[Failed] LMTZ_MakeFileFromWordNetExcFiles> can not compile '%s'\n", outPath);
    releaseAll();
    return ok;
}
