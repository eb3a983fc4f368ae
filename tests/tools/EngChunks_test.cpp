// Tests of the English phrase-chunker sources (tools/EngChunks.cpp): the
// collapse of Brown tags to the chunker's tags, the tagged-words file from
// a tiny corpus (training samples only, most frequent tag, lower case, no
// words with delimiters) and the expressions file from tiny WordNet index
// files; both files then build a data file the chunker loads.
#include "tools/EngChunks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "prediction/PhrCk.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

void writeText(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(EngChunks, CollapseBrownTag) {
    struct {
        const char16_t *brown;
        int tag;
    } cases[] = {
        {u"at", kPhrCkTagDT},
        {u"nn-tl", kPhrCkTagNN},
        {u"np$", kPhrCkTagNN},
        {u"vbd", kPhrCkTagVB},
        {u"bedz*", kPhrCkTagVB},
        {u"md*", kPhrCkTagMD},
        {u"*", kPhrCkTagRB},
        {u"cs", kPhrCkTagIN},
        {u"ppss+md", kPhrCkTagPRP},
        {u"fw-nn-tl", kPhrCkTagFW},
        {u"nn-tl-hl", kPhrCkTagNN},
        {u"wp$", kPhrCkTagWPS},
        {u"pp$", kPhrCkTagPRPS},
        {u"to", kPhrCkTagTO},
        {u"wql", kPhrCkTagWRB},
        {u".", 0},
        {u"--", 0},
        {u"nil", 0},
        {u"", 0},
    };
    for (const auto &c : cases) {
        std::u16string tag(c.brown);
        EXPECT_EQ(c.tag, EngChunks_CollapseBrownTag(TestWide(tag), tag.size()))
            << std::string(tag.begin(), tag.end());
    }
}

TEST(EngChunks, WritesSourcesThatBuildData) {
    TestTempFolder folder;
    std::string corpus = folder.file("brown");
    std::string wordnet = folder.file("wordnet");
    ASSERT_EQ(0, system(("mkdir -p " + corpus + " " + wordnet).c_str()));
    // ca01 is a training sample; ca05 is held out and never read.
    writeText(corpus + "/ca01",
              "\tThe/at cat/nn sat/vbd on/in the/at mat/nn ./.\n"
              "\tThe/at Cat/np-tl runs/vbz ;/. don't/do* cat/vb\n");
    writeText(corpus + "/ca05", "\tzebra/nn\n");
    writeText(wordnet + "/index.noun",
              "  1 This software and database is being provided\n"
              "ice_cream n 1 1 @ 1 0 07614500\n"
              "cat n 8 5 @ ~ #m #p %p 8 1 02121620\n"
              "bus_stop n 1 1 @ 1 0 04147183\n");
    writeText(wordnet + "/index.verb", "ice_skate v 1 1 @ 1 0 01888511\n");
    writeText(wordnet + "/index.adj", "");
    writeText(wordnet + "/index.adv", "bus_stop r 1 0 1 0 00000000\n");
    std::string tagged = folder.file("tagged.txt"), expressions = folder.file("expr.txt");
    EngChunksFigures f = {};
    ASSERT_EQ(1, EngChunks_WriteTaggedWords(corpus.c_str(), tagged.c_str(), &f));
    // "cat" is NN twice and VB once; "don't" holds a delimiter.
    EXPECT_EQ("cat\tNN\nmat\tNN\non\tIN\nruns\tVB\nsat\tVB\nthe\tDT\n", readText(tagged));
    EXPECT_EQ(1, f.nSamples);
    EXPECT_EQ(6, f.nWords);
    ASSERT_EQ(1, EngChunks_WriteExpressions(wordnet.c_str(), expressions.c_str(), &f));
    EXPECT_EQ("bus stop\nice cream\nice skate\n", readText(expressions));
    EXPECT_EQ(3, f.nExpressions);
    std::string data = folder.file("en.phrck");
    ASSERT_EQ(1, PhrCk_CreateDataFromRawFiles(expressions.c_str(), tagged.c_str(), data.c_str()));
    ASSERT_EQ(1, PhrCk_Init(data.c_str()));
    PhrCk_Deinit();
    EXPECT_EQ(0, EngChunks_WriteTaggedWords(folder.file("none").c_str(), tagged.c_str(), &f));
    EXPECT_EQ(0, EngChunks_WriteExpressions(folder.file("none").c_str(), expressions.c_str(), &f));
}

}  // namespace
