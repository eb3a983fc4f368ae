// The loadable engine wrapper with the project's engine library: binding
// by path, voices and display names, word and end events on the main loop,
// stops, late events, and unit conversions.
#include "controller/speech/ATW.h"
#include "platform/RunLoop.h"
#include "platform/speech/PlatSpeech.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Holds what the two callbacks report. Its address travels as their data pointer, so it has to
// live as long as the object they are set on; in the fixture TearDown disposes of that object
// before the member goes.
struct Heard {
    std::vector<std::pair<uint64_t, uint64_t>> words;
    int done = 0;
};

void onWord(uint64_t position, uint64_t length, void *data) {
    static_cast<Heard *>(data)->words.emplace_back(position, length);
}
void onDone(void *data) { static_cast<Heard *>(data)->done++; }

// The added zero unit ends the text. The tests pass -1 instead of a length, so without it the end
// of the text could not be found.
std::vector<unsigned short> utf16(const char16_t *text) {
    std::vector<unsigned short> units(text, text + std::char_traits<char16_t>::length(text));
    units.push_back(0);
    return units;
}

// Runs the loop in slices of at most 0.05 seconds and checks the condition before each one. On a
// timeout it returns without a word, so a caller has to assert the awaited state itself; a lost
// event then fails the test instead of hanging it.
void runUntil(const std::function<bool()> &done, double seconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < until) {
        RunLoop_RunInMode(nullptr, nullptr, 0.05, true);
    }
}

class AtwTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Events are delivered on the main loop, and the tests run the loop of their own thread,
        // so that one has to be the main loop.
        RunLoop_SetMain(RunLoop_Current());
        // VoicesAndDisplayNames leaves the language at 1. Resetting it here keeps the default
        // voice the same whatever test ran before.
        ATW_SetDefaultRegionAndLanguage(0, 0);
        ASSERT_EQ(ATW_InitWithLibrary(ENGINE_PATH), 1);
        // The process id in the name keeps test runs going on at the same time from writing to one
        // file.
        wavPath = std::string(getenv("TAVIX_TEST_TMP") ? getenv("TAVIX_TEST_TMP") : "/tmp") +
                  "/atw-" + std::to_string(getpid()) + ".wav";
        PlatSpeech_SetAudioFile(wavPath.c_str());
    }
    void TearDown() override {
        // The object goes before the engine is shut down. After a test that disposed of it
        // already, the pointer is null here, as disposing clears it.
        ATW_Dispose(&object);
        ATW_Deinit();
        // The output is turned away from the file before the file is deleted.
        PlatSpeech_SetAudioFile(nullptr);
        unlink(wavPath.c_str());
    }
    // Gives null for an unknown voice and then sets no callbacks. The caller keeps the result in
    // `object`, so that TearDown frees it even when an assertion ends the test early.
    AcaTtsWrapper *create(const char *display) {
        AcaTtsWrapper *o = ATW_CreateByDisplayName(display);
        if (o != nullptr) {
            ATW_SetWordCallback(o, onWord, &heard);
            ATW_SetSpeechDoneCallback(o, onDone, &heard);
        }
        return o;
    }
    AcaTtsWrapper *object = nullptr;
    Heard heard;
    std::string wavPath;
};

