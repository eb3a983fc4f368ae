// The vocabulary commands over a small vocabulary in a temporary folder,
// with alerts and file panels answered by scripts, and the update address.
#include "ui/widgets/OptionsMenu.h"

#include <errno.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <memory>

#include "MapCommon/msgbox/MsgBoxScript.h"
#include "controller/agent/PFAGTServices.h"
#include "controller/lockmode/KXR.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "platform/PlatFile.h"
#include "platform/PlatPrefs.h"
#include "store/TVXDictManFile.h"
#include "tests/store/TVXDictManFixture.h"
#include "ui/logic/FilePanel.h"
#include "ui/widgets/Localizable.h"
#include "ui/widgets/MainMenu.h"
#include "ui/widgets/OptionsMenuView.h"
#include "ui/widgets/ToolbarController.h"

namespace {

// What the hooks saw.
struct Seen {
    int wizardRuns = 0;
    bool wizardUnloads = false;  // the wizard leaves nothing loaded
    int endStatus = -1;          // status of an ended process, -1 none
    QString address;             // the last address opened
};
Seen g_seen;

void wizard() {
    ++g_seen.wizardRuns;
    if (g_seen.wizardUnloads) TVXDictMan_Unload();
}
int openAddress(const QString &address) {
    g_seen.address = address;
    return 1;
}
void endProcess(int status) { g_seen.endStatus = status; }
std::vector<int> g_otherCommands;
void otherCommand(int command) { g_otherCommands.push_back(command); }

std::string text(const char *key) { return Loc_Text(key).toStdString(); }

std::string narrowPath(const unsigned short *path) { return FixtureNarrow(path); }

class OptionsMenu : public TVXDictManFixture {
protected:
    void SetUp() override {
        TVXDictManFixture::SetUp();
        // The commands load main dictionaries from the program's folder.
        unsigned short folder[256];
        ASSERT_TRUE(PFAGT_GetDictionaryPath(folder, 255));
        const QString dictFolder = QString::fromUtf16((const char16_t *)folder);
        ASSERT_TRUE(QDir().mkpath(dictFolder));
        QFile::remove(dictFolder + "main.dct");
        ASSERT_TRUE(QFile::copy(QString::fromStdString(path("main.dct")), dictFolder + "main.dct"));
        g_seen = Seen();
        g_otherCommands.clear();
        const OMHooks hooks = {wizard, openAddress, endProcess, otherCommand};
        OMCtrl_Install(&hooks);
        FilePanel_InstallScript({});
        MsgBoxScript_Install(nullptr, 0, -1);
    }
    void TearDown() override {
        MsgBoxScript_Remove();
        FilePanel_RemoveScript();
        OMCtrl_Install(nullptr);
        TVXDictManFixture::TearDown();
    }

    void answers(std::initializer_list<MsgBoxScriptAnswer> list) {
        MsgBoxScript_Install(list.begin(), (int)list.size(), -1);
    }
    // The messages of the alerts shown, in order.
    static std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const MsgBoxAsked &asked : MsgBoxScript_Asked()) out.push_back(asked.message);
        return out;
    }
    // Makes a change that only a save clears.
    static void change() {
        ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(1, 7, 1));
        ASSERT_EQ(1, TVXDictMan_IsChanged());
    }
    static void setPolicy(int policy) { ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(31, policy, 1)); }
    std::string loaded() const { return narrowPath(TVXDictMan_GetCurrentVocabPathName()); }
    QString qpath(const std::string &name) const { return QString::fromStdString(path(name)); }
    void copyVocab(const std::string &name) {
        ASSERT_TRUE(QFile::copy(QString::fromStdString(vocabPath()), qpath(name)));
    }
};

const MsgBoxScriptAnswer kOk = {0, nullptr}, kYes = {0, nullptr}, kNo = {1, nullptr},
                         kCancel = {2, nullptr};

// ---- one save path -------------------------------------------------------------

