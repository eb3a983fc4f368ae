// Tests of the vocabulary manager's text import and export
// (store/TVXDictManText.cpp): vocabulary and topic files as round trips,
// the field quoting of examples, damaged lines, failed writes, progress
// reports, and the imports from UTF-8 text in memory.
#include "store/TVXDictManText.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManTopics.h"
#include "store/TVXDictManWords.h"

#include <errno.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapCommon/TFIO.h"
#include "platform/PlatFile.h"
#include "store/TVXDict.h"
#include "store/Topic.h"
#include "tests/store/TVXDictManFixture.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

// Encoding code: UTF-8 without a byte-order mark, so files compare as bytes.
const unsigned kUTF8NoMark = kTFIOEncodingUTF8 | kTFIOEncodingNoMark;

std::string example(const std::u16string &word) {
    unsigned wordId = 0;
    DictPosition p = kNoDictPosition;
    if (TVXDictMan_FindWord(TestWide(word), &p, 1, 1, 1)) wordId = TVXDictMan_GetIdOfPos(p);
    return FixtureNarrow(TVXDictMan_GetExampleForID(wordId));
}

void recordProgress(unsigned long percent, const void *userData) {
    static_cast<std::vector<unsigned long> *>(const_cast<void *>(userData))->push_back(percent);
}

// The reports must start at 10 or more and grow by at least 10 each time.
void expectProgressSteps(const std::vector<unsigned long> &reports) {
    ASSERT_FALSE(reports.empty());
    EXPECT_GE(reports[0], 10u);
    for (size_t k = 1; k < reports.size(); ++k) EXPECT_GE(reports[k], reports[k - 1] + 10);
    EXPECT_LE(reports.back(), 100u);
}

class TVXDictManText : public TVXDictManFixture {
protected:
    // Exports the vocabulary and returns the file's bytes.
    std::string exportVocab(int expected = 1) {
        EXPECT_EQ(expected,
                  TVXDictMan_ExportVocabulary(TestWidePath(path("out.txt")), kUTF8NoMark));
        return TestReadFile(path("out.txt"));
    }
    int importVocab(const std::string &bytes, int addWords, int examples) {
        EXPECT_TRUE(TestWriteFile(path("in.txt"), bytes));
        return TVXDictMan_ImportVocabulary(TestWidePath(path("in.txt")), addWords, examples);
    }
    int importTopic(const std::string &bytes) {
        EXPECT_TRUE(TestWriteFile(path("topic.txt"), bytes));
        return TVXDictMan_ImportTopic(TestWidePath(path("topic.txt")));
    }
    // Empties the vocabulary: no user word, no main word in it.
    void emptyVocab() {
        ASSERT_EQ(1, TVXDictMan_ImportVocabularyFromUTF8Buffer(""));
        ASSERT_EQ("", inVocab());
    }
};

// ---------------------------------------------------------------------------
// Vocabulary files

TEST_F(TVXDictManText, ExportsTheVocabularyAndImportsItBack) {
    const std::string kText = "apple,an apple a day\r\nbee\r\ncat\r\nYak\r\nzebra,stripes";
    // Alphabetical over both dictionaries; spelling words and main words
    // outside the vocabulary are not written.
    ASSERT_EQ(kText, exportVocab());

    ASSERT_NO_FATAL_FAILURE(emptyVocab());
    EXPECT_EQ("<null>", example(u"zebra"));
    ASSERT_EQ(1, TVXDictMan_ImportVocabulary(TestWidePath(path("out.txt")), 1, 1));
    EXPECT_EQ("apple bee cat Yak zebra", inVocab());
    EXPECT_EQ("stripes", example(u"zebra"));
    EXPECT_EQ("an apple a day", example(u"apple"));
    EXPECT_EQ(kText, exportVocab());

    // Other encodings are read back the same.
    for (unsigned encoding : {0u, 1u, 2u, 4u, 8u, 16u, 34u}) {
        SCOPED_TRACE(encoding);
        ASSERT_EQ(1, TVXDictMan_ExportVocabulary(TestWidePath(path("enc.txt")), encoding));
        ASSERT_NO_FATAL_FAILURE(emptyVocab());
        ASSERT_EQ(1, TVXDictMan_ImportVocabulary(TestWidePath(path("enc.txt")), 1, 1));
        EXPECT_EQ(kText, exportVocab());
    }
}

