// IMLinkFormat: what travels on the input-method link between the main
// program and the input-method program: the port names, the four-character
// message codes, the envelope of the input method's messages, the 12-byte
// key record and the key translation rules both sides share.
//
// Every value travels in the host's byte order (both ends run on one
// machine); texts are UTF-16 units in the host's byte order.
//
// A message code is a 32-bit message id whose four bytes, read from the most
// significant one, spell the code ("kstk" is 0x6B73746B).
//
// Envelope of a message from the input method to the main program:
//
//   | offset | size | field                                           |
//   |--------|------|-------------------------------------------------|
//   | 0      | n    | sender's port name, 8-bit characters            |
//   | n      | 1    | NUL                                             |
//   | n + 1  | ...  | payload (may be empty)                          |
//
// Messages from the main program to the input method carry the payload
// alone.
//
// IMKeyRecord (payload of "kstk", "htky" and "shct"):
//
//   | offset | size | field                                             |
//   |--------|------|---------------------------------------------------|
//   | 0      | 4    | virtual key code (platform/PlatKeyCodes.h)        |
//   | 4      | 4    | modifier bits (kPlatMod*), masked by key kind     |
//   | 8      | 2    | character (UTF-16 unit; 0 when the key has none)  |
//   | 10     | 1    | kind: 1 key down, 2 key up, 3 key down by repeat  |
//   | 11     | 1    | sequence number of the key message (modulo 256)   |
//
// The modifier field uses the suite's own modifier bits (kPlatMod*, the
// same bits as the hot-key table's masks), so that the input method can
// compare a record with the table bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The main program's port, and the prefix of the input method's port (the
// input method's process id follows as at least four lower-case
// hexadecimal digits, "%04x").
#define kIMServerPortName "com.tavix.IMServer"
#define kIMClientPortPrefix "com.tavix.IMClient"
// Run-loop mode in which the main program waits for the input method's
// answers.
#define kIMReplyMode "com.tavix.IM"

// Longest port name of a peer accepted in an envelope, in bytes without the
// NUL (the prefix and up to eight hexadecimal digits fit).
enum { kIMMaxPortNameBytes = 63 };

// The value of an unknown position, length or coordinate in answers.
enum { kIMUnknown = -32767 };

// Longest selected text answered to "gstx", in UTF-16 units.
enum { kIMMaxSelectedTextUnits = 511 };

// Time-outs of the link, seconds: posts and requests wait at most this long
// to send, requests at most the receive time-out for their answer.
inline constexpr double kIMSendTimeout = 0.1;
inline constexpr double kIMReceiveTimeout = 0.2;

// The message id of a four-character code.
constexpr int32_t IMFmt_Code(const char (&code)[5]) {
    return (int32_t)(((uint32_t)(unsigned char)code[0] << 24) |
                     ((uint32_t)(unsigned char)code[1] << 16) |
                     ((uint32_t)(unsigned char)code[2] << 8) | (uint32_t)(unsigned char)code[3]);
}

// Messages from the input method to the main program.
enum : int32_t {
    kIMMsgActivate = IMFmt_Code("atv_"),    // uint32 front process id
    kIMMsgDeactivate = IMFmt_Code("datv"),  // uint32 front process id
    kIMMsgHideUI = IMFmt_Code("hdui"),      // two uint32 (high, low word of the front pid)
    kIMMsgLayoutId = IMFmt_Code("klid"),    // uint32 keyboard layout id (also asked back)
    kIMMsgKeystroke = IMFmt_Code("kstk"),   // IMKeyRecord
    kIMMsgHotKey = IMFmt_Code("htky"),      // IMKeyRecord
    kIMMsgShortcut = IMFmt_Code("shct"),    // IMKeyRecord: a command key of the client's
    kIMMsgMouseDown = IMFmt_Code("msdn"),   // none
    kIMMsgMouseUp = IMFmt_Code("msup"),     // none
    kIMMsgInjected = IMFmt_Code("ijok"),    // none; also: every key announced by "expk" came
    kIMMsgCaret = IMFmt_Code("cpch"),       // int16 y, int16 x
    kIMMsgText = IMFmt_Code("text"),        // UTF-16 units, no terminator
    kIMMsgMenuOpen = IMFmt_Code("mnop"),    // none
    kIMMsgMenuClose = IMFmt_Code("mncl"),   // none
    kIMMsgMenuText = IMFmt_Code("mntx"),    // UTF-16 units, no terminator
};

