// Tests of the topic companion link's message forms
// (controller/varnellink/VarnelLink.cpp): every block both programs write
// reads back, and damaged blocks (no terminator, odd lengths, oversized
// numbers, short frames) are refused or read only within their length.
#include "controller/varnellink/VarnelLink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string wordsOf(const std::vector<VLNKWord> &words) {
    std::string out;
    for (const VLNKWord &w : words) {
        out += std::string(w.word.begin(), w.word.end());
        out += "=" + std::to_string(w.frequency) + ";";
    }
    return out;
}

std::vector<VLNKWord> parse(const std::u16string &text, int skipCount) {
    std::vector<VLNKWord> words;
    VLNK_ParseWordList(reinterpret_cast<const unsigned short *>(text.data()), text.size(),
                       skipCount, &words);
    return words;
}

std::string bytes(const std::u16string &units) {
    return std::string(reinterpret_cast<const char *>(units.data()), units.size() * 2);
}

}  // namespace

TEST(VarnelLink, TopicBlockReadsBackWithTheDocumentedSize) {
    struct Case {
        std::u16string seed;
        int count;
        std::u16string list;
    };
    const Case cases[] = {
        {u"football", 2, u"goal,12,match,7,"},
        {u"", 0, u""},
        {u"caf\u00e9 \u4e2d", 1, u"cr\u00e8me,3,"},
    };
    for (const Case &c : cases) {
        const std::string block = VLNK_EncodeTopic(c.seed, c.count, c.list);
        EXPECT_EQ(2 * (c.seed.size() + c.list.size()) + 68, block.size());
        std::u16string seed, rest;
        ASSERT_EQ(1, VLNK_DecodeTopic(block.data(), block.size(), &seed, &rest));
        EXPECT_EQ(c.seed, seed);
        EXPECT_EQ(std::u16string(u"") + (char16_t)('0' + c.count) + u"," + c.list, rest);
        // The list with its count field reads as the pushed words.
        EXPECT_EQ((int)parse(rest, 1).size(), c.count);
    }
}

TEST(VarnelLink, DamagedTopicBlocksAreReadWithinTheirLength) {
    // No 0 unit after the seed: refused, outputs untouched.
    std::u16string seed = u"keep", rest = u"keep";
    const std::string noEnd = bytes(u"seed without end");
    EXPECT_EQ(0, VLNK_DecodeTopic(noEnd.data(), noEnd.size(), &seed, &rest));
    EXPECT_EQ(u"keep", seed);
    EXPECT_EQ(0, VLNK_DecodeTopic(nullptr, 10, &seed, &rest));
    // A list without its final 0 unit ends at the block's end; an odd last
    // byte is no unit.
    std::string open = bytes(std::u16string(u"s") + u'\0' + u"1,cat,4,");
    open += 'x';
    ASSERT_EQ(1, VLNK_DecodeTopic(open.data(), open.size(), &seed, &rest));
    EXPECT_EQ(u"s", seed);
    EXPECT_EQ(u"1,cat,4,", rest);
    // Units past the block's length are never read: the same bytes with a
    // shorter length lose the tail.
    ASSERT_EQ(1, VLNK_DecodeTopic(open.data(), 2 * 5, &seed, &rest));
    EXPECT_EQ(u"1,c", rest);
}

