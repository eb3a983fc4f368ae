// The vocabulary commands, the update address and the menus' dispatch.
#include "ui/widgets/OptionsMenu.h"

#include <stdlib.h>
#include <sys/utsname.h>

#include <QCoreApplication>
#include <QUrl>
#include <cstdio>

#include "MapCommon/Dbg.h"
#include "MapCommon/msgbox/MsgBox.h"
#include "controller/agent/PFAGTServices.h"
#include "controller/settings/LgkCtrlSettingTable.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "platform/PlatFile.h"
#include "platform/PlatFolders.h"
#include "platform/PlatLaunch.h"
#include "platform/PlatPrefs.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManProps.h"
#include "ui/logic/FilePanel.h"
#include "ui/logic/LocText.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/About.h"
#include "ui/widgets/ExamMode.h"
#include "ui/widgets/Licence.h"
#include "ui/widgets/MainMenu.h"
#include "ui/widgets/NewUserWizardView.h"
#include "ui/widgets/OptionsMenuView.h"
#include "ui/widgets/Preferences.h"
#include "ui/widgets/SpellingView.h"
#include "ui/widgets/ToolbarController.h"

// Carries out the menus' vocabulary commands on the vocabulary the store holds, and builds the
// address of the update page. OMCtrl_Install copies the hooks into s and registers
// OMCtrl_PerformCommand, through which the main menu's commands then arrive. Opening and Save As
// turn the chosen path into a bounded UTF-16 buffer first; loads and saves run under a progress
// panel, and a nonzero store code becomes a message key. The hooks are the one thing remembered
// between calls, and they start as null, so each use tests its hook and otherwise takes a built-in
// path or does nothing.
static struct {
    OMHooks hooks;  // the other modules' functions
} s;

