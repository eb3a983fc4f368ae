// Tests of the topic companion's window (topics/VarnelWindow.cpp) on Qt's
// offscreen platform.
//
// Texts: every text and tooltip comes from the companion's own table, not
// from the main program's table of the same keys, and the shipped table has
// them all.
//
// Over the link, with the main program's side (controller/
// VarnelInterface.cpp) in the same process over real ports: start-up loads
// the English topic data and places the window, a search fills the list and
// pushes the same words to the main program, selecting a word or resting
// the pointer on one has it spoken by the main program (at most one word
// every half second), export reaches the import dialogs, a parameter
// button re-filters and pushes again, and Clear empties both sides.
#include "topics/VarnelWindow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "MapCommon/LocStr.h"
#include "controller/VarnelInterface.h"
#include "platform/RunLoop.h"
#include "store/Kvn.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"
#include "tests/windowaudit/WindowAudit.h"
#include "topics/VarnelLogic.h"

#ifndef TAVIX_DEFAULT_DATA_DIR
#define TAVIX_DEFAULT_DATA_DIR "build/data"
#endif

namespace {

std::string g_spoken, g_opened;
std::vector<std::string> g_spokenAll;  // every text spoken, in order
std::u16string g_importSeed, g_importTopic, g_importText;

int recordSpeech(const unsigned short *text) {
    g_spoken.clear();
    for (; text != nullptr && *text != 0; ++text) g_spoken += (char)*text;
    g_spokenAll.push_back(g_spoken);
    return 1;
}

void recordAddress(const std::string &address) { g_opened = address; }

int chooseTopic(const std::u16string &seed, std::u16string *topic, void *) {
    g_importSeed = seed;
    *topic = u"Sport";
    return 1;
}

int importWords(const std::u16string &topic, const std::u16string &text, void *) {
    g_importTopic = topic;
    g_importText = text;
    return 1;
}

// Serves the run loop and Qt's events until done() or 15 s have passed.
bool serveUntil(const std::function<bool()> &done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        RunLoop_RunInMode(nullptr, kRunLoopDefaultMode, 0.02, 1);
        QApplication::processEvents();
    }
    return true;
}

std::u16string fromQ(const QString &text) {
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), (size_t)text.size());
}

// The main program's words, sorted.
std::vector<std::u16string> mainSideWords() {
    std::vector<std::u16string> words;
    for (int k = 0; k < VLIF_GetNumOfTopicWords(); ++k)
        words.emplace_back(reinterpret_cast<const char16_t *>(VLIF_GetTopicWordAt(k)));
    std::sort(words.begin(), words.end());
    return words;
}

// The window's words, sorted.
std::vector<std::u16string> listWords(WordListView *list) {
    std::vector<std::u16string> words;
    for (int64_t i = 0; i < list->NumberOfWords(); ++i)
        words.push_back(fromQ(list->WordAtIndex(i)));
    std::sort(words.begin(), words.end());
    return words;
}

// The run loop's clock, moved by the test.
double g_now = 0;
double fakeClock() { return g_now; }

// Moves the clock on and serves the timers that are due.
void advanceClock(double seconds) {
    g_now += seconds;
    RunLoop_RunInMode(nullptr, kRunLoopDefaultMode, 0, 1);
}

// Rests the pointer on row of the list.
void hoverRow(WordListView *list, int row) {
    WordTableView *table = list->tableView();
    table->hoverAt(table->visualRect(table->model()->index(row, 0)).center());
}

// The texts of the window that come by key: what it is, the text shown, the
// key and what follows the key's text.
struct KeyedText {
    const char *what;
    std::function<QString(VarnelWindow &)> shown;
    const char *key;
    const char *suffix;
};

QString menuTitle(VarnelWindow &w, int index) { return w.listMenu()->actions().at(index)->text(); }

