/*
 * Spells expected bytes as strings and moves bytes into and out of stream buffers and container
 * files. Bytes are split by shifts, so the host's byte order does not matter. The fatal assertions
 * return only from the helper, not from the test that called it.
 */
#include "tests/support/TestContainer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"

std::string TestLE32(uint32_t v) {
    std::string s;
    // Lowest byte first: 0x01020304 gives 04 03 02 01.
    for (int i = 0; i < 4; ++i) s.push_back((char)((v >> (8 * i)) & 0xFF));
    return s;
}

std::string TestUTF16LE(const std::u16string &text) {
    std::string s;
    for (char16_t c : text) {
        unsigned short u = c == u'|' ? 0 : (unsigned short)c;
        s.push_back((char)(u & 0xFF));
        s.push_back((char)(u >> 8));
    }
    return s;
}

std::string TestBufferBytes(const CFSStreamBuffer &buffer) {
    const char *p = static_cast<const char *>(buffer.GetBufferPtr());
    return p != nullptr ? std::string(p, buffer.GetLength()) : std::string();
}

void TestFillBuffer(CFSStreamBuffer &buffer, const std::string &bytes) {
    // No session is opened for zero bytes; the buffer stays as the caller passed it.
    if (bytes.empty()) return;
    void *block = buffer.BeginBufferSession((int)bytes.size());
    ASSERT_NE(nullptr, block);
    memcpy(block, bytes.data(), bytes.size());
    ASSERT_EQ(1, buffer.EndBufferSession((int)bytes.size()));
}

void TestAppendStream(CFSFile &file, const char *name, const std::string &bytes) {
    CFSStream *s = nullptr;
    ASSERT_EQ(0, file.AppendNewStreamA(&s, name, 0));
    ASSERT_EQ(0, s->WriteBlock(bytes.data(), (unsigned)bytes.size()));
    ASSERT_EQ(1, file.CloseStream(s));
}
