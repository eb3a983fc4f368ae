// Test support for the vocabulary manager's topic, text and ordinal-list
// tests: a small vocabulary written to a temp folder with the store's own
// writers and opened through TVXDictMan_Load, and short descriptions of the
// loaded state. The manager's state is process-wide: every test starts from
// a fresh load and unloads everything at its end.
//
// The vocabulary (over the main dictionary "main.dct", "USEnglish"):
//   main words   apple (example "an apple a day"), banana, bee, cat, Cherry,
//                dog, the (filler); in the vocabulary: apple, bee, cat
//   user words   Yak, zebra (example "stripes"); spelling words quokka, xylo
//   topics       0 "Animals": cat, zebra, and two ids no dictionary holds
//                1 "Fruit":   apple
//                2 "Empty":   no word
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapCommon/PList.h"
#include "platform/PlatFile.h"
#include "store/TVXDict.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManTopics.h"
#include "store/TVXDictManWords.h"
#include "store/TVXDiskMan.h"
#include "store/Topic.h"
#include "tests/store/TestVocabParts.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

// Ids in topic 0 that neither dictionary holds (a main id and a user id).
const unsigned kFixtureStaleMainId = 9999;
const unsigned kFixtureStaleUserId = 0x80000999u;

// ASCII text of a UTF-16 string ('?' for other units), "<null>" for null.
inline std::string FixtureNarrow(const unsigned short *text) {
    if (text == nullptr) return "<null>";
    std::string s;
    for (; *text != 0; ++text) s.push_back(*text < 0x80 ? (char)*text : '?');
    return s;
}

// The item index of word (exact) in h, -1 when absent.
inline int FixtureIndexOf(TVXDictInfo *h, const std::u16string &word) {
    int index = -1;
    TVXDict_FindItemWord(h, TestWide(word), &index, 1);
    return index;
}

inline unsigned FixtureIdOf(TVXDictInfo *h, const std::u16string &word) {
    return TVXDict_GetIDOfItem(h, FixtureIndexOf(h, word));
}

class TVXDictManFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(makeMainFile());
        ASSERT_NO_FATAL_FAILURE(makeVocabFile(vocabPath()));
        ASSERT_EQ(0, TVXDictMan_Load(TestWidePath(vocabPath()), TestWidePath(m_folder.path())));
    }
    void TearDown() override {
        PlatFile_ClearFaults();
        TVXDictMan_SetProgressCallOut(nullptr, nullptr);
        TVXDictMan_Unload();
    }

    std::string path(const std::string &name) const { return m_folder.file(name); }
    std::string vocabPath() const { return path("v.vxv"); }

    // Unloads everything and loads the vocabulary file again.
    void reload() {
        TVXDictMan_Unload();
        ASSERT_EQ(0, TVXDictMan_Load(TestWidePath(vocabPath()), TestWidePath(m_folder.path())));
    }

    // The position of word (exact, either dictionary), kNoDictPosition for none.
    static DictPosition pos(const std::u16string &word) {
        DictPosition p = kNoDictPosition;
        TVXDictMan_FindWord(TestWide(word), &p, 1, 1, 1);
        return p;
    }
    static unsigned id(const std::u16string &word) { return TVXDictMan_GetIdOfPos(pos(word)); }

    // The words of both dictionaries (main first, each in item order) whose
    // flags hold bit, separated by spaces.
    static std::string wordsWith(unsigned char bit) {
        std::string out;
        for (TVXDictInfo *h : {TVXDictMan_GetMainDict(), TVXDictMan_GetUserDict()}) {
            for (int i = 0; i < TVXDict_GetItemCount(h); ++i) {
                if ((TVXDict_GetFlagsOfItem(h, i) & bit) == 0) continue;
                out += (out.empty() ? "" : " ") + FixtureNarrow(TVXDict_GetWStringOfItem(h, i));
            }
        }
        return out;
    }
    static std::string marked() { return wordsWith(kTVXDictFlagInTopic); }
    // Words in the current vocabulary (user spelling words do not count).
    static std::string inVocab() {
        std::string out;
        for (TVXDictInfo *h : {TVXDictMan_GetMainDict(), TVXDictMan_GetUserDict()}) {
            for (int i = 0; i < TVXDict_GetItemCount(h); ++i) {
                if (!TVXDict_IsItemInCurVocab(h, i)) continue;
                out += (out.empty() ? "" : " ") + FixtureNarrow(TVXDict_GetWStringOfItem(h, i));
            }
        }
        return out;
    }
    // The words of topic t by their ids ("?id" for an id no dictionary
    // holds), separated by spaces; "<none>" without such a topic.
    static std::string topicWords(int t) {
        if (TVXDictMan_GetTopicArray() == nullptr ||
            TVXDictMan_GetTopicArray()->GetTopicAt(t) == nullptr)
            return "<none>";
        CTopic *topic = TVXDictMan_GetTopicArray()->GetTopicAt(t);
        std::string out;
        for (int w = 0; w < topic->GetSize(); ++w) {
            unsigned wordId = topic->GetTopicWordAt(w)->GetWordId();
            const unsigned short *word = TVXDictMan_GetString(TVXDictMan_GetPosOfId(wordId));
            out += (out.empty() ? "" : " ") +
                   (word != nullptr ? FixtureNarrow(word) : "?" + std::to_string(wordId));
        }
        return out;
    }

    TestTempFolder m_folder;

