// Tests of the prediction manager: insertion with the last record falling
// off, the window rules, the alphabetical sort of the window, the exchange
// of two records, the count set by a caller that fills the array, and the
// array's life. Records live in a heap array of exactly the capacity, so a
// write past it shows under the address sanitizer.
#include "prediction/PredictionManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/TestText.h"

namespace {

PREDICTIONRESULTS record(const std::u16string &word) {
    PREDICTIONRESULTS r;
    std::memset(&r, 0, sizeof r);
    for (size_t i = 0; i < word.size() && i + 1 < kPredWordUnits; ++i) r.word[i] = word[i];
    return r;
}

// The words of the first n records, separated by spaces.
std::string words(const CPredictionManager &m, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        std::u16string w = TestText(m.GetPredictionArray()[i].word);
        out += (out.empty() ? "" : " ") + std::string(w.begin(), w.end());
    }
    return out;
}

// The number of valid records, as the window rules reveal it.
int countOf(CPredictionManager &m) {
    int n = 0;
    while (m.SetVisiblePredictions(n, 1)) ++n;
    return n;
}

TEST(PredictionManager, InitNeedsAPositiveCapacity) {
    CPredictionManager m;
    EXPECT_EQ(nullptr, m.GetPredictionArray());
    EXPECT_EQ(0, m.Init(0));
    EXPECT_EQ(0, m.Init(-5));
    EXPECT_EQ(nullptr, m.GetPredictionArray());
    PREDICTIONRESULTS r = record(u"a");
    EXPECT_EQ(0, m.InsertPrediction(0, &r));
    ASSERT_EQ(1, m.Init(3));
    ASSERT_NE(nullptr, m.GetPredictionArray());
    EXPECT_EQ(0, countOf(m));
}

TEST(PredictionManager, InsertMovesRecordsDownAndDropsTheLast) {
    CPredictionManager m;
    ASSERT_EQ(1, m.Init(3));
    struct Step {
        int index;
        const char16_t *word;
        int rc;
        const char *after;
    };
    const Step steps[] = {
        {0, u"b", 1, "b"},
        {1, u"d", 1, "b d"},
        {1, u"c", 1, "b c d"},
        // Full: the last record falls off.
        {0, u"a", 1, "a b c"},
        {2, u"x", 1, "a b x"},
        // At the end of a full array the record would land past it.
        {3, u"y", 0, "a b x"},
        // Out of range.
        {-1, u"z", 0, "a b x"},
        {4, u"z", 0, "a b x"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.index);
        PREDICTIONRESULTS r = record(step.word);
        EXPECT_EQ(step.rc, m.InsertPrediction(step.index, &r));
        int n = countOf(m);
        EXPECT_EQ(step.after, words(m, n));
    }
    EXPECT_EQ(0, m.InsertPrediction(0, nullptr));

    // After Clear, insertion starts again at 0 only.
    m.Clear();
    PREDICTIONRESULTS r = record(u"q");
    EXPECT_EQ(0, m.InsertPrediction(1, &r));
    EXPECT_EQ(1, m.InsertPrediction(0, &r));
    EXPECT_EQ("q", words(m, countOf(m)));
}

TEST(PredictionManager, WindowStaysWithinTheRecords) {
    CPredictionManager m;
    ASSERT_EQ(1, m.Init(5));
    for (const char16_t *w : {u"e", u"d", u"c"}) {
        PREDICTIONRESULTS r = record(w);
        ASSERT_EQ(1, m.InsertPrediction(0, &r));
    }
    struct Row {
        int first, count, rc, visible;
    };
    // Each row starts from a window of one record.
    const Row rows[] = {{0, 3, 1, 3}, {1, 2, 1, 2}, {2, 1, 1, 1},  {0, 4, 0, 1},
                        {3, 0, 0, 1}, {0, 0, 1, 0}, {-1, 0, 0, 1}, {2, 2, 0, 1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.first) + "," + std::to_string(row.count));
        ASSERT_EQ(1, m.SetVisiblePredictions(0, 1));
        EXPECT_EQ(row.rc, m.SetVisiblePredictions(row.first, row.count));
        EXPECT_EQ(row.visible, m.GetNumVisiblePredictions());
    }
    ASSERT_EQ(1, m.SetVisiblePredictions(1, 2));
    int index = -1;
    EXPECT_EQ(1, m.GetVisiblePredictionAtPosition(1, &index));
    EXPECT_EQ(2, index);
    EXPECT_EQ(0, m.GetVisiblePredictionAtPosition(2, &index));
    EXPECT_EQ(0, m.GetVisiblePredictionAtPosition(-1, &index));
    EXPECT_EQ(0, m.GetVisiblePredictionAtPosition(0, nullptr));

    // The array goes with its window.
    EXPECT_EQ(1, m.DeInit());
    EXPECT_EQ(nullptr, m.GetPredictionArray());
    EXPECT_EQ(0, m.GetNumVisiblePredictions());
    EXPECT_EQ(1, m.SortAlpha());
}

TEST(PredictionManager, SortAlphaOrdersTheWindowIgnoringCase) {
    CPredictionManager m;
    ASSERT_EQ(1, m.Init(6));
    const char16_t *list[] = {u"pear", u"Plum", u"apple", u"Banana", u"apple", u"cherry"};
    for (int i = 0; i < 6; ++i) {
        PREDICTIONRESULTS r = record(list[i]);
        ASSERT_EQ(1, m.InsertPrediction(i, &r));
    }
    ASSERT_EQ(1, m.SetVisiblePredictions(1, 4));
    EXPECT_EQ(1, m.SortAlpha());
    EXPECT_EQ("pear apple apple Banana Plum cherry", words(m, 6));
}

// A caller that fills the array itself (the prediction front) sets the
// count; it is cut to the capacity, so the window and the insertions never
// reach past the array.
TEST(PredictionManager, CountSetByTheCallerStaysWithinTheCapacity) {
    CPredictionManager m;
    ASSERT_EQ(1, m.Init(4));
    EXPECT_EQ(4, m.GetMaxPredictions());
    struct Row {
        int set, count;
    };
    const Row rows[] = {{2, 2}, {4, 4}, {9, 4}, {0, 0}, {-3, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.set);
        m.SetNumPredictions(row.set);
        EXPECT_EQ(row.count, m.GetNumPredictions());
        EXPECT_EQ(row.count, countOf(m));
    }
    m.SetNumPredictions(9);
    PREDICTIONRESULTS r = record(u"x");
    EXPECT_EQ(1, m.InsertPrediction(0, &r));
    EXPECT_EQ(4, m.GetNumPredictions());
    m.DeInit();
    m.SetNumPredictions(3);
    EXPECT_EQ(0, m.GetNumPredictions());
    EXPECT_EQ(0, m.GetMaxPredictions());
}

TEST(PredictionManager, SwapNeedsTwoValidRecords) {
    CPredictionManager m;
    ASSERT_EQ(1, m.Init(4));
    for (const char16_t *w : {u"b", u"a"}) {
        PREDICTIONRESULTS r = record(w);
        ASSERT_EQ(1, m.InsertPrediction(0, &r));
    }
    EXPECT_EQ(1, m.Swap(0, 1));
    EXPECT_EQ("b a", words(m, 2));
    EXPECT_EQ(0, m.Swap(0, 2));
    EXPECT_EQ(0, m.Swap(-1, 0));
    EXPECT_EQ(0, m.Swap(1, -1));
    EXPECT_EQ("b a", words(m, 2));
}

}  // namespace
