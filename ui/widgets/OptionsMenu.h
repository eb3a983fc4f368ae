// The vocabulary commands (new, open, save, save as, delete), the update,
// help and support addresses, and the dispatch of the options and main
// menus' commands to them.
//
// The commands keep no state of their own: the loaded vocabulary belongs to
// the store (store/TVXDictManFile.h). Alerts go through MsgBox (keys of the
// string table), panels through FilePanel, both of which tests script. The
// unsaved-changes policy is setting 31 (0 save, 1 ask, 2 discard).
//
// One save path: OMCtrl_Save saves and reports a failure ("File9" disk
// full, "File10" access denied or busy, "File7" otherwise). The menu's
// Save and the toolbar's save on quit both use it (OMCtrl_Install sets
// ToolbarHooks.saveVocabulary), so a failed save is never silent.
//
// The windows of this library that the menus open (preferences, spelling,
// About, the licence, exam mode) are opened here. The windows of other
// modules (settings dialogs, editors) are reached through OMHooks; an unset
// hook does nothing, except the new-user wizard's, which then runs the
// wizard of this library (NewUserWizardView.h). Main thread only.
#pragma once

#include <QString>
#include <string>

// What the commands ask of other modules.
struct OMHooks {
    // Runs the new-user wizard and returns when it has finished. Unset:
    // NUW_Show.
    void (*runNewUserWizard)();
    // Opens address in the default browser; 1 when it could. Unset:
    // the desktop's opener (PlatLaunch_OpenAddress).
    int (*openAddress)(const QString &address);
    // Ends the process with status when no vocabulary is left after New
    // User or Open User. Unset: exit().
    void (*endProcess)(int status);
    // A menu command this module does not handle (settings dialogs and
    // editors).
    void (*otherCommand)(int command);
};

// Installs the hooks (copied; null clears them), makes this module the main
// menu's command hook, routes the toolbar's save through OMCtrl_Save and
// its options button to the options menu (OptionsMenuView.h).
void OMCtrl_Install(const OMHooks *hooks);

// Handles a command of the main or options menu (MMCommand, MainMenu.h).
void OMCtrl_PerformCommand(int command);

// New User with the unsaved-changes policy, then the wizard. 0 when the
// user cancelled the question.
int OMCtrl_NewUser();
// The wizard with the input-method link paused; ends the process when no
// vocabulary is loaded afterwards. 1 when one is loaded.
int OMCtrl_ShowNewUser();
// Open User: asks about unsaved changes (always), shows the open panel and
// opens the chosen file. 1 when the user cancelled the question; else
// whether a vocabulary is loaded and applied afterwards.
int OMCtrl_OpenUser();
// Loads the vocabulary at path (UTF-16 text; an extension other than
// "vxv" is replaced by "vxv") with the progress panel and applies its
// settings. A missing file or a folder shows "File2" and keeps the loaded
// vocabulary (result 1 after applying the settings). 1 when loaded and
// applied, 0 on failure (the load code's message is shown).
int OMCtrl_OpenVocab(const QString &path);
// Saves the loaded vocabulary and reports a failure. 0 on success, else
// the store's code; -1 (after "Misc2") when nothing is loaded.
int OMCtrl_Save();
// Save As with its save panel.
void OMCtrl_SaveAs();
// Delete with its panel and confirmation. Always 1.
int OMCtrl_DeleteUser();
// Opens the update page / the help address ("HelpURL") in the default
// browser; nothing when there is none.
void OMCtrl_CheckForUpdates();
void OMCtrl_ShowHelp();

// The message key for a load code: 1 "File1", 2 "File4", 3 "File6", 4
// "File5", any other "File7".
const char *OMCtrl_LoadMessageKey(int rc);
// The message key for a save code (saveAs: of Save As): 5 "File9"; 6
// "File10" for Save, "File7" for Save As; any other "File7".
const char *OMCtrl_SaveMessageKey(int rc, int saveAs);

// ---- update page --------------------------------------------------------------

// What the update query reports; -1 leaves an item out.
struct OMUpdateInfo {
    int osMajor, osMinor, osPatch;  // operating-system version (0.0.0 unknown)
    int cpu;                        // 1 x86, 2 PowerPC, 3 ARM, 0 other; -1 unknown
    int osArch;                     // 2 64-bit, 1 other; -1 unknown
    std::string version;            // the program's version (empty: left out)
    std::string language;           // the language item (empty: left out)
};

// The information of this machine and program.
OMUpdateInfo OMCtrl_CurrentUpdateInfo();
// The language item for a localisation name: a name with "-" as its third
// character gives its first two letters; "English", "French", "German",
// "Spanish" (any case) give "en", "fr", "de", "es"; anything else "en".
std::string OMCtrl_LanguageItem(const std::string &localisation);
// The update page's address: the server (scheme, host and port from the
// preference "UpdateServer" of the user, else of the machine; it must be an
// http or https address without user, path, query or fragment) with the path
// "/UpdSvr5/TvxUpdSvr6.php" and the query items in their fixed order; every
// value is percent-encoded (only letters, digits, "-", ".", "_" and "~"
// stay as they are). Empty when no valid server is set.
QString OMCtrl_UpdateAddress(const OMUpdateInfo &info);

// ---- progress ----------------------------------------------------------------

// The store's progress call-out during a load or save: sets the panel's
// percentage; nothing for a null panel.
void OMCtrl_UpdateProgress(unsigned long percent, const void *panel);
