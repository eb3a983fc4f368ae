// The main menu: validation, dispatch and the Qt menus.
#include "ui/widgets/MainMenu.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QUrl>
#include <string>

#include "MapCommon/Dbg.h"
#include "MapCommon/PList.h"
#include "controller/agent/PFAGTServices.h"
#include "controller/lockmode/KXR.h"
#include "controller/settings/LgkCtrlSettingTable.h"
#include "platform/PlatLaunch.h"
#include "platform/PlatPrefs.h"
#include "platform/qt/PlatScreens.h"
#include "store/TVXDictManProps.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/Localizable.h"
#include "ui/widgets/ToolbarController.h"

// Builds the menus from one command table and decides which entries are enabled and what choosing
// one does. Opening a menu takes a fresh MMContext and applies it through validate(); choosing an
// item passes its number to MainMenu_Perform, which carries out three commands here and gives the
// other known ones to the hook. Both pointers below start null, so commands meant for the hook do
// nothing until one is set.
static struct {
    MMCommandHook hook;            // receiver of the other modules' commands
    MainMenuController *instance;  // the one menu controller, or null
} s;

namespace {

// Delay before a chosen Quit asks to terminate: the menu closes first, so
// that the unsaved-changes question is not drawn under it.
const int kQuitDelayMs = 200;

struct CommandInfo {
    int menu;         // the menu holding the item
    const char *key;  // localisation key of its title
};

// Indexed by MMCommand, so the rows must keep the order of that enum: kMMQuit is 3 and row 3 is
// "Menu_Quit". A command added to the enum without its row here shifts the titles and menus of
// those after it.
const CommandInfo kCommands[kMMCommandCount] = {
    {kMMMenuApp, "Menu_About"},
    {kMMMenuApp, "Menu_Preferences"},
    {kMMMenuApp, "Menu_LockMode"},
    {kMMMenuApp, "Menu_Quit"},
    {kMMMenuFile, "Menu_NewUser"},
    {kMMMenuFile, "Menu_OpenUser"},
    {kMMMenuFile, "Menu_SaveUser"},
    {kMMMenuFile, "Menu_SaveUserAs"},
    {kMMMenuFile, "Menu_DeleteUser"},
    {kMMMenuFile, "Menu_OpenPDF"},
    {kMMMenuOptions, "Menu_MyWords"},
    {kMMMenuOptions, "Menu_Prediction"},
    {kMMMenuOptions, "Menu_Abbreviations"},
    {kMMMenuOptions, "Menu_Spelling"},
    {kMMMenuOptions, "Menu_Pronunciation"},
    {kMMMenuOptions, "Menu_SpeechFeedback"},
    {kMMMenuOptions, "Menu_HotKeys"},
    {kMMMenuOptions, "Menu_Abbvex"},
    {kMMMenuHelp, "Menu_Help"},
    {kMMMenuHelp, "Menu_CheckForUpdates"},
    {kMMMenuHelp, "Menu_Support"},
    {kMMMenuHelp, "Menu_EULA"},
};

const char *const kMenuKeys[kMMMenuCount] = {"Menu_App", "Menu_File", "Menu_Options",
                                             "Menu_HelpMenu"};

// The abbreviation expansion setting of the loaded vocabulary (on without
// one).
bool abbvexSetting() {
    const int fallback = LgkCtrl_SettingDWordDefault(kLgkSetAbbreviations);
    unsigned value = (unsigned)fallback;
    PListInfo *list = TVXDictMan_GetPropertyListHandle();
    if (list == nullptr) return true;
    PLST_GetPropertyDWord(list, kLgkSetAbbreviations, &value, fallback);
    return value != 0;
}

void toggleAbbvex() {
    PListInfo *list = TVXDictMan_GetPropertyListHandle();
    if (list == nullptr) return;
    const int next = abbvexSetting() ? 0 : 1;
    // When storing fails the settings are not applied again, so the running program stays in step
    // with the stored value.
    if (!PLST_SetPropertyDWord(list, kLgkSetAbbreviations, next, 1)) {
        Dbg1(
            "MainMenuController::IBA_onAbbvex > [Failed] the abbreviation setting was not "
            "stored.\n");
        return;
    }
    UIL_ImplementCurrentSettings();
}

void openSupport() {
    // Uses the look-up that gives an empty text for a missing key; Loc_Text would give the key
    // itself, which is no address to open.
    const QString address = Loc_TextOrEmpty("SupportURL");
    if (address.isEmpty()) return;
    const QUrl url(address);
    if (url.isValid()) PlatLaunch_OpenAddress(url.toEncoded().constData(), nullptr);
}

}  // namespace

int MM_MenuOfCommand(int command) {
    if (command < 0 || command >= kMMCommandCount) return -1;
    return kCommands[command].menu;
}

int MM_IsCommandEnabled(int command, const MMContext &context) {
    switch (command) {
        case kMMOpenPDF:
            return context.pdfViewerInstalled ? 1 : 0;
        case kMMCheckForUpdates:
            // Only a definite 1 switches the item off; -1 (not set, or not a boolean) leaves it
            // enabled just as 0 does.
            return context.noUpdate == 1 ? 0 : 1;
        default:
            return command >= 0 && command < kMMCommandCount ? 1 : 0;
    }
}

