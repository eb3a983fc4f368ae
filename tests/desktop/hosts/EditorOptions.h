// The command line both host editors take:
//   [--focus entry|view] [--title TITLE] [--x X] [--y Y]
//   [--entry-text TEXT] [--view-text TEXT] [--entry-kind plain|password|read-only]
//   [--menu no|yes] [--report-selection no|yes] [--report-text no|yes]
//   [--slow-long-selection MS] [--slow-word-selection MS]
#pragma once

#include <cstdlib>
#include <string>

struct EditorOptions {
    std::string focus = "entry";  // which widget takes the focus
    std::string title;            // the window's title; the editor names a default
    int x = 100;                  // the window's place on the screen
    int y = 100;
    std::string entryText;            // the single-line widget's first text
    std::string viewText;             // the multi-line widget's first text
    std::string entryKind = "plain";  // the single-line widget: plain, password or read-only
    bool menu = false;  // a menu bar with a "File" menu (mnemonic F) of "Open" and "Close"
    // Prints "selection START END" (character offsets; equal: the caret
    // there) on standard output whenever the single-line widget's selection
    // changes, as the change happens.
    bool reportSelection = false;
    // Prints "text TEXT" (UTF-8, newlines as \n) on standard output whenever
    // the focused widget's text changes: the test reads the host's text
    // this way where the accessibility bus cannot (an editor without it).
    bool reportText = false;
    // When set, the single-line widget takes this many milliseconds to
    // select more than one word (a selection longer than
    // kEditorLongSelection characters), holding its main loop as a large
    // document's editor does while it lays the selection out; the request
    // that selected is answered after it. The GTK editor only.
    int slowLongSelectionMs = 0;
    // The same for a selection of one word (1 to kEditorLongSelection
    // characters), as a busy editor answers every word selected while it is
    // read aloud. The GTK editor only.
    int slowWordSelectionMs = 0;
};

constexpr int kEditorLongSelection = 16;

// Reads the options after argv[0] into *options; false on an unknown
// option, a missing value, a focus other than "entry" or "view", an
// unknown entry kind or a menu other than "no" or "yes".
inline bool EditorParseOptions(int argc, char **argv, EditorOptions *options) {
    for (int i = 1; i < argc; i++) {
        std::string name = argv[i];
        if (i + 1 >= argc) return false;
        std::string value = argv[++i];
        if (name == "--focus" && (value == "entry" || value == "view")) {
            options->focus = value;
        } else if (name == "--title") {
            options->title = value;
        } else if (name == "--x") {
            options->x = atoi(value.c_str());
        } else if (name == "--y") {
            options->y = atoi(value.c_str());
        } else if (name == "--entry-text") {
            options->entryText = value;
        } else if (name == "--view-text") {
            options->viewText = value;
        } else if (name == "--entry-kind" &&
                   (value == "plain" || value == "password" || value == "read-only")) {
            options->entryKind = value;
        } else if (name == "--menu" && (value == "no" || value == "yes")) {
            options->menu = value == "yes";
        } else if (name == "--report-selection" && (value == "no" || value == "yes")) {
            options->reportSelection = value == "yes";
        } else if (name == "--report-text" && (value == "no" || value == "yes")) {
            options->reportText = value == "yes";
        } else if (name == "--slow-long-selection") {
            options->slowLongSelectionMs = atoi(value.c_str());
        } else if (name == "--slow-word-selection") {
            options->slowWordSelectionMs = atoi(value.c_str());
        } else {
            return false;
        }
    }
    return true;
}
