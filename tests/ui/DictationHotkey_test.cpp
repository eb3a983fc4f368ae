// Tests of ui/logic/DictationHotkey.cpp: the sequence text parsed (good and
// damaged texts), read from and written to the preferences.
#include "ui/logic/DictationHotkey.h"

#include <gtest/gtest.h>

#include <string>

#include "controller/agent/PFAGTServices.h"
#include "platform/PlatPrefs.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

// "3Bd 3Bu" for the parsed pairs, "<invalid>" for -1.
std::string parse(const char *text) {
    unsigned char out[2 * kDHKMaxEvents + 1];
    memset(out, 0xEE, sizeof out);
    int nEvents = DHK_Parse(text, out);
    if (nEvents < 0) return out[0] == 0xEE ? "<invalid>" : "<invalid, written>";
    std::string s;
    char pair[8];
    for (int i = 0; i < nEvents; ++i) {
        snprintf(pair, sizeof pair, "%s%02X%c", i > 0 ? " " : "", out[2 * i], out[2 * i + 1]);
        s += pair;
    }
    return out[2 * nEvents] == 0 ? s : s + " <no end>";
}

TEST(DictationHotkey, ParsesSequences) {
    const std::string longest(kDHKMaxTextChars, '1');
    const struct {
        const char *text;
        const char *parsed;
    } cases[] = {
        {"3B13B03B13B0", "3Bd 3Bu 3Bd 3Bu"},
        {"3B1", "3Bd"},
        {"3bx", "3Bd"},  // lower case; any state but "0" is down
        {"000", "00u"},  // the A key
        {"FF1", "FFd"},
        {longest.c_str(), nullptr},  // checked below: 21 events
        {"3B", "<invalid>"},
        {"3B13B", "<invalid>"},
        {"", "<invalid>"},
        {"G01", "<invalid>"},
        {"3B1 B0", "<invalid>"},  // the second triple is not hexadecimal
        {"+3B", "<invalid>"},
        {nullptr, "<invalid>"},
    };
    for (const auto &c : cases) {
        if (c.parsed == nullptr) continue;
        EXPECT_EQ(parse(c.text), c.parsed) << (c.text ? c.text : "(null)");
    }
    unsigned char out[2 * kDHKMaxEvents + 1];
    EXPECT_EQ(DHK_Parse(longest.c_str(), out), kDHKMaxEvents);
    EXPECT_EQ(parse((longest + "111").c_str()), "<invalid>");
}

class DictationHotkeyPrefs : public ::testing::Test {
protected:
    TestEnvironment keep{{"TAVIX_ROOT"}};
    TestTempFolder root;
    void SetUp() override { setenv("TAVIX_ROOT", root.path().c_str(), 1); }
    static std::string pref() {
        std::string value;
        return PlatPrefs_GetString(kPFAGTPrefsDomain, kDHKPrefsKey, &value) ? value : "<missing>";
    }
};

TEST_F(DictationHotkeyPrefs, LoadTakesThePreferenceOrTheDefault) {
    const struct {
        const char *stored;  // null: no preference
        const char *text;
        int nEvents;
    } cases[] = {
        {nullptr, "3B13B03B13B0", 4},
        {"3B1", "3B1", 1},          // one key-down event
        {"3B", "3B13B03B13B0", 4},  // too short: the default
        {"X01361", "", 0},          // the first triple is not hexadecimal: no sequence
        {"361361361361361361361361361361361361361361361361361361361361361361", "",
         0},  // 66 characters
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        ASSERT_EQ(PlatPrefs_SetString(kPFAGTPrefsDomain, kDHKPrefsKey, c.stored), 0);
        DHK_Load();
        EXPECT_STREQ(DHK_GetText(), c.text);
        int nEvents = -1;
        const unsigned char *parsed = DHK_GetCurrent(&nEvents);
        EXPECT_EQ(nEvents, c.nEvents);
        EXPECT_EQ(parsed == nullptr, c.nEvents == 0);
    }
}

TEST_F(DictationHotkeyPrefs, SaveWritesOrRemoves) {
    ASSERT_EQ(DHK_SetText("371370"), 1);
    ASSERT_EQ(DHK_Save(), 0);
    EXPECT_EQ(pref(), "371370");
    EXPECT_EQ(DHK_SetText("37"), 0);  // unparsable: no sequence
    EXPECT_STREQ(DHK_GetText(), "");
    EXPECT_EQ(DHK_GetCurrent(nullptr), nullptr);
    ASSERT_EQ(DHK_Save(), 0);
    EXPECT_EQ(pref(), "<missing>");
    ASSERT_EQ(DHK_Save(), 0);  // nothing to remove
}

}  // namespace
