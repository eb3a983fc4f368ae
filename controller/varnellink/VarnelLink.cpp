// The topic companion link's messages: see VarnelLink.h.
#include "controller/varnellink/VarnelLink.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The units of a byte block (an odd last byte is left out).
static std::u16string unitsOf(const void *data, size_t nBytes) {
    // An odd or null block needs no error path: 5 bytes give 2 units, and null or a single byte
    // gives an empty string.
    std::u16string units;
    if (data == nullptr) return units;
    units.resize(nBytes / 2);
    // Copied rather than cast, since the block may not be aligned for 16-bit units.
    if (!units.empty()) memcpy(&units[0], data, units.size() * 2);
    return units;
}

// Writes the units in the machine's own byte order and adds no terminator; an encoder that needs a
// 0 unit appends it first.
static std::string bytesOf(const std::u16string &units) {
    return std::string(reinterpret_cast<const char *>(units.data()), units.size() * 2);
}

static std::u16string decimal(long long value) {
    char digits[32];
    snprintf(digits, sizeof digits, "%lld", value);
    std::u16string out;
    for (const char *p = digits; *p != '\0'; ++p) out += (char16_t)*p;
    return out;
}

// The standard decimal conversion of text, kept within int.
static int toInt(const std::string &text) {
    // Text without leading digits gives 0, and anything after the number is ignored, so "12ab"
    // gives 12. VLNK_ParseVocab relies on the 0 to detect a missing number.
    long value = strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return (int)value;
}

// 1 to 9 decimal digits, else -1: a frequency that fits an int.
static int strictCount(const std::u16string &field) {
    // Nine digits reach at most 999999999, so the sum below cannot overflow an int. Signs and
    // spaces are refused too, unlike in toInt.
    if (field.empty() || field.size() > 9) return -1;
    int value = 0;
    for (char16_t u : field) {
        if (u < '0' || u > '9') return -1;
        value = value * 10 + (u - '0');
    }
    return value;
}

// The comma-separated fields of text, up to a 0 unit or nUnits. A final
// empty field after a trailing comma is not a field.
static std::vector<std::u16string> fieldsOf(const unsigned short *text, size_t nUnits) {
    std::vector<std::u16string> fields;
    if (text == nullptr) return fields;
    std::u16string field;
    size_t i = 0;
    for (; i < nUnits && text[i] != 0; ++i) {
        if (text[i] == ',') {
            // Empty fields between commas are kept, because the callers go by position: "a,,b"
            // gives three fields, the second one empty.
            fields.push_back(field);
            field.clear();
        } else {
            field += (char16_t)text[i];
        }
    }
    if (!field.empty()) fields.push_back(field);
    return fields;
}

// Lays out seed, 0, count, comma, list, 0, then zero padding. With a 3-unit seed, count 5 and a
// 4-unit list the text part takes 11 units, or 22 bytes.
std::string VLNK_EncodeTopic(const std::u16string &seed, int count, const std::u16string &list) {
    std::u16string units = seed;
    units += u'\0';
    units += decimal(count);
    units += u',';
    units += list;
    units += u'\0';
    std::string block = bytesOf(units);
    // The fixed part covers the two 0 units and the count field.
    const size_t nBytes = 2 * (seed.size() + list.size()) + kVLNKTopicPadBytes;
    // Only ever grows the block, so a text part longer than the computed size is never cut.
    if (block.size() < nBytes) block.resize(nBytes, '\0');
    return block;
}

// The seed ends at the first 0 unit; without one the result is 0 and both outputs stay untouched.
// The rest still starts with the count field, which VLNK_ParseWordList drops when skipCount is
// set.
int VLNK_DecodeTopic(const void *data, size_t nBytes, std::u16string *seed, std::u16string *rest) {
    const std::u16string units = unitsOf(data, nBytes);
    const size_t end = units.find(u'\0');
    if (end == std::u16string::npos) return 0;
    // The second 0 unit may be missing; the rest then runs to the end of the block, padding being
    // cut off only when the 0 is there.
    const size_t restEnd = units.find(u'\0', end + 1);
    if (seed != nullptr) *seed = units.substr(0, end);
    if (rest != nullptr)
        *rest = units.substr(
            end + 1, restEnd == std::u16string::npos ? std::u16string::npos : restEnd - end - 1);
    return 1;
}

