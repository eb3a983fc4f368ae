// Candidate generation: see PredCand.h.
#include "prediction/PredCand.h"

#include <cstring>
#include <new>
#include <vector>

#include "MapCommon/Dbg.h"
#include "MapCommon/FlexStr.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Map.h"
#include "controller/lockmode/KXR.h"
#include "prediction/Phon.h"
#include "prediction/PredRecordInt.h"
#include "prediction/SpellSug.h"
#include "prediction/TopicWordSource.h"
#include "prediction/WordIndex.h"
#include "prediction/phonetic/LevenDist.h"
#include "store/BigramManager.h"
#include "store/TVXDict.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManLearn.h"
#include "store/TVXDictManProps.h"
#include "store/TVXDictManTopics.h"
#include "store/TVXDictManWords.h"

unsigned int g_dwTotalBaseFreq = 0;

namespace {

typedef PREDICTIONRESULTS Rec;

enum {
    // Capacity of the lists kept on the stack; larger lists are allocated.
    kStackListRecords = 20,
    // Base frequency given to a topic word that has none.
    kTopicWordFloorFreq = 300
};

const unsigned short kEmpty[1] = {0};

// The previous-word phrases: starts and count.
struct Phrases {
    const unsigned short *starts[kPredMaxPrevWordStarts];
    int n;
};

void removeAt(Rec *list, unsigned int *count, unsigned int i) {
    memmove(&list[i], &list[i + 1], (size_t)(*count - i - 1) * sizeof(Rec));
    --*count;
}

// The item index of id in dict: main ids are usually dense from 1, so the
// id's place in id order is tried first and verified.
int itemOfId(TVXDictInfo *dict, unsigned int id) {
    if (id == 0) return -1;
    const int guess = TVXDict_GetItemInIDOrderAt(dict, (int)((id & 0x7FFFFFFFu) - 1));
    if (guess >= 0 && TVXDict_GetIDOfItem(dict, guess) == id) return guess;
    int index = -1;
    TVXDict_FindItemByID(dict, &index, id);
    return index;
}

// The phonetic candidates (step 9 of the pipeline). Returns the search's
// result.
int offerPhonetic(const unsigned short *prevWords, const unsigned short *lower, int nContext,
                  const Phrases &phrases, unsigned int options, Rec *list, unsigned int capacity,
                  unsigned int *count) {
    const int nPrev = FlexStr_LenW(prevWords);
    const unsigned short first = lower[0];
    const int ambiguous = nPrev > 0 && prevWords[nPrev - 1] == first &&
                          UCS2_StrChr(UCS2_L("aeiou"), first) == nullptr;
    Dbg1("First letter ambiguous = %d\n", ambiguous);
    int nFound = 0;
    const int rc = Phon_GetPhoneticPredictions(lower, ambiguous, 3, &nFound,
                                               (options & kPredOptOutsideVocab) != 0);
    Dbg1("GetPhoneticPredictions: %d words returned\n", nFound);

    unsigned short reduced[kPredWordUnits];
    if (!ChangeToLowerCaseAndRemoveAccents(lower, nContext, 1, reduced, kPredWordUnits) ||
        nFound <= 0 || g_poPhoneticPredictionResults == nullptr) {
        return rc;
    }
    if (nFound > kPhonMaxResults) nFound = kPhonMaxResults;

    // Whether the typed letters begin a word of the vocabulary: a
    // completion or next word inside it is listed.
    unsigned int lettersGiveWord = 0, beginMain = 0;
    for (unsigned int i = 0; i < *count; ++i) {
        if ((list[i].flags & (Rec::SpellSug | Rec::fromPhonetic | Rec::BackDict)) == 0)
            lettersGiveWord = Rec::LettersGiveWord;
        if ((list[i].flags & (Rec::SpellSug | Rec::fromPhonetic)) == 0)
            beginMain = Rec::LettersBeginMainWord;
    }

    Rec found[kPhonMaxResults];
    int usable[kPhonMaxResults];
    // The best sound rank of the typed letters themselves; 0 when no word
    // found is the typed letters.
    int lettersRank = 0;
    for (int i = 0; i < nFound; ++i) {
        Rec &r = found[i];
        r = g_poPhoneticPredictionResults[i];
        r.word[kPredWordUnits - 1] = 0;
        r.ID = 0;
        unsigned int id = 0;
        usable[i] = GetWordInfo(r.word, &id, nullptr, nullptr);
        if (!usable[i]) continue;
        r.position = TVXDictMan_GetPosOfId(id);
        r.ID = id;
        r.B = TVXDictMan_GetBaseFreq(r.position);
        r.U = TVXDictMan_GetUserFreq(r.position);
        r.NB = r.NU = 0;
        r.M = 0;
        memset(r.key, 0, sizeof(r.key));
        r.flags = Rec::fromPhonetic |
                  (TVXDictMan_IsInCurVocab(r.position) ? 0u : (unsigned)Rec::BackDict);
        r.NPW = 0;
        r.O = 0;
        unsigned short word[kPredWordUnits];
        const int nWord = FlexStr_LenW(r.word);
        if (ChangeToLowerCaseAndRemoveAccents(
                r.word, nWord, TVXDictMan_ContainsCaseChar(r.position), word, kPredWordUnits)) {
            r.O = LevenDist_CalculateW(reduced, word, nContext, nWord, 1);
        }
        // A word one letter longer or shorter than the typed letters and
        // one edit from them is a slip of one letter left out or typed too
        // many, which a completion does not mend.
        const int oneLetter = r.O == 1 && (nWord == nContext + 1 || nWord + 1 == nContext);
        if (!oneLetter) r.flags |= lettersGiveWord;
        r.flags |= beginMain;
        if (r.O == 0 && nWord == nContext && (lettersRank == 0 || r.rank < lettersRank))
            lettersRank = r.rank;
    }
    // The typed letters are themselves a word the search found: a sound
    // match of no better sound rank is no better a guess than the letters
    // as typed, so it goes after every completion ("cops" and "cups" for
    // "caps" would push out "capsule", "Echo" for "Eco" "Economically").
    if (lettersRank > 0) {
        for (int i = 0; i < nFound; ++i) {
            if (usable[i] && found[i].rank >= lettersRank)
                found[i].flags |= Rec::NoBetterThanLetters;
        }
    }

    // Boost by the previous words.
    int offer = 1;
    CBigramIterator *pairs = TVXDictMan_GetBigramIterator();
    if (TVXDictMan_IsNWPActive() && pairs != nullptr) {
        for (int k = 0; k < phrases.n && offer; ++k) {
            unsigned int id = 0;
            int spellingOnly = 0;
            if (!GetWordInfo(phrases.starts[k], &id, nullptr, &spellingOnly) || id == 0 ||
                spellingOnly) {
                continue;
            }
            if (!pairs->Init(TVXDictMan_GetBigramManager(), TVXDictMan_GetBigramAdaptationManager(),
                             id)) {
                offer = 0;
                break;
            }
            for (;;) {
                int done = 1;
                unsigned int nodeId = 0, mainFreq = 0, userFreq = 0;
                pairs->Next(&done, &nodeId, &mainFreq, &userFreq);
                if (done) break;
                for (int i = 0; i < nFound; ++i) {
                    Rec &r = found[i];
                    if (!usable[i] || r.ID == 0 || r.ID != nodeId || r.NB != 0) continue;
                    r.NB = (unsigned short)mainFreq;
                    r.NPW = phrases.n - k;
                    r.flags |= Rec::NW;
                }
            }
            pairs->DeInit();
        }
    }
    if (!offer) return rc;

    Dbg1("Phonetic results:\n");
    for (int i = 0; i < nFound; ++i) {
        const Rec &r = found[i];
        Dbg1("%d: %d %lS NPW=%d NWB=%d B=%d S=%d (%d)\n", i, (int)r.ID, r.word, r.NPW, (int)r.NB,
             (int)r.B, r.S, r.rank);
    }
    for (int i = 0; i < nFound; ++i) {
        if (usable[i]) AddTopFrequenciesToPredictionList(&found[i], list, capacity, count);
    }
    return rc;
}

// The companion's topic words (step 6 of the pipeline).
void offerTopicWords(Rec *list, unsigned int capacity, unsigned int *count) {
    const unsigned int total = TWSrc_GetTotalMatchingFreq();
    if (total == 0) {
        Dbg1("*** total freq = 0");
        return;
    }
    TVXDictInfo *mainDict = TVXDictMan_GetMainDict(), *userDict = TVXDictMan_GetUserDict();
    const int userAllowed = KXR_IsAllowed(kKXRUserAddedWords);
    const int nWords = TWSrc_GetNumOfTopicWords();
    for (int k = 0; k < nWords; ++k) {
        if ((TWSrc_GetFlagsAt(k) & kTWSrcFlagMatching) == 0) continue;
        const unsigned short *word = TWSrc_GetTopicWordAt(k);
        if (word == nullptr) continue;
        const unsigned int f = TWSrc_GetFreqAt(k);
        Rec r;
        memset(&r, 0, sizeof(r));
        if (TVXDict_IsInDictNoCase(mainDict, word) ||
            (userAllowed && TVXDict_IsInDictNoCase(userDict, word))) {
            DictPosition pos = kNoDictPosition;
            TVXDictMan_FindWord(word, &pos, 1, userAllowed, 0);
            if (pos == kNoDictPosition || TVXDictMan_IsInCurVocab(pos)) continue;
            r.position = pos;
            r.ID = TVXDictMan_GetIdOfPos(pos);
            r.flags = Rec::BackDict | Rec::DT;
            r.U = TVXDictMan_GetUserFreq(pos);
            r.B = CompanionWeightedFreq(g_dwTotalBaseFreq, f, total, TVXDictMan_GetBaseFreq(pos));
        } else {
            r.position = kNoDictPosition;
            r.ID = (unsigned int)k;
            r.flags = Rec::DT;
            r.B = CompanionWeightedFreq(g_dwTotalBaseFreq, f, total, 0);
            Dbg1("Dynamic Topic Candidate: %lS\n", word);
            PrintPrediction(&r);
        }
        AddTopFrequenciesToPredictionList(&r, list, capacity, count);
    }
}

}  // namespace