namespace {

// The values of the unsaved-changes policy (kLgkSetUnsavedPolicy).
enum { kPolicySave = 0, kPolicyAsk = 1, kPolicyDiscard = 2 };
// Longest vocabulary path the store takes, in UTF-16 units.
const int kMaxPathUnits = 255;
// The vocabulary extensions.
const char *const kVocabSuffix = "vxv";
const char *const kTemplateSuffix = "vct";
// The update page's path on the server.
const char *const kUpdatePath = "/UpdSvr5/TvxUpdSvr6.php";
// The answers of the unsaved-changes question.
enum { kAnswerYes = 0, kAnswerNo = 1, kAnswerCancel = 2 };

QString fromUnits(const unsigned short *text) {
    return text != nullptr ? QString::fromUtf16((const char16_t *)text) : QString();
}

// Copies path into out (kMaxPathUnits + 1 units); false when it does not fit.
bool toUnits(const QString &path, unsigned short *out) {
    // The limit leaves room for the zero: 255 units fit the callers' buffers of 256, while 256 are
    // refused with out untouched. Units are counted, so a character stored as a surrogate pair
    // takes two.
    if (path.size() > kMaxPathUnits) return false;
    for (int i = 0; i < path.size(); ++i) out[i] = path.at(i).unicode();
    out[path.size()] = 0;
    return true;
}

QString loadedPath() { return fromUnits(TVXDictMan_GetCurrentVocabPathName()); }

// The user's home folder; "/" when it cannot be determined.
QString homeFolder() {
    char home[kPlatFileMaxPathBytes];
    if (PlatFolders_Get(kPlatFolderHome, home, sizeof home) != 0 || home[0] == '\0')
        return QStringLiteral("/");
    return QString::fromUtf8(home);
}

QString vocabFolder() {
    unsigned short buffer[kMaxPathUnits + 1];
    if (PFAGT_GetVocabularyFolderPath(buffer, kMaxPathUnits)) return fromUnits(buffer);
    return homeFolder() + QStringLiteral("/Documents/Tavix");
}

// The unsaved-changes question: Yes, No or Cancel (-1 counts as Cancel).
int askUnsaved() {
    if (ToolbarController *toolbar = ToolbarController::current()) {
        toolbar->showToolbar();
        toolbar->raise();
    }
    // Both values go into one arg call, so a file name that contains %1 is not filled in again.
    const QString message =
        QStringLiteral("%1 %2?").arg(Loc_Text("File13"), FilePanel_FileName(loadedPath()));
    // The buttons stand in the order of the kAnswer values, because the box's result is used as
    // one of them.
    const int answer = MsgBox_Show(
        message.toUtf8().constData(), nullptr, nullptr, 0, Loc_Text("Yes").toUtf8().constData(),
        Loc_Text("No").toUtf8().constData(), Loc_Text("Cancel").toUtf8().constData(), nullptr);
    return answer < 0 ? kAnswerCancel : answer;
}

void showKey(const char *key, const QString &informative = QString()) {
    // The bytes need a variable of their own, since MsgBox_Ok gets a pointer into them.
    const QByteArray info = informative.toUtf8();
    MsgBox_Ok(key, informative.isEmpty() ? nullptr : info.constData());
}

// Ends the process when New User or Open User left no vocabulary loaded.
void endWhenNothingLoaded() {
    if (TVXDictMan_IsLoaded()) return;
    MsgBox_Ok("File15", "File16");
    Dbg1("OptionsMenu>NewUser: No user vocabulary loaded, Tavix will quit.\n");
    // A hook may return, and then so does this function; OMCtrl_ShowNewUser therefore asks the
    // store again for its result.
    if (s.hooks.endProcess != nullptr)
        s.hooks.endProcess(0);
    else
        exit(0);
}

// A progress panel registered as the store's progress call-out for the
// length of one load or save.
struct ProgressScope {
    MsgBoxProgress *panel;
    ProgressScope() : panel(MsgBox_ProgressBoxCreate(0)) {
        // The panel is registered as the call-out's context and comes back as the second argument
        // of OMCtrl_UpdateProgress.
        TVXDictMan_SetProgressCallOut(OMCtrl_UpdateProgress, panel);
        MsgBox_ProgressBoxShow(panel);
    }
    ~ProgressScope() {
        // Unregistering comes first: a report arriving after the disposal would name a panel that
        // is gone.
        TVXDictMan_SetProgressCallOut(nullptr, nullptr);
        MsgBox_ProgressBoxDispose(&panel);
    }
};

void applySettings() { UIL_ImplementCurrentSettings(); }

// A hook gets the address as it is. Otherwise strict parsing refuses a malformed address with 0
// instead of repairing it, and the 0 that PlatLaunch_OpenAddress gives for success is turned into
// 1.
int openAddress(const QString &address) {
    if (s.hooks.openAddress != nullptr) return s.hooks.openAddress(address);
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) return 0;
    return PlatLaunch_OpenAddress(url.toEncoded().constData(), nullptr) == 0 ? 1 : 0;
}

// The update server from the preference when it is a plain http(s)
// address (scheme, host, optional port), else empty.
QString updateServer() {
    std::string text;
    // The machine's value is read only when the user's lookup fails; a user value refused below
    // gives an empty result.
    if (PlatPrefs_GetString(kPFAGTPrefsDomain, "UpdateServer", &text) ||
        PlatPrefs_GetMachineString(kPFAGTPrefsDomain, "UpdateServer", &text)) {
        const QUrl url(QString::fromUtf8(text.c_str()), QUrl::StrictMode);
        // OMCtrl_UpdateAddress appends a path and a query as plain text, so a server that already
        // has either, or a fragment, would give a broken address. A lone slash is accepted and
        // removed on return, because kUpdatePath begins with one.
        const bool plain =
            url.isValid() && !url.host().isEmpty() &&
            (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
            (url.path().isEmpty() || url.path() == QLatin1String("/")) && !url.hasQuery() &&
            !url.hasFragment() && url.userInfo().isEmpty();
        if (plain) return url.toString(QUrl::RemovePath | QUrl::FullyEncoded);
        Dbg1(
            "OptionsMenu::CheckForUpdates > [Failed] The preference UpdateServer is no plain "
            "http address.\n");
    }
    return QString();
}

// For example, "2.5 b&c" becomes "2.5%20b%26c", so a value cannot start a query item of its own.
QString encoded(const std::string &value) {
    // Only the unreserved characters stay; everything else becomes %XX.
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(value.c_str())));
}

}  // namespace

