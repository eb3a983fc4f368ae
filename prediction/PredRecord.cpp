// Prediction records and their ranking: see PredRecord.h.
#include "prediction/PredRecord.h"

#include <cstring>

#include "MapCommon/Dbg.h"
#include "MapCommon/FlexStr.h"
#include "MapCommon/UCS2.h"
#include "controller/lockmode/KXR.h"
#include "prediction/TopicWordSource.h"
#include "store/TVXDictManWords.h"

namespace {

typedef PREDICTIONRESULTS Rec;

const unsigned short kEmpty[1] = {0};

inline int has(const Rec *r, unsigned int bit) { return (r->flags & bit) != 0; }

// A filler word: a dictionary word whose item carries the filler mark.
int isFiller(const Rec *r) {
    return r->position != kNoDictPosition && TVXDictMan_IsFiller(r->position);
}

// 1 when slip, a vocabulary word close to the typed letters, keeps its
// place before other, a word farther from them that is outside the
// vocabulary or no best sound match (the test rule 1 makes against a
// spelling suggestion). Close is one slip (one letter wrong, missing or
// extra, or two swapped) against a word that is not, or two edits against
// a word five or more away: a sound match three or more edits farther
// from the typed letters than a vocabulary word that two slips explain is
// seldom the one meant ("airfares" for "perphas" against "perhaps", while
// a spelling by sound such as "fone" stays within two or three edits of
// its word).
int slipBefore(const Rec *slip, const Rec *other) {
    if (has(slip, Rec::BackDict) || (!has(other, Rec::BackDict) && other->rank <= 1)) return 0;
    return (slip->O <= 1 && other->O > 1) || (slip->O == 2 && other->O >= 5);
}

// Rule 1 with P the phonetic record and Q the other: 1 P first, -1 Q first,
// 0 when the rule does not decide.
int phoneticRule(const Rec *p, const Rec *q) {
    if (has(q, Rec::NW) && !has(q, Rec::SpellSug)) return -1;
    // A completion of the typed letters keeps its place before a word that
    // only sounds like them, even one that follows the previous word: the
    // letters were typed, and a sound match is no better a guess than the
    // words they begin ("apathy" and "apogee" for "appoi" would push out
    // "appoint"). Only a completion outside the vocabulary gives way, to a
    // sound match that is better than it: inside the vocabulary, one of the
    // best sound rank or one slip from the typed letters ("which" for
    // "wich" before "Wichita", "was" for "weas" before "weasel"); outside
    // it, one that is both and more frequent than the completion ("Willy"
    // for "Willa" goes after the more frequent "Willamette").
    // When the typed letters begin a word of the vocabulary, they are
    // taken as typed right, and only a word they hold with one letter too
    // many or too few is better ("control" for "controll" before
    // "controller"; LettersGiveWord). When the typed letters are themselves
    // a word, a sound match no better in sound rank is no better a guess
    // (NoBetterThanLetters). When they begin only words outside the
    // vocabulary (LettersBeginMainWord), a sound match inside it must be
    // one slip from them and either of the best sound rank or more frequent
    // than the completion: "Sixty" for "Sext", two edits away, does not
    // push out "Sexton", while "was" for "weas" still goes before the
    // rarer "weasel" and "and" for "adn" before "adnexal".
    if (!has(q, Rec::SpellSug)) {
        if (!has(q, Rec::BackDict) || has(p, Rec::LettersGiveWord) ||
            has(p, Rec::NoBetterThanLetters)) {
            return -1;
        }
        const int best = p->rank == 1, slip = p->O <= 1;
        if (has(p, Rec::BackDict)) return best && slip && p->B > q->B ? 1 : -1;
        if (has(p, Rec::LettersBeginMainWord)) return slip && (best || p->B > q->B) ? 1 : -1;
        return best || slip ? 1 : -1;
    }
    if (has(q, Rec::NW) && !has(p, Rec::NW)) return q->O < 4 ? -1 : 0;
    if (has(p, Rec::NW) && !has(q, Rec::NW) && has(q, Rec::SpellSug)) return 1;
    // A phonetic word that is not itself one slip from the typed letters
    // (one letter wrong, missing or extra, or two swapped), or is far from
    // them, does not displace a vocabulary word that is close
    // (slipBefore), unless it is a vocabulary word among the best sound
    // matches: most misspellings are slips, and a rare word or a weaker
    // sound match that happens to sound like the slip is seldom the one
    // meant.
    if (has(q, Rec::SpellSug) && !has(q, Rec::fromPhonetic) && slipBefore(q, p)) return -1;
    if (has(q, Rec::BackDict) && has(q, Rec::SpellSug) && !has(p, Rec::NW) && !has(q, Rec::NW) &&
        !has(p, Rec::BackDict) && p->rank == 1) {
        return 1;
    }
    return 0;
}

// Between two phonetic records: a vocabulary word close to the typed
// letters before a weaker one that is not (slipBefore: a word the phonetic
// search also finds keeps the place a spelling suggestion would have had), then the lower rank,
// then the one inside the vocabulary, then the distance bands; 0 when none decides.
int phoneticOrder(const Rec *l, const Rec *r) {
    if (slipBefore(l, r)) return 1;
    if (slipBefore(r, l)) return -1;
    if (l->rank < r->rank) return 1;
    if (l->rank > r->rank) return -1;
    if (!has(l, Rec::BackDict) && has(r, Rec::BackDict)) return 1;
    if (has(l, Rec::BackDict) && !has(r, Rec::BackDict)) return -1;
    return DistanceCompare(l->O, r->O, l->M, r->M);
}

}  // namespace

