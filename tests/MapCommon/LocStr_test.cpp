// Tests of MapCommon/LocStr.cpp: the language comes from the locale
// variables with English as the fallback, a key is looked up in the
// language's table, then in English, then the default text, then the key
// itself; and the shipped tables read without damage.
#include "MapCommon/LocStr.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "platform/PlatKeyFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

// The fixture fills a temporary resources folder with small tables, points TAVIX_RESOURCES at it
// and clears the locale variables, so that a lookup depends on what the test itself sets. Tables
// stay in memory once read, so a test that changes a variable or a file after a lookup must call
// LocStr_Reset before it looks again. The last test does without the fixture: it reads the tables
// under SHIPPED_RESOURCES with PlatKeyFile_Read and then looks up one text through LocStr.
const std::vector<std::string> kVariables = {"TAVIX_ROOT", "TAVIX_RESOURCES", "LANGUAGE",
                                             "LC_ALL",     "LC_MESSAGES",     "LANG"};

// A resources folder with English, German and Brazilian Portuguese tables.
class LocStr : public ::testing::Test {
protected:
    TestEnvironment keep{kVariables};
    TestTempFolder resources;
    void SetUp() override {
        // Without this the locale of the machine that runs the tests would choose the language.
        for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "TAVIX_ROOT"}) {
            unsetenv(name);
        }
        setenv("TAVIX_RESOURCES", resources.path().c_str(), 1);
        // The doubled backslash puts a backslash and an n into the file, and the lookup of "multi"
        // must turn them into a newline. Misc6 is in this table alone, which makes it the key for
        // the English fallback.
        write("en", "Localizable",
              "OK = OK\nYes = Yes\nMisc6 = Please refresh the page.\n"
              "multi = one\\ntwo\nNew User... = New User...\n");
        write("de", "Localizable", "OK = OK\nYes = Ja\n");
        // There is no plain "pt" folder, so "pt_BR.UTF-8" can match only with its region kept,
        // while "de_DE" must lose its region to match "de".
        write("pt_BR", "Localizable", "Yes = Sim\n");
        write("en", "IMLocalizable", "TVXIME1 = Input method text\n");
        // Comes after the variables and files are in place, so that nothing kept from an earlier
        // test answers for them.
        LocStr_Reset();
    }
    // Drops the tables read from this test's folder, so that they do not reach the next test in
    // the process.
    void TearDown() override { LocStr_Reset(); }
    // The -p option lets a test write again into a language folder that exists. A failed ASSERT
    // leaves only this helper; the test is marked as failed but runs on.
    void write(const std::string &language, const std::string &table, const std::string &text) {
        std::string folder = resources.file(language + ".lproj");
        ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
        ASSERT_TRUE(TestWriteFile(folder + "/" + table + ".strings", text));
    }
    // Null must be caught here because a std::string cannot be built from it.
    static std::string get(const char *table, const char *key, const char *defaultText) {
        const char *text = LocStr_Get(table, key, defaultText);
        return text != nullptr ? text : "<null>";
    }
};

TEST_F(LocStr, LanguageFromTheLocaleVariables) {
    // A null member stands for a variable that is not set. With "fr:sv:de" neither fr nor sv has a
    // folder, so de wins over the pt_BR in LANG; with "fr:sv" nothing in the list matches and LANG
    // decides.
    struct Case {
        const char *what;
        const char *language, *lcAll, *lcMessages, *lang;
        const char *expect;
    } cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, nullptr, "en"},
        {"LANG with codeset", nullptr, nullptr, nullptr, "de_DE.UTF-8", "de"},
        {"modifier", nullptr, nullptr, nullptr, "de_AT@euro", "de"},
        {"region kept when present", nullptr, nullptr, nullptr, "pt_BR.UTF-8", "pt_BR"},
        {"missing language falls back", nullptr, nullptr, nullptr, "fr_FR.UTF-8", "en"},
        {"C locale is English", nullptr, nullptr, nullptr, "C.UTF-8", "en"},
        {"LC_MESSAGES before LANG", nullptr, nullptr, "de_CH", "pt_BR", "de"},
        {"LC_ALL before LC_MESSAGES", nullptr, "pt_BR", "de_DE", nullptr, "pt_BR"},
        {"LANGUAGE list, first present wins", "fr:sv:de", nullptr, nullptr, "pt_BR", "de"},
        {"LANGUAGE without a match", "fr:sv", nullptr, nullptr, "pt_BR", "pt_BR"},
        {"POSIX in the list means English", "POSIX:de", nullptr, nullptr, nullptr, "en"},
        {"names with path parts are ignored", "../de", nullptr, nullptr, nullptr, "en"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestEnvironment::set("LANGUAGE", c.language);
        TestEnvironment::set("LC_ALL", c.lcAll);
        TestEnvironment::set("LC_MESSAGES", c.lcMessages);
        TestEnvironment::set("LANG", c.lang);
        // Makes the language be chosen anew from this row's variables.
        LocStr_Reset();
        EXPECT_STREQ(LocStr_GetLanguage(), c.expect);
    }
    // Choosing never touches the C locale.
    EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");
}

