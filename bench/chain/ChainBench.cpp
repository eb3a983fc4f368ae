// chain_bench: the user's waits through the whole chain, with real
// processes on a headless desktop (run it inside tools/desktop_session.sh
// --ibus): the input method, the GTK test editor and Tavix (DeskChain.h).
//   - key to list: from a letter posted to the editor (XTest, flushed)
//     until the tester link says that the prediction list is ready;
//   - number key to word: from the number key posted until the editor's
//     text, read through the accessibility bus, holds the chosen word.
// Prints the median, the 99th percentile and the maximum of each.
//
//   chain_bench --tavix P --tvxime P --editor P --resources DIR --data DIR
//               [--rounds N]
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskChain.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"

namespace {

constexpr double kStepSeconds = 10.0;

void report(const char *what, const std::vector<double> &ms) {
    std::printf("%-22s n=%zu  median %.1f ms  p99 %.1f ms  max %.1f ms\n", what, ms.size(),
                BenchPercentile(ms, 0.5), BenchPercentile(ms, 0.99), BenchPercentile(ms, 1.0));
}

int usage() {
    std::fprintf(stderr,
                 "usage: chain_bench --tavix P --tvxime P --editor P --resources DIR --data DIR "
                 "[--rounds N]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    DeskChainPaths paths;
    int rounds = 40;
    for (int k = 1; k + 1 < argc; k += 2) {
        std::string option = argv[k], value = argv[k + 1];
        if (paths.takeOption(option, value)) continue;
        if (option == "--rounds") {
            rounds = std::max(1, std::atoi(value.c_str()));
        } else {
            return usage();
        }
    }
    if (argc % 2 == 0 || paths.tavix.empty() || paths.data.empty()) return usage();
    if (!DeskHasDisplay()) {
        std::fprintf(stderr, "chain_bench: run it inside tools/desktop_session.sh --ibus\n");
        return 1;
    }
    DeskChain chain;
    if (!chain.start(paths)) {
        std::fprintf(stderr, "chain_bench: %s\n", chain.error().c_str());
        return 1;
    }
    // Words typed by their first two letters, then chosen by number.
    const std::vector<std::string> words = {"the",     "people", "would",  "about",  "there",
                                            "because", "little", "before", "should", "world"};
    std::vector<double> keyToList, numberToWord;
    std::string expected;
    int missed = 0;
    for (int r = 0; r < rounds; ++r) {
        const std::string &word = words[(size_t)r % words.size()];
        std::vector<std::string> list;
        for (size_t letter = 0; letter < 2; ++letter) {
            size_t mark = chain.events().size();
            double t0 = DeskNow();
            DeskTypeText(word.substr(letter, 1));
            int at = chain.waitForEvent(DeskChainEvent::kList, mark, kStepSeconds);
            if (at < 0) break;
            keyToList.push_back((chain.events()[at].when - t0) * 1000.0);
            // The list of this key may be followed by a later one.
            chain.waitFor([]() { return false; }, 0.15);
            for (size_t i = chain.events().size(); i > mark; --i) {
                if (chain.events()[i - 1].kind == DeskChainEvent::kList) {
                    list = chain.events()[i - 1].words;
                    break;
                }
            }
        }
        auto it = std::find(list.begin(), list.end(), word);
        if (it == list.end() || it - list.begin() >= 9) {
            ++missed;
            DeskTypeText(word.substr(2) + " ");
            expected += word + " ";
            chain.waitForText(expected, -1, kStepSeconds, nullptr);
            continue;
        }
        expected += word + " ";
        double t0 = DeskNow();
        DeskTypeText(std::to_string((int)(it - list.begin()) + 1));
        double seen = 0;
        chain.waitFor(
            [&]() {
                DeskTextState state;
                if (DeskReadFocusedText(chain.editor().pid(), &state) && state.text == expected)
                    seen = DeskNow();
                return seen > 0;
            },
            kStepSeconds);
        if (seen > 0) numberToWord.push_back((seen - t0) * 1000.0);
        // Let the fresh list of the next word come before the next round.
        chain.waitFor([]() { return false; }, 0.3);
    }
    std::printf("chain_bench: %d rounds, %d words not offered in two letters\n", rounds, missed);
    report("key to list:", keyToList);
    report("number key to word:", numberToWord);
    chain.stopTavix(kStepSeconds);
    return 0;
}
