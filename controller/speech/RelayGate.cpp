// RelayGate: one delivery at a time on the main loop.
#include "controller/speech/RelayGate.h"

#include <utility>

void RelayGate_Receive(RelayGate *gate, int32_t msgId, const void *data, size_t nBytes,
                       void (*deliver)(int32_t msgId, const unsigned char *bytes, size_t nBytes)) {
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    if (gate->busy) {
        RelayGateMessage kept;
        kept.id = msgId;
        kept.bytes.assign(bytes, bytes + nBytes);
        gate->postponed.push_back(std::move(kept));
        return;
    }
    gate->busy = true;
    deliver(msgId, bytes, nBytes);
    // Delivered here rather than sent through the relay again: a message
    // queued there after them would overtake them.
    while (gate->busy && !gate->postponed.empty()) {
        RelayGateMessage next = std::move(gate->postponed.front());
        gate->postponed.pop_front();
        deliver(next.id, next.bytes.data(), next.bytes.size());
    }
    gate->busy = false;
}

void RelayGate_Reset(RelayGate *gate) {
    gate->busy = false;
    gate->postponed.clear();
}
