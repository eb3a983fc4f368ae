// Reading aloud end to end with espeak-ng's voices (TavixChainFixture.h with
// DeskChain::useVoices): several sentences read from the hot key in a host,
// every word spoken selected in the host while it is heard, Escape silent at
// once; and the keys typed right after a switch between two editors, each
// handled and echoed at once. Times are taken when the main program's trace
// lines arrive (DeskChain::traceTimes), so each one includes the trace
// port's own delay. What the voices play is heard too, from the desktop
// session's null sink (DeskSound.h): the first sound after the trigger, the
// last one after Escape, and how long it sounded against how long the words
// were being spoken; without a sound server those checks skip the row.
//
// The row of a Chromium text area runs with TAVIX_ALOUD_APPS=1. Each case prints one "figures:"
// line: trigger -> first word notice and -> first sound, Escape -> silence
// in the trace and -> last sound, words selected / words spoken (and for
// the reader, start -> document shown).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "controller/pdflink/PDFLink.h"
#include "platform/MsgPort.h"
#include "tests/controller/TavixChainFixture.h"
#include "tests/controller/TwoPagePdf.h"
#include "tests/desktop/DeskApps.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskSound.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestPorts.h"

namespace {

const char kWordTrace[] = "OnWordHighlightChange> nCharPos=";
const char kSilentTrace[] = "ReadCancelSpeak> ";
const char kFinishTrace[] = "FinishReadMode> ";
const char kKeystrokeTrace[] = "Event> NewKeystroke: ";
const char kSpeakTrace[] = "Speak> \"";
const char kDroppedTrace[] = "Dbg: ";  // N trace lines were dropped

// The GTK editor taking its time to select more than a word, as an editor
// of a large document does: the selection read is put back that slowly when
// reading ends, after the voice was silenced. Longer than the silence
// allowed, so that a voice silenced only after it is heard too long.
const char kSlowEditor[] = "gtk-editor-slow-to-select";
constexpr int kSlowSelectionMs = 400;
// The GTK editor taking its time to select each word while it is read, as
// a busy editor answers late: the main program waits on that answer when
// Escape comes, longer than the silence allowed, and the voice must fall
// silent all the same. Shorter than a word at the rate read.
const char kSlowWordsEditor[] = "gtk-editor-slow-to-follow";
constexpr int kSlowWordSelectionMs = 300;

// Escape must silence the voice within 0.1 s; the rest is the trace port's
// delay and the key's way through the X server on a loaded machine. A
// reading that goes on into the next sentence takes a second and more.
constexpr double kSilenceSeconds = 0.35;
// Escape silences what is heard within 0.1 s of the key, its way through
// the X server and the input method included, plus the sound output's own
// delay: the voices' output falls silent 5 to 20 ms after a cancel and is
// heard 10 to 35 ms after a write on the null sink (VoiceOutSound_test).
constexpr double kSoundOutputSeconds = 0.05;
constexpr double kHeardSilenceSeconds = 0.1 + kSoundOutputSeconds;
// How long the recording is followed after Escape: a voice that goes on
// reads the rest of its sentence, a second and more at 80 words a minute.
constexpr double kListenAfterEscapeSeconds = 1.5;
// The sound heard against the words reported spoken: the first sound comes
// with the first word notice, within the notices' and the trace's delays;
// each word spoken sounds for at least the shortest word's time ("the" and
// "on" take 0.1 s and more) and at most a slow word's (80 words a minute
// leave 0.75 s a word, its pause included). A voice that is silent or cut
// short while the notices go on, or that goes on without them, shows.
constexpr double kHeardAgainstSpokenSeconds = 0.3;
constexpr double kShortestWordSeconds = 0.08;
constexpr double kLongestWordSeconds = 1.0;
// A key typed after a switch is handled, and its echo handed to the voice,
// within a tick and the same allowance. A switch that holds the keys holds
// them for seconds.
constexpr double kKeySeconds = 0.5;

// Three sentences: Escape comes in the second one, so that a late Escape
// shows as words of the third (from word 10 on).
//                          0         1         2         3         4         5
//                          0123456789012345678901234567890123456789012345678901
const char kSentences[] = "the cat sat on the mat. the dog ran far. we go home.";
// Escape once this many words were spoken: the first sentence and one
// word of the second, leaving two words of it for a slow Escape.
constexpr size_t kEscapeAfterWords = 7;
// The first word of the third sentence.
constexpr size_t kThirdSentence = 10;

bool startsWith(const std::string &line, const char *prefix) {
    return line.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

}  // namespace

class TavixChainAloud : public TavixChain {
protected:
    // Settings of the vocabulary: the rate (80 words a minute leaves each
    // word about 0.75 s, long enough to read its selection back over the
    // accessibility bus) and the echo of letters (16), sentences (17) and
    // words (18).
    void setSettings(const std::vector<std::pair<int, int>> &values) {
        const std::string vocabulary = m_data.path() + "/USEnglish.vxv";
        ASSERT_EQ(TVXDictMan_Load(TestWidePath(vocabulary), TestWidePath(m_data.path())), 0);
        PListInfo *settings = TVXDictMan_GetPropertyListHandle();
        bool ok = settings != nullptr;
        for (const auto &v : values)
            ok = ok && PLST_SetPropertyDWord(settings, v.first, v.second, 1);
        ok = ok && TVXDictMan_Save() == 0;
        TVXDictMan_Unload();
        ASSERT_TRUE(ok);
    }

