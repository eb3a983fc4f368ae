// PlatQtLoop: Qt's event loop and our run loop on one thread. Qt runs the
// thread (QApplication::exec, QDialog::exec, QEventLoop); the thread's run
// loop is served from it, so that run-loop timers, performs, message ports
// and other descriptor sources of the default mode (and the common mode)
// fire while Qt waits for events.
//
// Design
// - The default mode's descriptor (RunLoop_ModeFd) is watched by a Qt
//   socket notifier, and the next due run-loop timer (RunLoop_NextDue) by a
//   single-shot Qt timer. Either one runs one pass of the run loop in the
//   default mode (RunLoop_RunInMode with a time-out of 0).
// - Each time Qt is about to sleep, the due time is asked again, so a
//   run-loop timer armed from a Qt slot, or a move of the run loop's test
//   clock (RunLoop_SetClock), counts before Qt sleeps. Run-loop timers stay
//   run-loop timers: their dates follow the run loop's clock.
// - Passes nest: a run-loop callback may run a modal Qt dialog, and while
//   it runs Qt keeps serving the run loop. A callback or Qt slot may also
//   run the run loop itself in a private mode (as a port send does while it
//   waits for a reply); Qt waits meanwhile, and that run serves only its
//   mode, as anywhere else.
// - A RunLoop_Stop that reaches a pass served from Qt (no run of the run
//   loop of our own was in progress to take it) ends the thread's Qt event
//   loops as RunLoop_Run would have ended: QCoreApplication::exit(0).
// - Qt's GLib-based dispatcher iterates GLib's default context itself, so a
//   thread served by it does not also attach PlatGLoop. A program that
//   needs PlatGLoop (the desktop layer's accessibility events) sets
//   QT_NO_GLIB before making its application, so that Qt uses its plain
//   dispatcher and only the run loop iterates GLib's context.
#pragma once

// Serves the calling thread's run loop from Qt's event loop. Call on the
// thread of the QCoreApplication, after it is made. Returns 1 when attached
// (also when it already was), 0 when there is no application, the caller
// is not on its thread, or the run loop cannot be had.
int PlatQtLoop_Attach();

// Stops serving the run loop from Qt. Harmless when not attached; call on
// the attaching thread, before the application goes away.
void PlatQtLoop_Detach();

// 1 while the run loop is served from Qt, else 0.
int PlatQtLoop_IsAttached();
