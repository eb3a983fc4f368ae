// Tests of pdfreader/PdfSave.cpp: a save replaces the target in one step
// and a failing save leaves the old file exactly as it was, with no
// temporary file left beside it; and the readable-PDF check.
#include "pdfreader/PdfSave.h"
#include "tests/pdfreader/TinyPdf.h"
#include "tests/support/TestChild.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

namespace {

// Runs PdfSave_ReplaceFile and PdfSave_IsReadablePDF on real files under /tmp. For the saves, the
// fixture builds a fresh root per test: the upload sits at the top and the old document alone in
// docs, so listing docs before and after a save exposes any stray file. The failure cases share
// one fixture and run in order, each first restoring the upload and then breaking one condition.
// The readability check needs no such layout and uses a folder of its own.
std::set<std::string> namesIn(const std::string &folder) {
    std::set<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        closedir(dir);
    }
    return names;
}

class PdfSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/pdfsave-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        folder = root + "/docs";
        mkdir(folder.c_str(), 0700);
        target = folder + "/report.pdf";
        source = root + "/upload.pdf";
        TestWriteFile(target, "OLD CONTENT");
        // Set explicitly because the umask affects a created file's mode. 0640 also differs from
        // the 0600 expected of a new file, so a kept mode can be told from a default one.
        chmod(target.c_str(), 0640);
        TestWriteFile(source, TinyPdf("new"));
    }
    void TearDown() override {
        // Write permission comes back first, since rm cannot empty a folder that lacks it. With
        // ";" only the status of rm is checked.
        std::string cmd = "chmod -R u+w '" + root + "'; rm -rf '" + root + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

public:
    // Public because the case table's lambdas reach these through a PdfSaveTest pointer, which
    // protected access would refuse inside the derived test class.
    std::string root, folder, target, source;
};

TEST_F(PdfSaveTest, ReplacesTheTargetKeepingItsPermissions) {
    std::string error;
    ASSERT_TRUE(PdfSave_ReplaceFile(source, target, &error)) << error;
    EXPECT_EQ(TestReadFile(target), TestReadFile(source));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"report.pdf"});
    // The source (the server's upload) is left for its owner to remove.
    EXPECT_EQ(access(source.c_str(), F_OK), 0);
}

TEST_F(PdfSaveTest, SavesANewPrivateFileAndReplacesALinkAtTheName) {
    std::string fresh = folder + "/fresh.pdf";
    ASSERT_TRUE(PdfSave_ReplaceFile(source, fresh, nullptr));
    EXPECT_EQ(TestReadFile(fresh), TestReadFile(source));
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "a new document is the user's own";

    // A link planted at the document's name (in a folder someone else can
    // write to) is replaced; the file it points to is never written.
    std::string link = folder + "/link.pdf";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    TestWriteFile(source, TinyPdf("again"));
    ASSERT_TRUE(PdfSave_ReplaceFile(source, link, nullptr));
    // lstat examines the name itself; stat would follow a surviving link and report a regular file
    // anyway.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(TestReadFile(link), TinyPdf("again"));
    EXPECT_EQ(TestReadFile(target), "OLD CONTENT");
}

TEST_F(PdfSaveTest, AFailedSaveKeepsTheOldFileAndLeavesNothingBehind) {
    struct Case {
        const char *what;
        std::function<void(PdfSaveTest *)> arrange;
        std::function<std::string(PdfSaveTest *)> targetPath;
        bool limitFileSize;  // writes past 64 KiB fail, as on a full disk (root too)
    };
    auto sameTarget = [](PdfSaveTest *t) { return t->target; };
    Case cases[] = {
        {"write fails midway",
         [](PdfSaveTest *t) { TestWriteFile(t->source, std::string(256 * 1024, 'z')); }, sameTarget,
         true},
        {"source missing", [](PdfSaveTest *t) { unlink(t->source.c_str()); }, sameTarget, false},
        {"target is a folder",
         [](PdfSaveTest *t) { mkdir((t->folder + "/dir.pdf").c_str(), 0700); },
         [](PdfSaveTest *t) { return t->folder + "/dir.pdf"; }, false},
        {"target folder missing", [](PdfSaveTest *) {},
         [](PdfSaveTest *t) { return t->root + "/none/report.pdf"; }, false},
        {"empty target", [](PdfSaveTest *) {}, [](PdfSaveTest *) { return std::string(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases overwrite or delete the upload, so each one starts from a good copy.
        TestWriteFile(source, TinyPdf("new"));
        c.arrange(this);
        // Taken after arrange, so a folder it made, such as dir.pdf, counts as already there; that
        // one also stays for the later cases.
        std::set<std::string> before = namesIn(folder);
        std::string error;
        struct rlimit old;
        getrlimit(RLIMIT_FSIZE, &old);
        // By default SIGXFSZ kills the process; when it is ignored, the write past the limit
        // returns an error instead.
        auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        if (c.limitFileSize) {
            struct rlimit small = old;
            // Only the soft limit drops, so it can be raised again without privileges. The 256 KiB
            // source then fails after 64 KiB.
            small.rlim_cur = 64 * 1024;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        bool ok = PdfSave_ReplaceFile(source, c.targetPath(this), &error);
        // The limit covers the whole process, so it is lifted before the checks and the next case
        // write files.
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(TestReadFile(target), "OLD CONTENT");
        EXPECT_EQ(namesIn(folder), before);
    }
}

TEST(PdfSaveCheck, TellsAReadablePdfFromOtherBytes) {
    char pattern[] = "/tmp/pdfcheck-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    std::string pdf = TinyPdf("word");
    struct Case {
        const char *what;
        std::string bytes;
        bool readable;
    } cases[] = {
        {"a PDF", pdf, true},
        {"empty", "", false},
        {"an HTML page", "<html><body>error</body></html>", false},
        {"only the header", "%PDF-1.4\n", false},
        {"cut in the middle", pdf.substr(0, 40), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir + "/f.pdf";
        TestWriteFile(path, c.bytes);
        EXPECT_EQ(PdfSave_IsReadablePDF(path), c.readable);
    }
    EXPECT_FALSE(PdfSave_IsReadablePDF(dir + "/missing.pdf"));
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
}

}  // namespace
