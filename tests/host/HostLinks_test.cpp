// Tests of the server's hook wiring: one call fills every entry that host
// integration provides.
#include "host/HostLinks.h"

#include <gtest/gtest.h>

#include "host/IMSvr.h"
#include "host/TNF.h"

namespace {

// After the one call every hook the server uses from host is set; the
// alert belongs to the user interface.
TEST(HostLinks, FillsEveryHostHook) {
    IMSvrHooks hooks = {};
    HostLinks_FillServerHooks(&hooks);
    struct {
        const char *name;
        const void *fn;
    } const entries[] = {
        {"updateKeyboardSymbols", (const void *)hooks.updateKeyboardSymbols},
        {"clearKeyboardSymbols", (const void *)hooks.clearKeyboardSymbols},
        {"newKeyStroke", (const void *)hooks.newKeyStroke},
        {"keyboardTapIsRunning", (const void *)hooks.keyboardTapIsRunning},
        {"keyboardTapPause", (const void *)hooks.keyboardTapPause},
        {"keyboardTapResume", (const void *)hooks.keyboardTapResume},
        {"keyboardTapDeinit", (const void *)hooks.keyboardTapDeinit},
        {"hotKeyTapInit", (const void *)hooks.hotKeyTapInit},
        {"hotKeyTapDeinit", (const void *)hooks.hotKeyTapDeinit},
        {"hotKeyTapIsInitialized", (const void *)hooks.hotKeyTapIsInitialized},
        {"hotKeyTapIsPaused", (const void *)hooks.hotKeyTapIsPaused},
        {"hotKeyTapPause", (const void *)hooks.hotKeyTapPause},
        {"hotKeyTapResume", (const void *)hooks.hotKeyTapResume},
        {"keyCharacters", (const void *)hooks.keyCharacters},
        {"sendText", (const void *)hooks.sendText},
    };
    for (const auto &e : entries) EXPECT_NE(e.fn, nullptr) << e.name;
    EXPECT_EQ(hooks.newKeyStroke, TNF_NewKeyStroke);

    // Entries of layers above stay as they were.
    IMSvrHooks preset = {};
    preset.alert = [](const char *, const char *) {};
    HostLinks_FillServerHooks(&preset);
    EXPECT_NE(preset.alert, nullptr);
    HostLinks_FillServerHooks(nullptr);
}

}  // namespace
