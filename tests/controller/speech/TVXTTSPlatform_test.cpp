// The speech facade without the loadable engine, on the silent engine: the
// platform voice is active, word and done callbacks follow the run loop's
// clock, the enabled flags and registration rules hold, and voice changes
// that fail keep the voice.
#include "controller/speech/TVXTTS.h"
#include "platform/RunLoop.h"
#include "platform/speech/PlatSpeech.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned short> utf16(const char16_t *text) {
    std::vector<unsigned short> units(text, text + std::char_traits<char16_t>::length(text));
    units.push_back(0);
    return units;
}

std::string narrow(const unsigned short *text) {
    std::string out;
    for (; text != nullptr && *text; text++) {
        out.push_back((char)*text);
    }
    return out;
}

double g_now = 50.0;
double fakeClock() { return g_now; }
std::vector<int> g_words;
int g_done = 0;
void onWord(int position) { g_words.push_back(position); }
void onDone(void *) { g_done++; }

class PlatformFacadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop_SetMain(RunLoop_Current());
        RunLoop_SetClock(fakeClock);
        setenv("TAVIX_ROOT", "/nonexistent-tavix-root", 1);  // no engine library there
        ASSERT_EQ(PlatSpeech_Start(kPlatSpeechSilent), 1);
        // Registration before start is ignored.
        TVXTTS_SetWordCallback(onWord);
        ASSERT_EQ(TVXTTS_Init(nullptr), 1);
        g_words.clear();
        g_done = 0;
    }
    void TearDown() override {
        TVXTTS_DeInit();
        PlatSpeech_Stop();
        RunLoop_SetClock(nullptr);
        unsetenv("TAVIX_ROOT");
    }
    // Moves the clock and lets the loop serve timers and relayed events.
    void advance(double seconds) {
        g_now += seconds;
        for (int i = 0; i < 4; i++) {
            RunLoop_RunInMode(nullptr, nullptr, 0, false);
        }
    }
};

TEST_F(PlatformFacadeTest, WordsAndTheEndFollowTheClock) {
    EXPECT_EQ(TVXTTS_IsUsingAcapelaBabTTS(), 0);
    EXPECT_FALSE(narrow(TVXTTS_GetVoice()).empty());
    ASSERT_EQ(TVXTTS_SetRate(120), 1);  // a word every half second
    std::vector<unsigned short> text = utf16(u"read this aloud");

    // Nothing registered yet (the early registration was ignored).
    ASSERT_EQ(TVXTTS_Speak(text.data()), 1);
    advance(0);
    advance(2);
    EXPECT_TRUE(g_words.empty());

    TVXTTS_SetWordCallback(onWord);
    TVXTTS_SetSpeechDoneCallback(onDone);
    // Registered but disabled.
    ASSERT_EQ(TVXTTS_Speak(text.data()), 1);
    advance(0);
    advance(2);
    EXPECT_TRUE(g_words.empty());
    EXPECT_EQ(g_done, 0);

    TVXTTS_SetWordCallbackEnabled(1);
    TVXTTS_SetSpeechDoneCallbackEnabled(1);
    ASSERT_EQ(TVXTTS_Speak(text.data()), 1);
    EXPECT_EQ(TVXTTS_IsBusy(), 1);
    advance(0);
    EXPECT_EQ(g_words, std::vector<int>({0}));
    advance(0.5);
    EXPECT_EQ(g_words, std::vector<int>({0, 5}));
    advance(0.5);
    advance(0.5);
    EXPECT_EQ(g_words, std::vector<int>({0, 5, 10}));
    EXPECT_EQ(g_done, 1);
    EXPECT_EQ(TVXTTS_IsBusy(), 0);
}

TEST_F(PlatformFacadeTest, CancelEndsWithoutFurtherWords) {
    TVXTTS_SetWordCallback(onWord);
    TVXTTS_SetSpeechDoneCallback(onDone);
    TVXTTS_SetWordCallbackEnabled(1);
    TVXTTS_SetSpeechDoneCallbackEnabled(1);
    std::vector<unsigned short> text = utf16(u"one two three four");
    ASSERT_EQ(TVXTTS_Speak(text.data()), 1);
    advance(0);
    ASSERT_EQ(g_words.size(), 1u);
    EXPECT_EQ(TVXTTS_CancelSpeak(), 1);
    advance(5);
    EXPECT_EQ(g_words.size(), 1u);
    EXPECT_EQ(g_done, 0);  // a stopped text is not "done"
    EXPECT_EQ(TVXTTS_IsBusy(), 0);
}

TEST_F(PlatformFacadeTest, EngineVoicesAreNotOffered) {
    std::string before = narrow(TVXTTS_GetVoice());
    EXPECT_EQ(TVXTTS_SetVoice(utf16(u"Alice").data()), 0);
    EXPECT_EQ(narrow(TVXTTS_GetVoice()), before);
    EXPECT_EQ(TVXTTS_SetVoice(utf16(u"German").data()), 1);
    EXPECT_EQ(narrow(TVXTTS_GetVoice()), "German");
    EXPECT_EQ(TVXTTS_SetVoice(nullptr), 1);
    int out = 7;
    EXPECT_FALSE(TVXTTS_IsAcapelaVoiceName(utf16(u"Alice").data(), &out));
    EXPECT_EQ(TVXTTS_SetAcapelaBabWordPauseEnabled(1), 0);
    // A second start tears the facade down and fails.
    EXPECT_EQ(TVXTTS_Init(nullptr), 0);
    EXPECT_EQ(TVXTTS_IsInitialized(), 0);
    EXPECT_EQ(TVXTTS_Speak(utf16(u"x").data()), 0);
    EXPECT_EQ(TVXTTS_GetVoice(), nullptr);
}

}  // namespace
