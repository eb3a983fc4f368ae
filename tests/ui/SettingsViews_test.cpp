// Tests of the settings windows on Qt's offscreen platform
// (ui/widgets/PredictionPreferencesView.cpp, ui/widgets/ColorSettingsView.cpp,
// ui/widgets/FontPickerView.cpp, ui/widgets/SpeechFeedbackView.cpp): each opens, a control
// is changed and OK (or Cancel) is pressed; the settings show the result.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include "controller/settings/LgkCtrlSettingTable.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "controller/speech/TVXTTS.h"
#include "platform/RunLoop.h"
#include "platform/speech/PlatSpeech.h"
#include "store/TVXDictManFile.h"
#include "tests/store/TVXDictManFixture.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/ColorSettingsView.h"
#include "ui/widgets/DialogController.h"
#include "ui/widgets/FontPickerView.h"
#include "ui/widgets/InstalledFont.h"
#include "ui/widgets/Localizable.h"
#include "ui/widgets/PredictionPreferencesView.h"
#include "ui/widgets/SpeechFeedbackView.h"

namespace {

int g_nApplied = 0;
int countApply() {
    ++g_nApplied;
    return 1;
}

// A missing setting reads as -1, which the tests below use to show that nothing was stored under
// an id.
int number(int id) {
    unsigned value = 0;
    return LgkCtrl_GetPropertyDWord(id, &value, -1) ? (int)value : -1;
}

std::string text(int id) {
    unsigned short *value = nullptr;
    if (!LgkCtrl_GetPropertyString(id, &value, nullptr)) return "<missing>";
    return FixtureNarrow(value);
}

// Copies unit by unit, which gives the right text for ASCII only; that is enough for the names and
// hexadecimal colours compared here.
std::string narrow(const std::u16string &text) { return std::string(text.begin(), text.end()); }

class SettingsWindow : public TVXDictManFixture {
protected:
    void SetUp() override {
        TVXDictManFixture::SetUp();
        UILinkCalls calls = {};
        calls.implementCurrentSettings = countApply;
        UIL_Install(&calls);
        g_nApplied = 0;
    }
    void TearDown() override {
        UIL_Install(nullptr);
        TVXDictManFixture::TearDown();
    }
};

TEST_F(SettingsWindow, PredictionPreferencesOkStoresTheControls) {
    // Stored before the view is built, so that the controls can show them: 7 words in the pop-up,
    // and the second button of setting 10, which stands for 2.
    ASSERT_EQ(LgkCtrl_SetPropertyDWord(1, 7, 1), 1);
    ASSERT_EQ(LgkCtrl_SetPropertyDWord(10, 2, 1), 1);
    PredictionPreferencesView view;
    int nFontCalls = 0;
    // Replaces the font window, which would otherwise have to be operated while modal. It answers
    // at once with 12 points, italic and not bold, and those values must come out in settings 3, 4
    // and 5 after OK.
    view.setFontChooser(
        [&](const std::u16string &family, int size, bool, bool,
            const std::function<void(const std::u16string &, int, bool, bool)> &choose) {
            ++nFontCalls;
            EXPECT_EQ(narrow(family), "Calibri");
            EXPECT_EQ(size, 16);
            choose(u"DejaVu Sans", 12, false, true);
        });
    // An empty optional means that no colours were chosen, so the preferences must not write any
    // of the colour settings.
    view.setColorChooser([]() { return std::optional<ColorResult>(); });  // sheet cancelled
    view.show();
    EXPECT_EQ(view.numberOfWords()->currentText(), "7");
    // The second argument is the button's place in the pair. Setting 7 has no stored value, so its
    // first button shows the default.
    EXPECT_TRUE(view.radio(10, 1)->isChecked());
    EXPECT_TRUE(view.radio(7, 0)->isChecked());
    EXPECT_TRUE(view.spacesContainer()->isEnabled());

    view.checkBox(57)->click();  // untick: the space buttons are disabled
    EXPECT_FALSE(view.spacesContainer()->isEnabled());
    view.checkBox(24)->click();
    EXPECT_FALSE(view.numberKeysContainer()->isEnabled());
    view.radio(2, 1)->click();  // horizontal
    // The two buttons of a pair exclude each other, so clicking the second must switch the first
    // off.
    EXPECT_FALSE(view.radio(2, 0)->isChecked());
    view.fontButton()->click();
    view.colorButton()->click();
    view.okButton()->click();

    EXPECT_EQ(nFontCalls, 1);
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(number(1), 7);
    EXPECT_EQ(number(57), 0);
    EXPECT_EQ(number(10), 2);  // from the disabled buttons
    EXPECT_EQ(number(24), 0);
    EXPECT_EQ(number(2), 1);
    EXPECT_EQ(text(3), "DejaVu Sans");
    EXPECT_EQ(number(4), 12);
    EXPECT_EQ(number(5), 1);
    EXPECT_EQ(number(87), -1);  // the colour sheet was cancelled
    EXPECT_EQ(text(84), "<missing>");
    EXPECT_EQ(g_nApplied, 1);
}

// Every check box and radio pair stores a setting of the dialog's logic
// that is a number row of the settings table, and the values its buttons
// store lie in that row's range.
TEST_F(SettingsWindow, PredictionPreferencesControlsAreRowsOfTheTable) {
    PredictionPreferencesView view;
    std::set<int> stored;
    // The ids that OK writes. A control with an id outside this set could be changed by the user
    // and still have no effect.
    for (int i = 0; i < kPrefSettings; ++i) stored.insert(PredictionPreferencesModel::IdAt(i));
    const struct {
        const char *kind;
        std::vector<int> ids;
        bool radio;
    } kinds[] = {{"check box", view.checkBoxIds(), false}, {"radio pair", view.radioIds(), true}};
    for (const auto &kind : kinds) {
        // An empty list would let the loop below pass without checking anything.
        EXPECT_FALSE(kind.ids.empty()) << kind.kind;
        for (int id : kind.ids) {
            SCOPED_TRACE(std::string(kind.kind) + " of setting " + std::to_string(id));
            EXPECT_TRUE(stored.count(id));
            const LgkCtrlSettingDef *def = LgkCtrl_SettingDef(id);
            ASSERT_NE(def, nullptr);
            EXPECT_EQ(def->type, kLgkSettingDWord);
            for (bool on : {true, false}) {
                // Both states are tried. A check box stores 1 or 0, the bool converted to int; a
                // radio pair stores what its buttons stand for, for example 1 and 2 for setting
                // 10.
                const int value =
                    kind.radio ? PredictionPreferencesModel::ValueOfFirstButton(id, on) : on;
                EXPECT_GE(value, def->minimum);
                EXPECT_LE(value, def->maximum);
            }
        }
    }
    // The pop-up offers the number of words' range.
    const LgkCtrlSettingDef *words = LgkCtrl_SettingDef(kLgkSetMaxPredictions);
    // Both ends of the range are offered, hence the + 1: a range of 1 to 9 needs nine entries.
    EXPECT_EQ(view.numberOfWords()->count(), words->maximum - words->minimum + 1);
    EXPECT_EQ(view.numberOfWords()->itemText(0).toInt(), words->minimum);
}

TEST_F(SettingsWindow, PredictionPreferencesCancelStoresNothing) {
    PredictionPreferencesView view;
    view.show();
    view.checkBox(32)->click();
    view.cancelButton()->click();
    EXPECT_EQ(view.result(), QDialog::Rejected);
    EXPECT_EQ(number(32), -1);
    // Neither opening the view nor clicking in it may touch the vocabulary; changes stay in the
    // view until OK.
    EXPECT_EQ(TVXDictMan_IsChanged(), 0);
    EXPECT_EQ(g_nApplied, 0);
}

// Qt's colour dialog, opened by a row's Change button, is titled from our
// string tables.
TEST_F(SettingsWindow, ColourDialogTitleComesFromOurTables) {
    ColorSettingsView sheet;
    QString title;
    // Must be queued before the click below, which does not return while the dialog is open. The
    // timer fires inside the dialog's own event loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [&]() {
        auto *dialog = dynamic_cast<QColorDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        title = dialog->windowTitle();
        // Ends the dialog's event loop, which lets the click return.
        dialog->reject();
    });
    sheet.changeButton(0)->click();
    EXPECT_EQ(title, Loc_Text("Color_choose"));
    EXPECT_NE(Loc_Text("Color_choose"), QStringLiteral("Color_choose"));  // a key with a text
}