int DistanceCompare(int lo, int ro, int lm, int rm) {
    if (lo < 2 && ro >= 2) return 1;
    if (ro < 2 && lo >= 2) return -1;
    if (lo < 3 && ro >= 3) return 1;
    if (ro < 3 && lo >= 3) return -1;
    if (lm < 3 && rm >= 3) return 1;
    if (rm < 3 && lm >= 3) return -1;
    return 0;
}

int ComparePredictions(const PREDICTIONRESULTS *l, const PREDICTIONRESULTS *r) {
    // 1. Exactly one phonetic record.
    const int lPhon = has(l, Rec::fromPhonetic), rPhon = has(r, Rec::fromPhonetic);
    if (lPhon != rPhon) {
        int d = lPhon ? phoneticRule(l, r) : -phoneticRule(r, l);
        if (d != 0) return d;
    }

    // 2. Outside the vocabulary.
    const int lBack = has(l, Rec::BackDict), rBack = has(r, Rec::BackDict);
    const int lSpell = has(l, Rec::SpellSug), rSpell = has(r, Rec::SpellSug);
    if (lBack && !rBack && !rSpell && !rPhon) return -1;
    if (!lBack && !lSpell && !lPhon && rBack) return 1;
    if (lBack && rBack) {
        const int lOther = lSpell || lPhon, rOther = rSpell || rPhon;
        if (!lOther && !rOther) return l->B > r->B ? 1 : -1;
        if (!lOther) return 1;
        if (!rOther) return -1;
        if (lPhon != rPhon) return lPhon ? 1 : -1;
        // Two sound matches outside the vocabulary: the sound ranks and the
        // slips decide as they do inside it (by frequency alone a common
        // weak match such as "slices" for "celcius" would go before the
        // best one, "celsius").
        if (lPhon) {
            const int d = phoneticOrder(l, r);
            if (d != 0) return d;
        }
        return l->B > r->B ? 1 : -1;
    }

    // 3. Spelling suggestions.
    if (lSpell != rSpell) return rSpell ? 1 : -1;
    if (lSpell) {
        int d = DistanceCompare(l->O, r->O, l->M, r->M);
        if (d != 0) return d;
    } else {
        const int lAfter = has(l, Rec::AfterHyphen), rAfter = has(r, Rec::AfterHyphen);
        if (lAfter != rAfter) return lAfter ? -1 : 1;
    }

    // 4. Next words.
    const int lNext = has(l, Rec::NW), rNext = has(r, Rec::NW);
    if (lNext != rNext) return lNext ? 1 : -1;

    if (lNext) {
        // 5. Both next words.
        if (lPhon && rPhon) {
            if (l->NPW != r->NPW) return l->NPW > r->NPW ? 1 : -1;
            int d = phoneticOrder(l, r);
            if (d != 0) return d;
        }
        if (l->NPW != r->NPW) return l->NPW > r->NPW ? 1 : -1;
        const int lSum = l->NB + l->NU, rSum = r->NB + r->NU;
        return lSum > rSum ? 1 : (lSum < rSum ? -1 : 0);
    }

    // 6. Neither a next word.
    if (!lBack && !lSpell && !lPhon && rPhon) return 1;
    if (lPhon && !rPhon && !rBack && !rSpell) return -1;
    if (!lPhon && !rPhon) {
        const int lFiller = isFiller(l), rFiller = isFiller(r);
        if (lFiller != rFiller) return lFiller ? 1 : -1;
    }
    if ((l->U != 0) != (r->U != 0)) return l->U != 0 ? 1 : -1;
    if (lPhon && rPhon) {
        int d = phoneticOrder(l, r);
        if (d != 0) return d;
    }
    const int lSum = l->B + l->U, rSum = r->B + r->U;
    return lSum > rSum ? 1 : (lSum < rSum ? -1 : 0);
}

