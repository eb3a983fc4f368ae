// Fuzz target: arbitrary bytes as the stored forms of the vocabulary store's
// abbreviations and topics: an ABBV_EXP stream (in a memory block and in a
// container), a TOPICS stream in a container, and an "abb" abbreviation
// text file. After every read the data must hold together: a failed stream
// read of the abbreviations leaves the table empty, a failed text import
// leaves the table as it was, and whatever was read writes and reads back
// unchanged.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/TFIO.h"
#include "fuzz/FuzzSupport.h"
#include "store/AbbvEx.h"
#include "store/Topic.h"

// ---------------------------------------------------------------------------
// Abbreviations

typedef std::vector<std::pair<std::u16string, std::u16string>> Pairs;

static std::u16string textOf(const unsigned short *p) {
    std::u16string s;
    while (*p != 0) s.push_back((char16_t)*p++);
    return s;
}

// Every entry has a non-empty abbreviation and an expansion; lookups of a
// stored abbreviation find its own entry.
static Pairs abbreviations() {
    Pairs pairs;
    int n = AbbvEx_ItemCount();
    FuzzCheck(n >= 0);
    for (int i = 0; i < n; ++i) {
        const unsigned short *abbreviation = AbbvEx_GetAbbvAt(i);
        const unsigned short *expansion = AbbvEx_GetExpAt(i);
        FuzzCheck(abbreviation != nullptr && abbreviation[0] != 0 && expansion != nullptr);
        FuzzCheck(AbbvEx_FindAbbv(abbreviation, 1, 1) == i);
        FuzzCheck(AbbvEx_GetTmpAbbvAllUpperCaseAt(i) != nullptr);
        pairs.emplace_back(textOf(abbreviation), textOf(expansion));
    }
    FuzzCheck(AbbvEx_GetAbbvAt(n) == nullptr && AbbvEx_GetTmpAbbvAllUpperCaseAt(n) == nullptr);
    return pairs;
}

static std::string serializedAbbreviations() {
    CFSStreamBuffer out;
    FuzzCheck(AbbvEx_Serialize(out) == 0);
    return FuzzBufferBytes(out);
}

// Reads bytes as the STRING_TRANSLATE form; a table read writes back to
// the same pairs.
static void readAbbreviationsFromMemory(const std::string &bytes) {
    CFSStreamBuffer in;
    if (!FuzzFillBuffer(in, bytes.data(), bytes.size())) return;
    int ok = AbbvEx_Deserialize(in);
    FuzzCheck(ok == 0 || ok == 1);
    Pairs pairs = abbreviations();
    if (!ok) {
        FuzzCheck(pairs.empty());
        return;
    }
    std::string again = serializedAbbreviations();
    CFSStreamBuffer back;
    FuzzCheck(FuzzFillBuffer(back, again.data(), again.size()));
    FuzzCheck(AbbvEx_Deserialize(back) == 1);
    FuzzCheck(abbreviations() == pairs);
}

// Imports bytes as an "abb" text file over a table holding one pair: a
// failure keeps that pair; a success exports and imports back the same
// pairs.
static void importAbbreviations(const std::string &bytes) {
    static const unsigned short kKeep[] = {'k', 'e', 'e', 'p', 0};
    AbbvEx_RemoveAll();
    FuzzCheck(AbbvEx_Add(kKeep, kKeep) == 0);
    Pairs kept = abbreviations();
    std::string in = FuzzScratchFile("in.abb");
    std::string out = FuzzScratchFile("out.abb");
    FuzzWriteFile(in, bytes);
    int ok = AbbvEx_Import(in.c_str());
    Pairs pairs = abbreviations();
    if (!ok) {
        FuzzCheck(pairs == kept);
        return;
    }
    FuzzCheck(AbbvEx_Export(out.c_str(), kTFIOEncodingUTF16LE) == 1);
    AbbvEx_RemoveAll();
    FuzzCheck(AbbvEx_Import(out.c_str()) == 1);
    FuzzCheck(abbreviations() == pairs);
}

// ---------------------------------------------------------------------------
// Topics

typedef std::vector<std::pair<std::u16string, std::vector<unsigned int>>> Topics;

