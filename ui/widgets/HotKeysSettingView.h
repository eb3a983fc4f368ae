// The hot-key settings pane's window: thin Qt widgets over
// HotKeysSettingModel. Each click goes to the model, then every control is
// set again from the model's state; a refused duplicate shows an alert
// (replaceable for tests).
#pragma once

#include <QDialog>
#include <functional>

#include "ui/logic/HotKeysSetting.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QTableWidget;

class HotKeysSettingView : public QDialog {
public:
    // Reads the settings (HotKeysSettingModel::Load) with the localized
    // texts.
    explicit HotKeysSettingView(QWidget *parent = nullptr);

    // Opens the pane modally; OK stores and applies the settings, Cancel
    // stores nothing. Returns QDialog::Accepted or Rejected.
    static int runModal(QWidget *parent = nullptr);

    // Replaces the duplicate alert (a modal message box by default).
    void setDuplicateAlert(std::function<void()> alert) { m_duplicateAlert = std::move(alert); }
    // Replaces the message shown when OK took a new dictation sequence.
    void setDictationMessage(std::function<void()> message) {
        m_dictationMessage = std::move(message);
    }

    HotKeysSettingModel &model() { return m_model; }
    QTableWidget *table() const { return m_table; }
    QComboBox *keyList() const { return m_keyList; }
    QRadioButton *kindButton(int kind) const { return m_kinds[kind]; }
    QRadioButton *noneButton() const { return m_none; }
    QRadioButton *hotKeyButton() const { return m_hotKey; }
    QCheckBox *ctrlBox() const { return m_ctrl; }
    QCheckBox *shiftBox() const { return m_shift; }
    QComboBox *dictationBox() const { return m_dictation; }

private:
    void fitTable();
    void refresh();
    void afterAction();
    void okClicked();

    HotKeysSettingModel m_model;
    std::function<void()> m_duplicateAlert;
    std::function<void()> m_dictationMessage;
    bool m_refreshing = false;  // controls are being set from the model
    QTableWidget *m_table = nullptr;
    QRadioButton *m_none = nullptr;
    QRadioButton *m_hotKey = nullptr;
    QRadioButton *m_kinds[3] = {nullptr, nullptr, nullptr};
    QCheckBox *m_ctrl = nullptr;
    QCheckBox *m_shift = nullptr;
    QComboBox *m_keyList = nullptr;
    QLabel *m_description = nullptr;
    QComboBox *m_dictation = nullptr;
};
