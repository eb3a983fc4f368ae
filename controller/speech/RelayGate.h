// RelayGate: the main-loop side of a speech engine's relay, shared by the
// voice wrappers. A callback that runs the loop again cannot be re-entered:
// the messages arriving meanwhile wait, every one of them and in the order
// they came, and are delivered one after the other once the callback has
// returned. A word reported late is still highlighted, after the words
// before it; none is dropped because a newer one came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

struct RelayGateMessage {
    int32_t id = 0;
    std::vector<unsigned char> bytes;
};

struct RelayGate {
    bool busy = false;                       // a message is being delivered
    std::deque<RelayGateMessage> postponed;  // arrived meanwhile, oldest first
};

// Delivers one relayed message through deliver, then every message that
// arrived while it was delivered, in order; while a delivery is under way
// the message is kept for that.
void RelayGate_Receive(RelayGate *gate, int32_t msgId, const void *data, size_t nBytes,
                       void (*deliver)(int32_t msgId, const unsigned char *bytes, size_t nBytes));

// Forgets the kept messages (at the wrapper's end).
void RelayGate_Reset(RelayGate *gate);