static Topics topicsOf(const CTopicArray &array) {
    Topics topics;
    for (int i = 0; i < array.GetSize(); ++i) {
        CTopic *topic = array.GetTopicAt(i);
        FuzzCheck(topic != nullptr);
        std::vector<unsigned int> ids;
        for (int w = 0; w < topic->GetSize(); ++w) {
            CTopicWord *word = topic->GetTopicWordAt(w);
            FuzzCheck(word != nullptr);
            ids.push_back(word->GetWordId());
        }
        topics.emplace_back(textOf(topic->GetName()), ids);
    }
    return topics;
}

// Reads the TOPICS stream of the container at path into a fresh array; a
// success writes and reads back the same topics.
static void readTopics(const std::string &path) {
    CTopicArray array;
    int ok = 0;
    {
        CFSFile file("Tavix");
        FuzzCheck(file.OpenA(path.c_str(), kCFSFileModeRead) == 0);
        ok = Topic_ReadTopicsStream(&file, TOPIC_STREAM_NAME, &array);
        FuzzCheck(file.Close() == 1);
    }
    FuzzCheck(ok == 0 || ok == 1);
    Topics topics = topicsOf(array);
    FuzzCheck(array.GetCurTopicIndex() == -1);
    if (!ok) return;
    FuzzCheck(!array.IsChanged());
    std::string again = FuzzScratchFile("again.tvx");
    {
        CFSFile file("Tavix");
        FuzzCheck(file.OpenA(again.c_str(), kCFSFileModeCreate) == 0);
        FuzzCheck(Topic_AppendTopicsStream(&file, TOPIC_STREAM_NAME, &array) == 0);
        FuzzCheck(file.Close() == 1);
    }
    CTopicArray back;
    CFSFile file("Tavix");
    FuzzCheck(file.OpenA(again.c_str(), kCFSFileModeRead) == 0);
    FuzzCheck(Topic_ReadTopicsStream(&file, TOPIC_STREAM_NAME, &back) == 1);
    FuzzCheck(file.Close() == 1);
    // Names are read whole but kept up to a NUL unit, so compare the
    // second reading with the first.
    FuzzCheck(topicsOf(back) == topics);
    if (back.GetSize() > 0) {
        FuzzCheck(back.SetCurTopic(back.GetSize() - 1) == 1);
        FuzzCheck(back.DeleteTopic(0) == 1);
        FuzzCheck(back.GetCurTopicIndex() == back.GetSize() - 1);
    }
}

// Plants bytes as both streams of one container and reads them there.
static void readContainer(const std::string &bytes) {
    std::string path = FuzzScratchFile("streams.tvx");
    {
        CFSFile file("Tavix");
        FuzzCheck(file.OpenA(path.c_str(), kCFSFileModeCreate) == 0);
        for (const char *name : {ABBVEX_STREAM_NAME, TOPIC_STREAM_NAME}) {
            CFSStream *stream = nullptr;
            FuzzCheck(file.AppendNewStreamA(&stream, name, 0) == 0);
            if (!bytes.empty())
                FuzzCheck(stream->WriteBlock(bytes.data(), (unsigned)bytes.size()) == 0);
            FuzzCheck(file.CloseStream(stream) == 1);
        }
        FuzzCheck(file.Close() == 1);
    }
    {
        CFSFile file("Tavix");
        FuzzCheck(file.OpenA(path.c_str(), kCFSFileModeRead) == 0);
        int ok = AbbvEx_ReadAbbvExStream(&file, ABBVEX_STREAM_NAME);
        FuzzCheck(file.Close() == 1);
        if (!ok) FuzzCheck(AbbvEx_ItemCount() == 0);
        abbreviations();
    }
    readTopics(path);
}

// Largest input read: a generated main dictionary (about 2.5 MB) fits.
static const size_t kMaxInputBytes = 4u << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kMaxInputBytes) return 0;
    std::string bytes =
        size > 0 ? std::string(reinterpret_cast<const char *>(data), size) : std::string();
    readAbbreviationsFromMemory(bytes);
    readContainer(bytes);
    importAbbreviations(bytes);
    // Text files mostly begin with the header; give the fuzzer one for free.
    importAbbreviations("Grovinex!2.0\n" + bytes);
    return 0;
}
