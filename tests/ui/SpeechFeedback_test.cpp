// Tests of ui/logic/SpeechFeedback.cpp over a small vocabulary and the silent
// speech engine: the check boxes' defaults and tests, the rate and volume
// conversions, clone mode kept or discarded, OK's stores stopping at the
// first failure, the bounded wait after a cancel, and a facade that is not
// running.
#include "ui/logic/SpeechFeedback.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "controller/settings/LgkCtrlSettings.h"
#include "controller/speech/TVXTTS.h"
#include "platform/RunLoop.h"
#include "platform/speech/PlatSpeech.h"
#include "tests/store/TVXDictManFixture.h"
#include "ui/logic/UILink.h"

namespace {

// Counts the calls of implementCurrentSettings, the callback installed in SetUp. A successful OK
// must raise it by one; a cancel or a failed store must leave it at 0.
int g_nApplied = 0;
int countApply() {
    ++g_nApplied;
    return 1;
}

// Nothing here advances this value, so the run loop's clock stands still. The stop waits measured
// below therefore cannot be timed by it.
double g_now = 100.0;
double fakeClock() { return g_now; }

// Cuts each 16-bit unit down to a char, so it is only right for plain ASCII such as these voice
// titles.
std::string narrow(const std::u16string &text) { return std::string(text.begin(), text.end()); }

// Gives -1 for a property that cannot be read, which the tests take as "never stored"; no test
// stores -1 as a real value.
int number(int id) {
    unsigned value = 0;
    return LgkCtrl_GetPropertyDWord(id, &value, -1) ? (int)value : -1;
}

// The marker keeps a missing string apart from one stored empty.
std::string text(int id) {
    unsigned short *value = nullptr;
    if (!LgkCtrl_GetPropertyString(id, &value, nullptr)) return "<missing>";
    return FixtureNarrow(value);
}

class SpeechFeedback : public TVXDictManFixture {
protected:
    void SetUp() override {
        TVXDictManFixture::SetUp();
        UILinkCalls calls = {};
        calls.implementCurrentSettings = countApply;
        UIL_Install(&calls);
        g_nApplied = 0;
        RunLoop_SetMain(RunLoop_Current());
        RunLoop_SetClock(fakeClock);
        // No engine library under the private root: the platform voices.
        setenv("TAVIX_ROOT", path("no-engine").c_str(), 1);
        // The platform engine has to run before the facade is initialized on top of it; TearDown
        // stops the two in the opposite order.
        ASSERT_EQ(PlatSpeech_Start(kPlatSpeechSilent), 1);
        ASSERT_EQ(TVXTTS_Init(nullptr), 1);
        // otherVoice needs a second voice to choose, so a single one would make the voice tests
        // meaningless.
        ASSERT_GT(TVXTTS_GetNumVoices(1), 1);
        // Both callbacks start switched on, so that a test can see Fill turn them off and the end
        // of the dialog turn them on again.
        TVXTTS_SetWordCallbackEnabled(1);
        TVXTTS_SetSpeechDoneCallbackEnabled(1);
    }
    void TearDown() override {
        // Cleared first, because a test that failed halfway may have left the engine stuck, and
        // the shutdown below and later tests need one that stops.
        PlatSpeech_SetSilentEngineStuck(0);
        TVXTTS_DeInit();
        PlatSpeech_Stop();
        RunLoop_SetClock(nullptr);
        unsetenv("TAVIX_ROOT");
        UIL_Install(nullptr);
        TVXDictManFixture::TearDown();
    }
    // An entry of the list other than the voice in use.
    static int otherVoice(const SpeechFeedbackModel &model) {
        for (size_t i = 0; i < model.VoiceTitles().size(); ++i)
            if ((int)i != model.SelectedIndex()) return (int)i;
        return -1;
    }
    static std::string voiceInUse() { return FixtureNarrow(TVXTTS_GetVoice()); }
};

TEST_F(SpeechFeedback, CheckBoxesFollowTheirSettings) {
    // Each row stores one value under all six ids. The row for 2 tells the tests apart: boxes 0 to
    // 3 are checked only by 1, boxes 4 and 5 by any of the nonzero values tried. The row for -1
    // shows the defaults, where only boxes 0 and 4 are off.
    const struct {
        int stored;  // -1: missing
        bool expected[kSpeechChecks];
    } cases[] = {
        {-1, {false, true, true, true, false, true}},
        {2, {false, false, false, false, true, true}},
        {1, {true, true, true, true, true, true}},
        {0, {false, false, false, false, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_NO_FATAL_FAILURE(reload());
        for (int i = 0; i < kSpeechChecks && c.stored >= 0; ++i)
            ASSERT_EQ(LgkCtrl_SetPropertyDWord(SpeechFeedbackModel::CheckIdAt(i), c.stored, 1), 1);
        SpeechFeedbackModel model;
        model.Fill(u"sample");
        for (int i = 0; i < kSpeechChecks; ++i) EXPECT_EQ(model.Checked(i), c.expected[i]) << i;
        // Ends clone mode before the next row reloads and fills a new model.
        model.Cancel();
    }
}

TEST_F(SpeechFeedback, RateAndVolumeConversions) {
    // The knob's 0 to 1 spans rates 120 to 250, so 0.5 gives 120 + 0.5 * 130 = 185. Knobs outside
    // the span are clamped to its ends.
    const struct {
        double knob;
        int rate;
    } rates[] = {{0, 120}, {1, 250}, {0.5, 185}, {-0.2, 120}, {1.5, 250}};
    for (const auto &c : rates) EXPECT_EQ(SpeechFeedbackModel::RateOfKnob(c.knob), c.rate);
    // The way back: (185 - 120) / 130 = 0.5, while 100 and 300 lie outside the range and clamp to
    // 0 and 1.
    const struct {
        int rate;
        bool acapela;
        double knob;
    } knobs[] = {
        {120, false, 0}, {250, false, 1}, {185, true, 0.5}, {100, true, 0}, {300, false, 1}};
    for (const auto &c : knobs)
        EXPECT_DOUBLE_EQ(SpeechFeedbackModel::KnobOfRate(c.rate, c.acapela), c.knob) << c.rate;

    // The mark is removed as often as it is repeated at the end, and a title made of nothing else
    // becomes empty.
    const struct {
        const char16_t *title;
        const char *name;
    } marks[] = {{u"Alice (Acapela)", "Alice"},
                 {u"Alice (Acapela) (Acapela)", "Alice"},
                 {u"Bob", "Bob"},
                 {u" (Acapela)", ""}};
    for (const auto &c : marks)
        EXPECT_EQ(narrow(SpeechFeedbackModel::WithoutMark(c.title)), c.name);

    // The sliders' ends store the ends of the rate range.
    for (const auto &c : {std::pair<double, int>{1.0, 250}, {0.0, 120}}) {
        ASSERT_NO_FATAL_FAILURE(reload());
        SpeechFeedbackModel model;
        model.Fill(u"sample");
        model.MoveRate(c.first);
        model.MoveVolume(0.5);
        ASSERT_TRUE(model.Ok());
        EXPECT_EQ(number(36), c.second);
        // Volume is stored on a larger scale than the knob's: 0.5 becomes 32768, half of 65536.
        EXPECT_EQ(number(38), 32768);
    }
}

TEST_F(SpeechFeedback, FillingStartsCloneModeAndSilencesTheCallbacks) {
    {
        // The inner block exists for its closing brace: the model's destructor runs there, before
        // the checks that follow it.
        SpeechFeedbackModel model;
        model.Fill(u"sample");
        EXPECT_EQ(model.TakeNotice(), nullptr);
        EXPECT_TRUE(model.VoiceControlsEnabled());
        EXPECT_EQ(TVXTTS_IsInCloneMode(), 1);
        EXPECT_EQ(TVXTTS_IsWordCallbackEnabled(), 0);
        EXPECT_EQ(TVXTTS_IsSpeechDoneCallbackEnable(), 0);
        EXPECT_EQ(narrow(model.SelectedTitle()), voiceInUse());
        EXPECT_GE(model.SelectedIndex(), 0);
        EXPECT_TRUE(model.Try());
    }
    // A dialog destroyed without OK or Cancel discards the copy.
    EXPECT_EQ(TVXTTS_IsInCloneMode(), 0);
    EXPECT_EQ(TVXTTS_IsWordCallbackEnabled(), 1);
    EXPECT_EQ(TVXTTS_IsSpeechDoneCallbackEnable(), 1);
}

TEST_F(SpeechFeedback, CancelDiscardsTheCopyAndStoresNothing) {
    // Voice and rate are read before Fill, while the facade still answers for the engine in use
    // and not for the copy.
    std::string before = voiceInUse();
    int rateBefore = TVXTTS_GetRate();
    SpeechFeedbackModel model;
    model.Fill(u"sample");
    int other = otherVoice(model);
    ASSERT_GE(other, 0);
    model.ChooseVoice(other);
    EXPECT_EQ(model.TakeNotice(), nullptr);
    EXPECT_TRUE(model.IsChanged());
    model.MoveRate(1.0);
    model.SetChecked(0, true);
    model.Cancel();
    EXPECT_EQ(TVXTTS_IsInCloneMode(), 0);
    EXPECT_EQ(voiceInUse(), before);
    EXPECT_EQ(TVXTTS_GetRate(), rateBefore);
    EXPECT_EQ(TVXTTS_IsWordCallbackEnabled(), 1);
    // The six check box ids, then rate and volume. All stay missing, so Cancel does not even write
    // the defaults it showed.
    for (int id : {16, 18, 17, 33, 69, 79, 36, 38}) EXPECT_EQ(number(id), -1) << id;
    EXPECT_EQ(text(37), "<missing>");
    EXPECT_EQ(g_nApplied, 0);
}

TEST_F(SpeechFeedback, OkKeepsAChangedCopyAndStoresInOrder) {
    SpeechFeedbackModel model;
    model.Fill(u"sample");
    int other = otherVoice(model);
    ASSERT_GE(other, 0);
    model.ChooseVoice(other);
    // The list's title may carry the engine mark, but the facade and setting 37 use the bare name.
    std::string chosen = narrow(SpeechFeedbackModel::WithoutMark(model.VoiceTitles()[other]));
    model.MoveRate(1.0);
    model.SetChecked(0, true);
    model.SetChecked(1, false);
    ASSERT_TRUE(model.Ok());
    EXPECT_EQ(TVXTTS_IsInCloneMode(), 0);
    EXPECT_EQ(voiceInUse(), chosen);  // the copy replaced the engine in use
    EXPECT_EQ(TVXTTS_GetRate(), 250);
    EXPECT_EQ(TVXTTS_IsWordCallbackEnabled(), 1);
    EXPECT_EQ(number(16), 1);
    EXPECT_EQ(number(18), 0);
    // Box 5 was not touched, yet its default is stored: OK writes every box, not just the changed
    // ones.
    EXPECT_EQ(number(79), 1);
    EXPECT_EQ(text(37), chosen);
    EXPECT_EQ(number(36), 250);
    EXPECT_EQ(number(72), -1);  // not the loadable engine
    EXPECT_EQ(g_nApplied, 1);
}

TEST_F(SpeechFeedback, OkWithoutVoiceChangesDiscardsTheCopyButStoresTheControls) {
    int rateBefore = TVXTTS_GetRate();
    SpeechFeedbackModel model;
    model.Fill(u"sample");
    model.SetChecked(5, false);
    ASSERT_TRUE(model.Ok());
    EXPECT_EQ(TVXTTS_IsInCloneMode(), 0);
    EXPECT_EQ(number(79), 0);
    EXPECT_EQ(text(37), voiceInUse());
    // The rate is stored by way of the knob, so the expected value takes the same trip. A rate of
    // 100, for example, would come back as 120.
    EXPECT_EQ(number(36),
              SpeechFeedbackModel::RateOfKnob(SpeechFeedbackModel::KnobOfRate(rateBefore, false)));
    EXPECT_EQ(g_nApplied, 1);
}

TEST_F(SpeechFeedback, OkStopsAtTheFirstFailedStore) {
    // The order in which OK stores: the six check boxes, then voice name, rate and volume. The
    // checks below depend on it.
    const int order[] = {16, 18, 17, 33, 69, 79, 37, 36, 38};
    const int nStores = (int)(sizeof order / sizeof order[0]);
    for (int failing = 0; failing < nStores; ++failing) {
        int id = order[failing];
        SCOPED_TRACE(id);
        ASSERT_NO_FATAL_FAILURE(reload());
        // Plants a value of the wrong type under one id, a number where the voice name belongs and
        // a string elsewhere, which makes the model's own store to that id fail.
        int planted = id == 37 ? LgkCtrl_SetPropertyDWord(id, 1, 1)
                               : LgkCtrl_SetPropertyString(id, TestWide(u"x"), 1);
        ASSERT_EQ(planted, 1);
        g_nApplied = 0;
        SpeechFeedbackModel model;
        model.Fill(u"sample");
        EXPECT_FALSE(model.Ok());
        for (int i = 0; i < nStores; ++i) {
            // The failing id still holds the planted value, so it says nothing about what OK
            // stored.
            if (i == failing) continue;
            bool stored = order[i] == 37 ? text(37) != "<missing>" : number(order[i]) != -1;
            // With failing at 2 (id 17), ids 16 and 18 must be stored and everything from 33 on
            // must be missing.
            EXPECT_EQ(stored, i < failing) << order[i];
        }
        EXPECT_EQ(g_nApplied, 0);
        // Clone mode ends even when OK fails, though the settings are not applied.
        EXPECT_EQ(TVXTTS_IsInCloneMode(), 0);
    }
}

// An engine that accepts the cancel and never stops: choosing a voice waits
// no longer than the bound, then goes on.
TEST_F(SpeechFeedback, WaitingForTheEngineToStopIsBounded) {
    SpeechFeedbackModel model;
    model.Fill(u"sample");
    model.SetStopWaitSeconds(0.3);
    PlatSpeech_SetSilentEngineStuck(1);
    ASSERT_TRUE(model.Try());
    // Without speech in progress ChooseVoice would have nothing to wait for, and the lower bound
    // below would not hold.
    ASSERT_EQ(TVXTTS_IsBusy(), 1);
    model.ChooseVoice(otherVoice(model));
    EXPECT_GE(model.LastStopWait(), 0.3);
    // The upper limit is well above 0.3 to leave room for a slow machine, yet still shows that the
    // wait ends.
    EXPECT_LT(model.LastStopWait(), 1.5);

    // An engine that stops at once is not waited for.
    PlatSpeech_SetSilentEngineStuck(0);
    ASSERT_TRUE(model.Try());
    model.ChooseVoice(0);
    EXPECT_LT(model.LastStopWait(), 0.3);
    model.Cancel();
}

TEST_F(SpeechFeedback, WithoutSpeechTheVoiceSettingsAreKept) {
    ASSERT_EQ(LgkCtrl_SetPropertyString(37, TestWide(u"Kept"), 1), 1);
    ASSERT_EQ(LgkCtrl_SetPropertyDWord(36, 200, 1), 1);
    ASSERT_EQ(LgkCtrl_SetPropertyDWord(16, 1, 1), 1);
    // Shut down before Fill, so the model finds no running facade. TearDown calls TVXTTS_DeInit a
    // second time after this test.
    TVXTTS_DeInit();
    SpeechFeedbackModel model;
    model.Fill(u"sample");
    // A notice is handed out once; taking it clears it, so the next call returns null.
    EXPECT_STREQ(model.TakeNotice(), "speech1");
    EXPECT_EQ(model.TakeNotice(), nullptr);
    EXPECT_FALSE(model.VoiceControlsEnabled());
    EXPECT_TRUE(model.Checked(0));  // read from the settings all the same
    EXPECT_FALSE(model.Try());
    ASSERT_TRUE(model.Ok());
    EXPECT_EQ(number(16), 1);
    // The check boxes are stored as usual, box 1 with its default of on. Voice name, rate and
    // volume are skipped: the first two keep their seeded values and volume stays missing.
    EXPECT_EQ(number(18), 1);
    EXPECT_EQ(text(37), "Kept");
    EXPECT_EQ(number(36), 200);
    EXPECT_EQ(number(38), -1);
    EXPECT_EQ(g_nApplied, 1);
}

}  // namespace
