// The whole chain end to end with the office suite's word processor as the
// host (tests/host/support/WriterHost.cpp) instead of the GTK editor: its
// text is a document of paragraphs, the one with the caret focused, and the
// words go into that one alone. One test walks through typing, choosing,
// speech and Esc on one instance, as the word processor takes long to
// start.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/controller/TavixChainFixture.h"

namespace {

class WriterChain : public TavixChain {
protected:
    void startWriter(const std::string &text) {
        DeskChainPaths paths;
        paths.tavix = TAVIX_PATH;
        paths.tvxime = TVXIME_PATH;
        paths.editor = WRITER_HOST_PATH;
        paths.resources = RESOURCES_PATH;
        paths.data = m_data.path();
        DeskHostOptions options;
        options.viewText = text;
        // The word processor takes long to start on a busy machine; its
        // wrapper waits up to 90 s for it.
        options.readySeconds = 100;
        ASSERT_TRUE(m_chain.start(paths, options)) << m_chain.error() << traceTail();
        // The program follows the paragraph once it has read its context
        // there; keys typed before would reach the word processor unseen.
        ASSERT_TRUE(m_chain.waitFor(
            [&]() {
                for (const std::string &line : m_chain.traceLines())
                    if (line.compare(0, 15, "DetectContext> ") == 0) return true;
                return false;
            },
            kStepSeconds))
            << traceTail();
    }
};

TEST_F(WriterChain, TypingInAParagraphOffersWordsAndANumberTypesTheChosenOne) {
    const char *wanted = getenv("TAVIX_WRITER_CHAIN");
    if (wanted == nullptr || std::string(wanted) != "1")
        GTEST_SKIP() << "the word processor's chain runs with TAVIX_WRITER_CHAIN=1";
    // The caret starts in the first of two paragraphs.
    ASSERT_NO_FATAL_FAILURE(startWriter("\nDear Sir"));
    std::vector<std::string> list = typeUntilOffered("hel", "hello");
    ASSERT_FALSE(list.empty());
    size_t mark = m_chain.events().size();
    ASSERT_NO_FATAL_FAILURE(choose(list, "hello"));
    // The number typed the word, not a digit.
    expectText("hello ", 6);
    int spoken = m_chain.waitForEvent(DeskChainEvent::kSpoken, mark, kStepSeconds);
    ASSERT_GE(spoken, 0) << traceTail();
    EXPECT_EQ(m_chain.events()[spoken].words, std::vector<std::string>{"hello"});
    ASSERT_GE(m_chain.waitForEvent(DeskChainEvent::kInjected, mark, kStepSeconds), 0)
        << traceTail();

    // Esc right after the choice puts back what was typed.
    ASSERT_TRUE(DeskPressCombo("Escape"));
    expectText("hel", 3);
}

}  // namespace