// ---------------------------------------------------------------------------

void OMCtrl_Install(const OMHooks *hooks) {
    // Null gives a struct of null pointers, which clears hooks installed earlier.
    s.hooks = hooks != nullptr ? *hooks : OMHooks{};
    MainMenu_SetCommandHook(OMCtrl_PerformCommand);
    // Reads the toolbar's hooks, changes two and writes them all back, so the others stay as they
    // were set.
    ToolbarHooks toolbar = ToolbarController_GetHooks();
    toolbar.saveVocabulary = OMCtrl_Save;
    toolbar.showOptionsMenu = OMMenu_ShowForView;
    ToolbarController_SetHooks(&toolbar);
}

void OMCtrl_PerformCommand(int command) {
    switch (command) {
        case kMMNewUser:
            OMCtrl_ShowNewUser();
            return;
        case kMMOpenUser:
            OMCtrl_OpenUser();
            return;
        case kMMSaveUser:
            OMCtrl_Save();
            return;
        case kMMSaveUserAs:
            OMCtrl_SaveAs();
            return;
        case kMMDeleteUser:
            OMCtrl_DeleteUser();
            return;
        case kMMCheckForUpdates:
            OMCtrl_CheckForUpdates();
            return;
        case kMMHelp:
            OMCtrl_ShowHelp();
            return;
        case kMMPreferences:
            Preferences_Show();
            return;
        case kMMSpelling:
            Spelling_Show();
            return;
        case kMMOpenPDF:
            UIL_PdfViewerOpen(nullptr);
            return;
        case kMMAbout:
            About::show();
            return;
        case kMMEULA:
            EULA::show();
            return;
        case kMMLockMode:
            ExamMode::show();
            return;
        default:
            if (s.hooks.otherCommand != nullptr) s.hooks.otherCommand(command);
            return;
    }
}

int OMCtrl_NewUser() {
    if (TVXDictMan_IsChanged()) {
        // Ask is the starting value and stays when the store has no property list to read the
        // setting from. With a list, the setting's own default is handed to the lookup.
        unsigned policy = kPolicyAsk;
        if (TVXDictMan_GetPropertyListHandle() != nullptr)
            LgkCtrl_GetPropertyDWord(kLgkSetUnsavedPolicy, &policy,
                                     LgkCtrl_SettingDWordDefault(kLgkSetUnsavedPolicy));
        if (policy == kPolicyDiscard) {
            Dbg1("OptionsMenu::NewUser > Automatically discard all changes in the vocabulary.\n");
        } else if (policy == kPolicySave) {
            Dbg1("OptionsMenu::NewUser > Automatically save all changes in the vocabulary.\n");
            OMCtrl_Save();
        } else if (policy == kPolicyAsk) {
            const int answer = askUnsaved();
            // Leaves before the wizard starts. OMCtrl_OpenUser gives 1 for the same answer, so the
            // two results cannot be read alike.
            if (answer == kAnswerCancel) return 0;
            if (answer == kAnswerYes) OMCtrl_Save();
        }
    }
    return OMCtrl_ShowNewUser();
}

int OMCtrl_ShowNewUser() {
    // The wizard types into its own fields: keep the input method out of them.
    PFAGT_StopListeningForEvents();
    if (s.hooks.runNewUserWizard != nullptr)
        s.hooks.runNewUserWizard();
    else
        NUW_Show(nullptr);
    // Listening resumes as soon as the wizard call returns, so a hook has to block until its
    // window is closed. This also comes before the check below, which may end the process.
    PFAGT_ResumeListeningForEvents();
    endWhenNothingLoaded();
    return TVXDictMan_IsLoaded() ? 1 : 0;
}

