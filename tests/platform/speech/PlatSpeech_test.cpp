// The platform voices over espeak-ng: real speech measured with sox, word
// events and their offsets, stopping, voice selection, and the silent
// engine on a fake run-loop clock.
#include "platform/speech/PlatSpeech.h"
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Events as they arrive, from the engine's thread.
struct Recorder {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<PlatSpeechEvent> events;

    // Plain static function, so it can be passed as the event callback. The recorder's address
    // travels as the integer refCon and is cast back here, so a recorder has to stay alive for as
    // long as its channel can still report.
    static void record(const PlatSpeechEvent *event, uint64_t refCon) {
        Recorder *r = reinterpret_cast<Recorder *>(refCon);
        std::lock_guard<std::mutex> hold(r->lock);
        // The event is copied by value under the lock, so the test thread reads its own copies and
        // not the pointer handed to the callback.
        r->events.push_back(*event);
        r->arrived.notify_all();
    }
    // Waits (bounded) until an event of `kind` has arrived.
    bool waitFor(int kind, double seconds) {
        // The predicate is checked before the first wait and searches the whole history, so an
        // event that came in earlier satisfies the call at once. Nothing clears the list: after
        // one utterance has ended, waiting for kPlatSpeechDone again on the same recorder proves
        // nothing about the next one. On timeout the result is false.
        std::unique_lock<std::mutex> hold(lock);
        return arrived.wait_for(hold, std::chrono::duration<double>(seconds), [&] {
            for (const PlatSpeechEvent &e : events) {
                if (e.kind == kind) {
                    return true;
                }
            }
            return false;
        });
    }
    // A snapshot taken under the lock, which lets a test walk the events while more may still be
    // added.
    std::vector<PlatSpeechEvent> copy() {
        std::lock_guard<std::mutex> hold(lock);
        return events;
    }
};

// Duration and peak of a WAV file as sox measures them.
struct Measured {
    // A value of -1 means not measured. If sox cannot be run or prints no such line, the lower
    // bounds in the tests fail, so a missing file is not taken for a quiet one.
    double seconds = -1;
    double peak = -1;
    double rms = -1;
};

Measured measure(const std::string &path) {
    Measured m;
    // sox prints the figures of its stat effect on standard error, so they are redirected into the
    // pipe; -n means that no output file is written. The quotes keep a path with spaces in one
    // piece.
    std::string command = std::string(SOX_PATH) + " \"" + path + "\" -n stat 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return m;
    }
    char line[256];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        double value;
        // sscanf returns 1 when the fixed text matched and a number followed it, so other lines of
        // the report fall through all three tests. A blank in the format matches any run of white
        // space, so the column alignment of the report does not matter.
        if (sscanf(line, "Length (seconds): %lf", &value) == 1) {
            m.seconds = value;
        } else if (sscanf(line, "Maximum amplitude: %lf", &value) == 1) {
            m.peak = value;
        } else if (sscanf(line, "RMS     amplitude: %lf", &value) == 1) {
            m.rms = value;
        }
    }
    pclose(pipe);
    return m;
}

// The process id keeps test runs that go on at the same time from writing to one file, and the
// name does the same for the tests within a run.
std::string tempPath(const char *name) {
    const char *dir = getenv("TAVIX_TEST_TMP");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + "-" +
           std::to_string(getpid()) + ".wav";
}

class PlatSpeechTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The thread that runs the test becomes the main one before the engine is started.
        RunLoop_SetMain(RunLoop_Current());
        ASSERT_EQ(PlatSpeech_Start(kPlatSpeechVoices), 1);
    }
    void TearDown() override {
        // gtest runs TearDown also after a failed assertion, so channel may still be null here.
        // The channel goes first, before the engine is stopped and before the recorder its events
        // point to is destroyed with the fixture.
        PlatSpeech_DisposeChannel(&channel);
        PlatSpeech_SetAudioFile(nullptr);
        PlatSpeech_Stop();
        // Tests that made no sound file leave the path empty. The result of unlink is ignored,
        // since a test may fail before its file exists.
        if (!wavPath.empty()) {
            unlink(wavPath.c_str());
        }
    }
    // A channel of the default voice speaking 200 words, its first word
    // reported: still speaking for a long time after.
    void startLongSpeech() {
        channel = PlatSpeech_NewChannel(nullptr);
        // A fatal assertion returns from this helper but not from the test that called it, which
        // is why callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(channel, nullptr);
        PlatSpeech_SetEventFunc(channel, Recorder::record, reinterpret_cast<uint64_t>(&recorder));
        std::string text;
        // Five words repeated 40 times give the 200 words.
        for (int i = 0; i < 40; i++) {
            text += "speaking goes on and on ";
        }
        ASSERT_EQ(PlatSpeech_Speak(channel, text.data(), text.size()), 1);
        ASSERT_TRUE(recorder.waitFor(kPlatSpeechWord, 20));
    }

    PlatSpeechChannel *channel = nullptr;
    Recorder recorder;
    std::string wavPath;
};

