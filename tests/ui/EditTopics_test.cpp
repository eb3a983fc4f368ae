// The topic editor: its logic over a plain word list (combo box, words,
// topics, export, OK), and its window on the offscreen platform.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include "store/TVXDictManFile.h"
#include "store/TVXDictManTopics.h"
#include "tests/support/TestChild.h"
#include "tests/ui/topics/TopicFixture.h"
#include "ui/logic/EditTopics.h"
#include "ui/widgets/AddTopicDialog.h"
#include "ui/widgets/EditTopicsView.h"
#include "ui/widgets/Localizable.h"
#include "ui/widgets/WordListView.h"

// Drives the topic editor first as plain logic over a word list, then as a window over the same
// vocabulary store. A logic test builds an editor on the fixture's list, calls Load, may choose a
// topic, and calls Appear before it edits. Edits stay in the editor's own topic information until
// Ok writes them to the store, which topics() reads back. Questions and file panels are answered
// from scripts, so a script has to be installed before the call that needs it.
class EditTopicsTest : public TopicFixture {
protected:
    // Joins the words in the order the list shows them, which can differ from the order the topic
    // stores.
    static std::string listed(const WordList &list) {
        std::string out;
        for (int64_t i = 0; i < list.NumberOfWords(); ++i)
            out += (i ? " " : "") + list.WordAtIndex(i).toStdString();
        return out;
    }
    static std::string names(const EditTopics &e) {
        std::string out;
        for (const std::u16string &n : e.ComboNames())
            out += (out.empty() ? "" : " ") + FixtureNarrow((const unsigned short *)n.c_str());
        return out;
    }
    QString qpath(const std::string &name) const { return QString::fromStdString(path(name)); }
    // An absent file gives "<missing>", which keeps it distinct from an empty one in a comparison.
    static QByteArray read(const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The return type must stay void, because ASSERT_TRUE leaves the function with a plain return.
    static void write(const QString &file, const QByteArray &bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The editors work on this very object, so listed(list) tells what an editor shows after each
    // step. As a fixture member it outlives the editors declared in the test bodies.
    WordList list;
};

TEST_F(EditTopicsTest, ComboShowsLiveTopicsAndTheChosenOnesWords) {
    EditTopics editor(list);
    ASSERT_FALSE(editor.Load());
    editor.SetCurrentTopic(u"Fruit");
    editor.Appear();
    EXPECT_EQ("Animals Empty Fruit", names(editor));
    // The combo box is sorted by name, so Fruit is entry 2 here, although the store holds it
    // before Empty.
    EXPECT_EQ(2, editor.ComboSelection());
    EXPECT_EQ("apple", listed(list));
    // Filling the list from a topic must not count as an edit.
    EXPECT_FALSE(list.IsDirty());

    // A name not listed selects the first entry.
    editor.UpdateCombo(u"Nowhere");
    EXPECT_EQ(0, editor.ComboSelection());
    // Animals also stores two entries that topics() prints as a question mark and a number; the
    // list leaves them out.
    EXPECT_EQ("cat zebra", listed(list));
}

// The cases run on one editor and build on each other: " dog " is trimmed and added, "Dog" counts
// as a different word, and the later "dog" is refused because the first case added it.
TEST_F(EditTopicsTest, AddingWordsIsCaseSensitiveAndRefusesDuplicatesAndBadText) {
    EditTopics editor(list);
    editor.Load();
    editor.SetCurrentTopic(u"Animals");
    editor.Appear();
    // One answer for each of the three refused texts; the two added words raise no alert.
    answers({0, 0, 0});
    struct Case {
        const char *text;
        EditTopicsAddWord outcome;
    } cases[] = {
        {" dog ", kEditTopicsWordAdded}, {"Dog", kEditTopicsWordAdded},
        {"dog", kEditTopicsWordListed},  {"d0g", kEditTopicsWordInvalid},
        {"", kEditTopicsWordInvalid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.outcome, editor.AddWord(QString::fromUtf8(c.text)));
    }
    QCoreApplication::processEvents();
    const std::vector<std::string> expected = {
        Loc_Text("This_word_is_used_already").toStdString(),
        Loc_Text("words_cannot_contain_digits").toStdString(),
        Loc_Text("input_cannot_be_empty").toStdString()};
    EXPECT_EQ(expected, alerts());
    EXPECT_EQ("cat Dog dog zebra", listed(list));
    // The topic keeps its words in the order they were added, while the list sorts them: "dog"
    // came before "Dog" but is listed after it.
    std::vector<std::u16string> words = {u"cat", u"zebra", u"dog", u"Dog"};
    EXPECT_EQ(words, editor.Info().at(u"Animals").wordsInTopic);

    // Nothing reaches the vocabulary before OK.
    EXPECT_EQ(0, TVXDictMan_IsChanged());
    editor.Ok();
    // An edited topic is written anew from its words, so the numbered entries of Animals are gone.
    // In the tests that leave Animals unedited they survive Ok.
    EXPECT_EQ("Animals: cat zebra dog Dog | Fruit: apple | Empty:", topics());
}

// One list serves all topics in turn, so the deletion of "cat" has to survive the list being
// refilled for Empty.
TEST_F(EditTopicsTest, ChoosingAnotherTopicKeepsTheEditsOfTheOldOne) {
    EditTopics editor(list);
    editor.Load();
    editor.SetCurrentTopic(u"Animals");
    editor.Appear();
    // Rows in sort order: cat 0, zebra 1.
    editor.DeleteWords({0});
    EXPECT_EQ("zebra", listed(list));
    editor.UpdateCombo(u"Empty");
    EXPECT_TRUE(editor.Info().at(u"Animals").isModified);
    EXPECT_FALSE(editor.Info().at(u"Empty").isModified);
    editor.Ok();
    EXPECT_EQ("Animals: zebra | Fruit: apple | Empty:", topics());
}

// No topic is chosen before Appear, so the first entry is current, and after each deletion the
// first one left is current again. The loop therefore deletes Animals, then Empty, then Fruit.
TEST_F(EditTopicsTest, DeletingTopicsAsksAndDisablesTheControlsWithoutTopics) {
    EditTopics editor(list);
    editor.Load();
    editor.Appear();
    answers({1});  // Cancel
    EXPECT_FALSE(editor.DeleteTopic());
    EXPECT_EQ("Animals Empty Fruit", names(editor));
    ASSERT_EQ(1u, MsgBoxScript_Asked().size());
    EXPECT_EQ(Loc_Text("delete_topic").toStdString(), MsgBoxScript_Asked()[0].message);
    EXPECT_EQ(Loc_Text("topics3").toStdString(), MsgBoxScript_Asked()[0].informative);

    answers({0, 0, 0});
    for (const char *left : {"Empty Fruit", "Fruit", ""}) {
        EXPECT_TRUE(editor.DeleteTopic());
        EXPECT_EQ(left, names(editor));
    }
    EXPECT_FALSE(editor.TopicControlsEnabled());
    EXPECT_EQ(-1, editor.ComboSelection());
    EXPECT_EQ("", listed(list));
    // With no topic left there is nothing that could hold the word, so AddWord reports that
    // instead of adding it.
    EXPECT_EQ(kEditTopicsNoTopic, editor.AddWord("dog"));
    editor.Ok();
    EXPECT_EQ("", topics());
}

// Until Ok, a deleted topic stays known to the editor, which is why accepting the name Fruit again
// reports a revived topic and not a new one. Its old word "apple" must not return with it.
TEST_F(EditTopicsTest, ARevivedTopicHoldsOnlyItsNewWordsAfterOk) {
    EditTopics editor(list);
    editor.Load();
    editor.SetCurrentTopic(u"Fruit");
    editor.Appear();
    answers({0});
    ASSERT_TRUE(editor.DeleteTopic());
    std::u16string name;
    ASSERT_EQ(kAddTopicRevived, AddTopic_Accept(editor.Info(), u"Fruit", &name));
    editor.TopicAdded(name);
    EXPECT_EQ("", listed(list));
    ASSERT_EQ(kEditTopicsWordAdded, editor.AddWord("banana"));
    editor.Ok();
    // Fruit keeps its place before Empty in the store.
    EXPECT_EQ("Animals: cat ?9999 zebra ?" + std::to_string(kFixtureStaleUserId) +
                  " | Fruit: banana | Empty:",
              topics());
}

TEST_F(EditTopicsTest, ImportReplacesTheShownTopicsWords) {
    EditTopics editor(list);
    editor.Load();
    editor.SetCurrentTopic(u"Empty");
    editor.Appear();
    // The importer is set for the whole process, not for one editor. This one replaces the model's
    // words directly, so no file is needed.
    EditTopics_SetImporter([](TopicModel &m) {
        m.wordsInTopic = {u"bee", u"dog"};
        return true;
    });
    // An EXPECT lets the test go on after a failure, so the importer is still reset below; an
    // ASSERT would leave it set for later tests.
    EXPECT_TRUE(editor.Import());
    EditTopics_SetImporter(nullptr);
    EXPECT_EQ("bee dog", listed(list));
    editor.Ok();
    EXPECT_EQ("bee dog", topicWords(2));
}

TEST_F(EditTopicsTest, ExportWritesTheShownWordsAndNeverReplacesAFileNotChosen) {
    EditTopics editor(list);
    editor.Load();
    editor.SetCurrentTopic(u"Animals");
    editor.Appear();
    answers({});
    ASSERT_EQ(kEditTopicsWordAdded, editor.AddWord(QString::fromUtf8("\xc3\xa9lan")));
    // The words go out in list order as UTF-8, with a line feed after the last one too. The
    // accented word sorts between "cat" and "zebra", where a comparison of raw bytes would put it
    // last.
    const QByteArray bytes = "cat\n\xc3\xa9lan\nzebra\n";
    EXPECT_EQ(bytes, editor.ExportText());
    // A folder that bears an export's name: "folder.txt" meets it directly, "folder.csv" only
    // after its extension is changed.
    ASSERT_TRUE(QDir().mkpath(qpath("folder.txt")));

    struct Case {
        const char *what;
        const char *chosen;        // the panel's answer ("" cancels)
        const char *existing;      // a file of the export's name before (null: none)
        std::vector<int> answers;  // the replace question's answers
        EditTopicsExport outcome;
        const char *file;   // the file that must hold the export
        const char *alert;  // key of the alert shown (null: none)
    } cases[] = {
        {"cancelled", "", nullptr, {}, kEditTopicsExportCancelled, nullptr, nullptr},
        {"chosen txt", "a.txt", "old", {}, kEditTopicsExported, "a.txt", nullptr},
        {"csv becomes txt", "list.csv", nullptr, {}, kEditTopicsExported, "list.txt", nullptr},
        {"no extension", "plain", nullptr, {}, kEditTopicsExported, "plain.txt", nullptr},
        {"replacing refused",
         "keep.csv",
         "mine",
         {1},
         kEditTopicsExportCancelled,
         nullptr,
         "topics_export_replace"},
        {"replacing allowed",
         "swap.csv",
         "mine",
         {0},
         kEditTopicsExported,
         "swap.txt",
         "topics_export_replace"},
        {"a folder", "folder.txt", nullptr, {}, kEditTopicsExportFolder, nullptr, "File2"},
        {"a folder after the change",
         "folder.csv",
         nullptr,
         {},
         kEditTopicsExportFolder,
         nullptr,
         "File2"},
        {"unwritable",
         "none/x.txt",
         nullptr,
         {},
         kEditTopicsExportFailed,
         nullptr,
         "topics_export_failed"},
    };
    // For "keep.csv" the target becomes keep.txt, a name not picked in the panel, so a file
    // already there raises the replace question. Answer 1 keeps "mine"; answer 0 in the "swap.csv"
    // case replaces it. The picked "a.txt" is replaced without a question.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString chosen = *c.chosen ? qpath(c.chosen) : QString();
        const QString target = *c.chosen ? EditTopics::ExportPath(chosen) : QString();
        // The old file is put at the target, not at the chosen name. The macro is needed because a
        // failed assertion inside write() ends only write().
        if (c.existing) ASSERT_NO_FATAL_FAILURE(write(target, c.existing));
        FilePanel_InstallScript({chosen});
        // Both scripts are installed anew for each case, which also restarts their records; the
        // counts of one panel and one alert below rely on that.
        answers(c.answers);
        EXPECT_EQ(c.outcome, editor.Export());
        ASSERT_EQ(1u, FilePanel_Asked().size());
        EXPECT_EQ(kFilePanelSave, FilePanel_Asked()[0].kind);
        EXPECT_EQ(QStringList{"txt"}, FilePanel_Asked()[0].suffixes);
        if (c.file) EXPECT_EQ(bytes, read(qpath(c.file)));
        if (c.existing && !c.file) EXPECT_EQ(QByteArray(c.existing), read(target));
        // The chosen file itself is never touched when another is written.
        if (c.file && chosen != qpath(c.file)) EXPECT_FALSE(QFile::exists(chosen));
        if (c.alert) {
            ASSERT_EQ(1u, alerts().size());
            EXPECT_EQ(Loc_Text(c.alert).toStdString(), alerts()[0]);
        } else {
            EXPECT_TRUE(alerts().empty());
        }
    }
}

// The export is the user's own: a new one is private, and a link planted at
// its name (in a folder someone else can write to) is replaced, never
// written through.
TEST_F(EditTopicsTest, ExportIsPrivateAndReplacesALinkAtItsName) {
    // Under this mask a file created with mode 0666 would end up as 0644, so the 0600 expected
    // below cannot come from the mask alone.
    TestUmask mask(022);
    EditTopics editor(list);
    editor.Load();
    editor.SetCurrentTopic(u"Animals");
    editor.Appear();
    write(qpath("victim"), "precious");
    ASSERT_EQ(0, symlink(path("victim").c_str(), path("linked.txt").c_str()));
    for (const char *name : {"fresh.txt", "linked.txt"}) {
        SCOPED_TRACE(name);
        FilePanel_InstallScript({qpath(name)});
        answers({});
        EXPECT_EQ(kEditTopicsExported, editor.Export());
        struct stat st;
        // lstat examines the name itself; stat would follow a link left in place and report the
        // regular file behind it.
        ASSERT_EQ(0, lstat(path(name).c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(0600u, st.st_mode & 07777);
        EXPECT_EQ(editor.ExportText(), read(qpath(name)));
    }
    EXPECT_EQ(QByteArray("precious"), read(qpath("victim")));
}

TEST_F(EditTopicsTest, ExportPathReplacesOnlyTheLastExtension) {
    const struct {
        const char *chosen, *path;
    } cases[] = {
        {"/d/list.csv", "/d/list.txt"},
        {"/d/list.txt", "/d/list.txt"},
        {"/d/a.b.csv", "/d/a.b.txt"},
        {"/d.x/plain", "/d.x/plain.txt"},
    };
    // Only a dot in the last path component starts an extension: "/d.x/plain" has none, so ".txt"
    // is appended.
    for (const auto &c : cases) EXPECT_EQ(QString(c.path), EditTopics::ExportPath(c.chosen));
}

TEST_F(EditTopicsTest, WindowEditsAndAppliesOnOk) {
    EditTopicsView view(std::u16string(u"Fruit"));
    view.show();
    EXPECT_EQ(Loc_Text("Edit_Topics"), view.windowTitle());
    ASSERT_EQ(3, view.topics()->count());
    EXPECT_EQ("Fruit", view.topics()->currentText().toStdString());
    EXPECT_EQ("apple", listed(*view.wordList()));
    EXPECT_FALSE(view.searchButton()->isEnabled());
    EXPECT_FALSE(view.deleteWordButton()->isEnabled());

    view.newWordField()->setText("banana");
    view.addWordButton()->click();
    EXPECT_EQ("", view.newWordField()->text().toStdString());
    EXPECT_EQ("apple banana", listed(*view.wordList()));

    // The added word is scrolled to and selected.
    EXPECT_EQ(std::set<int64_t>{1}, view.wordList()->getSelectedRows());
    // Moves the selection from "banana" to "apple", so the lookup below has to use the selected
    // word and not the one added last.
    view.wordList()->deselectAll();
    view.wordList()->selectRow(0);
    EXPECT_TRUE(view.searchButton()->isEnabled());
    EXPECT_TRUE(view.defineButton()->isEnabled());
    view.defineButton()->click();
    ASSERT_EQ(1u, g_topicCalls.opened.size());
    EXPECT_EQ("https://www.google.com/search?safe=active&q=define%3Aapple", g_topicCalls.opened[0]);

    view.topics()->setCurrentIndex(0);  // Animals
    EXPECT_EQ("cat zebra", listed(*view.wordList()));

    // The prompt enters the topic into info itself; the name it returns tells the view which topic
    // to show.
    view.setTopicPrompt([](TopicInfo &info) -> std::optional<std::u16string> {
        std::u16string name;
        AddTopic_Accept(info, u"Rivers", &name);
        return name;
    });
    view.addTopicButton()->click();
    EXPECT_EQ("Rivers", view.topics()->currentText().toStdString());
    view.okButton()->click();
    EXPECT_EQ(QDialog::Accepted, view.result());
    // One OK applies edits to several topics: "banana" survived two changes of topic, and Rivers
    // is stored last.
    EXPECT_EQ("Animals: cat ?9999 zebra ?" + std::to_string(kFixtureStaleUserId) +
                  " | Fruit: apple banana | Empty: | Rivers:",
              topics());
}

TEST_F(EditTopicsTest, WindowWithoutTopicsOpensThePromptByItself) {
    ASSERT_EQ(1, TVXDictMan_RemoveAllTopics());
    EditTopicsView view(std::nullopt);
    int prompted = 0;
    view.setTopicPrompt([&prompted](TopicInfo &) -> std::optional<std::u16string> {
        ++prompted;
        return std::nullopt;
    });
    view.show();
    EXPECT_FALSE(view.newWordField()->isEnabled());
    EXPECT_FALSE(view.exportButton()->isEnabled());
    EXPECT_FALSE(view.importButton()->isEnabled());
    // The prompt may open only once events run, so the loop spins until the poll sees it. If it
    // never opens, the deadline ends the loop after 5000 ms and the count of 0 fails the test
    // instead of hanging it.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (prompted) loop.quit();
    });
    poll.start(10);
    deadline.start(5000);
    loop.exec();
    EXPECT_EQ(1, prompted);
    // A cancelled prompt must leave no topic behind.
    EXPECT_EQ(0, view.topics()->count());
}
