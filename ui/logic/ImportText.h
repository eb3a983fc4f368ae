// The first import dialog's logic: the text the user brings into a topic
// (typed, pasted or read from a text file) and what kind of text it is - a
// list with one word per line, or running text whose keywords are extracted
// at once. Also the word check and the keyword source that both import
// dialogs share.
//
// Design. ImportText holds the dialog's text and answers OK: an empty text
// is refused with an alert; a text whose every line fits 44 units asks
// whether it is a list (and then whether to lower-case it); running text
// goes through keyword extraction. The questions and alerts go through the
// shared alerts (MapCommon/msgbox), which tests answer by script. The
// keyword source is a small table of functions over the store's text parser
// (STTP.h); tests install their own.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

// Where the import dialogs take keywords from. Every list is read whole;
// the words are copied. Defaults: the store's static topic text parser.
struct ImportTextSource {
    // Extracts text (UTF-16, terminated); 1 on success.
    int (*extract)(const unsigned short *text);
    // The extracted keywords in extraction order.
    std::vector<std::u16string> (*extracted)();
    // The text's other words, in the parser's order.
    std::vector<std::u16string> (*unextracted)();
    // The keywords of the current generality band, in band order.
    std::vector<std::u16string> (*banded)();
    // Recomputes the band for level 1 (most general) to 5 (most specific).
    void (*updateGenerality)(int level);
    // Releases the extraction state.
    void (*deInit)();
};

// Installs source (copied; every entry must be set) or, for null, the
// parser's own functions again. Meant for tests.
void ImportText_InstallSource(const ImportTextSource *source);
// The source in use.
const ImportTextSource &ImportText_Source();

// Longest line, in UTF-16 units, of a text that may still be a word list.
enum { kImportListLineUnits = 44 };

// The word check of the import dialogs; the first failing rule gives its
// localisation key:
//   empty                                  "input_cannot_be_empty"
//   46 units or longer                     "input_cannot_exceed_45_characters"
//   a decimal digit                        "words_cannot_contain_digits"
//   anything but letters, ' ', '-', '\''   "input_must_only_contain_letters_dashes_or_spaces"
//   begins or ends with '-' or ' ',
//   or a '-' beside a '-' or ' '           "first_and_last_characters_cannot_be_dashes_or_space"
//   a ' ' beside a ' ' or '-'              "dashes_and_spaces_must_be_enclosed_by_letters_
//                                           on_both_sides"
// Letters are Unicode letters, accented ones included. Returns true for a
// valid word; otherwise false, and *messageKey (when given) is the failing
// rule's localisation key.
bool ImportText_CheckWord(const std::u16string &word, const char **messageKey = nullptr);

// Splits text at every '\n' (entries are not trimmed; "a\n" gives "a", "").
std::vector<std::u16string> ImportText_SplitLines(const std::u16string &text);

// Whether a text may be a word list: no line longer than
// kImportListLineUnits units.
bool ImportText_MayBeList(const std::u16string &text);

// Reading a text file for the dialog.
enum ImportFileResult {
    kImportFileRead = 0,      // *text holds the file's text
    kImportFileNoPermission,  // the file may not be read
    kImportFileError,         // missing, a folder, or unreadable otherwise
};
// Reads path as UTF-8; when its bytes are no valid UTF-8, decodes them by
// their byte-order mark, else as Latin-1. *detail (may be null) receives the
// system's description of a failure (empty when there is none).
ImportFileResult ImportText_ReadFile(const std::u16string &path, std::u16string *text,
                                     std::u16string *detail);

// The first dialog.
class ImportText {
public:
    // The dialog's whole text, as the user left it.
    const std::u16string &Text() const { return m_text; }
    void SetText(const std::u16string &text) { m_text = text; }
    // Clear: empties the text.
    void Clear() { m_text.clear(); }
    // Paste: a non-empty clipboard text replaces the text; false otherwise.
    bool Paste(const std::u16string &clipboard);
    // Load: an open panel for one ".txt" file, then ImportText_ReadFile. The
    // text replaces the dialog's on success; on failure a critical alert
    // ("Error", the reason and the system's detail) and the text stays.
    // False when the panel was cancelled or the file could not be read.
    bool LoadFile();

    // OK: refuses an empty (blank) text with the alert
    // "input_cannot_be_empty" and answers false. Otherwise the text becomes
    // SourceText() (untrimmed), the list questions are asked when the text
    // may be a list ("ask_entry_per_line", then
    // "Convert_upper_case_to_lower_case"), running text is extracted by
    // the keyword source, and the answer is true: the presenter goes on.
    bool Accept();

    const std::u16string &SourceText() const { return m_sourceText; }
    bool IsList() const { return m_isList; }
    bool IsConvertNeeded() const { return m_isConvertNeeded; }
    // Whether the last Accept extracted (running text) and the extraction
    // state is live until the second dialog ends.
    bool Extracted() const { return m_extracted; }

private:
    std::u16string m_text;        // the text view's content
    std::u16string m_sourceText;  // the text handed on at OK
    bool m_isList = false;
    bool m_isConvertNeeded = false;
    bool m_extracted = false;
};
