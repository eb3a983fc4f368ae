// The speech feedback dialog's logic: see SpeechFeedback.h.
#include "ui/logic/SpeechFeedback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "MapCommon/Dbg.h"
#include "controller/settings/LgkCtrlSettingTable.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "controller/speech/TVXTTS.h"
#include "store/TVXDictManProps.h"
#include "ui/logic/UILink.h"

namespace {

// The position here is also the index into m_checked and decides the ticking rule, so moving an id
// across kFirstNonZeroCheck changes how its stored value is read.
const int kCheckIds[kSpeechChecks] = {kLgkSetSpeakLetters,   kLgkSetSpeakWords,
                                      kLgkSetSpeakSentences, kLgkSetSpeakHighlighted,
                                      kLgkSetReadPopupMenus, kLgkSetReadTopicItems};
// The first four are ticked only by a stored 1, the last two by any value
// but 0.
const int kFirstNonZeroCheck = 4;

const int kPollMilliseconds = 100;

// The leading space belongs to the mark, so cutting at the match leaves no trailing blank on the
// voice name. The text must stay equal to AcapelaMark() in the header.
const char16_t kMark[] = u" (Acapela)";

// NaN fails every comparison, so the negated test catches it; a plain knob < 0 would let it
// through to the rounding.
double clampKnob(double knob) {
    if (!(knob >= 0)) return 0;  // also NaN
    return knob > 1 ? 1 : knob;
}

const unsigned short *units(const std::u16string &text) {
    return reinterpret_cast<const unsigned short *>(text.c_str());
}

}  // namespace

SpeechFeedbackModel::SpeechFeedbackModel() = default;

// Does nothing after Ok or Cancel, because endClone has already cleared m_inClone.
SpeechFeedbackModel::~SpeechFeedbackModel() { endClone(false); }

int SpeechFeedbackModel::CheckIdAt(int index) {
    return index >= 0 && index < kSpeechChecks ? kCheckIds[index] : 0;
}

std::u16string SpeechFeedbackModel::WithoutMark(const std::u16string &title) {
    size_t at = title.find(kMark);
    return at == std::u16string::npos ? title : title.substr(0, at);
}

// Knob 0 gives 120, 0.5 gives 185 and 1 gives 250. Rounding to the nearest whole rate lets a rate
// in that range survive the trip through KnobOfRate and back.
int SpeechFeedbackModel::RateOfKnob(double knob) {
    return (int)std::lround(clampKnob(knob) * 130 + 120);
}

// Rate 185 gives 65 / 130 = 0.5. Rates outside 120 to 250 rest at the nearer end: 300 gives 1,
// which RateOfKnob turns into 250.
double SpeechFeedbackModel::KnobOfRate(int rate, bool acapela) {
    if (acapela && rate < 120) return 0;
    return clampKnob((rate - 120) / 130.0);
}

// The mark is for display only; it has to come off through WithoutMark before a title is used as a
// voice name.
std::u16string SpeechFeedbackModel::titleOf(const unsigned short *name) const {
    if (name == nullptr) return std::u16string();
    std::u16string title(reinterpret_cast<const char16_t *>(name));
    int flag = 0;
    if (TVXTTS_IsAcapelaVoiceName(name, &flag)) title += kMark;
    return title;
}

// Matching is by title, so of two equal titles the first is reported.
int SpeechFeedbackModel::SelectedIndex() const {
    for (size_t i = 0; i < m_titles.size(); ++i)
        if (m_titles[i] == m_selectedTitle) return (int)i;
    return -1;
}

// Clearing the field makes each message appear once. The notices are string literals, so the
// caller has nothing to free.
const char *SpeechFeedbackModel::TakeNotice() {
    const char *notice = m_notice;
    m_notice = nullptr;
    return notice;
}

void SpeechFeedbackModel::selectVoiceInUse() { m_selectedTitle = titleOf(TVXTTS_GetVoice()); }