// A failed save is reported by the menu's Save, by Save As, and by the
// toolbar's save when quitting, each with the message of its code.
TEST_F(OptionsMenu, FailedSaveIsReportedFromMenuSaveAsAndToolbar) {
    struct Case {
        int err;
        const char *saveKey, *saveAsKey;
    } cases[] = {{ENOSPC, "File9", "File9"}, {EACCES, "File10", "File7"}, {EIO, "File7", "File7"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.err);
        ASSERT_NO_FATAL_FAILURE(change());
        answers({kOk});
        PlatFile_InjectFault(kPlatFileOpCreateSide, 1, c.err);
        MainMenu_Perform(kMMSaveUser);
        PlatFile_ClearFaults();
        EXPECT_EQ(std::vector<std::string>{text(c.saveKey)}, messages());
        EXPECT_EQ(1, TVXDictMan_IsChanged());

        answers({kOk});
        FilePanel_InstallScript({qpath("as.vxv")});
        PlatFile_InjectFault(kPlatFileOpCreateSide, 1, c.err);
        MainMenu_Perform(kMMSaveUserAs);
        PlatFile_ClearFaults();
        EXPECT_EQ(std::vector<std::string>{text(c.saveAsKey)}, messages());
        EXPECT_EQ(vocabPath(), loaded());
        EXPECT_FALSE(QFile::exists(qpath("as.vxv")));

        // Quitting with policy "save": the failure is reported as by the
        // menu, then the user keeps the program running.
        ASSERT_NO_FATAL_FAILURE(setPolicy(0));
        answers({kOk, {1, nullptr}});
        PlatFile_InjectFault(kPlatFileOpCreateSide, 1, c.err);
        EXPECT_EQ(0, ToolbarController_ShouldTerminate());
        PlatFile_ClearFaults();
        ASSERT_EQ(2u, messages().size());
        EXPECT_EQ(text(c.saveKey), messages()[0]);
        EXPECT_EQ(1, TVXDictMan_IsChanged());
    }
}

TEST_F(OptionsMenu, SaveAndSaveAsWriteTheVocabulary) {
    ASSERT_NO_FATAL_FAILURE(change());
    EXPECT_EQ(0, OMCtrl_Save());
    EXPECT_EQ(0, TVXDictMan_IsChanged());
    EXPECT_TRUE(messages().empty());

    FilePanel_InstallScript({qpath("copy.vxv")});
    OMCtrl_SaveAs();
    EXPECT_EQ(path("copy.vxv"), loaded());
    EXPECT_TRUE(QFile::exists(qpath("copy.vxv")));
    ASSERT_EQ(1u, FilePanel_Asked().size());
    const FilePanelRequest asked = FilePanel_Asked()[0];
    EXPECT_EQ(kFilePanelSave, asked.kind);
    EXPECT_EQ(QStringList{"vxv"}, asked.suffixes);
    EXPECT_EQ(QString("v.vxv"), asked.proposedName);
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(MsgBoxScript_Percentages().empty());

    // A folder, or a path the store cannot take, is refused before saving.
    ASSERT_TRUE(QDir().mkpath(qpath("dir.vxv")));
    const QString tooLong = qpath(std::string(300, 'x') + ".vxv");
    FilePanel_InstallScript({qpath("dir.vxv"), tooLong, QString()});
    answers({kOk, kOk});
    OMCtrl_SaveAs();
    OMCtrl_SaveAs();
    OMCtrl_SaveAs();  // cancelled
    EXPECT_EQ((std::vector<std::string>{text("File2"), text("File7")}), messages());
    EXPECT_EQ(path("copy.vxv"), loaded());

    // Nothing loaded.
    TVXDictMan_Unload();
    answers({kOk, kOk});
    FilePanel_InstallScript({qpath("x.vxv")});
    EXPECT_EQ(-1, OMCtrl_Save());
    OMCtrl_SaveAs();
    EXPECT_EQ((std::vector<std::string>{text("Misc2"), text("Misc2")}), messages());
    EXPECT_TRUE(FilePanel_Asked().empty());
}

// ---- open ----------------------------------------------------------------------

