// Fuzz target: arbitrary bytes as the downloaded word-frequency list
// (tools/WordFreqJson.h). Byte 0 chooses how the rest becomes text for the
// parser: bit 0 clear, one unit per byte (so that a plain JSON file parses as
// it is); set, little-endian UTF-16 units. The rest is also read as a file,
// through encoding detection. Both reads append to a list that already holds
// one entry: a failed read leaves it as it was and names an offset inside
// the text; a successful one keeps it and appends entries that fit the text
// (each takes at least 22 units). What was parsed, written out again as
// JSON, parses to the same entries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "tools/WordFreqJson.h"

typedef std::vector<unsigned short> Units;

// The shortest element there is: {"word":"","count":0}.
static const size_t kMinElementUnits = 22;

static Units unitsOf(const CFlexStr<unsigned short> &s) {
    const unsigned short *p = s.GetBufferPtr();
    return p == nullptr ? Units() : Units(p, p + s.GetLength());
}

static bool sameEntry(const WordFreqEntry &a, const WordFreqEntry &b) {
    return a.count == b.count && unitsOf(a.word) == unitsOf(b.word);
}

static std::vector<WordFreqEntry> withSentinel() {
    std::vector<WordFreqEntry> entries(1);
    entries[0].word = CFlexStr<unsigned short>("sentinel");
    entries[0].count = 7;
    return entries;
}

static void append(Units &out, const char *text) {
    while (*text != 0) out.push_back((unsigned char)*text++);
}

// The entries as JSON, every unit outside printable ASCII escaped.
static Units toJson(const std::vector<WordFreqEntry> &entries, size_t from) {
    static const char kHex[] = "0123456789abcdef";
    Units out;
    append(out, " [\n");
    for (size_t i = from; i < entries.size(); ++i) {
        append(out, i > from ? ",\n{\"count\": 1, \"word\": \"" : "{\"count\": 1, \"word\": \"");
        for (unsigned short u : unitsOf(entries[i].word)) {
            if (u >= 0x20 && u < 0x7F && u != '"' && u != '\\') {
                out.push_back(u);
            } else {
                append(out, "\\u");
                for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(u >> shift) & 15]);
            }
        }
        // A later member of the same name wins.
        append(out, "\", \"other\": [{}, null], \"count\": ");
        append(out, std::to_string(entries[i].count).c_str());
        append(out, "}");
    }
    append(out, "]\r\n");
    return out;
}

static void checkRead(int ok, const std::vector<WordFreqEntry> &entries, size_t errorOffset,
                      size_t nUnits) {
    FuzzCheck(entries.size() >= 1 && sameEntry(entries[0], withSentinel()[0]));
    if (!ok) {
        FuzzCheck(entries.size() == 1 && errorOffset <= nUnits);
        return;
    }
    FuzzCheck((entries.size() - 1) * kMinElementUnits <= nUnits);
    for (size_t i = 1; i < entries.size(); ++i) {
        FuzzCheck(entries[i].count <= kWordFreqJsonMaxCount);
        FuzzCheck(unitsOf(entries[i].word).size() <= nUnits);
    }
}

static void checkRoundTrip(const std::vector<WordFreqEntry> &entries) {
    const Units json = toJson(entries, 1);
    std::vector<WordFreqEntry> again = withSentinel();
    size_t errorOffset = 0;
    FuzzCheck(WordFreqJson_Parse(json.data(), json.size(), again, &errorOffset) == 1);
    FuzzCheck(again.size() == entries.size());
    for (size_t i = 0; i < again.size(); ++i) FuzzCheck(sameEntry(again[i], entries[i]));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const bool wide = (data[0] & 1) != 0;
    data += 1;
    size -= 1;
    Units text;
    if (wide) {
        for (size_t i = 0; i + 1 < size; i += 2)
            text.push_back((unsigned short)(data[i] | data[i + 1] << 8));
    } else {
        text.assign(data, data + size);
    }
    std::vector<WordFreqEntry> entries = withSentinel();
    size_t errorOffset = 12345;
    // Not terminated: the parser must stay inside nUnits.
    Units exact(text);
    static const unsigned short kNoUnit = 0;
    int ok = WordFreqJson_Parse(exact.empty() ? &kNoUnit : exact.data(), exact.size(), entries,
                                &errorOffset);
    FuzzCheck(ok == 0 || ok == 1);
    checkRead(ok, entries, errorOffset, text.size());
    if (ok) checkRoundTrip(entries);

    const std::string path = FuzzScratchFile("words.json");
    FuzzWriteFile(path, std::string((const char *)data, size));
    std::vector<WordFreqEntry> fromFile = withSentinel();
    errorOffset = 12345;
    int rc = WordFreqJson_ReadFile(path.c_str(), fromFile, &errorOffset);
    FuzzCheck(rc == 0 || rc == 2);
    // No encoding gives more units than bytes.
    checkRead(rc == 0, fromFile, errorOffset, size);
    if (rc == 0) checkRoundTrip(fromFile);
    return 0;
}
