// The input-method link's formats: key records, envelopes, port names.
#include "host/imlink/IMLinkFormat.h"

#include <cstdio>
#include <cstring>

#include "platform/PlatKeyCodes.h"

// Each field goes to its own fixed offset, so the bytes sent depend on the offsets in the header
// and not on how the compiler lays out the struct. The caller must supply all 12 bytes; nothing
// here checks that.
void IMFmt_WriteKeyRecord(const IMKeyRecord &record, unsigned char out[kIMKeyRecordBytes]) {
    memcpy(out + kIMKeyRecordKeyCodeOffset, &record.keyCode, 4);
    memcpy(out + kIMKeyRecordModifiersOffset, &record.modifiers, 4);
    memcpy(out + kIMKeyRecordCharacterOffset, &record.character, 2);
    out[kIMKeyRecordKindOffset] = record.kind;
    out[kIMKeyRecordSequenceOffset] = record.sequence;
}

// Copies with memcpy because data may start at any address: inside an envelope the record follows
// a name of varying length. The kind byte is passed on unchecked, so callers must expect values
// other than 1 to 3.
int IMFmt_ReadKeyRecord(const void *data, size_t nBytes, IMKeyRecord *record) {
    if (data == nullptr || record == nullptr || nBytes < kIMKeyRecordBytes) return 0;
    const unsigned char *bytes = (const unsigned char *)data;
    memcpy(&record->keyCode, bytes + kIMKeyRecordKeyCodeOffset, 4);
    memcpy(&record->modifiers, bytes + kIMKeyRecordModifiersOffset, 4);
    memcpy(&record->character, bytes + kIMKeyRecordCharacterOffset, 2);
    record->kind = bytes[kIMKeyRecordKindOffset];
    record->sequence = bytes[kIMKeyRecordSequenceOffset];
    return 1;
}

uint32_t IMFmt_MaskModifiers(uint32_t keyCode, uint32_t modifiers) {
    if (keyCode >= kPlatVKeyLeft && keyCode <= kPlatVKeyUp) return 0;
    return modifiers & (kPlatModCommand | kPlatModOption | kPlatModControl);
}

uint16_t IMFmt_TranslateCharacter(uint16_t unit) {
    // F1..F12 record their own virtual key codes.
    static const uint16_t kFunctionKeys[12] = {0x7A, 0x78, 0x63, 0x76, 0x60, 0x61,
                                               0x62, 0x64, 0x65, 0x6D, 0x67, 0x6F};
    if (unit < 0xF700 || unit > 0xF747) return unit;
    switch (unit) {
        case 0xF700:
            return 0x1E;
        case 0xF701:
            return 0x1F;
        case 0xF702:
            return 0x1C;
        case 0xF703:
            return 0x1D;
        case 0xF728:
            return 0x7F;
        case 0xF729:
            return 0x01;
        case 0xF72B:
            return 0x04;
        case 0xF72C:
            return 0x0B;
        case 0xF72D:
            return 0x0C;
        default:
            break;
    }
    // The range matches the table's 12 entries: 0xF708 gives index 4, hence 0x60, and 0xF70F the
    // last index, 11.
    if (unit >= 0xF704 && unit <= 0xF70F) return kFunctionKeys[unit - 0xF704];
    // For example, 0xF710 becomes 0x10.
    return unit & 0x7F;
}

int IMFmt_BuildEnvelope(const char *senderName, const void *payload, size_t nBytes,
                        std::vector<unsigned char> *out) {
    if (out == nullptr) return 0;
    // Emptied before the other checks, so every later failure leaves no stale envelope. For the
    // same reason neither senderName nor payload may point into *out.
    out->clear();
    if (senderName == nullptr || (payload == nullptr && nBytes > 0)) return 0;
    // Counting stops at 64 bytes, enough to tell that a name is too long without reading further.
    size_t nameBytes = strnlen(senderName, kIMMaxPortNameBytes + 1);
    if (nameBytes == 0 || nameBytes > kIMMaxPortNameBytes) return 0;
    out->reserve(nameBytes + 1 + nBytes);
    // The extra byte is the NUL that strnlen stopped at.
    out->insert(out->end(), senderName, senderName + nameBytes + 1);
    if (nBytes > 0) {
        const unsigned char *bytes = (const unsigned char *)payload;
        out->insert(out->end(), bytes, bytes + nBytes);
    }
    return 1;
}

int IMFmt_ParseEnvelope(const void *data, size_t nBytes, const char **senderName,
                        const void **payload, size_t *payloadBytes) {
    if (data == nullptr || nBytes == 0) return 0;
    const unsigned char *bytes = (const unsigned char *)data;
    size_t limit = nBytes < (size_t)kIMMaxPortNameBytes + 1 ? nBytes : kIMMaxPortNameBytes + 1;
    const unsigned char *nul = (const unsigned char *)memchr(bytes, 0, limit);
    if (nul == nullptr || nul == bytes) return 0;
    size_t nameBytes = (size_t)(nul - bytes);
    if (senderName != nullptr) *senderName = (const char *)bytes;
    // With no payload this points just past the data, so callers must check the size before
    // reading. A 22-byte name in a 35-byte message puts the payload at offset 23, with 12 bytes
    // left.
    if (payload != nullptr) *payload = bytes + nameBytes + 1;
    if (payloadBytes != nullptr) *payloadBytes = nBytes - nameBytes - 1;
    return 1;
}

int IMFmt_ClientPortName(int pid, char *out, size_t nBytes) {
    if (out == nullptr || nBytes == 0) return 0;
    out[0] = 0;
    if (pid <= 0) return 0;
    int n = snprintf(out, nBytes, "%s%04x", kIMClientPortPrefix, (unsigned)pid);
    // snprintf returns the length it needed, so a result of nBytes or more means the name was cut.
    // It is emptied because a shortened pid could name another process's port.
    if (n < 0 || (size_t)n >= nBytes) {
        out[0] = 0;
        return 0;
    }
    return 1;
}
