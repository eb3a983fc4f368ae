// Fuzz target: arbitrary bytes as requests of the main program on the topic
// companion's port, sent over a real port while the port is served on this
// thread, well framed but with any data. No topic database is loaded (the
// settings root is a scratch folder), so the requests meet an empty engine.
// - Every request is answered within the time-outs, and the window hears of
//   each one exactly once, with its id, whatever its data.
// - Answers keep their forms: "visible" one byte saying what the window
//   said, "parameters" a reply that reads as one, a word list a terminated
//   text whose list reads; counter answers only from a counter that read.
//   Requests without an answer get nothing.
// - A "show" with a whole frame keeps that frame, bit for bit.
// Input: requests, each a byte choosing the id, a 16-bit little-endian
// length (cut to what is left) and that many bytes.
// Nothing may crash, leak or read out of bounds; broken invariants abort.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "controller/varnellink/VarnelLink.h"
#include "fuzz/FuzzSupport.h"
#include "platform/MsgPort.h"
#include "topics/VXIF.h"

namespace {

struct Window {
    std::map<int, int> heard;  // request id -> times the window heard of it
    int visible = 0;
};
Window gWindow;

void onMessage(int msgId, void *) { ++gWindow.heard[msgId]; }
int isVisible(void *) { return gWindow.visible; }
void placeForToolbar(double, double, double, double, void *) {}

struct Request {
    int32_t id;
    std::vector<uint8_t> data;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (64u << 10)) return 0;
    static bool ready = false;
    if (!ready) {
        FuzzUsePrivatePorts();
        setenv("TAVIX_ROOT", FuzzScratchFolder().c_str(), 1);
        static const VXIFWindowHooks hooks = {onMessage, isVisible, placeForToolbar, nullptr};
        FuzzCheck(VXIF_Init(&hooks, 0, nullptr) == 1);
        VXIF_DoDelayedStartupTasks();
        ready = true;
    }
    static const int32_t kIds[] = {kVLNKMsgSearch,
                                   kVLNKMsgClear,
                                   kVLNKMsgVocab,
                                   kVLNKMsgShow,
                                   kVLNKMsgHide,
                                   kVLNKMsgToggle,
                                   kVLNKMsgIsVisible,
                                   kVLNKMsgQuit,
                                   kVLNKMsgParams,
                                   kVLNKMsgGeneralities,
                                   kVLNKMsgFrequencies,
                                   kVLNKMsgTopic,
                                   77};
    const size_t nIds = sizeof kIds / sizeof kIds[0];
    size_t at = 0;
    while (at + 3 <= size) {
        Request request;
        request.id = kIds[data[at] % nIds];
        gWindow.visible = data[at] >> 7;
        size_t length = data[at + 1] | (size_t)data[at + 2] << 8;
        at += 3;
        if (length > size - at) length = size - at;
        request.data.assign(data + at, data + at + length);
        at += length;

        gWindow.heard.clear();
        void *reply = nullptr;
        size_t replyBytes = 0;
        const int rc =
            FuzzSendServed(kVLNKCompanionPort, request.id, request.data, &reply, &replyBytes);
        FuzzCheck(rc == kMsgPortSuccess);
        FuzzCheck(gWindow.heard.size() == 1 && gWindow.heard[request.id] == 1);

        const char *bytes = static_cast<const char *>(reply);
        switch (request.id) {
            case kVLNKMsgIsVisible:
                FuzzCheck(replyBytes == 1 && bytes[0] == (gWindow.visible ? 1 : 0));
                break;
            case kVLNKMsgParams: {
                int maxWords = 0, generality = 0;
                FuzzCheck(VLNK_ParseParams(bytes, replyBytes, &maxWords, &generality) == 1);
                break;
            }
            case kVLNKMsgSearch:
                if (replyBytes > 0) {
                    FuzzCheck(replyBytes % 2 == 0);
                    const std::u16string list = VLNK_DecodeTerminated(bytes, replyBytes);
                    FuzzCheck(2 * (list.size() + 1) == replyBytes);
                    std::vector<VLNKWord> words;
                    VLNK_ParseWordList(reinterpret_cast<const unsigned short *>(list.data()),
                                       list.size(), 0, &words);
                }
                break;
            case kVLNKMsgGeneralities:
            case kVLNKMsgFrequencies:
                // Answered only with a loaded database, which this run has not.
                FuzzCheck(replyBytes == 0);
                break;
            default:
                FuzzCheck(replyBytes == 0);
                break;
        }
        free(reply);

        if (request.id == kVLNKMsgShow && request.data.size() >= 32) {
            double kept[4];
            VXIF_CachedTavixToolbarRect(kept);
            FuzzCheck(memcmp(kept, request.data.data(), sizeof kept) == 0);
        }
    }
    return 0;
}
