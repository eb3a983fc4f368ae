// The speech feedback dialog's window: thin Qt widgets over
// SpeechFeedbackModel - the voice list, the rate and volume sliders, the
// sample text with Try, and the six echo check boxes. Messages go through
// a replaceable alert (a modal message box by default).
#pragma once

#include <functional>

#include "ui/logic/SpeechFeedback.h"
#include "ui/widgets/DialogController.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class SpeechFeedbackView : public DialogController {
public:
    // Slider steps over the knob's 0..1.
    static const int kSliderSteps = 1000;

    // Fills the controls (SpeechFeedbackModel::Fill); a message from filling
    // is shown when the dialog is first shown.
    explicit SpeechFeedbackView(QWidget *parent = nullptr);

    // Runs the dialog modally through the dialog base.
    static int runModal();

    void setAlert(std::function<void(const char *key)> alert) { m_alert = std::move(alert); }

    SpeechFeedbackModel &model() { return m_model; }
    QComboBox *voiceList() const { return m_voices; }
    QSlider *rateSlider() const { return m_rate; }
    QSlider *volumeSlider() const { return m_volume; }
    // The values shown beside the sliders.
    QLabel *rateValue() const { return m_rateValue; }
    QLabel *volumeValue() const { return m_volumeValue; }
    QLineEdit *sampleText() const { return m_sample; }
    QPushButton *tryButton() const { return m_try; }
    QCheckBox *checkBox(int index) const { return m_checks[index]; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void showNotice();
    void showSliderValues();

    SpeechFeedbackModel m_model;
    std::function<void(const char *key)> m_alert;
    bool m_refreshing = false;
    QComboBox *m_voices = nullptr;
    QSlider *m_rate = nullptr;
    QSlider *m_volume = nullptr;
    QLabel *m_rateValue = nullptr;
    QLabel *m_volumeValue = nullptr;
    QLineEdit *m_sample = nullptr;
    QPushButton *m_try = nullptr;
    QCheckBox *m_checks[kSpeechChecks] = {};
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
