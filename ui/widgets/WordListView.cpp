// The word list's display: the table with hover bordering (WordTableView)
// and the widget over the list (WordListView, WordListView2).
#include "ui/widgets/WordListView.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/RunLoop.h"
#include "ui/widgets/Localizable.h"

// ---- the table model -----------------------------------------------------------

// Shows the list's words (and properties) to the table; the list itself
// holds the data, so the model only maps rows and roles.
class WordListModel : public QAbstractTableModel {
public:
    // columns must be at least 1, since the first title is set without a check. The number of
    // columns stays fixed for the model's life.
    WordListModel(WordListView *list, int columns) : m_list(list), m_columns(columns) {
        m_titles.resize(columns);
        m_titles[0] = QStringLiteral("Words");
        if (columns > 1) m_titles[1] = QStringLiteral("Properties");
    }

    // Rows have no children, so a valid parent has none. The count is read live from the list,
    // which is why every edit must be announced through aboutToChange and changed, or followed by
    // reload.
    int rowCount(const QModelIndex &parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_list->NumberOfWords());
    }
    int columnCount(const QModelIndex &parent) const override {
        return parent.isValid() ? 0 : m_columns;
    }
    QVariant data(const QModelIndex &index, int role) const override {
        const WordItem *item = m_list->ItemAt(index.row());
        // A row the list has no item for shows as empty instead of being dereferenced.
        if (!item) return QVariant();
        switch (role) {
            case Qt::DisplayRole:
                return index.column() == 0 ? item->word : item->property;
            case Qt::BackgroundRole:
                if (item->hilited) return QColor(kWLVHiliteRed, kWLVHiliteGreen, kWLVHiliteBlue);
                return QVariant();
            case Qt::ForegroundRole:
                if (item->hilited) return QColor(Qt::white);
                return QVariant();
            default:
                return QVariant();
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
        if (section < 0 || section >= m_columns) return QVariant();
        return m_titles[section];
    }
    // The table consults these flags when the user selects, so the selection delegate's refusal,
    // passed on by rowMaySelect, takes effect here. A refused row stays enabled and is drawn
    // normally.
    Qt::ItemFlags flags(const QModelIndex &index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled;
        if (m_list->rowMaySelect(index.row())) f |= Qt::ItemIsSelectable;
        return f;
    }

    // A column the model does not have is ignored. The signal makes the header repaint with the
    // new title.
    void setTitle(int column, const QString &title) {
        if (column < 0 || column >= m_columns) return;
        m_titles[column] = title;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
    QString title(int column) const {
        return column >= 0 && column < m_columns ? m_titles[column] : QString();
    }

    // Opens a change of the list: 0 inserts one row, 1 removes one, anything else resets the
    // table. The values must match the RowChange that WordListView passes in. Call it while the
    // list still has its old rows, and call changed with the same value once the list is altered;
    // Qt's views rely on the two being paired.
    void aboutToChange(int change, int64_t row) {
        if (change == 0)
            beginInsertRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
        else if (change == 1)
            beginRemoveRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
        else
            beginResetModel();
    }
    void changed(int change) {
        if (change == 0)
            endInsertRows();
        else if (change == 1)
            endRemoveRows();
        else
            endResetModel();
    }
    // Has the views read everything anew when the list has changed in ways not announced row by
    // row.
    void reload() {
        beginResetModel();
        endResetModel();
    }
    // Covers the whole row, as the hilite colours every column and not just the word.
    void rowChanged(int64_t row) {
        emit dataChanged(index(static_cast<int>(row), 0),
                         index(static_cast<int>(row), m_columns - 1));
    }

private:
    WordListView *m_list;
    int m_columns;
    std::vector<QString> m_titles;
};

// Draws the hover border: a light grey frame around the bordered row.
class HoverBorderDelegate : public QStyledItemDelegate {
public:
    explicit HoverBorderDelegate(WordTableView *table)
        : QStyledItemDelegate(table), m_table(table) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        // The cell is painted first so that the border lies over its background, a hilited one
        // included.
        QStyledItemDelegate::paint(painter, option, index);
        int column = -1;
        if (index.row() != m_table->getMouseHoveredRowAndColumn(&column)) return;
        painter->save();
        painter->setPen(QColor(Qt::lightGray));
        // Pulls the right and bottom lines one pixel in so they stay within the cell: in a 100 by
        // 20 cell at the origin they run at x 98 and y 18.
        QRect r = option.rect.adjusted(0, 0, -1, -1);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        // The delegate paints cell by cell. Drawing the left line only in the first column and the
        // right line only in the last gives one frame around the row, not a box around each cell.
        if (index.column() == 0) painter->drawLine(r.topLeft(), r.bottomLeft());
        if (index.column() == index.model()->columnCount() - 1)
            painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }

private:
    WordTableView *m_table;
};

