// The prediction preferences dialog's window: thin Qt widgets over
// PredictionPreferencesModel, on three pages (the list's look, word sources
// and sentences, selection keys). The controls show the model when the
// dialog is built; OK reads them back into the model and stores. The font
// picker and the colour sheet are replaceable for tests.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "ui/logic/PredictionPreferences.h"
#include "ui/widgets/DialogController.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

class PredictionPreferencesView : public DialogController {
public:
    // Reads the settings (PredictionPreferencesModel::Load).
    explicit PredictionPreferencesView(QWidget *parent = nullptr);

    // Runs the dialog modally through the dialog base.
    static int runModal();

    // The font picker: given the dialog's font, calls back with a choice (or
    // not at all on Cancel).
    typedef std::function<void(
        const std::u16string &family, int size, bool bold, bool italic,
        const std::function<void(const std::u16string &, int, bool, bool)> &choose)>
        FontChooser;
    void setFontChooser(FontChooser chooser) { m_fontChooser = std::move(chooser); }
    // The colour sheet: the result of OK, nothing on Cancel.
    typedef std::function<std::optional<ColorResult>()> ColorChooser;
    void setColorChooser(ColorChooser chooser) { m_colorChooser = std::move(chooser); }

    PredictionPreferencesModel &model() { return m_model; }
    QComboBox *numberOfWords() const { return m_numWords; }
    // The check box of a setting; null for one that is no check box.
    QCheckBox *checkBox(int id) const;
    // The buttons of a radio pair (ids 14, 2, 7, 10, 25).
    QRadioButton *radio(int id, int button) const;
    // The settings of the check boxes and of the radio pairs, in id order.
    std::vector<int> checkBoxIds() const;
    std::vector<int> radioIds() const;
    QWidget *spacesContainer() const { return m_spaces; }
    QWidget *numberKeysContainer() const { return m_numberKeys; }
    QPushButton *fontButton() const { return m_font; }
    QPushButton *colorButton() const { return m_color; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void populate();
    void collect();
    void okClicked();
    void chooseFont();
    void chooseColors();
    void updateContainers();

    PredictionPreferencesModel m_model;
    FontChooser m_fontChooser;
    ColorChooser m_colorChooser;
    QComboBox *m_numWords = nullptr;
    std::map<int, QCheckBox *> m_checks;                                // by setting
    std::map<int, std::pair<QRadioButton *, QRadioButton *>> m_radios;  // by setting
    QWidget *m_spaces = nullptr;                                        // the two space buttons
    QWidget *m_numberKeys = nullptr;  // number-key buttons and the Control box
    QPushButton *m_font = nullptr;
    QPushButton *m_color = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