TEST_F(TVXDictManText, QuotesExamplesThatNeedIt) {
    struct Case {
        const char16_t *example;
        const char *line;  // the exported line of "dog"
    } cases[] = {
        {u"a small, furry animal", "dog,\"a small, furry animal\""},
        {u"say \"woof\"", "dog,\"say \"\"woof\"\"\""},
        {u" barks", "dog,\" barks\""},
        {u"barks ", "dog,\"barks \""},
        {u"plain text", "dog,plain text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_NO_FATAL_FAILURE(emptyVocab());
        ASSERT_EQ(1, TVXDictMan_SetIsCurVocab(pos(u"dog"), 1));
        ASSERT_EQ(1, TVXDictMan_SetExampleToID(TestWide(c.example), id(u"dog")));
        ASSERT_EQ(c.line, exportVocab());
        ASSERT_NO_FATAL_FAILURE(emptyVocab());
        ASSERT_EQ(1, TVXDictMan_ImportVocabulary(TestWidePath(path("out.txt")), 1, 1));
        EXPECT_EQ(FixtureNarrow(TestWide(c.example)), example(u"dog"));
    }
}

TEST_F(TVXDictManText, ImportsExamplesOnlyWhenAsked) {
    ASSERT_NO_FATAL_FAILURE(emptyVocab());
    const std::string kText = "cat,\"a small, furry animal\"\napple\nzebra,\"black, white\"\n";
    ASSERT_EQ(1, importVocab(kText, 1, 0));
    EXPECT_EQ("<null>", example(u"cat"));
    EXPECT_EQ("an apple a day", example(u"apple"));
    EXPECT_EQ("<null>", example(u"zebra"));

    ASSERT_EQ(1, importVocab(kText, 1, 1));
    EXPECT_EQ("a small, furry animal", example(u"cat"));
    // A line without an example hides the main dictionary's.
    EXPECT_EQ("<null>", example(u"apple"));
    EXPECT_EQ("black, white", example(u"zebra"));
}

TEST_F(TVXDictManText, WithoutAddWordsMarksOnlyExactWords) {
    ASSERT_NO_FATAL_FAILURE(emptyVocab());
    ASSERT_EQ(1, importVocab("Banana\ndog\ncherry\nCherry\nnewword\n", 0, 0));
    EXPECT_EQ("Cherry dog", inVocab());
    EXPECT_EQ(kNoDictPosition, pos(u"newword"));
    ASSERT_EQ(1, importVocab("newword\n", 1, 0));
    EXPECT_EQ("Cherry dog newword", inVocab());
}

TEST_F(TVXDictManText, PassesOverDamagedLines) {
    ASSERT_NO_FATAL_FAILURE(emptyVocab());
    const std::string kLong(3000, 'x');
    const std::string kLines[] = {
        "\"banana,unclosed quote",  // the word begins with a quote
        "bee,\"unclosed, quote",    // the example keeps the quote
        "cat," + kLong,             // cut to 2047 units
        "abc1,digit",               // invalid words
        "",
        " dog",
        std::string(46, 'q'),
        "Yak,\"a \"\"big\"\" ox\"",
    };
    std::string text;
    for (const std::string &line : kLines) text += line + "\n";
    ASSERT_EQ(1, importVocab(text, 1, 1));
    EXPECT_EQ("bee cat Yak", inVocab());
    EXPECT_EQ("\"unclosed", example(u"bee"));
    EXPECT_EQ(std::string(2047 - 4, 'x'), example(u"cat"));
    EXPECT_EQ("a \"big\" ox", example(u"Yak"));
    EXPECT_EQ(kNoDictPosition, pos(u"abc1"));
}

TEST_F(TVXDictManText, StopsAtALineOfMoreThanThreeFields) {
    ASSERT_NO_FATAL_FAILURE(emptyVocab());
    ASSERT_EQ(1, importVocab("apple,one,two\nbee,a,b,c\ncat\n", 1, 1));
    EXPECT_EQ("apple", inVocab());
    EXPECT_EQ("one", example(u"apple"));
}

TEST_F(TVXDictManText, ImportRefusals) {
    EXPECT_EQ(0, TVXDictMan_ImportVocabulary(TestWidePath(path("missing.txt")), 1, 1));
    EXPECT_EQ(0, TVXDictMan_ImportVocabulary(nullptr, 1, 1));
    ASSERT_TRUE(TestWriteFile(path("in.txt"), "dog\n"));
    TVXDictMan_Unload();
    EXPECT_EQ(0, TVXDictMan_ImportVocabulary(TestWidePath(path("in.txt")), 1, 1));
    EXPECT_EQ(0, TVXDictMan_ImportTopic(TestWidePath(path("in.txt"))));
    EXPECT_EQ(0, TVXDictMan_ExportVocabulary(TestWidePath(path("out.txt")), kUTF8NoMark));
    EXPECT_EQ(0, TVXDictMan_ExportTopic(TestWidePath(path("out.txt")), kUTF8NoMark));
    EXPECT_EQ(0, TVXDictMan_ImportVocabularyFromUTF8Buffer("dog"));
    EXPECT_EQ(0, TVXDictMan_ImportActiveTopicFromUTF8Buffer("dog"));
}

TEST_F(TVXDictManText, ExportFailures) {
    // Nothing in the vocabulary: an empty file and a failure.
    ASSERT_NO_FATAL_FAILURE(emptyVocab());
    EXPECT_EQ("", exportVocab(0));
    ASSERT_NO_FATAL_FAILURE(reload());

    EXPECT_EQ(0, TVXDictMan_ExportVocabulary(TestWidePath(path("no/such/folder.txt")), 1));
    EXPECT_EQ(0, TVXDictMan_ExportVocabulary(nullptr, 1));
    EXPECT_EQ(0, TVXDictMan_ExportVocabulary(TestWidePath(path("bad.txt")), 3));

    // A failed write (at the close, where the buffered text is written).
    PlatFile_InjectFault(kPlatFileOpWrite, 1, ENOSPC);
    EXPECT_EQ(0, TVXDictMan_ExportVocabulary(TestWidePath(path("full.txt")), kUTF8NoMark));
    PlatFile_ClearFaults();
    PlatFile_InjectFault(kPlatFileOpWrite, 1, ENOSPC);
    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(0));
    EXPECT_EQ(0, TVXDictMan_ExportTopic(TestWidePath(path("full.txt")), kUTF8NoMark));
}

