// The keyboard layouts an engine registers with: the user's own layouts as
// the daemon's selection tool applies them, or "us" when they cannot be
// named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/PlatIMEngine.h"

TEST(PlatIMEngineLayout, FollowsTheUsersLayoutsOrFallsBackToUs) {
    struct Case {
        std::vector<std::string> identifiers;
        const char *layout;
        const char *variant;
    } cases[] = {
        {{"de"}, "de", ""},
        {{"us(intl)"}, "us", "intl"},
        {{"us", "de(nodeadkeys)"}, "us,de", ",nodeadkeys"},
        {{"gb", "fr"}, "gb,fr", ""},
        {{"brai", "ru(phonetic_winkeys)"}, "brai,ru", ",phonetic_winkeys"},
        // Nothing known, or a name the keyboard data would not take (the
        // layout's description stands in when the server names nothing).
        {{}, "us", ""},
        {{""}, "us", ""},
        {{"English (US)"}, "us", ""},
        {{"us", "de("}, "us", ""},
        {{"us()"}, "us", ""},
        {{"default"}, "us", ""},
        {{"de", "default"}, "us", ""},
        {{"us,de"}, "us", ""},
    };
    for (const Case &c : cases) {
        std::string layout = "stale", variant = "stale";
        PlatIMEngine_ChooseLayout(c.identifiers, &layout, &variant);
        std::string what = c.identifiers.empty() ? "(none)" : c.identifiers[0];
        EXPECT_EQ(layout, c.layout) << what;
        EXPECT_EQ(variant, c.variant) << what;
    }
}
