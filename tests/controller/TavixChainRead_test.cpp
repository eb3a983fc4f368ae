// The whole chain end to end (TavixChainFixture.h): read mode started with
// its hot key and stepping through a sentence while the host's selection
// follows the words spoken, and a switch between two applications, after
// which prediction follows the text of the application in front.
#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "store/TVXDictManFile.h"
#include "store/TVXDictManProps.h"
#include "tests/controller/TavixChainFixture.h"

namespace {

// The main program's trace lines this file waits on.
const char kWordTrace[] = "OnWordHighlightChange> nCharPos=";
const char kReadSpeakTrace[] = "Speak: m_nNumEndOfSpeechToIgnore=";
const char kRegionDoneTrace[] = "OnEndOfSpeechStream> setting to NO_BUFFER";
const char kFinishTrace[] = "FinishReadMode> ";
const char kKeystrokeTrace[] = "Event> NewKeystroke: ";

// The text of every read-mode case: two sentences, so that reading from the
// caret can be seen to stop at the first one's end.
//                            0         1         2
//                            0123456789012345678901234
const char kTwoSentences[] = "the cat sat. the dog ran.";
// A sentence long enough that reading it (0.75 s a word) is still going on
// while keys are typed.
//                            0         1         2         3         4         5         6
//                            0123456789012345678901234567890123456789012345678901234567890123456
const char kLongSentence[] = "the cat sat on the mat while the dog ran far away to the old park.";

}  // namespace

// ---------------------------------------------------------------------------
// Read mode

// One way through read mode. Positions are offsets in its text.
struct ReadCase {
    const char *name;
    const char *text;            // the editor's text
    int selStart, selEnd;        // the host's selection at the start; equal: the caret there
    int regionStart, regionEnd;  // what read mode selects and reads
    bool waitsForSpace;          // a caret: the sentence is selected and waits for Space
    int escapeAfterWords;        // Escape once this many words were spoken; 0: none
    bool endsItself;             // read mode ends at the region's end without a key
    // Typed once the first word was spoken: read mode takes every key, so
    // none of these reaches the host nor shows a list.
    const char *typedWhileReading;
};

void PrintTo(const ReadCase &c, std::ostream *out) { *out << c.name; }

const ReadCase kReadCases[] = {
    // A selection is widened to whole words, read at once word by word,
    // selected again at its end, and read mode ends by itself.
    {"SelectionIsReadAndReadModeEnds", kTwoSentences, 14, 22, 13, 24, false, 0, true, ""},
    // Letters typed while a selection is read are held from the host;
    // Escape stops the reading and selects the widened selection again.
    // From the caret the sentence there is selected and read after Space,
    // which the host never sees; reading stops at the sentence's end, and
    // Escape puts the caret there.
    {"SentenceAtTheCaretIsReadAfterSpace", kTwoSentences, 0, 0, 0, 12, true, 0, false, ""},
    // Escape while the sentence is read puts the caret after the word
    // spoken last.
    {"EscapeStopsTheSentenceAtAWord", kTwoSentences, 0, 0, 0, 12, true, 2, false, ""},
    {"KeysAreHeldWhileReadingUntilEscape", kLongSentence, 5, 63, 4, 65, false, 3, false, "xqz"},
};

class TavixChainRead : public TavixChain, public testing::WithParamInterface<ReadCase> {
protected:
    void SetUp() override {
        TavixChain::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(slowSpeech());
    }

    // The silent engine reports one word per 60/rate seconds. Its slowest
    // rate, 80 words a minute, leaves each word highlighted for 0.75 s: long
    // enough to read every highlight back on a loaded machine.
    void slowSpeech() {
        const std::string vocabulary = m_data.path() + "/USEnglish.vxv";
        ASSERT_EQ(TVXDictMan_Load(TestWidePath(vocabulary), TestWidePath(m_data.path())), 0);
        PListInfo *settings = TVXDictMan_GetPropertyListHandle();
        bool ok = settings != nullptr && PLST_SetPropertyDWord(settings, 36, 80, 1) &&
                  TVXDictMan_Save() == 0;
        TVXDictMan_Unload();
        ASSERT_TRUE(ok);
    }

    // Trace lines from index `after` on that start with prefix.
    std::vector<std::string> tracesFrom(size_t after, const std::string &prefix) const {
        std::vector<std::string> found;
        const std::vector<std::string> &lines = m_chain.traceLines();
        for (size_t i = after; i < lines.size(); ++i)
            if (lines[i].compare(0, prefix.size(), prefix) == 0) found.push_back(lines[i]);
        return found;
    }

