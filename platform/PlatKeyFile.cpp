// Key files: parsing and formatting "key = value" lines with escapes.
#include "platform/PlatKeyFile.h"

#include <errno.h>

#include <cstring>

#include "platform/PlatFile.h"

// Converts between the text of a key file and a map of entries. Reading loads the whole file, cuts
// it into lines, trims each line, splits it at the first unescaped equals sign and only then
// unescapes both halves. Formatting goes the other way and escapes what that trimming and
// splitting would drop or misread. An escape added on one side must be added on the other, or
// written entries no longer read back the same.
static bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Unescapes [begin, end) into *out. Returns false on an unknown or cut
// escape.
static bool unescape(const char *begin, const char *end, std::string *out) {
    out->clear();
    for (const char *p = begin; p < end; p++) {
        if (*p != '\\') {
            out->push_back(*p);
            continue;
        }
        // A backslash at the very end has nothing to escape; the check also keeps the switch from
        // reading past the range.
        if (++p == end) return false;
        switch (*p) {
            case '\\':
                out->push_back('\\');
                break;
            case 'n':
                out->push_back('\n');
                break;
            case 'r':
                out->push_back('\r');
                break;
            case 't':
                out->push_back('\t');
                break;
            case 's':
                out->push_back(' ');
                break;
            case '=':
                out->push_back('=');
                break;
            case '#':
                out->push_back('#');
                break;
            default:
                return false;
        }
    }
    return true;
}

// Parses one line without its line end. Returns false when it is damaged.
static bool parseLine(const char *begin, const char *end, PlatKeyFileEntries *entries) {
    // Tested before the comment check, so a NUL byte makes even a comment line count as damaged.
    if (memchr(begin, '\0', end - begin) != nullptr) return false;
    while (begin < end && isBlank(*begin)) begin++;
    while (end > begin && isBlank(end[-1])) end--;
    if (begin == end || *begin == '#') return true;  // empty or comment
    // The first "=" that no backslash escapes.
    const char *equals = nullptr;
    for (const char *p = begin; p < end; p++) {
        if (*p == '\\') {
            // Passes over the escaped character together with its backslash: "a\=b = c" is split
            // at the second equals sign and gives the key "a=b".
            p++;
        } else if (*p == '=') {
            equals = p;
            break;
        }
    }
    if (equals == nullptr) return false;
    const char *keyEnd = equals;
    while (keyEnd > begin && isBlank(keyEnd[-1])) keyEnd--;
    // With nothing after the equals sign the value is empty, which is a valid entry and not
    // damage.
    const char *value = equals + 1;
    while (value < end && isBlank(*value)) value++;
    std::string key, text;
    // Both halves go into locals first, so a damaged line leaves an earlier entry of the same key
    // as it was.
    if (keyEnd == begin || !unescape(begin, keyEnd, &key) || !unescape(value, end, &text)) {
        return false;
    }
    (*entries)[key] = text;
    return true;
}

int PlatKeyFile_Parse(const char *text, size_t nBytes, PlatKeyFileEntries *entries) {
    entries->clear();
    int nDamaged = 0;
    const char *p = text;
    const char *end = text + nBytes;
    while (p < end) {
        const char *lineEnd = (const char *)memchr(p, '\n', end - p);
        // Taken before lineEnd moves back over a carriage return, so that the next line starts
        // after the line feed.
        const char *next = lineEnd != nullptr ? lineEnd + 1 : end;
        if (lineEnd == nullptr) lineEnd = end;
        if (lineEnd > p && lineEnd[-1] == '\r') lineEnd--;
        if (!parseLine(p, lineEnd, entries)) nDamaged++;
        p = next;
    }
    return nDamaged;
}

// Appends s escaped; keys also escape "=" and a leading "#", values a space
// at either end.
static void appendEscaped(std::string *out, const std::string &s, bool isKey) {
    for (size_t i = 0; i < s.size(); i++) {
        char c = s[i];
        switch (c) {
            case '\\':
                *out += "\\\\";
                break;
            case '\n':
                *out += "\\n";
                break;
            case '\r':
                *out += "\\r";
                break;
            case '\t':
                *out += "\\t";
                break;
            case '=':
                *out += isKey ? "\\=" : "=";
                break;
            case '#':
                *out += i == 0 && isKey ? "\\#" : "#";
                break;
            // Parsing trims plain spaces at the ends, so " a b " is written as "\sa b\s". Tabs
            // need no such test because they are escaped everywhere.
            case ' ':
                *out += i == 0 || i + 1 == s.size() ? "\\s" : " ";
                break;
            default:
                out->push_back(c);
        }
    }
}

std::string PlatKeyFile_Format(const PlatKeyFileEntries &entries) {
    std::string out;
    for (const auto &entry : entries) {
        if (entry.first.empty()) continue;
        appendEscaped(&out, entry.first, true);
        out += " = ";
        appendEscaped(&out, entry.second, false);
        out += "\n";
    }
    return out;
}

int PlatKeyFile_Read(const char *path, PlatKeyFileEntries *entries, int *nDamaged) {
    entries->clear();
    if (nDamaged != nullptr) *nDamaged = 0;
    PlatFile *file = PlatFile_Open(path, "rb");
    if (file == nullptr) return -1;
    std::string text;
    char chunk[8192];
    int rc = 0;
    for (;;) {
        size_t n = PlatFile_Read(file, chunk, sizeof chunk);
        text.append(chunk, n);
        // Checked after each chunk, so an oversized file costs at most one chunk of memory beyond
        // the limit. A file of exactly the limit passes.
        if (text.size() > kPlatKeyFileMaxBytes) {
            errno = EFBIG;
            rc = -1;
            break;
        }
        // A short read means the end of the file or an error, and only PlatFile_Error tells which.
        if (n < sizeof chunk) {
            if (PlatFile_Error(file)) rc = -1;
            break;
        }
    }
    // Kept across the close, which may change errno, so that the caller sees the reason the read
    // failed.
    int savedErrno = errno;
    PlatFile_Close(&file);
    errno = savedErrno;
    if (rc != 0) return -1;
    int damaged = PlatKeyFile_Parse(text.data(), text.size(), entries);
    if (nDamaged != nullptr) *nDamaged = damaged;
    return 0;
}