TEST_F(PlatSpeechTest, HelloWorldSoundsAndReportsTwoWordsThenTheEnd) {
    wavPath = tempPath("hello");
    PlatSpeech_SetAudioFile(wavPath.c_str());
    channel = PlatSpeech_NewChannel("English (America)");
    ASSERT_NE(channel, nullptr);
    PlatSpeech_SetEventFunc(channel, Recorder::record, reinterpret_cast<uint64_t>(&recorder));
    ASSERT_EQ(PlatSpeech_Speak(channel, "hello world", 11), 1);
    ASSERT_TRUE(recorder.waitFor(kPlatSpeechDone, 20));
    // The sound file is measured further down, so the channel has to be idle first and not merely
    // have reported its end.
    ASSERT_TRUE(PlatSpeech_WaitIdle(channel, 5));

    // The words in order, the start of the sound once, the end last.
    std::vector<PlatSpeechEvent> events = recorder.copy();
    // Pairs of byte offset and length: "hello" fills bytes 0 to 4, the space is byte 5, and
    // "world" starts at 6.
    std::vector<std::pair<uint32_t, uint32_t>> words, expected = {{0, 5}, {6, 5}};
    int audio = 0;
    for (const PlatSpeechEvent &e : events) {
        if (e.kind == kPlatSpeechWord) {
            words.emplace_back(e.bytePos, e.nBytes);
        }
        audio += e.kind == kPlatSpeechAudio;
    }
    EXPECT_EQ(words, expected);
    EXPECT_EQ(audio, 1);
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, kPlatSpeechDone);
    EXPECT_EQ(events.back().completed, 1);

    // Two words at that rate take about 2 * 60 / 175 = 0.69 s, which leaves room on both sides of
    // the limits.
    Measured m = measure(wavPath);
    // Two short words at 175 words per minute: well under two seconds, and
    // clearly not silence.
    EXPECT_GT(m.seconds, 0.4);
    EXPECT_LT(m.seconds, 2.0);
    EXPECT_GT(m.peak, 0.2);
    EXPECT_GT(m.rms, 0.02);
}

TEST_F(PlatSpeechTest, WordOffsetsCountBytesOfNonAsciiText) {
    wavPath = tempPath("accents");
    PlatSpeech_SetAudioFile(wavPath.c_str());
    channel = PlatSpeech_NewChannel("French (France)");
    ASSERT_NE(channel, nullptr);
    PlatSpeech_SetEventFunc(channel, Recorder::record, reinterpret_cast<uint64_t>(&recorder));
    // Each accented letter is two bytes in UTF-8, so the first word is 2 + 1 + 2 = 5 bytes and the
    // second starts at byte 6. An engine that counted characters would report 3 and 4 instead.
    const char *text = "\xC3\xA9t\xC3\xA9 chaud";  // "été chaud": 5 bytes, then 5
    ASSERT_EQ(PlatSpeech_Speak(channel, text, strlen(text)), 1);
    ASSERT_TRUE(recorder.waitFor(kPlatSpeechDone, 20));
    std::vector<std::pair<uint32_t, uint32_t>> words, expected = {{0, 5}, {6, 5}};
    for (const PlatSpeechEvent &e : recorder.copy()) {
        if (e.kind == kPlatSpeechWord) {
            words.emplace_back(e.bytePos, e.nBytes);
        }
    }
    EXPECT_EQ(words, expected);
}

