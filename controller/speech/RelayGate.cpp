// RelayGate: one delivery at a time on the main loop.
#include "controller/speech/RelayGate.h"

#include "platform/LocalRelay.h"

void RelayGate_Receive(RelayGate *gate, const char *relayName, double sendTimeout, int32_t msgId,
                       const void *data, size_t nBytes,
                       void (*deliver)(int32_t msgId, const unsigned char *bytes, size_t nBytes)) {
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    if (gate->busy) {
        gate->postponed = true;
        gate->postponedId = msgId;
        gate->postponedData.assign(bytes, bytes + nBytes);
        return;
    }
    gate->busy = true;
    deliver(msgId, bytes, nBytes);
    gate->busy = false;
    if (gate->postponed) {
        gate->postponed = false;
        LocalRelay_Send(relayName, gate->postponedId, gate->postponedData.data(),
                        gate->postponedData.size(), sendTimeout);
        gate->postponedData.clear();
    }
}

void RelayGate_Reset(RelayGate *gate) {
    gate->busy = gate->postponed = false;
    gate->postponedData.clear();
}
