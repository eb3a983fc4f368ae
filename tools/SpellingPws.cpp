// Writer of "Spelling.pws": see SpellingPws.h.
#include "tools/SpellingPws.h"

#include <algorithm>
#include <map>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/FlexStr.h"
#include "MapCommon/KVTable.h"
#include "MapCommon/StrTranslate.h"

namespace {

// The file form of one pronunciation's value.
struct FileValue {
    // Number of distinct words of the pronunciation after equal keys are merged.
    int weight;
    // Start of the word list in the heap, counted in 16-bit units and not in bytes.
    int offset;
};

// The cast only changes the pointer type, since both types hold one 16-bit unit here. The result
// points into s, so it is valid only while s lives unchanged.
const unsigned short *units(const std::u16string &s) {
    return reinterpret_cast<const unsigned short *>(s.c_str());
}

int skipped(const SpellingPwsFaults &faults, const char *name) {
    return std::find(faults.skipStreams.begin(), faults.skipStreams.end(), name) !=
           faults.skipStreams.end();
}

// Appends a stream and runs write on a buffer attached to it.
template <class F>
int writeStream(CFSFile &file, const char *name, F write) {
    // write reports success with a nonzero result. A failed append returns at once, as there is no
    // stream to close yet.
    CFSStream *stream = nullptr;
    if (file.AppendNewStreamA(&stream, name, 0) != kCFSOk) return 0;
    int ok = 1;
    {
        // The inner block ends the buffer's life before CloseStream runs. The buffer is detached
        // even after a failed write, so the stream is closed on both paths and any of the three
        // failures gives 0.
        CFSStreamBuffer buffer(stream);
        ok = write(buffer);
        if (!buffer.DetachStream()) ok = 0;
    }
    if (!file.CloseStream(stream)) ok = 0;
    return ok;
}

int writePairs(CFSFile &file, const char *name,
               const std::vector<std::pair<std::u16string, std::u16string>> &pairs) {
    CStrTranslate table;
    for (const auto &p : pairs) {
        // A negative result from Add stops the work before the stream is appended, so no partial
        // table is written.
        if (table.Add(units(p.first), units(p.second), 1) < 0) return 0;
    }
    return table.AppendStrTransStream(&file, name) == kCFSOk;
}

}  // namespace

int SpellingPws_Write(const std::string &utf8Path, const SpellingPwsData &data,
                      std::string *message, const SpellingPwsFaults &faults) {
    // Merge equal keys, keep the words' order of first appearance.
    std::map<std::u16string, std::vector<std::u16string>> merged;
    // Words are added once per key. For example, "k" with a, b and later "k" with b, c gives "k"
    // with a, b, c, and so weight 3.
    for (const auto &p : data.pronunciations) {
        auto &words = merged[p.first];
        for (const auto &w : p.second) {
            if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
        }
    }
    CKVTable<FileValue> table;
    for (const auto &p : merged) {
        // The offset is a placeholder: it depends on the table's own key order, which is only
        // settled once every key is inserted.
        FileValue v = {(int)p.second.size(), 0};
        if (!table.Insert(units(p.first), v, nullptr, nullptr)) {
            *message = "cannot insert a pronunciation";
            return 0;
        }
    }
    // Word lists in the table's key order, at their character offsets.
    _KVTable *h = table.GetKVTableHandle();
    // From here on the table's index order rules, not that of merged, so that heap lists and
    // entries run in the same sequence.
    const int n = KVT_GetItemCount(h);
    std::vector<unsigned short> heap;
    int nLists = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned short *key = KVT_GetKeyAt(h, i);
        // The key is copied to look the words up in merged. Every table key came from there, so
        // the lookup below finds an existing list and adds none.
        const std::u16string k(reinterpret_cast<const char16_t *>(key));
        FileValue *v = static_cast<FileValue *>(KVT_GetValueAt(h, i));
        // The heap's size before a list is appended is that list's start. If the first list is
        // "ab|c", it takes 5 units with its terminator, so the second starts at 5, or is stored as
        // 6 with a shift of 1. The value is changed in place, so this loop must run before the
        // table is serialized.
        v->offset = (int)heap.size() + (i > 0 ? faults.offsetShift : 0);
        // The break comes after the offset is set, so the last entry keeps its weight and an
        // offset at the very end of the heap.
        if (faults.dropLastList && i == n - 1) break;
        const auto &words = merged[k];
        for (size_t w = 0; w < words.size(); ++w) {
            if (w > 0) heap.push_back('|');
            for (char16_t u : words[w]) heap.push_back((unsigned short)u);
        }
        // The zero ends the list; the next list's offset counts it too.
        heap.push_back(0);
        ++nLists;
    }

    CFSFile file(faults.signature);
    if (file.OpenA(utf8Path.c_str(), kCFSFileModeCreate) != kCFSOk ||
        !file.SetVersion(faults.version)) {
        *message = "cannot create " + utf8Path;
        file.CloseOnFailure();
        return 0;
    }
    int ok = 1;
    // Each step runs only while ok holds, so the first failure skips all later streams and leads
    // to the common exit.
    if (ok && !skipped(faults, "KVTABLE"))
        ok = writeStream(file, "KVTABLE",
                         [&](CFSStreamBuffer &b) { return table.Serialize(b) == 0; });
    if (ok && !skipped(faults, "STRHEAP")) {
        ok = writeStream(file, "STRHEAP", [&](CFSStreamBuffer &b) {
            // The && chain fixes the order in the stream: the number of units, one byte, then the
            // units themselves.
            return b.WriteInt((int)heap.size()) == 0 && b.WriteByte(2) == 0 &&
                   b.WriteItems(heap.data(), (int)heap.size(), 2) == 0;
        });
    }
    if (ok && !skipped(faults, "MAPPINGTABLE")) ok = writePairs(file, "MAPPINGTABLE", data.mapping);
    if (ok && !skipped(faults, "WEAKSOUNDS")) ok = writePairs(file, "WEAKSOUNDS", data.weak);
    if (ok && !skipped(faults, "SUPERSOUNDS")) ok = writePairs(file, "SUPERSOUNDS", data.super);
    const std::pair<const char *, const std::u16string *> strings[2] = {
        {"SUPERPHONEMES", &data.superPhonemes}, {"VOWELSOUNDS", &data.vowels}};
    for (const auto &s : strings) {
        // A skipped stream leaves ok as it was, so leaving one out on purpose is no failure.
        if (!ok || skipped(faults, s.first)) continue;
        ok = writeStream(file, s.first, [&](CFSStreamBuffer &b) {
            CFlexStr<unsigned short> text(units(*s.second));
            return b.WriteCFlexStringW(text) == 0;
        });
    }
    (void)nLists;
    // Close is tried only when every stream was written, and its own failure counts as well;
    // success is reported only after it.
    if (!ok || !file.Close()) {
        file.CloseOnFailure();
        *message = "cannot write " + utf8Path;
        return 0;
    }
    return 1;
}
