// CMSWordNavigatorW: the text navigator that drives a word processor
// through the handlers of the helper script "MSWordNavigator" in the
// resources' "Scripts" folder (HostScript.h). Handlers and their answers
// (each an array of strings; numbers as decimal text):
//
//   handler                   parameters         answer
//   init                      -                  one nonzero number
//   getSelectionRange         -                  location, length
//   getDocSize                -                  length
//   setSelectionRange         start, length      (any)
//   getTextForRange           start, length      location, length, text
//   getSelectedTextNoIndex    -                  text
//
// A handler that fails or answers another number of strings makes the
// operation answer 0; every operation but Init and Close fails without a
// loaded script. Nothing is shown to the user. Main thread only.
//
// Overlapping selections: a module-wide flag marks a running
// "setSelectionRange". A SetHighlightRange that arrives meanwhile (from a
// nested run of the loop) does not call the script: it leaves its range
// pending, replacing any pending one, and answers 1; the running call
// then applies the latest pending range before it returns, and answers
// that call's result.
#pragma once

#include "host/navigator/TextNavigator.h"

typedef struct HostScript HostScript;

// The script's file name in the "Scripts" folder.
#define kMSWordNavigatorScript "MSWordNavigator"

class CMSWordNavigatorW : public CTextNavigatorW {
public:
    CMSWordNavigatorW() = default;
    // Unloads the script.
    ~CMSWordNavigatorW() override;

    // Loads the script and calls "init"; fails when a script is already
    // loaded, it cannot be loaded, or "init" does not answer one nonzero
    // number. Then the document's ranges' result.
    int Init() override;
    // Unloads the script; 1.
    int Close() override;
    int GetHighlightRange(int *start, int *end) override;
    int GetDocumentLimits(int *start, int *end) override;
    // Selects from min(a', b') for |a' - b'| units, a' and b' the arguments
    // raised to at least 0.
    int SetHighlightRange(int a, int b) override;
    // 1 while a script is loaded.
    int IsTargetValid() override;
    // 1.
    int IsLiner() override;
    int GetSelectedTextNoIndex(CFlexStr<unsigned short> &text) override;
    // Asks for the range as SetHighlightRange orders it; text gets at most
    // maxLength units of the answer's text while *gotEnd still reports the
    // answer's location plus length.
    int GetDocumentSubRangeText(int a, int b, CFlexStr<unsigned short> &text, int maxLength,
                                int *gotStart, int *gotEnd) override;

private:
    HostScript *m_hScript = nullptr;  // the loaded script, null when none
};
