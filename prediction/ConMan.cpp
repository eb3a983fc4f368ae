// Typing context: the ring of typed characters and its block table. See
// ConMan.h for the contract.
//
// The block table lists the ring index of the first character of each of
// the newest blocks, newest first. It is rebuilt by one backward walk from
// the last character that stops after kConManMaxBlocks starts, so every
// block query costs at most a copy of the blocks asked for.
#include "prediction/ConMan.h"

#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2Map.h"
#include "store/TVXDictManWords.h"

namespace {

enum {
    kApostrophe = 0x27,
    kBackspace = 0x08,
    kFullStop = 0x2E,
    kGraveAccent = 0x60,
    kNoBreakSpace = 0xA0,
    kLegacyQuote = 0xD5,  // the right single quotation mark of the old Mac character set
    kSpace = 0x20
};

}  // namespace

// ---- Module state ----------------------------------------------------------

static struct {
    unsigned short history[kConManRingUnits] = {};  // the ring of typed characters
    int histhead = 0;                               // ring index of the oldest character
    int histtail = 0;                               // ring index where the next character is stored
    // Ring index of the first character of each recorded block, newest
    // first; an empty ring records the single start -1.
    int pnHistBlockStarts[kConManMaxBlocks] = {-1};
    int nNumBlockStarts = 1;  // valid entries of pnHistBlockStarts (1 to 16)
    int markloc = -1;         // position set by ConMan_MarkBufferLocationW, or -1
    unsigned short SentenceDelimiters[kConManMaxSentenceDelims] = {};  // from ConMan_Init
    int lenSentenceDelimiters = 0;                  // valid units of SentenceDelimiters
    unsigned char CompleteWord = 0;                 // the last keystroke completed a word
    unsigned char CompleteSentence = 0;             // the last keystroke completed a sentence
    unsigned char doubleSpaceSentenceComplete = 0;  // ... was the 2nd space after one
    unsigned char bBatchBuffering = 0;              // characters arrive in one batch
} s_conman;

// The 29 control characters the context never stores.
static const unsigned short IgnoreChars[] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0B, 0x0C, 0x0E, 0x0F, 0x10, 0x11, 0x12,
    0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x7F};

// The punctuation characters of ConMan_IsPunctuationW, NUL-terminated.
static const unsigned short g_punctchars[] = {
    '$', '%', '#', '@', '^',  '+', '.', ',', ';', ':', '"', 0x00AB, 0x00BB, '/',  '?',
    '[', ']', '{', '}', '\\', '|', '(', ')', '*', '&', '!', 0x0A,   0x0C,   0x09, 0};

// ---- Helpers ---------------------------------------------------------------

static int isEmpty() { return s_conman.histhead == s_conman.histtail; }

// Ring distance of index i from the oldest character: 0 for histhead.
static int offsetFromHead(int i) {
    int n = i - s_conman.histhead;
    return n < 0 ? n + kConManRingUnits : n;
}

static int numChars() { return offsetFromHead(s_conman.histtail); }

static int isWhiteSpace(unsigned short ch) {
    return ch == 0x09 || ch == 0x0A || ch == 0x0D || ch == kSpace;
}

static int isSentenceDelimiterUnit(unsigned short ch) {
    for (int i = 0; i < s_conman.lenSentenceDelimiters; ++i) {
        if (s_conman.SentenceDelimiters[i] == ch) return 1;
    }
    return 0;
}

static void store(unsigned short ch) {
    s_conman.history[s_conman.histtail] = ch;
    s_conman.histtail = ConMan_inch(s_conman.histtail);
    if (s_conman.histtail == s_conman.histhead) s_conman.histhead = ConMan_inch(s_conman.histhead);
}

// Copies nUnits characters of the ring from index start on into dest and
// terminates it; the caller has checked that nUnits + 1 units fit.
static void copyRange(int start, int nUnits, unsigned short *dest) {
    int i = start;
    for (int n = 0; n < nUnits; ++n) {
        dest[n] = s_conman.history[i];
        i = ConMan_inch(i);
    }
    dest[nUnits] = 0;
}

