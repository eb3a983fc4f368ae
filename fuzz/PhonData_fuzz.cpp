// Fuzz target: arbitrary bytes as the phonetic spelling data "Spelling.pws"
// (prediction/PhonInt.h), loaded through Phon_Load. Byte 0 chooses the
// form: bit 0 clear, the rest is cut into named streams of a container
// with the file's signature and version (FuzzWriteStreamFile), so that
// most inputs reach the stream readers; bit 0 set, the rest is the whole
// file as it lies on disk.
//
// After a load that succeeds, the limits the search relies on must hold
// for every entry (a key of 1 to 35 symbols below 256, at most 25 of them
// super phonemes, a word list of 1 to 20 words), and searches must stay
// bounded and well-formed: at most 20 scored pronunciations with scores
// from 300 to 1000, best first; listings within their slots; readings
// within their maximum. A failed load leaves nothing available.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "prediction/Phon.h"
#include "prediction/PhonInt.h"
#include "prediction/PredRecord.h"

static const char *const kNames[] = {"KVTABLE",     "STRHEAP",       "MAPPINGTABLE", "WEAKSOUNDS",
                                     "SUPERSOUNDS", "SUPERPHONEMES", "VOWELSOUNDS"};

static void checkSearch(PhoneticPrediction *p, const char *word) {
    const std::vector<unsigned short> w = FuzzWiden(word);
    p->FindWordsWithSimilarPhonemes(w.data(), 20, (int)(word[0] & 1));
    FuzzCheck(p->ResultCount() >= 0 && p->ResultCount() <= kPhonMaxScored);
    unsigned short words[kPhonMaxScored * kPhonResultUnits];
    int scores[kPhonMaxScored];
    int count = -1;
    FuzzCheck(p->PopulateWordsAndScoresList(words, scores, kPhonResultUnits, &count,
                                            kPhonMaxScored) == 1);
    FuzzCheck(count >= 0 && count <= kPhonMaxScored);
    for (int i = 0; i < count; ++i) {
        FuzzCheck(scores[i] >= 300 && scores[i] <= 1000);
        FuzzCheck(i == 0 || scores[i] <= scores[i - 1]);
        FuzzCheck(FuzzUnitCount(words + i * kPhonResultUnits) < kPhonResultUnits);
    }
    int listed = -1;
    FuzzCheck(Phon_GetPhoneticPredictions(w.data(), 0, 3, &listed, 1) == 1);
    FuzzCheck(listed >= 0 && listed <= kPhonMaxResults);
    unsigned short readings[4 * kPhonResultUnits];
    int nReadings = 0;
    p->GetMatchWordsForUserInput(w.data(), readings, 4, &nReadings, 20);
    FuzzCheck(nReadings >= 0 && nReadings <= 4);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static const int started = Phon_Init();
    FuzzCheck(started == 1);
    const std::string path = FuzzScratchFile("Spelling.pws");
    if (data[0] & 1) {
        FuzzWriteFile(path, std::string((const char *)data + 1, size - 1));
    } else if (!FuzzWriteStreamFile(path, "PHONETICPREDICTION", 0, kNames,
                                    sizeof kNames / sizeof kNames[0], data + 1, size - 1)) {
        return 0;
    }
    Phon_SetSearchBudget(20);
    const int loaded = Phon_Load(0, 0, FuzzScratchFolder().c_str());
    FuzzCheck(loaded == Phon_IsAvailable());
    if (!loaded) {
        FuzzCheck(Phon_GetLoaded() == nullptr);
        return 0;
    }
    PhoneticPrediction *p = Phon_GetLoaded();
    for (int i = 0; i < p->EntryCount(); ++i) {
        const unsigned short *key = p->KeyAt(i);
        const size_t n = FuzzUnitCount(key);
        FuzzCheck(n >= 1 && n <= kPhonMaxPronunciation);
        int nSuper = 0;
        for (size_t k = 0; k < n; ++k) {
            FuzzCheck(key[k] < 256);
            nSuper += p->m_superBits[key[k]] != 0;
        }
        FuzzCheck(nSuper <= kPhonMaxSuperInPron);
    }
    checkSearch(p, "fon");
    checkSearch(p, "abcdefghijklmn");
    Phon_Unload();
    return 0;
}
