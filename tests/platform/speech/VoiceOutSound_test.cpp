// The voices' audio output on a real sound server (the desktop session's
// null sink, recorded from its monitor with DeskSound): what is written is
// heard at once and in full, and a cancelled utterance falls silent at once
// although the device still held audio when it was cancelled.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/speech/core/VoiceCore.h"
#include "tests/desktop/DeskSound.h"
#include "tests/desktop/DeskWait.h"

namespace {

constexpr int kRate = 22050;
// Written in blocks of this many samples, as the synthesizer hands them over
// (about 20 ms).
constexpr int kBlock = 441;
// What a user hears as "at once".
constexpr double kAtOnceSeconds = 0.1;

// A 440 Hz tone at half the full level, after samples.
std::vector<short> tone(double seconds, std::vector<short> samples = {}) {
    const size_t from = samples.size();
    samples.resize(from + (size_t)(seconds * kRate));
    for (size_t i = from; i < samples.size(); ++i)
        samples[i] = (short)(16000 * std::sin(2 * M_PI * 440.0 * (double)i / kRate));
    return samples;
}

// Silence after samples.
std::vector<short> pause(double seconds, std::vector<short> samples) {
    samples.resize(samples.size() + (size_t)(seconds * kRate), 0);
    return samples;
}

class VoiceOutSound : public testing::Test {
protected:
    void SetUp() override {
        if (!m_sound.start()) GTEST_SKIP() << m_sound.error();
    }

    // Waits until the recording covers `until`.
    bool recordedTo(double until) {
        return DeskWaitUntil([&]() { return m_sound.recordedUntil() >= until; }, 10);
    }

    DeskSound m_sound;
};

}  // namespace

// Two "words" of 0.6 s with a pause between them as long as the voices
// make between words, then a long pause and a third, written block by block
// and let play out: the sound starts within the output's latency of the
// first write and is heard in full, as one stretch for the two words and
// one for the third.
TEST_F(VoiceOutSound, WhatIsWrittenIsHeardAtOnceAndInFull) {
    const std::vector<short> samples = tone(0.3, pause(0.6, tone(0.6, pause(0.1, tone(0.6)))));
    const double written = DeskNow();
    VoiceOut *out = VoiceOut_Open(kRate);
    ASSERT_EQ(VoiceOut_HasDevice(), 1) << "the sound server was not used";
    for (size_t at = 0; at < samples.size(); at += kBlock)
        ASSERT_EQ(VoiceOut_Write(out, samples.data() + at,
                                 (int)std::min<size_t>(kBlock, samples.size() - at), nullptr),
                  1);
    VoiceOut_Close(out, 0);
    const double closed = DeskNow();
    ASSERT_TRUE(recordedTo(closed + 0.5));

    const std::vector<DeskSoundSpan> spans = m_sound.spans(written);
    ASSERT_EQ(spans.size(), 2u);
    const double onset = spans[0].start - written;
    printf(
        "figures: voice output, first write -> heard %.3f s, heard %.3f + %.3f s of 1.2 + "
        "0.3 s, played out %.3f s after the last write\n",
        onset, spans[0].sounding, spans[1].sounding, spans[1].end - closed);
    // A stretch starts at the start of its first sounding frame, which may
    // begin before the first sample of the tone does.
    EXPECT_GE(onset, -kDeskSoundFrameSeconds);
    EXPECT_LE(onset, kAtOnceSeconds);
    EXPECT_NEAR(spans[0].sounding, 1.2, 0.05);
    EXPECT_NEAR(spans[0].end - spans[0].start, 1.3, 0.05);
    EXPECT_NEAR(spans[1].sounding, 0.3, 0.05);
    EXPECT_NEAR(spans[1].start - spans[0].end, 0.6, 0.05);
    // Letting it play out means the close waited for the end of the sound.
    EXPECT_LE(spans[1].end, closed + kAtOnceSeconds);
}

// An utterance cancelled while it plays, as Escape does: the writer stops at
// its next block and closes the output discarding what the device holds;
// the sound ends within 0.1 s of the cancel.
TEST_F(VoiceOutSound, ACancelledUtteranceFallsSilentAtOnce) {
    const std::vector<short> samples = tone(4.0);
    std::atomic<int> cancel{0};
    std::atomic<bool> closed{false};
    const double written = DeskNow();
    std::thread writer([&]() {
        VoiceOut *out = VoiceOut_Open(kRate);
        for (size_t at = 0; at < samples.size(); at += kBlock)
            if (!VoiceOut_Write(out, samples.data() + at,
                                (int)std::min<size_t>(kBlock, samples.size() - at), &cancel))
                break;
        VoiceOut_Close(out, cancel.load());
        closed = true;
    });
    // Cancelled once it has been heard for a second.
    const bool heard = DeskWaitUntil(
        [&]() {
            const double first = m_sound.firstSoundAfter(written);
            return first >= 0 && m_sound.recordedUntil() >= first + 1.0;
        },
        10);
    const double cancelled = DeskNow();
    cancel = 1;
    writer.join();
    ASSERT_TRUE(heard);
    ASSERT_TRUE(recordedTo(cancelled + 1.0));

    const double last = m_sound.lastSoundIn(written, cancelled + 1.0);
    printf("figures: voice output, cancel -> silent %.3f s\n", last - cancelled);
    EXPECT_LE(last - cancelled, kAtOnceSeconds);
    EXPECT_GT(last, cancelled - 0.1) << "the tone stopped before it was cancelled";
}
