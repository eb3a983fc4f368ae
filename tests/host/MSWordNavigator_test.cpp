// The word processor's script navigator with a fake script runner (the
// range arithmetic, answers of the wrong shape, overlapping selections),
// and the executable runner with real scripts (answers, escapes, failures
// and the time-out).
#include "host/MSWordNavigator.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>

#include <map>
#include <string>
#include <vector>

#include "host/HostScript.h"
#include "platform/RunLoop.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

// State behind the fake runner. The runner's lambdas capture nothing, so they reach it through the
// global gFake: a test sets the answers before a call and reads the recorded calls after it.
struct FakeScript {
    std::string loadedPath;
    bool loadFails = false;
    std::map<std::string, std::vector<std::string>> answers;  // missing: the call fails
    std::vector<std::string> calls;                           // "handler p1 p2"
    CMSWordNavigatorW *nav = nullptr;                         // for nested selections
    std::vector<std::pair<int, int>> nested;                  // made during the first select
    std::vector<int> nestedResults;
};
FakeScript gFake;

const HostScriptRunner kRunner = {
    [](const char *path) -> void * {
        gFake.loadedPath = path;
        // Only null or not null matters here: the fake never reads the handle back, and null
        // reports a failed load.
        return gFake.loadFails ? nullptr : (void *)&gFake;
    },
    [](void *) {},
    [](void *, const char *handler, const std::vector<std::string> &params,
       std::vector<std::string> *results, int) {
        std::string call = handler;
        for (const std::string &p : params) call += " " + p;
        // Recorded before the nested selections run and before the answer is looked up, so the
        // outer call comes first in the list and failing calls are listed too.
        gFake.calls.push_back(call);
        if (std::string(handler) == "setSelectionRange" && gFake.nav != nullptr) {
            auto nested = gFake.nested;
            // Copied and cleared before the loop, because the navigator calls this handler again
            // for the latest nested range. With the list still filled, that call would make the
            // same selections again, and so on without end.
            gFake.nested.clear();  // only during the first call
            for (auto range : nested)
                gFake.nestedResults.push_back(
                    gFake.nav->SetHighlightRange(range.first, range.second));
        }
        // An absent handler fails the call and leaves the results alone, while an empty list is a
        // successful call that answers no lines.
        auto answer = gFake.answers.find(handler);
        if (answer == gFake.answers.end()) return 0;
        *results = answer->second;
        return 1;
    },
};

// Keeps the low byte of each unit, which is enough for the ASCII answers used here.
std::string narrow(const CFlexStr<unsigned short> &text) {
    std::string out;
    for (int i = 0; i < text.GetLength(); i++) out += (char)text.GetAt(i);
    return out;
}

class MSWordNavigatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A full reset also drops nav, which would otherwise point to the previous test's local
        // navigator.
        gFake = FakeScript();
        gFake.answers = {{"init", {"1"}},
                         {"getDocSize", {"42"}},
                         {"getSelectionRange", {"10", "5"}},
                         {"setSelectionRange", {}},
                         {"getTextForRange", {"3", "10", "abcdefghij"}},
                         {"getSelectedTextNoIndex", {"word"}}};
        // Must come before Init, which finds the script under this folder.
        setenv("TAVIX_RESOURCES", m_folder.path().c_str(), 1);
        HostScript_SetRunner(&kRunner);
    }
    void TearDown() override { HostScript_SetRunner(nullptr); }

    TestTempFolder m_folder;
    TestEnvironment m_env{{"TAVIX_RESOURCES"}};
};

}  // namespace

TEST_F(MSWordNavigatorTest, InitLoadsTheScriptAndCallsInit) {
    CMSWordNavigatorW nav;
    ASSERT_EQ(nav.Init(), 1);
    EXPECT_EQ(gFake.loadedPath, m_folder.path() + "/Scripts/" kMSWordNavigatorScript);
    // After init answers 1, Init also asks for the document size and the selection, so later tests
    // clear the calls before comparing them.
    EXPECT_EQ(gFake.calls, (std::vector<std::string>{"init", "getDocSize", "getSelectionRange"}));
    EXPECT_EQ(nav.IsTargetValid(), 1);
    EXPECT_EQ(nav.Init(), 0);  // already holds a script
    EXPECT_EQ(nav.Close(), 1);
    EXPECT_EQ(nav.IsTargetValid(), 0);
    int start = -1, end = -1;
    EXPECT_EQ(nav.GetDocumentLimits(&start, &end), 0);
    EXPECT_EQ(nav.SetHighlightRange(1, 2), 0);

    struct Case {
        const char *what;
        bool loadFails;
        std::vector<std::string> init;
    } failures[] = {
        {"load fails", true, {"1"}},
        {"init answers 0", false, {"0"}},
        {"init answers text", false, {"yes"}},
        {"init answers two", false, {"1", "1"}},
    };
    for (const Case &c : failures) {
        gFake.loadFails = c.loadFails;
        gFake.answers["init"] = c.init;
        // A new navigator for each case: one that already held a script would answer 0 for that
        // reason alone.
        CMSWordNavigatorW other;
        EXPECT_EQ(other.Init(), 0) << c.what;
    }
}

