// Arrays of dictionaries flattened into key-file entries.
#include "dockicons/DockList.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "MapCommon/UCS2Map.h"

// Treats flat "array/index/key" entries as lists of dictionaries. Reads look an entry up directly
// by its composed name. A change copies the elements out into one small map each, edits that
// vector, erases the old entries and writes everything back numbered from 0 with a fresh count.
// The caller's entries map is the only state, so each call works on what the last one left. A
// separate part folds UTF-8 text into upper-case code points for a substring search that ignores
// case.
static std::string countKey(const std::string &array) { return array + "/count"; }

// The closing slash keeps element 1 apart from element 10: "a/1/" is no prefix of "a/10/x".
static std::string elementPrefix(const std::string &array, int index) {
    return array + "/" + std::to_string(index) + "/";
}

// Removes every entry "array/<digits>/..." (the elements, also stray ones
// past the count); keeps the count and everything else.
static void eraseElements(PlatKeyFileEntries *entries, const std::string &array) {
    const std::string prefix = array + "/";
    // This relies on the entries being ordered by key: all those with the prefix then form one run
    // that starts here.
    auto it = entries->lower_bound(prefix);
    while (it != entries->end() && it->first.compare(0, prefix.size(), prefix) == 0) {
        const std::string &key = it->first;
        size_t p = prefix.size();
        while (p < key.size() && key[p] >= '0' && key[p] <= '9') p++;
        // At least one digit and then a slash: "a/12/x" goes, while "a/count" and "a/12" stay.
        bool isElement = p > prefix.size() && p < key.size() && key[p] == '/';
        it = isElement ? entries->erase(it) : std::next(it);
    }
}

int DockList_Count(const PlatKeyFileEntries &entries, const std::string &array) {
    auto it = entries.find(countKey(array));
    if (it == entries.end()) return -1;
    const std::string &text = it->second;
    // Six digits are enough for kDockListMaxCount and keep the sum below well within int. A longer
    // text reads as no array even when its number is small, as in "0000001".
    if (text.empty() || text.size() > 6) return -1;
    int count = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        count = count * 10 + (c - '0');
    }
    return count <= kDockListMaxCount ? count : -1;
}

int DockList_Get(const PlatKeyFileEntries &entries, const std::string &array, int index,
                 const std::string &keyPath, std::string *value) {
    if (index < 0 || value == nullptr) return 0;
    auto it = entries.find(elementPrefix(array, index) + keyPath);
    if (it == entries.end()) return 0;
    *value = it->second;
    return 1;
}

// The elements 0 .. count - 1 of array, each as its entries by key path.
static std::vector<PlatKeyFileEntries> elementsOf(const PlatKeyFileEntries &entries,
                                                  const std::string &array, int count) {
    std::vector<PlatKeyFileEntries> elements((size_t)std::max(count, 0));
    for (int i = 0; i < count; i++) {
        const std::string prefix = elementPrefix(array, i);
        for (auto it = entries.lower_bound(prefix);
             it != entries.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
            elements[(size_t)i][it->first.substr(prefix.size())] = it->second;
        }
    }
    return elements;
}

static void storeElements(PlatKeyFileEntries *entries, const std::string &array,
                          const std::vector<PlatKeyFileEntries> &elements) {
    // The elements are copies, so the old entries can go first. Without this, a shortened list
    // would leave its former last element behind, and a moved element would mix with keys of the
    // one that had its index.
    eraseElements(entries, array);
    for (size_t i = 0; i < elements.size(); i++) {
        const std::string prefix = elementPrefix(array, (int)i);
        for (const auto &kv : elements[i]) (*entries)[prefix + kv.first] = kv.second;
    }
    (*entries)[countKey(array)] = std::to_string(elements.size());
}

int DockList_Append(PlatKeyFileEntries *entries, const std::string &array,
                    const PlatKeyFileEntries &element) {
    // A missing or unreadable count gives -1 and is taken as 0. Elements still lying under such an
    // array are then dropped by the store, and the new one becomes element 0.
    int count = std::max(DockList_Count(*entries, array), 0);
    std::vector<PlatKeyFileEntries> elements = elementsOf(*entries, array, count);
    elements.push_back(element);
    storeElements(entries, array, elements);
    return count;
}

int DockList_RemoveAt(PlatKeyFileEntries *entries, const std::string &array, int index) {
    int count = DockList_Count(*entries, array);
    // A missing array has count -1, so an index that passes the first test fails the second.
    if (index < 0 || index >= count) return 0;
    std::vector<PlatKeyFileEntries> elements = elementsOf(*entries, array, count);
    elements.erase(elements.begin() + index);
    storeElements(entries, array, elements);
    return 1;
}

// Invalid bytes are kept apart from every character: each becomes a value
// above the Unicode range.
enum { kInvalidByteBase = 0x110000 };

// The characters of UTF-8 text in upper case (BMP characters by the
// foundation's table; others as they are).
static std::vector<uint32_t> upperCharacters(const std::string &text) {
    std::vector<uint32_t> out;
    const unsigned char *s = (const unsigned char *)text.data();
    size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned c = s[i];
        int extra = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : -1;
        uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 7);
        bool ok = extra >= 0 && i + (size_t)extra < n;
        for (int k = 1; ok && k <= extra; k++) {
            unsigned b = s[i + (size_t)k];
            if ((b & 0xC0) != 0x80) {
                ok = false;
            } else {
                cp = (cp << 6) | (b & 0x3F);
            }
        }
        static const uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, surrogates and values past the Unicode range. The bytes C0 AF
        // decode to 0x2F, below the 0x80 a two-byte form must reach, so they do not count as "/".
        if (ok && (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
            ok = false;
        }
        if (!ok) {
            // Only this one byte is used up, so a valid character right behind a broken sequence
            // is still read. Byte 0xFF becomes 0x1100FF, which equals nothing but another stray
            // 0xFF.
            out.push_back(kInvalidByteBase + c);
            i++;
            continue;
        }
        if (cp < 0x10000) cp = UCS2Map_ToUpper((unsigned short)cp);
        out.push_back(cp);
        i += (size_t)extra + 1;
    }
    return out;
}

int DockList_ContainsNoCase(const std::string &text, const std::string &part) {
    if (part.empty()) return 1;
    std::vector<uint32_t> t = upperCharacters(text);
    std::vector<uint32_t> p = upperCharacters(part);
    // Comparing whole characters instead of bytes means a match cannot begin or end inside a
    // multi-byte character.
    return std::search(t.begin(), t.end(), p.begin(), p.end()) != t.end() ? 1 : 0;
}
