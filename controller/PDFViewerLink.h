// The main program's side of the link to the PDF reader (TavixPDFViewer):
// the port "com.tavix.pdfviewer" on which the reader posts, and the posts
// and asks the main program sends to the reader's port. Message ids and
// layouts: controller/pdflink/PDFLink.h.
//
// The reader may start and quit at any time: every post or ask opens the
// reader's port anew, and a reader that is not there makes posts answer 0
// and asks answer nothing. A post waits at most 1 s to be written; an ask
// at most 10 s to be written and 10 s for its reply, running this thread's
// loop in the default mode meanwhile. The reader's messages 10 (speak a
// text) and 11 (stop speaking) are handled here; every other message goes
// to the one registered handler (the navigator registers itself).
//
// Main thread only. Results are 1 for success and 0 for failure unless
// said otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A handler of the reader's messages other than 10 and 11. To answer, set
// *replyData to a block from malloc (freed by the port) and *replyBytes.
typedef void (*ZRBNHandler)(int32_t msgId, const void *data, size_t nBytes, void **replyData,
                            size_t *replyBytes, void *userData);

// What the reader's speech messages do; tests install their own. The
// defaults speak through the logic controller (LgkCtrl_Speak(text, 0),
// LgkCtrl_CancelSpeech()).
struct ZRBNSpeech {
    void (*speak)(const unsigned short *text);  // NUL-terminated UTF-16
    void (*cancel)(void);
};

// Opens the main program's port on this thread's loop in the common mode.
// A call while the port is open closes it and answers 0, as does a failure.
int ZRBN_Init();
// Closes the port and forgets the handler; harmless when not open.
void ZRBN_Deinit();
// 1 while the port is open.
int ZRBN_IsInitialized();
// Registers the handler (null unregisters); it replaces any earlier one.
void ZRBN_SetCallback(ZRBNHandler handler, void *userData);
// Replaces the speech calls (null: the defaults).
void ZRBN_SetSpeech(const ZRBNSpeech *speech);

// One post to the reader: 0 for a negative id, when the reader's port does
// not exist, or when the send fails.
int ZRBN_PostMessageToPDFViewer(int32_t msgId, const void *data, size_t nBytes);
// One ask: 1 with the reply's bytes in *reply; 0 (and *reply emptied) for a
// negative id, no reader, a failed send or time-out, or an empty reply.
int ZRBN_CopyFromQueryPDFViewer(int32_t msgId, const void *data, size_t nBytes,
                                std::vector<unsigned char> *reply);

// Posts message 0: 1 when it was delivered (the reader runs).
int ZRBN_IsPDFViewerRunning();
// 1 when the reader program is installed: an executable file named
// "TavixPDFViewer" in this program's folder, or the absolute path that the
// environment variable TAVIX_PDF_VIEWER names.
int ZRBN_IsPDFViewerInstalled();
// Opens a file in the reader: a running reader gets message 50 with the
// path and its NUL (no data for a null path); otherwise an installed
// reader is started with "-f" and the path. 1 when the post was delivered
// or the reader started.
int ZRBN_OpenPDFFromPath(const char *path);
// The same for a URL, with message 51 and "-u".
int ZRBN_OpenPDFFromURL(const char *url);

// Stops with message 7 and then 100 to a running reader (at the main
// program's quit, before ZRBN_Deinit).
void ZRBN_TellViewerMainQuits();