int MM_IsMenuEnabled(int menu, const MMContext &context) {
    if (menu == kMMMenuFile || menu == kMMMenuOptions) return context.optionsAllowed ? 1 : 0;
    return menu >= 0 && menu < kMMMenuCount ? 1 : 0;
}

// The text must match as a whole once lowered: "Yes" becomes "yes" and gives 1, "0" gives 0, while
// "2" or "true " with a trailing space gives -1.
int MM_ReadNoUpdate() {
    std::string text;
    if (!PlatPrefs_GetMachineString(kPFAGTPrefsDomain, "NoUpdate", &text)) return -1;
    // Read as the preferences read booleans: letters in any case.
    for (char &c : text) c = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    if (text == "true" || text == "yes" || text == "1") return 1;
    if (text == "false" || text == "no" || text == "0") return 0;
    return -1;
}

MMContext MM_CurrentContext() {
    MMContext context;
    context.pdfViewerInstalled = UIL_PdfViewerIsInstalled();
    context.noUpdate = MM_ReadNoUpdate();
    context.optionsAllowed = KXR_IsAllowed(kKXROptionsMenu);
    return context;
}

void MainMenu_SetCommandHook(MMCommandHook hook) { s.hook = hook; }

void MainMenu_Perform(int command) {
    switch (command) {
        case kMMAbbvex:
            toggleAbbvex();
            return;
        case kMMSupport:
            openSupport();
            return;
        case kMMQuit:
            // Returns at once; the request runs later from the event loop, after the menu has had
            // time to close.
            QTimer::singleShot(kQuitDelayMs, []() { ToolbarController_RequestTerminate(); });
            return;
        default:
            if (command >= 0 && command < kMMCommandCount && s.hook != nullptr) s.hook(command);
            return;
    }
}

MainMenuController::MainMenuController() : m_root(new QMenu()) {
    for (int m = 0; m < kMMMenuCount; ++m) {
        m_menus[m] = m_root->addMenu(QString());
        Loc_SetMenuTitleKey(m_menus[m], kMenuKeys[m]);
        // The menu number is captured by value because the handler runs long after the loop. It
        // uses m_actions, which is filled further down; that works because no menu can open before
        // the constructor is done.
        QObject::connect(m_menus[m], &QMenu::aboutToShow, this, [this, m]() {
            validate();
            // Qt flips the tick by itself when the item is chosen. Reading the setting at each
            // opening puts the tick right when the change was not stored or the setting was
            // changed elsewhere.
            if (m == kMMMenuOptions) m_actions[kMMAbbvex]->setChecked(abbvexSetting());
        });
    }
    for (int c = 0; c < kMMCommandCount; ++c) {
        m_actions[c] = m_menus[kCommands[c].menu]->addAction(QString());
        Loc_SetActionTitleKey(m_actions[c], kCommands[c].key);
        QObject::connect(m_actions[c], &QAction::triggered, this, [c]() { MainMenu_Perform(c); });
    }
    m_actions[kMMAbbvex]->setCheckable(true);
    QObject::connect(m_root, &QMenu::aboutToShow, this, [this]() { validate(); });
    // The first controller stays the current one; a further one does not replace it, and the
    // destructor clears the pointer only for the controller registered here.
    if (s.instance == nullptr) s.instance = this;
    // Needs both arrays filled, so it comes after the two loops.
    validate();
}

MainMenuController::~MainMenuController() {
    if (s.instance == this) s.instance = nullptr;
    delete m_toolbar;
    // The root menu has no parent, so it is deleted here; it takes the submenus and their actions
    // with it.
    delete m_root;
}

ToolbarController *MainMenuController::createToolbar() {
    // A second call gives back the same toolbar and does not move it again.
    if (m_toolbar != nullptr) return m_toolbar;
    m_toolbar = new ToolbarController();
    m_toolbar->setCompact(false);
    PlatScreenInfo info;
    // Measured from the main screen's own top: a frame starting at y 0 gives 100, one starting at
    // y 200 gives 300.
    const int top =
        PlatScreens_GetInfo(PlatScreens_GetMainIndex(), &info) ? info.frame.y + 100 : -100;
    m_toolbar->moveTo(50, top);
    return m_toolbar;
}

MainMenuController *MainMenuController::currentInstance() { return s.instance; }

QMenu *MainMenuController::menu(int menu) const {
    return menu >= 0 && menu < kMMMenuCount ? m_menus[menu] : nullptr;
}

QAction *MainMenuController::action(int command) const {
    return command >= 0 && command < kMMCommandCount ? m_actions[command] : nullptr;
}

void MainMenuController::validate() {
    // Read once, so that all items and menus are judged by the same state.
    const MMContext context = MM_CurrentContext();
    for (int c = 0; c < kMMCommandCount; ++c)
        m_actions[c]->setEnabled(MM_IsCommandEnabled(c, context) != 0);
    // A submenu's entry in the root menu is its menuAction(); disabling that greys the entry,
    // while the items inside keep their own state.
    for (int m = 0; m < kMMMenuCount; ++m)
        m_menus[m]->menuAction()->setEnabled(MM_IsMenuEnabled(m, context) != 0);
}

// Lock mode reaches the menus through optionsAllowed, which validate() reads anew, so a full
// validation covers it.
void MainMenuController::checkForLockMode() { validate(); }
