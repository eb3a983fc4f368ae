// The platform voice wrapper: word positions in the caller's UTF-16 units,
// events of released objects and replaced texts dropped at the relay,
// re-entrance, voice choice and parameter bounds.
#include "controller/speech/Synth.h"
#include "platform/LocalRelay.h"
#include "platform/MsgPort.h"
#include "platform/RunLoop.h"
#include "platform/speech/PlatSpeech.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Collects the reports of one object. Tests with two objects give each its own, so that a report
// reaching the wrong one shows.
struct Heard {
    std::vector<std::pair<uint64_t, uint64_t>> words;
    int done = 0;
};

void onWord(uint64_t position, uint64_t length, void *data) {
    static_cast<Heard *>(data)->words.emplace_back(position, length);
}
void onDone(void *data) { static_cast<Heard *>(data)->done++; }

// Copies up to the closing zero and then adds that zero again, since the texts are handed over
// with -1 as their length.
std::vector<unsigned short> utf16(const char16_t *text) {
    std::vector<unsigned short> units;
    for (; *text; text++) {
        units.push_back(*text);
    }
    units.push_back(0);
    return units;
}

// Runs the main loop until `heard` has its end, or ten seconds passed.
void runUntilDone(const Heard &heard) {
    // The limit counts real time. When it passes, the function just returns, and the caller's
    // check on `done` reports the failure.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (heard.done == 0 && std::chrono::steady_clock::now() < until) {
        RunLoop_RunInMode(nullptr, nullptr, 0.05, true);
    }
}

// Waits, without running the loop, until the engine has finished: its
// events are then all queued on the relay.
void waitEngineIdle(SynthInfo *object) {
    // Ten seconds at most. As nothing here serves the relay, a callback cannot fire during the
    // wait, which the tests on dropped events depend on.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Synth_IsBusy(object) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs each test on a voice engine that writes its sound to a file, with this thread's loop as the
// main loop, where the relay's messages arrive.
class SynthTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop_SetMain(RunLoop_Current());
        ASSERT_EQ(Synth_Init(), 1);
        // Sound goes to a file: speech runs faster than real time.
        wavPath = std::string(getenv("TAVIX_TEST_TMP") ? getenv("TAVIX_TEST_TMP") : "/tmp") +
                  "/synth-" + std::to_string(getpid()) + ".wav";
        PlatSpeech_SetAudioFile(wavPath.c_str());
    }
    void TearDown() override {
        // The object goes first, then the wrapper, then the engine below it. The test framework
        // runs this also after a failed assertion in the test or in SetUp, when the pointer may
        // still be null.
        Synth_DisposeSynthHandle(&object);
        Synth_Deinit();
        PlatSpeech_SetAudioFile(nullptr);
        PlatSpeech_Stop();
        unlink(wavPath.c_str());
    }
    SynthInfo *object = nullptr;
    Heard heard;
    std::string wavPath;
};

TEST_F(SynthTest, WordPositionsCountTheCallersUnits) {
    object = Synth_CreateSynthHandleByName("French (France)");
    ASSERT_NE(object, nullptr);
    Synth_SetWordCallback(object, onWord, &heard);
    Synth_SetSpeechDoneCallback(object, onDone, &heard);
    // Three units, a space, five units: "été" is 5 bytes in UTF-8.
    std::vector<unsigned short> text = utf16(u"\u00e9t\u00e9 chaud");
    ASSERT_EQ(Synth_SpeakTextW2A(object, text.data(), -1), 1);
    runUntilDone(heard);
    ASSERT_EQ(heard.done, 1);
    // Counted in UTF-8 bytes, "chaud" would start at 6; in the caller's units the space is unit 3
    // and the word starts at 4.
    std::vector<std::pair<uint64_t, uint64_t>> expected = {{0, 3}, {4, 5}};
    EXPECT_EQ(heard.words, expected);
}

