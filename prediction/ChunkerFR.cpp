// The French chunker: see ChunkerFR.h.
#include "prediction/ChunkerFR.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "MapCommon/StringPool.h"
#include "MapCommon/UCS2.h"
#include "prediction/PhrCkInt.h"

namespace {

// Indexed by tag id, so the order must follow ChunkerFRTag exactly. Entry 0 is null because id 0
// means no tag, and tagId therefore starts its search at 1.
const char *const kFrTagNames[kFrNumTags + 1] = {
    nullptr,    "ABR",      "ADJ",      "ADV",      "DET_ART",   "DET_POS",  "INT",
    "KON",      "NAM",      "NOM",      "PRO",      "PRO_DEM",   "PRO_IND",  "PRO_PER",
    "PRO_POS",  "PRO_REL",  "PRP",      "PRP_det",  "VER_cond",  "VER_futu", "VER_impe",
    "VER_impf", "VER_infi", "VER_pper", "VER_ppre", "VER_pres",  "VER_simp", "VER_subi",
    "VER_subp", "total",    "VER_all",  "NOM_all",  "V_ADV_all", "N_ADJ_all"};

// Rule values of the four pools, and the bits that mean "a phrase may
// begin here" and "no phrase begins here".
const int kPoolRule[4] = {9, 4, 8, 12};
// Bits of the rule values above: 9 is 1 + 8 and 12 is 4 + 8. A word in pools 1 and 2 gets 13, and
// parseSentence then lets the no-begin bit win.
enum { kRuleMayBegin = 1, kRuleNoBegin = 4, kRuleBindNext = 8 };

typedef std::vector<unsigned short> Units;  // a terminated word

// 1 when the terminated text equals the ASCII text.
int equalsAscii(const unsigned short *text, const char *ascii) {
    // The loop cannot run past the end of text: its terminating 0 never equals a non-zero ASCII
    // character, so it stops there at the latest.
    int i = 0;
    while (ascii[i] != 0 && text[i] == (unsigned char)ascii[i]) ++i;
    return ascii[i] == 0 && text[i] == 0;
}

int startsWithAscii(const unsigned short *text, const char *ascii) {
    int i = 0;
    while (ascii[i] != 0 && text[i] == (unsigned char)ascii[i]) ++i;
    // Only the prefix has to be used up: "d'" matches both "d'" and "d'un", while an empty text
    // matches no non-empty prefix.
    return ascii[i] == 0;
}

int endsWithAscii(const unsigned short *text, const char *ascii) {
    size_t nText = UCS2_StrLen(text), nTail = strlen(ascii);
    // Both lengths are unsigned, so without this test a text shorter than the tail would wrap the
    // offset below. For "m'en" and "'en" the offset is 4 - 3 = 1.
    if (nTail > nText) return 0;
    return equalsAscii(text + nText - nTail, ascii);
}

// The list must end with a null pointer, which is what stops the loop. The comparison is exact, so
// callers pass lower-cased words.
int isOneOf(const unsigned short *text, const char *const *list) {
    for (; *list != nullptr; ++list)
        if (equalsAscii(text, *list)) return 1;
    return 0;
}

const char *const kClitics[] = {"me", "te", "lui", "leur", "en", "y", nullptr};
// These are also articles or subject pronouns, so parseSentence counts them with the verb only
// when the next word has a verb tag.
const char *const kObjectPronouns[] = {"le", "la", "les", "nous", "vous", nullptr};
const char *const kDeWords[] = {"de", "des", "du", nullptr};
const char *const kDeterminers[] = {"de", "des", "du",   "le",    "la",   "les",
                                    "un", "une", "d'un", "d'une", nullptr};

int isVerbLike(int tag) {
    // The range test relies on the verb tags being consecutive, 18 to 28. Adverbs count here so
    // that they stay in the verb's block.
    return (tag >= kFrTagVER_cond && tag <= kFrTagVER_subp) || tag == kFrTagADV ||
           tag == kFrTagVER_all || tag == kFrTagV_ADV_all;
}

int isVerbTag(int tag) {
    // Stricter than isVerbLike: an adverb after "le" or "les" does not turn that word into an
    // object pronoun.
    return (tag >= kFrTagVER_cond && tag <= kFrTagVER_subp) || tag == kFrTagVER_all;
}

int isClitic(const unsigned short *w) {
    // The endings take in elided pairs such as "m'en" and "l'y". They are spelled with U+0027,
    // which works because the working copy has no U+2019 left.
    return isOneOf(w, kClitics) || endsWithAscii(w, "'en") || endsWithAscii(w, "'y");
}

int isApostrophe(unsigned short u) { return u == 0x0027 || u == 0x2019; }

// The arguments of one ParseWithWords for its segments.
struct SegmentCall {
    ChunkerFR *chunker;
    int target;
    int caseOption;
};

int segmentCall(void *context, unsigned short *copy, const PhrCkRng *words, int first, int count,
                std::vector<int> &sizes) {
    SegmentCall *call = static_cast<SegmentCall *>(context);
    return call->chunker->parseSentence(copy, call->target, call->caseOption, words, first, count,
                                        sizes);
}

void printUnknownTag(const unsigned short *tag) {
    std::string text;
    for (; *tag != 0; ++tag) text.push_back(*tag < 0x100 ? (char)*tag : '?');
    printf("Can not find POS match of '%s'.\n", text.c_str());
    fflush(stdout);
}

}  // namespace