int FindHighestPrediction(int start, const PREDICTIONRESULTS *list, unsigned int count) {
    if (list == nullptr || start < 0 || (unsigned int)start >= count ||
        (unsigned int)start == count - 1) {
        return start;
    }
    int best = start;
    for (unsigned int i = (unsigned int)start + 1; i < count; ++i) {
        if (ComparePredictions(&list[i], &list[best]) == 1) best = (int)i;
    }
    return best;
}

int FindLowestPrediction(int start, const PREDICTIONRESULTS *list, unsigned int count) {
    if (list == nullptr || start < 0 || (unsigned int)start >= count ||
        (unsigned int)start == count - 1) {
        return start;
    }
    int worst = start;
    for (unsigned int i = (unsigned int)start + 1; i < count; ++i) {
        if (ComparePredictions(&list[worst], &list[i]) == 1) worst = (int)i;
    }
    return worst;
}

void SortPredictionList(PREDICTIONRESULTS *list, unsigned int count) {
    if (list == nullptr || count < 2) return;
    for (unsigned int i = 0; i + 1 < count; ++i) {
        int best = FindHighestPrediction((int)i, list, count);
        if (best != (int)i) {
            Rec swap = list[i];
            list[i] = list[best];
            list[best] = swap;
        }
    }
}

int AddTopFrequenciesToPredictionList(PREDICTIONRESULTS *candidate, PREDICTIONRESULTS *list,
                                      unsigned int capacity, unsigned int *count) {
    if (candidate == nullptr || list == nullptr || count == nullptr) return 0;
    if (*count > capacity) *count = capacity;

    // 1. The same word listed already.
    if (candidate->position != kNoDictPosition) {
        for (unsigned int i = 0; i < *count; ++i) {
            const Rec *listed = &list[i];
            if (listed->ID != candidate->ID || listed->position == kNoDictPosition) continue;
            const int replace = (has(candidate, Rec::DT) && !has(listed, Rec::DT)) ||
                                (has(candidate, Rec::fromPhonetic) && has(listed, Rec::SpellSug) &&
                                 !has(listed, Rec::fromPhonetic));
            if (!replace) return 0;
            memmove(&list[i], &list[i + 1], (size_t)(*count - i - 1) * sizeof(Rec));
            --*count;
            break;
        }
    }

    // 2. A main word without a base frequency.
    if (candidate->position != kNoDictPosition && TVXDictMan_IsInMainDict(candidate->position) &&
        candidate->B == 0) {
        return 0;
    }
    // 3. The word text.
    if (!FillInString(candidate)) return 0;
    // 4. Phrases the lock mode forbids (companion words are exempt).
    if (candidate->position != kNoDictPosition) {
        const int feature =
            TVXDictMan_IsInMainDict(candidate->position) ? kKXRMainPhrases : kKXRUserPhrases;
        if (!KXR_IsAllowed(feature) && IsPhrase(candidate)) return 0;
    }

    // 5. Room left.
    if (*count < capacity) {
        list[(*count)++] = *candidate;
        return 1;
    }
    if (*count == 0) return 0;

    // 6. Replace the worst record when the candidate ranks before it.
    unsigned int worst = 0;
    for (unsigned int i = 1; i < *count; ++i) {
        if (ComparePredictions(&list[worst], &list[i]) == 1) worst = i;
    }
    if (ComparePredictions(candidate, &list[worst]) == 1) list[worst] = *candidate;
    return 1;
}

