// Button cells: the look of the toolbar's buttons. A cell keeps its normal
// image and, optionally, a "locked" image (a padlock); each has a variant
// for the dark appearance, brightened so that it stands out on a dark
// window. A locked cell is always disabled and shows its locked image; an
// "on" toolbar cell is drawn on a light blue background.
//
// The state rules and the brightening are plain functions (no display
// needed); TVXButton is the thin Qt button over them. Main thread only for
// the widget.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QToolButton>

// Enabled and locked state of one cell.
struct ButtonCellState {
    bool enabled = true;  // the cell can be clicked
    bool locked = false;  // locked: disabled and showing the locked image
};

// Locks or unlocks: a locked cell is disabled, an unlocked one enabled.
void ButtonCell_SetLocked(ButtonCellState *state, bool locked);
// Plain enabling or disabling; either ends a lock, so that a cell disabled
// for another reason shows its normal image and one enabled again is no
// longer locked.
void ButtonCell_SetEnabled(ButtonCellState *state, bool enabled);
// Whether the cell shows its locked image: disabled, locked and having one.
bool ButtonCell_ShowsLockedImage(const ButtonCellState &state, bool hasLockedImage);

// The dark-appearance variant of image: every colour channel raised by 0.3
// of its range (clamped), alpha kept, same size. A null image for a null
// image.
QImage ButtonCell_MakeDarkImage(const QImage &image);

// Whether palette is a dark appearance (its window colour is dark).
bool ButtonCell_IsDarkPalette(const QPalette &palette);

// The background of an "on" toolbar cell: red 178, green 216, blue 254.
QColor ButtonCell_OnColor();

// A checkable tool button with a normal and a locked image, each with its
// dark variant, and the "on" background.
class TVXButton : public QToolButton {
public:
    explicit TVXButton(QWidget *parent = nullptr);

    // The normal image (and its dark variant, made here).
    void setCellImage(const QImage &image);
    // The locked image; a null image clears it.
    void setLockedImage(const QImage &image);
    bool hasLockedImage() const { return !m_lockedImage.isNull(); }

    void setLocked(bool locked);
    bool isLocked() const { return m_state.locked; }
    // Use this rather than QWidget::setEnabled: it keeps the lock consistent.
    void setCellEnabled(bool enabled);

    // True while the dark variant is shown (for tests).
    bool showsDarkImage() const { return m_showsDark; }
    bool showsLockedImage() const { return m_showsLocked; }

    // Chooses the image for the state and the current appearance; done
    // before every paint as well.
    void switchImageForAppearance();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ButtonCellState m_state;
    QImage m_image, m_darkImage;              // normal image and its dark variant
    QImage m_lockedImage, m_darkLockedImage;  // locked image and its dark variant
    bool m_showsDark = false;                 // the icon now set is a dark variant
    bool m_showsLocked = false;               // the icon now set is the locked image
    qint64 m_iconKey = -1;                    // identity of the image now set
};
