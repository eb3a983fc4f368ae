// The speech feedback dialog's logic: the voice, speaking rate and volume,
// tried on a copy of the speech engine (the speech facade's clone mode,
// controller/speech/TVXTTS.h), and what the program speaks as the user
// writes (settings of the loaded vocabulary).
//
// Design: Fill() starts clone mode and switches the facade's word and
// speech-done callbacks off; Ok() and Cancel() end clone mode - the copy
// replaces the engine in use only on OK after the voice, rate or volume was
// changed - and restore both callback switches. Voice, rate and volume are
// tried on the copy at once; the echo settings are stored only on OK.
//
// Settings, in the order OK stores them (the first failed store ends the
// storing, and then nothing is applied):
//   16 letters (0)  18 words (1)  17 sentences (1)  33 predicted words (1)
//       ticked exactly when the stored value is 1
//   69 interface items (0)  79 topic items (1)   ticked when not 0
//   37 voice name (text, without the " (Acapela)" mark)
//   36 rate: knob x 130 + 120 words per minute    38 volume: knob x 65535
//   72, 73 the engine's pause switches, while the engine in use is Acapela
// The knobs run from 0 to 1. While the voice controls are disabled (no
// speech facade, or no engine copy) settings 37, 36 and 38 are not stored,
// so that OK keeps the user's voice rather than the controls' blanks.
//
// Choosing a voice cancels speech first and waits, polling every 100 ms,
// until the engine is idle - at most StopWaitSeconds(), so that an engine
// that never lets go cannot hang the main thread. Main thread only.
#pragma once

#include <string>
#include <vector>

enum { kSpeechChecks = 6, kSpeechVoiceNameUnits = 63, kSpeechSampleUnits = 255 };

class SpeechFeedbackModel {
public:
    SpeechFeedbackModel();
    // Ends clone mode discarding the copy (and restores the callbacks) when
    // neither Ok nor Cancel ran.
    ~SpeechFeedbackModel();
    SpeechFeedbackModel(const SpeechFeedbackModel &) = delete;
    SpeechFeedbackModel &operator=(const SpeechFeedbackModel &) = delete;

    // The check boxes' settings, in their order.
    static int CheckIdAt(int index);
    static const char *AcapelaMark() { return " (Acapela)"; }
    // The display name less everything from the first Acapela mark on.
    static std::u16string WithoutMark(const std::u16string &title);
    static int RateOfKnob(double knob);
    static double KnobOfRate(int rate, bool acapela);

    // Bound of the wait after a cancel, in seconds (default 2).
    void SetStopWaitSeconds(double seconds) { m_stopWait = seconds; }
    double StopWaitSeconds() const { return m_stopWait; }

    // Fills the controls: the voice list and clone mode when the facade runs,
    // the check boxes from the settings with their defaults in any case.
    // sampleText is the localised sample.
    void Fill(const std::u16string &sampleText);

    // Message key to show once after Fill or a refused voice ("speech1",
    // "speech3", "speech5"), null when none.
    const char *TakeNotice();

    bool VoiceControlsEnabled() const { return m_voiceEnabled; }
    const std::vector<std::u16string> &VoiceTitles() const { return m_titles; }
    // The selected title (with its mark), or the current voice's name when
    // no entry has it; empty for none.
    const std::u16string &SelectedTitle() const { return m_selectedTitle; }
    int SelectedIndex() const;
    double RateKnob() const { return m_rateKnob; }
    double VolumeKnob() const { return m_volumeKnob; }
    bool Checked(int index) const { return m_checked[index]; }
    const std::u16string &SampleText() const { return m_sample; }
    bool IsChanged() const { return m_changed; }
    // Seconds the last voice choice waited for the engine to stop.
    double LastStopWait() const { return m_lastWait; }

    // The user's actions.
    void ChooseVoice(int index);
    void MoveRate(double knob);
    void MoveVolume(double knob);
    void SetChecked(int index, bool on) { m_checked[index] = on; }
    void SetSampleText(const std::u16string &text) { m_sample = text; }
    // Speaks the sample (at most 255 units) on the copy; false when refused.
    bool Try();

    // OK: see above; true when everything was stored and the settings were
    // applied.
    bool Ok();
    void Cancel();

private:
    std::u16string titleOf(const unsigned short *name) const;
    void selectVoiceInUse();
    void cancelAndWait();
    void endClone(bool keep);

    std::vector<std::u16string> m_titles;  // voice list entries, marked
    std::u16string m_selectedTitle;        // the pop-up's title
    std::u16string m_sample;               // the sample text
    double m_rateKnob = 0;                 // 0..1
    double m_volumeKnob = 0;               // 0..1
    bool m_checked[kSpeechChecks] = {};    // the check boxes
    bool m_voiceEnabled = false;           // the voice controls are usable
    bool m_inClone = false;                // this dialog began clone mode
    bool m_changed = false;                // voice, rate or volume changed on the copy
    int m_wordCallback = 0;                // callback switches when filled
    int m_doneCallback = 0;
    const char *m_notice = nullptr;  // message not yet taken
    double m_stopWait = 2.0;         // bound of the wait after a cancel
    double m_lastWait = 0;           // the last wait's length
};
