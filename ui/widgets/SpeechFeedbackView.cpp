// The speech feedback dialog's window: see SpeechFeedbackView.h.
#include "ui/widgets/SpeechFeedbackView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <tuple>

#include "MapCommon/msgbox/MsgBox.h"
#include "ui/widgets/HelperFunctions.h"
#include "ui/widgets/Localizable.h"

namespace {

// The position of a key is the check's index in the model: the constructor hands the same number
// to SetChecked that refresh hands to Checked, so reordering this table would put labels on the
// wrong settings.
const char *const kCheckKeys[kSpeechChecks] = {"speech_letters",   "speech_words",
                                               "speech_sentences", "speech_predictions",
                                               "speech_ui_items",  "speech_topic_items"};

// The length is passed along, so the text needs no terminator and an empty string gives an empty
// QString.
QString qtext(const std::u16string &text) {
    return QString::fromUtf16(text.data(), (qsizetype)text.size());
}

// size() counts UTF-16 units, not characters, so a character outside the basic plane is copied
// whole as its two units.
std::u16string wide(const QString &text) {
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), (size_t)text.size());
}

// Rounds to the nearest step instead of cutting off, so a knob that came from a slider goes back
// to the same position: 333 gives 0.333, which gives 333 again.
int sliderOf(double knob) { return (int)std::lround(knob * SpeechFeedbackView::kSliderSteps); }

// The cast comes before the division; in whole numbers every position below 1000 would give 0.
// Position 250 gives 0.25.
double knobOf(int value) { return (double)value / SpeechFeedbackView::kSliderSteps; }

}  // namespace