// The rule pool pointers must start as null too: Init allocates just the null ones, and the
// destructor deletes all four.
ChunkerFR::ChunkerFR() : m_pRules{}, m_pExpressions(nullptr), m_pTagged(nullptr) {}

ChunkerFR::~ChunkerFR() {
    if (m_bInitialized) Deinit();
    for (CStringPool *pool : m_pRules) delete pool;
    delete m_pExpressions;
    delete m_pTagged;
}

int ChunkerFR::Init(const char *path) {
    Deinit();
    if (path == nullptr) return 0;
    // The loop variable is a reference to the pointer, so the new pool is stored in the member and
    // not in a copy.
    for (CStringPool *&pool : m_pRules)
        if (pool == nullptr) pool = new (std::nothrow) CStringPool(256);
    if (m_pExpressions == nullptr) m_pExpressions = new (std::nothrow) CStringPool(256);
    if (m_pTagged == nullptr) m_pTagged = new (std::nothrow) CStringPool(256);
    for (CStringPool *pool : m_pRules)
        if (pool == nullptr) return 0;
    if (m_pExpressions == nullptr || m_pTagged == nullptr) return 0;
    // The pool order here must equal the order CreateDataFromRawFiles writes, or words would land
    // in the wrong rule pool.
    m_bInitialized = PhrCkInt_LoadData(
        path, {m_pExpressions, m_pRules[0], m_pRules[1], m_pRules[2], m_pRules[3], m_pTagged},
        m_aTags);
    return m_bInitialized;
}

int ChunkerFR::IsInitialized() const { return m_bInitialized; }

void ChunkerFR::Deinit() {
    for (CStringPool *pool : m_pRules)
        if (pool != nullptr) pool->RemoveAll();
    if (m_pExpressions != nullptr) m_pExpressions->RemoveAll();
    if (m_pTagged != nullptr) m_pTagged->RemoveAll();
    std::vector<int>().swap(m_aTags);
    std::vector<PhrCkRng>().swap(m_aWords);
    free(m_pCopy);
    m_pCopy = nullptr;
    m_nCopyCapacity = 0;
    m_bInitialized = 0;
}

int ChunkerFR::Parse(const unsigned short *text, int target, int caseOption, PhrCkRng *phrases,
                     int maxPhrases, int *count) {
    return parseWords(text, kPhrCkWordsRightQuote | kPhrCkWordsHyphen, target, caseOption, phrases,
                      maxPhrases, count, m_aWords);
}