TEST_F(TVXDictManText, ReportsProgress) {
    std::vector<unsigned long> reports;
    TVXDictMan_SetProgressCallOut(recordProgress, &reports);
    std::string text;
    for (int k = 0; k < 200; ++k) text += "word" + std::string(1, (char)('a' + k % 26)) + "\n";
    ASSERT_EQ(1, importVocab(text, 1, 0));
    ASSERT_NO_FATAL_FAILURE(expectProgressSteps(reports));
    EXPECT_EQ(100u, reports.back());

    reports.clear();
    ASSERT_EQ(1, TVXDictMan_ExportVocabulary(TestWidePath(path("out.txt")), kUTF8NoMark));
    ASSERT_NO_FATAL_FAILURE(expectProgressSteps(reports));

    // An empty file reports nothing and fails nothing.
    reports.clear();
    ASSERT_EQ(1, importVocab("", 1, 0));
    EXPECT_TRUE(reports.empty());
}

// ---------------------------------------------------------------------------
// Topic files

TEST_F(TVXDictManText, ExportsTheCurrentTopicAndImportsItBack) {
    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(0));
    // Ids that no dictionary holds are not written.
    ASSERT_EQ(1, TVXDictMan_ExportTopic(TestWidePath(path("t.txt")), kUTF8NoMark));
    EXPECT_EQ("cat\r\nzebra", TestReadFile(path("t.txt")));

    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(2));
    ASSERT_EQ(1, TVXDictMan_ImportTopic(TestWidePath(path("t.txt"))));
    EXPECT_EQ("cat zebra", topicWords(2));
    EXPECT_EQ("cat zebra", marked());

    // New words join the user dictionary; no word is marked in the
    // vocabulary by a topic import.
    ASSERT_EQ(1, importTopic("dog\nemu\nbad1\n\n" + std::string(50, 'k') + "\ncat\n"));
    EXPECT_EQ("cat zebra dog emu " + std::string(44, 'k'), topicWords(2));
    EXPECT_EQ("cat dog emu " + std::string(44, 'k') + " zebra", marked());
    EXPECT_EQ(0, TVXDictMan_IsInCurVocab(pos(u"dog")));
    EXPECT_EQ(1, TVXDictMan_ExportTopic(TestWidePath(path("t2.txt")), kUTF8NoMark));
    EXPECT_EQ("cat\r\ndog\r\nemu\r\n" + std::string(44, 'k') + "\r\nzebra",
              TestReadFile(path("t2.txt")));

    // No current topic: nothing is read.
    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(-1));
    EXPECT_EQ(0, importTopic("fox\n"));
    EXPECT_EQ(kNoDictPosition, pos(u"fox"));
    EXPECT_EQ(0, TVXDictMan_ExportTopic(TestWidePath(path("t3.txt")), kUTF8NoMark));
}

