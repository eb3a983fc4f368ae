// Test support: stream forms and container files for the tests of the
// modules that read and write streams. Expected bytes are spelled by hand
// with the little-endian helpers; readers get their bytes through a memory
// buffer; damaged files get their streams planted through a container.
#pragma once

#include <cstdint>
#include <string>

class CFSFile;
class CFSStreamBuffer;

// The four little-endian bytes of v.
std::string TestLE32(uint32_t v);

// The UTF-16LE bytes of text, two a unit, with a 0 unit for each '|'
// ("a|bc|" gives a, NUL, b, c, NUL).
std::string TestUTF16LE(const std::u16string &text);

// The bytes a memory buffer holds; none when it has no block.
std::string TestBufferBytes(const CFSStreamBuffer &buffer);

// Puts bytes into a memory buffer for reading (an empty buffer for none). A
// failed step fails the test.
void TestFillBuffer(CFSStreamBuffer &buffer, const std::string &bytes);

// Appends a stream called name holding bytes to a file open for writing, and
// closes the stream. A failed step fails the test; callers that must stop
// there wrap the call in ASSERT_NO_FATAL_FAILURE.
void TestAppendStream(CFSFile &file, const char *name, const std::string &bytes);
