// Tests of ui/widgets/NewUserWizard.cpp and its window: the templates' listing and
// language groups, the pages' flow and enabling rules over the silent
// speech engine, and the finishing over real files in a temporary home -
// template load, settings written, exception merge, save under the new
// name - with its failures at each step, alerts and the save panel
// answered by scripts.
#include "ui/widgets/NewUserWizard.h"

#include <errno.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <memory>
#include <string>

#include "MapCommon/msgbox/MsgBoxScript.h"
#include "controller/agent/PFAGTServices.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "controller/speech/TVXTTS.h"
#include "platform/PlatFile.h"
#include "platform/PlatProcess.h"
#include "platform/RunLoop.h"
#include "platform/speech/PlatSpeech.h"
#include "store/PrncEx.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManProps.h"
#include "store/TVXDictManTopics.h"
#include "store/TVXDictManWords.h"
#include "tests/store/TVXDictManFixture.h"
#include "tests/windowaudit/WindowAudit.h"
#include "ui/logic/FilePanel.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/Localizable.h"
#include "ui/widgets/NewUserWizardView.h"
#include "ui/widgets/OptionsMenu.h"

namespace {

// What the installed calls saw.
struct Seen {
    // Counts calls, so that a test can tell one notice from several.
    int vocabDidLoad = 0;
    int applied = 0;
    // Stays -1 unless the options menu asks for the process to end.
    int endStatus = -1;
};
// Global because the installed calls are plain functions without a context. SetUp clears it, and
// the finishing test clears it again before each case.
Seen g_seen;

void vocabDidLoad() { ++g_seen.vocabDidLoad; }
int apply() {
    ++g_seen.applied;
    return 1;
}
int controllerRuns() { return 1; }
// The default voice of every language when speech is not running.
int defaultVoice(const unsigned short *, unsigned short *buffer, int capacity) {
    const char16_t name[] = u"Fallback";
    // "Fallback" has 8 characters, so with its terminator 9 units are needed. The loop below
    // copies the terminator as well.
    if (capacity < 9) return 0;
    for (int i = 0; i < 9; ++i) buffer[i] = name[i];
    return 1;
}
void endProcess(int status) { g_seen.endStatus = status; }

// The time stands still, so code that asks the run loop's clock never sees any of it pass.
double fakeClock() { return 100.0; }

std::string text(const char *key) { return Loc_Text(key).toStdString(); }
// A character outside ASCII comes out as a question mark, so texts such as "Español" need a second
// check in their wide form.
std::string narrow(const std::u16string &t) { return FixtureNarrow(TestWide(t)); }
// Widens byte by byte, which is right for ASCII only; the tests use it for paths, file names and
// voice names.
std::u16string wide(const std::string &t) { return std::u16string(t.begin(), t.end()); }

std::string readAll(const std::string &path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll().toStdString();
}

// A missing setting gives -1, the same value the finishing test uses for a rate it could not read.
int number(int id) {
    unsigned value = 0;
    return LgkCtrl_GetPropertyDWord(id, &value, -1) ? (int)value : -1;
}

std::string stringSetting(int id) {
    unsigned short *value = nullptr;
    if (!LgkCtrl_GetPropertyString(id, &value, nullptr)) return "<missing>";
    return FixtureNarrow(value);
}

bool hasException(const char16_t *word) { return PrncEx_FindWrdStrIndex(TestWide(word), 1) >= 0; }

// The small vocabulary of the store's fixture as the loaded one, its main
// dictionary also in the program's folder of main dictionaries, the silent
// speech engine, and scripts for alerts and panels.
class NewUserWizardTest : public TVXDictManFixture {
protected:
    void SetUp() override {
        TVXDictManFixture::SetUp();
        unsigned short folder[256];
        ASSERT_TRUE(PFAGT_GetDictionaryPath(folder, 255));
        m_dict = QString::fromUtf16((const char16_t *)folder).toStdString();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_dict)));
        // The folder is created first so that removing it cannot fail for want of it, then emptied
        // and created again. Templates left by an earlier test would be listed by the wizard, and
        // QFile::copy below does not overwrite an existing file.
        QDir(QString::fromStdString(m_dict)).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_dict)));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(path("main.dct")),
                                QString::fromStdString(m_dict + "main.dct")));

        // Calls not set below stay null.
        UILinkCalls calls = {};
        calls.vocabDidLoad = vocabDidLoad;
        calls.implementCurrentSettings = apply;
        calls.isInitialized = controllerRuns;
        calls.getDefaultTTSVoiceForLanguage = defaultVoice;
        UIL_Install(&calls);
        g_seen = Seen();
        // Only the call that ends the process is hooked; it records the status, so the test
        // program goes on.
        const OMHooks hooks = {nullptr, nullptr, endProcess, nullptr};
        OMCtrl_Install(&hooks);

        RunLoop_SetMain(RunLoop_Current());
        RunLoop_SetClock(fakeClock);
        const char *root = getenv("TAVIX_ROOT");
        // Kept before speech is started, because startSpeech changes the variable and puts this
        // value back.
        m_root = root != nullptr ? root : "";
        ASSERT_NO_FATAL_FAILURE(startSpeech());

        // No wait at the end of a finishing, which would otherwise slow down each case.
        NUW_SetFinalPause(0);
        // No answers yet; a test that reaches the save panel installs its own script first.
        FilePanel_InstallScript({});
        MsgBoxScript_Install(nullptr, 0, -1);
    }
    void TearDown() override {
        MsgBoxScript_Remove();
        FilePanel_RemoveScript();
        // The voices are released before the engine below them is stopped, the reverse of the
        // order in which startSpeech brings them up.
        TVXTTS_DeInit();
        PlatSpeech_Stop();
        RunLoop_SetClock(nullptr);
        OMCtrl_Install(nullptr);
        UIL_Install(nullptr);
        PrncEx_Unload();
        TVXDictManFixture::TearDown();
    }

    // The silent engine with the platform voices only: no engine library
    // under the root given to the start, which is put back at once (it also
    // holds the program's folders).
    void startSpeech() {
        setenv("TAVIX_ROOT", path("no-engine").c_str(), 1);
        // The result is kept instead of asserted at once: a failing assertion returns from the
        // function, and the variable would keep pointing to the folder without an engine.
        const bool started = PlatSpeech_Start(kPlatSpeechSilent) == 1 && TVXTTS_Init(nullptr) == 1;
        setenv("TAVIX_ROOT", m_root.c_str(), 1);
        ASSERT_TRUE(started);
        // The voice tests change from one voice to another, so at least two are needed.
        ASSERT_GT(TVXTTS_GetNumVoices(1), 1);
    }

    // Writes the loaded vocabulary, with the given description and an
    // optional change made first, as a template file into folder (the
    // folder of main dictionaries when empty); then loads the fixture again.
    void makeTemplate(const std::string &name, const std::u16string &language, int isTemplate = 1,
                      std::string folder = std::string(), void (*change)() = nullptr) {
        if (folder.empty()) folder = m_dict;
        // The change is made in the loaded vocabulary before it is saved, so it ends up in the
        // template file; the reload at the end takes it out of memory again.
        if (change != nullptr) change();
        const std::u16string shortDesc = wide(name) + u" short";
        const std::u16string longDesc = wide(name) + u" long";
        // The description goes into the loaded user dictionary and is saved from there. This call
        // answers 1 for success, while the save below answers 0.
        ASSERT_EQ(1,
                  TVXDict_SetDictInfo(TVXDictMan_GetUserDict(), isTemplate, 1, TestWide(language),
                                      TestWide(shortDesc), TestWide(longDesc), 0, nullptr));
        ASSERT_EQ(0, TVXDiskMan_SaveVocabulary(TestWidePath(folder + "/" + name),
                                               TVXDictMan_GetMainDict(), TVXDictMan_GetUserDict(),
                                               TVXDictMan_GetPropertyListHandle(),
                                               TVXDictMan_GetTopicArray(), 1, 0));
        // A failed assertion leaves only the function it stands in. This macro passes the failure
        // on, so that the caller stops as well.
        ASSERT_NO_FATAL_FAILURE(reload());
    }
    // Writes an exception file of one pair into the folder of main
    // dictionaries; the loaded vocabulary's exceptions are loaded again.
    void makeExceptions(const std::string &name, const char *word, const char *pronunciation) {
        // Unloaded first, so that the saved file holds the one pair and none of the loaded
        // vocabulary's exceptions.
        PrncEx_Unload();
        ASSERT_GE(PrncEx_AddA(word, pronunciation), 0);
        ASSERT_EQ(0, PrncEx_Save(TestWidePath(m_dict + name), nullptr, 100));
        ASSERT_NO_FATAL_FAILURE(reload());
    }
    std::string loaded() const { return FixtureNarrow(TVXDictMan_GetCurrentVocabPathName()); }
    QString qpath(const std::string &name) const { return QString::fromStdString(path(name)); }
    static std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const MsgBoxAsked &asked : MsgBoxScript_Asked()) out.push_back(asked.message);
        return out;
    }

    std::string m_dict;  // the folder of main dictionaries, with a final "/"
    std::string m_root;  // the private root of the test program
};

