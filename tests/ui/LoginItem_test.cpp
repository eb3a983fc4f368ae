// The autostart entry of "open at login" and the preferences that set it,
// with XDG_CONFIG_HOME pointing at a temporary folder.
#include "ui/logic/LoginItem.h"

#include <errno.h>
#include <stdlib.h>

#include <string>

#include "controller/settings/LgkCtrlSettings.h"
#include "platform/PlatFile.h"
#include "store/TVXDictManFile.h"
#include "tests/store/TVXDictManFixture.h"
#include "tests/support/TestChild.h"
#include "ui/widgets/Preferences.h"

namespace {

// Points the config folder at a fresh temporary folder for one test: the
// test root (TAVIX_ROOT) is lifted so that XDG_CONFIG_HOME counts.
class ConfigHome {
public:
    // Both values are copied into strings before the environment changes, because a pointer from
    // getenv may not outlive a later setenv or unsetenv. The folder is a member, so it is already
    // built when the body asks for its path.
    ConfigHome() {
        const char *root = getenv("TAVIX_ROOT");
        if (root != nullptr) m_root = root;
        const char *config = getenv("XDG_CONFIG_HOME");
        m_hadConfig = config != nullptr;
        if (m_hadConfig) m_config = config;
        unsetenv("TAVIX_ROOT");
        setenv("XDG_CONFIG_HOME", m_folder.path().c_str(), 1);
    }
    // Puts the environment back for the tests that follow. m_hadConfig tells a variable that was
    // unset from one that was set but empty, which the string alone could not. The body runs
    // before the members are destroyed, so the saved strings are still valid here.
    ~ConfigHome() {
        if (!m_root.empty()) setenv("TAVIX_ROOT", m_root.c_str(), 1);
        if (m_hadConfig)
            setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    // Built independently of LoginItem_EntryPath, so that the tests can compare the two.
    std::string entry() const { return m_folder.path() + "/autostart/tavix.desktop"; }
    std::string autostart() const { return m_folder.path() + "/autostart"; }

private:
    TestTempFolder m_folder;
    std::string m_root, m_config;
    bool m_hadConfig = false;
};

// Two layers of escaping are expected. Inside quotes a double quote, dollar, backtick or backslash
// gets a backslash, and then every backslash is doubled. A dollar thus ends up behind two
// backslashes, and a single backslash becomes two and then four. A space, ampersand or semicolon
// needs the quotes but no backslash. A percent sign is doubled and does not call for quotes by
// itself.
TEST(LoginItem, ExecValueRoundTrips) {
    const struct {
        const char *program, *exec;
    } cases[] = {
        {"/usr/bin/tavix", "/usr/bin/tavix"},
        {"/opt/My Apps/tavix", "\"/opt/My Apps/tavix\""},
        {"/opt/a\"b/tavix", "\"/opt/a\\\\\"b/tavix\""},
        {"/opt/$HOME/t`x`", "\"/opt/\\\\$HOME/t\\\\`x\\\\`\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/100%/tavix", "/opt/100%%/tavix"},
        {"/opt/a&b;c", "\"/opt/a&b;c\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(c.exec, LoginItem_ExecValue(c.program));
    }
}

TEST(LoginItem, EntryIsWrittenReadBackAndRemoved) {
    ConfigHome home;
    std::string path;
    ASSERT_TRUE(LoginItem_EntryPath(&path));
    EXPECT_EQ(home.entry(), path);

    // The second path mixes spaces, quotes, a dollar, a percent sign and a backslash, so IsEnabled
    // finds it only if reading undoes every step of the escaping.
    for (const char *program : {"/usr/bin/tavix", "/opt/My \"Apps\"/$x/100%/t\\v"}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(0, LoginItem_IsEnabled(program));
        ASSERT_EQ(0, LoginItem_Add(program));
        EXPECT_EQ(1, LoginItem_IsEnabled(program));
        // The entry counts only for the program it names, even though the file exists.
        EXPECT_EQ(0, LoginItem_IsEnabled("/usr/bin/other"));
        const std::string text = TestReadFile(home.entry());
        // Position 0 means that nothing may come before the group header, and it also fixes the
        // order of the keys up to Exec.
        EXPECT_EQ(0u, text.find("[Desktop Entry]\nType=Application\nName=Tavix\nExec="));
        // The program as a desktop session reads it back.
        EXPECT_NE(std::string::npos, text.find("Exec=" + LoginItem_ExecValue(program) + "\n"));
        ASSERT_EQ(0, LoginItem_Remove());
        EXPECT_EQ("<missing>", TestReadFile(home.entry()));
        EXPECT_EQ(0, LoginItem_IsEnabled(program));
    }
    // Removing what is not there is no failure.
    EXPECT_EQ(0, LoginItem_Remove());
    // Nothing but the entry was ever left in the folder.
    EXPECT_TRUE(TestFilesIn(home.autostart()).empty());
}

// Add comes first because ConfigHome does not create the autostart folder; each case then replaces
// the text of the entry. Arguments after the program, spaces around the equals sign and CRLF line
// ends still count as enabled. Hidden=true, a false autostart key, an Exec in another group and an
// empty file do not.
TEST(LoginItem, EntriesWrittenByOthers) {
    ConfigHome home;
    ASSERT_EQ(0, LoginItem_Add("/usr/bin/tavix"));
    const struct {
        const char *text;
        int enabled;
    } cases[] = {
        {"[Desktop Entry]\nExec=/USR/BIN/Tavix --x\n", 1},  // case does not matter
        {"[Desktop Entry]\r\nExec = \"/usr/bin/tavix\"\r\n", 1},
        {"[Desktop Entry]\nExec=/usr/bin/tavix\nHidden=true\n", 0},
        {"[Desktop Entry]\nExec=/usr/bin/tavix\nX-GNOME-Autostart-enabled=false\n", 0},
        {"[Other]\nExec=/usr/bin/tavix\n", 0},
        {"[Desktop Entry]\nExec=\"/usr/bin/tavix\n", 0},  // no closing quote
        {"", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(TestWriteFile(home.entry(), c.text));
        EXPECT_EQ(c.enabled, LoginItem_IsEnabled("/usr/bin/tavix"));
    }
}

TEST(LoginItem, FailedWriteLeavesNothingBehind) {
    ConfigHome home;
    // Each pass fails one step of the write: making the side file, syncing it or renaming it. No
    // pass leaves an entry, so the next one starts from the same state.
    for (PlatFileOp op : {kPlatFileOpCreateSide, kPlatFileOpSync, kPlatFileOpRename}) {
        SCOPED_TRACE(op);
        PlatFile_InjectFault(op, 1, EIO);
        EXPECT_EQ(-1, LoginItem_Add("/usr/bin/tavix"));
        // Cleared before the checks, so that their own file operations cannot meet the fault.
        PlatFile_ClearFaults();
        EXPECT_EQ(0, LoginItem_IsEnabled("/usr/bin/tavix"));
        // An empty folder rules out a leftover side file as well as a partial entry.
        EXPECT_TRUE(TestFilesIn(home.autostart()).empty());
    }
}

// ---- preferences -------------------------------------------------------------

class Preferences : public TVXDictManFixture {};

TEST_F(Preferences, ReadsSettingsWithDefaults) {
    ConfigHome home;
    // The program path is needed because the login setting comes from the autostart entry, not
    // from the stored properties.
    PrefsValues v = Prefs_Read("/usr/bin/tavix");
    EXPECT_EQ(0, v.unsavedPolicy);
    EXPECT_EQ(1, v.backup);
    EXPECT_EQ(1, v.showLabels);
    EXPECT_EQ(0, v.openAtLogin);
    // Properties 31, 11 and 12 hold the unsaved policy, the backup choice and the labels. The 5
    // and the 4 match no choice and read back as -1, while the 0 turns the labels off. These
    // setters return 1 on success, but LoginItem_Add returns 0.
    ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(31, 5, 1));
    ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(11, 4, 1));
    ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(12, 0, 1));
    ASSERT_EQ(0, LoginItem_Add("/usr/bin/tavix"));
    v = Prefs_Read("/usr/bin/tavix");
    EXPECT_EQ(-1, v.unsavedPolicy);
    EXPECT_EQ(-1, v.backup);
    EXPECT_EQ(0, v.showLabels);
    EXPECT_EQ(1, v.openAtLogin);
}

// A choice of -1 is stored as a number of its own: 2 for the policy and 3 for the backup. The last
// case has openAtLogin at 0 and must remove the entry that the case before it left.
TEST_F(Preferences, StoresInOrderAndSetsTheLoginItem) {
    ConfigHome home;
    const struct {
        PrefsValues shown;
        unsigned policy, backup, labels;
        int listed;
    } cases[] = {
        {{1, 2, 0, 1}, 1, 2, 0, 1},
        {{-1, -1, 1, 1}, 2, 3, 1, 1},  // no button on
        {{0, 0, 1, 0}, 0, 0, 1, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(1, Prefs_Store(c.shown, "/usr/bin/tavix"));
        // No case expects 99, so a property that was not stored cannot pass as a match.
        unsigned value = 99;
        LgkCtrl_GetPropertyDWord(31, &value, 99);
        EXPECT_EQ(c.policy, value);
        LgkCtrl_GetPropertyDWord(11, &value, 99);
        EXPECT_EQ(c.backup, value);
        LgkCtrl_GetPropertyDWord(12, &value, 99);
        EXPECT_EQ(c.labels, value);
        EXPECT_EQ(c.listed, LoginItem_IsEnabled("/usr/bin/tavix"));
    }

    // With no vocabulary nothing changes, the login item neither.
    TVXDictMan_Unload();
    // The last case left the login item off and this call asks for it on, so the 0 below shows
    // that Prefs_Store gave up before touching it.
    EXPECT_EQ(0, Prefs_Store({1, 1, 1, 1}, "/usr/bin/tavix"));
    EXPECT_EQ(0, LoginItem_IsEnabled("/usr/bin/tavix"));
}

}  // namespace
