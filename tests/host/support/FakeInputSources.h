// An input-source daemon for tests that start the input-method server
// without IBus: it lists the US keyboard and our engine, and the keyboard
// is the selected source.
#pragma once

#include <string>
#include <vector>

#include "host/IMSL.h"

inline const IMSLInputSources &FakeInputSourcesWithOurEngine() {
    static const IMSLInputSources sources = {
        [] { return 0; },
        [] {},
        [](std::vector<std::string> *names) {
            *names = {"xkb:us::eng", kIMSLEngineName};
            return 0;
        },
        [](std::string *name) {
            *name = "xkb:us::eng";
            return 0;
        },
        [](const char *) { return 0; },
    };
    return sources;
}
