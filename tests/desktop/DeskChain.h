// The whole suite as real processes on the headless desktop: the input
// method TVXIME registered with the session's input-method daemon and
// selected, a host editor typed into as a user would, and the main program
// Tavix in a private root folder with a vocabulary from a data folder, the
// silent speech engine and its tester link open. This process is the tester
// (port kDeskChainToolPort) and the trace window (it owns the trace port and
// keeps the main program's trace lines), so it sees the lists shown, the
// insertions and the words spoken as events.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/support/TestChild.h"

struct MsgLocalPort;
struct MsgRemotePort;
struct PlatInputBus;

// The tester's own port, to which the main program posts its notices.
#define kDeskChainToolPort "com.tavix.ChainTool"

// The programs and data a chain runs on.
struct DeskChainPaths {
    std::string tavix;      // the main program
    std::string tvxime;     // the input-method program
    std::string editor;     // the host editor
    std::string resources;  // the string tables (the folder holding en.lproj)
    // Holds USEnglish.dct and the vocabulary USEnglish.vxv, and may hold
    // the word-pair files USEnglish.bgm and USEnglish.bgi.
    std::string data;

    // Takes a command-line option naming one of the paths ("--tavix",
    // "--tvxime", "--editor", "--resources", "--data") with its value;
    // false for any other option.
    bool takeOption(const std::string &option, const std::string &value);
};

// A new user's first start: the machine's main dictionary folder holds the
// named files of paths.data, its language data folder (the topic database,
// the phonetic spelling data) is `languageData`, and there is neither a
// vocabulary nor a preference yet, so the program greets a new user.
struct DeskChainFirstStart {
    std::vector<std::string> dictionaryFiles;  // file names in paths.data
    std::string languageData;                  // linked as the machine's "Tavix/Varnels"
    // Answers the program's questions as a user would; called once the
    // program runs, before its tester link is waited for. False fails the
    // start.
    std::function<bool()> answer;
};

// One event the chain saw, in order.
struct DeskChainEvent {
    enum Kind { kList, kInjected, kSpoken } kind;
    double when;                     // DeskNow() when it was seen
    std::vector<std::string> words;  // kList: the list; kSpoken: the text
};

class DeskChain {
public:
    DeskChain();
    ~DeskChain();
    DeskChain(const DeskChain &) = delete;
    DeskChain &operator=(const DeskChain &) = delete;

    // Makes the root folder with the vocabulary, starts the input method and
    // selects it, the editor (with options), then the main program, and
    // waits until the main program serves its tester link and the editor
    // has the focus again. False with the reason in error().
    bool start(const DeskChainPaths &paths, const DeskHostOptions &options = DeskHostOptions());
    // The same with any host application (paths.editor unused): the input
    // method, then the main program, then the host, which has `hostSeconds`
    // to show a focused text widget on the accessibility bus.
    bool start(const DeskChainPaths &paths, const DeskHostCommand &host, double hostSeconds);
    // The same with the editor for a new user (DeskChainFirstStart);
    // vocabularyPath() is empty.
    bool startFirst(const DeskChainPaths &paths, const DeskChainFirstStart &first,
                    const DeskHostOptions &options = DeskHostOptions());

    // Serves this process's run loop and GLib until condition holds or
    // `seconds` pass; the condition's last result.
    bool waitFor(const std::function<bool()> &condition, double seconds);

    // Waits until the editor's focused text reads text with the caret at
    // caret (-1: anywhere), serving our ports meanwhile (DeskWaitForText
    // would leave the main program's notices and trace lines unread); the
    // last state read into *last when not null.
    bool waitForText(const std::string &text, int caret, double seconds, DeskTextState *last);

    // The prediction list as the main program has it now (asks the link).
    std::vector<std::string> askList();

    // Waits for a list shown after event index `after` that contains word;
    // its event index, or -1 after `seconds`.
    int waitForListWith(const std::string &word, size_t after, double seconds);
    // Waits for a list shown after event index `after` for which test
    // holds; its event index, or -1 after `seconds`.
    int waitForList(const std::function<bool(const std::vector<std::string> &)> &test, size_t after,
                    double seconds);
    // Waits for the first event of kind after index `after`; its index or -1.
    int waitForEvent(DeskChainEvent::Kind kind, size_t after, double seconds);

    // Seconds from the main program's start until it followed the editor's
    // focused text (start() waits for that); 0 before.
    double followSeconds() const { return m_followSeconds; }

    const std::vector<DeskChainEvent> &events() const { return m_events; }
    // The trace lines of the main program so far.
    const std::vector<std::string> &traceLines() const { return m_trace; }
    // DeskNow() when each of traceLines() arrived, index for index.
    const std::vector<double> &traceTimes() const { return m_traceTimes; }

    // Before start: the main program speaks with espeak-ng's voices (the
    // sound server's device, or real-time pacing without one) instead of
    // the silent engine, so that word notices come as the synthesizer makes
    // them.
    void useVoices(bool voices) { m_voices = voices; }

    // Ends the main program with SIGTERM and waits for it; its exit status,
    // or -1 when it did not end within `seconds`.
    int stopTavix(double seconds);

    pid_t tavixPid() const { return m_tavix.pid(); }
    DeskHost &editor() { return m_editor; }
    // The user's vocabulary file in the root folder.
    const std::string &vocabularyPath() const { return m_vocabulary; }
    const std::string &error() const { return m_error; }

    // Called from the ports (public for the C callbacks).
    void noticeFromTavix(int id);
    void traceLine(const std::string &line);

private:
    bool fail(const std::string &why);
    bool prepareRoot(const DeskChainPaths &paths);
    bool startInputMethod(const DeskChainPaths &paths);
    bool startTavix(const DeskChainPaths &paths);
    bool followEditor();
    std::string focusedInputContext();

    const DeskChainFirstStart *m_first = nullptr;  // during startFirst()
    TestPortFolder m_ports;
    TestTempFolder m_root;
    std::string m_vocabulary;
    std::vector<std::pair<std::string, std::string>> m_savedEnv;
    MsgLocalPort *m_toolPort = nullptr;
    MsgLocalPort *m_tracePort = nullptr;
    MsgRemotePort *m_link = nullptr;
    PlatInputBus *m_bus = nullptr;
    TestChild m_ime;
    TestChild m_tavix;
    DeskHost m_editor;
    std::vector<DeskChainEvent> m_events;
    std::vector<std::string> m_trace;
    std::vector<double> m_traceTimes;
    bool m_voices = false;
    std::string m_error;
    double m_followSeconds = 0;
    double m_tavixStarted = 0;  // DeskNow() when the main program was started
};

// The words joined by commas, for a failure's message.
std::string DeskJoined(const std::vector<std::string> &words);

// Waits up to `seconds` until the main program has taken a switch to
// another application (after trace index `after`) and has read the context
// there: only then does it follow that application's text. A switch that
// comes later would end read mode and clear the context. With
// `focusIsSwitch`, a focus change into a text control counts as the switch
// too (a window of the program itself closing gives no activation).
bool DeskWaitUntilFollowing(DeskChain &chain, size_t after, double seconds,
                            bool focusIsSwitch = false);
