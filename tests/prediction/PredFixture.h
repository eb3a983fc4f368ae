// Test support for the prediction engine's tests: a small English
// vocabulary with known frequencies and word pairs, written to a temp folder
// with the store's own writers and opened through TVXDictMan_Load, the lock
// mode switched per test, and short descriptions of prediction lists. The
// vocabulary manager's state is process-wide: every test starts from a
// fresh load and unloads everything at its end.
//
// Main dictionary "main.dct" ("USEnglish"); base frequency, marks:
//   the 60000 filler, in vocabulary (user frequency 10); they 5000 and then
//   4000 in vocabulary (5 and 3); them 4500; there 4200; these 3900;
//   theft 3500 deleted; thee 100 spelling-only; ten 3000; tea 2500;
//   tech 1000; an 10 filler; phone 3000; phones 1500; fine 2000; fond 800;
//   font 900; fore 400; foe 300; new 5000 in vocabulary (1); news 2500;
//   "new york" 2000; "New Orleans" 700; well 3000 in vocabulary (2);
//   known 2000; knife 1000; zzzz 0; q x 45 and q x 46
//   (500 each); "the" followed by 47 e (50 units, 600)
// User dictionary: thermos (user frequency 0), Zeta, thug (spelling-only)
// Topic 0 "Drinks": tea, zzzz
// Word pairs (main file "main.bgm"): the -> new 100, phone 60, tea 20,
// news 10, theft 5; well -> known 40
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "MapCommon/PList.h"
#include "MapCommon/UCS2.h"
#include "controller/lockmode/KXR.h"
#include "prediction/PredCand.h"
#include "prediction/PredRecord.h"
#include "store/BigramBuffer.h"
#include "store/BigramFile.h"
#include "store/TVXDict.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManLearn.h"
#include "store/TVXDictManWords.h"
#include "store/TVXDiskMan.h"
#include "store/Topic.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

// ASCII text of a UTF-16 string ('?' for other units).
inline std::string PredNarrow(const unsigned short *text) {
    std::string s;
    for (; text != nullptr && *text != 0; ++text) s.push_back(*text < 0x80 ? (char)*text : '?');
    return s;
}

// The words of a list, separated by single spaces; phrases keep their own
// space, so the tests use "|" between words.
inline std::string PredWords(const PREDICTIONRESULTS *list, unsigned int count) {
    std::string out;
    for (unsigned int i = 0; i < count; ++i) out += (i ? "|" : "") + PredNarrow(list[i].word);
    return out;
}

// A zeroed record with the given flags and frequencies, no position.
inline PREDICTIONRESULTS PredRecord(unsigned int flags, int B = 0, int U = 0) {
    PREDICTIONRESULTS r;
    memset(&r, 0, sizeof(r));
    r.position = kNoDictPosition;
    r.flags = flags;
    r.B = (unsigned short)B;
    r.U = (unsigned short)U;
    return r;
}

// Turns the lock mode on with the features given forbidden; Unlock clears
// it.
inline void PredLock(std::initializer_list<int> features) {
    KXR_BeginEditing();
    for (int feature : features) KXR_SetAllowed(feature, 0);
    KXR_EndEditing();
    KXR_SetLocked(1);
}
inline void PredUnlock() {
    KXR_BeginEditing();
    KXR_ClearAll();
    KXR_EndEditing();
    KXR_SetLocked(0);
}

