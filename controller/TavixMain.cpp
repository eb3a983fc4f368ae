// The main program Tavix: logs its start line, makes the application with
// our run loop served by Qt's, installs the tables through which the lower
// layers call up (the windows' link, the input-method server's hooks, text
// sending, the navigators' abbreviation test, the front-application
// provider, the alerts, the prediction list's panels), makes the toolbar,
// which starts the platform agent, and runs until the user quits.
#include <fcntl.h>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MapCommon/Dbg.h"
#include "MapCommon/LocStr.h"
#include "MapCommon/msgbox/MsgBox.h"
#include "controller/LgkCtrl.h"
#include "controller/PFAGT.h"
#include "controller/TVXTST.h"
#include "controller/VarnelInterface.h"
#include "host/HostLinks.h"
#include "host/IMSL.h"
#include "host/IMSvr.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatAccess.h"
#include "platform/desktop/PlatAccessSwitch.h"
#include "platform/qt/PlatQtLoop.h"
#include "platform/speech/PlatSpeech.h"
#include "ui/logic/HotKeyRegistration.h"
#include "ui/logic/PredWordList.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/AppreviationsView.h"
#include "ui/widgets/FilePanelView.h"
#include "ui/widgets/HotKeysSettingView.h"
#include "ui/widgets/ImportTextView.h"
#include "ui/widgets/MainMenu.h"
#include "ui/widgets/MyTopicsView.h"
#include "ui/widgets/MyWordsMainView.h"
#include "ui/widgets/OptionsMenu.h"
#include "ui/widgets/PredWordView.h"
#include "ui/widgets/PredictionPreferencesView.h"
#include "ui/widgets/PronunciationExceptionView.h"
#include "ui/widgets/SpeechFeedbackView.h"
#include "ui/widgets/ToolbarController.h"
#include "ui/widgets/TopicDialog.h"

namespace {

constexpr const char *kVersion = "1.0";

// The start line: program, machine, processor clock, memory and system.
void LogStartLine() {
    struct utsname un = {};
    uname(&un);
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    long long megabytes = (pages > 0 && pageSize > 0) ? (long long)pages * pageSize / 1048576 : 0;
    int mhz = 0;
    if (FILE *f = fopen("/proc/cpuinfo", "r")) {
        char line[256];
        double value = 0;
        while (fgets(line, sizeof line, f) != nullptr) {
            if (std::strncmp(line, "cpu MHz", 7) == 0) {
                const char *colon = std::strchr(line, ':');
                if (colon != nullptr && std::sscanf(colon + 1, "%lf", &value) == 1) {
                    mhz = (int)value;
                    break;
                }
            }
        }
        fclose(f);
    }
    // The machine's model name is not told to programs here: "unknown".
    Dbg1("Tavix %s started on %s, %dMHz (%s), %lldMRAM, Linux %s.\n", kVersion, "unknown", mhz,
         un.machine[0] ? un.machine : "unknown", megabytes, un.release[0] ? un.release : "unknown");
}

bool s_testerRequested = false;

// The toolbar's registration of the command hot keys (the agent asks for it
// each time the settings are applied): every enabled one is grabbed on the
// desktop, and the toolbar's tooltips name them.
int RegisterCommandHotKeys() { return HKC_RegisterAllHotKeys(1) ? 1 : 0; }

int AgentInit() { return PFAGT_Init(); }
void AgentDeinit() { PFAGT_Deinit(); }
int AgentIsInitialized() { return PFAGT_IsInitialized(); }
void VocabDidLoad() { PFAGT_VocabDidLoad(); }
// The tester link mirrors what the user types: opened only when asked for.
int TesterInit() { return s_testerRequested ? TVXTST_Init() : 0; }

// SIGTERM and SIGINT end the program in order: the handler only writes a
// byte into a pipe that the run loop watches; there the quit policy runs
// with nobody to ask (the learned words are saved unless the settings
// discard them), the agent stops and the application leaves its loop.
int s_signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    ssize_t written = write(s_signalPipe[1], &byte, 1);
    (void)written;
}

void OnSignalPipe(RunLoopSource *, int fd, unsigned, void *) {
    char buffer[16];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    if (PFAGT_IsInitialized()) ToolbarController_TerminateUnattended();
    QCoreApplication::quit();
}

