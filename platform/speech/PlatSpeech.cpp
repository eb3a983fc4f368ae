// Platform voices: see PlatSpeech.h.
#include "platform/speech/PlatSpeech.h"

#include "platform/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// A word of the silent engine's text.
struct SilentWord {
    uint32_t bytePos, nBytes;
    bool startsSentence;
};

// One text to speak.
struct Job {
    std::string text;
    std::atomic<int> cancel{0};  // set when stopped or replaced; read by the audio output
};

}  // namespace

struct PlatSpeechChannel {
    // Guarded by s.lock:
    PlatSpeechVoice voice;
    float rate = 175, volume = 1, pitch = 50;
    PlatSpeechEventFunc fn = nullptr;
    uint64_t refCon = 0;
    std::shared_ptr<Job> current;  // the text being spoken or waiting; null when idle
    bool paused = false;
    int pendingPause = 0;  // kPlatSpeechEndOfWord / ...Sentence, or 0
    int pendingStop = 0;
    bool disposed = false;
    // Silent engine (main thread only):
    RunLoopTimer *timer = nullptr;
    std::deque<SilentWord> words;  // words still to report
};

static struct {
    std::mutex lock;                  // guards the channels' fields and the queue
    std::condition_variable changed;  // queue, pause or busy state changed
    int engine = -1;                  // the engine started, -1 while stopped
    // The engine's thread (real voices); on the heap so that a program
    // ending without stopping the layer is not ended by its destructor.
    std::thread *worker = nullptr;
    bool quit = false;         // the worker should end
    bool silentStuck = false;  // fault: the silent engine ignores stops
    // PlatSpeech_Hush: every speech holds silent until it is stopped or
    // another one starts.
    bool hushed = false;
    std::deque<std::pair<std::shared_ptr<PlatSpeechChannel>, std::shared_ptr<Job>>> queue;
    // The channels alive, so that the worker may keep one while it speaks.
    std::deque<std::shared_ptr<PlatSpeechChannel>> channels;
} s;

static std::shared_ptr<PlatSpeechChannel> holderOf(PlatSpeechChannel *channel) {
    for (auto &held : s.channels) {
        if (held.get() == channel) {
            return held;
        }
    }
    return nullptr;
}

// Calls the channel's event function outside the lock. `hold` is locked on
// entry and on return.
static void emit(std::unique_lock<std::mutex> &hold, PlatSpeechChannel *channel,
                 const PlatSpeechEvent &event) {
    PlatSpeechEventFunc fn = channel->disposed ? nullptr : channel->fn;
    uint64_t refCon = channel->refCon;
    if (fn == nullptr) {
        return;
    }
    hold.unlock();
    fn(&event, refCon);
    hold.lock();
}

// ---- real voices: the engine's thread --------------------------------------

namespace {

struct Speaking {
    PlatSpeechChannel *channel;
    Job *job;
    VoiceOut *out;
    bool audioReported;
};

}  // namespace

static int onAudio(void *user, const short *samples, int nSamples) {
    Speaking *sp = static_cast<Speaking *>(user);
    {
        std::unique_lock<std::mutex> hold(s.lock);
        if (s.hushed && sp->job->cancel.load() == 0) {
            // What the device still holds of the words before is dropped
            // too: hushed means nothing more is heard.
            hold.unlock();
            VoiceOut_Discard(sp->out);
            hold.lock();
        }
        s.changed.wait(hold, [&] {
            return (!sp->channel->paused && !s.hushed) || sp->job->cancel.load() != 0;
        });
        if (!sp->audioReported && sp->job->cancel.load() == 0) {
            sp->audioReported = true;
            emit(hold, sp->channel, PlatSpeechEvent{kPlatSpeechAudio, 0, 0, 0});
        }
    }
    return VoiceOut_Write(sp->out, samples, nSamples, &sp->job->cancel) &&
           sp->job->cancel.load() == 0;
}

static int onMark(void *user, int kind, size_t bytePos, size_t nBytes) {
    Speaking *sp = static_cast<Speaking *>(user);
    std::unique_lock<std::mutex> hold(s.lock);
    PlatSpeechChannel *ch = sp->channel;
    int boundary = kind == kVoiceCoreWord ? kPlatSpeechEndOfWord : kPlatSpeechEndOfSentence;
    // A pending stop or pause "at the end of the word" takes effect where
    // the next word begins; "of the sentence", where the next one begins.
    if (ch->pendingStop != 0 &&
        (ch->pendingStop == boundary || boundary == kPlatSpeechEndOfSentence)) {
        ch->pendingStop = 0;
        sp->job->cancel = 1;
        s.changed.notify_all();
        return 0;
    }
    if (ch->pendingPause != 0 &&
        (ch->pendingPause == boundary || boundary == kPlatSpeechEndOfSentence)) {
        ch->pendingPause = 0;
        ch->paused = true;
    }
    if (sp->job->cancel.load() != 0) {
        return 0;
    }
    if (kind == kVoiceCoreWord) {
        PlatSpeechEvent event{kPlatSpeechWord, (uint32_t)bytePos, (uint32_t)nBytes, 0};
        emit(hold, ch, event);
    }
    return sp->job->cancel.load() == 0;
}

