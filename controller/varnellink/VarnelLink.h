// The topic companion link (prefix VLNK_): the message ids and port names
// of the link between the main program and the topic companion, and the
// encoding and decoding of every message block in both directions.
//
// Both programs use these functions, so a block is written in one place and
// read in one place. Every reader works within the block's length: a block
// is outside input and may lack its terminator, hold an odd byte, or carry
// numbers that do not fit; such blocks are refused or read up to their end,
// never past it.
//
// Wire forms (UTF-16 units, integers and floats in host byte order):
//
//   topic block (messages 2 and 14):
//     seed text (s units) | 0 | count in decimal digits | "," |
//     list (w units) | 0 | padding
//     written as 2 x (s + w) + 68 bytes; the padding carries no meaning.
//     The list of message 2 is "word,frequency," per word; that of message
//     14 is the words joined by ",".
//   word list (reply to message 1): "word,frequency," per word, then 0.
//   vocabulary text (message 4 both ways, launch argument):
//     ASCII "language_level_dialect_maxWords_generality" and its NUL,
//     at most 63 characters.
//   toolbar frame, integers (reply to message 5): int32 x, y, width,
//     height, 16 bytes.
//   toolbar frame, floats (message 6 to the companion): double x, y,
//     width, height, 32 bytes; longer blocks are read from their start.
//   parameters (reply to message 12): ASCII "maxWords,generality" and its
//     NUL.
//   speech text (message 11): an optional byte-order mark, then the text's
//     units, no terminator.
//   seed (message 1): UTF-16 text and its 0 unit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Port names: the main program's and the companion's.
inline constexpr const char *kVLNKMainPort = "com.tavix.varnel";
inline constexpr const char *kVLNKCompanionPort = "com.varnel.tavix";

// Message ids.
enum {
    kVLNKMsgSearch = 1,         // main asks: seed -> word list
    kVLNKMsgTopic = 2,          // companion posts its current topic
    kVLNKMsgClear = 3,          // both ways: clear / cleared
    kVLNKMsgVocab = 4,          // main posts / companion asks the vocabulary text
    kVLNKMsgToolbarRect = 5,    // companion asks the toolbar frame
    kVLNKMsgShow = 6,           // main: show beside the toolbar; companion: shown
    kVLNKMsgHide = 7,           // main: hide; companion: hidden
    kVLNKMsgToggle = 8,         // main: toggle visibility
    kVLNKMsgIsVisible = 9,      // main asks: one byte, window visible
    kVLNKMsgQuit = 10,          // main: quit
    kVLNKMsgSpeak = 11,         // companion posts a text to speak
    kVLNKMsgParams = 12,        // main asks: "maxWords,generality"
    kVLNKMsgGeneralities = 13,  // main asks: keyword counter -> document counts
    kVLNKMsgImport = 14,        // companion posts a word list to import
    kVLNKMsgFrequencies = 15    // main asks: keyword counter -> frequency sums
};

// Time-outs of every send and of every awaited reply, in seconds.
inline constexpr double kVLNKSendTimeout = 1.0;
inline constexpr double kVLNKReceiveTimeout = 1.0;

// Limits of the text forms.
enum {
    kVLNKVocabMaxChars = 63,   // vocabulary text without its NUL
    kVLNKVocabMaxFields = 16,  // fields of a vocabulary text
    kVLNKParamsMinBytes = 4,   // a parameter reply, NUL included
    kVLNKParamsMaxBytes = 255,
    kVLNKTopicPadBytes = 68  // the topic block's fixed part
};

// One word of a word list with its frequency.
struct VLNKWord {
    std::u16string word;
    int frequency;
};

// The vocabulary description.
struct VLNKVocab {
    int language;    // 1 English, 2 French, 3 Spanish, 4 German
    int level;       // compared only
    int dialect;     // the vocabulary's dialect code
    int maxWords;    // maximum number of topic words; 0 when not given
    int generality;  // a percentage; 0 when not given
};