// Whether the character at ring index i delimits words. Out-of-range
// indexes, -1 among them, count as delimiters; a hyphen is decided by its
// neighbours, so that "well-known" stays one word while "well- " does not.
static int ConMan_IsDelimiterAt(int i) {
    if (i < 0 || i >= kConManRingUnits) return 1;
    unsigned short ch = s_conman.history[i];
    if (!TVXDictMan_IsWordDelimiter(ch)) return 0;
    if (!UCS2Map_IsHyphen(ch)) return 1;
    unsigned short prev = i == s_conman.histhead ? 0 : s_conman.history[ConMan_dech(i)];
    int next = ConMan_inch(i);
    unsigned short after = next == s_conman.histtail ? 0 : s_conman.history[next];
    return TVXDictMan_IsWordDlmtrInContext(prev, ch, after) ? 1 : 0;
}

static void FindBlockBoundaries() {
    s_conman.nNumBlockStarts = 0;
    if (isEmpty()) {
        s_conman.pnHistBlockStarts[s_conman.nNumBlockStarts++] = -1;
        return;
    }
    int p = ConMan_dech(s_conman.histtail);
    int state = ConMan_IsDelimiterAt(p);
    while (p != s_conman.histhead) {
        int before = ConMan_dech(p);
        int stateBefore = ConMan_IsDelimiterAt(before);
        if (stateBefore != state) {
            s_conman.pnHistBlockStarts[s_conman.nNumBlockStarts++] = p;
            if (s_conman.nNumBlockStarts == kConManMaxBlocks) return;
            state = stateBefore;
        }
        p = before;
    }
    s_conman.pnHistBlockStarts[s_conman.nNumBlockStarts++] = s_conman.histhead;
}

// The ring range from the first character of block older to the end of
// block newer: *endOut is histtail for newer 0, else the start of block
// newer - 1. Besides the block numbers, a recorded start outside the ring
// fails: the table is stale while a batch is loaded or after the raw ring
// primitives, and an empty ring's start -1 must never be copied from.
static int GetBlockLimits(int older, int newer, int *startOut, int *endOut) {
    if (s_conman.nNumBlockStarts <= 0) return 0;
    if (older < 0 || older >= s_conman.nNumBlockStarts || newer > s_conman.nNumBlockStarts ||
        newer < 0 || newer > older) {
        Dbg1("GetBlockLimits> Illegal subs: %d,%d (total blocks=%d)\n", older, newer,
             s_conman.nNumBlockStarts);
        return 0;
    }
    int start = s_conman.pnHistBlockStarts[older];
    int end = newer == 0 ? s_conman.histtail : s_conman.pnHistBlockStarts[newer - 1];
    if (start < 0 || start >= kConManRingUnits || end < 0 || end >= kConManRingUnits) return 0;
    *startOut = start;
    *endOut = end;
    return 1;
}

static int GetNumCharactersInBlocks(int older, int newer, int *countOut) {
    int start = 0, end = 0;
    if (!GetBlockLimits(older, newer, &start, &end)) return 0;
    int n = end - start;
    if (n < 0) n += kConManRingUnits;
    *countOut = n;
    return 1;
}

static int IsBlockSingleSpace(int k) {
    if (k < 0 || k >= s_conman.nNumBlockStarts || !IsBlockWordDelimiter(k)) return 0;
    int nUnits = 0;
    if (!GetNumCharactersInBlocks(k, k, &nUnits)) return 0;
    return nUnits == 1 && s_conman.history[s_conman.pnHistBlockStarts[k]] == kSpace;
}

static void clearFlags() {
    s_conman.CompleteWord = 0;
    s_conman.CompleteSentence = 0;
    s_conman.doubleSpaceSentenceComplete = 0;
}

static void emptyRing() {
    s_conman.histhead = 0;
    s_conman.histtail = 0;
}

// The partial word before the caret, with the full stop counted as a word
// character when periodsInWord is set: its length and first ring index, or
// 0 when there is none or it is longer than a word may be.
static int findPartialWord(int periodsInWord, int *startOut) {
    if (isEmpty()) return 0;
    int last = ConMan_dech(s_conman.histtail);
    auto delimits = [periodsInWord](int i) {
        if (periodsInWord && s_conman.history[i] == kFullStop) return 0;
        return ConMan_IsDelimiterAt(i);
    };
    if (delimits(last)) return 0;
    int start = last;
    int nUnits = 1;
    while (start != s_conman.histhead && !delimits(ConMan_dech(start))) {
        start = ConMan_dech(start);
        if (++nUnits > kConManMaxWordUnits) return 0;
    }
    *startOut = start;
    return nUnits;
}