class PredFixture : public ::testing::Test {
protected:
    struct MainWord {
        std::u16string word;
        unsigned short base;
        unsigned char flags;  // kTVXDictFlag... permanent bits
        int userFreq;         // -1: not in the vocabulary
    };

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(makeFiles());
        ASSERT_EQ(0, TVXDictMan_Load(TestWidePath(m_folder.file("v.vxv")),
                                     TestWidePath(m_folder.path())));
        ASSERT_EQ(1, TVXDictMan_IsNWPActive());
    }
    void TearDown() override {
        PredUnlock();
        TVXDictMan_Unload();
    }

    // The position of word (exact, either dictionary), kNoDictPosition for none.
    static DictPosition pos(const std::u16string &word) {
        DictPosition p = kNoDictPosition;
        TVXDictMan_FindWord(TestWide(word), &p, 1, 1, 1);
        return p;
    }
    static unsigned id(const std::u16string &word) { return TVXDictMan_GetIdOfPos(pos(word)); }

    // Runs the English entry; the list's words, or "<failed>".
    std::string predict(const std::u16string &prev, const std::u16string &context,
                        unsigned int options) {
        m_count = 0;
        if (!pred_GetPredictions(TestWide(prev), TestWide(context), m_list,
                                 sizeof(PREDICTIONRESULTS), kCapacity, options, &m_count)) {
            return "<failed>";
        }
        return PredWords(m_list, m_count);
    }
    // The record of word in the last list, or null.
    const PREDICTIONRESULTS *find(const std::string &word) const {
        for (unsigned int i = 0; i < m_count; ++i) {
            if (PredNarrow(m_list[i].word) == word) return &m_list[i];
        }
        return nullptr;
    }

    // The user dictionary's language name, which gives the vocabulary's
    // language and dialect.
    virtual std::u16string userLanguage() const { return u"USEnglish"; }
    // Words a test's fixture adds to the main dictionary above.
    virtual std::vector<MainWord> extraWords() const { return {}; }

    static const unsigned int kCapacity = 20;
    PREDICTIONRESULTS m_list[kCapacity];
    unsigned int m_count = 0;
    TestTempFolder m_folder;