// The colour sheet run modally from the preferences' colour button, through
// the dialog base: a row switched off, then OK in the sheet and in the
// preferences.
TEST_F(SettingsWindow, ColourSheetOffRowStoresTheLabelColour) {
    // A colour of its own in row 0 first, so that finding the label colour there afterwards proves
    // that switching the row off replaced it.
    ASSERT_EQ(LgkCtrl_SetPropertyString(84, TestWide(u"11223344"), 1), 1);
    PredictionPreferencesView view;
    view.show();
    bool sawSheet = false;
    // Queued first because the click on the colour button blocks until the sheet is closed;
    // everything done to the sheet has to happen in here.
    QTimer::singleShot(0, [&]() {
        auto *sheet = dynamic_cast<ColorSettingsView *>(QApplication::activeModalWidget());
        if (sheet == nullptr) return;
        // The expectations in this callback would be skipped unnoticed if the sheet were not
        // found, so the test checks this flag afterwards.
        sawSheet = true;
        EXPECT_TRUE(sheet->changeButton(0)->isEnabled());
        sheet->offBox(0)->click();
        EXPECT_FALSE(sheet->changeButton(0)->isEnabled());
        // Stands in for the colour dialog. The text form lists the bytes of this value from the
        // lowest to the highest: 0xFF030201 gives 01, 02, 03, FF and is stored as "010203FF".
        sheet->setChooser([](unsigned int, unsigned int *chosen) {
            *chosen = 0xFF030201;
            return true;
        });
        sheet->changeButton(2)->click();
        sheet->okButton()->click();
    });
    view.colorButton()->click();
    ASSERT_TRUE(sawSheet);
    // The sheet must have left its modal run completely before the preferences go on.
    EXPECT_EQ(DialogController_ModalDepth(), 0);
    // The sheet's OK hands its colours to the preferences; this second OK is what stores them.
    view.okButton()->click();
    EXPECT_EQ(number(87), 1);
    EXPECT_EQ(text(84), narrow(ColorSettingsModel::HexString(ColorSettingsView::LabelColor())));
    // Row 1 was not touched in the sheet, yet its flag and colour are stored too, with the values
    // the sheet opened with.
    EXPECT_EQ(number(88), 0);
    EXPECT_EQ(text(85), "0066CCFF");
    EXPECT_EQ(text(86), "010203FF");
    EXPECT_EQ(g_nApplied, 1);
}

