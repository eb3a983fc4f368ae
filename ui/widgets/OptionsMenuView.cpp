// The options menu's items, validation and showing.
#include "ui/widgets/OptionsMenuView.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "controller/lockmode/KXR.h"
#include "controller/settings/LgkCtrlSettingTable.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/Localizable.h"
#include "ui/widgets/MainMenu.h"

namespace {

// A separator in the item table.
const int kSeparator = -1;

// A separator row has a null key, which is harmless because OMMenu_Create handles such rows before
// it reads the key.
struct Item {
    int command;      // MMCommand, or kSeparator
    const char *key;  // localisation key of its title
};

// The rows' order is the order on screen. The table also decides which commands
// OMMenu_IsItemEnabled accepts, so a command added here is shown and, without a case of its own
// there, enabled.
const Item kItems[] = {
    {kMMMyWords, "Menu_MyWords"},
    {kMMSpelling, "Menu_Spelling"},
    {kMMAbbreviations, "Menu_Abbreviations"},
    {kMMPronunciation, "Menu_Pronunciation"},
    {kMMAbbvex, "Menu_Abbvex"},
    {kSeparator, nullptr},
    {kMMPrediction, "Menu_Prediction"},
    {kMMSpeechFeedback, "Menu_SpeechFeedback"},
    {kMMHotKeys, "Menu_HotKeys"},
    {kMMPreferences, "Menu_Preferences"},
    {kSeparator, nullptr},
    {kMMNewUser, "Menu_NewUser"},
    {kMMOpenUser, "Menu_OpenUser"},
    {kMMSaveUser, "Menu_SaveUser"},
    {kMMSaveUserAs, "Menu_SaveUserAs"},
    {kMMDeleteUser, "Menu_DeleteUser"},
    {kSeparator, nullptr},
    {kMMOpenPDF, "Menu_OpenPDF"},
    {kMMLockMode, "Menu_LockMode"},
    {kSeparator, nullptr},
    {kMMHelp, "Menu_Help"},
    {kMMSupport, "Menu_Support"},
    {kMMCheckForUpdates, "Menu_CheckForUpdates"},
    {kMMEULA, "Menu_EULA"},
    {kMMAbout, "Menu_About"},
    {kSeparator, nullptr},
    {kMMQuit, "Menu_Quit"},
};

// Answers true for kSeparator too, since separator rows are in the table; the caller has to rule
// out negative commands itself.
bool holds(int command) {
    for (const Item &item : kItems)
        if (item.command == command) return true;
    return false;
}

}  // namespace

OMMenuContext OMMenu_CurrentContext() {
    OMMenuContext context;
    context.pdfViewerInstalled = UIL_PdfViewerIsInstalled();
    context.noUpdate = MM_ReadNoUpdate();
    context.openVocabAllowed = KXR_IsAllowed(kKXROpenVocab);
    context.abbvexAllowed = KXR_IsAllowed(kKXRAbbvExp);
    return context;
}

int OMMenu_IsItemEnabled(int command, const OMMenuContext &context) {
    // The sign test keeps -1 out, which holds() would find among the separators.
    if (command < 0 || !holds(command)) return 0;
    switch (command) {
        case kMMCheckForUpdates:
            // Only a definite 1 turns the item off; 0 and -1 (not set) both leave it on.
            return context.noUpdate == 1 ? 0 : 1;
        case kMMNewUser:
        case kMMOpenUser:
            return context.openVocabAllowed ? 1 : 0;
        case kMMAbbvex:
            return context.abbvexAllowed ? 1 : 0;
        case kMMOpenPDF:
            return context.pdfViewerInstalled ? 1 : 0;
        default:
            return 1;
    }
}

// Enabled states and the check mark are worked out once, while the menu is built. A menu kept open
// or reused does not follow later changes of the settings.
QMenu *OMMenu_Create(const OMMenuContext &context) {
    auto *menu = new QMenu();
    for (const Item &item : kItems) {
        if (item.command == kSeparator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(QString());
        Loc_SetActionTitleKey(action, item.key);
        action->setData(item.command);
        action->setEnabled(OMMenu_IsItemEnabled(item.command, context) != 0);
        if (item.command == kMMAbbvex) {
            // Any nonzero value counts as on. The mark is just a display here; the change itself
            // is left to the command run on triggering.
            const unsigned value = LgkCtrl_ReadDWordSetting(kLgkSetAbbreviations);
            action->setCheckable(true);
            action->setChecked(value != 0);
        }
        // The lambda takes its own copy of the number, so it does not depend on the loop's
        // reference. With the menu as context object, the connection ends when the menu is
        // deleted.
        const int command = item.command;
        QObject::connect(action, &QAction::triggered, menu,
                         [command]() { MainMenu_Perform(command); });
    }
    return menu;
}

void OMMenu_ShowForView(QWidget *view) {
    if (view == nullptr) return;
    QWidget *window = view->window();
    // The context is read afresh for each showing, so a change of lock mode or preferences shows
    // the next time the menu opens.
    QMenu *menu = OMMenu_Create(OMMenu_CurrentContext());
    // Just below the window's lower-left corner.
    menu->exec(window->mapToGlobal(QPoint(0, window->height() + 8)));
    // exec blocks until the menu closes, and the menu has no parent that would free it, so it is
    // deleted here.
    delete menu;
}
