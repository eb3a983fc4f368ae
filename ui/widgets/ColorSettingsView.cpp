// The colour settings sheet's window: see ColorSettingsView.h.
#include "ui/widgets/ColorSettingsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/widgets/Localizable.h"

namespace {

// Red sits in the lowest byte, then green, then blue, so 0x0000FF is pure red. The top byte is
// ignored and the QColor is opaque.
QColor toQColor(unsigned int rgba) {
    return QColor(rgba & 0xFF, (rgba >> 8) & 0xFF, (rgba >> 16) & 0xFF);
}

// Packs in the byte order toQColor() reads and sets the top byte to 0xFF: red 255, green 128, blue
// 0 gives 0xFF0080FF.
unsigned int fromQColor(const QColor &color) {
    QColor rgb = color.toRgb();
    return (unsigned)rgb.red() | (unsigned)rgb.green() << 8 | (unsigned)rgb.blue() << 16 |
           0xFFu << 24;
}

// Indexed by the same row number that is passed to m_model, so the order here must match the
// model's rows.
const char *const kRowKeys[kColorRows] = {"Color_topic_words", "Color_my_topics_words",
                                          "Color_phonetic_predictions"};

}  // namespace

// The palette is read on each call, so refresh() and result() both work with the label colour of
// that moment.
unsigned int ColorSettingsView::LabelColor() {
    return fromQColor(QApplication::palette().color(QPalette::WindowText));
}

ColorSettingsView::ColorSettingsView(QWidget *parent) : DialogController(parent) {
    setTitleKey("Color_settings");
    m_chooser = [this](unsigned int initial, unsigned int *chosen) {
        // Titled from our tables: Qt's own title would stay in English.
        QColor color = QColorDialog::getColor(toQColor(initial), this, Loc_Text("Color_choose"));
        // The dialog returns an invalid colour when cancelled; *chosen then stays untouched.
        if (!color.isValid()) return false;
        *chosen = fromQColor(color);
        return true;
    };
    auto *grid = new QGridLayout();
    for (int row = 0; row < kColorRows; ++row) {
        m_sample[row] = new QLabel(Loc_Text(kRowKeys[row]), this);
        m_off[row] = new QCheckBox(Loc_Text("Color_none"), this);
        m_change[row] = new QPushButton(Loc_Text("Color_change"), this);
        grid->addWidget(m_sample[row], row, 0);
        grid->addWidget(m_off[row], row, 1);
        grid->addWidget(m_change[row], row, 2);
        // clicked comes only from the user. The setChecked() in refresh() emits toggled, not
        // clicked, so redrawing the rows does not write back into the model.
        connect(m_off[row], &QCheckBox::clicked, this, [this, row](bool on) {
            m_model.SetOff(row, on);
            refresh();
        });
        connect(m_change[row], &QPushButton::clicked, this, [this, row]() { change(row); });
    }
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(Loc_Text("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Loc_Text("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    // The sheet keeps its size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Loading comes last because refresh() writes to the widgets of each row, which must exist by
    // then.
    m_model.Load();
    refresh();
}

// The row's present colour is the chooser's starting point. The model changes only after a
// confirmed choice; a cancelled or empty chooser leaves it as it was.
void ColorSettingsView::change(int row) {
    unsigned int chosen = 0;
    if (m_chooser && m_chooser(m_model.ColorOf(row), &chosen)) m_model.SetColor(row, chosen);
    refresh();
}

void ColorSettingsView::refresh() {
    unsigned int label = LabelColor();
    for (int row = 0; row < kColorRows; ++row) {
        m_off[row]->setChecked(m_model.IsOff(row));
        m_change[row]->setEnabled(m_model.IsChangeEnabled(row));
        // Only the text colour is replaced in a copy of the sample's palette, so its other colours
        // are kept.
        QPalette palette = m_sample[row]->palette();
        palette.setColor(QPalette::WindowText, toQColor(m_model.SampleColor(row, label)));
        m_sample[row]->setPalette(palette);
    }
}
