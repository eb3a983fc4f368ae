// The fixture of the end-to-end tests: the GTK editor as the host, TVXIME as
// the session's input method, Tavix with a small vocabulary (ChainWords.json
// through the vocabulary generator) and the silent speech engine, and the
// test as the tester on the tester link and as the trace window
// (DeskChain.h). Every wait is on an event with a deadline.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "MapCommon/PList.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManGate.h"
#include "store/TVXDictManProps.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskChain.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

// How long one step may take: generous for a loaded machine, and every wait
// ends as soon as its event comes.
constexpr double kStepSeconds = 10.0;

// A word of a text: its offset and length in characters.
struct Word {
    int start;
    int nChars;
};

// The words of an ASCII text, as the speech engine splits it.
inline std::vector<Word> wordsOf(const std::string &text) {
    std::vector<Word> words;
    for (size_t i = 0; i < text.size();) {
        if (!isalnum((unsigned char)text[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < text.size() && isalnum((unsigned char)text[i])) ++i;
        words.push_back(Word{(int)start, (int)(i - start)});
    }
    return words;
}

class TavixChain : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        TestChild generator;
        ASSERT_TRUE(generator.start(GEN_VOCAB_PATH, {"--words", CHAIN_WORDS_PATH, "--out",
                                                     m_data.path(), "--start-words", "15"}));
        ASSERT_EQ(generator.waitExit(30.0), 0);
        ASSERT_NO_FATAL_FAILURE(prepareVocabulary());
    }

    // The generated vocabulary with an abbreviation, and with abbreviations,
    // auto-capitalisation and auto-punctuation (two spaces after a sentence)
    // on. The last two act only on a punctuation mark typed right after a
    // chosen word: typed text alone ("the cat sat. the ", "the cat sat  ")
    // stays as typed.
    void prepareVocabulary() {
        const std::string vocabulary = m_data.path() + "/USEnglish.vxv";
        ASSERT_EQ(TVXDictMan_Load(TestWidePath(vocabulary), TestWidePath(m_data.path())), 0);
        PListInfo *settings = TVXDictMan_GetPropertyListHandle();
        bool ok = settings != nullptr;
        for (const auto &setting : {std::pair<int, int>{8, 1}, {15, 1}, {57, 1}, {10, 2}})
            ok = ok && PLST_SetPropertyDWord(settings, setting.first, setting.second, 1);
        ok = ok && TVXDictMan_AbbvExAdd(TestWide(u"brb"), TestWide(u"be right back"));
        ok = ok && TVXDictMan_Save() == 0;
        TVXDictMan_Unload();
        ASSERT_TRUE(ok);
    }

    void start(const DeskHostOptions &options = DeskHostOptions()) {
        DeskChainPaths paths;
        paths.tavix = TAVIX_PATH;
        paths.tvxime = TVXIME_PATH;
        paths.editor = GTK_EDITOR_PATH;
        paths.resources = RESOURCES_PATH;
        paths.data = m_data.path();
        ASSERT_TRUE(m_chain.start(paths, options)) << m_chain.error() << traceTail();
    }

    // The last trace lines of the main program, for a failure's message.
    std::string traceTail() const {
        const std::vector<std::string> &lines = m_chain.traceLines();
        std::string out = "\n-- trace --\n";
        for (size_t i = lines.size() > 400 ? lines.size() - 400 : 0; i < lines.size(); ++i)
            out += lines[i] + "\n";
        return out;
    }

    // Types text as a user and waits for a list holding word; that list.
    std::vector<std::string> typeUntilOffered(const std::string &text, const std::string &word) {
        size_t mark = m_chain.events().size();
        EXPECT_TRUE(DeskTypeText(text));
        int at = m_chain.waitForListWith(word, mark, kStepSeconds);
        EXPECT_GE(at, 0) << "no list with \"" << word << "\" after \"" << text << "\""
                         << traceTail();
        return at >= 0 ? m_chain.events()[at].words : std::vector<std::string>();
    }

    // Presses the number key of word in list.
    void choose(const std::vector<std::string> &list, const std::string &word) {
        auto it = std::find(list.begin(), list.end(), word);
        ASSERT_NE(it, list.end()) << DeskJoined(list);
        int number = (int)(it - list.begin()) + 1;
        ASSERT_LE(number, 9) << DeskJoined(list);
        ASSERT_TRUE(DeskTypeText(std::to_string(number)));
    }

    // Walks the open menu with the Down key until the item named name has
    // the focus, and chooses it with Return. A Down pressed before the menu
    // is up gives no focus event and is pressed again. Needs
    // DeskWatchFocus().
    void chooseMenuItem(const std::string &name) {
        const double deadline = DeskNow() + kStepSeconds;
        size_t seen = DeskFocusedNames().size();
        bool found = false;
        while (!found && DeskNow() < deadline) {
            ASSERT_TRUE(DeskPressCombo("Down"));
            if (!m_chain.waitFor([&]() { return DeskFocusedNames().size() > seen; }, 1.0)) continue;
            seen = DeskFocusedNames().size();
            found = DeskFocusedNames().back() == name;
        }
        ASSERT_TRUE(found) << "focused: " << DeskJoined(DeskFocusedNames());
        ASSERT_TRUE(DeskPressCombo("Return"));
    }

    void expectText(const std::string &text, int caret) {
        DeskTextState state;
        EXPECT_TRUE(m_chain.waitForText(text, caret, kStepSeconds, &state))
            << "editor has \"" << state.text << "\" caret " << state.caret << traceTail();
    }

    TestTempFolder m_data;
    DeskChain m_chain;
};
