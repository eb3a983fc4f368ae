// The colour settings sheet's window: thin Qt widgets over
// ColorSettingsModel. Each row has a "no colour" box, a change button and a
// sample drawn in the row's colour (in the label colour while the row is
// off). The colour chooser is replaceable for tests.
#pragma once

#include <functional>

#include "ui/logic/ColorSettings.h"
#include "ui/widgets/DialogController.h"

class QCheckBox;
class QLabel;
class QPushButton;

class ColorSettingsView : public DialogController {
public:
    // Reads the rows (ColorSettingsModel::Load).
    explicit ColorSettingsView(QWidget *parent = nullptr);

    // Asks for a colour starting at initial (packed as CLC.h); true and
    // *chosen when the user confirmed one. The default is Qt's colour dialog
    // without an alpha channel.
    typedef std::function<bool(unsigned int initial, unsigned int *chosen)> Chooser;
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }

    // The system's label colour, packed.
    static unsigned int LabelColor();
    // The sheet's result, valid after it was accepted.
    ColorResult result() const { return m_model.Result(LabelColor()); }

    ColorSettingsModel &model() { return m_model; }
    QCheckBox *offBox(int row) const { return m_off[row]; }
    QPushButton *changeButton(int row) const { return m_change[row]; }
    QLabel *sample(int row) const { return m_sample[row]; }
    QPushButton *okButton() const { return m_ok; }

private:
    void refresh();
    void change(int row);

    ColorSettingsModel m_model;
    Chooser m_chooser;
    QCheckBox *m_off[kColorRows] = {};
    QPushButton *m_change[kColorRows] = {};
    QLabel *m_sample[kColorRows] = {};
    QPushButton *m_ok = nullptr;
};
