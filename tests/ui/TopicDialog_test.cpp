// Tests of the topic choice dialog (ui/widgets/TopicDialog.cpp) on Qt's offscreen
// platform: its controls and texts, what each button leaves chosen (OK with
// a blank combo box stays open, the add button takes the prompt's name or
// stays open without one, Cancel and Escape choose nothing), and a modal
// run that ends by the add button.
#include "ui/widgets/TopicDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include "ui/widgets/Localizable.h"

namespace {

// Drives the topic dialog through its own controls and reads back what it shows and which topic it
// leaves chosen. The tests go from the fixed layout, to clicks on a dialog that is shown without a
// modal loop, to a modal run whose clicks must be queued beforehand because the call blocks. Tests
// that press the add button first put a lambda in place of its prompt, so the name is supplied
// without a user.
TopicInfo threeTopics() {
    TopicInfo info;
    for (const char16_t *name : {u"zebra", u"Apple", u"banana"}) {
        TopicModel model;
        model.name = name;
        info[model.name] = model;
    }
    return info;
}

// Reads the names in display order, so one comparison finds a wrong order as well as a missing or
// extra entry.
std::vector<QString> items(QComboBox *combo) {
    std::vector<QString> names;
    for (int i = 0; i < combo->count(); ++i) names.push_back(combo->itemText(i));
    return names;
}

}  // namespace

TEST(TopicDialog, ControlsAndTexts) {
    TopicInfo info = threeTopics();
    TopicDialogDelegate dialog(info, u"banana");
    EXPECT_EQ(Loc_Text("select_topic"), dialog.windowTitle());
    // If Loc_Text answered with the key itself, the check above would still hold, with the key on
    // both sides; this line rules that out.
    EXPECT_NE(QStringLiteral("select_topic"), dialog.windowTitle());
    EXPECT_EQ(QSize(330, 150), dialog.size());

    QComboBox *combo = dialog.comboBox();
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ((std::vector<QString>{"Apple", "banana", "zebra"}), items(combo));
    EXPECT_EQ(QStringLiteral("banana"), combo->currentText());
    EXPECT_EQ(QRect(20, 36, 240, 26), combo->geometry());

    QPushButton *add = dialog.addButton();
    // The button starts 10 pixels after the combo box ends (20 + 240 = 260), and both are centred
    // on y 49: 36 + 13 and 33 + 16.
    EXPECT_EQ(QRect(270, 33, 32, 32), add->geometry());
    EXPECT_TRUE(add->text().isEmpty());
    EXPECT_FALSE(add->icon().isNull());
    EXPECT_TRUE(add->isFlat());
    // The button carries only an icon, so the tooltip is the text that explains it.
    EXPECT_EQ(Loc_Text("Add"), add->toolTip());

    // OK ends at 220 + 90 = 310, which leaves the same margin of 20 in the 330 wide dialog as
    // Cancel has on the left.
    EXPECT_EQ(QRect(220, 100, 90, 30), dialog.okButton()->geometry());
    EXPECT_EQ(Loc_Text("OK"), dialog.okButton()->text());
    EXPECT_TRUE(dialog.okButton()->isDefault());
    EXPECT_EQ(QRect(20, 100, 90, 30), dialog.cancelButton()->geometry());
    EXPECT_EQ(Loc_Text("Cancel"), dialog.cancelButton()->text());

    // A seed that names no topic leaves the combo box blank.
    TopicDialogDelegate other(info, u"Mango");
    EXPECT_EQ(-1, other.comboBox()->currentIndex());
    EXPECT_TRUE(other.comboBox()->currentText().isEmpty());
}

