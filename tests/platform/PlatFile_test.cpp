// Tests of platform/PlatFile.cpp: the fault hook fails exactly the chosen
// call with the chosen error, and a failed close still frees the file.
#include "platform/PlatFile.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <unistd.h>

#include <string>

#include "tests/support/TestChild.h"

namespace {

class PlatFile : public ::testing::Test {
protected:
    TestTempFolder folder;
    std::string path = folder.file("data");
    void SetUp() override {
        ::PlatFile *file = PlatFile_Open(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        PlatFile_Close(&file);
    }
    void TearDown() override { PlatFile_ClearFaults(); }
};

TEST_F(PlatFile, InjectedFaultHitsOnlyTheChosenCall) {
    ::PlatFile *file = PlatFile_Open(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    PlatFile_InjectFault(kPlatFileOpWrite, 2, ENOSPC);
    EXPECT_EQ(3u, PlatFile_Write(file, "abc", 3));
    EXPECT_EQ(0, PlatFile_Error(file));
    errno = 0;
    EXPECT_EQ(0u, PlatFile_Write(file, "def", 3));
    EXPECT_EQ(ENOSPC, errno);
    EXPECT_EQ(1, PlatFile_Error(file));
    EXPECT_EQ(1, PlatFile_WriteError(file));
    EXPECT_EQ(3u, PlatFile_Write(file, "ghi", 3));
    EXPECT_EQ(0, PlatFile_Close(&file));
}

// A failed read tells nothing about what was written: a container closed
// after one still replaces its target.
TEST_F(PlatFile, FailedReadIsNoWriteError) {
    ::PlatFile *file = PlatFile_Open(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(3u, PlatFile_Write(file, "abc", 3));
    ASSERT_EQ(0, PlatFile_Seek(file, 0, SEEK_SET));
    PlatFile_InjectFault(kPlatFileOpRead, 1, EIO);
    char buffer[3];
    EXPECT_EQ(0u, PlatFile_Read(file, buffer, 3));
    EXPECT_EQ(1, PlatFile_Error(file));
    EXPECT_EQ(0, PlatFile_WriteError(file));
    EXPECT_EQ(0, PlatFile_Close(&file));
}

TEST_F(PlatFile, EachOperationCanFail) {
    struct Case {
        PlatFileOp op;
        int err;
    } const cases[] = {
        {kPlatFileOpOpen, EACCES}, {kPlatFileOpSeek, EIO},     {kPlatFileOpFlush, ENOSPC},
        {kPlatFileOpClose, EIO},   {kPlatFileOpRename, EBUSY}, {kPlatFileOpRemove, EPERM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        PlatFile_InjectFault(c.op, 1, c.err);
        errno = 0;
        int rc = 0;
        ::PlatFile *file = nullptr;
        switch (c.op) {
            case kPlatFileOpOpen:
                rc = PlatFile_Open(path.c_str(), "rb") == nullptr ? -1 : 0;
                break;
            case kPlatFileOpRename:
                rc = PlatFile_Rename(path.c_str(), (path + ".x").c_str());
                break;
            case kPlatFileOpRemove:
                rc = PlatFile_Remove(path.c_str());
                break;
            default:
                PlatFile_ClearFaults();
                file = PlatFile_Open(path.c_str(), "r+b");
                ASSERT_NE(file, nullptr);
                PlatFile_InjectFault(c.op, 1, c.err);
                if (c.op == kPlatFileOpSeek) rc = PlatFile_Seek(file, 0, SEEK_END);
                if (c.op == kPlatFileOpFlush) rc = PlatFile_Flush(file);
                if (c.op == kPlatFileOpClose) rc = PlatFile_Close(&file);
                break;
        }
        EXPECT_EQ(-1, rc);
        EXPECT_EQ(c.err, errno);
        // A failed close still releases the file.
        if (c.op == kPlatFileOpClose) {
            EXPECT_EQ(nullptr, file);
        }
        PlatFile_Close(&file);
        EXPECT_EQ(0, access(path.c_str(), F_OK)) << "the file must survive";
    }
}

TEST_F(PlatFile, ReadsWhatWasWritten) {
    ::PlatFile *file = PlatFile_Open(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(0, PlatFile_SetBuffer(file, 16));
    std::string text(100, 'x');
    EXPECT_EQ(text.size(), PlatFile_Write(file, text.data(), text.size()));
    EXPECT_EQ(0, PlatFile_Seek(file, 10, SEEK_SET));
    EXPECT_EQ(10, PlatFile_Tell(file));
    char buffer[200];
    EXPECT_EQ(90u, PlatFile_Read(file, buffer, sizeof buffer));
    EXPECT_EQ(0, PlatFile_Error(file));
    EXPECT_EQ(0, PlatFile_Close(&file));
}

}  // namespace
