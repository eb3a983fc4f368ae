// The whole chain end to end, with real processes on the headless desktop:
// the GTK editor as the host, TVXIME as the session's input method, Tavix
// with a small vocabulary (ChainWords.json through the vocabulary
// generator) and the silent speech engine, and this test as the tester on
// the tester link and as the trace window (DeskChain.h). Every wait is on an
// event with a deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "MapCommon/PList.h"
#include "store/TVXDictMan.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskChain.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

// How long one step may take: generous for a loaded machine, and every wait
// ends as soon as its event comes.
constexpr double kStepSeconds = 10.0;

std::string joined(const std::vector<std::string> &words) {
    std::string out;
    for (const std::string &w : words) out += (out.empty() ? "" : ",") + w;
    return out;
}

class TavixChain : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        TestChild generator;
        ASSERT_TRUE(generator.start(GEN_VOCAB_PATH, {"--words", CHAIN_WORDS_PATH, "--out",
                                                     m_data.path(), "--start-words", "15"}));
        ASSERT_EQ(generator.waitExit(30.0), 0);
        ASSERT_NO_FATAL_FAILURE(prepareVocabulary());
    }

    // The generated vocabulary with an abbreviation, and with abbreviations,
    // auto-capitalisation and auto-punctuation (after two spaces) on. The
    // last two have no case yet: through the chain the editor kept "the cat
    // sat. the " and "the cat sat  " as typed.
    void prepareVocabulary() {
        const std::string vocabulary = m_data.path() + "/USEnglish.vxv";
        ASSERT_EQ(TVXDictMan_Load(TestWidePath(vocabulary), TestWidePath(m_data.path())), 0);
        PListInfo *settings = TVXDictMan_GetPropertyListHandle();
        bool ok = settings != nullptr;
        for (const auto &setting : {std::pair<int, int>{8, 1}, {15, 1}, {57, 1}, {10, 2}})
            ok = ok && PLST_SetPropertyDWord(settings, setting.first, setting.second, 1);
        ok = ok && TVXDictMan_AbbvExAdd(TestWide(u"brb"), TestWide(u"be right back"));
        ok = ok && TVXDictMan_Save() == 0;
        TVXDictMan_Unload();
        ASSERT_TRUE(ok);
    }

    void start(const DeskHostOptions &options = DeskHostOptions()) {
        DeskChainPaths paths;
        paths.tavix = TAVIX_PATH;
        paths.tvxime = TVXIME_PATH;
        paths.editor = GTK_EDITOR_PATH;
        paths.resources = RESOURCES_PATH;
        paths.data = m_data.path();
        ASSERT_TRUE(m_chain.start(paths, options)) << m_chain.error() << traceTail();
    }

    // The last trace lines of the main program, for a failure's message.
    std::string traceTail() const {
        const std::vector<std::string> &lines = m_chain.traceLines();
        std::string out = "\n-- trace --\n";
        for (size_t i = lines.size() > 400 ? lines.size() - 400 : 0; i < lines.size(); ++i)
            out += lines[i] + "\n";
        return out;
    }

    // Types text as a user and waits for a list holding word; that list.
    std::vector<std::string> typeUntilOffered(const std::string &text, const std::string &word) {
        size_t mark = m_chain.events().size();
        EXPECT_TRUE(DeskTypeText(text));
        int at = m_chain.waitForListWith(word, mark, kStepSeconds);
        EXPECT_GE(at, 0) << "no list with \"" << word << "\" after \"" << text << "\""
                         << traceTail();
        return at >= 0 ? m_chain.events()[at].words : std::vector<std::string>();
    }

    // Presses the number key of word in list.
    void choose(const std::vector<std::string> &list, const std::string &word) {
        auto it = std::find(list.begin(), list.end(), word);
        ASSERT_NE(it, list.end()) << joined(list);
        int number = (int)(it - list.begin()) + 1;
        ASSERT_LE(number, 9) << joined(list);
        ASSERT_TRUE(DeskTypeText(std::to_string(number)));
    }

    void expectText(const std::string &text, int caret) {
        DeskTextState state;
        EXPECT_TRUE(m_chain.waitForText(text, caret, kStepSeconds, &state))
            << "editor has \"" << state.text << "\" caret " << state.caret << traceTail();
    }

    TestTempFolder m_data;
    DeskChain m_chain;
};

}  // namespace