TEST_F(PlatSpeechTest, TheFirstWordOfASentenceIsReportedOnTheWord) {
    // The synthesizer puts it on the space before it; the layer moves it.
    wavPath = tempPath("sentences");
    PlatSpeech_SetAudioFile(wavPath.c_str());
    channel = PlatSpeech_NewChannel("English (America)");
    ASSERT_NE(channel, nullptr);
    PlatSpeech_SetEventFunc(channel, Recorder::record, reinterpret_cast<uint64_t>(&recorder));
    // The sentences begin at bytes 10 and 20. A mark left on the space before them would show up
    // as 9 or 19, and the lengths show that the full stop and the exclamation mark are not part of
    // a word.
    const char *text = "one here. next one! second time";
    ASSERT_EQ(PlatSpeech_Speak(channel, text, strlen(text)), 1);
    ASSERT_TRUE(recorder.waitFor(kPlatSpeechDone, 20));
    std::vector<std::pair<uint32_t, uint32_t>> words,
        expected = {{0, 3}, {4, 4}, {10, 4}, {15, 3}, {20, 6}, {27, 4}};
    for (const PlatSpeechEvent &e : recorder.copy()) {
        if (e.kind == kPlatSpeechWord) {
            words.emplace_back(e.bytePos, e.nBytes);
        }
    }
    EXPECT_EQ(words, expected);
}

// The synthesizer joins some short words to the word before ("on the" is
// one word to it) and reports no mark of their own: each is still reported,
// in order, before the word that follows it.
TEST_F(PlatSpeechTest, EveryWordIsReportedInOrderAlsoOneTheSynthesizerJoins) {
    // Offsets are in bytes and leave punctuation out: in the first text "on" is at 12, "the" at 15
    // and "mat" at 19 with length 3, without the full stop at 22.
    struct Case {
        const char *text;
        std::vector<std::pair<uint32_t, uint32_t>> words;
    } const cases[] = {
        {"The cat sat on the mat.", {{0, 3}, {4, 3}, {8, 3}, {12, 2}, {15, 3}, {19, 3}}},
        {"It is in the box of the day.",
         {{0, 2}, {3, 2}, {6, 2}, {9, 3}, {13, 3}, {17, 2}, {20, 3}, {24, 3}}},
        {"one here. next one", {{0, 3}, {4, 4}, {10, 4}, {15, 3}}},
    };
    wavPath = tempPath("joined");
    PlatSpeech_SetAudioFile(wavPath.c_str());
    channel = PlatSpeech_NewChannel("English (America)");
    ASSERT_NE(channel, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A new recorder for each text, because the end of the previous text would satisfy waitFor
        // at once and its words would be mixed into the list.
        Recorder heard;
        PlatSpeech_SetEventFunc(channel, Recorder::record, reinterpret_cast<uint64_t>(&heard));
        ASSERT_EQ(PlatSpeech_Speak(channel, c.text, strlen(c.text)), 1);
        ASSERT_TRUE(heard.waitFor(kPlatSpeechDone, 20));
        ASSERT_TRUE(PlatSpeech_WaitIdle(channel, 5));
        std::vector<std::pair<uint32_t, uint32_t>> words;
        for (const PlatSpeechEvent &e : heard.copy()) {
            if (e.kind == kPlatSpeechWord) {
                words.emplace_back(e.bytePos, e.nBytes);
            }
        }
        EXPECT_EQ(words, c.words);
    }
}

TEST_F(PlatSpeechTest, VolumeScalesTheLevel) {
    wavPath = tempPath("volume");
    channel = PlatSpeech_NewChannel("English (America)");
    ASSERT_NE(channel, nullptr);
    PlatSpeech_SetEventFunc(channel, Recorder::record, reinterpret_cast<uint64_t>(&recorder));
    double rms[2];
    float volumes[2] = {1.0f, 0.25f};
    for (int i = 0; i < 2; i++) {
        PlatSpeech_SetAudioFile(wavPath.c_str());
        PlatSpeech_SetVolume(channel, volumes[i]);
        ASSERT_EQ(PlatSpeech_Speak(channel, "hello world", 11), 1);
        ASSERT_TRUE(PlatSpeech_WaitIdle(channel, 20));
        // Both rounds use the same path, so the level is read before the next round speaks.
        rms[i] = measure(wavPath).rms;
    }
    // Needed beside the ratio: a failed second measurement gives -1, which would pass as less than
    // half of the first level.
    EXPECT_GT(rms[1], 0);
    // A level in proportion to the volume would be a quarter of the first; the limit of one half
    // leaves some margin.
    EXPECT_LT(rms[1], rms[0] * 0.5);
}

