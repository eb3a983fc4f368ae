#include "tests/desktop/DeskWait.h"

#include <glib.h>
#include <time.h>

#include <cstdlib>

namespace {

// Between two checks of a condition: short against the deadline, long
// enough not to keep a loaded machine's cores busy.
constexpr unsigned kPollMicroseconds = 5000;

}  // namespace

bool DeskHasDisplay() {
    const char *display = getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

double DeskNow() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

bool DeskWaitUntil(const std::function<bool()> &condition, double seconds) {
    double deadline = DeskNow() + seconds;
    for (;;) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (condition()) return true;
        if (DeskNow() >= deadline) return false;
        g_usleep(kPollMicroseconds);
    }
}
