// Logic controller: the module that reacts to every keystroke, focus change
// and timer tick of the main program. Only the vocabulary test that the text
// navigators need while they look for sentence ends lives here; the
// controller installs it with CTextNavigatorW::SetAbbreviationTest.
#pragma once

// 1 when text (UTF-16, terminated) is an entry of the loaded vocabulary,
// found as TVXDictMan_FindBest finds it, letter case ignored; such an entry
// ending in a period ("Mr.") is an abbreviation, so the period ends no
// sentence. 0 for null text or when no vocabulary is fully loaded.
int LgkCtrl_IsValidAbbreviation(const unsigned short *text);