const std::vector<KeyedText> &keyedTexts() {
    static const std::vector<KeyedText> texts = {
        {"window title", [](VarnelWindow &w) { return w.windowTitle(); }, "title", ""},
        {"OK", [](VarnelWindow &w) { return w.okButton()->text(); }, "OK", ""},
        {"Clear", [](VarnelWindow &w) { return w.clearButton()->text(); }, "Clear", ""},
        {"copy", [](VarnelWindow &w) { return w.headerButton(0)->text(); }, "Copy", ""},
        {"search", [](VarnelWindow &w) { return w.headerButton(1)->text(); }, "Search", ""},
        {"define", [](VarnelWindow &w) { return w.headerButton(2)->text(); }, "Define", ""},
        {"export", [](VarnelWindow &w) { return w.headerButton(3)->text(); }, "Export", ""},
        {"OK tip", [](VarnelWindow &w) { return w.okButton()->toolTip(); }, "tooltip3", ""},
        {"Clear tip", [](VarnelWindow &w) { return w.clearButton()->toolTip(); }, "tooltip4", ""},
        {"expand tip", [](VarnelWindow &w) { return w.expandButton()->toolTip(); }, "tooltip1", ""},
        {"copy tip", [](VarnelWindow &w) { return w.headerButton(0)->toolTip(); }, "tooltip8",
         " (Ctrl+C)"},
        {"search tip", [](VarnelWindow &w) { return w.headerButton(1)->toolTip(); }, "tooltip9",
         " (Ctrl+F)"},
        {"define tip", [](VarnelWindow &w) { return w.headerButton(2)->toolTip(); }, "tooltip10",
         " (Ctrl+/)"},
        {"export tip", [](VarnelWindow &w) { return w.headerButton(3)->toolTip(); }, "tooltip17",
         ""},
        {"25 words tip", [](VarnelWindow &w) { return w.maxWordsButton(0)->toolTip(); }, "tooltip5",
         " 25"},
        {"200 words tip", [](VarnelWindow &w) { return w.maxWordsButton(4)->toolTip(); },
         "tooltip5", " 200"},
        {"commonness 1 tip", [](VarnelWindow &w) { return w.commonnessButton(0)->toolTip(); },
         "tooltip6", " 1"},
        {"commonness 5 tip", [](VarnelWindow &w) { return w.commonnessButton(4)->toolTip(); },
         "tooltip6", " 5"},
        {"menu define", [](VarnelWindow &w) { return menuTitle(w, 0); }, "tooltip10", ""},
        {"menu define 2", [](VarnelWindow &w) { return menuTitle(w, 1); }, "tooltip16", ""},
        {"menu search", [](VarnelWindow &w) { return menuTitle(w, 2); }, "tooltip9", ""},
        {"menu copy", [](VarnelWindow &w) { return menuTitle(w, 3); }, "tooltip8", ""},
        {"menu speak", [](VarnelWindow &w) { return menuTitle(w, 4); }, "tooltip15", ""},
        {"menu select all", [](VarnelWindow &w) { return menuTitle(w, 6); }, "tooltip12", ""},
        {"menu deselect all", [](VarnelWindow &w) { return menuTitle(w, 7); }, "tooltip13", ""},
        {"menu cancel", [](VarnelWindow &w) { return menuTitle(w, 9); }, "tooltip14", ""},
    };
    return texts;
}

}  // namespace

// Every text comes from the companion's table; the main program's table,
// which holds keys of the same names, is not asked.
TEST(VarnelWindow, TextsComeFromTheCompanionsTable) {
    TestEnvironment env({"TAVIX_RESOURCES"});
    TestTempFolder resources;
    ASSERT_EQ(0, mkdir(resources.file("en.lproj").c_str(), 0700));
    std::string companion, main;
    for (const KeyedText &t : keyedTexts()) {
        companion += std::string(t.key) + " = varnel " + t.key + "\n";
        main += std::string(t.key) + " = main " + t.key + "\n";
    }
    companion += "tooltip2 = varnel tooltip2\n";
    main += "tooltip2 = main tooltip2\n";
    ASSERT_TRUE(TestWriteFile(resources.file("en.lproj/VarnelLocalizable.strings"), companion));
    ASSERT_TRUE(TestWriteFile(resources.file("en.lproj/Localizable.strings"), main));
    setenv("TAVIX_RESOURCES", resources.path().c_str(), 1);
    LocStr_Reset();
    {
        VarnelWindow window({"Varnel"});
        for (const KeyedText &t : keyedTexts())
            EXPECT_EQ(QString::fromUtf8(std::string("varnel ") + t.key + t.suffix), t.shown(window))
                << t.what;
        ASSERT_EQ(10, window.listMenu()->actions().size());
        EXPECT_TRUE(window.listMenu()->actions().at(5)->isSeparator());
        EXPECT_TRUE(window.listMenu()->actions().at(8)->isSeparator());
        // The expand button's tip says what a click does next.
        window.expandButton()->setChecked(true);
        EXPECT_EQ(QStringLiteral("varnel tooltip2"), window.expandButton()->toolTip());
        window.expandButton()->setChecked(false);
        EXPECT_EQ(QStringLiteral("varnel tooltip1"), window.expandButton()->toolTip());
    }
    LocStr_Reset();
}

