// Speech facade: see TVXTTS.h.
#include "controller/speech/TVXTTS.h"

#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "controller/lockmode/KXR.h"
#include "controller/speech/ATW.h"
#include "controller/speech/Synth.h"
#include "platform/speech/PlatSpeech.h"
#include "store/PrncEx.h"

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Offers one speech interface over two back ends, the Synth_ platform voices and the ATW_ engine.
// The voice in use sits in a pair of slots, one per back end, and filling one empties the other. A
// second pair holds a preview voice and takes precedence while filled. Spoken text first passes
// the pronunciation exceptions, and onWord maps word positions back to the caller's text. The
// voice list is rebuilt on a thread of its own and shared under listLock. TVXTTS_Init must succeed
// before callbacks or voices can be set, and TVXTTS_DeInit ends the thread before it frees
// anything.
typedef std::vector<unsigned short> Units;  // terminated UTF-16
typedef std::vector<Units> VoiceList;

// Lock-mode feature that allows the pronunciation exceptions.
static const int kFeaturePronunciation = 11;

// Platform voices left out of the list: constructed and fictional
// languages, which no vocabulary of the suite is for.
static const char *const kLeftOutPrefixes[9] = {"Klingon",       "Lojban",      "Quenya",
                                                "Sindarin",      "Pyash",       "Lang_Belta",
                                                "Lingua Franca", "Interlingua", "Ido"};

static struct {
    bool initialized;
    int useBab = 1;  // 1 at load; the engine wrapper's start result; never back to 1
    // The preview slot comes before the regular one here and in the engine pair below. Only
    // activeSynth, activeAtw and pauseTarget should decide which object a call goes to.
    SynthInfo *synthClone, *synth;
    AcaTtsWrapper *atwClone, *atw;
    TVXTTSWordFunc wordFn;
    TVXTTSDoneFunc doneFn;
    // Switches apart from the functions themselves: they can be set at any time, and TVXTTS_DeInit
    // leaves them as they are.
    int wordEnabled, doneEnabled;
    int usePrncExptn;
    unsigned short voiceName[64];  // TVXTTS_GetVoice's buffer
    // The published voice list and the lists it replaced (kept so that names
    // handed out stay valid until TVXTTS_DeInit).
    std::mutex listLock;
    // Never changed once published: a rebuild puts a new list in its place.
    std::shared_ptr<const VoiceList> voices;
    std::vector<std::shared_ptr<const VoiceList>> retired;
    // The background rebuild, joined at DeInit; on the heap so that a program
    // ending without DeInit is not ended by a running thread's destructor.
    std::thread *rebuild;
} s;

// ---- text helpers ----

static Units fromUtf8(const char *text) {
    // UTF-16 never needs more units than UTF-8 needs bytes, so this is always enough. "é" has 2
    // bytes and gets 3 slots, of which one unit and the terminator remain after the resize.
    Units units(strlen(text != nullptr ? text : "") + 1, 0);
    if (text != nullptr) {
        int n = UCS2_UTF8ToUTF16(text, units.data());
        // A negative count leaves just the terminator. The result therefore always ends in 0, and
        // size() - 1 is the length of the text.
        units.resize(n >= 0 ? n + 1 : 1);
        units.back() = 0;
    }
    return units;
}

static std::string toUtf8(const unsigned short *text) {
    if (text == nullptr) {
        return "";
    }
    // One unit never takes more than 3 bytes of UTF-8, so 4 per unit plus the terminator is ample.
    std::vector<char> bytes(4 * UCS2_StrLen(text) + 1, 0);
    UCS2_UTF16ToUTF8(text, bytes.data());
    return bytes.data();
}

static bool equalsIgnoringCase(const unsigned short *text, const char *ascii) {
    // Folds ASCII letters only. A shorter text fails at its terminator, so nothing behind it is
    // read, and the final test rejects a longer one.
    for (; *ascii; text++, ascii++) {
        unsigned short c = *text;
        if (c >= 'A' && c <= 'Z') {
            c += 'a' - 'A';
        }
        char a = (char)tolower((unsigned char)*ascii);
        if (c != (unsigned char)a) {
            return false;
        }
    }
    return *text == 0;
}

// The same walk without folding, for the languages whose names must match in case.
static bool equalsExactly(const unsigned short *text, const char *ascii) {
    for (; *ascii; text++, ascii++) {
        if (*text != (unsigned char)*ascii) {
            return false;
        }
    }
    return *text == 0;
}

static bool beginsIgnoringCase(const std::string &name, const char *prefix) {
    return strncasecmp(name.c_str(), prefix, strlen(prefix)) == 0;
}

