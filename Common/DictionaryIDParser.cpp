// Dictionary id parser (see DictionaryIDParser.h).
#include "Common/DictionaryIDParser.h"

#include <cctype>
#include <cstdlib>
#include <cwctype>
#include <vector>

#include "MapCommon/Dbg.h"
#include "MapCommon/IdStrPl.h"
#include "MapCommon/UCS2.h"
#include "store/TVXDict.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManWords.h"

// A delimiter between words; the terminator is one.
static bool isDelimiter(unsigned short ch) { return ch == 0 || TVXDictMan_IsWordDelimiter(ch); }

CDictionaryIDParser::CDictionaryIDParser()
    : m_pItems(nullptr), m_nCapacity(0), m_nNumOfItem(0), m_hDict(nullptr), m_bUsingMainDict(0) {}

CDictionaryIDParser::~CDictionaryIDParser() { std::free(m_pItems); }

// m_hDict is stored unchecked, so a result of 1 does not promise a dictionary; a null one makes
// IsDictionaryValid report 0.
int CDictionaryIDParser::Init(int useMainDict) {
    if (!TVXDictMan_IsLoaded()) return 0;
    m_bUsingMainDict = useMainDict != 0;
    m_hDict = m_bUsingMainDict ? TVXDictMan_GetMainDict() : TVXDictMan_GetUserDict();
    return 1;
}

int CDictionaryIDParser::IsDictionaryValid() {
    // A null m_hDict ends the test before any rebinding, so an object that was not bound, or whose
    // rebinding found no dictionary, stays invalid until Init is called again.
    if (m_hDict == nullptr || !TVXDictMan_IsLoaded()) return 0;
    TVXDictInfo *current = m_bUsingMainDict ? TVXDictMan_GetMainDict() : TVXDictMan_GetUserDict();
    if (current == m_hDict) return 1;
    m_hDict = current;
    return m_hDict != nullptr;
}

int CDictionaryIDParser::IsLetter(unsigned short ch) {
    // isalpha is defined for unsigned char values and EOF, so it gets the ASCII units and the wide
    // function gets the rest.
    if (ch < 128) return std::isalpha(ch) != 0;
    return std::iswalpha((wint_t)ch) != 0;
}

// The pool search yields a first candidate, and the loop walks on from it while entries equal the
// word ignoring case, noting the exact, the all-lower-case and the first equal entry in one pass.
// A candidate that is merely longer than the word ends the walk but still sets *more, which tells
// Parse to try a longer phrase.
int CDictionaryIDParser::FindBestIndexEntry(const unsigned short *word, int *index, int *more,
                                            int *exact) {
    if (word == nullptr || index == nullptr || more == nullptr || exact == nullptr) return 0;
    _IdStrPool *pool = TVXDict_GetWordPool(m_hDict);
    *index = -1;
    *more = 0;
    *exact = 0;
    int firstEqual = -1, lowerEqual = -1;
    std::vector<unsigned short> lowered(word, word + UCS2_StrLen(word) + 1);
    for (unsigned short &u : lowered) u = UCS2_ToLower(u);

    int at = -1;
    if (pool != nullptr) IdStrPl_FindStrIndexInRange(pool, word, 0, -1, 1, 0, 0, &at, nullptr);
    if (at >= 0) {
        while (at >= 0) {
            const unsigned short *entry = IdStrPl_GetStringAtStrIndex(pool, at);
            if (entry == nullptr || UCS2_StrCaseCmp(entry, word) != 0) break;
            if (firstEqual < 0) firstEqual = at;
            if (*exact == 0 && UCS2_StrCmp(entry, word) == 0) {
                *exact = 1;
                *index = at;
            }
            if (lowerEqual < 0 && !IdStrPl_HasCapCharAtStrIndex(pool, at) &&
                UCS2_StrCmp(entry, lowered.data()) == 0)
                lowerEqual = at;
            int next = -1;
            if (!IdStrPl_FindStrIndexNext(pool, word, at, 0, 0, &next, nullptr)) break;
            at = next;
        }
        *more = 1;
        if (*exact) return 1;
    }
    static const unsigned short kWho[] = {'w', 'h', 'o', 0};
    // An exact "who" has returned above, so this drops just the loose matches: for "Who" with an
    // entry "WHO", *index becomes -1. *more stays 1, so Parse still tries phrases that begin with
    // the word.
    if (UCS2_StrCaseCmp(word, kWho) == 0) firstEqual = lowerEqual = -1;
    *index = lowerEqual >= 0 ? lowerEqual : firstEqual;
    *exact = 0;
    return 1;
}

