/*
 * Runs the whole chain for a test: the input method, the main program and an editor or another
 * host, all under a temporary root folder, and records what they report. The start functions set
 * up the root, the environment and the ports, bring up the programs, and return once the main
 * program's trace shows that it follows the editor. Notices and trace lines arrive through two
 * message ports and are appended to m_events and m_trace. They arrive while waitFor() runs the
 * loops, so a test waits through it rather than sleeping. Positions in those two lists serve as
 * marks: a test passes one as `after` to leave out what came before it.
 */
#include "tests/desktop/DeskChain.h"

#include <gio/gio.h>
#include <glib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/MsgPort.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatInputSource.h"
#include "tests/desktop/DeskWait.h"

namespace {

// The names the main program and the input method use.
constexpr const char *kTesterPort = "com.tavix.Tester";
constexpr const char *kTracePort = "com.ZETTREL.DBG";
constexpr const char *kEngine = "tavix";
// Tester link messages.
enum {
    // Messages 2 to 4 are sent over the link by askList(), startTavix() and stopTavix(); 5 and 7
    // arrive on the tool port and go to noticeFromTavix().
    kAskPredictions = 2,
    kRegister = 3,
    kUnregister = 4,
    kNoticeListReady = 5,
    kNoticeInjectionDone = 7
};

// Only the message's id counts here, its body is ignored. `user` is the chain that was given to
// MsgPort_CreateLocal.
void onToolPort(MsgLocalPort *, int32_t id, const void *, size_t, int, void **, size_t *,
                void *user) {
    ((DeskChain *)user)->noticeFromTavix(id);
}

// A trace line: U+FEFF, then UTF-16 units in our byte order.
void onTracePort(MsgLocalPort *, int32_t, const void *data, size_t nBytes, int, void **, size_t *,
                 void *user) {
    const unsigned char *bytes = (const unsigned char *)data;
    std::u16string units;
    // Copies unit by unit with memcpy, as the data need not be aligned for char16_t. An odd last
    // byte is dropped: 5 bytes give 2 units.
    for (size_t i = 0; i + 1 < nBytes; i += 2) {
        char16_t unit;
        memcpy(&unit, bytes + i, 2);
        if (i == 0 && unit == 0xFEFF) continue;
        units.push_back(unit);
    }
    glong written = 0;
    gchar *utf8 = g_utf16_to_utf8((const gunichar2 *)units.data(), (glong)units.size(), nullptr,
                                  &written, nullptr);
    // Units that are not valid UTF-16, such as a lone surrogate, make the conversion fail, and the
    // line is then left out of the trace.
    if (utf8 == nullptr) return;
    std::string line(utf8, (size_t)written);
    g_free(utf8);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    ((DeskChain *)user)->traceLine(line);
}

bool copyFile(const std::string &from, const std::string &to) {
    std::string bytes = TestReadFile(from);
    // TestReadFile's "<missing>" text stands for a file that could not be read, so nothing is
    // written to `to` in that case.
    if (bytes == "<missing>") return false;
    return TestWriteFile(to, bytes);
}

bool makeFolders(const std::string &path) { return g_mkdir_with_parents(path.c_str(), 0700) == 0; }

// Turns the reply to kAskPredictions into words. The first 4 bytes are skipped, then UTF-16 units
// are read up to a zero unit or the end, and the text is split at its commas. A reply shorter than
// 4 bytes or one that cannot be converted gives an empty list.
std::vector<std::string> splitList(const unsigned char *bytes, size_t nBytes) {
    std::vector<std::string> words;
    if (nBytes < 4) return words;
    std::u16string units;
    for (size_t i = 4; i + 1 < nBytes; i += 2) {
        char16_t unit;
        memcpy(&unit, bytes + i, 2);
        if (unit == 0) break;
        units.push_back(unit);
    }
    gchar *utf8 = g_utf16_to_utf8((const gunichar2 *)units.data(), (glong)units.size(), nullptr,
                                  nullptr, nullptr);
    if (utf8 == nullptr) return words;
    std::string text = utf8;
    g_free(utf8);
    size_t start = 0;
    // For "the,then" (8 bytes) the commas are taken at 3 and, for want of another, at 8; start
    // goes 0, 4, 9 and the loop ends with two words. The test for empty text keeps "" from giving
    // one empty word.
    while (start <= text.size() && !text.empty()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        words.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return words;
}

}  // namespace

DeskChain::DeskChain() {}

DeskChain::~DeskChain() {
    // The main program goes first, while its link and our ports still exist, so that it can be
    // unregistered and waited for. The ports and the bus connection are released after the
    // processes have been told to stop.
    if (m_tavix.pid() > 0) stopTavix(5.0);
    m_editor.stop();
    m_ime.kill();
    MsgPort_CloseRemote(&m_link);
    MsgPort_DisposeLocal(&m_toolPort);
    MsgPort_DisposeLocal(&m_tracePort);
    PlatInputSource_Disconnect(&m_bus);
    for (const auto &saved : m_savedEnv) {
        // "\x01" marks a variable that was not set before, which an empty string could not tell
        // from one set to nothing.
        if (saved.second == "\x01") {
            unsetenv(saved.first.c_str());
        } else {
            setenv(saved.first.c_str(), saved.second.c_str(), 1);
        }
    }
}

// Returns false in all cases, so that a caller can record the reason and give up in one statement.
bool DeskChain::fail(const std::string &why) {
    m_error = why;
    return false;
}

void DeskChain::noticeFromTavix(int id) {
    if (id == kNoticeListReady) {
        // Asked at once, so that the list is the one just shown.
        DeskChainEvent event{DeskChainEvent::kList, DeskNow(), {}};
        // The event took its time before this question, so the wait for the answer does not count
        // in it. If the question fails, the event is still recorded, with no words.
        event.words = askList();
        m_events.push_back(event);
    } else if (id == kNoticeInjectionDone) {
        m_events.push_back(DeskChainEvent{DeskChainEvent::kInjected, DeskNow(), {}});
    }
}

// Keeps the line and its arrival time at the same index of two lists, so both must grow together.
void DeskChain::traceLine(const std::string &line) {
    m_trace.push_back(line);
    m_traceTimes.push_back(DeskNow());
    // The controller's line when it speaks the chosen word.
    static const std::string kSpeak = "Starting Speak: \"";
    // The line `Starting Speak: "hello"` yields a kSpoken event with the word hello: the head,
    // which includes the opening quote, is cut off, then the closing quote if there is one. A line
    // that ends right after the head makes no event.
    if (line.compare(0, kSpeak.size(), kSpeak) == 0 && line.size() > kSpeak.size()) {
        std::string text = line.substr(kSpeak.size());
        if (!text.empty() && text.back() == '"') text.pop_back();
        m_events.push_back(DeskChainEvent{DeskChainEvent::kSpoken, DeskNow(), {text}});
    }
}

// The heart of all waiting here: each round empties GLib's queue, serves the ports for up to 3 ms
// and then tests the condition. The condition is tested at least once, even with 0 seconds, and
// before the deadline, so a success in the last round still counts. A slow condition can overrun
// the deadline, since nothing interrupts it.
bool DeskChain::waitFor(const std::function<bool()> &condition, double seconds) {
    double deadline = DeskNow() + seconds;
    for (;;) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        // Waits for our ports' messages (or a few milliseconds), so that an
        // event is seen as soon as it arrives.
        RunLoop_RunInMode(nullptr, nullptr, 0.003, true);
        if (condition()) return true;
        if (DeskNow() >= deadline) return false;
    }
}