// ---- WordTableView ---------------------------------------------------------------

WordTableView::WordTableView(QWidget *parent) : QTableView(parent) {
    setItemDelegate(new HoverBorderDelegate(this));
}

WordTableView::~WordTableView() = default;

void WordTableView::enableMouseHover(bool on) {
    m_hoverEnabled = on;
    // Without tracking, Qt reports mouse moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(on);
    viewport()->setMouseTracking(on);
    if (!on) clearMouseHoverBorder();
}

void WordTableView::clearMouseHoverBorder() {
    // Remembers whether a border was showing, so that clearing one that is not there causes no
    // repaint.
    bool had = m_borderedRow >= 0;
    m_borderedRow = -1;
    m_borderedColumn = -1;
    if (had) viewport()->update();
}

int64_t WordTableView::getMouseHoveredRowAndColumn(int *column) const {
    if (column) *column = m_borderedColumn;
    return m_borderedRow;
}

void WordTableView::scrollRowToTop(int64_t row) {
    if (!model() || row < 0 || row >= model()->rowCount()) return;
    scrollTo(model()->index(static_cast<int>(row), 0), QAbstractItemView::PositionAtTop);
}

void WordTableView::setHoverListener(std::function<void(int64_t, int)> hover,
                                     std::function<void()> exited) {
    m_onHover = std::move(hover);
    m_onExit = std::move(exited);
}

// Turns mouse positions into row entries. Moving within the bordered row returns early, so the
// listener hears of a row once and the speech delay is not restarted by small movements. A point
// below the last row clears the border and reports -1, -1.
void WordTableView::hoverAt(const QPoint &viewportPos) {
    if (!m_hoverEnabled) return;
    QModelIndex index = indexAt(viewportPos);
    if (index.isValid()) {
        // The column is read only when the mouse enters a row.
        if (index.row() == m_borderedRow) return;
        // The new row is stored before the listener is called, because the list later reads it
        // back through getMouseHoveredRowAndColumn when the speech timer fires.
        m_borderedRow = index.row();
        m_borderedColumn = index.column();
        viewport()->update();
        if (m_onHover) m_onHover(m_borderedRow, m_borderedColumn);
    } else {
        clearMouseHoverBorder();
        if (m_onHover) m_onHover(-1, -1);
    }
}

void WordTableView::hoverExited() {
    if (!m_hoverEnabled) return;
    clearMouseHoverBorder();
    if (m_onExit) m_onExit();
}

void WordTableView::mouseMoveEvent(QMouseEvent *event) {
    QTableView::mouseMoveEvent(event);
    hoverAt(event->position().toPoint());
}

bool WordTableView::viewportEvent(QEvent *event) {
    // The mouse events of a scroll area go to its viewport, so leaving is caught here. The event
    // is still passed on to QTableView.
    if (event->type() == QEvent::Leave) hoverExited();
    return QTableView::viewportEvent(event);
}

