// Fuzz target: arbitrary bytes as what crosses the input-method link: a
// message envelope, a key record, a process-id text, and the shared table
// that the other process writes.
// - A parsed envelope names a sender of 1 to kIMMaxPortNameBytes bytes and
//   hands back the rest as the payload; building the envelope again gives
//   the same bytes.
// - A key record read from at least 12 bytes is written back as those 12.
// - A process-id text read as a pid is written back as the same number.
// - The table's readers stay inside its 2069 bytes whatever its counts say
//   (the table is a block of exactly that size), and a match is explained
//   by the table: a hot-key entry below the count with the record's key
//   code and mask, or a listed digit's key with the number-key mask on a
//   side that is switched on.
// Nothing may crash, leak or read out of bounds; broken invariants abort.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "host/imlink/IMCS.h"
#include "host/imlink/IMLinkFormat.h"
#include "host/imlink/IMSharedTable.h"

static void fuzzEnvelope(const uint8_t *data, size_t size) {
    const char *sender = nullptr;
    const void *payload = nullptr;
    size_t payloadBytes = 0;
    if (!IMFmt_ParseEnvelope(data, size, &sender, &payload, &payloadBytes)) {
        FuzzCheck(sender == nullptr && payload == nullptr);
        return;
    }
    const size_t nName = strlen(sender);
    FuzzCheck(nName >= 1 && nName <= (size_t)kIMMaxPortNameBytes);
    FuzzCheck(sender == reinterpret_cast<const char *>(data) && payload != nullptr);
    FuzzCheck(static_cast<const uint8_t *>(payload) == data + nName + 1);
    FuzzCheck(payloadBytes == size - nName - 1);
    std::vector<unsigned char> again;
    FuzzCheck(IMFmt_BuildEnvelope(sender, payload, payloadBytes, &again) == 1);
    FuzzCheck(again.size() == size && memcmp(again.data(), data, size) == 0);

    // A sender names a peer only when it is that process's own name.
    int pid = 0;
    const char *prefix = kIMClientPortPrefix;
    if (strncmp(sender, prefix, strlen(prefix)) == 0 &&
        IMCS_GetPIDForPIDStr(sender + strlen(prefix), &pid)) {
        char expected[kIMMaxPortNameBytes + 1];
        FuzzCheck(IMFmt_ClientPortName(pid, expected, sizeof expected) == 1);
        FuzzCheck(IMCS_IsClientPeer(sender, pid) == (strcmp(expected, sender) == 0));
    }
    FuzzCheck(!IMCS_IsClientPeer(sender, 0) && !IMCS_IsClientPeer(sender, -1));
}

static void fuzzKeyRecord(const uint8_t *data, size_t size) {
    IMKeyRecord record = {7, 7, 7, 7, 7};
    if (!IMFmt_ReadKeyRecord(data, size, &record)) {
        FuzzCheck(size < (size_t)kIMKeyRecordBytes && record.keyCode == 7 && record.sequence == 7);
        return;
    }
    FuzzCheck(size >= (size_t)kIMKeyRecordBytes);
    unsigned char out[kIMKeyRecordBytes];
    IMFmt_WriteKeyRecord(record, out);
    FuzzCheck(memcmp(out, data, sizeof out) == 0);

    const uint32_t masked = IMFmt_MaskModifiers(record.keyCode, record.modifiers);
    FuzzCheck((masked & ~record.modifiers) == 0);
    FuzzCheck(IMFmt_MaskModifiers(record.keyCode, masked) == masked);
    const uint16_t unit = IMFmt_TranslateCharacter(record.character);
    if (record.character >= 0xF700 && record.character <= 0xF747)
        FuzzCheck(unit < 0x80);
    else
        FuzzCheck(unit == record.character);
}

static void fuzzPidText(const uint8_t *data, size_t size) {
    const std::string text = FuzzTextOf(data, size < 12 ? size : 12);
    int pid = 0;
    if (!IMCS_GetPIDForPIDStr(text.c_str(), &pid)) return;
    FuzzCheck(pid > 0);
    FuzzCheck(strtoul(text.c_str(), nullptr, 16) == (unsigned long)pid);
    char name[kIMMaxPortNameBytes + 1];
    FuzzCheck(IMFmt_ClientPortName(pid, name, sizeof name) == 1);
    int back = 0;
    FuzzCheck(IMCS_GetPIDForPIDStr(name + strlen(kIMClientPortPrefix), &back) == 1 && back == pid);
}