// Reads the editor afresh in each round until text and caret both match; a negative caret matches
// any. *last is filled on a timeout too, so that a failure's message can show what was there
// instead.
bool DeskChain::waitForText(const std::string &text, int caret, double seconds,
                            DeskTextState *last) {
    DeskTextState state;
    bool seen = waitFor(
        [&]() {
            return DeskReadFocusedText(m_editor.pid(), &state) && state.text == text &&
                   (caret < 0 || state.caret == caret);
        },
        seconds);
    if (last != nullptr) *last = state;
    return seen;
}

// An empty result means no link, a failed request or a list without words; the caller cannot tell
// these apart. The reply's buffer belongs to this function, which frees it after splitting.
std::vector<std::string> DeskChain::askList() {
    if (m_link == nullptr) return {};
    void *reply = nullptr;
    size_t nBytes = 0;
    const char data = 0;
    if (MsgPort_Send(m_link, kAskPredictions, &data, 1, 2.0, 5.0, "chain-reply", &reply, &nBytes) !=
        kMsgPortSuccess)
        return {};
    std::vector<std::string> words = splitList((const unsigned char *)reply, nBytes);
    free(reply);
    return words;
}

// Returns the index in m_events of the first list at or after `after` that passes the test, or -1
// on the deadline. Events already recorded count too, so take the mark before the action that
// should cause the list. If the answer is 5, passing 6 next looks for a later one.
int DeskChain::waitForList(const std::function<bool(const std::vector<std::string> &)> &test,
                           size_t after, double seconds) {
    int found = -1;
    waitFor(
        [&]() {
            for (size_t i = after; i < m_events.size(); ++i) {
                if (m_events[i].kind == DeskChainEvent::kList && test(m_events[i].words)) {
                    found = (int)i;
                    return true;
                }
            }
            return false;
        },
        seconds);
    return found;
}

