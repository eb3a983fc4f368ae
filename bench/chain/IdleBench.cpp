// idle_bench: what the main program costs the desktop while it follows a
// host's text, with real processes on a headless desktop (run it inside
// tools/desktop_session.sh --ibus): the input method, a host and Tavix
// (DeskChain.h). For a while with nobody typing, then while a text is typed
// at 10 characters a second, it counts Tavix's requests on the
// accessibility bus (a monitor connection sees them; DeskBusCalls.h) and
// the processor time of Tavix and of the host (/proc/PID/stat). Then it
// ends Tavix and measures the host alone the same way, so that what Tavix
// adds can be read off.
//
//   idle_bench --tavix P --tvxime P --editor P --resources DIR --data DIR
//              [--host PROGRAM] [--seconds N]
//
// The host is the GTK test editor, or with --host another program (a real
// editor such as mousepad), started on a scratch text file and focused.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/desktop/DeskBusCalls.h"
#include "tests/desktop/DeskChain.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestChild.h"

namespace {

constexpr double kTypingInterval = 0.1;  // 10 characters a second
constexpr double kSettleSeconds = 2.0;   // after a start or a switch, before measuring
constexpr int kTopMembers = 6;           // request kinds printed per phase

const char kText[] =
    "the people would like to know about the world because there is little time before "
    "they should go home and write a letter to their friends ";

// Processor time of a process so far (user and system, all threads), in
// seconds; -1 when it cannot be read.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> after;
    std::string field;
    while (fields >> field) after.push_back(field);
    // After the name: state is field 3, utime 14 and stime 15.
    if (after.size() < 13) return -1;
    double ticks = std::atof(after[11].c_str()) + std::atof(after[12].c_str());
    return ticks / (double)sysconf(_SC_CLK_TCK);
}

struct Phase {
    std::string name;
    double seconds = 0;
    long calls = -1;  // Tavix's requests; -1 when Tavix did not run
    std::map<std::string, long> byMember;
    double tavixCpu = -1;  // percent of one core
    double hostCpu = -1;
    std::vector<long> perSecond;  // Tavix's requests in each whole second
};

// Serves the chain's ports for `seconds`, typing a character every
// kTypingInterval when `typing`.
void pass(DeskChain &chain, double seconds, bool typing) {
    const double start = DeskNow();
    size_t typed = 0;
    for (;;) {
        double now = DeskNow();
        if (now - start >= seconds) break;
        double next = start + seconds;
        if (typing) {
            double due = start + (double)typed * kTypingInterval;
            if (now >= due) {
                DeskTypeText(std::string(1, kText[typed % (sizeof kText - 1)]));
                typed++;
                due += kTypingInterval;
            }
            next = std::min(next, due);
        }
        chain.waitFor([]() { return false; }, std::max(0.0, next - DeskNow()));
    }
}

Phase measure(DeskChain &chain, DeskBusCalls &calls, const std::string &name, double seconds,
              bool typing, pid_t tavix, pid_t host) {
    // The host has the input focus (without a window manager, a window of
    // Tavix's that was shown and hidden may have left it elsewhere).
    DeskFocusWindow(DeskFindWindowByPid(host));
    pass(chain, 1.0, false);
    Phase phase;
    phase.name = name;
    calls.reset();
    double tavix0 = tavix > 0 ? cpuSeconds(tavix) : -1, host0 = cpuSeconds(host);
    double t0 = DeskNow();
    // Whole seconds first, so that a burst can be told from a steady rate.
    long counted = 0;
    for (int second = 0; second < (int)seconds; ++second) {
        pass(chain, 1.0, typing);
        if (tavix <= 0) continue;
        long now = calls.callsBy(tavix);
        phase.perSecond.push_back(now - counted);
        counted = now;
    }
    pass(chain, seconds - (double)(int)seconds, typing);
    phase.seconds = DeskNow() - t0;
    if (tavix > 0) {
        phase.calls = calls.callsBy(tavix, &phase.byMember);
        phase.tavixCpu = (cpuSeconds(tavix) - tavix0) * 100.0 / phase.seconds;
    }
    phase.hostCpu = (cpuSeconds(host) - host0) * 100.0 / phase.seconds;
    return phase;
}