void WordTableView::focusInEvent(QFocusEvent *event) {
    QTableView::focusInEvent(event);
    // A list that takes the keyboard with rows but no selection selects its
    // first row, so the arrow keys start somewhere visible.
    if (model() && model()->rowCount() > 0 && selectionModel() &&
        !selectionModel()->hasSelection()) {
        QModelIndex first = model()->index(0, 0);
        selectionModel()->setCurrentIndex(
            first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

// ---- WordListView ----------------------------------------------------------------

static void onSpeechTimerFired(RunLoopTimer *, void *userData) {
    // userData is the list given to RunLoop_AddTimer in setupUIContent. It stays valid because the
    // destructor disposes of the timer.
    static_cast<WordListView *>(userData)->onSpeechTimer();
}

WordListView::WordListView(QWidget *parent) : WordListView(1, parent) {}

WordListView::WordListView(int columns, QWidget *parent) : QWidget(parent) {
    setupUIContent(columns);
    SetIsDirty(false);
}

WordListView::~WordListView() {
    // The timer goes first, as its callback uses the list and the table.
    RunLoop_DisposeTimer(&m_speechTimer);
    // The table's model refers to this list: let the table go first.
    delete m_table;
    m_table = nullptr;
}

void WordListView::setupUIContent(int columns) {
    m_model = new WordListModel(this, columns);
    // The list, not the table, owns the model, so the model is still there while the destructor
    // deletes the table.
    m_model->setParent(this);
    m_table = new WordTableView(this);
    // Setting the model also gives the table its selection model. The selectionChanged connection
    // below is made on that object, so this must come first, and setting another model later would
    // leave the connection behind.
    m_table->setModel(m_model);
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setShowGrid(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(20);
    // With one column the words fill the width; with two, the second takes what resizeEvent leaves
    // over.
    m_table->horizontalHeader()->setStretchLastSection(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    m_table->setHoverListener(
        [this](int64_t row, int column) { tableViewMouseHoverRow(row, column); },
        [this]() { mouseDidExitFromTableView(); });
    // The delegate gets the row from getSelectedRow, not from the signal's own ranges, so it is
    // also called, with -1, when the selection becomes empty.
    QObject::connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this]() {
                         if (m_selectionDelegate)
                             m_selectionDelegate->wordListViewDidSelectRow(this, getSelectedRow());
                     });
    QObject::connect(m_table, &QAbstractItemView::pressed, this,
                     [this](const QModelIndex &index) { m_clickedRow = index.row(); });
    // pressed comes before clicked, so clickedRow() already names the row when the action runs.
    QObject::connect(m_table, &QAbstractItemView::clicked, this, [this](const QModelIndex &) {
        if (m_action) m_action();
    });
    QObject::connect(m_table, &QAbstractItemView::doubleClicked, this,
                     [this](const QModelIndex &index) {
                         // Stored before the action runs, so that the action can ask clickedRow()
                         // which row is meant.
                         m_clickedRow = index.row();
                         if (m_doubleAction) m_doubleAction();
                     });
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_table, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint &pos) {
                         if (!m_menu) return;
                         QModelIndex index = m_table->indexAt(pos);
                         // A right click on empty space gives -1. It is set before exec, which
                         // returns only when the menu closes, so the menu's actions can use
                         // clickedRow().
                         m_clickedRow = index.isValid() ? index.row() : -1;
                         // For a scroll area Qt gives the menu position in viewport coordinates,
                         // hence the mapping from the viewport and not from the table.
                         m_menu->exec(m_table->viewport()->mapToGlobal(pos));
                     });

    // One timer serves the list for its whole life. It starts disarmed, its next firing set to
    // kRunLoopForever, and hovering only moves that time.
    m_speechTimer =
        RunLoop_AddTimer(nullptr, kRunLoopCommonMode, kRunLoopForever, 0, onSpeechTimerFired, this);
}

// Recomputes the first column at each resize: a list 300 wide gives it 100. The minimum of 1 keeps
// the section from vanishing when the width is below 3.
void WordListView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The second column stretches over the remaining two thirds.
    if (m_model && m_model->columnCount(QModelIndex()) > 1)
        m_table->horizontalHeader()->resizeSection(0, std::max(1, width() / 3));
}

bool WordListView::rowMaySelect(int64_t row) {
    return !m_selectionDelegate || m_selectionDelegate->wordListViewShouldSelectRow(this, row);
}

void WordListView::rowsAboutToChange(RowChange change, int64_t row) {
    if (m_model) m_model->aboutToChange(change, row);
}

void WordListView::rowsChanged(RowChange change) {
    if (m_model) m_model->changed(change);
}

void WordListView::rowDataChanged(int64_t row) {
    if (m_model) m_model->rowChanged(row);
}