void WatchTerminationSignals() {
    if (pipe2(s_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    RunLoop_AddFd(nullptr, kRunLoopCommonMode, s_signalPipe[0], kRunLoopReadable, OnSignalPipe,
                  nullptr);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void ServerAlert(const char *messageKey, const char *informativeKey) {
    MsgBox_Ok(messageKey, informativeKey);
}

// The input method's "not selected" notice. It comes up while the user
// types in another program, so it is not modal and takes no keyboard focus:
// keys keep going to that program. One at a time.
void ServerNotice(const char *messageKey, const char *informativeKey) {
    static QPointer<QMessageBox> shown;
    const QString message = QString::fromUtf8(LocStr_Get("Localizable", messageKey, messageKey));
    Dbg1("Notice: %s\n", message.toUtf8().constData());
    if (shown != nullptr) return;
    QMessageBox *box = new QMessageBox(QMessageBox::Warning, QApplication::applicationDisplayName(),
                                       message, QMessageBox::Ok);
    if (informativeKey != nullptr)
        box->setInformativeText(
            QString::fromUtf8(LocStr_Get("Localizable", informativeKey, informativeKey)));
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    shown = box;
    box->show();
}

// The topic companion's import request: the user picks one of the
// vocabulary's topics (the seed is offered when it names one) or adds a new
// one; the words then go to the import dialog.
int ChooseImportTopic(const std::u16string &seed, std::u16string *topic, void *) {
    return TopicDialog_ChooseTopic(seed, topic);
}

// The words go to the import dialog, which applies what the user keeps.
int ImportIntoTopic(const std::u16string &topic, const std::u16string &text, void *) {
    return ImportText_ImportListIntoTopic(topic, text) ? 1 : 0;
}

const VLIFImportHooks kImportHooks = {ChooseImportTopic, ImportIntoTopic, nullptr};

// Menu commands that open the settings dialogs and the vocabulary editors.
void OtherMenuCommand(int command) {
    switch (command) {
        case kMMMyWords:
            MyWordsMainView::runModal();
            break;
        case kMMAbbreviations:
            AppreviationsView::runModal();
            break;
        case kMMPronunciation:
            PronunciationExceptionView::runModal();
            break;
        case kMMPrediction:
            PredictionPreferencesView::runModal();
            break;
        case kMMSpeechFeedback:
            SpeechFeedbackView::runModal();
            break;
        case kMMHotKeys:
            HotKeysSettingView::runModal();
            break;
        default:
            Dbg1("Tavix::OtherMenuCommand > command %d has no window in this build.\n", command);
            break;
    }
}

}  // namespace

int main(int argc, char **argv) {
    LogStartLine();
    s_testerRequested = TVXTST_IsRequested(argc, argv) != 0;

    // GLib's default context is served from our run loop (the desktop
    // layer attaches it for accessibility events); Qt's own GLib dispatcher
    // would iterate the same context a second time, which GLib does not
    // allow, so Qt uses its plain dispatcher.
    setenv("QT_NO_GLIB", "1", 1);
    // The desktop's accessibility switch on, as an assistive tool turns it
    // on: the other applications' text reaches us only over the
    // accessibility bus, and toolkits that read the switch at their start
    // (Qt) expose nothing while it is off. Before our own toolkit starts, so
    // that it reads the switch on as well.
    if (!PlatAccessSwitch_TurnOn())
        Dbg1("[Failed] Tavix: can not turn on the desktop's accessibility switch.\n");
    QApplication app(argc, argv);
    // The About window shows the program's name and version.
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    RunLoop_SetMain(RunLoop_Current());
    if (!PlatQtLoop_Attach()) {
        Dbg1("[Failed] Tavix: can not serve the run loop from the application's loop.\n");
        return 1;
    }

    WatchTerminationSignals();

    // TAVIX_SPEECH=silent speaks with the silent engine: words are reported
    // on the run loop's clock and nothing is heard (a desktop without sound,
    // automated runs). The speech layer keeps an engine started here.
    const char *speech = getenv("TAVIX_SPEECH");
    if (speech != nullptr && std::strcmp(speech, "silent") == 0 &&
        !PlatSpeech_Start(kPlatSpeechSilent)) {
        Dbg1("[Failed] Tavix: can not start the silent speech engine.\n");
    }

    UILinkCalls others = {};
    others.agentInit = AgentInit;
    others.agentDeinit = AgentDeinit;
    others.agentIsInitialized = AgentIsInitialized;
    others.vocabDidLoad = VocabDidLoad;
    others.testerInit = TesterInit;
    // The topic companion's entries for the toolbar.
    others.companionIsInstalled = VLIF_IsVarnelInstalled;
    others.companionIsRunning = VLIF_IsVarnelRuning;
    others.companionLaunch = VLIF_LaunchVarnel;
    others.companionShow = VLIF_Show;
    others.companionHide = VLIF_Hide;
    others.companionClear = VLIF_Clear;
    others.companionQuit = VLIF_Quit;
    others.companionUpdateParamsToVocab = VLIF_UpdateParamsToVocab;
    // The controller's entries, the server's hooks of the modules below it,
    // text sending and the navigators' abbreviation test.
    LgkCtrl_InstallLinks(&others);
    IMSvrHooks hooks = {};
    LgkCtrl_FillServerHooks(&hooks);
    HostLinks_FillServerHooks(&hooks);
    hooks.alert = ServerAlert;
    IMSvr_SetHooks(&hooks);
    IMSL_SetAlert(ServerAlert);
    IMSL_SetNotice(ServerNotice);
    VLIF_SetImportHooks(&kImportHooks);
    // The options and main menus, the toolbar's My Topics panel and the
    // topic editor's Import.
    OMHooks menuHooks = {};
    menuHooks.otherCommand = OtherMenuCommand;
    OMCtrl_Install(&menuHooks);
    ToolbarHooks toolbarHooks = ToolbarController_GetHooks();
    MyTopicsView_FillToolbarHooks(&toolbarHooks);
    toolbarHooks.registerAllHotKeys = RegisterCommandHotKeys;
    // The input method's selection and the dictation keys.
    PFAGT_FillToolbarHooks(&toolbarHooks);
    ToolbarController_SetHooks(&toolbarHooks);
    ImportText_InstallEditorImporter();
    PlatAccess_InstallFrontProvider();
    // Open and save choices show the Qt file dialog.
    FilePanelView_Install();
    // The prediction list shows in the Qt panels; the controller starts the
    // list when the agent starts.
    const PredViewOps predPanels = PWV_GetQtOps();
    PWL_SetViewOps(&predPanels);

    int result = 1;
    {
        // The main menu makes the toolbar and owns it; the toolbar's context
        // menu is the main menu, and its lock-mode check reaches the menu.
        MainMenuController mainMenu;
        mainMenu.createToolbar();
        if (ToolbarController_ApplicationDidFinishLaunching()) {
            app.setQuitOnLastWindowClosed(false);
            result = app.exec();
        }
        // A quit that did not pass through the toolbar's policy (a signal,
        // the session ending) still records the vocabulary and stops.
        if (PFAGT_IsInitialized()) PFAGT_Deinit();
    }
    LgkCtrl_UninstallLinks();
    PlatQtLoop_Detach();
    return result;
}
