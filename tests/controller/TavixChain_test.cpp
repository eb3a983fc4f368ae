// The whole chain end to end, with real processes on the headless desktop
// (TavixChainFixture.h).
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/controller/TavixChainFixture.h"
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
    // A fresh prediction for the next word, without "hel" words. The
    // tester hears of each prediction twice, so the second report of the
    // "hel" list may still come after the choice.
    int fresh = m_chain.waitForList(
        [&](const std::vector<std::string> &words) { return words != list; }, mark, kStepSeconds);
    ASSERT_GE(fresh, 0) << traceTail();
    // Ended by a signal, the program saves what it learned ("hello" was
    // used) and ends normally.
    EXPECT_EQ(m_chain.stopTavix(kStepSeconds), 0);
    EXPECT_NE(TestReadFile(m_chain.vocabularyPath()), vocabulary);
}

// A user's session as steps: what is typed or pressed, and what must follow.
struct Step {
    // kInserted waits for the end of the program's insertion (a chosen word
    // or a correction): until then a key is taken for the insertion's own
    // echo.
    // kPaced types text at a user's pace, msPerKey apart, waiting for
    // nothing in between: the program must keep every key in its place.
    enum Kind { kType, kPaced, kOffered, kFirst, kChoose, kInserted, kPress, kText } kind;
    std::string text;  // kType, kPaced, kPress: keys; kOffered, kChoose: the word; kText: the
                       // editor's
    int msPerKey = 0;  // kPaced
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
    // A full stop typed after a chosen word takes the place of the space the
    // word came with, two spaces follow it (the vocabulary's setting), and
    // the next letter is capitalised. Each correction is an insertion of
    // the program's, waited for before the next key.
    {"FullStopAfterAChoiceEndsTheSentence",
     {{Step::kType, "hel"},
      {Step::kOffered, "hello"},
      {Step::kChoose, "hello"},
      {Step::kInserted, ""},
      {Step::kText, "hello "},
      {Step::kType, "."},
      {Step::kInserted, ""},
      {Step::kText, "hello.  "},
      {Step::kType, "t"},
      {Step::kInserted, ""},
      {Step::kText, "hello.  T"}}},
    // A comma moves against the word the same way, with one space, and
    // capitalises nothing. The list for the next letter comes only after
    // any correction of that letter has been typed, so the editor's text
    // then shows whether one was.
    {"CommaAfterAChoiceCapitalisesNothing",
     {{Step::kType, "hel"},
      {Step::kOffered, "hello"},
      {Step::kChoose, "hello"},
      {Step::kInserted, ""},
      {Step::kText, "hello "},
      {Step::kType, ","},
      {Step::kInserted, ""},
      {Step::kText, "hello, "},
      {Step::kType, "t"},
      {Step::kOffered, "the"},
      {Step::kText, "hello, t"}}},
    // Keys typed right after a choice, at two speeds, without waiting for
    // the program: the full stop takes the chosen word's space, two spaces
    // follow it (the vocabulary's setting) and the user's own space after
    // them is not doubled, the next letter is capitalised, and every other
    // key lands in its order after the program's edits.
    {"FullStopTypedFastAfterAChoice",
     {{Step::kType, "hel"},
      {Step::kOffered, "hello"},
      {Step::kChoose, "hello"},
      {Step::kPaced, ". we are", 30},
      {Step::kText, "hello.  We are"}}},
    {"FullStopTypedAtAUsersPaceAfterAChoice",
     {{Step::kType, "hel"},
      {Step::kOffered, "hello"},
      {Step::kChoose, "hello"},
      {Step::kPaced, ". we are", 150},
      {Step::kText, "hello.  We are"}}},
    {"CommaTypedFastAfterAChoice",
     {{Step::kType, "hel"},
      {Step::kOffered, "hello"},
      {Step::kChoose, "hello"},
      {Step::kPaced, ", the end", 30},
      {Step::kText, "hello, the end"}}},
    // Control+A is a command of the editor's, not the letter a: it
    // capitalises nothing, and the letter typed over the selection stays
    // as typed.
    {"SelectAllAfterAFullStopIsNoLetter",
     {{Step::kType, "hel"},
      {Step::kOffered, "hello"},
      {Step::kChoose, "hello"},
      {Step::kPaced, ".", 150},
      {Step::kText, "hello.  "},
      {Step::kPress, "ctrl+a"},
      {Step::kPaced, "x", 150},
      {Step::kText, "x"}}},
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
            case Step::kPaced: {
                mark = m_chain.events().size();
                for (char c : step.text) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(step.msPerKey));
                    ASSERT_TRUE(DeskTypeText(std::string(1, c)));
                }
                break;
            }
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
