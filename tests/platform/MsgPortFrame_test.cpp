// Tests of platform/MsgPortFrame.cpp: records round-trip at the chunk
// boundaries, and every damaged record or broken sequence is rejected.
#include "platform/MsgPortFrame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs generated payloads through the record builder and feeds the results to an assembler,
// comparing what comes out with what went in. The helpers at the top turn a header and a payload
// into a list of records, which the tests feed whole, damage byte by byte or deliver out of order.
// Feeding is stateful: a message starts with its first record, completes with its last, and must
// then be taken. The rejection tests share one assembler across their cases, so state left over
// from one case would show up in the next.
typedef std::vector<unsigned char> Bytes;

const size_t kChunk = kMsgFrameMaxChunkBytes;

// The total stays zero here; the builder has to fill it in from the payload size, which the round
// trip confirms. The negative id shows that the sign survives.
MsgFrameHeader message(uint8_t kind = kMsgFrameRequest, uint8_t flags = kMsgFrameWantsReply) {
    MsgFrameHeader h = {};
    h.kind = kind;
    h.flags = flags;
    h.msgId = -5;
    h.seq = 77;
    return h;
}

Bytes payload(size_t nBytes) {
    Bytes data(nBytes);
    // The fixed pattern 1, 14, 27 and so on makes moved or lost bytes visible to a comparison.
    for (size_t i = 0; i < nBytes; i++) data[i] = (unsigned char)(i * 13 + 1);
    return data;
}

std::vector<Bytes> records(const MsgFrameHeader &h, const Bytes &data) {
    std::vector<Bytes> out;
    for (size_t i = 0; i < MsgFrame_RecordCount(data.size()); i++) {
        Bytes r(kMsgFrameMaxRecordBytes);
        // The buffer starts at the largest record size and shrinks to the length the builder
        // returns. A refused record returns 0 and so becomes an empty vector, which the assembler
        // rejects.
        r.resize(MsgFrame_BuildRecord(&h, data.data(), data.size(), i, r.data(), r.size()));
        out.push_back(r);
    }
    return out;
}

// Overwrites a header field in host byte order. The tests use offsets 8 for the message id, 12 for
// the sequence number, 16 for the total and 20 for the chunk offset.
void putU32(Bytes &r, size_t at, uint32_t v) { memcpy(&r[at], &v, 4); }

// Disposes of the assembler in the destructor, because a failed ASSERT returns from the test
// early.
struct AssemblerHolder {
    MsgFrameAssembler *a;
    explicit AssemblerHolder(size_t maxBytes) : a(MsgFrame_CreateAssembler(maxBytes)) {}
    ~AssemblerHolder() { MsgFrame_DisposeAssembler(&a); }
};

// Feeds all records; returns the last status.
int feedAll(MsgFrameAssembler *a, const std::vector<Bytes> &rs) {
    // An empty list counts as malformed, so a message without records can't pass as complete.
    int rc = kMsgFrameMalformed;
    for (const Bytes &r : rs) rc = MsgFrame_Feed(a, r.data(), r.size());
    return rc;
}

// After an error the assembler must take a good message again.
void expectRecovers(MsgFrameAssembler *a) {
    // Three bytes over one chunk makes two records, so recovery is shown for joining as well as
    // for starting. The assembler's limit must be at least kChunk + 3.
    Bytes data = payload(kChunk + 3);
    ASSERT_EQ(feedAll(a, records(message(), data)), kMsgFrameComplete);
    MsgFrameHeader h;
    void *got = nullptr;
    size_t nBytes = 0;
    ASSERT_EQ(MsgFrame_Take(a, &h, &got, &nBytes), 1);
    EXPECT_EQ(nBytes, data.size());
    free(got);
}

