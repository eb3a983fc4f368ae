// PlatClipboard: the desktop's clipboard (on X11 the CLIPBOARD selection),
// through Qt. Reads and writes plain text in UTF-16 units, counts changes,
// waits for a change while the application's events go on, and saves and
// restores the whole content so that a caller that copies another
// application's selection through the clipboard can put the user's own
// content back afterwards.
//
// The change count moves whenever the clipboard gets a new owner or new
// content: at once for this process's own writes, and for another
// application's copy (or the owner going away) when the desktop's
// notification reaches this process's event loop. The count starts when the
// module first runs in an application; only its movement means anything.
//
// The caller must have made a QGuiApplication (or a QApplication) and calls
// from its thread only; without one, or from another thread, every call
// fails (0, or null). Reading content that another application owns asks
// that application for it and waits for the answer; an application that
// does not answer holds the call for up to Qt's own limit (5 s on X11).
#pragma once

class PlatString;

// Longest plain text read or written, in UTF-16 units; longer text is
// refused rather than cut.
constexpr int kPlatClipboardMaxTextUnits = 16 * 1024 * 1024;

// Most bytes a saved content may hold, over all its formats.
constexpr long long kPlatClipboardMaxSavedBytes = 64LL * 1024 * 1024;

// Longest wait PlatClipboard_WaitForChange accepts, in milliseconds.
constexpr int kPlatClipboardMaxWaitMs = 10000;

// A saved clipboard content. Opaque.
typedef struct PlatClipboardSaved PlatClipboardSaved;

// The clipboard's plain text into *text. 1 when the clipboard holds plain
// text (the empty text too); 0, with *text emptied, when it holds none, is
// longer than kPlatClipboardMaxTextUnits, or there is no application.
int PlatClipboard_CopyText(PlatString *text);

// Makes this application the clipboard's owner with nUnits units of plain
// text (null units with nUnits 0 write the empty text). 1, or 0 (the
// clipboard unchanged) for a negative or too long nUnits, null units with
// nUnits > 0, an unpaired surrogate, or no application.
int PlatClipboard_SetText(const unsigned short *units, int nUnits);

// The change count; 0 without an application.
long long PlatClipboard_GetChangeCount();

// Runs the application's events until the change count differs from
// `since` or timeoutMs milliseconds pass (at most kPlatClipboardMaxWaitMs;
// a negative time counts as 0). Events that arrive meanwhile are handled in
// this nested run. 1 when the count differs (at once when it already
// does), 0 on the time-out or without an application.
int PlatClipboard_WaitForChange(long long since, int timeoutMs);

// A copy of the clipboard's whole content: every format it offers under a
// MIME type name, with its bytes (and an image that only this process's
// Qt holds, as that image). An empty clipboard saves as empty. The
// caller frees it with PlatClipboard_DisposeSaved. Null without an
// application, when the content exceeds kPlatClipboardMaxSavedBytes, or
// when the clipboard changed while it was being read (the copy would mix
// two contents); a caller should then not overwrite the clipboard, as it
// could not put the content back.
PlatClipboardSaved *PlatClipboard_Save();

// Makes this application the clipboard's owner with the saved content; an
// empty one clears the clipboard. The saved content stays with the caller.
// 1, or 0 for null or without an application.
int PlatClipboard_Restore(const PlatClipboardSaved *saved);

// The number of formats in a saved content (0 for null; an image held
// only by this process's Qt counts as one).
int PlatClipboard_GetSavedFormatCount(const PlatClipboardSaved *saved);

// Frees *saved and sets *saved to null; harmless for null or *null.
void PlatClipboard_DisposeSaved(PlatClipboardSaved **saved);
