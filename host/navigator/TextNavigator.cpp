// Text navigator base: see TextNavigator.h.
#include "host/navigator/TextNavigator.h"

#include <algorithm>

#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2Map.h"
#include "store/TVXDictManWords.h"

// Units a refill asks for at first, and for good after the first caret read.
static const int kWindowUnits = 700;
static const int kCaretWindowUnits = 46;
// The most units a refill lets the navigator deliver.
static const int kRefillMaxUnits = 2000;

static const unsigned short kTab = 0x0009;
static const unsigned short kLineFeed = 0x000A;
static const unsigned short kCarriageReturn = 0x000D;
static const unsigned short kSpace = 0x0020;

// The abbreviation test the controller installed; null: none.
static TextNavAbbreviationTest s_isAbbreviation = nullptr;

void CTextNavigatorW::SetAbbreviationTest(TextNavAbbreviationTest test) { s_isAbbreviation = test; }

static bool isLineBreak(unsigned short ch) { return ch == kCarriageReturn || ch == kLineFeed; }

static bool isWhite(unsigned short ch) {
    return ch == kTab || ch == kLineFeed || ch == kCarriageReturn || ch == kSpace;
}

// The unit as the scans see it: typographic apostrophes and the grave accent
// (and 0xD5, the apostrophe of the old Mac character set) become the ASCII
// apostrophe, the no-break space a space.
static unsigned short normalised(unsigned short ch) {
    if (ch == 0x0060 || ch == 0x00D5 || UCS2Map_IsApostrophe(ch)) return 0x0027;
    if (ch == 0x00A0) return kSpace;
    return ch;
}

// ---------------------------------------------------------------------------
// Construction and the simple operations

CTextNavigatorW::CTextNavigatorW()
    : m_nBufferWindow(kWindowUnits),
      m_nBufferStart(0),
      m_nBufferEnd(0),
      m_nDocStart(0),
      m_nDocEnd(0),
      m_nHighlightStart(0),
      m_nHighlightEnd(0) {}

CTextNavigatorW::CTextNavigatorW(const unsigned short *sentenceDelimiters,
                                 const unsigned short *wordDelimiters)
    : CTextNavigatorW() {
    SetDelimiters(sentenceDelimiters, wordDelimiters);
}

CTextNavigatorW::~CTextNavigatorW() {}

void CTextNavigatorW::ClearInternalBuffer() {
    m_nBufferStart = 0;
    m_nBufferEnd = 0;
}

int CTextNavigatorW::IsWritable() { return 1; }

int CTextNavigatorW::IsSelectedTextMutable() { return 0; }

int CTextNavigatorW::IsUsingAccessibility() { return 0; }

int CTextNavigatorW::ReplaceSelectedText(const unsigned short *) { return 0; }

int CTextNavigatorW::SendStartReadModeNotification() { return 1; }

void CTextNavigatorW::SendFinishReadModeNotification() const {}

int CTextNavigatorW::GetSelectedTextNoIndex(CFlexStr<unsigned short> &text) {
    return GetSelectedText(text, nullptr, nullptr);
}

int CTextNavigatorW::SetDelimiters(const unsigned short *sentenceDelimiters,
                                   const unsigned short *wordDelimiters) {
    // Assigning null would keep the old set; null empties it.
    if (sentenceDelimiters != nullptr) {
        m_strSentenceDelimiters = sentenceDelimiters;
    } else {
        m_strSentenceDelimiters.Empty();
    }
    if (wordDelimiters != nullptr) {
        m_strWordDelimiters = wordDelimiters;
    } else {
        m_strWordDelimiters.Empty();
    }
    return 1;
}

bool CTextNavigatorW::IsDelimiter(int kind, unsigned short ch) const {
    const CFlexStr<unsigned short> &set = kind == 1 ? m_strSentenceDelimiters : m_strWordDelimiters;
    return ch != 0 && set.Find(ch) >= 0;
}