TEST_F(SynthTest, EventsOfAReleasedObjectAreDropped) {
    object = Synth_CreateSynthHandleByName("English (America)");
    ASSERT_NE(object, nullptr);
    SynthInfo *other = Synth_CreateSynthHandleByName("English (America)");
    ASSERT_NE(other, nullptr);
    Heard otherHeard;
    // Both objects get the same callbacks but different data, so only the data pointer tells whose
    // event arrived.
    for (auto [o, h] : {std::pair{object, &heard}, std::pair{other, &otherHeard}}) {
        Synth_SetWordCallback(o, onWord, h);
        Synth_SetSpeechDoneCallback(o, onDone, h);
    }
    std::vector<unsigned short> text = utf16(u"hello world");
    ASSERT_EQ(Synth_SpeakTextW2A(other, text.data(), -1), 1);
    waitEngineIdle(other);
    // Its events wait on the relay; the object goes before they are served.
    Synth_DisposeSynthHandle(&other);
    // Spoken after the other object's messages were queued, so by the time this text's end
    // arrives, the older messages have had their turn.
    ASSERT_EQ(Synth_SpeakTextW2A(object, text.data(), -1), 1);
    runUntilDone(heard);
    // One more pass that does not wait, for anything still queued behind the end.
    RunLoop_RunInMode(nullptr, nullptr, 0, false);
    EXPECT_EQ(heard.words.size(), 2u);
    EXPECT_EQ(otherHeard.words.size(), 0u);
    EXPECT_EQ(otherHeard.done, 0);
}

TEST_F(SynthTest, EventsOfAReplacedTextAreDropped) {
    object = Synth_CreateSynthHandleByName("English (America)");
    ASSERT_NE(object, nullptr);
    Synth_SetWordCallback(object, onWord, &heard);
    Synth_SetSpeechDoneCallback(object, onDone, &heard);
    std::vector<unsigned short> first = utf16(u"one two three four");
    ASSERT_EQ(Synth_SpeakTextW2A(object, first.data(), -1), 1);
    waitEngineIdle(object);
    std::vector<unsigned short> second = utf16(u"five");
    // The same object speaks again, so its handle is still valid; the old messages have to be
    // recognised by the text they belong to.
    ASSERT_EQ(Synth_SpeakTextW2A(object, second.data(), -1), 1);
    runUntilDone(heard);
    RunLoop_RunInMode(nullptr, nullptr, 0, false);
    // "five" is four units long. A leftover from the first text would show as {0, 3} for "one".
    std::vector<std::pair<uint64_t, uint64_t>> expected = {{0, 4}};
    EXPECT_EQ(heard.words, expected);
    // Two would mean that the replaced text's end came through as well; the extra pass above gives
    // it the chance.
    EXPECT_EQ(heard.done, 1);
}

TEST_F(SynthTest, ForgedAndShortMessagesAreIgnored) {
    object = Synth_CreateSynthHandleByName(nullptr);
    ASSERT_NE(object, nullptr);
    Synth_SetWordCallback(object, onWord, &heard);
    Synth_SetSpeechDoneCallback(object, onDone, &heard);
    // Handles no live object has, a word message cut short, unknown ids.
    unsigned char message[24] = {};
    // The last value is the address of the live object: an address is not accepted as a handle,
    // even when it points to a real object.
    uint64_t handles[] = {0, 0xFFFFFFFFull, reinterpret_cast<uintptr_t>(object)};
    for (uint64_t handle : handles) {
        memcpy(message, &handle, 8);
        // Sending succeeds even for these messages. They are dropped on the receiving side, so the
        // result says nothing about whether a message was valid.
        EXPECT_EQ(LocalRelay_Send("Synth_Local_Port", 1, message, 24, 0), kMsgPortSuccess);
        EXPECT_EQ(LocalRelay_Send("Synth_Local_Port", 2, message, 8, 0), kMsgPortSuccess);
    }
    // Seven bytes cannot even hold the eight-byte handle that opens a message.
    EXPECT_EQ(LocalRelay_Send("Synth_Local_Port", 1, message, 7, 0), kMsgPortSuccess);
    EXPECT_EQ(LocalRelay_Send("Synth_Local_Port", 9, message, 24, 0), kMsgPortSuccess);
    for (int i = 0; i < 5; i++) {
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
    }
    EXPECT_TRUE(heard.words.empty());
    EXPECT_EQ(heard.done, 0);
}