unsigned short CompanionWeightedFreq(unsigned int totalBaseFreq, unsigned int topicFreq,
                                     unsigned int totalMatchingFreq, unsigned short halfOf) {
    if (totalMatchingFreq == 0) return 0;
    // x * 50 / T / 100 with integer division at each step is x / (2T); the
    // product of two 32-bit values fits 64 bits.
    const unsigned long long weight =
        (unsigned long long)totalBaseFreq * topicFreq / (2ull * totalMatchingFreq) + halfOf / 2u;
    return weight > 0xFFFFu ? (unsigned short)0xFFFF : (unsigned short)weight;
}

int ChangeToLowerCaseAndRemoveAccents(const unsigned short *source, int length, int lowerCase,
                                      unsigned short *dest, int destSize) {
    if (source == nullptr) {
        Dbg1("ChangeToLowerCaseAndRemoveAccents> source is NULL\n");
        return 0;
    }
    if (dest == nullptr) {
        Dbg1("ChangeToLowerCaseAndRemoveAccents> dest is NULL\n");
        return 0;
    }
    if (length < 1) {
        Dbg1("ChangeToLowerCaseAndRemoveAccents> source length invalid: %d\n", length);
        return 0;
    }
    if (destSize < 1) {
        Dbg1("ChangeToLowerCaseAndRemoveAccents> dest length invalid: %d\n", destSize);
        return 0;
    }
    if (length >= destSize) {
        Dbg1(
            "ChangeToLowerCaseAndRemoveAccents> destination size (%d) is too short for source "
            "string (%d)\n",
            destSize, length);
        return 0;
    }
    for (int i = 0; i < length; ++i) {
        unsigned short u = lowerCase ? UCS2_ToLower(source[i]) : source[i];
        dest[i] = UCS2Map_NoAccent88591W(UCS2Map_CanonicalNoAccent(u));
    }
    dest[length] = 0;
    return 1;
}