int CTextNavigatorW::UpdateDocumentRanges() {
    // A navigator that leaves the outputs alone on failure keeps the old
    // limits, as if it had written them.
    int docStart = m_nDocStart;
    int docEnd = m_nDocEnd;
    int rc = GetDocumentLimits(&docStart, &docEnd);
    if (docStart < 0 || docEnd < docStart) {
        // Positions are unit indexes: such limits are no document, and every
        // step past them could leave the int range.
        if (rc) {
            Dbg1(
                "[Failed] CTextNavigatorW::UpdateDocumentRanges > document limits (%d,%d) "
                "refused\n",
                docStart, docEnd);
        }
        docStart = 0;
        docEnd = 0;
        rc = 0;
    }
    m_nDocStart = docStart;
    m_nDocEnd = docEnd;
    if (!rc) return 0;
    return GetHighlightRange(&m_nHighlightStart, &m_nHighlightEnd);
}

int CTextNavigatorW::GetCurrentBuffer(CFlexStr<unsigned short> &text, int *start, int *end) const {
    if (m_nBufferStart < m_nBufferEnd) {
        text = m_strBuffer;
    } else {
        text.Empty();
    }
    if (start != nullptr) *start = m_nBufferStart;
    if (end != nullptr) *end = m_nBufferEnd;
    return 1;
}

// ---------------------------------------------------------------------------
// The window

// 1 and the unit when position lies in the window and the buffer holds it.
// Index arithmetic is 64-bit: the window's range comes from the navigator.
int CTextNavigatorW::unitInWindow(int position, unsigned short *unit) const {
    if (position < m_nBufferStart || position >= m_nBufferEnd) return 0;
    long long index = (long long)position - m_nBufferStart;
    if (index >= m_strBuffer.GetLength()) return 0;
    *unit = m_strBuffer.GetAt((int)index);
    return 1;
}

int CTextNavigatorW::FillBufferWithDocumentSubRange(int start, int end) {
    // A navigator that reports no range delivered an empty window.
    int gotStart = start;
    int gotEnd = start;
    int rc = GetDocumentSubRangeText(start, end, m_strBuffer, kRefillMaxUnits, &gotStart, &gotEnd);
    if (!rc) {
        m_nBufferStart = 0;
        m_nBufferEnd = 0;
        return 0;
    }
    int nUnits = m_strBuffer.GetLength();
    int first = 0;
    while (first < nUnits && normalised(m_strBuffer.GetAt(first)) == m_strBuffer.GetAt(first))
        ++first;
    if (first < nUnits) {
        unsigned short *units = m_strBuffer.GetBuffer(nUnits);
        if (units == nullptr) {
            Dbg1("[Failed] CTextNavigatorW::FillBufferWithDocumentSubRange > no memory\n");
            m_nBufferStart = 0;
            m_nBufferEnd = 0;
            return 0;
        }
        for (int i = first; i < nUnits; ++i) units[i] = normalised(units[i]);
        m_strBuffer.ReleaseBuffer(nUnits);
    }
    m_nBufferStart = gotStart;
    m_nBufferEnd = gotEnd;
    return rc;
}

unsigned short CTextNavigatorW::GetCharInPosition(int position) {
    unsigned short unit = 0;
    if (position < m_nDocStart || position >= m_nDocEnd) {
        Dbg1("CTextNavigatorW::GetCharInPosition > requested position (%d) out of range (%d,%d)\n",
             position, m_nDocStart, m_nDocEnd);
    } else if (position >= m_nBufferStart && position < m_nBufferEnd) {
        if (!unitInWindow(position, &unit)) {
            Dbg1("CTextNavigatorW::GetCharInPosition > buffer length discrepancy\n");
        }
    } else {
        long long window = m_nBufferWindow;
        long long start, end;
        if (position < m_nBufferStart) {
            // Moving backwards: centre the window on the position.
            start = std::max<long long>(m_nDocStart, position - window / 2);
            end = std::min<long long>(m_nDocEnd, start + window);
        } else {
            // Moving forwards: end half a window past the position.
            end = std::min<long long>(m_nDocEnd, position + window / 2);
            start = std::max<long long>(m_nDocStart, end - window);
        }
        if (FillBufferWithDocumentSubRange((int)start, (int)end) &&
            !unitInWindow(position, &unit)) {
            Dbg1(
                "CTextNavigatorW::GetCharInPosition> buffer length discrepancy - cannot satisfy "
                "request for position %d\n",
                position);
        }
    }
    if (unit == 0) {
        Dbg1("CTextNavigatorW::GetCharInPosition > Couldn't get character in position %d\n",
             position);
    }
    return unit;
}