static int copyPartialWord(int periodsInWord, unsigned short *dest) {
    if (!dest) return 0;
    dest[0] = 0;
    int start = 0;
    int nUnits = findPartialWord(periodsInWord, &start);
    if (nUnits > 0) copyRange(start, nUnits, dest);
    return nUnits;
}

// 1 when block 0 is a word block: the caret is inside a word.
static int caretInWord() { return IsBlockWordDelimiter(0) ? 0 : 1; }

// ---- Lifecycle -------------------------------------------------------------

int ConMan_Init(const unsigned short *delimiters) {
    s_conman.lenSentenceDelimiters = 0;
    while (delimiters && delimiters[s_conman.lenSentenceDelimiters] != 0 &&
           s_conman.lenSentenceDelimiters < kConManMaxSentenceDelims) {
        s_conman.SentenceDelimiters[s_conman.lenSentenceDelimiters] =
            delimiters[s_conman.lenSentenceDelimiters];
        ++s_conman.lenSentenceDelimiters;
    }
    s_conman.bBatchBuffering = 0;
    emptyRing();
    clearFlags();
    FindBlockBoundaries();
    return 1;
}

int ConMan_Clear() {
    emptyRing();
    clearFlags();
    FindBlockBoundaries();
    return 1;
}

void ConMan_Done() {}

// ---- Input -----------------------------------------------------------------

void ConMan_NewCharacter(unsigned short ch) {
    clearFlags();
    if (ConMan_ShouldIgnoreW(ch)) return;

    if (ch == kGraveAccent || ch == kLegacyQuote || UCS2Map_IsApostrophe(ch)) {
        ch = kApostrophe;
    } else if (ch == kNoBreakSpace) {
        ch = kSpace;
    }

    if (ch == kBackspace) {
        if (!isEmpty()) s_conman.histtail = ConMan_dech(s_conman.histtail);
        if (!s_conman.bBatchBuffering) FindBlockBoundaries();
        return;
    }

    int start = 0;
    int nWordUnits = findPartialWord(0, &start);
    store(ch);
    // A word is complete when the character just stored delimits it where it
    // stands. For all but hyphens that is TVXDictMan_IsWordDelimiter(ch); a
    // hyphen right after a word joins it ("well-known") until a delimiter
    // follows, so it completes nothing yet: the block table still shows the
    // caret inside that word, and a completed word must be block 1.
    if (nWordUnits > 0 && TVXDictMan_IsWordDelimiter(ch) &&
        ConMan_IsDelimiterAt(ConMan_dech(s_conman.histtail))) {
        s_conman.CompleteWord = 1;
    }
    if (!s_conman.bBatchBuffering) FindBlockBoundaries();

    int g = ConMan_dech(s_conman.histtail);
    if (g == s_conman.histhead) return;
    int h = ConMan_dech(g);
    if (isSentenceDelimiterUnit(s_conman.history[h]) && isWhiteSpace(s_conman.history[g])) {
        s_conman.CompleteSentence = 1;
        return;
    }
    if (s_conman.history[g] == kSpace && s_conman.history[h] == kSpace && h != s_conman.histhead &&
        isSentenceDelimiterUnit(s_conman.history[ConMan_dech(h)])) {
        s_conman.doubleSpaceSentenceComplete = 1;
    }
}

int ConMan_SimulateKeystroke(unsigned short ch) {
    ConMan_NewCharacter(ch);
    return 1;
}

void ConMan_BeginBatchBuffering() { s_conman.bBatchBuffering = 1; }

int ConMan_EndBatchBuffering() {
    s_conman.bBatchBuffering = 0;
    FindBlockBoundaries();
    return 1;
}

int ConMan_IsCompleteWord() { return s_conman.CompleteWord; }
int ConMan_IsCompleteSentence() { return s_conman.CompleteSentence; }
int ConMan_IsDblSpaceCompleteSentence() { return s_conman.doubleSpaceSentenceComplete; }

// ---- Queries ---------------------------------------------------------------

int ConMan_GetContext(unsigned short *dest) { return copyPartialWord(0, dest); }

int ConMan_GetContextIncludingPeriods(unsigned short *dest) { return copyPartialWord(1, dest); }

