// The topic companion window's decisions without a display (prefix VWL_):
// which header buttons are enabled, which parameter buttons are on, where
// the window goes beside the toolbar, which rows a list command takes, the
// web addresses of the search and define commands, and when a word is
// spoken. The window (VarnelWindow.h) asks these and does what they say.
//
// Coordinates are screen points with the origin at the top left (the
// desktop's), y growing downwards.
#pragma once

#include <string>
#include <vector>

// The window's size when placed beside the toolbar at start-up.
enum { kVWLPlacedWidth = 260, kVWLPlacedHeight = 400, kVWLToolbarGap = 4 };
// The content size given at the first show.
enum { kVWLFirstShowWidth = 260, kVWLFirstShowHeight = 520 };

// Values of the two parameter rows, in button order.
inline constexpr int kVWLMaxWordValues[5] = {25, 50, 75, 100, 200};
inline constexpr int kVWLCommonnessValues[5] = {10, 50, 85, 93, 98};
// Values used when no button of a row is on.
enum { kVWLDefaultMaxWords = 75, kVWLDefaultCommonness = 85 };

struct VWLRect {
    int x, y, w, h;
};

// The header buttons' states.
struct VWLHeader {
    bool copy, search, define, exportList;
};

// nEngineWords: the engine's topic words; seedUnits: the trimmed seed's
// length; nSelected: selected rows; nListWords: words in the list.
VWLHeader VWL_HeaderButtons(int nEngineWords, int seedUnits, int nSelected, int nListWords);

// The buttons (indexes 0..4) that show the engine's parameters.
int VWL_MaxWordsButton(int maxWords);
int VWL_CommonnessButton(int generality);
// The parameters of the buttons that are on (index -1: none on).
int VWL_MaxWordsOf(int button);
int VWL_CommonnessOf(int button);

// The window's frame at start-up beside toolbar, on the screen whose
// visible area is visible (kVWLPlacedWidth x kVWLPlacedHeight): below the
// toolbar, or above it when there is no room below but room above; its left
// edge at the toolbar's; in every case moved wholly inside visible.
VWLRect VWL_PlaceForToolbar(const VWLRect &toolbar, const VWLRect &visible);

// The window's top-left corner when shown for the main program: its right
// edge on the toolbar's right edge, its top on the toolbar's bottom, or its
// bottom on the toolbar's top when there is room above but none below;
// then, with a visible area (that of the toolbar's screen), moved wholly
// inside it. false (keep the place) when a value of toolbar is negative.
bool VWL_ShowOrigin(const double toolbar[4], int windowWidth, int windowHeight,
                    const VWLRect *visible, int *x, int *y);

// Rows (ascending) a list command takes. fromMenu: the command came from
// the context menu with clickedRow (-1: none) under the pointer.
enum VWLCommand { kVWLCopy, kVWLSearch, kVWLDefine, kVWLSpeak };
std::vector<int> VWL_TargetRows(VWLCommand command, bool fromMenu, int clickedRow,
                                const std::vector<int> &selected);

// Percent-encodes UTF-8 text: letters, digits and "-._~" stay, every other
// byte becomes %XX.
std::string VWL_PercentEncode(const std::string &utf8);
// The web search address for seed and words (UTF-8; each quoted).
std::string VWL_SearchAddress(const std::string &seed, const std::vector<std::string> &words);
// The define address for word: the first engine, or with second the second
// one; french uses the French define word. Every address is https.
std::string VWL_DefineAddress(const std::string &word, bool french, bool second);

// Whether a word is spoken now: more than half a second since the last
// speech decision and row inside the engine's words.
bool VWL_SpeakDue(double now, double lastSpeak, int row, int nEngineWords);

// Trims spaces and tabs from both ends.
std::u16string VWL_Trim(const std::u16string &text);
