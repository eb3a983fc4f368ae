// Fuzz target: arbitrary bytes as requests of another process on the PDF
// reader's link port, sent over a real port to the reader's link thread,
// and as the link's blocks read by its decoders.
// - The link thread answers every request, whatever its data, within the
//   time-outs, and stays up: a range request is answered with a range or
//   nothing, every other request with nothing (no window runs here, so no
//   request reaches one).
// - A range read from at least 8 bytes is written back as those 8; a path
//   read from a block holds no NUL, is UTF-8 and comes back from its own
//   block; strict UTF-8 text comes back from its UTF-16 form; the lenient
//   decoding gives the UTF-16 form of a leading part of the bytes; a range
//   made from bounds is never negative.
// Input: requests, each a byte choosing the id, a 16-bit little-endian
// length (cut to what is left) and that many bytes.
// Nothing may crash, leak or read out of bounds; broken invariants abort.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controller/pdflink/PDFLink.h"
#include "fuzz/FuzzSupport.h"
#include "pdfreader/ReaderLink.h"
#include "platform/MsgPort.h"

namespace {

MsgRemotePort *gPort = nullptr;

void setUp() {
    if (gPort != nullptr) return;
    const std::string ports = FuzzScratchFolder() + "/ports";
    mkdir(ports.c_str(), 0700);
    setenv("TAVIX_PORT_DIR", ports.c_str(), 1);
    // The link only checks that it is given a window controller; no request
    // reaches it without a running application, so a stand-in address that
    // is never used does.
    static char standIn;
    FuzzCheck(pdfreader::ZRBN_Init(reinterpret_cast<ViewController *>(&standIn)));
    FuzzCheck(pdfreader::ZRBN_WaitUntilReady(10));
    gPort = MsgPort_OpenRemoteWithin(kPDFLinkReaderPortName, 10);
    FuzzCheck(gPort != nullptr);
}

void checkDecoders(const uint8_t *data, size_t size) {
    PDFLinkRange range = {7, 7};
    if (PDFLink_GetRange(data, size, &range)) {
        FuzzCheck(size >= (size_t)kPDFLinkRangeBytes);
        unsigned char out[kPDFLinkRangeBytes];
        PDFLink_PutRange(range.location, range.length, out);
        FuzzCheck(memcmp(out, data, sizeof out) == 0);
    } else {
        FuzzCheck(size < (size_t)kPDFLinkRangeBytes && range.location == 7);
    }

    std::string path;
    if (PDFLink_GetCString(data, size, &path)) {
        FuzzCheck(path.size() <= size && path.find('\0') == std::string::npos);
        std::vector<unsigned short> units;
        FuzzCheck(PDFLink_UTF8ToUTF16(path.data(), path.size(), &units));
        const std::vector<unsigned char> block = PDFLink_PutCString(path.c_str());
        std::string back;
        FuzzCheck(PDFLink_GetCString(block.data(), block.size(), &back) && back == path);
    } else {
        FuzzCheck(path.empty());
    }

    std::vector<unsigned short> units;
    if (PDFLink_UTF8ToUTF16(data, size, &units)) {
        FuzzCheck(units.size() <= size);
        FuzzCheck(PDFLink_UTF16ToUTF8(units.data(), units.size()) ==
                  std::string(reinterpret_cast<const char *>(data), size));
    } else {
        FuzzCheck(units.empty());
    }
    const std::vector<unsigned short> prefix = PDFLink_UTF8PrefixToUTF16(data, size);
    const std::string prefixBytes = PDFLink_UTF16ToUTF8(prefix.data(), prefix.size());
    FuzzCheck(prefixBytes.size() <= size &&
              (prefixBytes.empty() || memcmp(prefixBytes.data(), data, prefixBytes.size()) == 0));

    if (size >= 16) {
        long long bounds[2];
        memcpy(bounds, data, sizeof bounds);
        const PDFLinkRange made = PDFLink_RangeFromBounds(bounds[0], bounds[1]);
        FuzzCheck(made.location >= 0 && made.length >= 0);
        FuzzCheck(PDFLink_Low32(bounds[0]) == (int32_t)(uint32_t)(unsigned long long)bounds[0]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (64u << 10)) return 0;
    setUp();
    // Every id the reader knows but the one that closes its port, and one
    // it does not.
    static const int32_t kIds[] = {ZRBN_MSG_PING,
                                   ZRBN_MSG_GET_DOC_LIMITS,
                                   ZRBN_MSG_GET_HILITE_RANGE,
                                   ZRBN_MSG_GET_DOC_TEXT,
                                   ZRBN_MSG_SET_HILITE,
                                   ZRBN_MSG_START_READ_MODE,
                                   ZRBN_MSG_FINISH_READ_MODE,
                                   ZRBN_MSG_NAVIGATOR_GONE,
                                   ZRBN_MSG_OPEN_PATH,
                                   ZRBN_MSG_OPEN_URL,
                                   ZRBN_MSG_MAIN_QUIT,
                                   ZRBN_MSG_SPEAK,
                                   -5};
    const size_t nIds = sizeof kIds / sizeof kIds[0];
    size_t at = 0;
    while (at + 3 <= size) {
        const int32_t id = kIds[data[at] % nIds];
        size_t length = data[at + 1] | (size_t)data[at + 2] << 8;
        at += 3;
        if (length > size - at) length = size - at;
        const std::vector<uint8_t> block(data + at, data + at + length);
        at += length;
        checkDecoders(block.empty() ? nullptr : block.data(), block.size());

        void *reply = nullptr;
        size_t replyBytes = 0;
        const int rc = MsgPort_Send(gPort, id, block.empty() ? nullptr : block.data(), block.size(),
                                    5, 5, "fuzz", &reply, &replyBytes);
        FuzzCheck(rc == kMsgPortSuccess);
        const bool rangeAsk = id == ZRBN_MSG_GET_DOC_LIMITS || id == ZRBN_MSG_GET_HILITE_RANGE;
        FuzzCheck(replyBytes == 0 || (rangeAsk && replyBytes == (size_t)kPDFLinkRangeBytes));
        free(reply);
    }
    FuzzCheck(pdfreader::ZRBN_IsUp());
    return 0;
}