// ---------------------------------------------------------------------------
// Word and sentence scans

int CTextNavigatorW::IsWordDelimiterInPosition(int position) {
    if (position < m_nDocStart || position >= m_nDocEnd) return 0;
    unsigned short previous = position == m_nDocStart ? 0 : GetCharInPosition(position - 1);
    unsigned short unit = GetCharInPosition(position);
    unsigned short next = position + 1 < m_nDocEnd ? GetCharInPosition(position + 1) : 0;
    return TVXDictMan_IsWordDlmtrInContext(previous, unit, next) ? 1 : 0;
}

int CTextNavigatorW::ScanWordDelimiterBackward(int mode, int position, int *found) {
    for (int q = position; q >= m_nDocStart; --q) {
        if (GetCharInPosition(q) == 0) return 0;
        int isDelimiter = IsWordDelimiterInPosition(q);
        if (mode == 0 ? isDelimiter : !isDelimiter) {
            *found = q;
            return 1;
        }
    }
    *found = m_nDocStart;
    return 1;
}

int CTextNavigatorW::ScanWordDelimiterForward(int mode, int position, int *found) {
    if (position > m_nDocEnd) return 1;
    for (int q = position; q < m_nDocEnd; ++q) {
        if (GetCharInPosition(q) == 0) return 0;
        int isDelimiter = IsWordDelimiterInPosition(q);
        if (mode == 0 ? isDelimiter : !isDelimiter) {
            *found = q;
            return 1;
        }
    }
    *found = m_nDocEnd;
    return 1;
}

// 1 when the word before the delimiter at position, joined with the
// delimiter, is a vocabulary entry ("Mr."); a word that cannot be found or
// read counts as none.
int CTextNavigatorW::isAbbreviationBefore(int position, unsigned short delimiter) {
    int start = 0, end = 0;
    if (!FindPreviousWord(position, &start, &end)) return 0;
    CFlexStr<unsigned short> word;
    if (!GetDocumentText(word, start, end)) return 0;
    word += delimiter;
    return s_isAbbreviation != nullptr && s_isAbbreviation(word) ? 1 : 0;
}

// Whether the sentence-set unit at position ends a sentence: followed by
// white space (forward scans: white space that is also a word delimiter) or
// the last unit, and no abbreviation. 0 when a unit reads as 0.
int CTextNavigatorW::endsSentence(int position, int forward, int *ends) {
    *ends = 0;
    unsigned short delimiter = GetCharInPosition(position);
    if (delimiter == 0) return 0;
    if (position + 1 < m_nDocEnd) {
        unsigned short next = GetCharInPosition(position + 1);
        if (next == 0) return 0;
        if (!isWhite(next)) return 1;
        if (forward && !IsWordDelimiterInPosition(position + 1)) return 1;
    }
    *ends = isAbbreviationBefore(position, delimiter) ? 0 : 1;
    return 1;
}

