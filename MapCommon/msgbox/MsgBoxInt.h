// Shared inside MapCommon/msgbox: the answer script's state, which the
// alerts and the progress panel both consult. No other folder includes it.
#pragma once

#include <string>
#include <vector>

#include "MapCommon/msgbox/MsgBoxScript.h"

// 1 while a script is installed.
int msgBoxScriptActive();

// Records an alert and gives the script's next answer: the button index
// (-1 when the script has run out) and, when the alert has an entry, the
// typed text in *line.
int msgBoxScriptAnswer(const MsgBoxAsked &asked, std::string *line);

// Records a percentage shown; 1 when the script presses Stop at it.
int msgBoxScriptPercent(int percent);
