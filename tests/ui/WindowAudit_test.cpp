// Every window and dialog of the main program, opened over a small
// vocabulary on Qt's offscreen platform at its default size, in English and
// in a longer language: no text is cut and every control is named
// (tests/windowaudit/WindowAudit.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "MapCommon/LocStr.h"
#include "tests/ui/fixtures/EditorFixture.h"
#include "tests/windowaudit/WindowAudit.h"
#include "ui/widgets/About.h"
#include "ui/widgets/AddTopicDialog.h"
#include "ui/widgets/AppreviationsView.h"
#include "ui/widgets/ColorSettingsView.h"
#include "ui/widgets/EditTopicsView.h"
#include "ui/widgets/ExamMode.h"
#include "ui/widgets/FontPickerView.h"
#include "ui/widgets/HotKeysSettingView.h"
#include "ui/widgets/ImportTextView.h"
#include "ui/widgets/Licence.h"
#include "ui/widgets/MyTopicsView.h"
#include "ui/widgets/MyWordsMainView.h"
#include "ui/widgets/PredictionPreferencesView.h"
#include "ui/widgets/Preferences.h"
#include "ui/widgets/PronunciationExceptionView.h"
#include "ui/widgets/SpeechFeedbackView.h"
#include "ui/widgets/SpellingView.h"
#include "ui/widgets/TopicDialog.h"

namespace {

// Checks that the program's windows show their text uncut and name their controls. Each test hands
// audit() a function that makes a new window and, where the window needs content or a choice
// first, a prepare step. The audit helper returns its findings as lines of text, and an empty list
// passes. Dialogs that run their own modal loop take other routes: a queued timer for the import
// choice, and a helper given the opening function for the preferences and exam dialogs.
class WindowAudit : public EditorFixture {
protected:
    // Audits one window; the failure names every finding.
    void audit(const char *what, const std::function<QWidget *()> &make,
               const std::function<void(QWidget *)> &prepare = {}) {
        const std::vector<std::string> found = WindowAudit_InLanguages(make, prepare);
        // EXPECT rather than ASSERT, so a window with findings does not keep the later windows of
        // the same test from being audited.
        EXPECT_TRUE(found.empty()) << what << ":\n" << WindowAudit_Join(found);
    }
};

TEST(WindowAuditLengthen, DoublesVowelsAndKeepsDirectives) {
    // The i of %i and the u of %lu are vowels too, but doubling them would break the directive:
    // "%lu items" becomes "%lu iiteems", with only the word lengthened.
    const struct {
        const char *english, *longer;
    } cases[] = {
        {"Cancel", "Caanceel"},
        {"%d words", "%d woords"},
        {"%1$@ of %2$@", "%1$@ oof %2$@"},
        {"100%% done: %i", "100%% doonee: %i"},
        {"%lu items", "%lu iiteems"},
        {"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(WindowAudit_Lengthen(c.english), c.longer) << c.english;
}

TEST_F(WindowAudit, SettingsWindows) {
    audit("prediction preferences", [] { return new PredictionPreferencesView(); });
    audit("colours", [] { return new ColorSettingsView(); });
    audit("font picker", [] { return new FontPickerView(); });
    audit("speech feedback", [] { return new SpeechFeedbackView(); });
    audit("hot keys", [] { return new HotKeysSettingView(); });
}

TEST_F(WindowAudit, VocabularyEditors) {
    // My Words with its import choice, which Import opens over it.
    std::vector<std::string> choice;
    // choice is declared outside the call because prepare can run once per language; the language
    // prefix tells the findings apart.
    audit(
        "my words", [] { return new MyWordsMainView(); },
        [&choice](QWidget *window) {
            // Queued before the click, because a modal dialog can hold click() until it is closed;
            // the timer then fires from the dialog's own event loop.
            QTimer::singleShot(0, [&choice] {
                QWidget *modal = QApplication::activeModalWidget();
                // Recorded as a finding, so that a missing dialog fails the test instead of
                // dereferencing null.
                if (modal == nullptr) {
                    choice.push_back("Import opened nothing");
                    return;
                }
                // Several rounds, since handling one event can post others, such as layout
                // requests.
                for (int round = 0; round < 4; ++round) QApplication::processEvents();
                for (const std::string &line : WindowAudit_Check(modal))
                    choice.push_back(std::string(LocStr_GetLanguage()) + ": " + line);
                // Ends the dialog so that a click() waiting on it can return and the audit can go
                // on.
                modal->close();
            });
            window->findChild<QPushButton *>("myWordsImport")->click();
        });
    EXPECT_TRUE(choice.empty()) << "import choice:\n" << WindowAudit_Join(choice);
    audit("abbreviations", [] { return new AppreviationsView(); });
    audit("pronunciation exceptions", [] { return new PronunciationExceptionView(); });
    audit("spelling", [] { return new SpellingView(); });
}

TEST_F(WindowAudit, TopicWindows) {
    // The topic windows with their first topic chosen, its words listed.
    const auto firstTopic = [](QWidget *window) {
        // A failed ASSERT leaves only this lambda; the audit that called it still continues.
        QComboBox *topics = window->findChild<QComboBox *>();
        ASSERT_NE(topics, nullptr);
        ASSERT_GT(topics->count(), 0);
        topics->setCurrentIndex(0);
    };
    audit(
        "topic editor", [] { return new EditTopicsView(std::nullopt); }, firstTopic);
    audit(
        "my topics", [] { return new MyTopicsView(); }, firstTopic);
    // Captured by reference, so it must outlive both audits below.
    TopicInfo info;
    audit("topic choice", [&info] { return new TopicDialogDelegate(info, u""); });
    audit("add topic", [&info] { return new AddTopicDialog(info); });
    audit("import text", [] { return new ImportTextView(); });
    ImportTextSetup setup;
    // Three words, one to a line; currentTopic is one of topicsArray, and each topic there has its
    // entry in topicInfo.
    setup.passedString = u"Owl\nemu\nwren";
    setup.isList = true;
    setup.currentTopic = u"Birds";
    setup.topicsArray = {u"Birds", u"Pets"};
    setup.topicInfo[u"Birds"].name = u"Birds";
    setup.topicInfo[u"Pets"].name = u"Pets";
    audit("import words", [&setup] { return new ImportTextExtendedView(setup); });
}

// The dialogs built and run modally in one call.
TEST_F(WindowAudit, ModalDialogs) {
    const struct {
        const char *what;
        // A plain function pointer is enough because the lambdas capture nothing. They return no
        // widget, so audit() cannot take them.
        void (*open)();
    } dialogs[] = {
        {"preferences", [] { Preferences_Show(); }},
        {"exam mode", [] { ExamMode::show(); }},
    };
    for (const auto &d : dialogs) {
        const std::vector<std::string> found = WindowAudit_ModalInLanguages(d.open);
        EXPECT_TRUE(found.empty()) << d.what << ":\n" << WindowAudit_Join(found);
    }
}

TEST_F(WindowAudit, AboutAndLicence) {
    audit("about", [] { return new About(); });
    audit("licence", [] { return new EULA(); });
}

}  // namespace
