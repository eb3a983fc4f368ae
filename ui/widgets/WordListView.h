// The suite's reusable word list: a one-column table of words kept in the
// collation order of the vocabulary's language, with the words removed from
// it remembered (tag and property kept) until they are added again, a
// hilite flag and an integer tag per word, and two delegates: one told about
// selection, one told about the row the mouse rests on so that its owner can
// speak the word. WordListView2 adds a "Properties" column with one text per
// word (a usage example, an expansion, a pronunciation).
//
// Design: WordList (WordList.h) is the list itself without a display
// (words, order, lookups, removed words, tags, hilite, dirty flag);
// WordListView is a QWidget that is a WordList and shows it in a
// WordTableView.
//
#pragma once

#include <QString>
#include <QTableView>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "ui/logic/WordList.h"

class QLabel;
class QMenu;
struct RunLoopTimer;

// Seconds the mouse rests on a row before the speech delegate is asked to
// speak it.
inline constexpr double kWLVHoverSpeechDelay = 1.0;

// The hilite background: red 12, green 95, blue 52 (of 255), opaque.
inline constexpr int kWLVHiliteRed = 12, kWLVHiliteGreen = 95, kWLVHiliteBlue = 52;

class WordListView;
class WordTableView;

// Told about selection. Each operation has the default used when the owner
// does not override it.
class WordListViewSelectionDelegate {
public:
    virtual ~WordListViewSelectionDelegate() = default;
    virtual bool wordListViewShouldSelectRow(WordListView *, int64_t /*row*/) { return true; }
    // row: the table's selected row, -1 for none.
    virtual void wordListViewDidSelectRow(WordListView *, int64_t /*row*/) {}
};

// Told about the row under the resting mouse.
class WordListViewSpeechDelegate {
public:
    virtual ~WordListViewSpeechDelegate() = default;
    virtual bool wordListViewShouldSpeechAt(WordListView *, int64_t /*row*/, int /*column*/) {
        return true;
    }
    // The delegate speaks the word itself.
    virtual void wordListViewSpeechAt(WordListView *, int64_t /*row*/, int /*column*/) {}
};

// The table inside the list: a light grey border on the row under the mouse
// while hover bordering is on, and scrolling a row to the top.
class WordTableView : public QTableView {
public:
    explicit WordTableView(QWidget *parent = nullptr);
    ~WordTableView() override;

    // Hover bordering (off when made); turning it off clears the border.
    void enableMouseHover(bool on);
    bool isMouseHoverEnabled() const { return m_hoverEnabled; }
    void clearMouseHoverBorder();
    // The bordered row (-1 for none); *column gets its column (-1 none).
    int64_t getMouseHoveredRowAndColumn(int *column) const;
    // Scrolls row to the top of the visible area; rows outside the table
    // are ignored.
    void scrollRowToTop(int64_t row);

    // The list that hears of hover rows and the mouse leaving (set by the
    // list).
    void setHoverListener(std::function<void(int64_t row, int column)> hover,
                          std::function<void()> exited);

    // Hover at a point in viewport coordinates, as a mouse move there does
    // (tests drive it directly).
    void hoverAt(const QPoint &viewportPos);
    // The mouse left the table.
    void hoverExited();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    bool m_hoverEnabled = false;
    int64_t m_borderedRow = -1;
    int m_borderedColumn = -1;
    std::function<void(int64_t, int)> m_onHover;
    std::function<void()> m_onExit;
};

class WordListModel;

// The list shown in a table.
class WordListView : public QWidget, public WordList {
public:
    explicit WordListView(QWidget *parent = nullptr);
    ~WordListView() override;

    // Reloads the table and writes the number of words ("%d") into the
    // count label when one is connected.
    void RefreshUI() override;
    // The label that shows the number of words (not owned; null: none),
    // as the localised text of formatKey with its "%d" replaced by the
    // number ("Words: %d"), or as the bare number without a key.
    void setWordCountLabel(QLabel *label, const char *formatKey = nullptr);

    // ---- selection, scrolling, focus -----------------------------------------