    // Presses Escape while reading and waits until read mode has ended:
    // *silent is the index of the trace line of the cancelled voice,
    // *silence the time from the key to it.
    void pressEscape(int *silent, double *silence, double *pressed = nullptr) {
        const size_t mark = m_chain.traceLines().size();
        const double escape = DeskNow();
        if (pressed != nullptr) *pressed = escape;
        ASSERT_TRUE(DeskPressCombo("Escape"));
        *silent = waitForTrace(kSilentTrace, mark);
        ASSERT_GE(*silent, 0) << traceTail();
        *silence = m_chain.traceTimes()[*silent] - escape;
        ASSERT_GE(waitForTrace(kFinishTrace, mark), 0) << traceTail();
    }

    // The index of the first trace line from `after` on that starts with
    // prefix, waiting up to `seconds`; -1 when none came.
    int waitForTrace(const char *prefix, size_t after, double seconds = kStepSeconds) {
        int found = -1;
        m_chain.waitFor(
            [&]() {
                if (m_pump) m_pump();
                const std::vector<std::string> &lines = m_chain.traceLines();
                for (size_t i = after; i < lines.size(); ++i)
                    if (startsWith(lines[i], prefix)) {
                        found = (int)i;
                        return true;
                    }
                return false;
            },
            seconds);
        return found;
    }

    // The trace indexes of the word notices from `after` on (before
    // `before`).
    std::vector<size_t> wordNotices(size_t after, size_t before = (size_t)-1) const {
        std::vector<size_t> found;
        const std::vector<std::string> &lines = m_chain.traceLines();
        for (size_t i = after; i < lines.size() && i < before; ++i)
            if (startsWith(lines[i], kWordTrace)) found.push_back(i);
        return found;
    }

    int positionAt(size_t index) const {
        return atoi(m_chain.traceLines()[index].c_str() + sizeof kWordTrace - 1);
    }

    pid_t hostPid() { return m_app ? m_app->pid() : m_chain.editor().pid(); }

    // What was heard of a reading started at `trigger` and cancelled by
    // Escape at `escape`; first and last are -1 when nothing was.
    struct Heard {
        double first = -1;    // trigger -> first sound
        double last = -1;     // Escape -> last sound
        double stretch = 0;   // first sound -> last sound
        double sounding = 0;  // of it, the time that sounded
    };

    // Follows the recording until kListenAfterEscapeSeconds after Escape.
    // False when there is no sound server to hear (m_hearing).
    bool hear(double trigger, double escape, Heard *heard) {
        if (!m_hearing) return false;
        const double until = escape + kListenAfterEscapeSeconds;
        EXPECT_TRUE(m_chain.waitFor(
            [&]() {
                if (m_pump) m_pump();
                return m_sound.recordedUntil() >= until;
            },
            kStepSeconds));
        // Sound that began before the trigger is not the reading's.
        double first = -1;
        for (const DeskSoundSpan &span : m_sound.spans(trigger)) {
            if (span.start < trigger - kDeskSoundFrameSeconds || span.start >= until) continue;
            if (first < 0) first = span.start;
            heard->sounding += span.sounding;
        }
        const double last = m_sound.lastSoundIn(trigger, until);
        if (first >= 0) heard->first = first - trigger;
        if (last >= 0) heard->last = last - escape;
        if (first >= 0 && last >= 0) heard->stretch = last - first;
        return true;
    }

    // The checks of what was heard, against the trace's time of the first
    // word notice from the trigger and the number of words spoken.
    void checkHeard(const Heard &heard, double firstWord, size_t nWords) {
        // A frame's sound may have begun up to a frame before the key.
        ASSERT_GE(heard.first, -kDeskSoundFrameSeconds)
            << "no sound began after the trigger" << traceTail();
        // Heard with its first word reported, not held back or ahead of it.
        EXPECT_NEAR(heard.first, firstWord, kHeardAgainstSpokenSeconds) << traceTail();
        EXPECT_LE(heard.last, kHeardSilenceSeconds) << traceTail();
        EXPECT_GE(heard.sounding, kShortestWordSeconds * (double)nWords) << traceTail();
        EXPECT_LE(heard.sounding, kLongestWordSeconds * (double)nWords) << traceTail();
        // Speech, not a click at either end: most of the stretch sounds.
        EXPECT_GE(heard.sounding, heard.stretch * 0.5) << traceTail();
    }

