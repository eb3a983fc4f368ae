// Local relay: a message queue inside one process that carries events from
// worker threads (speech engines, key taps) to a run loop. It has the shape
// of a local message port - a name, a 32-bit id and a byte block per
// message, a callback on the owner's loop - but it is never visible to other
// processes: a bounded queue in memory with an eventfd source on the loop.
//
// Design
// - The owner creates the relay on its loop's thread; senders find it by
//   name under a process-wide lock, so a sender never holds a pointer to a
//   relay that may be gone: a send to a disposed (or never created) name
//   fails with kMsgPortInvalid.
// - The queue holds at most kLocalRelayCapacity messages. A sender waits up
//   to its time-out for room (kMsgPortSendTimeout after that); a send from
//   the owner's own loop thread never waits, since only that thread empties
//   the queue.
// - Messages are delivered in the order they were queued, one callback at a
//   time and one per pass of the loop, on the owner's loop in the relay's
//   mode. A callback may run the loop again; the messages still queued, and
//   those that arrive meanwhile, are delivered in that nested run. A
//   callback may dispose its own relay; nothing more is delivered.
#pragma once

#include <cstddef>
#include <cstdint>

struct RunLoop;

typedef struct LocalRelay LocalRelay;  // opaque, owned by the creator

// Largest payload of one message, in bytes, and most messages queued.
enum { kLocalRelayMaxBytes = 1024, kLocalRelayCapacity = 512 };

// One message on the owner's loop thread; `data` is valid during the call
// only (never null, even for 0 bytes).
typedef void (*LocalRelayFunc)(int32_t msgId, const void *data, size_t nBytes, void *userData);

// Creates the relay `name` (1 to 80 bytes) served on `loop` (null: the
// calling thread's) in `mode` (null: default). Returns null when the name is
// invalid or already taken in this process, callback is null or the loop
// refuses the source. Free with LocalRelay_Dispose on the loop's thread.
LocalRelay *LocalRelay_Create(const char *name, LocalRelayFunc callback, void *userData,
                              RunLoop *loop, const char *mode);

// Removes the name, drops the queued messages and frees the relay; senders
// waiting for room fail with kMsgPortInvalid. Null-safe, clears *relay.
void LocalRelay_Dispose(LocalRelay **relay);

// Queues one message for the relay `name`. Any thread. Results are the port
// statuses (platform/MsgPort.h): kMsgPortSuccess; kMsgPortSendTimeout when
// the queue stayed full for `timeoutSeconds`; kMsgPortInvalid when no relay
// has that name (or it was disposed while the sender waited);
// kMsgPortTransportError for nBytes > kLocalRelayMaxBytes or null data with
// nBytes > 0.
int LocalRelay_Send(const char *name, int32_t msgId, const void *data, size_t nBytes,
                    double timeoutSeconds);
