// Test fixture: a small topic database written with the database writers
// (MRVDiskMan.h) from a list of documents and their keywords, so that the
// tests of the database, the network and the engine front work on files
// whose every number is known.
//
// Document ids are 1, 2, ... in the order given; keyword ids are given by
// the caller or numbered 1, 2, ... in order of first appearance. Each
// document row lists its keywords in the order given; each keyword row
// lists its documents in ascending id order with the same frequency and
// title bit. The sums are the documents' frequency totals.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/IdStrPl.h"
#include "MapCommon/KVT.h"
#include "store/MRVDbMan.h"
#include "store/MRVDiskMan.h"
#include "store/WdXtr.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestText.h"

struct TopicItem {
    std::u16string keyword;
    int freq;            // 0-127
    bool title = false;  // the keyword is in the document's title
};

struct TopicDoc {
    std::u16string path;  // the description: a file path
    std::vector<TopicItem> items;
};

class TopicDbFixture {
public:
    std::vector<TopicDoc> docs;
    std::map<std::u16string, uint32_t> kwdIds;  // filled by build() where missing

    uint32_t kwdId(const std::u16string &kwd) const { return kwdIds.at(kwd); }

    // Writes base + ".dix", ".dtb", ".kix", ".ktb"; false when a writer fails.
    bool write(const std::string &base) {
        assignIds();
        std::vector<uint32_t> docWords;
        std::vector<MRVDbIndexEntry> docIndex;
        std::vector<int> sums;
        for (size_t d = 0; d < docs.size(); ++d) {
            docWords.push_back((uint32_t)(d + 1));
            docWords.push_back((uint32_t)docs[d].items.size());
            int sum = 0;
            for (const TopicItem &it : docs[d].items) {
                docWords.push_back(itemWord(kwdIds[it.keyword], it));
                sum += it.freq;
            }
            docIndex.push_back({(int32_t)(d + 1), (uint32_t)(docWords.size() * 4)});
            sums.push_back(sum);
        }
        std::map<uint32_t, std::vector<uint32_t>> byKwd;
        for (size_t d = 0; d < docs.size(); ++d)
            for (const TopicItem &it : docs[d].items)
                byKwd[kwdIds[it.keyword]].push_back(itemWord((uint32_t)(d + 1), it));
        std::vector<uint32_t> kwdWords;
        std::vector<MRVDbIndexEntry> kwdIndex;
        for (auto &entry : byKwd) {
            kwdWords.push_back(entry.first);
            kwdWords.push_back((uint32_t)entry.second.size());
            kwdWords.insert(kwdWords.end(), entry.second.begin(), entry.second.end());
            kwdIndex.push_back({(int32_t)entry.first, (uint32_t)(kwdWords.size() * 4)});
        }
        std::vector<std::pair<uint32_t, std::u16string>> docStrings;
        for (size_t d = 0; d < docs.size(); ++d)
            docStrings.push_back({(uint32_t)(d + 1), docs[d].path});
        std::vector<std::pair<uint32_t, std::u16string>> kwdStrings;
        for (auto &k : kwdIds) kwdStrings.push_back({k.second, k.first});
        return writeSide(base + ".dix", base + ".dtb", docWords, docIndex, docStrings) &&
               writeSide(base + ".kix", base + ".ktb", kwdWords, kwdIndex, kwdStrings) &&
               _MRVDiskMan_SaveFreqSumArray(TestWidePath(base + ".dix"), sums.data(),
                                            (int)sums.size()) == 1;
    }

    static uint32_t itemWord(uint32_t id, const TopicItem &it) {
        return id | ((uint32_t)it.freq << kMRVItemFreqShift) | (it.title ? kMRVItemTitle : 0u) |
               kMRVItemNoun;
    }

    // Writes one side: the table file, then the index naming it.
    static bool writeSide(const std::string &indexPath, const std::string &tablePath,
                          const std::vector<uint32_t> &words, std::vector<MRVDbIndexEntry> index,
                          const std::vector<std::pair<uint32_t, std::u16string>> &strings) {
        unsigned short name[kMRVDbDepNameUnits] = {0};
        unsigned short stamp[kMRVDbDepStampUnits] = {0};
        if (!_MRVDiskMan_SaveTopicDbTable(TestWidePath(tablePath), words.data(),
                                          (uint32_t)words.size(), name, stamp))
            return false;
        MRVDb db = {};
        db.pIndex = index.data();
        db.nCount = (int32_t)index.size();
        db.hPool = IdStrPl_CreateNewIdStrPoolHandle();
        bool ok = db.hPool != nullptr;
        for (auto &s : strings) {
            if (!ok) break;
            ok = IdStrPl_InsertWithId(db.hPool, TestWide(s.second), s.first, nullptr, nullptr,
                                      nullptr, nullptr) == 1;
        }
        ok = ok && _MRVDiskMan_SaveTopicDbIndex(TestWidePath(indexPath), &db, name, stamp, 1) == 1;
        IdStrPl_DisposeIdStrPoolHandle(&db.hPool);
        return ok;
    }

private:
    void assignIds() {
        uint32_t next = 1;
        for (auto &k : kwdIds) next = std::max(next, k.second + 1);
        for (const TopicDoc &d : docs)
            for (const TopicItem &it : d.items)
                if (kwdIds.find(it.keyword) == kwdIds.end()) kwdIds[it.keyword] = next++;
    }
};

typedef std::vector<std::pair<std::string, std::string>> TopicDbStreams;

// The streams of a database file in file order, and its version; a file
// written from them (for damaged copies).
inline TopicDbStreams TopicDbReadStreams(const std::string &path, unsigned *version) {
    TopicDbStreams streams;
    CFSFile file(MRVDB_FILE_SIGN);
    EXPECT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    if (version != nullptr) {
        EXPECT_EQ(1, file.GetVersion(version));
    }
    for (int n = 0; n < file.GetStreamCount(); ++n) {
        const unsigned short *name = nullptr;
        EXPECT_EQ(1, file.GetNthStreamName(&name, n));
        std::string name8;
        for (const unsigned short *p = name; *p != 0; ++p) name8.push_back((char)*p);
        CFSStream *stream = nullptr;
        unsigned nBytes = 0;
        EXPECT_EQ(1, file.OpenStreamW(&stream, name));
        EXPECT_EQ(1, stream->GetDataSize(&nBytes));
        std::string data(nBytes, '\0');
        if (nBytes > 0) {
            EXPECT_EQ(1, stream->ReadBlock(&data[0], nBytes));
        }
        file.CloseStream(stream);
        streams.emplace_back(name8, data);
    }
    EXPECT_EQ(1, file.Close());
    return streams;
}

inline void TopicDbWriteStreams(const std::string &path, const TopicDbStreams &streams,
                                unsigned version) {
    CFSFile file(MRVDB_FILE_SIGN);
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    ASSERT_EQ(1, file.SetVersion(version));
    for (const auto &s : streams)
        ASSERT_NO_FATAL_FAILURE(TestAppendStream(file, s.first.c_str(), s.second));
    ASSERT_EQ(1, file.Close());
}

// A keyword counter's counts by word.
typedef std::map<std::u16string, int> TopicDbCounts;
inline TopicDbCounts TopicDbCountsOf(const KWCounter &counter) {
    TopicDbCounts counts;
    _KVTable *h = counter.GetKVTableHandle();
    for (int i = 0; i < KVT_GetItemCount(h); ++i)
        counts[TestText(KVT_GetKeyAt(h, i))] = counter.GetValueAt(i);
    return counts;
}
