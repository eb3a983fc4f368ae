// ReaderWindow: the reader's one document window around the ViewController,
// with the File menu. Closing the window runs the unsaved-changes check;
// the window closes only when it allows. The window opens centred on its
// screen and never larger than the screen's free area; once shown, when
// the window manager's frame is known, the whole frame is kept inside that
// area (the frame estimated before showing may be smaller than the real
// one).
#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QSize>

class ViewController;

// The inner geometry (without the frame) of a window that wants the inner
// size `wanted` and has the frame margins `frame`, placed on a screen
// whose free area is `area`: the size is held to what fits with the frame,
// and the framed window is centred in the area.
QRect ReaderWindow_PlaceIn(const QRect &area, const QMargins &frame, const QSize &wanted);

class ReaderWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit ReaderWindow(ViewController *controller);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    ViewController *m_controller;  // the central widget, owned by the window
    bool m_frameFitted = false;    // the real frame was put inside the screen
};