    // The positions of the words spoken in read mode since trace index
    // `after`, in order.
    std::vector<int> wordPositionsFrom(size_t after, size_t before = (size_t)-1) const {
        std::vector<int> positions;
        const std::vector<std::string> &lines = m_chain.traceLines();
        const std::string prefix = kWordTrace;
        for (size_t i = after; i < lines.size() && i < before; ++i)
            if (lines[i].compare(0, prefix.size(), prefix) == 0)
                positions.push_back(atoi(lines[i].c_str() + prefix.size()));
        return positions;
    }

    // Waits for a trace line starting with prefix from index `after` on; its
    // index, or -1.
    int waitForTrace(const std::string &prefix, size_t after) {
        int found = -1;
        m_chain.waitFor(
            [&]() {
                const std::vector<std::string> &lines = m_chain.traceLines();
                for (size_t i = after; i < lines.size(); ++i) {
                    if (lines[i].compare(0, prefix.size(), prefix) == 0) {
                        found = (int)i;
                        return true;
                    }
                }
                return false;
            },
            kStepSeconds);
        return found;
    }

    // Waits until the editor's selection is [start, end) (start == end: the
    // caret there and nothing selected).
    bool waitForSelection(int start, int end, DeskTextState *last) {
        DeskTextState state;
        bool seen = m_chain.waitFor(
            [&]() {
                return DeskReadFocusedText(m_chain.editor().pid(), &state) &&
                       state.selStart == start && state.selEnd == end &&
                       (start != end || state.caret == start);
            },
            kStepSeconds);
        *last = state;
        return seen;
    }
};

