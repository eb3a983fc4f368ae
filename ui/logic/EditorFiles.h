// The text files of the vocabulary editors: the word-list file of My Words,
// the abbreviation file and the pronunciation file. Each reader and writer
// works on plain rows (word and attached text), so the formats can be
// written, read and checked without a window.
//
// Word-list file ("csv"), UTF-8 without byte-order mark, one line per word,
// each ended by LF:   "word","example"
//   every field between double quotes, inner quotes doubled, an empty
//   example written as "". Read in any encoding the text-file reader
//   detects; lines longer than 2047 units are cut; fields quoted or not,
//   at most three (the third ignored).
//
// Abbreviation file ("abb"), UTF-16 little-endian with byte-order mark,
// CR LF between lines and none after the last:
//   line 1            Grovinex!2.0
//   then per row      the abbreviation
//                     its expansion, each line break written as <ENTER>
// Read in either of two body layouts: one "abbreviation,expansion" per line
// when every body line holds a comma, else lines in pairs.
//
// Pronunciation file ("pnx"), UTF-16 little-endian with byte-order mark,
// CR LF between lines and none after the last:
//   line 1            Vocalimbre!2.0
//   then per row      word,pronunciation   (quoted as needed; a word
//                                           without one ends with ",")
//
// Both headers are accepted with the versions 2.0 and 1.0. Main thread only
// (the files are plain, but the callers are windows).
#pragma once

#include <QString>
#include <string>
#include <vector>

// One row of an editor's list: the word and its attached text (a usage
// example, an expansion, a pronunciation; empty when it has none).
struct EditorRow {
    std::u16string word;
    std::u16string text;
};

// The folder the editors' open and save panels start in: the user's
// vocabulary folder, or the Documents folder when it cannot be had.
QString EdFile_StartFolder();

// Runs the editors' open (save false) or save panel from the start folder
// for files of suffix ("csv", "abb", "pnx"); the open panel also lets a
// folder be chosen, which the editors refuse with their own alert. The
// chosen path, empty when the user cancelled.
QString EdFile_ChooseFile(bool save, const char *suffix);

// ---- word lists --------------------------------------------------------------

// One accepted line of a word-list file.
struct WordListLine {
    std::u16string word;
    bool hasExample = false;  // the line has a second field (maybe empty)
    std::u16string example;
};

enum WordListReadStatus {
    kWordListRead = 0,        // read to the end
    kWordListStopped = 1,     // a line of more than three fields ended it
    kWordListCannotOpen = 2,  // the file could not be opened
};

// The bytes of the word-list file for rows, in their order.
std::string EdFile_WordListText(const std::vector<EditorRow> &rows);

// Writes bytes to path as a whole through PlatSafe_SaveFile: into a side
// file beside it, then renamed over it (a link at path is replaced, never
// followed; a new file is private to the user), so a failed write never
// leaves a half file. 1, or 0 on failure (nothing changed at path then).
int EdFile_WriteWordList(const QString &path, const std::string &bytes);

// Reads path into lines (appended, file order). A line whose first field is
// missing or fails the vocabulary's word check (TVXDictMan_ValidateWord) is
// skipped. Returns a WordListReadStatus; the lines before a stop stay.
int EdFile_ReadWordList(const QString &path, std::vector<WordListLine> *lines);

// ---- abbreviations -----------------------------------------------------------

enum { kAbbvFileMaxLine = 1024 };  // reading ends at a line of this length or more

enum AbbvReadStatus {
    kAbbvRead = 0,            // read to the end (or to an over-long line)
    kAbbvCannotOpen = 1,      // the file does not open or has no line 1
    kAbbvNoHeader = 2,        // line 1 is not two parts split at "!"
    kAbbvWrongSignature = 3,  // the signature or the version is wrong
    kAbbvTooManyFields = 4,   // a comma-layout line of more than 3 fields
};

// The expansion as the file and the list's Apply keep it: CR LF, then lone
// CR, then lone LF each become "<ENTER>".
std::u16string EdFile_TokenizeBreaks(const std::u16string &text);
// The other way: each "<ENTER>" becomes replacement ("\r\n" on import,
// "\n" in the expansion field).
std::u16string EdFile_ExpandTokens(const std::u16string &text, const std::u16string &replacement);

// Writes rows as an abbreviation file. 1, or 0 when the file cannot be
// created or a line cannot be written (what was written stays).
int EdFile_WriteAbbv(const QString &path, const std::vector<EditorRow> &rows);

// Reads path: accepted pairs are appended to pairs (expansions with CR LF
// line breaks); *nLines (may be null) gets the body lines read (comma
// layout) or the pairs read, skipped ones included (line pairs). Returns an
// AbbvReadStatus; pairs read before a failure stay.
int EdFile_ReadAbbv(const QString &path, std::vector<EditorRow> *pairs, int *nLines);

// ---- pronunciation exceptions ------------------------------------------------

enum { kPrncFileLineUnits = 2048 };  // lines are cut to 2047 units

enum PrncReadStatus {
    kPrncRead = 0,
    kPrncCannotOpen = 1,  // the file does not open or has no line 1
    kPrncNoHeader = 2,
    kPrncWrongSignature = 3,
    kPrncStopped = 4,  // a line of more than three fields ended it
};

// One line of a pronunciation file.
struct PrncLine {
    std::u16string word;
    bool hasPronunciation = false;
    std::u16string pronunciation;
};

// Writes rows as a pronunciation file. 1, or 0 when the file cannot be
// created or a line cannot be written (what was written stays).
int EdFile_WritePrnc(const QString &path, const std::vector<EditorRow> &rows);

// Reads path: lines with a word are appended to lines; *nLines (may be null)
// gets the body lines read. Returns a PrncReadStatus; a stop keeps the lines
// before it and still counts as read (kPrncStopped).
int EdFile_ReadPrnc(const QString &path, std::vector<PrncLine> *lines, int *nLines);