TEST_F(PlatSpeechTest, StopCutsSpeechShortAndEndsCleanly) {
    // No file and (here) no sound server: speech is paced at real time, so
    // a long text is still speaking when the stop comes.
    ASSERT_NO_FATAL_FAILURE(startLongSpeech());
    EXPECT_EQ(PlatSpeech_IsBusy(channel), 1);
    auto stopAt = std::chrono::steady_clock::now();
    ASSERT_EQ(PlatSpeech_StopAt(channel, kPlatSpeechNow), 1);
    ASSERT_TRUE(PlatSpeech_WaitIdle(channel, 2));
    double stopSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - stopAt).count();
    EXPECT_LT(stopSeconds, 1.0);
    ASSERT_TRUE(recorder.waitFor(kPlatSpeechDone, 2));

    std::vector<PlatSpeechEvent> events = recorder.copy();
    EXPECT_EQ(events.back().kind, kPlatSpeechDone);
    EXPECT_EQ(events.back().completed, 0);
    // Fewer than 100 events means that not even half of the words were reported before the stop.
    EXPECT_LT(events.size(), 100u);  // 200 words were given
    // The recorder keeps the events of the stopped speech, so this index marks where those of the
    // next one begin.
    size_t before = events.size();

    // The channel speaks again afterwards.
    wavPath = tempPath("after-stop");
    PlatSpeech_SetAudioFile(wavPath.c_str());
    ASSERT_EQ(PlatSpeech_Speak(channel, "again", 5), 1);
    // Waits for idle and not for kPlatSpeechDone, which the stopped speech has already put in the
    // recorder.
    ASSERT_TRUE(PlatSpeech_WaitIdle(channel, 20));
    events = recorder.copy();
    // One word gives at least three events: the word, the start of the sound and the end.
    ASSERT_GE(events.size(), before + 3);
    EXPECT_EQ(events[before].kind, kPlatSpeechWord);
    EXPECT_EQ(events[before].bytePos, 0u);
    EXPECT_EQ(events.back().completed, 1);
}

// A hush from another thread (a key watched while the main thread is busy)
// holds the speech where it is: no more words, no end, until the stop,
// which ends it as cut short; the next speech is heard to its end.
TEST_F(PlatSpeechTest, HushFromAnotherThreadHoldsSpeechUntilTheStop) {
    ASSERT_NO_FATAL_FAILURE(startLongSpeech());
    int hushed = 0;
    // Joining at once makes the call finish before hushed is read, while it still runs on a thread
    // other than the test's.
    std::thread([&] { hushed = PlatSpeech_Hush(); }).join();
    ASSERT_EQ(hushed, 1);
    // At most the word whose sound was already taken may still be
    // reported; then nothing for longer than several words take.
    const size_t atHush = recorder.copy().size();
    {
        std::unique_lock<std::mutex> hold(recorder.lock);
        // Here the timeout is the success: wait_for returns false if no second further event came
        // in 1.5 s, the time of about four words at 175 per minute. The wait releases the lock, so
        // the engine could still record one.
        EXPECT_FALSE(recorder.arrived.wait_for(hold, std::chrono::milliseconds(1500), [&] {
            return recorder.events.size() > atHush + 1;
        })) << "speech went on after the hush";
    }
    // Held speech is not finished speech: the channel stays busy and no end is reported until the
    // stop below.
    EXPECT_EQ(PlatSpeech_IsBusy(channel), 1);
    for (const PlatSpeechEvent &e : recorder.copy()) EXPECT_NE(e.kind, kPlatSpeechDone);

    ASSERT_EQ(PlatSpeech_StopAt(channel, kPlatSpeechNow), 1);
    ASSERT_TRUE(PlatSpeech_WaitIdle(channel, 2));
    ASSERT_TRUE(recorder.waitFor(kPlatSpeechDone, 2));
    EXPECT_EQ(recorder.copy().back().completed, 0);
    // Taken after the end of the stopped speech has arrived, so that this late event is not
    // counted towards the next one.
    const size_t before = recorder.copy().size();

    wavPath = tempPath("after-hush");
    PlatSpeech_SetAudioFile(wavPath.c_str());
    ASSERT_EQ(PlatSpeech_Speak(channel, "again", 5), 1);
    ASSERT_TRUE(PlatSpeech_WaitIdle(channel, 20));
    std::vector<PlatSpeechEvent> events = recorder.copy();
    ASSERT_GE(events.size(), before + 3);
    EXPECT_EQ(events.back().kind, kPlatSpeechDone);
    EXPECT_EQ(events.back().completed, 1);
}

