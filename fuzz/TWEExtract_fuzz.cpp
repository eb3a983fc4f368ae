// Fuzz target: arbitrary text through the topic word extractor
// (Common/TopicWordExtractor.h) over a small word list of its command-line
// mode. Layout of the input:
//   byte 0   the language (0 to 5, or none for 6 and above) and, in its
//            high bits, the buffer size tried for TWE_Extract
//   then     the text as UTF-16 units
// The in-dictionary list holds at most 150 words, all known to the list;
// the out-of-dictionary words are unknown; no word is in both lists or
// twice in one; every word is at least two word characters. TWE_Extract
// writes within size + 1 units a run of whole words that starts the full
// list.
#include <cstdint>
#include <set>
#include <vector>

#include "Common/TopicWordExtractor.h"
#include "fuzz/FuzzSupport.h"

typedef std::vector<unsigned short> Units;

static Units unitsOf(const unsigned short *p) { return Units(p, p + FuzzUnitCount(p)); }

static void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    JStrIntHashtable words = (new JStrIntHashtable())->exuviate();
    const char *const known[] = {"apple", "pear", "river", "Paris", "color", "the", "and"};
    int frequency = 100;
    for (const char *w : known) words.put(w, frequency += 700);
    CTopicWordExtractor::dictionaryWords = words;
    for (JStrStrHashtable &map : CTopicWordExtractor::englishWordMappings) {
        map = (new JStrStrHashtable())->exuviate();
        map.put("colour", "color");
    }
}

// Checks that buffer (size + 1 units and guards) holds whole words that
// start full.
static void checkCut(const JString &full, int size, const Units &buffer) {
    for (size_t k = (size_t)size + 1; k < buffer.size(); ++k) FuzzCheck(buffer[k] == 0xBEEF);
    Units kept = unitsOf(buffer.data());
    Units whole = unitsOf(full);
    FuzzCheck(kept.size() <= (size_t)size && kept.size() <= whole.size());
    FuzzCheck(std::equal(kept.begin(), kept.end(), whole.begin()));
    if (!kept.empty() && kept.size() < whole.size()) FuzzCheck(whole[kept.size()] == ',');
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    setUp();
    const int language = data[0] & 7;
    const int bufferSize = data[0] >> 3;
    CTopicWordExtractor::selectedLang = language < 6 ? language : -1;
    Units text = FuzzUnitsOf(data + 1, size - 1);
    text.push_back(0);

    JStringList in = (new JStringList())->exuviate();
    JStringList out = (new JStringList())->exuviate();
    JString cleaned = CTopicWordExtractor::cleanText(JString(text.data()));
    FuzzCheck(!cleaned.isNull());
    FuzzCheck(CTopicWordExtractor::getWords(cleaned, in, out) == 1);
    FuzzCheck(in.size() <= kTWEMaxInDictWords);
    std::set<Units> seen;
    for (int list = 0; list < 2; ++list) {
        const JStringList &words = list == 0 ? in : out;
        for (int i = 0; i < words.size(); ++i) {
            JString w = words.get(i);
            FuzzCheck(w.length() >= 2);
            FuzzCheck(seen.insert(unitsOf(w)).second);
            FuzzCheck(CTopicWordExtractor::inDictionaryCaseInsensitive(w) == (list == 0));
        }
    }

    JString inJoined, outJoined;
    FuzzCheck(CTopicWordExtractor::extractInTavix(JString(text.data()), inJoined, outJoined) == 1);
    Units inBuffer((size_t)bufferSize + 9, 0xBEEF), outBuffer((size_t)bufferSize + 9, 0xBEEF);
    FuzzCheck(TWE_Extract(text.data(), inBuffer.data(), bufferSize, outBuffer.data(), bufferSize) ==
              1);
    checkCut(inJoined, bufferSize, inBuffer);
    checkCut(outJoined, bufferSize, outBuffer);
    return 0;
}
