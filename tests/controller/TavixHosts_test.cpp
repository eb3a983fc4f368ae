// The whole chain typed into real applications: one table of rows, host ×
// typing speed × scenario, each checked against the exact document text the
// host shows over the accessibility bus. The hosts get no accessibility
// flag or variable of their own: the main program turns the desktop's
// accessibility switch on before they start.
//
// TAVIX_HOST_MATRIX_OUT names a file that each row appends one line to:
// host, speed, scenario, "pass" or "fail", and on failure the text the host
// showed last (tools/host_matrix.sh prints them as a table).
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "store/TVXDictManFile.h"
#include "store/TVXDictManProps.h"
#include "tests/controller/TavixChainFixture.h"
#include "tests/desktop/DeskApps.h"

namespace {

// The host that is not a real application: the GTK test editor's
// multi-line view.
const char kTestEditor[] = "gtk-editor";

struct Speed {
    const char *name;
    double keySeconds;  // between two keys, as a user types
};
const Speed kSpeeds[] = {{"slow", 0.150}, {"fast", 0.030}};

// A user's session as steps: what is typed or pressed, and what must follow.
struct Step {
    enum Kind {
        kType,          // text: keys at the row's speed
        kOffered,       // text: a list offering this word follows the last keys
        kOfferedFirst,  // text: a list offering this word first follows them
        kChoose,        // text: its number key in that list
        kInserted,      // the program's insertion (a choice, a correction) has ended
        kPress,         // text: one key combination
        kText,          // text: the document reads exactly this, the caret at its end
        kTextOneOf,     // texts: the document reads one of these
        kSwitchAway,    // another application takes the focus, then the host again
        kStartOther,    // another application starts while the host keeps the focus
    } kind;
    std::string text;
    std::vector<std::string> texts = {};
};

struct Scenario {
    const char *name;
    std::vector<Step> steps;
};

// The settings give one space after a sentence's mark. A mark typed right
// after a chosen word takes the place of the space the word came with.
const Scenario kScenarios[] = {
    {"ChosenWord",
     {{Step::kType, "hel"},
      {Step::kOffered, "hello"},
      {Step::kChoose, "hello"},
      {Step::kInserted, ""},
      {Step::kText, "hello "}}},
    {"FullStopThenWords",
     {{Step::kType, "hel"},
      {Step::kOffered, "hello"},
      {Step::kChoose, "hello"},
      {Step::kInserted, ""},
      {Step::kType, "."},
      {Step::kType, "the cat"},
      {Step::kText, "hello. The cat"}}},
    {"CommaThenWords",
     {{Step::kType, "hel"},
      {Step::kOffered, "hello"},
      {Step::kChoose, "hello"},
      {Step::kInserted, ""},
      {Step::kType, ","},
      {Step::kType, "the cat"},
      {Step::kText, "hello, the cat"}}},
    {"QuestionThenWords",
     {{Step::kType, "hel"},
      {Step::kOffered, "hello"},
      {Step::kChoose, "hello"},
      {Step::kInserted, ""},
      {Step::kType, "?"},
      {Step::kType, "the cat"},
      {Step::kText, "hello? The cat"}}},
    // Select all and copy leave the document as it is (no letter "a"
    // reaches it); undo then goes back to one of the states it had (before
    // the program moved the full stop against the word, "hello .").
    {"SelectCopyUndo",
     {{Step::kType, "hel"},
      {Step::kOffered, "hello"},
      {Step::kChoose, "hello"},
      {Step::kInserted, ""},
      {Step::kType, "."},
      {Step::kText, "hello. "},
      {Step::kPress, "ctrl+a"},
      {Step::kPress, "ctrl+c"},
      // The whole text selected: hosts put the caret at either end.
      {Step::kTextOneOf, "", {"hello. "}},
      {Step::kPress, "ctrl+z"},
      {Step::kTextOneOf, "", {"hello. ", "hello .", "hello.", "hello ", "hello", "hel", ""}}}},
    {"BackspaceOverChosenWord",
     {{Step::kType, "the hel"},
      {Step::kOffered, "hello"},
      {Step::kChoose, "hello"},
      {Step::kInserted, ""},
      {Step::kText, "the hello "},
      {Step::kPress, "BackSpace"},
      {Step::kPress, "BackSpace"},
      {Step::kPress, "BackSpace"},
      {Step::kPress, "BackSpace"},
      {Step::kPress, "BackSpace"},
      {Step::kPress, "BackSpace"},
      {Step::kText, "the "},
      {Step::kType, "cat"},
      {Step::kText, "the cat"}}},
    // A letter beyond ASCII is typed after a Space and a Backspace (for
    // hosts that compose on the key before): the letter must come after the
    // deletion.
    {"AccentedWord",
     {{Step::kType, "caf"},
      {Step::kOfferedFirst, "café"},
      {Step::kChoose, "café"},
      {Step::kInserted, ""},
      {Step::kText, "café "}}},
    {"EscUndoesTheChoice",
     {{Step::kType, "hel"},
      {Step::kOffered, "hello"},
      {Step::kChoose, "hello"},
      {Step::kInserted, ""},
      {Step::kText, "hello "},
      {Step::kPress, "Escape"},
      {Step::kText, "hel"}}},
    {"SentenceWithoutChoosing",
     {{Step::kType, "the cat sat on the mat today"},
      {Step::kText, "the cat sat on the mat today"}}},
    {"SwitchAwayAndBack",
     {{Step::kType, "the cat"},
      {Step::kText, "the cat"},
      {Step::kSwitchAway, ""},
      {Step::kType, " sat"},
      {Step::kText, "the cat sat"}}},
    {"OtherApplicationStarts",
     {{Step::kType, "the cat"},
      {Step::kStartOther, ""},
      {Step::kType, " sat on"},
      {Step::kText, "the cat sat on"}}},
};

struct Row {
    std::string host;
    const Speed *speed;
    const Scenario *scenario;
};

std::string rowName(const Row &row) {
    std::string host = row.host;
    for (char &c : host)
        if (c == '-') c = '_';
    return host + "_" + row.speed->name + "_" + row.scenario->name;
}

void PrintTo(const Row &row, std::ostream *out) { *out << rowName(row); }

std::vector<Row> allRows() {
    std::vector<Row> rows;
    std::vector<std::string> hosts = {kTestEditor};
    for (const std::string &name : DeskAppNames()) hosts.push_back(name);
    for (const std::string &host : hosts)
        for (const Speed &speed : kSpeeds)
            for (const Scenario &scenario : kScenarios) rows.push_back({host, &speed, &scenario});
    return rows;
}

}  // namespace

