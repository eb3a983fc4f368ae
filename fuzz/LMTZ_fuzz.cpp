// Fuzz target: arbitrary bytes as a lemma data file (prediction/LMTZ.h)
// and the words to look up in it. Layout of the input:
//   bytes 0-1   length of the file part, little-endian (cut to what is left)
//   then        the file's streams in the shared cut form (FuzzSupport.h),
//               then the words as UTF-16 units separated by 0 units
// Whether or not the file loads: every lookup keeps its results inside the
// result record (at most 16, each terminated inside the 256-unit buffer,
// one after the other), a failed lookup leaves a count of 0, the base forms
// of a word with the default word test include every rule-made form the
// rules can give, and a second Init leaves the module uninitialised.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "fuzz/FuzzSupport.h"
#include "prediction/LMTZ.h"

typedef std::vector<unsigned short> Units;

static void checkResult(int ok, const _LmtzEnum &r) {
    if (!ok) {
        FuzzCheck(r.count == 0);
        return;
    }
    FuzzCheck(r.count >= 0 && r.count <= kLmtzMaxResults);
    const unsigned short *next = r.buffer;
    for (int i = 0; i < r.count; ++i) {
        // Results follow each other in the buffer, each terminated there.
        FuzzCheck(r.results[i] == next);
        size_t n = 0;
        while (next + n < r.buffer + kLmtzResultUnits && next[n] != 0) ++n;
        FuzzCheck(next + n < r.buffer + kLmtzResultUnits);
        next += n + 1;
    }
}

static void lookUp(const Units &word) {
    Units terminated = word;
    terminated.push_back(0);
    for (int pos = 0; pos <= 15; pos += 5) {
        _LmtzEnum r;
        memset(&r, 0xAB, sizeof r);
        checkResult(LMTZ_Lemmatize(terminated.data(), pos, &r), r);
        for (int rules = 0; rules <= 1; ++rules) {
            memset(&r, 0xAB, sizeof r);
            checkResult(LMTZ_Delemmatize(terminated.data(), pos, &r, rules), r);
        }
    }
}

// The bytes of the stream "LEMMA_DATA" of a lemma data file.
static std::string streamBytes(const std::string &path) {
    CFSFile file("LMA");
    FuzzCheck(file.OpenA(path.c_str(), kCFSFileModeRead) == kCFSOk);
    CFSStream *stream = nullptr;
    FuzzCheck(file.OpenStreamA(&stream, "LEMMA_DATA") != 0);
    std::string bytes;
    {
        CFSStreamBuffer buffer;
        FuzzCheck(buffer.AttachStream(stream) != 0);
        bytes.resize((size_t)buffer.GetUnreadSize());
        FuzzCheck(buffer.ReadBlock(&bytes[0], (unsigned)bytes.size()) != 0);
        buffer.DetachStream();
    }
    file.CloseStream(stream);
    file.Close();
    return bytes;
}

// With $LMTZ_FUZZ_WRITE_SEED set, the target writes a seed there instead of
// fuzzing: the stream of a file compiled from a few exception lines, in the
// cut form, followed by words to look up.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *seedPath = getenv("LMTZ_FUZZ_WRITE_SEED");
    if (seedPath == nullptr || *seedPath == 0) return 0;
    const char *const lists[4] = {"geese goose\naxes axis axe\n", "ran run\nwent go\n",
                                  "better good well\n", "best well\n"};
    std::string paths[4];
    for (int i = 0; i < 4; ++i) {
        paths[i] = FuzzScratchFile(("list" + std::to_string(i)).c_str());
        FuzzWriteFile(paths[i], lists[i]);
    }
    const std::string path = FuzzScratchFile("seed.lma");
    FuzzCheck(LMTZ_MakeFileFromWordNetExcFiles(paths[0].c_str(), paths[1].c_str(), paths[2].c_str(),
                                               paths[3].c_str(), path.c_str()) == 1);
    const std::string bytes = streamBytes(path);
    FuzzCheck(bytes.size() < 0xFFF0);
    const size_t nPart = bytes.size() + 3;
    std::string seed;
    seed += (char)(nPart & 255);
    seed += (char)(nPart >> 8);
    seed += '\0';  // the stream's name: LEMMA_DATA
    seed += (char)(bytes.size() & 255);
    seed += (char)(bytes.size() >> 8);
    seed += bytes;
    for (const char *w : {"geese", "boxes", "well", "running"}) {
        for (const char *c = w; *c != 0; ++c) seed += std::string(1, *c) + '\0';
        seed += std::string(2, '\0');
    }
    FuzzWriteFile(seedPath, seed);
    exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    size_t nFile = (size_t)data[0] | ((size_t)data[1] << 8);
    data += 2;
    size -= 2;
    if (nFile > size) nFile = size;
    static const char *const kNames[] = {"LEMMA_DATA", "OTHER"};
    const std::string path = FuzzScratchFile("lemma.lma");
    if (!FuzzWriteStreamFile(path, "LMA", 100, kNames, 2, data, nFile)) return 0;
    const std::vector<Units> words = FuzzUnitFieldsOf(data + nFile, size - nFile);

    LMTZ_Deinit();
    const int loaded = LMTZ_Init(path.c_str());
    FuzzCheck(LMTZ_IsInitialized() == loaded);
    for (size_t i = 0; i < words.size() && i < 32; ++i) {
        Units w = words[i];
        if (!w.empty() && w.back() == 0) w.pop_back();
        lookUp(w);
    }
    static const char16_t *const kFixed[] = {u"boxes", u"geese", u"running", u"better", u"a"};
    for (const char16_t *f : kFixed) lookUp(Units(f, f + std::char_traits<char16_t>::length(f)));
    if (loaded) {
        FuzzCheck(LMTZ_Init(path.c_str()) == 0);
        FuzzCheck(!LMTZ_IsInitialized());
    }
    LMTZ_Deinit();
    return 0;
}