int FillInString(PREDICTIONRESULTS *record) {
    if (record == nullptr) return 0;
    const unsigned short *word = nullptr;
    if (record->position == kNoDictPosition) {
        if (TWSrc_IsEngaged()) word = TWSrc_GetTopicWordAt((int)record->ID);
    } else {
        word = TVXDictMan_GetString(record->position);
    }
    if (word == nullptr) {
        Dbg1("Couldn't get string: %d\n", (int)record->position);
        return 0;
    }
    if (UCS2_StrLen(word) >= kPredWordUnits) {
        Dbg1("FillInString> String too big for PREDICTIONRESULTS: %lS\n", word);
        return 0;
    }
    UCS2_StrCpy(record->word, word);
    return 1;
}

int IsPhrase(const PREDICTIONRESULTS *record) {
    return record != nullptr && UCS2_StrChr(record->word, (unsigned short)' ') != nullptr;
}

int MakeCaseChanges(const unsigned short *typed, PREDICTIONRESULTS *list, unsigned int count) {
    if (list == nullptr || count == 0 || typed == nullptr) return 1;
    const int nTyped = FlexStr_LenW(typed);
    int bChanged = 0;
    for (unsigned int r = 0; r < count; ++r) {
        unsigned short *word = list[r].word;
        const int nWord = FlexStr_LenW(word);
        for (int j = 0; j < nTyped && j < nWord; ++j) {
            if (UCS2_IsUpper(typed[j]) && UCS2_IsLower(word[j])) {
                word[j] = UCS2_ToUpper(word[j]);
                bChanged = 1;
            }
        }
        if (!bChanged) continue;
        // The rest of the word takes the stored capitals of its entry.
        DictPosition pos = kNoDictPosition;
        TVXDictMan_FindBest(word, &pos, 1, 1, 0);
        const unsigned short *entry = pos != kNoDictPosition ? TVXDictMan_GetString(pos) : nullptr;
        if (entry == nullptr) continue;
        const int nEntry = FlexStr_LenW(entry);
        for (int j = 1; j < nWord && j < nEntry; ++j) word[j] = entry[j];
    }
    return 1;
}

void PrintPrediction(const PREDICTIONRESULTS *r) {
    if (r == nullptr) return;
    const int inTopic = r->position != kNoDictPosition && TVXDictMan_IsInCurTopic(r->position);
    const unsigned short *stored = TVXDictMan_GetString(TVXDictMan_GetPosOfId(r->ID));
    // The key buffer is terminated by its writers; copy it to be safe.
    unsigned short key[kPredKeyUnits + 1];
    memcpy(key, r->key, sizeof(r->key));
    key[kPredKeyUnits] = 0;
    Dbg1(
        "DT=%d CT=%d NW=%d B=%d U=%d FN=%d NPW=%d NB=%d NU=%d O=%d M=%d %lS ID=%d BackDict=%d "
        "SpellSug=%d fromPhonetic=%d string=\"%lS\"\n",
        has(r, Rec::DT), inTopic, has(r, Rec::NW), (int)r->B, (int)r->U, isFiller(r), r->NPW,
        (int)r->NB, (int)r->NU, r->O, r->M, key, (int)r->ID, has(r, Rec::BackDict),
        has(r, Rec::SpellSug), has(r, Rec::fromPhonetic), stored != nullptr ? stored : kEmpty);
}

void PrintPredictions(const PREDICTIONRESULTS *list, unsigned int count) {
    Dbg1("PrintPredictions\n");
    if (list == nullptr) return;
    for (unsigned int i = 0; i < count; ++i) {
        Dbg1("%d ", (int)i);
        PrintPrediction(&list[i]);
    }
}

void DumpPredictionList(const PREDICTIONRESULTS *list, unsigned int count) {
    Dbg1("***Prediction info:\n");
    if (list == nullptr) return;
    for (unsigned int i = 0; i < count; ++i) {
        const Rec *r = &list[i];
        const int source = r->position == kNoDictPosition         ? 0
                           : TVXDictMan_IsInMainDict(r->position) ? 1
                                                                  : 2;
        const int inTopic = r->position != kNoDictPosition && TVXDictMan_IsInCurTopic(r->position);
        unsigned short word[kPredWordUnits];
        memcpy(word, r->word, sizeof(word));
        word[kPredWordUnits - 1] = 0;
        char word8[kPredWordUnits];
        UCS2_U2Alossy(word, word8);
        Dbg1("%d%d%d%d%d%d %5d %3d %3d %3d %s\n", has(r, Rec::NW), source, has(r, Rec::BackDict),
             has(r, Rec::SpellSug), isFiller(r), inTopic, (int)r->B, (int)r->U, (int)r->NB,
             (int)r->NU, word8);
    }
}
