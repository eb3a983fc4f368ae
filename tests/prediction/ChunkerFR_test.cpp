// Tests of the French chunker (prediction/ChunkerFR.cpp) over a small
// hand-made data set that exercises every rule: words with hyphens and
// U+2019, reduced forms for tagging, rule values of elided words, the
// de-word after a determiner, clitics and object pronouns before verbs,
// bind-next and no-cut-before words, kept expressions, and the builder's
// tag rewrites and failures.
#include "prediction/ChunkerFR.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/prediction/ChunkFixture.h"

namespace {

// The hand-made French data, one source file per entry.
struct FrenchSource {
    const char *name;
    const char *text;
};

const FrenchSource kFrench[] = {
    // word <TAB> tag; "VER" and "V_A" are the tagger's short forms.
    {"tagged.txt",
     "le\tDET_ART\n"
     "la\tDET_ART\n"
     "ce\tPRO_DEM\n"
     "chat\tNOM\n"
     "verre\tNOM\n"
     "vin\tNOM\n"
     "homme\tNOM\n"
     "autre\tADJ\n"
     "de\tPRP\n"
     "il\tPRO_PER\n"
     "lui\tPRO_PER\n"
     "vous\tPRO_PER\n"
     "mange\tVER_pres\n"
     "parle\tVER_pres\n"
     "sont\tVER_pres\n"
     "peut\tVER\n"
     "bien\tV_A\n"
     "tout\tADV\n"
     "suite\tNOM\n"},
    // Rule pool 1 (9): a phrase may begin here, and binds the next word.
    {"start.txt", "et\nde\nl'\nd'\n"},
    // Rule pool 2 (4): no phrase begins here.
    {"nocut.txt", "sont\n"},
    // Rule pool 3 (8): no phrase begins at the next word.
    {"bind.txt", "autre\n"},
    // Rule pool 4 (12).
    {"both.txt", "qui\n"},
    {"expressions.txt", "tout de suite\n"},
};

class ChunkerFRTest : public ::testing::Test {
protected:
    TestTempFolder folder;
    ChunkerFR chunker;
    std::string data = folder.file("fr.phrck");

    std::string path(int i) const { return folder.file(kFrench[i].name); }

    int build() {
        return chunker.CreateDataFromRawFiles(path(0).c_str(), path(1).c_str(), path(2).c_str(),
                                              path(3).c_str(), path(4).c_str(), path(5).c_str(),
                                              data.c_str());
    }

    void SetUp() override {
        for (int i = 0; i < 6; ++i) ChunkWriteText(path(i), kFrench[i].text);
        ASSERT_EQ(1, build());
        ASSERT_EQ(1, chunker.Init(data.c_str()));
    }