    void setAllowMultipleSelection(bool allow);
    int64_t getSelectedRow() const;  // -1 for none
    std::set<int64_t> getSelectedRows() const;
    // Selects row: extends the selection when multiple selection is
    // allowed, else replaces it. Bad rows are ignored.
    void selectRow(int64_t row);
    // Every row, also on a single-selection list (which stays single).
    void selectAll();
    void deselectAll();
    int64_t clickedRow() const;  // the row last clicked, -1 for none
    // Incremental search: scrolls the first row that does not sort before
    // text to the top, clears the hover border, and selects it
    // (allowSelection) or clears the selection. Past the last word it only
    // clears the selection when allowSelection. Null text does nothing.
    void scrollTo(const QString &text, bool allowSelection);
    // For a valid index as scrollTo does for its row; else nothing.
    void scrollToIndex(int64_t index, bool allowSelection);
    bool isFirstResponder() const;
    // Gives the table the keyboard focus; false without a window.
    bool makeFirstResponder();

    // ---- forwarding to the table --------------------------------------------

    // Context menu of the rows (not owned; null: none).
    void setMenu(QMenu *menu);
    QMenu *menu() const { return m_menu; }
    // Called when a row is clicked / double-clicked.
    void setAction(std::function<void()> action);
    void setDoubleAction(std::function<void()> action);

    // ---- titles and delegates ------------------------------------------------

    // Non-empty: the first column's title, header shown; null or empty:
    // title "" and the header hidden.
    void setColumn0Title(const QString &title);
    // The localised text of key (missing key: empty), then setColumn0Title.
    void setColumn0TitleKey(const char *key);
    QString column0Title() const;
    bool isHeaderVisible() const;
    // The list's name for screen readers: the localised text of key.
    void setListNameKey(const char *key);
    // Not owned; null clears. Setting a speech delegate turns hover
    // bordering on, clearing it turns it off.
    void setSelectionDelegate(WordListViewSelectionDelegate *delegate);
    void setSpeechDelegate(WordListViewSpeechDelegate *delegate);

    WordTableView *tableView() const { return m_table; }

    // ---- hover speech ------------------------------------------------------------

    // The table's report of the row under the mouse (-1, -1: none): arms the
    // speech timer for kWLVHoverSpeechDelay when the speech delegate accepts
    // the row, disarms it otherwise.
    void tableViewMouseHoverRow(int64_t row, int column);
    void mouseDidExitFromTableView();
    // Whether the speech timer is armed.
    bool isSpeechTimerArmed() const;
    // The timer's firing: asks the delegate to speak the bordered row.
    void onSpeechTimer();

    // Whether the selection delegate lets row be selected (yes without one).
    bool rowMaySelect(int64_t row);

protected:
    void rowsAboutToChange(RowChange change, int64_t row) override;
    void rowsChanged(RowChange change) override;
    void rowDataChanged(int64_t row) override;
    // With two columns the first keeps a third of the width.
    void resizeEvent(QResizeEvent *event) override;
    // WordListView2 shows two columns.
    explicit WordListView(int columns, QWidget *parent);
    WordListModel *model() const { return m_model; }

private:
    void setupUIContent(int columns);
    void afterScroll(int64_t row, bool allowSelection);

    WordListModel *m_model = nullptr;
    WordTableView *m_table = nullptr;
    QLabel *m_countLabel = nullptr;
    QString m_countFormat = QStringLiteral("%d");  // "%d" becomes the number
    QMenu *m_menu = nullptr;
    std::function<void()> m_action;
    std::function<void()> m_doubleAction;
    WordListViewSelectionDelegate *m_selectionDelegate = nullptr;
    WordListViewSpeechDelegate *m_speechDelegate = nullptr;
    RunLoopTimer *m_speechTimer = nullptr;
    int64_t m_clickedRow = -1;
    bool m_multiple = false;
};

// The list with a "Properties" column (two thirds of the width).
class WordListView2 : public WordListView {
public:
    explicit WordListView2(QWidget *parent = nullptr);

    // The second column's title (null or empty: ""); the header is not
    // touched.
    void setColumn1Title(const QString &title);
    void setColumn1TitleKey(const char *key);
    QString column1Title() const;
};
