// Smoke test over the generated English lemma and phrase-chunker data
// (tools/build_data.sh writes en_std/LMA and en_std/PHRCK): irregular and
// regular forms of common words, and phrases of a plain sentence with a
// WordNet expression kept whole. Skipped when the data build has not run.
// TAVIX_DATA_DIR names another data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "prediction/Chunker.h"
#include "prediction/LMTZ.h"
#include "tests/prediction/ChunkFixture.h"

namespace {

std::string langFolder() {
    const char *dir = std::getenv("TAVIX_DATA_DIR");
    return std::string(dir != nullptr && *dir != 0 ? dir : TAVIX_DEFAULT_DATA_DIR) + "/en_std";
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST(EnglishChunkData, LemmasOfCommonWords) {
    const std::string path = langFolder() + "/LMA";
    if (!exists(path)) GTEST_SKIP() << "no " << path << " (tools/build_data.sh makes it)";
    ASSERT_EQ(1, LMTZ_Init(path.c_str()));
    struct {
        const char16_t *word;
        int pos;
        const char16_t *base;  // among the base forms
    } cases[] = {
        {u"geese", kLmtzNoun, u"goose"},      {u"children", kLmtzNoun, u"child"},
        {u"went", kLmtzVerb, u"go"},          {u"running", kLmtzVerb, u"run"},
        {u"better", kLmtzAdjective, u"good"}, {u"studies", kLmtzNoun, u"study"},
        {u"walked", kLmtzVerb, u"walk"},
    };
    for (const auto &c : cases) {
        _LmtzEnum r;
        ASSERT_EQ(1, LMTZ_Lemmatize(TestWide(c.word), c.pos, &r));
        bool found = false;
        for (int i = 0; i < r.count; ++i) found = found || TestText(r.results[i]) == c.base;
        EXPECT_TRUE(found) << TestText(TestWide(c.word)).size();
    }
    _LmtzEnum r;
    ASSERT_EQ(1, LMTZ_Delemmatize(TestWide(u"goose"), kLmtzNoun, &r, 0));
    ASSERT_GE(r.count, 1);
    EXPECT_EQ(u"geese", TestText(r.results[0]));
    LMTZ_Deinit();
}

TEST(EnglishChunkData, PhrasesOfASentence) {
    const std::string path = langFolder() + "/PHRCK";
    if (!exists(path)) GTEST_SKIP() << "no " << path << " (tools/build_data.sh makes it)";
    ASSERT_EQ(1, Chkr_Init(path.c_str(), kChkrEnglish));
    ASSERT_EQ(1, Chkr_IsInitialized());
    const std::u16string text =
        u"I would like to buy some ice cream for the children who are waiting at the bus stop.";
    PhrCkRng phrases[32];
    int count = 0;
    ASSERT_EQ(1, Chkr_Parse(TestWide(text), 3, 0, phrases, 32, &count));
    Phrases got = ChunkPhraseTexts(text, phrases, count);
    // Every word in one phrase, the expressions whole, phrases of a few words.
    std::u16string joined;
    for (const std::u16string &p : got) {
        joined += (joined.empty() ? u"" : u" ") + p;
        EXPECT_LE(std::count(p.begin(), p.end(), u' '), 6);
        // "ice cream" and "bus stop" are WordNet expressions.
        for (const std::u16string &e : {std::u16string(u"ice cream"), std::u16string(u"bus stop")})
            if (p.find(e.substr(0, 3)) != std::u16string::npos)
                EXPECT_NE(std::u16string::npos, p.find(e));
    }
    EXPECT_EQ(text.substr(0, text.size() - 1), joined);
    EXPECT_GE(count, 3);
    Chkr_Deinit();
}

}  // namespace
