// Wire frames of the message ports; layout in MsgPortFrame.h.
#include "platform/MsgPortFrame.h"

#include <cstdlib>
#include <cstring>

// Cuts a message into records and puts it back together at the other end. The sender gets the
// count from MsgFrame_RecordCount and builds each record by index. The receiver passes records in
// order to MsgFrame_Feed, which checks each with MsgFrame_ParseRecord and appends its chunk until
// nHave reaches first.totalBytes; MsgFrame_Take then hands the buffer over. A finished message
// must be taken before the next feed, which would discard it.
struct MsgFrameAssembler {
    size_t maxBytes;        // largest payload accepted
    MsgFrameHeader first;   // header of the message being assembled
    unsigned char *buffer;  // payload so far (malloc'd), or null
    size_t nHave;           // payload bytes received
    size_t capacity;        // bytes allocated in buffer
    bool active;            // a message is being assembled
    bool complete;          // a whole message waits for MsgFrame_Take
};

// Smallest buffer allocated for a message, to avoid tiny reallocations.
static const size_t kMinBufferBytes = 4096;

// memcpy works at any alignment. Bytes keep the host's order, which is enough for a socket that
// stays on one machine.
static void putU32(unsigned char *p, uint32_t v) { memcpy(p, &v, 4); }

static uint32_t getU32(const unsigned char *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Rounds up, except that an empty message still needs one record to carry its header. With C as
// the chunk limit, C bytes give 1 record and C + 1 give 2.
size_t MsgFrame_RecordCount(size_t nBytes) {
    if (nBytes == 0) return 1;
    return (nBytes + kMsgFrameMaxChunkBytes - 1) / kMsgFrameMaxChunkBytes;
}

// Returns the record's length, or 0 for a bad argument or a too small `out`. Total and offset are
// worked out from nBytes and index, so those fields of `msg` are ignored.
size_t MsgFrame_BuildRecord(const MsgFrameHeader *msg, const void *data, size_t nBytes,
                            size_t index, unsigned char *out, size_t outBytes) {
    if (msg == nullptr || out == nullptr || nBytes > 0xFFFFFFFFu ||
        (data == nullptr && nBytes > 0)) {
        return 0;
    }
    if (index >= MsgFrame_RecordCount(nBytes)) return 0;
    size_t offset = index * kMsgFrameMaxChunkBytes;
    // Only the last record may be short: for limit C and nBytes = 2C + 1, index 2 starts at 2C and
    // carries 1 byte.
    size_t chunk = nBytes - offset < (size_t)kMsgFrameMaxChunkBytes
                       ? nBytes - offset
                       : (size_t)kMsgFrameMaxChunkBytes;
    if (outBytes < kMsgFrameHeaderBytes + chunk) return 0;

    putU32(out + 0, kMsgFrameMagic);
    out[4] = kMsgFrameVersion;
    out[5] = msg->kind;
    out[6] = msg->flags;
    out[7] = 0;
    putU32(out + 8, (uint32_t)msg->msgId);
    putU32(out + 12, msg->seq);
    putU32(out + 16, (uint32_t)nBytes);
    putU32(out + 20, (uint32_t)offset);
    if (chunk > 0) {
        memcpy(out + kMsgFrameHeaderBytes, (const unsigned char *)data + offset, chunk);
    }
    return kMsgFrameHeaderBytes + chunk;
}

// Judges one record by itself: kMsgFrameComplete here means well formed, not that the message is
// finished. The outputs are set only then, and *chunk points into `record`, so it must not outlive
// it.
int MsgFrame_ParseRecord(const void *record, size_t nBytes, MsgFrameHeader *header,
                         const unsigned char **chunk, size_t *chunkBytes) {
    if (record == nullptr || header == nullptr || chunk == nullptr || chunkBytes == nullptr) {
        return kMsgFrameMalformed;
    }
    if (nBytes < kMsgFrameHeaderBytes || nBytes > kMsgFrameMaxRecordBytes)
        return kMsgFrameMalformed;
    const unsigned char *p = (const unsigned char *)record;
    if (getU32(p) != kMsgFrameMagic || p[4] != kMsgFrameVersion) return kMsgFrameMalformed;
    if (p[5] != kMsgFrameRequest && p[5] != kMsgFrameReply && p[5] != kMsgFrameClosing)
        return kMsgFrameMalformed;
    if ((p[6] & ~kMsgFrameWantsReply) != 0 || p[7] != 0) return kMsgFrameMalformed;
    // Only requests may ask for a reply.
    if (p[5] != kMsgFrameRequest && p[6] != 0) return kMsgFrameMalformed;

    MsgFrameHeader h;
    h.kind = p[5];
    h.flags = p[6];
    h.msgId = (int32_t)getU32(p + 8);
    h.seq = getU32(p + 12);
    h.totalBytes = getU32(p + 16);
    h.offset = getU32(p + 20);

    // The chunk must be exactly the canonical one for its offset; 64-bit
    // arithmetic so that no sum can wrap.
    uint64_t total = h.totalBytes, offset = h.offset;
    uint64_t got = nBytes - kMsgFrameHeaderBytes;
    if (offset % kMsgFrameMaxChunkBytes != 0) return kMsgFrameMalformed;
    if (total == 0) {
        if (offset != 0 || got != 0) return kMsgFrameMalformed;
    } else {
        if (offset >= total) return kMsgFrameMalformed;
        uint64_t left = total - offset;
        // For limit C and total C + 1, the record at offset C must bring exactly 1 byte; a shorter
        // or longer one is refused.
        uint64_t expect =
            left < (uint64_t)kMsgFrameMaxChunkBytes ? left : (uint64_t)kMsgFrameMaxChunkBytes;
        if (got != expect) return kMsgFrameMalformed;
    }

    *header = h;
    *chunk = p + kMsgFrameHeaderBytes;
    *chunkBytes = (size_t)got;
    return kMsgFrameComplete;
}

MsgFrameAssembler *MsgFrame_CreateAssembler(size_t maxBytes) {
    MsgFrameAssembler *a = (MsgFrameAssembler *)calloc(1, sizeof(MsgFrameAssembler));
    if (a == nullptr) return nullptr;
    // Totals travel as 32-bit values, so a higher limit would have no meaning.
    a->maxBytes = maxBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : maxBytes;
    return a;
}

// Keeps maxBytes, so the assembler can be used again. `first` stays stale, which is harmless
// because it is read only after a new first record sets it.
void MsgFrame_Reset(MsgFrameAssembler *a) {
    if (a == nullptr) return;
    free(a->buffer);
    a->buffer = nullptr;
    a->nHave = 0;
    a->capacity = 0;
    a->active = false;
    a->complete = false;
}

void MsgFrame_DisposeAssembler(MsgFrameAssembler **a) {
    if (a == nullptr || *a == nullptr) return;
    MsgFrame_Reset(*a);
    free(*a);
    *a = nullptr;
}

// Makes room for `more` bytes, doubling up to the announced total.
static bool reserve(MsgFrameAssembler *a, size_t more) {
    size_t need = a->nHave + more;
    if (need <= a->capacity) return true;
    size_t cap = a->capacity < kMinBufferBytes ? kMinBufferBytes : a->capacity;
    while (cap < need) cap *= 2;
    // With capacity 4096, need 9000 and total 10000, cap doubles to 16384 and is cut to 10000. The
    // cut never goes below need, because a parsed chunk ends within its total.
    if (cap > a->first.totalBytes) cap = a->first.totalBytes;
    unsigned char *grown = (unsigned char *)realloc(a->buffer, cap);
    // The old buffer still belongs to the assembler here; MsgFrame_Feed frees it through
    // MsgFrame_Reset.
    if (grown == nullptr) return false;
    a->buffer = grown;
    a->capacity = cap;
    return true;
}

// After a failure the partial message is gone, so the next record accepted must have offset 0.
int MsgFrame_Feed(MsgFrameAssembler *a, const void *record, size_t nBytes) {
    if (a == nullptr) return kMsgFrameMalformed;
    if (a->complete) MsgFrame_Reset(a);

    MsgFrameHeader h;
    const unsigned char *chunk;
    size_t chunkBytes;
    if (MsgFrame_ParseRecord(record, nBytes, &h, &chunk, &chunkBytes) != kMsgFrameComplete) {
        MsgFrame_Reset(a);
        return kMsgFrameMalformed;
    }

    if (!a->active) {
        if (h.offset != 0) {
            MsgFrame_Reset(a);
            return kMsgFrameMalformed;
        }
        // Refuses by the announced total, before anything is allocated. Later records must repeat
        // that total, so they cannot raise it.
        if (h.totalBytes > a->maxBytes) {
            MsgFrame_Reset(a);
            return kMsgFrameTooBig;
        }
        a->first = h;
        a->active = true;
    } else {
        const MsgFrameHeader &f = a->first;
        // Requiring the offset to equal nHave rules out gaps, repeats and reordering.
        if (h.kind != f.kind || h.flags != f.flags || h.msgId != f.msgId || h.seq != f.seq ||
            h.totalBytes != f.totalBytes || h.offset != a->nHave) {
            MsgFrame_Reset(a);
            return kMsgFrameMalformed;
        }
    }

    if (chunkBytes > 0) {
        if (!reserve(a, chunkBytes)) {
            // Out of memory counts as too big: the message cannot be held.
            MsgFrame_Reset(a);
            return kMsgFrameTooBig;
        }
        memcpy(a->buffer + a->nHave, chunk, chunkBytes);
        a->nHave += chunkBytes;
    }
    // An empty message completes on its first record, with no buffer allocated.
    if (a->nHave == a->first.totalBytes) {
        a->active = false;
        a->complete = true;
        return kMsgFrameComplete;
    }
    return kMsgFrameIncomplete;
}

// Passes ownership of the buffer to the caller, who releases it with free(). An empty message
// returns 1 with null data, so test the result, not the pointer.
int MsgFrame_Take(MsgFrameAssembler *a, MsgFrameHeader *header, void **data, size_t *nBytes) {
    if (a == nullptr || !a->complete || header == nullptr || data == nullptr || nBytes == nullptr) {
        return 0;
    }
    *header = a->first;
    header->offset = 0;
    *data = a->nHave > 0 ? a->buffer : nullptr;
    *nBytes = a->nHave;
    if (a->nHave == 0) free(a->buffer);
    a->buffer = nullptr;
    a->nHave = 0;
    a->capacity = 0;
    a->complete = false;
    return 1;
}

// Counts allocated capacity rather than bytes received, so it reflects the memory really in use;
// it is 0 after a take or reset.
size_t MsgFrame_HeldBytes(const MsgFrameAssembler *a) { return a != nullptr ? a->capacity : 0; }