TEST_F(AtwTest, VoicesAndDisplayNames) {
    std::vector<std::string> speakers;
    ASSERT_EQ(ATW_GetVoicesWithDisplayNames(&speakers), 1);
    ASSERT_GE(speakers.size(), 5u);
    EXPECT_EQ(speakers[0], "Alice");
    // The lookup ignores case: the voice is listed as "Claire".
    EXPECT_EQ(ATW_IsDisplayNameAcapelaBab("claire"), 1);
    EXPECT_EQ(ATW_IsDisplayNameAcapelaBab("Nobody"), 0);
    EXPECT_EQ(ATW_IsDisplayNameAcapelaBab(""), 0);

    // The default voice is the first of the default language: English
    // (language 0) is "British"; French (1) is Claire.
    object = ATW_CreateByName(nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(ATW_GetDisplayName(object), "Alice");
    // The pointer is reused for the next voice, so the first object has to be released here or it
    // would leak.
    ATW_Dispose(&object);
    ATW_SetDefaultRegionAndLanguage(0, 1);
    object = ATW_CreateByName("");
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(ATW_GetDisplayName(object), "Claire");

    // Switching by display name, in any case; an unknown one keeps the voice.
    EXPECT_EQ(ATW_SetVoiceByDisplayName(object, "KLAUS"), 1);
    EXPECT_STREQ(ATW_GetDisplayName(object), "Klaus");
    // The result is 1 although the voice is unknown, so it cannot tell a caller whether the voice
    // changed; only reading the name back does. Creating by an unknown name, below, gives null
    // instead.
    EXPECT_EQ(ATW_SetVoiceByDisplayName(object, "Nobody"), 1);
    EXPECT_STREQ(ATW_GetDisplayName(object), "Klaus");
    EXPECT_EQ(ATW_CreateByDisplayName("Nobody"), nullptr);
    char gender[8], text[32];
    ASSERT_EQ(ATW_GetVoiceGender(ATW_GetVoiceName(object), gender), 1);
    EXPECT_STREQ(gender, "male");
    ASSERT_EQ(ATW_GetVoiceLanguage(ATW_GetVoiceName(object), text, sizeof text), 1);
    EXPECT_STREQ(text, "German");
    ASSERT_EQ(ATW_GetVoiceSpeaker(ATW_GetVoiceName(object), text, sizeof text), 1);
    EXPECT_STREQ(text, "Klaus");
    // "Klaus" needs six bytes with its closing zero, one more than the five offered, and the call
    // reports 0 rather than a shortened name.
    EXPECT_EQ(ATW_GetVoiceSpeaker(ATW_GetVoiceName(object), text, 5), 0);  // does not fit
}

TEST_F(AtwTest, SpeaksWithWordsThenTheEndOnTheMainLoop) {
    object = create("Ryan");
    ASSERT_NE(object, nullptr);
    std::vector<unsigned short> text = utf16(u"hello world");
    ASSERT_EQ(ATW_SpeakTextW2A(object, text.data(), -1), 1);
    // Whether it is still busy at once depends on how fast the engine's
    // thread gets through the text; once the end has arrived it never is.
    runUntil([&] { return heard.done > 0; });
    ASSERT_EQ(heard.done, 1);
    // "hello" takes units 0 to 4 and the space unit 5, so "world" starts at 6.
    std::vector<std::pair<uint64_t, uint64_t>> expected = {{0, 5}, {6, 5}};
    EXPECT_EQ(heard.words, expected);
    EXPECT_EQ(ATW_IsBusy(object), 0);
}

TEST_F(AtwTest, WordPositionsStayOnTheCallersTextAfterADroppedLeadingCharacter) {
    object = create("Ryan");
    ASSERT_NE(object, nullptr);
    // U+4E00 has no Mac OS Roman form: it becomes '?', which is not spoken.
    std::vector<unsigned short> text = utf16(u"\u4e00 hello caf\u00e9");
    ASSERT_EQ(ATW_SpeakTextW2A(object, text.data(), -1), 1);
    runUntil([&] { return heard.done > 0; });
    // Only the last two words are compared, so it does not matter if something is reported for the
    // replaced character. The check on the size keeps size() - 2 from wrapping below zero.
    ASSERT_GE(heard.words.size(), 2u);
    // In the caller's text the first character is unit 0 and a space unit 1, so "hello" starts at
    // 2 and "café" at 8. Positions counted after the drop would come out smaller.
    EXPECT_EQ(heard.words[heard.words.size() - 2], std::make_pair(uint64_t(2), uint64_t(5)));
    EXPECT_EQ(heard.words.back(), std::make_pair(uint64_t(8), uint64_t(4)));
}

TEST_F(AtwTest, StopEndsAtOnceAndDropsTheStoppedTextsEvents) {
    object = create("Ryan");
    ASSERT_NE(object, nullptr);
    std::vector<unsigned short> text = utf16(u"one two three four five six");
    ASSERT_EQ(ATW_SpeakTextW2A(object, text.data(), -1), 1);
    // Into a file the engine finishes at once; its messages wait on the relay.
    for (int i = 0; i < 2000 && ATW_IsBusy(object); i++) {
        // Sleeping instead of running the loop is the point: the messages stay undelivered until
        // after the stop. The wait ends after 2000 rounds of 5 ms, ten seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(ATW_StopSpeechImmediate(object), 1);
    EXPECT_EQ(heard.done, 1);  // called at once, in the caller's thread
    // These passes give the waiting messages their chance. The words must not appear, and the
    // queued end must not raise the count to 2.
    for (int i = 0; i < 10; i++) {
        RunLoop_RunInMode(nullptr, nullptr, 0.01, false);
    }
    EXPECT_TRUE(heard.words.empty());
    EXPECT_EQ(heard.done, 1);
}

TEST_F(AtwTest, SpeakingWhileBusyStopsFirstThenSpeaksTheNewText) {
    PlatSpeech_SetAudioFile(nullptr);  // real-time pace: still busy later
    object = create("Ryan");
    ASSERT_NE(object, nullptr);
    std::vector<unsigned short> first = utf16(u"a long text that is still being spoken");
    ASSERT_EQ(ATW_SpeakTextW2A(object, first.data(), -1), 1);
    // The first reported word proves that the text is under way, so the next call really
    // interrupts something.
    runUntil([&] { return !heard.words.empty(); });
    ASSERT_EQ(ATW_IsBusy(object), 1);
    // Words of the first text are cleared so that the list compared below holds those of the
    // second alone.
    heard.words.clear();
    // UTF-16 handed over as it is; the stop calls the done callback at once.
    std::vector<unsigned short> second = utf16(u"caf\u00e9 ok");
    ASSERT_EQ(ATW_SpeakTextW(object, second.data(), -1), 1);
    // This one is the end of the interrupted text; the end of the new text makes it 2.
    EXPECT_EQ(heard.done, 1);
    runUntil([&] { return heard.done > 1; });
    EXPECT_EQ(heard.done, 2);
    std::vector<std::pair<uint64_t, uint64_t>> expected = {{0, 4}, {5, 2}};
    EXPECT_EQ(heard.words, expected);

    // 8-bit text counts bytes.
    heard = Heard{};
    const char *bytes = "\xC3\xA9t\xC3\xA9 ok";
    ASSERT_EQ(ATW_SpeakTextA(object, bytes, -1), 1);
    runUntil([&] { return heard.done > 0; });
    // Each é is two bytes in UTF-8, so "été" is 2 + 1 + 2 = 5 bytes, the space is byte 5 and "ok"
    // starts at 6. In UTF-16 units the same words would be {0, 3} and {4, 2}.
    std::vector<std::pair<uint64_t, uint64_t>> inBytes = {{0, 5}, {6, 2}};
    EXPECT_EQ(heard.words, inBytes);
}

TEST_F(AtwTest, EventsOfADisposedObjectAreDropped) {
    object = create("Ryan");
    ASSERT_NE(object, nullptr);
    std::vector<unsigned short> text = utf16(u"hello world");
    ASSERT_EQ(ATW_SpeakTextW2A(object, text.data(), -1), 1);
    for (int i = 0; i < 2000 && ATW_IsBusy(object); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Disposed of while its messages are still queued. Unlike a stop, this does not call the done
    // callback, so the count stays 0.
    ATW_Dispose(&object);
    for (int i = 0; i < 10; i++) {
        RunLoop_RunInMode(nullptr, nullptr, 0.01, false);
    }
    EXPECT_TRUE(heard.words.empty());
    EXPECT_EQ(heard.done, 0);
}

TEST_F(AtwTest, PendingStopAtTheEndOfTheSentence) {
    PlatSpeech_SetAudioFile(nullptr);  // real-time pace: the stop comes in time
    object = create("Ryan");
    ASSERT_NE(object, nullptr);
    std::vector<unsigned short> text =
        utf16(u"first sentence goes here. second sentence never heard at all.");
    ASSERT_EQ(ATW_SpeakTextW2A(object, text.data(), -1), 1);
    runUntil([&] { return !heard.words.empty(); });
    ASSERT_FALSE(heard.words.empty());
    ASSERT_EQ(ATW_StopSpeechAtEndOfSentence(object), 1);
    runUntil([&] { return heard.done > 0; });
    EXPECT_EQ(heard.done, 1);
    EXPECT_EQ(ATW_IsBusy(object), 0);
    for (const auto &word : heard.words) {
        // The first sentence with its full stop takes units 0 to 24 and the space unit 25, so
        // "second" starts at 26.
        EXPECT_LT(word.first, 26u) << "a word of the second sentence was reported";
    }
}

TEST_F(AtwTest, SettingsMapToTheEnginesUnits) {
    object = create("Alice");
    ASSERT_NE(object, nullptr);
    // Rates are held between 0.3 and 3.0: 0.1 is raised to 0.3, 5.0 lowered to 3.0 and 1.65 kept.
    // The last case also leaves the rate that the clone is checked for below.
    struct Case {
        float given, rate;
    } rates[] = {{0.1f, 0.3f}, {5.0f, 3.0f}, {1.65f, 1.65f}};
    for (const Case &c : rates) {
        EXPECT_EQ(ATW_SetRate(object, c.given), 1);
        EXPECT_FLOAT_EQ(ATW_GetRate(object), c.rate);
    }
    EXPECT_EQ(ATW_SetVolume(object, 2.0f), 1);
    EXPECT_FLOAT_EQ(ATW_GetVolume(object), 1.0f);
    EXPECT_EQ(ATW_SetWordPauseEnabled(object, 1), 1);
    EXPECT_EQ(ATW_IsWordPauseEnabled(object), 1);
    EXPECT_EQ(ATW_SetPunctuationPauseEnabled(object, 1), 1);
    EXPECT_EQ(ATW_IsPunctuationPauseEnabled(object), 1);
    AcaTtsWrapper *clone = ATW_Clone(object);
    ASSERT_NE(clone, nullptr);
    EXPECT_FLOAT_EQ(ATW_GetRate(clone), 1.65f);
    EXPECT_EQ(ATW_IsWordPauseEnabled(clone), 1);
    ATW_Dispose(&clone);
    EXPECT_EQ(clone, nullptr);
    EXPECT_FLOAT_EQ(ATW_GetRate(nullptr), 1.0f);

    struct Text {
        int code;
        const char *text;
    } texts[] = {{-26, "The dictionary version is too old."},
                 {-10, "A parameter/argument is not valid."},
                 {0, "No error."},
                 {3, "No more data."},
                 {4, "Unknown error."},
                 {-27, "Unknown error."}};
    for (const Text &t : texts) {
        EXPECT_STREQ(ATW_GetAcapelaErrorText(t.code), t.text) << t.code;
    }
}

TEST(AtwBinding, FailsCleanlyWithoutAUsableLibrary) {
    RunLoop_SetMain(RunLoop_Current());
    // In turn: no such file, a directory, a library without the needed entry points, and no path
    // at all.
    const char *paths[] = {"/nonexistent/libacatts.so", "/tmp", PARTIAL_PATH, nullptr};
    for (const char *path : paths) {
        SCOPED_TRACE(path != nullptr ? path : "null");
        EXPECT_EQ(ATW_InitWithLibrary(path), 0);
        EXPECT_EQ(ATW_IsInitialized(), 0);
        EXPECT_EQ(ATW_CreateByName(nullptr), nullptr);
        std::vector<std::string> names;
        EXPECT_EQ(ATW_GetVoicesWithDisplayNames(&names), 0);
    }
    // Nothing stayed bound or open: the real library binds afterwards, and
    // a second start while started fails and stops the engine.
    ASSERT_EQ(ATW_InitWithLibrary(ENGINE_PATH), 1);
    EXPECT_EQ(ATW_InitWithLibrary(ENGINE_PATH), 0);
    EXPECT_EQ(ATW_IsInitialized(), 0);
    ATW_Deinit();
}

}  // namespace
