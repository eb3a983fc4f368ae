// PdfSave: putting a document the page produced in place of a file, and
// checking that bytes are a readable PDF.
//
// A save never removes the old file before the new bytes are safely on
// disk: it goes through the platform's one way of replacing a file
// (PlatSafe_BeginSave): written to a side file beside the target, synced,
// and then renamed over the target in one step. On any failure the side
// file is removed and the target is left exactly as it was.
#pragma once

#include <string>

// Replaces `targetPath` with a copy of `sourcePath`. A symbolic link at
// `targetPath` is replaced by the new file, never followed (the file it
// points to stays as it was). The new file gets the old file's permission
// bits, or 0600 for a new file (a document is the user's own). Returns
// false with *error (when non-null) set on failure; the target is then
// unchanged and no temporary file is left.
bool PdfSave_ReplaceFile(const std::string &sourcePath, const std::string &targetPath,
                         std::string *error);

// True when the file at `path` opens as a PDF document (without a
// password) with at least one page.
bool PdfSave_IsReadablePDF(const std::string &path);