// May run again while clone mode is on: the lists and knobs are refreshed, but no second copy is
// begun and the saved callback switches are kept.
void SpeechFeedbackModel::Fill(const std::u16string &sampleText) {
    // The check boxes always show the stored settings: OK writes them back
    // also when the speech facade is not running.
    for (int i = 0; i < kSpeechChecks; ++i) {
        unsigned value = 0;
        LgkCtrl_GetPropertyDWord(kCheckIds[i], &value, LgkCtrl_SettingDWordDefault(kCheckIds[i]));
        // A stored 2 leaves one of the first four unticked but ticks one of the last two.
        m_checked[i] = i < kFirstNonZeroCheck ? value == 1 : value != 0;
    }
    m_sample = sampleText;
    // Cleared before the early returns, so either failure leaves the voice controls disabled.
    m_voiceEnabled = false;
    if (!TVXTTS_IsInitialized()) {
        m_notice = "speech1";
        return;
    }
    m_titles.clear();
    int count = TVXTTS_GetNumVoices(0);
    for (int i = 0; i < count; ++i) {
        const unsigned short *name = TVXTTS_GetVoiceNameAt(i);
        // Skipped null names can shift later entries, so an index into m_titles need not be the
        // facade's index. ChooseVoice therefore passes a name.
        if (name != nullptr) m_titles.push_back(titleOf(name));
    }
    if (!m_inClone && !TVXTTS_BeginCloneMode()) {
        m_notice = "speech3";
        return;
    }
    if (!m_inClone) {
        m_inClone = true;
        // The switches must be read before they are turned off, and only on the first entry; a
        // second reading would save the zeros set below and lose the user's state.
        m_wordCallback = TVXTTS_IsWordCallbackEnabled();
        m_doneCallback = TVXTTS_IsSpeechDoneCallbackEnable();
        TVXTTS_SetWordCallbackEnabled(0);
        TVXTTS_SetSpeechDoneCallbackEnabled(0);
    }
    m_voiceEnabled = true;
    selectVoiceInUse();
    m_rateKnob = KnobOfRate(TVXTTS_GetRate(), TVXTTS_IsUsingAcapelaBabTTS());
    // The volume as the stored setting will hold it (16 bits).
    m_volumeKnob = std::floor(clampKnob(TVXTTS_GetVolume()) * 65535) / 65535;
}

// Blocks the calling thread. It also returns when the limit is reached, so the caller goes on even
// if the engine is still busy. The steady clock keeps the limit unaffected by changes to the
// system time.
void SpeechFeedbackModel::cancelAndWait() {
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point limit = start + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(m_stopWait));
    TVXTTS_CancelSpeak();
    while (TVXTTS_IsBusy()) {
        Clock::time_point now = Clock::now();
        if (now >= limit) {
            Dbg1("SpeechFeedback::IBA_onVoiceList > [Failed] the engine did not stop in %.1f s\n",
                 m_stopWait);
            break;
        }
        Clock::duration step = std::chrono::milliseconds(kPollMilliseconds);
        // The last sleep is cut to the time left: with 30 ms to go it sleeps 30, not 100.
        std::this_thread::sleep_for(std::min(step, limit - now));
    }
    m_lastWait = std::chrono::duration<double>(Clock::now() - start).count();
}

void SpeechFeedbackModel::ChooseVoice(int index) {
    if (!m_voiceEnabled || index < 0 || index >= (int)m_titles.size()) return;
    cancelAndWait();
    std::u16string name = WithoutMark(m_titles[index]).substr(0, kSpeechVoiceNameUnits);
    // An empty name counts as refused without asking the facade. After a change the knobs are read
    // back, so they show what the facade reports for the new voice.
    if (!name.empty() && TVXTTS_SetVoice(units(name))) {
        m_selectedTitle = m_titles[index];
        m_rateKnob = KnobOfRate(TVXTTS_GetRate(), TVXTTS_IsUsingAcapelaBabTTS());
        m_volumeKnob = clampKnob(TVXTTS_GetVolume());
        m_changed = true;
        return;
    }
    // On refusal the selection goes back to the voice the facade reports, not to the entry just
    // clicked.
    m_notice = "speech5";
    selectVoiceInUse();
}

