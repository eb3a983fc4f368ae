// Speech latency: how long after a speak call the first word is reported
// and the first sample goes to the output, for the platform voices (the
// engine's thread) and through the platform voice wrapper (the word on the
// main run loop, after the relay). Median and 99th percentile over a number
// of utterances, printed beside the last recorded figures.
//
// Usage: speech_bench [--runs N] [--wav FILE] [--last FILE] [--record]
// By default the sound goes where the user's would (the sound server, or
// nowhere at real-time pace); --wav writes it to a file instead. Each
// utterance is stopped once both events have come, so a run is short.
#include "bench/BenchStats.h"
#include "controller/speech/Synth.h"
#include "platform/RunLoop.h"
#include "platform/speech/PlatSpeech.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

typedef std::chrono::steady_clock Clock;

namespace {

struct Probe {
    std::mutex lock;
    std::condition_variable changed;
    Clock::time_point firstWord, firstAudio;
    bool word = false, audio = false;
};

void onEvent(const PlatSpeechEvent *event, uint64_t refCon) {
    Probe *p = reinterpret_cast<Probe *>(refCon);
    std::lock_guard<std::mutex> hold(p->lock);
    if (event->kind == kPlatSpeechWord && !p->word) {
        p->word = true;
        p->firstWord = Clock::now();
    } else if (event->kind == kPlatSpeechAudio && !p->audio) {
        p->audio = true;
        p->firstAudio = Clock::now();
    }
    p->changed.notify_all();
}

bool g_wrapperWord = false;
Clock::time_point g_wrapperWordAt;
void onWrapperWord(uint64_t, uint64_t, void *) {
    if (!g_wrapperWord) {
        g_wrapperWord = true;
        g_wrapperWordAt = Clock::now();
    }
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char **argv) {
    int runs = 50;
    std::string wav, lastPath = TAVIX_SPEECH_BENCH_LAST_RUN;
    bool record = false;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--runs") && i + 1 < argc) {
            runs = std::max(1, atoi(argv[++i]));
        } else if (!strcmp(argv[i], "--wav") && i + 1 < argc) {
            wav = argv[++i];
        } else if (!strcmp(argv[i], "--last") && i + 1 < argc) {
            lastPath = argv[++i];
        } else if (!strcmp(argv[i], "--record")) {
            record = true;
        } else {
            fprintf(stderr, "usage: %s [--runs N] [--wav FILE] [--last FILE] [--record]\n",
                    argv[0]);
            return 2;
        }
    }
    RunLoop_SetMain(RunLoop_Current());
    if (!PlatSpeech_Start(kPlatSpeechVoices)) {
        fprintf(stderr, "speech_bench: the synthesizer does not start\n");
        return 1;
    }
    if (!wav.empty()) {
        PlatSpeech_SetAudioFile(wav.c_str());
    }
    const char *text = "hello world";
    std::vector<double> toWord, toAudio, toMainLoopWord;

    // The platform voices: events on the engine's thread.
    PlatSpeechChannel *channel = PlatSpeech_NewChannel("English (America)");
    Probe probe;
    PlatSpeech_SetEventFunc(channel, onEvent, reinterpret_cast<uint64_t>(&probe));
    for (int i = 0; i < runs + 1; i++) {
        {
            std::lock_guard<std::mutex> hold(probe.lock);
            probe.word = probe.audio = false;
        }
        Clock::time_point start = Clock::now();
        PlatSpeech_Speak(channel, text, strlen(text));
        std::unique_lock<std::mutex> hold(probe.lock);
        bool both = probe.changed.wait_for(hold, std::chrono::seconds(10),
                                           [&] { return probe.word && probe.audio; });
        hold.unlock();
        PlatSpeech_StopAt(channel, kPlatSpeechNow);
        PlatSpeech_WaitIdle(channel, kPlatSpeechStopWaitSeconds);
        if (!both) {
            fprintf(stderr, "speech_bench: no word or no sound within 10 s\n");
            return 1;
        }
        if (i > 0) {  // the first utterance warms the voice data up
            toWord.push_back(ms(probe.firstWord - start));
            toAudio.push_back(ms(probe.firstAudio - start));
        }
    }
    PlatSpeech_DisposeChannel(&channel);

    // Through the wrapper: the word on the main run loop.
    Synth_Init();
    SynthInfo *object = Synth_CreateSynthHandleByName("English (America)");
    Synth_SetWordCallback(object, onWrapperWord, nullptr);
    unsigned short units[32];
    size_t n = strlen(text);
    for (size_t k = 0; k <= n; k++) {
        units[k] = (unsigned char)text[k];
    }
    for (int i = 0; i < runs + 1; i++) {
        g_wrapperWord = false;
        Clock::time_point start = Clock::now();
        Synth_SpeakTextW2A(object, units, -1);
        Clock::time_point until = start + std::chrono::seconds(10);
        while (!g_wrapperWord && Clock::now() < until) {
            RunLoop_RunInMode(nullptr, nullptr, 0.5, true);
        }
        Synth_StopSpeechImmediate(object);
        if (!g_wrapperWord) {
            fprintf(stderr, "speech_bench: no word on the main loop within 10 s\n");
            return 1;
        }
        if (i > 0) {
            toMainLoopWord.push_back(ms(g_wrapperWordAt - start));
        }
    }
    Synth_DisposeSynthHandle(&object);
    Synth_Deinit();
    PlatSpeech_Stop();

    std::vector<std::pair<std::string, double>> figures = {
        {"first_word_ms_median", BenchPercentile(toWord, 0.5)},
        {"first_word_ms_p99", BenchPercentile(toWord, 0.99)},
        {"first_sample_ms_median", BenchPercentile(toAudio, 0.5)},
        {"first_sample_ms_p99", BenchPercentile(toAudio, 0.99)},
        {"main_loop_word_ms_median", BenchPercentile(toMainLoopWord, 0.5)},
        {"main_loop_word_ms_p99", BenchPercentile(toMainLoopWord, 0.99)},
    };
    std::string output = wav.empty() ? "default" : "wav";
    std::map<std::string, std::string> last = BenchReadLast(lastPath);
    bool comparable = last["runs"] == std::to_string(runs) && last["output"] == output;
#ifndef NDEBUG
    comparable = false;
    printf("(a debug build: these figures are no measurement)\n");
#endif
    printf("speech_bench: %d utterances of \"%s\", output %s\n", runs, text, output.c_str());
    printf("%-26s %10s %10s\n", "figure", "this run", comparable ? "last" : "");
    for (const auto &f : figures) {
        printf("%-26s %10.2f %10s\n", f.first.c_str(), f.second,
               comparable && last.count(f.first) ? last[f.first].c_str() : "");
    }
    if (record) {
#ifndef NDEBUG
        fprintf(stderr, "speech_bench: a debug build does not record\n");
        return 1;
#endif
        std::ofstream out(lastPath);
        out << "# speech_bench figures of one run on one machine\n";
        out << "runs " << runs << "\noutput " << output << "\n";
        for (const auto &f : figures) {
            char value[32];
            snprintf(value, sizeof value, "%.2f", f.second);
            out << f.first << " " << value << "\n";
        }
    }
    return 0;
}