int CDictionaryIDParser::append(const DictIDItem &item) {
    if (m_nNumOfItem == m_nCapacity) {
        int nCapacity = m_nCapacity + kDictIDParserGrowBy;
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // allocated, and m_pItems must go on owning it.
        DictIDItem *grown =
            (DictIDItem *)std::realloc(m_pItems, sizeof(DictIDItem) * (size_t)nCapacity);
        if (grown == nullptr) return 0;
        m_pItems = grown;
        m_nCapacity = nCapacity;
    }
    m_pItems[m_nNumOfItem++] = item;
    return 1;
}

void CDictionaryIDParser::markContinuing(const unsigned short *text) {
    _IdStrPool *pool = TVXDict_GetWordPool(m_hDict);
    for (int k = 0; k < m_nNumOfItem; ++k) {
        int at = -1;
        IdStrPl_FindStrIndexInRange(pool, text + m_pItems[k].start, 0, -1, 1, 0, 0, &at, nullptr);
        if (at < 0) continue;
        for (int j = k; j < m_nNumOfItem; ++j) m_pItems[j].continues = 1;
        return;
    }
}

int CDictionaryIDParser::Parse(const unsigned short *text) {
    static const unsigned short kEmpty[1] = {0};
    // The allocated records are kept for reuse; just the count goes back to 0.
    m_nNumOfItem = 0;
    // Rebinding first also keeps a reloaded vocabulary's freed dictionary
    // from being read below.
    int valid = IsDictionaryValid();
    if (valid && TVXDict_GetItemCount(m_hDict) == 0) return 1;
    Dbg3("CDictionaryIDParser::Parse> Parsing: \"%lS\" m_bUsingMainDict=%d NumItems=%d\n",
         text != nullptr ? text : kEmpty, m_bUsingMainDict,
         valid ? TVXDict_GetItemCount(m_hDict) : 0);
    int rc = 0;
    if (text != nullptr && valid) {
        int nUnits = (int)UCS2_StrLen(text);
        int pos = 0;
        for (;;) {
            while (pos < nUnits && isDelimiter(text[pos])) ++pos;
            if (pos >= nUnits) {
                rc = 1;
                if (nUnits > 0 && isDelimiter(text[nUnits - 1]) && m_nNumOfItem > 0)
                    markContinuing(text);
                break;
            }
            DictIDItem item = {0, pos, 0, 0, 0};
            int best = -1;
            int e = pos;
            while (e < nUnits && !isDelimiter(text[e])) ++e;
            // This end stands when no lookup matches, so pos still moves past one word and the
            // scan comes to its end.
            item.end = e;
            std::vector<unsigned short> phrase;
            for (;;) {
                if (e - item.start > kDictIDParserMaxPhraseUnits) break;
                phrase.assign(text + item.start, text + e);
                phrase.push_back(0);
                int index = -1, more = 0, exact = 0;
                FindBestIndexEntry(phrase.data(), &index, &more, &exact);
                item.exact = exact;
                // A longer match replaces a shorter one, and a failed longer lookup leaves the
                // last match in place. With entries "new" and "new york city", the text "new york
                // state" matches "new" (end 3), goes on because *more is set for "new york", and
                // stops at the third word; the next item starts at "york", offset 4.
                if (index >= 0) {
                    best = index;
                    item.end = e;
                }
                if (!more) break;
                int next = e;
                while (next < nUnits && isDelimiter(text[next])) ++next;
                if (next >= nUnits) break;
                e = next;
                while (e < nUnits && !isDelimiter(text[e])) ++e;
            }
            item.id = best >= 0 ? (int)TVXDict_GetIDOfItem(m_hDict, best) : 0;
            // Leaving here keeps rc at 0, which tells the caller that the items cover just a part
            // of the text.
            if (!append(item)) break;
            pos = item.end;
        }
    }
    Dbg3("Parse success: %d\n", rc);
    return rc;
}

DictIDItem &CDictionaryIDParser::GetAt(int nIndex) {
    MC_ASSERT((0 <= nIndex) && (nIndex < m_nNumOfItem));
    static DictIDItem outside;
    if (nIndex < 0 || nIndex >= m_nNumOfItem) {
        // The record is shared and writable through the returned reference, so it is zeroed on
        // each such call to wipe what an earlier caller may have stored in it.
        outside = DictIDItem{0, 0, 0, 0, 0};
        return outside;
    }
    return m_pItems[nIndex];
}

const DictIDItem &CDictionaryIDParser::GetAt(int nIndex) const {
    return const_cast<CDictionaryIDParser *>(this)->GetAt(nIndex);
}
