// The file panels' dispatch: a script answers before the program's runner,
// the runner sees the request as asked, and without either the panel counts
// as cancelled.
#include "ui/logic/FilePanel.h"

#include <gtest/gtest.h>

namespace {

// Copies of the requests that reached the runner. SetUp empties it, so its size counts the
// runner's calls within one test.
std::vector<FilePanelRequest> g_seen;

// Returns a path that no script here uses, so the result alone tells whether the runner or a
// script answered.
QString chooseMine(const FilePanelRequest &request) {
    g_seen.push_back(request);
    return QStringLiteral("/chosen/by/runner.vxv");
}

// Script and runner outlive a test, so TearDown removes both; otherwise the test that expects
// neither could be answered by a leftover.
class FilePanel : public testing::Test {
protected:
    void SetUp() override { g_seen.clear(); }
    void TearDown() override {
        FilePanel_RemoveScript();
        FilePanel_SetRunner(nullptr);
    }
};

TEST_F(FilePanel, WithoutRunnerOrScriptThePanelIsCancelled) {
    FilePanelRequest request;
    EXPECT_TRUE(FilePanel_Run(request).isEmpty());
}

TEST_F(FilePanel, TheRunnerAnswersTheRequestAsAsked) {
    FilePanel_SetRunner(chooseMine);
    FilePanelRequest request;
    request.kind = kFilePanelSave;
    request.folder = QStringLiteral("/start/here");
    request.proposedName = QStringLiteral("mine.vxv");
    request.suffixes = QStringList{QStringLiteral("vxv")};
    EXPECT_EQ(QStringLiteral("/chosen/by/runner.vxv"), FilePanel_Run(request));
    // Ends the test if the runner was not called exactly once, as g_seen[0] is read below.
    ASSERT_EQ(1u, g_seen.size());
    EXPECT_EQ(kFilePanelSave, g_seen[0].kind);
    EXPECT_EQ(QStringLiteral("/start/here"), g_seen[0].folder);
    EXPECT_EQ(QStringLiteral("mine.vxv"), g_seen[0].proposedName);
    EXPECT_EQ(QStringList{QStringLiteral("vxv")}, g_seen[0].suffixes);
}

TEST_F(FilePanel, AScriptAnswersBeforeTheRunnerUntilRemoved) {
    FilePanel_SetRunner(chooseMine);
    // One answer for two runs: the second finds the script used up and is cancelled, not passed on
    // to the runner.
    FilePanel_InstallScript({QStringLiteral("/scripted.vxv")});
    FilePanelRequest request;
    EXPECT_EQ(QStringLiteral("/scripted.vxv"), FilePanel_Run(request));
    EXPECT_TRUE(FilePanel_Run(request).isEmpty()) << "no answer left cancels";
    EXPECT_TRUE(g_seen.empty());
    // The run that found no answer left is recorded as well.
    EXPECT_EQ(2u, FilePanel_Asked().size());
    FilePanel_RemoveScript();
    // The runner set at the start was only hidden by the script and answers again without being
    // set anew.
    EXPECT_EQ(QStringLiteral("/chosen/by/runner.vxv"), FilePanel_Run(request));
}

// The name and extension come from the last part of the path only: a dot
// in a folder's name is no extension.
TEST(FilePanelNames, NameAndSuffixOfTheLastPart) {
    // The suffix is what follows the last dot, with its case kept: "archive.tar.gz" gives "gz" and
    // "plain.TXT" gives "TXT". A leading dot counts too, so ".hidden" has the suffix "hidden". A
    // path ending in a slash has an empty name.
    const struct {
        const char *path, *name, *suffix;
    } cases[] = {
        {"/home/u/Tavix/anna.vxv", "anna.vxv", "vxv"},
        {"/home/u/my.folder/anna", "anna", ""},
        {"/home/u/archive.tar.gz", "archive.tar.gz", "gz"},
        {"/home/u/.hidden", ".hidden", "hidden"},
        {"/home/u/name.", "name.", ""},
        {"/home/u/dir.d/", "", ""},
        {"plain.TXT", "plain.TXT", "TXT"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(QString::fromUtf8(c.name), FilePanel_FileName(QString::fromUtf8(c.path)));
        EXPECT_EQ(QString::fromUtf8(c.suffix), FilePanel_Suffix(QString::fromUtf8(c.path)));
    }
}

}  // namespace