// A word callback that runs the loop again (a host's selection set over
// the accessibility bus can): the messages arriving meanwhile are held and
// every one follows, in order, once the callback has returned.
struct Nesting {
    // Lets the callback wait for the engine that is speaking the text.
    SynthInfo *object;
    std::vector<std::pair<uint64_t, uint64_t>> words;
    int done = 0;
    // Falls short of the full number of words if the end overtakes a word that was held back.
    size_t wordsAtDone = 0;  // words delivered when the end came
};

// Only the first word runs the loop again; the check on the size keeps later words from nesting
// further. The wait comes first so that the remaining words and the end are already queued when
// the twenty nested passes begin, which is what puts the relay under test.
void nestingWord(uint64_t position, uint64_t length, void *data) {
    Nesting *n = static_cast<Nesting *>(data);
    n->words.emplace_back(position, length);
    if (n->words.size() == 1) {
        waitEngineIdle(n->object);
        for (int i = 0; i < 20; i++) {
            RunLoop_RunInMode(nullptr, nullptr, 0.01, false);
        }
    }
}
void nestingDone(void *data) {
    Nesting *n = static_cast<Nesting *>(data);
    n->done++;
    n->wordsAtDone = n->words.size();
}

TEST_F(SynthTest, MessagesDuringANestedRunAllFollowInOrder) {
    object = Synth_CreateSynthHandleByName("English (America)");
    ASSERT_NE(object, nullptr);
    // Lives on the stack, so the callbacks may use it only while this function runs; the loop
    // below stays here until the end has arrived or ten seconds have passed.
    Nesting n{object, {}, 0, 0};
    Synth_SetWordCallback(object, nestingWord, &n);
    Synth_SetSpeechDoneCallback(object, nestingDone, &n);
    std::vector<unsigned short> text = utf16(u"one two three");
    ASSERT_EQ(Synth_SpeakTextW2A(object, text.data(), -1), 1);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (n.done == 0 && std::chrono::steady_clock::now() < until) {
        RunLoop_RunInMode(nullptr, nullptr, 0.05, true);
    }
    // "two", "three" and the end arrived in a burst during the first
    // callback; each word is still delivered, in order, before the end.
    std::vector<std::pair<uint64_t, uint64_t>> expected = {{0, 3}, {4, 3}, {8, 5}};
    EXPECT_EQ(n.words, expected);
    EXPECT_EQ(n.done, 1);
    EXPECT_EQ(n.wordsAtDone, expected.size());
}

