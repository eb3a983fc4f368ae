// The hot-key wrappers: each writes the shared table exactly as the server's
// writers are asked to (key codes and masks in the table's order, the
// number-key bytes, the block-all byte), the Escape key is counted, and
// nothing is written while the server is down.
#include "host/TVXHotKeys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/IMSL.h"
#include "host/IMSvr.h"
#include "host/imlink/IMCS.h"
#include "host/imlink/IMSharedTable.h"
#include "platform/PlatKeyCodes.h"
#include "tests/host/support/FakeInputSources.h"
#include "tests/support/TestChild.h"

namespace {

// The table as the server's writers store it: pairs from offset 9 and 1029
// in the link's byte order, the count at offset 5.
void putHotKey(std::vector<unsigned char> *t, int i, uint32_t code, uint32_t mask) {
    IMTable_SetHotKey(t->data(), i, IMCS_UInt32L2N(code), IMCS_UInt32L2N(mask));
}

class TVXHotKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        IMSL_SetInputSources(&FakeInputSourcesWithOurEngine());
        ASSERT_EQ(IMSvr_Init(), 1);
        m_view = IMCS_ObtainSharedMemory(nullptr, nullptr);
        ASSERT_NE(m_view, nullptr);
        m_table = IMCS_TableOfView(m_view);
    }
    void TearDown() override {
        while (TVXHK_EnableEscHotKey(0) && escEnabled()) {
        }
        IMSvr_Deinit();
        if (m_view != nullptr) IMCS_ReleaseSharedMemory(m_view);
        EXPECT_EQ(IMCS_RemoveSharedMemory(), 1);
        IMSL_SetInputSources(nullptr);
    }
    bool escEnabled() const {
        int n = IMTable_GetByte(m_table, kIMTableHotKeyCountOffset);
        for (int i = 0; i < n; i++) {
            uint32_t code, mask;
            IMTable_GetHotKey(m_table, i, &code, &mask);
            if (IMCS_UInt32N2L(code) == kPlatVKeyEscape && mask == 0) return true;
        }
        return false;
    }
    std::vector<unsigned char> table() const {
        return std::vector<unsigned char>(m_table, m_table + kIMTableBytes);
    }

    TestPortFolder m_folder;
    unsigned char *m_view = nullptr;
    unsigned char *m_table = nullptr;
};

// Each modifier flag sets its own bit of the mask; the three-valued flag is
// not part of the key; a clear moves the later pairs down.
TEST_F(TVXHotKeysTest, SetAndClearWriteThePairsByteForByte) {
    std::vector<unsigned char> expected = table();
    struct Case {
        uint16_t code;
        int tri, shift, control, option, command;
        uint32_t mask;
    } const cases[] = {
        {kPlatVKeyLeft, 2, 0, 0, 0, 0, 0}, {22, 0, 1, 0, 0, 0, 0x200}, {22, 1, 0, 1, 0, 0, 0x1000},
        {0, 2, 0, 0, 1, 0, 0x800},         {1, 2, 0, 0, 0, 1, 0x100},  {122, 2, 1, 1, 1, 1, 0x1B00},
    };
    int i = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(TVXHK_SetHotKey(c.code, c.tri, c.shift, c.control, c.option, c.command), 1);
        putHotKey(&expected, i++, c.code, c.mask);
    }
    // Present already (the flag differs): no second pair.
    EXPECT_EQ(TVXHK_SetHotKey(kPlatVKeyLeft, 0, 0, 0, 0, 0), 1);
    IMTable_SetByte(expected.data(), kIMTableHotKeyCountOffset, 6);
    EXPECT_EQ(table(), expected);

    EXPECT_EQ(TVXHK_ClearHotKey(22, 2, 1, 0, 0, 0), 1);
    EXPECT_EQ(TVXHK_ClearHotKey(22, 2, 1, 0, 0, 0), 0);
    for (int k = 1; k < 5; k++) {
        const Case &c = cases[k + 1];
        putHotKey(&expected, k, c.code, c.mask);
    }
    IMTable_SetByte(expected.data(), kIMTableHotKeyCountOffset, 5);
    EXPECT_EQ(table(), expected);

    EXPECT_EQ(TVKHK_ClearHotKeys(), 1);
    IMTable_SetByte(expected.data(), kIMTableHotKeyCountOffset, 0);
    EXPECT_EQ(table(), expected);
}

