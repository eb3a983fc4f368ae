// The command line and environment of Pentrel.
#include "dockicons/PentrelCmd.h"

#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <string>

// Turns the arguments and the environment into one result record: target, mode, text to print and
// failure flag. Nothing is printed here; the caller does that. Parsing picks the target by the
// number and order of the arguments, then checks its encoding and existence, and last consults the
// environment, which can turn silent mode on but not off. The integer reader and the UTF-8 check
// are its helpers and keep no state.
static const char kSilent[] = "/silent";
static const char kInstallVariable[] = "COMMAND_LINE_INSTALL";

int PentrelCmd_IntValue(const char *text) {
    if (text == nullptr) return 0;
    const char *p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        // Past the range of int the value stays at its end.
        if (value <= (long long)INT_MAX + 1) value = value * 10 + (*p - '0');
    }
    if (negative) value = -value;
    // The digit loop stops growing at most one digit past the range, so long long cannot overflow:
    // "99999999999" is held at 9999999999 and comes out here as INT_MAX.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return (int)value;
}

int PentrelCmd_IsUTF8(const std::string &text) {
    const unsigned char *s = (const unsigned char *)text.data();
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned c = s[i];
        if (c < 0x80) {
            i++;
            continue;
        }
        int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // The last byte of the sequence must lie inside the text, so a character cut off at the
        // end is refused.
        if (extra < 0 || i + (size_t)extra >= n) return 0;
        // The mask keeps the payload bits of the lead byte: for extra = 2 it is 0x7F >> 3 = 0x0F.
        unsigned cp = c & (0x7F >> (extra + 1));
        for (int k = 1; k <= extra; k++) {
            unsigned b = s[i + (size_t)k];
            if ((b & 0xC0) != 0x80) return 0;
            cp = (cp << 6) | (b & 0x3F);
        }
        static const unsigned kMinimum[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        i += (size_t)extra + 1;
    }
    return 1;
}

// Whether the environment selects silent mode (see the header).
static bool environmentIsSilent(const char *const *environment) {
    if (environment == nullptr) return false;
    const size_t nNameBytes = sizeof kInstallVariable - 1;
    for (const char *const *e = environment; *e != nullptr; e++) {
        // The "=" must follow at once, so a longer name that merely starts the same does not
        // match. The first match decides, even when its value is 0.
        if (strncasecmp(*e, kInstallVariable, nNameBytes) == 0 && (*e)[nNameBytes] == '=') {
            return PentrelCmd_IntValue(*e + nNameBytes + 1) >= 1;
        }
    }
    return false;
}

void PentrelCmd_Parse(int argc, const char *const *argv, const char *const *environment,
                      const std::string &currentFolder, PentrelCmd *cmd) {
    if (cmd == nullptr) return;
    *cmd = PentrelCmd();
    const char *target = nullptr;
    if (argc < 2 || argv == nullptr) {
        cmd->output += "Usage:   Pentrel [/silent] <target path>\n";
        cmd->output += "Example: Pentrel \"/usr/bin/Tavix\"\n";
        cmd->failed = true;
    } else if (argc == 2) {
        target = argv[1];
    } else if (strcasecmp(argv[1], kSilent) == 0) {
        // The first argument is tested before the second, so "/silent /silent" takes the second
        // one as the target.
        target = argv[2];
        cmd->silent = true;
    } else {
        target = argv[1];
        cmd->silent = strcasecmp(argv[2], kSilent) == 0;
    }
    if (target != nullptr) {
        const std::string given = target;
        std::string path = given;
        if (!path.empty() && path[0] != '/' && !currentFolder.empty()) {
            path = currentFolder + (currentFolder.back() == '/' ? "" : "/") + path;
        }
        struct stat st;
        if (!PentrelCmd_IsUTF8(given)) {
            // The target travels as text into the preference files.
            cmd->output += "Error: insufficient memory!\n";
            cmd->failed = true;
        } else if (given.empty() || stat(path.c_str(), &st) != 0) {
            // The message names the target as it was typed, not the path joined with the current
            // folder.
            cmd->output += "Error: target " + given + " not found!\n";
            cmd->failed = true;
        } else {
            cmd->target = path;
        }
    }
    // This also runs after a failure, so the silent-mode line can follow an error line.
    if (!cmd->silent) cmd->silent = environmentIsSilent(environment);
    if (cmd->silent) cmd->output += "Adding icon to dock in silent mode.\n";
}