int CTextNavigatorW::ScanSentenceDelimiterBackward(int position, int *found) {
    for (int q = position; q >= m_nDocStart; --q) {
        unsigned short ch = GetCharInPosition(q);
        if (ch == 0) return 0;
        int ends = isLineBreak(ch) ? 1 : 0;
        if (!ends && IsDelimiter(1, ch) && !endsSentence(q, 0, &ends)) return 0;
        if (ends) {
            *found = q;
            return 1;
        }
    }
    *found = m_nDocStart;
    return 1;
}

int CTextNavigatorW::ScanSentenceDelimiterForward(int position, int *found) {
    if (position > m_nDocEnd) return 1;
    for (int q = position; q < m_nDocEnd; ++q) {
        unsigned short ch = GetCharInPosition(q);
        if (ch == 0) return 0;
        if (isLineBreak(ch)) {
            // The break belongs to the sentence only when more white space
            // follows (a blank line); a CR LF pair or a break followed by
            // text ends the sentence on the unit before the break.
            int end = q;
            if (q + 1 < m_nDocEnd) {
                unsigned short next = GetCharInPosition(q + 1);
                if (next == 0) return 0;
                unsigned short other = ch == kCarriageReturn ? kLineFeed : kCarriageReturn;
                if (!isWhite(next) || !IsWordDelimiterInPosition(q + 1) || next == other)
                    end = q - 1;
            }
            *found = end;
            return 1;
        }
        int ends = 0;
        if (IsDelimiter(1, ch) && !endsSentence(q, 1, &ends)) return 0;
        if (ends) {
            *found = q;
            return 1;
        }
    }
    *found = m_nDocEnd;
    return 1;
}

// ---------------------------------------------------------------------------
// Find operations

// Refreshes the cached limits and clamps *position into the document; 0 for
// a failed refresh or an empty document.
int CTextNavigatorW::beginFind(const char *name, int *position) {
    if (!UpdateDocumentRanges()) return 0;
    if (m_nDocStart >= m_nDocEnd) {
        Dbg1("CTextNavigatorW::%s> nStartingPoint (%d) is out of range\n", name, *position);
        return 0;
    }
    *position = clampToDocument(*position);
    return 1;
}

// position clamped into [m_nDocStart, m_nDocEnd - 1]; m_nDocStart for an
// empty document.
int CTextNavigatorW::clampToDocument(int position) const {
    if (position > m_nDocEnd - 1) position = m_nDocEnd - 1;
    if (position < m_nDocStart) position = m_nDocStart;
    return position;
}

// One past a found end, except at the document end.
int CTextNavigatorW::afterEnd(int end) const { return end >= m_nDocEnd ? end : end + 1; }

// The first unit of a word whose backward delimiter scan stopped at stop.
// A scan that reaches the document start stops there whether or not that
// unit is a delimiter, so the unit decides.
int CTextNavigatorW::wordStartAfter(int stop) {
    if (stop == m_nDocStart && !TVXDictMan_IsWordDelimiter(GetCharInPosition(stop))) return stop;
    return stop + 1;
}

int CTextNavigatorW::FindPreviousWord(int position, int *start, int *end) {
    int p = position;
    if (!beginFind("FindPreviousWord", &p)) return 0;
    if (p == m_nDocStart) return 0;
    int before = p;
    if (!ScanWordDelimiterBackward(0, p, &before)) return 0;
    // A scan that ran off the start without meeting a delimiter was inside
    // the first word: there is no word before it.
    if (before == m_nDocStart && !IsWordDelimiterInPosition(before)) return 0;
    int last = before;
    if (!ScanWordDelimiterBackward(1, before, &last)) return 0;
    int first;
    if (last == m_nDocStart) {
        if (TVXDictMan_IsWordDelimiter(GetCharInPosition(last))) return 0;
        first = last;
    } else {
        int stop = last;
        if (!ScanWordDelimiterBackward(0, last, &stop)) return 0;
        first = wordStartAfter(stop);
    }
    *start = first;
    *end = last + 1;
    return 1;
}

