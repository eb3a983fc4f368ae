// The trace window's widgets over ZettrelModel. See ZettrelWindow.h.
#include "debugwindow/ZettrelWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "MapCommon/msgbox/MsgBox.h"
#include "ui/logic/FilePanel.h"

namespace {

const int kFontPointSize = 10;
const char kCannotCreateTitle[] = "Can not create the file";
const char kStartFirstNote[] =
    "Shows the lines of programs started after this window. A program that was already running "
    "sends none: quit and start it again to see its lines.";
const char kPortTakenNote[] =
    "Another trace window receives the lines, so this one stays empty. Quit the other one and "
    "start this one again.";

// The length is passed along, so a zero unit inside a text does not end the conversion early.
QString toQString(const std::u16string &text) {
    return QString::fromUtf16(text.data(), (qsizetype)text.size());
}

}  // namespace

// ---- the text view ------------------------------------------------------------------

ZettrelTextView::ZettrelTextView(QWidget *parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // With undo on, the document would keep a record of each append and trim, so memory would keep
    // growing although the text itself is cut back.
    setUndoRedoEnabled(false);
    // Lines never wrap: long ones scroll sideways.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(kFontPointSize);
    setFont(font);
}

// Copy and Select All reach the base class. Other keys are accepted unhandled, so they neither
// move the view nor travel on to the parent widget.
void ZettrelTextView::keyPressEvent(QKeyEvent *event) {
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Text composed through an input method does not come as plain key presses, so it is swallowed
// here as well.
void ZettrelTextView::inputMethodEvent(QInputMethodEvent *event) { event->accept(); }

// ---- the options window ---------------------------------------------------------------

ZettrelOptionsDialog::ZettrelOptionsDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Trace Options"));
    QVBoxLayout *layout = new QVBoxLayout(this);
    QGridLayout *grid = new QGridLayout;
    for (int i = 0; i < 8; ++i) {
        m_channels[i] = new QCheckBox(QStringLiteral("Channel %1").arg(i + 1), this);
        // Fills two columns of four, top to bottom: channel 6 has i = 5 and lands in row 1, column
        // 1.
        grid->addWidget(m_channels[i], i % 4, i / 4);
    }
    layout->addLayout(grid);
    m_time = new QCheckBox(QStringLiteral("Show time"), this);
    layout->addWidget(m_time);
    QDialogButtonBox *buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    m_ok->setDefault(true);
    layout->addWidget(buttons);
    // accept() and reject() end the exec() call in showOptions() and supply the result it tests.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Bit i drives box i, so filter 5 (binary 101) checks channels 1 and 3. Higher bits have no box,
// and filter() returns them as 0.
void ZettrelOptionsDialog::setOptions(uint32_t filter, bool displayTime) {
    for (int i = 0; i < 8; ++i) m_channels[i]->setChecked((filter & (1u << i)) != 0);
    m_time->setChecked(displayTime);
}

uint32_t ZettrelOptionsDialog::filter() const {
    bool boxes[8];
    for (int i = 0; i < 8; ++i) boxes[i] = m_channels[i]->isChecked();
    return ZettrelModel::FilterFromBoxes(boxes);
}

bool ZettrelOptionsDialog::displayTime() const { return m_time->isChecked(); }

// ---- the main window ----------------------------------------------------------------

ZettrelWindow::ZettrelWindow(ZettrelModel *model, QWidget *parent)
    : QMainWindow(parent), m_model(model) {
    setWindowTitle(QStringLiteral("Zettrel"));
    QWidget *content = new QWidget(this);
    QVBoxLayout *layout = new QVBoxLayout(content);
    m_note = new QLabel(QString::fromUtf8(kStartFirstNote), content);
    m_note->setWordWrap(true);
    layout->addWidget(m_note);
    m_view = new ZettrelTextView(content);
    m_view->setAccessibleName(QStringLiteral("Trace lines"));
    layout->addWidget(m_view);
    QHBoxLayout *row = new QHBoxLayout;
    m_clear = new QPushButton(QStringLiteral("Clear"), content);
    m_options = new QPushButton(QStringLiteral("Options..."), content);
    m_file = new QPushButton(QStringLiteral("Log File..."), content);
    m_logging = new QCheckBox(QStringLiteral("Log to file"), content);
    m_onTop = new QCheckBox(QStringLiteral("Always on top"), content);
    m_quit = new QPushButton(QStringLiteral("Quit"), content);
    // The casts give the list one element type, which the loop needs to deduce it from different
    // widget classes.
    for (QWidget *widget : {(QWidget *)m_clear, (QWidget *)m_options, (QWidget *)m_file,
                            (QWidget *)m_logging, (QWidget *)m_onTop})
        row->addWidget(widget);
    row->addStretch(1);
    row->addWidget(m_quit);
    layout->addLayout(row);
    setCentralWidget(content);
    resize(720, 480);

    connect(m_clear, &QPushButton::clicked, this, [this] { clearText(); });
    connect(m_options, &QPushButton::clicked, this, [this] { showOptions(); });
    connect(m_file, &QPushButton::clicked, this, [this] { chooseLogFile(); });
    // clicked comes from the user's action, not from setChecked(). The explicit
    // loggingBoxChanged() is needed because the model notifies on a change of its own state: if
    // the box is checked and no file can be opened, the model stays off and silent while the
    // widget already shows a check mark.
    connect(m_logging, &QCheckBox::clicked, this, [this](bool on) {
        m_model->setLoggingBox(on);
        loggingBoxChanged();
    });
    connect(m_onTop, &QCheckBox::clicked, this, [this](bool on) { setOnTop(on); });
    // Goes through close() so that closeEvent() closes the log before the program quits.
    connect(m_quit, &QPushButton::clicked, this, [this] { close(); });

    // Registered after the widgets exist, because the callbacks use them. The two calls that
    // follow copy the state the model already has; later changes arrive as increments, which need
    // the view to start out equal to the model's text.
    m_model->setListener(this);
    m_view->setPlainText(toQString(m_model->text()));
    loggingBoxChanged();
}

// The model must still exist here. The check leaves a listener alone that has since taken this
// window's place.
ZettrelWindow::~ZettrelWindow() {
    if (m_model->listener() == static_cast<ZettrelModelListener *>(this))
        m_model->setListener(nullptr);
}

void ZettrelWindow::showPortTaken() { m_note->setText(QString::fromUtf8(kPortTakenNote)); }

// Returns false when no valid frame is saved or when it touches no present screen, for example x =
// 3000 with a single screen 1920 wide. The geometry then stays as it was. Any overlap with a
// screen's available area is enough.
bool ZettrelWindow::restoreFrame() {
    ZettrelFrame frame;
    if (!ZettrelModel::LoadFrame(&frame)) return false;
    const QRect rect(frame.x, frame.y, frame.width, frame.height);
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(rect)) {
            setGeometry(rect);
            return true;
        }
    }
    return false;
}

