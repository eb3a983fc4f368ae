// The import dialogs' windows on Qt's offscreen platform: the word dialog
// presented alone (the topic-companion import) and the topic editor's chain
// of both dialogs, driven through their buttons while they run modally.
#include "ui/widgets/ImportTextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVariant>
#include <deque>
#include <functional>
#include <string>

#include "MapCommon/msgbox/MsgBoxScript.h"
#include "ui/logic/EditTopics.h"
#include "ui/logic/MyTopics.h"
#include "ui/widgets/DialogController.h"

namespace {

std::string narrow(const std::u16string &text) {
    return QString::fromStdU16String(text).toStdString();
}

std::string join(const std::vector<std::u16string> &words) {
    std::string out;
    for (const std::u16string &w : words) out += (out.empty() ? "" : " ") + narrow(w);
    return out;
}

// Steps run one by one, each when the modal window it expects is up (the
// previous step's window has gone). A step that never sees its window fails
// the test after the deadline, and every window is closed so that the
// modal runs end.
class ModalSteps {
public:
    typedef std::function<bool(QWidget *modal)> Step;  // true: done with this window

    void add(Step step) { m_steps.push_back(std::move(step)); }

    void start() {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(5);
    }
    bool finished() const { return m_steps.empty(); }

private:
    void poll() {
        QWidget *modal = QApplication::activeModalWidget();
        // A window a step handled is marked, so that the next step waits for
        // a new window (which may well reuse the old one's address).
        if (!m_steps.empty() && modal != nullptr && modal->isVisible() &&
            !modal->property("stepDone").toBool()) {
            if (m_steps.front()(modal)) {
                m_steps.pop_front();
                modal->setProperty("stepDone", true);
            }
        }
        if (m_steps.empty()) {
            m_timer.stop();
        } else if (m_clock.elapsed() > 10000) {
            ADD_FAILURE() << m_steps.size() << " steps never ran";
            m_steps.clear();
            m_timer.stop();
            if (QDialog *dialog = qobject_cast<QDialog *>(modal)) dialog->done(-2);
        }
    }