int DeskChain::waitForListWith(const std::string &word, size_t after, double seconds) {
    return waitForList(
        [&](const std::vector<std::string> &words) {
            // The whole word has to match: "then" in the list does not satisfy a search for "the".
            return std::find(words.begin(), words.end(), word) != words.end();
        },
        after, seconds);
}

// Works as waitForList() does, with the same meaning of `after` and of -1, but goes by the event's
// kind alone.
int DeskChain::waitForEvent(DeskChainEvent::Kind kind, size_t after, double seconds) {
    int found = -1;
    waitFor(
        [&]() {
            for (size_t i = after; i < m_events.size(); ++i) {
                if (m_events[i].kind == kind) {
                    found = (int)i;
                    return true;
                }
            }
            return false;
        },
        seconds);
    return found;
}

// Returns the exit status, or -1 when the program was not running or had not ended in time. It is
// unregistered before the signal, while it can still take messages.
int DeskChain::stopTavix(double seconds) {
    if (m_tavix.pid() <= 0) return -1;
    if (m_link != nullptr) {
        const char data = 0;
        MsgPort_Send(m_link, kUnregister, &data, 1, 1.0, 0, nullptr, nullptr, nullptr);
        MsgPort_CloseRemote(&m_link);
    }
    kill(m_tavix.pid(), SIGTERM);
    int status = -1;
    // Waiting through waitFor() keeps our ports served while the program shuts down, so its last
    // trace lines are still recorded.
    waitFor(
        [&]() {
            status = m_tavix.waitExit(0.01);
            return status >= 0;
        },
        seconds);
    return status;
}

// Fills the root in one of two ways. An ordinary start gets dictionaries, a vocabulary and
// preferences that name it; a first start gets links to its dictionaries and language data but
// neither vocabulary nor preferences, and m_vocabulary is not set.
bool DeskChain::prepareRoot(const DeskChainPaths &paths) {
    const std::string root = m_root.path();
    const std::string dictionaries = root + "/shared/Tavix/Dictionaries";
    const std::string vocabularies = root + "/home/Documents/Tavix";
    const std::string config = root + "/config/tavix";
    if (!makeFolders(dictionaries) || !makeFolders(vocabularies) || !makeFolders(config))
        return fail("cannot make the root folder");
    if (m_first != nullptr) {
        // Linked, not copied: the program only reads them.
        for (const std::string &name : m_first->dictionaryFiles)
            if (access((paths.data + "/" + name).c_str(), R_OK) != 0 ||
                symlink((paths.data + "/" + name).c_str(), (dictionaries + "/" + name).c_str()) !=
                    0)
                return fail("no " + name + " in " + paths.data);
        if (!m_first->languageData.empty() &&
            symlink(m_first->languageData.c_str(), (root + "/shared/Tavix/Varnels").c_str()) != 0)
            return fail("cannot link the language data " + m_first->languageData);
        return true;
    }
    if (!copyFile(paths.data + "/USEnglish.dct", dictionaries + "/USEnglish.dct"))
        return fail("no USEnglish.dct in " + paths.data);
    // The results are ignored on purpose: a data folder without these two files will do.
    for (const char *optional : {"USEnglish.bgm", "USEnglish.bgi"})
        copyFile(paths.data + "/" + optional, dictionaries + "/" + optional);
    // The vocabulary is a copy inside the root, so what is written to it does not reach the data
    // folder.
    m_vocabulary = vocabularies + "/User.vxv";
    if (!copyFile(paths.data + "/USEnglish.vxv", m_vocabulary))
        return fail("no USEnglish.vxv in " + paths.data);
    // The vocabulary the program opens at start.
    if (!TestWriteFile(config + "/Tavix.conf", "tavix_mru = " + m_vocabulary + "\n"))
        return fail("cannot write the preferences");
    return true;
}

