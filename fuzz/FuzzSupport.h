// Fuzz support: helpers shared by the fuzz targets. A check that makes a
// broken property a finding, scratch files for the targets that read their
// input as a file, memory buffers for those that read it as a stream, and
// the usual ways of reading an input as text: 8-bit up to a 0 byte, UTF-16
// units up to a 0 unit, and UTF-16 fields separated by 0 units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CFSStreamBuffer;

// Aborts when condition is false: a property the target checks does not
// hold, which the fuzzer reports like any other crash.
void FuzzCheck(bool condition);

// The path of the file called name in this process's scratch folder. The
// folder is made at the first call under $TMPDIR, else /dev/shm when it is
// writable, else /tmp, and is removed with everything in it at exit. Aborts
// when it cannot be made.
std::string FuzzScratchFile(const char *name);

// FuzzScratchFile(name) as a terminated UTF-16 path.
std::vector<unsigned short> FuzzScratchWidePath(const char *name);

// The scratch folder itself (made as FuzzScratchFile makes it), without a
// trailing separator.
std::string FuzzScratchFolder();

// Writes bytes to a new file at path (replacing one there); aborts when it
// cannot.
void FuzzWriteFile(const std::string &path, const std::string &bytes);

// Writes a container file (signature sign, version) at path whose streams
// come from the input in the cut form the container targets share: each
// stream is a byte choosing its name from names (modulo nNames), a 16-bit
// little-endian length (cut to what is left) and that many bytes. False
// when the container refuses a step (the file is then abandoned).
bool FuzzWriteStreamFile(const std::string &path, const char *sign, unsigned version,
                         const char *const *names, size_t nNames, const uint8_t *data, size_t size);

// Puts size bytes into a memory buffer for a reader; none leaves it empty.
// False when the buffer cannot take them (no block could be had); aborts
// when it refuses the bytes it made room for.
bool FuzzFillBuffer(CFSStreamBuffer &buffer, const void *data, size_t size);

// A copy of the bytes a memory buffer holds; empty when it has no block.
// Aborts when it reports bytes without a block to hold them.
std::string FuzzBufferBytes(const CFSStreamBuffer &buffer);

// A terminated UTF-16 copy of 8-bit text, one unit for each char (a path,
// or a word made by the target).
std::vector<unsigned short> FuzzWiden(const std::string &text);

// The input's bytes up to the first 0 byte.
std::string FuzzTextOf(const uint8_t *data, size_t size);

// The input as little-endian UTF-16 units, two bytes each, up to the first
// 0 unit; not terminated. An odd last byte is not used.
std::vector<unsigned short> FuzzUnitsOf(const uint8_t *data, size_t size);

// Units of a terminated UTF-16 text before its 0. Every unit is read, so
// the sanitizer checks that the text ends inside its block; null aborts (a
// finding, like any other crash of a target).
size_t FuzzUnitCount(const unsigned short *text);

// The input's units split at each 0 unit, which ends its field; the last
// field gets a 0 of its own. An odd last byte is not used.
std::vector<std::vector<unsigned short>> FuzzUnitFieldsOf(const uint8_t *data, size_t size);

// Makes the port folder of this process (TAVIX_PORT_DIR) a folder of its
// own inside the scratch folder, so that the ports a target makes meet no
// other program's. Call before the first port is made.
void FuzzUsePrivatePorts();

// Runs send on a thread of its own while this thread's run loop serves its
// ports in the default mode; returns once send has returned. For targets
// that send real requests to a port served on their own thread.
void FuzzServeWhile(const std::function<void()> &send);

// Sends one request (id and data) to the local port named port from a thread
// of its own while this thread serves its ports (FuzzServeWhile); the send's
// result. *reply and *replyBytes receive the reply, which the caller frees.
int FuzzSendServed(const char *port, int32_t id, const std::vector<uint8_t> &data, void **reply,
                   size_t *replyBytes);