void print(const std::vector<Phase> &phases) {
    std::printf("%-18s %8s %14s %11s %10s\n", "phase", "seconds", "Tavix calls/s", "Tavix CPU",
                "host CPU");
    for (const Phase &p : phases) {
        char calls[32] = "-", tavix[32] = "-";
        if (p.calls >= 0) {
            std::snprintf(calls, sizeof calls, "%.1f", (double)p.calls / p.seconds);
            std::snprintf(tavix, sizeof tavix, "%.2f %%", p.tavixCpu);
        }
        std::printf("%-18s %8.1f %14s %11s %8.2f %%\n", p.name.c_str(), p.seconds, calls, tavix,
                    p.hostCpu);
    }
    for (const Phase &p : phases) {
        if (p.byMember.empty()) continue;
        std::vector<std::pair<long, std::string>> top;
        for (const auto &m : p.byMember) top.push_back({m.second, m.first});
        std::sort(top.rbegin(), top.rend());
        std::printf("%s, requests by kind:", p.name.c_str());
        for (size_t i = 0; i < top.size() && i < (size_t)kTopMembers; i++)
            std::printf(" %s %ld", top[i].second.c_str(), top[i].first);
        std::printf("\n");
    }
    for (const Phase &p : phases) {
        if (p.perSecond.empty()) continue;
        std::printf("%s, requests in each second:", p.name.c_str());
        for (long n : p.perSecond) std::printf(" %ld", n);
        std::printf("\n");
    }
}

int usage() {
    std::fprintf(stderr,
                 "usage: idle_bench --tavix P --tvxime P --editor P --resources DIR --data DIR "
                 "[--host PROGRAM] [--seconds N]\n");
    return 2;
}

// Waits until the main program has taken the focus of a text control again
// (its trace after index `after` says so).
bool waitUntilFollowing(DeskChain &chain, size_t after, double seconds) {
    return chain.waitFor(
        [&]() {
            const std::vector<std::string> &lines = chain.traceLines();
            for (size_t i = after; i < lines.size(); ++i)
                if (lines[i].find("Event> FocusChange: bTextEditingControl=1") != std::string::npos)
                    return true;
            return false;
        },
        seconds);
}

}  // namespace

int main(int argc, char **argv) {
    DeskChainPaths paths;
    std::string hostProgram;
    double seconds = 10.0;
    for (int k = 1; k + 1 < argc; k += 2) {
        std::string option = argv[k], value = argv[k + 1];
        if (paths.takeOption(option, value)) continue;
        if (option == "--host") {
            hostProgram = value;
        } else if (option == "--seconds") {
            seconds = std::max(1.0, std::atof(value.c_str()));
        } else {
            return usage();
        }
    }
    if (argc % 2 == 0 || paths.tavix.empty() || paths.data.empty()) return usage();
    if (!DeskHasDisplay()) {
        std::fprintf(stderr, "idle_bench: run it inside tools/desktop_session.sh --ibus\n");
        return 1;
    }
    DeskBusCalls calls;
    if (!calls.start()) {
        std::fprintf(stderr, "idle_bench: %s\n", calls.error().c_str());
        return 1;
    }
    DeskHostOptions options;
    options.focus = "view";
    options.viewText = "A few lines of text.\nThe caret waits at the end.\n";
    DeskChain chain;
    if (!chain.start(paths, options)) {
        std::fprintf(stderr, "idle_bench: %s\n", chain.error().c_str());
        return 1;
    }
    // The measured host is a second one, started so that the monitor sees
    // its requests (DeskStartOnBus); the chain's own editor stays in the
    // background.
    TestTempFolder scratch;
    TestChild other;
    std::vector<std::string> args;
    std::string hostName = hostProgram;
    if (hostProgram.empty()) {
        hostProgram = paths.editor;
        hostName = "GTK test editor";
        args = {"--focus", "view", "--x", "300", "--y", "150", "--view-text", options.viewText};
    } else {
        const std::string file = scratch.file("notes.txt");
        TestWriteFile(file, options.viewText);
        args = {file};
    }
    size_t mark = chain.traceLines().size();
    unsigned long window = 0;
    if (!DeskStartOnBus(other, hostProgram, args) ||
        !chain.waitFor([&]() { return (window = DeskFindWindowByPid(other.pid())) != 0; }, 30.0) ||
        !DeskFocusWindow(window) || !waitUntilFollowing(chain, mark, 30.0)) {
        std::fprintf(stderr, "idle_bench: %s did not start or was not followed\n",
                     hostProgram.c_str());
        return 1;
    }
    const pid_t host = other.pid();
    std::printf("host: %s (pid %d), Tavix pid %d, %.0f s a phase\n", hostName.c_str(), (int)host,
                (int)chain.tavixPid(), seconds);
    pass(chain, kSettleSeconds, false);

    std::vector<Phase> phases;
    phases.push_back(measure(chain, calls, "idle", seconds, false, chain.tavixPid(), host));
    phases.push_back(measure(chain, calls, "typing 10/s", seconds, true, chain.tavixPid(), host));
    if (chain.stopTavix(10.0) < 0) std::fprintf(stderr, "idle_bench: Tavix did not end\n");
    pass(chain, kSettleSeconds, false);
    phases.push_back(measure(chain, calls, "idle, no Tavix", seconds, false, 0, host));
    phases.push_back(measure(chain, calls, "typing, no Tavix", seconds, true, 0, host));
    print(phases);
    if (other.pid() > 0) {
        ::kill(other.pid(), SIGTERM);
        if (other.waitExit(10.0) < 0) other.kill();
    }
    return 0;
}
