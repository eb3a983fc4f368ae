// Loadable engine wrapper: see ATW.h.
#include "controller/speech/ATW.h"

#include "MapCommon/Dbg.h"
#include "controller/speech/RelayGate.h"
#include "platform/LocalRelay.h"
#include "platform/MsgPort.h"
#include "platform/PlatFolders.h"
#include "platform/RunLoop.h"
#include "platform/speech/BabLoad.h"

#include <iconv.h>
#include <strings.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

// Loads a speech engine from a library and wraps its instances in objects that speak, pause, stop
// and report progress. The engine calls onEngine on its own thread; that finds the object by id,
// updates its flags and sends word and done messages through a local relay, and deliver then runs
// the caller's callbacks on the main loop. A message carries the object's id and text number, so
// events of a disposed object or an earlier text are dropped. The state in s is shared by all
// objects, and initialization must succeed before one can be created.
static const char *const kRelayName = "Atw_Local_Port";
static const double kSendTimeout = 0.5;  // the engine's thread never waits longer
static const intptr_t kMsgMask = 67;     // word, sentence and end of text
enum { kTextBufferBytes = 2048 };

struct AcaTtsWrapper {
    uint32_t id;          // key in the registry of live objects
    uint32_t textNumber;  // the current text; messages of others are dropped
    BabTtsInstance instance;
    char voiceName[50];
    char displayName[50];
    // Written by the caller's thread and by the engine's, hence atomic. The two pending fields
    // hold 0 for nothing armed, 1 for the next end of a word and 2 for the next end of a sentence.
    // A paused text keeps busy at 1.
    std::atomic<int> busy, paused, pendingPause, pendingStop;
    unsigned char bufferSelector;
    // Used in turn, so filling one leaves the text handed out just before it intact.
    char inlineText[2][kTextBufferBytes];
    // Owned by the object: a malloc block for a text too long for an inline buffer, freed at the
    // next request for a buffer or on disposal. Null when the current text is inline.
    char *largeText;
    uint32_t skipped;  // units dropped at the start of the current text
    // Callbacks: written on the main thread under s.lock, read by the engine side.
    AtwWordFunc wordFn;
    void *wordData;
    AtwDoneFunc doneFn;
    void *doneData;
    AtwErrorFunc errorFn;
    void *errorData;
    // Read from the engine when the instance is created; ATW_ResetVoiceStatus draws on them.
    intptr_t savedVolume, savedPitch, savedSpeed, savedMode, savedPunct;
};

static struct {
    std::mutex lock;  // guards live and the objects' callback fields across threads
    bool started;
    BabLibrary *library;
    BabTtsApi api;
    LocalRelay *relay;
    short defaultRegion, defaultLanguage;
    // The engine is given an id and not a pointer, so a late event for a deleted object finds no
    // entry here instead of reaching freed memory.
    std::map<uint32_t, AcaTtsWrapper *> live;
    // Id 0 is never handed out, so a cleared callback value matches no object.
    uint32_t nextId = 1;
    RelayGate gate;  // one delivery at a time on the main loop
    // Holds the result of ATW_FindVoiceNameByDisplayName; the next lookup that finds a voice
    // overwrites it.
    char foundVoice[64];
} s;

static const char *engineText(int rc) { return ATW_GetAcapelaErrorText(rc); }

// ---- relay ----

static void deliver(int32_t msgId, const unsigned char *data, size_t nBytes) {
    // Both kinds of message begin with the 8-byte handle, so a shorter block is dropped before
    // anything is read from it.
    if (nBytes < 8 || (msgId != 1 && msgId != 2)) {
        return;
    }
    uint64_t handle;
    memcpy(&handle, data, 8);
    // The low half of the handle is the object's id, the high half its text number. Object 5
    // speaking its text 3 sends 3 * 2^32 + 5; once a text 4 has begun or the speech was stopped,
    // the numbers differ and the message is dropped.
    auto it = s.live.find((uint32_t)handle);
    if (it == s.live.end() || it->second->textNumber != (uint32_t)(handle >> 32)) {
        return;
    }
    AcaTtsWrapper *o = it->second;
    if (msgId == 1 && o->wordFn != nullptr && nBytes >= 24) {
        uint64_t pos, length;
        memcpy(&pos, data + 8, 8);
        memcpy(&length, data + 16, 8);
        // The engine counts from the text it was given; adding the dropped units gives positions
        // in the caller's text. With one unit skipped, position 0 is reported as 1. The object is
        // not used after the call, because the callback may dispose of it.
        o->wordFn(pos + o->skipped, length, o->wordData);
    } else if (msgId == 2 && o->doneFn != nullptr) {
        o->doneFn(o->doneData);
    }
}

static void onRelay(int32_t msgId, const void *data, size_t nBytes, void *) {
    // The relay is attached to the main run loop, which brings the caller's callbacks there
    // instead of onto the engine's thread.
    RelayGate_Receive(&s.gate, msgId, data, nBytes, deliver);
}

