// AxWebText: see AxWebText.h.
#include "host/AxWebText.h"

#include <algorithm>

#include "MapCommon/Dbg.h"
#include "platform/PlatString.h"

// The object replacement character: an embedded element in an element's text.
static const unsigned short kEmbeddedObject = 0xFFFC;
static const unsigned short kLineFeed = 0x000A;

AxWebTextList::~AxWebTextList() { Clear(); }

void AxWebTextList::Clear() {
    // Each record owns the element copy that add() took, so several runs of one element mean
    // several releases.
    for (AxWebTextRecord &record : m_records) PlatAccess_Release(&record.element);
    m_records.clear();
}

int AxWebTextList::add(PlatAccessElement *element, int offset, int nUnits, int isBreak) {
    if ((int)m_records.size() >= kAxWebMaxRecords) {
        Dbg1("[Failed] AxWebTextList::add > more than %d text runs\n", kAxWebMaxRecords);
        return 0;
    }
    AxWebTextRecord record;
    record.element = PlatAccess_Copy(element);
    record.offset = offset;
    record.nUnits = nUnits;
    // Start continues from the previous record's endWithBreak, so the breaks of a closing block
    // must be counted before the next record is added. After a 5-unit run at 0 and one closing
    // break, the next record starts at 6.
    record.start = m_records.empty() ? 0 : m_records.back().endWithBreak;
    record.end = record.start + nUnits;
    record.endWithBreak = record.end + (isBreak ? 1 : 0);
    record.isBreak = isBreak;
    m_records.push_back(record);
    return 1;
}

// A 0 from any level stops the whole walk and leaves the records gathered so far in the list;
// Build clears them.
int AxWebTextList::walk(PlatAccessElement *element, bool imagesAsObjects, int depth) {
    if (depth > kAxWebMaxDepth) {
        Dbg1("[Failed] AxWebTextList::walk > deeper than %d\n", kAxWebMaxDepth);
        return 0;
    }
    PlatAccessRole role = PlatAccess_GetRole(element);
    if (role == kPlatAccessRoleNone) return 0;
    // An image reached here is the root or a plain child, with no replacement character in a
    // parent's text to point at, so it gets no record even with imagesAsObjects.
    if (role == kPlatAccessRoleImage) return 1;
    size_t nBefore = m_records.size();
    PlatString value;
    if (PlatAccess_CopyValue(element, &value)) {
        // The element's own runs, and its embedded elements in their places.
        int nValue = value.length();
        int runStart = 0;
        // The extra pass at i == nValue flushes the last run. For "ab", U+FFFC, "cd" the runs are
        // (0, 2) and (3, 2), with the embedded element's records added between them.
        for (int i = 0; i <= nValue; i++) {
            if (i < nValue && value.characterAt(i) != kEmbeddedObject) continue;
            if (i > runStart && !add(element, runStart, i - runStart, 0)) return 0;
            runStart = i + 1;
            if (i == nValue) break;
            PlatAccessElement *embedded = PlatAccess_CopyEmbeddedElement(element, i);
            // runStart is already past this character, so it belongs to no record and takes no
            // position.
            if (embedded == nullptr) continue;  // a replacement character of the text itself
            int ok = 1;
            if (PlatAccess_GetRole(embedded) == kPlatAccessRoleImage) {
                if (imagesAsObjects) ok = add(element, i, 1, 0);
            } else {
                ok = walk(embedded, imagesAsObjects, depth + 1);
            }
            // Released before ok is tested, so a failed walk does not leak it; records made from
            // it hold their own copies.
            PlatAccess_Release(&embedded);
            if (!ok) return 0;
        }
    } else {
        // No text of its own: its children in order.
        int nChildren = PlatAccess_GetChildCount(element);
        if (nChildren < 0) return 0;
        for (int i = 0; i < nChildren; i++) {
            PlatAccessElement *child = PlatAccess_CopyChild(element, i);
            if (child == nullptr) return 0;
            int ok = walk(child, imagesAsObjects, depth + 1);
            PlatAccess_Release(&child);
            if (!ok) return 0;
        }
    }
    if (role == kPlatAccessRoleGroup) {
        // A block ends with a line break: after its last run, or as a
        // record of its own when it had no text.
        if (m_records.size() > nBefore) {
            // Nested blocks that close at the same place each add a break here: "ab" inside two
            // groups has end 2 and endWithBreak 4.
            m_records.back().endWithBreak++;
        } else if (!add(element, 0, 0, 1)) {
            return 0;
        }
    }
    return 1;
}

int AxWebTextList::Build(PlatAccessElement *root, bool imagesAsObjects) {
    Clear();
    if (root == nullptr) return 0;
    if (!walk(root, imagesAsObjects, 0)) {
        Clear();
        return 0;
    }
    return 1;
}

