// "Open at login": the program's entry in the user's autostart folder
// (<config>/autostart/<name>.desktop, where <config> is XDG_CONFIG_HOME or
// ~/.config, PlatFolders.h), which desktop sessions start at login.
//
// The entry is a desktop entry file:
//   [Desktop Entry]
//   Type=Application
//   Name=Tavix
//   Exec=<the program's path, quoted as desktop entries quote arguments>
//   X-GNOME-Autostart-enabled=true
// It is written to a side file, synced and renamed into place, so a reader
// sees either no entry or a whole one; removing is one unlink.
//
// Paths are UTF-8. Main thread only.
#pragma once

#include <string>

// The entry's path; false when the config folder cannot be had.
bool LoginItem_EntryPath(std::string *path);
// 1 when an entry exists that starts program (its Exec's program equals
// program, compared without case) and is not hidden or disabled; else 0.
int LoginItem_IsEnabled(const std::string &program);
// Writes the entry for program (replacing any entry of that name). 0, or
// -1 when it cannot be written (nothing is left behind then).
int LoginItem_Add(const std::string &program);
// Removes the entry. 0 (also when there was none), or -1.
int LoginItem_Remove();

// The Exec value for program: quoted when it holds a space or a reserved
// character, '"', '`', '$' and '\' escaped inside the quotes, '%' doubled,
// then the file's own escaping of '\'.
std::string LoginItem_ExecValue(const std::string &program);
// The program of an Exec value (the first argument, unescaped); empty when
// the value is malformed.
std::string LoginItem_ProgramOfExec(const std::string &exec);
// The path of the running program, as entries name it.
std::string LoginItem_CurrentProgram();