TEST_F(SynthTest, VoiceChoiceByNameAndByRegionAndLanguage) {
    EXPECT_EQ(Synth_CreateSynthHandleByName("No Such Voice"), nullptr);
    object = Synth_CreateSynthHandleByName("German");
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(Synth_GetVoiceName(object), "German");
    // An unknown name gives 0 and leaves the voice as it was, which the next line confirms.
    EXPECT_EQ(Synth_SetVoiceByName(object, "No Such Voice"), 0);
    EXPECT_STREQ(Synth_GetVoiceName(object), "German");
    EXPECT_EQ(Synth_SetVoiceByName(object, "Spanish (Spain)"), 1);
    EXPECT_STREQ(Synth_GetVoiceName(object), "Spanish (Spain)");

    struct Case {
        int region, language;
        const char *voice;
    } cases[] = {
        {0, 0, "English (America)"},
        {2, 0, "English (Great Britain)"},
        {1, 1, "French (France)"},
        // No voice is marked for Germany: creating takes the system's
        // default voice; only the switch to the default voice settles for
        // the language alone.
        {3, 2, "English (Great Britain)"},
    };
    // Each round sets the defaults and creates an object without a name. Both the expected and the
    // chosen voice name are turned into ids by the same lookup, and the ids are compared.
    // `creator` is overwritten by the second lookup, so the check on it concerns the chosen voice.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.voice);
        Synth_SetDefaultRegionAndLanguage(c.region, c.language);
        SynthInfo *byDefault = Synth_CreateSynthHandleByName("");
        ASSERT_NE(byDefault, nullptr);
        uint32_t creator = 0, id = 0, wanted = 0;
        ASSERT_EQ(Synth_GetIDsForName(c.voice, &creator, &wanted), 1);
        ASSERT_EQ(Synth_GetIDsForName(Synth_GetVoiceName(byDefault), &creator, &id), 1);
        EXPECT_EQ(id, wanted) << Synth_GetVoiceName(byDefault);
        EXPECT_EQ(creator, kSynthCreator);
        Synth_DisposeSynthHandle(&byDefault);
        EXPECT_EQ(byDefault, nullptr);
    }
    // The last case left region 3 and language 2 in force. The object was switched to Spanish
    // above, so the German voice found here comes from this call and not from its creation.
    EXPECT_EQ(Synth_SetVoiceToDefault(object), 1);
    EXPECT_STREQ(Synth_GetVoiceName(object), "German");
}

TEST_F(SynthTest, ParametersAreClampedAndCloned) {
    object = Synth_CreateSynthHandleByName(nullptr);
    ASSERT_NE(object, nullptr);
    struct Case {
        float given, expected;
    } volumes[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.5f, 0.5f}};
    for (const Case &c : volumes) {
        EXPECT_EQ(Synth_SetVolume(object, c.given), 1);
        EXPECT_FLOAT_EQ(Synth_GetVolume(object), c.expected);
    }
    EXPECT_EQ(Synth_SetRate(object, 200), 1);
    Synth_SetWordCallback(object, onWord, &heard);
    SynthInfo *clone = Synth_Clone(object);
    ASSERT_NE(clone, nullptr);
    EXPECT_FLOAT_EQ(Synth_GetRate(clone), 200);
    EXPECT_FLOAT_EQ(Synth_GetVolume(clone), 0.5f);
    EXPECT_STREQ(Synth_GetVoiceName(clone), Synth_GetVoiceName(object));
    Synth_DisposeSynthHandle(&clone);
    // A null object is refused: the setter gives 0 and the rate reads as 0.
    EXPECT_EQ(Synth_SetVolume(nullptr, 1), 0);
    EXPECT_EQ(Synth_GetRate(nullptr), 0);
}

// On the silent engine, with a fault that keeps it from stopping.
double g_now = 10.0;
double fakeClock() { return g_now; }

// An engine slow to let go of the text it speaks (its sound output does
// not stop at once) does not hold the caller: a new text is taken at once,
// and only its own words are reported.
void stuckWord(uint64_t position, uint64_t length, void *data) {
    static_cast<std::vector<std::pair<uint64_t, uint64_t>> *>(data)->emplace_back(position, length);
}

