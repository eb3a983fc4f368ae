// PdfSave: write beside, flush, rename over. See PdfSave.h.
#include "pdfreader/PdfSave.h"

#include <poppler-document.h>
#include <poppler-global.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool writeAll(int fd, const char *data, size_t nBytes) {
    while (nBytes > 0) {
        ssize_t n = write(fd, data, nBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        nBytes -= size_t(n);
    }
    return true;
}

// Copies everything from `in` to `out`.
bool copyAll(int in, int out) {
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!writeAll(out, buf.data(), size_t(n))) return false;
    }
}

std::string folderOf(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool PdfSave_ReplaceFile(const std::string &sourcePath, const std::string &targetPath,
                         std::string *error) {
    std::string why;
    std::string target = targetPath;
    std::string tempPath;
    int in = -1;
    int out = -1;
    bool ok = false;
    mode_t mode = 0644;
    struct stat st;

    if (target.empty()) {
        why = "no target path";
        goto done;
    }
    // Replace the file a symlink points to, not the link.
    if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char *resolved = realpath(target.c_str(), nullptr);
        if (resolved) {
            target = resolved;
            free(resolved);
        }
    }
    if (stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            why = "the target is not a regular file";
            goto done;
        }
        mode = st.st_mode & 07777;
    }
    in = open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        why = std::string("cannot read the new document: ") + strerror(errno);
        goto done;
    }
    {
        std::string pattern = folderOf(target) + "/." + nameOf(target) + ".saving-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        out = mkostemp(name.data(), O_CLOEXEC);
        if (out < 0) {
            why = std::string("cannot write beside the target: ") + strerror(errno);
            goto done;
        }
        tempPath = name.data();
    }
    if (!copyAll(in, out) || fsync(out) != 0 || fchmod(out, mode) != 0) {
        why = std::string("cannot write the new document: ") + strerror(errno);
        goto done;
    }
    if (close(out) != 0) {
        out = -1;
        why = std::string("cannot write the new document: ") + strerror(errno);
        goto done;
    }
    out = -1;
    if (rename(tempPath.c_str(), target.c_str()) != 0) {
        why = std::string("cannot replace the target: ") + strerror(errno);
        goto done;
    }
    tempPath.clear();
    // Make the rename itself durable.
    if (int dir = open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    ok = true;

done:
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (!tempPath.empty()) unlink(tempPath.c_str());
    if (!ok && error) *error = why;
    return ok;
}

bool PdfSave_IsReadablePDF(const std::string &path) {
    // Damaged input is the expected case here, not news for standard error.
    static const bool quiet = [] {
        poppler::set_debug_error_function([](const std::string &, void *) {}, nullptr);
        return true;
    }();
    (void)quiet;
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    return doc && !doc->is_locked() && doc->pages() > 0;
}