// Every pair ends in a comma, which fieldsOf does not take for an extra field. A word must hold no
// comma or 0 unit, since the parser splits or stops there.
std::u16string VLNK_FormatWordList(const std::vector<VLNKWord> &words) {
    std::u16string list;
    for (const VLNKWord &w : words) {
        list += w.word;
        list += u',';
        list += decimal(w.frequency);
        list += u',';
    }
    return list;
}

int VLNK_ParseWordList(const unsigned short *text, size_t nUnits, int skipCount,
                       std::vector<VLNKWord> *words) {
    if (words == nullptr) return 0;
    words->clear();
    const std::vector<std::u16string> fields = fieldsOf(text, nUnits);
    // Steps through word and frequency pairs. With skipCount, "2,dog,5,cat,x" starts at "dog",
    // keeps dog with 5 and drops cat, whose frequency is not a number; a bad pair does not shift
    // the ones after it.
    for (size_t i = skipCount ? 1 : 0; i < fields.size(); i += 2) {
        const int frequency = i + 1 < fields.size() ? strictCount(fields[i + 1]) : -1;
        if (!fields[i].empty() && frequency >= 0) words->push_back({fields[i], frequency});
    }
    return (int)words->size();
}

int VLNK_ParseImportList(const unsigned short *text, size_t nUnits, std::vector<VLNKWord> *words) {
    if (words == nullptr) return 0;
    words->clear();
    const std::vector<std::u16string> fields = fieldsOf(text, nUnits);
    // The first field is always passed over, and the others are words without frequencies:
    // "3,a,,b" gives a and b, each with 0.
    for (size_t i = 1; i < fields.size(); ++i)
        if (!fields[i].empty()) words->push_back({fields[i], 0});
    return (int)words->size();
}

std::string VLNK_EncodeTerminated(const std::u16string &text) {
    std::u16string units = text;
    units += u'\0';
    return bytesOf(units);
}

std::u16string VLNK_DecodeTerminated(const void *data, size_t nBytes) {
    std::u16string units = unitsOf(data, nBytes);
    // The terminator is optional: without one the whole block is the text.
    const size_t end = units.find(u'\0');
    if (end != std::u16string::npos) units.resize(end);
    return units;
}

std::string VLNK_EncodeSpeech(const std::u16string &text) {
    // The leading byte order mark lets VLNK_DecodeSpeech tell whether the units need swapping.
    std::u16string units(1, (char16_t)0xFEFF);
    units += text;
    return bytesOf(units);
}

std::u16string VLNK_DecodeSpeech(const void *data, size_t nBytes) {
    std::u16string units = unitsOf(data, nBytes);
    if (units.empty()) return units;
    // A mark that reads as 0xFFFE was written in the other byte order. Swapping every unit, the
    // mark included, turns it into 0xFEFF, which the next test removes. Text without a mark is
    // taken as it stands.
    if (units[0] == 0xFFFE) {
        for (char16_t &u : units) u = (char16_t)(((u & 0xFF) << 8) | (u >> 8));
    }
    if (units[0] == 0xFEFF) units.erase(0, 1);
    return units;
}

std::string VLNK_FormatVocab(const VLNKVocab &vocab) {
    char text[128];
    int n = snprintf(text, sizeof text, "%d_%d_%d_%d_%d", vocab.language, vocab.level,
                     vocab.dialect, vocab.maxWords, vocab.generality);
    // snprintf returns the full length wanted, so an overlong text gives an empty string instead
    // of a shortened one.
    if (n < 0 || n > kVLNKVocabMaxChars) return std::string();
    return std::string(text, (size_t)n);
}