int ConMan_GetPreviousWord(unsigned short *dest, unsigned short *delimiterOut) {
    if (!dest) return 0;
    dest[0] = 0;
    int w = caretInWord();
    if (s_conman.nNumBlockStarts < w + 2) return 0;
    unsigned short work[kConManRingUnits];
    if (!ConMan_GetStringContainingBlocks(w, w, work, kConManRingUnits)) return 0;
    if (delimiterOut) *delimiterOut = work[0];
    if (!ConMan_GetStringContainingBlocks(w + 1, w + 1, work, kConManRingUnits)) return 0;
    int nUnits = 0;
    while (work[nUnits] != 0) ++nUnits;
    if (nUnits > kConManMaxWordUnits) return 0;
    for (int i = 0; i <= nUnits; ++i) dest[i] = work[i];
    return nUnits;
}

int ConMan_GetLongestPossiblePrevWordString(int wordsBack, unsigned short *dest, int capacity) {
    if (!dest || capacity <= 0) return 0;
    dest[0] = 0;
    if (wordsBack < 0 || wordsBack > kConManMaxBlocks) return 0;
    int c = 2 * wordsBack + caretInWord();
    if (!IsBlockSingleSpace(c)) return 0;
    if (c + 1 >= s_conman.nNumBlockStarts) return 0;
    int oldest = c + 1;
    while (oldest + 2 < s_conman.nNumBlockStarts && IsBlockSingleSpace(oldest + 1)) oldest += 2;
    return ConMan_GetStringContainingBlocks(oldest, c + 1, dest, capacity);
}

int ConMan_GetStringContainingBlocks(int older, int newer, unsigned short *dest, int capacity) {
    if (!dest || capacity <= 0) return 0;
    dest[0] = 0;
    if (isEmpty()) return 1;
    int start = 0, end = 0;
    if (!GetBlockLimits(older, newer, &start, &end)) return 0;
    int nUnits = end - start;
    if (nUnits < 0) nUnits += kConManRingUnits;
    if (nUnits >= capacity) {
        Dbg1("GetStringContainingBlocks> not enough space in wszDest: %d needed %d availabled\n",
             nUnits, capacity);
        return 0;
    }
    copyRange(start, nUnits, dest);
    return 1;
}

int ConMan_GetPreviousSentence(unsigned short *dest, int maxLength, int *boundaryFoundOut) {
    if (boundaryFoundOut) *boundaryFoundOut = 0;
    if (!dest || maxLength <= 0) return 0;
    dest[0] = 0;
    if (isEmpty()) return 0;

    // The sentence ends at its delimiter when white space (or two spaces)
    // follows it at the end of the ring, else at the last character.
    int last = ConMan_dech(s_conman.histtail);
    int n = numChars();
    int end = last;
    if (n >= 2 && isSentenceDelimiterUnit(s_conman.history[ConMan_dech(last)]) &&
        isWhiteSpace(s_conman.history[last])) {
        end = ConMan_dech(last);
    } else if (n >= 3 && s_conman.history[last] == kSpace &&
               s_conman.history[ConMan_dech(last)] == kSpace &&
               isSentenceDelimiterUnit(s_conman.history[ConMan_dech(ConMan_dech(last))])) {
        end = ConMan_dech(ConMan_dech(last));
    }

    // Its start follows the nearest earlier sentence delimiter with white
    // space after it, and one more space when two follow.
    int startOffset = 0;
    for (int p1 = end; p1 != s_conman.histhead; p1 = ConMan_dech(p1)) {
        int p = ConMan_dech(p1);
        if (isSentenceDelimiterUnit(s_conman.history[p]) && isWhiteSpace(s_conman.history[p1])) {
            startOffset = offsetFromHead(p1) + 1;
            int p2 = ConMan_inch(p1);
            if (p2 != s_conman.histtail && s_conman.history[p1] == kSpace &&
                s_conman.history[p2] == kSpace)
                ++startOffset;
            if (boundaryFoundOut) *boundaryFoundOut = 1;
            break;
        }
    }
    // The start may lie past the end (nothing after the boundary but white
    // space); measure from the oldest character so that such a sentence is
    // empty rather than wrapping round the ring.
    int nUnits = offsetFromHead(end) - startOffset + 1;
    if (nUnits <= 0 || nUnits >= maxLength) return 0;
    copyRange((s_conman.histhead + startOffset) % kConManRingUnits, nUnits, dest);
    return nUnits;
}

int ConMan_GetLastCharacterInBuffer(unsigned short *out) {
    if (isEmpty()) return 0;
    if (out) *out = s_conman.history[ConMan_dech(s_conman.histtail)];
    return 1;
}

int ConMan_IsPunctuationW(unsigned short ch) {
    for (const unsigned short *p = g_punctchars; *p != 0; ++p) {
        if (*p == ch) return 1;
    }
    return 0;
}

