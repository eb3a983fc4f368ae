// AxWebText: the text of a web page's accessible document as one linear
// text, and the way back from a position in it to the element that holds
// the unit.
//
// A browser exposes a page as a tree: the document (the web area), its
// landmarks, blocks (paragraphs, headings, list items ...) and, inside a
// block, runs of text and embedded objects (images, links, inline blocks).
// Each element's text holds its own runs and one object replacement
// character (U+FFFC) where a child element is embedded. The list walks the
// tree depth first through those embedded objects and keeps one record per
// run of text: the element, the run's unit offset and length in that
// element's text, and the document positions it covers. Our (element,
// offset) pairs play the part of the text markers other desktops have.
//
// Document positions: the first record starts at 0; each record starts at
// the previous record's end with break. A block that closes after its
// records adds one line break (one position) to its last record's end with
// break; a block that contributed no text at all adds a break record of its
// own, one position long. Images add nothing, or, when the list is built
// with images as objects, one position each (their U+FFFC unit).
//
// Everything here comes from another application: the walk is bounded in
// depth and in records, and a list that cannot be built completely is
// reported as failed and left empty.
#pragma once

#include <vector>

#include "MapCommon/FlexStr.h"
#include "platform/desktop/PlatAccess.h"

// The deepest element the walk visits below its start.
constexpr int kAxWebMaxDepth = 64;
// The most records one list holds; a larger page fails to build.
constexpr int kAxWebMaxRecords = 65536;

// One run of text.
struct AxWebTextRecord {
    PlatAccessElement *element;  // the element whose text holds the run; owned by the list
    int offset;                  // the run's first unit in the element's text
    int nUnits;                  // its length in units (0 for a break record)
    int start;                   // document position of its first unit
    int end;                     // start + nUnits
    int endWithBreak;            // end plus the line breaks that follow it
    int isBreak;                 // a block that contributed no text of its own
};

class AxWebTextList {
public:
    AxWebTextList() = default;
    // Releases every record's element.
    ~AxWebTextList();
    AxWebTextList(const AxWebTextList &) = delete;
    AxWebTextList &operator=(const AxWebTextList &) = delete;

    // Empties the list and builds it over root's tree; with imagesAsObjects
    // an image takes one position (its U+FFFC). 1, or 0 with an empty list
    // when an element cannot be read or a bound is passed.
    int Build(PlatAccessElement *root, bool imagesAsObjects);
    // Empties the list.
    void Clear();

    int Count() const { return (int)m_records.size(); }
    const AxWebTextRecord &At(int index) const { return m_records[index]; }

    // The end of the document: the last record's end with break without a
    // break that closes the document; 0 for an empty list.
    int DocumentEnd() const;

    // The index of the record that holds position (start <= position < end
    // with break; the document end belongs to the last record); -1 when none.
    int FindByPosition(int position) const;

    // The document position of (element, offset): the record of that
    // element whose run holds the offset (or ends at it); an offset between
    // two runs (on an embedded object) maps to the start of the next run.
    // 1, or 0 when no record of the element covers it.
    int PositionOf(PlatAccessElement *element, int offset, int *position) const;

    // The text of [start, end): each record's units in the range, and one
    // "\n" for each break position in it. 1, or 0 when the range lies
    // outside the document or an element's text cannot be read.
    int CopyText(int start, int end, CFlexStr<unsigned short> &text) const;

    // The page's selection as document positions: from the first element
    // (in document order) that holds selected text to the end of the last
    // one; without selected text, the caret of the first element that has
    // one (start = end); without either, the document start (a page that
    // shows no caret is read from its start). 1, or 0 for null outputs.
    int ReadSelection(int *start, int *end) const;

    // Selects [start, end) in the page. Both ends must lie in the runs of
    // one element (a page selects within one element's text here); 0 when
    // they do not, or when the application refuses.
    int Select(int start, int end) const;

private:
    // The element and its text offset for a position; the break positions
    // after a run map onto the run's end, and the end of a range (isEnd)
    // onto the record it closes. 0 when the position is outside.
    int offsetOf(int position, bool isEnd, const AxWebTextRecord **record, int *offset) const;
    int add(PlatAccessElement *element, int offset, int nUnits, int isBreak);
    int walk(PlatAccessElement *element, bool imagesAsObjects, int depth);

    std::vector<AxWebTextRecord> m_records;  // in document order
};