TEST(SynthStuckEngine, ReplacingTheTextNeverWaitsForTheEngine) {
    RunLoop_SetMain(RunLoop_Current());
    RunLoop_SetClock(fakeClock);
    // The silent engine is started before the wrapper is set up, so that the wrapper works on it.
    ASSERT_EQ(PlatSpeech_Start(kPlatSpeechSilent), 1);
    ASSERT_EQ(Synth_Init(), 1);
    SynthInfo *object = Synth_CreateSynthHandleByName(nullptr);
    ASSERT_NE(object, nullptr);
    std::vector<std::pair<uint64_t, uint64_t>> words;
    Synth_SetWordCallback(object, stuckWord, &words);
    std::vector<unsigned short> first = utf16(u"one two three four");
    ASSERT_EQ(Synth_SpeakTextW2A(object, first.data(), -1), 1);
    // Set only once the first text is being spoken, so that replacing it meets an engine that will
    // not let go.
    PlatSpeech_SetSilentEngineStuck(1);
    std::vector<unsigned short> second = utf16(u"a b");
    // Measured on the real clock. The fake one stands still during the call and would show no wait
    // however long the call took.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Synth_SpeakTextW2A(object, second.data(), -1), 1);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(waited, 0.1);
    // Busy with the new text already, although the engine has not yet let go of the old one.
    EXPECT_EQ(Synth_IsBusy(object), 1);
    PlatSpeech_SetSilentEngineStuck(0);
    // The silent engine speaks a word a run-loop second at its slowest.
    for (int i = 0; i < 40 && Synth_IsBusy(object); i++) {
        // Forty steps of 0.25 make ten seconds of fake time, ample for two words at a second each.
        // The second pass can serve messages that the first one queued.
        g_now += 0.25;
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
    }
    // "a" is unit 0 and "b" unit 2. The callback was set during the first text too, so any late
    // word of that one would show here.
    std::vector<std::pair<uint64_t, uint64_t>> expected = {{0, 1}, {2, 1}};
    EXPECT_EQ(words, expected);
    Synth_DisposeSynthHandle(&object);
    Synth_Deinit();
    PlatSpeech_Stop();
    // Gives the loop its usual clock back; tests that follow wait in real time and would otherwise
    // see time stand still.
    RunLoop_SetClock(nullptr);
}

// Runs the wrapper on the silent engine with a clock that moves only through advance(), so that a
// test decides exactly how many words are spoken before it acts.
class SynthSilentTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop_SetMain(RunLoop_Current());
        RunLoop_SetClock(fakeClock);
        ASSERT_EQ(PlatSpeech_Start(kPlatSpeechSilent), 1);
        ASSERT_EQ(Synth_Init(), 1);
        object = Synth_CreateSynthHandleByName(nullptr);
        ASSERT_NE(object, nullptr);
        // 120 words a minute is 60 / 120 = 0.5 seconds a word, the step that the tests hand to
        // advance().
        Synth_SetRate(object, 120);  // a word every half second
        Synth_SetWordCallback(object, onWord, &heard);
        Synth_SetSpeechDoneCallback(object, onDone, &heard);
    }
    void TearDown() override {
        Synth_DisposeSynthHandle(&object);
        Synth_Deinit();
        PlatSpeech_Stop();
        RunLoop_SetClock(nullptr);
    }
    // Moves the time first and then runs several passes that do not wait, so that an event that
    // falls due can also travel through the relay to the callback. With 0 it delivers what is
    // pending without letting time go on.
    void advance(double seconds) {
        g_now += seconds;
        for (int i = 0; i < 4; i++) {
            RunLoop_RunInMode(nullptr, nullptr, 0, false);
        }
    }
    // Only the start of each word, which is enough to tell the words of a text apart.
    std::vector<uint64_t> starts() const {
        std::vector<uint64_t> out;
        for (const auto &w : heard.words) {
            out.push_back(w.first);
        }
        return out;
    }
    SynthInfo *object = nullptr;
    Heard heard;
};

