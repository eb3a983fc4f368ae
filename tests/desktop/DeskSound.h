// Test support for the desktop tests: what the session's sound server plays,
// recorded from its default sink's monitor (tools/desktop_session.sh
// --sound starts one on a null sink) on a thread of its own, as sound and
// silence on the tests' monotonic clock (DeskNow).
//
// The monitor is read as 16-bit mono at 22050 Hz (the voices' own rate) in
// frames of 5 ms. A frame sounds when one of its samples reaches
// kDeskSoundLevel: a null sink gives exact zeros while nothing plays, and a
// voice's quietest voiced sounds are well above the level, so the level only
// has to stay clear of rounding noise. A frame is timed when it is played:
// the null sink plays a frame by taking it from the players' buffers and
// handing it to its monitor at once, at the pace of the clock, so the
// frames are timed by their count from the earliest read (the latency the
// server reports for a monitor is not kept up to date, so it is not used).
// What a sound card would add, its own buffer, is not part of the figures.
// The recording starts live: a null sink nobody listened to first plays in
// blocks of seconds, which start() waits out.
//
// A pause between words is not silence: within one utterance the voices
// pause 0.1 s at most between words and sentences at the slowest rate the
// tests use (80 words a minute), so sound falls silent only after
// kDeskSilenceSeconds without a sounding frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

// The level (of 32767) a sample reaches in a sounding frame: -42 dBFS.
constexpr int kDeskSoundLevel = 256;
// Frames of about this many seconds (110 samples).
constexpr double kDeskSoundFrameSeconds = 0.005;
// Silence this long ends a stretch of sound; shorter pauses are within it.
constexpr double kDeskSilenceSeconds = 0.3;

// One stretch of sound: from the start of its first sounding frame to the
// end of its last one, in DeskNow seconds; `sounding` is the time of its
// sounding frames alone.
struct DeskSoundSpan {
    double start = 0;
    double end = 0;
    double sounding = 0;
};

class DeskSound {
public:
    DeskSound();
    ~DeskSound();
    DeskSound(const DeskSound &) = delete;
    DeskSound &operator=(const DeskSound &) = delete;

    // Connects to the sound server (PULSE_SERVER, else the default one) and
    // starts recording its default sink's monitor. False, with error()
    // saying why, when there is no server to reach or this build has no
    // client library; the tests skip their sound checks then.
    bool start();
    // Stops recording; what was recorded stays. Safe to call twice.
    void stop();
    const std::string &error() const;

    // The time up to which the monitor has been recorded; what plays after
    // it is not known yet.
    double recordedUntil() const;
    // The start of the first sounding frame that ends after `after`; -1
    // when none was recorded yet.
    double firstSoundAfter(double after) const;
    // The end of the last sounding frame that ends in (from, to]; -1 when
    // none.
    double lastSoundIn(double from, double to) const;
    // The stretches of sound recorded that end after `from`.
    std::vector<DeskSoundSpan> spans(double from = 0) const;

private:
    struct State;
    static void readFrames(State *st);
    std::unique_ptr<State> m_state;
};