TEST_F(SettingsWindow, FontPickerListsTheSystemFamiliesAndAppliesTheSizeRule) {
    // The language is passed in, so the German labels checked below do not depend on the machine's
    // language.
    FontPickerView view(nullptr, "de");
    QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    EXPECT_EQ(view.familyList()->count(), families.size());
    // Neighbours are compared without regard to case; equal names are allowed, so the test is for
    // not greater.
    for (int row = 1; row < view.familyList()->count(); ++row)
        EXPECT_LE(view.familyList()->item(row - 1)->text().compare(
                      view.familyList()->item(row)->text(), Qt::CaseInsensitive),
                  0);
    EXPECT_EQ(view.label(0)->text(), "Schriftart");
    // The literal is split before the last letter because a hexadecimal escape takes as many hex
    // digits as follow, and the e would be read as part of \x9F.
    EXPECT_EQ(view.label(2)->text(), QString::fromUtf8("Gr\xC3\xB6\xC3\x9F"
                                                       "e"));
    EXPECT_EQ(view.cancelButton()->text(), "Abbrechen");
    EXPECT_EQ(view.sizeList()->count(), kFontSizeRows);

    // An installed family typed in lower case, a size too small.
    QString installed = families.first();
    // Starts from a name unlike the one typed next and from a valid size, so that the results
    // below can come only from the edits.
    ASSERT_TRUE(view.setCurrentFont(u"x", 16, false, false));
    view.familyField()->setText(installed.toLower());
    // setText does not emit textEdited, which Qt keeps for edits made by the user, so the signal
    // is sent by hand to act as typing. The size field below needs the same.
    emit view.familyField()->textEdited(installed.toLower());
    view.sizeField()->setText("3");
    emit view.sizeField()->textEdited("3");
    // The last style row stands for bold and italic together, as the two flags checked below show.
    view.styleList()->setCurrentRow(3);
    std::u16string family;
    int size = 0;
    bool bold = false, italic = false;
    int nCalls = 0;
    view.setHandler([&](const std::u16string &f, int s, bool b, bool i) {
        ++nCalls;
        family = f;
        size = s;
        bold = b;
        italic = i;
    });
    view.show();
    view.okButton()->click();
    EXPECT_EQ(nCalls, 1);
    // The typed name matches without regard to case, and the handler gets the installed spelling,
    // not the typed one.
    EXPECT_EQ(QString::fromStdU16String(family), installed);
    // A size that is too small becomes 14, not the smallest size offered. The field and the size
    // list are brought into line with it.
    EXPECT_EQ(size, 14);
    EXPECT_TRUE(bold);
    EXPECT_TRUE(italic);
    EXPECT_EQ(view.sizeField()->text(), "14");
    EXPECT_EQ(view.sizeList()->currentRow(), 5);
}