// ---- the active object ----

static SynthInfo *activeSynth() {
    // A filled preview slot of either kind hides the regular pair. Together with activeAtw this
    // gives at most one non-null object, so callers try one and then the other, and finding
    // neither means there is no voice.
    if (s.synthClone != nullptr) {
        return s.synthClone;
    }
    if (s.atwClone != nullptr) {
        return nullptr;
    }
    return s.synth;
}

static AcaTtsWrapper *activeAtw() {
    if (s.synthClone != nullptr) {
        return nullptr;
    }
    if (s.atwClone != nullptr) {
        return s.atwClone;
    }
    // s.synth is tested here as well, so that both functions agree on which back end is active.
    return s.synth != nullptr ? nullptr : s.atw;
}

static void onWord(uint64_t position, uint64_t length, void *) {
    // Runs on the main loop, through the word callback of whichever object is speaking.
    if (!s.wordEnabled || s.wordFn == nullptr) {
        return;
    }
    int start = (int)position;
    if (s.usePrncExptn) {
        int inputStart = 0, inputLength = 0, repeated = 0;
        // The spoken text may differ from the caller's, so the position is mapped back. If one
        // word was replaced by three, the first reports the start of the original word and the
        // other two come back as repeated and are dropped.
        PrncEx_RetrivOrgnRange((int)position, (int)length, &inputStart, &inputLength, &repeated);
        if (repeated) {
            return;  // a further spoken word of one word of the caller's text
        }
        start = inputStart;
    }
    s.wordFn(start);
}

static void onDone(void *data) {
    // data is the null pointer registered in installCallbacks, so the caller's function receives
    // null.
    if (s.doneEnabled && s.doneFn != nullptr) {
        s.doneFn(data);
    }
}

static void installCallbacks(SynthInfo *o) {
    // Every newly created object must pass through here, or it speaks without reporting words or
    // its end. A copy made by Synth_Clone brings these callbacks along.
    Synth_SetWordCallback(o, onWord, nullptr);
    Synth_SetSpeechDoneCallback(o, onDone, nullptr);
}

static void installCallbacks(AcaTtsWrapper *o) {
    ATW_SetWordCallback(o, onWord, nullptr);
    ATW_SetSpeechDoneCallback(o, onDone, nullptr);
}

// ---- voice list ----

static void publish(VoiceList list) {
    // std::unique removes only neighbours that are equal, so the sort has to come first. The order
    // is by unit value, which puts capital letters before small ones.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    auto fresh = std::make_shared<const VoiceList>(std::move(list));
    // Taken only after the sorting, so readers are held up just for the exchange.
    std::lock_guard<std::mutex> hold(s.listLock);
    if (s.voices != nullptr) {
        // Callers may still hold pointers into the old list from TVXTTS_GetVoiceNameAt, and this
        // reference keeps them valid.
        s.retired.push_back(s.voices);
    }
    s.voices = fresh;
}

static int buildVoiceList() {
    // Built apart, published whole.
    VoiceList list;
    // Runs on the rebuild thread as well as on a caller's. It works on local lists and takes no
    // lock until publish.
    std::vector<std::string> engineNames, platformNames;
    if (s.useBab) {
        ATW_GetVoicesWithDisplayNames(&engineNames);
        for (const std::string &name : engineNames) {
            list.push_back(fromUtf8(name.c_str()));
        }
    }
    Synth_CopyAvailableVoiceNames(&platformNames);
    for (const std::string &name : platformNames) {
        bool skip = std::any_of(std::begin(kLeftOutPrefixes), std::end(kLeftOutPrefixes),
                                [&](const char *p) { return beginsIgnoringCase(name, p); });
        // A platform voice of the engine's name counts as the engine's.
        skip = skip || std::any_of(engineNames.begin(), engineNames.end(), [&](const auto &e) {
                   // Compares whole names without regard to case. If the engine is not in use,
                   // engineNames is empty and nothing is left out on this account.
                   return strcasecmp(e.c_str(), name.c_str()) == 0;
               });
        if (!skip) {
            list.push_back(fromUtf8(name.c_str()));
        }
    }
    // Read before the move, after which list must not be used. It counts the names before publish
    // merges equal ones.
    int count = (int)list.size();
    publish(std::move(list));
    Dbg1("TVXTTS_GetNumVoices: %d voices found.\n", count);
    return count;
}

