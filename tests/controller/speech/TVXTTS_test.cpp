// The speech facade with the loadable engine installed: which object is
// active, voice changes across engines, rate units, the voice list and its
// publication, the best voice per language, preview mode, and
// pronunciation exceptions with word positions mapped back.
#include "controller/speech/TVXTTS.h"
#include "controller/lockmode/KXR.h"
#include "platform/RunLoop.h"
#include "platform/speech/PlatSpeech.h"
#include "store/PrncEx.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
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

std::vector<int> g_words;
int g_done = 0;
void onWord(int position) { g_words.push_back(position); }
void onDone(void *) { g_done++; }

void runUntilDone() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_done == 0 && std::chrono::steady_clock::now() < until) {
        RunLoop_RunInMode(nullptr, nullptr, 0.05, true);
    }
}

class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop_SetMain(RunLoop_Current());
        // The engine library where the program looks for it.
        std::string tmp = getenv("TAVIX_TEST_TMP") ? getenv("TAVIX_TEST_TMP") : "/tmp";
        root = tmp + "/tts-root-" + std::to_string(getpid());
        std::string folder = root + "/shared/Tavix/AcapelaTTS12";
        ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
        unlink((folder + "/libacatts.so").c_str());
        ASSERT_EQ(symlink(ENGINE_PATH, (folder + "/libacatts.so").c_str()), 0);
        setenv("TAVIX_ROOT", root.c_str(), 1);
        wavPath = root + "/out.wav";
        PlatSpeech_SetAudioFile(wavPath.c_str());
        ASSERT_EQ(TVXTTS_Init(nullptr), 1);
        TVXTTS_SetWordCallback(onWord);
        TVXTTS_SetSpeechDoneCallback(onDone);
        TVXTTS_SetWordCallbackEnabled(1);
        TVXTTS_SetSpeechDoneCallbackEnabled(1);
        g_words.clear();
        g_done = 0;
    }
    void TearDown() override {
        TVXTTS_DeInit();
        PlatSpeech_SetAudioFile(nullptr);
        unsetenv("TAVIX_ROOT");
        ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
    }
    std::string root, wavPath;
};

TEST_F(FacadeTest, TheEnginesVoiceIsActiveAndVoicesMoveBetweenEngines) {
    EXPECT_EQ(TVXTTS_IsUsingAcapelaBabTTS(), 1);
    EXPECT_EQ(narrow(TVXTTS_GetVoice()), "Alice");
    EXPECT_EQ(TVXTTS_SetVoice(utf16(u"English (America)").data()), 1);
    EXPECT_EQ(TVXTTS_IsUsingAcapelaBabTTS(), 0);
    EXPECT_EQ(narrow(TVXTTS_GetVoice()), "English (America)");
    EXPECT_EQ(TVXTTS_SetVoice(utf16(u"claire").data()), 1);
    EXPECT_EQ(TVXTTS_IsUsingAcapelaBabTTS(), 1);
    EXPECT_EQ(narrow(TVXTTS_GetVoice()), "Claire");
    // A name no engine has fails and keeps the voice.
    EXPECT_EQ(TVXTTS_SetVoice(utf16(u"No Such Voice").data()), 0);
    EXPECT_EQ(narrow(TVXTTS_GetVoice()), "Claire");
}

TEST_F(FacadeTest, RatesMapOntoTheEnginesFactor) {
    struct Case {
        int given, readBack;
    } cases[] = {{100, 250}, {185, 185}, {120, 120}, {250, 250}, {300, 250}};
    for (const Case &c : cases) {
        EXPECT_EQ(TVXTTS_SetRate(c.given), 1);
        EXPECT_EQ(TVXTTS_GetRate(), c.readBack) << c.given;
    }
    ASSERT_EQ(TVXTTS_SetVoice(utf16(u"English (America)").data()), 1);
    EXPECT_EQ(TVXTTS_SetRate(185), 1);
    EXPECT_EQ(TVXTTS_GetRate(), 185);
}

