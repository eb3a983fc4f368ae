// PlatGLoop: GLib's default main context served from our run loop, so that
// the desktop's GLib-based services (accessibility events, D-Bus signals
// and asynchronous calls, GLib timeouts and idle callbacks) run while the
// thread runs its run loop with RunLoop_RunInMode.
//
// Contract
// - PlatGLoop_Attach makes the calling thread the owner of the default
//   context and serves it from that thread's loop in one mode: the
//   context's descriptors become run-loop sources, its time-out a run-loop
//   timer. After each dispatch, and before each wait of a run in that mode,
//   the context is asked again for its descriptors and time-out, so work
//   added on this thread outside a dispatch (a g_timeout_add from a
//   run-loop timer, say) is seen before the loop sleeps, and work added on
//   other threads wakes it through the context's own wake-up descriptor.
// - Nothing spins: when GLib has nothing due the loop sleeps.
// - The context's time-out is armed as a run-loop timer: the delay GLib
//   asks for is counted on the run loop's clock, so under a replaced test
//   clock (RunLoop_SetClock) GLib's time-outs wait for that clock to move.
// - One thread at a time may attach. Attach and detach are idempotent on
//   the attaching thread; GLib callbacks run on it, one at a time, like any
//   run-loop callback, and may run the loop again (nested runs in the same
//   mode keep serving GLib).
// - While attached, the thread should not iterate the default context
//   itself; doing so is harmless but pointless.
#pragma once

// Serves the default GLib main context from the calling thread's run loop
// in `mode` (null: the default mode; kRunLoopCommonMode: every mode).
// Returns 1 when attached (also when this thread already was, whatever
// mode it gave then), 0 when another thread owns the context or the loop
// refuses.
int PlatGLoop_Attach(const char *mode);

// Stops serving the context and gives up its ownership. Only the attaching
// thread may detach; harmless when not attached.
void PlatGLoop_Detach();

// 1 while the calling thread has the context attached, else 0.
int PlatGLoop_IsAttached();