// A nonzero argument builds the list on the calling thread and waits for it. Zero only reads the
// published list, and gives 0 until the first one is there.
int TVXTTS_GetNumVoices(int rebuild) {
    if (rebuild) {
        return buildVoiceList();
    }
    std::lock_guard<std::mutex> hold(s.listLock);
    return s.voices != nullptr ? (int)s.voices->size() : 0;
}

const unsigned short *TVXTTS_GetVoiceNameAt(int index) {
    std::lock_guard<std::mutex> hold(s.listLock);
    // Checked against the list of this moment. A background rebuild can change the count between
    // two calls, so an index that was good before may now return null.
    if (s.voices == nullptr || index < 0 || (size_t)index >= s.voices->size()) {
        return nullptr;
    }
    // The pointer outlives the lock because the list stays in s.voices or s.retired until
    // TVXTTS_DeInit.
    return (*s.voices)[index].data();
}

bool TVXTTS_IsAcapelaVoiceName(const unsigned short *name, int *out) {
    if (name == nullptr) {
        return false;
    }
    // Cut to 63 bytes just as in setVoiceInternal, so both ask the engine about the same name.
    std::string utf8 = toUtf8(name).substr(0, 63);
    if (s.useBab) {
        int isEngine = ATW_IsDisplayNameAcapelaBab(utf8.c_str());
        if (out != nullptr) {
            *out = isEngine;
        }
        if (isEngine) {
            return true;
        }
    }
    // Platform voices are never the engine's here: they all come from one
    // synthesizer of one maker.
    return false;
}

// ---- module ----

static void joinRebuild() {
    // Blocks until the running rebuild has finished. The join must precede the delete, since
    // destroying a thread that is still joinable ends the program.
    if (s.rebuild != nullptr) {
        s.rebuild->join();
        delete s.rebuild;
        s.rebuild = nullptr;
    }
}

static void scheduleRebuild() {
    // An earlier rebuild is waited for first, so there is at most one at a time and its pointer is
    // not lost.
    joinRebuild();
    s.rebuild = new std::thread([] { TVXTTS_GetNumVoices(1); });
}

unsigned char TVXTTS_Init(void *) {
    // Initializing twice counts as a failure and closes everything, so the next call starts
    // afresh.
    if (s.initialized) {
        Dbg1("[Failed] TVXTTS_Init: can not initialize TTS!\n");
        TVXTTS_DeInit();
        return 0;
    }
    if (!Synth_Init()) {
        Dbg1("[Failed] TVXTTS_Init: can not initialize TTS!\n");
        // Closing comes before the rebuild is scheduled. The other way round, TVXTTS_DeInit would
        // wait for the rebuild and then clear its list.
        TVXTTS_DeInit();
        scheduleRebuild();
        return 0;
    }
    if (s.useBab) {
        // Once this is 0 the test above skips the engine for good, and later calls go straight to
        // the platform voices.
        s.useBab = ATW_Init();
    }
    bool atwFailed = false;
    if (s.useBab) {
        s.atw = ATW_CreateByName(nullptr);
        if (s.atw != nullptr) {
            installCallbacks(s.atw);
            Dbg1("TVXTTS_Init: default Acapela voice object createdwith voice '%s'\n",
                 ATW_GetDisplayName(s.atw));
            s.initialized = true;
            Dbg1("TVXTTS_Init: TTS initialized.\n");
            scheduleRebuild();
            return 1;
        }
        // Only selects the message below. useBab stays set, so a later voice change can try the
        // engine again.
        atwFailed = true;
    }
    s.synth = Synth_CreateSynthHandleByName(nullptr);
    if (s.synth != nullptr) {
        installCallbacks(s.synth);
        Dbg1(atwFailed ? "TVXTTS_Init: failed to create a default Acapela voice object, but use "
                         "system voice '%s' instead.\n"
                       : "TVXTTS_Init: default system voice object createdwith voice '%s'\n",
             Synth_GetVoiceName(s.synth));
    } else {
        Dbg1(atwFailed ? "[Failed] TVXTTS_Init: failed to create a default Acapela voice object, "
                         "and then failed to create a default voice object!\n"
                       : "[Failed] TVXTTS_Init: failed to create a default system voice object!\n");
    }
    // Set even when no voice object could be made. Speaking then returns 0, but TVXTTS_SetVoice is
    // allowed and can still create one.
    s.initialized = true;
    Dbg1("TVXTTS_Init: TTS initialized.\n");
    scheduleRebuild();
    return 1;
}