int VLNK_ParseVocab(const char *text, size_t nBytes, VLNKVocab *vocab, const char **why) {
    const char *reason = nullptr;
    VLNKVocab parsed = {};
    std::vector<std::string> fields;
    if (text == nullptr || nBytes == 0 || text[0] == '\0') {
        reason = "empty";
    } else {
        // The text need not be terminated; reading stops at a NUL or after nBytes.
        const size_t nChars = strnlen(text, nBytes);
        std::string field;
        for (size_t i = 0; i < nChars; ++i) {
            if (text[i] == '_') {
                fields.push_back(field);
                field.clear();
            } else {
                field += text[i];
            }
        }
        // Added even when empty, so fields[0] exists in the checks below.
        fields.push_back(field);
        if (fields.size() > (size_t)kVLNKVocabMaxFields) {
            reason = "split";
        } else if ((parsed.language = toInt(fields[0])) == 0) {
            reason = "language";
        } else {
            if (fields.size() > 1) parsed.level = toInt(fields[1]);
            // The level may be 0 or unreadable, but a nonzero dialect is required, so at least
            // three fields are needed. "9_1_2" gives language 9, level 1, dialect 2 and leaves the
            // last two values 0.
            if (fields.size() < 3 || (parsed.dialect = toInt(fields[2])) == 0) {
                reason = "dialect";
            } else {
                if (fields.size() > 3) parsed.maxWords = toInt(fields[3]);
                if (fields.size() > 4) parsed.generality = toInt(fields[4]);
            }
        }
    }
    // A failed parse clears the caller's record rather than leaving it half filled. The reason is
    // a string literal, not to be freed, and null on success.
    if (vocab != nullptr) *vocab = reason == nullptr ? parsed : VLNKVocab{};
    if (why != nullptr) *why = reason;
    return reason == nullptr ? 1 : 0;
}

std::string VLNK_EncodeRectInts(int x, int y, int width, int height) {
    const int32_t v[4] = {x, y, width, height};
    return std::string(reinterpret_cast<const char *>(v), sizeof v);
}

int VLNK_DecodeRectInts(const void *data, size_t nBytes, int xywh[4]) {
    int32_t v[4];
    // The size must be exactly 16 bytes; the form with doubles also accepts longer blocks and
    // ignores the excess.
    if (data == nullptr || xywh == nullptr || nBytes != sizeof v) return 0;
    memcpy(v, data, sizeof v);
    for (int i = 0; i < 4; ++i) xywh[i] = v[i];
    return 1;
}

std::string VLNK_EncodeRectDoubles(double x, double y, double width, double height) {
    const double v[4] = {x, y, width, height};
    return std::string(reinterpret_cast<const char *>(v), sizeof v);
}

int VLNK_DecodeRectDoubles(const void *data, size_t nBytes, double xywh[4]) {
    if (data == nullptr || xywh == nullptr || nBytes < 4 * sizeof(double)) return 0;
    memcpy(xywh, data, 4 * sizeof(double));
    return 1;
}

std::string VLNK_FormatParams(int maxWords, int generality) {
    char text[32];
    int n = snprintf(text, sizeof text, "%d,%d", maxWords, generality);
    // The extra byte keeps the terminating NUL in the block: 5 and 40 give "5,40" and 5 bytes.
    return std::string(text, (size_t)n + 1);
}

int VLNK_ParseParams(const void *data, size_t nBytes, int *maxWords, int *generality) {
    if (data == nullptr || nBytes < (size_t)kVLNKParamsMinBytes ||
        nBytes > (size_t)kVLNKParamsMaxBytes)
        return 0;
    const char *text = static_cast<const char *>(data);
    // Bounded by the block, since the reply may lack a terminator.
    const std::string reply(text, strnlen(text, nBytes));
    const size_t comma = reply.find(',');
    if (comma == std::string::npos) return 0;
    if (maxWords != nullptr) *maxWords = toInt(reply.substr(0, comma));
    // An empty part on either side of the comma reads as 0; only a missing comma is refused.
    if (generality != nullptr) *generality = toInt(reply.substr(comma + 1));
    return 1;
}