void WordListView::RefreshUI() {
    // The reset also drops the table's selection and current row. Qt's selection model does this
    // without a signal, so the selection delegate is not told.
    if (m_model) m_model->reload();
    if (m_countLabel) {
        // Works on a copy, because replace changes the string in place and the "%d" is needed
        // again at the next refresh. "Words: %d" with 12 words gives "Words: 12".
        QString text = m_countFormat;
        m_countLabel->setText(
            text.replace(QStringLiteral("%d"), QString::number(static_cast<int>(NumberOfWords()))));
    }
}

// Only stores the label and its format; the text is written at the next RefreshUI.
void WordListView::setWordCountLabel(QLabel *label, const char *formatKey) {
    m_countLabel = label;
    m_countFormat = formatKey != nullptr ? Loc_Text(formatKey) : QStringLiteral("%d");
}

void WordListView::setAllowMultipleSelection(bool allow) {
    // Kept beside the table's own mode because selectRow must choose between adding to the
    // selection and replacing it.
    m_multiple = allow;
    m_table->setSelectionMode(allow ? QAbstractItemView::MultiSelection
                                    : QAbstractItemView::SingleSelection);
}

int64_t WordListView::getSelectedRow() const {
    QItemSelectionModel *sel = m_table->selectionModel();
    if (!sel) return -1;
    // The row selected last (the current one) when it is selected, else
    // the first selected row.
    QModelIndex current = sel->currentIndex();
    if (current.isValid() && sel->isRowSelected(current.row(), QModelIndex())) return current.row();
    QModelIndexList rows = sel->selectedRows();
    if (rows.isEmpty()) return -1;
    // Qt promises no order for the selected rows, so the smallest is searched for. With rows 5 and
    // 2 selected and the current row 7 not selected, the result is 2.
    int first = rows.front().row();
    for (const QModelIndex &i : rows) first = std::min(first, i.row());
    return first;
}

std::set<int64_t> WordListView::getSelectedRows() const {
    std::set<int64_t> rows;
    if (QItemSelectionModel *sel = m_table->selectionModel())
        for (const QModelIndex &i : sel->selectedRows()) rows.insert(i.row());
    return rows;
}