void TVXTTS_DeInit() {
    // The rebuild thread uses the voice functions and s, so it must have ended before anything is
    // taken apart.
    joinRebuild();
    // Objects go before Synth_Deinit below, so their channels are released while the voices are
    // still running.
    Synth_DisposeSynthHandle(&s.synthClone);
    Synth_DisposeSynthHandle(&s.synth);
    ATW_Dispose(&s.atwClone);
    ATW_Dispose(&s.atw);
    {
        std::lock_guard<std::mutex> hold(s.listLock);
        // From here on, names obtained from TVXTTS_GetVoiceNameAt are no longer valid.
        s.voices = nullptr;
        s.retired.clear();
    }
    Synth_Deinit();
    ATW_Deinit();
    // The caller's functions are forgotten, so they have to be set again after the next
    // TVXTTS_Init.
    s.wordFn = nullptr;
    s.doneFn = nullptr;
    s.initialized = false;
    Dbg1("TVXTTS_DeInit: TTS deinitialized.\n");
}

int TVXTTS_IsInitialized() { return s.initialized; }

void TVXTTS_SetPronunciationExceptionsEnabled(int enabled) { s.usePrncExptn = enabled; }

int TVXTTS_IsPronunciationExceptionsEnabled() { return s.usePrncExptn; }

// ---- speaking ----

static unsigned char speakAsIs(const unsigned short *text) {
    // Passes -1, so the text is spoken up to its terminator.
    if (SynthInfo *o = activeSynth()) {
        return (unsigned char)Synth_SpeakTextW2A(o, text, -1);
    }
    if (AcaTtsWrapper *o = activeAtw()) {
        return (unsigned char)ATW_SpeakTextW2A(o, text, -1);
    }
    return 0;
}

unsigned char TVXTTS_Speak(const unsigned short *text) {
    if (text == nullptr) {
        return 0;
    }
    const unsigned short *spoken = text;
    // The range map must always belong to the text that is spoken. Whenever the caller's own text
    // goes out, the map is cleared, or onWord would convert its positions with the map of an
    // earlier text.
    if (s.usePrncExptn && KXR_IsAllowed(kFeaturePronunciation)) {
        spoken = PrncEx_ApplyPrncExptns(text);
        // If no replaced text comes back, the original is spoken, so a failure here does not
        // silence the request.
        if (spoken == nullptr) {
            PrncEx_ClearRangeMap();
            spoken = text;
        }
    } else {
        PrncEx_ClearRangeMap();
    }
    return speakAsIs(spoken);
}

unsigned char TVXTTS_SpeakWithoutPronunciationException(const unsigned short *text) {
    if (text == nullptr) {
        return 0;
    }
    // onWord asks for the mapping whenever the exceptions are enabled, even for this text, so the
    // old map has to go.
    PrncEx_ClearRangeMap();
    return speakAsIs(text);
}

unsigned char TVXTTS_PauseSpeak() {
    // The pattern for most calls below: try the platform object, then the engine's, and return 0
    // when there is neither.
    if (SynthInfo *o = activeSynth()) {
        return (unsigned char)Synth_PauseSpeechImmediate(o);
    }
    if (AcaTtsWrapper *o = activeAtw()) {
        return (unsigned char)ATW_PauseSpeechImmediate(o);
    }
    return 0;
}

unsigned char TVXTTS_CancelSpeak() {
    if (SynthInfo *o = activeSynth()) {
        return (unsigned char)Synth_StopSpeechImmediate(o);
    }
    if (AcaTtsWrapper *o = activeAtw()) {
        return (unsigned char)ATW_StopSpeechImmediate(o);
    }
    return 0;
}

// Goes to the platform speech directly, whichever object is active.
unsigned char TVXTTS_Hush() { return (unsigned char)PlatSpeech_Hush(); }

unsigned char TVXTTS_IsBusy() {
    if (SynthInfo *o = activeSynth()) {
        return (unsigned char)Synth_IsBusy(o);
    }
    if (AcaTtsWrapper *o = activeAtw()) {
        return (unsigned char)ATW_IsBusy(o);
    }
    return 0;
}

void TVXTTS_SetWordCallback(TVXTTSWordFunc fn) {
    // Ignored before initialization, so callers set their functions after TVXTTS_Init.
    if (s.initialized) {
        s.wordFn = fn;
    }
}

void TVXTTS_SetSpeechDoneCallback(TVXTTSDoneFunc fn) {
    if (s.initialized) {
        s.doneFn = fn;
    }
}

int TVXTTS_SetWordCallbackEnabled(int enabled) {
    s.wordEnabled = enabled;
    return 1;
}

int TVXTTS_IsWordCallbackEnabled() { return s.wordEnabled; }

