// Key files: the text form of the preference files and the string tables.
//
// One entry per line, "key = value", in UTF-8:
//   - the key is everything before the first unescaped "="; spaces and tabs
//     around the key and around the value are not part of them;
//   - a line that is empty (after those spaces) or begins with "#" is a
//     comment;
//   - backslash escapes, in keys and values: "\\" backslash, "\n" line feed,
//     "\r" carriage return, "\t" tab, "\s" space (for a space at either end
//     of a value), "\=" equals sign, "\#" number sign;
//   - a line may end in CR LF; the last line needs no line feed.
// A line that is not a comment and has no "=", an empty key, an unknown or
// cut escape or a NUL byte is damaged: it is skipped and counted. When a key
// appears more than once, the last entry wins.
#pragma once

#include <cstddef>
#include <map>
#include <string>

// Largest key file read, in bytes; larger files are refused.
enum { kPlatKeyFileMaxBytes = 1 << 20 };

// The entries of a key file, by key.
typedef std::map<std::string, std::string> PlatKeyFileEntries;

// Parses nBytes of text into *entries (cleared first). Returns the number
// of damaged lines skipped (0 for a clean text).
int PlatKeyFile_Parse(const char *text, size_t nBytes, PlatKeyFileEntries *entries);

// The text of entries, one "key = value" line each in key order, escaped so
// that PlatKeyFile_Parse gives the same entries back. Keys must not be
// empty (an empty key is left out).
std::string PlatKeyFile_Format(const PlatKeyFileEntries &entries);

// Reads and parses the file at path (through PlatFile, so that tests can
// make the read fail). Returns 0 with *entries set, or -1 with errno set
// (ENOENT for a missing file, EFBIG for one above kPlatKeyFileMaxBytes).
// *nDamaged (when given) receives the number of damaged lines.
int PlatKeyFile_Read(const char *path, PlatKeyFileEntries *entries, int *nDamaged);
