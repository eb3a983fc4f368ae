// The input-method navigator over the server and a fake input method: the
// Init probe, the getters with known and unknown answers, and asking for a
// whole range whatever the caller's limit.
#include "host/TSMNavigator.h"

#include <gtest/gtest.h>

#include <string>

#include "host/IMSL.h"
#include "host/IMSvr.h"
#include "host/imlink/IMCS.h"
#include "platform/RunLoop.h"
#include "tests/host/FakeIMClient.h"
#include "tests/support/TestChild.h"

namespace {

// Checks CTSMNavigatorW by comparing the requests it sends with the answers its getters give. Each
// fixture test runs against a started server with FakeIMClient as the input method: canned replies
// go in through setReply, and the requests that arrive are read back through received(). The order
// of setup matters: the input sources below must be installed before the server starts, and the
// fake must have sent one message before the server has a client port to ask.
const IMSLInputSources kListed = {
    [] { return 0; },
    [] {},
    [](std::vector<std::string> *names) {
        *names = {kIMSLEngineName};
        return 0;
    },
    [](std::string *name) {
        *name = "";
        return 0;
    },
    [](const char *) { return 0; },
};

std::string narrow(const CFlexStr<unsigned short> &text) {
    std::string out;
    // The cast keeps the low byte, so this suits only ASCII text: unit 0x0101 would come out as
    // 0x01.
    for (int i = 0; i < text.GetLength(); i++) out += (char)text.GetAt(i);
    return out;
}

class TSMNavigatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        IMSL_SetInputSources(&kListed);
        ASSERT_EQ(IMSvr_Init(), 1);
        ASSERT_TRUE(m_client.start());
        // The first message makes the fake the server's input method.
        ASSERT_TRUE(m_client.post(kIMMsgMouseUp));
        double deadline = RunLoop_Now() + 5;
        // The loop has to run here for the server to take in the posted message. Each pass waits
        // at most 0.05 s and the whole wait 5 s, so a lost message fails the assertion below
        // instead of hanging.
        while (IMSvr_GetCurrentClientPortName()[0] == 0 && RunLoop_Now() < deadline)
            RunLoop_RunInMode(nullptr, nullptr, 0.05, true);
        ASSERT_STRNE(IMSvr_GetCurrentClientPortName(), "");
        m_client.setReply(kIMMsgDocAccess, {1});
    }
    void TearDown() override {
        m_client.stop();
        IMSvr_Deinit();
        IMCS_RemoveSharedMemory();
        IMSL_SetInputSources(nullptr);
    }
    // Replies stay set until replaced, which is why Init can ask for length and selection twice
    // and get the same answers.
    void document(const std::u16string &text, int64_t selStart, int64_t selLength) {
        m_client.setReply(kIMMsgGetDocLength, FakeBytesOfInt32((int32_t)text.size()));
        m_client.setReply(kIMMsgGetSelectedRange, FakeBytesOfInt64Pair(selStart, selLength));
        m_client.setReply(kIMMsgGetRangeText, FakeBytesOfUnits(text, true));
    }
    std::vector<int32_t> codes() {
        std::vector<int32_t> out;
        for (const auto &m : m_client.received()) out.push_back(m.code);
        return out;
    }

    // Declared before the client, so it is built first and destroyed last.
    TestPortFolder m_folder;
    FakeIMClient m_client;
};

}  // namespace

TEST_F(TSMNavigatorTest, InitProbesOneUnitThenReadsTheRanges) {
    document(u"hello", 2, 1);
    CTSMNavigatorW nav;
    EXPECT_EQ(nav.Init(), 1);
    EXPECT_EQ(codes(), (std::vector<int32_t>{kIMMsgDocAccess, kIMMsgGetDocLength,
                                             kIMMsgGetSelectedRange, kIMMsgGetRangeText,
                                             kIMMsgGetDocLength, kIMMsgGetSelectedRange}));
    // The pair is location and length, not start and end. Index 3 is the text request, after
    // access, length and selection.
    EXPECT_EQ(m_client.received()[3].data, FakeBytesOfInt64Pair(0, 1));
    int start = -1, end = -1;
    ASSERT_EQ(nav.GetHighlightRange(&start, &end), 1);
    EXPECT_EQ(start, 2);
    // The end is exclusive: location 2 plus length 1 gives 3.
    EXPECT_EQ(end, 3);
    ASSERT_EQ(nav.GetDocumentLimits(&start, &end), 1);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(nav.SetHighlightRange(0, 1), 0);
}

