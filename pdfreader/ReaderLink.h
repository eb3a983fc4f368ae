// ReaderLink: the PDF reader's side of its link to the main program.
//
// The reader owns the port "com.pdfviewer.tavix"; the main program owns
// "com.tavix.pdfviewer". A link thread of its own serves the reader's port
// and hands every request to the main (Qt) thread, waiting for the answer
// where the request has one (only "start read mode" goes without waiting).
// Posts to the main program (speak, stop speaking, quitting) are sent from
// the main thread with 1 s time-outs and never wait for a reply.
//
// Message ids and layouts are those of the link's format library; all
// integers are in the host's byte order.
//
// The functions live in a namespace of their own because the main
// program's side of the link uses the same prefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ViewController;

namespace pdfreader {

// The reader's port and the main program's port.
extern const char *const kReaderPortName;       // "com.pdfviewer.tavix"
extern const char *const kMainProgramPortName;  // "com.tavix.pdfviewer"

// Starts the link thread serving the reader's port for `controller` (which
// must outlive ZRBN_Deinit). Answers whether the thread was started; false
// when a link already runs or the thread cannot be made. A port that cannot
// be created (another reader holds the name) ends the thread with a
// "[Failed]" trace line; ZRBN_IsUp then stays false.
bool ZRBN_Init(ViewController *controller);

// True while the link thread serves the reader's port.
bool ZRBN_IsUp();

// Waits up to `seconds` until the link is up (the port exists) or the
// thread gave up; answers ZRBN_IsUp. For the program's start-up and tests.
bool ZRBN_WaitUntilReady(double seconds);

// Posts one message to the main program's port (no reply, 1 s time-outs).
// Does nothing while the reader's own port is down; a missing main program
// is traced and the post dropped.
void ZRBN_PostToTavix(int32_t msgId, const void *data, size_t nBytes);

// Asks the main program to speak `utf8Text` (nothing for an empty text).
void ObjC_speakText(const std::string &utf8Text);
// Asks the main program to stop speaking.
void ObjC_stopSpeak();

// At quit: tells the main program that the reader quits (when the link was
// started and the main program's port exists), then ends the link thread;
// a request waiting for the main thread gets no answer. Harmless when the
// link never started; call on the main thread.
void ZRBN_Deinit();

}  // namespace pdfreader