int OMCtrl_OpenUser() {
    if (TVXDictMan_IsChanged()) {
        const int answer = askUnsaved();
        if (answer == kAnswerCancel) return 1;
        if (answer == kAnswerYes) OMCtrl_Save();
    }
    FilePanelRequest request;
    request.kind = kFilePanelOpen;
    request.folder = vocabFolder();
    request.suffixes =
        QStringList{QString::fromLatin1(kVocabSuffix), QString::fromLatin1(kTemplateSuffix)};
    request.directoriesAllowed = true;
    const QString chosen = FilePanel_Run(request);
    int result = 0;
    if (!chosen.isEmpty()) result = OMCtrl_OpenVocab(chosen);
    endWhenNothingLoaded();
    return result;
}

// Settles the path, then its kind and its length, so the store is called just for an existing file
// whose path fits. The result then decides whether the toolbar's title shows the vocabulary's name
// or loses it; an empty path gives 0 and clears it.
int OMCtrl_OpenVocab(const QString &given) {
    int result = 0;
    if (!given.isEmpty()) {
        QString path = given;
        const QString suffix = FilePanel_Suffix(path);
        // Case is ignored, so LIST.VXV is kept. For notes.txt the suffix has 3 characters, 9 - 3 -
        // 1 = 5 stay, and the path becomes notes.vxv; a name without a suffix just gets the new
        // one.
        if (suffix.compare(QLatin1String(kVocabSuffix), Qt::CaseInsensitive) != 0) {
            const QString base =
                suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
            path = base + QLatin1Char('.') + QLatin1String(kVocabSuffix);
        }
        const PlatFileKind target = PlatFile_Kind(path.toUtf8().constData());
        unsigned short units[kMaxPathUnits + 1];
        // The store has not been called at this point. The result 1 makes the end of the function
        // write the name to the title instead of clearing it.
        if (target == kPlatFileNone) {
            showKey("File2");
            applySettings();
            result = 1;
        } else if (target == kPlatFileFolder) {
            showKey("File2", path);
            applySettings();
            result = 1;
        } else if (!toUnits(path, units)) {
            // The store takes at most 255 units; a longer path is reported
            // rather than cut.
            showKey("File7", path);
        } else {
            unsigned short folder[kMaxPathUnits + 1];
            const int haveFolder = PFAGT_GetDictionaryPath(folder, kMaxPathUnits);
            int rc;
            {
                // The scope ends before rc is examined, so the progress panel is gone when an
                // error message appears. UIL_VocabDidLoad still runs under the panel, after a load
                // that gave 0.
                ProgressScope progress;
                rc = TVXDictMan_Load(units, haveFolder ? folder : nullptr);
                if (rc == 0) UIL_VocabDidLoad();
            }
            if (rc == 0) {
                applySettings();
                applySettings();
                result = 1;
            } else {
                showKey(OMCtrl_LoadMessageKey(rc), path);
            }
        }
    }
    if (result)
        PFAGT_UpdateToolbarVocabNameInTitle();
    else
        PFAGT_ClearToolbarVocabNameInTitle();
    PFAGT_UpdateToolbarTopicList();
    return result;
}

int OMCtrl_Save() {
    if (!TVXDictMan_IsLoaded()) {
        showKey("Misc2");
        return -1;
    }
    // Comes before the store writes, as updates made to the vocabulary afterwards would miss the
    // file; OMCtrl_SaveAs keeps the same order.
    UIL_CompanionUpdateParamsToVocab();
    int rc;
    {
        ProgressScope progress;
        rc = TVXDictMan_Save();
    }
    if (rc != 0) {
        Dbg1("OptionsMenu::Save > [Failed] The vocabulary could not be saved (%d).\n", rc);
        showKey(OMCtrl_SaveMessageKey(rc, 0), loadedPath());
    }
    return rc;
}