TEST(MsgPortFrame, RoundTripsAtRecordBoundaries) {
    // The limit equals the largest size in the list, so the last round also tests a message that
    // exactly fills it.
    AssemblerHolder holder(8 * kChunk);
    for (size_t nBytes :
         {(size_t)0, (size_t)1, kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 5, 8 * kChunk}) {
        SCOPED_TRACE(nBytes);
        Bytes data = payload(nBytes);
        std::vector<Bytes> rs = records(message(), data);
        // Rounds up to whole chunks: 3 * kChunk + 5 bytes need 4 records. An empty message still
        // needs one record to carry its header.
        ASSERT_EQ(rs.size(), nBytes == 0 ? 1 : (nBytes + kChunk - 1) / kChunk);
        for (size_t i = 0; i < rs.size(); i++) {
            ASSERT_LE(rs[i].size(), (size_t)kMsgFrameMaxRecordBytes);
            int rc = MsgFrame_Feed(holder.a, rs[i].data(), rs[i].size());
            EXPECT_EQ(rc, i + 1 == rs.size() ? kMsgFrameComplete : kMsgFrameIncomplete);
        }
        MsgFrameHeader h;
        // Starts from wrong values, so the empty message passes only if Take really writes null
        // and 0.
        void *got = (void *)1;
        size_t gotBytes = 99;
        ASSERT_EQ(MsgFrame_Take(holder.a, &h, &got, &gotBytes), 1);
        EXPECT_EQ(h.kind, kMsgFrameRequest);
        EXPECT_EQ(h.flags, kMsgFrameWantsReply);
        EXPECT_EQ(h.msgId, -5);
        EXPECT_EQ(h.seq, 77u);
        EXPECT_EQ(h.totalBytes, nBytes);
        ASSERT_EQ(gotBytes, nBytes);
        if (nBytes == 0) {
            EXPECT_EQ(got, nullptr);
        } else {
            EXPECT_EQ(memcmp(got, data.data(), nBytes), 0);
        }
        // Take hands the buffer to the caller, who releases it with free; for the empty message
        // this is a harmless free of null.
        free(got);
        EXPECT_EQ(MsgFrame_Take(holder.a, &h, &got, &gotBytes), 0) << "taken once only";
    }

    // Arguments the builder refuses.
    Bytes data = payload(10), out(kMsgFrameMaxRecordBytes);
    MsgFrameHeader h = message();
    // Ten bytes fit in record 0, so index 1 doesn't exist.
    EXPECT_EQ(MsgFrame_BuildRecord(&h, data.data(), 10, 1, out.data(), out.size()), 0u)
        << "past the end";
    EXPECT_EQ(MsgFrame_BuildRecord(&h, data.data(), 10, 0, out.data(), 20), 0u)
        << "buffer too small";
    // Null is refused because the size is 10; an empty payload may come with a null pointer, as
    // records() can pass one.
    EXPECT_EQ(MsgFrame_BuildRecord(&h, nullptr, 10, 0, out.data(), out.size()), 0u) << "no data";
}

