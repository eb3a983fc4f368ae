// Phonetic spelling data: reading "Spelling.pws" into a PhoneticPrediction
// and deriving the search's tables. Layout and limits in PhonInt.h.
#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/DialectMap.h"
#include "MapCommon/UCS2.h"
#include "prediction/PhonInt.h"
#include "prediction/PhonWorkers.h"
#include "store/TVXDictManProps.h"

namespace {

// The signature is given to CFSFile before the file is opened; a stored version other than
// kVersion fails the load in deserialize.
const char kSignature[] = "PHONETICPREDICTION";
const unsigned kVersion = 0;
// The unit "×", which makes a phoneme string count as length 0 in deriveTables. It lies below 256,
// so narrowSymbols lets it through.
const unsigned short kSilent = 0x00D7;

// Reports a load failure where it is found.
#define PHON_FAIL(msg, ...)                                 \
    do {                                                    \
        Dbg1("[Failed] %s: " msg, __func__, ##__VA_ARGS__); \
        return 0;                                           \
    } while (0)

int lenW(const unsigned short *s) {
    int n = 0;
    while (s != nullptr && s[n] != 0) ++n;
    return n;
}

// 1 when every unit of s is below 256.
int narrowSymbols(const unsigned short *s) {
    // Guards the tables indexed directly by a symbol (m_superBits, m_vowelSymbols) and the
    // narrowing to unsigned char in deriveTables. A null string passes.
    for (; s != nullptr && *s != 0; ++s) {
        if (*s >= 256) return 0;
    }
    return 1;
}

// Opens the named stream, attaches a buffer, runs read, detaches and
// closes. 1 when all steps and the read succeeded.
int readStream(CFSFile *file, const char *name, const std::function<int(CFSStreamBuffer &)> &read) {
    // Once the stream is open, detaching and closing are tried even when read failed, and a
    // failure of either turns the result to 0. The buffer lives in an inner block so that it is
    // destroyed before its stream is closed.
    CFSStream *stream = nullptr;
    if (!file->OpenStreamA(&stream, name)) {
        Dbg1("attachStream >> Couldn't open stream\n");
        return 0;
    }
    int ok = 1;
    {
        CFSStreamBuffer buffer;
        if (!buffer.AttachStream(stream)) {
            Dbg1("attachStream >> Couldn't attach stream\n");
            ok = 0;
        }
        if (ok) ok = read(buffer);
        if (buffer.IsFile() && !buffer.DetachStream()) {
            Dbg1("detachStream >> Couldn't detach stream\n");
            ok = 0;
        }
    }
    if (!file->CloseStream(stream)) {
        Dbg1("detachStream >> Couldn't close stream\n");
        ok = 0;
    }
    return ok;
}

// The word-list heap reader's check: the ordinal-th list must start at the
// ordinal-th entry's offset.
struct HeapCheck {
    PhoneticPrediction *self;
    int nRead;
};

// Passed to CStrHeap::Deserialize by populateStrHeap, which afterwards compares nRead with
// m_nEntries. The pronunciation table must be loaded first, because the entry count and the
// expected offsets come from it. Ordinals count from 0, so a last ordinal of 4 leaves nRead at 5.
int heapPut(unsigned int offset, int ordinal, void *user) {
    HeapCheck *check = static_cast<HeapCheck *>(user);
    check->nRead = ordinal + 1;
    if (ordinal < 0 || ordinal >= check->self->m_nEntries ||
        (unsigned)check->self->m_pronunciations.GetValueAt(ordinal).nWordListOffset != offset) {
        Dbg1("strHeapDeserializeCallback >> Offset in strHeap and kvTable do not match\n");
        return 0;
    }
    return 1;
}

}  // namespace

// The meaning of pOther changes with action: the stream buffer to read from when deserializing,
// another PhonemeInfo when comparing. A value is stored as two ints, weight then offset, and
// ptValue is written once both were read. Whatever is not handled here goes to the base class.
int PhonemeKVTable::ValueCallback(KVTAction action, PhonemeInfo *ptValue, const void *pOther) {
    if (action == kKVTActionDeserialize) {
        if (m_hKVTable == nullptr || ptValue == nullptr || pOther == nullptr) return 0;
        CFSStreamBuffer *buffer = static_cast<CFSStreamBuffer *>(const_cast<void *>(pOther));
        int weight = 0, offset = 0;
        if (!buffer->ReadInt(&weight) || !buffer->ReadInt(&offset)) return 0;
        ptValue->nWeight = weight;
        ptValue->nWordListOffset = offset;
        return 1;
    }
    if (action == kKVTActionCompare && ptValue != nullptr && pOther != nullptr &&
        m_hKVTable != nullptr) {
        const PhonemeInfo *other = static_cast<const PhonemeInfo *>(pOther);
        // Larger weights first.
        return other->nWeight > ptValue->nWeight ? 1 : (other->nWeight < ptValue->nWeight ? -1 : 0);
    }
    return CKVTable<PhonemeInfo>::ValueCallback(action, ptValue, pOther);
}

PhonTables::PhonTables() : nLanguage(0), nEntries(0) {
    memset(superBits, 0, sizeof superBits);
    memset(vowelSymbols, 0, sizeof vowelSymbols);
}

PhonTables::~PhonTables() {
    mapping.Unload();
    weakSounds.Unload();
    superSounds.Unload();
}

// Makes a table set of its own, for an object that loads the file. The other constructor takes an
// existing set, so that several objects can search the same data while keeping separate search
// state.
PhoneticPrediction::PhoneticPrediction() : PhoneticPrediction(std::make_shared<PhonTables>()) {}

// Shared ownership keeps the tables alive as long as an object uses them. m_nMinLen 1000 and
// m_nMaxLen -1 start as an inverted, empty range, the same values deriveTables gives a chunk's
// lengths.
PhoneticPrediction::PhoneticPrediction(const std::shared_ptr<PhonTables> &tables)
    : m_tables(tables),
      m_nLanguage(tables->nLanguage),
      m_pronunciations(tables->pronunciations),
      m_nEntries(tables->nEntries),
      m_keys(tables->keys),
      m_keyLengths(tables->keyLengths),
      m_superSymbols(tables->superSymbols),
      m_superStart(tables->superStart),
      m_superSeq(tables->superSeq),
      m_sourceBits(tables->sourceBits),
      m_wordLists(tables->wordLists),
      m_mapping(tables->mapping),
      m_chunkStrings(tables->chunkStrings),
      m_chunkStart(tables->chunkStart),
      m_chunkCount(tables->chunkCount),
      m_chunkLengths(tables->chunkLengths),
      m_weakSounds(tables->weakSounds),
      m_superSounds(tables->superSounds),
      m_superPhonemes(tables->superPhonemes),
      m_vowelSounds(tables->vowelSounds),
      m_superBits(tables->superBits),
      m_vowelSymbols(tables->vowelSymbols),
      m_nWord(0),
      m_nChunks(0),
      m_bPlansOk(0),
      m_nStamp(0),
      m_nMinLen(1000),
      m_nMaxLen(-1),
      m_uSuperUnion(0),
      m_nSets(0),
      m_bEnd(0),
      m_bFirstSingle(0),
      m_bVowel(0),
      m_nResults(0),
      m_bTimedOut(0),
      m_bClockCut(0),
      m_nWorkBudget(0),
      m_nWork(0),
      m_bPrefilter(1),
      m_bCache(1),
      m_bShortcuts(1),
      m_nStripes(kPhonStripes),
      m_nFirstEntry(0),
      m_nEntryStep(1),
      m_pBoard(nullptr),
      m_nBar(-1),
      m_nBarAge(0) {
    for (auto &row : m_board)
        for (std::atomic<int> &place : row) place.store(-1, std::memory_order_relaxed);
    memset(m_lookups, 0, sizeof m_lookups);
    memset(m_letterCost, 0, sizeof m_letterCost);
    memset(m_superCountOk, 0, sizeof m_superCountOk);
    memset(m_wszWord, 0, sizeof m_wszWord);
    memset(m_chunks, 0, sizeof m_chunks);
    memset(&m_current, 0, sizeof m_current);
}

// The helpers' threads stop before the helpers and the tables go.
PhoneticPrediction::~PhoneticPrediction() = default;

// Sizes the search arrays from the tables, so m_nEntries and m_superSeq must be final. The stamps
// and m_nStamp return to 0 together, so that no mark from earlier data survives.
void PhoneticPrediction::sizeSearchState() {
    m_passList.clear();
    m_passList.reserve((size_t)m_nEntries);
    m_filterBits.assign((size_t)m_nEntries, 0);
    // Sequence numbers run from 0 without gaps, so the largest plus 1 is their count: 0, 1, 1, 2
    // gives 3. The test for entries is needed because max_element on an empty vector returns end,
    // which must not be dereferenced.
    const size_t seqs =
        m_nEntries > 0 ? (size_t)*std::max_element(m_superSeq.begin(), m_superSeq.end()) + 1 : 0;
    m_seqStamp.assign(seqs, 0);
    m_seqPass.assign(seqs, 0);
    m_nStamp = 0;
}

// Loads in a fixed order: find the dialect's conversion table, read the streams, check the data,
// derive the search tables. checkData has to pass before deriveTables, which walks keys and
// indexes by symbol without checks of its own. A failure skips the remaining steps but may leave
// members partly filled, so the object should then be dropped, as Phon_Load does.
int PhoneticPrediction::Init(const unsigned short *path, int language) {
    m_nLanguage = language;
    m_nChunks = 0;
    unsigned short root[256];
    const int nPath = lenW(path);
    if (path == nullptr || nPath >= 256) {
        Dbg1("PhoneticPrediction::Init >> Cannot copy %lS\n", path);
        return 0;
    }
    memcpy(root, path, (size_t)(nPath + 1) * 2);
    // The data root lies two components up: <root>/<lang>_std/Spelling.pws.
    for (int cut = 0; cut < 2; ++cut) {
        // "/data/en_std/Spelling.pws" becomes "/data/en_std" and then "/data". The slash itself
        // goes too; a path with no slash left becomes empty.
        int n = lenW(root);
        while (n > 0 && root[n - 1] != '/') --n;
        if (n > 0) --n;
        root[n] = 0;
    }

    int dialect = 0;
    // Language and dialect of the conversion come from the vocabulary; the language argument is
    // stored but does not choose the table.
    const int vocabLanguage = TVXDictMan_GetLangAndDialectCodes(&dialect);
    unsigned short mapPath[256];
    int ok =
        CDialectMap::getDialectMappingFileFullPath(root, vocabLanguage, 1, dialect, mapPath, 256);
    CDialectMap *map = nullptr;
    // An empty mapPath after a successful call means no conversion: map stays null and the lists
    // keep the spelling of the file.
    if (ok && mapPath[0] != 0) {
        // A dialect without its table file keeps the standard spelling.
        CDialectMap *candidate = new (std::nothrow) CDialectMap();
        if (candidate == nullptr || !candidate->init(mapPath)) {
            Dbg1(
                "[Failed] PhoneticPrediction -> populateLocalizationMap >> Unable to initialize "
                "localization dialect map from '%ls' file.\n",
                mapPath);
            ok = 0;
        }
        // Kept even when init failed, so that the single delete below frees it on both outcomes.
        map = candidate;
    }
    if (ok) ok = deserialize(path, map);
    if (ok) ok = checkData();
    if (ok) {
        deriveTables();
        m_nResults = 0;
    }
    Dbg1("PhoneticPrediction::Init> bSuccess = %d wcszFilePath=%lS\n", ok, path);
    delete map;
    return ok;
}

int PhoneticPrediction::deserialize(const unsigned short *path, CDialectMap *map) {
    CFSFile file(kSignature);
    if (file.OpenW(path, kCFSFileModeRead) != kCFSOk) {
        Dbg1("PhoneticPrediction::Deserialize >> Could not open '%lS' file\n", path);
        return 0;
    }
    unsigned version = 0xFFFFFFFFu;
    int ok = file.GetVersion(&version);
    if (ok && version != kVersion) {
        Dbg1("Version of phonetic prediction file %d does not match the current version %d\n",
             (int)version, (int)kVersion);
        ok = 0;
    }
    // The pronunciation table comes first, since populateStrHeap checks its lists against the
    // entries and the m_nEntries set here. One failure skips the later streams, but the file is
    // closed either way.
    if (ok) ok = populateKVTable(&file);
    if (ok) ok = populateStrHeap(&file, map);
    if (ok) ok = populateMappingTable(&file);
    if (ok) ok = populateStrTranslateTable(&file);
    if (ok) ok = populateCflexStr(&file, "SUPERPHONEMES", &m_superPhonemes);
    if (ok) ok = populateCflexStr(&file, "VOWELSOUNDS", &m_vowelSounds);
    if (!file.Close()) {
        Dbg1("PhoneticPrediction::Deserialize >> Couldn't close file\n");
        file.CloseOnFailure();
        ok = 0;
    }
    return ok;
}

int PhoneticPrediction::populateKVTable(CFSFile *file) {
    const int ok = readStream(file, "KVTABLE", [this](CFSStreamBuffer &buffer) {
        if (!m_pronunciations.Deserialize(buffer)) {
            Dbg1("PhoneticPrediction::populateKVTable >> Couldn't deserialize kvTable\n");
            return 0;
        }
        return 1;
    });
    if (!ok) PHON_FAIL("cannot read the pronunciation table\n");
    m_nEntries = KVT_GetItemCount(m_pronunciations.GetKVTableHandle());
    return 1;
}

// Without a map the lists go straight into m_wordLists and the offsets in the pronunciation table
// stay as read. With one they go into a temporary heap first, and a second pass stores each
// converted list in m_wordLists and points its entry there. The length limits are tested on the
// lists as read, before conversion.
int PhoneticPrediction::populateStrHeap(CFSFile *file, CDialectMap *map) {
    HeapCheck check = {this, 0};
    CStrHeap raw;
    const int ok = readStream(file, "STRHEAP", [&](CFSStreamBuffer &buffer) {
        if (!(map == nullptr ? m_wordLists : raw).Deserialize(buffer, &heapPut, &check, 0)) {
            Dbg1("PhoneticPrediction::populateStrHeap >> Couldn't deserialize strHeap\n");
            return 0;
        }
        return 1;
    });
    if (!ok) PHON_FAIL("cannot read the word lists\n");
    // Every entry needs its own list: fewer lists than entries leave
    // offsets that point at nothing.
    if (check.nRead != m_nEntries)
        PHON_FAIL("%d word lists for %d entries\n", check.nRead, m_nEntries);
    const CStrHeap &read = map == nullptr ? m_wordLists : raw;
    for (int i = 0; i < m_nEntries; ++i) {
        const unsigned short *list =
            read.GetStrAt((unsigned)m_pronunciations.GetValueAt(i).nWordListOffset);
        const int nList = lenW(list);
        // Words are separated by '|', so there is one more word than bars: "to|too|two" has 2 bars
        // and 3 words.
        int nWords = 1;
        for (int k = 0; k < nList; ++k) nWords += list[k] == '|';
        if (nList < 1 || nList > kPhonMaxListUnits || nWords > kPhonMaxListWords)
            PHON_FAIL("word list of entry %d is empty or too long\n", i);
    }
    if (map == nullptr) return 1;

    // Each list is converted whole into a buffer sized to it, so that a
    // long list is never cut short.
    for (int i = 0; i < m_nEntries; ++i) {
        PhonemeInfo *info =
            static_cast<PhonemeInfo *>(KVT_GetValueAt(m_pronunciations.GetKVTableHandle(), i));
        const unsigned short *list = raw.GetStrAt((unsigned)info->nWordListOffset);
        const unsigned short *converted = list != nullptr ? map->mapTmp(list) : nullptr;
        if (converted == nullptr) PHON_FAIL("cannot convert the word list of entry %d\n", i);
        unsigned offset = 0;
        if (!m_wordLists.AddStr(converted, &offset)) PHON_FAIL("cannot keep a word list\n");
        // Written into the table itself: the old offset led into raw, which dies with this
        // function, the new one into m_wordLists.
        info->nWordListOffset = (int)offset;
    }
    return 1;
}

// Flattens the mapping: the phoneme strings of pair i are m_chunkCount[i] consecutive items of
// m_chunkStrings from m_chunkStart[i]. Pairs with 2 and then 3 strings get the starts 0 and 2, and
// a third pair would start at 5. Pairs keep their index from m_mapping, so its order must not
// change afterwards.
int PhoneticPrediction::populateMappingTable(CFSFile *file) {
    const int ok = readStream(file, "MAPPINGTABLE", [this](CFSStreamBuffer &buffer) {
        if (!m_mapping.Deserialize(buffer)) {
            Dbg1(
                "MapChunksToPhonemes::populateMappingTable >> Couldn't deserialize mapping "
                "table\n");
            return 0;
        }
        return 1;
    });
    if (!ok) PHON_FAIL("cannot read the chunk mapping\n");
    const int nPairs = m_mapping.ItemCount();
    m_chunkStrings.clear();
    m_chunkStart.assign((size_t)nPairs, 0);
    m_chunkCount.assign((size_t)nPairs, 0);
    for (int i = 0; i < nPairs; ++i) {
        const unsigned short *chunk = m_mapping.GetSrcStrAt(i);
        const unsigned short *dest = m_mapping.GetDestStrAt(i);
        unsigned short copy[kPhonMappingUnits + 1];
        const unsigned short *parts[kPhonMaxStringsPerChunk];
        const int nChunk = lenW(chunk);
        if (nChunk < 1 || nChunk > kPhonMaxWordUnits) PHON_FAIL("bad chunk at %d\n", i);
        // A null or overlong destination, or one with too many parts, returns -1. An empty one
        // gives a single empty part, which the length test below refuses.
        const int n = Phon_Split(dest, copy, kPhonMappingUnits + 1, parts, kPhonMaxStringsPerChunk);
        if (n < 1) {
            Dbg1("Cannot copy phonemes '%lS' for '%lS'\n", dest, chunk);
            return 0;
        }
        m_chunkStart[(size_t)i] = (int)m_chunkStrings.size();
        m_chunkCount[(size_t)i] = n;
        for (int k = 0; k < n; ++k) {
            const int nUnits = lenW(parts[k]);
            // A string with a position mark is used with the mark cut off in
            // a symbol buffer, which it must fit with its NUL; an empty
            // string means nothing.
            const unsigned short *s = parts[k];
            // A '^' or '$' at the end is a position mark, and a '!' just before it is cut with it:
            // "ab!^" gives cut 2 and "ab$" gives cut 1, both leaving 2 units.
            const int marked = nUnits >= 1 && (s[nUnits - 1] == '^' || s[nUnits - 1] == '$');
            const int cut = marked ? (nUnits >= 2 && s[nUnits - 2] == '!' ? 2 : 1) : 0;
            if (nUnits < 1 || (marked && nUnits - cut >= kPhonSymbolUnits) || !narrowSymbols(s))
                PHON_FAIL("bad phoneme string for '%lS'\n", chunk);
            // Copied with its NUL (the + 1), since parts points into copy, which the next pair
            // reuses.
            m_chunkStrings.emplace_back(parts[k], parts[k] + nUnits + 1);
        }
    }
    return 1;
}

int PhoneticPrediction::populateStrTranslateTable(CFSFile *file) {
    int ok = readStream(file, "WEAKSOUNDS", [this](CFSStreamBuffer &buffer) {
        if (!m_weakSounds.Deserialize(buffer)) {
            Dbg1(
                "PhoneticPrediction::populateStrTranslateTable >> Couldn't deserialize weak "
                "sounds\n");
            return 0;
        }
        return 1;
    });
    if (ok) {
        ok = readStream(file, "SUPERSOUNDS", [this](CFSStreamBuffer &buffer) {
            if (!m_superSounds.Deserialize(buffer)) {
                Dbg1(
                    "PhoneticPrediction::populateStrTranslateTable >> Couldn't deserialize "
                    "super sounds\n");
                return 0;
            }
            return 1;
        });
    }
    if (!ok) PHON_FAIL("cannot read the weak or super sounds\n");
    return 1;
}

int PhoneticPrediction::populateCflexStr(CFSFile *file, const char *stream,
                                         CFlexStr<unsigned short> *out) {
    // A string that cannot be read stays empty; only a stream that cannot
    // be attached fails.
    CFSStream *s = nullptr;
    if (!file->OpenStreamA(&s, stream)) {
        Dbg1("PhoneticPrediction::populateCflexStr >> Couldn't attach stream\n");
        return 0;
    }
    int ok = 1;
    {
        CFSStreamBuffer buffer;
        if (!buffer.AttachStream(s)) {
            Dbg1("PhoneticPrediction::populateCflexStr >> Couldn't attach stream\n");
            ok = 0;
        } else {
            if (!buffer.ReadCFlexStringW(*out)) out->Empty();
            if (!buffer.DetachStream()) {
                Dbg1("PhoneticPrediction::populateCflexStr >> Could not detach stream\n");
                ok = 0;
            }
        }
    }
    if (!file->CloseStream(s)) ok = 0;
    return ok;
}

// Checks limits the later steps rely on and, along the way, fills the symbol tables and the key
// arrays. The order matters: super and vowel symbols are tested before they index the tables, and
// m_superBits is complete before the super phonemes of a pronunciation are counted.
int PhoneticPrediction::checkData() {
    _KVTable *h = m_pronunciations.GetKVTableHandle();
    if (m_superPhonemes.GetLength() > kPhonMaxSuperPhonemes)
        PHON_FAIL("%d super phonemes\n", m_superPhonemes.GetLength());
    if (!narrowSymbols(m_superPhonemes.GetBufferPtr()) ||
        !narrowSymbols(m_vowelSounds.GetBufferPtr())) {
        PHON_FAIL("a super or vowel phoneme at or above 256\n");
    }
    memset(m_superBits, 0, sizeof m_superBits);
    // Bits repeat after 32: an index n of 32 would share bit 0 with the first phoneme, so equal
    // masks need not mean equal phonemes. The value is nonzero for any n, and that is what marks a
    // symbol as super.
    for (int n = 0; n < m_superPhonemes.GetLength(); ++n)
        m_superBits[m_superPhonemes.GetBufferPtr()[n]] = 1u << (n % 32);
    memset(m_vowelSymbols, 0, sizeof m_vowelSymbols);
    for (int n = 0; n < m_vowelSounds.GetLength(); ++n)
        m_vowelSymbols[m_vowelSounds.GetBufferPtr()[n]] = 1;

    m_keys.assign((size_t)m_nEntries, nullptr);
    m_keyLengths.assign((size_t)m_nEntries, 0);
    for (int i = 0; i < m_nEntries; ++i) {
        const unsigned short *key = KVT_GetKeyAt(h, i);
        const int nKey = lenW(key);
        if (nKey < 1 || nKey > kPhonMaxPronunciation || !narrowSymbols(key))
            PHON_FAIL("pronunciation %d is empty, too long or has a symbol above 255\n", i);
        int nSuper = 0;
        for (int k = 0; k < nKey; ++k) nSuper += m_superBits[key[k]] != 0;
        if (nSuper > kPhonMaxSuperInPron)
            PHON_FAIL("pronunciation %d: %d super phonemes\n", i, nSuper);
        // A pointer to the table's own key, not a copy, so m_pronunciations must not change while
        // m_keys is in use.
        m_keys[(size_t)i] = key;
        m_keyLengths[(size_t)i] = (unsigned char)nKey;
    }
    // Weak and super-sound destinations are read through 35-unit buffers.
    const CStrTranslate *tables[2] = {&m_weakSounds, &m_superSounds};
    for (const CStrTranslate *t : tables) {
        for (int i = 0; i < t->ItemCount(); ++i) {
            const unsigned short *dest = t->GetDestStrAt(i);
            if (lenW(dest) > kPhonWeakUnits || !narrowSymbols(dest))
                PHON_FAIL("weak or super sound %d is too long or has a symbol above 255\n", i);
        }
    }
    return 1;
}

// Builds flat arrays from data that checkData has passed: the super phonemes by entry, a mask of
// them, a number shared by entries with the same sequence, and the length range of each chunk. The
// search state is sized in between because it needs the sequence numbers.
void PhoneticPrediction::deriveTables() {
    // Super-phoneme sources: the super phonemes of every pronunciation.
    m_superSymbols.clear();
    // One more start than entries, so that the last one closes the last entry's range. Entries
    // with 2, 0 and 1 super phonemes give 0, 2, 2, 3.
    m_superStart.assign((size_t)m_nEntries + 1, 0);
    m_sourceBits.assign((size_t)m_nEntries, 0);
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass counts, the second fills, so the array is sized once.
        size_t n = 0;
        for (int i = 0; i < m_nEntries; ++i) {
            if (pass == 1) m_superStart[(size_t)i] = (unsigned int)n;
            for (const unsigned short *p = m_keys[(size_t)i]; *p != 0; ++p) {
                const unsigned int bit = m_superBits[*p];
                if (bit == 0) continue;
                if (pass == 1) {
                    m_superSymbols[n] = (unsigned char)*p;
                    // The mask tells which bits occur, not how often or in what order;
                    // m_superSymbols keeps that.
                    m_sourceBits[(size_t)i] |= bit;
                }
                ++n;
            }
        }
        if (pass == 0) m_superSymbols.assign(n, 0);
        m_superStart[(size_t)m_nEntries] = (unsigned int)n;
    }
    // Pronunciations with the same super phonemes fare the same in the
    // super-phoneme filter: each is given the number of its sequence, so
    // that a grouping's filter runs once per sequence.
    m_superSeq.assign((size_t)m_nEntries, 0);
    {
        // Numbered in sorted order: a hash table would leave more freed
        // memory behind than the numbers take.
        const unsigned char *symbols = m_superSymbols.data();
        // Compares two entries by their slices of m_superSymbols. A sequence that is the beginning
        // of a longer one sorts before it, so empty ones come first.
        auto less = [&](int a, int b) {
            const unsigned char *pa = symbols + m_superStart[(size_t)a];
            const unsigned char *pb = symbols + m_superStart[(size_t)b];
            return std::lexicographical_compare(pa, pa + SuperCount(a), pb, pb + SuperCount(b));
        };
        std::vector<int> order((size_t)m_nEntries);
        for (int i = 0; i < m_nEntries; ++i) order[(size_t)i] = i;
        std::sort(order.begin(), order.end(), less);
        unsigned int seqs = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            // Sorted neighbours differ exactly when less holds, so the number rises once per new
            // sequence: "", "A", "A", "B" get 0, 1, 1, 2. The order std::sort gives to equal
            // entries does not matter, as they share a number.
            if (k > 0 && less(order[k - 1], order[k])) ++seqs;
            m_superSeq[(size_t)order[k]] = seqs;
        }
    }
    // Sized once, so that a search never allocates.
    sizeSearchState();
    // Chunk lengths: "×" counts 0, marks do not count.
    const int nPairs = (int)m_chunkStart.size();
    // An inverted range to start from, whose two ends the first string replaces.
    // populateMappingTable accepts no pair without a string, so none stays inverted.
    m_chunkLengths.assign((size_t)nPairs, MinAndMaxPhonemeLen{1000, -1});
    for (int i = 0; i < nPairs; ++i) {
        MinAndMaxPhonemeLen &lengths = m_chunkLengths[(size_t)i];
        for (int k = 0; k < m_chunkCount[(size_t)i]; ++k) {
            const std::vector<unsigned short> &s =
                m_chunkStrings[(size_t)(m_chunkStart[(size_t)i] + k)];
            int n = 0;
            int silent = 0;
            for (unsigned short u : s) {
                if (u == 0) break;
                if (u == kSilent) silent = 1;
                if (u != '^' && u != '$' && u != '!') ++n;
            }
            // One "×" makes the whole string silent whatever else it holds. A chunk with the
            // strings "ab^" and "×" has lengths 2 and 0, so nMin is 0 and nMax is 2.
            if (silent) n = 0;
            if (n < lengths.nMin) lengths.nMin = n;
            if (n > lengths.nMax) lengths.nMax = n;
        }
    }
}

// Copies text and cuts the copy in place, putting a NUL where a '|' stood; the parts point into
// copy and are valid as long as it is. "ab|c" gives two parts, "ab" and "c". Returns the number of
// parts, or -1 for null text, a copy buffer too small for the text and its NUL, or more than
// maxParts parts.
int Phon_Split(const unsigned short *text, unsigned short *copy, int copyUnits,
               const unsigned short **parts, int maxParts) {
    if (text == nullptr) return -1;
    const int n = lenW(text);
    if (n + 1 > copyUnits) return -1;
    memcpy(copy, text, (size_t)(n + 1) * 2);
    int nParts = 0;
    int start = 0;
    // Runs up to and including the final NUL, which ends the last part. Empty parts are kept: "a|"
    // gives "a" and "", and an empty text gives one empty part.
    for (int i = 0; i <= n; ++i) {
        if (copy[i] != '|' && copy[i] != 0) continue;
        if (nParts >= maxParts) return -1;
        copy[i] = 0;
        parts[nParts++] = copy + start;
        start = i + 1;
    }
    return nParts;
}