    std::deque<Step> m_steps;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

void script(std::initializer_list<int> buttons) {
    std::vector<MsgBoxScriptAnswer> answers;
    for (int b : buttons) answers.push_back({b, nullptr});
    MsgBoxScript_Install(answers.data(), static_cast<int>(answers.size()), -1);
}

class ImportTextViewTest : public ::testing::Test {
protected:
    // No alert waits for a person.
    void SetUp() override { script({}); }
    void TearDown() override { MsgBoxScript_Remove(); }
};

TEST_F(ImportTextViewTest, PresentedWordDialogHandsBackTheChosenWords) {
    ImportTextSetup setup;
    setup.passedString = u"Owl\nemu\nwren";
    setup.isList = true;
    setup.currentTopic = u"Birds";
    setup.topicsArray = {u"Birds", u"Pets"};
    setup.topicInfo[u"Birds"].name = u"Birds";
    setup.topicInfo[u"Birds"].wordsInTopic = {u"wren"};
    setup.topicInfo[u"Pets"].name = u"Pets";

    ModalSteps steps;
    steps.add([](QWidget *modal) {
        auto *view = dynamic_cast<ImportTextExtendedView *>(modal);
        if (view == nullptr) return false;
        EXPECT_EQ(2, view->offeredList()->NumberOfWords());  // wren is the topic's
        EXPECT_EQ("Birds", view->topicBox()->currentText().toStdString());
        EXPECT_FALSE(view->reviewButton()->isEnabled());
        EXPECT_FALSE(view->undoButton()->isEnabled());
        EXPECT_FALSE(view->deleteButton()->isEnabled());
        // The close button asks the presenter, which keeps the window.
        view->closeAction();
        EXPECT_TRUE(view->isVisible());
        // The table may select its first row as it takes the focus.
        view->offeredList()->deselectAll();
        view->offeredList()->selectRow(view->offeredList()->FindWord("Owl", true));
        view->moveButton()->click();
        EXPECT_TRUE(view->undoButton()->isEnabled());
        EXPECT_TRUE(view->chosenList()->IsRowHilited(view->chosenList()->FindWord("Owl", true)));
        EXPECT_TRUE(view->deleteButton()->isEnabled());  // the moved word is selected
        // Define takes the selected offered word; Search the chosen list's
        // selection with the receiving topic.
        view->offeredList()->deselectAll();
        view->offeredList()->selectRow(0);
        view->offeredDefineButton()->click();
        view->chosenSearchButton()->click();
        view->okButton()->click();
        return true;
    });
    std::vector<std::string> opened;
    MyTopics_SetUrlOpener([&](const QString &address) {
        opened.push_back(address.toStdString());
        return true;
    });
    int cancels = 0;
    std::string sent;
    bool modified = false;
    steps.start();
    const int code = ImportTextExtended_Present(
        setup,
        [&](ImportTextExtendedView &view) {
            sent = join(view.model().StringsToSend());
            modified = view.model().Info().at(u"Birds").isModified;
            view.dismiss(7);
        },
        [&](ImportTextExtendedView &) { cancels++; });
    EXPECT_TRUE(steps.finished());
    EXPECT_EQ(7, code);
    EXPECT_EQ(1, cancels);
    EXPECT_EQ("Owl wren", sent);
    EXPECT_TRUE(modified);
    EXPECT_EQ(0, DialogController_ModalDepth());
    MyTopics_SetUrlOpener(nullptr);
    ASSERT_EQ(2u, opened.size());
    // The definition query's prefix follows the vocabulary's language.
    EXPECT_EQ(0u, opened[0].rfind("https://", 0)) << opened[0];
    EXPECT_NE(std::string::npos, opened[0].find("%3Aemu")) << opened[0];
    EXPECT_NE(std::string::npos, opened[1].find("%22Owl%22%20%22Birds%22")) << opened[1];
}

TEST_F(ImportTextViewTest, ChainReturnsToTheTextDialogAndTakesTheResult) {
    TopicInfo info;
    info[u"Pets"].name = u"Pets";
    info[u"Pets"].wordsInTopic = {u"dog"};
    info[u"Pets"].originalIndex = 0;
    info[u"Gone"].name = u"Gone";
    info[u"Gone"].isDeleted = true;

    // Each OK of the text dialog: a list, not lower-cased.
    script({0, 1, 0, 1, 0});
    ModalSteps steps;
    steps.add([](QWidget *modal) {
        auto *first = dynamic_cast<ImportTextView *>(modal);
        if (first == nullptr) return false;
        first->textView()->setPlainText("Cat\nemu");
        first->okButton()->click();
        return true;
    });
    steps.add([](QWidget *modal) {
        auto *second = dynamic_cast<ImportTextExtendedView *>(modal);
        if (second == nullptr) return false;
        // The live topics only.
        EXPECT_EQ(1, second->topicBox()->count());
        second->cancelButton()->click();
        return true;
    });
    steps.add([](QWidget *modal) {
        auto *first = dynamic_cast<ImportTextView *>(modal);
        if (first == nullptr) return false;
        EXPECT_EQ("Cat\nemu", first->textView()->toPlainText().toStdString());
        first->okButton()->click();
        return true;
    });
    steps.add([](QWidget *modal) {
        auto *second = dynamic_cast<ImportTextExtendedView *>(modal);
        if (second == nullptr) return false;
        EXPECT_EQ(2, second->offeredList()->NumberOfWords());
        second->offeredList()->deselectAll();
        second->moveButton()->click();  // nothing selected: every word, on Yes
        EXPECT_EQ(0, second->offeredList()->NumberOfWords());
        second->okButton()->click();
        return true;
    });
    steps.start();
    ImportChainResult result;
    EXPECT_TRUE(ImportText_RunChain(info, u"Pets", &result));
    EXPECT_TRUE(steps.finished());
    EXPECT_EQ("Cat dog emu", join(result.stringsToSend));
    EXPECT_EQ("Pets", narrow(result.currentTopic));
    EXPECT_EQ("Pets", join(result.topicsArray));
    EXPECT_EQ("Cat dog emu", join(info.at(u"Pets").wordsInTopic));
    EXPECT_TRUE(info.at(u"Pets").isModified);
    EXPECT_TRUE(info.at(u"Gone").isDeleted);
}

TEST_F(ImportTextViewTest, CancelledChainLeavesTheTopicsAlone) {
    TopicInfo info;
    info[u"Pets"].name = u"Pets";
    info[u"Pets"].wordsInTopic = {u"dog"};
    ModalSteps steps;
    steps.add([](QWidget *modal) {
        auto *first = dynamic_cast<ImportTextView *>(modal);
        if (first == nullptr) return false;
        first->textView()->setPlainText(" \n ");
        first->okButton()->click();  // empty: refused, the dialog stays
        EXPECT_TRUE(first->isVisible());
        first->cancelButton()->click();
        return true;
    });
    script({0});
    steps.start();
    EXPECT_FALSE(ImportText_RunChain(info, u"Pets", nullptr));
    EXPECT_TRUE(steps.finished());
    EXPECT_EQ(1u, MsgBoxScript_Asked().size());
    EXPECT_EQ("dog", join(info.at(u"Pets").wordsInTopic));
    EXPECT_FALSE(info.at(u"Pets").isModified);
}

// The topic editor's Import runs the chain over the shown topic and takes
// its words.
TEST_F(ImportTextViewTest, EditorImportRunsTheChain) {
    ImportText_InstallEditorImporter();
    WordList list;
    EditTopics editor(list);
    editor.Info()[u"Pets"].name = u"Pets";
    editor.Info()[u"Pets"].wordsInTopic = {u"dog"};
    editor.Info()[u"Pets"].originalIndex = 0;
    editor.SetCurrentTopic(u"Pets");
    script({0, 0});  // a list, lower-cased
    ModalSteps steps;
    steps.add([](QWidget *modal) {
        auto *first = dynamic_cast<ImportTextView *>(modal);
        if (first == nullptr) return false;
        first->textView()->setPlainText("Yak");
        first->okButton()->click();
        return true;
    });
    steps.add([](QWidget *modal) {
        auto *second = dynamic_cast<ImportTextExtendedView *>(modal);
        if (second == nullptr) return false;
        second->offeredList()->deselectAll();
        second->offeredList()->selectRow(second->offeredList()->FindWord("yak", true));
        second->moveButton()->click();
        second->okButton()->click();
        return true;
    });
    steps.start();
    EXPECT_TRUE(editor.Import());
    EditTopics_SetImporter(nullptr);
    EXPECT_TRUE(steps.finished());
    EXPECT_EQ("dog yak", join(editor.Info().at(u"Pets").wordsInTopic));
    EXPECT_TRUE(editor.Info().at(u"Pets").isModified);
}

}  // namespace