TEST(MsgPortFrame, DamagedRecordsAreRejected) {
    const Bytes good = records(message(), payload(100))[0];
    // The first of two records, so its chunk is full and the announced total is one byte more than
    // it carries.
    const Bytes full = records(message(), payload(kChunk + 1))[0];
    struct Case {
        const char *what;
        std::function<Bytes()> make;
    } cases[] = {
        {"empty", [] { return Bytes(); }},
        {"shorter than a header",
         [&] { return Bytes(good.begin(), good.begin() + kMsgFrameHeaderBytes - 1); }},
        {"longer than a record",
         [&] {
             Bytes r = full;
             r.resize(kMsgFrameMaxRecordBytes + 1);
             return r;
         }},
        {"wrong magic",
         [&] {
             Bytes r = good;
             r[0] ^= 1;
             return r;
         }},
        {"unknown version",
         [&] {
             Bytes r = good;
             r[4] = 2;
             return r;
         }},
        {"kind zero",
         [&] {
             Bytes r = good;
             r[5] = 0;
             return r;
         }},
        {"unknown kind",
         [&] {
             Bytes r = good;
             r[5] = 3;
             return r;
         }},
        {"unknown flag",
         [&] {
             Bytes r = good;
             r[6] |= 2;
             return r;
         }},
        {"reply that wants a reply",
         [&] {
             Bytes r = good;
             // Only the kind changes; the wants-reply flag is still set from message(), and that
             // pair is what must be refused.
             r[5] = kMsgFrameReply;
             return r;
         }},
        {"reserved byte set",
         [&] {
             Bytes r = good;
             r[7] = 1;
             return r;
         }},
        {"chunk one byte short",
         [&] {
             Bytes r = good;
             r.pop_back();
             return r;
         }},
        {"chunk one byte long",
         [&] {
             Bytes r = good;
             r.push_back(0);
             return r;
         }},
        {"offset not on a chunk",
         [&] {
             Bytes r = good;
             putU32(r, 20, 1);
             return r;
         }},
        {"payload with a zero total",
         [&] {
             Bytes r = good;
             // The 100 chunk bytes stay in place, which contradicts a total of zero.
             putU32(r, 16, 0);
             return r;
         }},
        {"offset past the total",
         [&] {
             Bytes r = good;
             // This offset is a multiple of kChunk, so it passes the alignment rule and fails only
             // against the total of 100.
             putU32(r, 20, (uint32_t)kChunk);
             return r;
         }},
        {"offset near the 32-bit end",
         [&] {
             Bytes r = full;
             putU32(r, 16, 0xFFFFFFFFu);
             // The largest multiple of kChunk that fits in 32 bits. Adding a full chunk to it
             // would wrap a 32-bit sum, so a check written that way could accept the record.
             putU32(r, 20, (uint32_t)(0xFFFFFFFFu / kChunk * kChunk));
             return r;
         }},
        {"short chunk before the end",
         [&] {
             Bytes r = full;
             // Only the last chunk may be short. With a total of kChunk + 1, the chunk at offset 0
             // must be full.
             r.resize(r.size() - 1);
             return r;
         }},
    };
    AssemblerHolder holder(1 << 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes r = c.make();
        MsgFrameHeader h;
        const unsigned char *chunk;
        size_t chunkBytes;
        // The parser alone must refuse the record, and the assembler must report the same status.
        EXPECT_EQ(MsgFrame_ParseRecord(r.data(), r.size(), &h, &chunk, &chunkBytes),
                  kMsgFrameMalformed);
        EXPECT_EQ(MsgFrame_Feed(holder.a, r.data(), r.size()), kMsgFrameMalformed);
        expectRecovers(holder.a);
    }
}

TEST(MsgPortFrame, BrokenSequencesResetTheAssembler) {
    // Gives three records, at offsets 0, kChunk and 2 * kChunk, the last with a single byte.
    const Bytes data = payload(2 * kChunk + 1);
    const std::vector<Bytes> rs = records(message(), data);
    // Copies the true second record and changes one field. A total of 3 * kChunk still suits a
    // full chunk at offset kChunk, so only the mismatch with the first record can cause the
    // rejection.
    auto second = [&](size_t at, uint32_t value) {
        Bytes r = rs[1];
        putU32(r, at, value);
        return r;
    };
    Bytes otherKind = rs[1];
    otherKind[5] = kMsgFrameReply;
    // A reply that wants a reply is malformed by itself, so the flag is cleared to leave the
    // change of kind as the fault.
    otherKind[6] = 0;
    Bytes otherFlags = rs[1];
    otherFlags[6] = 0;
    struct Case {
        const char *what;
        Bytes next;  // fed after the first record
    } cases[] = {
        {"another sequence number", second(12, 78)},
        {"another message id", second(8, 6)},
        {"another total", second(16, (uint32_t)(3 * kChunk))},
        {"another kind", otherKind},
        {"another flag", otherFlags},
        {"a record skipped", rs[2]},
        {"a new first record", rs[0]},
    };
    AssemblerHolder holder(1 << 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(MsgFrame_Feed(holder.a, rs[0].data(), rs[0].size()), kMsgFrameIncomplete);
        // A repeated first record doesn't restart the message either: it is refused and the
        // partial message is dropped.
        EXPECT_EQ(MsgFrame_Feed(holder.a, c.next.data(), c.next.size()), kMsgFrameMalformed);
        expectRecovers(holder.a);
    }

    // A message must start at offset 0.
    EXPECT_EQ(MsgFrame_Feed(holder.a, rs[1].data(), rs[1].size()), kMsgFrameMalformed);

    // The limit: exactly maxBytes is taken, one more is too big.
    AssemblerHolder small(100);
    Bytes atLimit = records(message(), payload(100))[0];
    Bytes overLimit = records(message(), payload(101))[0];
    // Refused at its first record, and the assembler must still accept the next message.
    EXPECT_EQ(MsgFrame_Feed(small.a, overLimit.data(), overLimit.size()), kMsgFrameTooBig);
    EXPECT_EQ(MsgFrame_Feed(small.a, atLimit.data(), atLimit.size()), kMsgFrameComplete);

    // Reset drops a partial message.
    ASSERT_EQ(MsgFrame_Feed(holder.a, rs[0].data(), rs[0].size()), kMsgFrameIncomplete);
    MsgFrame_Reset(holder.a);
    // This record would have continued the message before the reset; now it is a start at a
    // nonzero offset.
    EXPECT_EQ(MsgFrame_Feed(holder.a, rs[1].data(), rs[1].size()), kMsgFrameMalformed);
}