int TVXTTS_SetSpeechDoneCallbackEnabled(int enabled) {
    s.doneEnabled = enabled;
    return 1;
}

int TVXTTS_IsSpeechDoneCallbackEnable() { return s.doneEnabled; }

// ---- voices ----

// Sets the voice on one pair of slots (preview or voice).
static unsigned char setVoiceInternal(const unsigned short *name, SynthInfo **synth,
                                      AcaTtsWrapper **atw) {
    // An object of the right kind is kept and only changes its voice. Otherwise the new one is
    // created first and the other kind disposed of after that, so a failed change leaves the
    // previous voice working.
    bool ok = false;
    if (name == nullptr || name[0] == 0) {
        // For the default voice the order is: the existing engine object, a new engine object, the
        // existing platform object, a new platform object. A failed engine creation leaves *atw
        // null and falls through to the platform.
        if (s.useBab && *atw != nullptr) {
            ok = ATW_SetVoiceByDisplayName(*atw, nullptr);
        } else if (s.useBab && (*atw = ATW_CreateByName(nullptr)) != nullptr) {
            installCallbacks(*atw);
            // Nothing carries volume or rate over to the new object, so a caller who wants them
            // kept sets them again after a change of back end.
            Synth_DisposeSynthHandle(synth);
            ok = true;
        } else if (*synth != nullptr) {
            ok = Synth_SetVoiceToDefault(*synth);
        } else if ((*synth = Synth_CreateSynthHandleByName(nullptr)) != nullptr) {
            installCallbacks(*synth);
            ATW_Dispose(atw);
            ok = true;
        }
        Dbg1(ok ? "TVXTTS_SetVoiceInternal: default voice set.\n"
                : "[Failed] TVXTTS_SetVoiceInternal: can not set to default voice!\n");
        return ok;
    }
    // 63 bytes and a terminator fill the 64-byte name that a Synth object keeps.
    std::string utf8 = toUtf8(name).substr(0, 63);
    // A name known to both back ends goes to the engine, in line with the voice list, which drops
    // the platform's voice of that name.
    if (s.useBab && ATW_IsDisplayNameAcapelaBab(utf8.c_str())) {
        if (*atw != nullptr) {
            ok = ATW_SetVoiceByDisplayName(*atw, utf8.c_str());
        } else if ((*atw = ATW_CreateByDisplayName(utf8.c_str())) != nullptr) {
            installCallbacks(*atw);
            Synth_DisposeSynthHandle(synth);
            ok = true;
        }
    } else if (*synth != nullptr) {
        ok = Synth_SetVoiceByName(*synth, utf8.c_str());
    } else if ((*synth = Synth_CreateSynthHandleByName(utf8.c_str())) != nullptr) {
        installCallbacks(*synth);
        ATW_Dispose(atw);
        ok = true;
    }
    if (ok) {
        Dbg1("TVXTTS_SetVoiceInternal: current TTS voice set to '%s'.\n", utf8.c_str());
    } else {
        Dbg1("[Failed] TVXTTS_SetVoiceInternal: can not set current TTS voice to: '%s'!\n",
             utf8.c_str());
    }
    return ok;
}

unsigned char TVXTTS_SetVoice(const unsigned short *name) {
    if (!s.initialized) {
        return 0;
    }
    // During a preview only the preview voice changes. The regular one stays as it was until
    // TVXTTS_EndCloneMode decides.
    if (s.synthClone != nullptr || s.atwClone != nullptr) {
        return setVoiceInternal(name, &s.synthClone, &s.atwClone);
    }
    return setVoiceInternal(name, &s.synth, &s.atw);
}

unsigned char TVXTTS_SetVoiceByLanguage(const unsigned short *language) {
    if (!s.initialized) {
        return 0;
    }
    unsigned short buffer[68] = {0};
    if (!TVXTTS_GetBestVoiceForLanguage(language, buffer, 63)) {
        return 0;
    }
    // An empty buffer after a successful search means there was no particular match, and null asks
    // setVoiceInternal for the default.
    return TVXTTS_SetVoice(buffer[0] != 0 ? buffer : nullptr);
}

