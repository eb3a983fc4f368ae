// IMEAnswers: the input method's answers to the main program's questions
// about the focused client, computed from what the client last told the
// input method (its surrounding text, caret and selection anchor, and the
// caret's rectangle on the screen).
//
// Each function fills *reply with the answer's bytes (host byte order) and
// returns true, or returns false (reply emptied) for "no data". Where the
// client cannot say, the answer is kIMUnknown (-32767) as the link defines.
#pragma once

#include <cstddef>
#include <vector>

// What is known of the client.
struct IMEClientState {
    bool hasClient = false;               // a controller is the target
    bool hasText = false;                 // surrounding text has come
    std::vector<unsigned short> units;    // that text, UTF-16
    int cursor = -1;                      // caret in units, -1 unknown
    int anchor = -1;                      // selection anchor in units, -1 unknown
    bool hasCaretRect = false;            // a caret rectangle has come
    int caretX = 0, caretY = 0;           // its top left, screen pixels (y down)
    int caretWidth = 0, caretHeight = 0;  // its size
};

// "gdln": int32 length of the text in units; kIMUnknown without a client
// or text.
bool IMEAns_DocLength(const IMEClientState &state, std::vector<unsigned char> *reply);

// "dcac": one byte, 1 when the client's text is known; no data without a
// client.
bool IMEAns_DocAccess(const IMEClientState &state, std::vector<unsigned char> *reply);

// "gsrg": int64 location, int64 length of the selection (caret to anchor);
// both kIMUnknown without a client or text.
bool IMEAns_SelectedRange(const IMEClientState &state, std::vector<unsigned char> *reply);

// "gsrt": for a request of int64 location and int64 length (at least 16
// bytes), the units of that range (cut at the text's end) and one NUL
// unit. No data for a short request, no client or text, a negative value or
// a location past the end.
bool IMEAns_RangeText(const IMEClientState &state, const void *request, size_t nBytes,
                      std::vector<unsigned char> *reply);

// "gstx": the selected units, without terminator, at most
// kIMMaxSelectedTextUnits (the first ones); no data for an empty or unknown
// selection.
bool IMEAns_SelectedText(const IMEClientState &state, std::vector<unsigned char> *reply);

// The payload of "cpch": int16 y of the caret line's bottom counted down
// from the top of the screen, then int16 x; both kIMUnknown without a
// client or a caret rectangle. Always 4 bytes.
void IMEAns_CaretReport(const IMEClientState &state, std::vector<unsigned char> *reply);
