// tavix_headless_run: the main job on a desktop without a display. Run
// inside a headless desktop session with the input-method daemon
// (tools/desktop_session.sh --ibus), it starts the suite (DeskChain.h) over
// the given data, types a short text into the GTK test editor as a user
// would - the first letters of each word, then the word's number key as
// soon as the list offers it, else the rest of the word - and prints what
// happened: the lists shown, the words chosen, the chosen words spoken and
// the editor's text; then it saves a screenshot of the desktop.
//
//   tavix_headless_run --tavix P --tvxime P --editor P --resources DIR
//                      --data DIR [--text TEXT] [--screenshot FILE]
//
// Exit status 0 when the editor holds the text typed, 1 otherwise, 2 for
// bad arguments.
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskChain.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"

namespace {

constexpr double kStepSeconds = 10.0;

std::string joined(const std::vector<std::string> &words) {
    std::string out;
    for (const std::string &w : words) out += (out.empty() ? "" : ", ") + w;
    return out;
}

int usage() {
    std::fprintf(stderr,
                 "usage: tavix_headless_run --tavix P --tvxime P --editor P --resources DIR "
                 "--data DIR [--text TEXT] [--screenshot FILE]\n");
    return 2;
}

std::vector<std::string> words(const std::string &text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t space = text.find(' ', start);
        if (space == std::string::npos) space = text.size();
        if (space > start) out.push_back(text.substr(start, space - start));
        start = space + 1;
    }
    return out;
}

// The last list shown after event index mark, empty for none.
std::vector<std::string> lastList(const DeskChain &chain, size_t mark) {
    for (size_t i = chain.events().size(); i > mark; --i) {
        const DeskChainEvent &e = chain.events()[i - 1];
        if (e.kind == DeskChainEvent::kList) return e.words;
    }
    return {};
}

}  // namespace

int main(int argc, char **argv) {
    DeskChainPaths paths;
    std::string text = "hello world the cat sat on the mat";
    std::string screenshot;
    for (int k = 1; k + 1 < argc; k += 2) {
        std::string option = argv[k], value = argv[k + 1];
        if (paths.takeOption(option, value)) continue;
        if (option == "--text") {
            text = value;
        } else if (option == "--screenshot") {
            screenshot = value;
        } else {
            return usage();
        }
    }
    if (argc % 2 == 0 || paths.tavix.empty() || paths.tvxime.empty() || paths.editor.empty() ||
        paths.resources.empty() || paths.data.empty())
        return usage();
    if (!DeskHasDisplay()) {
        std::fprintf(stderr, "tavix_headless_run: no X display\n");
        return 1;
    }

    DeskChain chain;
    std::printf("Starting the input method, the test editor and Tavix...\n");
    if (!chain.start(paths)) {
        std::fprintf(stderr, "tavix_headless_run: %s\n", chain.error().c_str());
        return 1;
    }
    std::printf("Tavix followed the editor's text field %.1f s after its start.\n",
                chain.followSeconds());
    std::printf("Typing \"%s\" into the editor as a user.\n", text.c_str());
    std::fflush(stdout);

    std::string expected;
    for (const std::string &word : words(text)) {
        bool chosen = false;
        size_t typed = 0;
        // Letters one by one until the list offers the word (at most all
        // but the last letter).
        while (!chosen && typed < word.size()) {
            size_t mark = chain.events().size();
            DeskTypeText(word.substr(typed, 1));
            ++typed;
            chain.waitFor(
                [&]() {
                    return std::any_of(
                        chain.events().begin() + mark, chain.events().end(),
                        [](const DeskChainEvent &e) { return e.kind == DeskChainEvent::kList; });
                },
                kStepSeconds);
            // A list of an earlier key may come first: the last one in a
            // short while is this key's.
            chain.waitFor([]() { return false; }, 0.2);
            std::vector<std::string> list = lastList(chain, mark);
            if (!list.empty()) std::printf("  list shown: %s\n", joined(list).c_str());
            auto it = std::find(list.begin(), list.end(), word);
            if (typed < word.size() && it != list.end() && it - list.begin() < 9) {
                int number = (int)(it - list.begin()) + 1;
                std::printf("  chose \"%s\" with key %d after %zu of %zu letters\n", word.c_str(),
                            number, typed, word.size());
                size_t before = chain.events().size();
                DeskTypeText(std::to_string(number));
                chosen = true;
                chain.waitFor(
                    [&]() {
                        return std::any_of(chain.events().begin() + before, chain.events().end(),
                                           [](const DeskChainEvent &e) {
                                               return e.kind == DeskChainEvent::kInjected;
                                           });
                    },
                    kStepSeconds);
            }
        }
        expected += word + " ";
        if (!chosen) DeskTypeText(" ");
        DeskTextState state;
        chain.waitForText(expected, -1, kStepSeconds, &state);
    }
    // Speech of the last word may still be on its way.
    chain.waitFor([]() { return false; }, 0.5);

    std::vector<std::string> spoken;
    for (const DeskChainEvent &e : chain.events())
        if (e.kind == DeskChainEvent::kSpoken) spoken.push_back(joined(e.words));
    DeskTextState state;
    bool read = DeskReadFocusedText(chain.editor().pid(), &state);
    // The chain hears the speech that follows a chosen word; words
    // completed by hand are echoed without that trace line.
    std::printf("Chosen words spoken: %s\n", spoken.empty() ? "(none)" : joined(spoken).c_str());
    std::printf("The editor's text: \"%s\"\n", read ? state.text.c_str() : "(unreadable)");

    if (!screenshot.empty()) {
        gchar *out = nullptr;
        gint status = -1;
        const char *argvImport[] = {"import", "-window", "root", screenshot.c_str(), nullptr};
        bool ok = g_spawn_sync(nullptr, (gchar **)argvImport, nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                               nullptr, &out, nullptr, &status, nullptr) &&
                  status == 0;
        g_free(out);
        if (ok) {
            std::printf("Screenshot saved: %s\n", screenshot.c_str());
        } else {
            std::printf("No screenshot: \"import\" (imagemagick) failed\n");
        }
    }
    int status = chain.stopTavix(kStepSeconds);
    std::printf("Tavix ended with status %d.\n", status);
    return read && state.text == expected ? 0 : 1;
}