// The engine's thread. Finds the object by the id in the callback data
// (never by address) and only reads its flags and callback pointers.
static int onEngine(BabTtsInstance instance, uint32_t msgId, intptr_t cbInstance, intptr_t data) {
    if (instance == nullptr) {
        return 0;
    }
    unsigned char message[24];
    // The callback value is the handle last set for the instance. It is copied into the message
    // unchanged, so deliver can check the text number too.
    uint64_t handle = (uint64_t)cbInstance;
    memcpy(message, &handle, 8);
    bool sendWord = false, sendDone = false;
    {
        // Holding the lock keeps the object from being taken out of the registry and deleted while
        // its fields are used.
        std::lock_guard<std::mutex> hold(s.lock);
        auto it = s.live.find((uint32_t)handle);
        // The instance must match as well: after a change of voice the same id belongs to a new
        // instance, and events of the old one are ignored.
        if (it == s.live.end() || it->second->instance != instance) {
            return 0;
        }
        AcaTtsWrapper *o = it->second;
        int boundary = 0;
        if (msgId == BABTTS_MSG_WORD) {
            if (o->wordFn != nullptr && data != 0) {
                // The engine's record holds two 32-bit numbers, position and length. They are
                // copied out here and widened to the 64-bit fields that deliver reads at offsets 8
                // and 16.
                uint32_t word[2];
                memcpy(word, reinterpret_cast<const void *>(data), sizeof word);
                uint64_t pos = word[0], length = word[1];
                memcpy(message + 8, &pos, 8);
                memcpy(message + 16, &length, 8);
                sendWord = true;
            }
            // Set whether or not there is a word callback, so a pause or stop at the end of a word
            // works without one.
            boundary = 1;
        } else if (msgId == BABTTS_MSG_SENTENCE) {
            boundary = 2;
        } else if (msgId == BABTTS_MSG_TEXTEND) {
            // The end of the text leaves boundary at 0, so an armed pause or stop is cleared here
            // and not carried out.
            sendDone = o->doneFn != nullptr;
            o->busy = o->paused = o->pendingPause = o->pendingStop = 0;
        }
        // Acts only on the kind of boundary asked for: a pause armed with 2 lets word events (1)
        // pass and waits for a sentence event. When both are armed for the same boundary the pause
        // wins, and the stop is forgotten.
        if (boundary != 0 && o->pendingPause == boundary) {
            s.api.Pause(instance);
            o->paused = 1;
            o->pendingPause = o->pendingStop = 0;
        } else if (boundary != 0 && o->pendingStop == boundary) {
            // The stop's "done" goes through the relay like any other.
            s.api.Reset(instance);
            o->busy = o->paused = o->pendingPause = o->pendingStop = 0;
            sendDone = o->doneFn != nullptr;
        }
    }
    // Sent after the lock is released: a send can wait up to kSendTimeout, and the main thread,
    // which has to take the messages in, may itself be waiting for the lock. When one event causes
    // both, the word goes out before the done message.
    if (sendWord) {
        LocalRelay_Send(kRelayName, 1, message, 24, kSendTimeout);
    }
    if (sendDone) {
        LocalRelay_Send(kRelayName, 2, message, 8, kSendTimeout);
    }
    return 0;
}

// ---- module ----

static void releaseAll() {
    // The order matters. The relay goes first so that nothing more is delivered, the engine is
    // shut down while its code is still loaded, and the function table is cleared after the
    // library closes because its pointers led into it.
    LocalRelay_Dispose(&s.relay);
    if (s.started && s.api.Uninit != nullptr) {
        s.api.Uninit();
    }
    s.started = false;
    BabLoad_Close(&s.library);
    s.api = BabTtsApi{};
    RelayGate_Reset(&s.gate);
}

int ATW_InitWithLibrary(const char *path) {
    if (s.started) {
        ATW_Deinit();
        Dbg1("[Failed] ATW_Init: failed to initializeAcapela TTS!\n");
        return 0;
    }
    struct stat info;
    // A directory of that name passes stat, so it is ruled out separately.
    if (path == nullptr || stat(path, &info) != 0 || S_ISDIR(info.st_mode)) {
        Dbg1("[Failed]  ATW_Init: Acapela TTS dynamic library not found.\n");
        Dbg1("[Failed] ATW_Init: failed to initializeAcapela TTS!\n");
        return 0;
    }
    Dbg1("ATW_Init: Acapela TTS dynamic library found.\n");
    char why[256];
    s.library = BabLoad_Open(path, &s.api, why, sizeof why);
    if (s.library == nullptr) {
        Dbg1("[Failed] ATW_Init: AcaTTS Not Found! (%s)\n", why);
    } else if (!s.api.Init()) {
        Dbg1("[Failed] ATW_Init: the engine did not start.\n");
    } else {
        // Set before the relay is created, so that releaseAll also shuts the engine down when
        // creating the relay fails.
        s.started = true;
        s.relay =
            LocalRelay_Create(kRelayName, onRelay, nullptr, RunLoop_Main(), kRunLoopCommonMode);
    }
    // The relay is created only in the last branch, so this one test covers a library that did not
    // open, an engine that did not start and a relay that was not created.
    if (s.relay == nullptr) {
        releaseAll();
        Dbg1("[Failed] ATW_Init: failed to initializeAcapela TTS!\n");
        return 0;
    }
    Dbg1("ATW_Init: Acapela TTS initialized.\n");
    return 1;
}

int ATW_Init() {
    char folder[1024];
    // Zero means the folder was found; the library is then looked for at a fixed place below it.
    if (PlatFolders_Get(kPlatFolderMachineData, folder, sizeof folder) != 0) {
        Dbg1("[Failed]  ATW_Init: Acapela TTS dynamic library not found.\n");
        return 0;
    }
    std::string path = std::string(folder) + "/" + ATW_LIBRARY_SUBPATH;
    return ATW_InitWithLibrary(path.c_str());
}

void ATW_Deinit() {
    // Either part is enough to need a release; with neither, the call does nothing and logs
    // nothing.
    if (!s.started && s.library == nullptr) {
        return;
    }
    releaseAll();
    Dbg1("ATW_Deinit: deinitialized.\n");
}

int ATW_IsInitialized() { return s.started && s.relay != nullptr; }

// Works before initialization, as the values are only stored. The language takes effect when an
// object is next created without a voice name; existing objects keep their voice.
int ATW_SetDefaultRegionAndLanguage(int region, int language) {
    s.defaultRegion = (short)region;
    s.defaultLanguage = (short)language;
    return 1;
}

int ATW_GetDefaultRegionAndLanguage(short *region, short *language) {
    if (region != nullptr) {
        *region = s.defaultRegion;
    }
    if (language != nullptr) {
        *language = s.defaultLanguage;
    }
    return 1;
}

