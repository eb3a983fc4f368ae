// Tests of dockicons/DockList.cpp: arrays of dictionaries in key-file
// entries are counted, read, appended to and shortened without touching the
// file's other entries, and paths are matched without regard to case.
#include "dockicons/DockList.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/PlatKeyFile.h"

namespace {

TEST(DockList, CountOfWellFormedAndDamagedArrays) {
    struct Case {
        const char *count;  // null: no count entry
        int expect;
    } cases[] = {
        {nullptr, -1}, {"0", 0},   {"3", 3},   {"100000", 100000}, {"100001", -1},
        {"", -1},      {"-1", -1}, {"2x", -1}, {" 2", -1},         {"9999999999", -1},
    };
    for (const Case &c : cases) {
        PlatKeyFileEntries entries{{"other", "1"}};
        if (c.count != nullptr) entries["apps/count"] = c.count;
        EXPECT_EQ(DockList_Count(entries, "apps"), c.expect) << (c.count ? c.count : "none");
    }
}

TEST(DockList, AppendAndRemoveKeepOtherEntries) {
    PlatKeyFileEntries entries{
        {"apps/count", "2"},
        {"apps/0/a/path", "/one"},
        {"apps/1/a/path", "/two"},
        {"apps/1/a/kind", "0"},
        {"apps/7/a/path", "/stray past the count"},
        {"apps/note", "kept: not an element"},
        {"appsx/0/path", "kept: another array"},
        {"version", "3"},
    };
    EXPECT_EQ(DockList_Append(&entries, "apps", {{"a/path", "/three"}}), 2);
    EXPECT_EQ(entries, (PlatKeyFileEntries{
                           {"apps/count", "3"},
                           {"apps/0/a/path", "/one"},
                           {"apps/1/a/path", "/two"},
                           {"apps/1/a/kind", "0"},
                           {"apps/2/a/path", "/three"},
                           {"apps/note", "kept: not an element"},
                           {"appsx/0/path", "kept: another array"},
                           {"version", "3"},
                       }));
    std::string value;
    EXPECT_EQ(DockList_Get(entries, "apps", 1, "a/kind", &value), 1);
    EXPECT_EQ(value, "0");
    EXPECT_EQ(DockList_Get(entries, "apps", 0, "a/kind", &value), 0);
    EXPECT_EQ(DockList_Get(entries, "apps", -1, "a/path", &value), 0);

    // Removing the middle element moves the last one down.
    EXPECT_EQ(DockList_RemoveAt(&entries, "apps", 1), 1);
    EXPECT_EQ(entries, (PlatKeyFileEntries{
                           {"apps/count", "2"},
                           {"apps/0/a/path", "/one"},
                           {"apps/1/a/path", "/three"},
                           {"apps/note", "kept: not an element"},
                           {"appsx/0/path", "kept: another array"},
                           {"version", "3"},
                       }));
    const PlatKeyFileEntries before = entries;
    EXPECT_EQ(DockList_RemoveAt(&entries, "apps", 2), 0);
    EXPECT_EQ(DockList_RemoveAt(&entries, "apps", -1), 0);
    EXPECT_EQ(entries, before);

    // Appending to a missing array makes it.
    PlatKeyFileEntries fresh;
    EXPECT_EQ(DockList_Append(&fresh, "add-app", {{"after", "end"}, {"path", "/x"}}), 0);
    EXPECT_EQ(fresh,
              (PlatKeyFileEntries{
                  {"add-app/count", "1"}, {"add-app/0/after", "end"}, {"add-app/0/path", "/x"}}));
    // The key file keeps it as it was.
    PlatKeyFileEntries reread;
    const std::string text = PlatKeyFile_Format(fresh);
    EXPECT_EQ(PlatKeyFile_Parse(text.data(), text.size(), &reread), 0);
    EXPECT_EQ(reread, fresh);
}

TEST(DockList, ContainsWithoutRegardToCase) {
    struct Case {
        const char *text;
        const char *part;
        int expect;
    } cases[] = {
        {"file:///Opt/Foo.APP/", "/opt/foo.app", 1},
        {"/opt/foo.app", "/opt/foo.app/", 0},
        {"/opt/\xc3\x89t\xc3\xa9.app", "/OPT/\xc3\xa9T\xc3\x89.APP", 1},  // É and é
        {"/opt/bar.app", "/opt/foo.app", 0},
        {"/opt/\xff", "/opt/\xff", 1},      // bytes that are not UTF-8 match themselves
        {"/opt/\xff", "/opt/\xc3\xbf", 0},  // and nothing else (\xff is no "ÿ")
        {"", "", 1},
        {"anything", "", 1},
        {"", "x", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DockList_ContainsNoCase(c.text, c.part), c.expect) << c.text << " / " << c.part;
    }
}

}  // namespace
