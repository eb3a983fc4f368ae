// The topic companion's import into the loaded vocabulary: the word dialog
// over the companion's list, the receiving topic filled on OK (made when it
// is new), nothing changed on Cancel.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "tests/ui/topics/TopicFixture.h"
#include "ui/widgets/ImportTextView.h"

namespace {

// Runs act on the word dialog once it is up (within 10 s), then lets the
// caller's modal run end.
void WhenWordDialogIsUp(QTimer *timer, const std::function<void(ImportTextExtendedView *)> &act) {
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, act, clock] {
        auto *view = dynamic_cast<ImportTextExtendedView *>(QApplication::activeModalWidget());
        if (view != nullptr && view->isVisible()) {
            timer->stop();
            delete clock;
            act(view);
        } else if (clock->elapsed() > 10000) {
            timer->stop();
            delete clock;
            ADD_FAILURE() << "the word dialog never came up";
        }
    });
    timer->start(5);
}

using ImportIntoTopicTest = TopicFixture;

TEST_F(ImportIntoTopicTest, ChosenWordsJoinTheTopicAndANewTopicIsMade) {
    struct Case {
        const char *what;
        const char16_t *topic;
        const char *expected;  // the topics from "Fruit" on
    };
    const Case cases[] = {
        {"an existing topic keeps its words and gains the chosen one", u"Fruit",
         "Fruit: apple kiwi | Empty:"},
        {"a topic the vocabulary lacks is made", u"Trees", "Fruit: apple | Empty: | Trees: kiwi"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reload();
        QTimer timer;
        WhenWordDialogIsUp(&timer, [](ImportTextExtendedView *view) {
            view->offeredList()->deselectAll();
            view->offeredList()->selectRow(view->offeredList()->FindWord("kiwi", true));
            view->moveButton()->click();
            view->okButton()->click();
        });
        EXPECT_TRUE(ImportText_ImportListIntoTopic(c.topic, u"kiwi\nmango\n"));
        // The first topic holds stale ids, which differ from run to run.
        const std::string all = topics();
        EXPECT_EQ(c.expected, all.substr(all.find("Fruit:")));
    }
}

TEST_F(ImportIntoTopicTest, CancelLeavesTheVocabularyAlone) {
    const std::string before = topics();
    QTimer timer;
    WhenWordDialogIsUp(&timer, [](ImportTextExtendedView *view) {
        view->offeredList()->selectRow(0);
        view->moveButton()->click();
        view->cancelButton()->click();
    });
    EXPECT_FALSE(ImportText_ImportListIntoTopic(u"Fruit", u"kiwi\nmango\n"));
    EXPECT_EQ(before, topics());
}

}  // namespace
