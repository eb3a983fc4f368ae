// Starting, waiting for and quitting other programs.
//
// Programs start through posix_spawn with the default signal dispositions
// and an empty signal mask (an ignored signal of ours is not passed on) and
// without our open files beyond standard input, output and error. A
// started program is our child: the caller collects it with PlatLaunch_Wait
// (or it stays a zombie), except a detached one, which the layer collects
// itself.
//
// Quitting asks first (SIGTERM) and then insists (SIGKILL) once a bounded
// time has passed. It works for any process of the same user, our child or
// not, and watches the process through a process file descriptor, so a
// process id that the system gives to a new process meanwhile is never hit.
#pragma once

// Starts the program at path (a path with a "/"; with searchPath, a bare
// name is looked up in PATH) with the NULL-terminated argument list argv
// (argv[0] is the program's name for itself; null gives { path }). With
// outFd >= 0 the program's standard output is that descriptor. Returns 0
// with *pid set, or -1 with errno set (ENOENT, EACCES, ... when the program
// cannot run).
int PlatLaunch_Start(const char *path, const char *const *argv, int searchPath, int outFd,
                     int *pid);

// As PlatLaunch_Start, in a session of its own, not collected by the caller:
// a layer thread waits for it and collects it when it ends.
int PlatLaunch_StartDetached(const char *path, const char *const *argv, int searchPath, int *pid);

// Opens a web address (or any address the desktop knows, such as mailto:)
// with the user's default handler: xdg-open, found in PATH, started as by
// PlatLaunch_StartDetached with the address as its one argument (never
// through a shell). An empty address, or one starting with "-" that the
// opener would read as an option, is refused (EINVAL). Returns 0 with *pid
// (when given) set to the opener's process, or -1 with errno set. Whether
// the handler then shows the address is not known here.
int PlatLaunch_OpenAddress(const char *address, int *pid);

// Waits up to timeoutMs milliseconds (negative: without limit) for our
// child pid to end and collects it. Returns 1 with *status (when given) set
// to its exit code, or 128 + the signal that ended it; 0 when it still runs
// after the time; -1 with errno set when pid is not our uncollected child
// (ECHILD).
int PlatLaunch_Wait(int pid, int timeoutMs, int *status);

// Waits up to timeoutMs milliseconds (negative: without limit) for process
// pid to end, without collecting it. Returns 1 when it has ended (or does
// not exist), 0 when it still runs.
int PlatLaunch_WaitGone(int pid, int timeoutMs);

// Asks process pid to quit (SIGTERM) without waiting. Returns 0, or -1 with
// errno set (ESRCH: no such process, EPERM: another user's).
int PlatLaunch_RequestQuit(int pid);

// Quits process pid: SIGTERM, then SIGKILL when it has not ended after
// graceMs milliseconds, then waits up to graceMs more for it to go. Our
// child is not collected (PlatLaunch_Wait then returns at once). Returns 1
// when it ended on SIGTERM, 2 when SIGKILL was needed, 0 when it could not
// be signalled (errno set: ESRCH, EPERM) or still runs after both waits
// (ETIMEDOUT).
int PlatLaunch_Quit(int pid, int graceMs);