// ---- voices ----

// Calls fn(voiceName, info) for each voice in enumeration order whose
// information can be read; stops when fn returns true.
template <typename Fn>
static bool eachVoice(Fn fn) {
    if (!ATW_IsInitialized()) {
        return false;
    }
    int count = s.api.GetNumVoices();
    for (int i = 0; i < count; i++) {
        char name[64] = {};
        BabTtsVoiceInfo info{};
        // A voice that cannot be listed or described is passed over and the search goes on, so the
        // number of calls to fn can be lower than count.
        if (s.api.EnumVoices(i, name) != 0 || name[0] == 0 ||
            s.api.GetVoiceInfo(name, &info) != 0) {
            continue;
        }
        // The fields are fixed arrays, so a terminator is forced before they are used as strings.
        info.speaker[sizeof info.speaker - 1] = 0;
        info.language[sizeof info.language - 1] = 0;
        // Both arguments are locals of this loop; fn has to copy what it wants to keep.
        if (fn(name, info)) {
            return true;
        }
    }
    return false;
}

int ATW_GetVoicesWithDisplayNames(std::vector<std::string> *names) {
    if (names == nullptr || !ATW_IsInitialized()) {
        return 0;
    }
    // Cleared only after the checks, so a failed call leaves the caller's list as it was. Success
    // with an empty list means that no voice could be read.
    names->clear();
    eachVoice([&](const char *, const BabTtsVoiceInfo &info) {
        names->push_back(info.speaker);
        return false;
    });
    return 1;
}

int ATW_GetVoices(std::vector<std::string> *names) {
    if (names == nullptr || !ATW_IsInitialized()) {
        return 0;
    }
    names->clear();
    eachVoice([&](const char *name, const BabTtsVoiceInfo &) {
        names->push_back(name);
        return false;
    });
    return 1;
}

// Ignores case and takes the first match in enumeration order. The result points to s.foundVoice,
// so a caller that goes on to other voice calls should copy it first.
const char *ATW_FindVoiceNameByDisplayName(const char *display) {
    if (display == nullptr || *display == 0) {
        return nullptr;
    }
    bool found = eachVoice([&](const char *name, const BabTtsVoiceInfo &info) {
        if (strcasecmp(info.speaker, display) != 0) {
            return false;
        }
        snprintf(s.foundVoice, sizeof s.foundVoice, "%s", name);
        return true;
    });
    return found ? s.foundVoice : nullptr;
}

// Goes through the lookup, so a match also overwrites the name that an earlier lookup returned.
int ATW_IsDisplayNameAcapelaBab(const char *display) {
    return ATW_FindVoiceNameByDisplayName(display) != nullptr;
}

int ATW_IsAcapelaVoice(const char *name) {
    return name != nullptr && eachVoice([&](const char *voice, const BabTtsVoiceInfo &) {
               return strcasecmp(voice, name) == 0;
           });
}

// Copies one text field of a voice's information when it fits.
template <size_t N>
static int voiceField(const char *voice, char (BabTtsVoiceInfo::*field)[N], char *dst,
                      size_t size) {
    // N is deduced from the field passed in, so the terminator lands on the last byte of whichever
    // array is read.
    BabTtsVoiceInfo info{};
    if (!ATW_IsInitialized() || voice == nullptr || dst == nullptr ||
        s.api.GetVoiceInfo(voice, &info) != 0) {
        return 0;
    }
    char *text = info.*field;
    text[N - 1] = 0;
    // A text that does not fit is refused, not cut, and dst stays untouched. "French" has six
    // letters and needs a size of at least 7.
    if (strlen(text) >= size) {
        return 0;
    }
    strcpy(dst, text);
    return 1;
}

int ATW_GetVoiceLanguage(const char *voice, char *dst, size_t size) {
    return voiceField(voice, &BabTtsVoiceInfo::language, dst, size);
}

int ATW_GetVoiceVersion(const char *voice, char *dst, size_t size) {
    return voiceField(voice, &BabTtsVoiceInfo::version, dst, size);
}

int ATW_GetVoiceSpeaker(const char *voice, char *dst, size_t size) {
    return voiceField(voice, &BabTtsVoiceInfo::speaker, dst, size);
}

int ATW_GetVoiceGender(const char *voice, char *dst) {
    BabTtsVoiceInfo info{};
    if (!ATW_IsInitialized() || voice == nullptr || dst == nullptr ||
        s.api.GetVoiceInfo(voice, &info) != 0) {
        return 0;
    }
    // No size is passed: dst must hold at least 8 bytes, for "neutral" and its terminator.
    strcpy(dst, info.gender == 1 ? "female" : info.gender == 2 ? "male" : "neutral");
    return 1;
}

const char *ATW_GetAcapelaErrorText(int code) {
    static const char *const kTexts[] = {
        "The dictionary version is too old.",
        "Library not initialize.",
        "Unknown error.",
        "No dictionary.",
        "A data file is missing.",
        "The function is not yet implemented.",
        "The user lexicon is empty",
        "Error reading the lexicon file.",
        "Error when attempting to write to the file.",
        "The specified dictionary doesn't exist.",
        "An incorrect phoneme was introduced.",
        "Error when opening a file.",
        "Error when attempting to write to a file.",
        "The inserted tag is invalid (obsolette).",
        "The NLP object is invalid/doesn't exist.",
        "Error when attempting to start a new thread.",
        "A parameter/argument is not valid.",
        "The required registry keys are not valid / do not exist.",
        "Bad information in the registry.",
        "\"Generic\"/unhandled error.",
        "Can't open the output device.",
        "Can't write to the output device.",
        "Error while Speaking or processing text.",
        "Already in play mode or currently processing text (obsolete).",
        "Problem when freeing memory.",
        "No memory for allocation.",
        "No error.",
        "The processing was not done.",
        "The processing was not fully processed. Need to call the function one more time to "
        "complete the process.",
        "No more data.",
    };
    // -24 has no text of its own.
    if (code < -26 || code > 3) {
        return "Unknown error.";
    }
    // The table runs from code -26 at index 0 to code 3 at index 29; code 0 gives index 26, "No
    // error.". A text added or removed in the middle would shift the codes after it, and the
    // bounds above have to match the table's length.
    return kTexts[code + 26];
}

