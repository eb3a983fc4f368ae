// Typing context (prefix ConMan_): the characters the user most recently
// typed into the host application, kept in a fixed ring of UTF-16 units, and
// the questions prediction, learning, speech and abbreviation expansion ask
// about them: the partial word before the caret, the previous word and the
// delimiter after it, the run of previous words that may form a dictionary
// phrase, the last sentence, and whether the last keystroke completed a word
// or a sentence.
//
// Design. One instance per process in module-static state; main thread
// only; nothing allocates.
//
// The ring holds kConManRingUnits slots but at most kConManRingUnits - 1
// characters: storing into a full ring drops the oldest one. Ring indexes
// run 0 .. kConManRingUnits - 1 and -1 stands for "no position".
//
// Blocks: a block is a maximal run of adjacent characters that are either
// all word delimiters or all word characters (a hyphen between two word
// characters and every apostrophe count as word characters). Blocks are
// numbered from the caret back: block 0 holds the last character, block 1
// the run before it, and so on. Only the kConManMaxBlocks newest blocks are
// recorded; an empty ring has exactly one recorded block, starting at -1.
// The table is rebuilt after every change, except between
// ConMan_BeginBatchBuffering and ConMan_EndBatchBuffering, where a refill of
// the whole context from the host document rebuilds it once at the end.
//
// Words are at most kConManMaxWordUnits UTF-16 units; a longer run of word
// characters is treated as no word at all. Every string result is
// NUL-terminated; lengths are in UTF-16 units without the terminator.
#pragma once

enum {
    kConManRingUnits = 500,         // ring slots; the ring holds one character fewer
    kConManMaxBlocks = 16,          // newest blocks recorded
    kConManMaxSentenceDelims = 20,  // sentence delimiters kept by ConMan_Init
    kConManMaxWordUnits = 45,       // longest word; word buffers hold 46 units
    kConManWordBufferUnits = 46
};

// ---- Lifecycle -------------------------------------------------------------

// Keeps the sentence delimiters (a NUL-terminated string; the first 20 units
// of a longer one, none for null), ends batch mode, empties the ring and
// clears the three keystroke flags. Returns 1.
int ConMan_Init(const unsigned short *delimiters);
// Empties the ring and clears the three keystroke flags; the sentence
// delimiters, batch mode and the buffer mark stay. Returns 1.
int ConMan_Clear();
// Does nothing; called at shutdown.
void ConMan_Done();

// ---- Input -----------------------------------------------------------------

// Adds one keystroke. Control characters other than backspace, TAB, LF and
// CR are not stored; backspace 0x08 removes the last character; apostrophe
// forms and the grave accent are stored as U+0027, a no-break space as a
// space. Every call first clears the three flags below, then sets those this
// keystroke earns.
void ConMan_NewCharacter(unsigned short ch);
// ConMan_NewCharacter(ch); returns 1.
int ConMan_SimulateKeystroke(unsigned short ch);
// Between these two calls characters are stored without rebuilding the
// block table; the end call rebuilds it once and returns 1.
void ConMan_BeginBatchBuffering();
int ConMan_EndBatchBuffering();

// Flags of the last ConMan_NewCharacter call, 1 or 0: it ended a word (a
// word delimiter after a partial word of 1 to 45 units); it ended a sentence
// (white space after a sentence delimiter); it was the second space after a
// sentence delimiter.
int ConMan_IsCompleteWord();
int ConMan_IsCompleteSentence();
int ConMan_IsDblSpaceCompleteSentence();

// ---- Queries ---------------------------------------------------------------

// The partial word before the caret into dest (at least 46 units); its
// length, or 0 with an empty dest when the caret is not after a word or the
// word is longer than 45 units. 0 for a null dest.
int ConMan_GetContext(unsigned short *dest);
// The same with the full stop counted as a word character.
int ConMan_GetContextIncludingPeriods(unsigned short *dest);

// The last complete word into dest (at least 46 units) and the first
// character of the delimiter run after it into *delimiterOut (which may be
// null). Returns the word's length, or 0 with an empty dest when there is no
// such word among the recorded blocks or it is longer than 45 units.
int ConMan_GetPreviousWord(unsigned short *dest, unsigned short *delimiterOut);