// ---- templates and their groups ---------------------------------------------------

TEST_F(NewUserWizardTest, TemplatesAreGroupedByLanguageInTheTablesOrder) {
    const std::string folder = path("templates");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const struct {
        // Three entries test what is left out or matched loosely. c.VCT shows that the suffix is
        // compared without case, f.vct is a vocabulary not marked as a template, and g.vxv has the
        // suffix of a user's vocabulary.
        const char *file;
        // Languages are matched without case too: "cdnfrench" and "USENGLISH" reach their groups.
        // "Klingon" and "Esperanto" are not in the table and share the last group.
        const char16_t *language;
        int isTemplate;
    } files[] = {
        {"a.vct", u"German", 1},    {"b.vct", u"UKEnglish", 1}, {"c.VCT", u"Klingon", 1},
        {"d.vct", u"SpanishA", 1},  {"e.vct", u"cdnfrench", 1}, {"f.vct", u"EurFrench", 0},
        {"g.vxv", u"USEnglish", 1}, {"i.vct", u"USEnglish", 1}, {"j.vct", u"Esperanto", 1},
        {"k.vct", u"USENGLISH", 1},
    };
    for (const auto &f : files)
        ASSERT_NO_FATAL_FAILURE(makeTemplate(f.file, f.language, f.isTemplate, folder));
    // The right suffix is not enough: a file that is no vocabulary and a folder named like a
    // template are both passed over without spoiling the rest of the list.
    ASSERT_TRUE(TestWriteFile(folder + "/h.vct", "not a vocabulary"));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/dir.vct")));

    const std::vector<NUWGroup> groups = NUW_ListTemplates(wide(folder));
    std::vector<std::string> shown;  // "title: short descriptions"
    for (const NUWGroup &group : groups) {
        std::string line = narrow(group.title) + ":";
        for (const NUWTemplate &t : group.templates) {
            line += " " + narrow(t.shortDesc);
            EXPECT_EQ(group.title, t.languageTitle);
            // The first five characters of the short description are the file name, as in "a.vct
            // short", so this ties both descriptions to the same file.
            EXPECT_EQ(narrow(t.shortDesc).substr(0, 5) + " long", narrow(t.longDesc));
        }
        shown.push_back(line);
    }
    const std::vector<std::string> expected = {
        "English(UK): b.vct short", "English(US): i.vct short k.vct short",
        "Espa?ol: d.vct short",     "Fran?ais(Canadien): e.vct short",
        "Deutsch: a.vct short",     "?\?(?\?): c.VCT short j.vct short",
    };
    EXPECT_EQ(expected, shown);
    ASSERT_EQ(6u, groups.size());
    // Checked in its wide form, because the narrowed title above would accept any character in
    // place of the ñ.
    EXPECT_EQ(u"Espa\u00f1ol", groups[2].title);
    EXPECT_EQ(folder + "/b.vct", narrow(groups[0].templates[0].path));
    EXPECT_EQ("UKEnglish", narrow(groups[0].templates[0].language));

    // A folder that does not exist and an empty path both give an empty list.
    EXPECT_TRUE(NUW_ListTemplates(wide(path("no-such-folder"))).empty());
    EXPECT_TRUE(NUW_ListTemplates(u"").empty());
}