    void skipUnheard() {
        if (!m_hearing) GTEST_SKIP() << "what the voices play was not heard: " << m_sound.error();
    }

    // Starts the chain with the host named host ("gtk-editor" or one of
    // DeskAppNames) showing text. The real application is typed the text.
    void startWith(const std::string &host, const std::string &text, bool reportSelection = false) {
        m_chain.useVoices(true);
        if (host == "gtk-editor" || host == kSlowEditor || host == kSlowWordsEditor) {
            if (!m_hearing) m_hearing = m_sound.start();
            DeskHostOptions options;
            options.entryText = text;
            options.reportSelection = reportSelection;
            if (host == kSlowEditor) options.slowLongSelectionMs = kSlowSelectionMs;
            if (host == kSlowWordsEditor) options.slowWordSelectionMs = kSlowWordSelectionMs;
            ASSERT_NO_FATAL_FAILURE(start(options));
            ASSERT_TRUE(DeskWaitUntilFollowing(m_chain, 0, kStepSeconds)) << traceTail();
            return;
        }
        // The browser's row runs on request: it takes ten to twenty
        // seconds, but about one run in twenty on a loaded machine fails
        // before reading starts (the program does not follow the page, or
        // the browser loses the first keys typed into it).
        const char *apps = getenv("TAVIX_ALOUD_APPS");
        if (host == "chromium" && (apps == nullptr || std::string(apps) != "1"))
            GTEST_SKIP() << host << " runs with TAVIX_ALOUD_APPS=1";
        if (!DeskAppInstalled(host)) GTEST_SKIP() << host << " is not installed";
        if (!m_hearing) m_hearing = m_sound.start();
        DeskChainPaths paths;
        paths.tavix = TAVIX_PATH;
        paths.tvxime = TVXIME_PATH;
        paths.editor = GTK_EDITOR_PATH;
        paths.resources = RESOURCES_PATH;
        paths.data = m_data.path();
        DeskHostCommand command;
        double seconds = 0;
        ASSERT_TRUE(DeskAppCommand(host, m_profile.path(), &command, &seconds));
        ASSERT_TRUE(m_chain.start(paths, command, seconds)) << m_chain.error() << traceTail();
        m_app = &m_chain.editor();
        const size_t mark = m_chain.traceLines().size();
        ASSERT_TRUE(DeskTypeText(text));
        // The program has handled every key typed, so that none of them
        // comes after what the test does next. Each key costs it some of the
        // host's answers over the bus, which a loaded machine makes slow. A
        // loaded machine may also keep this process from reading the trace
        // port for a moment; the program then drops lines and says how many,
        // and those may have been keys'. The host's text is read only then:
        // a walk of the browser's tree leaves the trace port unread.
        size_t nHandled = 0, nDropped = 0;
        const bool handled = m_chain.waitFor(
            [&]() {
                nHandled = nDropped = 0;
                const std::vector<std::string> &lines = m_chain.traceLines();
                for (size_t i = mark; i < lines.size(); ++i) {
                    nHandled += startsWith(lines[i], kKeystrokeTrace) ? 1 : 0;
                    if (startsWith(lines[i], kDroppedTrace) &&
                        lines[i].find(" trace lines were dropped") != std::string::npos)
                        nDropped += strtoul(lines[i].c_str() + strlen(kDroppedTrace), nullptr, 10);
                }
                return nHandled + nDropped >= text.size();
            },
            kStepSeconds * 9);
        DeskTextState state;
        ASSERT_TRUE(handled) << nHandled << " keys handled of " << text.size() << " (" << nDropped
                             << " trace lines dropped), host has \""
                             << (DeskReadFocusedText(hostPid(), &state) ? state.text : "?") << "\""
                             << traceTail();
        ASSERT_TRUE(m_chain.waitFor(
            [&]() { return DeskReadFocusedText(hostPid(), &state) && state.text == text; },
            kStepSeconds * 3))
            << "host has \"" << state.text << "\"" << traceTail();
    }

    bool waitForSelection(int start, int end, double seconds, DeskTextState *last) {
        DeskTextState state;
        bool seen = m_chain.waitFor(
            [&]() {
                return DeskReadFocusedText(hostPid(), &state) && state.selStart == start &&
                       state.selEnd == end;
            },
            seconds);
        if (last != nullptr) *last = state;
        return seen;
    }

