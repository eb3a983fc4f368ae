// Recording the session's sound server (DeskSound.h) with libpulse-simple:
// one blocking record stream on the default sink's monitor, read a frame at
// a time on its own thread.
#include "tests/desktop/DeskSound.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "tests/desktop/DeskWait.h"

#if TAVIX_HAVE_PULSE_SIMPLE
#include <pulse/error.h>
#include <pulse/simple.h>
#endif

namespace {
constexpr int kRate = 22050;
constexpr int kFrameSamples = (int)(kRate * kDeskSoundFrameSeconds);
constexpr double kFrameSeconds = (double)kFrameSamples / kRate;
}  // namespace

// Frames are counted from the first one read while live; frame n ends at
// base + (n + 1) frames. The sink plays at the pace of the clock and a read
// never comes before its frame, so the earliest read over the frames'
// count gives the base: reads this thread makes late (a loaded machine)
// do not move the frames' times, and the times of frames already recorded
// settle with the base.
struct DeskSound::State {
    std::mutex lock;                  // guards the fields up to `changed`
    std::vector<long> sounding;       // numbers of the sounding frames, in order
    long nFrames = 0;                 // frames recorded
    double base = 0;                  // the time frame 0 started
    bool live = false;                // a read has waited for its frame
    bool ended = false;               // the stream failed or was stopped
    std::condition_variable changed;  // live or ended
    double endOf(long n) const { return base + (double)(n + 1) * kFrameSeconds; }
    std::string error;
    std::atomic<bool> stopping{false};
    std::thread reader;
#if TAVIX_HAVE_PULSE_SIMPLE
    pa_simple *stream = nullptr;
#endif
};

DeskSound::DeskSound() : m_state(new State) {}

DeskSound::~DeskSound() { stop(); }

const std::string &DeskSound::error() const { return m_state->error; }

#if TAVIX_HAVE_PULSE_SIMPLE

void DeskSound::readFrames(State *st) {
    short frame[kFrameSamples];
    while (!st->stopping.load()) {
        int rc = 0;
        const double asked = DeskNow();
        if (pa_simple_read(st->stream, frame, sizeof frame, &rc) < 0) break;
        const double readAt = DeskNow();
        std::lock_guard<std::mutex> hold(st->lock);
        if (!st->live) {
            // Frames that were waiting came before this one: the stream is
            // live once a read waits for its frame.
            if (readAt - asked < kFrameSeconds / 2) continue;
            st->live = true;
            st->base = readAt - kFrameSeconds;
            st->changed.notify_all();
        }
        const long n = st->nFrames++;
        st->base = std::min(st->base, readAt - (double)(n + 1) * kFrameSeconds);
        for (short sample : frame)
            if (std::abs((int)sample) >= kDeskSoundLevel) {
                st->sounding.push_back(n);
                break;
            }
    }
    std::lock_guard<std::mutex> hold(st->lock);
    st->ended = true;
    st->changed.notify_all();
}

bool DeskSound::start() {
    State *st = m_state.get();
    if (st->stream != nullptr) return true;
    const pa_sample_spec spec = {PA_SAMPLE_S16LE, kRate, 1};
    // Fragments of one frame: each frame is handed over as soon as it has
    // been played, which also asks the sink to play in blocks that small.
    pa_buffer_attr attr;
    attr.maxlength = (uint32_t)-1;
    attr.tlength = (uint32_t)-1;
    attr.prebuf = (uint32_t)-1;
    attr.minreq = (uint32_t)-1;
    attr.fragsize = (uint32_t)sizeof(short) * kFrameSamples;
    int rc = 0;
    st->stream = pa_simple_new(nullptr, "Tavix tests", PA_STREAM_RECORD, "@DEFAULT_MONITOR@",
                               "what is played", &spec, nullptr, &attr, &rc);
    if (st->stream == nullptr) {
        st->error = std::string("no sound server to record: ") + pa_strerror(rc);
        return false;
    }
    st->stopping = false;
    st->reader = std::thread(readFrames, st);
    // A null sink that nobody listened to plays in blocks of seconds: the
    // first frames come that late, and at once. Sound is timed from when the
    // frames come in one at a time.
    std::unique_lock<std::mutex> hold(st->lock);
    if (!st->changed.wait_for(hold, std::chrono::seconds(10),
                              [st]() { return st->live || st->ended; }) ||
        !st->live) {
        hold.unlock();
        stop();
        st->error = "the sound server's monitor gives no sound";
        return false;
    }
    return true;
}

void DeskSound::stop() {
    State *st = m_state.get();
    st->stopping = true;
    // The monitor delivers a frame every 5 ms, silent or not, so the read
    // under way returns at once.
    if (st->reader.joinable()) st->reader.join();
    if (st->stream != nullptr) pa_simple_free(st->stream);
    st->stream = nullptr;
}

#else

bool DeskSound::start() {
    m_state->error = "built without libpulse-simple: nothing to record sound with";
    return false;
}

void DeskSound::stop() {}

#endif

double DeskSound::recordedUntil() const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->nFrames > 0 ? m_state->endOf(m_state->nFrames - 1) : -1;
}

double DeskSound::firstSoundAfter(double after) const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    for (long n : m_state->sounding)
        if (m_state->endOf(n) > after) return m_state->endOf(n) - kFrameSeconds;
    return -1;
}

double DeskSound::lastSoundIn(double from, double to) const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    const std::vector<long> &frames = m_state->sounding;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        const double end = m_state->endOf(*it);
        if (end <= from) break;
        if (end <= to) return end;
    }
    return -1;
}

std::vector<DeskSoundSpan> DeskSound::spans(double from) const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    std::vector<DeskSoundSpan> found;
    for (long n : m_state->sounding) {
        const double end = m_state->endOf(n);
        if (end <= from) continue;
        const double start = end - kFrameSeconds;
        if (found.empty() || start - found.back().end >= kDeskSilenceSeconds) {
            found.push_back({start, end, 0});
        }
        found.back().end = end;
        found.back().sounding += kFrameSeconds;
    }
    return found;
}
