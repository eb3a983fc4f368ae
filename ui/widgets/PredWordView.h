// PredWordView (PWV_): the three floating panels of the prediction list on
// Qt Widgets - the prediction panel with the rows, the example panel beside
// the hilited row and the sub-list panel. They are tool windows that stay
// on top and never take the focus, so the user's text keeps it. All
// content, sizes and hilites come from the list model (PredWordList); the
// panels measure text in their font, place themselves (PredPlacement), draw
// and report user moves back to the model.
//
// Needs a QApplication on the calling thread; without one PWV_GetQtOps's
// init answers 0. Main thread only.
//
// Fonts: the face the user's settings name (an empty one means "Helvetica")
// becomes the installed family that draws it (InstalledFont.h): itself when
// installed, else the family fontconfig substitutes, so that the face kept,
// traced and shown is one the machine has. Sizes are pixels at scale 1
// ("points" as the settings mean them); a size of 0 or less draws at 14.
#pragma once

#include "ui/logic/PredViewOps.h"

class QWidget;

// The Qt panels as the model's view table.
PredViewOps PWV_GetQtOps();

// The panels (null until the model's PWL_Init made them): for tests that
// grab their image.
QWidget *PWV_GetPredPanel();
QWidget *PWV_GetExplPanel();
QWidget *PWV_GetSubListPanel();

// The family the current font resolved to (UTF-8 into buffer, capacity
// bytes); 0 without panels or when it does not fit.
int PWV_GetResolvedFamily(char *buffer, int capacity);
// The face as last set, mapped to the installed family, UTF-8; 0 as
// above.
int PWV_GetFontFace(char *buffer, int capacity);
