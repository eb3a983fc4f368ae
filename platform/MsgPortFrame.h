// Wire frames of the message ports: how one message (a request or a reply)
// travels as SOCK_SEQPACKET records, and how records are checked and put
// back together. Pure functions without I/O, so that they can be fed
// arbitrary bytes.
//
// A message of n payload bytes travels as MsgFrame_RecordCount(n) records
// (at least one, even for n = 0). Every record carries the full header, in
// the host's byte order:
//
//   offset  size  field
//   0       4     magic 0x4D585654 ("TVXM" on a little-endian host)
//   4       1     version, 1
//   5       1     kind: 1 request, 2 reply, 3 closing (the owner closes
//                 the connection for being idle; the asking side may
//                 connect again)
//   6       1     flags: bit 0 = the sender waits for a reply (requests
//                 only); others zero
//   7       1     reserved, zero
//   8       4     message id (signed)
//   12      4     sequence number; a reply carries its request's
//   16      4     total payload bytes of the message
//   20      4     offset of this record's chunk within the payload
//   24      n     chunk: exactly min(kMsgFrameMaxChunkBytes, total - offset)
//                 bytes (so a record is never longer than
//                 kMsgFrameMaxRecordBytes)
//
// The records of one message follow each other on a connection without
// other records in between, with offsets 0, c, 2c, ... (c the chunk size).
// A record that breaks any of these rules is malformed.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    kMsgFrameHeaderBytes = 24,
    kMsgFrameMaxRecordBytes = 32 * 1024,
    kMsgFrameMaxChunkBytes = kMsgFrameMaxRecordBytes - kMsgFrameHeaderBytes,
};

enum { kMsgFrameMagic = 0x4D585654 };
enum { kMsgFrameVersion = 1 };

// Kinds and flags.
enum { kMsgFrameRequest = 1, kMsgFrameReply = 2, kMsgFrameClosing = 3 };
enum { kMsgFrameWantsReply = 1 };

// Results of parsing and assembling.
enum MsgFrameStatus {
    kMsgFrameIncomplete = 0,  // the record was good; more records follow
    kMsgFrameComplete = 1,    // a whole message is ready (or: the record is good)
    kMsgFrameMalformed = -1,  // the record breaks the layout or the sequence
    kMsgFrameTooBig = -2,     // the message announces more than the limit
};

// The fields of one record's header.
struct MsgFrameHeader {
    uint8_t kind;         // kMsgFrameRequest, kMsgFrameReply or kMsgFrameClosing
    uint8_t flags;        // kMsgFrameWantsReply or 0
    int32_t msgId;        // the message id
    uint32_t seq;         // sequence number
    uint32_t totalBytes;  // payload bytes of the whole message
    uint32_t offset;      // where this record's chunk starts in the payload
};

// How many records a payload of nBytes takes (at least 1).
size_t MsgFrame_RecordCount(size_t nBytes);

// Writes record `index` of the message described by msg (kind, flags, msgId
// and seq are used; totalBytes and offset are set from nBytes and index)
// with payload `data` of nBytes into out. Returns the record's length in
// bytes, or 0 when index is past the last record, nBytes exceeds 32 bits,
// data is null while nBytes > 0, or outBytes is too small (at most
// kMsgFrameMaxRecordBytes is ever needed).
size_t MsgFrame_BuildRecord(const MsgFrameHeader *msg, const void *data, size_t nBytes,
                            size_t index, unsigned char *out, size_t outBytes);

// Checks one record and reads its header. On success returns
// kMsgFrameComplete with *header filled and *chunk / *chunkBytes pointing
// into `record`; otherwise kMsgFrameMalformed. No size limit is applied to
// totalBytes here (the assembler does that).
int MsgFrame_ParseRecord(const void *record, size_t nBytes, MsgFrameHeader *header,
                         const unsigned char **chunk, size_t *chunkBytes);

// Puts the records of one connection back together into messages.
typedef struct MsgFrameAssembler MsgFrameAssembler;

// Creates an assembler that accepts messages of at most maxBytes payload
// bytes (capped at 0xFFFFFFFF). Null when out of memory. Its buffer grows
// with the records actually received, never beyond maxBytes. Free with
// MsgFrame_DisposeAssembler.
MsgFrameAssembler *MsgFrame_CreateAssembler(size_t maxBytes);

// Frees the assembler and any partial message; null-safe, clears *a.
void MsgFrame_DisposeAssembler(MsgFrameAssembler **a);

// Feeds one record. Returns kMsgFrameIncomplete, kMsgFrameComplete (take the
// message with MsgFrame_Take), kMsgFrameMalformed or kMsgFrameTooBig; after
// an error the partial message is gone and the next record must start a new
// message. A complete message not taken is dropped by the next feed.
int MsgFrame_Feed(MsgFrameAssembler *a, const void *record, size_t nBytes);

// Hands over the complete message: *header (offset 0), *data a malloc'd
// block the caller frees with free() (null for an empty payload) and
// *nBytes. Returns 1, or 0 when no complete message is held (outputs then
// untouched).
int MsgFrame_Take(MsgFrameAssembler *a, MsgFrameHeader *header, void **data, size_t *nBytes);

// Drops any partial or complete message.
void MsgFrame_Reset(MsgFrameAssembler *a);

// Bytes the assembler holds allocated for a message not yet taken (0 for
// null, and after MsgFrame_Take or MsgFrame_Reset), so that the owner of
// many assemblers can bound what unfinished messages cost it in total.
size_t MsgFrame_HeldBytes(const MsgFrameAssembler *a);
