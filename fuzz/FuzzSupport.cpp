/*
 * Gives the fuzz targets their scratch files, stream buffers, text decoders and a way to send to a
 * port the same thread serves. File paths come from one folder for the whole process, made lazily
 * and shared through a static buffer, so a target that reuses a name overwrites its earlier file.
 * Failures of the harness itself mostly abort, while refusals by the buffer and container code
 * come back as false so that a target can carry on. The decoders copy out of the input and stop at
 * its size, so the input needs no terminator.
 */
#include "fuzz/FuzzSupport.h"

#include <errno.h>
#include <ftw.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "platform/MsgPort.h"
#include "platform/RunLoop.h"

// The scratch folder, empty until the first call. Plain storage, so that it
// outlives every destructor that runs before the removal at exit.
static char s_scratchFolder[4096];

// Returning 0 keeps the walk going even when one entry cannot be removed. FTW_DEPTH hands over a
// folder after its contents, so remove() finds it already emptied.
static int removeEntry(const char *path, const struct stat *, int, struct FTW *) {
    remove(path);
    return 0;
}

// Removes the folder and everything in it, folders the targets made inside
// it (settings roots, port folders) included; links are removed, never
// followed.
static void removeScratchFolder() { nftw(s_scratchFolder, removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

void FuzzCheck(bool condition) {
    // abort() runs no atexit handlers, so the scratch folder and the files of the failing input
    // stay on disk.
    if (!condition) abort();
}

// Makes the scratch folder at the first call.
static void makeScratchFolder() {
    // The first character doubles as the "already made" flag, so the folder is made and its
    // removal registered once per process.
    if (s_scratchFolder[0] == 0) {
        // Memory-backed /dev/shm when there is one: targets write files for
        // every input.
        const char *tmp = getenv("TMPDIR");
        // An empty TMPDIR counts as unset. One that is set but unusable gets no fallback: mkdtemp
        // fails and the process aborts.
        std::string base = tmp != nullptr && *tmp != 0     ? tmp
                           : access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                           : "/tmp";
        // Named after the target, so that a folder left by a crash says whose it is.
        std::string pattern = base + "/" + program_invocation_short_name + ".XXXXXX";
        // Using >= keeps room for the terminator: at most 4095 characters fit. mkdtemp then
        // replaces the X's in this same buffer, which leaves the final path there.
        if (pattern.size() >= sizeof s_scratchFolder) abort();
        memcpy(s_scratchFolder, pattern.c_str(), pattern.size() + 1);
        if (mkdtemp(s_scratchFolder) == nullptr) abort();
        atexit(removeScratchFolder);
    }
}

std::string FuzzScratchFile(const char *name) {
    makeScratchFolder();
    return std::string(s_scratchFolder) + "/" + name;
}

std::vector<unsigned short> FuzzScratchWidePath(const char *name) {
    return FuzzWiden(FuzzScratchFile(name));
}

std::string FuzzScratchFolder() {
    makeScratchFolder();
    return s_scratchFolder;
}

void FuzzWriteFile(const std::string &path, const std::string &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) abort();
    if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) abort();
    // Buffered bytes may reach the file only at the close, so a full disk can first show here.
    if (fclose(f) != 0) abort();
}

bool FuzzFillBuffer(CFSStreamBuffer &buffer, const void *data, size_t size) {
    // Returns before memcpy, since data may be null when there is nothing to copy.
    if (size == 0) return true;
    void *block = buffer.BeginBufferSession((int)size);
    if (block == nullptr) return false;
    memcpy(block, data, size);
    if (buffer.EndBufferSession((int)size) != 1) abort();
    return true;
}

std::string FuzzBufferBytes(const CFSStreamBuffer &buffer) {
    const char *bytes = static_cast<const char *>(buffer.GetBufferPtr());
    const unsigned nBytes = buffer.GetLength();
    if (bytes == nullptr) {
        if (nBytes != 0) abort();
        return std::string();
    }
    return std::string(bytes, nBytes);
}

std::vector<unsigned short> FuzzWiden(const std::string &text) {
    std::vector<unsigned short> units(text.begin(), text.end());
    units.push_back(0);
    return units;
}

std::string FuzzTextOf(const uint8_t *data, size_t size) {
    std::string text;
    for (size_t i = 0; i < size && data[i] != 0; ++i) text.push_back((char)data[i]);
    return text;
}