int CTextNavigatorW::FindCurrentWord(int position, int *start, int *end) {
    int p = position;
    if (!beginFind("FindCurrentWord", &p)) return 0;
    int first = p;
    if (p != m_nDocStart) {
        int stop = p - 1;
        if (!ScanWordDelimiterBackward(0, p - 1, &stop)) return 0;
        first = wordStartAfter(stop);
    }
    int last = p;
    if (!ScanWordDelimiterForward(0, p, &last)) return 0;
    *start = first;
    *end = last;
    return 1;
}

int CTextNavigatorW::FindNextWord(int position, int *start, int *end) {
    int p = position;
    if (!beginFind("FindNextWord", &p)) return 0;
    int delimiter = p;
    if (!ScanWordDelimiterForward(0, p, &delimiter)) return 0;
    int first = delimiter;
    if (!ScanWordDelimiterForward(1, delimiter, &first)) return 0;
    int last = first;
    if (first != m_nDocEnd && !ScanWordDelimiterForward(0, first, &last)) return 0;
    *start = first;
    *end = last;
    return 1;
}

int CTextNavigatorW::FindCurrentSentence(int position, int *start, int *end) {
    int p = position;
    if (!beginFind("FindCurrentSentence", &p)) return 0;
    int sentenceEnd = p;
    if (p != m_nDocStart && !ScanSentenceDelimiterBackward(p - 1, &sentenceEnd)) return 0;
    int next = sentenceEnd;
    if (!ScanWordDelimiterForward(1, sentenceEnd, &next)) return 0;
    int first = next;
    if (next == m_nDocEnd) {
        // Only delimiters follow: take the sentence before them.
        Dbg1(
            "FindCurrentSentence> reached end of document - looking further backwards for "
            "complete sentence\n");
        first = sentenceEnd;
        if (sentenceEnd != m_nDocStart) {
            int last = sentenceEnd - 1;
            if (!ScanWordDelimiterBackward(1, sentenceEnd - 1, &last)) return 0;
            first = last;
            if (last != m_nDocStart) {
                int previousEnd = last - 1;
                if (!ScanSentenceDelimiterBackward(last - 1, &previousEnd)) return 0;
                if (!ScanWordDelimiterForward(1, previousEnd, &first)) return 0;
            }
        }
    }
    int last = first;
    if (first != m_nDocEnd) {
        if (!ScanSentenceDelimiterForward(first, &last)) return 0;
        last = afterEnd(last);
    }
    *start = first;
    *end = last;
    return 1;
}

int CTextNavigatorW::FindNextSentence(int position, int *start, int *end) {
    int p = position;
    if (!beginFind("FindNextSentence", &p)) return 0;
    int sentenceEnd = p, lastWordUnit = p;
    if (!ScanSentenceDelimiterBackward(p, &sentenceEnd)) return 0;
    if (!ScanWordDelimiterBackward(1, p, &lastWordUnit)) return 0;
    int first = p;
    if (sentenceEnd < lastWordUnit) {
        // p lies inside a sentence: skip to its end and past the delimiters.
        int currentEnd = p;
        if (!ScanSentenceDelimiterForward(p, &currentEnd)) return 0;
        if (!ScanWordDelimiterForward(1, currentEnd, &first)) return 0;
        // The scan stopped on the unit before a line break.
        if (first == currentEnd && currentEnd < m_nDocEnd &&
            !ScanWordDelimiterForward(1, currentEnd + 1, &first)) {
            return 0;
        }
    } else if (!ScanWordDelimiterForward(1, p, &first)) {
        return 0;
    }
    int last = first;
    if (!ScanSentenceDelimiterForward(first, &last)) return 0;
    *start = first;
    *end = afterEnd(last);
    return 1;
}