int ParsePrevWordString(const unsigned short *prevWords, const unsigned short **starts,
                        int *startCount) {
    if (startCount != nullptr) *startCount = 0;
    if (prevWords == nullptr || starts == nullptr || startCount == nullptr) return 0;
    int bPrevWord = 0;
    unsigned short previous = 0;
    for (const unsigned short *p = prevWords; *p != 0; ++p) {
        const int bWord = !UCS2_IsWordDelimiterInContext(previous, p[0], p[1]);
        if (bWord && !bPrevWord) {
            if (*startCount >= kPredMaxPrevWordStarts) break;
            starts[(*startCount)++] = p;
        }
        bPrevWord = bWord;
        previous = p[0];
    }
    return 1;
}

int GetWordInfo(const unsigned short *word, unsigned int *id, int *deleted, int *spellingOnly) {
    if (id != nullptr) *id = 0;
    if (deleted != nullptr) *deleted = 0;
    if (spellingOnly != nullptr) *spellingOnly = 0;
    if (word == nullptr) return 0;
    DictPosition pos = kNoDictPosition;
    if (!TVXDictMan_FindBest(word, &pos, 1, KXR_IsAllowed(kKXRUserAddedWords), 0) ||
        pos == kNoDictPosition) {
        return 0;
    }
    if (id != nullptr) *id = TVXDictMan_GetIdOfPos(pos);
    if (spellingOnly != nullptr) *spellingOnly = TVXDictMan_IsSpelling(pos);
    return 1;
}

