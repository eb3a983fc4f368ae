// Smoke test of the topic companion's window (topics/VarnelWindow.cpp) on
// Qt's offscreen platform, with the main program's side of the link
// (controller/VarnelInterface.cpp) in the same process over real ports:
// start-up loads the English topic data and places the window, a search
// fills the list and pushes the same words to the main program, selecting
// a word has it spoken, export reaches the import dialogs, a parameter
// button re-filters and pushes again, and Clear empties both sides.
#include "topics/VarnelWindow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "controller/VarnelInterface.h"
#include "platform/RunLoop.h"
#include "store/Kvn.h"
#include "topics/VarnelLogic.h"

#ifndef TAVIX_DEFAULT_DATA_DIR
#define TAVIX_DEFAULT_DATA_DIR "build/data"
#endif

namespace {

std::string g_spoken, g_opened;
std::u16string g_importSeed, g_importTopic, g_importText;

int recordSpeech(const unsigned short *text) {
    g_spoken.clear();
    for (; text != nullptr && *text != 0; ++text) g_spoken += (char)*text;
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

// The main program's table as one "word,word," line.
std::u16string mainSideWords() {
    std::u16string words;
    for (int k = 0; k < VLIF_GetNumOfTopicWords(); ++k)
        words += std::u16string(reinterpret_cast<const char16_t *>(VLIF_GetTopicWordAt(k))) + u",";
    return words;
}

std::u16string listWords(VarnelWordList *list) {
    std::u16string words;
    for (int i = 0; i < list->numberOfWords(); ++i) words += fromQ(list->wordAt(i)) + u",";
    return words;
}

}  // namespace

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
        EXPECT_EQ(QRect(10, 64, 260, 400), window.geometry());
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(window.headerButton(i)->isEnabled()) << i;

        window.seedField()->setText(QStringLiteral("  football  "));
        window.search();
        VarnelWordList *list = window.list();
        ASSERT_GT(list->numberOfWords(), 0);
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
        static_cast<QListWidget *>(list->widget())->item(0)->setSelected(true);
        const std::string first = list->wordAt(0).toStdString();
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
                  g_opened.find("wd=" + VWL_PercentEncode(list->wordAt(1).toStdString())));
        EXPECT_EQ(0, window.listKey(Qt::Key_Slash, Qt::ControlModifier, true));  // repeat
        EXPECT_EQ(1, window.listKey(Qt::Key_Escape, 0, false));
        EXPECT_TRUE(list->selectedRows().empty());
        EXPECT_FALSE(window.headerButton(0)->isEnabled());
        window.setAddressOpener(nullptr);
        static_cast<QListWidget *>(list->widget())->item(0)->setSelected(true);

        window.onExport();
        ASSERT_TRUE(serveUntil([] { return !g_importText.empty(); }));
        EXPECT_EQ(u"football", g_importSeed);
        EXPECT_EQ(u"Sport", g_importTopic);
        EXPECT_EQ(fromQ(list->wordAt(0)) + u"\n", g_importText);

        // Fewer words: the engine re-filters and the main program follows.
        const int before = list->numberOfWords();
        window.setMaxWordsButton(0);  // 25
        EXPECT_LE(list->numberOfWords(), 25);
        ASSERT_TRUE(serveUntil([&] { return VLIF_GetNumOfTopicWords() == list->numberOfWords(); }));
        EXPECT_EQ(listWords(list), mainSideWords());
        if (before > 25) {
            EXPECT_LT(list->numberOfWords(), before);
        }

        window.clearAll();
        EXPECT_EQ(0, list->numberOfWords());
        ASSERT_TRUE(serveUntil([] { return VLIF_GetNumOfTopicWords() == 0; }));
        EXPECT_EQ(nullptr, VLIF_GetCurrentSeeds());
    }
    VLIF_Deinit();
    VLIF_SetSpeaker(nullptr);
    VLIF_SetImportHooks(nullptr);
    Kvn_unload();
}
