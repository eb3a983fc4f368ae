// Tests of the file stamps (MapCommon/CFSStamp.cpp): the name taken from a
// path, the time stamp's form, length limits on writing and reading, and
// rewriting in place without ever leaving a half-rewritten stamp.
#include "MapCommon/CFSStamp.h"

#include <gtest/gtest.h>

#include <string>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

class CFSStampTest : public ::testing::Test {
protected:
    TestTempFolder folder;
    std::string path = folder.file("stamp.cfs");
    CFSFile file;

    void SetUp() override { ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate)); }

    // Closes the save and opens the result in mode.
    void reopen(CFSFileMode mode) {
        ASSERT_EQ(1, file.Close());
        ASSERT_EQ(0, file.OpenA(path.c_str(), mode));
    }

    std::u16string readName() {
        unsigned short name[kCFSStampNameCapacity] = {0};
        if (!CFS_ReadFileInfoStream(&file, "FILE_INFO", name, nullptr)) return u"<failed>";
        return TestText(name);
    }
    std::u16string readStamp() {
        unsigned short stamp[kCFSStampTimeCapacity] = {0};
        if (!CFS_ReadFileInfoStream(&file, "FILE_INFO", nullptr, stamp)) return u"<failed>";
        return TestText(stamp);
    }
};

bool looksLikeStamp(const std::u16string &s) {
    // dd-mm-yyyy hh:mm:ss
    const char16_t *shape = u"00-00-0000 00:00:00";
    if (s.size() != 19) return false;
    for (size_t i = 0; i < 19; ++i) {
        if (shape[i] == u'0' ? (s[i] < u'0' || s[i] > u'9') : s[i] != shape[i]) return false;
    }
    return true;
}

TEST_F(CFSStampTest, NameIsTheLastPathComponent) {
    struct Case {
        std::u16string path;
        std::u16string name;
    } const cases[] = {
        {u"/Users/a/Vocab/me.vxv", u"me.vxv"},
        {u"C:\\dir\\file.bgm", u"file.bgm"},
        {u"plain", u"plain"},
        {u"/Users/a/Vocab/", u"/"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        std::string stream = "STAMP" + std::to_string(n++);
        unsigned short name[kCFSStampNameCapacity] = {0};
        unsigned short stamp[kCFSStampTimeCapacity] = {0};
        ASSERT_EQ(0, CFS_AppendFileStampStream(&file, stream.c_str(), TestUnits(c.path).data(),
                                               name, stamp));
        EXPECT_EQ(c.name, TestText(name));
        EXPECT_TRUE(looksLikeStamp(TestText(stamp)));
        unsigned short nameBack[kCFSStampNameCapacity] = {0};
        unsigned short stampBack[kCFSStampTimeCapacity] = {0};
        ASSERT_EQ(1, CFS_ReadFileInfoStream(&file, stream.c_str(), nameBack, stampBack));
        EXPECT_EQ(c.name, TestText(nameBack));
        EXPECT_EQ(TestText(stamp), TestText(stampBack));
    }
    EXPECT_EQ(7, CFS_AppendFileStampStream(&file, "X", TestUnits(u"").data(), nullptr, nullptr));
    EXPECT_EQ(7, CFS_AppendFileStampStream(&file, "", TestUnits(u"a").data(), nullptr, nullptr));
    EXPECT_EQ(7,
              CFS_AppendFileStampStream(&file, "STAMP0", TestUnits(u"a").data(), nullptr, nullptr));
}

TEST_F(CFSStampTest, LengthLimits) {
    std::u16string name63(63, u'n'), name64(64, u'n');
    EXPECT_EQ(7, CFS_AppendFileInfoStream(&file, "FILE_INFO", TestUnits(name64).data(), nullptr));
    EXPECT_EQ(7, CFS_AppendFileInfoStream(&file, "FILE_INFO", TestUnits(u"a").data(),
                                          TestUnits(std::u16string(32, u'1')).data()));
    EXPECT_EQ(0, file.HasStreamA("FILE_INFO"));
    ASSERT_EQ(0, CFS_AppendFileInfoStream(&file, "FILE_INFO", TestUnits(name63).data(), nullptr));
    EXPECT_EQ(name63, readName());
    EXPECT_TRUE(looksLikeStamp(readStamp()));

    // A stored name of 64 units is refused by the reader.
    CFSStream *s = nullptr;
    ASSERT_EQ(0, file.AppendNewStreamA(&s, "LONG", 0));
    ASSERT_EQ(0, s->WriteCFlexStringW(TestUnits(name64).data()));
    ASSERT_EQ(0, s->WriteCFlexStringW(TestUnits(u"x").data()));
    ASSERT_EQ(1, file.CloseStream(s));
    unsigned short name[kCFSStampNameCapacity];
    EXPECT_EQ(0, CFS_ReadFileInfoStream(&file, "LONG", name, nullptr));
    EXPECT_EQ(0, CFS_ReadFileInfoStream(&file, "MISSING", name, nullptr));
    EXPECT_EQ(0, CFS_ReadFileInfoStream(&file, "FILE_INFO", nullptr, nullptr));
    ASSERT_EQ(1, file.OpenStreamA(&s, "LONG"));  // the failed read left it closed
    EXPECT_EQ(1, file.CloseStream(s));
}

// A string as a stream stores it: its length in units (32 bits, little
// endian), the unit width (2), then the units (16 bits, little endian).
std::string storedString(const std::u16string &text) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back((char)((text.size() >> (8 * i)) & 0xFF));
    bytes.push_back(2);
    for (char16_t unit : text) {
        bytes.push_back((char)(unit & 0xFF));
        bytes.push_back((char)(unit >> 8));
    }
    return bytes;
}

