// Test support for the text-analysis tests: a vocabulary over a main
// dictionary of given words, written to a folder with the store's own
// writers and loaded through the vocabulary manager (process-wide state:
// the caller unloads it with TVXDictMan_Unload).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "store/TVXDict.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDiskMan.h"
#include "tests/store/TestVocabParts.h"
#include "tests/support/TestText.h"

// One main-dictionary word.
struct CommonWord {
    std::u16string word;
    unsigned short baseFreq;
    bool filler;
};

// Writes main.dct and v.vxv into folder (main words, user words) and loads
// them. Fails the calling test on any error.
inline void CommonLoadVocabulary(const std::string &folder,
                                 const std::vector<CommonWord> &mainWords,
                                 const std::vector<std::u16string> &userWords) {
    std::string mainPath = folder + "/main.dct";
    std::string vocabPath = folder + "/v.vxv";
    {
        TVXDictInfo *h = TVXDict_CreateNewDictHandle();
        ASSERT_NE(nullptr, h);
        for (const CommonWord &w : mainWords) {
            int index = -1;
            ASSERT_EQ(1, TVXDict_InsertItem(h, TestWide(w.word), &index, nullptr));
        }
        // Indices move as words are inserted: set the fields afterwards.
        for (const CommonWord &w : mainWords) {
            int index = -1;
            TVXDict_FindItemWord(h, TestWide(w.word), &index, 1);
            ASSERT_GE(index, 0);
            TVXDict_SetBaseFreqToItem(h, index, w.baseFreq);
            if (w.filler) TVXDict_SetFillerToItem(h, index, 1);
        }
        TVXDict_SetDictInfo(h, 0, 1, TestWide(u"USEnglish"), nullptr, nullptr, 0, nullptr);
        int rc = TVXDiskMan_SaveDictionary(TestWidePath(mainPath), h);
        TVXDict_DisposeDictHandle(&h);
        ASSERT_EQ(0, rc);
    }
    {
        TestVocabParts parts;
        ASSERT_EQ(0, TVXDiskMan_LoadDictionary(TestWidePath(mainPath), parts.main));
        ASSERT_EQ(1, TVXDict_SetIsUserDict(parts.user, 1));
        for (const std::u16string &w : userWords)
            ASSERT_EQ(1, TVXDict_InsertItem(parts.user, TestWide(w), nullptr, nullptr));
        ASSERT_EQ(1, TVXDict_SetDictInfo(parts.user, 0, 1, TestWide(u"USEnglish"), nullptr, nullptr,
                                         0, nullptr));
        ASSERT_EQ(0, parts.save(vocabPath));
    }
    ASSERT_EQ(0, TVXDictMan_Load(TestWidePath(vocabPath), TestWidePath(folder)));
}

// Writes bytes to a file (created or truncated).
inline void CommonWriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// ASCII of a UTF-16 string ('?' for other units), "<null>" for null.
inline std::string CommonNarrow(const unsigned short *text) {
    if (text == nullptr) return "<null>";
    std::string s;
    for (; *text != 0; ++text) s.push_back(*text < 0x80 ? (char)*text : '?');
    return s;
}
