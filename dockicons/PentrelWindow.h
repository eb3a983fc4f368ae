// The option window of the Dock-icon tool: three switches (a link on the
// Desktop, an icon in the Dock, for all users) and an OK button that hands
// the choice to the tool's work. A thin Qt view; the work is
// DockIcons_Apply.
//
// Layout (content 400 x 200, y downward): the switches are 350 x 50 at
// x 10, the Desktop switch at the top (y 0), the Dock switch at y 45, the
// all-users switch at y 95; OK is centred 5 points above the bottom edge
// and is the default button (Return). Initial states: Desktop off, Dock
// on, all users on. The window floats above other windows, is centred on
// its screen, and is brought to the user 0.1 s after it is shown. Texts
// are English, then French.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "dockicons/DockIcons.h"

class QCheckBox;
class QPushButton;

class PentrelWindow : public QDialog {
public:
    // The content's size and the switches' places.
    enum {
        kContentWidth = 400,
        kContentHeight = 200,
        kSwitchX = 10,
        kSwitchWidth = 350,
        kSwitchHeight = 50,
        kDesktopTop = 0,
        kDockTop = 45,
        kAllUsersTop = 95,
        kButtonBottomMargin = 5,
        kActivateDelayMs = 100,
    };

    typedef std::function<void(const DockIconsChoice &)> ApplyFunction;

    // apply is called once per OK with the switches' states.
    explicit PentrelWindow(ApplyFunction apply, QWidget *parent = nullptr);

    // Shows the window centred, in front, and brings it to the user 0.1 s
    // later.
    void present();

    // What OK does: apply with the switches that are exactly on.
    void okAction();

    // Tells the person what OK did (DockIcons_Summary's text) in a message
    // over the window, and returns once it is closed.
    void showOutcome(const std::string &text);

    QCheckBox *desktopBox() const { return m_desktopBox; }
    QCheckBox *dockBox() const { return m_dockBox; }
    QCheckBox *allUsersBox() const { return m_allUsersBox; }
    QPushButton *okButton() const { return m_okButton; }

private:
    ApplyFunction m_apply;     // the work, called by OK
    QCheckBox *m_desktopBox;   // "a link on the Desktop" (owned by the window)
    QCheckBox *m_dockBox;      // "an icon in the Dock"
    QCheckBox *m_allUsersBox;  // "for all users"
    QPushButton *m_okButton;   // OK, the default button
};
