// The main menu: the program's menus (application, File, Options, Help),
// opened from the toolbar (its context menu), their validation and the
// dispatch of their commands.
//
// The logic part (MM_ functions) decides which items and menus are enabled;
// it needs no display. MainMenuController builds the Qt menus over it.
//
// Commands whose windows belong to other modules (vocabulary commands,
// settings, editors, About, the licence) go to the command hook
// (MainMenu_SetCommandHook); without one they do nothing. The menu handles
// the abbreviation switch, the support address and Quit itself.
//
// Main thread only.
#pragma once

#include <QObject>

class QAction;
class QMenu;
class ToolbarController;

enum MMCommand {
    kMMAbout = 0,
    kMMPreferences,
    kMMLockMode,
    kMMQuit,
    kMMNewUser,
    kMMOpenUser,
    kMMSaveUser,
    kMMSaveUserAs,
    kMMDeleteUser,
    kMMOpenPDF,
    kMMMyWords,
    kMMPrediction,
    kMMAbbreviations,
    kMMSpelling,
    kMMPronunciation,
    kMMSpeechFeedback,
    kMMHotKeys,
    kMMAbbvex,
    kMMHelp,
    kMMCheckForUpdates,
    kMMSupport,
    kMMEULA,
    kMMCommandCount
};

enum MMMenu { kMMMenuApp = 0, kMMMenuFile, kMMMenuOptions, kMMMenuHelp, kMMMenuCount };

// What validation depends on.
struct MMContext {
    int pdfViewerInstalled;  // the PDF reader is installed
    int noUpdate;            // "NoUpdate": 1 true, 0 false, -1 not set or not a boolean
    int optionsAllowed;      // lock-mode feature 14 (options, File and Options menus)
};

// The menu that holds a command; -1 for an unknown command.
int MM_MenuOfCommand(int command);
// Whether command's item is enabled: Open PDF only while the PDF reader is
// installed; Check for Updates not while "NoUpdate" is true; every other
// known command 1. 0 for an unknown command.
int MM_IsCommandEnabled(int command, const MMContext &context);
// Whether a menu of the menu bar is enabled: File and Options follow
// lock-mode feature 14; the others always.
int MM_IsMenuEnabled(int menu, const MMContext &context);
// The machine-wide preference "NoUpdate" of the main program: 1 or 0 when
// it holds a boolean, else -1.
int MM_ReadNoUpdate();
// The context as the program stands now (PDF reader, "NoUpdate", lock
// mode).
MMContext MM_CurrentContext();

// Receives the commands the menu does not handle itself.
typedef void (*MMCommandHook)(int command);
void MainMenu_SetCommandHook(MMCommandHook hook);

// Handles a command as choosing its item does.
void MainMenu_Perform(int command);

// The menus as Qt objects; one instance, made by the program's start.
class MainMenuController : public QObject {
public:
    MainMenuController();
    ~MainMenuController() override;

    static MainMenuController *currentInstance();

    // The root menu holding the four menus.
    QMenu *rootMenu() const { return m_root; }
    QMenu *menu(int menu) const;
    QAction *action(int command) const;

    // Applies validation to every item and menu (also done each time a menu
    // opens).
    void validate();
    // Enables the File and Options menus by lock mode.
    void checkForLockMode();

    // Makes the program's toolbar (with labels), owned by this controller,
    // with its top-left at x 50, 100 pixels below the top of the main
    // screen. The toolbar, which is not shown yet.
    ToolbarController *createToolbar();
    ToolbarController *toolbar() const { return m_toolbar; }

private:
    ToolbarController *m_toolbar = nullptr;  // the toolbar made here, or null
    QMenu *m_root;
    QMenu *m_menus[kMMMenuCount];
    QAction *m_actions[kMMCommandCount];
};