int ChunkerFR::ParseWithWords(const unsigned short *text, int target, int caseOption,
                              const PhrCkRng *words, int wordCount, int *sizes, int maxSizes,
                              int *sizeCount) {
    if (!m_bInitialized) return 0;
    SegmentCall call = {this, target, caseOption};
    return PhrCkInt_ParseWithWords(text, words, wordCount, sizes, maxSizes, sizeCount, &m_pCopy,
                                   &m_nCopyCapacity, 1, 1, segmentCall, &call);
}

int ChunkerFR::tagId(const unsigned short *tag) {
    // "VER" and "V_A" are not in the name table, so without these tests the search below would
    // reject them as unknown.
    if (tag == nullptr) return 0;
    // The tagger's short forms of the two combined classes.
    if (equalsAscii(tag, "VER")) return kFrTagVER_all;
    if (equalsAscii(tag, "V_A")) return kFrTagV_ADV_all;
    for (int id = 1; id <= kFrNumTags; ++id)
        if (equalsAscii(tag, kFrTagNames[id])) return id;
    return 0;
}

int ChunkerFR::CreateDataFromRawFiles(const char *taggedWordsFile, const char *startWordsFile,
                                      const char *noCutBeforeFile, const char *bindNextFile,
                                      const char *bothFile, const char *expressionsFile,
                                      const char *dataFile) {
    if (taggedWordsFile == nullptr || startWordsFile == nullptr || noCutBeforeFile == nullptr ||
        bindNextFile == nullptr || bothFile == nullptr || expressionsFile == nullptr ||
        dataFile == nullptr)
        return 0;
    // Local pools keep the build apart from the object's loaded data, so a data file can be made
    // whether or not the chunker is initialized.
    CStringPool rules[4] = {CStringPool(256), CStringPool(256), CStringPool(256), CStringPool(256)};
    CStringPool expressions(256), tagged(256);
    std::vector<int> tags;
    const char *ruleFiles[4] = {startWordsFile, noCutBeforeFile, bindNextFile, bothFile};
    int ok = 1;
    // From here on ok guards each step: the first failure skips all later ones, so the data file
    // is written only when every input was read.
    for (int i = 0; ok && i < 4; ++i) ok = rules[i].ImportFromTextFile(ruleFiles[i]);
    ok = ok && expressions.ImportFromTextFile(expressionsFile);
    ok = ok && PhrCkInt_ReadTaggedWords(taggedWordsFile, tagId, printUnknownTag, tagged, tags);
    ok = ok &&
         PhrCkInt_WriteData(
             dataFile, {&expressions, &rules[0], &rules[1], &rules[2], &rules[3], &tagged}, tags);
    return ok;
}

// Pools combine by OR, so a word in pools 2 and 3 gets 4 | 8 = 12, the same value as a word in
// pool 4. An unloaded chunker gives 0.
int ChunkerFR::getRule(const unsigned short *word) const {
    if (word == nullptr || !m_bInitialized) return 0;
    int rule = 0;
    for (int i = 0; i < 4; ++i)
        if (m_pRules[i]->IsInStrPoolNoCase(word)) rule |= kPoolRule[i];
    return rule;
}