// The script takes a start and a length, the navigator two ends in either order. Negative ends
// become 0 before the length is taken: -2 and 5 give start 0 and length 5, not 7; 7 and 3 give
// start 3 and length 4.
TEST_F(MSWordNavigatorTest, RangeArithmetic) {
    CMSWordNavigatorW nav;
    ASSERT_EQ(nav.Init(), 1);
    struct Case {
        int a, b;
        const char *call;
    } cases[] = {
        {7, 3, "setSelectionRange 3 4"}, {-2, 5, "setSelectionRange 0 5"},
        {4, 4, "setSelectionRange 4 0"}, {-3, -1, "setSelectionRange 0 0"},
        {3, 7, "setSelectionRange 3 4"},
    };
    for (const Case &c : cases) {
        gFake.calls.clear();
        EXPECT_EQ(nav.SetHighlightRange(c.a, c.b), 1);
        EXPECT_EQ(gFake.calls, std::vector<std::string>{c.call});
    }
    int start = -1, end = -1;
    ASSERT_EQ(nav.GetHighlightRange(&start, &end), 1);
    EXPECT_EQ(start, 10);
    // The script answered start 10 and length 5, so the end is 10 + 5.
    EXPECT_EQ(end, 15);
    ASSERT_EQ(nav.GetDocumentLimits(&start, &end), 1);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 42);
    // A text longer than the limit is cut; the range is the script's.
    CFlexStr<unsigned short> text;
    gFake.calls.clear();
    ASSERT_EQ(nav.GetDocumentSubRangeText(9, 1, text, 4, &start, &end), 1);
    EXPECT_EQ(gFake.calls, std::vector<std::string>{"getTextForRange 1 8"});
    EXPECT_EQ(narrow(text), "abcd");
    EXPECT_EQ(start, 3);
    // Start 3 plus the answered length 10. The cut to 4 characters shortens the text only; the end
    // does not become 7.
    EXPECT_EQ(end, 13);
    ASSERT_EQ(nav.GetSelectedTextNoIndex(text), 1);
    EXPECT_EQ(narrow(text), "word");
}

TEST_F(MSWordNavigatorTest, AnswersOfTheWrongShapeFail) {
    CMSWordNavigatorW nav;
    ASSERT_EQ(nav.Init(), 1);
    gFake.answers["getSelectionRange"] = {"10"};
    gFake.answers["getDocSize"] = {};
    gFake.answers["getTextForRange"] = {"1", "2"};
    gFake.answers["getSelectedTextNoIndex"] = {"a", "b"};
    // Here the call itself fails; the answers above succeed but have the wrong number of lines.
    gFake.answers.erase("setSelectionRange");
    int start = -1, end = -1;
    EXPECT_EQ(nav.GetHighlightRange(&start, &end), 0);
    EXPECT_EQ(nav.GetDocumentLimits(&start, &end), 0);
    CFlexStr<unsigned short> text;
    EXPECT_EQ(nav.GetDocumentSubRangeText(0, 2, text, 4, &start, &end), 0);
    EXPECT_EQ(nav.GetSelectedTextNoIndex(text), 0);
    EXPECT_EQ(nav.SetHighlightRange(0, 2), 0);
    // The failed calls left the caller's variable as it was.
    EXPECT_EQ(start, -1);
    // A range past the int range is refused rather than wrapped.
    gFake.answers["getSelectionRange"] = {"2147483000", "1000"};
    // 2147483000 + 1000 is 2147484000, above the largest 32-bit int, 2147483647.
    EXPECT_EQ(nav.GetHighlightRange(&start, &end), 0);
}

