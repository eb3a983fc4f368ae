// Tester link: a named local message port (platform/MsgPort.h) through
// which an outside test tool drives and observes the main program. The tool
// registers its own port, asks for the prediction list and a few settings,
// highlights a prediction, and is told when a prediction list is ready and
// when an insertion has ended.
//
// The link mirrors everything the user types, so it is never open by
// default: the main program opens it (TVXTST_Init, through the windows'
// link entry testerInit) only when TVXTST_IsRequested says the tester was
// asked for. The port layer serves only peers of our own user; everything
// a peer sends is still checked here against its length.
//
// Port: kTVXTSTPortName, served on the run loop of the thread that calls
// TVXTST_Init (the main thread), in its default mode, so a request is
// answered between two events of the program.
//
// Messages from the tester (id, data -> reply). Every message must carry
// data, even where the data is not read: one without data is ignored.
// Numbers are in the host's byte order.
//   2  any            -> int32 count, then the words as UTF-16 separated by
//                        ',' and one NUL unit: 4 + 2 * (units + 1) bytes;
//                        an empty reply while the prediction list model is
//                        not set up
//   3  name           -> none; the tester's port name: 1 to
//                        kTVXTSTMaxNameUnits printable ASCII characters and
//                        a NUL within the data. Later notifications go
//                        there. A name without its NUL, too long or not
//                        printable is ignored (the name stored stays).
//   4  any            -> none; the name is cleared, notifications stop
//   6  any            -> int32 number-selection state: 4 when choosing by
//                        number keys is off (setting 24), else 5 for the
//                        number row (setting 25 = 0), 6 for the others
//   8  int32 index    -> none; that prediction is highlighted
//                        (PWL_HiliteAt(index, 0)); data of any other length
//                        is ignored
//   9  any            -> int32 word-prediction setting (60)
// Any other id is ignored.
//
// Messages to the tester: kTVXTSTNoticeListReady and
// kTVXTSTNoticeInjectionDone, without data, posted with no time-out and no
// reply (the main thread never waits for the tester), only while a name is
// stored.
//
// Main thread only.
#pragma once

// The main program's tester port.
#define kTVXTSTPortName "com.tavix.Tester"

// The command-line option and the environment setting (value "1") that
// open the link.
#define kTVXTSTOption "--tester-port"
#define kTVXTSTEnvironment "TAVIX_TESTER"

enum {
    kTVXTSTAskPredictions = 2,
    kTVXTSTRegister = 3,
    kTVXTSTUnregister = 4,
    kTVXTSTNoticeListReady = 5,
    kTVXTSTAskNumberSelection = 6,
    kTVXTSTNoticeInjectionDone = 7,
    kTVXTSTHilite = 8,
    kTVXTSTAskPredictionSetting = 9,
    kTVXTSTMaxNameUnits = 63  // longest tester port name, without the NUL
};

// 1 when argv holds kTVXTSTOption or the environment sets kTVXTSTEnvironment
// to "1"; argv may be null when argc is 0.
int TVXTST_IsRequested(int argc, char **argv);

// Clears the stored tester name and, unless the port exists already,
// creates it. 1 on success; on failure everything is torn down and 0.
int TVXTST_Init();
// Closes the port and forgets the tester; harmless without Init.
void TVXTST_Deinit();
// 1 while the port exists.
int TVXTST_IsInitialized();

// Posts id without data to the stored tester port; nothing without a
// stored name or when that port cannot be opened at once.
void TVXTST_PostMessageToTester(int id);
// A prediction list was computed: posts kTVXTSTNoticeListReady.
void TVXTST_PredWordListReady();
// An insertion of synthesised keys has ended: posts
// kTVXTSTNoticeInjectionDone.
void TVXTST_InjectionDone();

// The stored tester name as 8-bit text into out (capacity nBytes); 1 when
// a name is stored and fits, else 0 with out empty (when nBytes > 0).
int TVXTST_GetTesterName(char *out, int nBytes);