TEST_F(SettingsWindow, FontPickerCancelCallsNothing) {
    int nCalls = 0;
    // showModal blocks until the picker closes, so the checks and the Cancel click are queued to
    // run inside it.
    QTimer::singleShot(0, [&]() {
        auto *picker = dynamic_cast<FontPickerView *>(QApplication::activeModalWidget());
        if (picker == nullptr) return;
        // Opened on an empty name: Arial, or the installed family drawing it.
        EXPECT_EQ(picker->familyField()->text(), InstalledFont_Family(QStringLiteral("Arial")));
        EXPECT_EQ(picker->sizeField()->text(), "14");
        picker->cancelButton()->click();
    });
    // A terminated empty name together with size 0 asks the picker for its own starting values,
    // Arial and 14.
    const unsigned short empty[] = {0};
    int result =
        FontPickerView::showModal(nullptr, empty, 0, false, false,
                                  [&](const std::u16string &, int, bool, bool) { ++nCalls; });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(nCalls, 0);
}

// A family the machine lacks opens the picker on the installed family the
// list is drawn with, chosen in the list.
TEST_F(SettingsWindow, FontPickerShowsTheFamilyActuallyUsed) {
    // With the font present there is no substitution to observe.
    if (QFontDatabase::hasFamily(QStringLiteral("Calibri")))
        GTEST_SKIP() << "Calibri is installed here";
    QString shown, chosen;
    QTimer::singleShot(0, [&]() {
        auto *picker = dynamic_cast<FontPickerView *>(QApplication::activeModalWidget());
        if (picker == nullptr) return;
        shown = picker->familyField()->text();
        // Without a current row chosen stays empty, and the comparison with shown below fails.
        if (picker->familyList()->currentItem() != nullptr)
            chosen = picker->familyList()->currentItem()->text();
        picker->cancelButton()->click();
    });
    FontPickerView::showModal(nullptr, TestWide(u"Calibri"), 16, false, false,
                              [](const std::u16string &, int, bool, bool) {});
    EXPECT_NE(shown, QStringLiteral("Calibri"));
    EXPECT_TRUE(QFontDatabase::hasFamily(shown)) << shown.toStdString();
    EXPECT_EQ(chosen, shown);
    // The same family the prediction list draws "Calibri" with.
    EXPECT_EQ(shown, InstalledFont_Family(QStringLiteral("Calibri")));
}

// The time the run loop sees. No test here moves it on, so time stands still during the speech
// tests.
double g_now = 100.0;
double fakeClock() { return g_now; }

