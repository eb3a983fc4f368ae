// Named local message ports: how the programs of the suite talk to each other
// (input-method link, companion links, tester link, trace channel).
//
// A local port has one owner, a name and a callback that runs on the owner's
// run loop; a remote port is opened by name and sends requests to the owner.
// Each request carries a 32-bit id and a byte block; the owner's callback may
// answer with a reply block, which the asking side receives and frees.
//
// Transport: one Unix-domain SOCK_SEQPACKET socket per port name, in a
// per-user folder of mode 0700 (see MsgPort_Folder). Only peers of our own
// uid are served; a connection from another uid is dropped at once.
// Messages are bounded (kMsgPortMaxBytes); a connection that sends a
// malformed frame or an oversized message is closed (its message dropped)
// and the port keeps serving everyone else. So is a connection that leaves
// a request half-sent or a reply untaken for long, or whose unfinished
// request would take the bytes held by all unfinished requests of the
// process past their limit. A connection quiet for long is closed too, and
// the asking side opens a new one to the same owner by itself; connections
// held open by others never keep a new client out. Wire layout:
// MsgPortFrame.h.
//
// Threads: a local port lives on its loop's thread (create, dispose and its
// callback). A remote port may be used from any thread, one thread at a
// time: a second thread waits until the first one's send is over.
#pragma once

#include <cstddef>
#include <cstdint>

struct RunLoop;

typedef struct MsgLocalPort MsgLocalPort;    // owned side, opaque
typedef struct MsgRemotePort MsgRemotePort;  // asking side, opaque

// Largest payload of one message or reply, in bytes.
enum { kMsgPortMaxBytes = 16 * 1024 * 1024 };

// Longest port name, in bytes, without the terminator.
enum { kMsgPortMaxNameBytes = 80 };

// A connection with nothing in progress for this long (seconds on the run
// loop's clock, which tests may replace) is closed politely by the owner:
// it stops taking requests from it, serves what had arrived, then closes.
// The asking side connects again by itself, so remote ports kept open for
// long do not notice.
inline constexpr double kMsgPortIdleTimeoutSeconds = 120.0;

// A connection that leaves a request half-sent, or does not take its reply,
// for this long (seconds on the run loop's clock) is dropped by the owner.
inline constexpr double kMsgPortStalledTimeoutSeconds = 10.0;

// Results of MsgPort_Send.
enum MsgPortStatus {
    kMsgPortSuccess = 0,
    kMsgPortSendTimeout = -1,     // the request could not be written in time
    kMsgPortReceiveTimeout = -2,  // no reply arrived in time
    kMsgPortInvalid = -3,         // the port is invalid or its owner went away
    kMsgPortTransportError = -4,  // any other failure of the socket layer, or a
                                  // message larger than kMsgPortMaxBytes
};

// The owner's callback: one request from a peer, on the owner's loop thread.
// `data` is valid during the call only (never null, even for 0 bytes).
// To answer, set *replyData to a block from malloc (the port frees it after
// sending) and *replyBytes to its size; leave them as they are (null, 0) to
// answer with an empty reply. A reply to a request that asked for none is
// dropped; a reply larger than kMsgPortMaxBytes is dropped and the asking
// connection closed. The callback may dispose its own port; its reply is
// then dropped too. peerPid is the sender's process id. It may run the loop
// again (for instance to send with a reply): requests that arrive meanwhile
// are served in that nested run as usual.
typedef void (*MsgPortCallback)(MsgLocalPort *port, int32_t msgId, const void *data, size_t nBytes,
                                int peerPid, void **replyData, size_t *replyBytes, void *userData);

// Creates the local port `name` and serves it on `loop` in the given mode
// (null loop = the calling thread's; null mode = the loop's default mode;
// the common mode serves it in every mode). A valid name is 1 to
// kMsgPortMaxNameBytes printable ASCII characters, without '/' and not
// starting with '.'. Returns null when the name is invalid, callback is
// null, the folder is unsafe (MsgPort_Folder) or the name is already owned
// by a live process (this one included). A stale socket left by a dead
// owner is replaced. The caller disposes the port with MsgPort_DisposeLocal
// on the thread of `loop`, before that thread ends.
MsgLocalPort *MsgPort_CreateLocal(const char *name, MsgPortCallback callback, void *userData,
                                  RunLoop *loop, const char *mode);

// Stops serving, closes the port's connections (their peers see the port
// as gone), removes the name and frees the port; null-safe, clears *port.
// Allowed inside the port's own callback.
void MsgPort_DisposeLocal(MsgLocalPort **port);