int FindNextWordPredictions(TVXDictInfo *dict, unsigned int prevWordId, int wordsInPhrase,
                            const unsigned short *context, PREDICTIONRESULTS *list,
                            unsigned int capacity, unsigned int *count) {
    if (!TVXDictMan_IsNWPActive() || TVXDictMan_GetBigramIterator() == nullptr || dict == nullptr ||
        list == nullptr || count == nullptr) {
        return 0;
    }
    if (context == nullptr) context = kEmpty;
    const int companion = TWSrc_IsEngaged() && TWSrc_GetNumOfMatchingWords() > 0;
    const int topicIndex = TVXDictMan_GetCurrentTopicIndex();

    CBigramIterator *it = TVXDictMan_GetBigramIterator();
    int done = 1;
    unsigned int nodeId = 0, mainFreq = 0, userFreq = 0;
    if (!it->Init(TVXDictMan_GetBigramManager(), TVXDictMan_GetBigramAdaptationManager(),
                  prevWordId) ||
        (it->Next(&done, &nodeId, &mainFreq, &userFreq), done)) {
        it->DeInit();
        return 0;
    }

    // The items are merged with the nodes by id; every item id is in the
    // dictionary at most once, so each node is looked up by its id. Ids of
    // the other dictionary (bit 31) cannot be there.
    const unsigned int userBit = TVXDict_IsUserDict(dict) ? TVXDICT_USER_ID_BIT : 0;
    const int nContext = FlexStr_LenW(context);
    CWordIndex *wi = dict == TVXDictMan_GetMainDict() ? CWordIndex::ForMainDict(dict) : nullptr;
    // The items that begin with the context, as one range of the main
    // dictionary, so that a node is tested without reading its word.
    int rangeFirst = 0, rangeEnd = 0;
    const int bRange = wi != nullptr && (nContext == 0 || wi->PrefixRange(context, nContext,
                                                                          &rangeFirst, &rangeEnd));
    CPredOffer offer(list, capacity, count);
    Rec probe;
    memset(&probe, 0, sizeof(probe));
    probe.flags = Rec::NW;
    probe.NPW = wordsInPhrase;
    for (; !done; it->Next(&done, &nodeId, &mainFreq, &userFreq)) {
        if ((nodeId & TVXDICT_USER_ID_BIT) != userBit) continue;
        // Against a full list a next word ranks by its phrase length and
        // bigram frequencies alone, and the weighting below only lowers
        // them: a node that loses now loses as a candidate (unless it may
        // become a companion word, which can replace its duplicate).
        probe.NB = (unsigned short)mainFreq;
        probe.NU = (unsigned short)userFreq;
        if (!companion && offer.Loses(&probe)) continue;

        int i = -1;
        if (bRange) {
            i = wi->ItemOfId(nodeId);
            if (i < 0 || (nContext > 0 && (i < rangeFirst || i >= rangeEnd))) continue;
        } else {
            i = itemOfId(dict, nodeId);
            if (i < 0) continue;
            if (nContext > 0 && TVXDict_ItemCompStrL(dict, i, context, 0) != 0) continue;
        }
        DictPosition pos = kNoDictPosition;
        if (!TVXDictMan_Handles2Pos(dict, i, &pos)) {
            Dbg1("Couldn't convert using TVXDictMan_Handles2Pos()\n");
            continue;
        }
        if (TVXDict_IsItemSpelling(dict, i)) continue;

        Rec r = probe;
        r.position = pos;
        r.ID = nodeId;
        r.B = TVXDict_GetBaseFreqOfItem(dict, i);
        r.U = TVXDict_GetUserFreqOfItem(dict, i);
        if (!companion) {
            if (topicIndex >= 0 && !TVXDict_IsItemInCurTopic(dict, i)) {
                r.B = (unsigned short)(r.B * 60u / 100u);
                r.NB = (unsigned short)(r.NB * 80u / 100u);
            }
        } else if (TVXDict_IsItemInCurVocab(dict, i) &&
                   TWSrc_FindTopicWord(TVXDict_GetWStringOfItem(dict, i), 0, nullptr)) {
            r.flags |= Rec::DT;
        } else {
            r.B = (unsigned short)(r.B / 2u);
            r.NB = (unsigned short)(r.NB * 75u / 100u);
        }
        offer.Offer(&r);
    }
    it->DeInit();
    return 1;
}