TEST_F(SettingsWindow, SpeechFeedbackOkStoresTheControls) {
    // The main loop and the clock are set before speech starts, and TVXTTS_Init comes after
    // PlatSpeech_Start. The end of the test undoes these steps in the opposite order; the loop's
    // clock and the variable would otherwise carry over into later tests.
    RunLoop_SetMain(RunLoop_Current());
    RunLoop_SetClock(fakeClock);
    // Points the variable into the test's own folder, so that whatever is set on the machine has
    // no influence.
    setenv("TAVIX_ROOT", path("no-engine").c_str(), 1);
    ASSERT_EQ(PlatSpeech_Start(kPlatSpeechSilent), 1);
    ASSERT_EQ(TVXTTS_Init(nullptr), 1);
    // The voice list is checked for entries below, which needs at least one voice from the silent
    // platform.
    ASSERT_GT(TVXTTS_GetNumVoices(1), 0);
    {
        // The view lives in a scope of its own so that it is destroyed before speech is shut down
        // below.
        SpeechFeedbackView view;
        std::vector<std::string> alerts;
        // Collects the alert keys instead of showing message windows, which would block the test.
        view.setAlert([&](const char *key) { alerts.push_back(key); });
        view.show();
        EXPECT_TRUE(view.voiceList()->isEnabled());
        EXPECT_GT(view.voiceList()->count(), 0);
        EXPECT_FALSE(view.checkBox(0)->isChecked());
        EXPECT_TRUE(view.checkBox(1)->isChecked());
        view.checkBox(0)->click();
        view.rateSlider()->setValue(SpeechFeedbackView::kSliderSteps);
        // The slider runs from 120 words a minute at 0 to 250 at its last step, as the labels
        // checked below show, and moving it takes effect before OK.
        EXPECT_EQ(TVXTTS_GetRate(), 250);  // tried on the copy at once
        // Each slider shows the value it sets, also to screen readers.
        view.volumeSlider()->setValue(SpeechFeedbackView::kSliderSteps / 2);
        EXPECT_EQ(view.rateValue()->text(), QStringLiteral("250 words a minute"));
        EXPECT_EQ(view.volumeValue()->text(), QStringLiteral("50%"));
        EXPECT_TRUE(view.rateValue()->isVisible());
        EXPECT_EQ(view.rateSlider()->accessibleDescription(), view.rateValue()->text());
        view.rateSlider()->setValue(0);
        EXPECT_EQ(view.rateValue()->text(), QStringLiteral("120 words a minute"));
        // Back to the top after the visit to 0, so that the rate stored by OK is 250 and not 120.
        view.rateSlider()->setValue(SpeechFeedbackView::kSliderSteps);
        view.okButton()->click();
        EXPECT_TRUE(alerts.empty());
    }
    // The first check box, which was clear and then clicked, belongs to setting 16; setting 36
    // holds the rate.
    EXPECT_EQ(number(16), 1);
    EXPECT_EQ(number(36), 250);
    EXPECT_EQ(TVXTTS_GetRate(), 250);  // the copy was kept
    EXPECT_EQ(TVXTTS_IsInCloneMode(), 0);
    EXPECT_EQ(g_nApplied, 1);
    TVXTTS_DeInit();
    PlatSpeech_Stop();
    RunLoop_SetClock(nullptr);
    unsetenv("TAVIX_ROOT");
}

// Closing the window by its close button ends the trial as Cancel does.
TEST_F(SettingsWindow, SpeechFeedbackClosedDiscardsTheCopy) {
    RunLoop_SetMain(RunLoop_Current());
    RunLoop_SetClock(fakeClock);
    setenv("TAVIX_ROOT", path("no-engine").c_str(), 1);
    ASSERT_EQ(PlatSpeech_Start(kPlatSpeechSilent), 1);
    ASSERT_EQ(TVXTTS_Init(nullptr), 1);
    // Switched on beforehand, so that both steps can be seen: the view switching it off for the
    // trial and the closing switching it on again.
    TVXTTS_SetWordCallbackEnabled(1);
    int rateBefore = TVXTTS_GetRate();
    {
        SpeechFeedbackView view;
        view.show();
        // Opening the window puts speech into clone mode; the slider then works on the copy, and
        // the earlier rate can be brought back.
        ASSERT_EQ(TVXTTS_IsInCloneMode(), 1);
        EXPECT_EQ(TVXTTS_IsWordCallbackEnabled(), 0);
        view.rateSlider()->setValue(SpeechFeedbackView::kSliderSteps);
        // Checked while the view still exists, so that the end of the trial is due to the close
        // action and not to the destructor.
        view.closeAction();
        EXPECT_EQ(TVXTTS_IsInCloneMode(), 0);
        EXPECT_EQ(TVXTTS_IsWordCallbackEnabled(), 1);
        EXPECT_EQ(TVXTTS_GetRate(), rateBefore);
    }
    EXPECT_EQ(number(36), -1);
    EXPECT_EQ(g_nApplied, 0);
    TVXTTS_DeInit();
    PlatSpeech_Stop();
    RunLoop_SetClock(nullptr);
    unsetenv("TAVIX_ROOT");
}

// Unlike the two tests above, this one does not start the speech platform or TVXTTS, and that is
// how speech comes to be missing.
TEST_F(SettingsWindow, SpeechFeedbackWithoutSpeechShowsItsMessage) {
    SpeechFeedbackView view;
    std::vector<std::string> alerts;
    view.setAlert([&](const char *key) { alerts.push_back(key); });
    view.show();
    // Lets events queued while the window was shown run before the alerts are compared. The
    // comparison also requires that the message came exactly once.
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts, std::vector<std::string>{"speech1"});
    EXPECT_FALSE(view.voiceList()->isEnabled());
    EXPECT_FALSE(view.tryButton()->isEnabled());
    view.cancelButton()->click();
    // Cancel must leave the settings alone in this state too.
    EXPECT_EQ(number(16), -1);
}

}  // namespace