// What each button does, on a shown dialog.
TEST(TopicDialog, ButtonsLeaveTheChosenTopic) {
    // The two add steps press the same button and differ only in what the prompt answers.
    enum Step { kOk, kAddNamed, kAddUnnamed, kCancel, kEscape, kPickApple };
    struct Case {
        const char *what;
        const char16_t *seed;
        std::vector<Step> steps;
        bool open;                             // still open afterwards
        // No value means that nothing was chosen, which differs from an empty name.
        std::optional<std::u16string> chosen;  // what the run leaves chosen
    };
    const std::vector<Case> cases = {
        {"OK with the seed", u"zebra", {kOk}, false, u"zebra"},
        {"OK with a blank combo box", u"Mango", {kOk}, true, std::nullopt},
        {"OK after picking", u"zebra", {kPickApple, kOk}, false, u"Apple"},
        {"add with a name", u"Mango", {kAddNamed}, false, u"Kiwi"},
        {"add without a name", u"zebra", {kAddUnnamed}, true, std::nullopt},
        {"add without a name, then OK", u"zebra", {kAddUnnamed, kOk}, false, u"zebra"},
        {"Cancel", u"zebra", {kCancel}, false, std::nullopt},
        {"Escape", u"zebra", {kEscape}, false, std::nullopt},
    };
    for (const Case &c : cases) {
        TopicInfo info = threeTopics();
        TopicDialogDelegate dialog(info, c.seed);
        int prompts = 0;
        bool named = false;
        // The lambda captures by reference, so a step can still change the prompt's answer after
        // it has been installed.
        dialog.setAddPrompt([&](TopicInfo &given) -> std::optional<std::u16string> {
            ++prompts;
            // The prompt must get the caller's own dictionary, since topics it put into a copy
            // would be lost.
            EXPECT_EQ(&info, &given) << c.what;
            if (!named) return std::nullopt;
            return u"Kiwi";
        });
        // show() returns at once, unlike a modal run, so the steps below can press the buttons
        // directly and isVisible() then tells whether the dialog closed.
        dialog.show();
        for (Step step : c.steps) {
            switch (step) {
                case kOk:
                    dialog.okButton()->click();
                    break;
                case kAddNamed:
                case kAddUnnamed:
                    // Must be set before the click, because the click runs the prompt.
                    named = step == kAddNamed;
                    dialog.addButton()->click();
                    // The count runs over the whole row, so 1 holds only while a row has at most
                    // one add step.
                    EXPECT_EQ(1, prompts) << c.what;
                    break;
                case kCancel:
                    dialog.cancelButton()->click();
                    break;
                case kEscape: {
                    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    // sendEvent delivers the key before it returns and does not take ownership, so
                    // the event can live on the stack.
                    QApplication::sendEvent(&dialog, &escape);
                    break;
                }
                case kPickApple:
                    // Index 0 is Apple, because the list is sorted and not in the order of
                    // insertion.
                    dialog.comboBox()->setCurrentIndex(0);
                    break;
            }
        }
        EXPECT_EQ(c.open, dialog.isVisible()) << c.what;
        // In "add without a name, then OK" the failed add must not disturb the selection, so OK
        // still takes zebra.
        EXPECT_EQ(c.chosen, dialog.chosenTopic()) << c.what;
        if (c.open) {
            // Nothing recorded while the dialog stays.
            EXPECT_FALSE(dialog.isOkClicked()) << c.what;
            EXPECT_FALSE(dialog.isAddButtonClicked()) << c.what;
        }
    }
}

// A modal run over the (empty) vocabulary ends by the add button with the
// prompt's name.
TEST(TopicDialog, ChooseTopicAnswersTheAddedName) {
    bool ran = false;
    // TopicDialog_ChooseTopic blocks until its dialog closes, so the clicks are queued first and
    // run once its event loop starts.
    QTimer::singleShot(0, [&ran] {
        TopicDialogDelegate *dialog = nullptr;
        // The call hands out no pointer to its dialog, so it is looked up among the visible
        // top-level widgets by type.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = dynamic_cast<TopicDialogDelegate *>(w); d != nullptr && d->isVisible())
                dialog = d;
        ASSERT_NE(nullptr, dialog);
        ran = true;
        EXPECT_EQ(0, dialog->comboBox()->count());
        dialog->setAddPrompt([](TopicInfo &) -> std::optional<std::u16string> { return u"Kiwi"; });
        dialog->addButton()->click();
    });
    std::u16string topic;
    // The seed matches nothing in the empty list, so the name can only come from the prompt.
    EXPECT_EQ(1, TopicDialog_ChooseTopic(u"fruit", &topic));
    EXPECT_TRUE(ran);
    EXPECT_EQ(u"Kiwi", topic);
}