static void workerMain() {
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;) {
        s.changed.wait(hold, [] { return s.quit || !s.queue.empty(); });
        if (s.quit) {
            return;
        }
        auto [channel, job] = s.queue.front();
        s.queue.pop_front();
        if (job->cancel.load() == 0) {
            VoiceCoreRequest request{channel->voice.identifier, nullptr, (int)channel->rate,
                                     (int)(channel->volume * 100), (int)channel->pitch};
            std::string identifier = channel->voice.identifier;
            request.identifier = identifier.c_str();
            hold.unlock();
            Speaking sp{channel.get(), job.get(), VoiceOut_Open(VoiceCore_SampleRate()), false};
            VoiceCoreHandler handler{onAudio, onMark, &sp};
            int rc = VoiceCore_Synth(request, job->text.data(), job->text.size(), handler);
            VoiceOut_Close(sp.out, job->cancel.load() != 0);
            hold.lock();
            PlatSpeechEvent done{kPlatSpeechDone, 0, 0, rc == 1 && job->cancel.load() == 0};
            if (channel->current == job) {
                channel->current = nullptr;
                channel->paused = false;
                channel->pendingPause = channel->pendingStop = 0;
            }
            emit(hold, channel.get(), done);
        } else if (channel->current == job) {
            // Dropped before it started: the channel is idle at once.
            channel->current = nullptr;
        }
        s.changed.notify_all();
    }
}

// ---- silent engine: timers on the main loop ---------------------------------

static double secondsPerWord(const PlatSpeechChannel *ch) {
    return 60.0 / std::max(80.0f, std::min(450.0f, ch->rate));
}

// A pending stop or pause "at the end of the word" takes effect before the
// next word; "of the sentence", before the next word that begins one.
static void onSilentTick(RunLoopTimer *, void *userData) {
    PlatSpeechChannel *ch = static_cast<PlatSpeechChannel *>(userData);
    std::unique_lock<std::mutex> hold(s.lock);
    if (ch->current == nullptr || ch->paused || s.hushed) {
        return;
    }
    bool sentence = ch->words.empty() || ch->words.front().startsSentence;
    auto due = [&](int pending) {
        return pending == kPlatSpeechEndOfWord || (pending == kPlatSpeechEndOfSentence && sentence);
    };
    if (ch->words.empty() || due(ch->pendingStop)) {
        int completed = ch->words.empty() && ch->pendingStop == 0;
        ch->words.clear();
        ch->current = nullptr;
        ch->pendingStop = ch->pendingPause = 0;
        s.changed.notify_all();
        emit(hold, ch, PlatSpeechEvent{kPlatSpeechDone, 0, 0, completed});
        return;
    }
    if (due(ch->pendingPause)) {
        ch->pendingPause = 0;
        ch->paused = true;
        return;
    }
    SilentWord word = ch->words.front();
    ch->words.pop_front();
    RunLoop_SetTimerNextFire(ch->timer, secondsPerWord(ch));
    emit(hold, ch, PlatSpeechEvent{kPlatSpeechWord, word.bytePos, word.nBytes, 0});
}

// Words of a UTF-8 text: runs of letters, digits, apostrophes and non-ASCII
// bytes; a word after a full stop, question or exclamation mark begins a
// sentence.
static void splitWords(const std::string &text, std::deque<SilentWord> &words) {
    size_t i = 0;
    bool sentence = true;
    auto inWord = [&](size_t k) {
        unsigned char c = (unsigned char)text[k];
        return c >= 0x80 || isalnum(c) || c == '\'';
    };
    while (i < text.size()) {
        if (!inWord(i)) {
            sentence = sentence || text[i] == '.' || text[i] == '!' || text[i] == '?';
            i++;
            continue;
        }
        size_t start = i;
        while (i < text.size() && inWord(i)) {
            i++;
        }
        words.push_back(SilentWord{(uint32_t)start, (uint32_t)(i - start), sentence});
        sentence = false;
    }
}

// ---- module -----------------------------------------------------------------

int PlatSpeech_Start(int engine) {
    if (engine != kPlatSpeechVoices && engine != kPlatSpeechSilent) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (s.engine != -1) {
            return s.engine == engine;
        }
    }
    if (!VoiceCore_Start()) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    s.engine = engine;
    s.quit = false;
    if (engine == kPlatSpeechVoices) {
        s.worker = new std::thread(workerMain);
    }
    return 1;
}

