// The answer script of the alerts and the progress panel. See MsgBoxScript.h.
#include "MapCommon/msgbox/MsgBoxScript.h"

#include "MapCommon/msgbox/MsgBoxInt.h"

namespace {
struct ScriptedAnswer {
    int button;
    std::string line;
};
}  // namespace

// Module state (main thread only).
static struct {
    bool installed = false;               // a script is in force
    std::vector<ScriptedAnswer> answers;  // answers still to give, in order
    size_t next = 0;                      // index of the next answer
    int stopAtPercent = -1;               // Stop is pressed from this percentage; -1 never
    std::vector<MsgBoxAsked> asked;       // alerts asked, in order
    std::vector<int> percentages;         // percentages shown, in order
} gScript;

void MsgBoxScript_Install(const MsgBoxScriptAnswer *answers, int count, int stopAtPercent) {
    gScript.answers.clear();
    for (int i = 0; answers != nullptr && i < count; i++) {
        gScript.answers.push_back({answers[i].button, answers[i].line ? answers[i].line : ""});
    }
    gScript.next = 0;
    gScript.stopAtPercent = stopAtPercent;
    gScript.asked.clear();
    gScript.percentages.clear();
    gScript.installed = true;
}

void MsgBoxScript_Remove() {
    gScript.installed = false;
    gScript.answers.clear();
    gScript.next = 0;
    gScript.stopAtPercent = -1;
}

int MsgBoxScript_IsInstalled() { return gScript.installed ? 1 : 0; }

std::vector<MsgBoxAsked> MsgBoxScript_Asked() { return gScript.asked; }

std::vector<int> MsgBoxScript_Percentages() { return gScript.percentages; }

int msgBoxScriptActive() { return gScript.installed ? 1 : 0; }

int msgBoxScriptAnswer(const MsgBoxAsked &asked, std::string *line) {
    gScript.asked.push_back(asked);
    if (gScript.next >= gScript.answers.size()) {
        if (line != nullptr) line->clear();
        return -1;
    }
    const ScriptedAnswer &a = gScript.answers[gScript.next++];
    if (line != nullptr) *line = a.line;
    return a.button;
}

int msgBoxScriptPercent(int percent) {
    gScript.percentages.push_back(percent);
    return gScript.stopAtPercent >= 0 && percent >= gScript.stopAtPercent ? 1 : 0;
}