void ZettrelWindow::clearText() { m_model->clear(); }

void ZettrelWindow::showOptions() {
    ZettrelOptionsDialog dialog(this);
    dialog.setOptions(m_model->filter(), m_model->displayTime());
    // At the top-left corner of the window's content.
    dialog.move(mapToGlobal(QPoint(0, 0)));
    // Points to a local object, so it is reset as soon as exec() returns.
    m_optionsDialog = &dialog;
    const int result = dialog.exec();
    m_optionsDialog = nullptr;
    // Cancel leaves both options as they were; until OK the model keeps filtering with the old
    // value.
    if (result == QDialog::Accepted) {
        m_model->setFilter(dialog.filter());
        m_model->setDisplayTime(dialog.displayTime());
    }
}

void ZettrelWindow::chooseLogFile() {
    FilePanelRequest request;
    request.kind = kFilePanelSave;
    request.suffixes = QStringList{QStringLiteral("log")};
    // The model keeps the last path even when creating that file failed, so the panel offers it
    // again.
    const QString chosen = toQString(m_model->logPath());
    if (chosen.isEmpty()) {
        request.folder = QDir::homePath();
    } else {
        const QFileInfo info(chosen);
        request.folder = info.absolutePath();
        request.proposedName = info.fileName();
    }
    const QString path = FilePanel_Run(request);
    // Returning before the model is called keeps a log that is already open running, since the
    // model's chooseLogFile() begins by closing it.
    if (path.isEmpty()) return;
    if (!m_model->chooseLogFile(path.toStdU16String())) {
        const QByteArray shownPath = path.toUtf8();
        MsgBox_Show(kCannotCreateTitle, shownPath.constData(), nullptr, 0, "OK", nullptr,
                    (const char *)nullptr);
    }
}