namespace {

// One selected completion: its position and item.
struct Completion {
    DictPosition pos;
    TVXDictInfo *dict;
    int index;
};

// Appends the main dictionary's words that begin with the lower-cased
// context, in dictionary order, as TVXDictMan_Find enumerates them: the
// first match, then each next item while it matches too. Returns the last
// main position visited (kNoDictPosition for none), from which the enumeration
// goes on into the user dictionary.
DictPosition mainCompletions(const unsigned short *context, std::vector<Completion> &out) {
    DictPosition first = kNoDictPosition;
    if (!TVXDictMan_Find(context, kNoDictPosition, 1, 0, &first) || first == kNoDictPosition)
        return kNoDictPosition;
    TVXDictInfo *dict = TVXDictMan_GetMainDict();
    CWordIndex *wi = CWordIndex::ForMainDict(dict);
    int rangeFirst = 0, rangeEnd = 0;
    if (wi != nullptr && wi->PrefixRange(context, FlexStr_LenW(context), &rangeFirst, &rangeEnd) &&
        rangeFirst == (int)first) {
        for (int i = rangeFirst; i < rangeEnd; ++i)
            out.push_back(Completion{(DictPosition)i, dict, i});
        return (DictPosition)(rangeEnd - 1);
    }
    DictPosition last = first;
    for (DictPosition pos = first; pos != kNoDictPosition && TVXDictMan_IsInMainDict(pos);) {
        out.push_back(Completion{pos, dict, (int)pos});
        last = pos;
        if (!TVXDictMan_Find(context, pos, 1, 0, &pos)) break;
    }
    return last;
}

}  // namespace