TEST_F(FacadeTest, TheVoiceListIsPublishedWhole) {
    // The list rebuilt at start.
    int count = 0;
    for (int i = 0; i < 1000 && (count = TVXTTS_GetNumVoices(0)) == 0; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(count, 50);
    std::vector<std::string> names;
    std::vector<std::vector<unsigned short>> units;
    for (int i = 0; i < count; i++) {
        const unsigned short *name = TVXTTS_GetVoiceNameAt(i);
        ASSERT_NE(name, nullptr);
        names.push_back(narrow(name));
        units.emplace_back(name, name + std::char_traits<char16_t>::length((const char16_t *)name));
    }
    EXPECT_TRUE(std::is_sorted(units.begin(), units.end()));
    EXPECT_TRUE(std::adjacent_find(units.begin(), units.end()) == units.end());
    for (const char *wanted : {"Alice", "Klaus", "English (America)"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
    }
    for (const std::string &name : names) {
        EXPECT_NE(name.rfind("Klingon", 0), 0u);
        EXPECT_NE(name.rfind("Lojban", 0), 0u);
    }
    EXPECT_EQ(TVXTTS_GetVoiceNameAt(count), nullptr);
    EXPECT_EQ(TVXTTS_GetVoiceNameAt(-1), nullptr);

    // Rebuilding on another thread while the list is read: a reader sees
    // the whole list every time, never a part of one.
    std::atomic<bool> stop{false};
    std::thread rebuilder([&] {
        while (!stop) {
            TVXTTS_GetNumVoices(1);
        }
    });
    int partial = 0;
    for (int i = 0; i < 20000; i++) {
        int seen = TVXTTS_GetNumVoices(0);
        partial += seen != count;
        const unsigned short *first = TVXTTS_GetVoiceNameAt(0);
        partial += first == nullptr;
    }
    stop = true;
    rebuilder.join();
    EXPECT_EQ(partial, 0);
}

TEST_F(FacadeTest, BestVoiceForEachVocabularyLanguage) {
    struct Case {
        const char16_t *language;
        const char *voice;
    } cases[] = {
        {u"USEnglish", "Heather"},
        {u"usenglish", "Heather"},
        {u"UKEnglish", "Alice"},
        {u"EurFrench", "Claire"},
        {u"CdnFrench", "Louise"},
        {u"SpanishA", "Ines"},
        {u"German", "Klaus"},
        {u"CdnEnglish", "Heather"},
        // "German" only exactly; the fallback is the platform's voice for
        // English (language 0, region 0).
        {u"german", "English (America)"},
    };
    for (const Case &c : cases) {
        unsigned short buffer[64] = {1};
        EXPECT_EQ(TVXTTS_GetBestVoiceForLanguage(utf16(c.language).data(), buffer, 63), 1);
        EXPECT_EQ(narrow(buffer), c.voice) << narrow(utf16(c.language).data());
    }
    // A buffer too small for every candidate: found, left empty.
    unsigned short small[4] = {1};
    EXPECT_EQ(TVXTTS_GetBestVoiceForLanguage(nullptr, small, 3), 1);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(TVXTTS_GetBestVoiceForLanguage(nullptr, nullptr, 63), 0);
    EXPECT_EQ(TVXTTS_SetVoiceByLanguage(utf16(u"German").data()), 1);
    EXPECT_EQ(narrow(TVXTTS_GetVoice()), "Klaus");
}

// A voice belongs to a vocabulary language when the engine's voices are
// named for it, or when it is a platform voice of that language in any
// region.
TEST_F(FacadeTest, VoicesOfAVocabularyLanguage) {
    struct Case {
        const char16_t *voice;
        const char16_t *language;  // null: US English
        int of;
    } cases[] = {
        {u"Claire", u"EurFrench", 1},
        {u"Klaus", u"German", 1},
        {u"French (France)", u"CdnFrench", 1},  // another region, same language
        {u"English (America)", nullptr, 1},
        {u"English (Great Britain)", u"USEnglish", 1},
        {u"English (America)", u"EurFrench", 0},
        {u"Heather", u"German", 0},
        {u"French (France)", u"Klingon", 0},  // no voices for that language
        {u"No such voice", u"USEnglish", 0},
        {u"", u"USEnglish", 0},
    };
    for (const Case &c : cases) {
        const std::vector<unsigned short> language =
            c.language != nullptr ? utf16(c.language) : std::vector<unsigned short>();
        EXPECT_EQ(TVXTTS_IsVoiceOfLanguage(utf16(c.voice).data(),
                                           c.language != nullptr ? language.data() : nullptr),
                  c.of)
            << narrow(utf16(c.voice).data()) << " / "
            << (c.language != nullptr ? narrow(language.data()) : "US English");
    }
    EXPECT_EQ(TVXTTS_IsVoiceOfLanguage(nullptr, nullptr), 0);
}

TEST_F(FacadeTest, PreviewTriesVoicesWithoutChangingTheActiveOne) {
    ASSERT_EQ(TVXTTS_BeginCloneMode(), 1);
    EXPECT_EQ(TVXTTS_IsInCloneMode(), 1);
    EXPECT_EQ(TVXTTS_SetVoice(utf16(u"Klaus").data()), 1);
    EXPECT_EQ(narrow(TVXTTS_GetVoice()), "Klaus");
    EXPECT_EQ(TVXTTS_EndCloneMode(0), 1);
    EXPECT_EQ(narrow(TVXTTS_GetVoice()), "Alice");
    EXPECT_EQ(TVXTTS_EndCloneMode(0), 0);

    ASSERT_EQ(TVXTTS_BeginCloneMode(), 1);
    EXPECT_EQ(TVXTTS_SetVoice(utf16(u"English (America)").data()), 1);
    EXPECT_EQ(TVXTTS_IsUsingAcapelaBabTTS(), 0);  // the preview is a platform voice
    EXPECT_EQ(TVXTTS_EndCloneMode(1), 1);
    EXPECT_EQ(narrow(TVXTTS_GetVoice()), "English (America)");
    EXPECT_EQ(TVXTTS_IsUsingAcapelaBabTTS(), 0);
}

TEST_F(FacadeTest, PronunciationExceptionsChangeWhatIsSaidAndMapWordsBack) {
    ASSERT_GE(PrncEx_Add(utf16(u"NYC").data(), utf16(u"new york city").data()), 0);
    TVXTTS_SetPronunciationExceptionsEnabled(1);
    std::vector<unsigned short> text = utf16(u"NYC is big");
    struct Case {
        const char16_t *voice;
    } voices[] = {{u"English (America)"}, {u"Ryan"}};
    for (const Case &v : voices) {
        SCOPED_TRACE(narrow(utf16(v.voice).data()));
        ASSERT_EQ(TVXTTS_SetVoice(utf16(v.voice).data()), 1);
        g_words.clear();
        g_done = 0;
        ASSERT_EQ(TVXTTS_Speak(text.data()), 1);
        runUntilDone();
        ASSERT_EQ(g_done, 1);
        // Spoken: "new york city is big"; "york" and "city" belong to the
        // one word "NYC" and are not reported again.
        std::vector<int> expected = {0, 4, 7};
        EXPECT_EQ(g_words, expected);
    }

    // The lock mode disallows them: the text is said as given, positions
    // unmapped.
    KXR_BeginEditing();
    KXR_SetAllowed(11, 0);
    KXR_EndEditing();
    KXR_SetLocked(1);
    std::vector<unsigned short> plain = utf16(u"tomato is red");
    g_words.clear();
    g_done = 0;
    ASSERT_EQ(PrncEx_Add(utf16(u"tomato").data(), utf16(u"big red fruit").data()), 1);
    ASSERT_EQ(TVXTTS_Speak(plain.data()), 1);
    runUntilDone();
    std::vector<int> unmapped = {0, 7, 10};
    EXPECT_EQ(g_words, unmapped);
    KXR_SetLocked(0);
    KXR_BeginEditing();
    KXR_ClearAll();
    KXR_EndEditing();
    PrncEx_RemoveAll();
}

}  // namespace