int ChunkerFR::getPOS(const unsigned short *word, int caseSensitive, unsigned short *,
                      unsigned short *, unsigned short *form) const {
    if (form != nullptr) form[0] = 0;
    if (word == nullptr || !m_bInitialized) return 0;
    size_t nUnits = UCS2_StrLen(word);
    if (nUnits > kChunkerFRMaxTagUnits) return 0;
    // Room for 127 units and the terminator, which the length test above guarantees. A private
    // copy is needed because the hyphen step below cuts the word in place.
    unsigned short buffer[kChunkerFRMaxTagUnits + 1];
    memcpy(buffer, word, (nUnits + 1) * sizeof(unsigned short));
    unsigned short *lookup = buffer;
    int index = -1;
    // The whole word goes first, so a listed form such as "aujourd'hui" keeps its own tag and is
    // not reduced to "hui".
    int ran = m_pTagged->FindIndexInRange(lookup, &index, 0, -1, 1, caseSensitive != 0, 1);
    if (!ran || index < 0) {
        // An elided form is looked up by the word after the apostrophe, a
        // hyphenated one by its first part.
        for (unsigned short *u = buffer; *u != 0; ++u) {
            if (isApostrophe(*u)) {
                lookup = u + 1;
                break;
            }
        }
        // Starts after the apostrophe, so both cuts can apply: "l'arc-en-ciel" becomes "arc", and
        // "peut-être" becomes "peut". A hyphen before the apostrophe has no effect.
        for (unsigned short *u = lookup; *u != 0; ++u) {
            if (*u == 0x002D) {
                *u = 0;
                break;
            }
        }
        index = -1;
        ran = m_pTagged->FindIndexInRange(lookup, &index, 0, -1, 1, caseSensitive != 0, 1);
    }
    // Filled even when the second lookup finds nothing, so a non-empty form does not mean that a
    // tag was found.
    if (form != nullptr) UCS2_StrCpy(form, lookup);
    // The index is a position in the tagged pool and is checked against the tag list before it is
    // used there.
    if (!ran || index < 0 || index >= (int)m_aTags.size()) return 0;
    return m_aTags[(size_t)index];
}

// Adds to the rule of the whole word, so an elided word listed as such keeps its bits whatever its
// two parts contribute.
int ChunkerFR::segmentRule(const unsigned short *lower) const {
    int rule = getRule(lower);
    const unsigned short *apostrophe = nullptr;
    for (const unsigned short *u = lower; *u != 0 && apostrophe == nullptr; ++u)
        if (isApostrophe(*u)) apostrophe = u;
    if (apostrophe != nullptr) {
        // The elided article or preposition decides whether a phrase may
        // begin at the word, the word after it whether the next is bound.
        Units head(lower, apostrophe + 1);
        head.push_back(0);
        rule |= getRule(head.data()) & (kRuleMayBegin | kRuleNoBegin);
        // The bind-next bit of the head is dropped because the word it would bind is already part
        // of the same unit.
        rule |= getRule(apostrophe + 1) & ~(kRuleMayBegin | kRuleNoBegin);
    }
    return rule;
}