void FillListFromMainDictionary(const unsigned short *context, PREDICTIONRESULTS *list,
                                unsigned int capacity, unsigned int options, unsigned int *count) {
    if (!TVXDictMan_IsLoaded() || context == nullptr || list == nullptr || count == nullptr) return;
    g_dwTotalBaseFreq = 0;
    const int userAllowed = KXR_IsAllowed(kKXRUserAddedWords);

    // The words that begin with the context, main dictionary first.
    static std::vector<Completion> s_found;
    s_found.clear();
    DictPosition pos = mainCompletions(context, s_found);
    if (userAllowed) {
        while (TVXDictMan_Find(context, pos, 1, 1, &pos) && pos != kNoDictPosition) {
            TVXDictInfo *dict = nullptr;
            int index = -1;
            if (!TVXDictMan_Pos2Handles(pos, &dict, &index, nullptr)) break;
            s_found.push_back(Completion{pos, dict, index});
        }
    }

    // First pass: the selected words and their total base frequency. The
    // dictionaries do not change before the second pass.
    size_t nSelected = 0;
    for (const Completion &c : s_found) {
        if (TVXDict_IsItemSpelling(c.dict, c.index)) continue;
        const int inVocab = TVXDict_IsItemInCurVocab(c.dict, c.index);
        if (!((options & kPredOptOutsideVocab) && !inVocab) &&
            !((options & kPredOptInVocab) && inVocab)) {
            continue;
        }
        g_dwTotalBaseFreq += TVXDict_GetBaseFreqOfItem(c.dict, c.index);
        s_found[nSelected++] = c;
    }

    const unsigned int total = TWSrc_GetTotalMatchingFreq();
    const int companion = TWSrc_IsEngaged() && TWSrc_GetNumOfMatchingWords() > 0 && total != 0;
    const int topicIndex = TVXDictMan_GetCurrentTopicIndex();
    CPredOffer offer(list, capacity, count);
    Rec blank;
    memset(&blank, 0, sizeof(blank));
    for (size_t k = 0; k < nSelected; ++k) {
        const Completion &c = s_found[k];
        Rec r = blank;
        r.position = c.pos;
        r.B = TVXDict_GetBaseFreqOfItem(c.dict, c.index);
        r.U = TVXDict_GetUserFreqOfItem(c.dict, c.index);
        const int inVocab = TVXDict_IsItemInCurVocab(c.dict, c.index);
        if (!inVocab) r.flags |= Rec::BackDict;
        unsigned int f = 0;
        if (companion) {
            if (inVocab && TWSrc_FindTopicWord(TVXDict_GetWStringOfItem(c.dict, c.index), 1, &f)) {
                r.flags |= Rec::DT;
                r.B = CompanionWeightedFreq(g_dwTotalBaseFreq, f, total, r.B);
                if (r.B == 0) r.B = kTopicWordFloorFreq;
            } else {
                r.B = (unsigned short)(r.B / 2u);
            }
        } else if (topicIndex >= 0) {
            if (!TVXDict_IsItemInCurTopic(c.dict, c.index)) {
                r.B = (unsigned short)(r.B * 60u / 100u);
            } else if (r.B == 0) {
                r.B = kTopicWordFloorFreq;
            }
        }
        // The id plays no part in the ranking: looked up for a candidate
        // that can take a place.
        if (offer.Loses(&r)) continue;
        r.ID = TVXDict_GetIDOfItem(c.dict, c.index);
        offer.Offer(&r);
    }
}

