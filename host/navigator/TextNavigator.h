// Text navigator base: the abstract navigator over the document of the
// focused control of a host application.
//
// Each concrete navigator supplies a handful of primitives (the document
// limits, the selection - called the highlight -, selecting a range, the
// text of a range, binding to and releasing the host); this class turns them
// into what the rest of the program uses: single characters by position
// through a cached window of text, word and sentence boundaries, moving the
// highlight word by word and sentence by sentence, the text of a range, the
// word at the caret with the word before it, and the selected text.
//
// Positions are indexes of UTF-16 units in the host's document as the
// concrete navigator counts them; a range is [start, end), start inclusive,
// end exclusive.
//
// Design. Host reads are slow (round trips to another process), so
// characters are read through a window of document text, m_strBuffer over
// [m_nBufferStart, m_nBufferEnd); the host is asked again only when a
// position leaves the window. Moving backwards, a refill centres the window
// on the position; moving forwards, it ends half a window past it. The
// window asks for m_nBufferWindow units: 700 at first, 46 for good after
// the first GetDocumentTextWithRefresh or GetClosestWord (short windows keep
// the per-keystroke caret reads short).
//
// Window rule: the unit at position p, m_nBufferStart <= p < m_nBufferEnd,
// is m_strBuffer[p - m_nBufferStart] when the buffer is that long. A
// navigator may deliver fewer units than the range it reports; positions
// past the delivered text read as 0 until the window is refilled elsewhere.
// Every scan treats a character that reads as 0 (also a NUL in the text) as
// a failure.
//
// Everything a concrete navigator reports comes from another application
// and is not trusted: document limits that are negative or inverted are
// refused (the document counts as empty and the refresh fails), and a
// delivered range or text that does not cover a position never lets that
// position be read out of the buffer.
//
// Word boundaries come from the vocabulary store's context test
// (TVXDictMan_IsWordDlmtrInContext) alone; the navigator's own word
// delimiter set serves only IsDelimiter. A sentence ends at a unit of the
// sentence set that is followed by white space (or ends the document) and
// is no abbreviation with the word before it ("Mr."), and at every CR or LF.
// Which words are abbreviations is the controller's knowledge: it installs
// its test with SetAbbreviationTest when it starts (tests install their
// own); without one no word is an abbreviation.
//
// Failures answer 0, trace on channel 1 and leave the outputs unset unless
// said otherwise; nothing throws. Main thread only.
#pragma once

#include "MapCommon/FlexStr.h"

// 1 when word (UTF-16, terminated, ending in the sentence unit, "Mr.") is a
// known abbreviation, so that unit ends no sentence.
typedef int (*TextNavAbbreviationTest)(const unsigned short *word);

class CTextNavigatorW {
public:
    // Installs the abbreviation test every navigator uses; null removes it.
    static void SetAbbreviationTest(TextNavAbbreviationTest test);

    // Empty delimiter sets, an empty window of 700 units, all positions 0.
    CTextNavigatorW();
    // The same, with the delimiter sets stored as SetDelimiters stores them.
    CTextNavigatorW(const unsigned short *sentenceDelimiters, const unsigned short *wordDelimiters);
    virtual ~CTextNavigatorW();

    CTextNavigatorW(const CTextNavigatorW &) = delete;
    CTextNavigatorW &operator=(const CTextNavigatorW &) = delete;

    // ---- Operations of the concrete navigators -----------------------------

    // Binds the navigator to the host's current focus; 1 when it can be used.
    virtual int Init() = 0;
    // Releases what Init took from the host.
    virtual int Close() = 0;
    // The selection as start and end positions; 1, or 0 when it cannot be read.
    virtual int GetHighlightRange(int *start, int *end) = 0;
    // The first position and the end position of the document; 1 or 0.
    virtual int GetDocumentLimits(int *start, int *end) = 0;
    // Selects [start, end) in the host; 1 or 0.
    virtual int SetHighlightRange(int start, int end) = 0;
    // 1 while the host side the navigator reads is still there.
    virtual int IsTargetValid() = 0;
    // 1 when the document is one linear text that positions step through.
    virtual int IsLiner() = 0;
    // Empties the window (its range becomes [0, 0); the text is kept).
    virtual void ClearInternalBuffer();
    // Base: 1.
    virtual int IsWritable();
    // Base: 0.
    virtual int IsSelectedTextMutable();
    // Base: 0.
    virtual int IsUsingAccessibility();
    // Base: does nothing and answers 0.
    virtual int ReplaceSelectedText(const unsigned short *text);
    // Tells the host that read mode starts. Base: does nothing, answers 1.
    virtual int SendStartReadModeNotification();
    // Tells the host that read mode ends. Base: does nothing.
    virtual void SendFinishReadModeNotification() const;
    // The selected text. Base: GetSelectedText without the positions.
    virtual int GetSelectedTextNoIndex(CFlexStr<unsigned short> &text);
    // Puts the units of [start, end) into text, at most maxLength of them
    // where the navigator honours the limit, and reports the range it
    // delivered in *gotStart and *gotEnd; 1 or 0.
    virtual int GetDocumentSubRangeText(int start, int end, CFlexStr<unsigned short> &text,
                                        int maxLength, int *gotStart, int *gotEnd) = 0;

