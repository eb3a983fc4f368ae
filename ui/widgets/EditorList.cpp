// The vocabulary editors' access to their word list: see EditorList.h.
#include "ui/widgets/EditorList.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "ui/widgets/Localizable.h"

#include <set>

#include "ui/widgets/WordListView.h"

namespace {

QString qtext(const std::u16string &text) { return QString::fromStdU16String(text); }

// Folds the list's not-found marker and negative indexes into -1 before narrowing to int, so
// callers need to test for one value only.
int row32(int64_t index) { return index == kWLVNotFound || index < 0 ? -1 : (int)index; }

}  // namespace

int EdList_Count(const WordListView2 *list) {
    return list != nullptr ? (int)list->NumberOfWords() : 0;
}

std::u16string EdList_WordAt(const WordListView2 *list, int row) {
    return list != nullptr ? list->WordAtIndex(row).toStdU16String() : std::u16string();
}

std::u16string EdList_TextAt(const WordListView2 *list, int row) {
    return list != nullptr ? list->PropertyAtIndex(row).toStdU16String() : std::u16string();
}

int EdList_Find(const WordListView2 *list, const std::u16string &word) {
    // The sort order finds only the identical spelling.
    return list != nullptr ? row32(list->FindWord(qtext(word), false)) : -1;
}

int EdList_Add(WordListView2 *list, const std::u16string &word, const std::u16string *text,
               bool *existed) {
    // Set before the null check, so the caller's flag is defined even when there is no list.
    if (existed != nullptr) *existed = false;
    if (list == nullptr) return -1;
    // A null text and an empty one differ: null adds the word alone, while a pointer to an empty
    // string goes through AddWordAndProperty() and so touches the attached text.
    const int64_t index = text != nullptr
                              ? list->AddWordAndProperty(qtext(word), qtext(*text), existed)
                              : list->AddWord(qtext(word), false, existed);
    return row32(index);
}

bool EdList_SetText(WordListView2 *list, int row, const std::u16string &text) {
    return list != nullptr && list->SetProperty(qtext(text), row);
}

bool EdList_Remove(WordListView2 *list, int row) {
    // Negative rows, such as a -1 from EdList_Find(), are stopped here; the upper bound is left to
    // RemoveAtIndex().
    return list != nullptr && row >= 0 && list->RemoveAtIndex(row);
}

void EdList_Clear(WordListView2 *list) {
    if (list != nullptr) list->Clear();
}

void EdList_Refresh(WordListView2 *list) {
    if (list == nullptr) return;
    // Redrawing must not cost the user the selection: the rows selected
    // before (as the table followed insertions and removals) are selected
    // again, the current one last.
    const std::set<int64_t> selected = list->getSelectedRows();
    const int64_t current = list->getSelectedRow();
    list->RefreshUI();
    // Nothing to restore when the refresh kept the same rows selected.
    if (list->getSelectedRows() == selected) return;
    const int64_t nRows = list->NumberOfWords();
    list->deselectAll();
    // Rows past the new end are dropped. With rows 1, 4 and 6 selected, 4 current and 5 rows left,
    // row 1 is selected, then row 4, and 6 is skipped.
    for (int64_t row : selected)
        if (row != current && row < nRows) list->selectRow(row);
    if (current >= 0 && current < nRows) list->selectRow(current);
}

std::vector<EditorRow> EdList_Rows(const WordListView2 *list) {
    std::vector<EditorRow> rows;
    // The null check sits in the loop condition, so a null list gives an empty vector.
    for (int64_t i = 0; list != nullptr && i < list->NumberOfWords(); ++i)
        rows.push_back(
            {list->WordAtIndex(i).toStdU16String(), list->PropertyAtIndex(i).toStdU16String()});
    return rows;
}

std::vector<std::u16string> EdList_Removed(const WordListView2 *list) {
    std::vector<std::u16string> words;
    for (int64_t i = 0; list != nullptr && i < list->NumberOfRemovedWords(); ++i)
        words.push_back(list->RemovedWordAtIndex(i).toStdU16String());
    return words;
}

int EdList_Selected(const WordListView2 *list) {
    return list != nullptr ? row32(list->getSelectedRow()) : -1;
}

std::vector<int> EdList_SelectedRows(const WordListView2 *list) {
    std::vector<int> rows;
    // The rows arrive in a std::set, which gives the ascending order promised in the header.
    if (list != nullptr)
        for (int64_t row : list->getSelectedRows()) rows.push_back((int)row);
    return rows;
}

// selectRow() adds to the selection, hence the deselectAll() first. A negative row returns before
// that, so passing on a failed lookup leaves the user's selection alone.
void EdList_Select(WordListView2 *list, int row) {
    if (list == nullptr || row < 0) return;
    list->deselectAll();
    list->selectRow(row);
}

void EdList_Reveal(WordListView2 *list, int row) {
    if (list == nullptr || row < 0) return;
    list->deselectAll();
    list->scrollToIndex(row, true);
}

// The answer is read back from the selection that scrollTo() leaves behind, so it is -1 when the
// search ended with nothing selected.
int EdList_Search(WordListView2 *list, const std::u16string &text) {
    if (list == nullptr) return -1;
    list->scrollTo(qtext(text), true);
    return EdList_Selected(list);
}

// key serves as both object name and title key. The name stays the same whatever language the
// title is shown in.
QPushButton *EdList_MakeButton(QWidget *parent, const char *key) {
    QPushButton *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(key));
    button->setAutoDefault(false);
    Loc_SetButtonTitleKey(button, key);
    return button;
}

// No button is connected here and only the layout is returned, so the editor finds each button
// among parent's children by its key, including "Cancel" and "OK". The stretch between the tools
// and these two pushes them to the far end. The layout has no parent yet; the caller must add it
// to one.
QHBoxLayout *EdList_MakeButtonRow(QWidget *parent, std::initializer_list<const char *> tools) {
    QHBoxLayout *row = new QHBoxLayout;
    for (const char *key : tools) row->addWidget(EdList_MakeButton(parent, key));
    row->addStretch(1);
    row->addWidget(EdList_MakeButton(parent, "Cancel"));
    row->addWidget(EdList_MakeButton(parent, "OK"));
    return row;
}
