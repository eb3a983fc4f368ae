// IMCS: the common services of the input-method link, built into the main
// program and into the input-method program alike: the link's local ports,
// posting and asking, process id strings, the check of a peer's port name,
// the shared segment with its lock, byte order and localized texts.
//
// Shared segment: one System V shared-memory segment per user (mode 0600,
// owned by the user), holding the 2069-byte table of IMSharedTable.h at
// offset 0 and, after it, the lock block:
//
//   | offset | size | field                                               |
//   |--------|------|-----------------------------------------------------|
//   | 0      | 2069 | the shared table (IMSharedTable.h)                  |
//   | 2069   | 11   | padding (zero)                                      |
//   | 2080   | 4    | lock signature 'TvxL' once the lock is made          |
//   | 2084   | 4    | lock block version (1)                              |
//   | 2088   | 40   | process-shared, robust pthread mutex                |
//   | 2128   | 8    | the segment's mark (random, never 0)                |
//
// The segment has no key, so no other user can make it first: it is made
// private and found through the record ".imlink-segment" in the user's port
// folder (MsgPort_Folder; private to the user), which holds its id and mark
// as "<id> <mark in hexadecimal>\n". Both sides of the link read the same
// record, and a test with a port folder of its own gets a segment of its
// own. A recorded segment that is gone, another user's, of another size or
// with another mark (ids are used again) is replaced by a new one; one of
// the user's that was opened to others is refused, never used.
//
// The lock is a robust mutex: it is taken away from a holder only when that
// holder has died (the next taker repairs it); a live holder keeps it, and
// a taker gives up after a bounded wait. A lock left unusable (released
// unrepaired after its holder died, overwritten, or marked as held by a
// thread that no longer exists) is made anew by the next taker. Creating
// and preparing the segment and repairing its lock are serialised between
// processes by a lock file in the port folder, so a segment is never used
// before its lock is made.
//
// Threads: the port functions belong to the calling thread's run loop; the
// segment functions may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/imlink/IMLinkFormat.h"
#include "host/imlink/IMSharedTable.h"

// ---- ports ---------------------------------------------------------------

typedef struct IMCSLocalPort IMCSLocalPort;  // opaque

// A request on a local port of the link: message id, data (valid during the
// call only, never null), the sender's process id as the system reports it.
// To answer, set *replyData to a block from malloc (the port frees it) and
// *replyBytes to its size.
typedef void (*IMCSPortCallback)(int32_t msgId, const void *data, size_t nBytes, int peerPid,
                                 void **replyData, size_t *replyBytes, void *userData);

// Creates the local port `name` on the calling thread's run loop in its
// default mode. Returns a new handle (dispose with IMCS_DisposeLocalPort),
// or null when an argument is missing or the port cannot be made (the name
// is taken by a live owner, for one).
IMCSLocalPort *IMCS_InstallLocalPortForName(const char *name, IMCSPortCallback callback,
                                            void *userData);

// Closes the port and frees the handle; null-safe, clears *port.
void IMCS_DisposeLocalPort(IMCSLocalPort **port);
// Whether messages wait on the port that its run loop has not taken yet.
// 1 or 0 (0 for null).
int IMCS_HasPendingInput(IMCSLocalPort *port);

// 1 when the handle holds a serving port, else 0 (also for null).
int IMCS_IsLocalPortValid(IMCSLocalPort *port);

// 1 when a port of that name has a live owner, else 0.
int IMCS_PortExists(const char *name);

// Posts a message to the port `name` without asking for a reply, waiting at
// most sendTimeout seconds to hand it over. 1 when it was sent, 0 when the
// port has no owner or the send failed.
int IMCS_Post(const char *name, int32_t msgId, const void *data, size_t nBytes, double sendTimeout);

// Asks the port `name` and waits for the answer (kIMSendTimeout to send,
// kIMReceiveTimeout for the answer, running the calling thread's loop in
// the mode kIMReplyMode meanwhile). On 1, *replyData is a malloc'd block or
// null for an empty answer (the caller frees it) and *replyBytes its size;
// on 0 both are null/0.
int IMCS_Ask(const char *name, int32_t msgId, const void *data, size_t nBytes, void **replyData,
             size_t *replyBytes);

// 1 when senderName is exactly the input method's port name of process
// peerPid ("com.tavix.IMClient" and peerPid as "%04x"), else 0. The server
// accepts a message of the input method only from such a sender, with
// peerPid the id that the port layer reports for the connection.
int IMCS_IsClientPeer(const char *senderName, int peerPid);

