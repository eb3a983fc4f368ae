// Test fixture of the phrase chunkers: tiny English data written as the
// builders' raw text files into a test folder, and helpers that show
// phrase ranges as the text they cover.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "prediction/PhrCk.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

// Writes text (UTF-8) to path.
inline void ChunkWriteText(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The English tagged words: every rule of the block walk has a word here.
inline const char *ChunkEnglishTaggedWords() {
    return "the\tDT\n"
           "a\tDT\n"
           "cat\tNN\n"
           "cats\tNN\n"
           "mat\tNN\n"
           "dogs\tNN\n"
           "sat\tVB\n"
           "eat\tVB\n"
           "do\tVB\n"
           "on\tIN\n"
           "in\tIN\n"
           "of\tIN\n"
           "and\tCC\n"
           "to\tTO\n"
           "don\xE2\x80\x99t\tVB\n";  // with U+2019
}

inline const char *ChunkEnglishExpressions() { return "in spite of\nice cream\n"; }

// The texts of the phrase ranges of text.
inline std::vector<std::u16string> ChunkPhraseTexts(const std::u16string &text,
                                                    const PhrCkRng *phrases, int count) {
    std::vector<std::u16string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(
            text.substr((size_t)phrases[i].start, (size_t)(phrases[i].end - phrases[i].start)));
    return out;
}

typedef std::vector<std::u16string> Phrases;

// A test folder with the English raw files written into it.
class ChunkFolder {
public:
    ChunkFolder() {
        ChunkWriteText(expressions(), ChunkEnglishExpressions());
        ChunkWriteText(tagged(), ChunkEnglishTaggedWords());
    }
    std::string expressions() const { return folder.file("expressions.txt"); }
    std::string tagged() const { return folder.file("tagged.txt"); }
    std::string data() const { return folder.file("en.phrck"); }
    std::string file(const std::string &name) const { return folder.file(name); }

private:
    TestTempFolder folder;
};
