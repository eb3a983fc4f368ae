// Fuzz target: arbitrary bytes as the vocabulary editors' files - a word
// list, an abbreviation file or a pronunciation file, picked by the first
// byte - read as the editors read them.
// - Every word-list line read holds a word that passes the vocabulary's
//   word check; a stop or a refusal keeps to the statuses the reader has.
// - What a reader accepts, the matching writer writes so that the reader
//   gives the same rows back: word lists (word and example, where both are
//   well-formed UTF-16: the file is UTF-8), pronunciation
//   files (word and pronunciation), abbreviation files (the pairs the
//   editor could hold: an abbreviation of 1 to 44 units and an expansion
//   of 1 to 499 units with its line breaks as tokens). An abbreviation file
//   whose every line holds a comma reads as the comma layout: the writer's
//   line pairs then do not come back, so such rows are not compared.
// - Turning line breaks into tokens and back is stable.
// Nothing may crash, leak or read out of bounds; broken invariants abort.
#include <cstdint>
#include <string>
#include <vector>

#include <QString>

#include "fuzz/FuzzSupport.h"
#include "store/TVXDictManWords.h"
#include "ui/logic/EditorFiles.h"

static QString qpath(const std::string &path) { return QString::fromStdString(path); }

static const unsigned short *units(const std::u16string &text) {
    return reinterpret_cast<const unsigned short *>(text.c_str());
}

// Whether text holds no unpaired surrogate: only such text has a UTF-8
// form, which is what the word list is written in.
static bool wellFormed(const std::u16string &text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

static void fuzzWordList(const std::string &in, const std::string &out) {
    std::vector<WordListLine> lines;
    int rc = EdFile_ReadWordList(qpath(in), &lines);
    FuzzCheck(rc == kWordListRead || rc == kWordListStopped);
    std::vector<EditorRow> rows;
    for (const WordListLine &line : lines) {
        FuzzCheck(TVXDictMan_ValidateWord(units(line.word)) == 0);
        FuzzCheck(line.hasExample || line.example.empty());
        if (wellFormed(line.word) && wellFormed(line.example))
            rows.push_back({line.word, line.example});
    }
    FuzzCheck(EdFile_WriteWordList(qpath(out), EdFile_WordListText(rows)) == 1);
    std::vector<WordListLine> back;
    FuzzCheck(EdFile_ReadWordList(qpath(out), &back) == kWordListRead);
    FuzzCheck(back.size() == rows.size());
    for (size_t i = 0; i < back.size(); ++i)
        FuzzCheck(back[i].word == rows[i].word && back[i].hasExample &&
                  back[i].example == rows[i].text);
}

static bool hasComma(const std::u16string &text) { return text.find(u',') != std::u16string::npos; }

static void fuzzAbbv(const std::string &in, const std::string &out) {
    std::vector<EditorRow> pairs;
    int nLines = -1;
    int rc = EdFile_ReadAbbv(qpath(in), &pairs, &nLines);
    FuzzCheck(rc >= kAbbvRead && rc <= kAbbvTooManyFields && nLines >= 0);
    FuzzCheck(pairs.size() <= (size_t)nLines);
    if (rc != kAbbvRead && rc != kAbbvTooManyFields) FuzzCheck(pairs.empty());

    std::vector<EditorRow> rows;
    bool everyLineHasComma = true;
    for (const EditorRow &pair : pairs) {
        const std::u16string tokens = EdFile_TokenizeBreaks(pair.text);
        FuzzCheck(EdFile_TokenizeBreaks(EdFile_ExpandTokens(tokens, u"\r\n")) == tokens);
        FuzzCheck(tokens.find(u'\r') == std::u16string::npos &&
                  tokens.find(u'\n') == std::u16string::npos);
        const bool fits = !pair.word.empty() && pair.word.size() <= 44 && !tokens.empty() &&
                          tokens.size() <= 499 && pair.word.find(u'\r') == std::u16string::npos &&
                          pair.word.find(u'\n') == std::u16string::npos &&
                          pair.word.find(u'\0') == std::u16string::npos &&
                          tokens.find(u'\0') == std::u16string::npos;
        if (!fits) continue;
        rows.push_back({pair.word, EdFile_ExpandTokens(tokens, u"\r\n")});
        everyLineHasComma = everyLineHasComma && hasComma(pair.word) && hasComma(tokens);
    }
    FuzzCheck(EdFile_WriteAbbv(qpath(out), rows) == 1);
    if (!rows.empty() && everyLineHasComma) return;
    std::vector<EditorRow> back;
    FuzzCheck(EdFile_ReadAbbv(qpath(out), &back, nullptr) == kAbbvRead);
    FuzzCheck(back.size() == rows.size());
    for (size_t i = 0; i < back.size(); ++i)
        FuzzCheck(back[i].word == rows[i].word && back[i].text == rows[i].text);
}

static void fuzzPrnc(const std::string &in, const std::string &out) {
    std::vector<PrncLine> lines;
    int nLines = -1;
    int rc = EdFile_ReadPrnc(qpath(in), &lines, &nLines);
    FuzzCheck(rc >= kPrncRead && rc <= kPrncStopped && nLines >= 0);
    FuzzCheck(lines.size() <= (size_t)nLines);
    std::vector<EditorRow> rows;
    for (const PrncLine &line : lines) {
        FuzzCheck(!line.word.empty());
        FuzzCheck(line.hasPronunciation || line.pronunciation.empty());
        rows.push_back({line.word, line.pronunciation});
    }
    FuzzCheck(EdFile_WritePrnc(qpath(out), rows) == 1);
    std::vector<PrncLine> back;
    FuzzCheck(EdFile_ReadPrnc(qpath(out), &back, nullptr) == kPrncRead);
    FuzzCheck(back.size() == rows.size());
    for (size_t i = 0; i < back.size(); ++i)
        FuzzCheck(back[i].word == rows[i].word && back[i].pronunciation == rows[i].text);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > (256u << 10)) return 0;
    const std::string in = FuzzScratchFile("editor.in");
    const std::string out = FuzzScratchFile("editor.out");
    FuzzWriteFile(in, std::string(reinterpret_cast<const char *>(data + 1), size - 1));
    switch (data[0] % 3) {
        case 0:
            fuzzWordList(in, out);
            break;
        case 1:
            fuzzAbbv(in, out);
            break;
        default:
            fuzzPrnc(in, out);
            break;
    }
    return 0;
}