// 1 when peerPid is the process that owns the port name (for the input
// method: the main program's server port, the only peer whose requests for
// the document's text or for typing text it serves), else 0 (also when no
// process owns the name).
int IMCS_IsPortOwner(const char *name, int peerPid);

// ---- process ids ---------------------------------------------------------

// This process's id, or the front application's, as "%04x" (at least four
// lower-case hexadecimal digits) with a NUL. 0 when buffer is null, nBytes
// is below 5, the id cannot be read or does not fit.
int IMCS_GetCurrentProcessIDStr(char *buffer, size_t nBytes);
int IMCS_GetFrontProcessIDStr(char *buffer, size_t nBytes);

// Parses a process id written by the functions above (4 to 8 hexadecimal
// digits, nothing else). 1 and *pid, or 0.
int IMCS_GetPIDForPIDStr(const char *text, int *pid);

// ---- shared segment and lock ----------------------------------------------

typedef struct IMCSLock IMCSLock;  // the lock inside an attached segment

// Total size of the segment (table, padding and lock block), in bytes.
enum { kIMSegmentBytes = 2144, kIMSegmentLockOffset = 2080 };

// Attaches the user's segment, creating and zeroing it (and making its lock)
// when it does not exist, and counts one more user in the attach count
// (not past 255). Returns the view, which points one byte past the start of
// the table (view[n] is table byte n + 1), and the segment id and lock in
// *shmId and *lock (either may be null). Null (outputs -1 and null) when
// the segment cannot be made or attached, or is not the user's own. The
// view and lock stay valid until IMCS_ReleaseSharedMemory.
unsigned char *IMCS_ObtainSharedMemory(int *shmId, IMCSLock **lock);

// The table behind a view (view - 1); null for null.
unsigned char *IMCS_TableOfView(unsigned char *view);

// Counts one user less (not below 0) and detaches the view. The segment
// stays while any process is attached; after the last detaches (or ends)
// the system frees it, and the next user makes a new one. Null is ignored.
void IMCS_ReleaseSharedMemory(unsigned char *view);

// Under the lock clears both blocking bytes, the hot-key count, the
// number-key count and the block-all byte. 1, or 0 when an argument is
// missing or the lock cannot be taken (nothing changed then).
int IMCS_ClearSharedMemoryRegardless(unsigned char *view, IMCSLock *lock);

// One attempt on the lock: a try, and when that fails a pause of
// milliseconds and a second try. A lock whose holder died is repaired and
// taken. 1 when taken, else 0.
int IMCS_Sem_TimeWait(IMCSLock *lock, int milliseconds);

// Takes the lock in at most 10 attempts of IMCS_Sem_TimeWait(lock, 10).
// Never takes a lock that a live process holds. 1 when taken (release with
// IMCS_UnlockSem), 0 when all attempts failed or lock is null.
int IMCS_LockSemRegardless(IMCSLock *lock);

// Releases the lock taken by this thread; null is ignored.
void IMCS_UnlockSem(IMCSLock *lock);

// Removes the user's segment from the system once its last user detaches,
// and its record (uninstalling, and tests that clean up). 1 when one was
// marked or none exists, 0 on failure or when the segment was opened to
// others.
int IMCS_RemoveSharedMemory();

// ---- byte order ----------------------------------------------------------

// Values on the link travel in the host's byte order: these return their
// argument unchanged.
uint32_t IMCS_UInt32N2L(uint32_t value);
uint32_t IMCS_UInt32L2N(uint32_t value);
int32_t IMCS_SInt32N2L(int32_t value);
int32_t IMCS_SInt32L2N(int32_t value);
uint16_t IMCS_WCharN2L(uint16_t value);
uint16_t IMCS_WCharL2N(uint16_t value);

// Reverses count bytes in place (nothing for fewer than 2 or null).
void IMCS_ReverseByteOrder(void *bytes, size_t count);

// With a destination: copies nUnits units there (unless it is the source)
// and swaps the bytes of each, returning the destination. Without one:
// returns the source untouched.
unsigned short *IMCS_ReverseUniCharTextByteOrder(unsigned short *source, size_t nUnits,
                                                 unsigned short *destination);

// ---- localized texts -----------------------------------------------------

// The localized text of key (UTF-8, owned by the text module): from the
// main program's table "Localizable" when fromMainTable is nonzero, else
// from the input method's table "IMLocalizable". Null when that table does
// not exist or key is null; the key itself when the table lacks it.
const char *IMCS_GetLocalizedString(const char *key, int fromMainTable);
