// PlatAccessRole: what kind of element an accessibility element is (a
// window, a dialog, a text field, a menu...) and where it is on the screen,
// for code that sorts focus and window events.
//
// Like PlatAccess: every call answers the "unknown" value on any failure
// (no bus, the element has gone, the application does not answer within
// kPlatAccessCallTimeoutMs); calls are made from one thread.
#pragma once

#include "platform/desktop/PlatAccess.h"

// The kinds the callers tell apart; every other role is kPlatRoleOther.
enum PlatRoleKind {
    kPlatRoleUnknown = 0,  // the role could not be read
    kPlatRoleApplication,
    kPlatRoleWindow,      // a top-level window (frame) or a window without a frame
    kPlatRoleDialog,      // a dialog, an alert, a file chooser
    kPlatRoleTextField,   // a single-line text entry
    kPlatRoleTextArea,    // a multi-line text, a document's text
    kPlatRoleStaticText,  // a label
    kPlatRolePassword,    // a password field
    kPlatRoleMenu,        // a menu (a pop-up or one of a menu bar)
    kPlatRoleMenuBar,
    kPlatRoleMenuItem,
    kPlatRoleOther,
};

// The element's kind (read afresh); kPlatRoleUnknown for null or failure.
PlatRoleKind PlatAccessRole_Get(PlatAccessElement *element);

// The element's frame on the screen (pixels, origin top left). 1, or 0.
int PlatAccessRole_GetFrame(PlatAccessElement *element, PlatAccessRect *rect);

// 1 when the element's role name or its localized role name contains
// "dialog" in any letter case (a window the toolkit marks as a dialog),
// else 0.
int PlatAccessRole_NamesDialog(PlatAccessElement *element);
