// Tests of the topic-word seam (prediction/TopicWordSource.cpp) as candidate
// generation sees it: a fake companion with a few topic words is installed
// over the fixture vocabulary, its matching words join the candidates (in
// no dictionary, or in the main dictionary outside the vocabulary), the
// listed words carry DT whichever source offered them (a completion, a next
// word), completions are weighted by the companion's frequencies, and after
// removal the list is the one made without a companion. A source
// with a missing answer is refused and changes nothing.
#include "prediction/TopicWordSource.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "store/TVXDictManWords.h"
#include "tests/prediction/PredFixture.h"

namespace {

typedef PREDICTIONRESULTS Rec;

// The fake companion's table: word, frequency and flags (the matching bit
// set by the context search).
struct FakeTopicWord {
    std::u16string word;
    unsigned int freq;
    unsigned int flags;
    std::vector<unsigned short> units;  // word, terminated, as the link hands it out
};
std::vector<FakeTopicWord> g_fakeWords;
int g_fakeMatching = 0;
unsigned int g_fakeTotal = 0;

std::u16string lowered(const unsigned short *text) {
    std::u16string s;
    for (; text != nullptr && *text != 0; ++text)
        s.push_back(*text < 0x80 ? (char16_t)std::tolower(*text) : (char16_t)*text);
    return s;
}
std::u16string lowered(const std::u16string &text) { return lowered(TestWide(text)); }

int fakeIsEngaged() { return 1; }
int fakeContextSearch(const unsigned short *context) {
    if (context == nullptr) return 0;
    const std::u16string prefix = lowered(context);
    g_fakeMatching = 0;
    g_fakeTotal = 0;
    for (FakeTopicWord &w : g_fakeWords) {
        w.flags &= ~(unsigned int)kTWSrcFlagMatching;
        if (lowered(w.word).compare(0, prefix.size(), prefix) != 0) continue;
        w.flags |= kTWSrcFlagMatching;
        ++g_fakeMatching;
        g_fakeTotal += w.freq;
    }
    return 1;
}
int fakeGetNumOfMatchingWords() { return g_fakeMatching; }
unsigned int fakeGetTotalMatchingFreq() { return g_fakeTotal; }
int fakeGetNumOfTopicWords() { return (int)g_fakeWords.size(); }
bool fakeHas(int k) { return k >= 0 && k < (int)g_fakeWords.size(); }
const unsigned short *fakeGetTopicWordAt(int k) {
    return fakeHas(k) ? g_fakeWords[k].units.data() : nullptr;
}
unsigned int fakeGetFlagsAt(int k) { return fakeHas(k) ? g_fakeWords[k].flags : 0; }
unsigned int fakeGetFreqAt(int k) { return fakeHas(k) ? g_fakeWords[k].freq : 0; }
int fakeFindTopicWord(const unsigned short *word, int onlyMatching, unsigned int *frequency) {
    if (frequency != nullptr) *frequency = 0;
    for (const FakeTopicWord &w : g_fakeWords) {
        if (onlyMatching && (w.flags & kTWSrcFlagMatching) == 0) continue;
        if (lowered(w.word) != lowered(word)) continue;
        if (frequency != nullptr) *frequency = w.freq;
        return 1;
    }
    return 0;
}

TopicWordSource fakeSource() {
    return {fakeIsEngaged,
            fakeContextSearch,
            fakeGetNumOfMatchingWords,
            fakeGetTotalMatchingFreq,
            fakeGetNumOfTopicWords,
            fakeGetTopicWordAt,
            fakeGetFlagsAt,
            fakeGetFreqAt,
            fakeFindTopicWord};
}

class TWSrc : public PredFixture {
protected:
    void SetUp() override {
        // theremin is in no dictionary, them in the main dictionary outside
        // the vocabulary, they in the vocabulary; phone does not begin with
        // "th".
        g_fakeWords = {{u"theremin", 40, 0, {}},
                       {u"them", 20, 0, {}},
                       {u"they", 30, 0, {}},
                       {u"phone", 10, 0, {}}};
        for (FakeTopicWord &w : g_fakeWords) w.units = TestUnits(w.word);
        g_fakeMatching = 0;
        g_fakeTotal = 0;
        PredFixture::SetUp();
    }
    void TearDown() override {
        TWSrc_Install(nullptr);
        PredFixture::TearDown();
    }
    static bool listed(const std::string &word) {
        for (const FakeTopicWord &w : g_fakeWords) {
            if (std::string(w.word.begin(), w.word.end()) == word) return true;
        }
        return false;
    }
};

TEST_F(TWSrc, CompanionWordsJoinTheCandidates) {
    const std::string without = predict(u"", u"th", kPredOptInVocab);
    EXPECT_EQ("the|they|then|thermos", without);
    for (unsigned int i = 0; i < m_count; ++i) EXPECT_EQ(0u, m_list[i].flags & Rec::DT);

    const TopicWordSource source = fakeSource();
    ASSERT_EQ(1, TWSrc_Install(&source));
    ASSERT_EQ(1, TWSrc_IsEngaged());
    predict(u"", u"th", kPredOptInVocab);
    ASSERT_EQ(3, g_fakeMatching);
    const unsigned int total = 40 + 20 + 30;

    // A topic word in no dictionary: the companion's index, its word filled
    // from the companion's table.
    const Rec *theremin = find("theremin");
    ASSERT_NE(nullptr, theremin);
    EXPECT_EQ((unsigned int)Rec::DT, theremin->flags);
    EXPECT_EQ(kNoDictPosition, theremin->position);
    EXPECT_EQ(0u, theremin->ID);
    EXPECT_EQ(CompanionWeightedFreq(g_dwTotalBaseFreq, 40, total, 0), theremin->B);
    // A main-dictionary word outside the vocabulary is offered from there.
    const Rec *them = find("them");
    ASSERT_NE(nullptr, them);
    EXPECT_EQ((unsigned int)(Rec::BackDict | Rec::DT), them->flags);
    EXPECT_EQ(pos(u"them"), them->position);
    EXPECT_EQ(CompanionWeightedFreq(g_dwTotalBaseFreq, 20, total, 4500), them->B);
    // A completion the companion lists is weighted by its frequency; one it
    // does not list loses half its base frequency.
    const Rec *they = find("they");
    ASSERT_NE(nullptr, they);
    EXPECT_NE(0u, they->flags & Rec::DT);
    EXPECT_EQ(CompanionWeightedFreq(g_dwTotalBaseFreq, 30, total, 5000), they->B);
    const Rec *then = find("then");
    ASSERT_NE(nullptr, then);
    EXPECT_EQ(0u, then->flags & Rec::DT);
    EXPECT_EQ(2000, then->B);
    EXPECT_EQ(nullptr, find("phone"));

    // Every listed word carries DT whichever source offered it (them also
    // comes as a completion outside the vocabulary here), and no other.
    predict(u"", u"th", kPredOptInVocab | kPredOptOutsideVocab);
    ASSERT_NE(nullptr, find("them"));
    ASSERT_NE(nullptr, find("there"));
    for (unsigned int i = 0; i < m_count; ++i) {
        const std::string word = PredNarrow(m_list[i].word);
        EXPECT_EQ(listed(word), (m_list[i].flags & Rec::DT) != 0) << word;
    }

    // A next word outside the vocabulary gets no DT from its source; the
    // companion lists phone, so it gets DT at the end all the same.
    predict(u"the", u"", kPredOptNextWords);
    ASSERT_NE(nullptr, find("phone"));
    ASSERT_NE(nullptr, find("new"));
    for (unsigned int i = 0; i < m_count; ++i) {
        const std::string word = PredNarrow(m_list[i].word);
        EXPECT_EQ(listed(word), (m_list[i].flags & Rec::DT) != 0) << word;
    }

    // Removed, the companion is not engaged and the list is as before.
    ASSERT_EQ(1, TWSrc_Install(nullptr));
    EXPECT_EQ(0, TWSrc_IsEngaged());
    EXPECT_EQ(without, predict(u"", u"th", kPredOptInVocab));
    for (unsigned int i = 0; i < m_count; ++i) EXPECT_EQ(0u, m_list[i].flags & Rec::DT);
}

TEST_F(TWSrc, InstallRefusesASourceWithAMissingAnswer) {
    const std::vector<std::function<void(TopicWordSource &)>> drops = {
        [](TopicWordSource &s) { s.isEngaged = nullptr; },
        [](TopicWordSource &s) { s.contextSearch = nullptr; },
        [](TopicWordSource &s) { s.getNumOfMatchingWords = nullptr; },
        [](TopicWordSource &s) { s.getTotalMatchingFreq = nullptr; },
        [](TopicWordSource &s) { s.getNumOfTopicWords = nullptr; },
        [](TopicWordSource &s) { s.getTopicWordAt = nullptr; },
        [](TopicWordSource &s) { s.getFlagsAt = nullptr; },
        [](TopicWordSource &s) { s.getFreqAt = nullptr; },
        [](TopicWordSource &s) { s.findTopicWord = nullptr; },
    };
    for (size_t i = 0; i < drops.size(); ++i) {
        SCOPED_TRACE(i);
        TopicWordSource broken = fakeSource();
        drops[i](broken);
        // Refused with nothing installed: still no companion.
        EXPECT_EQ(0, TWSrc_Install(&broken));
        EXPECT_EQ(0, TWSrc_IsEngaged());
        EXPECT_EQ(0, TWSrc_GetNumOfTopicWords());
        // Refused over an installed source: that one stays.
        const TopicWordSource good = fakeSource();
        ASSERT_EQ(1, TWSrc_Install(&good));
        EXPECT_EQ(0, TWSrc_Install(&broken));
        EXPECT_EQ(1, TWSrc_IsEngaged());
        EXPECT_EQ(4, TWSrc_GetNumOfTopicWords());
        ASSERT_EQ(1, TWSrc_Install(nullptr));
    }
}

}  // namespace