    // The offsets in text of the words spoken from trace index `after` on
    // (before `before`), in order. A word notice counts from the start of
    // the chunk being spoken, whose text the read manager traces as it
    // hands it to the voice.
    std::vector<int> spokenOffsets(const std::string &text, size_t after,
                                   size_t before = (size_t)-1) const {
        static const char kChunk[] = "Speak: m_nNumEndOfSpeechToIgnore=";
        std::vector<int> offsets;
        const std::vector<std::string> &lines = m_chain.traceLines();
        size_t chunkAt = 0, searchFrom = 0;
        for (size_t i = after; i < lines.size() && i < before; ++i) {
            if (startsWith(lines[i], kChunk)) {
                size_t open = lines[i].find("text=\"");
                std::string chunk = open == std::string::npos ? "" : lines[i].substr(open + 6);
                if (!chunk.empty() && chunk.back() == '"') chunk.pop_back();
                size_t found = text.find(chunk, searchFrom);
                chunkAt = found == std::string::npos ? 0 : found;
                searchFrom = chunkAt + 1;
            } else if (startsWith(lines[i], kWordTrace)) {
                offsets.push_back((int)chunkAt + positionAt(i));
            }
        }
        return offsets;
    }

    TestTempFolder m_profile;
    DeskHost *m_app = nullptr;
    // What the voices play, from the session's sound server.
    DeskSound m_sound;
    bool m_hearing = false;
    // Called on every round of waitForTrace (reads another process's output).
    std::function<void()> m_pump;
};

// ---------------------------------------------------------------------------
// Sentences read from the hot key, Escape in the second one

class TavixChainAloudRead : public TavixChainAloud,
                            public testing::WithParamInterface<const char *> {
protected:
    // Takes the selections the editor printed so far (--report-selection).
    void takeReportedSelections() {
        std::string line;
        while (m_chain.editor().readLine(&line, 0)) {
            int start = 0, end = 0;
            if (sscanf(line.c_str(), "selection %d %d", &start, &end) == 2)
                m_reported.push_back({start, end});
        }
    }

    std::vector<std::pair<int, int>> m_reported;
};

TEST_P(TavixChainAloudRead, EveryWordSelectedAndEscapeSilentAtOnce) {
    const std::string host = GetParam();
    // The GTK editor reports every change of its selection as it happens;
    // a real application's selection is read over the accessibility bus on
    // each word notice, which may miss a short word's.
    const bool reports = host == "gtk-editor" || host == kSlowEditor || host == kSlowWordsEditor;
    // No echo of the words and sentences typed into a real application
    // before reading starts.
    ASSERT_NO_FATAL_FAILURE(setSettings({{36, 80}, {17, 0}, {18, 0}}));
    const std::string text = kSentences;
    ASSERT_NO_FATAL_FAILURE(startWith(host, text, reports));
    if (IsSkipped()) return;
    const std::vector<Word> words = wordsOf(text);
    // What is read: every word, without the last full stop (read mode
    // widens a selection to whole words).
    const int readEnd = words.back().start + words.back().nChars;

    // A real application's caret moves as it reports them: it puts the
    // caret at one end of each selection it applies, the reading's too.
    std::unique_ptr<DeskCaretWatch> carets;
    if (!reports) {
        carets = std::make_unique<DeskCaretWatch>(hostPid());
        ASSERT_TRUE(carets->ok());
    }
    DeskTextState state;
    ASSERT_TRUE(DeskSelectRange(hostPid(), 0, readEnd));
    ASSERT_TRUE(waitForSelection(0, readEnd, kStepSeconds, &state))
        << state.selStart << ".." << state.selEnd;
    if (carets) {
        ASSERT_TRUE(m_chain.waitFor(
            [&]() {
                const std::vector<int> &moves = carets->offsets();
                return std::find(moves.begin(), moves.end(), 0) != moves.end() ||
                       std::find(moves.begin(), moves.end(), readEnd) != moves.end();
            },
            kStepSeconds));
        carets->clear();
    }

    const size_t mark = m_chain.traceLines().size();
    if (reports) {
        takeReportedSelections();
        m_reported.clear();
    }
    const double trigger = DeskNow();
    ASSERT_TRUE(DeskPressCombo("ctrl+8"));

    // Escape comes as soon as the words before it were spoken. Meanwhile
    // the host's selection is read over the accessibility bus as often as
    // it answers, and each word seen selected is marked.
    std::vector<bool> sampled(kEscapeAfterWords, false);
    DeskTextReader reader(hostPid());
    ASSERT_TRUE(m_chain.waitFor(
        [&]() {
            if (reports) takeReportedSelections();
            const size_t n = wordNotices(mark).size();
            if (n >= kEscapeAfterWords) return true;
            if (n > 0 && reader.read(&state))
                for (size_t k = 0; k < n; ++k)
                    if (state.selStart == words[k].start &&
                        state.selEnd == words[k].start + words[k].nChars)
                        sampled[k] = true;
            return false;
        },
        kStepSeconds * 3))
        << traceTail();
    const double firstWord = m_chain.traceTimes()[wordNotices(mark)[0]] - trigger;

    int silent = -1;
    double silence = 0, escape = 0;
    ASSERT_NO_FATAL_FAILURE(pressEscape(&silent, &silence, &escape));
    // The selection read comes back once read mode has ended.
    EXPECT_TRUE(waitForSelection(0, readEnd, kStepSeconds, &state))
        << state.selStart << ".." << state.selEnd << traceTail();
    if (reports) takeReportedSelections();
    // The host reports that caret move after it answers the read: the
    // words' moves come before it.
    if (carets)
        EXPECT_TRUE(m_chain.waitFor(
            [&]() {
                const std::vector<int> &moves = carets->offsets();
                return !moves.empty() && (moves.back() == 0 || moves.back() == readEnd);
            },
            kStepSeconds));

    // Every word in order up to Escape: none left out, none twice, nothing
    // of the third sentence and no word after the silence.
    const std::vector<int> spoken = spokenOffsets(text, mark, (size_t)silent);
    std::vector<int> expected;
    for (size_t k = 0; k < spoken.size() && k < words.size(); ++k)
        expected.push_back(words[k].start);
    EXPECT_EQ(spoken, expected) << traceTail();
    EXPECT_GE(spoken.size(), kEscapeAfterWords);
    EXPECT_LE(spoken.size(), kThirdSentence) << traceTail();
    EXPECT_TRUE(wordNotices((size_t)silent).empty()) << traceTail();

    // The words the host selected, in order, against the words spoken.
    std::vector<int> selected;
    size_t nSampled = 0;
    for (bool s : sampled) nSampled += s ? 1 : 0;
    if (reports) {
        for (const auto &range : m_reported)
            for (const Word &w : words)
                if (range.first == w.start && range.second == w.start + w.nChars)
                    selected.push_back(w.start);
    } else {
        // The spoken words in order whose selection moved the caret to
        // one of their ends; the first word missing ends the count.
        for (int offset : carets->offsets()) {
            if (selected.size() >= spoken.size()) break;
            const Word &w = words[selected.size()];
            if (offset == w.start || offset == w.start + w.nChars) selected.push_back(w.start);
        }
    }
    Heard heard;
    const bool heardIt = hear(trigger, escape, &heard);
    printf(
        "figures: %s hot key -> first word %.3f s, -> first sound %.3f s, Escape -> silent "
        "%.3f s, -> last sound %.3f s, heard %.2f s (sounding %.2f s), selected %zu / spoken %zu "
        "(sampled over the bus %zu / %zu)\n",
        host.c_str(), firstWord, heard.first, silence, heard.last, heard.stretch, heard.sounding,
        selected.size(), spoken.size(), nSampled, sampled.size());

    EXPECT_LE(silence, kSilenceSeconds) << traceTail();
    // Sampling a real application's selection over the bus, as fast as it
    // answers, may miss a short word's: that count is a figure only.
    std::string moves;
    for (int offset : carets ? carets->offsets() : std::vector<int>())
        moves += " " + std::to_string(offset);
    EXPECT_EQ(selected, spoken) << "caret moves:" << moves << traceTail();
    if (heardIt) {
        checkHeard(heard, firstWord, spoken.size());
    } else {
        skipUnheard();
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, TavixChainAloudRead,
                         testing::Values("gtk-editor", kSlowEditor, kSlowWordsEditor, "chromium",
                                         "mousepad"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             const std::string host = info.param;
                             return host == "gtk-editor"  ? std::string("GtkEditor")
                                    : host == kSlowEditor ? std::string("GtkEditorSlowToSelect")
                                    : host == kSlowWordsEditor
                                        ? std::string("GtkEditorSlowToFollow")
                                        : host;
                         });

// ---------------------------------------------------------------------------
// Keys typed right after a switch

// The GTK editor holds a sentence whose echo is still being spoken, slowly,
// when the Qt editor is switched to; once the program has taken the switch
// "We go." is typed there a key at a time, each key after the echo of the
// one before: each key is handled, and its letter or word echo handed to
// the voice, within a tick and an allowance of the key, neither held by the
// switch nor by the voice letting go of the sentence.
TEST_F(TavixChainAloud, KeysAfterASwitchAreHandledAndEchoedAtOnce) {
    ASSERT_NO_FATAL_FAILURE(setSettings({{36, 80}, {16, 1}, {17, 1}, {18, 1}}));
    DeskHost other;
    DeskHostOptions options;
    options.title = "other editor";
    options.x = 600;
    ASSERT_TRUE(other.start(QT_EDITOR_PATH, options)) << other.error();
    ASSERT_NO_FATAL_FAILURE(startWith("gtk-editor", "the cat sat on the mat while the dog ran."));
    // The sentence is typed after the program has read the text the caret
    // key left, as it has at a person's pace: on a starved machine the
    // desktop's late focus events may still be making it read the host
    // when End arrives, and keys before that read find no sentence to echo.
    const size_t endMark = m_chain.traceLines().size();
    ASSERT_TRUE(DeskPressCombo("End"));
    ASSERT_GE(waitForTrace("PredictInContext>", endMark), 0) << traceTail();
    const size_t busyMark = m_chain.traceLines().size();
    ASSERT_TRUE(DeskTypeText("  "));
    ASSERT_GE(waitForTrace(kSpeakTrace, busyMark), 0) << traceTail();

    const size_t switchMark = m_chain.traceLines().size();
    ASSERT_TRUE(other.focus());
    ASSERT_TRUE(DeskWaitUntilFollowing(m_chain, switchMark, kStepSeconds)) << traceTail();
    struct Key {
        const char *key;
        const char *echo;  // the echo's text; null when the key has none
    };
    const Key keys[] = {{"W", "W"}, {"e", "e"}, {" ", "We"}, {"g", "g"}, {"o", "o"}, {".", "go"}};
    double worstHandled = 0, worstEcho = 0;
    size_t nEchoed = 0, nEchoes = 0;
    for (const Key &k : keys) {
        SCOPED_TRACE(std::string("key '") + k.key + "'");
        const size_t mark = m_chain.traceLines().size();
        const double pressed = DeskNow();
        ASSERT_TRUE(DeskTypeText(k.key));
        const int handled = waitForTrace(kKeystrokeTrace, mark);
        ASSERT_GE(handled, 0) << traceTail();
        const double handledAfter = m_chain.traceTimes()[handled] - pressed;
        worstHandled = std::max(worstHandled, handledAfter);
        EXPECT_LE(handledAfter, kKeySeconds) << traceTail();
        if (k.echo == nullptr) continue;
        ++nEchoes;
        const std::string echo = kSpeakTrace + std::string(k.echo) + "\"";
        int at = -1;
        m_chain.waitFor(
            [&]() {
                const std::vector<std::string> &lines = m_chain.traceLines();
                for (size_t i = mark; i < lines.size(); ++i)
                    if (startsWith(lines[i], echo.c_str())) {
                        at = (int)i;
                        return true;
                    }
                return false;
            },
            kStepSeconds);
        EXPECT_GE(at, 0) << "no echo " << k.echo << traceTail();
        if (at < 0) continue;
        ++nEchoed;
        const double echoAfter = m_chain.traceTimes()[at] - pressed;
        worstEcho = std::max(worstEcho, echoAfter);
        EXPECT_LE(echoAfter, kKeySeconds) << traceTail();
    }
    DeskTextState state;
    EXPECT_TRUE(m_chain.waitFor(
        [&]() { return DeskReadFocusedText(other.pid(), &state) && state.text == "We go."; },
        kStepSeconds))
        << state.text;
    printf("figures: switch, slowest key -> handled %.3f s, -> echo %.3f s, echoed %zu / %zu\n",
           worstHandled, worstEcho, nEchoed, nEchoes);
}

// ---------------------------------------------------------------------------
// The PDF reader

namespace {

// Asks the reader over its link; the reply's bytes, empty on failure.
std::string askReader(int32_t id, const std::string &data) {
    std::string bytes;
    MsgRemotePort *port = MsgPort_OpenRemoteWithin(kPDFLinkReaderPortName, 1);
    if (port == nullptr) return bytes;
    void *block = nullptr;
    size_t nBytes = 0;
    if (MsgPort_Send(port, id, data.data(), data.size(), 5, 15, "aloud.reply", &block, &nBytes) ==
            kMsgPortSuccess &&
        block != nullptr)
        bytes.assign(static_cast<char *>(block), nBytes);
    free(block);
    MsgPort_CloseRemote(&port);
    return bytes;
}

bool askRange(int32_t id, PDFLinkRange *range) {
    const std::string reply = askReader(id, "");
    return PDFLink_GetRange(reply.data(), reply.size(), range);
}

// The whole text the reader shows; empty while it has none.
std::string readerText() {
    PDFLinkRange range{};
    if (!askRange(ZRBN_MSG_GET_DOC_LIMITS, &range) || range.location < 0 || range.length <= 0)
        return std::string();
    unsigned char block[kPDFLinkRangeBytes];
    PDFLink_PutRange(range.location, range.length, block);
    return askReader(ZRBN_MSG_GET_DOC_TEXT, std::string((char *)block, sizeof block));
}

}  // namespace

// A two-page document opened in the reader as a file manager opens it (its
// path the only argument): the page clicked, the read hot key selects the
// first sentence and Space reads it, each word highlighted in the reader as
// it is spoken; Down and Space read the second page's sentence, and Escape
// in it silences the voice at once.
TEST_F(TavixChainAloud, PdfReaderReadsBothPages) {
    // The reader's web engine takes 7 s to show the document on a machine
    // with a load of 12 (8 cores), but 20 to 40 s and more with a load of 20
    // to 27: the whole row then takes 40 to 60 s, which is why this program's
    // tests are given more time than other desktop tests.
    ASSERT_NO_FATAL_FAILURE(setSettings({{36, 80}}));
    ASSERT_NO_FATAL_FAILURE(startWith("gtk-editor", ""));
    const std::string document = m_profile.path() + "/two.pdf";
    ASSERT_TRUE(
        TestWriteFile(document, twoPagePdf("Rivers carry water.", "Mountains touch clouds.")));

    // The reader finds its viewer page and strings in a resource folder of
    // the build tree's, and runs its web engine without the sandbox, which
    // cannot start as root (tests only).
    TestChild reader;
    {
        const std::string resources = m_profile.path() + "/resources";
        ASSERT_EQ(mkdir(resources.c_str(), 0700), 0);
        ASSERT_EQ(symlink(PDF_VIEWER_DIR, (resources + "/viewer").c_str()), 0);
        ASSERT_EQ(symlink(PDF_STRINGS_DIR, (resources + "/en.lproj").c_str()), 0);
        TestEnvironment env(
            {"TAVIX_RESOURCES", "QTWEBENGINE_DISABLE_SANDBOX", "TAVIX_PDFVIEWER_PORT"});
        env.set("TAVIX_RESOURCES", resources.c_str());
        env.set("QTWEBENGINE_DISABLE_SANDBOX", "1");
        // A port of its own for its page server, not the one every reader
        // tries first.
        env.set("TAVIX_PDFVIEWER_PORT", std::to_string(TestFreeLoopbackPort()).c_str());
        ASSERT_TRUE(reader.start(PDF_VIEWER_PATH, {document}));
    }
    const double readerStarted = DeskNow();
    // What the reader prints is read as it comes, so that it never waits
    // on a full pipe.
    std::string printed;
    auto drain = [&]() {
        std::string line;
        while (reader.readLine(&line, 0, false)) printed += line + "\n";
    };
    m_pump = drain;
    std::string shown;
    ASSERT_TRUE(m_chain.waitFor(
        [&]() {
            drain();
            shown = readerText();
            return shown.find("Rivers carry water") != std::string::npos &&
                   shown.find("Mountains touch clouds") != std::string::npos;
        },
        kStepSeconds * 12))
        << "the reader gives \"" << shown << "\" and printed:\n"
        << printed << DeskDescribeApplication(reader.pid()) << traceTail();
    const double documentShown = DeskNow() - readerStarted;

    // The page clicked, as a user does before reading.
    unsigned long window = 0;
    ASSERT_TRUE(m_chain.waitFor([&]() { return (window = DeskFindWindowByPid(reader.pid())) != 0; },
                                kStepSeconds));
    const size_t switchMark = m_chain.traceLines().size();
    ASSERT_TRUE(DeskFocusWindow(window));
    DeskFrame frame;
    ASSERT_TRUE(DeskWindowFrame(window, &frame));
    ASSERT_TRUE(DeskClickAt(frame.x + frame.w / 2, frame.y + frame.h / 2));
    ASSERT_TRUE(DeskWaitUntilFollowing(m_chain, switchMark, kStepSeconds)) << traceTail();

    const size_t mark = m_chain.traceLines().size();
    ASSERT_TRUE(DeskPressCombo("ctrl+8"));
    // The sentence is selected in the reader and waits for Space.
    PDFLinkRange selected{};
    ASSERT_TRUE(m_chain.waitFor(
        [&]() {
            drain();
            return askRange(ZRBN_MSG_GET_HILITE_RANGE, &selected) && selected.length > 0;
        },
        kStepSeconds))
        << traceTail();
    const double trigger = DeskNow();
    ASSERT_TRUE(DeskPressCombo("space"));

    // Words spoken, and the reader's highlight read on each of them: every
    // 50 ms, well within a word (0.75 s), and seldom enough that the
    // reader's page still answers the main program's own asks at once.
    std::vector<std::pair<int, int>> highlights;
    double sampledAt = 0;
    auto sample = [&]() {
        drain();
        if (DeskNow() - sampledAt < 0.05) return;
        sampledAt = DeskNow();
        PDFLinkRange range{};
        if (askRange(ZRBN_MSG_GET_HILITE_RANGE, &range) &&
            (highlights.empty() ||
             highlights.back() != std::make_pair(range.location, range.length)))
            highlights.push_back({range.location, range.length});
    };
    const std::vector<Word> words = wordsOf(shown);
    ASSERT_EQ(words.size(), 6u) << shown;
    ASSERT_TRUE(m_chain.waitFor(
        [&]() {
            sample();
            return waitForTrace("OnEndOfSpeechStream> setting to NO_BUFFER", mark, 0.0) >= 0;
        },
        kStepSeconds * 2))
        << traceTail();
    const double firstWord =
        wordNotices(mark).empty() ? -1 : m_chain.traceTimes()[wordNotices(mark)[0]] - trigger;
    // Down selects the next sentence, on the second page, and Space reads
    // it (Space alone reads the sentence just read again); Escape in it.
    ASSERT_TRUE(DeskPressCombo("Down"));
    const int secondStart = (int)shown.find("Mountains");
    ASSERT_TRUE(m_chain.waitFor(
        [&]() {
            drain();
            return askRange(ZRBN_MSG_GET_HILITE_RANGE, &selected) &&
                   selected.location == secondStart && selected.length > 0;
        },
        kStepSeconds))
        << selected.location << "+" << selected.length << traceTail();
    const size_t secondMark = m_chain.traceLines().size();
    const double secondTrigger = DeskNow();
    ASSERT_TRUE(DeskPressCombo("space"));
    ASSERT_TRUE(m_chain.waitFor(
        [&]() {
            sample();
            return wordNotices(secondMark).size() >= 2;
        },
        kStepSeconds * 2))
        << traceTail();
    // Escape while the second word is heard: once the reader shows it (the
    // highlight follows its notice by a round trip), or after a second
    // without it, which the check of the highlighted words then reports.
    const Word &second = words[4];
    m_chain.waitFor(
        [&]() {
            sample();
            return !highlights.empty() &&
                   highlights.back() == std::make_pair(second.start, second.nChars);
        },
        1.0);
    int silent = -1;
    double silence = 0, escape = 0;
    ASSERT_NO_FATAL_FAILURE(pressEscape(&silent, &silence, &escape));

    const std::vector<int> spoken = spokenOffsets(shown, mark, (size_t)silent);
    std::vector<int> expected;
    for (size_t k = 0; k < words.size() && expected.size() < spoken.size(); ++k)
        expected.push_back(words[k].start);
    std::vector<int> highlighted;
    for (const auto &h : highlights)
        for (const Word &w : words)
            if (h.first == w.start && h.second == w.nChars) highlighted.push_back(w.start);
    // Heard: the first sentence from the first Space on, the second from
    // the second Space to Escape.
    Heard heard;
    const bool heardIt = hear(secondTrigger, escape, &heard);
    const double firstSound = heardIt && m_sound.firstSoundAfter(trigger) >= 0
                                  ? m_sound.firstSoundAfter(trigger) - trigger
                                  : -1;
    const double secondWord = m_chain.traceTimes()[wordNotices(secondMark)[0]] - secondTrigger;
    printf(
        "figures: pdf-reader Space -> first word %.3f s, -> first sound %.3f s, Escape -> silent "
        "%.3f s, -> last sound %.3f s, second sentence heard %.2f s (sounding %.2f s), "
        "highlighted %zu / spoken %zu, start -> document shown %.1f s\n",
        firstWord, firstSound, silence, heard.last, heard.stretch, heard.sounding,
        highlighted.size(), spoken.size(), documentShown);
    if (heardIt) {
        EXPECT_NEAR(firstSound, firstWord, kHeardAgainstSpokenSeconds) << traceTail();
        checkHeard(heard, secondWord, wordNotices(secondMark, silent).size());
    }
    // The first page's words and the second's first two, in order.
    EXPECT_EQ(spoken, expected) << shown << traceTail();
    EXPECT_GE(spoken.size(), 5u) << traceTail();
    EXPECT_LE(silence, kSilenceSeconds) << traceTail();
    EXPECT_TRUE(wordNotices((size_t)silent).empty()) << traceTail();
    EXPECT_EQ(highlighted, spoken) << traceTail();
    // Quit as the system asks it to.
    kill(reader.pid(), SIGTERM);
    bool gone = false;
    EXPECT_TRUE(m_chain.waitFor(
        [&]() {
            drain();
            return gone = gone || reader.waitExit(0.05) >= 0;
        },
        kStepSeconds * 3));
    m_pump = nullptr;
    if (!heardIt) skipUnheard();
}