// ---- objects ----

// Language code of a voice's language text: the tail from its last capital
// letter ("British" 0, "French" 1, "Spanish" 6, "German" 2, else 0).
static int languageCode(const char *language) {
    const char *tail = nullptr;
    // Each capital moves the tail forward, so only the last one counts: "CanadianFrench" ends with
    // the tail "French" and gives 1. The comparison below needs the whole tail to match, so any
    // text after the language name leads to 0.
    for (const char *p = language; *p; p++) {
        if (*p >= 'A' && *p <= 'Z') {
            tail = p;
        }
    }
    if (tail == nullptr) {
        return 0;
    }
    return strcasecmp(tail, "French") == 0    ? 1
           : strcasecmp(tail, "Spanish") == 0 ? 6
           : strcasecmp(tail, "German") == 0  ? 2
                                              : 0;
}

// The engine answers 0 for success; a refusal is logged here, so callers need only pass the result
// on.
static bool setting(AcaTtsWrapper *o, int parameter, intptr_t value) {
    int rc = s.api.SetSettings(o->instance, parameter, value);
    if (rc != 0) {
        Dbg1("[Failed] BabTTS_SetSettings: %s\n", engineText(rc));
    }
    return rc == 0;
}

// Callers use *value only when this returns true.
static bool getting(AcaTtsWrapper *o, int parameter, intptr_t *value) {
    int rc = s.api.GetSettings(o->instance, parameter, value);
    if (rc != 0) {
        Dbg1("[Failed] BabTTS_GetSettings: %s\n", engineText(rc));
    }
    return rc == 0;
}

static AcaTtsWrapper *createNamed(const char *name) {
    BabTtsInstance instance = s.api.Create();
    if (instance == nullptr) {
        return nullptr;
    }
    int rc = s.api.Open(instance, name, BABTTS_USEDEFDICT);
    if (rc != 0) {
        Dbg1("[Failed] BabTTS_Open: %s\n", engineText(rc));
        // An instance that did not open still has to be closed, or it would leak.
        s.api.Close(instance);
        return nullptr;
    }
    AcaTtsWrapper *o = new AcaTtsWrapper{};
    o->instance = instance;
    BabTtsVoiceInfo info{};
    bool ok = s.api.GetInstanceInfo(instance, &info) == 0;
    if (ok) {
        info.voiceName[sizeof info.voiceName - 1] = 0;
        info.speaker[sizeof info.speaker - 1] = 0;
        snprintf(o->voiceName, sizeof o->voiceName, "%s", info.voiceName);
        snprintf(o->displayName, sizeof o->displayName, "%s", info.speaker);
        // Both pauses are turned off before the settings are read back, so the saved punctuation
        // value reflects the wrapper's starting state and not the engine's own default.
        setting(o, BABTTS_PARAM_PAUSEPUNCT, 0);
        setting(o, BABTTS_PARAM_PAUSECOMMA, 0);
        getting(o, BABTTS_PARAM_VOLUMERATIO, &o->savedVolume);
        getting(o, BABTTS_PARAM_PITCH, &o->savedPitch);
        getting(o, BABTTS_PARAM_SPEED, &o->savedSpeed);
        getting(o, BABTTS_PARAM_READINGMODE, &o->savedMode);
        getting(o, BABTTS_PARAM_PAUSEPUNCT, &o->savedPunct);
        std::lock_guard<std::mutex> hold(s.lock);
        // After the counter wraps round it can meet 0 or an id still in use; both are stepped
        // over.
        while (s.live.count(s.nextId) != 0 || s.nextId == 0) {
            s.nextId++;
        }
        o->id = s.nextId++;
        s.live[o->id] = o;
    }
    // Registered first, then announced to the engine: an event that carries this id can then find
    // its object. The text number is still 0, so the handle is the bare id.
    ok = ok && setting(o, BABTTS_PARAM_CBINSTANCE, (intptr_t)o->id) &&
         setting(o, BABTTS_PARAM_MSGMASK, kMsgMask);
    if (!ok) {
        {
            std::lock_guard<std::mutex> hold(s.lock);
            // If the instance information could not be read, the id is still 0 and nothing is
            // erased, because 0 is never a key.
            s.live.erase(o->id);
        }
        s.api.Close(instance);
        delete o;
        Dbg1("[Failed] ATW_CreateByName: can not create Acapela voice with voice name: '%s'\n",
             name);
        return nullptr;
    }
    rc = s.api.SetCallback(instance, onEngine, BABTTS_CB_FUNCTION);
    if (rc != 0) {
        Dbg1("[Failed] BabTTS_SetSettings with BABTTS_CB_FUNCTION: %s\n", engineText(rc));
    }
    Dbg1("ATW_CreateByName: Acapela voice created with voice: '%s'\n", o->voiceName);
    return o;
}

AcaTtsWrapper *ATW_CreateByName(const char *name) {
    if (!ATW_IsInitialized()) {
        return nullptr;
    }
    // A name given by the caller is used as it is; only a null or empty one leads to the search
    // for a default voice.
    if (name != nullptr && *name) {
        return createNamed(name);
    }
    std::string chosen;
    eachVoice([&](const char *voice, const BabTtsVoiceInfo &info) {
        // Copied on each round because voice points to a local of eachVoice.
        chosen = voice;  // without a match, the last voice
        // Returning true ends the search at the first match. Languages that languageCode does not
        // know also give 0, so a default language of 0 takes the first voice that is not French,
        // Spanish or German.
        return languageCode(info.language) == s.defaultLanguage;
    });
    AcaTtsWrapper *o = chosen.empty() ? nullptr : createNamed(chosen.c_str());
    if (o == nullptr) {
        Dbg1(
            "[Failed] ATW_CreateByName: given voice name is empty,attempted to create a defult "
            "voice but failed.");
        return nullptr;
    }
    Dbg1("ATW_CreateByName: given voice name is empty,created defult voice '%s' instead.\n",
         o->voiceName);
    return o;
}