void OMCtrl_SaveAs() {
    if (!TVXDictMan_IsLoaded()) {
        showKey("Misc2");
        return;
    }
    FilePanelRequest request;
    request.kind = kFilePanelSave;
    request.folder = vocabFolder();
    PlatFolders_Make(request.folder.toUtf8().constData());
    request.suffixes = QStringList{QString::fromLatin1(kVocabSuffix)};
    request.proposedName = FilePanel_FileName(loadedPath());
    const QString chosen = FilePanel_Run(request);
    if (chosen.isEmpty()) return;
    UIL_CompanionUpdateParamsToVocab();
    unsigned short units[kMaxPathUnits + 1];
    // Both tests precede the store call, so a folder or a path over 255 units is reported with the
    // title left as it was, whereas a failed store call clears the name.
    if (PlatFile_Kind(chosen.toUtf8().constData()) == kPlatFileFolder) {
        showKey("File2", chosen);
        return;
    }
    if (!toUnits(chosen, units)) {
        showKey("File7", chosen);
        return;
    }
    int rc;
    {
        ProgressScope progress;
        rc = TVXDictMan_SaveAs(units, 0);
    }
    if (rc == 0) {
        PFAGT_UpdateToolbarVocabNameInTitle();
    } else {
        PFAGT_ClearToolbarVocabNameInTitle();
        Dbg1("OptionsMenu::SaveAs > [Failed] The vocabulary could not be saved (%d).\n", rc);
        showKey(OMCtrl_SaveMessageKey(rc, 1), chosen);
    }
}

int OMCtrl_DeleteUser() {
    FilePanelRequest request;
    request.kind = kFilePanelOpen;
    request.title = QStringLiteral("Delete");
    request.confirmText = QStringLiteral("Delete");
    request.folder = vocabFolder();
    request.suffixes =
        QStringList{QString::fromLatin1(kVocabSuffix), QString::fromLatin1(kTemplateSuffix)};
    request.directoriesAllowed = true;
    const QString chosen = FilePanel_Run(request);
    if (chosen.isEmpty()) return 1;
    const PlatFileKind kind = PlatFile_Kind(chosen.toUtf8().constData());
    unsigned short units[kMaxPathUnits + 1];
    if (kind == kPlatFileNone || kind == kPlatFileFolder) {
        showKey("File2", chosen);
    } else if (chosen == loadedPath()) {
        // The loaded vocabulary is refused before the confirmation is asked; the two paths are
        // compared as text, case included.
        showKey("File12", chosen);
    } else if (MsgBox_Yes_No("File8", chosen.toUtf8().constData())) {
        // The length test runs first, so units is filled before the store reads it.
        // TVXDictMan_Delete reports success with a nonzero value, while loading and saving use 0
        // for it.
        if (!toUnits(chosen, units) || !TVXDictMan_Delete(units)) showKey("File7", chosen);
    }
    return 1;
}

void OMCtrl_CheckForUpdates() {
    const QString address = OMCtrl_UpdateAddress(OMCtrl_CurrentUpdateInfo());
    if (address.isEmpty()) {
        Dbg1("OptionsMenu::CheckForUpdates > [Failed] No update server is set.\n");
        return;
    }
    openAddress(address);
}

void OMCtrl_ShowHelp() {
    const QString address = Loc_TextOrEmpty("HelpURL");
    if (!address.isEmpty()) openAddress(address);
}

const char *OMCtrl_LoadMessageKey(int rc) {
    switch (rc) {
        case 1:
            return "File1";
        case 2:
            return "File4";
        case 3:
            return "File6";
        case 4:
            return "File5";
        default:
            return "File7";
    }
}