TEST_F(OptionsMenu, OpenVocabByPathKind) {
    ASSERT_NO_FATAL_FAILURE(copyVocab("w.vxv"));
    ASSERT_TRUE(QDir().mkpath(qpath("dir.vxv")));
    ASSERT_TRUE(TestWriteFile(path("bad.vxv"), "not a vocabulary at all"));
    struct Case {
        std::string given;  // file name in the folder ("" for an empty path)
        int result;
        const char *key;     // the alert shown, null for none
        bool pathShown;      // the alert's informative text is the path
        std::string loaded;  // file name loaded afterwards ("" for nothing)
    } cases[] = {
        {"w.vxv", 1, nullptr, false, "w.vxv"},
        {"w.vct", 1, nullptr, false, "w.vxv"},  // a template opens its vocabulary
        {"W.VXV", 1, "File2", false, "v.vxv"},  // no such file: the loaded one stays
        {"x.vct", 1, "File2", false, "v.vxv"},
        {"dir.vxv", 1, "File2", true, "v.vxv"},
        {"", 0, nullptr, false, "v.vxv"},
        {"bad.vxv", 0, "", true, ""},  // the key of the load code
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        reload();
        answers({kOk});
        const QString given = c.given.empty() ? QString() : qpath(c.given);
        EXPECT_EQ(c.result, OMCtrl_OpenVocab(given));
        EXPECT_EQ(c.loaded.empty() ? "<null>" : path(c.loaded), loaded());
        const std::vector<MsgBoxAsked> asked = MsgBoxScript_Asked();
        if (c.key == nullptr) {
            EXPECT_TRUE(asked.empty());
            continue;
        }
        ASSERT_EQ(1u, asked.size());
        if (c.key[0] != 0) {
            EXPECT_EQ(text(c.key), asked[0].message);
        }
        EXPECT_EQ(c.pathShown ? given.toStdString() : "", asked[0].informative);
    }
}

TEST_F(OptionsMenu, LoadAndSaveCodesToMessageKeys) {
    const struct {
        int rc;
        const char *load, *save, *saveAs;
    } cases[] = {{1, "File1", "File7", "File7"}, {2, "File4", "File7", "File7"},
                 {3, "File6", "File7", "File7"}, {4, "File5", "File7", "File7"},
                 {5, "File7", "File9", "File9"}, {6, "File7", "File10", "File7"},
                 {9, "File7", "File7", "File7"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rc);
        EXPECT_STREQ(c.load, OMCtrl_LoadMessageKey(c.rc));
        EXPECT_STREQ(c.save, OMCtrl_SaveMessageKey(c.rc, 0));
        EXPECT_STREQ(c.saveAs, OMCtrl_SaveMessageKey(c.rc, 1));
    }
}

// ---- unsaved-changes policy ---------------------------------------------------------

TEST_F(OptionsMenu, NewUserFollowsTheUnsavedChangesPolicy) {
    struct Case {
        int policy;
        std::vector<MsgBoxScriptAnswer> script;
        int result;
        int asked;   // questions asked
        bool saved;  // the changes were saved
        int wizardRuns;
    } cases[] = {
        {0, {}, 1, 0, true, 1},
        {2, {}, 1, 0, false, 1},
        {7, {}, 1, 0, false, 1},
        {1, {kYes}, 1, 1, true, 1},
        {1, {kNo}, 1, 1, false, 1},
        {1, {kCancel}, 0, 1, false, 0},
        {1, {{-1, nullptr}}, 0, 1, false, 0},  // closed without an answer: cancel
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "policy " << c.policy << " answers " << c.script.size());
        reload();
        g_seen = Seen();
        ASSERT_NO_FATAL_FAILURE(setPolicy(c.policy));
        ASSERT_NO_FATAL_FAILURE(change());
        MsgBoxScript_Install(c.script.data(), (int)c.script.size(), -1);
        EXPECT_EQ(c.result, OMCtrl_NewUser());
        EXPECT_EQ(c.asked, (int)MsgBoxScript_Asked().size());
        EXPECT_EQ(c.saved ? 0 : 1, TVXDictMan_IsChanged());
        EXPECT_EQ(c.wizardRuns, g_seen.wizardRuns);
        EXPECT_EQ(-1, g_seen.endStatus);
        if (c.asked) {
            EXPECT_EQ(text("File13") + " v.vxv?", MsgBoxScript_Asked()[0].message);
        }
    }
}