class TavixHosts : public TavixChain, public testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        const Row &row = GetParam();
        if (row.host != kTestEditor && !DeskAppInstalled(row.host))
            GTEST_SKIP() << row.host << " is not installed";
        ASSERT_NO_FATAL_FAILURE(TavixChain::SetUp());
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(oneSpaceAfterASentence());
    }

    void TearDown() override {
        const char *out = getenv("TAVIX_HOST_MATRIX_OUT");
        if (out == nullptr || out[0] == 0 || IsSkipped()) return;
        const Row &row = GetParam();
        std::ofstream file(out, std::ios::app);
        std::string seen = m_seen;
        for (char &c : seen)
            if (c == '\n' || c == '\t') c = ' ';
        file << row.host << '\t' << row.speed->name << '\t' << row.scenario->name << '\t'
             << (HasFailure() ? "fail" : "pass") << '\t'
             << (HasFailure() ? "\"" + seen + "\"" + m_why : "") << '\n';
    }

    void oneSpaceAfterASentence() {
        const std::string vocabulary = m_data.path() + "/USEnglish.vxv";
        ASSERT_EQ(TVXDictMan_Load(TestWidePath(vocabulary), TestWidePath(m_data.path())), 0);
        PListInfo *settings = TVXDictMan_GetPropertyListHandle();
        bool ok = settings != nullptr && PLST_SetPropertyDWord(settings, 10, 1, 1);
        ok = ok && TVXDictMan_Save() == 0;
        TVXDictMan_Unload();
        ASSERT_TRUE(ok);
    }

    void startHost() {
        const Row &row = GetParam();
        if (row.host == kTestEditor) {
            DeskHostOptions options;
            options.focus = "view";
            ASSERT_NO_FATAL_FAILURE(start(options));
            return;
        }
        DeskHostCommand command;
        double seconds = 0;
        ASSERT_TRUE(DeskAppCommand(row.host, m_hostFolder.path(), &command, &seconds));
        DeskChainPaths paths;
        paths.tavix = TAVIX_PATH;
        paths.tvxime = TVXIME_PATH;
        paths.resources = RESOURCES_PATH;
        paths.data = m_data.path();
        ASSERT_TRUE(m_chain.start(paths, command, seconds)) << m_chain.error() << traceTail();
    }

    // Types text one key at a time at the row's speed, serving our ports
    // between keys.
    void typePaced(const std::string &text) {
        for (char c : text) {
            ASSERT_TRUE(DeskTypeText(std::string(1, c)));
            m_chain.waitFor([]() { return false; }, GetParam().speed->keySeconds);
        }
    }

    // Waits until the document reads one of texts (UTF-8; with the caret at
    // its end when asked); remembers what it read last.
    void expectOneOf(const std::vector<std::string> &texts, bool caretAtEnd) {
        DeskTextState state;
        bool seen = m_chain.waitFor(
            [&]() {
                if (!DeskReadFocusedText(m_chain.editor().pid(), &state)) return false;
                m_seen = state.text;
                if (state.text == "A") m_sawA = true;
                for (const std::string &text : texts)
                    if (state.text == text && (!caretAtEnd || state.caret == characters(text)))
                        return true;
                return false;
            },
            kStepSeconds);
        std::string wanted;
        for (const std::string &text : texts)
            wanted += (wanted.empty() ? "\"" : " or \"") + text + "\"";
        if (!seen) m_why = " (caret " + std::to_string(state.caret) + ", wanted " + wanted + ")";
        ASSERT_TRUE(seen) << "host has \"" << state.text << "\" caret " << state.caret
                          << ", wanted " << wanted << traceTail();
    }

    // The characters of UTF-8 text (the caret counts characters).
    static int characters(const std::string &text) {
        int n = 0;
        for (unsigned char c : text) n += (c & 0xC0) != 0x80;
        return n;
    }

    // Another application takes the focus, and then the host again; each
    // switch counts once the program follows it.
    void switchAwayAndBack() {
        m_others.push_back(std::make_unique<DeskHost>());
        DeskHost &other = *m_others.back();
        DeskHostOptions options;
        options.title = "Other";
        options.x = 600;
        // The editor takes the focus as it starts: the switch begins there.
        size_t mark = m_chain.traceLines().size();
        ASSERT_TRUE(other.start(GTK_EDITOR_PATH, options)) << other.error();
        ASSERT_TRUE(other.focus());
        ASSERT_TRUE(DeskWaitUntilFollowing(m_chain, mark, kStepSeconds)) << traceTail();
        mark = m_chain.traceLines().size();
        ASSERT_TRUE(m_chain.editor().focus());
        ASSERT_TRUE(DeskWaitUntilFollowing(m_chain, mark, kStepSeconds)) << traceTail();
    }

    // Another application starts and shows its window while the user goes on
    // typing in the host: the host keeps the X focus (the starting editor
    // takes it, as a new window does, and the user clicks back at once).
    void startOther() {
        m_others.push_back(std::make_unique<DeskHost>());
        DeskHost &other = *m_others.back();
        DeskHostOptions options;
        options.title = "Started";
        options.x = 600;
        ASSERT_TRUE(other.start(QT_EDITOR_PATH, options)) << other.error();
        ASSERT_TRUE(m_chain.editor().focus());
    }

    TestTempFolder m_hostFolder;
    std::vector<std::unique_ptr<DeskHost>> m_others;  // the other applications started
    std::string m_seen;                               // the document as last read
    std::string m_why;                                // what was wanted when a wait failed
    bool m_sawA = false;
};

