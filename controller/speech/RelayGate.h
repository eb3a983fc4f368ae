// RelayGate: the main-loop side of a speech engine's relay, shared by the
// voice wrappers. A callback that runs the loop again cannot be re-entered:
// a message arriving meanwhile waits (only the latest) and is sent through
// the relay again once the callback has returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RelayGate {
    bool busy = false;       // a message is being delivered
    bool postponed = false;  // a message arrived meanwhile
    int32_t postponedId = 0;
    std::vector<unsigned char> postponedData;
};

// Delivers one relayed message through deliver, or keeps it when a delivery
// is under way. relayName and sendTimeout are the relay's, for sending a
// kept message again.
void RelayGate_Receive(RelayGate *gate, const char *relayName, double sendTimeout, int32_t msgId,
                       const void *data, size_t nBytes,
                       void (*deliver)(int32_t msgId, const unsigned char *bytes, size_t nBytes));

// Forgets a kept message (at the wrapper's end).
void RelayGate_Reset(RelayGate *gate);
