// The options menu: the pop-up menu behind the toolbar's options button.
// Its items are commands of the main menu (MMCommand, MainMenu.h) and run
// through MainMenu_Perform, so both menus do the same for the same item.
//
// Validation: the update item is off while the administrator preference
// "NoUpdate" is true; New User and Open User while lock mode forbids
// opening another vocabulary; the abbreviation switch while it forbids
// abbreviations; Open PDF while the PDF reader is not installed. The
// abbreviation item's check mark shows setting 8 (default on).
//
// Main thread only.
#pragma once

class QMenu;
class QWidget;

// What validation depends on.
struct OMMenuContext {
    int pdfViewerInstalled;  // the PDF reader is installed
    int noUpdate;            // "NoUpdate": 1 true, 0 false, -1 not set or not a boolean
    int openVocabAllowed;    // lock-mode feature 13
    int abbvexAllowed;       // lock-mode feature 10
};

// The context as the program stands now.
OMMenuContext OMMenu_CurrentContext();
// Whether command's item is enabled in the options menu; 0 for a command
// the menu does not hold.
int OMMenu_IsItemEnabled(int command, const OMMenuContext &context);

// A new options menu, validated for context, with the abbreviation check
// mark set; the caller owns it.
QMenu *OMMenu_Create(const OMMenuContext &context);
// Pops the menu up just below the lower-left corner of view's window
// (nothing for a null view) and returns when it has closed.
void OMMenu_ShowForView(QWidget *view);