AcaTtsWrapper *ATW_CreateByDisplayName(const char *display) {
    if (display == nullptr || *display == 0) {
        return ATW_CreateByName(nullptr);
    }
    const char *voice = ATW_FindVoiceNameByDisplayName(display);
    if (voice == nullptr) {
        return nullptr;
    }
    // Copied out of s.foundVoice, which other lookups share.
    std::string name = voice;
    return ATW_CreateByName(name.c_str());
}

AcaTtsWrapper *ATW_Clone(AcaTtsWrapper *source) {
    if (source == nullptr || !ATW_IsInitialized()) {
        return nullptr;
    }
    // Starts from a new instance of the same voice, so the text, the busy state and any armed
    // pause or stop are not carried over.
    AcaTtsWrapper *o = ATW_CreateByName(source->voiceName);
    if (o == nullptr) {
        return nullptr;
    }
    const int parameters[] = {BABTTS_PARAM_VOLUMERATIO, BABTTS_PARAM_SPEED,
                              BABTTS_PARAM_READINGMODE, BABTTS_PARAM_PAUSESPELL,
                              BABTTS_PARAM_PAUSEPUNCT,  BABTTS_PARAM_PAUSECOMMA};
    for (int parameter : parameters) {
        intptr_t value;
        // A single parameter that cannot be read or set discards the copy, so the caller gets
        // either a complete clone or null.
        if (!getting(source, parameter, &value) || !setting(o, parameter, value)) {
            ATW_Dispose(&o);
            Dbg1("[Failed] ATW_Clone: can not clone an Acapela voice object.\n");
            return nullptr;
        }
    }
    ATW_SetWordCallback(o, source->wordFn, source->wordData);
    ATW_SetSpeechDoneCallback(o, source->doneFn, source->doneData);
    ATW_SetErrorCallback(o, source->errorFn, source->errorData);
    return o;
}

static void closeInstance(AcaTtsWrapper *o) {
    if (o->instance == nullptr) {
        return;
    }
    // The callback value, the message mask and the callback are cleared before the reset, so that
    // stopping the instance raises no event for an object that is on its way out.
    s.api.SetSettings(o->instance, BABTTS_PARAM_CBINSTANCE, 0);
    s.api.SetSettings(o->instance, BABTTS_PARAM_MSGMASK, 0);
    s.api.SetCallback(o->instance, nullptr, BABTTS_CB_FUNCTION);
    s.api.Reset(o->instance);
    int rc = s.api.Close(o->instance);
    if (rc != 0) {
        Dbg1("[Failed] BabTTS_Close: %s\n", engineText(rc));
    }
    // Makes a second call on the same object do nothing.
    o->instance = nullptr;
}

void ATW_Dispose(AcaTtsWrapper **object) {
    if (object == nullptr || *object == nullptr) {
        return;
    }
    AcaTtsWrapper *o = *object;
    *object = nullptr;
    {
        // Out of the registry first: the engine side and the relay drop
        // whatever still comes for it.
        std::lock_guard<std::mutex> hold(s.lock);
        s.live.erase(o->id);
    }
    // After ATW_Deinit the function table is empty and its pointers are null, so the instance may
    // only be closed while the engine runs; the memory is freed either way.
    if (s.started) {
        closeInstance(o);
    }
    free(o->largeText);
    delete o;
}