// ---- Topic block (messages 2 and 14) ----

// The block for seed, count and list, 2 x (s + w) + 68 bytes.
std::string VLNK_EncodeTopic(const std::u16string &seed, int count, const std::u16string &list);

// Reads a topic block of nBytes: *seed the units before the first 0 unit,
// *rest the units after it up to the next 0 unit or the block's end (the
// count field and the list). 0 for a null block or one without a 0 unit
// after the seed (then neither output is touched).
int VLNK_DecodeTopic(const void *data, size_t nBytes, std::u16string *seed, std::u16string *rest);

// ---- Word lists ----

// "word,frequency," for each word.
std::u16string VLNK_FormatWordList(const std::vector<VLNKWord> &words);

// Reads the comma-separated fields of text (nUnits units; a 0 unit ends it
// early). With skipCount the first field (the count) is skipped. Then the
// fields are taken in pairs, word and frequency: a pair with a non-empty
// word and a frequency of 1 to 9 decimal digits becomes an entry; other
// pairs are skipped one by one. Replaces *words; returns their number.
int VLNK_ParseWordList(const unsigned short *text, size_t nUnits, int skipCount,
                       std::vector<VLNKWord> *words);

// Reads an import list: after the count field, the words separated by ","
// (empty ones left out). Replaces *words (frequencies 0); their number.
int VLNK_ParseImportList(const unsigned short *text, size_t nUnits, std::vector<VLNKWord> *words);

// ---- Terminated and plain UTF-16 texts ----

// The text and its 0 unit, as bytes.
std::string VLNK_EncodeTerminated(const std::u16string &text);

// The units of a block up to its first 0 unit or its end (an odd last byte
// is ignored).
std::u16string VLNK_DecodeTerminated(const void *data, size_t nBytes);

// The speech block: a byte-order mark, then the units.
std::string VLNK_EncodeSpeech(const std::u16string &text);

// The units of a speech block (exactly its length; an odd last byte is
// ignored). A leading mark is dropped; a swapped mark (0xFFFE) swaps the
// bytes of every unit.
std::u16string VLNK_DecodeSpeech(const void *data, size_t nBytes);

// ---- Vocabulary text ----

// "%d_%d_%d_%d_%d" of vocab; "" when it would pass kVLNKVocabMaxChars.
std::string VLNK_FormatVocab(const VLNKVocab &vocab);

// Parses a vocabulary text of at most nBytes bytes (it ends at a NUL or
// there). Clears *vocab first. 1 on success; 0 with a reason in *why
// (static text; may be null) for: an empty text ("empty"), no field or more
// than kVLNKVocabMaxFields fields ("split"), language 0 ("language"), fewer
// than three fields or dialect 0 ("dialect"). Numbers read as the standard
// decimal conversion does: leading digits, else 0.
int VLNK_ParseVocab(const char *text, size_t nBytes, VLNKVocab *vocab, const char **why);

// ---- Toolbar frame ----

std::string VLNK_EncodeRectInts(int x, int y, int width, int height);
// Exactly 16 bytes: 1 and xywh[4]; else 0, nothing written.
int VLNK_DecodeRectInts(const void *data, size_t nBytes, int xywh[4]);

std::string VLNK_EncodeRectDoubles(double x, double y, double width, double height);
// At least 32 bytes: 1 and xywh[4]; else 0, nothing written.
int VLNK_DecodeRectDoubles(const void *data, size_t nBytes, double xywh[4]);

// ---- Parameters ----

// "%d,%d" and its NUL.
std::string VLNK_FormatParams(int maxWords, int generality);
// A reply of kVLNKParamsMinBytes to kVLNKParamsMaxBytes bytes whose text
// (up to a NUL or its end) holds at least two ","-separated fields; 1 with
// both numbers read as the standard decimal conversion does, else 0.
int VLNK_ParseParams(const void *data, size_t nBytes, int *maxWords, int *generality);