namespace {

// 1 when no sound match can rank before the first nShown records of the
// sorted list (of count): they are all completions or next words inside the
// vocabulary, which keep their place before every sound match, and none of
// them is marked deleted (those leave the list after the search).
int shownBeforeAnySoundMatch(const Rec *list, unsigned int count, unsigned int nShown) {
    if (nShown == 0 || count < nShown) return 0;
    for (unsigned int i = 0; i < nShown; ++i) {
        const Rec &r = list[i];
        if ((r.flags & (Rec::SpellSug | Rec::fromPhonetic | Rec::BackDict)) != 0 ||
            TVXDictMan_IsDeleted(r.position)) {
            return 0;
        }
    }
    return 1;
}

int getPredictions(const unsigned short *prevWords, const unsigned short *context,
                   PREDICTIONRESULTS *list, unsigned int recordSize, unsigned int capacity,
                   unsigned int options, unsigned int nShown, unsigned int *count) {
    if (count == nullptr) return 0;
    *count = 0;
    if (recordSize != sizeof(PREDICTIONRESULTS)) {
        Dbg1("pred_GetPredictions> PREDICTIONRESULTS size does not match size passed down\n");
        return 0;
    }
    if (context == nullptr || list == nullptr) return 0;
    const int nContext = FlexStr_LenW(context);
    if (nContext > kPredMaxContextUnits) {
        Dbg1("pred_GetPredictions> conlen is longer than MAXCONLEN\n");
        return 0;
    }
    if (prevWords == nullptr) prevWords = kEmpty;

    int result = 1;
    const int engaged = TWSrc_IsEngaged();
    if (engaged) {
        result = TWSrc_ContextSearch(context);
        if (result == 0) return 0;
    }

    unsigned short lower[kPredWordUnits];
    for (int i = 0; i <= nContext; ++i) lower[i] = UCS2_ToLower(context[i]);

    Phrases phrases;
    ParsePrevWordString(prevWords, phrases.starts, &phrases.n);

    // Next words.
    unsigned int prevWordId = 0;
    int bParsed = 0;
    if ((options & (kPredOptNextWords | kPredOptParsePrevious)) && TVXDictMan_IsNWPActive()) {
        for (int k = 0; k < phrases.n && *count < capacity; ++k) {
            unsigned int id = 0;
            int spellingOnly = 0;
            const int found = GetWordInfo(phrases.starts[k], &id, nullptr, &spellingOnly);
            if (found && id != 0 && !spellingOnly && (options & kPredOptNextWords) &&
                (nContext > 0 || KXR_IsAllowed(kKXRNextWordPrediction))) {
                FindNextWordPredictions(TVXDictMan_GetMainDict(), id, phrases.n - k, lower, list,
                                        capacity, count);
                if (KXR_IsAllowed(kKXRUserAddedWords)) {
                    FindNextWordPredictions(TVXDictMan_GetUserDict(), id, phrases.n - k, lower,
                                            list, capacity, count);
                }
            }
            prevWordId = found ? id : 0;
        }
        bParsed = 1;
    }

    // Completions.
    if (nContext > 0 && (options & (kPredOptOutsideVocab | kPredOptInVocab))) {
        FillListFromMainDictionary(lower, list, capacity, options, count);
    }

    // The companion's topic words.
    if (nContext > 0 && engaged && TWSrc_GetNumOfMatchingWords() > 0) {
        offerTopicWords(list, capacity, count);
    }

    // Spelling suggestions.
    if ((options & (kPredOptParsePrevious | kPredOptSpelling)) && *count < capacity) {
        GenerateSpellingSuggestions(prevWordId, lower, (options & kPredOptParsePrevious) && bParsed,
                                    (options & kPredOptSpelling) != 0, list, capacity, count);
    }

    SortPredictionList(list, *count);
    Dbg1("Before Phonetic\n");
    PrintPredictions(list, *count);

    // Phonetic candidates. The search is the slowest step of a prediction;
    // it is left out when none of its words could be shown.
    if ((options & kPredOptPhonetic) && nContext >= 3 && nContext <= 14 && Phon_IsAvailable() &&
        !shownBeforeAnySoundMatch(list, *count, nShown)) {
        result = offerPhonetic(prevWords, lower, nContext, phrases, options, list, capacity, count);
    }

    SortPredictionList(list, *count);

    // Words marked deleted never survive.
    for (unsigned int i = *count; i-- > 0;) {
        if (TVXDictMan_IsDeleted(list[i].position)) {
            Dbg1("Deleting: %lS\n", list[i].word);
            removeAt(list, count, i);
        }
    }

    if (engaged) {
        for (unsigned int i = 0; i < *count; ++i) {
            if ((list[i].flags & Rec::DT) == 0 && TWSrc_FindTopicWord(list[i].word, 0, nullptr))
                list[i].flags |= Rec::DT;
        }
    }

    MakeCaseChanges(context, list, *count);

    if (*count > 0) {
        Dbg1("After Phonetic\n");
        PrintPredictions(list, *count);
    }
    return result;
}

}  // namespace