TEST_F(TVXDictManText, TopicImportReportsProgress) {
    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(2));
    std::vector<unsigned long> reports;
    TVXDictMan_SetProgressCallOut(recordProgress, &reports);
    std::string text;
    for (int k = 0; k < 100; ++k) text += "word" + std::string(1, (char)('a' + k % 26)) + "\n";
    ASSERT_EQ(1, importTopic(text));
    ASSERT_NO_FATAL_FAILURE(expectProgressSteps(reports));
    EXPECT_EQ(100u, reports.back());
    EXPECT_EQ(26, TVXDictMan_GetWordCountInCurrentTopic());
}

// ---------------------------------------------------------------------------
// Imports from memory

TEST_F(TVXDictManText, BufferReplacesTheUsersWords) {
    // A main word in the vocabulary without a user frequency leaves it too.
    ASSERT_EQ(1, TVXDictMan_SetIsCurVocab(pos(u"banana"), 1));
    const std::string kExample1019(1019, 'g');
    // Each line with its end.
    const std::string kLines[] = {
        "dog,loyal\r\n",                         // CR LF
        "caf\xC3\xA9,\"hot, black\"\r",          // CR
        "\n\n",                                  // empty lines
        "bad\xFFword\n",                         // does not decode
        "ant\xF0\x9F\x90\x9C\n",                 // nor does a 4-byte sequence
        "1st\n",                                 // an invalid word
        "elk," + std::string(1020, 'e') + "\n",  // 1024 units: too long
        "gnu," + kExample1019 + "\n",            // 1023 units: fits
        "owl,a,b,c\n",                           // more fields: the first three count
        "Yak",                                   // the last line without an end
    };
    std::string text;
    for (const std::string &line : kLines) text += line;
    ASSERT_EQ(1, TVXDictMan_ImportVocabularyFromUTF8Buffer(text.c_str()));
    EXPECT_EQ("dog caf? gnu owl Yak", inVocab());
    EXPECT_EQ("loyal", example(u"dog"));
    EXPECT_EQ("hot, black", example(u"caf\u00E9"));
    EXPECT_EQ(kExample1019, example(u"gnu"));
    EXPECT_EQ("a", example(u"owl"));
    EXPECT_EQ(kNoDictPosition, pos(u"elk"));
    // The user's old words are gone, also from the topics.
    EXPECT_EQ(kNoDictPosition, pos(u"zebra"));
    EXPECT_EQ(kNoDictPosition, pos(u"quokka"));
    EXPECT_EQ("cat ?9999 ?" + std::to_string(kFixtureStaleUserId), topicWords(0));
    for (const char16_t *w : {u"dog", u"caf\u00E9", u"gnu", u"owl", u"Yak"}) {
        SCOPED_TRACE(FixtureNarrow(TestWide(w)));
        EXPECT_EQ(64, TVXDictMan_GetUserFreq(pos(w)));
    }
    EXPECT_EQ(0, TVXDictMan_GetUserFreq(pos(u"apple")));
    EXPECT_EQ(0, TVXDictMan_ImportVocabularyFromUTF8Buffer(nullptr));
    EXPECT_EQ("dog caf? gnu owl Yak", inVocab());
}

TEST_F(TVXDictManText, BufferReplacesTheCurrentTopicsWords) {
    // No current topic: refused, nothing changed.
    EXPECT_EQ(0, TVXDictMan_ImportActiveTopicFromUTF8Buffer("emu\n"));
    EXPECT_EQ(kNoDictPosition, pos(u"emu"));

    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(0));
    EXPECT_EQ(0, TVXDictMan_ImportActiveTopicFromUTF8Buffer(nullptr));
    EXPECT_EQ("cat zebra", marked());

    const std::string kWord45(45, 'w');
    const std::string kText =
        "dog\r\nbad\xFF\nemu\r" + std::string(46, 'v') + "\n" + kWord45 + "\ntwo words\ndog\n";
    ASSERT_EQ(1, TVXDictMan_ImportActiveTopicFromUTF8Buffer(kText.c_str()));
    // The words join the topic (once each) and are marked.
    EXPECT_EQ("dog emu " + kWord45 + " two words", topicWords(0));
    EXPECT_EQ("dog emu two words " + kWord45, marked());

    // They stay in the topic: marked again when it becomes current again,
    // and saved with the vocabulary.
    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(1));
    EXPECT_EQ("apple", marked());
    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(0));
    EXPECT_EQ("dog emu two words " + kWord45, marked());
    ASSERT_EQ(0, TVXDictMan_Save());
    ASSERT_NO_FATAL_FAILURE(reload());
    EXPECT_EQ("dog emu " + kWord45 + " two words", topicWords(0));
}

}  // namespace