void PlatSpeech_Stop() {
    // On the heap: a program ending without BabTTS_Uninit must not be
    // ended by the destructor of a running thread.
    std::thread *worker = nullptr;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (s.engine == -1) {
            return;
        }
        for (auto &entry : s.queue) {
            entry.second->cancel = 1;
        }
        s.queue.clear();
        for (auto &ch : s.channels) {
            if (ch->current != nullptr) {
                ch->current->cancel = 1;
            }
            ch->paused = false;
        }
        s.quit = true;
        s.engine = -1;
        worker = s.worker;
        s.worker = nullptr;
    }
    s.changed.notify_all();
    if (worker != nullptr) {
        worker->join();
        delete worker;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    for (auto &ch : s.channels) {
        ch->current = nullptr;
        RunLoop_SetTimerNextFire(ch->timer, kRunLoopForever);
    }
    VoiceCore_Stop();
}

void PlatSpeech_SetSilentEngineStuck(int stuck) {
    std::lock_guard<std::mutex> hold(s.lock);
    s.silentStuck = stuck != 0;
}

int PlatSpeech_IsStarted() {
    std::lock_guard<std::mutex> hold(s.lock);
    return s.engine != -1;
}

int PlatSpeech_CountVoices() { return VoiceCore_CountVoices(); }

int PlatSpeech_GetVoice(int index, PlatSpeechVoice *out) { return VoiceCore_GetVoice(index, out); }

int PlatSpeech_FindVoice(const char *name, PlatSpeechVoice *out) {
    return VoiceCore_FindVoice(name, out);
}

int PlatSpeech_DefaultVoice(PlatSpeechVoice *out) {
    // espeak-ng's own default is its plain English voice.
    PlatSpeechVoice voice;
    for (int i = 0; VoiceCore_GetVoice(i, &voice); i++) {
        if (strcmp(voice.identifier, "gmw/en") == 0) {
            *out = voice;
            return 1;
        }
    }
    return VoiceCore_GetVoice(0, out);
}

void PlatSpeech_SetAudioFile(const char *path) { VoiceOut_SetFile(path); }

// ---- channels -----------------------------------------------------------------

static int voiceFor(const char *name, PlatSpeechVoice *out) {
    if (name == nullptr || *name == 0) {
        return PlatSpeech_DefaultVoice(out);
    }
    return VoiceCore_FindVoice(name, out);
}

PlatSpeechChannel *PlatSpeech_NewChannel(const char *voiceName) {
    if (!PlatSpeech_IsStarted()) {
        return nullptr;
    }
    auto ch = std::make_shared<PlatSpeechChannel>();
    if (!voiceFor(voiceName, &ch->voice)) {
        return nullptr;
    }
    ch->timer = RunLoop_AddTimer(RunLoop_Main(), kRunLoopCommonMode, kRunLoopForever, 0,
                                 onSilentTick, ch.get());
    std::lock_guard<std::mutex> hold(s.lock);
    s.channels.push_back(ch);
    return ch.get();
}

// Cancels what the channel says or waits to say. Called with s.lock held.
static void cancelLocked(PlatSpeechChannel *ch) {
    if (ch->current != nullptr) {
        ch->current->cancel = 1;
    }
    ch->paused = false;
    ch->pendingPause = ch->pendingStop = 0;
    s.changed.notify_all();
}

void PlatSpeech_DisposeChannel(PlatSpeechChannel **channel) {
    if (channel == nullptr || *channel == nullptr) {
        return;
    }
    PlatSpeechChannel *ch = *channel;
    *channel = nullptr;
    RunLoop_DisposeTimer(&ch->timer);
    std::unique_lock<std::mutex> hold(s.lock);
    std::shared_ptr<PlatSpeechChannel> held = holderOf(ch);
    ch->fn = nullptr;
    ch->disposed = true;
    cancelLocked(ch);
    if (s.engine != kPlatSpeechVoices) {
        ch->current = nullptr;
    }
    // The engine lets go within a block of audio; the bound only guards
    // against a sound server that stopped taking samples.
    s.changed.wait_for(hold, std::chrono::duration<double>(kPlatSpeechStopWaitSeconds),
                       [&] { return ch->current == nullptr; });
    s.channels.erase(std::remove(s.channels.begin(), s.channels.end(), held), s.channels.end());
    // A worker still holding the channel keeps its memory alive.
}

int PlatSpeech_SetVoice(PlatSpeechChannel *channel, const char *voiceName) {
    PlatSpeechVoice voice;
    if (channel == nullptr || !voiceFor(voiceName, &voice)) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    channel->voice = voice;
    return 1;
}

