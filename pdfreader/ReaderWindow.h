// ReaderWindow: the reader's one document window around the ViewController,
// with the File menu. Closing the window runs the unsaved-changes check;
// the window closes only when it allows.
#pragma once

#include <QMainWindow>

class ViewController;

class ReaderWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit ReaderWindow(ViewController *controller);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ViewController *m_controller;  // the central widget, owned by the window
};