// The longest run of complete words separated by single spaces that ends
// wordsBack words before the current position (0: before the word being
// typed or, after a delimiter, the last word), copied as typed into dest of
// capacity units. 1 on success, else 0 with an empty dest (when capacity
// allows).
int ConMan_GetLongestPossiblePrevWordString(int wordsBack, unsigned short *dest, int capacity);

// The characters of blocks older down to newer (older >= newer >= 0), oldest
// first, into dest of capacity units. 1 on success (an empty ring gives an
// empty string); 0 with an empty dest (when capacity allows) for a null
// dest, block numbers that are not recorded, or a range that does not fit
// with its terminator.
int ConMan_GetStringContainingBlocks(int older, int newer, unsigned short *dest, int capacity);

// The last sentence (up to and including its sentence delimiter) into dest,
// which holds maxLength units. Returns its length, or 0 with an empty dest
// when the ring is empty or the sentence is not shorter than maxLength.
// *boundaryFoundOut (may be null) becomes 1 when the sentence's beginning
// lies inside the ring, else 0.
int ConMan_GetPreviousSentence(unsigned short *dest, int maxLength, int *boundaryFoundOut);

// The last character into *out; 0 when the ring is empty, else 1.
int ConMan_GetLastCharacterInBuffer(unsigned short *out);

// 1 when ch is one of the 29 punctuation characters the context knows
// ($ % # @ ^ + . , ; : " « » / ? [ ] { } \ | ( ) * & ! LF FF TAB), else 0.
int ConMan_IsPunctuationW(unsigned short ch);
// 1 when ch is a control character the context never stores (0x00..0x07,
// 0x0B, 0x0C, 0x0E..0x1F, 0x7F), else 0.
int ConMan_ShouldIgnoreW(unsigned short ch);

// 1 when the ring ends in one or more white-space characters preceded by a
// sentence delimiter, else 0.
int ConMan_AtBeginningOfSentence();
// On a NUL-terminated string: p[0] is a sentence delimiter and p[1] white
// space; p[0] is a sentence delimiter and p[1], p[2] are spaces. 1 or 0.
int ConMan_IsSentenceDelimiter(const unsigned short *p);
int ConMan_IsDblSpaceSentenceDelimiter(const unsigned short *p);

// The whole ring, oldest first, into dest of capacity units. 1 on success;
// 0 (with an empty dest when capacity allows) for a null dest, capacity <= 0
// or a ring that does not fit with its terminator.
int ConMan_GetKeystrokeBuffer(unsigned short *dest, int capacity);
// Marks the position n characters back from the end (1: the last
// character; n <= 0: the end itself; -1 when the ring holds fewer than n
// characters). Returns 1.
int ConMan_MarkBufferLocationW(int n);
// The characters from the mark to the end, as ConMan_GetKeystrokeBuffer
// copies them. A mark of -1, at the end, or at a position that no longer
// holds a character gives an empty string and 1.
int ConMan_GetBufferFromMark(unsigned short *dest, int capacity);

// ---- Ring primitives -------------------------------------------------------

// Index of the oldest / the last character, -1 when the ring is empty.
int ConMan_qGetFirst();
int ConMan_qGetLast();
// The index after i: -1 after the last character, for i >= 500 or on an
// empty ring; the first index for a negative i.
int ConMan_qGetNext(int i);
// The index before i: -1 before the oldest character, for i >= 500 or on an
// empty ring; the last index for a negative i.
int ConMan_qGetPrev(int i);
// Stores ch as it is (no mapping, flags or block update); a full ring drops
// its oldest character.
void ConMan_qAddTail(unsigned short ch);
// Removes the last character into *out (may be null); 0 when the ring is
// empty, else 1. No flags or block update.
int ConMan_qRemoveTail(unsigned short *out);
// Positions from a to b inclusive: b - a + 1, plus 500 when b < a.
int ConMan_qNumChars(int a, int b);
// Next and previous ring index: 499 -> 0 and 0 -> 499. Any argument gives an
// index of the ring.
int ConMan_inch(int i);
int ConMan_dech(int i);

// 1 when block k is recorded and is a run of word delimiters, else 0.
int IsBlockWordDelimiter(int k);