private:
    static std::vector<MainWord> mainWords() {
        std::vector<MainWord> words = {
            {u"the", 60000, kTVXDictFlagFiller, 10},
            {u"they", 5000, 0, 5},
            {u"then", 4000, 0, 3},
            {u"them", 4500, 0, -1},
            {u"there", 4200, 0, -1},
            {u"these", 3900, 0, -1},
            {u"theft", 3500, kTVXDictFlagDeleted, -1},
            {u"thee", 100, kTVXDictFlagSpelling, -1},
            {u"ten", 3000, 0, -1},
            {u"tea", 2500, 0, -1},
            {u"tech", 1000, 0, -1},
            {u"an", 10, kTVXDictFlagFiller, -1},
            {u"phone", 3000, 0, -1},
            {u"phones", 1500, 0, -1},
            {u"fine", 2000, 0, -1},
            {u"fond", 800, 0, -1},
            {u"font", 900, 0, -1},
            {u"fore", 400, 0, -1},
            {u"foe", 300, 0, -1},
            {u"new", 5000, 0, 1},
            {u"news", 2500, 0, -1},
            {u"new york", 2000, 0, -1},
            {u"New Orleans", 700, 0, -1},
            {u"well", 3000, 0, 2},
            {u"known", 2000, 0, -1},
            {u"knife", 1000, 0, -1},
            {u"zzzz", 0, 0, -1},
            {std::u16string(45, u'q'), 500, 0, -1},
            {std::u16string(46, u'q'), 500, 0, -1},
            {u"the" + std::u16string(47, u'e'), 600, 0, -1},
        };
        return words;
    }

    static int indexOf(TVXDictInfo *h, const std::u16string &word) {
        int index = -1;
        TVXDict_FindItemWord(h, TestWide(word), &index, 1);
        return index;
    }

    void makeFiles() {
        std::vector<MainWord> words = mainWords();
        for (const MainWord &w : extraWords()) words.push_back(w);
        // The main dictionary.
        TVXDictInfo *h = TVXDict_CreateNewDictHandle();
        ASSERT_NE(nullptr, h);
        int rc = -1;
        [&] {
            ASSERT_EQ(1, TVXDict_SetDictInfo(h, 0, 1, TestWide(u"USEnglish"), nullptr, nullptr, 0,
                                             nullptr));
            for (const MainWord &w : words) {
                int index = -1;
                ASSERT_EQ(1, TVXDict_InsertItem(h, TestWide(w.word), &index, nullptr));
            }
            for (const MainWord &w : words) {
                const int index = indexOf(h, w.word);
                ASSERT_GE(index, 0);
                TVXDict_SetBaseFreqToItem(h, index, w.base);
                if (w.flags & kTVXDictFlagFiller) TVXDict_SetFillerToItem(h, index, 1);
                if (w.flags & kTVXDictFlagSpelling) TVXDict_SetIsItemSpelling(h, index, 1);
                if (w.flags & kTVXDictFlagDeleted) TVXDict_SetIsItemDeleted(h, index, 1);
            }
            rc = TVXDiskMan_SaveDictionary(TestWidePath(m_folder.file("main.dct")), h);
        }();
        // Word pairs by id.
        std::vector<std::pair<unsigned, std::vector<std::pair<std::u16string, unsigned>>>> pairs = {
            {0, {{u"new", 100}, {u"phone", 60}, {u"tea", 20}, {u"news", 10}, {u"theft", 5}}},
            {0, {{u"known", 40}}}};
        pairs[0].first = TVXDict_GetIDOfItem(h, indexOf(h, u"the"));
        pairs[1].first = TVXDict_GetIDOfItem(h, indexOf(h, u"well"));
        std::vector<std::pair<unsigned, std::vector<unsigned>>> blocks;
        for (const auto &p : pairs) {
            std::vector<std::pair<unsigned, unsigned>> nodes;
            for (const auto &f : p.second)
                nodes.emplace_back(TVXDict_GetIDOfItem(h, indexOf(h, f.first)), f.second);
            std::sort(nodes.begin(), nodes.end());
            std::vector<unsigned> packed;
            for (const auto &n : nodes) {
                unsigned node = 0;
                CBigramBuffer::SetIDHelper(&node, n.first);
                CBigramBuffer::SetFreqHelper(&node, n.second);
                packed.push_back(node);
            }
            blocks.emplace_back(p.first, packed);
        }
        std::sort(blocks.begin(), blocks.end());
        TVXDict_DisposeDictHandle(&h);
        ASSERT_EQ(0, rc);
        {
            CBigramFile file;
            ASSERT_EQ(1, file.InitCreateMode(TestWidePath(m_folder.file("main")), 8, 1));
            for (const auto &b : blocks)
                ASSERT_EQ(
                    1, file.AppendMainBlock(b.first, (unsigned)b.second.size(), b.second.data()));
            ASSERT_EQ(1, file.FinishMainFile());
        }

        // The vocabulary.
        TVXDictInfo *main = TVXDict_CreateNewDictHandle();
        TVXDictInfo *user = TVXDict_CreateNewDictHandle();
        PListInfo *settings = PLST_CreateNewPropertyListHandle();
        CTopicArray *topics = new CTopicArray();
        rc = -1;
        [&] {
            ASSERT_EQ(0, TVXDiskMan_LoadDictionary(TestWidePath(m_folder.file("main.dct")), main));
            for (const MainWord &w : words) {
                if (w.userFreq < 0) continue;
                const int index = indexOf(main, w.word);
                ASSERT_EQ(1, TVXDict_SetItemToCurVocab(main, index, 1));
                if (w.userFreq > 0) {
                    ASSERT_EQ(1, TVXDict_SetUserFreqToItem(main, index, (unsigned char)w.userFreq));
                }
            }
            ASSERT_EQ(1, TVXDict_SetIsUserDict(user, 1));
            ASSERT_EQ(1, TVXDict_SetDictInfo(user, 0, 1, TestWide(userLanguage()), nullptr, nullptr,
                                             0, nullptr));
            for (const char16_t *w : {u"thermos", u"Zeta", u"thug"})
                ASSERT_EQ(1, TVXDict_InsertItem(user, TestWide(w), nullptr, nullptr));
            ASSERT_EQ(1, TVXDict_SetIsItemSpelling(user, indexOf(user, u"thug"), 1));
            CTopic *drinks = topics->GetTopicAt(topics->AddNewTopic(TestWide(u"Drinks")));
            drinks->AddNewTopicWord(TVXDict_GetIDOfItem(main, indexOf(main, u"tea")));
            drinks->AddNewTopicWord(TVXDict_GetIDOfItem(main, indexOf(main, u"zzzz")));
            rc = TVXDiskMan_SaveVocabulary(TestWidePath(m_folder.file("v.vxv")), main, user,
                                           settings, topics, 1, 0);
        }();
        TVXDiskMan_UnloadVocabulary(main, user, settings, topics, 0);
        ASSERT_EQ(0, rc);
    }
};