private:
    void makeMainFile() {
        TVXDictInfo *h = TVXDict_CreateNewDictHandle();
        ASSERT_NE(nullptr, h);
        for (const char16_t *w : {u"apple", u"banana", u"bee", u"cat", u"Cherry", u"dog", u"the"})
            ASSERT_EQ(1, TVXDict_InsertItem(h, TestWide(w), nullptr, nullptr));
        TVXDict_SetFillerToItem(h, FixtureIndexOf(h, u"the"), 1);
        TVXDict_SetExampleToID(h, FixtureIdOf(h, u"apple"), TestWide(u"an apple a day"));
        TVXDict_SetDictInfo(h, 0, 1, TestWide(u"USEnglish"), nullptr, nullptr, 0, nullptr);
        int rc = TVXDiskMan_SaveDictionary(TestWidePath(path("main.dct")), h);
        TVXDict_DisposeDictHandle(&h);
        ASSERT_EQ(0, rc);
    }

    void makeVocabFile(const std::string &file) {
        TestVocabParts parts;
        TVXDictInfo *main = parts.main, *user = parts.user;
        CTopicArray *topics = parts.topics;
        int rc = -1;
        [&] {
            ASSERT_EQ(0, TVXDiskMan_LoadDictionary(TestWidePath(path("main.dct")), main));
            for (const char16_t *w : {u"apple", u"bee", u"cat"}) {
                int i = FixtureIndexOf(main, w);
                ASSERT_EQ(1, TVXDict_SetItemToCurVocab(main, i, 1));
                ASSERT_EQ(1, TVXDict_SetUserFreqToItem(main, i, 5));
            }
            ASSERT_EQ(1, TVXDict_SetIsUserDict(user, 1));
            for (const char16_t *w : {u"zebra", u"Yak", u"quokka", u"xylo"})
                ASSERT_EQ(1, TVXDict_InsertItem(user, TestWide(w), nullptr, nullptr));
            for (const char16_t *w : {u"quokka", u"xylo"})
                ASSERT_EQ(1, TVXDict_SetIsItemSpelling(user, FixtureIndexOf(user, w), 1));
            ASSERT_EQ(
                1, TVXDict_SetExampleToID(user, FixtureIdOf(user, u"zebra"), TestWide(u"stripes")));
            ASSERT_EQ(1, TVXDict_SetDictInfo(user, 0, 1, TestWide(u"USEnglish"), nullptr, nullptr,
                                             0, nullptr));
            CTopic *animals = topics->GetTopicAt(topics->AddNewTopic(TestWide(u"Animals")));
            animals->AddNewTopicWord(FixtureIdOf(main, u"cat"));
            animals->AddNewTopicWord(kFixtureStaleMainId);
            animals->AddNewTopicWord(FixtureIdOf(user, u"zebra"));
            animals->AddNewTopicWord(kFixtureStaleUserId);
            CTopic *fruit = topics->GetTopicAt(topics->AddNewTopic(TestWide(u"Fruit")));
            fruit->AddNewTopicWord(FixtureIdOf(main, u"apple"));
            topics->AddNewTopic(TestWide(u"Empty"));
            rc = parts.save(file);
        }();
        ASSERT_EQ(0, rc);
    }
};
