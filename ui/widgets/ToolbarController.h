// The toolbar: the program's only permanent window, a small floating strip
// of buttons (options, word prediction, speech, reading aloud, dictation,
// topic companion, My Topics) that stays on top of other windows and never
// takes the keyboard focus from the application the user types in. Its
// controller is also the application's delegate: it starts the platform
// agent when launching finishes and applies the unsaved-changes policy when
// the program quits.
//
// The logic controller reaches it through the TVXUI_ wrappers (TVXUI.h) and
// the platform agent through the toolbar link (PFAGT_SetToolbarLink), which
// the toolbar installs while it exists. The logic (numbering, quit policy,
// placement) is in ToolbarLogic.h.
//
// Windows of later modules (the options menu, My Topics, the hot-key
// settings) and the input-method selection are reached through
// ToolbarHooks; an unset hook does nothing.
//
// Positions are desktop pixels, y downward (PlatScreens.h). Main thread
// only; one instance at a time (a second one does not become current).
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "platform/qt/PlatScreens.h"
#include "ui/logic/ToolbarLogic.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class TVXButton;

// What the toolbar asks of modules that are not part of it.
struct ToolbarHooks {
    // Shows a modal alert: message and buttons (texts, already localised);
    // the index of the chosen button, or -1. Unset: a plain Qt message box.
    int (*alert)(const QString &message, const QStringList &buttons);
    // Saves the loaded vocabulary as the File menu's Save does: 0 or the
    // store's code. Unset: TVXDictMan_Save.
    int (*saveVocabulary)();
    // Opens the options menu below the toolbar. Unset: the main menu.
    void (*showOptionsMenu)(QWidget *toolbar);
    // Opens My Topics with its upper-right corner at (x, y), for the named
    // topic (null: the current one); closes it; whether it is shown.
    void (*showMyTopics)(int x, int y, const unsigned short *topic);
    void (*closeMyTopics)();
    int (*isMyTopicsShown)();
    // Selects the program's input method (word prediction turned on).
    void (*selectInputMethod)();
    // The dictation shortcut as byte pairs (ToolbarLogic.h), or null.
    const char *(*dictationKeySequence)();
    // Loads the dictation hot key (the toolbar's start) / saves it (the
    // window closed, the program quitting).
    void (*loadDictationHotkey)();
    void (*saveDictationHotkey)();
    // Registers every command hot key (the agent's toolbar link passes it on).
    int (*registerAllHotKeys)();
    // The prediction list's lock-mode check.
    void (*predictionListCheckForLockMode)();
};

// Installs the hooks (copied); null clears them all.
void ToolbarController_SetHooks(const ToolbarHooks *hooks);
// The hooks installed now (a module that sets one entry keeps the others).
ToolbarHooks ToolbarController_GetHooks();

class ToolbarController : public QWidget {
public:
    ToolbarController();
    ~ToolbarController() override;

    // The current toolbar, or null.
    static ToolbarController *current();

    void showToolbar();
    void hideToolbar();
    bool isToolbarVisible() const;
    bool isMiniaturized() const;

    // Moves the window's top-left to (x, top), kept inside the main
    // screen's visible frame.
    void moveTo(int x, int top);
    // When the toolbar is no longer wholly inside any screen's visible area
    // (a screen was removed, its resolution or its panels changed), moves it
    // back inside the main screen's as moveTo does; else leaves it. Called
    // on every such change of the screens.
    void keepOnScreen();
    // The window's top-left; false without screens.
    bool getPosition(int *x, int *top) const;
    // The window's frame; zero without screens.
    PlatScreenRect getFrame() const;
    // The last known frame, zero while minimised.
    PlatScreenRect lastKnownFrame() const { return m_lastFrame; }

    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    // "<name> - Tavix", or "Tavix" for null or empty (UTF-16, terminated).
    void setVocabNameInTitle(const unsigned short *name);

    // Applies the lock mode: options button, topic controls, stripe, menus.
    void checkForLockMode();
    // Hides the companion, closes My Topics, clears the current topic and
    // turns both topic buttons off; after every vocabulary load.
    void closeTopicPanels();
    // Refills the (hidden) topic list and selects the current topic.
    void updateTopicListSelection();
    // Turns My Topics on for topic (null: the current one).
    void showMyTopics(const unsigned short *topic);

    // Buttons by the toolbar's own index (0..7, TBLButton).
    TVXButton *button(int index) const;
    bool getButtonState(int index) const;
    // Only an enabled button changes; true when it did.
    bool setButtonState(int index, bool on);
    bool isButtonEnabled(int index) const;
    bool setButtonEnabled(int index, bool on);
    bool setButtonLocked(int index, bool locked);
    bool setButtonToolTip(int index, const QString &text);
    // Clicks My Topics / the dictation button as the user would.
    void popUpTopicList();
    void runDictation();

    // Whether the lock stripe is shown and its height.
    bool hasLockStripe() const;
    int lockStripeHeight() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void redrawGUI();
    void onButton(int index, bool on);
    void showOptionsMenu();
    void pressDictation();
    void postKeySteps(std::vector<TBLKeyStep> steps, size_t next);
    void storeFrame();

    TVXButton *m_buttons[kTBLButtonCount];
    QComboBox *m_topic;                         // the topic list (kept hidden, still maintained)
    QLabel *m_topicTitle;                       // its caption (hidden)
    QWidget *m_separator;                       // separator (hidden)
    QLabel *m_stripe;                           // lock stripe, null while not shown
    QVBoxLayout *m_column;                      // stripe above the row of buttons
    QHBoxLayout *m_row;                         // the buttons
    bool m_compact = false;                     // images only, no labels
    PlatScreenRect m_lastFrame = {0, 0, 0, 0};  // last known frame, zero while minimised
};

// ---- application delegate --------------------------------------------------

// Launching finished: starts the platform agent (UIL_AgentInit); when it
// cannot start, asks the application to exit with status 1 and returns 0.
// Then starts the tester link and launches the topic companion; 1.
int ToolbarController_ApplicationDidFinishLaunching();

// The system asks the program to open a file: keeps its path (UTF-16,
// terminated) for the start-up. 1; 0 for a null path or one of 256 units
// or more (nothing is kept then, rather than a cut path).
int ToolbarController_OpenFile(const unsigned short *path);
// The kept path, or an empty text.
const unsigned short *ToolbarController_GetOpenVocabPath();

// Whether the program may quit now: applies the unsaved-changes policy
// (TBL_ApplyQuitPolicy) and, when quitting, saves the dictation hot key,
// stops the platform agent and tells the topic companion to quit. 1 to
// terminate, 0 to keep running.
int ToolbarController_ShouldTerminate();

// The program is being ended from outside (a signal, the session ending):
// applies the quit policy with nobody to ask (unsaved changes are saved
// unless the setting discards them; a failed save does not stop the end),
// saves the dictation hot key, then stops the platform agent and the topic
// companion. The caller quits.
void ToolbarController_TerminateUnattended();

// Asks to terminate: when ToolbarController_ShouldTerminate agrees, quits
// the application's event loop.
void ToolbarController_RequestTerminate();
