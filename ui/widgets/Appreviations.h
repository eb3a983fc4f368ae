// The abbreviation editor: the abbreviations of the open vocabulary and the
// text each one expands to. The window (AppreviationsView.h) lists them with
// their expansions; the user adds, renames and deletes abbreviations, types
// expansions (line breaks allowed), and imports or exports abbreviation
// files (EditorFiles.h). The window works on its list only; OK replaces the
// vocabulary's abbreviations by the list, Cancel drops it.
//
// Line breaks of an expansion: Apply stores them in the list as the token
// "<ENTER>"; an import and the keep-changes question store real line breaks.
// Both reach the vocabulary as they stand; the expansion field shows each
// token as a line break.
//
// This module is the window's logic: the vocabulary side as plain functions
// over rows (AbbvEd_*), and AppreviationsModel over the word list. The view
// owns the widgets and passes the fields' texts in. Diagnostic lines go to
// trace channel 1. Main thread only.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "ui/logic/EditorFiles.h"

class WordListView2;

enum {
    kAbbvMaxUnits = 45,            // an abbreviation, trimmed
    kAbbvMaxExpansionUnits = 500,  // an expansion typed into the field
};

// ---- the vocabulary side -----------------------------------------------------

// The vocabulary's abbreviations in its order, each with its expansion
// (empty when it has none); nothing while the lock mode forbids them.
void AbbvEd_Collect(std::vector<EditorRow> *rows);

// OK: removes every abbreviation of the vocabulary and adds rows in order.
// 1 when every row was added.
int AbbvEd_Store(const std::vector<EditorRow> &rows);

// ---- the window's logic ------------------------------------------------------

class AppreviationsModel {
public:
    // Works on list (not owned), which must outlive the model.
    explicit AppreviationsModel(WordListView2 *list);

    // Fills the list from the vocabulary and clears the dirty flag.
    void Fill();

    // The expansion field's text for row: tokens shown as line feeds;
    // empty for no row.
    std::u16string FieldTextOf(int row) const;

    // The expansion field was typed in: sets the dirty flag and returns the
    // text to show (cut to kAbbvMaxExpansionUnits).
    std::u16string ExpansionTyped(const std::u16string &typed);
    bool Dirty() const { return m_dirty; }
    // The counter text: "length/500".
    static std::u16string CounterText(const std::u16string &field);

    // Add of the typed abbreviation (trimmed). The row (new, or listed after
    // "abbv2"), or -1 after a message.
    int Add(const std::u16string &typed);

    // Rename of row to typed (trimmed): false keeps the sheet open after a
    // message; true when the sheet may close (renamed or unchanged). *newRow
    // (may be null) gets the row of the abbreviation afterwards.
    bool Rename(int row, const std::u16string &typed, int *newRow);

    // Delete of the selected rows after a Yes to "abbv4". True when rows
    // were removed (the field is then emptied and disabled).
    bool Delete();

    // Apply: field becomes the selected row's expansion, line breaks as
    // tokens; clears the dirty flag. False with no row selected.
    bool Apply(const std::u16string &field);

    // The keep-changes question ("abbv11"), asked when the dirty flag is
    // set: Yes stores field unchanged as the selected row's expansion.
    // Clears the flag. True when the field must be emptied (the flag was
    // set).
    bool KeepChanges(const std::u16string &field);

    // True when every row has an expansion; otherwise shows "abbv12" with
    // "abbv13" and answers false.
    bool CheckExpansions() const;

    // Import and export of a chosen path. Import answers the rows added or
    // changed (-1 when the path does not exist, is a folder or the file is
    // refused); Export 1 when the file was written.
    int Import(const QString &path);
    int Export(const QString &path);

    // OK: keep-changes question first (field is the expansion field), then
    // the expansions check, then the store. True when the window may close.
    bool Ok(const std::u16string &field);

    // The list as rows, in its order.
    std::vector<EditorRow> Rows() const;

private:
    WordListView2 *m_list;  // the word list, not owned
    bool m_dirty = false;   // the expansion field was typed in, not applied
};
