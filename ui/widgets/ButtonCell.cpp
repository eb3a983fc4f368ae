// Button cells: lock state, dark variants and the toolbar's button widget.
#include "ui/widgets/ButtonCell.h"

#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionToolButton>

void ButtonCell_SetLocked(ButtonCellState *state, bool locked) {
    if (state == nullptr) return;
    state->locked = locked;
    state->enabled = !locked;
}

void ButtonCell_SetEnabled(ButtonCellState *state, bool enabled) {
    if (state == nullptr) return;
    state->locked = false;
    state->enabled = enabled;
}

bool ButtonCell_ShowsLockedImage(const ButtonCellState &state, bool hasLockedImage) {
    return !state.enabled && state.locked && hasLockedImage;
}

QImage ButtonCell_MakeDarkImage(const QImage &image) {
    if (image.isNull()) return QImage();
    // Straight (not premultiplied) colours, so that the shift applies to the
    // colour itself and transparent pixels stay transparent.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const int shift = 77;  // 0.3 of 255, rounded
    for (int y = 0; y < out.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = row[x];
            row[x] = qRgba(qMin(255, qRed(p) + shift), qMin(255, qGreen(p) + shift),
                           qMin(255, qBlue(p) + shift), qAlpha(p));
        }
    }
    return out;
}

bool ButtonCell_IsDarkPalette(const QPalette &palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor ButtonCell_OnColor() { return QColor(178, 216, 254, 255); }

TVXButton::TVXButton(QWidget *parent) : QToolButton(parent) {
    setCheckable(true);
    // The border shows only while the pointer is over the button; no focus
    // ring (the toolbar never takes the focus).
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
}

void TVXButton::setCellImage(const QImage &image) {
    m_image = image;
    m_darkImage = ButtonCell_MakeDarkImage(image);
    m_iconKey = -1;
    switchImageForAppearance();
}

void TVXButton::setLockedImage(const QImage &image) {
    m_lockedImage = image;
    m_darkLockedImage = ButtonCell_MakeDarkImage(image);
    m_iconKey = -1;
    switchImageForAppearance();
}

void TVXButton::setLocked(bool locked) {
    ButtonCell_SetLocked(&m_state, locked);
    QWidget::setEnabled(m_state.enabled);
    switchImageForAppearance();
}

void TVXButton::setCellEnabled(bool enabled) {
    ButtonCell_SetEnabled(&m_state, enabled);
    QWidget::setEnabled(m_state.enabled);
    switchImageForAppearance();
}

void TVXButton::switchImageForAppearance() {
    const bool dark = ButtonCell_IsDarkPalette(palette());
    const bool locked = ButtonCell_ShowsLockedImage(m_state, hasLockedImage());
    const QImage &chosen =
        locked ? (dark ? m_darkLockedImage : m_lockedImage) : (dark ? m_darkImage : m_image);
    m_showsDark = dark && !chosen.isNull();
    m_showsLocked = locked;
    // Only a different image is set: setting an icon schedules a repaint.
    const qint64 key = chosen.isNull() ? 0 : chosen.cacheKey();
    if (key == m_iconKey) return;
    m_iconKey = key;
    QIcon icon;
    if (!chosen.isNull()) {
        const QPixmap pixmap = QPixmap::fromImage(chosen);
        // The same pixmap in every mode: a locked cell must show its padlock
        // as drawn, not greyed out.
        icon.addPixmap(pixmap, QIcon::Normal);
        icon.addPixmap(pixmap, QIcon::Disabled);
        icon.addPixmap(pixmap, QIcon::Active);
    }
    setIcon(icon);
}

void TVXButton::paintEvent(QPaintEvent *event) {
    switchImageForAppearance();
    if (!isChecked()) {
        QToolButton::paintEvent(event);
        return;
    }
    // On: the light blue background in place of the style's pressed panel,
    // which would hide it, then the image and label as usual.
    QPainter painter(this);
    painter.fillRect(rect(), ButtonCell_OnColor());
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.state &= ~(QStyle::State_Sunken | QStyle::State_On);
    style()->drawControl(QStyle::CE_ToolButtonLabel, &option, &painter, this);
}