// ---- pages ------------------------------------------------------------------------

TEST_F(NewUserWizardTest, TemplatePageEnablesNextAndOffersPhoneticPrediction) {
    const std::string folder = path("templates");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    for (const auto &f :
         {std::make_pair("uk.vct", u"UKEnglish"), std::make_pair("es.vct", u"SpanishA"),
          std::make_pair("fr.vct", u"EurFrench"), std::make_pair("de.vct", u"German")})
        ASSERT_NO_FATAL_FAILURE(makeTemplate(f.first, f.second, 1, folder));

    NewUserWizard wizard;
    EXPECT_EQ(NewUserWizard::kPageWelcome, wizard.CurrentPage());
    EXPECT_TRUE(wizard.NextEnabled());
    // Next answers true only when it completes the last page; moving on to another page, as here,
    // answers false, and so does a Next that is not allowed.
    EXPECT_FALSE(wizard.Next());
    wizard.FillTemplatesFrom(wide(folder));
    ASSERT_EQ(4u, wizard.Groups().size());  // English(UK), Français(Européen), Español, Deutsch

    // Nothing or a group selected: no description, Next does nothing.
    EXPECT_FALSE(wizard.NextEnabled());
    EXPECT_FALSE(wizard.Next());
    EXPECT_EQ(NewUserWizard::kPageTemplate, wizard.CurrentPage());
    // A template index of -1 selects the group itself, which offers nothing to go on with.
    wizard.Select(2, -1);
    EXPECT_FALSE(wizard.NextEnabled());
    EXPECT_EQ(u"", wizard.Description());
    // Selecting a group opens it and closes the others, so just one of the four is expanded.
    for (int g = 0; g < 4; ++g) EXPECT_EQ(g == 2, wizard.Groups()[g].expanded) << g;
    wizard.Select(0, -1);
    for (int g = 0; g < 4; ++g) EXPECT_EQ(g == 0, wizard.Groups()[g].expanded) << g;
    // Toggling closes the group although it is still the one selected.
    wizard.ToggleGroup(0);
    EXPECT_FALSE(wizard.Groups()[0].expanded);
    wizard.Select(7, 0);  // outside the tree: nothing
    EXPECT_EQ(-1, wizard.SelectedGroup());

    // The box shows for English and French only; its tick counts only then.
    const struct {
        const char *file;
        // Visibility follows the template's language. The tick is passed on only while the box
        // shows: Spanish with a tick still gives phonetic as false.
        bool visible, ticked, phonetic;
    } cases[] = {
        {"uk.vct", true, true, true},   {"uk.vct", true, false, false},
        {"fr.vct", true, true, true},   {"es.vct", false, true, false},
        {"de.vct", false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        NewUserWizard w;
        w.Next();
        w.FillTemplatesFrom(wide(folder));
        // The groups stand in the order of the language table, not of the files, so the wanted one
        // is found by the description of its single template.
        for (int g = 0; g < (int)w.Groups().size(); ++g)
            if (narrow(w.Groups()[g].templates[0].shortDesc) == std::string(c.file) + " short")
                w.Select(g, 0);
        ASSERT_NE(nullptr, w.SelectedTemplate());
        EXPECT_TRUE(w.NextEnabled());
        EXPECT_EQ(std::string(c.file) + " long", narrow(w.Description()));
        EXPECT_EQ(c.visible, w.PhoneticVisible());
        w.SetPhoneticChecked(c.ticked);
        EXPECT_FALSE(w.Next());
        EXPECT_EQ(NewUserWizard::kPageVoice, w.CurrentPage());
        // The choices are read after Next, which is when the page hands over its template and its
        // tick.
        EXPECT_EQ(c.phonetic, w.Choices().phonetic);
        EXPECT_EQ(folder + "/" + c.file, narrow(w.Choices().templatePath));
    }
}

// The voice is tried on a copy of the engine: the last page's Next keeps
// it, Cancel and a wizard that goes away discard it.
TEST_F(NewUserWizardTest, VoicePageTriesVoicesOnACopy) {
    ASSERT_NO_FATAL_FAILURE(makeTemplate("us.vct", u"USEnglish"));
    // Copied, so that the voice can be compared and put back after the wizard has changed it.
    const std::u16string before = TestText(TVXTTS_GetVoice());
    for (int ending = 0; ending < 3; ++ending) {  // finish, cancel, destroyed
        SCOPED_TRACE(ending);
        ASSERT_EQ(before, TestText(TVXTTS_GetVoice()));
        auto wizard = std::make_unique<NewUserWizard>();
        wizard->Next();
        wizard->FillTemplates();
        wizard->Select(0, 0);
        wizard->Next();
        wizard->FillVoices(u"sample");
        // Filling the voice page is what switches speech to the copy; from here on a choice
        // changes the copy's voice.
        EXPECT_TRUE(TVXTTS_IsInCloneMode());
        ASSERT_GT(wizard->VoiceTitles().size(), 1u);
        const int selected = wizard->SelectedVoice();
        ASSERT_GE(selected, 0);
        // Picks an entry other than the selected one, so that the choice really changes the voice.
        const int other = selected == 0 ? 1 : 0;
        wizard->ChooseVoice(other);
        EXPECT_EQ(other, wizard->SelectedVoice());
        const std::u16string tried = TestText(TVXTTS_GetVoice());
        EXPECT_NE(before, tried);
        EXPECT_TRUE(wizard->Try());
        if (ending == 0) {
            // The first Next leaves the voice page and records the voice; the second completes the
            // last page, ends the copy and leaves the tried voice in use.
            EXPECT_FALSE(wizard->Next());
            EXPECT_EQ(tried, wizard->Choices().voice);
            EXPECT_TRUE(wizard->Next());
            EXPECT_FALSE(TVXTTS_IsInCloneMode());
            EXPECT_EQ(tried, TestText(TVXTTS_GetVoice()));
            // Put the voice back for the other endings.
            ASSERT_EQ(1, TVXTTS_SetVoice(TestWide(before)));
        } else {
            if (ending == 1) {
                wizard->Cancel();
                // An empty template path is what NUW_Finish takes as nothing chosen, so a
                // cancelled wizard cannot make a vocabulary.
                EXPECT_EQ(u"", wizard->Choices().templatePath);
            }
            // In the cancelled case the wizard is destroyed as well, so discarding the copy twice
            // must do no harm.
            wizard.reset();
            EXPECT_FALSE(TVXTTS_IsInCloneMode());
            EXPECT_EQ(before, TestText(TVXTTS_GetVoice()));
        }
    }
}

// The voice page lists the voices of the template's language, the others
// behind a last entry that adds them to the list; choosing it changes no
// voice.
TEST_F(NewUserWizardTest, VoicePageListsTheLanguagesVoicesFirst) {
    ASSERT_NO_FATAL_FAILURE(makeTemplate("fr.vct", u"EurFrench"));
    const int total = TVXTTS_GetNumVoices(0);
    NewUserWizard wizard;
    wizard.Next();
    wizard.FillTemplates();
    wizard.Select(0, 0);
    wizard.Next();
    wizard.FillVoices(u"sample", u"More");
    // A copy, because choosing the last entry rebuilds the list that the wizard returns.
    const std::vector<std::u16string> first = wizard.VoiceTitles();
    const int more = wizard.MoreVoicesEntry();
    // The entry is missing, given as -1, when there are no other voices to offer, and then nothing
    // is left to test.
    if (more < 0) GTEST_SKIP() << "the speech engine has no voices of other languages";
    ASSERT_EQ(more, (int)first.size() - 1);
    EXPECT_EQ(u"More", first[more]);
    EXPECT_GT(more, 0);
    EXPECT_LT((int)first.size(), total);
    for (int i = 0; i < more; ++i)
        EXPECT_EQ(1, TVXTTS_IsVoiceOfLanguage(TestWide(first[i]), TestWide(u"EurFrench")))
            << narrow(first[i]);
    const int selected = wizard.SelectedVoice();
    ASSERT_GE(selected, 0);
    // The selection is a real voice and not the entry for more.
    ASSERT_LT(selected, more);
    const std::u16string voice = TestText(TVXTTS_GetVoice());

    wizard.ChooseVoice(more);
    EXPECT_EQ(voice, TestText(TVXTTS_GetVoice()));
    EXPECT_EQ(-1, wizard.MoreVoicesEntry());
    const std::vector<std::u16string> &all = wizard.VoiceTitles();
    EXPECT_EQ(total, (int)all.size());
    // The voices listed first keep their places and the others are added behind them, so the
    // selected index still means the same voice. The entry itself is gone.
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + more, all.begin()));
    EXPECT_EQ(all.end(), std::find(all.begin(), all.end(), u"More"));
    for (size_t i = more; i < all.size(); ++i)
        EXPECT_EQ(0, TVXTTS_IsVoiceOfLanguage(TestWide(all[i]), TestWide(u"EurFrench")))
            << narrow(all[i]);
    EXPECT_EQ(selected, wizard.SelectedVoice());
}

