// The current process: its name and id.
#pragma once

#include <cstddef>

// Writes the process name (NUL-terminated, cut to fit) into out and returns
// 1; 0 when out is null or nBytes is 0. The name is the one set with
// PlatProcess_SetName, else the file name of the program that runs.
int PlatProcess_GetName(char *out, size_t nBytes);

// Sets the name this process reports (at most 255 bytes are kept, cut at a
// UTF-8 character boundary). A program such as the trace window sets its own
// name at start. Null or "" goes back to the program's file name. The
// kernel's process name is left as it is.
void PlatProcess_SetName(const char *name);

// The process id (never fails).
int PlatProcess_GetId();
