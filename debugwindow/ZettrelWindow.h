// The trace window's widgets: thin Qt views over ZettrelModel. The main
// window shows the text (ZettrelTextView, which ignores typing), and the
// buttons Clear, Options..., Log File..., the boxes "Log to file" and
// "Always on top", and Quit. The options window (ZettrelOptionsDialog)
// holds one box per channel 1 to 8 and the show-time box.
//
// Above the text a note says whose lines the window can show: a program
// decides at its first trace line whether a trace window runs, and one
// started before the window sends it nothing for the rest of its life.
//
// The window mirrors the model's text through ZettrelModelListener, saves
// its frame whenever it moves or is resized and restores the saved frame
// when it lies on a screen. Closing it closes the log file and ends the
// application. Main thread only.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <memory>

#include "debugwindow/ZettrelModel.h"

class QCheckBox;
class QLabel;
class QPushButton;

// The text view: shows the trace text, keeps no undo history, never wraps,
// and lets no key change or move in the text (copying and selecting all
// still work).
class ZettrelTextView : public QPlainTextEdit {
public:
    explicit ZettrelTextView(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
};

// The options window: the eight channel boxes and the show-time box.
class ZettrelOptionsDialog : public QDialog {
public:
    explicit ZettrelOptionsDialog(QWidget *parent = nullptr);

    // Sets the boxes from a filter (bits 0 to 7) and the show-time option.
    void setOptions(uint32_t filter, bool displayTime);
    // The filter of the channel boxes and the show-time box.
    uint32_t filter() const;
    bool displayTime() const;

    QCheckBox *channelBox(int channel) const { return m_channels[channel - 1]; }
    QCheckBox *timeBox() const { return m_time; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QCheckBox *m_channels[8];
    QCheckBox *m_time;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

class ZettrelWindow : public QMainWindow, private ZettrelModelListener {
public:
    // A window over model (not owned; it must outlive the window), which it
    // installs itself as the listener of.
    explicit ZettrelWindow(ZettrelModel *model, QWidget *parent = nullptr);
    ~ZettrelWindow() override;

    // Moves the window to the saved frame when there is one that lies on a
    // screen; true when it did.
    bool restoreFrame();

    // The commands behind the buttons.
    void clearText();
    // Runs the options window modally; OK stores the options in the model.
    void showOptions();
    // Runs the save panel for the log file; an alert tells when the file
    // cannot be created.
    void chooseLogFile();
    void setOnTop(bool on);
    // Says in the note that another trace window holds the trace port, so
    // this one stays empty.
    void showPortTaken();

    ZettrelTextView *textView() const { return m_view; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *optionsButton() const { return m_options; }
    QPushButton *fileButton() const { return m_file; }
    QPushButton *quitButton() const { return m_quit; }
    QCheckBox *loggingBox() const { return m_logging; }
    QCheckBox *onTopBox() const { return m_onTop; }
    QLabel *noteLabel() const { return m_note; }
    // The options window while it runs, else null.
    ZettrelOptionsDialog *optionsDialog() const { return m_optionsDialog; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void textTrimmed(size_t nUnits) override;
    void textAppended(const std::u16string &text) override;
    void textCleared() override;
    void loggingBoxChanged() override;
    void saveFrame();
    void resyncWhenDiffering();

    ZettrelModel *m_model;  // not owned
    QLabel *m_note;         // whose lines show here
    ZettrelTextView *m_view;
    QPushButton *m_clear;
    QPushButton *m_options;
    QPushButton *m_file;
    QPushButton *m_quit;
    QCheckBox *m_logging;
    QCheckBox *m_onTop;
    ZettrelOptionsDialog *m_optionsDialog = nullptr;  // while it runs
};