TEST_F(OptionsMenu, OpenUserAlwaysAsks) {
    ASSERT_NO_FATAL_FAILURE(copyVocab("w.vxv"));
    // Policy "discard" still asks; Cancel leaves everything and shows no panel.
    ASSERT_NO_FATAL_FAILURE(setPolicy(2));
    ASSERT_NO_FATAL_FAILURE(change());
    answers({kCancel});
    FilePanel_InstallScript({qpath("w.vxv")});
    EXPECT_EQ(1, OMCtrl_OpenUser());
    EXPECT_EQ(1u, MsgBoxScript_Asked().size());
    EXPECT_TRUE(FilePanel_Asked().empty());
    EXPECT_EQ(vocabPath(), loaded());
    EXPECT_EQ(1, TVXDictMan_IsChanged());

    // Yes saves, then the panel opens in the vocabulary folder.
    answers({kYes});
    FilePanel_InstallScript({qpath("w.vxv")});
    EXPECT_EQ(1, OMCtrl_OpenUser());
    EXPECT_EQ(path("w.vxv"), loaded());
    ASSERT_EQ(1u, FilePanel_Asked().size());
    const FilePanelRequest asked = FilePanel_Asked()[0];
    EXPECT_EQ(kFilePanelOpen, asked.kind);
    EXPECT_EQ((QStringList{"vxv", "vct"}), asked.suffixes);
    EXPECT_TRUE(asked.directoriesAllowed);
    unsigned short folder[256];
    ASSERT_TRUE(PFAGT_GetVocabularyFolderPath(folder, 255));
    EXPECT_EQ(QString::fromUtf16((const char16_t *)folder), asked.folder);
    reload();
    EXPECT_EQ(0, TVXDictMan_IsChanged());
    EXPECT_EQ(-1, g_seen.endStatus);
}

TEST_F(OptionsMenu, NoVocabularyLeftEndsTheProgram) {
    // Open: a damaged file leaves nothing loaded.
    ASSERT_TRUE(TestWriteFile(path("bad.vxv"), "damaged"));
    FilePanel_InstallScript({qpath("bad.vxv")});
    answers({kOk, kOk});
    EXPECT_EQ(0, OMCtrl_OpenUser());
    EXPECT_EQ(0, g_seen.endStatus);
    ASSERT_EQ(2u, MsgBoxScript_Asked().size());
    EXPECT_EQ(text("File15"), MsgBoxScript_Asked()[1].message);
    EXPECT_EQ(text("File16"), MsgBoxScript_Asked()[1].informative);

    // New user: a wizard that ends with nothing loaded.
    reload();
    g_seen = Seen();
    g_seen.wizardUnloads = true;
    answers({kOk});
    EXPECT_EQ(0, OMCtrl_ShowNewUser());
    EXPECT_EQ(0, g_seen.endStatus);
    EXPECT_EQ(std::vector<std::string>{text("File15")}, messages());
}

// ---- delete ----------------------------------------------------------------------

