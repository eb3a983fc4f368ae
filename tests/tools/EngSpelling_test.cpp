// Tests of the English phonetic spelling data generator (tools/EngSpelling.cpp
// and its table): lexicon lines, the table against the reader's limits,
// and a small file built from hand-written lexicon lines and a dictionary,
// loaded and searched through the phonetic module.
#include "tools/EngSpelling.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "prediction/Phon.h"
#include "prediction/PhonInt.h"
#include "prediction/PredRecord.h"
#include "store/TVXDict.h"
#include "store/TVXDiskMan.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"
#include "tools/SpellingPws.h"

namespace {

TEST(EngSpelling, ParseLine) {
    const struct {
        const char *line;
        int ok;
        const char *word;
        const char16_t *symbols;
    } cases[] = {
        {"(\"phone\" nil (((f ow n) 1)))", 1, "phone", u"fon"},
        {"(\"knowledge\" nil (((n aa) 1) ((l ax jh) 0)))", 1, "knowledge", u"nalxJ"},
        {"(\"a\" dt (((ax) 0)))", 1, "a", u"x"},
        {"(\"thing\" n (((th ih ng) 1)))", 1, "thing", u"TiN"},
        {"MNCL", 0, "", u""},                           // the header
        {"(\"odd\" nil (((q aa) 1)))", 0, "odd", u""},  // a phone the table does not know
        {"(\"none\" nil ())", 0, "none", u""},
    };
    for (const auto &c : cases) {
        std::string word;
        std::u16string symbols;
        EXPECT_EQ(c.ok, EngSpelling_ParseLine(c.line, &word, &symbols)) << c.line;
        if (c.ok) {
            EXPECT_EQ(c.word, word);
            EXPECT_EQ(std::u16string(c.symbols), symbols) << c.line;
        }
    }
}

// Every symbol is one unit below 256 and no mark; every chunk string fits
// the reader's limits, and the super sounds are consonants only.
TEST(EngSpelling, TableFitsTheReader) {
    std::set<char> symbols;
    for (int i = 0; i < kEngPhoneCount; ++i) {
        EXPECT_TRUE(symbols.insert(kEngPhones[i].symbol).second) << kEngPhones[i].phone;
        EXPECT_EQ(nullptr, strchr("^$!|#", kEngPhones[i].symbol));
    }
    EXPECT_LE(strlen(kEngSuperPhonemes), 32u);
    SpellingPwsData data;
    EngSpelling_Table(&data);
    std::set<std::u16string> chunks;
    for (const auto &m : data.mapping) {
        EXPECT_TRUE(chunks.insert(m.first).second) << "chunk listed twice";
        EXPECT_LE(m.second.size(), 127u);
    }
    for (const auto &s : data.super) {
        for (char16_t u : s.second)
            EXPECT_TRUE(u == u'|' || strchr(kEngSuperPhonemes, (char)u) != nullptr);
    }
    // "u" may be a vowel: not a super-sound chunk; "c" always a consonant.
    auto isSuperChunk = [&](const char16_t *c) {
        for (const auto &s : data.super)
            if (s.first == c) return true;
        return false;
    };
    EXPECT_FALSE(isSuperChunk(u"u"));
    EXPECT_FALSE(isSuperChunk(u"ir"));
    EXPECT_TRUE(isSuperChunk(u"c"));
    EXPECT_TRUE(isSuperChunk(u"ph"));
}

TEST(EngSpelling, BuildsASearchableFile) {
    TestTempFolder folder;
    // A main dictionary of four words, and a lexicon of five entries (one
    // word not in the dictionary, one homophone pair).
    TVXDictInfo *dict = TVXDict_CreateNewDictHandle();
    ASSERT_NE(nullptr, dict);
    for (const char16_t *w : {u"phone", u"knowledge", u"circle", u"Knight"}) {
        ASSERT_EQ(1, TVXDict_InsertItem(dict, TestWide(w), nullptr, nullptr));
    }
    const std::string dictPath = folder.file("main.dct");
    ASSERT_EQ(0, TVXDiskMan_SaveDictionary(TestWidePath(dictPath), dict));
    TVXDict_DisposeDictHandle(&dict);
    const std::string lexicon = folder.file("lexicon.out");
    std::ofstream(lexicon) << "MNCL\n"
                              "(\"circle\" nil (((s er) 1) ((k ax l) 0)))\n"
                              "(\"knight\" nil (((n ay t) 1)))\n"
                              "(\"knowledge\" nil (((n aa) 1) ((l ax jh) 0)))\n"
                              "(\"night\" nil (((n ay t) 1)))\n"
                              "(\"phone\" nil (((f ow n) 1)))\n";
    ::mkdir(folder.file("en_std").c_str(), 0700);
    EngSpellingOptions options;
    options.pronunciationsPath = lexicon;
    options.dictPath = dictPath;
    options.outPath = folder.file("en_std/Spelling.pws");
    EngSpellingFigures figures;
    std::string message;
    ASSERT_EQ(0, EngSpelling_Build(options, &figures, &message)) << message;
    EXPECT_EQ(4, figures.nDictWords);
    EXPECT_EQ(4, figures.nWords);  // "night" is not in the dictionary
    EXPECT_EQ(4, figures.nPronunciations);

    ASSERT_EQ(1, Phon_Init());
    ASSERT_EQ(1, Phon_Load(1, 1, folder.path().c_str()));
    const struct {
        const char16_t *typed;
        const char *first;
    } cases[] = {
        {u"fone", "phone"}, {u"nolij", "knowledge"}, {u"sirkul", "circle"}, {u"nite", "Knight"}};
    for (const auto &c : cases) {
        int count = 0;
        ASSERT_EQ(1, Phon_GetPhoneticPredictions(TestWide(c.typed), 0, 3, &count, 1));
        ASSERT_GE(count, 1);
        std::string first;
        for (const unsigned short *u = g_poPhoneticPredictionResults[0].word; *u; ++u)
            first.push_back((char)*u);
        EXPECT_EQ(c.first, first);
    }
    Phon_Unload();
    Phon_DeInit();
}

}  // namespace
