// Small helpers that the vocabulary dialogs share: a one-button alert that
// appears on the next turn of the event loop, a Yes/No question, and
// conversions between colours and their hexadecimal
// ("RRGGBBFF") and packed (red in bits 0-7, green 8-15, blue 16-23, alpha
// 24-31) forms.
//
// Alerts go through MsgBox (so tests answer them with an answer script).
// Main thread only.
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

class QLineEdit;

// Returns at once; on the next turn of the event loop shows a modal alert
// with message and the one button "OK".
void HF_ShowAlertFor(const QString &message);

// A modal question with message and the buttons "Yes" (Return) and "No"
// (Escape), localised, after bringing the application to the front. True
// when Yes closed it.
bool HF_ShowTwoButtonAlertFor(const QString &message);

// Eight upper-case hexadecimal digits: red, green and blue of the colour in
// sRGB, each times 255 rounded half away from zero, then "FF" whatever the
// alpha. An invalid colour gives "000000FF".
QString HF_HexStringFromColor(const QColor &color);

// An sRGB colour from a packed value, each component divided by 255.
QColor HF_ColorFromRGBAColor(uint32_t rgba);

// Widens field (null does nothing) so that its present text shows whole:
// its minimum width becomes the text's width and the field's margins, and
// never less than the field's usual width.
void HF_FitFieldToText(QLineEdit *field);
