// Test support for the topic editing tests: the store tests' small
// vocabulary (topics 0 "Animals": cat, zebra and two stale ids; 1 "Fruit":
// apple; 2 "Empty"), alerts and file panels answered by script, the search
// page opener and the calls up into the logic controller recorded, and a
// one-line description of the vocabulary's topics.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/msgbox/MsgBoxScript.h"
#include "store/TVXDictManTopics.h"
#include "tests/store/TVXDictManFixture.h"
#include "ui/logic/FilePanel.h"
#include "ui/logic/MyTopics.h"
#include "ui/logic/UILink.h"

struct TopicCalls {
    std::vector<int> topicChanges;    // UIL_TopicChange indexes in order
    std::vector<std::string> spoken;  // UIL_Speak texts
    std::vector<std::string> opened;  // addresses given to the opener
};
inline TopicCalls g_topicCalls;

class TopicFixture : public TVXDictManFixture {
protected:
    void SetUp() override {
        TVXDictManFixture::SetUp();
        g_topicCalls = TopicCalls();
        UILinkCalls calls = {};
        calls.topicChange = [](int index) {
            g_topicCalls.topicChanges.push_back(index);
            return 1;
        };
        calls.speak = [](const unsigned short *text, int) {
            g_topicCalls.spoken.push_back(FixtureNarrow(text));
            return 1;
        };
        UIL_Install(&calls);
        MyTopics_SetUrlOpener([](const QString &address) {
            g_topicCalls.opened.push_back(address.toStdString());
            return true;
        });
        answers({});
        FilePanel_InstallScript({});
    }
    void TearDown() override {
        // Alerts queued for a later turn are answered by the script still.
        QCoreApplication::processEvents();
        MyTopics_SetUrlOpener(nullptr);
        UIL_Install(nullptr);
        MsgBoxScript_Remove();
        FilePanel_RemoveScript();
        TVXDictManFixture::TearDown();
    }

    // Alert answers in order (the button index each), then Cancel-like -1.
    void answers(std::vector<int> buttons) {
        m_answers.clear();
        for (int b : buttons) m_answers.push_back({b, nullptr});
        MsgBoxScript_Install(m_answers.data(), (int)m_answers.size(), -1);
    }
    // The messages of the alerts asked so far.
    static std::vector<std::string> alerts() {
        std::vector<std::string> out;
        for (const MsgBoxAsked &asked : MsgBoxScript_Asked()) out.push_back(asked.message);
        return out;
    }

    // Every topic as "Name: word word", separated by " | " ("?id" for an id
    // no dictionary holds).
    static std::string topics() {
        std::string out;
        for (int t = 0; t < TVXDictMan_GetTopicCount(); ++t) {
            std::string words = topicWords(t);
            out += (t ? " | " : "") + FixtureNarrow(TVXDictMan_GetTopicNameAt(t)) + ":" +
                   (words.empty() ? "" : " " + words);
        }
        return out;
    }
    static std::string spellingWords() { return wordsWith(kTVXDictFlagSpelling); }

    std::vector<MsgBoxScriptAnswer> m_answers;
};

inline std::u16string U(const char *ascii) { return std::u16string(ascii, ascii + strlen(ascii)); }
