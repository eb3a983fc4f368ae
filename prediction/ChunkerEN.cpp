// The English chunker: see ChunkerEN.h. The steps are those of the phrase
// chunker (PhrCkInt.h), with the initial-letter and apostrophe rules on.
#include "prediction/ChunkerEN.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "MapCommon/StringPool.h"
#include "prediction/PhrCkInt.h"

namespace {

// The arguments of one ParseWithWords for its segments.
struct SegmentCall {
    ChunkerEN *chunker;
    int target;
    int caseOption;
};

// A plain function with an untyped context, so the shared segment loop can reach a member function
// of one object. The cast checks nothing: context must point to the SegmentCall built in
// ParseWithWords.
int segmentCall(void *context, unsigned short *copy, const PhrCkRng *words, int first, int count,
                std::vector<int> &sizes) {
    SegmentCall *call = static_cast<SegmentCall *>(context);
    return call->chunker->parseSentence(copy, call->target, call->caseOption, words, first, count,
                                        sizes);
}

}  // namespace

ChunkerEN::ChunkerEN() : m_pExpressions(nullptr), m_pTagged(nullptr) {}

ChunkerEN::~ChunkerEN() {
    if (m_bInitialized) Deinit();
    delete m_pExpressions;
    delete m_pTagged;
}

int ChunkerEN::Init(const char *path) {
    // Unloading comes first, so any failure below, a null path included, leaves the chunker
    // unloaded and not still serving the earlier data.
    Deinit();
    if (path == nullptr) return 0;
    // Deinit empties the pools but keeps the objects, so a second Init reuses them; only the
    // destructor deletes them.
    if (m_pExpressions == nullptr) m_pExpressions = new (std::nothrow) CStringPool(256);
    if (m_pTagged == nullptr) m_pTagged = new (std::nothrow) CStringPool(256);
    if (m_pExpressions == nullptr || m_pTagged == nullptr) return 0;
    // The list order is the order of the pools in the data file: expressions, then tagged words.
    // The tags must stay parallel to the tagged pool.
    m_bInitialized = PhrCkInt_LoadData(path, {m_pExpressions, m_pTagged}, m_aTags);
    return m_bInitialized;
}

int ChunkerEN::IsInitialized() const { return m_bInitialized; }

void ChunkerEN::Deinit() {
    if (m_pExpressions != nullptr) m_pExpressions->RemoveAll();
    if (m_pTagged != nullptr) m_pTagged->RemoveAll();
    // Swapping with a temporary gives the memory back; clear() would keep the capacity.
    std::vector<int>().swap(m_aTags);
    std::vector<PhrCkRng>().swap(m_aWords);
    free(m_pCopy);
    // Pointer and capacity are reset together because ParseWithWords passes both on by address; a
    // stale capacity would claim room that is gone.
    m_pCopy = nullptr;
    m_nCopyCapacity = 0;
    m_bInitialized = 0;
}

int ChunkerEN::Parse(const unsigned short *text, int target, int caseOption, PhrCkRng *phrases,
                     int maxPhrases, int *count) {
    return parseWords(text, kPhrCkWordsRightQuote, target, caseOption, phrases, maxPhrases, count,
                      m_aWords);
}

int ChunkerEN::ParseWithWords(const unsigned short *text, int target, int caseOption,
                              const PhrCkRng *words, int wordCount, int *sizes, int maxSizes,
                              int *sizeCount) {
    if (!m_bInitialized) return 0;
    // Lives on the stack, which is enough because the segment calls use it only while this call
    // runs.
    SegmentCall call = {this, target, caseOption};
    return PhrCkInt_ParseWithWords(text, words, wordCount, sizes, maxSizes, sizeCount, &m_pCopy,
                                   &m_nCopyCapacity, 1, 0, segmentCall, &call);
}

int ChunkerEN::CreateDataFromRawFiles(const char *expressionsFile, const char *taggedWordsFile,
                                      const char *dataFile) {
    return PhrCk_CreateDataFromRawFiles(expressionsFile, taggedWordsFile, dataFile);
}

int ChunkerEN::parseSentence(unsigned short *copy, int target, int caseOption,
                             const PhrCkRng *words, int first, int count, std::vector<int> &sizes) {
    // Needed although ParseWithWords has tested the loaded state: this method is public, and the
    // pools dereferenced below are null before the first Init.
    if (!m_bInitialized || copy == nullptr || words == nullptr || first < 0 || count < 0) return 0;
    try {
        return PhrCkInt_EnglishSegment(copy, target, caseOption, words, first, count,
                                       *m_pExpressions, *m_pTagged, m_aTags, 1, sizes);
    } catch (...) {
        // An exception, such as a failed vector allocation, becomes the ordinary failure result 0
        // and does not reach the caller.
        return 0;
    }
}

int ChunkerEN::partition_size(const PhrCkIntArray &blocks, int target, PhrCkIntArrayPtrs &parts) {
    return PhrCkInt_PartitionSize(blocks, target, parts);
}

int ChunkerEN::partition_num(const PhrCkIntArray &blocks, int k, PhrCkIntArrayPtrs &parts) {
    return PhrCkInt_PartitionNum(blocks, k, parts);
}

int ChunkerEN::reconstruct_partitions(const PhrCkIntArray &blocks,
                                      const int (*divisions)[kPhrCkMaxBlocks + 1], int n, int k,
                                      PhrCkIntArrayPtrs &parts) {
    // The leading :: picks the free function. Without it the name would find this member, which
    // would call itself without end.
    return ::reconstruct_partitions(blocks, divisions, n, k, parts);
}

PhrCkIntArray *ChunkerEN::get_partition(const PhrCkIntArray &blocks, int first, int last) {
    return ::get_partition(blocks, first, last);
}