// The number keys: the range (either order), the parts by type, and a
// range with a bound <= 0 clears them while the parts stay.
TEST_F(TVXHotKeysTest, NumberKeyRangeAndParts) {
    struct Case {
        int first, last, type;
        int count, low, row, pad;
    } const cases[] = {
        {1, 9, 0, 9, 1, 1, 0},   {3, 1, 1, 3, 1, 0, 1},
        {2, 5, 2, 4, 2, 1, 1},   {4, 6, 7, 3, 4, 1, 1},  // other type: the parts stay
        {0, 6, 0, 0, -1, 1, 1},                          // cleared; parts stay
        {5, -1, 1, 0, -1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last) + " type " +
                     std::to_string(c.type));
        std::vector<unsigned char> expected = table();
        TVXHK_SetActiveNumKeyRange(c.first, c.last, c.type);
        IMTable_SetByte(expected.data(), kIMTableNumKeyCountOffset, (uint8_t)c.count);
        for (int d = 0; d < c.count; d++)
            IMTable_SetByte(expected.data(), kIMTableNumKeyDigitsOffset + d, (uint8_t)(c.low + d));
        IMTable_SetByte(expected.data(), kIMTableNumRowOffset, (uint8_t)c.row);
        IMTable_SetByte(expected.data(), kIMTableNumPadOffset, (uint8_t)c.pad);
        EXPECT_EQ(table(), expected);
    }
}

// Escape is counted: two enables and one disable leave it; the second
// disable removes it; a further disable answers the server's "not found".
TEST_F(TVXHotKeysTest, EscapeIsCounted) {
    ASSERT_EQ(TVXHK_SetHotKey(kPlatVKeyLeft, 2, 0, 0, 0, 0), 1);
    EXPECT_EQ(TVXHK_EnableEscHotKey(1), 1);
    EXPECT_EQ(TVXHK_EnableEscHotKey(1), 1);
    EXPECT_EQ(IMTable_GetByte(m_table, kIMTableHotKeyCountOffset), 2);
    EXPECT_EQ(TVXHK_EnableEscHotKey(0), 1);
    EXPECT_TRUE(escEnabled());
    EXPECT_EQ(TVXHK_EnableEscHotKey(0), 1);
    EXPECT_FALSE(escEnabled());
    EXPECT_EQ(IMTable_GetByte(m_table, kIMTableHotKeyCountOffset), 1);
    EXPECT_EQ(TVXHK_EnableEscHotKey(0), 0);
}

TEST_F(TVXHotKeysTest, BlockAllByte) {
    std::vector<unsigned char> expected = table();
    TVXHK_SetBlockAllKeystrokes(7);
    IMTable_SetByte(expected.data(), kIMTableBlockAllOffset, 1);
    EXPECT_EQ(table(), expected);
    EXPECT_EQ(TVXHK_IsBlockingAllKeystrokes(), 1);
    TVXHK_SetBlockAllKeystrokes(0);
    EXPECT_EQ(TVXHK_IsBlockingAllKeystrokes(), 0);
}

// With the server down nothing is written and the writers answer 0; a
// refused Escape enable is not counted, so the next enable, with the server
// up, really puts Escape into the table.
TEST_F(TVXHotKeysTest, NothingWhileTheServerIsDown) {
    IMSvr_Deinit();
    std::vector<unsigned char> before = table();
    EXPECT_EQ(TVXHK_SetHotKey(kPlatVKeyLeft, 2, 0, 0, 0, 0), 0);
    EXPECT_EQ(TVXHK_ClearHotKey(kPlatVKeyLeft, 2, 0, 0, 0, 0), 0);
    EXPECT_EQ(TVKHK_ClearHotKeys(), 0);
    EXPECT_EQ(TVXHK_EnableEscHotKey(1), 0);
    TVXHK_SetActiveNumKeyRange(1, 9, 2);
    TVXHK_SetBlockAllKeystrokes(1);
    EXPECT_EQ(table(), before);
    ASSERT_EQ(IMSvr_Init(), 1);
    EXPECT_EQ(TVXHK_EnableEscHotKey(1), 1);
    EXPECT_TRUE(escEnabled());
}

}  // namespace