std::vector<unsigned short> FuzzUnitsOf(const uint8_t *data, size_t size) {
    std::vector<unsigned short> units;
    // Bytes 41 00 42 00 00 00 43 00 give 0x0041 and 0x0042; the 0 unit ends the loop before
    // 0x0043.
    for (size_t i = 0; i + 1 < size; i += 2) {
        unsigned short u = (unsigned short)(data[i] | data[i + 1] << 8);
        if (u == 0) break;
        units.push_back(u);
    }
    return units;
}

std::vector<std::vector<unsigned short>> FuzzUnitFieldsOf(const uint8_t *data, size_t size) {
    // Starts with one open field, so back() is valid throughout and empty input still gives one
    // field holding just a 0. Units 41 0 42 give {41, 0} and {42, 0}; an input ending in a 0 unit
    // gets an extra empty field after it.
    std::vector<std::vector<unsigned short>> fields(1);
    for (size_t i = 0; i + 1 < size; i += 2) {
        unsigned short u = (unsigned short)(data[i] | data[i + 1] << 8);
        fields.back().push_back(u);
        if (u == 0) fields.emplace_back();
    }
    fields.back().push_back(0);
    return fields;
}

size_t FuzzUnitCount(const unsigned short *text) {
    if (text == nullptr) abort();
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

bool FuzzWriteStreamFile(const std::string &path, const char *sign, unsigned version,
                         const char *const *names, size_t nNames, const uint8_t *data,
                         size_t size) {
    CFSFile file(sign);
    if (file.OpenA(path.c_str(), kCFSFileModeCreate) != 0 || !file.SetVersion(version))
        return false;
    bool ok = true;
    size_t at = 0;
    // Needs a whole 3-byte header, so one or two leftover bytes are ignored. nNames must not be 0,
    // as it is the divisor below.
    while (ok && at + 3 <= size) {
        const char *name = names[data[at] % nNames];
        size_t nBytes = data[at + 1] | (data[at + 2] << 8);
        at += 3;
        // With 10 bytes in all and a first header asking for 500, the stream gets the remaining 7
        // and the loop ends.
        if (nBytes > size - at) nBytes = size - at;
        CFSStream *stream = nullptr;
        ok = file.AppendNewStreamA(&stream, name, 0) == 0 &&
             (nBytes == 0 || stream->WriteBlock(data + at, (unsigned)nBytes) == 0) &&
             file.CloseStream(stream) == 1;
        at += nBytes;
    }
    if (!ok) {
        file.CloseOnFailure();
        return false;
    }
    return file.Close() == 1;
}

void FuzzUsePrivatePorts() {
    const std::string ports = FuzzScratchFolder() + "/ports";
    // A folder left by an earlier call in this process is accepted, so calling this again is
    // harmless.
    if (mkdir(ports.c_str(), 0700) != 0 && errno != EEXIST) abort();
    if (setenv("TAVIX_PORT_DIR", ports.c_str(), 1) != 0) abort();
}

static void stopLoop(void *loop) { RunLoop_Stop(static_cast<RunLoop *>(loop)); }

void FuzzServeWhile(const std::function<void()> &send) {
    RunLoop *loop = RunLoop_Current();
    if (loop == nullptr) abort();
    // The stop is handed to the loop to perform rather than called from the sender. Capturing send
    // by reference is sound because join() comes before the return.
    std::thread sender([&send, loop] {
        send();
        if (!RunLoop_Perform(loop, nullptr, stopLoop, loop)) abort();
    });
    RunLoop_Run();
    sender.join();
}

int FuzzSendServed(const char *port, int32_t id, const std::vector<uint8_t> &data, void **reply,
                   size_t *replyBytes) {
    // Written on the sender thread and read only after FuzzServeWhile has joined it, so it needs
    // no lock.
    int rc = -100;
    FuzzServeWhile([&] {
        MsgRemotePort *remote = MsgPort_OpenRemote(port);
        FuzzCheck(remote != nullptr);
        rc = MsgPort_Send(remote, id, data.empty() ? nullptr : data.data(), data.size(), 5, 5,
                          "fuzz", reply, replyBytes);
        MsgPort_CloseRemote(&remote);
    });
    return rc;
}