void WordListView::selectRow(int64_t row) {
    if (row < 0 || row >= NumberOfWords()) return;
    QModelIndex index = m_model->index(static_cast<int>(row), 0);
    // Rows widens the selection to all columns, which isRowSelected and selectedRows need to count
    // the row as selected.
    auto how = (m_multiple ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
               QItemSelectionModel::Rows;
    m_table->selectionModel()->setCurrentIndex(index, how);
}

void WordListView::selectAll() {
    // In an empty list the last row would be -1, which gives no valid corner for the range.
    if (NumberOfWords() == 0) return;
    QItemSelection all(m_model->index(0, 0),
                       m_model->index(static_cast<int>(NumberOfWords()) - 1,
                                      m_model->columnCount(QModelIndex()) - 1));
    // Selecting through the selection model works whatever the table's
    // selection mode, so a single-selection list stays single afterwards.
    m_table->selectionModel()->select(
        all, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void WordListView::deselectAll() { m_table->selectionModel()->clearSelection(); }

int64_t WordListView::clickedRow() const { return m_table ? m_clickedRow : -1; }

// Shared end of scrollTo and scrollToIndex, which have already checked row. The border is cleared
// because other rows now lie under a mouse that has not moved. Unlike selectRow, this replaces the
// selection even when multiple selection is allowed.
void WordListView::afterScroll(int64_t row, bool allowSelection) {
    m_table->scrollRowToTop(row);
    m_table->clearMouseHoverBorder();
    if (allowSelection) {
        QModelIndex index = m_model->index(static_cast<int>(row), 0);
        m_table->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        deselectAll();
    }
}

void WordListView::scrollTo(const QString &text, bool allowSelection) {
    if (text.isNull()) return;
    // With "apple", "cherry" and "plum", the text "c" gives row 1, and "z" gives 3, the number of
    // words, so there is no row to scroll to.
    int64_t row = InsertionIndex(text);
    if (row < NumberOfWords())
        afterScroll(row, allowSelection);
    else if (allowSelection)
        deselectAll();
}

void WordListView::scrollToIndex(int64_t index, bool allowSelection) {
    if (index < 0 || index >= NumberOfWords()) return;
    afterScroll(index, allowSelection);
}

bool WordListView::isFirstResponder() const {
    // Asks the window for its focus widget, not the table whether it has focus, so the answer
    // holds while the window is inactive too.
    return m_table && window() && window()->focusWidget() == m_table;
}

bool WordListView::makeFirstResponder() {
    if (!m_table || !window()) return false;
    // The focus goes to the table, since the list is only its container. When the focus arrives,
    // focusInEvent selects the first row if nothing is selected.
    m_table->setFocus(Qt::OtherFocusReason);
    return true;
}

void WordListView::setMenu(QMenu *menu) { m_menu = menu; }

void WordListView::setAction(std::function<void()> action) { m_action = std::move(action); }

void WordListView::setDoubleAction(std::function<void()> action) {
    m_doubleAction = std::move(action);
}

void WordListView::setColumn0Title(const QString &title) {
    m_model->setTitle(0, title.isEmpty() ? QString(QLatin1String("")) : title);
    m_table->horizontalHeader()->setVisible(!title.isEmpty());
}

void WordListView::setColumn0TitleKey(const char *key) {
    // A null key acts like an empty title and hides the header.
    setColumn0Title(key ? Loc_TextOrEmpty(key) : QString());
}

void WordListView::setListNameKey(const char *key) {
    if (key != nullptr) m_table->setAccessibleName(Loc_Text(key));
}

QString WordListView::column0Title() const { return m_model->title(0); }

// Tests isHidden because isVisible would also be false while the list's window is not yet shown.
bool WordListView::isHeaderVisible() const { return !m_table->horizontalHeader()->isHidden(); }

void WordListView::setSelectionDelegate(WordListViewSelectionDelegate *delegate) {
    m_selectionDelegate = delegate;
}

// Clearing the delegate does not disarm a waiting timer; onSpeechTimer then finds no delegate and
// does nothing.
void WordListView::setSpeechDelegate(WordListViewSpeechDelegate *delegate) {
    m_speechDelegate = delegate;
    m_table->enableMouseHover(delegate != nullptr);
}

// Moves the single timer instead of queueing firings: entering row 3 and, 0.6 seconds later, row 4
// leaves one firing, for row 4, a full second after it was entered. An unwanted row disarms the
// timer, so a wait begun on an earlier row ends as well.
void WordListView::tableViewMouseHoverRow(int64_t row, int column) {
    if (!m_speechTimer || !m_speechDelegate) return;
    if (row < 0 || !m_speechDelegate->wordListViewShouldSpeechAt(this, row, column)) {
        RunLoop_SetTimerNextFire(m_speechTimer, kRunLoopForever);
        return;
    }
    // A later hover restarts the wait.
    RunLoop_SetTimerNextFire(m_speechTimer, kWLVHoverSpeechDelay);
}

void WordListView::mouseDidExitFromTableView() {
    RunLoop_SetTimerNextFire(m_speechTimer, kRunLoopForever);
}

// A disarmed timer stands at kRunLoopForever, so any earlier time means a firing is due.
bool WordListView::isSpeechTimerArmed() const {
    return RunLoop_TimerNextFire(m_speechTimer) < kRunLoopForever;
}

// Takes the row bordered at the moment of firing, not the one that armed the timer. If a scroll
// has cleared the border meanwhile, the row is -1 and nothing is spoken.
void WordListView::onSpeechTimer() {
    if (!m_table || !m_speechDelegate) return;
    int column = -1;
    int64_t row = m_table->getMouseHoveredRowAndColumn(&column);
    if (row >= 0) m_speechDelegate->wordListViewSpeechAt(this, row, column);
}

// ---- WordListView2 -------------------------------------------------------------------

WordListView2::WordListView2(QWidget *parent) : WordListView(2, parent) {}

// Both columns share one header, and setColumn0Title alone shows or hides it, so this title is
// seen only while the header is shown.
void WordListView2::setColumn1Title(const QString &title) {
    model()->setTitle(1, title.isEmpty() ? QString(QLatin1String("")) : title);
}

void WordListView2::setColumn1TitleKey(const char *key) {
    setColumn1Title(key ? Loc_TextOrEmpty(key) : QString());
}

QString WordListView2::column1Title() const { return model()->title(1); }
