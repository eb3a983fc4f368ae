// Fuzz target: arbitrary bytes as a phrase-chunker data file
// (prediction/PhrCk.h) read by the phrase chunker, the English chunker and
// the French chunker, and a text to cut into phrases. Layout of the input:
//   byte 0      the wanted phrase size (0..15) and the room for phrases
//               (1 + byte / 16)
//   bytes 1-2   length of the file part, little-endian (cut to what is left)
//   then        the file's streams in the shared cut form (FuzzSupport.h),
//               then the text as UTF-16 units
// The phrase chunker and the English chunker load the same files. Every
// phrase cut from the text is a non-empty range inside it, starting and
// ending where words do, in order and without overlap, at most the room
// given; the phrase sizes of the words add up to at most their number;
// word ranges that overlap are refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "fuzz/FuzzSupport.h"
#include "prediction/Chunker.h"
#include "prediction/ChunkerEN.h"
#include "prediction/ChunkerFR.h"
#include "prediction/PhrCk.h"

typedef std::vector<unsigned short> Units;

static void checkPhrases(const Units &text, const PhrCkRng *phrases, int count, int room) {
    FuzzCheck(count >= 0 && count <= room);
    int previousEnd = 0;
    for (int i = 0; i < count; ++i) {
        FuzzCheck(phrases[i].start >= previousEnd && phrases[i].end > phrases[i].start);
        FuzzCheck((size_t)phrases[i].end <= text.size());
        previousEnd = phrases[i].end;
    }
}

template <class ParseFn, class ParseWordsFn>
static void cut(const Units &text, int target, int room, ParseFn parse, ParseWordsFn parseWords) {
    Units terminated = text;
    terminated.push_back(0);
    std::vector<PhrCkRng> phrases((size_t)room + 1);
    phrases[(size_t)room] = {-7, -7};
    int count = -1;
    if (parse(terminated.data(), target, 0, phrases.data(), room, &count)) {
        checkPhrases(text, phrases.data(), count, room);
        FuzzCheck(phrases[(size_t)room].start == -7);
    } else {
        FuzzCheck(count == -1);
    }
    // Words of our own: every other unit run, then an overlapping list.
    std::vector<PhrCkRng> words;
    for (int i = 0; i + 1 < (int)text.size() && words.size() < 300; i += 3)
        words.push_back({i, i + 2});
    std::vector<int> sizes(64, -1);
    int nSizes = -1;
    if (parseWords(terminated.data(), target, 1, words.data(), (int)words.size(), sizes.data(), 64,
                   &nSizes)) {
        FuzzCheck(nSizes >= 0 && nSizes <= 64);
        long total = 0;
        for (int i = 0; i < nSizes; ++i) {
            FuzzCheck(sizes[(size_t)i] > 0);
            total += sizes[(size_t)i];
        }
        FuzzCheck(total <= (long)words.size());
    }
    if (words.size() >= 2) {
        words[1].start = words[0].start;
        FuzzCheck(parseWords(terminated.data(), target, 0, words.data(), (int)words.size(),
                             sizes.data(), 64, &nSizes) == 0);
    }
}