// The knob keeps its new position even if the facade refuses the rate; only an accepted rate marks
// the copy as changed.
void SpeechFeedbackModel::MoveRate(double knob) {
    if (!m_voiceEnabled) return;
    m_rateKnob = clampKnob(knob);
    if (TVXTTS_SetRate(RateOfKnob(m_rateKnob))) m_changed = true;
}

void SpeechFeedbackModel::MoveVolume(double knob) {
    if (!m_voiceEnabled) return;
    m_volumeKnob = clampKnob(knob);
    if (TVXTTS_SetVolume((float)m_volumeKnob)) m_changed = true;
}

bool SpeechFeedbackModel::Try() {
    if (!m_voiceEnabled) return false;
    // The cut applies to a local copy, so the sample field keeps its full text.
    std::u16string text = m_sample.substr(0, kSpeechSampleUnits);
    return TVXTTS_Speak(units(text)) != 0;
}

// The switches are put back only if Fill saved them, which m_inClone records. Clearing that flag
// makes a second call harmless.
void SpeechFeedbackModel::endClone(bool keep) {
    if (!m_inClone) return;
    TVXTTS_EndCloneMode(keep ? 1 : 0);
    TVXTTS_SetWordCallbackEnabled(m_wordCallback);
    TVXTTS_SetSpeechDoneCallbackEnabled(m_doneCallback);
    m_inClone = false;
    m_changed = false;
}

void SpeechFeedbackModel::Cancel() {
    TVXTTS_CancelSpeak();
    endClone(false);
}

bool SpeechFeedbackModel::Ok() {
    TVXTTS_CancelSpeak();
    // Clone mode ends before anything is stored, so the callbacks are restored even when a later
    // step returns false. m_changed is passed by value before endClone resets it.
    endClone(m_changed);
    if (TVXDictMan_GetPropertyListHandle() == nullptr) return false;
    for (int i = 0; i < kSpeechChecks; ++i) {
        if (!LgkCtrl_SetPropertyDWord(kCheckIds[i], m_checked[i] ? 1 : 0, 1)) {
            Dbg1("SpeechFeedback::IBA_onOkBtn > [Failed] setting %d\n", kCheckIds[i]);
            return false;
        }
    }
    // The || chain stops at the first failed store. Fill rounds the volume down to a step of
    // 1/65535, so 0.5 becomes 32767 / 65535 and lround stores 32767 again.
    if (m_voiceEnabled) {
        std::u16string voice = WithoutMark(m_selectedTitle);
        if (!LgkCtrl_SetPropertyString(kLgkSetVoiceName, units(voice), 1) ||
            !LgkCtrl_SetPropertyDWord(kLgkSetVoiceRate, RateOfKnob(m_rateKnob), 1) ||
            !LgkCtrl_SetPropertyDWord(kLgkSetVolume, (int)std::lround(m_volumeKnob * 65535), 1)) {
            Dbg1("SpeechFeedback::IBA_onOkBtn > [Failed] voice, rate or volume\n");
            return false;
        }
    }
    // Asked after clone mode has ended, so the answer concerns the engine that stays in use. The
    // switches are copied from the facade, as the dialog has no controls for them.
    if (TVXTTS_IsUsingAcapelaBabTTS()) {
        if (!LgkCtrl_SetPropertyDWord(kLgkSetWordPause, TVXTTS_IsAcapelaBabWordPauseEnabled(), 1) ||
            !LgkCtrl_SetPropertyDWord(kLgkSetPunctuationPause,
                                      TVXTTS_IsAcapelaBabPunctuationPauseEnabled(), 1)) {
            Dbg1("SpeechFeedback::IBA_onOkBtn > [Failed] pause switches\n");
            return false;
        }
    }
    UIL_ImplementCurrentSettings();
    return true;
}