TEST(VarnelLink, WordListPairsAreTakenOneByOne) {
    struct Case {
        std::u16string text;
        int skipCount;
        std::string expected;
    };
    const Case cases[] = {
        // A pair whose frequency holds a letter is skipped alone.
        {u"3,cat,10,Dog,5,bird,x,", 1, "cat=10;Dog=5;"},
        {u"cat,10,Dog,5,", 0, "cat=10;Dog=5;"},
        // Empty words, missing and negative numbers.
        {u"2,,4,eel,,fox,-1,gnu,7", 1, "gnu=7;"},
        // A number that does not fit is not a frequency.
        {u"0,big,12345678901,ok,123456789,", 1, "ok=123456789;"},
        // A unit above 255 stops nothing but is no digit.
        {u"1,ant,1\u0661,bee,2,", 1, "bee=2;"},
        // The text ends at its 0 unit.
        {std::u16string(u"1,ant,1,") + u'\0' + u"bee,2,", 1, "ant=1;"},
        {u"", 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(c.expected, wordsOf(parse(c.text, c.skipCount)));
    }
    // The length bounds the read.
    const std::u16string text = u"ant,1,bee,2,";
    std::vector<VLNKWord> words;
    VLNK_ParseWordList(reinterpret_cast<const unsigned short *>(text.data()), 6, 0, &words);
    EXPECT_EQ("ant=1;", wordsOf(words));
    // Formatting reads back.
    const std::vector<VLNKWord> list = {{u"alpha", 3}, {u"Beta", 0}};
    EXPECT_EQ(u"alpha,3,Beta,0,", VLNK_FormatWordList(list));
    EXPECT_EQ("alpha=3;Beta=0;", wordsOf(parse(VLNK_FormatWordList(list), 0)));
}

TEST(VarnelLink, ImportListSkipsTheCountAndEmptyWords) {
    const std::u16string text = u"3,red,,green,blue";
    std::vector<VLNKWord> words;
    EXPECT_EQ(3, VLNK_ParseImportList(reinterpret_cast<const unsigned short *>(text.data()),
                                      text.size(), &words));
    EXPECT_EQ("red=0;green=0;blue=0;", wordsOf(words));
}

TEST(VarnelLink, VocabularyTexts) {
    struct Case {
        const char *text;
        int ok;
        const char *why;
        VLNKVocab vocab;
    };
    const Case cases[] = {
        {"1_2_3", 1, nullptr, {1, 2, 3, 0, 0}},
        {"1_2_1_200_98", 1, nullptr, {1, 2, 1, 200, 98}},
        {"2_2_6_75_85_9_9", 1, nullptr, {2, 2, 6, 75, 85}},
        {"1_2", 0, "dialect", {}},
        {"1_2_0", 0, "dialect", {}},
        {"0_1_1", 0, "language", {}},
        {"x_1_1", 0, "language", {}},
        {"", 0, "empty", {}},
        {"1_1_1_1_1_1_1_1_1_1_1_1_1_1_1_1_1", 0, "split", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        VLNKVocab vocab = {9, 9, 9, 9, 9};
        const char *why = "unset";
        EXPECT_EQ(c.ok, VLNK_ParseVocab(c.text, strlen(c.text) + 1, &vocab, &why));
        if (c.why == nullptr)
            EXPECT_EQ(nullptr, why);
        else
            EXPECT_STREQ(c.why, why);
        EXPECT_EQ(0, memcmp(&c.vocab, &vocab, sizeof vocab));
    }
    // Without a NUL the text ends at the given length.
    const char unterminated[5] = {'1', '_', '2', '_', '3'};
    VLNKVocab vocab;
    EXPECT_EQ(1, VLNK_ParseVocab(unterminated, sizeof unterminated, &vocab, nullptr));
    EXPECT_EQ(3, vocab.dialect);
    EXPECT_EQ(0, VLNK_ParseVocab(unterminated, 3, &vocab, nullptr));  // "1_2"
    // The formatted text reads back; the widest one still fits the limit.
    EXPECT_EQ("1_2_1_200_98", VLNK_FormatVocab({1, 2, 1, 200, 98}));
    const std::string widest =
        VLNK_FormatVocab({-2000000000, -2000000000, -2000000000, -2000000000, -2000000000});
    EXPECT_LE(widest.size(), (size_t)kVLNKVocabMaxChars);
    ASSERT_EQ(1, VLNK_ParseVocab(widest.c_str(), widest.size() + 1, &vocab, nullptr));
    EXPECT_EQ(-2000000000, vocab.generality);
}

TEST(VarnelLink, ToolbarFramesNeedTheirWholeSize) {
    const std::string ints = VLNK_EncodeRectInts(10, -20, 300, 40);
    int v[4] = {7, 7, 7, 7};
    EXPECT_EQ(0, VLNK_DecodeRectInts(ints.data(), 15, v));
    EXPECT_EQ(0, VLNK_DecodeRectInts((ints + "x").data(), 17, v));
    EXPECT_EQ(7, v[0]);
    ASSERT_EQ(1, VLNK_DecodeRectInts(ints.data(), ints.size(), v));
    EXPECT_EQ((std::vector<int>{10, -20, 300, 40}), std::vector<int>(v, v + 4));

    const std::string doubles = VLNK_EncodeRectDoubles(1.5, 2, 300, 40);
    double d[4] = {9, 9, 9, 9};
    EXPECT_EQ(0, VLNK_DecodeRectDoubles(doubles.data(), 31, d));
    EXPECT_EQ(9, d[0]);
    ASSERT_EQ(1, VLNK_DecodeRectDoubles(doubles.data(), doubles.size(), d));
    EXPECT_EQ(1.5, d[0]);
    EXPECT_EQ(40, d[3]);
}

TEST(VarnelLink, ParameterReplies) {
    struct Case {
        std::string reply;
        int ok, maxWords, generality;
    };
    const Case cases[] = {
        {std::string("200,98", 7), 1, 200, 98}, {std::string("0,98", 5), 1, 0, 98},
        {std::string("200", 4), 0, -1, -1},     // one field
        {std::string("1,2", 3), 0, -1, -1},     // shorter than 4 bytes
        {std::string(256, '7'), 0, -1, -1},     // longer than 255 bytes
        {std::string("75,85junk"), 1, 75, 85},  // no NUL: read to the end
    };
    for (const Case &c : cases) {
        int m = -1, g = -1;
        EXPECT_EQ(c.ok, VLNK_ParseParams(c.reply.data(), c.reply.size(), &m, &g)) << c.reply;
        EXPECT_EQ(c.maxWords, m);
        EXPECT_EQ(c.generality, g);
    }
    EXPECT_EQ(std::string("75,85", 6), VLNK_FormatParams(75, 85));
}

TEST(VarnelLink, SpeechAndSeedTexts) {
    const std::u16string word = u"caf\u00e9";
    const std::string speech = VLNK_EncodeSpeech(word);
    EXPECT_EQ(2 * (word.size() + 1), speech.size());
    EXPECT_EQ(word, VLNK_DecodeSpeech(speech.data(), speech.size()));
    // A swapped byte-order mark: every unit is swapped back.
    std::string swapped = speech;
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    EXPECT_EQ(word, VLNK_DecodeSpeech(swapped.data(), swapped.size()));
    // Without a mark, exactly the block's units (an odd byte left out).
    const std::string plain = bytes(u"ab") + "z";
    EXPECT_EQ(u"ab", VLNK_DecodeSpeech(plain.data(), plain.size()));
    EXPECT_EQ(u"", VLNK_DecodeSpeech(nullptr, 4));

    const std::string seed = VLNK_EncodeTerminated(u"seed");
    EXPECT_EQ(10u, seed.size());
    EXPECT_EQ(u"seed", VLNK_DecodeTerminated(seed.data(), seed.size()));
    EXPECT_EQ(u"se", VLNK_DecodeTerminated(seed.data(), 5));  // no terminator in reach
}
