// Platform agent services over the clipboard: its plain text, and the host
// application's selection copied through it. Read mode uses them when no
// text navigator can read the host.
//
// The copy posts the desktop's copy shortcut (Control+C) to the focused
// application with the input-method link blocked both ways, waits up to one
// second for the clipboard to change and reads it. The user's own clipboard
// content is saved first and put back after, so copying the selection
// never loses what the user had copied.
//
// The caller has made a QGuiApplication (or QApplication) and calls from
// its thread, the main thread. The returned text lives in a buffer of the
// module, valid until the next read or PFAGT_FreePasteboardBuffer.
#pragma once

// The clipboard's plain text, or null when it holds none within one second
// (asked again every 10 ms meanwhile), when there is no application, or
// when the buffer cannot grow.
const unsigned short *PFAGT_GetClipboardText();

// The focused application's selection, copied through the clipboard; null
// when the copy shortcut cannot be posted, when the clipboard does not
// change within one second (nothing selected), or when the user's
// clipboard content cannot be saved to be put back (then nothing is
// copied, so that it is never lost).
const unsigned short *PFAGT_GetSelectedTextViaPasteboard();

// Frees the text buffer (at the agent's end).
void PFAGT_FreePasteboardBuffer();