// Messages from the main program to the input method.
enum : int32_t {
    kIMMsgUpdateCaret = IMFmt_Code("upcp"),        // post; answered by "cpch"
    kIMMsgUpdateCaretMarked = IMFmt_Code("uctm"),  // post; answered by "cpch"
    kIMMsgGetSelectedText = IMFmt_Code("gstx"),    // ask; UTF-16 units, no terminator
    kIMMsgGetRangeText = IMFmt_Code("gsrt"),       // ask; int64 location, int64 length
    kIMMsgGetSelectedRange = IMFmt_Code("gsrg"),   // ask; answer int64 location, int64 length
    kIMMsgGetDocLength = IMFmt_Code("gdln"),       // ask; answer int32
    kIMMsgDocAccess = IMFmt_Code("dcac"),          // ask; answer one byte
    kIMMsgInject = IMFmt_Code("injc"),             // post; UTF-16 units, no terminator
    kIMMsgSelect = IMFmt_Code("sel_"),             // ask; answer one byte
    kIMMsgDeselect = IMFmt_Code("dsel"),           // ask; answer one byte
    kIMMsgTest = IMFmt_Code("test"),               // post; ignored
    kIMMsgSetSelectedRange = IMFmt_Code("sslr"),   // post; int64 location, int64 length
    kIMMsgSleep = IMFmt_Code("slep"),              // post
    kIMMsgWake = IMFmt_Code("awak"),               // post
    // The keys the main program is about to type (their record characters,
    // IMFmt_TranslateCharacter), so that the input method tells them from
    // the user's; answer one byte.
    kIMMsgExpect = IMFmt_Code("expk"),  // ask; UTF-16 units, no terminator
    // The main program has handled every key up to the sequence number
    // given: keys held back since one of those go on.
    kIMMsgRelease = IMFmt_Code("rlse"),  // post; one byte, a key record's sequence number
};

// ---- key record --------------------------------------------------------

enum {
    kIMKeyRecordBytes = 12,
    kIMKeyRecordKeyCodeOffset = 0,
    kIMKeyRecordModifiersOffset = 4,
    kIMKeyRecordCharacterOffset = 8,
    kIMKeyRecordKindOffset = 10,
    kIMKeyRecordSequenceOffset = 11,
};

// Kinds of a key record.
enum { kIMKeyDown = 1, kIMKeyUp = 2, kIMKeyRepeat = 3 };

struct IMKeyRecord {
    uint32_t keyCode;    // virtual key code
    uint32_t modifiers;  // kPlatMod* bits, masked with IMFmt_MaskModifiers
    uint16_t character;  // UTF-16 unit, 0 for none
    uint8_t kind;        // kIMKeyDown, kIMKeyUp or kIMKeyRepeat
    // The input method counts the key messages it sends (modulo 256): the
    // main program names the last one it handled when it lets held keys go.
    uint8_t sequence = 0;
};

// Writes the record's 12 bytes into out.
void IMFmt_WriteKeyRecord(const IMKeyRecord &record, unsigned char out[kIMKeyRecordBytes]);

// Reads a record from the first 12 of nBytes bytes. 1, or 0 (record
// untouched) when data is null or shorter than a record; longer data is
// read as far as a record goes.
int IMFmt_ReadKeyRecord(const void *data, size_t nBytes, IMKeyRecord *record);

// The modifier bits a record carries for a key: none for the arrow keys
// (virtual key codes 123 to 126), whose shifted forms select text rather
// than stand for other keys; for every other key the bits without Shift
// and Caps Lock (which only pick the character) but with Command, Option
// and Control.
uint32_t IMFmt_MaskModifiers(uint32_t keyCode, uint32_t modifiers);

// The character a record carries for a function key's private-use
// character U+F700..U+F747 (arrows 0x1E, 0x1F, 0x1C, 0x1D; F1..F12 their
// virtual key codes; forward delete 0x7F; Home 0x01; End 0x04; Page Up
// 0x0B; Page Down 0x0C; other units of the block their low seven bits).
// Every other unit comes back unchanged.
uint16_t IMFmt_TranslateCharacter(uint16_t unit);

// ---- envelope ----------------------------------------------------------

// Builds the envelope of a message from the input method: senderName with
// its NUL, then nBytes of payload (payload may be null when nBytes is 0).
// Replaces *out. 0 (out emptied) for a null or empty name, a name longer
// than kIMMaxPortNameBytes, or null payload with nBytes > 0.
int IMFmt_BuildEnvelope(const char *senderName, const void *payload, size_t nBytes,
                        std::vector<unsigned char> *out);

// Splits a received envelope. On success returns 1 with *senderName
// pointing at the NUL-terminated name inside data, *payload at the byte
// after its NUL (never null) and *payloadBytes the rest. 0 (outputs
// untouched) for null or empty data, an empty name, or no NUL within the
// first kIMMaxPortNameBytes + 1 bytes.
int IMFmt_ParseEnvelope(const void *data, size_t nBytes, const char **senderName,
                        const void **payload, size_t *payloadBytes);

// The input method's port name for process pid: "com.tavix.IMClient" and
// the pid as "%04x". 1, or 0 for pid <= 0 or a buffer too small (out
// emptied when it has room for that).
int IMFmt_ClientPortName(int pid, char *out, size_t nBytes);
