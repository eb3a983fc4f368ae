// The command line of the Dock-icon tool Pentrel: which program to place,
// and whether to run silently or with the option window.
//
//   Pentrel [/silent] <target path>
//   Pentrel <target path> [/silent]
//
// "/silent" is compared without regard to case; arguments after the second
// are ignored. An environment variable whose name equals
// "COMMAND_LINE_INSTALL" without regard to case (only the first such one
// counts) with a value that reads as an integer of at least 1 also selects
// silent mode. The lines the program prints on standard output:
//   no argument:           "Usage:   Pentrel [/silent] <target path>"
//                          "Example: Pentrel \"/usr/bin/Tavix\""
//   target not UTF-8:      "Error: insufficient memory!"
//   nothing at the target: "Error: target <path> not found!"
//   silent mode:           "Adding icon to dock in silent mode." (also after
//                          an error line)
#pragma once

#include <string>

// What the command line asks for.
struct PentrelCmd {
    bool failed = false;  // no argument, a target that is no text, or no target
    bool silent = false;  // silent mode, by the command line or the environment
    std::string target;   // the target as an absolute path; empty after a failure
    std::string output;   // the lines to print on standard output, each ending in "\n"
};

// Reads the arguments (argv[0] is the program; argc counts it) and the
// environment (NAME=VALUE texts up to a null pointer; null for none) into
// *cmd. A relative target is made absolute against currentFolder, when
// given (the target is named in other folders, where a relative path would
// name something else); it must exist (a file or a folder, links
// followed).
void PentrelCmd_Parse(int argc, const char *const *argv, const char *const *environment,
                      const std::string &currentFolder, PentrelCmd *cmd);

// The integer at the start of text, read as the environment variable's
// value is: leading white space, an optional sign, decimal digits, the rest
// ignored; 0 when there are no digits; held to the range of int.
int PentrelCmd_IntValue(const char *text);

// 1 when text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF), else 0.
int PentrelCmd_IsUTF8(const std::string &text);