TEST_P(TavixHosts, Row) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    std::vector<std::string> list;
    size_t mark = m_chain.events().size();
    for (const Step &step : GetParam().scenario->steps) {
        SCOPED_TRACE(step.text);
        switch (step.kind) {
            case Step::kType:
                mark = m_chain.events().size();
                ASSERT_NO_FATAL_FAILURE(typePaced(step.text));
                break;
            case Step::kOffered:
            case Step::kOfferedFirst: {
                int at = step.kind == Step::kOffered
                             ? m_chain.waitForListWith(step.text, mark, kStepSeconds)
                             : m_chain.waitForList(
                                   [&](const std::vector<std::string> &words) {
                                       return !words.empty() && words[0] == step.text;
                                   },
                                   mark, kStepSeconds);
                if (at < 0) m_why = " (no list offered " + step.text + ")";
                ASSERT_GE(at, 0) << "no list with \"" << step.text << "\"" << traceTail();
                list = m_chain.events()[at].words;
                break;
            }
            case Step::kChoose:
                mark = m_chain.events().size();
                ASSERT_NO_FATAL_FAILURE(choose(list, step.text));
                break;
            case Step::kInserted:
                if (m_chain.waitForEvent(DeskChainEvent::kInjected, mark, kStepSeconds) < 0)
                    m_why = " (the insertion never ended)";
                ASSERT_GE(m_chain.waitForEvent(DeskChainEvent::kInjected, mark, 0), 0)
                    << traceTail();
                break;
            case Step::kPress:
                ASSERT_TRUE(DeskPressCombo(step.text));
                m_chain.waitFor([]() { return false; }, GetParam().speed->keySeconds);
                break;
            case Step::kText:
                ASSERT_NO_FATAL_FAILURE(expectOneOf({step.text}, true));
                break;
            case Step::kTextOneOf:
                ASSERT_NO_FATAL_FAILURE(expectOneOf(step.texts, false));
                break;
            case Step::kSwitchAway:
                ASSERT_NO_FATAL_FAILURE(switchAwayAndBack());
                break;
            case Step::kStartOther:
                ASSERT_NO_FATAL_FAILURE(startOther());
                break;
        }
    }
    EXPECT_FALSE(m_sawA) << "the document read \"A\"";
    // No alert of the main program's came up meanwhile.
    EXPECT_FALSE(DeskShowsNamed(m_chain.tavixPid(), "OK"))
        << DeskDescribeApplication(m_chain.tavixPid());
}

INSTANTIATE_TEST_SUITE_P(Hosts, TavixHosts, testing::ValuesIn(allRows()),
                         [](const testing::TestParamInfo<Row> &info) {
                             return rowName(info.param);
                         });