TEST_F(OptionsMenu, DeleteUser) {
    ASSERT_TRUE(QDir().mkpath(qpath("dir.vxv")));
    struct Case {
        std::string chosen;  // "" cancels the panel
        std::vector<MsgBoxScriptAnswer> script;
        std::vector<std::string> keys;  // the alerts shown
        bool deleted;
    } cases[] = {
        {"", {}, {}, false},
        {"v.vxv", {kOk}, {"File12"}, false},  // the vocabulary in use
        {"gone.vxv", {kOk}, {"File2"}, false},
        {"dir.vxv", {kOk}, {"File2"}, false},
        {"w.vxv", {{1, nullptr}}, {"File8"}, false},  // No
        {"w.vxv", {kYes}, {"File8"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        QFile::remove(qpath("w.vxv"));
        ASSERT_NO_FATAL_FAILURE(copyVocab("w.vxv"));
        for (const char *side : {"w.vxb", "w.bga", "w.bgt"})
            ASSERT_TRUE(TestWriteFile(path(side), "side"));
        MsgBoxScript_Install(c.script.data(), (int)c.script.size(), -1);
        FilePanel_InstallScript({c.chosen.empty() ? QString() : qpath(c.chosen)});
        EXPECT_EQ(1, OMCtrl_DeleteUser());
        std::vector<std::string> expected;
        for (const std::string &key : c.keys) expected.push_back(text(key.c_str()));
        EXPECT_EQ(expected, messages());
        EXPECT_EQ(!c.deleted, QFile::exists(qpath("w.vxv")));
        EXPECT_EQ(!c.deleted, QFile::exists(qpath("w.bga")));
        EXPECT_TRUE(QFile::exists(QString::fromStdString(vocabPath())));
        EXPECT_EQ(vocabPath(), loaded());
        ASSERT_EQ(1u, FilePanel_Asked().size());
        EXPECT_EQ(QString("Delete"), FilePanel_Asked()[0].confirmText);
    }
}

// ---- update page ----------------------------------------------------------------

TEST_F(OptionsMenu, UpdateAddressEncodesEveryValue) {
    ASSERT_EQ(0, PlatPrefs_SetString(kPFAGTPrefsDomain, "UpdateServer", "https://upd.test:8443"));
    struct Case {
        std::string version, language, query;
        int cpu, osArch;
    } cases[] = {
        {"5.2", "en", "OS=2&OSVer=6.1.0&CPU=1&AppArch=2&OSArch=2&tvx_Version=5.2&tvx_Language=en",
         1, 2},
        {"1.0 beta&x=y+z", "fr",
         "OS=2&OSVer=6.1.0&CPU=1&AppArch=2&OSArch=2&tvx_Version=1.0%20beta%26x%3Dy%2Bz"
         "&tvx_Language=fr",
         1, 2},
        {"a/b?c#d%e", "", "OS=2&OSVer=6.1.0&AppArch=2&tvx_Version=a%2Fb%3Fc%23d%25e", -1, -1},
        {"", "de", "OS=2&OSVer=6.1.0&CPU=0&AppArch=2&OSArch=1&tvx_Language=de", 0, 1},
        {"\xc3\xa9t\xc3\xa9~_.-", "en",
         "OS=2&OSVer=6.1.0&CPU=3&AppArch=2&OSArch=2&tvx_Version=%C3%A9t%C3%A9~_.-&tvx_Language=en",
         3, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        const OMUpdateInfo info = {6, 1, 0, c.cpu, c.osArch, c.version, c.language};
        EXPECT_EQ("https://upd.test:8443/UpdSvr5/TvxUpdSvr6.php?" + c.query,
                  OMCtrl_UpdateAddress(info).toStdString());
    }

    // The command opens it in the browser.
    OMCtrl_CheckForUpdates();
    EXPECT_EQ(0,
              g_seen.address.indexOf("https://upd.test:8443/UpdSvr5/TvxUpdSvr6.php?OS=2&OSVer="));

    // A server that is not a plain http(s) address is not used.
    const OMUpdateInfo info = {6, 1, 0, 1, 2, "1", "en"};
    for (const char *server : {"ftp://upd.test", "https://upd.test/x", "https://upd.test?a=b",
                               "javascript:alert(1)", "https://u:p@upd.test", "", "upd.test"}) {
        SCOPED_TRACE(server);
        ASSERT_EQ(0, PlatPrefs_SetString(kPFAGTPrefsDomain, "UpdateServer", server));
        EXPECT_EQ("", OMCtrl_UpdateAddress(info).toStdString());
        g_seen.address.clear();
        OMCtrl_CheckForUpdates();
        EXPECT_TRUE(g_seen.address.isEmpty());
    }
}

// ---- the menu -------------------------------------------------------------------

TEST(OptionsMenuItems, Validation) {
    const struct {
        OMMenuContext context;
        int update, newUser, openUser, abbvex, pdf, save;
    } cases[] = {
        {{1, -1, 1, 1}, 1, 1, 1, 1, 1, 1},
        {{0, 1, 1, 1}, 0, 1, 1, 1, 0, 1},   // "NoUpdate" true, no PDF reader
        {{1, 0, 0, 1}, 1, 0, 0, 1, 1, 1},   // lock mode: no other vocabulary
        {{1, -1, 1, 0}, 1, 1, 1, 0, 1, 1},  // lock mode: no abbreviations
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.update, OMMenu_IsItemEnabled(kMMCheckForUpdates, c.context));
        EXPECT_EQ(c.newUser, OMMenu_IsItemEnabled(kMMNewUser, c.context));
        EXPECT_EQ(c.openUser, OMMenu_IsItemEnabled(kMMOpenUser, c.context));
        EXPECT_EQ(c.abbvex, OMMenu_IsItemEnabled(kMMAbbvex, c.context));
        EXPECT_EQ(c.pdf, OMMenu_IsItemEnabled(kMMOpenPDF, c.context));
        EXPECT_EQ(c.save, OMMenu_IsItemEnabled(kMMSaveUser, c.context));
    }
    EXPECT_EQ(0, OMMenu_IsItemEnabled(-1, cases[0].context));
    EXPECT_EQ(0, OMMenu_IsItemEnabled(kMMCommandCount, cases[0].context));
}

// The menu's items run the commands: Save reports its failure, the
// abbreviation item shows and toggles setting 8.
TEST_F(OptionsMenu, MenuItemsRunTheCommands) {
    ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(8, 0, 1));
    std::unique_ptr<QMenu> menu(OMMenu_Create({1, -1, 0, 1}));
    QAction *save = nullptr, *abbvex = nullptr, *openUser = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->data().toInt() == kMMSaveUser && !action->isSeparator()) save = action;
        if (action->data().toInt() == kMMAbbvex && !action->isSeparator()) abbvex = action;
        if (action->data().toInt() == kMMOpenUser && !action->isSeparator()) openUser = action;
    }
    ASSERT_NE(nullptr, save);
    ASSERT_NE(nullptr, abbvex);
    ASSERT_NE(nullptr, openUser);
    EXPECT_FALSE(openUser->isEnabled());
    EXPECT_TRUE(abbvex->isCheckable());
    EXPECT_FALSE(abbvex->isChecked());

    answers({kOk});
    PlatFile_InjectFault(kPlatFileOpCreateSide, 1, ENOSPC);
    save->trigger();
    PlatFile_ClearFaults();
    EXPECT_EQ(std::vector<std::string>{text("File9")}, messages());

    abbvex->trigger();
    unsigned value = 0;
    LgkCtrl_GetPropertyDWord(8, &value, 0);
    EXPECT_EQ(1u, value);
}