// The bytes of the stream "PHRASE_CHUNK_DATA" of a data file.
static std::string streamBytes(const std::string &path) {
    CFSFile file("PHRCK");
    FuzzCheck(file.OpenA(path.c_str(), kCFSFileModeRead) == kCFSOk);
    CFSStream *stream = nullptr;
    FuzzCheck(file.OpenStreamA(&stream, "PHRASE_CHUNK_DATA") != 0);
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

// A seed: the control byte, the stream of the data file in the cut form,
// then the text in UTF-16.
static void writeSeed(const std::string &path, const std::string &dataFile, const char *text) {
    const std::string bytes = streamBytes(dataFile);
    FuzzCheck(bytes.size() < 0xFFF0);
    const size_t nPart = bytes.size() + 3;
    std::string seed;
    seed += (char)0x32;  // wanted size 2, room for 4 phrases
    seed += (char)(nPart & 255);
    seed += (char)(nPart >> 8);
    seed += '\0';  // the stream's name: PHRASE_CHUNK_DATA
    seed += (char)(bytes.size() & 255);
    seed += (char)(bytes.size() >> 8);
    seed += bytes;
    for (const char *c = text; *c != 0; ++c) seed += std::string(1, *c) + '\0';
    FuzzWriteFile(path, seed);
}

// With $PHRCK_FUZZ_WRITE_SEEDS set to a folder, the target writes two seeds
// there instead of fuzzing: small English and French data files built from
// raw files, each with a sentence.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *folder = getenv("PHRCK_FUZZ_WRITE_SEEDS");
    if (folder == nullptr || *folder == 0) return 0;
    const std::string tagged = FuzzScratchFile("tagged.txt");
    const std::string expressions = FuzzScratchFile("expressions.txt");
    const std::string data = FuzzScratchFile("seed.phrck");
    FuzzWriteFile(tagged, "the\tDT\ncat\tNN\nsat\tVB\non\tIN\nmat\tNN\nand\tCC\n");
    FuzzWriteFile(expressions, "in spite of\nice cream\n");
    FuzzCheck(PhrCk_CreateDataFromRawFiles(expressions.c_str(), tagged.c_str(), data.c_str()));
    writeSeed(std::string(folder) + "/english", data,
              "The cat sat on the mat, and ate ice cream in spite of J. Smith.");
    const std::string frTagged = FuzzScratchFile("fr-tagged.txt");
    const std::string start = FuzzScratchFile("start.txt");
    FuzzWriteFile(frTagged, "le\tDET_ART\nchat\tNOM\nmange\tVER\nlui\tPRO_PER\nde\tPRP\n");
    FuzzWriteFile(start, "et\nde\nl'\n");
    ChunkerFR builder;
    FuzzCheck(builder.CreateDataFromRawFiles(frTagged.c_str(), start.c_str(), start.c_str(),
                                             start.c_str(), start.c_str(), expressions.c_str(),
                                             data.c_str()));
    writeSeed(std::string(folder) + "/french", data,
              "le chat lui mange et l'homme de peut-etre, le vin");
    exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3 || size > (1u << 20)) return 0;
    const int target = data[0] % 16;
    const int room = 1 + data[0] / 16;
    size_t nFile = (size_t)data[1] | ((size_t)data[2] << 8);
    data += 3;
    size -= 3;
    if (nFile > size) nFile = size;
    static const char *const kNames[] = {"PHRASE_CHUNK_DATA", "OTHER"};
    const std::string path = FuzzScratchFile("chunks.phrck");
    if (!FuzzWriteStreamFile(path, "PHRCK", 100, kNames, 2, data, nFile)) return 0;
    const Units text = FuzzUnitsOf(data + nFile, size - nFile);

    const int loaded = PhrCk_Init(path.c_str());
    FuzzCheck(PhrCk_IsInitialized() == loaded);
    cut(text, target, room, PhrCk_Parse, PhrCk_ParseWithWords);
    PhrCk_Deinit();

    ChunkerEN en;
    FuzzCheck(en.Init(path.c_str()) == loaded);
    cut(
        text, target, room,
        [&](const unsigned short *t, int g, int c, PhrCkRng *p, int m, int *n) {
            return en.Parse(t, g, c, p, m, n);
        },
        [&](const unsigned short *t, int g, int c, const PhrCkRng *w, int nw, int *s, int ms,
            int *ns) { return en.ParseWithWords(t, g, c, w, nw, s, ms, ns); });

    ChunkerFR fr;
    const int frLoaded = fr.Init(path.c_str());
    FuzzCheck(fr.IsInitialized() == frLoaded);
    cut(
        text, target, room,
        [&](const unsigned short *t, int g, int c, PhrCkRng *p, int m, int *n) {
            return fr.Parse(t, g, c, p, m, n);
        },
        [&](const unsigned short *t, int g, int c, const PhrCkRng *w, int nw, int *s, int ms,
            int *ns) { return fr.ParseWithWords(t, g, c, w, nw, s, ms, ns); });
    return 0;
}
