// Fuzz target: arbitrary bytes as a run of trace messages reaching the
// trace window's model, with logging on, and as a saved window frame.
// - The view's mirror of the text (trimmed, appended, cleared as the model
//   says) always equals the model's text.
// - A trimming removes 10000 units, or 10001 when that keeps a surrogate
//   pair whole, and only from a text of at least 20001 units.
// - A message is shown exactly when its channel is let through and it holds
//   an even, non-zero number of bytes.
// - The log file holds the byte-order mark and then every shown text (up to
//   a 0 unit, where the file layer ends a text) in order, as UTF-16LE.
// - A frame that reads is within its bounds and is written back to the same
//   numbers.
// Input: a filter (4 bytes), then messages: a channel byte, a 16-bit
// little-endian length (cut to what is left) and that many bytes; with
// the length's top bit set, the bytes of the length in the other 15 bits
// are repeated to a text long enough to be trimmed at the next message. The
// frame text is the input's first 40 bytes up to a 0 byte.
// Nothing may crash, leak or read out of bounds; broken invariants abort.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "debugwindow/ZettrelModel.h"
#include "fuzz/FuzzSupport.h"

namespace {

class Mirror : public ZettrelModelListener {
public:
    std::u16string text;
    void textTrimmed(size_t nUnits) override {
        FuzzCheck(text.size() >= ZettrelModel::kTrimAtUnits);
        FuzzCheck(nUnits == ZettrelModel::kTrimUnits || nUnits == ZettrelModel::kTrimUnits + 1);
        const bool pair = text[ZettrelModel::kTrimUnits - 1] >= 0xD800 &&
                          text[ZettrelModel::kTrimUnits - 1] <= 0xDBFF &&
                          text[ZettrelModel::kTrimUnits] >= 0xDC00 &&
                          text[ZettrelModel::kTrimUnits] <= 0xDFFF;
        FuzzCheck(nUnits == ZettrelModel::kTrimUnits + (pair ? 1 : 0));
        text.erase(0, nUnits);
    }
    void textAppended(const std::u16string &appended) override { text += appended; }
    void textCleared() override { text.clear(); }
    void loggingBoxChanged() override {}
};

std::string fileBytes(const std::string &path) {
    std::string bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

void appendLE(std::string *out, const std::u16string &text) {
    for (char16_t unit : text) {
        if (unit == 0) break;
        out->push_back((char)(unit & 0xFF));
        out->push_back((char)(unit >> 8));
    }
}

void fuzzFrame(const uint8_t *data, size_t size) {
    const std::string text = FuzzTextOf(data, size < 40 ? size : 40);
    ZettrelFrame frame = {1, 2, 3, 4};
    if (!ZettrelModel::ParseFrame(text, &frame)) {
        FuzzCheck(frame.x == 1 && frame.height == 4);
        return;
    }
    FuzzCheck(frame.x >= -32768 && frame.x <= 32767 && frame.y >= -32768 && frame.y <= 32767);
    FuzzCheck(frame.width >= 1 && frame.width <= 32767 && frame.height >= 1 &&
              frame.height <= 32767);
    ZettrelFrame back;
    FuzzCheck(ZettrelModel::ParseFrame(ZettrelModel::FormatFrame(frame), &back));
    FuzzCheck(memcmp(&back, &frame, sizeof frame) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4 || size > (256u << 10)) return 0;
    fuzzFrame(data, size);

    Mirror mirror;
    std::unique_ptr<ZettrelModel> model = ZettrelModel::Create(&mirror);
    FuzzCheck(model != nullptr);
    uint32_t filter;
    memcpy(&filter, data, 4);
    model->setFilter(filter);
    const std::string logPath = FuzzScratchFile("trace.log");
    std::u16string widePath(logPath.begin(), logPath.end());
    FuzzCheck(model->chooseLogFile(widePath) && model->loggingBoxOn());

    std::string expectedLog = "\xFF\xFE";
    size_t at = 4;
    while (at + 3 <= size) {
        const int32_t channel = (int8_t)data[at];
        size_t length = data[at + 1] | (size_t)data[at + 2] << 8;
        at += 3;
        const bool repeat = (length & 0x8000) != 0;
        length &= 0x7FFF;
        if (length > size - at) length = size - at;
        std::string bytes(reinterpret_cast<const char *>(data + at), length);
        at += length;
        if (repeat && !bytes.empty()) {
            const std::string pattern = bytes;
            while (bytes.size() < 2 * ZettrelModel::kTrimAtUnits + 2) bytes += pattern;
        }

        std::u16string decoded;
        const bool decodes = ZettrelModel::DecodeText(bytes.data(), bytes.size(), &decoded);
        FuzzCheck(decodes == (!bytes.empty() && bytes.size() % 2 == 0));
        if (decodes)
            FuzzCheck(decoded.size() + 1 >= bytes.size() / 2 && decoded.size() <= bytes.size() / 2);
        const bool shown =
            model->receive(channel, bytes.empty() ? nullptr : bytes.data(), bytes.size());
        FuzzCheck(shown == (decodes && ZettrelModel::ChannelShown(filter, channel)));
        if (shown) appendLE(&expectedLog, decoded);
        FuzzCheck(mirror.text == model->text());
    }
    model->closeLog();
    FuzzCheck(fileBytes(logPath) == expectedLog);
    model->clear();
    FuzzCheck(mirror.text.empty() && model->text().empty());
    return 0;
}