    // ---- Shared operations (1 success, 0 failure unless said otherwise) ----

    // Copies both delimiter sets (null empties a set); always 1.
    int SetDelimiters(const unsigned short *sentenceDelimiters,
                      const unsigned short *wordDelimiters);
    // ch is in the sentence set (kind 1) or the word set (any other kind).
    bool IsDelimiter(int kind, unsigned short ch) const;
    // Reads the document limits and then the selection into the cached
    // fields; the selection read's result, or 0 when the limits cannot be
    // read or are refused (negative start, end before start: the cached
    // document becomes [0, 0)).
    int UpdateDocumentRanges();
    // The unit at position, through the window (the cached limits are used
    // as they stand); 0 when it cannot be read.
    unsigned short GetCharInPosition(int position);
    // Refills the window with [start, end) from the host; the navigator's
    // result, or 0 with an empty window.
    int FillBufferWithDocumentSubRange(int start, int end);
    // 1 when the unit at position is a word delimiter in its context; 0
    // outside the cached limits.
    int IsWordDelimiterInPosition(int position);

    // Word scans from position toward the document start (Backward) or end
    // (Forward). Mode 0 stops at the first word delimiter, mode 1 at the
    // first unit that is not one; *found gets the stop. A walk that passes
    // the start gives the document start, one that reaches the end gives the
    // document end; a forward walk starting beyond the end leaves *found as
    // it was. 0 when a visited unit reads as 0.
    int ScanWordDelimiterBackward(int mode, int position, int *found);
    int ScanWordDelimiterForward(int mode, int position, int *found);
    // Sentence scans: *found gets the sentence end (see the design note);
    // passing the start gives the document start, reaching the end the
    // document end. Forward, a line break followed by text ends the sentence
    // on the unit before the break. 0 when a visited unit reads as 0.
    int ScanSentenceDelimiterBackward(int position, int *found);
    int ScanSentenceDelimiterForward(int position, int *found);

    // Word and sentence ranges around position (clamped into the document).
    // Each refreshes the cached limits first and fails for an empty document.
    int FindPreviousWord(int position, int *start, int *end);
    int FindCurrentWord(int position, int *start, int *end);
    int FindNextWord(int position, int *start, int *end);
    int FindPreviousSentence(int position, int *start, int *end);
    int FindCurrentSentence(int position, int *start, int *end);
    int FindNextSentence(int position, int *start, int *end);

    // Highlight steps: read the selection, find from its start (Previous,
    // Current) or its end (Next), select the result; SetHighlightRange's
    // answer, or 0 with the host's selection untouched.
    int HighlightPreviousWord();
    int HighlightCurrentWord();
    int HighlightNextWord();
    int HighlightPreviousSentence();
    int HighlightCurrentSentence();
    int HighlightNextSentence();

    // The selected text and its range (either pointer may be null). Units
    // that read as 0 are left out; 0 only when the selection cannot be read.
    int GetSelectedText(CFlexStr<unsigned short> &text, int *start, int *end);
    // The text of [start, end), which must lie inside the document; 0 when
    // it does not or a unit reads as 0 (text then holds the units before).
    int GetDocumentText(CFlexStr<unsigned short> &text, int start, int end);
    // As GetDocumentText, but first refills the window from start so that
    // the text near start is fresh; switches to 46-unit windows.
    int GetDocumentTextWithRefresh(CFlexStr<unsigned short> &text, int start, int end);
    // The word at (or ending just before) position, clamped onto the
    // document's last unit, and the word before it when exactly one space
    // separates them; empty ranges start at the word start. *charAfter gets
    // the unit after the word unless the word ends the document. Switches to
    // 46-unit windows. Output pointers may be null.
    int GetClosestWord(int position, int *wordStart, int *wordEnd, int *prevStart, int *prevEnd,
                       CFlexStr<unsigned short> &word, CFlexStr<unsigned short> &prevWord,
                       unsigned short *charAfter);
    // The window's text (empty for an empty window) and range; always 1.
    int GetCurrentBuffer(CFlexStr<unsigned short> &text, int *start, int *end) const;

protected:
    CFlexStr<unsigned short> m_strBuffer;              // the window's text
    CFlexStr<unsigned short> m_strSentenceDelimiters;  // sentence delimiter units
    CFlexStr<unsigned short> m_strWordDelimiters;      // word delimiter units
    int m_nBufferWindow;                               // units a refill asks for: 700, then 46
    int m_nBufferStart;                                // window range [start, end) in the document
    int m_nBufferEnd;
    int m_nDocStart;  // document limits as last read
    int m_nDocEnd;
    int m_nHighlightStart;  // selection as last read
    int m_nHighlightEnd;

private:
    int beginFind(const char *name, int *position);
    int clampToDocument(int position) const;
    int afterEnd(int end) const;
    int wordStartAfter(int stop);
    int readRange(CFlexStr<unsigned short> &text, int start, int end);
    int unitInWindow(int position, unsigned short *unit) const;
    int endsSentence(int position, int forward, int *ends);
    int isAbbreviationBefore(int position, unsigned short delimiter);
};