// The first voice name beginning with `candidate` (engine's display names
// first when the engine is in use). Returns the search's result.
static int findCandidate(const char *candidate, unsigned short *buffer, int capacity, bool *found,
                         bool *isEngine) {
    // Clears the buffer and both flags on every call, so the caller sees the result of the latest
    // candidate only. Finding nothing also returns 1; 0 is kept for a name that does not fit.
    buffer[0] = 0;
    *found = *isEngine = false;
    std::string taken;
    std::vector<std::string> names;
    if (s.useBab && ATW_GetVoicesWithDisplayNames(&names)) {
        for (const std::string &name : names) {
            if (beginsIgnoringCase(name, candidate)) {
                taken = name;
                *isEngine = true;
                break;
            }
        }
    }
    // The platform's voices are searched only when no engine name matched.
    if (taken.empty() && Synth_CopyAvailableVoiceNames(&names)) {
        for (const std::string &name : names) {
            if (beginsIgnoringCase(name, candidate)) {
                taken = name;
                break;
            }
        }
    }
    if (taken.empty()) {
        return 1;
    }
    *found = true;
    Units units = fromUtf8(taken.c_str());
    // capacity includes the terminator: with 63, a name of 62 units fits and one of 63 is refused
    // with the buffer left empty.
    if ((int)units.size() - 1 >= capacity) {
        return 0;
    }
    std::copy(units.begin(), units.end(), buffer);
    return 1;
}

namespace {
// The codes are those of the tables in Synth.cpp. The candidates serve as prefixes in
// findCandidate but must match whole names in TVXTTS_IsVoiceOfLanguage.
struct LanguageRow {
    const char *language;
    // If true, "cdnfrench" finds its row. For a row with false, such as German, "german" does not.
    bool ignoreCase;
    std::vector<const char *> candidates;
    int languageCode, regionCode;
};
}  // namespace

// Candidate voices per vocabulary language: the engine's speakers first,
// a platform voice last.
static const LanguageRow kLanguageRows[] = {
    {"USEnglish", true, {"Heather", "Ryan", "English (America)"}, 0, 0},
    {"CdnEnglish", true, {"Heather", "Ryan", "Alice", "English (America)"}, 0, 82},
    {"CdnFrench", true, {"Louise", "Claire", "French (France)"}, 1, 11},
    {"EurFrench", true, {"Claire", "Antoine", "French (France)"}, 1, 1},
    {"SpanishA", false, {"Ines", "Spanish (Spain)"}, 6, 8},
    {"UKEnglish", false, {"Alice", "Graham", "Heather", "English (Great Britain)"}, 0, 2},
    {"German", false, {"Klaus", "German"}, 2, 3},
};

// The row of a vocabulary language (null: US English); null for a language
// without one.
static const LanguageRow *languageRow(const unsigned short *language) {
    // Relies on US English being the first row of the table, so that row must stay in front.
    if (language == nullptr || equalsIgnoringCase(language, "USEnglish")) {
        return &kLanguageRows[0];
    }
    for (const LanguageRow &r : kLanguageRows) {
        if (r.ignoreCase ? equalsIgnoringCase(language, r.language)
                         : equalsExactly(language, r.language)) {
            return &r;
        }
    }
    return nullptr;
}

int TVXTTS_IsVoiceOfLanguage(const unsigned short *name, const unsigned short *language) {
    const LanguageRow *row = languageRow(language);
    if (name == nullptr || name[0] == 0 || row == nullptr) {
        return 0;
    }
    // A listed candidate is accepted by its full name. Any other name is looked up among the
    // platform's voices and judged by language alone, so a Canadian French voice also passes for
    // EurFrench.
    const std::string utf8 = toUtf8(name);
    for (const char *candidate : row->candidates) {
        if (utf8 == candidate) {
            return 1;
        }
    }
    return Synth_VoiceSpeaksLanguage(utf8.c_str(), row->languageCode);
}