int ConMan_ShouldIgnoreW(unsigned short ch) {
    for (unsigned short ignored : IgnoreChars) {
        if (ignored == ch) return 1;
    }
    return 0;
}

int ConMan_AtBeginningOfSentence() {
    if (isEmpty()) return 0;
    int i = ConMan_dech(s_conman.histtail);
    int nWhite = 0;
    while (isWhiteSpace(s_conman.history[i])) {
        ++nWhite;
        if (i == s_conman.histhead) return 0;
        i = ConMan_dech(i);
    }
    return nWhite > 0 && isSentenceDelimiterUnit(s_conman.history[i]) ? 1 : 0;
}

int ConMan_IsSentenceDelimiter(const unsigned short *p) {
    if (!p || p[0] == 0 || !isSentenceDelimiterUnit(p[0])) return 0;
    return isWhiteSpace(p[1]);
}

int ConMan_IsDblSpaceSentenceDelimiter(const unsigned short *p) {
    if (!p || p[0] == 0 || !isSentenceDelimiterUnit(p[0])) return 0;
    return p[1] == kSpace && p[2] == kSpace ? 1 : 0;
}

// Copies the ring from start to the end into dest, as the two buffer
// queries do.
static int copyToEnd(int start, unsigned short *dest, int capacity) {
    if (!dest || capacity <= 0) return 0;
    dest[0] = 0;
    int nUnits = s_conman.histtail - start;
    if (nUnits < 0) nUnits += kConManRingUnits;
    if (nUnits + 1 > capacity) return 0;
    copyRange(start, nUnits, dest);
    return 1;
}

int ConMan_GetKeystrokeBuffer(unsigned short *dest, int capacity) {
    return copyToEnd(s_conman.histhead, dest, capacity);
}

int ConMan_MarkBufferLocationW(int n) {
    if (n <= 0) {
        s_conman.markloc = s_conman.histtail;
    } else if (numChars() < n) {
        s_conman.markloc = -1;
    } else {
        s_conman.markloc = s_conman.histtail - n;
        if (s_conman.markloc < 0) s_conman.markloc += kConManRingUnits;
    }
    return 1;
}

int ConMan_GetBufferFromMark(unsigned short *dest, int capacity) {
    if (!dest || capacity <= 0) return 0;
    dest[0] = 0;
    // A mark whose character has since been removed (or the whole ring
    // cleared) lies outside the characters held: nothing follows it.
    if (s_conman.markloc < 0 || s_conman.markloc >= kConManRingUnits ||
        s_conman.markloc == s_conman.histtail || offsetFromHead(s_conman.markloc) >= numChars()) {
        return 1;
    }
    return copyToEnd(s_conman.markloc, dest, capacity);
}

// ---- Ring primitives -------------------------------------------------------

int ConMan_qGetFirst() { return isEmpty() ? -1 : s_conman.histhead; }

int ConMan_qGetLast() { return isEmpty() ? -1 : ConMan_dech(s_conman.histtail); }

int ConMan_qGetNext(int i) {
    if (i < 0) return ConMan_qGetFirst();
    if (i >= kConManRingUnits || isEmpty() || i == ConMan_dech(s_conman.histtail)) return -1;
    return ConMan_inch(i);
}

int ConMan_qGetPrev(int i) {
    if (i < 0) return ConMan_qGetLast();
    if (i >= kConManRingUnits || isEmpty() || i == s_conman.histhead) return -1;
    return ConMan_dech(i);
}

void ConMan_qAddTail(unsigned short ch) { store(ch); }

int ConMan_qRemoveTail(unsigned short *out) {
    if (isEmpty()) return 0;
    s_conman.histtail = ConMan_dech(s_conman.histtail);
    if (out) *out = s_conman.history[s_conman.histtail];
    return 1;
}

int ConMan_qNumChars(int a, int b) {
    int n = b - a + 1;
    return b < a ? n + kConManRingUnits : n;
}

int ConMan_inch(int i) { return i >= kConManRingUnits - 1 || i < 0 ? 0 : i + 1; }

int ConMan_dech(int i) { return i <= 0 || i >= kConManRingUnits ? kConManRingUnits - 1 : i - 1; }

int IsBlockWordDelimiter(int k) {
    if (k < 0 || k >= s_conman.nNumBlockStarts) return 0;
    return ConMan_IsDelimiterAt(s_conman.pnHistBlockStarts[k]);
}
