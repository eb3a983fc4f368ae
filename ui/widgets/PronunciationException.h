// The pronunciation-exception editor: the words of the open vocabulary that
// speech says differently, each with its respelling. The window
// (PronunciationExceptionView.h) lists the user-visible exceptions; the user
// adds words, types pronunciations, listens to both, deletes exceptions and
// imports or exports pronunciation files (EditorFiles.h). The window works
// on its list only; OK replaces the vocabulary's user-visible exceptions by
// the list, Cancel drops it.
//
// This module is the window's logic: the vocabulary side as plain functions
// over rows (PrncEd_*), and PronunciationExceptionModel over the word list.
// Diagnostic lines go to trace channel 1. Main thread only.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "ui/logic/EditorFiles.h"

class WordListView2;

enum {
    kPrncMaxUnits = 45,  // a word added, and a pronunciation applied
};

// ---- the vocabulary side -----------------------------------------------------

// The user-visible exceptions in the vocabulary's order; reading stops at
// the first position whose word or pronunciation is missing. 1 when every
// position was read.
int PrncEd_Collect(std::vector<EditorRow> *rows);

// OK: removes the user-visible exceptions and adds rows in order (a row
// without pronunciation with an empty one). 1 when every row was added.
int PrncEd_Store(const std::vector<EditorRow> &rows);

// Speaks text literally, the exceptions not applied.
void PrncEd_Speak(const std::u16string &text);

// ---- the window's logic ------------------------------------------------------

class PronunciationExceptionModel {
public:
    // Works on list (not owned), which must outlive the model.
    explicit PronunciationExceptionModel(WordListView2 *list);

    // Fills the list from the vocabulary.
    void Fill();

    // Add of the typed word (trimmed). The new row, or -1 after a message
    // (nothing changed).
    int Add(const std::u16string &typed);

    // Apply: field (not trimmed) becomes the pronunciation of the selected
    // row; longer than kPrncMaxUnits shows "prnc6" and stores nothing.
    // Returns the row changed, -1 when nothing was stored.
    int Apply(const std::u16string &field);

    // Delete of the selected rows, no question. True when rows were removed.
    bool Delete();

    // Import and export of a chosen path: Import answers the lines read (-1
    // when the path does not exist, is a folder or the header is refused);
    // Export 1 when the file was written.
    int Import(const QString &path);
    int Export(const QString &path);

    // OK: stores the list.
    void Ok();

    // The list as rows, in its order.
    std::vector<EditorRow> Rows() const;

private:
    WordListView2 *m_list;  // the word list, not owned
};
