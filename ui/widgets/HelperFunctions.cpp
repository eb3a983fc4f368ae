// Shared dialog helpers: alerts, colour conversions.
#include "ui/widgets/HelperFunctions.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <cmath>

#include "MapCommon/msgbox/MsgBox.h"
#include "ui/widgets/Localizable.h"

void HF_ShowAlertFor(const QString &message) {
    // Queued so that a caller inside a key or button handler finishes (and
    // gets its answer) before the modal alert takes the loop.
    std::string text = message.toStdString();
    QTimer::singleShot(
        0, [text]() { MsgBox_Show(text.c_str(), nullptr, nullptr, 0, "OK", nullptr, nullptr); });
}

bool HF_ShowTwoButtonAlertFor(const QString &message) {
    if (QWidget *active = QApplication::activeWindow()) {
        active->raise();
        active->activateWindow();
    }
    std::string text = message.toStdString();
    std::string yes = Loc_Text("Yes").toStdString();
    std::string no = Loc_Text("No").toStdString();
    // The first button is the default (Return); Escape closes without a
    // button, which answers No.
    return MsgBox_Show(text.c_str(), nullptr, nullptr, 0, yes.c_str(), no.c_str(), nullptr) == 0;
}

static long toByte(float component) {
    // Half away from zero in single precision, as the colour strings are
    // written elsewhere in the suite.
    float v = std::round(component * 255.0f);
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    return static_cast<long>(v);
}

QString HF_HexStringFromColor(const QColor &color) {
    if (!color.isValid()) return QStringLiteral("000000FF");
    QColor rgb = color.toRgb();
    return QString::asprintf("%02lX%02lX%02lXFF", toByte(static_cast<float>(rgb.redF())),
                             toByte(static_cast<float>(rgb.greenF())),
                             toByte(static_cast<float>(rgb.blueF())));
}

QColor HF_ColorFromRGBAColor(uint32_t rgba) {
    return QColor::fromRgbF(static_cast<float>(rgba & 0xFF) / 255.0f,
                            static_cast<float>((rgba >> 8) & 0xFF) / 255.0f,
                            static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
                            static_cast<float>((rgba >> 24) & 0xFF) / 255.0f);
}

void HF_FitFieldToText(QLineEdit *field) {
    if (field == nullptr) return;
    // The line edit's own margin is 2 px on each side of the text, inside
    // the style's frame.
    const int frame = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth,
                                                                      nullptr, field)
                                        : 0;
    const QMargins margins = field->textMargins();
    const int needed = field->fontMetrics().horizontalAdvance(field->text()) + 2 * frame + 4 +
                       margins.left() + margins.right() + 1;
    field->setMinimumWidth(qMax(needed, field->sizeHint().width()));
}