// Does the part that both kinds of start share, and has to come before any program is launched:
// the children inherit the environment set here, and the main program is later given the name of
// the port made here.
bool DeskChain::startInputMethod(const DeskChainPaths &paths) {
    if (m_root.path().empty()) return fail("no temporary folder");
    if (!prepareRoot(paths)) return false;
    auto setEnv = [&](const char *name, const std::string &value) {
        const char *old = getenv(name);
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned. The destructor puts the values back.
        m_savedEnv.push_back({name, old != nullptr ? old : "\x01"});
        setenv(name, value.c_str(), 1);
    };
    setEnv("TAVIX_ROOT", m_root.path());
    setEnv("TAVIX_RESOURCES", paths.resources);
    setEnv("TAVIX_SPEECH", m_voices ? "voices" : "silent");
    setEnv("TAVIX_TVXIME", paths.tvxime);

    m_toolPort = MsgPort_CreateLocal(kDeskChainToolPort, onToolPort, this, nullptr, nullptr);
    m_tracePort = MsgPort_CreateLocal(kTracePort, onTracePort, this, nullptr, nullptr);
    if (m_toolPort == nullptr || m_tracePort == nullptr) return fail("cannot make our ports");

    // The input method first: the main program finds its engine registered.
    if (!m_ime.start(paths.tvxime, {"--engine", kEngine}))
        return fail("cannot start " + paths.tvxime);
    std::string line;
    // The line must carry the child's own pid: for process 4321 only "ready 4321" is accepted.
    if (!m_ime.readLine(&line, kDeskDeadlineSeconds, false) ||
        line != "ready " + std::to_string(m_ime.pid()))
        return fail("the input method did not get ready: " + line);
    if (PlatInputSource_Connect(0, &m_bus) != kPlatInputSourceOk ||
        PlatInputSource_Select(m_bus, kEngine) != kPlatInputSourceOk)
        return fail("cannot select the input method");
    return true;
}

// Launches the main program and returns once it has opened its link and been told our port's name.
// The time of the launch is kept for followEditor(), which measures from it.
bool DeskChain::startTavix(const DeskChainPaths &paths) {
    m_tavixStarted = DeskNow();
    if (!m_tavix.start(paths.tavix, {"--tester-port"})) return fail("cannot start " + paths.tavix);
    // On a first start the questions are answered before the wait for the link, because the link
    // does not open until start-up is over.
    if (m_first != nullptr && m_first->answer && !m_first->answer())
        return fail("the first start's questions were not answered");
    // The link is there once start-up has finished.
    if (!waitFor(
            [&]() {
                // An early exit of the program also ends the wait, which saves the rest of the 30
                // seconds. m_link is still null then, and the test after the wait reports the
                // failure.
                if (m_tavix.waitExit(0.01) >= 0) return true;
                m_link = MsgPort_OpenRemoteWithin(kTesterPort, 0);
                return m_link != nullptr;
            },
            30.0) ||
        m_link == nullptr)
        return fail("the main program did not open its tester link");
    const char name[] = kDeskChainToolPort;
    // The size of the array is sent, so the name travels with its terminating zero.
    if (MsgPort_Send(m_link, kRegister, name, sizeof name, 2.0, 0, nullptr, nullptr, nullptr) !=
        kMsgPortSuccess)
        return fail("cannot register with the tester link");
    return true;
}

bool DeskChain::followEditor() {
    // The main program's windows may have taken the focus.
    if (!m_editor.focus()) return fail("cannot focus the editor");
    // Keys count once the program follows the editor's focused text field:
    // it has taken the editor's window or text field as the focus and read
    // its text after that (its trace says so). Keys typed before reach the
    // editor unseen, or while it reads the text, so that they are in the
    // text it read and then counted again.
    auto following = [&]() {
        // The whole trace is gone through again in each round, and the state after the last line
        // decides. A switch to the editor followed by a DetectContext line gives true; one more
        // focus change after that makes it false until the next DetectContext line, and a switch
        // to the program's own window clears both flags.
        bool taken = false, followed = false;
        for (const std::string &line : m_trace) {
            if (line.find("Event> NewWindowActivation: bTavixProcess=1") != std::string::npos) {
                taken = followed = false;
            } else if (line.find("Event> NewWindowActivation: bTavixProcess=0") !=
                           std::string::npos ||
                       line.find("Event> FocusChange: bTextEditingControl=1") !=
                           std::string::npos) {
                taken = true;
                followed = false;
            } else if (taken && line.compare(0, 15, "DetectContext> ") == 0) {
                followed = true;
            }
        }
        return followed;
    };
    if (!waitFor(following, 30.0)) return fail("the main program did not follow the editor");
    // Counted from the launch of the main program, so it includes the host's start where the host
    // is launched second.
    m_followSeconds = DeskNow() - m_tavixStarted;
    return true;
}

