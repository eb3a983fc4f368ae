// The link's key record, envelope, codes and key translation rules.
#include "host/imlink/IMLinkFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/PlatKeyCodes.h"

// The first character lands in the top byte, so "kstk" packs as 0x6B, 0x73, 0x74, 0x6B from the
// high end down, whatever the machine's byte order.
TEST(IMLinkFormat, CodesSpellTheirCharactersMostSignificantFirst) {
    EXPECT_EQ(kIMMsgKeystroke, 0x6B73746B);  // "kstk"
    EXPECT_EQ(kIMMsgSelect, 0x73656C5F);     // "sel_"
    EXPECT_EQ((uint32_t)kIMMsgActivate >> 24, (uint32_t)'a');
}

TEST(IMLinkFormat, KeyRecordIsTwelveBytesAtTheirOffsets) {
    IMKeyRecord record = {0x11223344u, 0x00001900u, 0xABCD, kIMKeyRepeat};
    unsigned char bytes[kIMKeyRecordBytes];
    // Filling the buffer with 0xEE exposes a skipped byte: if the writer left the padding at
    // offset 11 alone, it would still read 0xEE and not 0.
    memset(bytes, 0xEE, sizeof bytes);
    IMFmt_WriteKeyRecord(record, bytes);
    // The expected values are compared as native integers, so the record's fields are in the
    // machine's own byte order.
    uint32_t keyCode = 0x11223344u, modifiers = 0x1900u;
    uint16_t character = 0xABCD;
    EXPECT_EQ(memcmp(bytes + 0, &keyCode, 4), 0);
    EXPECT_EQ(memcmp(bytes + 4, &modifiers, 4), 0);
    EXPECT_EQ(memcmp(bytes + 8, &character, 2), 0);
    EXPECT_EQ(bytes[10], 3);
    EXPECT_EQ(bytes[11], 0);  // padding is written, not left over

    IMKeyRecord back = {};
    ASSERT_EQ(IMFmt_ReadKeyRecord(bytes, sizeof bytes, &back), 1);
    EXPECT_EQ(back.keyCode, record.keyCode);
    EXPECT_EQ(back.modifiers, record.modifiers);
    EXPECT_EQ(back.character, record.character);
    EXPECT_EQ(back.kind, record.kind);
}

TEST(IMLinkFormat, ShortKeyRecordIsRefusedAndLeavesTheOutputAlone) {
    unsigned char bytes[kIMKeyRecordBytes] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 1, 0};
    IMKeyRecord record = {7, 7, 7, 7};
    // Length 11 lacks just the padding byte, and is refused all the same: the reader wants the
    // full 12 bytes, not merely the bytes that hold fields.
    for (size_t n : {0, 1, 11}) {
        EXPECT_EQ(IMFmt_ReadKeyRecord(bytes, n, &record), 0) << n;
        EXPECT_EQ(record.keyCode, 7u);
    }
    EXPECT_EQ(IMFmt_ReadKeyRecord(nullptr, 12, &record), 0);
}

TEST(IMLinkFormat, ModifierMaskDependsOnTheKey) {
    const uint32_t all = kPlatModAll;
    // Shift and Caps Lock are dropped for the tested keys. The left arrow loses these three
    // modifiers as well, while 122 and 127 keep them under the same input.
    const uint32_t kept = kPlatModCommand | kPlatModOption | kPlatModControl;
    struct {
        uint32_t keyCode, modifiers, expected;
    } cases[] = {
        {kPlatVKeyLeft, all, 0},
        {kPlatVKeyUp, kPlatModShift, 0},
        {122, all, kept},
        {127, all, kept},
        {0, kPlatModShift, 0},
        {0, kPlatModCapsLock, 0},
        {0, kPlatModControl, kPlatModControl},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IMFmt_MaskModifiers(c.keyCode, c.modifiers), c.expected) << c.keyCode;
}

