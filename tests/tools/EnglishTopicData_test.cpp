// Smoke test of the generated English topic data (tools/build_data.sh):
// seeds about three topics must give topic words a person would call on
// topic, and no stop word. Skipped when the data build has not run.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MapCommon/FlexStr.h"
#include "MapCommon/StrPl.h"
#include "MapCommon/StringPool.h"
#include "store/Kvn.h"
#include "store/MRVTN.h"
#include "tests/support/TestText.h"

namespace {

// The data folder: $TAVIX_BUILD_DIR/data, else the build folder of the
// source tree, as tools/build_data.sh writes it.
std::string dataFolder() {
    // An empty TAVIX_BUILD_DIR counts as unset. The result ends in a slash, so callers append
    // relative names such as "en_std/SW.str" directly.
    const char *build = std::getenv("TAVIX_BUILD_DIR");
    return (build != nullptr && *build != 0 ? std::string(build)
                                            : std::string(TAVIX_SOURCE_DIR) + "/build") +
           "/data/";
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The words of a "word,count," list.
std::vector<std::string> wordsOf(const CFlexStr<unsigned short> &csv) {
    std::vector<std::string> words;
    std::string field;
    int k = 0;
    for (const unsigned short *p = csv.GetBufferPtr(); p != nullptr && *p != 0; ++p) {
        if (*p != ',') {
            // The cast keeps only the low byte, so just ASCII words come through unchanged.
            field.push_back((char)*p);
            continue;
        }
        if (k++ % 2 == 0) words.push_back(field);
        field.clear();
    }
    return words;
}

struct Seed {
    const char *name;
    const char *text;
    // Spellings must equal the listed words exactly, which is why forms such as "cook" and
    // "cooking" both appear.
    std::vector<std::string> onTopic;  // at least kOnTopic of these in the top words
};

const int kTopWords = 15;
const int kOnTopic = 3;

class EnglishTopicData : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string folder = dataFolder();
        // A skip here still runs TearDown, with nothing loaded and stopWords still null.
        if (!exists(folder + "en_std/MRVDB.dix") || !exists(folder + "en_std/SW.str"))
            GTEST_SKIP() << "no generated English topic data in " << folder
                         << "; tools/build_data.sh writes it";
        // The two loaders signal success differently: 1 here, 0 for the string pool below.
        ASSERT_EQ(1, Kvn_LoadKalvoren(1, 1, folder.c_str(), nullptr, 0));
        ASSERT_EQ(0, StrPl_LoadStringPool(TestWidePath(folder + "en_std/SW.str"), nullptr, 0,
                                          &stopWords));
    }
    void TearDown() override {
        Kvn_unload();
        StrPl_DisposeStringPoolHandle(&stopWords);
    }
    _StrPool *stopWords = nullptr;
};

TEST_F(EnglishTopicData, SeedsGiveTopicWordsAndNoStopWords) {
    const Seed seeds[] = {
        {"volcano",
         "The volcano erupted and lava flowed down the mountain",
         {"lava", "crater", "eruption", "magma", "volcanic", "erupt", "ash", "vent", "geology",
          "rock", "cone", "volcano"}},
        {"kitchen",
         "She was cooking dinner in the kitchen, frying onions in a pan on the stove",
         {"cook", "cooking", "kitchen", "stove", "oven", "pan", "fry", "food", "skillet", "dish",
          "bake", "heat", "meal", "saucepan", "utensil"}},
        {"ships",
         "The ship sailed across the ocean and the sailors dropped the anchor in the harbor",
         {"ship", "sailor", "harbor", "sea", "ocean", "vessel", "boat", "port", "crew", "deck",
          "sail", "seaman", "anchor", "mooring", "tackle", "rigging", "anchorage", "dock"}},
    };
    for (const Seed &seed : seeds) {
        SCOPED_TRACE(seed.name);
        // The search must come first: the list call below is not given the seed text, so the
        // topics reach it only through state the search leaves behind.
        ASSERT_NE(0, Kvn_searchA(seed.text));
        CFlexStr<unsigned short> csv;
        int count = 0;
        ASSERT_EQ(1, MRVTN_MakeTopicWordCSVListW(1, kTopWords, csv, &count));
        const std::vector<std::string> top = wordsOf(csv);
        std::string shown;
        for (const std::string &w : top) shown += w + " ";
        std::printf("[ seed %s ] %s\n", seed.name, shown.c_str());
        // A failed ASSERT ends the test and leaves later seeds untried, while the EXPECT checks
        // below let the remaining words and seeds run.
        ASSERT_GE((int)top.size(), kOnTopic);
        int onTopic = 0;
        for (const std::string &w : top) {
            for (const std::string &want : seed.onTopic) onTopic += w == want ? 1 : 0;
            EXPECT_FALSE(StrPl_IsInStrPoolNoCaseA(stopWords, w.c_str())) << w << " is a stop word";
        }
        // With "lava", "ash" and "rock" among the top words, the volcano seed reaches 3 and
        // passes, whatever the other words are, provided none is a stop word.
        EXPECT_GE(onTopic, kOnTopic) << "top words: " << shown;
    }
}

}  // namespace