int TVXTTS_GetBestVoiceForLanguage(const unsigned short *language, unsigned short *buffer,
                                   int capacity) {
    if (buffer == nullptr || capacity <= 0) {
        return 0;
    }
    const LanguageRow *row = languageRow(language);
    buffer[0] = 0;
    bool found = false, isEngine = false;
    if (row != nullptr) {
        for (size_t i = 0; i < row->candidates.size(); i++) {
            int rc = findCandidate(row->candidates[i], buffer, capacity, &found, &isEngine);
            bool last = i + 1 == row->candidates.size();
            // Only an engine voice that fits ends the search early. Otherwise the last candidate
            // decides: for USEnglish without the engine, Heather and Ryan are tried, but the
            // result for "English (America)" is the one that stands.
            if (last || (rc == 1 && found && isEngine)) {
                break;
            }
        }
    }
    if (found) {
        Dbg1("TVXTTS_GetBestVoiceForLanguage: found best voice '%s' for language '%s'\n",
             toUtf8(buffer).c_str(), toUtf8(language).c_str());
        return 1;
    }
    // The platform decides by its language and region codes.
    Dbg1("TVXTTS_GetBestVoiceForLanguage: not best voice found for language '%s'\n",
         toUtf8(language).c_str());
    buffer[0] = 0;
    uint32_t id = 0;
    // A language without a row is searched as US English, with both codes 0.
    int languageCode = row != nullptr ? row->languageCode : 0;
    int regionCode = row != nullptr ? row->regionCode : 0;
    // The exact region is tried first, then any region. CdnFrench asks for French in Canada and,
    // failing that, takes the first French voice.
    if (!Synth_FindDesirableVoiceForRegionAndLanguage(regionCode, languageCode, &id) &&
        !Synth_FindDesirableVoiceForRegionAndLanguage(-1, languageCode, &id)) {
        return 1;  // empty: the default voice
    }
    std::vector<std::string> names;
    // The names are fetched separately from the search that gave the id, so the id is checked
    // against this list before it is used as index id - 1.
    if (!Synth_CopyAvailableVoiceNames(&names) || id == 0 || id > names.size()) {
        return 1;
    }
    Units units = fromUtf8(names[id - 1].c_str());
    if ((int)units.size() - 1 >= capacity) {
        return 0;
    }
    std::copy(units.begin(), units.end(), buffer);
    return 1;
}

const unsigned short *TVXTTS_GetVoice() {
    const char *name = nullptr;
    if (SynthInfo *o = activeSynth()) {
        name = Synth_GetVoiceName(o);
    } else if (AcaTtsWrapper *o = activeAtw()) {
        name = ATW_GetDisplayName(o);
    }
    if (name == nullptr) {
        return nullptr;
    }
    Units units = fromUtf8(name);
    // At least 1, since units always holds a terminator. A longer name is cut to 63 units, and the
    // assignment below ends it. The buffer is overwritten by the next call.
    size_t n = std::min(units.size(), sizeof s.voiceName / sizeof s.voiceName[0]);
    std::copy(units.begin(), units.begin() + n, s.voiceName);
    s.voiceName[n - 1] = 0;
    return s.voiceName;
}

unsigned char TVXTTS_IsUsingAcapelaBabTTS() {
    // During a preview the preview pair alone decides, so the answer can differ from that for the
    // regular voice.
    if (s.synthClone != nullptr || s.atwClone != nullptr) {
        return s.atwClone != nullptr;
    }
    return s.atw != nullptr;
}

// The engine object the pause switches act on.
static AcaTtsWrapper *pauseTarget() {
    if (s.atwClone != nullptr) {
        return s.atwClone;
    }
    // While a platform voice is previewed there is no target, so the switches do not reach the
    // regular engine object behind it.
    return s.synthClone == nullptr ? s.atw : nullptr;
}

unsigned char TVXTTS_SetAcapelaBabWordPauseEnabled(int on) {
    // With no engine object the result is 0, both for setting and for asking.
    AcaTtsWrapper *o = pauseTarget();
    return o != nullptr && ATW_SetWordPauseEnabled(o, on);
}

unsigned char TVXTTS_IsAcapelaBabWordPauseEnabled() {
    AcaTtsWrapper *o = pauseTarget();
    return o != nullptr && ATW_IsWordPauseEnabled(o);
}

unsigned char TVXTTS_SetAcapelaBabPunctuationPauseEnabled(int on) {
    AcaTtsWrapper *o = pauseTarget();
    return o != nullptr && ATW_SetPunctuationPauseEnabled(o, on);
}

unsigned char TVXTTS_IsAcapelaBabPunctuationPauseEnabled() {
    AcaTtsWrapper *o = pauseTarget();
    return o != nullptr && ATW_IsPunctuationPauseEnabled(o);
}

// ---- units ----

unsigned char TVXTTS_SetVolume(float volume) {
    if (SynthInfo *o = activeSynth()) {
        return (unsigned char)Synth_SetVolume(o, volume);
    }
    if (AcaTtsWrapper *o = activeAtw()) {
        return (unsigned char)ATW_SetVolume(o, volume);
    }
    return 0;
}

float TVXTTS_GetVolume() {
    if (SynthInfo *o = activeSynth()) {
        return Synth_GetVolume(o);
    }
    if (AcaTtsWrapper *o = activeAtw()) {
        return ATW_GetVolume(o);
    }
    return 0;
}