int AxWebTextList::DocumentEnd() const {
    if (m_records.empty()) return 0;
    // Only one break is dropped: a last record with end 5 and endWithBreak 7 gives a document end
    // of 6.
    const AxWebTextRecord &last = m_records.back();
    // The break that closes the last block is no position of the text.
    return last.endWithBreak > last.end ? last.endWithBreak - 1 : last.end;
}

int AxWebTextList::FindByPosition(int position) const {
    for (int i = 0; i < (int)m_records.size(); i++) {
        if (m_records[i].start <= position && position < m_records[i].endWithBreak) return i;
    }
    // Needed only when no break follows the last run; its document end then equals endWithBreak,
    // which the loop's half-open test excludes.
    if (!m_records.empty() && position == DocumentEnd()) return (int)m_records.size() - 1;
    return -1;
}

int AxWebTextList::PositionOf(PlatAccessElement *element, int offset, int *position) const {
    if (element == nullptr || position == nullptr) return 0;
    for (const AxWebTextRecord &record : m_records) {
        if (!PlatAccess_IsSame(record.element, element)) continue;
        // The first run that reaches the offset wins. With runs (0, 2) and (3, 2), offset 2 is the
        // end of the first and offset 3 the start of the second; an offset past the last run finds
        // nothing.
        if (offset <= record.offset + record.nUnits) {
            *position = record.start + std::max(0, offset - record.offset);
            return 1;
        }
    }
    return 0;
}

int AxWebTextList::CopyText(int start, int end, CFlexStr<unsigned short> &text) const {
    text.Empty();
    if (start < 0 || start > end || end > DocumentEnd()) return 0;
    for (const AxWebTextRecord &record : m_records) {
        // Records are in position order, so those before the range are skipped and the first one
        // past it ends the loop.
        if (record.endWithBreak <= start) continue;
        if (record.start >= end) break;
        int first = std::max(start, record.start);
        int last = std::min(end, record.end);
        if (first < last) {
            PlatString value;
            if (!PlatAccess_CopyValue(record.element, &value)) return 0;
            int from = record.offset + (first - record.start);
            int nUnits = last - first;
            // The page may have changed since the list was built.
            if (from + nUnits > value.length()) return 0;
            for (int i = 0; i < nUnits; i++) text += value.characterAt(from + i);
        }
        // The break positions are [end, endWithBreak), cut to the range. With end 5 and
        // endWithBreak 6, the range 3 to 6 gives units 3 and 4 and one line feed.
        int breakFirst = std::max(start, record.end);
        int breakLast = std::min(end, record.endWithBreak);
        for (int i = breakFirst; i < breakLast; i++) text += kLineFeed;
    }
    return 1;
}

int AxWebTextList::ReadSelection(int *start, int *end) const {
    if (start == nullptr || end == nullptr) return 0;
    int found = 0, caretFound = 0, caret = 0;
    PlatAccessElement *previous = nullptr;
    for (const AxWebTextRecord &record : m_records) {
        // Runs of one element follow each other; ask each element once.
        if (PlatAccess_IsSame(record.element, previous)) continue;
        previous = record.element;
        int location = 0, nUnits = 0;
        if (!PlatAccess_GetSelectedRange(record.element, &location, &nUnits)) continue;
        int first = 0, last = 0;
        if (nUnits > 0 && PositionOf(record.element, location, &first) &&
            PositionOf(record.element, location + nUnits, &last)) {
            if (!found) *start = first;
            *end = last;
            found = 1;
        } else if (nUnits == 0 && !caretFound && PositionOf(record.element, location, &first)) {
            caret = first;
            caretFound = 1;
        }
    }
    // The caret counts only when no selected text was found, wherever it stood in the order.
    if (!found) *start = *end = caretFound ? caret : 0;
    return 1;
}

int AxWebTextList::offsetOf(int position, bool isEnd, const AxWebTextRecord **record,
                            int *offset) const {
    int index = FindByPosition(position);
    // The end of a range belongs to the record it closes, not to the one
    // that starts there.
    if (isEnd && index > 0 && m_records[index].start == position) index--;
    if (index < 0) return 0;
    *record = &m_records[index];
    *offset = (*record)->offset + std::min(position - (*record)->start, (*record)->nUnits);
    return 1;
}

int AxWebTextList::Select(int start, int end) const {
    if (start > end) return 0;
    const AxWebTextRecord *first = nullptr, *last = nullptr;
    int firstOffset = 0, lastOffset = 0;
    // For a caret (start == end) isEnd is false, so both ends resolve to the same record and the
    // length is 0.
    if (!offsetOf(start, false, &first, &firstOffset) ||
        !offsetOf(end, end > start, &last, &lastOffset))
        return 0;
    if (!PlatAccess_IsSame(first->element, last->element)) {
        Dbg1("AxWebTextList::Select > (%d,%d) spans two elements\n", start, end);
        return 0;
    }
    // The length is in the element's own units, not document positions: an embedded link between
    // two selected runs counts as one unit, however long its text.
    return PlatAccess_SetSelectedRange(first->element, firstOffset, lastOffset - firstOffset);
}