TEST_F(TSMNavigatorTest, AnEmptyDocumentIsProbedWithAnEmptyRange) {
    document(u"", 0, 0);
    CTSMNavigatorW nav;
    EXPECT_EQ(nav.Init(), 1);
    auto received = m_client.received();
    ASSERT_GE(received.size(), 4u);
    EXPECT_EQ(received[3].code, kIMMsgGetRangeText);
    // With length 0 the probe shrinks from one unit to none, so it never asks past the end of the
    // document.
    EXPECT_EQ(received[3].data, FakeBytesOfInt64Pair(0, 0));
    int start = -1, end = -1;
    ASSERT_EQ(nav.GetDocumentLimits(&start, &end), 1);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
}

TEST_F(TSMNavigatorTest, UnknownAnswersMakeTheGettersFailButInitStillAnswers) {
    struct Case {
        int64_t location, length;
    } cases[] = {{kIMUnknown, 0}, {3, kIMUnknown}, {kIMUnknown, kIMUnknown}};
    for (const Case &c : cases) {
        document(u"abc", c.location, c.length);
        CTSMNavigatorW nav;
        EXPECT_EQ(nav.Init(), 1);
        int start = -1, end = -1;
        EXPECT_EQ(nav.GetHighlightRange(&start, &end), 0);
        // A failing getter leaves the caller's variable untouched.
        EXPECT_EQ(start, -1);
    }
    // No document access at all: Init still answers 1, the probe stops early.
    m_client.setReply(kIMMsgDocAccess, {0});
    // The length of 3 set in the loop would otherwise still be answered.
    m_client.setReply(kIMMsgGetDocLength, FakeBytesOfInt32(kIMUnknown));
    CTSMNavigatorW nav;
    // The fake's record keeps growing across the loop, so only the difference counts: one more
    // message, the access question.
    size_t before = m_client.received().size();
    EXPECT_EQ(nav.Init(), 1);
    EXPECT_EQ(m_client.received().size(), before + 1);
    int start = -1, end = -1;
    EXPECT_EQ(nav.GetDocumentLimits(&start, &end), 0);
}

TEST_F(TSMNavigatorTest, SubRangeAsksForTheWholeRange) {
    m_client.setReply(kIMMsgGetRangeText, FakeBytesOfUnits(u"defgh", true));
    CTSMNavigatorW nav;
    CFlexStr<unsigned short> text;
    int gotStart = -1, gotEnd = -1;
    ASSERT_EQ(nav.GetDocumentSubRangeText(3, 8, text, 2, &gotStart, &gotEnd), 1);
    // The limit of 2 does not shorten the request: 3 to 8 goes out as location 3, length 5.
    EXPECT_EQ(m_client.received().back().data, FakeBytesOfInt64Pair(3, 5));
    EXPECT_EQ(narrow(text), "defgh");
    EXPECT_EQ(gotStart, 3);
    EXPECT_EQ(gotEnd, 8);
    // Fewer units than asked: the range reported is what came.
    m_client.setReply(kIMMsgGetRangeText, FakeBytesOfUnits(u"de", true));
    ASSERT_EQ(nav.GetDocumentSubRangeText(3, 8, text, 10, &gotStart, &gotEnd), 1);
    EXPECT_EQ(narrow(text), "de");
    // Start 3 plus the two units received gives 5, not the 8 asked for.
    EXPECT_EQ(gotEnd, 5);
    EXPECT_EQ(nav.GetDocumentSubRangeText(8, 3, text, 10, &gotStart, &gotEnd), 0);
    // The selected text.
    m_client.setReply(kIMMsgGetSelectedText, FakeBytesOfUnits(u"sel", false));
    ASSERT_EQ(nav.GetSelectedTextNoIndex(text), 1);
    EXPECT_EQ(narrow(text), "sel");
    // The same string still holds "sel", so an empty reply must clear it and yet count as success.
    m_client.setReply(kIMMsgGetSelectedText, {});
    ASSERT_EQ(nav.GetSelectedTextNoIndex(text), 1);
    EXPECT_EQ(narrow(text), "");
}

TEST_F(TSMNavigatorTest, WithoutTheServerEveryGetterFails) {
    // TearDown repeats both calls, so each must tolerate being called twice.
    m_client.stop();
    IMSvr_Deinit();
    CTSMNavigatorW nav;
    EXPECT_EQ(nav.Init(), 1);
    int start = -1, end = -1;
    EXPECT_EQ(nav.GetDocumentLimits(&start, &end), 0);
    EXPECT_EQ(nav.GetHighlightRange(&start, &end), 0);
    CFlexStr<unsigned short> text;
    EXPECT_EQ(nav.GetDocumentSubRangeText(0, 2, text, 2, &start, &end), 0);
    // Unlike the other getters this one answers 1 with empty text, so its result cannot tell a
    // stopped server from an empty selection.
    EXPECT_EQ(nav.GetSelectedTextNoIndex(text), 1);
    EXPECT_EQ(text.GetLength(), 0);
    EXPECT_EQ(start, -1);
}