// At its placed size, with its settings rows shown, the window shows its
// whole texts and names every control, in English and in a longer language.
TEST(VarnelWindow, ShowsItsWholeTextsAndNamesItsControls) {
    LocStr_Reset();
    const std::vector<std::string> found = WindowAudit_InLanguages(
        [] { return new VarnelWindow({"Varnel"}); },
        [](QWidget *window) {
            static_cast<VarnelWindow *>(window)->expandButton()->setChecked(true);
        });
    EXPECT_TRUE(found.empty()) << WindowAudit_Join(found);
}

// The shipped table has a text for every key the window shows.
TEST(VarnelWindow, ShippedTableHasEveryText) {
    LocStr_Reset();
    std::vector<const char *> keys = {"tooltip2"};
    for (const KeyedText &t : keyedTexts()) keys.push_back(t.key);
    for (const char *key : keys) EXPECT_STRNE("", LocStr_Get(kVarnelStringTable, key, "")) << key;
}

TEST(VarnelWindow, SearchSpeakExportAndClearOverTheLink) {
    const char *dataEnv = getenv("TAVIX_DATA_DIR");
    const std::string data = dataEnv != nullptr ? dataEnv : TAVIX_DEFAULT_DATA_DIR;
    struct stat st = {};
    if (stat((data + "/en_std").c_str(), &st) != 0) GTEST_SKIP() << "no English data folder";
    const std::string root = getenv("TAVIX_ROOT");
    mkdir((root + "/shared").c_str(), 0700);
    mkdir((root + "/shared/Tavix").c_str(), 0700);
    char real[4096];
    ASSERT_NE(nullptr, realpath(data.c_str(), real));
    ASSERT_EQ(0, symlink(real, (root + "/shared/Tavix/Varnels").c_str()));
    mkdir((root + "/ports").c_str(), 0700);
    setenv("TAVIX_PORT_DIR", (root + "/ports").c_str(), 1);

    ASSERT_EQ(1, VLIF_Init());
    VLIF_SetSpeaker(recordSpeech);
    const VLIFImportHooks hooks = {chooseTopic, importWords, nullptr};
    VLIF_SetImportHooks(&hooks);
    {
        VarnelWindow window(
            {"Varnel", "-TVXVOCAB", "1_2_1_75_85", "-tvxrect", "10,20,300,40", "-tvxvocab"});
        ASSERT_EQ(1, window.start());
        ASSERT_TRUE(serveUntil([&] { return window.controlsEnabled(); }));
        // Speech is paced on the run loop's clock, which the test moves.
        g_now = RunLoop_Now();
        RunLoop_SetClock(fakeClock);
        EXPECT_EQ(QRect(10, 64, 260, 400), window.geometry());
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(window.headerButton(i)->isEnabled()) << i;

        window.seedField()->setText(QStringLiteral("  football  "));
        window.search();
        WordListView *list = window.list();
        ASSERT_GT(list->NumberOfWords(), 2);
        EXPECT_EQ(QStringLiteral("football"), window.seedField()->text());
        ASSERT_TRUE(serveUntil([&] { return VLIF_GetNumOfTopicWords() > 0; }));
        EXPECT_EQ(listWords(list), mainSideWords());
        EXPECT_EQ(u"football",
                  std::u16string(reinterpret_cast<const char16_t *>(VLIF_GetCurrentSeeds())));
        EXPECT_FALSE(window.headerButton(0)->isEnabled());  // copy needs a selection
        EXPECT_TRUE(window.headerButton(3)->isEnabled());   // export

        // Selecting a word speaks it through the main program and enables
        // the row commands.
        list->deselectAll();
        advanceClock(1.0);
        list->selectRow(0);
        const std::string first = list->WordAtIndex(0).toStdString();
        ASSERT_TRUE(serveUntil([&] { return g_spoken == first; }));
        EXPECT_TRUE(window.headerButton(0)->isEnabled());
        EXPECT_TRUE(window.headerButton(2)->isEnabled());  // define

        // Keys of the list: Control+/ looks the selected word up, Escape
        // deselects; a right-click on another row defines that one.
        window.setAddressOpener(recordAddress);
        EXPECT_EQ(1, window.listKey(Qt::Key_Slash, Qt::ControlModifier, false));
        EXPECT_EQ(0u, g_opened.find("https://")) << g_opened;
        EXPECT_NE(std::string::npos, g_opened.find("define%3A" + VWL_PercentEncode(first)))
            << g_opened;
        window.onDefine(true, 1, true);
        EXPECT_NE(std::string::npos,
                  g_opened.find("wd=" + VWL_PercentEncode(list->WordAtIndex(1).toStdString())));
        EXPECT_EQ(0, window.listKey(Qt::Key_Slash, Qt::ControlModifier, true));  // repeat
        EXPECT_EQ(1, window.listKey(Qt::Key_Escape, 0, false));
        EXPECT_TRUE(list->getSelectedRows().empty());
        EXPECT_FALSE(window.headerButton(0)->isEnabled());
        window.setAddressOpener(nullptr);

        // Resting the pointer on a word speaks it once the list's hover
        // wait has passed; a word spoken less than half a second before
        // keeps it silent, and a pointer that left the rows speaks nothing.
        window.show();
        QApplication::processEvents();
        const std::string second = list->WordAtIndex(1).toStdString();
        const std::string third = list->WordAtIndex(2).toStdString();
        g_spokenAll.clear();
        advanceClock(1.0);
        hoverRow(list, 1);
        EXPECT_TRUE(list->isSpeechTimerArmed());
        advanceClock(kWLVHoverSpeechDelay);
        ASSERT_TRUE(serveUntil([&] { return g_spoken == second; }));
        hoverRow(list, 2);
        advanceClock(kWLVHoverSpeechDelay - 0.3);
        list->selectRow(0);  // spoken now: the hover comes 0.3 s later
        advanceClock(0.3);
        hoverRow(list, 1);
        list->tableView()->hoverExited();
        EXPECT_FALSE(list->isSpeechTimerArmed());
        advanceClock(kWLVHoverSpeechDelay);
        hoverRow(list, 2);
        advanceClock(kWLVHoverSpeechDelay);
        ASSERT_TRUE(serveUntil([&] { return g_spoken == third; }));
        EXPECT_EQ((std::vector<std::string>{second, first, third}), g_spokenAll);
        list->deselectAll();
        list->selectRow(0);

        window.onExport();
        ASSERT_TRUE(serveUntil([] { return !g_importText.empty(); }));
        EXPECT_EQ(u"football", g_importSeed);
        EXPECT_EQ(u"Sport", g_importTopic);
        EXPECT_EQ(fromQ(list->WordAtIndex(0)) + u"\n", g_importText);

        // Fewer words: the engine re-filters and the main program follows.
        const int64_t before = list->NumberOfWords();
        window.setMaxWordsButton(0);  // 25
        EXPECT_LE(list->NumberOfWords(), 25);
        ASSERT_TRUE(serveUntil([&] { return VLIF_GetNumOfTopicWords() == list->NumberOfWords(); }));
        EXPECT_EQ(listWords(list), mainSideWords());
        if (before > 25) {
            EXPECT_LT(list->NumberOfWords(), before);
        }

        window.clearAll();
        EXPECT_EQ(0, list->NumberOfWords());
        ASSERT_TRUE(serveUntil([] { return VLIF_GetNumOfTopicWords() == 0; }));
        EXPECT_EQ(nullptr, VLIF_GetCurrentSeeds());
    }
    RunLoop_SetClock(nullptr);
    VLIF_Deinit();
    VLIF_SetSpeaker(nullptr);
    VLIF_SetImportHooks(nullptr);
    Kvn_unload();
}