const char *OMCtrl_SaveMessageKey(int rc, int saveAs) {
    if (rc == 5) return "File9";
    if (rc == 6 && !saveAs) return "File10";
    return "File7";
}

// ---------------------------------------------------------------------------

OMUpdateInfo OMCtrl_CurrentUpdateInfo() {
    // -1 marks cpu and osArch as unknown, and OMCtrl_UpdateAddress leaves such items out. When
    // uname fails, cpu stays -1 while the version is still sent as 0.0.0; after a successful uname
    // an unlisted machine gets 0, which is sent.
    OMUpdateInfo info = {0, 0, 0, -1, -1, std::string(), std::string()};
    struct utsname name;
    if (uname(&name) == 0) {
        // "6.1.0-18-amd64": the leading numbers; missing ones stay 0.
        sscanf(name.release, "%d.%d.%d", &info.osMajor, &info.osMinor, &info.osPatch);
        // rfind with position 0 tests for a prefix: ppc64le gives 2 and armv7l gives 3, while
        // aarch64 needs its own comparison. riscv64 falls through to 0.
        const std::string machine = name.machine;
        if (machine == "x86_64" || machine == "i686" || machine == "i386")
            info.cpu = 1;
        else if (machine.rfind("ppc", 0) == 0)
            info.cpu = 2;
        else if (machine.rfind("arm", 0) == 0 || machine == "aarch64")
            info.cpu = 3;
        else
            info.cpu = 0;
    }
    // Follows the pointer width of the program itself, 8 bytes giving 2, and does not depend on
    // uname.
    info.osArch = sizeof(void *) == 8 ? 2 : 1;
    const QString version = QCoreApplication::applicationVersion();
    info.version = version.toStdString();
    // The program's string tables are English.
    info.language = OMCtrl_LanguageItem("English");
    return info;
}

std::string OMCtrl_LanguageItem(const std::string &localisation) {
    // The size test guards the index. "de-AT" gives "de"; the two letters keep their case.
    if (localisation.size() >= 3 && localisation[2] == '-') return localisation.substr(0, 2);
    std::string lower = localisation;
    // Lowers A to Z by arithmetic, so the result does not depend on the locale: "GERMAN" matches
    // "german" and gives "de", while "Italian" ends at "en".
    for (char &c : lower) c = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    if (lower == "french") return "fr";
    if (lower == "german") return "de";
    if (lower == "spanish") return "es";
    return "en";
}

QString OMCtrl_UpdateAddress(const OMUpdateInfo &info) {
    const QString server = updateServer();
    if (server.isEmpty()) return QString();
    // System 6.1.0 with cpu 1, osArch 2, program version 2.5 and language en gives
    // OS=2&OSVer=6.1.0&CPU=1&AppArch=2&OSArch=2&tvx_Version=2.5&tvx_Language=en.
    QString query = QStringLiteral("OS=2");
    query +=
        QStringLiteral("&OSVer=%1.%2.%3").arg(info.osMajor).arg(info.osMinor).arg(info.osPatch);
    if (info.cpu >= 0) query += QStringLiteral("&CPU=%1").arg(info.cpu);
    query += QStringLiteral("&AppArch=2");
    if (info.osArch >= 0) query += QStringLiteral("&OSArch=%1").arg(info.osArch);
    // The encoded values are joined with + rather than arg, which could take their percent signs
    // for place markers.
    if (!info.version.empty()) query += QStringLiteral("&tvx_Version=") + encoded(info.version);
    if (!info.language.empty()) query += QStringLiteral("&tvx_Language=") + encoded(info.language);
    return server + QLatin1String(kUpdatePath) + QLatin1Char('?') + query;
}

void OMCtrl_UpdateProgress(unsigned long percent, const void *panel) {
    if (panel == nullptr) return;
    // The call-out's signature passes the panel as const; the cast restores the type that
    // ProgressScope registered.
    MsgBox_ProgressBoxSetPercent((MsgBoxProgress *)panel, (int)percent);
}
