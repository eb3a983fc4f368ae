// The input method's answers from the client's last reported state.
#include "inputmethod/IMEAnswers.h"

#include <cstdint>
#include <cstring>

#include "host/imlink/IMLinkFormat.h"

// Turns a snapshot of the client's state into raw reply bytes, without changing the state. Each
// answer empties the reply first, so a false return leaves no bytes from an earlier one. Numbers
// go through a template whose argument type fixes how many bytes are sent, so changing a
// variable's type changes the message layout. Both selection answers pass the same bounds check
// before they use the caret and anchor.
template <typename T>
static void append(std::vector<unsigned char> *reply, T value) {
    unsigned char bytes[sizeof(T)];
    memcpy(bytes, &value, sizeof(T));
    reply->insert(reply->end(), bytes, bytes + sizeof(T));
}

static void appendUnits(std::vector<unsigned char> *reply, const unsigned short *units,
                        size_t nUnits) {
    const unsigned char *bytes = (const unsigned char *)units;
    reply->insert(reply->end(), bytes, bytes + nUnits * sizeof(unsigned short));
}

// Whether the caret and anchor lie inside the text.
static bool selectionKnown(const IMEClientState &state) {
    int size = (int)state.units.size();
    return state.hasClient && state.hasText && state.cursor >= 0 && state.cursor <= size &&
           state.anchor >= 0 && state.anchor <= size;
}

bool IMEAns_DocLength(const IMEClientState &state, std::vector<unsigned char> *reply) {
    reply->clear();
    int32_t length = state.hasClient && state.hasText ? (int32_t)state.units.size() : kIMUnknown;
    append(reply, length);
    return true;
}

bool IMEAns_DocAccess(const IMEClientState &state, std::vector<unsigned char> *reply) {
    reply->clear();
    // A client without text still gets a one-byte answer of 0, which differs from the empty reply
    // given here.
    if (!state.hasClient) return false;
    reply->push_back(state.hasText ? 1 : 0);
    return true;
}

bool IMEAns_SelectedRange(const IMEClientState &state, std::vector<unsigned char> *reply) {
    reply->clear();
    // Preset so that an unusable selection still sends two full 64-bit values.
    int64_t location = kIMUnknown, length = kIMUnknown;
    if (selectionKnown(state)) {
        // The caret may lie on either side of the anchor: cursor 9 and anchor 4 give location 4,
        // length 5.
        location = state.cursor < state.anchor ? state.cursor : state.anchor;
        length =
            state.cursor < state.anchor ? state.anchor - state.cursor : state.cursor - state.anchor;
    }
    append(reply, location);
    append(reply, length);
    return true;
}

bool IMEAns_RangeText(const IMEClientState &state, const void *request, size_t nBytes,
                      std::vector<unsigned char> *reply) {
    reply->clear();
    if (request == nullptr || nBytes < 16 || !state.hasClient || !state.hasText) return false;
    int64_t location, length;
    // Copied bytewise, since the request pointer need not be aligned for 64-bit reads.
    memcpy(&location, request, 8);
    memcpy(&length, (const unsigned char *)request + 8, 8);
    int64_t size = (int64_t)state.units.size();
    if (location < 0 || length < 0 || location > size) return false;
    // Subtracting avoids the overflow that location + length could cause. With size 10, location 7
    // and length 8, three units remain; location 10 leaves only the NUL.
    if (length > size - location) length = size - location;
    appendUnits(reply, state.units.data() + location, (size_t)length);
    append(reply, (unsigned short)0);
    return true;
}

bool IMEAns_SelectedText(const IMEClientState &state, std::vector<unsigned char> *reply) {
    reply->clear();
    if (!selectionKnown(state) || state.cursor == state.anchor) return false;
    int start = state.cursor < state.anchor ? state.cursor : state.anchor;
    int nUnits =
        state.cursor < state.anchor ? state.anchor - state.cursor : state.cursor - state.anchor;
    if (nUnits > kIMMaxSelectedTextUnits) nUnits = kIMMaxSelectedTextUnits;
    appendUnits(reply, state.units.data() + start, (size_t)nUnits);
    return true;
}

void IMEAns_CaretReport(const IMEClientState &state, std::vector<unsigned char> *reply) {
    reply->clear();
    int16_t y = kIMUnknown, x = kIMUnknown;
    if (state.hasClient && state.hasCaretRect) {
        // A top of 100 and a height of 20 report 120.
        y = (int16_t)(uint16_t)(uint32_t)(state.caretY + state.caretHeight);
        x = (int16_t)(uint16_t)(uint32_t)state.caretX;
    }
    append(reply, y);
    append(reply, x);
}