// Whether a listed digit's key on one side explains the match.
static bool digitExplains(const unsigned char *table, const uint32_t codes[10],
                          const IMKeyRecord &record) {
    int m = table[kIMTableNumKeyCountOffset];
    if (m > kIMTableMaxNumKeys) m = kIMTableMaxNumKeys;
    uint32_t mask;
    memcpy(&mask, table + kIMTableNumKeyMaskOffset, 4);
    if (mask != record.modifiers) return false;
    for (int i = 0; i < m; ++i) {
        int digit = table[kIMTableNumKeyDigitsOffset + i];
        if (digit <= 9 && codes[digit] == record.keyCode) return true;
    }
    return false;
}

static void fuzzTable(const uint8_t *data, size_t size) {
    // The table exactly as large as the segment's table, so that ASan sees a
    // read past it.
    unsigned char *table = static_cast<unsigned char *>(malloc(kIMTableBytes));
    memset(table, 0, kIMTableBytes);
    if (size > 0) memcpy(table, data, size < (size_t)kIMTableBytes ? size : (size_t)kIMTableBytes);
    const uint8_t *records = size > (size_t)kIMTableBytes ? data + kIMTableBytes : nullptr;
    size_t nRecords = records != nullptr ? (size - kIMTableBytes) / kIMKeyRecordBytes : 0;

    for (int offset : {-1, 0, 5, 2049, 2065, (int)kIMTableBytes - 4, (int)kIMTableBytes - 1,
                       (int)kIMTableBytes, 1 << 30}) {
        IMTable_GetByte(table, offset);
        IMTable_GetUInt32(table, offset);
    }
    uint32_t keyCode = 0, mask = 0;
    FuzzCheck(!IMTable_GetHotKey(table, -1, &keyCode, &mask));
    FuzzCheck(!IMTable_GetHotKey(table, kIMTableMaxHotKeys, &keyCode, &mask));
    FuzzCheck(IMTable_GetHotKey(table, kIMTableMaxHotKeys - 1, &keyCode, &mask));

    // Records from the rest of the input, and the table's own first entry
    // and first digit keys (which must match).
    std::vector<IMKeyRecord> tried;
    for (size_t i = 0; i < nRecords && i < 64; ++i) {
        IMKeyRecord record;
        FuzzCheck(IMFmt_ReadKeyRecord(records + i * kIMKeyRecordBytes, kIMKeyRecordBytes, &record));
        tried.push_back(record);
    }
    IMTable_GetHotKey(table, 0, &keyCode, &mask);
    tried.push_back({keyCode, mask, 0, kIMKeyDown});
    uint32_t numMask;
    memcpy(&numMask, table + kIMTableNumKeyMaskOffset, 4);
    const int digit0 = table[kIMTableNumKeyDigitsOffset];
    if (digit0 <= 9) {
        tried.push_back({kIMNumRowKeyCodes[digit0], numMask, 0, kIMKeyDown});
        tried.push_back({kIMNumPadKeyCodes[digit0], numMask, 0, kIMKeyDown});
    }

    const int count = table[kIMTableHotKeyCountOffset];
    for (const IMKeyRecord &record : tried) {
        bool hotKey = false;
        for (int i = 0; i < count && !hotKey; ++i) {
            uint32_t code, entryMask;
            FuzzCheck(IMTable_GetHotKey(table, i, &code, &entryMask));
            hotKey = code == record.keyCode && entryMask == record.modifiers;
        }
        const bool row =
            table[kIMTableNumRowOffset] != 0 && digitExplains(table, kIMNumRowKeyCodes, record);
        const bool pad =
            table[kIMTableNumPadOffset] != 0 && digitExplains(table, kIMNumPadKeyCodes, record);
        const IMTableMatch expected = hotKey ? kIMTableHotKey
                                      : row  ? kIMTableNumRowKey
                                      : pad  ? kIMTableNumPadKey
                                             : kIMTableNoMatch;
        FuzzCheck(IMTable_Match(table, record) == expected);
    }

    // Writing an entry and reading it back, and writes outside the table.
    IMTable_SetHotKey(table, 3, 0x12345678, 0x9ABCDEF0);
    FuzzCheck(IMTable_GetHotKey(table, 3, &keyCode, &mask) && keyCode == 0x12345678 &&
              mask == 0x9ABCDEF0);
    FuzzCheck(!IMTable_SetHotKey(table, kIMTableMaxHotKeys, 1, 1));
    IMTable_SetByte(table, kIMTableBytes, 1);
    IMTable_SetUInt32(table, kIMTableBytes - 3, 1);
    free(table);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (64u << 10)) return 0;
    std::vector<uint8_t> block(data, data + size);
    const uint8_t *bytes = block.empty() ? nullptr : block.data();
    fuzzEnvelope(bytes, size);
    fuzzKeyRecord(bytes, size);
    fuzzPidText(bytes, size);
    fuzzTable(bytes, size);
    return 0;
}
