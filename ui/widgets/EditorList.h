// The vocabulary editors' access to their word list (WordListView2): rows
// as UTF-16 strings, lookups that answer -1 rather than the not-found
// index, and the few selection steps the editors take. One place turns the
// list's buffers and indexes into the editors' terms.
//
// Every function takes the list first; a null list does nothing and
// answers 0, -1, false or nothing. Main thread only.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "ui/logic/EditorFiles.h"

class QHBoxLayout;
class QPushButton;
class QWidget;
class WordListView2;

// Number of listed words.
int EdList_Count(const WordListView2 *list);
// The word or the attached text of row; empty for a bad row.
std::u16string EdList_WordAt(const WordListView2 *list, int row);
std::u16string EdList_TextAt(const WordListView2 *list, int row);
// The row of word (exact spelling), -1 when not listed.
int EdList_Find(const WordListView2 *list, const std::u16string &word);
// Adds word at its sorted place (an exact spelling already listed keeps
// its row) and, when text is given, sets its attached text (empty: none).
// The row, or -1 when the list refuses the word (empty). *existed (may be
// null) tells whether it was listed already. The list is not refreshed.
int EdList_Add(WordListView2 *list, const std::u16string &word, const std::u16string *text,
               bool *existed);
// Sets the attached text of row (empty: none). False for a bad row.
bool EdList_SetText(WordListView2 *list, int row, const std::u16string &text);
// Moves row to the list's removed words. False for a bad row.
bool EdList_Remove(WordListView2 *list, int row);
// Empties the list and its removed words.
void EdList_Clear(WordListView2 *list);
// Redraws the list after changes.
void EdList_Refresh(WordListView2 *list);

// The rows in list order, and the removed words oldest first.
std::vector<EditorRow> EdList_Rows(const WordListView2 *list);
std::vector<std::u16string> EdList_Removed(const WordListView2 *list);

// The selected row (-1: none), and every selected row in ascending order.
int EdList_Selected(const WordListView2 *list);
std::vector<int> EdList_SelectedRows(const WordListView2 *list);
// Selects row, replacing the selection.
void EdList_Select(WordListView2 *list, int row);
// Scrolls row to the top and selects it alone.
void EdList_Reveal(WordListView2 *list, int row);
// Incremental search: scrolls to the first word that does not sort before
// text and selects it (or clears the selection past the last word). The
// selected row afterwards, -1 for none.
int EdList_Search(WordListView2 *list, const std::u16string &text);

// A push button of an editor window: named key (tests find it by that
// name), titled by the localized text of key, never the default button.
QPushButton *EdList_MakeButton(QWidget *parent, const char *key);
// The bottom row of an editor window: the buttons of tools (EdList_MakeButton
// each), then Cancel and OK at the far end.
QHBoxLayout *EdList_MakeButtonRow(QWidget *parent, std::initializer_list<const char *> tools);