// What a window showed while it ran.
struct ShownWindow {
    QString objectName;
    QString title;
    bool insideScreen = false;
};

// Waits (on the event loop) for the modal window named objectName, records
// it and closes it: by the button named button, or by its close button when
// button is null. The poll, which deletes itself once it has answered.
QTimer *answerWindow(const char *objectName, const char *button, ShownWindow *shown) {
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [=]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal->objectName() != QLatin1String(objectName)) return;
        poll->stop();
        poll->deleteLater();
        shown->objectName = modal->objectName();
        shown->title = modal->windowTitle();
        shown->insideScreen =
            QGuiApplication::primaryScreen()->availableGeometry().contains(modal->frameGeometry());
        if (button == nullptr) {
            modal->close();
        } else if (QPushButton *pushed = modal->findChild<QPushButton *>(button)) {
            pushed->click();
        } else {
            ADD_FAILURE() << "no button " << button;
            modal->close();
        }
    });
    poll->start(10);
    return poll;
}

// About, the licence agreement and exam mode open from the options menu's
// items as the program dispatches them, fit the screen, and close with their
// buttons and their close button; none is left to the other modules' hook.
TEST_F(OptionsMenu, ItemsOpenAboutLicenceAndExamMode) {
    const struct {
        int command;
        const char *objectName, *titleKey, *button;
    } cases[] = {
        {kMMAbout, "About", "About_title", "ok"},
        {kMMAbout, "About", "About_title", nullptr},
        {kMMEULA, "EULA", "End_User_License_Agreement", "ok"},
        {kMMEULA, "EULA", "End_User_License_Agreement", nullptr},
        {kMMLockMode, "ExamMode", "Exam_mode", "cancel"},
        {kMMLockMode, "ExamMode", "Exam_mode", nullptr},
    };
    std::unique_ptr<QMenu> menu(OMMenu_Create(OMMenu_CurrentContext()));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.objectName +
                     std::string(c.button != nullptr ? " by its button" : " closed"));
        QAction *item = nullptr;
        for (QAction *action : menu->actions())
            if (!action->isSeparator() && action->data().toInt() == c.command) item = action;
        ASSERT_NE(nullptr, item);
        ASSERT_TRUE(item->isEnabled());
        ShownWindow shown;
        QPointer<QTimer> poll = answerWindow(c.objectName, c.button, &shown);
        item->trigger();
        // A window that never came leaves its poll behind.
        delete poll.data();
        // The window ran and was closed before the item returned.
        EXPECT_EQ(shown.objectName, QLatin1String(c.objectName));
        EXPECT_EQ(shown.title, Loc_Text(c.titleKey));
        EXPECT_NE(shown.title, QLatin1String(c.titleKey));
        EXPECT_TRUE(shown.insideScreen);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_TRUE(g_otherCommands.empty());
    // Cancel and closing left the exam lock as it was.
    EXPECT_EQ(0, KXR_IsLocked());
}

TEST(OptionsMenuUpdate, LanguageItem) {
    const struct {
        const char *name, *item;
    } cases[] = {{"en-CA", "en"},  {"fr-FR", "fr"},   {"English", "en"}, {"FRENCH", "fr"},
                 {"german", "de"}, {"Spanish", "es"}, {"Dutch", "en"},   {"", "en"},
                 {"de", "en"},     {"pt-BR", "pt"}};
    for (const auto &c : cases) EXPECT_EQ(c.item, OMCtrl_LanguageItem(c.name)) << c.name;
}

}  // namespace