    // Phrases with a wanted size of 1: every block is one phrase.
    Phrases blocks(const std::u16string &text) {
        std::vector<PhrCkRng> phrases(50);
        int count = -1;
        EXPECT_EQ(1, chunker.Parse(TestWide(text), 1, 1, phrases.data(), 50, &count));
        return ChunkPhraseTexts(text, phrases.data(), count < 0 ? 0 : count);
    }
};

TEST_F(ChunkerFRTest, TagsOfWholeAndReducedForms) {
    struct {
        const char16_t *word;
        int tag;
        const char16_t *form;
    } cases[] = {
        {u"chat", kFrTagNOM, u"chat"},
        {u"CHAT", kFrTagNOM, u"CHAT"},
        {u"peut", kFrTagVER_all, u"peut"},
        {u"bien", kFrTagV_ADV_all, u"bien"},
        // Not a tagged word: after the apostrophe, before the hyphen.
        {u"peut-\u00eatre", kFrTagVER_all, u"peut"},
        {u"l\u2019homme", kFrTagNOM, u"homme"},
        {u"l'homme", kFrTagNOM, u"homme"},
        {u"d'autre-chose", kFrTagADJ, u"autre"},
        {u"inconnu", 0, u"inconnu"},
    };
    for (const auto &c : cases) {
        unsigned short form[kChunkerFRMaxTagUnits + 1];
        EXPECT_EQ(c.tag, chunker.getPOS(TestWide(c.word), 0, nullptr, nullptr, form))
            << TestText(TestWide(c.word)).size();
        EXPECT_EQ(std::u16string(c.form), TestText(form));
    }
    EXPECT_EQ(0, chunker.getPOS(TestWide(u"CHAT"), 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, chunker.getPOS(TestWide(std::u16string(128, u'a')), 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(9, chunker.getRule(TestWide(u"ET")));
    EXPECT_EQ(4, chunker.getRule(TestWide(u"sont")));
    EXPECT_EQ(8, chunker.getRule(TestWide(u"autre")));
    EXPECT_EQ(12, chunker.getRule(TestWide(u"qui")));
    EXPECT_EQ(0, chunker.getRule(TestWide(u"chat")));
    EXPECT_EQ(0, chunker.getRule(nullptr));
}

TEST_F(ChunkerFRTest, BlockRules) {
    struct {
        const char16_t *text;
        Phrases expected;
    } cases[] = {
        // One word each: hyphen and U+2019 are word characters.
        {u"peut-\u00eatre", {u"peut-\u00eatre"}},
        // A verb after a noun begins a block; the first word never does.
        {u"le chat mange", {u"le chat", u"mange"}},
        {u"mange le chat", {u"mange le chat"}},
        {u"le chat et le vin", {u"le chat", u"et le vin"}},
        // A verb right after a clitic or an object pronoun stays with it.
        {u"il lui parle", {u"il", u"lui parle"}},
        {u"il vous parle", {u"il", u"vous parle"}},
        {u"le chat peut-\u00eatre mange", {u"le chat", u"peut-\u00eatre mange"}},
        // de after a determiner two back begins nothing; otherwise it may.
        {u"le verre de vin", {u"le verre de vin"}},
        {u"ce verre de vin", {u"ce verre", u"de vin"}},
        // Elision: l' lends bit 1, autre lends bit 8 (binding mange).
        {u"le chat l\u2019homme", {u"le chat", u"l\u2019homme"}},
        {u"le chat l\u2019autre mange", {u"le chat", u"l\u2019autre mange"}},
        // A no-cut-before word never begins a block; a word of both lists
        // neither begins one nor lets the next begin one.
        {u"le chat sont", {u"le chat sont"}},
        {u"le chat qui mange", {u"le chat qui mange"}},
        // d' is a de-word; after a determiner two back, or after an l'
        // word, it begins nothing.
        {u"ce verre d\u2019eau", {u"ce verre", u"d\u2019eau"}},
        {u"le verre d\u2019eau", {u"le verre d\u2019eau"}},
        {u"il mange l\u2019homme de vin", {u"il", u"mange", u"l\u2019homme de vin"}},
        // A word ending in 'en is a clitic.
        {u"il s\u2019en mange", {u"il", u"s\u2019en mange"}},
        // Inside a kept expression nothing begins.
        {u"il mange tout de suite", {u"il", u"mange tout de suite"}},
        {u"il mange tout ce de suite", {u"il", u"mange tout ce", u"de suite"}},
        // Case does not matter.
        {u"LE CHAT MANGE", {u"LE CHAT", u"MANGE"}},
        // Segments as in English: a comma and a space end one.
        {u"le chat, le vin", {u"le chat", u"le vin"}},
    };
    int i = 0;
    for (const auto &c : cases) EXPECT_EQ(c.expected, blocks(c.text)) << "case " << i++;
}

TEST_F(ChunkerFRTest, BuilderRewritesAndRefuses) {
    // Unknown tag: printed and refused.
    ChunkWriteText(path(0), "chat\tNOUN\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, build());
    EXPECT_EQ("Can not find POS match of 'NOUN'.\n", testing::internal::GetCapturedStdout());
    struct {
        const char *tagged;
        int expected;
    } cases[] = {
        {"chat\tNOM\nchat\tNOM\n", 0},
        {"chat\tNOM\tADJ\n", 0},
        {"a\tVER\nb\tV_A\nc\tN_ADJ_all\nd\ttotal\n", 1},
    };
    for (const auto &c : cases) {
        ChunkWriteText(path(0), c.tagged);
        EXPECT_EQ(c.expected, build()) << c.tagged;
    }
    ASSERT_EQ(1, chunker.Init(data.c_str()));
    EXPECT_EQ(kFrTagVER_all, chunker.getPOS(TestWide(u"a"), 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(kFrTagV_ADV_all, chunker.getPOS(TestWide(u"b"), 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(kFrTagN_ADJ_all, chunker.getPOS(TestWide(u"c"), 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, chunker.CreateDataFromRawFiles(path(0).c_str(), nullptr, path(2).c_str(),
                                                path(3).c_str(), path(4).c_str(), path(5).c_str(),
                                                data.c_str()));
    EXPECT_EQ(0, chunker.CreateDataFromRawFiles(path(0).c_str(), folder.file("none").c_str(),
                                                path(2).c_str(), path(3).c_str(), path(4).c_str(),
                                                path(5).c_str(), data.c_str()));
}

TEST_F(ChunkerFRTest, LifeCycle) {
    PhrCkRng phrases[2];
    int count = -1;
    chunker.Deinit();
    EXPECT_EQ(0, chunker.IsInitialized());
    EXPECT_EQ(0, chunker.Parse(TestWide(u"le chat"), 1, 0, phrases, 2, &count));
    EXPECT_EQ(0, chunker.getRule(TestWide(u"et")));
    EXPECT_EQ(0, chunker.Init(folder.file("missing").c_str()));
    EXPECT_EQ(1, chunker.Init(data.c_str()));
    EXPECT_EQ(1, chunker.Parse(TestWide(u"le chat mange"), 1, 0, phrases, 1, &count));
    EXPECT_EQ(1, count);
}

}  // namespace
