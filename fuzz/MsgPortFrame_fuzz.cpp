// Fuzz target for the message-port wire frames (platform/MsgPortFrame).
//
// The input is used three ways:
// 1. as one record for the parser, whose outputs must stay inside it;
// 2. cut into records (each preceded by a 2-byte length) and fed to an
//    assembler, whose complete messages must respect the size limit and
//    their headers;
// 3. as the payload of a message that is built into records and assembled
//    again, which must give back the same bytes.
// Any broken rule aborts.
#include "platform/MsgPortFrame.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"

// A small limit so that the fuzzer reaches "too big" easily.
static const size_t kFuzzMaxBytes = 3 * kMsgFrameMaxChunkBytes + 100;

static void parseWhole(const uint8_t *data, size_t size) {
    MsgFrameHeader h;
    const unsigned char *chunk = nullptr;
    size_t chunkBytes = 0;
    if (MsgFrame_ParseRecord(data, size, &h, &chunk, &chunkBytes) != kMsgFrameComplete) return;
    FuzzCheck(size >= kMsgFrameHeaderBytes && size <= kMsgFrameMaxRecordBytes);
    FuzzCheck(chunk == data + kMsgFrameHeaderBytes);
    FuzzCheck(chunkBytes == size - kMsgFrameHeaderBytes);
    FuzzCheck((uint64_t)h.offset + chunkBytes <= h.totalBytes);
}

static void assembleRecords(const uint8_t *data, size_t size) {
    MsgFrameAssembler *a = MsgFrame_CreateAssembler(kFuzzMaxBytes);
    if (a == nullptr) return;
    size_t at = 0;
    while (at + 2 <= size) {
        size_t n = (size_t)data[at] | ((size_t)data[at + 1] << 8);
        at += 2;
        if (n > size - at) n = size - at;
        int rc = MsgFrame_Feed(a, data + at, n);
        at += n;
        FuzzCheck(rc == kMsgFrameIncomplete || rc == kMsgFrameComplete ||
                  rc == kMsgFrameMalformed || rc == kMsgFrameTooBig);
        if (rc == kMsgFrameComplete) {
            MsgFrameHeader h;
            void *message = nullptr;
            size_t nBytes = 0;
            FuzzCheck(MsgFrame_Take(a, &h, &message, &nBytes) == 1);
            FuzzCheck(nBytes == h.totalBytes && nBytes <= kFuzzMaxBytes);
            FuzzCheck((nBytes == 0) == (message == nullptr));
            FuzzCheck(h.kind == kMsgFrameRequest || h.kind == kMsgFrameReply ||
                      h.kind == kMsgFrameClosing);
            if (nBytes > 0) {
                // Touch every byte so that the sanitizers see the whole block.
                volatile unsigned char sum = 0;
                for (size_t i = 0; i < nBytes; i++) sum += ((unsigned char *)message)[i];
                (void)sum;
            }
            free(message);
        }
    }
    MsgFrame_DisposeAssembler(&a);
}

static void roundTrip(const uint8_t *data, size_t size) {
    if (size < 1) return;
    MsgFrameHeader msg = {};
    msg.kind = (data[0] & 1) ? kMsgFrameReply : kMsgFrameRequest;
    msg.flags = (msg.kind == kMsgFrameRequest && (data[0] & 2)) ? kMsgFrameWantsReply : 0;
    msg.msgId = (int32_t)(data[0] * 0x01010101u);
    msg.seq = (uint32_t)size;
    const uint8_t *payload = data + 1;
    size_t nBytes = size - 1;
    if (nBytes > kFuzzMaxBytes) nBytes = kFuzzMaxBytes;

    MsgFrameAssembler *a = MsgFrame_CreateAssembler(kFuzzMaxBytes);
    if (a == nullptr) return;
    std::vector<unsigned char> record(kMsgFrameMaxRecordBytes);
    size_t count = MsgFrame_RecordCount(nBytes);
    int rc = kMsgFrameMalformed;
    for (size_t i = 0; i < count; i++) {
        size_t n = MsgFrame_BuildRecord(&msg, payload, nBytes, i, record.data(), record.size());
        FuzzCheck(n >= kMsgFrameHeaderBytes && n <= kMsgFrameMaxRecordBytes);
        rc = MsgFrame_Feed(a, record.data(), n);
        FuzzCheck(rc == (i + 1 == count ? kMsgFrameComplete : kMsgFrameIncomplete));
    }
    MsgFrameHeader h;
    void *message = nullptr;
    size_t gotBytes = 0;
    FuzzCheck(MsgFrame_Take(a, &h, &message, &gotBytes) == 1);
    FuzzCheck(gotBytes == nBytes && h.msgId == msg.msgId && h.seq == msg.seq &&
              h.kind == msg.kind && h.flags == msg.flags);
    FuzzCheck(nBytes == 0 || memcmp(message, payload, nBytes) == 0);
    free(message);
    MsgFrame_DisposeAssembler(&a);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    parseWhole(data, size);
    assembleRecords(data, size);
    roundTrip(data, size);
    return 0;
}