SpeechFeedbackView::SpeechFeedbackView(QWidget *parent) : DialogController(parent) {
    setTitleKey("speech24");
    m_alert = [](const char *key) {
        MsgBox_ShowWithKeys(key, nullptr, nullptr, 0, "OK", nullptr, nullptr);
    };
    m_voices = new QComboBox(this);
    m_rate = new QSlider(Qt::Horizontal, this);
    m_volume = new QSlider(Qt::Horizontal, this);
    // The range has to stand before refresh sets a position, because QSlider clamps values to its
    // range and starts with 0 to 99.
    for (QSlider *slider : {m_rate, m_volume}) slider->setRange(0, kSliderSteps);
    m_rateValue = new QLabel(this);
    m_volumeValue = new QLabel(this);
    m_sample = new QLineEdit(this);
    m_try = new QPushButton(Loc_Text("speech_try"), this);
    auto *form = new QFormLayout();
    form->addRow(Loc_Text("speech_voice"), m_voices);
    // Each slider with its value beside it, read out with the slider too.
    for (auto [key, slider, value] : {std::tuple{"speech_rate", m_rate, m_rateValue},
                                      std::tuple{"speech_volume", m_volume, m_volumeValue}}) {
        auto *label = new QLabel(Loc_Text(key), this);
        label->setBuddy(slider);
        slider->setAccessibleName(label->text());
        value->setAccessibleName(label->text());
        auto *row = new QHBoxLayout();
        row->addWidget(slider, 1);
        row->addWidget(value);
        form->addRow(label, row);
    }
    // The sample sentence takes the row beside Try (at Try's own width)
    // and is named by its label for screen readers.
    auto *sampleLabel = new QLabel(Loc_Text("speech_sample"), this);
    sampleLabel->setBuddy(m_sample);
    auto *sampleRow = new QHBoxLayout();
    sampleRow->addWidget(m_sample, 1);
    sampleRow->addWidget(m_try);
    form->addRow(sampleLabel, sampleRow);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    for (int i = 0; i < kSpeechChecks; ++i) {
        m_checks[i] = new QCheckBox(Loc_Text(kCheckKeys[i]), this);
        layout->addWidget(m_checks[i]);
        connect(m_checks[i], &QCheckBox::toggled, this, [this, i](bool on) {
            // refresh sets the boxes from the model, which also emits toggled; the flag keeps
            // those changes from being written back as if the user had made them.
            if (!m_refreshing) m_model.SetChecked(i, on);
        });
    }
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(Loc_Text("OK"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(Loc_Text("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    // activated comes only from a choice by the user, so the clearing and refilling in refresh
    // does not lead back here. All controls are read again after the choice, and a notice it left
    // is shown once they are up to date.
    connect(m_voices, &QComboBox::activated, this, [this](int index) {
        m_model.ChooseVoice(index);
        refresh();
        showNotice();
    });
    // The label follows every change, but the model hears only of moves made outside refresh.
    // Otherwise filling the slider would replace the model's knob with its value rounded to a
    // thousandth.
    connect(m_rate, &QSlider::valueChanged, this, [this](int value) {
        if (!m_refreshing) m_model.MoveRate(knobOf(value));
        showSliderValues();
    });
    connect(m_volume, &QSlider::valueChanged, this, [this](int value) {
        if (!m_refreshing) m_model.MoveVolume(knobOf(value));
        showSliderValues();
    });
    // textEdited is not emitted by setText, so this connection needs no check of m_refreshing.
    connect(m_sample, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_model.SetSampleText(wide(text)); });
    connect(m_try, &QPushButton::clicked, this, [this]() { m_model.Try(); });
    // The model takes over the settings before the dialog closes. accept does not emit rejected,
    // so the Cancel handler below does not run after OK.
    connect(buttons, &QDialogButtonBox::accepted, this, [this]() {
        m_model.Ok();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Cancel, Escape and the close button all end the trial the same way.
    connect(this, &QDialog::rejected, this, [this]() { m_model.Cancel(); });

    // The model is filled before refresh reads it. A notice from filling stays in the model until
    // showEvent fetches it, as no window is up yet.
    m_model.Fill(wide(Loc_Text("speech0")));
    refresh();
}

int SpeechFeedbackView::runModal() {
    return DialogController_ShowModal([]() { return new SpeechFeedbackView(); });
}

void SpeechFeedbackView::showEvent(QShowEvent *event) {
    DialogController::showEvent(event);
    // After the window is up, so that the message stands over it.
    QTimer::singleShot(0, this, [this]() { showNotice(); });
}

void SpeechFeedbackView::showNotice() {
    // Taking the notice instead of just reading it is what lets this run after each voice choice
    // as well as on show; null means there is nothing to say.
    const char *key = m_model.TakeNotice();
    if (key != nullptr && m_alert) m_alert(key);
}

// Reads the slider positions and not the model, so it is right both for a user's move and during
// refresh. Position 754 is knob 0.754 and shows as 75 percent.
void SpeechFeedbackView::showSliderValues() {
    // The rate in words a minute, the volume in percent, as the sliders set
    // them.
    const QString rate =
        Loc_Text("speech_rate_value").arg(SpeechFeedbackModel::RateOfKnob(knobOf(m_rate->value())));
    const QString volume =
        Loc_Text("speech_volume_value").arg((int)std::lround(100.0 * knobOf(m_volume->value())));
    m_rateValue->setText(rate);
    m_volumeValue->setText(volume);
    m_rate->setAccessibleDescription(rate);
    m_volume->setAccessibleDescription(volume);
}

// Rebuilds every control from the model. m_refreshing stays set from the first change to the last,
// so that the signals caused here do not reach the model.
void SpeechFeedbackView::refresh() {
    m_refreshing = true;
    m_voices->clear();
    for (const std::u16string &title : m_model.VoiceTitles()) m_voices->addItem(qtext(title));
    int selected = m_model.SelectedIndex();
    if (selected < 0 && !m_model.SelectedTitle().empty()) {
        // A voice in use that the list does not hold shows as the title.
        m_voices->addItem(qtext(m_model.SelectedTitle()));
        // The title was appended last, so its row is the count less one. If there is no title
        // either, the index stays negative and the box shows no selection.
        selected = m_voices->count() - 1;
    }
    m_voices->setCurrentIndex(selected);
    m_rate->setValue(sliderOf(m_model.RateKnob()));
    m_volume->setValue(sliderOf(m_model.VolumeKnob()));
    // Called directly because a slider emits valueChanged only when its position differs; a
    // position that is already right would leave the labels unset on the first fill.
    showSliderValues();
    m_sample->setText(qtext(m_model.SampleText()));
    HF_FitFieldToText(m_sample);
    for (int i = 0; i < kSpeechChecks; ++i) m_checks[i]->setChecked(m_model.Checked(i));
    bool voice = m_model.VoiceControlsEnabled();
    for (QWidget *w : std::initializer_list<QWidget *>{m_voices, m_rate, m_volume, m_sample, m_try})
        w->setEnabled(voice);
    m_refreshing = false;
}