TEST(IMLinkFormat, FunctionKeyCharactersBecomeTheirRecordCharacters) {
    // The table tests both edges of the translated range: 0xF700 and 0xF747 change, while their
    // neighbours 0xF6FF and 0xF748 pass through. Some units inside the range come out as their low
    // byte, such as 0xF72A as 0x2A.
    struct {
        uint16_t unit, expected;
    } cases[] = {
        {0xF700, 0x1E},   {0xF701, 0x1F}, {0xF702, 0x1C}, {0xF703, 0x1D}, {0xF704, 0x7A},
        {0xF708, 0x60},   {0xF70F, 0x6F}, {0xF728, 0x7F}, {0xF729, 0x01}, {0xF72B, 0x04},
        {0xF72C, 0x0B},   {0xF72D, 0x0C}, {0xF72A, 0x2A}, {0xF747, 0x47}, {0xF6FF, 0xF6FF},
        {0xF748, 0xF748}, {'a', 'a'},     {0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IMFmt_TranslateCharacter(c.unit), c.expected) << std::hex << c.unit;
}

TEST(IMLinkFormat, EnvelopeCarriesNameNulAndPayload) {
    std::vector<unsigned char> envelope;
    // The zero in the middle catches code that treats the payload as a C string, which would see
    // one byte where there are three.
    const unsigned char payload[3] = {9, 0, 8};
    ASSERT_EQ(IMFmt_BuildEnvelope("com.tavix.IMClient1234", payload, 3, &envelope), 1);
    ASSERT_EQ(envelope.size(), 22u + 1 + 3);
    EXPECT_EQ(std::string((const char *)envelope.data()), "com.tavix.IMClient1234");
    EXPECT_EQ(envelope[22], 0);
    EXPECT_EQ(memcmp(envelope.data() + 23, payload, 3), 0);

    const char *name = nullptr;
    const void *body = nullptr;
    size_t nBytes = 99;
    ASSERT_EQ(IMFmt_ParseEnvelope(envelope.data(), envelope.size(), &name, &body, &nBytes), 1);
    EXPECT_STREQ(name, "com.tavix.IMClient1234");
    EXPECT_EQ(nBytes, 3u);
    EXPECT_EQ(memcmp(body, payload, 3), 0);

    // The vector still holds the first envelope. A build that appended to it would make the parse
    // below find the old name and a payload that is not empty.
    ASSERT_EQ(IMFmt_BuildEnvelope("x", nullptr, 0, &envelope), 1);
    ASSERT_EQ(IMFmt_ParseEnvelope(envelope.data(), envelope.size(), &name, &body, &nBytes), 1);
    EXPECT_EQ(nBytes, 0u);
    // An empty payload still yields a usable pointer, so emptiness is told by the byte count and
    // not by a null body.
    EXPECT_NE(body, nullptr);
}

TEST(IMLinkFormat, DamagedEnvelopesAreRefused) {
    std::string longName(kIMMaxPortNameBytes + 1, 'n');
    struct {
        const char *what;
        // Held as a std::string because the bytes can contain NULs. The "empty name" row passes
        // its length of 8, as the text would otherwise stop at the leading NUL.
        std::string bytes;
    } cases[] = {
        {"empty", std::string()},
        {"no NUL", std::string("com.tavix.IMClient1234")},
        {"empty name", std::string("\0payload", 8)},
        {"name too long", longName + std::string("\0", 1)},
    };
    for (const auto &c : cases) {
        // These start values must survive a refusal, so a caller's variables are not half updated
        // by a damaged envelope.
        const char *name = "kept";
        size_t nBytes = 7;
        EXPECT_EQ(IMFmt_ParseEnvelope(c.bytes.data(), c.bytes.size(), &name, nullptr, &nBytes), 0)
            << c.what;
        EXPECT_STREQ(name, "kept") << c.what;
        EXPECT_EQ(nBytes, 7u) << c.what;
    }
    // One byte is put in beforehand so that the emptiness check proves that a failed build clears
    // its output.
    std::vector<unsigned char> out = {1};
    EXPECT_EQ(IMFmt_BuildEnvelope(longName.c_str(), nullptr, 0, &out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(IMFmt_BuildEnvelope("", nullptr, 0, &out), 0);
    // A null payload is accepted with length 0, as in the test above, but not with a length that
    // promises bytes.
    EXPECT_EQ(IMFmt_BuildEnvelope("x", nullptr, 2, &out), 0);
}

TEST(IMLinkFormat, ClientPortNameHasAtLeastFourLowerCaseDigits) {
    char name[64];
    ASSERT_EQ(IMFmt_ClientPortName(0x2a, name, sizeof name), 1);
    EXPECT_STREQ(name, "com.tavix.IMClient002a");
    ASSERT_EQ(IMFmt_ClientPortName(0x12abc, name, sizeof name), 1);
    EXPECT_STREQ(name, "com.tavix.IMClient12abc");
    EXPECT_EQ(IMFmt_ClientPortName(0, name, sizeof name), 0);
    // The name takes 22 characters, 18 of prefix and 4 digits, and so needs 23 bytes. The failure
    // leaves an empty string, not a cut-off name that could pass for another client's.
    EXPECT_EQ(IMFmt_ClientPortName(0x2a, name, 22), 0);  // no room for the NUL
    EXPECT_STREQ(name, "");
}
