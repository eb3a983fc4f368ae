// Tests of dockicons/PentrelCmd.cpp: the target and the mode from every
// form of the command line and the environment, and the exact lines
// printed.
#include "dockicons/PentrelCmd.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/support/TestChild.h"

namespace {

// Compared byte for byte, so a change of wording or spacing in the program's usage text has to be
// made here too. It is expected only when no argument follows the program name.
const char kUsage[] =
    "Usage:   Pentrel [/silent] <target path>\n"
    "Example: Pentrel \"/usr/bin/Tavix\"\n";
// Follows the usage or error text when a run is both failed and silent, so the table builds those
// outputs as the message plus this line.
const char kSilentLine[] = "Adding icon to dock in silent mode.\n";

// Runs the parser on a made-up command line and environment. Both pointer arrays borrow the
// characters of the caller's strings, so args and env must stay unchanged until the parser
// returns.
PentrelCmd parse(const std::vector<std::string> &args, const std::vector<std::string> &env,
                 const std::string &current = "/cwd") {
    std::vector<const char *> argv{"Pentrel"};
    for (const std::string &a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::vector<const char *> envp;
    for (const std::string &e : env) envp.push_back(e.c_str());
    envp.push_back(nullptr);
    PentrelCmd cmd;
    // The final null is not counted: with no arguments argv holds two entries and the count passed
    // is 1, the program name alone.
    PentrelCmd_Parse((int)argv.size() - 1, argv.data(), envp.data(), current, &cmd);
    return cmd;
}

// Each row gives one command line and environment with all four results, so a row also shows that
// a switch leaves the target and the failure flag alone.
TEST(PentrelCmd, CommandLineTable) {
    TestTempFolder tmp;
    // Foo.app is created empty because the parser fails on a target that does not exist; Gone.app
    // is only named, never written.
    const std::string app = tmp.file("Foo.app");
    ASSERT_TRUE(TestWriteFile(app, ""));
    const std::string missing = tmp.file("Gone.app");
    const std::string notFound = "Error: target " + missing + " not found!\n";
    struct Case {
        const char *what;
        std::vector<std::string> args;
        // The first entry whose name matches in any case decides, and only a number above zero
        // makes the run silent: "7" and " 2x" do, "0", "-3" and "yes" do not.
        std::vector<std::string> env;
        bool failed;
        // Independent of failed: a missing target given with /silent sets both.
        bool silent;
        // Empty in every row that fails, even when a target was given.
        std::string target;
        std::string output;
    } cases[] = {
        {"no argument", {}, {}, true, false, "", kUsage},
        {"target only", {app}, {}, false, false, app, ""},
        {"target then /silent", {app, "/silent"}, {}, false, true, app, kSilentLine},
        {"/SILENT then target", {"/SILENT", app}, {}, false, true, app, kSilentLine},
        {"target then /Silent", {app, "/Silent"}, {}, false, true, app, kSilentLine},
        {"second not /silent", {app, "-silent"}, {}, false, false, app, ""},
        {"third ignored", {app, "/silent", "junk"}, {}, false, true, app, kSilentLine},
        {"/silent alone is the target",
         {"/silent"},
         {},
         true,
         false,
         "",
         "Error: target /silent not found!\n"},
        {"missing target", {missing}, {}, true, false, "", notFound},
        {"missing target, silent",
         {"/silent", missing},
         {},
         true,
         true,
         "",
         notFound + kSilentLine},
        {"empty target", {""}, {}, true, false, "", "Error: target  not found!\n"},
        {"not UTF-8", {"/opt/\xff.app"}, {}, true, false, "", "Error: insufficient memory!\n"},
        {"relative target", {"Foo.app"}, {}, false, false, app, ""},
        // The environment.
        {"variable 1", {app}, {"COMMAND_LINE_INSTALL=1"}, false, true, app, kSilentLine},
        {"variable in any case", {app}, {"command_Line_install=7"}, false, true, app, kSilentLine},
        {"variable 0", {app}, {"COMMAND_LINE_INSTALL=0"}, false, false, app, ""},
        {"variable text", {app}, {"COMMAND_LINE_INSTALL=yes"}, false, false, app, ""},
        {"variable number then text",
         {app},
         {"COMMAND_LINE_INSTALL= 2x"},
         false,
         true,
         app,
         kSilentLine},
        {"variable negative", {app}, {"COMMAND_LINE_INSTALL=-3"}, false, false, app, ""},
        {"variable empty", {app}, {"COMMAND_LINE_INSTALL="}, false, false, app, ""},
        {"only the first counts",
         {app},
         {"COMMAND_LINE_INSTALL=0", "command_line_install=1"},
         false,
         false,
         app,
         ""},
        {"first of two counts",
         {app},
         {"Command_Line_Install=1", "COMMAND_LINE_INSTALL=0"},
         false,
         true,
         app,
         kSilentLine},
        {"longer name is another variable",
         {app},
         {"COMMAND_LINE_INSTALLER=1"},
         false,
         false,
         app,
         ""},
        {"variable after no argument",
         {},
         {"COMMAND_LINE_INSTALL=1"},
         true,
         true,
         "",
         std::string(kUsage) + kSilentLine},
        {"variable with a missing target",
         {missing},
         {"COMMAND_LINE_INSTALL=1"},
         true,
         true,
         "",
         notFound + kSilentLine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary folder serves as the current one, so the relative "Foo.app" comes out as
        // the full path in app.
        PentrelCmd cmd = parse(c.args, c.env, tmp.path());
        EXPECT_EQ(cmd.failed, c.failed);
        EXPECT_EQ(cmd.silent, c.silent);
        EXPECT_EQ(cmd.target, c.target);
        EXPECT_EQ(cmd.output, c.output);
    }
}

TEST(PentrelCmd, ExistingFoldersCountAndRelativePathsAreMadeAbsolute) {
    TestTempFolder tmp;
    PentrelCmd cmd = parse({tmp.path() + "/"}, {});
    EXPECT_FALSE(cmd.failed);
    EXPECT_EQ(cmd.target, tmp.path() + "/");  // as given when absolute
    // A current folder with a final slash.
    ASSERT_TRUE(TestWriteFile(tmp.file("Bar.app"), ""));
    // A named string, because the argument array below keeps only a pointer to its characters.
    std::string relative = "Bar.app";
    // The unnamed vector lives until the end of this whole statement, so its data stays valid
    // during the call. The environment may be null, and cmd still holds the earlier result, which
    // this call must replace.
    PentrelCmd_Parse(2, std::vector<const char *>{"Pentrel", relative.c_str(), nullptr}.data(),
                     nullptr, tmp.path() + "/", &cmd);
    EXPECT_EQ(cmd.target, tmp.file("Bar.app"));
}

// Leading white space and one sign are accepted, and reading stops at the first character that is
// not a decimal digit, so "7abc" gives 7 and "0x10" gives 0. Numbers too large for an int stop at
// its limits instead of wrapping.
TEST(PentrelCmd, IntValueReadsLikeTheEnvironmentsNumbers) {
    struct Case {
        const char *text;
        int value;
    } cases[] = {
        {"1", 1},
        {"  42", 42},
        {"+5", 5},
        {"-5", -5},
        {"7abc", 7},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"\t\n3", 3},
        {"0x10", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(PentrelCmd_IntValue(c.text), c.value) << c.text;
    EXPECT_EQ(PentrelCmd_IntValue(nullptr), 0);
}

// Well-formed lead and continuation bytes are not enough: \xed\xa0\x80 would decode to U+D800 and
// \xf4\x90\x80\x80 to U+110000, and both must be refused.
TEST(PentrelCmd, UTF8Check) {
    struct Case {
        // A \x escape takes in every hex digit after it, so a new row with a letter from a to f or
        // a digit right after one needs the literal split there.
        const char *text;
        int valid;
    } cases[] = {
        {"/opt/Foo.app", 1},
        {"/opt/\xc3\xa9t\xc3\xa9.app", 1},  // é
        {"/opt/\xf0\x9f\x98\x80", 1},       // an emoji, four bytes
        {"/opt/\xc3", 0},                   // cut
        {"/opt/\xc0\xaf", 0},               // overlong "/"
        {"/opt/\xed\xa0\x80", 0},           // a surrogate
        {"/opt/\xf4\x90\x80\x80", 0},       // above U+10FFFF
        {"/opt/\x80", 0},                   // a lone continuation byte
    };
    for (const Case &c : cases) EXPECT_EQ(PentrelCmd_IsUTF8(c.text), c.valid) << c.text;
}

}  // namespace