TEST_F(PlatSpeechTest, VoicesCarryLanguageAndRegion) {
    ASSERT_GT(PlatSpeech_CountVoices(), 10);
    struct Case {
        const char *name, *language, *region;
    } cases[] = {
        {"English (America)", "en", "US"},
        {"French (France)", "fr", "FR"},
        {"German", "de", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlatSpeechVoice voice;
        ASSERT_EQ(PlatSpeech_FindVoice(c.name, &voice), 1);
        EXPECT_STREQ(voice.language, c.language);
        EXPECT_STREQ(voice.region, c.region);
    }
    PlatSpeechVoice voice;
    // Names are matched with their case, so the lower-case form finds nothing.
    EXPECT_EQ(PlatSpeech_FindVoice("english (america)", &voice), 0);
    EXPECT_EQ(PlatSpeech_NewChannel("No Such Voice"), nullptr);

    channel = PlatSpeech_NewChannel("German");
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(PlatSpeech_GetChannelVoice(channel, &voice), 1);
    EXPECT_STREQ(voice.name, "German");
    // A refused change leaves the channel with the voice it had.
    EXPECT_EQ(PlatSpeech_SetVoice(channel, "No Such Voice"), 0);
    ASSERT_EQ(PlatSpeech_GetChannelVoice(channel, &voice), 1);
    EXPECT_STREQ(voice.name, "German");
}

// ---- the silent engine ---------------------------------------------------------

double g_fakeNow = 100.0;
double fakeClock() { return g_fakeNow; }

class SilentSpeechTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop_SetMain(RunLoop_Current());
        // Installed before the engine starts and the channel is made, so they see no real time.
        RunLoop_SetClock(fakeClock);
        ASSERT_EQ(PlatSpeech_Start(kPlatSpeechSilent), 1);
        channel = PlatSpeech_NewChannel(nullptr);
        ASSERT_NE(channel, nullptr);
        PlatSpeech_SetEventFunc(channel, Recorder::record, reinterpret_cast<uint64_t>(&recorder));
        PlatSpeech_SetRate(channel, 120);  // one word per half second
    }
    void TearDown() override {
        PlatSpeech_DisposeChannel(&channel);
        PlatSpeech_Stop();
        RunLoop_SetClock(nullptr);
    }
    // Moves the clock first and then runs the run loop on this thread, so that what has become due
    // is reported before the call returns. Tests can therefore count events right after it without
    // waiting.
    void advance(double seconds) {
        g_fakeNow += seconds;
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
    }
    PlatSpeechChannel *channel = nullptr;
    Recorder recorder;
};

TEST_F(SilentSpeechTest, WordsFollowTheRunLoopClock) {
    ASSERT_EQ(PlatSpeech_Speak(channel, "one, two three", 14), 1);
    // The first word is due at once, with no time passed; the others follow at 0.5 s and 1.0 s,
    // and the end at 1.5 s, after the last word has had its time.
    advance(0);
    ASSERT_EQ(recorder.copy().size(), 1u);
    advance(0.4);  // not yet half a second
    EXPECT_EQ(recorder.copy().size(), 1u);
    advance(0.1);
    advance(0.5);
    advance(0.5);
    std::vector<PlatSpeechEvent> events = recorder.copy();
    ASSERT_EQ(events.size(), 4u);
    // The comma at byte 3 belongs to no word, so "two" starts at 5, after the comma and the space.
    uint32_t expected[3][2] = {{0, 3}, {5, 3}, {9, 5}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(events[i].kind, kPlatSpeechWord);
        EXPECT_EQ(events[i].bytePos, expected[i][0]);
        EXPECT_EQ(events[i].nBytes, expected[i][1]);
    }
    EXPECT_EQ(events[3].kind, kPlatSpeechDone);
    EXPECT_EQ(events[3].completed, 1);
    EXPECT_EQ(PlatSpeech_IsBusy(channel), 0);
}

TEST_F(SilentSpeechTest, PauseHoldsTheWordsAndStopEndsThem) {
    ASSERT_EQ(PlatSpeech_Speak(channel, "a b c d", 7), 1);
    advance(0);
    PlatSpeech_PauseAt(channel, kPlatSpeechNow);
    // Ten words' time at this rate, more than the whole text needs, yet the count stays at one.
    advance(5);
    EXPECT_EQ(recorder.copy().size(), 1u);
    EXPECT_EQ(PlatSpeech_IsPaused(channel), 1);
    PlatSpeech_Continue(channel);
    // The next word comes without further time, but just that one: the five seconds spent paused
    // are not caught up.
    advance(0);
    EXPECT_EQ(recorder.copy().size(), 2u);
    PlatSpeech_StopAt(channel, kPlatSpeechNow);
    // Time enough for the two words left; only the end is added, marked as not completed.
    advance(5);
    std::vector<PlatSpeechEvent> events = recorder.copy();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].kind, kPlatSpeechDone);
    EXPECT_EQ(events[2].completed, 0);
    EXPECT_EQ(PlatSpeech_IsBusy(channel), 0);
}

}  // namespace
