// Topic companion latency: how long after a seed text is sent to the
// companion program its topic words are back in the main program's table
// (VLIF_FeedTopicSeed: message 1 over the real ports, the companion's topic
// search on the English data, the reply read into the table). Median and
// 99th percentile over a number of seeds, printed beside the last recorded
// figures.
//
// Usage: companion_bench [--runs N] [--english DIR] [--varnel PATH]
//                        [--last FILE] [--record]
// The companion runs without a display (Qt's offscreen platform), with its
// data folder pointing at DIR (the folder holding en_std) through a
// private root folder, and private ports.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "controller/VarnelInterface.h"
#include "platform/PlatLaunch.h"
#include "platform/RunLoop.h"

typedef std::chrono::steady_clock Clock;

namespace {

// Seeds of different subjects and lengths, sent in turn.
const char *const kSeeds[] = {
    "football match goal",          "piano orchestra concert",    "election parliament vote",
    "volcano eruption lava",        "bread flour oven",           "hospital doctor nurse patient",
    "river boat fishing",           "computer software program",  "garden flowers roses",
    "train railway station",        "church prayer bishop",       "army soldiers war battle",
    "school teacher pupils lesson", "stock market shares prices", "painting artist museum",
    "weather rain storm wind",
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::vector<unsigned short> units(const char *text) {
    std::vector<unsigned short> out(text, text + strlen(text));
    out.push_back(0);
    return out;
}

// Serves the run loop until done() or seconds have passed.
template <class F>
bool serveUntil(F done, double seconds) {
    const Clock::time_point end =
        Clock::now() + std::chrono::milliseconds((long long)(seconds * 1000));
    while (!done()) {
        if (Clock::now() > end) return false;
        RunLoop_RunInMode(nullptr, kRunLoopDefaultMode, 0.05, 1);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    int runs = 200;
    std::string english = TAVIX_COMPANION_BENCH_DATA, varnel = TAVIX_COMPANION_BENCH_VARNEL;
    std::string lastPath = TAVIX_COMPANION_BENCH_LAST_RUN;
    bool record = false;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--runs") && i + 1 < argc) {
            runs = std::max(1, atoi(argv[++i]));
        } else if (!strcmp(argv[i], "--english") && i + 1 < argc) {
            english = argv[++i];
        } else if (!strcmp(argv[i], "--varnel") && i + 1 < argc) {
            varnel = argv[++i];
        } else if (!strcmp(argv[i], "--last") && i + 1 < argc) {
            lastPath = argv[++i];
        } else if (!strcmp(argv[i], "--record")) {
            record = true;
        } else {
            fprintf(stderr,
                    "usage: %s [--runs N] [--english DIR] [--varnel PATH] [--last FILE] "
                    "[--record]\n",
                    argv[0]);
            return 2;
        }
    }
    char realData[4096];
    if (realpath(english.c_str(), realData) == nullptr) {
        fprintf(stderr, "companion_bench: no data folder %s\n", english.c_str());
        return 1;
    }
    // A private root: the machine data folder holds the topic data, and the
    // ports are ours alone.
    const char *tmp = getenv("TMPDIR");
    std::string root =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/companion_bench.XXXXXX";
    if (mkdtemp(&root[0]) == nullptr || mkdir((root + "/shared").c_str(), 0700) != 0 ||
        mkdir((root + "/shared/Tavix").c_str(), 0700) != 0 ||
        symlink(realData, (root + "/shared/Tavix/Varnels").c_str()) != 0 ||
        mkdir((root + "/ports").c_str(), 0700) != 0) {
        fprintf(stderr, "companion_bench: cannot make the folder %s\n", root.c_str());
        return 1;
    }
    setenv("TAVIX_ROOT", root.c_str(), 1);
    setenv("TAVIX_PORT_DIR", (root + "/ports").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    RunLoop_SetMain(RunLoop_Current());
    int rc = 1, pid = 0;
    std::vector<double> times;
    double words = 0;
    const char *vargv[] = {"Varnel", "-tvxvocab", "1_2_1_75_85", "-tvxrect", "0,0,0,0", nullptr};
    if (!VLIF_Init()) {
        fprintf(stderr, "companion_bench: the main program's port cannot be made\n");
    } else if (PlatLaunch_Start(varnel.c_str(), vargv, 0, -1, &pid) != 0) {
        fprintf(stderr, "companion_bench: cannot start %s\n", varnel.c_str());
    } else if (!serveUntil(
                   [] {
                       int m = 0, g = 0;
                       return VLIF_GetParameters(&m, &g) && m == 75 && g == 85;
                   },
                   30)) {
        fprintf(stderr, "companion_bench: the companion did not load its data\n");
    } else {
        const int nSeeds = (int)(sizeof kSeeds / sizeof kSeeds[0]);
        rc = 0;
        for (int i = 0; i < runs + 1 && rc == 0; i++) {
            const std::vector<unsigned short> seed = units(kSeeds[i % nSeeds]);
            const Clock::time_point start = Clock::now();
            if (!VLIF_FeedTopicSeed(seed.data())) {
                fprintf(stderr, "companion_bench: no topic words for \"%s\"\n", kSeeds[i % nSeeds]);
                rc = 1;
            } else if (i > 0) {
                // The first search opens the database's pages: not counted.
                times.push_back(ms(Clock::now() - start));
                words += VLIF_GetNumOfTopicWords();
            }
        }
    }
    VLIF_Deinit();  // tells the companion to quit
    if (pid > 0 && PlatLaunch_Wait(pid, 5000, nullptr) != 1) {
        PlatLaunch_Quit(pid, 1000);
        PlatLaunch_Wait(pid, 0, nullptr);
    }
    unlink((root + "/shared/Tavix/Varnels").c_str());
    rmdir((root + "/shared/Tavix").c_str());
    rmdir((root + "/shared").c_str());
    rmdir((root + "/ports").c_str());
    rmdir(root.c_str());
    if (rc != 0) return rc;

    std::vector<std::pair<std::string, double>> figures = {
        {"seed_to_words_ms_median", BenchPercentile(times, 0.5)},
        {"seed_to_words_ms_p99", BenchPercentile(times, 0.99)},
        {"words_per_seed_mean", times.empty() ? 0 : words / times.size()},
    };
    std::map<std::string, std::string> last = BenchReadLast(lastPath);
    bool comparable = last["runs"] == std::to_string(runs);
#ifndef NDEBUG
    comparable = false;
    printf("(a debug build: these figures are no measurement)\n");
#endif
    printf("companion_bench: %d seeds on %s\n", runs, english.c_str());
    printf("%-26s %10s %10s\n", "figure", "this run", comparable ? "last" : "");
    for (const auto &f : figures) {
        printf("%-26s %10.2f %10s\n", f.first.c_str(), f.second,
               comparable && last.count(f.first) ? last[f.first].c_str() : "");
    }
    if (record) {
#ifndef NDEBUG
        fprintf(stderr, "companion_bench: a debug build does not record\n");
        return 1;
#endif
        std::ofstream out(lastPath);
        out << "# companion_bench figures of one run on one machine\n";
        out << "runs " << runs << "\n";
        for (const auto &f : figures) {
            char value[32];
            snprintf(value, sizeof value, "%.2f", f.second);
            out << f.first << " " << value << "\n";
        }
    }
    return 0;
}
