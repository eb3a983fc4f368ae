// Arrays of dictionaries in a key file (platform/PlatKeyFile.h): the form
// in which the Dock entries of a user and the machine's fix-up list are
// kept in the preference store.
//
// An array named A with n elements is the entry "A/count = n" (decimal, 0
// to kDockListMaxCount) and, for element i (0 to n - 1), one entry per
// key path K of its dictionary, "A/i/K = value" (a key path joins nested
// dictionary keys with "/"). For example the Dock entry of one program:
//   persistent-apps/count = 1
//   persistent-apps/0/tile-data/file-data/_CFURLString = /opt/Foo.app
//   persistent-apps/0/tile-data/file-data/_CFURLStringType = 0
// Numbers are kept as their decimal text, as everywhere in the store.
// Entries under "A/" with an index at or above the count belong to no
// element; appending or removing elements drops them. Every other entry of
// the file is kept as it is.
#pragma once

#include <string>

#include "platform/PlatKeyFile.h"

// The largest element count read; a larger count reads as no array.
enum { kDockListMaxCount = 100000 };

// The number of elements of array, or -1 when the file has no such array
// (no count entry, or one that is not a number from 0 to kDockListMaxCount).
int DockList_Count(const PlatKeyFileEntries &entries, const std::string &array);

// The value at keyPath of element index of array into *value; 1 when it
// exists, else 0 (*value untouched).
int DockList_Get(const PlatKeyFileEntries &entries, const std::string &array, int index,
                 const std::string &keyPath, std::string *value);

// Appends an element (its entries by key path) to array, which is created
// empty first when missing. Returns the new element's index.
int DockList_Append(PlatKeyFileEntries *entries, const std::string &array,
                    const PlatKeyFileEntries &element);

// Removes element index of array; the later elements move down by one.
// Returns 1, or 0 when there is no such element (nothing changes).
int DockList_RemoveAt(PlatKeyFileEntries *entries, const std::string &array, int index);

// 1 when text contains part, letters compared without regard to case (by
// their Unicode upper-case forms; bytes that are not UTF-8 are compared as
// they are, ASCII letters folded). An empty part is contained in any text.
int DockList_ContainsNoCase(const std::string &text, const std::string &part);