int pred_GetPredictions_(const unsigned short *prevWords, const unsigned short *context,
                         PREDICTIONRESULTS *list, unsigned int recordSize, unsigned int capacity,
                         unsigned int options, unsigned int *count) {
    return getPredictions(prevWords, context, list, recordSize, capacity, options, capacity, count);
}

int pred_GetPredictions(const unsigned short *prevWords, const unsigned short *context,
                        PREDICTIONRESULTS *list, unsigned int recordSize, unsigned int capacity,
                        unsigned int options, unsigned int *count) {
    return pred_GetPredictionsShown(prevWords, context, list, recordSize, capacity, options,
                                    capacity, count);
}

int pred_GetPredictionsShown(const unsigned short *prevWords, const unsigned short *context,
                             PREDICTIONRESULTS *list, unsigned int recordSize,
                             unsigned int capacity, unsigned int options, unsigned int nShown,
                             unsigned int *count) {
    if (!TVXDictMan_IsEnglish()) {
        return getPredictions(prevWords, context, list, recordSize, capacity, options, nShown,
                              count);
    }
    if (context == nullptr) {
        if (count != nullptr) *count = 0;
        return 0;
    }
    const int first =
        getPredictions(prevWords, context, list, recordSize, capacity, options, nShown, count);
    if (!first) return 0;

    // The last hyphen after the first unit.
    const int nContext = FlexStr_LenW(context);
    int hyphen = -1;
    for (int i = nContext - 1; i >= 0; --i) {
        if (UCS2Map_IsHyphen(context[i])) {
            hyphen = i;
            break;
        }
    }
    if (hyphen <= 0) return first;

    int bSpelling = 0;
    for (unsigned int i = 0; i < *count; ++i) {
        if (list[i].flags & Rec::SpellSug) bSpelling = 1;
    }
    if (*count >= capacity && !bSpelling) return first;

    // Second run: the text before the hyphen as the previous words, the
    // text after it as the context.
    unsigned short before[kPredWordUnits];
    memcpy(before, context, (size_t)hyphen * sizeof(unsigned short));
    before[hyphen] = 0;
    Rec stackList[kStackListRecords];
    std::vector<Rec> heapList;
    Rec *second = stackList;
    if (capacity > kStackListRecords) {
        heapList.resize(capacity);
        second = heapList.data();
    }
    unsigned int nSecond = 0;
    const int result = getPredictions(before, context + hyphen + 1, second, recordSize, capacity,
                                      options, nShown, &nSecond);
    if (!result) return 0;
    if (hyphen == nContext - 1) nSecond = 0;

    for (unsigned int k = 0; k < nSecond; ++k) {
        Rec &r = second[k];
        r.flags |= Rec::AfterHyphen;
        const int nWord = FlexStr_LenW(r.word);
        if (hyphen + nWord <= 43) {
            unsigned short joined[kPredWordUnits] = {0};
            memcpy(joined, context, (size_t)(hyphen + 1) * sizeof(unsigned short));
            memcpy(joined + hyphen + 1, r.word, (size_t)(nWord + 1) * sizeof(unsigned short));
            memcpy(r.word, joined, sizeof(joined));
        }
    }

    // The spelling suggestions of the whole text give way to the
    // predictions after the hyphen.
    unsigned int taken = 0;
    int bUsed = 0;
    for (unsigned int i = 0; i < *count;) {
        if ((list[i].flags & Rec::SpellSug) == 0) {
            ++i;
            continue;
        }
        if (taken >= nSecond) {
            removeAt(list, count, i);
            continue;
        }
        const Rec &next = second[taken++];
        bUsed = 1;
        int bListed = 0;
        for (unsigned int j = 0; j < *count; ++j) {
            if (UCS2_StrCmp(list[j].word, next.word) == 0) bListed = 1;
        }
        if (!bListed) {
            list[i] = next;
            list[i].ID = 0;
        }
        ++i;
    }
    for (; taken < nSecond && *count < capacity; ++taken) {
        list[(*count)++] = second[taken];
        bUsed = 1;
    }
    if (bUsed) SortPredictionList(list, *count);
    return result;
}