TEST_F(TavixChain, ChosenWordIsTypedSpokenAndAFreshListFollows) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string vocabulary = TestReadFile(m_chain.vocabularyPath());
    std::vector<std::string> list = typeUntilOffered("hel", "hello");
    ASSERT_FALSE(list.empty());
    size_t mark = m_chain.events().size();
    ASSERT_NO_FATAL_FAILURE(choose(list, "hello"));
    expectText("hello ", 6);
    int spoken = m_chain.waitForEvent(DeskChainEvent::kSpoken, mark, kStepSeconds);
    ASSERT_GE(spoken, 0) << traceTail();
    EXPECT_EQ(m_chain.events()[spoken].words, std::vector<std::string>{"hello"});
    // A fresh prediction for the next word, without "hel" words.
    int fresh = m_chain.waitForEvent(DeskChainEvent::kList, mark, kStepSeconds);
    ASSERT_GE(fresh, 0) << traceTail();
    EXPECT_NE(m_chain.events()[fresh].words, list);
    // Ended by a signal, the program saves what it learned ("hello" was
    // used) and ends normally.
    EXPECT_EQ(m_chain.stopTavix(kStepSeconds), 0);
    EXPECT_NE(TestReadFile(m_chain.vocabularyPath()), vocabulary);
}

// A user's session as steps: what is typed or pressed, and what must follow.
struct Step {
    // kInserted waits for the end of the program's insertion: until then a
    // key is taken for the insertion's own echo.
    enum Kind { kType, kOffered, kFirst, kChoose, kInserted, kPress, kText } kind;
    std::string text;  // kType, kPress: keys; kOffered, kChoose: the word; kText: the editor's
};

struct Variant {
    const char *name;
    std::vector<Step> steps;
};

void PrintTo(const Variant &variant, std::ostream *out) { *out << variant.name; }

const Variant kVariants[] = {
    // Esc right after a choice puts back what was typed.
    {"EscUndoesTheChoice",
     {{Step::kType, "hel"},
      {Step::kOffered, "hello"},
      {Step::kChoose, "hello"},
      {Step::kInserted, ""},
      {Step::kText, "hello "},
      {Step::kPress, "Escape"},
      {Step::kText, "hel"}}},
    // An abbreviation the vocabulary holds is replaced as its word ends.
    {"AbbreviationIsExpanded", {{Step::kType, "brb "}, {Step::kText, "be right back "}}},
    // A word written twice in full rises to the top of the list the third
    // time (it starts fourth: "hello" is first).
    {"TypedWordRisesInTheList",
     {{Step::kType, "hel"},
      {Step::kOffered, "helmet"},
      {Step::kType, "met "},
      {Step::kText, "helmet "},
      {Step::kType, "helmet "},
      {Step::kText, "helmet helmet "},
      {Step::kType, "hel"},
      {Step::kFirst, "helmet"}}},
};

class TavixChainVariant : public TavixChain, public testing::WithParamInterface<Variant> {};

TEST_P(TavixChainVariant, Runs) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<std::string> list;
    size_t mark = m_chain.events().size();
    for (const Step &step : GetParam().steps) {
        SCOPED_TRACE(step.text);
        switch (step.kind) {
            case Step::kType:
                mark = m_chain.events().size();
                ASSERT_TRUE(DeskTypeText(step.text));
                break;
            case Step::kPress:
                ASSERT_TRUE(DeskPressCombo(step.text));
                break;
            case Step::kOffered: {
                int at = m_chain.waitForListWith(step.text, mark, kStepSeconds);
                ASSERT_GE(at, 0) << traceTail();
                list = m_chain.events()[at].words;
                break;
            }
            case Step::kFirst: {
                const std::string &word = step.text;
                int at = m_chain.waitForList(
                    [&](const std::vector<std::string> &words) {
                        return !words.empty() && words.front() == word;
                    },
                    mark, kStepSeconds);
                EXPECT_GE(at, 0) << "\"" << word << "\" never first" << traceTail();
                break;
            }
            case Step::kChoose:
                mark = m_chain.events().size();
                ASSERT_NO_FATAL_FAILURE(choose(list, step.text));
                break;
            case Step::kInserted:
                ASSERT_GE(m_chain.waitForEvent(DeskChainEvent::kInjected, mark, kStepSeconds), 0)
                    << traceTail();
                break;
            case Step::kText:
                ASSERT_NO_FATAL_FAILURE(expectText(step.text, (int)step.text.size()));
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Chain, TavixChainVariant, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant> &info) {
                             return std::string(info.param.name);
                         });
