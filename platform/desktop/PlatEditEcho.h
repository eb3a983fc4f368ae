// PlatEditEcho: waiting until an application has handled the editing keys
// posted to it, from the edits it reports on the accessibility bus.
//
// Some applications do not handle posted keys in the order they came when
// they fall behind: the office suite's word processor lets characters
// still in its queue overtake Backspace and the caret keys queued before
// them, so that "Backspace, Backspace, '.', ' '" typed in one burst lands as
// ". " followed by two deletions. A caller that types editing keys and then
// characters therefore types the editing keys first, waits here until the
// application has reported their edits, and only then types the rest.
//
// Design
// - A private connection to the accessibility bus with a main context of its
//   own, made on first use and kept: waiting iterates only that context, so
//   no other event of the program is dispatched during the wait.
// - PlatEditEcho_Begin subscribes to the text-changed and caret-moved
//   signals and makes one round trip to the bus, so that every edit the
//   application makes after Begin returns is counted. It counts those of
//   the application with the given pid only (each sender's pid is asked of
//   the bus once); pid 0 counts every application's.
// - Applications emit these signals only while someone has registered for
//   them with the accessibility registry; the program's desktop events do
//   (PlatAccessEvents). Without them the wait simply runs to its deadline.
//
// Main thread only (any one thread, but the same for Begin, Wait and End).
#pragma once

struct PlatEditEcho;

// Starts counting the edits of the application pid (0: any). Null when
// there is no accessibility bus or the subscription failed. Dispose with
// PlatEditEcho_End.
PlatEditEcho *PlatEditEcho_Begin(int pid);

// Waits until, since Begin, the application reported at least nDeletions
// deletions of text and at least nCaretMoves caret moves (a deletion
// usually moves the caret too, and is then reported as both); at most
// timeoutSeconds. 1 when reached, 0 on the deadline or with echo null.
int PlatEditEcho_Wait(PlatEditEcho *echo, int nDeletions, int nCaretMoves, double timeoutSeconds);

// The deletions, insertions and caret moves counted so far (any pointer may
// be null; all 0 with echo null).
void PlatEditEcho_GetCounts(PlatEditEcho *echo, int *nDeletions, int *nInsertions,
                            int *nCaretMoves);

// Stops counting and frees echo; null-safe.
void PlatEditEcho_End(PlatEditEcho **echo);