// The test editor is started before the main program here, unlike in the overload that takes a
// command.
bool DeskChain::start(const DeskChainPaths &paths, const DeskHostOptions &options) {
    if (!startInputMethod(paths)) return false;
    if (!m_editor.start(paths.editor, options)) return fail(m_editor.error());
    return startTavix(paths) && followEditor();
}

bool DeskChain::start(const DeskChainPaths &paths, const DeskHostCommand &host,
                      double hostSeconds) {
    if (!startInputMethod(paths)) return false;
    // The main program first: it turns the desktop's accessibility switch
    // on, which some toolkits read only when they start.
    if (!startTavix(paths)) return false;
    // Some other context may hold the focus already, so its path is noted before the host starts
    // and the wait below asks for a different one.
    const std::string before = focusedInputContext();
    // hostSeconds limits this start and, separately, the wait for the input context, so the two
    // together may take twice as long.
    if (!m_editor.startCommand(host, hostSeconds)) return fail(m_editor.error());
    if (!followEditor()) return false;
    // A browser shows its page's focused text on the accessibility bus
    // before it routes keys to it: the keys typed until it gives its input
    // context the focus at the input-method daemon are lost, with or
    // without an input method. The host is ready once it has.
    if (!waitFor(
            [&]() {
                const std::string now = focusedInputContext();
                return !now.empty() && now != before;
            },
            hostSeconds))
        return fail("the host never gave its input context the focus");
    return true;
}

// The object path of the input context that has the focus at the
// input-method daemon; "" when none has.
std::string DeskChain::focusedInputContext() {
    // The connection belongs to m_bus and is only borrowed, so it is not released here. A failed
    // call gives "", the same as no focus, and waitFor() simply tries again.
    GDBusConnection *connection = m_bus != nullptr ? PlatInputSource_Connection(m_bus) : nullptr;
    if (connection == nullptr) return "";
    GVariant *reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.IBus", "/org/freedesktop/IBus", "org.freedesktop.IBus",
        "CurrentInputContext", nullptr, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, nullptr);
    if (reply == nullptr) return "";
    const gchar *path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::string result = path != nullptr ? path : "";
    g_variant_unref(reply);
    return result;
}

bool DeskChain::startFirst(const DeskChainPaths &paths, const DeskChainFirstStart &first,
                           const DeskHostOptions &options) {
    // m_first points at the caller's object just for the length of this call. prepareRoot() and
    // startTavix() take their first-start branches while it is set, and it is cleared whether or
    // not the start succeeded.
    m_first = &first;
    const bool started = start(paths, options);
    m_first = nullptr;
    return started;
}

// Picks the field that the option names and stores the value there. An unknown option changes
// nothing and returns false, so the caller can treat it itself.
bool DeskChainPaths::takeOption(const std::string &option, const std::string &value) {
    std::string *path = option == "--tavix"       ? &tavix
                        : option == "--tvxime"    ? &tvxime
                        : option == "--editor"    ? &editor
                        : option == "--resources" ? &resources
                        : option == "--data"      ? &data
                                                  : nullptr;
    if (path == nullptr) return false;
    *path = value;
    return true;
}

std::string DeskJoined(const std::vector<std::string> &words) {
    std::string out;
    // {"a", "b"} gives "a,b". The comma depends on the text so far, not on the position, so empty
    // words at the front leave no trace: {"", "a"} gives "a".
    for (const std::string &w : words) out += (out.empty() ? "" : ",") + w;
    return out;
}

// Waits for a switch and then a DetectContext line among the trace lines from index `after` on.
// Unlike followEditor() it matches the texts at the start of a line only, and a later switch does
// not undo an earlier success.
bool DeskWaitUntilFollowing(DeskChain &chain, size_t after, double seconds, bool focusIsSwitch) {
    static const std::string kSwitch = "Event> NewWindowActivation: bTavixProcess=0";
    static const std::string kFocus = "Event> FocusChange: bTextEditingControl=1";
    static const std::string kContext = "DetectContext> ";
    const auto startsWith = [](const std::string &line, const std::string &head) {
        return line.compare(0, head.size(), head) == 0;
    };
    return chain.waitFor(
        [&]() {
            const std::vector<std::string> &lines = chain.traceLines();
            bool switched = false;
            for (size_t i = after; i < lines.size(); ++i) {
                if (startsWith(lines[i], kSwitch) ||
                    (focusIsSwitch && startsWith(lines[i], kFocus)))
                    switched = true;
                // A context line before the switch does not count. With `after` 10, a context line
                // at 10, a switch at 12 and a context line at 13, the wait ends at 13.
                if (switched && startsWith(lines[i], kContext)) return true;
            }
            return false;
        },
        seconds);
}