TEST_F(MSWordNavigatorTest, OverlappingSelectionsApplyOnlyTheLatest) {
    CMSWordNavigatorW nav;
    ASSERT_EQ(nav.Init(), 1);
    gFake.nav = &nav;
    gFake.nested = {{20, 25}, {31, 30}};
    gFake.calls.clear();
    // While the script handles 1 to 2, the two nested selections return 1 at once without reaching
    // it. The later one replaces the earlier, so 20 to 25 is never sent, and 31 to 30 goes out as
    // start 30, length 1 when the first call returns.
    EXPECT_EQ(nav.SetHighlightRange(1, 2), 1);
    EXPECT_EQ(gFake.nestedResults, (std::vector<int>{1, 1}));
    EXPECT_EQ(gFake.calls,
              (std::vector<std::string>{"setSelectionRange 1 1", "setSelectionRange 30 1"}));
    // The answer is that of the last call.
    gFake.nested = {{5, 6}};
    gFake.calls.clear();
    gFake.nestedResults.clear();
    gFake.answers.erase("setSelectionRange");
    EXPECT_EQ(nav.SetHighlightRange(1, 2), 0);
    // The waiting selection is still sent although the first call failed.
    EXPECT_EQ(gFake.calls.size(), 2u);
    // Afterwards a selection calls the script at once again.
    gFake.calls.clear();
    gFake.answers["setSelectionRange"] = {};
    // Also shows that the failures above did not leave the navigator waiting for a call to end.
    EXPECT_EQ(nav.SetHighlightRange(8, 9), 1);
    EXPECT_EQ(gFake.calls, std::vector<std::string>{"setSelectionRange 8 1"});
}

// ---- the executable runner ---------------------------------------------------

class HostScriptTest : public ::testing::Test {
protected:
    // The time-out is not tied to one script, so a value set in one test would carry over to the
    // next.
    void TearDown() override { HostScript_SetTimeout(0); }
    std::string writeScript(const std::string &body) {
        std::string path = m_folder.file("script");
        EXPECT_TRUE(TestWriteFile(path, "#!/bin/sh\n" + body));
        // The script is started as a program, so it needs the execute bit.
        chmod(path.c_str(), 0700);
        return path;
    }
    TestTempFolder m_folder;
};

TEST_F(HostScriptTest, RunsTheHandlerAndReadsItsLines) {
    // The handler arrives as the first argument and its parameters after it. In "escaped" the
    // script prints a backslash and n inside the first line, a doubled backslash in the second,
    // and no newline after the last. "slow" writes its process id and then uses exec, so sleep
    // keeps that id and no child is left behind.
    std::string path = writeScript(
        "case \"$1\" in\n"
        "  echo) shift; for a in \"$@\"; do echo \"$a\"; done ;;\n"
        "  escaped) printf 'one\\\\ntwo\\nback\\\\\\\\slash\\nlast' ;;\n"
        "  fail) echo partial; exit 3 ;;\n"
        "  flood) head -c 2000000 /dev/zero | tr '\\0' x ;;\n"
        "  slow) echo $$ > \"$0.pid\"; exec sleep 30 ;;\n"
        "esac\n");
    HostScript *script = HostScript_Load(path.c_str());
    ASSERT_NE(script, nullptr);
    std::vector<std::string> results;
    ASSERT_EQ(HostScript_Call(script, "echo", {"3", "a b"}, &results), 1);
    EXPECT_EQ(results, (std::vector<std::string>{"3", "a b"}));
    ASSERT_EQ(HostScript_Call(script, "escaped", {}, &results), 1);
    EXPECT_EQ(results, (std::vector<std::string>{"one\ntwo", "back\\slash", "last"}));
    EXPECT_EQ(HostScript_Call(script, "fail", {}, &results), 0);
    // The line printed before the failing exit is dropped, and so are the three results of the
    // previous call.
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(HostScript_Call(script, "flood", {}, &results), 0);

    // Set only now, so that the calls above do not run under the short limit.
    HostScript_SetTimeout(300);
    double start = RunLoop_Now();
    EXPECT_EQ(HostScript_Call(script, "slow", {}, &results), 0);
    EXPECT_LT(RunLoop_Now() - start, 3.0);
    int pid = atoi(TestReadFile(path + ".pid").c_str());
    // Zero would come from a missing or empty file, and kill with 0 addresses the test's own
    // process group, which exists.
    ASSERT_GT(pid, 0);
    // Signal 0 only asks whether the process exists. An ended child that was not waited for still
    // does, so the error shows both.
    EXPECT_NE(kill(pid, 0), 0);  // ended and collected
    HostScript_Unload(&script);
    EXPECT_EQ(script, nullptr);
    EXPECT_EQ(HostScript_Load(m_folder.file("missing").c_str()), nullptr);
}
