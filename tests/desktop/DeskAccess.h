// Test support for the desktop tests: what another application's focused
// text widget holds, read through the accessibility bus (AT-SPI), and its
// selection set from outside. Offsets count characters (Unicode code
// points), as accessibility does.
#pragma once

#include <sys/types.h>

#include <string>

// The state of a focused text widget.
struct DeskTextState {
    std::string text;  // its whole text, UTF-8
    int caret = -1;    // caret offset
    int selStart = 0;  // first selection; start == end when nothing is selected
    int selEnd = 0;
};

// Reads the text, caret and selection of the focused text widget of the
// application with this pid. False when the application has not registered
// with the accessibility bus (yet) or none of its text widgets has the
// focus.
bool DeskReadFocusedText(pid_t pid, DeskTextState *state);

// Waits (up to the desktop deadline) until the focused text widget of the
// application reads `text` with the caret at `caret` (-1 for any); leaves
// the last state read in *last (when not null). False on the deadline.
bool DeskWaitForText(pid_t pid, const std::string &text, int caret, DeskTextState *last);

// Selects [start, end) in the focused text widget of the application
// through its accessible text. False when there is no such widget or it
// refuses.
bool DeskSelectRange(pid_t pid, int start, int end);
