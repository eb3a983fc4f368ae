// Smoke test over the generated English data (tools/build_data.sh): the
// default vocabulary with its language folder "en_std" drives the topic
// word extractor, its word lists and the dictionary id parser. Skipped when
// the data build has not run. TAVIX_DATA_DIR names another data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "Common/DictionaryIDParser.h"
#include "Common/TopicWordExtractor.h"
#include "Common/TopicWordExtractorUW.h"
#include "MapCommon/DialectMap.h"
#include "MapCommon/StrPl.h"
#include "MapCommon/StringPool.h"
#include "store/TVXDictManFile.h"
#include "tests/Common/CommonVocab.h"
#include "tests/support/TestText.h"

namespace {

std::string dataFolder() {
    const char *dir = std::getenv("TAVIX_DATA_DIR");
    return dir != nullptr && *dir != 0 ? dir : TAVIX_DEFAULT_DATA_DIR;
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The words of a list, separated by spaces.
std::string listOf(int (*count)(), const unsigned short *(*at)(int)) {
    std::string out;
    for (int i = 0; i < count(); ++i) out += " " + CommonNarrow(at(i));
    return out + " ";
}

class EnglishData : public ::testing::Test {
protected:
    void SetUp() override {
        m_data = dataFolder();
        m_lang = m_data + "/en_std";
        if (!exists(m_data + "/USEnglish.vxv") || !exists(m_lang + "/extract_allow.str"))
            GTEST_SKIP() << "no generated English data in " << m_data
                         << " (tools/build_data.sh makes it)";
        ASSERT_EQ(0,
                  TVXDictMan_Load(TestWidePath(m_data + "/USEnglish.vxv"), TestWidePath(m_data)));
    }
    void TearDown() override {
        TWEUW_Deinit();
        TVXDictMan_Unload();
    }
    std::string m_data, m_lang;
};

TEST_F(EnglishData, ExtractsTopicWordsInTheUserSpelling) {
    ASSERT_EQ(1, TWEUW_Init(m_lang.c_str(), "en-uk"));
    ASSERT_EQ(1, TWEUW_Extract(TestWide(
                     u"The river flows past the old mill. Fishermen say the river is full of "
                     u"trout in the summer, and the colour of the water changes with the "
                     u"weather. Last year Zorbo Quillby organised a festival by the river.\n")));
    std::string in = listOf(TWEUW_GetInDictWordCount, TWEUW_GetInDictWordAt);
    std::string out = listOf(TWEUW_GetOutDictWordCount, TWEUW_GetOutDictWordAt);
    for (const char *word : {" river ", " trout ", " colour ", " festival ", " mill "})
        EXPECT_NE(std::string::npos, in.find(word)) << word << " in" << in;
    EXPECT_NE(std::string::npos, out.find(" Zorbo ")) << out;
    EXPECT_NE(std::string::npos, out.find(" Quillby ")) << out;
    EXPECT_EQ(std::string::npos, in.find(" the ")) << in;  // a function word
}

TEST_F(EnglishData, TheLanguageFolderLoads) {
    CDialectMap map;
    ASSERT_EQ(1, map.init(TestWidePath(m_lang + "/map_UKCA_to_US.csv")));
    const unsigned short *mapped = map.mapTmp(TestWide(u"The colour of the centre"));
    ASSERT_NE(nullptr, mapped);
    EXPECT_EQ(u"The color of the center", TestText(mapped));
    _StrPool *allowed = nullptr;
    ASSERT_EQ(0, StrPl_LoadStringPool(TestWidePath(m_lang + "/extract_allow.str"), nullptr, 100,
                                      &allowed));
    EXPECT_GT(StrPl_GetItemCount(allowed), 10000);
    EXPECT_EQ(1, StrPl_IsInStringPoolA(allowed, "river"));
    EXPECT_EQ(0, StrPl_IsInStringPoolA(allowed, "the"));
    StrPl_DisposeStringPoolHandle(&allowed);
}

TEST_F(EnglishData, ParsesTextIntoDictionaryIds) {
    CDictionaryIDParser parser;
    ASSERT_EQ(1, parser.Init(1));
    const std::u16string text = u"the river flows past the mill ";
    ASSERT_EQ(1, parser.Parse(TestWide(text)));
    // The frequent pairs "the river" and "past the" are phrases of the data
    // and are taken whole, the longest entry first.
    const char16_t *const expected[] = {u"the river", u"flows", u"past the", u"mill"};
    ASSERT_EQ(4, parser.GetSize());
    for (int i = 0; i < parser.GetSize(); ++i) {
        EXPECT_NE(0, parser[i].id) << i;
        EXPECT_EQ(std::u16string(expected[i]),
                  text.substr(parser[i].start, parser[i].end - parser[i].start))
            << i;
    }
}

}  // namespace