int CTextNavigatorW::FindPreviousSentence(int position, int *start, int *end) {
    int p = position;
    if (!beginFind("FindPreviousSentence", &p)) return 0;
    int sentenceEnd = p, lastUnit = p;
    if (!ScanSentenceDelimiterBackward(p, &sentenceEnd)) return 0;
    if (!ScanWordDelimiterBackward(1, sentenceEnd, &lastUnit)) return 0;
    // No sentence before: p lies in the first sentence (the backward scan
    // ran off the start), or only delimiters precede the sentence end. A
    // one-letter first sentence ("A. Two") ends right at the start and
    // still counts.
    if (lastUnit == m_nDocStart &&
        (sentenceEnd == m_nDocStart || IsWordDelimiterInPosition(lastUnit))) {
        return 0;
    }
    int previousEnd = lastUnit - 1;
    if (!ScanSentenceDelimiterBackward(lastUnit - 1, &previousEnd)) return 0;
    int first = previousEnd;
    if (!ScanWordDelimiterForward(1, previousEnd, &first)) return 0;
    int last = first;
    if (!ScanSentenceDelimiterForward(first, &last)) return 0;
    *start = first;
    *end = afterEnd(last);
    return 1;
}

// ---------------------------------------------------------------------------
// Highlight steps

int CTextNavigatorW::HighlightPreviousWord() {
    if (!GetHighlightRange(&m_nHighlightStart, &m_nHighlightEnd)) return 0;
    int start = 0, end = 0;
    if (!FindPreviousWord(m_nHighlightStart, &start, &end)) return 0;
    return SetHighlightRange(start, end);
}

int CTextNavigatorW::HighlightCurrentWord() {
    if (!GetHighlightRange(&m_nHighlightStart, &m_nHighlightEnd)) return 0;
    int start = 0, end = 0;
    if (!FindCurrentWord(m_nHighlightStart, &start, &end)) return 0;
    return SetHighlightRange(start, end);
}

int CTextNavigatorW::HighlightNextWord() {
    if (!GetHighlightRange(&m_nHighlightStart, &m_nHighlightEnd)) return 0;
    int start = 0, end = 0;
    if (!FindNextWord(m_nHighlightEnd, &start, &end)) return 0;
    return SetHighlightRange(start, end);
}

int CTextNavigatorW::HighlightPreviousSentence() {
    if (!GetHighlightRange(&m_nHighlightStart, &m_nHighlightEnd)) return 0;
    int start = 0, end = 0;
    if (!FindPreviousSentence(m_nHighlightStart, &start, &end)) return 0;
    return SetHighlightRange(start, end);
}

int CTextNavigatorW::HighlightCurrentSentence() {
    if (!GetHighlightRange(&m_nHighlightStart, &m_nHighlightEnd)) return 0;
    int start = 0, end = 0;
    if (!FindCurrentSentence(m_nHighlightStart, &start, &end)) return 0;
    return SetHighlightRange(start, end);
}

int CTextNavigatorW::HighlightNextSentence() {
    if (!GetHighlightRange(&m_nHighlightStart, &m_nHighlightEnd)) return 0;
    int start = 0, end = 0;
    if (!FindNextSentence(m_nHighlightEnd, &start, &end)) return 0;
    return SetHighlightRange(start, end);
}

// ---------------------------------------------------------------------------
// Text

int CTextNavigatorW::GetSelectedText(CFlexStr<unsigned short> &text, int *start, int *end) {
    text.Empty();
    int selStart = 0, selEnd = 0;
    if (!GetHighlightRange(&selStart, &selEnd)) return 0;
    if (start != nullptr) *start = selStart;
    if (end != nullptr) *end = selEnd;
    // Units outside the cached document read as 0 and add nothing, so only
    // the part inside is visited: a selection reported by the host may be
    // any range at all.
    int first = selStart > m_nDocStart ? selStart : m_nDocStart;
    int last = selEnd < m_nDocEnd ? selEnd : m_nDocEnd;
    for (int q = first; q < last; ++q) text += GetCharInPosition(q);
    return 1;
}

