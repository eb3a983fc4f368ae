// Fuzz target: arbitrary bytes as a text file brought into a topic, read
// and judged as the first import dialog does.
// - A file that is UTF-8 reads as its text (an initial byte-order mark
//   aside); one that is not reads by its byte-order mark, else as Latin-1,
//   one unit per byte.
// - Splitting at line feeds and joining again gives the text; the text may
//   be a list exactly when no line passes 44 units.
// - A word the check accepts is 1 to 45 units of letters, spaces, dashes
//   and apostrophes, no digit, and neither begins nor ends with a space or
//   a dash; a refused one names its rule.
// Nothing may crash, leak or read out of bounds; broken invariants abort.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringDecoder>

#include "fuzz/FuzzSupport.h"
#include "ui/logic/ImportText.h"

// The UTF-8 form of well-formed UTF-16 text, every unit kept (a mark too);
// "" with *ok false for an unpaired surrogate.
static std::string utf8Of(const std::u16string &text, bool *ok) {
    std::string out;
    *ok = true;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            *ok = false;
            return "";
        }
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | c >> 6);
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | c >> 12);
            out += (char)(0x80 | (c >> 6 & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | c >> 18);
            out += (char)(0x80 | (c >> 12 & 0x3F));
            out += (char)(0x80 | (c >> 6 & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

static void checkWord(const std::u16string &word) {
    const char *key = nullptr;
    if (!ImportText_CheckWord(word, &key)) {
        FuzzCheck(key != nullptr && key[0] != 0);
        return;
    }
    FuzzCheck(!word.empty() && word.size() <= 45);
    for (char16_t c : word) FuzzCheck(!QChar(c).isDigit() && c != u'\n' && c != u'\t');
    FuzzCheck(word.front() != u' ' && word.front() != u'-');
    FuzzCheck(word.back() != u' ' && word.back() != u'-');
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (256u << 10)) return 0;
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const std::string path = FuzzScratchFile("import.txt");
    FuzzWriteFile(path, bytes);
    std::u16string text, detail;
    const std::u16string widePath(path.begin(), path.end());
    ImportFileResult rc = ImportText_ReadFile(widePath, &text, &detail);

    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString asUtf8 = utf8.decode(QByteArray(bytes.data(), (qsizetype)bytes.size()));
    if (!utf8.hasError()) {
        FuzzCheck(rc == kImportFileRead);
        bool wellFormed = false;
        const std::string back = utf8Of(text, &wellFormed);
        FuzzCheck(wellFormed);
        const std::string withoutMark =
            bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
        FuzzCheck(back == bytes || back == withoutMark);
    } else if (rc == kImportFileRead) {
        const bool marked =
            (size >= 2 &&
             ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) ||
            (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0xFE && data[3] == 0xFF);
        if (!marked) {
            FuzzCheck(text.size() == size);
            for (size_t i = 0; i < size; ++i) FuzzCheck(text[i] == data[i]);
        }
    } else {
        FuzzCheck(rc == kImportFileError);
    }
    if (rc != kImportFileRead) return 0;

    const std::vector<std::u16string> lines = ImportText_SplitLines(text);
    std::u16string joined;
    bool mayBeList = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += u'\n';
        joined += lines[i];
        FuzzCheck(lines[i].find(u'\n') == std::u16string::npos);
        if (lines[i].size() > (size_t)kImportListLineUnits) mayBeList = false;
        if (i < 200) checkWord(lines[i]);
    }
    FuzzCheck(joined == text);
    FuzzCheck(ImportText_MayBeList(text) == mayBeList);
    return 0;
}