// Removes what ports of ended owners left behind: for each name in the
// folder that starts with `prefix` and has no live owner (its lock can be
// taken and nobody answers on its socket), the socket and its lock file.
// Ports that a process names after itself ("...<pid>") are never taken
// over by the next owner, so that owner clears the old ones with this.
// Returns the number of sockets removed, or -1 for an invalid prefix or
// when the folder cannot be had or read.
int MsgPort_RemoveStale(const char *prefix);

// Whether input waits on the port that its run loop has not read yet: a
// connection to accept or bytes on an open one. 1 or 0 (0 also for null).
int MsgPort_HasPendingInput(MsgLocalPort *port);

// Opens the port `name` owned by another party (or by this process). Returns
// null when nobody owns the name ("peer not running"), the name is invalid,
// the folder is unsafe or the listener is not of our uid. While the owner's
// queue of new connections is full, it keeps trying for up to a second.
// Free with MsgPort_CloseRemote.
MsgRemotePort *MsgPort_OpenRemote(const char *name);

// As MsgPort_OpenRemote, trying for at most `seconds` while the owner's
// queue of new connections is full (0: one attempt, never waits). On null,
// errno is EAGAIN when the owner is there but takes no new connection yet.
MsgRemotePort *MsgPort_OpenRemoteWithin(const char *name, double seconds);

// Closes and frees a remote port; null-safe, clears *port. A send waiting
// on the port in a nested run of this thread returns kMsgPortInvalid.
void MsgPort_CloseRemote(MsgRemotePort **port);

// 1 while the owner of the remote port is still there, else 0 (also for
// null, and for good once the connection failed). An owner that closed an
// idle connection is still there: the port connects to it again.
int MsgPort_IsValid(MsgRemotePort *port);

// The process id of the remote port's owner, as the socket layer reported it
// when the port connected; 0 for null or a port that never connected.
int MsgPort_OwnerPid(MsgRemotePort *port);

// Sends one request. Time-outs are in seconds. With replyMode null no reply
// is asked for and the call returns once the request is written. With a
// reply mode the call waits for the reply, meanwhile running the calling
// thread's run loop in that mode (so that the thread can serve a request
// that arrives while it waits); on success *replyData receives a malloc'd
// block (null for an empty reply) that the caller frees with free(), and
// *replyBytes its size. replyData and replyBytes may be null to ignore the
// reply's content.
// When the owner closed the connection (for being idle) and nothing else is
// in flight on the port, the request goes out on a new connection to the
// same owner. Results: kMsgPortSuccess; kMsgPortSendTimeout when the owner
// did not take the request in time (if only part of it went out, the port is unusable
// afterwards: kMsgPortInvalid); kMsgPortReceiveTimeout when the reply did
// not come in time (a late reply is dropped); kMsgPortInvalid for a null,
// closed or broken port or an owner that went away; kMsgPortTransportError
// for nBytes > kMsgPortMaxBytes, null data with nBytes > 0, an empty
// replyMode, or another socket failure. The send time-out bounds the
// writing and the receive time-out the wait for the reply, both on the
// system's monotonic clock. The outputs are null/0 unless the result is
// kMsgPortSuccess.
int MsgPort_Send(MsgRemotePort *port, int32_t msgId, const void *data, size_t nBytes,
                 double sendTimeout, double receiveTimeout, const char *replyMode, void **replyData,
                 size_t *replyBytes);

// The folder that holds the port sockets, the first of:
// - the value of the environment variable TAVIX_PORT_DIR when set (tests
//   isolate themselves with it);
// - "$XDG_RUNTIME_DIR/tavix" when that runtime folder is ours and closed to
//   group and others;
// - "<home>/.cache/tavix-ports" (home from $HOME, else the account's) when
//   the home folder and its ".cache" (made with mode 0700 when missing) are
//   ours and writable by nobody else, so that no other user can take the
//   name before us;
// - "<temp folder>/tavix-<uid>" (TMPDIR, else the system's) for accounts
//   without a usable home. Another user can make that name first and so
//   disable our ports there; it is never taken over.
// Created with mode 0700 on first use (its parent must exist); a folder
// that is not ours, is open to group or others, or is a symbolic link is
// refused, and when the folder refused is the one set by TAVIX_PORT_DIR or
// the temp folder's, a line on stderr says which and why (once per folder
// and reason). Returns 1 and the NUL-terminated path in out, or 0 when no safe
// folder can be had or the path does not fit in nBytes. A socket path
// (folder + '/' + name) must also fit a Unix socket address (107 bytes), or
// ports cannot be made.
int MsgPort_Folder(char *out, size_t nBytes);