// Empties text and appends the units of [start, end); 0 at the first unit
// that reads as 0.
int CTextNavigatorW::readRange(CFlexStr<unsigned short> &text, int start, int end) {
    text.Empty();
    for (int q = start; q < end; ++q) {
        unsigned short unit = GetCharInPosition(q);
        if (unit == 0) return 0;
        text += unit;
    }
    return 1;
}

int CTextNavigatorW::GetDocumentText(CFlexStr<unsigned short> &text, int start, int end) {
    if (!UpdateDocumentRanges()) return 0;
    if (start < m_nDocStart || start > m_nDocEnd || end < m_nDocStart || end > m_nDocEnd) {
        Dbg1("CTextNavigatorW::GetText> request (%d,%d) is out of range.\n", start, end);
        return 0;
    }
    return readRange(text, start, end);
}

int CTextNavigatorW::GetDocumentTextWithRefresh(CFlexStr<unsigned short> &text, int start,
                                                int end) {
    m_nBufferWindow = kCaretWindowUnits;
    if (!UpdateDocumentRanges()) return 0;
    if (start < m_nDocStart || start > m_nDocEnd || end < m_nDocStart || end > m_nDocEnd) {
        Dbg1("CTextNavigatorW::GetText> request (%d,%d) is out of range.\n", start, end);
        return 0;
    }
    int refillEnd = (int)std::min<long long>(m_nDocEnd, (long long)start + kCaretWindowUnits);
    if (!FillBufferWithDocumentSubRange(start, refillEnd)) return 0;
    return readRange(text, start, end);
}

int CTextNavigatorW::GetClosestWord(int position, int *wordStart, int *wordEnd, int *prevStart,
                                    int *prevEnd, CFlexStr<unsigned short> &word,
                                    CFlexStr<unsigned short> &prevWord, unsigned short *charAfter) {
    m_nBufferWindow = kCaretWindowUnits;
    if (!UpdateDocumentRanges()) return 0;
    // A caret at the document end stands on the last unit.
    int p = clampToDocument(position);
    long long refillStart = std::max<long long>(m_nDocStart, (long long)p - kCaretWindowUnits);
    long long refillEnd = std::min<long long>(m_nDocEnd, refillStart + kCaretWindowUnits);
    int rc = FillBufferWithDocumentSubRange((int)refillStart, (int)refillEnd);
    if (!rc) return 0;

    int first = p, last = p;
    if (p != m_nDocStart && !IsWordDelimiterInPosition(p - 1)) {
        int stop = p - 1;
        if (!ScanWordDelimiterBackward(0, p - 1, &stop)) return 0;
        first = wordStartAfter(stop);
        rc = 1;
    }
    if (p != m_nDocEnd && !IsWordDelimiterInPosition(p)) {
        if (!ScanWordDelimiterForward(0, p, &last)) return 0;
        rc = 1;
    }

    // The word before: only one space may separate the two.
    int previousFirst = first, previousLast = first;
    if (first > m_nDocStart && first - 1 > m_nDocStart && GetCharInPosition(first - 1) == kSpace &&
        !IsWordDelimiterInPosition(first - 2)) {
        int stop = first - 2;
        if (!ScanWordDelimiterBackward(0, first - 2, &stop)) return 0;
        previousFirst = wordStartAfter(stop);
        previousLast = first - 1;
    }
    if (previousFirst != previousLast) {
        if (!GetDocumentText(prevWord, previousFirst, previousLast)) return 0;
    } else {
        prevWord.Empty();
    }
    if (first != last) {
        if (!GetDocumentText(word, first, last)) return 0;
    } else {
        word.Empty();
    }
    if (last != m_nDocEnd && charAfter != nullptr) *charAfter = GetCharInPosition(last);

    if (wordStart != nullptr) *wordStart = first;
    if (wordEnd != nullptr) *wordEnd = last;
    if (prevStart != nullptr) *prevStart = previousFirst;
    if (prevEnd != nullptr) *prevEnd = previousLast;
    return rc;
}