// A stored string with a NUL unit reads back as different text than the one
// stored, and a name that reads as empty cannot be written again: the
// reader refuses both, so that whatever loads can also be saved.
TEST_F(CFSStampTest, ReaderRefusesStringsWithNulUnits) {
    const std::u16string good = u"name.dix", stamp = u"01-02-2003 04:05:06";
    struct Case {
        const char *what;
        std::u16string name, stamp;
        bool readable;
    } const cases[] = {
        {"plain", good, stamp, true},
        {"name starts with NUL", std::u16string(1, u'\0') + u"ab", stamp, false},
        {"name of one NUL", std::u16string(1, u'\0'), stamp, false},
        {"NUL inside the name", u"ab" + std::u16string(1, u'\0') + u"c", stamp, false},
        {"stamp starts with NUL", good, std::u16string(1, u'\0') + u"1", false},
        {"NUL inside the stamp", good, u"01" + std::u16string(1, u'\0') + u"2", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string stream = "RAW" + std::to_string(n++);
        CFSStream *s = nullptr;
        ASSERT_EQ(0, file.AppendNewStreamA(&s, stream.c_str(), 0));
        ASSERT_EQ(0, s->WriteBlock(storedString(c.name).data(), storedString(c.name).size()));
        ASSERT_EQ(0, s->WriteBlock(storedString(c.stamp).data(), storedString(c.stamp).size()));
        ASSERT_EQ(1, file.CloseStream(s));

        unsigned short nameOut[kCFSStampNameCapacity] = {0};
        unsigned short stampOut[kCFSStampTimeCapacity] = {0};
        EXPECT_EQ(c.readable ? 1 : 0,
                  CFS_ReadFileInfoStream(&file, stream.c_str(), nameOut, stampOut));
        if (!c.readable) continue;
        // What reads back is written again.
        EXPECT_EQ(c.name, TestText(nameOut));
        std::string copy = "COPY" + std::to_string(n);
        EXPECT_EQ(0, CFS_AppendFileInfoStream(&file, copy.c_str(), nameOut, stampOut));
    }
}

TEST_F(CFSStampTest, RewriteInPlace) {
    ASSERT_EQ(0, CFS_AppendFileInfoStream(&file, "FILE_INFO", TestUnits(u"abcdef").data(),
                                          TestUnits(u"01-02-2003 04:05:06").data()));
    CFSStream *s = nullptr;
    ASSERT_EQ(0, file.AppendNewStreamA(&s, "AFTER", 0));  // FILE_INFO is no longer the last
    ASSERT_EQ(1, file.CloseStream(s));
    reopen(kCFSFileModeReadWrite);

    // Only a new stamp: the name stays.
    EXPECT_EQ(1, CFS_WriteFileInfoStream(&file, "FILE_INFO", nullptr,
                                         TestUnits(u"09-09-2009 09:09:09").data()));
    EXPECT_EQ(u"abcdef", readName());
    EXPECT_EQ(u"09-09-2009 09:09:09", readStamp());
    // A longer name is refused and changes nothing.
    EXPECT_EQ(0,
              CFS_WriteFileInfoStream(&file, "FILE_INFO", TestUnits(u"abcdefg").data(), nullptr));
    EXPECT_EQ(u"abcdef", readName());
    // A shorter name with a stamp that no longer fits the area: refused
    // before anything is written.
    EXPECT_EQ(0, CFS_WriteFileInfoStream(&file, "FILE_INFO", TestUnits(u"ab").data(),
                                         TestUnits(std::u16string(30, u'7')).data()));
    EXPECT_EQ(u"abcdef", readName());
    EXPECT_EQ(u"09-09-2009 09:09:09", readStamp());
    // A shorter name alone fits.
    EXPECT_EQ(1, CFS_WriteFileInfoStream(&file, "FILE_INFO", TestUnits(u"xyz").data(), nullptr));
    EXPECT_EQ(u"xyz", readName());
    EXPECT_EQ(u"09-09-2009 09:09:09", readStamp());
    EXPECT_EQ(0, CFS_WriteFileInfoStream(&file, "FILE_INFO", nullptr, nullptr));

    reopen(kCFSFileModeRead);
    EXPECT_EQ(u"xyz", readName());
    EXPECT_EQ(0, CFS_WriteFileInfoStream(&file, "FILE_INFO", nullptr, TestUnits(u"1").data()));
    EXPECT_EQ(7, CFS_AppendFileInfoStream(&file, "OTHER", TestUnits(u"a").data(), nullptr));
}

}  // namespace
