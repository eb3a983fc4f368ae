// Test support for the store: the four parts of a vocabulary (main and user
// dictionary, settings list, topic array) as fresh handles that a test fills
// and writes, all freed at the end.
#pragma once

#include <string>

#include "MapCommon/PList.h"
#include "store/TVXDict.h"
#include "store/TVXDiskMan.h"
#include "store/Topic.h"
#include "tests/support/TestText.h"

struct TestVocabParts {
    TVXDictInfo *main = TVXDict_CreateNewDictHandle();
    TVXDictInfo *user = TVXDict_CreateNewDictHandle();
    PListInfo *settings = PLST_CreateNewPropertyListHandle();
    CTopicArray *topics = new CTopicArray();

    TestVocabParts() = default;
    ~TestVocabParts() { TVXDiskMan_UnloadVocabulary(main, user, settings, topics, 0); }
    TestVocabParts(const TestVocabParts &) = delete;
    TestVocabParts &operator=(const TestVocabParts &) = delete;

    // Writes a new vocabulary file at path (the main dictionary referred
    // to, not embedded); the result of TVXDiskMan_SaveVocabulary.
    int save(const std::string &path) {
        return TVXDiskMan_SaveVocabulary(TestWidePath(path), main, user, settings, topics, 1, 0);
    }
};