// ---- finishing --------------------------------------------------------------------

// Setting 37 as a number: the wizard's text cannot be stored over it.
void voiceSettingAsNumber() { ASSERT_EQ(1, LgkCtrl_SetPropertyDWord(37, 5, 1)); }

TEST_F(NewUserWizardTest, FinishingStepsAndTheirFailures) {
    ASSERT_NO_FATAL_FAILURE(makeTemplate("us.vct", u"USEnglish"));
    // Setting 37 is a number in this template, so storing the voice's name there fails after the
    // template has loaded.
    ASSERT_NO_FATAL_FAILURE(
        makeTemplate("odd.vct", u"USEnglish", 1, std::string(), voiceSettingAsNumber));
    ASSERT_TRUE(TestWriteFile(m_dict + "bad.vct", "not a vocabulary"));
    const std::string voice = FixtureNarrow(TVXTTS_GetVoice());
    ASSERT_FALSE(voice.empty());
    // A folder with the name of a vocabulary, for the case in which the answer cannot be written
    // as a file.
    ASSERT_TRUE(QDir().mkpath(qpath("dir.vxv")));
    const std::string longName = std::string(300, 'x') + ".vxv";
    // The save panel should propose a file named after the logged-in user.
    std::string login;
    ASSERT_EQ(1, PlatProcess_GetLoginName(&login));

    // What is spoiled before a case runs: the voice's exception file, speech itself, the save with
    // one of two errors, or the vocabulary loaded before.
    enum { kNone, kDamagedVoicePxn, kNoSpeech, kDiskFull, kDenied, kNoPrevious };
    struct Case {
        const char *what;
        std::string templateFile;  // in the dictionaries' folder, "" none chosen
        std::string answer;        // the save panel's answer, in the temp folder ("" cancels)
        int setup;
        int result;
        std::vector<std::string> keys;  // alerts, in order
        std::string made;               // the file made and loaded ("" none)
    } cases[] = {
        {"made", "us.vct", "new.vxv", kNone, kNUWMade, {}, "new.vxv"},
        {"suffix added", "us.vct", "plain", kNone, kNUWMade, {}, "plain.vxv"},
        {"existing file replaced", "us.vct", "old.vxv", kNone, kNUWMade, {}, "old.vxv"},
        {"loaded file replaced", "us.vct", "v.vxv", kNone, kNUWMade, {}, "v.vxv"},
        {"no speech: default voice", "us.vct", "new.vxv", kNoSpeech, kNUWMade, {}, "new.vxv"},
        {"damaged exceptions",
         "us.vct",
         "new.vxv",
         kDamagedVoicePxn,
         kNUWMade,
         {"NewUser_Pxn"},
         "new.vxv"},
        {"no template", "", "new.vxv", kNone, kNUWNothingChosen, {}, ""},
        {"panel cancelled", "us.vct", "", kNone, kNUWPanelCancelled, {}, ""},
        {"folder chosen", "us.vct", "dir.vxv", kNone, kNUWNameRefused, {"File2"}, ""},
        {"path too long", "us.vct", longName, kNone, kNUWNameRefused, {"File7"}, ""},
        {"missing template", "gone.vct", "new.vxv", kNone, kNUWLoadFailed, {"File1"}, ""},
        {"damaged template", "bad.vct", "new.vxv", kNone, kNUWLoadFailed, {"File4"}, ""},
        {"settings refused",
         "odd.vct",
         "new.vxv",
         kNone,
         kNUWSettingsFailed,
         {"NewUser_Settings"},
         ""},
        {"disk full", "us.vct", "new.vxv", kDiskFull, kNUWSaveFailed, {"File9"}, ""},
        {"access denied", "us.vct", "new.vxv", kDenied, kNUWSaveFailed, {"File10"}, ""},
        {"nothing loaded before",
         "gone.vct",
         "new.vxv",
         kNoPrevious,
         kNUWLoadFailed,
         {"File1"},
         ""},
    };
    // The loaded vocabulary as it was, put back before each case.
    ASSERT_TRUE(QFile::copy(qpath("v.vxv"), qpath("pristine.vxv")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case without speech leaves the voices closed, so they are started again for the next
        // one. The engine still runs from the earlier start and is stopped first.
        if (!TVXTTS_IsInitialized()) {
            PlatSpeech_Stop();
            ASSERT_NO_FATAL_FAILURE(startSpeech());
        }
        // Removed first because QFile::copy does not overwrite. v.vxv is put back as well, since
        // one case saves the new vocabulary over it.
        for (const char *name : {"new.vxv", "plain.vxv", "old.vxv", "v.vxv"})
            QFile::remove(qpath(name));
        for (const char *name : {"v.vxv", "old.vxv"})
            ASSERT_TRUE(QFile::copy(qpath("pristine.vxv"), qpath(name)));
        // Three files with a word each, so that the word found later tells which file was merged:
        // "tomato" for the chosen voice, "basil" for the default voice and "potato" for the main
        // dictionary.
        ASSERT_NO_FATAL_FAILURE(makeExceptions(voice + ".pxn", "tomato", "tomahto"));
        ASSERT_NO_FATAL_FAILURE(makeExceptions("Fallback.pxn", "basil", "bazil"));
        ASSERT_NO_FATAL_FAILURE(makeExceptions("main.pxn", "potato", "potahto"));
        if (c.setup == kDamagedVoicePxn) {
            // Written after the exception files are made, so that it replaces the good file.
            ASSERT_TRUE(TestWriteFile(m_dict + voice + ".pxn", "damaged"));
        }
        if (c.setup == kNoSpeech) TVXTTS_DeInit();
        if (c.setup == kNoPrevious) TVXDictMan_Unload();
        // ENOSPC must end in the alert File9 and EACCES in File10. The fault is set after the
        // case's own files are written and cleared right after the finishing, so it cannot hit the
        // checks.
        if (c.setup == kDiskFull) PlatFile_InjectFault(kPlatFileOpCreateSide, 1, ENOSPC);
        if (c.setup == kDenied) PlatFile_InjectFault(kPlatFileOpCreateSide, 1, EACCES);
        const std::string templateBytes = readAll(m_dict + "us.vct");
        // Without speech the rate is -1, which is also what number gives for a missing setting, so
        // one comparison below serves both cases.
        const int rate = TVXTTS_IsInitialized() ? TVXTTS_GetRate() : -1;
        ASSERT_NE(0, rate);
        // The reloads above are over, so the counts below belong to the finishing alone.
        g_seen = Seen();
        MsgBoxScript_Install(nullptr, 0, -1);
        // A null string is the script's way of cancelling the panel.
        FilePanel_InstallScript({c.answer.empty() ? QString() : qpath(c.answer)});

        // Filled by hand, so finishing is tested without any page; this also allows a template
        // path that no list would offer.
        NUWChoices choices;
        if (!c.templateFile.empty()) choices.templatePath = wide(m_dict + c.templateFile);
        choices.language = u"USEnglish";
        choices.voice = wide(voice);
        choices.phonetic = true;
        EXPECT_EQ(c.result, NUW_Finish(choices));
        PlatFile_ClearFaults();

        std::vector<std::string> keys;
        for (const std::string &key : c.keys) keys.push_back(text(key.c_str()));
        EXPECT_EQ(keys, messages());
        // A template must come out byte for byte as it was, whatever the result, since other users
        // start from it too.
        EXPECT_EQ(templateBytes, readAll(m_dict + "us.vct"));
        if (c.templateFile.empty()) {
            // Without a template the finishing stops before it asks for a name.
            EXPECT_TRUE(FilePanel_Asked().empty());
        } else {
            ASSERT_EQ(1u, FilePanel_Asked().size());
            const FilePanelRequest asked = FilePanel_Asked()[0];
            EXPECT_EQ(kFilePanelSave, asked.kind);
            EXPECT_EQ(QString::fromStdString(login + ".vxv"), asked.proposedName);
            EXPECT_EQ(QStringList{"vxv"}, asked.suffixes);
            unsigned short folder[256];
            ASSERT_TRUE(PFAGT_GetVocabularyFolderPath(folder, 255));
            EXPECT_EQ(QString::fromUtf16((const char16_t *)folder), asked.folder);
            // The panel opens in this folder, so it has to exist by the time the user is asked.
            EXPECT_TRUE(QDir(asked.folder).exists());
        }

        if (c.result == kNUWNothingChosen || c.result == kNUWPanelCancelled ||
            c.result == kNUWNameRefused) {
            // Refused before the template was loaded.
            EXPECT_EQ(0, g_seen.vocabDidLoad);
        }
        if (c.made.empty()) {
            // Nothing new, and never the template under its own path: the
            // vocabulary of before is loaded again as it is on disk.
            EXPECT_FALSE(QFile::exists(qpath("new.vxv")));
            EXPECT_EQ(c.setup == kNoPrevious ? "<null>" : vocabPath(), loaded());
            EXPECT_EQ(0, TVXDictMan_IsChanged());
            // Setting 83 is 1 in a vocabulary made here, so its absence shows that nothing of the
            // failed attempt stayed in the one loaded again.
            EXPECT_EQ(-1, number(83));
            continue;
        }
        EXPECT_EQ(path(c.made), loaded());
        EXPECT_EQ(0, TVXDictMan_IsChanged());
        // The settings are applied once and the load is announced once for the whole finishing.
        EXPECT_EQ(1, g_seen.applied);
        EXPECT_EQ(1, g_seen.vocabDidLoad);
        // What was saved, read back from the file.
        ASSERT_NO_FATAL_FAILURE(TVXDictMan_Unload());
        // Loaded from disk again, so the values below come from the saved file and not from what
        // was still in memory.
        ASSERT_EQ(0, TVXDictMan_Load(TestWidePath(path(c.made)), TestWidePath(m_dict)));
        EXPECT_EQ("us.vct short", FixtureNarrow(TVXDictMan_GetShortDesc()));
        EXPECT_EQ(voice, stringSetting(37));
        EXPECT_EQ(1, number(83));
        EXPECT_EQ(rate, number(36));  // none without speech
        // The voice's own exceptions are missing if their file is damaged or if speech is not
        // running. A damaged file raises an alert but does not stop the finishing.
        EXPECT_EQ(c.setup != kDamagedVoicePxn && c.setup != kNoSpeech, hasException(u"tomato"));
        // Without speech the file of the default voice takes the place of the chosen one's,
        // although the choices still name a voice.
        EXPECT_EQ(c.setup == kNoSpeech, hasException(u"basil"));
        EXPECT_TRUE(hasException(u"potato"));
        // The load showed 0, the save 50 to 100.
        const std::vector<int> shown = MsgBoxScript_Percentages();
        const auto fifty = std::find(shown.begin(), shown.end(), 50);
        ASSERT_NE(shown.end(), fifty);
        // Everything before the first 50 belongs to the load. The check after it leaves out the
        // last value shown, so only the ones before that must be 50 or more.
        EXPECT_TRUE(std::all_of(shown.begin(), fifty, [](int p) { return p == 0; }));
        EXPECT_NE(shown.end(), std::find(fifty, shown.end(), 100));
        EXPECT_TRUE(std::all_of(fifty, shown.end() - 1, [](int p) { return p >= 50; }));
        // The new vocabulary is replaced by the fixture's own, which the next case expects to find
        // loaded.
        ASSERT_NO_FATAL_FAILURE(reload());
    }
}

// The English template of the data build (tools/build_data.sh; another
// folder by TAVIX_DATA_DIR) is listed under its language and makes a
// vocabulary. Skipped when the data build has not run.
TEST_F(NewUserWizardTest, GeneratedEnglishTemplateMakesAVocabulary) {
    const char *dir = getenv("TAVIX_DATA_DIR");
    // A variable that is set but empty counts as not set.
    const std::string data = dir != nullptr && *dir != 0 ? dir : TAVIX_DEFAULT_DATA_DIR;
    if (!QFile::exists(QString::fromStdString(data + "/USEnglish.vct")))
        GTEST_SKIP() << "no " << data << "/USEnglish.vct (tools/build_data.sh makes it)";
    // The template names its words through the main dictionary, so both files are copied.
    for (const char *name : {"USEnglish.vct", "USEnglish.dct"})
        ASSERT_TRUE(QFile::copy(QString::fromStdString(data + "/" + name),
                                QString::fromStdString(m_dict + name)));

    NewUserWizard wizard;
    wizard.Next();
    wizard.FillTemplates();
    // SetUp emptied the folder, so the copied template is the only one there.
    ASSERT_EQ(1u, wizard.Groups().size());
    EXPECT_EQ(u"English(US)", wizard.Groups()[0].title);
    ASSERT_EQ(1u, wizard.Groups()[0].templates.size());
    wizard.Select(0, 0);
    EXPECT_FALSE(wizard.Description().empty());
    EXPECT_TRUE(wizard.PhoneticVisible());
    wizard.SetPhoneticChecked(true);
    // The three calls of Next leave the template page, leave the voice page and complete the last
    // one; only the last answers true.
    wizard.Next();
    wizard.FillVoices(u"sample");
    wizard.Next();
    ASSERT_TRUE(wizard.Next());

    FilePanel_InstallScript({qpath("mine.vxv")});
    ASSERT_EQ(kNUWMade, NUW_Finish(wizard.Choices()));
    EXPECT_TRUE(messages().empty());
    // Unloaded and read back, so that the language, the settings and the word come from the saved
    // file.
    TVXDictMan_Unload();
    ASSERT_EQ(0, TVXDictMan_Load(TestWidePath(path("mine.vxv")), TestWidePath(m_dict)));
    EXPECT_EQ("USEnglish", FixtureNarrow(TVXDictMan_GetLanguage()));
    EXPECT_EQ(1, number(83));
    EXPECT_EQ(FixtureNarrow(TVXTTS_GetVoice()), stringSetting(37));
    DictPosition found = kNoDictPosition;
    EXPECT_EQ(1, TVXDictMan_FindWord(TestWide(u"the"), &found, 1, 1, 1));
}

// ---- the window and the options menu ---------------------------------------------

// The window over the pages: Next's enabling and title, the outline's
// groups and rows, the phonetic box; Finish accepts with the choices.
TEST_F(NewUserWizardTest, WindowWalksThePages) {
    ASSERT_NO_FATAL_FAILURE(makeTemplate("us.vct", u"USEnglish"));
    ASSERT_NO_FATAL_FAILURE(makeTemplate("es.vct", u"SpanishA"));
    NewUserWizardView view;
    EXPECT_EQ(0, view.pages()->currentIndex());
    view.nextButton()->click();
    EXPECT_EQ(1, view.pages()->currentIndex());
    ASSERT_EQ(2, view.templateTree()->topLevelItemCount());
    // Groups follow the language table here too: English comes before Spanish.
    EXPECT_EQ(QString("English(US)"), view.templateTree()->topLevelItem(0)->text(0));
    EXPECT_FALSE(view.nextButton()->isEnabled());

    view.templateTree()->setCurrentItem(view.itemOf(1, -1));
    EXPECT_TRUE(view.itemOf(1, -1)->isExpanded());
    EXPECT_FALSE(view.nextButton()->isEnabled());
    // The signal is emitted directly in place of a mouse event. Selecting the group had opened it,
    // so the double click closes it.
    emit view.templateTree()->itemDoubleClicked(view.itemOf(1, -1), 0);
    EXPECT_FALSE(view.itemOf(1, -1)->isExpanded());

    view.templateTree()->setCurrentItem(view.itemOf(1, 0));
    EXPECT_TRUE(view.nextButton()->isEnabled());
    EXPECT_EQ(QString("es.vct long"), view.description()->text());
    // isHidden is asked because the window is never shown: isVisible would be false for each of
    // its controls.
    EXPECT_TRUE(view.phoneticBox()->isHidden());
    view.templateTree()->setCurrentItem(view.itemOf(0, 0));
    EXPECT_FALSE(view.phoneticBox()->isHidden());
    view.phoneticBox()->setChecked(true);
    view.nextButton()->click();

    EXPECT_EQ(2, view.pages()->currentIndex());
    EXPECT_GT(view.voiceList()->count(), 1);
    // The list and the model keep their own index, and the two must agree once the page is filled.
    EXPECT_EQ(view.model().SelectedVoice(), view.voiceList()->currentIndex());
    view.nextButton()->click();
    EXPECT_EQ(3, view.pages()->currentIndex());
    EXPECT_EQ(Loc_Text("NewUser_Finish"), view.nextButton()->text());
    view.nextButton()->click();
    EXPECT_TRUE(view.isDone());
    EXPECT_EQ(QDialog::Accepted, view.result());
    EXPECT_TRUE(view.model().Choices().phonetic);
    EXPECT_EQ(m_dict + "us.vct", narrow(view.model().Choices().templatePath));
}

// Each page reached as the user reaches it (Next, the first template
// chosen) shows its whole texts and names its controls, the voice page's
// sample sentence included.
TEST_F(NewUserWizardTest, EveryPageShowsItsWholeTexts) {
    ASSERT_NO_FATAL_FAILURE(makeTemplate("us.vct", u"USEnglish"));
    for (int page = NewUserWizard::kPageWelcome; page <= NewUserWizard::kPageLast; ++page) {
        SCOPED_TRACE(page);
        const std::vector<std::string> found = WindowAudit_InLanguages(
            [] { return new NewUserWizardView(); },
            [page](QWidget *window) {
                // The cast is sound because the function above makes nothing but this window.
                auto *view = static_cast<NewUserWizardView *>(window);
                // Clicks Next once for each page before the wanted one. On the template page a
                // template is selected first, since a click on a disabled button does nothing and
                // the walk would stop there.
                for (int at = 0; at < page; ++at) {
                    if (at == NewUserWizard::kPageTemplate)
                        view->templateTree()->setCurrentItem(view->itemOf(0, 0));
                    view->nextButton()->click();
                }
            });
        EXPECT_TRUE(found.empty()) << WindowAudit_Join(found);
    }
}

// New User from the options menu runs the wizard: cancelled, the loaded
// vocabulary stays; finished, the new one is loaded.
TEST_F(NewUserWizardTest, OptionsMenuRunsTheWizard) {
    ASSERT_NO_FATAL_FAILURE(makeTemplate("us.vct", u"USEnglish"));
    // Cancelling comes first, while the fixture's vocabulary is still the loaded one to compare
    // with.
    for (bool finish : {false, true}) {
        SCOPED_TRACE(finish);
        FilePanel_InstallScript({qpath("menu.vxv")});
        // Queued before the menu call, because that call returns only when the modal window has
        // closed; the timer fires inside the window's own event loop.
        QTimer::singleShot(0, [finish]() {
            QWidget *modal = QApplication::activeModalWidget();
            auto *view = dynamic_cast<NewUserWizardView *>(modal);
            if (view == nullptr) {
                ADD_FAILURE() << "no wizard window";
                // Any other modal window is closed, or the menu call would never return and the
                // test would hang.
                if (modal != nullptr) modal->close();
                return;
            }
            if (!finish) {
                view->cancelButton()->click();
                return;
            }
            view->nextButton()->click();
            view->templateTree()->setCurrentItem(view->itemOf(0, 0));
            // The click above left the welcome page; these three leave the template page and the
            // voice page and then finish.
            for (int i = 0; i < 3; ++i) view->nextButton()->click();
        });
        // The menu answers 1 for a cancelled wizard as well, so the outcome is read from the
        // loaded file and the one on disk.
        EXPECT_EQ(1, OMCtrl_ShowNewUser());
        EXPECT_EQ(-1, g_seen.endStatus);
        EXPECT_EQ(finish ? path("menu.vxv") : vocabPath(), loaded());
        EXPECT_EQ(finish, QFile::exists(qpath("menu.vxv")));
    }
}

}  // namespace