TEST_P(TavixChainRead, Reads) {
    const ReadCase &c = GetParam();
    const std::string text = c.text;
    DeskHostOptions options;
    options.entryText = text;
    ASSERT_NO_FATAL_FAILURE(start(options));
    ASSERT_TRUE(DeskWaitUntilFollowing(m_chain, 0, kStepSeconds)) << traceTail();
    DeskTextState state;
    if (c.selStart == c.selEnd) {
        // The caret at the start, and the program has seen the key (the
        // editor may move the caret before the input method reports it).
        const size_t home = m_chain.traceLines().size();
        ASSERT_TRUE(DeskPressCombo("Home"));
        ASSERT_TRUE(m_chain.waitForText(text, c.selStart, kStepSeconds, &state));
        ASSERT_GE(waitForTrace(kKeystrokeTrace, home), 0) << traceTail();
    } else {
        ASSERT_TRUE(DeskSelectRange(m_chain.editor().pid(), c.selStart, c.selEnd));
        ASSERT_TRUE(waitForSelection(c.selStart, c.selEnd, &state));
    }

    // The read hot key (Control+8 unless the user chose another).
    const size_t mark = m_chain.traceLines().size();
    ASSERT_TRUE(DeskPressCombo("ctrl+8"));
    ASSERT_TRUE(waitForSelection(c.regionStart, c.regionEnd, &state))
        << "selection " << state.selStart << ".." << state.selEnd << traceTail();
    if (c.waitsForSpace) {
        // Nothing is spoken until Space, which the host never sees.
        EXPECT_TRUE(tracesFrom(mark, kReadSpeakTrace).empty()) << traceTail();
        ASSERT_TRUE(DeskPressCombo("space"));
    }
    const std::string region = text.substr(c.regionStart, c.regionEnd - c.regionStart);
    ASSERT_GE(waitForTrace(kReadSpeakTrace, mark), 0)
        << (DeskReadFocusedText(m_chain.editor().pid(), &state) ? state.text : "?") << " "
        << state.selStart << ".." << state.selEnd << traceTail();
    EXPECT_NE(tracesFrom(mark, kReadSpeakTrace)[0].find("text=\"" + region + "\""),
              std::string::npos)
        << traceTail();

    // Each word is spoken in order, and the host selects it while it is.
    const std::vector<Word> words = wordsOf(region);
    const size_t nWords = c.escapeAfterWords > 0 ? (size_t)c.escapeAfterWords : words.size();
    const std::string typed = c.typedWhileReading;
    size_t typedAt = (size_t)-1;       // the event index when typing began
    size_t typedTraceAt = (size_t)-1;  // and the trace index
    size_t heldUntil = (size_t)-1;     // the event index when Escape was pressed
    for (size_t k = 0; k < nWords; ++k) {
        if (k == 1 && !typed.empty()) {
            // Whichever takes these keys first (the input method or the
            // program's keyboard grab) holds them; Escape later passes the
            // same way, so once read mode has ended every one of them was
            // decided on.
            typedAt = m_chain.events().size();
            typedTraceAt = m_chain.traceLines().size();
            ASSERT_TRUE(DeskTypeText(typed));
        }
        SCOPED_TRACE("word " + std::to_string(k));
        ASSERT_TRUE(
            m_chain.waitFor([&]() { return wordPositionsFrom(mark).size() > k; }, kStepSeconds))
            << traceTail();
        EXPECT_EQ(wordPositionsFrom(mark)[k], words[k].start) << traceTail();
        const int start = c.regionStart + words[k].start;
        ASSERT_TRUE(waitForSelection(start, start + words[k].nChars, &state))
            << "selection " << state.selStart << ".." << state.selEnd << traceTail();
    }

    size_t finish = 0;
    int caret = 0;
    if (c.escapeAfterWords > 0) {
        heldUntil = m_chain.events().size();
        ASSERT_TRUE(DeskPressCombo("Escape"));
        int at = waitForTrace(kFinishTrace, mark);
        ASSERT_GE(at, 0) << traceTail();
        finish = (size_t)at;
        std::vector<int> spoken = wordPositionsFrom(mark, finish);
        ASSERT_GE(spoken.size(), nWords);
        // Reading stopped before the region's end.
        EXPECT_LT(spoken.size(), words.size()) << traceTail();
        if (c.waitsForSpace) {
            // The caret goes after the word highlighted last, whichever that
            // was when the key arrived.
            int last = spoken.back();
            caret = c.regionStart + last;
            for (const Word &w : words)
                if (w.start == last) caret += w.nChars;
            ASSERT_TRUE(waitForSelection(caret, caret, &state))
                << "selection " << state.selStart << ".." << state.selEnd << traceTail();
        } else {
            // A selection read without stepping is selected again.
            ASSERT_TRUE(waitForSelection(c.regionStart, c.regionEnd, &state))
                << "selection " << state.selStart << ".." << state.selEnd << traceTail();
        }
    } else if (c.endsItself) {
        int at = waitForTrace(kFinishTrace, mark);
        ASSERT_GE(at, 0) << traceTail();
        finish = (size_t)at;
        // The widened selection comes back.
        ASSERT_TRUE(waitForSelection(c.regionStart, c.regionEnd, &state))
            << "selection " << state.selStart << ".." << state.selEnd << traceTail();
    } else {
        // The sentence is done: it is selected again and nothing of the
        // next one is spoken.
        int done = waitForTrace(kRegionDoneTrace, mark);
        ASSERT_GE(done, 0) << traceTail();
        ASSERT_TRUE(waitForSelection(c.regionStart, c.regionEnd, &state))
            << "selection " << state.selStart << ".." << state.selEnd << traceTail();
        ASSERT_TRUE(DeskPressCombo("Escape"));
        int at = waitForTrace(kFinishTrace, mark);
        ASSERT_GE(at, 0) << traceTail();
        finish = (size_t)at;
        ASSERT_TRUE(waitForSelection(c.regionEnd, c.regionEnd, &state))
            << "selection " << state.selStart << ".." << state.selEnd << traceTail();
    }
    if (c.escapeAfterWords == 0) {
        std::vector<int> expected;
        for (const Word &w : words) expected.push_back(w.start);
        EXPECT_EQ(wordPositionsFrom(mark, finish), expected) << traceTail();
    }

    // No list shown while read mode held the keys. The tester is told of
    // every prediction, also of one that found nothing (a focus notice of
    // the editor during reading can run one), and once Escape has ended read
    // mode the program may predict from the restored selection; the typed
    // letters themselves never reach the program at all, checked through
    // its keystroke trace below.
    if (typedAt != (size_t)-1) {
        const size_t end = std::min(heldUntil, m_chain.events().size());
        for (size_t i = typedAt; i < end; ++i) {
            const DeskChainEvent &event = m_chain.events()[i];
            EXPECT_FALSE(event.kind == DeskChainEvent::kList && !event.words.empty())
                << DeskJoined(event.words) << traceTail();
        }
    }

    // Read mode is over: the keys it held reach the host again (Space and
    // the letters typed while reading did not), and prediction is back.
    EXPECT_TRUE(m_chain.waitForText(text, -1, kStepSeconds, &state)) << state.text;
    ASSERT_TRUE(DeskPressCombo("End"));
    ASSERT_NO_FATAL_FAILURE(expectText(text, (int)text.size()));
    std::vector<std::string> list = typeUntilOffered(" hel", "hello");
    EXPECT_FALSE(list.empty());
    expectText(text + " hel", (int)text.size() + 4);
    // No word was spoken after read mode ended.
    EXPECT_TRUE(wordPositionsFrom(finish).empty()) << traceTail();
    // The letters typed while reading never reached the program, not even
    // after read mode ended.
    if (typedTraceAt != (size_t)-1) {
        for (const std::string &line : tracesFrom(typedTraceAt, kKeystrokeTrace))
            for (char ch : typed)
                EXPECT_NE(line, kKeystrokeTrace + std::to_string((int)(unsigned char)ch))
                    << traceTail();
    }
}

