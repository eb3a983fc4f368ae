// Test support for the vocabulary editors: the small vocabulary of
// TVXDictManFixture loaded in a temporary folder, a two-column word list for
// the editor under test, alerts answered from a script (every alert's
// message recorded as its key when it has one), and short descriptions of
// the list.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "MapCommon/msgbox/MsgBoxScript.h"
#include "tests/store/TVXDictManFixture.h"
#include "ui/EditorList.h"
#include "ui/FilePanel.h"
#include "ui/Localizable.h"
#include "ui/WordListView.h"

// UTF-8 of UTF-16 text.
inline std::string EditorNarrow(const std::u16string &text) {
    return QString::fromStdU16String(text).toUtf8().toStdString();
}

class EditorFixture : public TVXDictManFixture {
protected:
    void SetUp() override {
        TVXDictManFixture::SetUp();
        WordListView_SetLanguage(TVXDictMan_GetLanguage());
        list = std::make_unique<WordListView2>();
        answer({});
    }
    void TearDown() override {
        MsgBoxScript_Remove();
        FilePanel_RemoveScript();
        list.reset();
        TVXDictManFixture::TearDown();
    }

    // Installs alert answers (button indexes), forgetting earlier alerts.
    void answer(std::initializer_list<int> buttons) {
        std::vector<MsgBoxScriptAnswer> answers;
        for (int button : buttons) answers.push_back({button, nullptr});
        MsgBoxScript_Install(answers.data(), (int)answers.size(), -1);
    }

    // The alerts shown since the last answer(), each as the key among keys
    // whose text it showed (else its text), joined by spaces.
    static std::string alerts(std::initializer_list<const char *> keys = {}) {
        static const char *const known[] = {
            "myWord2", "myWord3", "myWord4", "File1", "File2",  "File25", "UnappliedUsage",
            "abbv1",   "abbv2",   "abbv3",   "abbv4", "abbv11", "abbv12", "prnc1",
            "prnc6",   "prnc7",   "prnc8",   "prnc9", "pron5"};
        std::string out;
        for (const MsgBoxAsked &asked : MsgBoxScript_Asked()) {
            std::string shown = asked.message;
            for (const char *key : known)
                if (asked.message == Loc_Text(key).toStdString()) shown = key;
            for (const char *key : keys)
                if (asked.message == Loc_Text(key).toStdString()) shown = key;
            out += (out.empty() ? "" : " ") + shown;
        }
        return out;
    }

    // The list as "word|text word ..." ("|text" only when there is one).
    std::string rows() const {
        std::string out;
        for (const EditorRow &row : EdList_Rows(list.get()))
            out += (out.empty() ? "" : " ") + EditorNarrow(row.word) +
                   (row.text.empty() ? "" : "|" + EditorNarrow(row.text));
        return out;
    }

    int rowOf(const std::u16string &word) const { return EdList_Find(list.get(), word); }

    QString file(const char *name) const { return QString::fromStdString(path(name)); }

    std::unique_ptr<WordListView2> list;
};