// Works in two passes: the first gives every word its tag and rule, the second cuts the segment
// into blocks, whose sizes are then grouped into phrases near target. The copy must already have
// U+0027 for U+2019, since the "d'" and "l'" tests know only the ASCII form.
int ChunkerFR::parseSentence(unsigned short *copy, int target, int, const PhrCkRng *words,
                             int first, int count, std::vector<int> &sizes) {
    if (!m_bInitialized || copy == nullptr || words == nullptr || first < 0 || count < 0) return 0;
    try {
        std::vector<PhrCkRng> kept;
        PhrCkInt_ScanExpressions(copy, words, first, count, *m_pExpressions, 0, 0, kept);
        std::vector<char> inside, atEnd, opens;
        PhrCkInt_ExpressionFlags(words, first, count, kept, inside, atEnd, opens);
        // Each word lower-cased once, with its tag and rule value.
        std::vector<Units> lower((size_t)count);
        std::vector<int> tag((size_t)count), rule((size_t)count);
        // A pass of its own because the block loop looks ahead to the tag of the next word.
        for (int k = 0; k < count; ++k) {
            const PhrCkRng &w = words[first + k];
            lower[k].assign(copy + w.start, copy + w.end);
            // Words in the copy are ranges without a terminator of their own, while the lookups
            // and text tests need one.
            lower[k].push_back(0);
            UCS2_StrLwr(lower[k].data());
            tag[k] = getPOS(lower[k].data(), 0, nullptr, nullptr, nullptr);
            rule[k] = segmentRule(lower[k].data());
        }
        // Stands in for the missing neighbours of the first two words, so every text test on them
        // fails without a null check.
        static const unsigned short kEmpty[1] = {0};
        PhrCkIntArray blocks;
        int v = 0;         // words of the open block before the current word
        int rulePrev = 0;  // the previous word's rule value
        for (int k = 0; k < count; ++k) {
            const unsigned short *C = lower[k].data();
            const unsigned short *P1 = k > 0 ? lower[k - 1].data() : kEmpty;
            const unsigned short *P2 = k > 1 ? lower[k - 2].data() : kEmpty;
            int tC = tag[k];
            int tP1 = k > 0 ? tag[k - 1] : 0;
            int tN = k < count - 1 ? tag[k + 1] : 0;
            int r = rule[k];
            // A word flagged by a kept expression as inside or at its end cannot start a block,
            // whatever its rule value says.
            bool free = !inside[k] && !atEnd[k];
            // Tells whether the previous word belongs to a verb group: by its tag, as a clitic, or
            // as an object pronoun directly before the current verb.
            bool verbP1 = isVerbLike(tP1) || (k > 0 && isClitic(P1)) ||
                          (isVerbTag(tC) && isOneOf(P1, kObjectPronouns));
            bool verbC =
                isVerbLike(tC) || isClitic(C) || (isVerbTag(tN) && isOneOf(C, kObjectPronouns));
            bool deWord = isOneOf(C, kDeWords) || startsWithAscii(C, "d'");
            // Looks two words back for the determiner: in "la porte du jardin", "du" sees "la"
            // there and stays in the block. An elided article is part of its noun, so "l'" or "d'"
            // is sought one word back.
            bool afterDet =
                isOneOf(P2, kDeterminers) || startsWithAscii(P1, "d'") || startsWithAscii(P1, "l'");
            // A start needs a reason, the may-begin bit or a verb group opening here, and no
            // objection; objections win. In "je le vois", with "vois" tagged as a verb and no rule
            // bits set, "le" opens a verb group and starts a block, while "vois" continues it,
            // giving blocks of 1 and 2 words.
            bool begins = k > 0 && free && v > 0 && ((r & kRuleMayBegin) || (verbC && !verbP1)) &&
                          !((r & kRuleNoBegin) || (rulePrev & kRuleBindNext) || (verbP1 && verbC) ||
                            (deWord && afterDet));
            if (begins) {
                // Stores the size of the block that ends before this word; the word itself is the
                // first of the next one.
                blocks.push_back(v);
                v = 1;
            } else {
                v += 1;
            }
            // Set for each word, even inside an expression, so a bind-next word there still holds
            // the word that follows it.
            rulePrev = r;
        }
        // The loop stores a block only when the next one begins, so the last is added here. The
        // sizes then add up to count, and an empty segment adds no block.
        if (count > 0) blocks.push_back(v);
        return PhrCkInt_AppendPhraseSizes(blocks, target, sizes);
    } catch (...) {
        return 0;
    }
}

int ChunkerFR::partition_size(const PhrCkIntArray &blocks, int target, PhrCkIntArrayPtrs &parts) {
    return PhrCkInt_PartitionSize(blocks, target, parts);
}

int ChunkerFR::partition_num(const PhrCkIntArray &blocks, int k, PhrCkIntArrayPtrs &parts) {
    return PhrCkInt_PartitionNum(blocks, k, parts);
}

int ChunkerFR::reconstruct_partitions(const PhrCkIntArray &blocks,
                                      const int (*divisions)[kPhrCkMaxBlocks + 1], int n, int k,
                                      PhrCkIntArrayPtrs &parts) {
    // The :: is required: the member has the same name and parameters and would otherwise call
    // itself.
    return ::reconstruct_partitions(blocks, divisions, n, k, parts);
}

PhrCkIntArray *ChunkerFR::get_partition(const PhrCkIntArray &blocks, int first, int last) {
    return ::get_partition(blocks, first, last);
}

void ChunkerFR::clear_intArrayPtrs(PhrCkIntArrayPtrs &parts) { ::clear_intArrayPtrs(parts); }