TEST_F(LocStr, LookupOrder) {
    // No reset is needed after this, as nothing has been looked up since SetUp.
    setenv("LANG", "de_DE.UTF-8", 1);
    // "Yes" is "Ja" in Localizable, yet asking IMLocalizable for it gives the bare key, so one
    // table never answers for another. Misc6 gives the English text although a default is passed,
    // so English comes before the default.
    struct Case {
        const char *what;
        const char *table, *key, *defaultText;
        std::string expect;
    } cases[] = {
        {"translated", "Localizable", "Yes", nullptr, "Ja"},
        {"translated despite a default", "Localizable", "Yes", "Oui", "Ja"},
        {"English for a key the language lacks", "Localizable", "Misc6", "default",
         "Please refresh the page."},
        {"escapes", "Localizable", "multi", nullptr, "one\ntwo"},
        {"key with spaces and dots", "Localizable", "New User...", nullptr, "New User..."},
        {"missing key gives the key", "Localizable", "Nowhere7", nullptr, "Nowhere7"},
        {"missing key gives the default", "Localizable", "Nowhere7", "Fallback text",
         "Fallback text"},
        {"other table", "IMLocalizable", "TVXIME1", nullptr, "Input method text"},
        {"tables are separate", "IMLocalizable", "Yes", nullptr, "Yes"},
        {"missing table", "Nothing", "Yes", nullptr, "Yes"},
        {"invalid table name", "../de.lproj/Localizable", "Yes", nullptr, "Yes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(get(c.table, c.key, c.defaultText), c.expect);
    }
    // A null key gives null even when there is a default text.
    EXPECT_EQ(LocStr_Get("Localizable", nullptr, "x"), nullptr);
    EXPECT_EQ(LocStr_HasTable("Localizable"), 1);
    // The German folder has no such table; the English one is enough for a yes.
    EXPECT_EQ(LocStr_HasTable("IMLocalizable"), 1);
    EXPECT_EQ(LocStr_HasTable("Nothing"), 0);
    // Texts stay valid while other tables load.
    const char *ja = LocStr_Get("Localizable", "Yes", nullptr);
    // Fifty further table names are looked up while the pointer is held; storage that moved its
    // texts as it grew would break the check below.
    for (int i = 0; i < 50; i++) LocStr_Get(("T" + std::to_string(i)).c_str(), "k", nullptr);
    EXPECT_STREQ(ja, "Ja");
}

TEST_F(LocStr, TablesAreReadOnceUntilReset) {
    EXPECT_EQ(get("Localizable", "OK", nullptr), "OK");
    // The file on disk now says "Okay", but the table in memory still answers "OK" until the
    // reset.
    write("en", "Localizable", "OK = Okay\n");
    EXPECT_EQ(get("Localizable", "OK", nullptr), "OK");
    LocStr_Reset();
    EXPECT_EQ(get("Localizable", "OK", nullptr), "Okay");
}

TEST_F(LocStr, DamagedLinesAreSkipped) {
    // Replaces the English table before its first lookup, so no reset is needed. The second line
    // has no "=" and the third an unknown escape; "also" stands after both to show that reading
    // goes on.
    write("en", "Localizable", "good = 1\nbroken line\nbad = \\x\nalso = 2\n");
    EXPECT_EQ(get("Localizable", "good", nullptr), "1");
    EXPECT_EQ(get("Localizable", "also", nullptr), "2");
    EXPECT_EQ(get("Localizable", "bad", nullptr), "bad");
}

// The tables that ship with the programs read without a damaged line and
// the English one has keys that the alerts use.
TEST(LocStrShipped, TablesAreCleanAndComplete) {
    const std::string folder = SHIPPED_RESOURCES;
    PlatKeyFileEntries english;
    // Starts at -1 so that a count that was never written cannot pass for zero damaged lines.
    int nDamaged = -1;
    ASSERT_EQ(
        PlatKeyFile_Read((folder + "/en.lproj/Localizable.strings").c_str(), &english, &nDamaged),
        0);
    EXPECT_EQ(nDamaged, 0);
    for (const char *key : {"OK", "Yes", "No", "Cancel", "Misc3", "Misc6", "TVXIME9", "TVXIME10",
                            "AccMsg3", "File20", "HotKeyLabel0", "Shift"}) {
        EXPECT_EQ(english.count(key), 1u) << key;
    }
    PlatKeyFileEntries im;
    ASSERT_EQ(
        PlatKeyFile_Read((folder + "/en.lproj/IMLocalizable.strings").c_str(), &im, &nDamaged), 0);
    EXPECT_EQ(nDamaged, 0);
    TestEnvironment keep(kVariables);
    setenv("TAVIX_RESOURCES", folder.c_str(), 1);
    setenv("LANG", "C", 1);
    LocStr_Reset();
    // The key doubles as the default text, so a missing entry would show up as "Misc6" in the
    // failure.
    EXPECT_EQ(std::string(LocStr_Get("Localizable", "Misc6", "Misc6")),
              "Please refresh the page to activate word prediction.");
    LocStr_Reset();
}

}  // namespace