INSTANTIATE_TEST_SUITE_P(ChainRead, TavixChainRead, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// A switch to another application

class TavixChainSwitch : public TavixChain {
protected:
    // Gives host the focus as a user switching to it would, and waits until
    // the main program has taken the switch and follows the host's text field.
    void switchTo(DeskHost &host) {
        const size_t mark = m_chain.traceLines().size();
        ASSERT_TRUE(host.focus());
        ASSERT_TRUE(DeskWaitUntilFollowing(m_chain, mark, kStepSeconds)) << traceTail();
    }

    // The lists shown from event index `after` on, for a failure's message.
    std::string listsFrom(size_t after) const {
        std::string out = "\nlists:";
        const std::vector<DeskChainEvent> &events = m_chain.events();
        for (size_t i = after; i < events.size(); ++i)
            if (events[i].kind == DeskChainEvent::kList)
                out += " [" + DeskJoined(events[i].words) + "]";
        return out;
    }

    // Waits until the main program's list holds none of words.
    bool waitForListWithout(const std::vector<std::string> &words, std::vector<std::string> *last) {
        return m_chain.waitFor(
            [&]() {
                *last = m_chain.askList();
                for (const std::string &w : words)
                    if (std::find(last->begin(), last->end(), w) != last->end()) return false;
                return true;
            },
            kStepSeconds);
    }
};

// Typing "hel" in the GTK editor offers "hel" words. Switched to the Qt
// editor, which holds "the c", the list of the other editor is gone and the
// program predicts from the Qt editor's own text ("c", then "ca" once "a" is
// typed there, not "hela"). Back in the GTK editor the list follows its own
// "hel" again, and "m" gives "helmet".
TEST_F(TavixChainSwitch, PredictionFollowsTheApplicationInFront) {
    if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    // The other application runs before the chain starts, which brings the
    // GTK editor to the front.
    DeskHost other;
    DeskHostOptions options;
    options.title = "other editor";
    options.x = 600;
    options.entryText = "the c";
    ASSERT_TRUE(other.start(QT_EDITOR_PATH, options)) << other.error();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(DeskWaitUntilFollowing(m_chain, 0, kStepSeconds)) << traceTail();

    const std::vector<std::string> helWords = {"hello", "help", "held", "helmet"};
    ASSERT_FALSE(typeUntilOffered("hel", "hello").empty());
    expectText("hel", 3);

    size_t mark = m_chain.events().size();
    ASSERT_NO_FATAL_FAILURE(switchTo(other));
    std::vector<std::string> last;
    EXPECT_TRUE(waitForListWithout(helWords, &last)) << DeskJoined(last) << traceTail();
    int at = m_chain.waitForListWith("cat", mark, kStepSeconds);
    ASSERT_GE(at, 0) << listsFrom(mark) << traceTail();
    for (const std::string &word : m_chain.events()[at].words)
        EXPECT_EQ(std::count(helWords.begin(), helWords.end(), word), 0) << word;
    mark = m_chain.events().size();
    ASSERT_TRUE(DeskTypeText("a"));
    EXPECT_GE(m_chain.waitForListWith("cat", mark, kStepSeconds), 0)
        << listsFrom(mark) << traceTail();
    DeskTextState state;
    EXPECT_TRUE(m_chain.waitFor(
        [&]() { return DeskReadFocusedText(other.pid(), &state) && state.text == "the ca"; },
        kStepSeconds))
        << state.text;

    mark = m_chain.events().size();
    ASSERT_NO_FATAL_FAILURE(switchTo(m_chain.editor()));
    EXPECT_TRUE(waitForListWithout({"cat"}, &last)) << DeskJoined(last) << traceTail();
    EXPECT_GE(m_chain.waitForListWith("hello", mark, kStepSeconds), 0)
        << listsFrom(mark) << traceTail();
    mark = m_chain.events().size();
    ASSERT_TRUE(DeskTypeText("m"));
    EXPECT_GE(m_chain.waitForListWith("helmet", mark, kStepSeconds), 0)
        << listsFrom(mark) << traceTail();
    expectText("helm", 4);
}