// What an assembler holds follows the records actually received, not the
// total a first record announces, and is released when the message is
// taken, dropped or broken.
TEST(MsgPortFrame, HeldBytesFollowTheRecordsReceived) {
    AssemblerHolder holder(1 << 24);
    EXPECT_EQ(MsgFrame_HeldBytes(nullptr), 0u);
    EXPECT_EQ(MsgFrame_HeldBytes(holder.a), 0u);
    // The payload is exactly the assembler's limit, so the announced total is as large as it can
    // be without being refused.
    const std::vector<Bytes> rs = records(message(), payload(1 << 24));
    ASSERT_EQ(MsgFrame_Feed(holder.a, rs[0].data(), rs[0].size()), kMsgFrameIncomplete);
    size_t afterOne = MsgFrame_HeldBytes(holder.a);
    EXPECT_GE(afterOne, kChunk);
    // The margin up to four chunks leaves room for a buffer that grows ahead of its contents.
    EXPECT_LT(afterOne, 4 * kChunk) << "held the announced total up front";
    ASSERT_EQ(MsgFrame_Feed(holder.a, rs[1].data(), rs[1].size()), kMsgFrameIncomplete);
    EXPECT_GE(MsgFrame_HeldBytes(holder.a), 2 * kChunk);
    MsgFrame_Reset(holder.a);
    EXPECT_EQ(MsgFrame_HeldBytes(holder.a), 0u);

    ASSERT_EQ(MsgFrame_Feed(holder.a, rs[0].data(), rs[0].size()), kMsgFrameIncomplete);
    EXPECT_EQ(MsgFrame_Feed(holder.a, rs[2].data(), rs[2].size()), kMsgFrameMalformed);
    EXPECT_EQ(MsgFrame_HeldBytes(holder.a), 0u);

    const std::vector<Bytes> small = records(message(), payload(kChunk + 1));
    ASSERT_EQ(feedAll(holder.a, small), kMsgFrameComplete);
    MsgFrameHeader h;
    void *got = nullptr;
    size_t nBytes = 0;
    ASSERT_EQ(MsgFrame_Take(holder.a, &h, &got, &nBytes), 1);
    free(got);
    // Taking moves the buffer out to the caller, so the assembler no longer counts it.
    EXPECT_EQ(MsgFrame_HeldBytes(holder.a), 0u);
}

// The owner's closing record: no reply flag, like a reply.
TEST(MsgPortFrame, ClosingRecordCarriesNoFlags) {
    AssemblerHolder holder(100);
    Bytes closing = records(message(kMsgFrameClosing, 0), Bytes())[0];
    ASSERT_EQ(MsgFrame_Feed(holder.a, closing.data(), closing.size()), kMsgFrameComplete);
    MsgFrameHeader h;
    void *got = (void *)1;
    size_t nBytes = 9;
    ASSERT_EQ(MsgFrame_Take(holder.a, &h, &got, &nBytes), 1);
    EXPECT_EQ(h.kind, kMsgFrameClosing);
    EXPECT_EQ(nBytes, 0u);
    // The same record with only the flag byte changed, so the flag alone causes the rejection.
    closing[6] = kMsgFrameWantsReply;
    EXPECT_EQ(MsgFrame_Feed(holder.a, closing.data(), closing.size()), kMsgFrameMalformed);
}

}  // namespace