TEST_F(SynthSilentTest, StopsAndPausesAtTheEndOfAWordOrSentence) {
    struct Case {
        const char *name;
        int (*request)(SynthInfo *);
        std::vector<uint64_t> heardWords;
        bool paused;
    } cases[] = {
        {"stop after the word", Synth_StopSpeechAtEndOfWord, {0}, false},
        {"stop after the sentence", Synth_StopSpeechAtEndOfSentence, {0, 4}, false},
        {"pause after the word", Synth_PauseSpeechAtEndOfWord, {0}, true},
        {"pause after the sentence", Synth_PauseSpeechAtEndOfSentence, {0, 4}, true},
    };
    // "one" starts at 0, "two." at 4, "three" at 9 and "four" at 15. The sentence ends after the
    // second word, hence {0, 4} for the sentence cases and {0} for the word cases.
    std::vector<unsigned short> text = utf16(u"one two. three four");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied in place: the callbacks keep its address from SetUp, so they go on filling the
        // same member in the next round.
        heard = Heard{};
        ASSERT_EQ(Synth_SpeakTextW2A(object, text.data(), -1), 1);
        advance(0);
        // Exactly one word has begun, so each request arrives in the middle of "one".
        ASSERT_EQ(heard.words.size(), 1u);
        ASSERT_EQ(c.request(object), 1);
        // Three seconds in all, while the whole text takes two, so a word spoken in spite of the
        // request would have shown up by now.
        for (int i = 0; i < 6; i++) {
            advance(0.5);
        }
        EXPECT_EQ(starts(), c.heardWords);
        EXPECT_EQ(Synth_IsPaused(object), c.paused ? 1 : 0);
        // A paused text still counts as busy, a stopped one does not.
        EXPECT_EQ(Synth_IsBusy(object), c.paused ? 1 : 0);
        EXPECT_EQ(heard.done, 0);  // a stopped text is not "done"
        if (c.paused) {
            Synth_ContinueSpeech(object);
            for (int i = 0; i < 6; i++) {
                advance(0.5);
            }
            // The full list shows that speech goes on with the next word: none is repeated and
            // none left out. Only now does the done callback come.
            EXPECT_EQ(starts(), std::vector<uint64_t>({0, 4, 9, 15}));
            EXPECT_EQ(heard.done, 1);
        }
    }
}

TEST_F(SynthSilentTest, EightBitTextCountsBytesAndVoicesGoByTheirIds) {
    const char *text = "\xC3\xA9t\xC3\xA9 b";  // UTF-8: positions in bytes
    ASSERT_EQ(Synth_SpeakTextA(object, text, -1), 1);
    // Four steps of half a second are two seconds, twice what the two words need.
    for (int i = 0; i < 4; i++) {
        advance(0.5);
    }
    // "été" is 2 + 1 + 2 = 5 bytes and the space is byte 5, so "b" is byte 6.
    std::vector<std::pair<uint64_t, uint64_t>> expected = {{0, 5}, {6, 1}};
    EXPECT_EQ(heard.words, expected);
    EXPECT_EQ(heard.done, 1);

    uint32_t creator = 0, id = 0;
    ASSERT_EQ(Synth_GetIDsForName("German", &creator, &id), 1);
    EXPECT_STREQ(Synth_GetNameForIDs(creator, id), "German");
    // Both parts have to match: a known id under another creator finds nothing, and neither does
    // an unknown id under the right one.
    EXPECT_EQ(Synth_GetNameForIDs(creator + 1, id), nullptr);
    EXPECT_EQ(Synth_GetNameForIDs(creator, 100000), nullptr);
    SynthInfo *byIds = Synth_CreateSynthHandle(creator, id);
    ASSERT_NE(byIds, nullptr);
    EXPECT_STREQ(Synth_GetVoiceName(byIds), "German");
    // No voice goes by id 0. Switching to it gives 0 and keeps German, while creating with it
    // gives null.
    EXPECT_EQ(Synth_SetVoiceByIDs(byIds, creator, 0), 0);
    EXPECT_STREQ(Synth_GetVoiceName(byIds), "German");
    Synth_DisposeSynthHandle(&byIds);
    EXPECT_EQ(Synth_CreateSynthHandle(creator, 0), nullptr);
    SynthWordFunc fn = nullptr;
    void *data = nullptr;
    // Reads back the pair that SetUp stored, the function as well as its data.
    ASSERT_EQ(Synth_GetWordCallback(object, &fn, &data), 1);
    EXPECT_EQ(fn, onWord);
    EXPECT_EQ(data, &heard);
}

}  // namespace
