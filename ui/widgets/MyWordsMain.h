// My Words: the editor of the words of the current vocabulary and their
// usage examples. The window (MyWordsMainView.h) lists every word that is
// marked as in the vocabulary, with its example in the second column; the
// user adds and deletes words, types an example or a synonym list ("#"
// followed by the list) for the selected word, and imports or exports the
// list as a word-list file (EditorFiles.h). The window works on its list
// only; OK writes the list into the vocabulary in memory, Cancel drops it.
//
// This module is the window's logic: the vocabulary side as plain functions
// over rows (MWCtrl_*), and MyWordsModel, which drives the word list and
// keeps the state of the example field. The view owns the widgets and
// passes the fields' texts in.
//
// Texts are UTF-16 (std::u16string). Diagnostic lines go to trace channel 1.
// Main thread only.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "ui/logic/EditorFiles.h"

class WordListView2;
struct MsgBoxProgress;

enum {
    kMyWordsMaxUnits = 100,  // the longest word Add accepts and OK carries
};

// ---- the vocabulary side -----------------------------------------------------

// The words marked as in the vocabulary, in the vocabulary's alphabetical
// order, each with its usage example (as the lock mode lets it be read).
// 1 with the rows appended; 0 when no vocabulary is loaded or a word cannot
// be read (the rows before it stay).
int MWCtrl_CollectVocabulary(std::vector<EditorRow> *rows);

// OK: writes rows into the vocabulary (each word found or added, marked as
// in the vocabulary, its spelling mark cleared; its example stored, whole,
// when it differs from the vocabulary's, no example on either side counting
// as no difference) and then takes the removed words out of
// it (user words removed, main-dictionary words only unmarked). 1 when done
// and the window may close; 0 when the last vocabulary call on the rows
// failed: then the removed words are left alone. Words longer than
// kMyWordsMaxUnits are passed over.
int MWCtrl_StoreWords(const std::vector<EditorRow> &rows,
                      const std::vector<std::u16string> &removed);

// The vocabulary manager's progress call-out while an import runs: shows
// percent in the box (a MsgBoxProgress). 0 without a box, else 1.
int MWCtrl_UpdateProgress(int percent, const void *box);

// ---- the window's logic ------------------------------------------------------

// How an import treats the list.
enum MyWordsImportMode {
    kMyWordsWordsOnly = 0,         // adds words not yet listed
    kMyWordsExamplesOnly = 1,      // sets examples of listed words (a line
                                   // without a second field leaves it)
    kMyWordsWordsAndExamples = 2,  // replaces the whole list
};

// Add's answer when nothing was added (a message was shown).
enum { kMyWordsAddRejected = -1 };

class MyWordsModel {
public:
    // Works on list (not owned), which must outlive the model.
    explicit MyWordsModel(WordListView2 *list);

    // Fills the list from the vocabulary and clears the example flag.
    void Fill();

    // Add: the typed text, trimmed. Returns the row of the word (added, or
    // already listed after the message "myWord4"), or kMyWordsAddRejected.
    int Add(const std::u16string &typed);

    // The example field shows this for row (-1: none). *synonyms becomes
    // true when the stored text is a synonym list (the "#" is not shown);
    // it is left alone otherwise. Returns false when row was the row shown
    // last (nothing changes then).
    bool ShowRow(int row, std::u16string *field, bool *synonyms);

    // The example field's text and mode for row (no row: empty), as a
    // selection shows them. The whole example is shown, however long, so
    // that what the field shows is what OK keeps.
    void ExampleOf(int row, std::u16string *field, bool *synonyms) const;

    // The example field was typed in.
    void ExampleEdited() { m_exampleDirty = true; }
    bool ExampleDirty() const { return m_exampleDirty; }

    // Apply: stores field (with "#" in front when synonyms) as the selected
    // row's example when the example flag is set, then reselects the row
    // shown last when the list has lost its selection.
    void Apply(const std::u16string &field, bool synonyms);

    // The new-word field changed to typed: an unapplied example is applied
    // after a Yes to "UnappliedUsage", then the list searches typed. Returns
    // the row selected by the search, -1 for none.
    int NewWordEdited(const std::u16string &typed, const std::u16string &field, bool synonyms);

    // Delete: removes the selected row, clears the example flag.
    void Delete();

    // OK: applies a pending example, stores the list. True when the window
    // may close.
    bool Ok(const std::u16string &field, bool synonyms);

    // The list as rows, in its order.
    std::vector<EditorRow> Rows() const;

    // Export to path (chosen by the user): a folder shows "File2" and writes
    // nothing. 1 when written.
    int Export(const QString &path);

    // Import of path in mode. Returns 1 when the file was read (the list
    // then changed as the mode says), 0 when it does not exist ("File1"),
    // is a folder ("File2") or cannot be opened ("File25").
    int Import(const QString &path, int mode);

    // The row shown last in the example field, -1 for none.
    int PreviousRow() const { return m_previousRow; }

private:
    void restoreSelectedRow();

    WordListView2 *m_list;        // the word list, not owned
    bool m_exampleDirty = false;  // the example field was edited, not applied
    int m_previousRow = -1;       // the row last shown in the example field
};
