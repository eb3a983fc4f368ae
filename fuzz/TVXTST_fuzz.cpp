// Fuzz target: arbitrary bytes as requests of a test tool on the main
// program's tester port, sent over a real port while the port is served on
// this thread, well framed but with any data.
// - Every request is answered within the time-outs: the two number asks
//   with 4 bytes (the number-selection state one of 4, 5 and 6), every
//   other request - and any request without data - with nothing (no
//   prediction list is set up here).
// - The stored tester name follows the registration rule: 1 to 63
//   printable ASCII characters and a NUL within the data, else the name
//   stays; unregistering clears it. Notifications to whatever name is
//   stored are harmless.
// Input: requests, each a byte choosing the id, a 16-bit little-endian
// length (cut to what is left) and that many bytes.
// Nothing may crash, leak or read out of bounds; broken invariants abort.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controller/TVXTST.h"
#include "fuzz/FuzzSupport.h"
#include "platform/MsgPort.h"

namespace {

struct Request {
    int32_t id;
    std::vector<uint8_t> data;
};

// The name a registration with data leaves, given the name before.
std::string registered(const std::vector<uint8_t> &data, const std::string &before) {
    const size_t limit =
        data.size() < kTVXTSTMaxNameUnits + 1 ? data.size() : kTVXTSTMaxNameUnits + 1;
    for (size_t i = 0; i < limit; ++i) {
        if (data[i] == 0) return i == 0 ? before : std::string(data.begin(), data.begin() + i);
        if (data[i] < 0x20 || data[i] > 0x7e) return before;
    }
    return before;
}

std::string storedName() {
    char name[kTVXTSTMaxNameUnits + 2];
    if (!TVXTST_GetTesterName(name, sizeof name)) {
        FuzzCheck(name[0] == 0);
        return "";
    }
    FuzzCheck(name[0] != 0);
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (64u << 10)) return 0;
    static bool ready = false;
    if (!ready) {
        FuzzUsePrivatePorts();
        FuzzCheck(TVXTST_Init() == 1);
        ready = true;
    }
    static const int32_t kIds[] = {kTVXTSTAskPredictions,
                                   kTVXTSTRegister,
                                   kTVXTSTUnregister,
                                   kTVXTSTAskNumberSelection,
                                   kTVXTSTHilite,
                                   kTVXTSTAskPredictionSetting,
                                   kTVXTSTNoticeListReady,
                                   kTVXTSTNoticeInjectionDone,
                                   -1};
    const size_t nIds = sizeof kIds / sizeof kIds[0];
    std::vector<Request> requests;
    size_t at = 0;
    while (at + 3 <= size) {
        Request request;
        request.id = kIds[data[at] % nIds];
        size_t length = data[at + 1] | (size_t)data[at + 2] << 8;
        at += 3;
        if (length > size - at) length = size - at;
        request.data.assign(data + at, data + at + length);
        at += length;
        requests.push_back(request);
    }

    // Each request in turn: sent from a thread of its own while this thread
    // serves the port, then checked here.
    std::string name = storedName();
    for (const Request &request : requests) {
        void *reply = nullptr;
        size_t replyBytes = 0;
        const int rc =
            FuzzSendServed(kTVXTSTPortName, request.id, request.data, &reply, &replyBytes);
        FuzzCheck(rc == kMsgPortSuccess);
        const bool hasData = !request.data.empty();
        if (hasData && (request.id == kTVXTSTAskNumberSelection ||
                        request.id == kTVXTSTAskPredictionSetting)) {
            FuzzCheck(replyBytes == 4);
            int32_t value;
            memcpy(&value, reply, 4);
            if (request.id == kTVXTSTAskNumberSelection) FuzzCheck(value >= 4 && value <= 6);
        } else {
            FuzzCheck(replyBytes == 0);
        }
        free(reply);

        if (hasData && request.id == kTVXTSTRegister) name = registered(request.data, name);
        if (hasData && request.id == kTVXTSTUnregister) name.clear();
        FuzzCheck(storedName() == name);
        TVXTST_PredWordListReady();
        TVXTST_InjectionDone();
    }
    return 0;
}
