// The add-topic prompt: the name checks of its OK over a working
// dictionary, and its window on the offscreen platform.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "tests/ui/topics/TopicFixture.h"
#include "ui/widgets/AddTopicDialog.h"
#include "ui/widgets/Localizable.h"

using AddTopicTest = TopicFixture;

// Each row of the table is one press of OK. The three outcomes differ in what they may touch: a
// refusal changes nothing, an addition creates an entry, and a revival reuses a deleted one.
TEST_F(AddTopicTest, AcceptChecksTheNameAgainstTheDictionary) {
    struct Case {
        const char16_t *text;
        AddTopicOutcome outcome;
        const char16_t *name;  // the entry made or revived (null: none)
        const char *alert;     // key of the alert shown (null: none)
    } cases[] = {
        {u"  Birds \n", kAddTopicAdded, u"Birds", nullptr},
        {u"Animals", kAddTopicInUse, nullptr, "This_word_is_used_already"},
        {u"animals", kAddTopicAdded, u"animals", nullptr},  // names are exact
        {u"Fruit", kAddTopicRevived, u"Fruit", nullptr},    // deleted below
        {u"   ", kAddTopicInvalid, nullptr, "input_cannot_be_empty"},
        {u"Bird2", kAddTopicInvalid, nullptr, "words_cannot_contain_digits"},
        {u"-Birds", kAddTopicInvalid, nullptr,
         "first_and_last_characters_cannot_be_dashes_or_space"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(FixtureNarrow(TestWide(c.text)));
        answers({0});
        // Rebuilt for each case, so an entry added by one case can't turn up as a duplicate in the
        // next.
        TopicInfo info = TopicModel_MakeInfo(TopicModel_Snapshot());
        TopicModel &fruit = info[u"Fruit"];
        fruit.isDeleted = true;
        // Counted after the Fruit lookup and with Fruit marked deleted, so a deleted entry still
        // counts. An addition must give exactly one more.
        const size_t before = info.size();
        // A marker value: a refusal must leave the caller's string alone, not clear it.
        std::u16string name = u"unchanged";
        EXPECT_EQ(c.outcome, AddTopic_Accept(info, c.text, &name));
        // The topic-text check shows its alert on a later turn of the loop.
        QCoreApplication::processEvents();
        const std::vector<std::string> shown = alerts();
        EXPECT_EQ(c.alert ? 1u : 0u, shown.size());
        if (c.alert && !shown.empty()) EXPECT_EQ(Loc_Text(c.alert).toStdString(), shown[0]);
        // The refusals stop here. Going on would look up "unchanged" in info, which has no such
        // entry.
        if (c.name == nullptr) {
            EXPECT_EQ(u"unchanged", name);
            EXPECT_EQ(before, info.size());
            EXPECT_TRUE(info.at(u"Fruit").isDeleted);
            continue;
        }
        EXPECT_EQ(std::u16string(c.name), name);
        const TopicModel &m = info.at(name);
        EXPECT_TRUE(m.wordsInTopic.empty());
        EXPECT_FALSE(m.isDeleted);
        // A revived topic keeps its link to the dictionary: it has its old index, 1, and counts as
        // modified, not new. An added one has index -1.
        if (c.outcome == kAddTopicRevived) {
            EXPECT_FALSE(m.isNew);
            EXPECT_TRUE(m.isModified);
            EXPECT_EQ(1, m.originalIndex);
        } else {
            EXPECT_TRUE(m.isNew);
            EXPECT_EQ(-1, m.originalIndex);
            EXPECT_EQ(before + 1, info.size());
        }
    }
}

TEST_F(AddTopicTest, WindowAcceptsANameAndStaysOpenOnARefusal) {
    TopicInfo info = TopicModel_MakeInfo(TopicModel_Snapshot());
    AddTopicDialog dialog(info);
    EXPECT_EQ(Loc_Text("add_topic"), dialog.windowTitle());
    EXPECT_EQ(QSize(280, 150), dialog.size());
    // The name field sits above the buttons (bottom-left frames turned).
    EXPECT_LT(dialog.inputField()->geometry().bottom(), dialog.okButton()->geometry().top());
    EXPECT_LT(dialog.cancelButton()->geometry().right(), dialog.okButton()->geometry().left());

    // Set before the click, because the refusal of "Animals" raises an alert.
    answers({0});
    dialog.inputField()->setText("Animals");
    dialog.okButton()->click();
    EXPECT_FALSE(dialog.result().has_value());

    dialog.inputField()->setText(" Rivers ");
    dialog.okButton()->click();
    ASSERT_TRUE(dialog.result().has_value());
    EXPECT_EQ(u"Rivers", *dialog.result());
    // The qualified call is needed because the dialog's own result(), which holds the optional
    // name, hides QDialog's result code.
    EXPECT_EQ(QDialog::Accepted, dialog.QDialog::result());
    // The dialog works on the caller's info itself, so the new topic is visible here without
    // copying anything back.
    EXPECT_TRUE(info.at(u"Rivers").isNew);
}

TEST_F(AddTopicTest, ShowDialogAnswersTheAcceptedNameOrNothing) {
    TopicInfo info;
    for (const char *typed : {"Lakes", ""}) {
        SCOPED_TRACE(typed);
        // Queued before showDialog, which blocks until the dialog ends; the timer fires inside its
        // event loop. An empty typed string stands for pressing Cancel.
        QTimer::singleShot(0, [typed] {
            AddTopicDialog *d = dynamic_cast<AddTopicDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(nullptr, d);
            if (*typed) {
                d->inputField()->setText(typed);
                d->okButton()->click();
            } else {
                d->cancelButton()->click();
            }
        });
        std::optional<std::u16string> name = AddTopicDialog::showDialog(info);
        if (*typed) {
            ASSERT_TRUE(name.has_value());
            EXPECT_EQ(U(typed), *name);
        } else {
            EXPECT_FALSE(name.has_value());
        }
    }
    // The same info serves both rounds, so a count of one shows that "Lakes" was added and Cancel
    // added nothing.
    EXPECT_EQ(1u, info.size());
}
