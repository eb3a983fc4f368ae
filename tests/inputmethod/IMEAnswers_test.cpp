// The input method's answers from the client's reported state.
#include "inputmethod/IMEAnswers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/imlink/IMLinkFormat.h"

namespace {

// Cursor and anchor are offsets in UTF-16 units and may come in either order. No caret rectangle
// is set here, so a test that needs one fills it in afterwards.
IMEClientState client(const std::u16string &text, int cursor, int anchor) {
    IMEClientState state;
    state.hasClient = true;
    state.hasText = true;
    state.units.assign(text.begin(), text.end());
    state.cursor = cursor;
    state.anchor = anchor;
    return state;
}

// Copies with memcpy because a reply's bytes need not be aligned for T. A read past the end gives
// zero instead of failing, so a test expecting 0 should check the reply's size as well.
template <typename T>
T at(const std::vector<unsigned char> &bytes, size_t offset) {
    T value{};
    if (offset + sizeof(T) <= bytes.size()) memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The request is two 64-bit integers in the machine's own byte order: location in bytes 0 to 7,
// length in bytes 8 to 15.
std::vector<unsigned char> rangeRequest(int64_t location, int64_t length) {
    std::vector<unsigned char> bytes(16);
    memcpy(bytes.data(), &location, 8);
    memcpy(bytes.data() + 8, &length, 8);
    return bytes;
}

// An odd last byte is dropped by the division, so compare sizes where the exact byte count
// matters.
std::u16string unitsOf(const std::vector<unsigned char> &bytes) {
    std::u16string text(bytes.size() / 2, u'\0');
    if (!text.empty()) memcpy(&text[0], bytes.data(), text.size() * 2);
    return text;
}

}  // namespace

TEST(IMEAnswers, WithoutClientOrTextTheAnswersAreUnknown) {
    std::vector<unsigned char> reply;
    IMEClientState none;
    ASSERT_TRUE(IMEAns_DocLength(none, &reply));
    EXPECT_EQ(reply.size(), 4u);
    EXPECT_EQ(at<int32_t>(reply, 0), kIMUnknown);
    EXPECT_FALSE(IMEAns_DocAccess(none, &reply));
    ASSERT_TRUE(IMEAns_SelectedRange(none, &reply));
    ASSERT_EQ(reply.size(), 16u);
    EXPECT_EQ(at<int64_t>(reply, 0), kIMUnknown);
    EXPECT_EQ(at<int64_t>(reply, 8), kIMUnknown);
    IMEAns_CaretReport(none, &reply);
    ASSERT_EQ(reply.size(), 4u);
    EXPECT_EQ(at<int16_t>(reply, 0), kIMUnknown);
    EXPECT_EQ(at<int16_t>(reply, 2), kIMUnknown);

    // A client without text differs from no client: document access is now answered, with a single
    // 0 byte, where it was refused above.
    IMEClientState noText;
    noText.hasClient = true;
    ASSERT_TRUE(IMEAns_DocAccess(noText, &reply));
    EXPECT_EQ(reply, std::vector<unsigned char>{0});
    std::vector<unsigned char> request = rangeRequest(0, 1);
    EXPECT_FALSE(IMEAns_RangeText(noText, request.data(), request.size(), &reply));
}

TEST(IMEAnswers, LengthRangeAndSelectionFromTheText) {
    std::vector<unsigned char> reply;
    // The caret is after the anchor, so the range starts at the smaller offset, 6, and has length
    // 8 - 6 = 2: units 6 and 7, "wo".
    IMEClientState state = client(u"hello world", 8, 6);
    ASSERT_TRUE(IMEAns_DocLength(state, &reply));
    EXPECT_EQ(at<int32_t>(reply, 0), 11);
    ASSERT_TRUE(IMEAns_DocAccess(state, &reply));
    EXPECT_EQ(reply, std::vector<unsigned char>{1});
    ASSERT_TRUE(IMEAns_SelectedRange(state, &reply));
    EXPECT_EQ(at<int64_t>(reply, 0), 6);
    EXPECT_EQ(at<int64_t>(reply, 8), 2);
    ASSERT_TRUE(IMEAns_SelectedText(state, &reply));
    EXPECT_EQ(unitsOf(reply), u"wo");

    // With both ends at 8 nothing is selected. The reply still holds "wo" from the call before, so
    // this also checks that a refusal empties it.
    state.anchor = state.cursor;
    EXPECT_FALSE(IMEAns_SelectedText(state, &reply));
    EXPECT_TRUE(reply.empty());
    state.cursor = 12;  // past the text: not trusted
    ASSERT_TRUE(IMEAns_SelectedRange(state, &reply));
    EXPECT_EQ(at<int64_t>(reply, 0), kIMUnknown);
}

TEST(IMEAnswers, RangeTextIsCutAtTheEndAndTerminated) {
    IMEClientState state = client(u"abc", 3, 3);
    struct {
        int64_t location, length;
        bool answered;
        std::u16string units;  // with the terminator
    } cases[] = {
        {0, 3, true, std::u16string(u"abc\0", 4)},
        {1, 1, true, std::u16string(u"b\0", 2)},
        {2, 50, true, std::u16string(u"c\0", 2)},
        {3, 0, true, std::u16string(u"\0", 1)},
        {4, 1, false, u""},
        {-1, 2, false, u""},
        {0, -1, false, u""},
    };
    // Location 3, the end of the text, is still valid and yields just the terminator, while 4 is
    // refused. Length 50 from location 2 is cut to the one unit left.
    for (const auto &c : cases) {
        std::vector<unsigned char> request = rangeRequest(c.location, c.length), reply;
        EXPECT_EQ(IMEAns_RangeText(state, request.data(), request.size(), &reply), c.answered)
            << c.location << "," << c.length;
        EXPECT_EQ(unitsOf(reply), c.units) << c.location << "," << c.length;
    }
    // The range itself is valid, so only the stated size, one byte short of 16, can cause the
    // refusal.
    std::vector<unsigned char> request = rangeRequest(0, 1), reply;
    EXPECT_FALSE(IMEAns_RangeText(state, request.data(), 15, &reply));
}

TEST(IMEAnswers, SelectedTextIsCutAt511Units) {
    std::u16string text(600, u'x');
    text[0] = u'a';
    // The caret is before the anchor here. The marked first unit shows that the cut keeps the
    // start of the selection and drops its end.
    IMEClientState state = client(text, 0, 600);
    std::vector<unsigned char> reply;
    ASSERT_TRUE(IMEAns_SelectedText(state, &reply));
    EXPECT_EQ(reply.size(), (size_t)kIMMaxSelectedTextUnits * 2);
    EXPECT_EQ(unitsOf(reply)[0], u'a');
}

TEST(IMEAnswers, CaretReportIsTheLineBottomThenX) {
    // The first value is 300 + 17 = 317, the second is x unchanged.
    IMEClientState state = client(u"", 0, 0);
    state.hasCaretRect = true;
    state.caretX = 120;
    state.caretY = 300;
    state.caretHeight = 17;
    std::vector<unsigned char> reply;
    IMEAns_CaretReport(state, &reply);
    ASSERT_EQ(reply.size(), 4u);
    EXPECT_EQ(at<int16_t>(reply, 0), 317);
    EXPECT_EQ(at<int16_t>(reply, 2), 120);
}
