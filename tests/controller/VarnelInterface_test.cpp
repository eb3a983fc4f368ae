// Tests of the main program's side of the topic companion link
// (controller/VarnelInterface.cpp) against the real companion program
// Varnel on the English topic data: the test plays the main program over
// the prediction fixture's English vocabulary, launches the companion,
// sends it seed texts and commands over the real ports and waits on what
// comes back (replies, the companion's posts, the process's exit).
//
// The English data folder is build/data of the source tree (made by
// tools/build_data.sh) or the one TAVIX_DATA_DIR names; without it the
// tests skip.
#include "controller/VarnelInterface.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MapCommon/KVT.h"
#include "controller/varnellink/VarnelLink.h"
#include "platform/MsgPort.h"
#include "platform/MsgPortFrame.h"
#include "platform/PlatLaunch.h"
#include "platform/RunLoop.h"
#include "prediction/PredCand.h"
#include "prediction/TopicWordSource.h"
#include "store/Kvn.h"
#include "store/MRVDbMan.h"
#include "store/VLIF.h"
#include "store/WdXtr.h"
#include "tests/prediction/PredFixture.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

#ifndef TAVIX_DEFAULT_DATA_DIR
#define TAVIX_DEFAULT_DATA_DIR "build/data"
#endif

namespace {

typedef PREDICTIONRESULTS Rec;

// Every wait of these tests ends after this long.
constexpr double kDeadlineSeconds = 15.0;

std::string dataFolder() {
    const char *dir = getenv("TAVIX_DATA_DIR");
    return dir != nullptr && dir[0] != '\0' ? dir : TAVIX_DEFAULT_DATA_DIR;
}

bool isFolder(const std::string &path) {
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Serves this thread's run loop until done() holds or the deadline passes.
bool serveUntil(const std::function<bool()> &done) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds((int)(kDeadlineSeconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        RunLoop_RunInMode(nullptr, kRunLoopDefaultMode, 0.05, 1);
    }
    return true;
}

std::string narrow(const unsigned short *text) {
    std::string s;
    for (; text != nullptr && *text != 0; ++text) s.push_back(*text < 0x80 ? (char)*text : '?');
    return s;
}

std::vector<unsigned short> units(const std::u16string &text) {
    std::vector<unsigned short> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

// Asks the companion's port id and returns the reply ("<none>" on failure).
std::string ask(int id) {
    MsgRemotePort *port = MsgPort_OpenRemote(kVLNKCompanionPort);
    if (port == nullptr) return "<none>";
    void *data = nullptr;
    size_t nBytes = 0;
    const int rc = MsgPort_Send(port, id, nullptr, 0, 1.0, 2.0, "test.ask", &data, &nBytes);
    MsgPort_CloseRemote(&port);
    std::string reply = rc == kMsgPortSuccess ? std::string(static_cast<char *>(data), nBytes)
                                              : std::string("<none>");
    free(data);
    return reply;
}

class VarnelLinkTest : public PredFixture {
protected:
    void SetUp() override {
        if (!isFolder(dataFolder() + "/en_std")) GTEST_SKIP() << "no English data folder";
        ASSERT_FALSE(m_root.path().empty());
        // A machine data folder that holds the topic data, private ports,
        // the companion program, no display, and a short main program watch.
        ASSERT_EQ(0, mkdir(m_root.file("shared").c_str(), 0700));
        ASSERT_EQ(0, mkdir(m_root.file("shared/Tavix").c_str(), 0700));
        char real[4096];
        ASSERT_NE(nullptr, realpath(dataFolder().c_str(), real));
        ASSERT_EQ(0, symlink(real, m_root.file("shared/Tavix/Varnels").c_str()));
        ASSERT_EQ(0, mkdir(m_root.file("ports").c_str(), 0700));
        TestEnvironment::set("TAVIX_ROOT", m_root.path().c_str());
        TestEnvironment::set("TAVIX_PORT_DIR", m_root.file("ports").c_str());
        TestEnvironment::set("TAVIX_VARNEL_PROGRAM", VARNEL_PATH);
        TestEnvironment::set("QT_QPA_PLATFORM", "offscreen");
        TestEnvironment::set("TAVIX_VARNEL_CHECK_SECONDS", "0.2");
        PredFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(1, VLIF_Init());
        VLIF_SetEngageVarnel(1);
    }

    void TearDown() override {
        VLIF_SetEngageVarnel(0);
        VLIF_Deinit();
        VLIF_SetSpeaker(nullptr);
        if (!IsSkipped()) PredFixture::TearDown();
    }

    // Launches the companion and waits until its database is loaded: the
    // parameters it answers are then the vocabulary's (200 words, 98 %).
    void launch() {
        ASSERT_EQ(1, VLIF_IsVarnelInstalled());
        ASSERT_EQ(1, VLIF_LaunchVarnel());
        int maxWords = 0, generality = 0;
        ASSERT_TRUE(serveUntil([&] {
            return VLIF_GetParameters(&maxWords, &generality) && maxWords == 200 &&
                   generality == 98;
        })) << "the companion did not load its database";
    }

    TestEnvironment m_env{{"TAVIX_ROOT", "TAVIX_PORT_DIR", "TAVIX_VARNEL_PROGRAM",
                           "QT_QPA_PLATFORM", "TAVIX_VARNEL_CHECK_SECONDS"}};
    TestTempFolder m_root;
};

TEST_F(VarnelLinkTest, SeedTextBringsTopicWordsIntoTheNextPrediction) {
    launch();
    if (HasFatalFailure()) return;
    const std::u16string seed = u"football match goal players";
    ASSERT_EQ(1, VLIF_FeedTopicSeed(units(seed).data()));
    EXPECT_EQ("football match goal players", narrow(VLIF_GetCurrentSeeds()));
    const int n = VLIF_GetNumOfTopicWords();
    ASSERT_GT(n, 0);

    // The most frequent plain word of at least five letters.
    int best = -1;
    for (int k = 0; k < n; ++k) {
        const std::string word = narrow(VLIF_GetTopicWordAt(k));
        bool plain = word.size() >= 5;
        for (char c : word) plain = plain && c >= 'a' && c <= 'z';
        if (plain && (best < 0 || VLIF_GetFreqAt(k) > VLIF_GetFreqAt(best))) best = k;
    }
    ASSERT_GE(best, 0);
    const std::string word = narrow(VLIF_GetTopicWordAt(best));
    const std::u16string prefix(word.begin(), word.begin() + 3);

    // The word is in no dictionary of the fixture: only the companion step
    // brings it, weighted by its share of the matching frequencies.
    predict(u"", prefix, kPredOptInVocab);
    const Rec *rec = find(word);
    ASSERT_NE(nullptr, rec) << word;
    EXPECT_NE(0u, rec->flags & Rec::DT);
    EXPECT_EQ(1, VLIF_ContextSearch(units(prefix).data()));
    ASSERT_GT(VLIF_GetNumOfMatchingWords(), 0);
    unsigned frequency = 0;
    ASSERT_EQ(1, VLIF_FindTopicWord(units(std::u16string(word.begin(), word.end())).data(), 1,
                                    &frequency));
    EXPECT_EQ(VLIF_GetFreqAt(best), frequency);
    EXPECT_EQ(CompanionWeightedFreq(g_dwTotalBaseFreq, frequency, VLIF_GetTotalMatchingFreq(), 0),
              rec->B);

    // Not engaged, the word is gone from the list.
    VLIF_SetEngageVarnel(0);
    predict(u"", prefix, kPredOptInVocab);
    EXPECT_EQ(nullptr, find(word));
}

TEST_F(VarnelLinkTest, GeneralityAndFrequencyAnswersComeFromTheDatabase) {
    launch();
    if (HasFatalFailure()) return;
    ASSERT_EQ(1, VLIF_FeedTopicSeed(units(u"piano orchestra concert").data()));
    ASSERT_GT(VLIF_GetNumOfTopicWords(), 1);
    const std::vector<std::u16string> words = {
        std::u16string(reinterpret_cast<const char16_t *>(VLIF_GetTopicWordAt(0))),
        std::u16string(reinterpret_cast<const char16_t *>(VLIF_GetTopicWordAt(1))), u"qqzzxqq"};
    KWCounter docCounts, frequencies;
    for (const std::u16string &w : words) {
        for (int i = 0; i < 3; ++i) {
            docCounts += units(w).data();
            frequencies += units(w).data();
        }
    }
    ASSERT_EQ(1, VLIF_QueryGeneralities(&docCounts));
    ASSERT_EQ(1, VLIF_QueryFrequencies(&frequencies));

    // The same answers straight from the database, every entry (the first
    // one too) replaced.
    std::string folder = m_root.file("shared/Tavix/Varnels/");
    ASSERT_EQ(1, Kvn_LoadKalvoren(1, 1, folder.c_str(), nullptr, 0));
    for (const std::u16string &w : words) {
        SCOPED_TRACE(std::string(w.begin(), w.end()));
        const uint32_t kwd = MRVDbMan_FindKwdId(units(w).data());
        int expectedDocs = 0, expectedFreq = 0;
        if (kwd != 0) {
            expectedDocs = MRVDbMan_GetDocCountForKwd((int32_t)kwd);
            uint32_t *row = MRVDbMan_CopyDocEnumForKwd((int32_t)kwd);
            for (int k = 0; k < MRVDbMan_GetEnumLength(row); ++k)
                expectedFreq += MRVDbMan_GetNthItemFreq(row, k);
            MRVDbMan_DisposeEnum(&row);
        }
        const int *docs = static_cast<const int *>(
            KVT_GetValueForKey(docCounts.GetKVTableHandle(), units(w).data()));
        const int *freq = static_cast<const int *>(
            KVT_GetValueForKey(frequencies.GetKVTableHandle(), units(w).data()));
        ASSERT_NE(nullptr, docs);
        ASSERT_NE(nullptr, freq);
        EXPECT_EQ(expectedDocs, *docs);
        EXPECT_EQ(expectedFreq, *freq);
        if (w != u"qqzzxqq") {
            EXPECT_GT(*docs, 0);
        }
    }
    Kvn_unload();
}

TEST_F(VarnelLinkTest, ShowHideToggleAndQuit) {
    launch();
    if (HasFatalFailure()) return;
    EXPECT_EQ(std::string(1, '\0'), ask(kVLNKMsgIsVisible));

    ASSERT_EQ(1, VLIF_Show());
    ASSERT_TRUE(serveUntil([] { return VLIF_IsCompanionShown() == 1; }));
    EXPECT_EQ(std::string(1, '\1'), ask(kVLNKMsgIsVisible));

    ASSERT_EQ(1, VLIF_Hide());
    ASSERT_TRUE(serveUntil([] { return VLIF_IsCompanionShown() == 0; }));
    EXPECT_EQ(std::string(1, '\0'), ask(kVLNKMsgIsVisible));

    ASSERT_EQ(1, VLIF_ToggleVarnel());
    ASSERT_TRUE(serveUntil([] { return VLIF_IsCompanionShown() == 1; }));
    ASSERT_EQ(1, VLIF_ToggleVarnel());
    ASSERT_TRUE(serveUntil([] { return VLIF_IsCompanionShown() == 0; }));

    // Quitting, the companion takes its words back (message 3) and ends.
    ASSERT_EQ(1, VLIF_FeedTopicSeed(units(u"football").data()));
    ASSERT_GT(VLIF_GetNumOfTopicWords(), 0);
    const int pid = VLIF_LaunchedPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(1, VLIF_Quit());
    ASSERT_TRUE(serveUntil([] { return VLIF_GetNumOfTopicWords() == 0; }));
    int status = -1;
    EXPECT_EQ(1, PlatLaunch_Wait(pid, (int)(kDeadlineSeconds * 1000), &status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(0, VLIF_IsVarnelRuning());
}

// A stand-in for the main program's port that answers the vocabulary
// question and counts the requests.
void answerVocab(MsgLocalPort *, int32_t id, const void *, size_t, int, void **replyData,
                 size_t *replyBytes, void *userData) {
    ++*static_cast<int *>(userData);
    if (id != kVLNKMsgVocab) return;
    static const char kVocab[] = "1_2_1_200_98";
    *replyData = malloc(sizeof kVocab);
    memcpy(*replyData, kVocab, sizeof kVocab);
    *replyBytes = sizeof kVocab;
}

TEST_F(VarnelLinkTest, CompanionQuitsWhenTheMainProgramHasGone) {
    // The main program here is a bare port that the test can take away
    // without telling the companion anything.
    VLIF_Deinit();
    int requests = 0;
    MsgLocalPort *mainPort =
        MsgPort_CreateLocal(kVLNKMainPort, answerVocab, &requests, nullptr, kRunLoopCommonMode);
    ASSERT_NE(nullptr, mainPort);
    const char *argv[] = {"Varnel", nullptr};
    int pid = 0;
    ASSERT_EQ(0, PlatLaunch_Start(VARNEL_PATH, argv, 0, -1, &pid));
    // Without arguments it asks the frame (5) and the vocabulary (4).
    EXPECT_TRUE(serveUntil([&] { return requests >= 2; }));
    EXPECT_TRUE(serveUntil([] { return VLIF_IsVarnelRuning() == 1; }));
    MsgPort_DisposeLocal(&mainPort);
    int status = -1;
    ASSERT_EQ(1, PlatLaunch_Wait(pid, (int)(kDeadlineSeconds * 1000), &status));
    EXPECT_EQ(0, status);
}

// The main program's port serves processes of our own user only: a topic
// block from another user is dropped unanswered and changes nothing, while
// the same block from us replaces the table.
TEST(VarnelLinkPeers, TopicWordsFromAnotherUserAreDropped) {
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    const uid_t kNobody = 65534;
    TestTempFolder root;
    TestEnvironment env({"TAVIX_PORT_DIR"});
    ASSERT_EQ(0, mkdir(root.file("ports").c_str(), 0700));
    TestEnvironment::set("TAVIX_PORT_DIR", root.file("ports").c_str());
    ASSERT_EQ(1, VLIF_Init());
    const std::string block = VLNK_EncodeTopic(u"seed", 1, u"intruder,5,");
    const std::string socketPath = root.file("ports") + "/" + kVLNKMainPort;
    // Open the way for the other user, so that only the uid check stands.
    ASSERT_EQ(0, chmod(root.path().c_str(), 0711));
    ASSERT_EQ(0, chmod(root.file("ports").c_str(), 0711));
    ASSERT_EQ(0, chmod(socketPath.c_str(), 0666));
    MsgFrameHeader msg = {};
    msg.kind = kMsgFrameRequest;
    msg.flags = kMsgFrameWantsReply;
    msg.msgId = kVLNKMsgTopic;
    msg.seq = 1;
    std::vector<unsigned char> frame(kMsgFrameMaxRecordBytes);
    frame.resize(
        MsgFrame_BuildRecord(&msg, block.data(), block.size(), 0, frame.data(), frame.size()));
    const pid_t child = TestForkForeignSender(kNobody, socketPath, frame, 5000);
    ASSERT_GE(child, 0);
    int status = -1;
    EXPECT_TRUE(serveUntil([&] { return waitpid(child, &status, WNOHANG) == child; }));
    if (!WIFEXITED(status)) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    ASSERT_EQ(0, chmod(root.file("ports").c_str(), 0700));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));  // dropped unanswered
    EXPECT_EQ(0, VLIF_GetNumOfTopicWords());

    MsgRemotePort *port = MsgPort_OpenRemote(kVLNKMainPort);
    ASSERT_NE(nullptr, port);
    EXPECT_EQ(kMsgPortSuccess, MsgPort_Send(port, kVLNKMsgTopic, block.data(), block.size(), 1.0,
                                            1.0, nullptr, nullptr, nullptr));
    MsgPort_CloseRemote(&port);
    EXPECT_TRUE(serveUntil([] { return VLIF_GetNumOfTopicWords() == 1; }));
    EXPECT_EQ("intruder", narrow(VLIF_GetTopicWordAt(0)));
    EXPECT_EQ(5u, VLIF_GetFreqAt(0));
    VLIF_Deinit();
}

}  // namespace