void ZettrelWindow::setOnTop(bool on) {
    // Read before the flag changes, because afterwards the window counts as hidden.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing the flags hides a shown window.
    if (shown) show();
    const QSignalBlocker blocker(m_onTop);
    m_onTop->setChecked(on);
}

void ZettrelWindow::closeEvent(QCloseEvent *event) {
    // Closing the log writes out what is still buffered, so it comes before quitting.
    m_model->closeLog();
    event->accept();
    QCoreApplication::quit();
}

void ZettrelWindow::moveEvent(QMoveEvent *event) {
    QMainWindow::moveEvent(event);
    saveFrame();
}

void ZettrelWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    saveFrame();
}

void ZettrelWindow::saveFrame() {
    // Only frames the user can see are kept, not those of the set-up.
    if (!isVisible()) return;
    // geometry() leaves out the window decoration, as setGeometry() in restoreFrame() does, so the
    // window does not drift from run to run. A frame out of range is not stored and the previous
    // one stays.
    const QRect rect = geometry();
    ZettrelModel::SaveFrame({rect.x(), rect.y(), rect.width(), rect.height()});
}

// ---- mirroring the model ------------------------------------------------------------

void ZettrelWindow::textTrimmed(size_t nUnits) {
    // Document positions count UTF-16 units as the model does, so nUnits applies directly. At
    // 20001 units, removing 10000 leaves 10001; the marker line then arrives through
    // textAppended().
    QTextCursor cursor(m_view->document());
    cursor.setPosition(0);
    cursor.setPosition((int)nUnits, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

// The model has already extended its own text when it calls this, so the two lengths can be
// compared. An append that trims calls it twice, for the marker and then for the text.
void ZettrelWindow::textAppended(const std::u16string &text) {
    QTextCursor cursor(m_view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(toQString(text));
    resyncWhenDiffering();
    // The insertion point at the end, and the view scrolled to it.
    m_view->moveCursor(QTextCursor::End);
    m_view->ensureCursorVisible();
}

void ZettrelWindow::textCleared() { m_view->clear(); }

void ZettrelWindow::loggingBoxChanged() {
    // Keeps this update from passing as a user's choice through the box's signals.
    const QSignalBlocker blocker(m_logging);
    m_logging->setChecked(m_model->loggingBoxOn());
    m_logging->setEnabled(m_model->loggingBoxEnabled());
}

// characterCount() includes the document's final paragraph mark, hence the minus 1: an empty
// document counts 1 and matches 0 units. Lengths are compared, not contents, which keeps the check
// cheap on each append.
void ZettrelWindow::resyncWhenDiffering() {
    // Each line break is one position in the document as in the model; if
    // the two ever differ (a character the document stores otherwise), the
    // model's text is shown afresh.
    if ((size_t)m_view->document()->characterCount() - 1 != m_model->text().size())
        m_view->setPlainText(toQString(m_model->text()));
}
