// Fuzz target: arbitrary bytes as every block the topic companion link
// reads, in both directions.
// - Each reader keeps within the block: what it gives back is no longer
//   than the block, holds no 0 unit where the form ends at one, and its
//   word lists hold neither an empty word nor a ",".
// - What a reader accepts, its writer writes again so that the reader gives
//   the same values back (topic blocks, word and import lists, terminated
//   and speech texts, the vocabulary text, both frame forms, parameters).
// Nothing may crash, leak or read out of bounds; broken invariants abort.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "controller/varnellink/VarnelLink.h"
#include "fuzz/FuzzSupport.h"

static bool hasUnit(const std::u16string &text, char16_t unit) {
    return text.find(unit) != std::u16string::npos;
}

static const unsigned short *unitsPtr(const std::u16string &text) {
    return reinterpret_cast<const unsigned short *>(text.data());
}

static void checkWords(const std::vector<VLNKWord> &words, bool withFrequency) {
    for (const VLNKWord &w : words) {
        FuzzCheck(!w.word.empty() && !hasUnit(w.word, u',') && !hasUnit(w.word, u'\0'));
        FuzzCheck(w.frequency >= 0 && w.frequency <= 999999999);
        if (!withFrequency) FuzzCheck(w.frequency == 0);
    }
}

static bool sameWords(const std::vector<VLNKWord> &a, const std::vector<VLNKWord> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].word != b[i].word || a[i].frequency != b[i].frequency) return false;
    return true;
}

static void fuzzTopic(const uint8_t *data, size_t size) {
    std::u16string seed, rest;
    if (!VLNK_DecodeTopic(data, size, &seed, &rest)) return;
    FuzzCheck(2 * (seed.size() + 1 + rest.size()) <= size);
    FuzzCheck(!hasUnit(seed, u'\0') && !hasUnit(rest, u'\0'));
    // The rest as the list of a block with a count of its own.
    const std::string block = VLNK_EncodeTopic(seed, 7, rest);
    FuzzCheck(block.size() >= 2 * (seed.size() + rest.size()) + kVLNKTopicPadBytes);
    std::u16string seedBack, restBack;
    FuzzCheck(VLNK_DecodeTopic(block.data(), block.size(), &seedBack, &restBack) == 1);
    FuzzCheck(seedBack == seed && restBack == u"7," + rest);

    // Its list read both ways.
    std::vector<VLNKWord> words;
    int n = VLNK_ParseWordList(unitsPtr(restBack), restBack.size(), 1, &words);
    FuzzCheck(n == (int)words.size());
    checkWords(words, true);
    std::vector<VLNKWord> imported;
    VLNK_ParseImportList(unitsPtr(restBack), restBack.size(), &imported);
    checkWords(imported, false);
}

static void fuzzWordList(const std::vector<unsigned short> &units, int skipCount) {
    std::vector<VLNKWord> words;
    int n = VLNK_ParseWordList(units.data(), units.size(), skipCount, &words);
    FuzzCheck(n == (int)words.size() && words.size() <= units.size() / 3 + 1);
    checkWords(words, true);
    const std::u16string list = VLNK_FormatWordList(words);
    std::vector<VLNKWord> back;
    VLNK_ParseWordList(unitsPtr(list), list.size(), 0, &back);
    FuzzCheck(sameWords(back, words));
    // A count field in front is skipped.
    const std::u16string counted = u"12," + list;
    VLNK_ParseWordList(unitsPtr(counted), counted.size(), 1, &back);
    FuzzCheck(sameWords(back, words));

    std::vector<VLNKWord> imported;
    VLNK_ParseImportList(units.data(), units.size(), &imported);
    checkWords(imported, false);
    std::u16string joined = u"3";
    for (const VLNKWord &w : imported) joined += u"," + w.word;
    std::vector<VLNKWord> importedBack;
    VLNK_ParseImportList(unitsPtr(joined), joined.size(), &importedBack);
    FuzzCheck(sameWords(importedBack, imported));
}

static void fuzzTexts(const uint8_t *data, size_t size) {
    const std::u16string text = VLNK_DecodeTerminated(data, size);
    FuzzCheck(text.size() <= size / 2 && !hasUnit(text, u'\0'));
    const std::string terminated = VLNK_EncodeTerminated(text);
    FuzzCheck(VLNK_DecodeTerminated(terminated.data(), terminated.size()) == text);

    const std::u16string speech = VLNK_DecodeSpeech(data, size);
    FuzzCheck(speech.size() <= size / 2);
    const std::string block = VLNK_EncodeSpeech(speech);
    FuzzCheck(VLNK_DecodeSpeech(block.data(), block.size()) == speech);
}

static void fuzzVocab(const uint8_t *data, size_t size) {
    VLNKVocab vocab;
    const char *why = nullptr;
    if (!VLNK_ParseVocab(reinterpret_cast<const char *>(data), size, &vocab, &why)) {
        FuzzCheck(why != nullptr);
        return;
    }
    FuzzCheck(vocab.language != 0 && vocab.dialect != 0);
    const std::string text = VLNK_FormatVocab(vocab);
    FuzzCheck(!text.empty() && text.size() <= (size_t)kVLNKVocabMaxChars);
    VLNKVocab back;
    FuzzCheck(VLNK_ParseVocab(text.c_str(), text.size() + 1, &back, nullptr) == 1);
    FuzzCheck(memcmp(&back, &vocab, sizeof vocab) == 0);
}

static void fuzzFrames(const uint8_t *data, size_t size) {
    int xywh[4] = {1, 2, 3, 4};
    if (VLNK_DecodeRectInts(data, size, xywh)) {
        FuzzCheck(size == 16);
        FuzzCheck(VLNK_EncodeRectInts(xywh[0], xywh[1], xywh[2], xywh[3]) ==
                  std::string(reinterpret_cast<const char *>(data), 16));
    } else {
        FuzzCheck(size != 16 && xywh[0] == 1 && xywh[3] == 4);
    }
    double frame[4] = {0, 0, 0, 0};
    if (VLNK_DecodeRectDoubles(data, size, frame)) {
        FuzzCheck(size >= 32);
        FuzzCheck(VLNK_EncodeRectDoubles(frame[0], frame[1], frame[2], frame[3]) ==
                  std::string(reinterpret_cast<const char *>(data), 32));
    } else {
        FuzzCheck(size < 32);
    }
}

static void fuzzParams(const uint8_t *data, size_t size) {
    int maxWords = 0, generality = 0;
    if (!VLNK_ParseParams(data, size, &maxWords, &generality)) return;
    FuzzCheck(size >= (size_t)kVLNKParamsMinBytes && size <= (size_t)kVLNKParamsMaxBytes);
    const std::string reply = VLNK_FormatParams(maxWords, generality);
    int maxBack = -1, generalityBack = -1;
    FuzzCheck(VLNK_ParseParams(reply.data(), reply.size(), &maxBack, &generalityBack) == 1);
    FuzzCheck(maxBack == maxWords && generalityBack == generality);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (256u << 10)) return 0;
    // Copies of exactly the block's size, so that the sanitizer sees any
    // read past it.
    std::vector<uint8_t> block(data, data + size);
    const uint8_t *bytes = block.empty() ? nullptr : block.data();
    fuzzTopic(bytes, size);
    std::vector<unsigned short> units(size / 2);
    if (!units.empty()) memcpy(units.data(), data, units.size() * 2);
    fuzzWordList(units, 0);
    fuzzWordList(units, 1);
    fuzzTexts(bytes, size);
    fuzzVocab(bytes, size);
    fuzzFrames(bytes, size);
    fuzzParams(bytes, size);
    return 0;
}