int ATW_SetVoiceByName(AcaTtsWrapper *object, const char *name) {
    if (object == nullptr || !ATW_IsInitialized()) {
        return 0;
    }
    // The same voice, compared without case, counts as success and leaves a running text alone.
    if (name != nullptr && *name && strcasecmp(name, object->voiceName) == 0) {
        return 1;
    }
    // Stops first, which also runs the done callback. If creating the new voice then fails, the
    // object keeps its old voice but its speech has ended.
    if (!ATW_StopSpeechImmediate(object)) {
        return 0;
    }
    AcaTtsWrapper *fresh = ATW_CreateByName(name);
    if (fresh == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    // The new wrapper only carries the instance over. Its id leaves the registry, and the caller's
    // object keeps its own id, callbacks and buffers.
    s.live.erase(fresh->id);
    BabTtsInstance previous = object->instance;
    object->instance = fresh->instance;
    memcpy(object->voiceName, fresh->voiceName, sizeof object->voiceName);
    memcpy(object->displayName, fresh->displayName, sizeof object->displayName);
    object->savedVolume = fresh->savedVolume;
    object->savedPitch = fresh->savedPitch;
    object->savedSpeed = fresh->savedSpeed;
    object->savedMode = fresh->savedMode;
    object->savedPunct = fresh->savedPunct;
    object->busy = object->paused = object->pendingPause = object->pendingStop = 0;
    // The new instance still carries the temporary wrapper's id, so it is given the object's own.
    // The raised text number makes deliver drop messages the previous voice has already sent.
    object->textNumber++;
    s.api.SetSettings(object->instance, BABTTS_PARAM_CBINSTANCE,
                      (intptr_t)((uint64_t)object->textNumber << 32 | object->id));
    fresh->instance = previous;
    delete fresh;  // its text buffers were never used
    // closeInstance works on a wrapper, so the previous instance is closed through an empty one
    // that is in no registry.
    AcaTtsWrapper old{};
    old.instance = previous;
    closeInstance(&old);
    return 1;
}

int ATW_SetVoiceByDisplayName(AcaTtsWrapper *object, const char *display) {
    if (object == nullptr || !ATW_IsInitialized()) {
        return 0;
    }
    if (display == nullptr || *display == 0) {
        return ATW_SetVoiceByName(object, nullptr);
    }
    if (strcasecmp(display, object->displayName) == 0) {
        return 1;
    }
    const char *voice = ATW_FindVoiceNameByDisplayName(display);
    if (voice == nullptr) {
        return 1;
    }
    // Stopping the old voice runs the done callback, which may look up another voice and overwrite
    // s.foundVoice; the copy keeps the name.
    std::string name = voice;
    return ATW_SetVoiceByName(object, name.c_str());
}

const char *ATW_GetVoiceName(AcaTtsWrapper *object) {
    return object != nullptr && ATW_IsInitialized() ? object->voiceName : nullptr;
}

const char *ATW_GetDisplayName(AcaTtsWrapper *object) {
    return object != nullptr && ATW_IsInitialized() ? object->displayName : nullptr;
}

int ATW_ResetVoiceStatus(AcaTtsWrapper *object) {
    if (object == nullptr || !ATW_IsInitialized()) {
        return 0;
    }
    // Drops the current text without running the done callback, unlike ATW_StopSpeechImmediate.
    s.api.Reset(object->instance);
    object->busy = object->paused = object->pendingPause = object->pendingStop = 0;
    // The settings are written one after the other and the first refusal ends the chain, leaving
    // the later ones as they were.
    return setting(object, BABTTS_PARAM_VOLUMERATIO, object->savedVolume) &&
           setting(object, BABTTS_PARAM_SPEED, object->savedSpeed) &&
           setting(object, BABTTS_PARAM_READINGMODE, object->savedMode) &&
           setting(object, BABTTS_PARAM_PAUSEPUNCT, object->savedPunct) &&
           setting(object, BABTTS_PARAM_PAUSECOMMA, 0);
}

// ---- settings ----

static bool valid(AcaTtsWrapper *object) { return object != nullptr && ATW_IsInitialized(); }

int ATW_SetVolume(AcaTtsWrapper *object, float volume) {
    if (!valid(object)) {
        return 0;
    }
    // Limited to 0 to 1 and scaled to the engine's 0 to 150: 0.5 is sent as 75, and ATW_GetVolume
    // turns 75 back into 0.5.
    volume = volume < 0 ? 0 : volume > 1 ? 1 : volume;
    if (!setting(object, BABTTS_PARAM_VOLUMERATIO, (intptr_t)(volume * 150))) {
        Dbg1("[Failed] ATW_SetVolume: can not set volume.\n");
        return 0;
    }
    return 1;
}

float ATW_GetVolume(AcaTtsWrapper *object) {
    intptr_t value;
    // 1.0 is also the answer for a null object or a failed read, so it does not prove that the
    // volume is full.
    return valid(object) && getting(object, BABTTS_PARAM_VOLUMERATIO, &value) ? value / 150.0f
                                                                              : 1.0f;
}

int ATW_SetRate(AcaTtsWrapper *object, float factor) {
    if (!valid(object)) {
        return 0;
    }
    // Limited to 0.3 to 3.0, where 1.0 is sent as 100. A factor of 1.25 becomes 125.5 with the
    // added half and is cut to 125.
    factor = factor < 0.3f ? 0.3f : factor > 3.0f ? 3.0f : factor;
    // Rounded to the nearest step: 0.3 x 100 must give 30, not 29.
    if (!setting(object, BABTTS_PARAM_SPEED, (intptr_t)(factor * 100 + 0.5f))) {
        Dbg1("[Failed] ATW_SetRate: can not set rate.\n");
        return 0;
    }
    return 1;
}

float ATW_GetRate(AcaTtsWrapper *object) {
    intptr_t value;
    // As with the volume, a value that cannot be read is given as 1.0.
    return valid(object) && getting(object, BABTTS_PARAM_SPEED, &value) ? value / 100.0f : 1.0f;
}

int ATW_SetPitch(AcaTtsWrapper *object, float factor) {
    (void)factor;  // the engine's voices keep their pitch
    return valid(object);
}

float ATW_GetPitch(AcaTtsWrapper *) { return 1.0f; }

// Needs two settings: the reading mode and the length of the pause. If the first is refused the
// second is not tried.
int ATW_SetWordPauseEnabled(AcaTtsWrapper *object, int on) {
    return valid(object) &&
           setting(object, BABTTS_PARAM_READINGMODE, on ? BABTTS_READ_WORD : BABTTS_READ_TEXT) &&
           setting(object, BABTTS_PARAM_PAUSESPELL, on ? 3 : 0);
}

int ATW_IsWordPauseEnabled(AcaTtsWrapper *object) {
    intptr_t value;
    // Judged by the reading mode alone; the length of the pause is not looked at.
    return valid(object) && getting(object, BABTTS_PARAM_READINGMODE, &value) &&
           value == BABTTS_READ_WORD;
}

// Commas have a setting of their own, so both are switched together; a new instance starts with
// both off.
int ATW_SetPunctuationPauseEnabled(AcaTtsWrapper *object, int on) {
    return valid(object) && setting(object, BABTTS_PARAM_PAUSEPUNCT, on ? 3 : 0) &&
           setting(object, BABTTS_PARAM_PAUSECOMMA, on ? 4 : 0);
}

int ATW_IsPunctuationPauseEnabled(AcaTtsWrapper *object) {
    intptr_t value;
    return valid(object) && getting(object, BABTTS_PARAM_PAUSEPUNCT, &value) && value != 0;
}

// ---- speaking ----

char *ATW_GetSpeechDataBuffer(AcaTtsWrapper *object, size_t size) {
    if (!valid(object)) {
        return nullptr;
    }
    // The engine may still be reading the buffer of a running text, so that is stopped before a
    // buffer is freed or reused. This runs the done callback, which must leave the object alive
    // because its fields are used next.
    if (object->busy) {
        ATW_StopSpeechImmediate(object);
    }
    free(object->largeText);
    object->largeText = nullptr;
    // The selector flips between 0 and 1 at each request, also when the text turns out to need a
    // large block.
    int selected = object->bufferSelector;
    object->bufferSelector ^= 1;
    if (size <= kTextBufferBytes) {
        return object->inlineText[selected];
    }
    // Null when memory runs out; the speaking functions check for it. The block stays the
    // object's, so the caller must not free it.
    object->largeText = static_cast<char *>(malloc(size));
    return object->largeText;
}

// One Mac OS Roman byte per UTF-16 unit, '?' where it has none.
static void toMacRoman(const unsigned short *text, int nUnits, char *out) {
    // When no converter can be opened, ASCII still goes through and every other unit becomes '?'.
    iconv_t cd = iconv_open("MACINTOSH", "UTF-16LE");
    for (int i = 0; i < nUnits; i++) {
        char byte = '?';
        if (text[i] < 0x80) {
            // ASCII is the same in both encodings and needs no converter. Surrogates are left as
            // '?', one for each half, so byte i always stands for unit i and the engine's word
            // positions need no mapping.
            byte = (char)text[i];
        } else if (cd != (iconv_t)-1 && (text[i] < 0xD800 || text[i] >= 0xE000)) {
            // The unit is laid out low byte first to suit UTF-16LE whatever the host's byte order:
            // U+00E9 becomes E9 00.
            unsigned char in[2] = {(unsigned char)text[i], (unsigned char)(text[i] >> 8)};
            char *pin = reinterpret_cast<char *>(in), *pout = &byte;
            // Room for one byte only: a character that would need more fails and becomes '?'.
            size_t nin = 2, nout = 1;
            if (iconv(cd, &pin, &nin, &pout, &nout) == (size_t)-1) {
                byte = '?';
                // Puts the converter back in its initial state, so a failed unit does not affect
                // the next.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        out[i] = byte;
    }
    // The terminator goes after the last unit, so out must have room for nUnits + 1 bytes.
    out[nUnits] = 0;
    if (cd != (iconv_t)-1) {
        iconv_close(cd);
    }
}

// Gives the engine a new text under a new text number (events of the
// previous one are dropped from here on). 1, or 0 when the engine refuses.
static int startEngine(AcaTtsWrapper *object, const char *text, uint32_t flags) {
    // Raised before the engine gets the text, and placed in the callback value, so that the new
    // text's events carry the new number.
    object->textNumber++;
    s.api.SetSettings(object->instance, BABTTS_PARAM_CBINSTANCE,
                      (intptr_t)((uint64_t)object->textNumber << 32 | object->id));
    // Busy before the engine starts: its thread may reach the end of a
    // short text (and clear the flag) before Speak returns.
    object->busy = 1;
    object->paused = object->pendingPause = object->pendingStop = 0;
    int rc = s.api.Speak(object->instance, text, flags);
    if (rc != 0) {
        Dbg1("[Failed] BabTTS_Speak: can not start speak forerror: %s\n", engineText(rc));
        // No event will come for a refused text, so the flag is taken back here; otherwise the
        // object would stay busy.
        object->busy = 0;
        return 0;
    }
    return 1;
}

int ATW_SpeakTextW2A(AcaTtsWrapper *object, const unsigned short *text, int length) {
    if (!valid(object) || text == nullptr) {
        return 0;
    }
    // A negative length means that the text is terminated; a length of 0 or more is taken as
    // given.
    if (length < 0) {
        length = 0;
        while (text[length] != 0) {
            length++;
        }
    }
    // One byte per unit and one for the terminator: 2047 units still fit an inline buffer, 2048
    // need a large block.
    char *buffer = ATW_GetSpeechDataBuffer(object, (size_t)length + 1);
    if (buffer == nullptr) {
        return 0;
    }
    toMacRoman(text, length, buffer);
    s.api.Reset(object->instance);
    const char *start = buffer;
    object->skipped = 0;
    // A first unit that came out as '?' is not spoken, and a real question mark there is treated
    // alike. A text of one unit is kept, since nothing would be left of it.
    if (buffer[0] == '?' && length > 1) {
        start++;
        // Positions of the engine then count from the second unit.
        object->skipped = 1;
    }
    return startEngine(object, start, BABTTS_ASYNC | BABTTS_TXT_MACROMAN);
}

// Hands a copy of the text to the engine with `flags`; positions of the
// engine are the caller's.
static int speakCopy(AcaTtsWrapper *object, const void *text, size_t nBytes, uint32_t flags) {
    // Two extra bytes leave room for a UTF-16 terminator: three units are 6 bytes, the request is
    // for 8, and bytes 6 and 7 are zeroed.
    char *buffer = ATW_GetSpeechDataBuffer(object, nBytes + 2);
    if (buffer == nullptr) {
        return 0;
    }
    memcpy(buffer, text, nBytes);
    buffer[nBytes] = buffer[nBytes + 1] = 0;  // a terminator of either width
    s.api.Reset(object->instance);
    object->skipped = 0;
    return startEngine(object, buffer, flags);
}

int ATW_SpeakTextA(AcaTtsWrapper *object, const char *text, int length) {
    if (!valid(object) || text == nullptr) {
        return 0;
    }
    // The text is passed on byte for byte, so word positions count bytes and not characters.
    size_t nBytes = length < 0 ? strlen(text) : (size_t)length;
    return speakCopy(object, text, nBytes, BABTTS_ASYNC);
}

int ATW_SpeakTextW(AcaTtsWrapper *object, const unsigned short *text, int length) {
    if (!valid(object) || text == nullptr) {
        return 0;
    }
    if (length < 0) {
        length = 0;
        while (text[length] != 0) {
            length++;
        }
    }
    // The length is in units and the copy in bytes, hence the factor of 2.
    return speakCopy(object, text, (size_t)length * 2, BABTTS_ASYNC | BABTTS_TXT_UC2);
}

int ATW_PauseSpeechImmediate(AcaTtsWrapper *object) {
    if (!valid(object)) {
        return 0;
    }
    // Nothing to pause counts as success, and the engine is not called.
    if (!object->busy || object->paused) {
        return 1;
    }
    int rc = s.api.Pause(object->instance);
    if (rc != 0) {
        Dbg1("[Failed] BabTTS_Pause: %s\n", engineText(rc));
        return 0;
    }
    object->paused = 1;
    // A pause that has taken effect cancels whatever was armed, so resuming does not halt again at
    // the next boundary.
    object->pendingPause = object->pendingStop = 0;
    return 1;
}

int ATW_ContinueSpeech(AcaTtsWrapper *object) {
    if (!valid(object)) {
        return 0;
    }
    int rc = s.api.Resume(object->instance);
    if (rc != 0) {
        Dbg1("[Failed] BabTTS_Resume: %s\n", engineText(rc));
        return 0;
    }
    // Resuming also withdraws a pause or stop that was armed but not yet reached.
    object->paused = object->pendingPause = object->pendingStop = 0;
    return 1;
}

static int arm(AcaTtsWrapper *object, std::atomic<int> AcaTtsWrapper::*field, int code,
               bool needsRunning) {
    if (!valid(object)) {
        return 0;
    }
    // The code is only noted here; onEngine carries it out at the matching boundary. A pause needs
    // a text that is running, while a stop may also be armed during a pause. With nothing being
    // spoken the call still succeeds and arms nothing.
    if (object->busy && (!needsRunning || !object->paused)) {
        (object->*field) = code;
    }
    return 1;
}

int ATW_PauseSpeechAtEndOfWord(AcaTtsWrapper *o) {
    return arm(o, &AcaTtsWrapper::pendingPause, 1, true);
}
int ATW_PauseSpeechAtEndOfSentence(AcaTtsWrapper *o) {
    return arm(o, &AcaTtsWrapper::pendingPause, 2, true);
}
int ATW_StopSpeechAtEndOfWord(AcaTtsWrapper *o) {
    return arm(o, &AcaTtsWrapper::pendingStop, 1, false);
}
int ATW_StopSpeechAtEndOfSentence(AcaTtsWrapper *o) {
    return arm(o, &AcaTtsWrapper::pendingStop, 2, false);
}

int ATW_StopSpeechImmediate(AcaTtsWrapper *object) {
    if (!valid(object)) {
        return 0;
    }
    int rc = s.api.Reset(object->instance);
    if (rc != 0) {
        Dbg1("[Failed] BabTTS_Reset: %s\n", engineText(rc));
        Dbg1("[Failed] ATW_StopSpeechImmediate: can not stop.\n");
        return 0;
    }
    object->busy = object->paused = object->pendingPause = object->pendingStop = 0;
    // The stopped text's messages still on their way are dropped: the done
    // call below is its only end.
    object->textNumber++;
    // Called directly, so it runs before this function returns, and it runs even when nothing was
    // being spoken. It comes last because the callback may start a new text or dispose of the
    // object.
    if (object->doneFn != nullptr) {
        object->doneFn(object->doneData);
    }
    return 1;
}

// A paused text still counts as busy; use ATW_IsPaused to tell the two apart.
int ATW_IsBusy(AcaTtsWrapper *object) { return valid(object) && object->busy; }

int ATW_IsPaused(AcaTtsWrapper *object) { return valid(object) && object->paused; }

// ---- callbacks ----

template <typename Fn>
static int setPair(AcaTtsWrapper *object, Fn AcaTtsWrapper::*fnField,
                   void *AcaTtsWrapper::*dataField, Fn fn, void *data) {
    if (!valid(object)) {
        return 0;
    }
    // The engine's thread tests these pointers under the same lock, so it never sees a function
    // paired with another's data.
    std::lock_guard<std::mutex> hold(s.lock);
    object->*fnField = fn;
    // Removing a callback drops its data too, so no stale pointer is kept.
    object->*dataField = fn != nullptr ? data : nullptr;
    return 1;
}

int ATW_SetWordCallback(AcaTtsWrapper *object, AtwWordFunc fn, void *data) {
    return setPair(object, &AcaTtsWrapper::wordFn, &AcaTtsWrapper::wordData, fn, data);
}

int ATW_SetSpeechDoneCallback(AcaTtsWrapper *object, AtwDoneFunc fn, void *data) {
    return setPair(object, &AcaTtsWrapper::doneFn, &AcaTtsWrapper::doneData, fn, data);
}

int ATW_SetErrorCallback(AcaTtsWrapper *object, AtwErrorFunc fn, void *data) {
    return setPair(object, &AcaTtsWrapper::errorFn, &AcaTtsWrapper::errorData, fn, data);
}

template <typename Fn>
static int getPair(AcaTtsWrapper *object, Fn AcaTtsWrapper::*fnField,
                   void *AcaTtsWrapper::*dataField, Fn *fn, void **data) {
    // Only the object is checked, so callbacks can be read even when the engine is not
    // initialized. Either output may be null when the caller wants just the other.
    if (object == nullptr) {
        return 0;
    }
    if (fn != nullptr) {
        *fn = object->*fnField;
    }
    if (data != nullptr) {
        *data = object->*dataField;
    }
    return 1;
}

int ATW_GetWordCallback(AcaTtsWrapper *object, AtwWordFunc *fn, void **data) {
    return getPair(object, &AcaTtsWrapper::wordFn, &AcaTtsWrapper::wordData, fn, data);
}

int ATW_GetSpeechDoneCallback(AcaTtsWrapper *object, AtwDoneFunc *fn, void **data) {
    return getPair(object, &AcaTtsWrapper::doneFn, &AcaTtsWrapper::doneData, fn, data);
}