unsigned char TVXTTS_SetRate(int wordsPerMinute) {
    if (SynthInfo *o = activeSynth()) {
        return (unsigned char)Synth_SetRate(o, (float)wordsPerMinute);
    }
    // The range of 130 words per minute is spread over 2.7: 120 gives 0.3, 185 gives 65 / 130 *
    // 2.7 + 0.3 = 1.65, and 250 gives 3.0.
    if (AcaTtsWrapper *o = activeAtw()) {
        // 120..250 onto 0.3..3.0; any other rate asks for 100 (the
        // wrapper's 3.0).
        float factor = wordsPerMinute >= 120 && wordsPerMinute <= 250
                           ? (wordsPerMinute - 120) / 130.0f * 2.7f + 0.3f
                           : 100.0f;
        return (unsigned char)ATW_SetRate(o, factor);
    }
    return 0;
}

int TVXTTS_GetRate() {
    if (SynthInfo *o = activeSynth()) {
        return (int)Synth_GetRate(o);
    }
    if (AcaTtsWrapper *o = activeAtw()) {
        // The inverse of TVXTTS_SetRate: 1.65 gives 1.35 * 130 / 2.7 + 120 = 185. The small
        // addition keeps a result just under a whole number from being cut to the one below. A
        // factor outside the range reads as 180.
        float f = ATW_GetRate(o);
        // Rounded to the step the engine keeps (0.01), then truncated.
        return f >= 0.3f && f <= 3.0f ? (int)((f - 0.3f) * 130 / 2.7f + 120 + 1e-3f) : 180;
    }
    return 0;
}

unsigned char TVXTTS_SetPitch(int pitch) {
    if (SynthInfo *o = activeSynth()) {
        return (unsigned char)Synth_SetPitch(o, (float)pitch);
    }
    if (AcaTtsWrapper *o = activeAtw()) {
        // Maps 30 to 0.25 and 70 to 2.5, so 50 becomes 1.375. Values outside 30..70 are not
        // limited here and continue along the same line.
        return (unsigned char)ATW_SetPitch(o, (pitch - 30) / 40.0f * 2.25f + 0.25f);
    }
    return 0;
}

int TVXTTS_GetPitch() {
    if (SynthInfo *o = activeSynth()) {
        return (int)Synth_GetPitch(o);
    }
    if (AcaTtsWrapper *o = activeAtw()) {
        // The inverse of the formula in TVXTTS_SetPitch: 1.375 gives 1.125 * 40 / 2.25 + 30 = 50.
        // The fraction is cut off, not rounded.
        return (int)((ATW_GetPitch(o) - 0.25f) * 40 / 2.25f + 30);
    }
    return 0;
}

// ---- preview ----

int TVXTTS_BeginCloneMode() {
    // A preview still open is discarded, so each start copies the regular voice anew.
    Synth_DisposeSynthHandle(&s.synthClone);
    ATW_Dispose(&s.atwClone);
    if (s.atw != nullptr) {
        s.atwClone = ATW_Clone(s.atw);
    } else if (s.synth != nullptr) {
        s.synthClone = Synth_Clone(s.synth);
    }
    // Reached without a copy when there was no regular voice or copying it failed. The preview
    // then starts from a default voice, with the engine tried first.
    if (s.synthClone != nullptr || s.atwClone != nullptr) {
        return 1;
    }
    if (s.useBab && (s.atwClone = ATW_CreateByDisplayName(nullptr)) != nullptr) {
        installCallbacks(s.atwClone);
    } else if ((s.synthClone = Synth_CreateSynthHandleByName(nullptr)) != nullptr) {
        installCallbacks(s.synthClone);
    }
    return s.synthClone != nullptr || s.atwClone != nullptr;
}

int TVXTTS_IsInCloneMode() { return s.synthClone != nullptr || s.atwClone != nullptr; }

int TVXTTS_EndCloneMode(int keep) {
    if (!TVXTTS_IsInCloneMode()) {
        return 0;
    }
    if (keep) {
        // The regular objects are disposed of before their slots are overwritten, or they would be
        // lost.
        Synth_DisposeSynthHandle(&s.synth);
        ATW_Dispose(&s.atw);
        // Both slots are taken over, including the empty one, since the preview may have moved to
        // the other back end.
        s.synth = s.synthClone;
        s.atw = s.atwClone;
        // Ownership has moved, so the preview slots are emptied. Otherwise the same object would
        // be disposed of twice, and the module would still count as being in preview.
        s.synthClone = nullptr;
        s.atwClone = nullptr;
    } else {
        // With the preview slots empty, activeSynth and activeAtw return to the regular voice,
        // which still has its own settings.
        Synth_DisposeSynthHandle(&s.synthClone);
        ATW_Dispose(&s.atwClone);
    }
    return 1;
}
