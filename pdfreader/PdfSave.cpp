// PdfSave: the platform's safe replacement of a file. See PdfSave.h.
#include "pdfreader/PdfSave.h"

#include <poppler-document.h>
#include <poppler-global.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/PlatFile.h"
#include "platform/PlatSafeFile.h"

// Copies one file over another through the platform's side-file save, and tests whether a file
// opens as a usable PDF. The copy runs block by block from the source into the handle
// PlatSafe_BeginSave hands out, and a save once begun ends in either a commit or an abandon. The
// first failure fixes the error text, which reaches the caller at the end.
// ViewController::fileUploaded runs the readability test before it calls for the replacement.
bool PdfSave_ReplaceFile(const std::string &sourcePath, const std::string &targetPath,
                         std::string *error) {
    std::string why;
    if (targetPath.empty()) {
        if (error) *error = "no target path";
        return false;
    }
    PlatFile *source = PlatFile_Open(sourcePath.c_str(), "rb");
    if (source == nullptr) {
        if (error) *error = std::string("cannot read the new document: ") + strerror(errno);
        return false;
    }
    PlatFile *file = nullptr;
    PlatSafeSave *save = PlatSafe_BeginSave(targetPath.c_str(), &file);
    if (save == nullptr) {
        // The text is built before the source is closed, since closing may change errno.
        why = std::string("cannot write beside the target: ") + PlatSafe_SaveErrorText(errno);
        PlatFile_Close(&source);
        if (error) *error = why;
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        size_t n = PlatFile_Read(source, buffer.data(), buffer.size());
        if (n > 0 && PlatFile_Write(file, buffer.data(), n) != n) {
            ok = false;
            why = std::string("cannot write the new document: ") + strerror(errno);
            break;
        }
        // A short read means the end or an error. A source of 131072 bytes reads 65536, 65536 and
        // then 0, and that last round writes nothing.
        if (n < buffer.size()) {
            if (PlatFile_Error(source)) {
                ok = false;
                why = std::string("cannot read the new document: ") + strerror(errno);
            }
            break;
        }
    }
    PlatFile_Close(&source);
    if (!ok) {
        PlatSafe_AbandonSave(&save, &file);
    } else if (PlatSafe_CommitSave(&save, &file) != 0) {
        ok = false;
        why = std::string("cannot write the new document: ") + strerror(errno);
    }
    if (!ok && error) *error = why;
    return ok;
}

bool PdfSave_IsReadablePDF(const std::string &path) {
    // Damaged input is the expected case here, not news for standard error.
    static const bool quiet = [] {
        // This replaces poppler's error handler for the whole process, once, on the first call.
        poppler::set_debug_error_function([](const std::string &, void *) {}, nullptr);
        return true;
    }();
    (void)quiet;
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    return doc && !doc->is_locked() && doc->pages() > 0;
}