int PlatSpeech_GetChannelVoice(PlatSpeechChannel *channel, PlatSpeechVoice *out) {
    if (channel == nullptr || out == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    *out = channel->voice;
    return 1;
}

void PlatSpeech_SetEventFunc(PlatSpeechChannel *channel, PlatSpeechEventFunc fn, uint64_t refCon) {
    if (channel == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    channel->fn = fn;
    channel->refCon = refCon;
}

int PlatSpeech_Speak(PlatSpeechChannel *channel, const char *utf8, size_t nBytes) {
    if (channel == nullptr || utf8 == nullptr) {
        return 0;
    }
    std::unique_lock<std::mutex> hold(s.lock);
    std::shared_ptr<PlatSpeechChannel> held = holderOf(channel);
    if (s.engine == -1 || held == nullptr) {
        return 0;
    }
    cancelLocked(channel);
    s.hushed = false;
    auto job = std::make_shared<Job>();
    job->text.assign(utf8, nBytes);
    channel->current = job;
    if (s.engine == kPlatSpeechVoices) {
        s.queue.emplace_back(held, job);
        s.changed.notify_all();
        return 1;
    }
    channel->words.clear();
    splitWords(job->text, channel->words);
    hold.unlock();
    RunLoop_SetTimerNextFire(channel->timer, 0);
    RunLoop_WakeUp(RunLoop_Main());
    return 1;
}

int PlatSpeech_StopAt(PlatSpeechChannel *channel, int where) {
    if (channel == nullptr) {
        return 0;
    }
    std::unique_lock<std::mutex> hold(s.lock);
    if (where == kPlatSpeechEndOfWord || where == kPlatSpeechEndOfSentence) {
        if (channel->current != nullptr) {
            channel->pendingStop = where;
        }
        return 1;
    }
    if (s.engine == kPlatSpeechSilent && s.silentStuck) {
        return 1;  // the engine took the request and never acts on it
    }
    bool wasBusy = channel->current != nullptr;
    cancelLocked(channel);
    s.hushed = false;
    if (s.engine == kPlatSpeechSilent && wasBusy) {
        channel->current = nullptr;
        channel->words.clear();
        hold.unlock();
        RunLoop_SetTimerNextFire(channel->timer, kRunLoopForever);
        hold.lock();
        emit(hold, channel, PlatSpeechEvent{kPlatSpeechDone, 0, 0, 0});
    }
    return 1;
}

int PlatSpeech_Hush() {
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.engine == -1) {
        return 0;
    }
    s.hushed = true;
    s.changed.notify_all();
    return 1;
}

int PlatSpeech_PauseAt(PlatSpeechChannel *channel, int where) {
    if (channel == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    if (channel->current == nullptr) {
        return 1;
    }
    if (where == kPlatSpeechEndOfWord || where == kPlatSpeechEndOfSentence) {
        channel->pendingPause = where;
    } else {
        channel->paused = true;
    }
    return 1;
}

int PlatSpeech_Continue(PlatSpeechChannel *channel) {
    if (channel == nullptr) {
        return 0;
    }
    bool silent;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        bool wasPaused = channel->paused;
        channel->paused = false;
        channel->pendingPause = 0;
        s.changed.notify_all();
        silent = s.engine == kPlatSpeechSilent && wasPaused && channel->current != nullptr;
    }
    if (silent) {
        RunLoop_SetTimerNextFire(channel->timer, 0);
    }
    return 1;
}

int PlatSpeech_IsBusy(PlatSpeechChannel *channel) {
    if (channel == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    return channel->current != nullptr;
}

int PlatSpeech_IsPaused(PlatSpeechChannel *channel) {
    if (channel == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    return channel->paused;
}

int PlatSpeech_WaitIdle(PlatSpeechChannel *channel, double seconds) {
    if (channel == nullptr) {
        return 0;
    }
    std::unique_lock<std::mutex> hold(s.lock);
    return s.changed.wait_for(hold, std::chrono::duration<double>(seconds),
                              [&] { return channel->current == nullptr; });
}

int PlatSpeech_SetRate(PlatSpeechChannel *channel, float wordsPerMinute) {
    if (channel == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    channel->rate = std::max(80.0f, std::min(450.0f, wordsPerMinute));
    return 1;
}

float PlatSpeech_GetRate(PlatSpeechChannel *channel) {
    if (channel == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    return channel->rate;
}

int PlatSpeech_SetVolume(PlatSpeechChannel *channel, float volume) {
    if (channel == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    channel->volume = std::max(0.0f, std::min(1.0f, volume));
    return 1;
}

float PlatSpeech_GetVolume(PlatSpeechChannel *channel) {
    if (channel == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    return channel->volume;
}

int PlatSpeech_SetPitch(PlatSpeechChannel *channel, float pitch) {
    if (channel == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    channel->pitch = std::max(0.0f, std::min(100.0f, pitch));
    return 1;
}

float PlatSpeech_GetPitch(PlatSpeechChannel *channel) {
    if (channel == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    return channel->pitch;
}
