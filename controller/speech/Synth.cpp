// Platform voice wrapper: see Synth.h.
#include "controller/speech/Synth.h"

#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "controller/speech/RelayGate.h"
#include "platform/LocalRelay.h"
#include "platform/MsgPort.h"
#include "platform/RunLoop.h"
#include "platform/speech/PlatSpeech.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>

// Turns calls on voice objects into calls on platform speech channels, and brings the channels'
// events back to the caller's callbacks. Each object is entered in s.live under an id. Speaking
// installs a new byte-to-unit map, raises the text number and gives the channel a handle made of
// number and id. The engine's thread copies that handle into a relay message without touching the
// object, and deliver resolves it on the main loop. Synth_Init opens the relay and must come first
// for events to arrive. Synth_Deinit leaves live objects alone, so their owners dispose of them
// beforehand.
static const char *const kRelayName = "Synth_Local_Port";
static const double kSendTimeout = 0.5;  // the engine's thread never waits longer

// Created value-initialized, so callbacks start null and the counters at 0. It is used on the
// main-loop side only, which is why it needs no lock.
struct SynthInfo {
    uint32_t id;          // key in the registry of live objects
    uint32_t textNumber;  // number of the current text; events of others are dropped
    PlatSpeechChannel *channel;
    char name[64];
    // 0 or 1: the half of inlineText that the next small buffer request gets.
    unsigned char bufferSelector;
    // Two halves, so that two small requests in a row get different memory.
    char inlineText[2][kSynthTextBufferBytes];
    char *largeText;  // a text of more than kSynthTextBufferBytes, or null
    // Never empty: creation stores one entry, and each spoken text brings its own end entry.
    // deliver relies on this when it takes size() - 1 as the last index.
    std::vector<uint32_t>
        unitOfByte;  // UTF-16 unit index of each byte of the current text, plus the end
    SynthWordFunc wordFn;
    void *wordData;
    SynthDoneFunc doneFn;
    void *doneData;
    SynthPhonemeFunc phonemeFn;
    void *phonemeData;
    SynthSyncFunc syncFn;
    void *syncData;
    SynthErrorFunc errorFn;
    void *errorData;
};

// Static storage leaves everything except nextId zero or empty, which is the closed state. A
// non-null relay is what counts as initialized.
static struct {
    LocalRelay *relay;   // "Synth_Local_Port"; null while closed
    bool startedVoices;  // Synth_Init started the platform voices
    short defaultRegion, defaultLanguage;
    // Holds the pointers without owning them: creation adds an entry and disposal removes it
    // before the object is deleted.
    std::map<uint32_t, SynthInfo *> live;  // the objects alive, by id
    uint32_t nextId = 1;
    RelayGate gate;       // one delivery at a time on the main loop
    char nameBuffer[64];  // Synth_GetNameForIDs's result
} s;

// Language and region codes of the voices the facade asks for, and the
// platform's tags for them.
struct CodeTag {
    int code;
    const char *tag;
};
// Canada stands twice in kRegions because it has one code per language. Going from code to tag is
// unambiguous, but going from tag to code also needs the language, as readDefaults shows.
static const CodeTag kLanguages[] = {{0, "en"}, {1, "fr"}, {2, "de"}, {6, "es"}},
                     kRegions[] = {{0, "US"}, {1, "FR"},  {2, "GB"}, {3, "DE"},
                                   {8, "ES"}, {11, "CA"}, {82, "CA"}};

// Null means the code has no row: in kLanguages, 6 gives "es" and 3 gives null. Callers test for
// null before they hand the tag to strcmp.
static const char *tagOf(const CodeTag *table, size_t n, int code) {
    for (size_t i = 0; i < n; i++) {
        if (table[i].code == code) {
            return table[i].tag;
        }
    }
    return nullptr;
}

// Starts from language 0 and region 0 and replaces each only when its part is recognized. "de_AT"
// gives language 2 but keeps region 0, as AT has no row.
static void readDefaults() {
    // "fr_CA.UTF-8" -> French, Canada. The environment is read, never the
    // C locale, which the program leaves alone.
    const char *names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    const char *value = nullptr;
    // The first variable that is set and not empty wins. If none is, value holds what LANG gave,
    // null or an empty string, and the length test below catches both.
    for (const char *n : names) {
        value = getenv(n);
        if (value != nullptr && *value != 0) {
            break;
        }
    }
    s.defaultLanguage = 0;
    s.defaultRegion = 0;
    if (value == nullptr || strlen(value) < 2) {
        return;
    }
    // The language has to be settled before the region, because the Canada rule below reads
    // s.defaultLanguage.
    for (const auto &l : kLanguages) {
        if (strncmp(value, l.tag, 2) == 0) {
            s.defaultLanguage = (short)l.code;
        }
    }
    if (strlen(value) >= 5 && value[2] == '_') {
        // For "fr_CA" the row with 11 passes, since both sides of the comparison are true. For
        // "en_CA" that row fails and the row with 82 passes, since both sides are false. Any
        // language but French takes 82.
        for (const auto &r : kRegions) {
            // Canada is 82 in English and 11 in French.
            if (strncmp(value + 3, r.tag, 2) == 0 &&
                (strcmp(r.tag, "CA") != 0 || (r.code == 11) == (s.defaultLanguage == 1))) {
                s.defaultRegion = (short)r.code;
            }
        }
    }
}

// Fields are copied out with memcpy because the layout is packed: the 8-byte position of an error
// starts at offset 10, where a direct read could be misaligned.
static void deliver(int32_t msgId, const unsigned char *data, size_t nBytes) {
    // A message too short for its handle, or with an unknown id, is dropped before anything is
    // read from it.
    if (nBytes < 8 || msgId < 1 || msgId > 5) {
        return;
    }
    uint64_t handle;
    memcpy(&handle, data, 8);
    // The cast keeps the low half of the handle. For 0x0000000300000002 the object with id 2 is
    // looked up, and the event counts only while that object's textNumber is still 3.
    auto it = s.live.find((uint32_t)handle);
    if (it == s.live.end() || it->second->textNumber != (uint32_t)(handle >> 32)) {
        return;
    }
    // In each branch the callback is the last thing that uses o. The callback may dispose of the
    // object or speak a new text, so nothing after the call may touch o.
    SynthInfo *o = it->second;
    // The length is part of each condition, so a message shorter than its layout matches no branch
    // and is ignored.
    if (msgId == 1 && o->wordFn != nullptr && nBytes >= 24) {
        uint64_t pos, nBytesWord;
        memcpy(&pos, data + 8, 8);
        memcpy(&nBytesWord, data + 16, 8);
        // Positions at or past the end are clamped to the end entry. For "é go" the map is
        // 0,0,1,2,3,4: a word at byte 3 of 2 bytes runs from unit 2 to unit 4, so the callback
        // gets position 2 and length 2.
        size_t last = o->unitOfByte.size() - 1;
        uint64_t end = pos + nBytesWord;
        uint32_t from = o->unitOfByte[pos < last ? pos : last];
        uint32_t to = o->unitOfByte[end < last ? end : last];
        o->wordFn(from, to - from, o->wordData);
    } else if (msgId == 2 && o->doneFn != nullptr) {
        o->doneFn(o->doneData);
    } else if (msgId == 3 && o->phonemeFn != nullptr && nBytes >= 10) {
        int16_t opcode;
        memcpy(&opcode, data + 8, 2);
        o->phonemeFn(opcode, o->phonemeData);
    } else if (msgId == 4 && o->syncFn != nullptr && nBytes >= 12) {
        uint32_t message;
        memcpy(&message, data + 8, 4);
        o->syncFn(message, o->syncData);
    } else if (msgId == 5 && o->errorFn != nullptr && nBytes >= 18) {
        int16_t error;
        int64_t position;
        memcpy(&error, data + 8, 2);
        memcpy(&position, data + 10, 8);
        o->errorFn(error, position, o->errorData);
    }
}

// Main loop side. A callback that runs the loop again cannot be re-entered:
// the messages arriving meanwhile wait and follow, in order, once it has
// returned.
static void onRelay(int32_t msgId, const void *data, size_t nBytes, void *) {
    RelayGate_Receive(&s.gate, msgId, data, nBytes, deliver);
}

// Engine side: on the engine's thread; touches no object.
static void onEngineEvent(const PlatSpeechEvent *event, uint64_t handle) {
    // Sized for the word message, the longest one sent here. The done message uses only the first
    // 8 bytes.
    unsigned char message[24];
    memcpy(message, &handle, 8);
    if (event->kind == kPlatSpeechWord) {
        // Widened to 64 bits first, so that the message layout does not depend on the types of the
        // event's fields.
        uint64_t pos = event->bytePos, nBytes = event->nBytes;
        memcpy(message + 8, &pos, 8);
        memcpy(message + 16, &nBytes, 8);
        // The relay is addressed by name and not through s.relay, which keeps the engine's thread
        // away from the main thread's state. The outcome is not examined, so an undelivered event
        // is not sent again.
        LocalRelay_Send(kRelayName, 1, message, 24, kSendTimeout);
    } else if (event->kind == kPlatSpeechDone && event->completed) {
        // A stopped text is not "done": the caller stopped it.
        LocalRelay_Send(kRelayName, 2, message, 8, kSendTimeout);
    }
}

// ---- module ----

int Synth_Init() {
    // A second call while open changes nothing and reports success.
    if (s.relay != nullptr) {
        return 1;
    }
    // Runs at each real opening, so defaults set through Synth_SetDefaultRegionAndLanguage before
    // it are replaced.
    readDefaults();
    // A test may have started the silent engine; otherwise the real voices.
    if (!PlatSpeech_IsStarted()) {
        if (!PlatSpeech_Start(kPlatSpeechVoices)) {
            Dbg1("[Failed] Synth_Init: failed to initialize!\n");
            return 0;
        }
        // Remembers who started the voices, so that Synth_Deinit stops them only if this module
        // did.
        s.startedVoices = true;
    }
    // Opened last, because a non-null relay makes the module count as initialized.
    s.relay = LocalRelay_Create(kRelayName, onRelay, nullptr, RunLoop_Main(), kRunLoopCommonMode);
    if (s.relay == nullptr) {
        // Undoes the voice start made just above, if there was one.
        Synth_Deinit();
        Dbg1("[Failed] Synth_Init: failed to initialize!\n");
        return 0;
    }
    Dbg1("Synth_Init: initialized.\n");
    return 1;
}

// The relay closes first so that no further message comes in, then the voices stop, and last the
// messages still kept in the gate are forgotten.
void Synth_Deinit() {
    LocalRelay_Dispose(&s.relay);
    if (s.startedVoices) {
        PlatSpeech_Stop();
        s.startedVoices = false;
    }
    RelayGate_Reset(&s.gate);
    Dbg1("Synth_Deinit: deinitialized.\n");
}

int Synth_IsInitialized() { return s.relay != nullptr; }

int Synth_SetDefaultRegionAndLanguage(int region, int language) {
    // Codes are not checked here. One without a table row is stored all the same and simply finds
    // no voice later.
    s.defaultRegion = (short)region;
    s.defaultLanguage = (short)language;
    return 1;
}

int Synth_GetDefaultRegionAndLanguage(short *region, short *language) {
    if (region != nullptr) {
        *region = s.defaultRegion;
    }
    if (language != nullptr) {
        *language = s.defaultLanguage;
    }
    return 1;
}

int Synth_IsTTSValid() { return PlatSpeech_IsStarted() && PlatSpeech_CountVoices() > 0; }

// ---- voices ----

int Synth_GetIDsForName(const char *name, uint32_t *creator, uint32_t *id) {
    PlatSpeechVoice voice;
    // Walks the platform's voices by index until there are no more. A null or empty name ends the
    // loop before it starts, and the outputs are written only on a match. The third voice gets id
    // 3, which leaves 0 free to mean no voice.
    for (int i = 0; name != nullptr && *name && PlatSpeech_GetVoice(i, &voice); i++) {
        if (strcmp(voice.name, name) == 0) {
            if (creator != nullptr) {
                *creator = kSynthCreator;
            }
            if (id != nullptr) {
                *id = (uint32_t)i + 1;
            }
            return 1;
        }
    }
    return 0;
}

int Synth_FindDesirableVoiceForRegionAndLanguage(int region, int language, uint32_t *id) {
    const char *languageTag = tagOf(kLanguages, std::size(kLanguages), language);
    // A negative region leaves the tag null, which matches any region below. A region of 0 or more
    // without a row also gives null but must not match everything, so the next test rejects it.
    const char *regionTag = region < 0 ? nullptr : tagOf(kRegions, std::size(kRegions), region);
    if (!Synth_IsTTSValid() || languageTag == nullptr || (region >= 0 && regionTag == nullptr)) {
        return 0;
    }
    PlatSpeechVoice voice;
    // Both tags must match exactly and the first voice in the platform's order is taken. *id stays
    // unchanged when none is found, so callers read it only after a 1.
    for (int i = 0; PlatSpeech_GetVoice(i, &voice); i++) {
        if (strcmp(voice.language, languageTag) == 0 &&
            (regionTag == nullptr || strcmp(voice.region, regionTag) == 0)) {
            if (id != nullptr) {
                *id = (uint32_t)i + 1;
            }
            return 1;
        }
    }
    return 0;
}

int Synth_VoiceSpeaksLanguage(const char *name, int language) {
    const char *languageTag = tagOf(kLanguages, std::size(kLanguages), language);
    PlatSpeechVoice voice;
    // The order of the tests matters: the tag must be known non-null, and PlatSpeech_FindVoice
    // must have filled voice, before strcmp reads them.
    return name != nullptr && *name && languageTag != nullptr && Synth_IsTTSValid() &&
                   PlatSpeech_FindVoice(name, &voice) && strcmp(voice.language, languageTag) == 0
               ? 1
               : 0;
}

int Synth_CopyAvailableVoiceNames(std::vector<std::string> *names) {
    if (names == nullptr || PlatSpeech_CountVoices() == 0) {
        return 0;
    }
    // Cleared only when there are voices, so a call that returns 0 leaves the caller's list as it
    // was. Clearing also lets a caller pass a vector that still holds other names.
    names->clear();
    PlatSpeechVoice voice;
    for (int i = 0; PlatSpeech_GetVoice(i, &voice); i++) {
        if (voice.name[0] != 0) {
            names->push_back(voice.name);
        }
    }
    return 1;
}

// ---- objects ----

// The voice for a name; for none, the default region and language, then
// the language alone when `languageOnly`, else the system's default.
static int pickVoice(const char *name, bool languageOnly, PlatSpeechVoice *voice) {
    // A given name is never replaced by a default: if it is unknown, the call fails.
    if (name != nullptr && *name) {
        return PlatSpeech_FindVoice(name, voice);
    }
    uint32_t id;
    // With Canadian English as default and no such voice installed, languageOnly takes the first
    // English voice of any region, while without it the choice goes straight to the system's
    // default.
    if (Synth_FindDesirableVoiceForRegionAndLanguage(s.defaultRegion, s.defaultLanguage, &id) ||
        (languageOnly &&
         Synth_FindDesirableVoiceForRegionAndLanguage(-1, s.defaultLanguage, &id))) {
        return PlatSpeech_GetVoice((int)id - 1, voice);
    }
    return PlatSpeech_DefaultVoice(voice);
}

// The channel is obtained before the object is allocated, so the failure paths have nothing to
// undo.
SynthInfo *Synth_CreateSynthHandleByName(const char *name) {
    PlatSpeechVoice voice;
    if (!Synth_IsTTSValid()) {
        Dbg1("[Failed] Synth_CreateSynthHandleByName:TTS is not valid on this system.\n");
        return nullptr;
    }
    PlatSpeechChannel *channel = nullptr;
    if (pickVoice(name, false, &voice)) {
        channel = PlatSpeech_NewChannel(voice.name);
    }
    if (channel == nullptr) {
        Dbg1(
            "[Failed] Synth_CreateSynthHandleByName: can not create speech synthesizer with "
            "given voice name '%s'!\n",
            name != nullptr ? name : "");
        return nullptr;
    }
    SynthInfo *o = new SynthInfo{};
    o->channel = channel;
    // Stores the name of the voice actually picked, which differs from the argument when a default
    // was used. Cloning and the ID lookup go by this name.
    snprintf(o->name, sizeof o->name, "%s", voice.name);
    o->unitOfByte.assign(1, 0);
    // Once the 32-bit counter has wrapped around, this steps over 0 and over ids still in use, so
    // a handle cannot match two live objects.
    while (s.live.count(s.nextId) != 0 || s.nextId == 0) {
        s.nextId++;
    }
    o->id = s.nextId++;
    s.live[o->id] = o;
    Dbg1("Synth_CreateSynthHandleByName: speech synthesizer created with voice name '%s'.\n",
         o->name);
    return o;
}

// The copy is a new object with its own channel and id. It starts silent: the text being spoken,
// its number and its byte map stay with the original.
SynthInfo *Synth_Clone(SynthInfo *object) {
    if (object == nullptr) {
        return nullptr;
    }
    SynthInfo *copy = Synth_CreateSynthHandleByName(object->name);
    // The null test comes first, so the setters work on a real object. Any failure disposes of the
    // half-built copy, and disposal accepts a null one too.
    if (copy == nullptr || !Synth_SetVolume(copy, Synth_GetVolume(object)) ||
        !Synth_SetRate(copy, Synth_GetRate(object)) ||
        !Synth_SetWordCallback(copy, object->wordFn, object->wordData) ||
        !Synth_SetSpeechDoneCallback(copy, object->doneFn, object->doneData)) {
        Synth_DisposeSynthHandle(&copy);
        Dbg1("[Failed] Synth_Clone: can not clone a speech synthesizer object.\n");
        return nullptr;
    }
    Synth_SetSyncCallback(copy, object->syncFn, object->syncData);
    Synth_SetErrorCallback(copy, object->errorFn, object->errorData);
    return copy;
}

void Synth_DisposeSynthHandle(SynthInfo **object) {
    if (object == nullptr || *object == nullptr) {
        return;
    }
    // The caller's pointer is nulled at once, so disposing through it again does nothing.
    SynthInfo *o = *object;
    *object = nullptr;
    // Out of the registry first: whatever is still queued for it is dropped.
    s.live.erase(o->id);
    // Events are switched off before the channel is stopped, so the stop itself produces none for
    // this object.
    PlatSpeech_SetEventFunc(o->channel, nullptr, 0);
    Synth_ReleaseSpeechDataBuffer(o);
    PlatSpeech_DisposeChannel(&o->channel);
    // Null after a successful release. If the engine did not go idle in time, the release left the
    // buffer in place, and it is freed only now that the channel is gone.
    free(o->largeText);
    delete o;
    Dbg1("Synth_DisposeSynthHandle: speech synthesizer handle disposed.\n");
}

int Synth_SetVoiceByName(SynthInfo *object, const char *name) {
    if (object == nullptr || name == nullptr) {
        return 0;
    }
    // Asking for the current voice succeeds without touching the channel, so running speech is not
    // disturbed.
    if (strcmp(object->name, name) == 0) {
        return 1;
    }
    PlatSpeechVoice voice;
    if (!PlatSpeech_FindVoice(name, &voice) || !PlatSpeech_SetVoice(object->channel, voice.name)) {
        Dbg1(
            "[Failed] Synth_SetVoiceByName: can not change speech synthesizer voice to name "
            "\"%s\"!\n",
            name);
        return 0;
    }
    // The stored name changes only after the channel has taken the voice. On failure it still
    // names the voice in use.
    snprintf(object->name, sizeof object->name, "%s", voice.name);
    Dbg1("Synth_SetVoiceByName: speech synthesizer voice changed to \"%s\".\n", object->name);
    return 1;
}

int Synth_SetVoiceToDefault(SynthInfo *object) {
    PlatSpeechVoice voice;
    if (object == nullptr || !pickVoice(nullptr, true, &voice) ||
        !PlatSpeech_SetVoice(object->channel, voice.name)) {
        return 0;
    }
    snprintf(object->name, sizeof object->name, "%s", voice.name);
    return 1;
}

// The result lies in s.nameBuffer. Id 0 is refused before 1 is subtracted, as it would become
// index -1.
const char *Synth_GetNameForIDs(uint32_t creator, uint32_t id) {
    PlatSpeechVoice voice;
    if (creator != kSynthCreator || id == 0 || !PlatSpeech_GetVoice((int)id - 1, &voice)) {
        return nullptr;
    }
    snprintf(s.nameBuffer, sizeof s.nameBuffer, "%s", voice.name);
    return s.nameBuffer;
}

SynthInfo *Synth_CreateSynthHandle(uint32_t creator, uint32_t id) {
    // The pair (0, 0) must be handled before the lookup, which accepts no creator other than
    // kSynthCreator.
    if (creator == 0 && id == 0) {
        return Synth_CreateSynthHandleByName(nullptr);
    }
    const char *name = Synth_GetNameForIDs(creator, id);
    if (name == nullptr) {
        Dbg1(
            "[Failed] Synth_CreateSynthHandle: can not create speech synthesizer with creator "
            "ID (%u) and voice ID (%u)!\n",
            creator, id);
        return nullptr;
    }
    // The name lies in the shared s.nameBuffer, which any later lookup overwrites. The copy keeps
    // it stable while the object is created.
    std::string copy = name;
    return Synth_CreateSynthHandleByName(copy.c_str());
}

int Synth_SetVoiceByIDs(SynthInfo *object, uint32_t creator, uint32_t id) {
    if (object == nullptr) {
        return 0;
    }
    if (creator == 0 && id == 0) {
        return Synth_SetVoiceToDefault(object);
    }
    const char *name = Synth_GetNameForIDs(creator, id);
    if (name == nullptr) {
        return 0;
    }
    std::string copy = name;
    return Synth_SetVoiceByName(object, copy.c_str());
}

int Synth_GetVoiceIDs(SynthInfo *object, uint32_t *creator, uint32_t *id) {
    return object != nullptr && Synth_GetIDsForName(object->name, creator, id);
}

// Points into the object, so the text changes with the voice and is gone once the object is
// disposed of.
const char *Synth_GetVoiceName(SynthInfo *object) {
    return object != nullptr ? object->name : nullptr;
}

// ---- parameters ----

int Synth_SetVolume(SynthInfo *object, float volume) {
    if (object == nullptr) {
        return 0;
    }
    // A volume of 1.5 becomes 1 and -0.2 becomes 0 before the channel sees it.
    volume = volume < 0 ? 0 : volume > 1 ? 1 : volume;
    Dbg1("Synth_SetVolume: set speech synthesizer volume to %3.2f.\n", volume);
    return PlatSpeech_SetVolume(object->channel, volume);
}

float Synth_GetVolume(SynthInfo *object) {
    return object != nullptr ? PlatSpeech_GetVolume(object->channel) : 0;
}

int Synth_SetRate(SynthInfo *object, float wordsPerMinute) {
    if (object == nullptr) {
        return 0;
    }
    return PlatSpeech_SetRate(object->channel, wordsPerMinute < 0 ? 0 : wordsPerMinute);
}

float Synth_GetRate(SynthInfo *object) {
    return object != nullptr ? PlatSpeech_GetRate(object->channel) : 0;
}

int Synth_SetPitch(SynthInfo *object, float pitch) {
    // The user's pitch setting is accepted; the voices keep their own pitch.
    (void)pitch;
    return object != nullptr;
}

float Synth_GetPitch(SynthInfo *object) {
    return object != nullptr ? PlatSpeech_GetPitch(object->channel) : 0;
}

// ---- speaking ----

int Synth_ReleaseSpeechDataBuffer(SynthInfo *object) {
    if (object == nullptr) {
        return 0;
    }
    // An idle channel skips the stop and the wait. A busy one must be idle before the buffer is
    // freed, since the engine may still be reading from it.
    if (PlatSpeech_IsBusy(object->channel)) {
        PlatSpeech_StopAt(object->channel, kPlatSpeechNow);
        // Bounded: an engine that never lets go fails the request instead of
        // hanging the main thread.
        if (!PlatSpeech_WaitIdle(object->channel, kPlatSpeechStopWaitSeconds)) {
            Dbg1("[Failed] Synth_ReleaseSpeechDataBuffer: the engine did not stop.\n");
            return 0;
        }
    }
    free(object->largeText);
    object->largeText = nullptr;
    return 1;
}

char *Synth_GetSpeechDataBuffer(SynthInfo *object, size_t size) {
    // Also covers a null object, for which the release returns 0, so object can be used freely
    // below.
    if (!Synth_ReleaseSpeechDataBuffer(object)) {
        return nullptr;
    }
    // Two small requests in a row get halves 0 and 1. A request of 2048 bytes still fits in a
    // half, while 2049 goes to malloc. The selector flips in either case.
    int selected = object->bufferSelector;
    object->bufferSelector ^= 1;
    if (size <= kSynthTextBufferBytes) {
        return object->inlineText[selected];
    }
    object->largeText = static_cast<char *>(malloc(size));
    return object->largeText;
}

static int speakUtf8(SynthInfo *object, const std::string &utf8, std::vector<uint32_t> &unitOfByte);

// UTF-16 -> UTF-8 with, for each byte, the unit it came from. Unpaired
// surrogates become U+FFFD.
static void toUtf8(const unsigned short *text, int nUnits, std::string &out,
                   std::vector<uint32_t> &unitOfByte) {
    out.clear();
    unitOfByte.clear();
    for (int i = 0; i < nUnits; i++) {
        const unsigned short unit = text[i];
        // The bound on i + 1 keeps a high surrogate at the very end from reading past the text. It
        // then counts as unpaired.
        const bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < nUnits &&
                          text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        char bytes[4];
        int nBytes = 0, nUsed = 1;
        if (!pair && unit >= 0xD800 && unit < 0xE000) {
            nBytes = UCS2_WChar2UTF8Char(0xFFFD, bytes);
        } else {
            nBytes = UCS2_UTF16Char2UTF8Char(text + i, bytes, &nUsed);
        }
        out.append(bytes, nBytes);
        // All bytes of a character map to its first unit. "a", a surrogate pair and "b" give
        // 0,1,1,1,1,3 and the end entry 4.
        unitOfByte.insert(unitOfByte.end(), nBytes, (uint32_t)i);
        // Steps over the second half of a pair. For a single unit it adds nothing.
        i += nUsed - 1;
    }
    unitOfByte.push_back((uint32_t)nUnits);
}

int Synth_SpeakTextW2A(SynthInfo *object, const unsigned short *text, int length) {
    if (object == nullptr || text == nullptr) {
        return 0;
    }
    if (length < 0) {
        length = 0;
        while (text[length] != 0) {
            length++;
        }
    }
    std::string utf8;
    std::vector<uint32_t> unitOfByte;
    toUtf8(text, length, utf8, unitOfByte);
    return speakUtf8(object, utf8, unitOfByte);
}

// Speaks `nBytes` of UTF-8 whose byte i came from the caller's unit
// unitOfByte[i].
//
// The engine speaks a copy of its own, so the new text does not wait for
// the engine to let go of the current one: that is stopped, and the new
// text follows as soon as the engine is free. Waiting here would hold the
// main thread - the user's keys, the next word read, Escape - for as long as
// the sound output takes to stop. The stop comes before the new text's
// number is given to the channel's events, so that no event of the stopped
// text goes out under it; those under way keep the old number and are
// dropped.
static int speakUtf8(SynthInfo *object, const std::string &utf8,
                     std::vector<uint32_t> &unitOfByte) {
    if (PlatSpeech_IsBusy(object->channel)) {
        PlatSpeech_StopAt(object->channel, kPlatSpeechNow);
    }
    // The map and the number change together on the main loop, where deliver also runs, so no
    // event is ever looked up in the map of another text. The swap leaves the old map with the
    // caller, which lets it go.
    object->unitOfByte.swap(unitOfByte);
    object->textNumber++;
    PlatSpeech_SetEventFunc(object->channel, onEngineEvent,
                            (uint64_t)object->textNumber << 32 | object->id);
    return PlatSpeech_Speak(object->channel, utf8.data(), utf8.size());
}

int Synth_SpeakTextA(SynthInfo *object, const char *text, int length) {
    if (object == nullptr || text == nullptr) {
        return 0;
    }
    std::string utf8 = length < 0 ? std::string(text) : std::string(text, (size_t)length);
    // Each byte maps to itself, so deliver reports plain byte positions. The extra entry is the
    // end that deliver expects.
    std::vector<uint32_t> unitOfByte(utf8.size() + 1);
    for (size_t i = 0; i < unitOfByte.size(); i++) {
        unitOfByte[i] = (uint32_t)i;
    }
    return speakUtf8(object, utf8, unitOfByte);
}

int Synth_SpeakTextW(SynthInfo *object, const unsigned short *text, int length) {
    return Synth_SpeakTextW2A(object, text, length);
}

// This and the similar calls below forward to the channel. The && makes the result exactly 0 or 1
// and turns a null object into 0.
int Synth_PauseSpeechAtEndOfWord(SynthInfo *object) {
    return object != nullptr && PlatSpeech_PauseAt(object->channel, kPlatSpeechEndOfWord);
}

int Synth_PauseSpeechAtEndOfSentence(SynthInfo *object) {
    return object != nullptr && PlatSpeech_PauseAt(object->channel, kPlatSpeechEndOfSentence);
}

int Synth_StopSpeechAtEndOfWord(SynthInfo *object) {
    return object != nullptr && PlatSpeech_StopAt(object->channel, kPlatSpeechEndOfWord);
}

int Synth_StopSpeechAtEndOfSentence(SynthInfo *object) {
    return object != nullptr && PlatSpeech_StopAt(object->channel, kPlatSpeechEndOfSentence);
}

int Synth_PauseSpeechImmediate(SynthInfo *object) {
    return object != nullptr && PlatSpeech_PauseAt(object->channel, kPlatSpeechNow);
}

int Synth_ContinueSpeech(SynthInfo *object) {
    return object != nullptr && PlatSpeech_Continue(object->channel);
}

// The text number stays the same, so word events already on their way when the stop is made still
// reach the callback.
int Synth_StopSpeechImmediate(SynthInfo *object) {
    return object != nullptr && PlatSpeech_StopAt(object->channel, kPlatSpeechNow);
}

int Synth_IsBusy(SynthInfo *object) {
    return object != nullptr && PlatSpeech_IsBusy(object->channel);
}

int Synth_IsPaused(SynthInfo *object) {
    return object != nullptr && PlatSpeech_IsPaused(object->channel);
}

// ---- callbacks ----

#define SYNTH_SETTER(Name, Type, fnField, dataField)        \
    int Name(SynthInfo *object, Type fn, void *data) {      \
        if (object == nullptr) {                            \
            return 0;                                       \
        }                                                   \
        object->fnField = fn;                               \
        object->dataField = fn != nullptr ? data : nullptr; \
        return 1;                                           \
    }
// Clearing a function clears its data pointer too, so no stale pointer is kept. A change takes
// effect with the next delivered message, even in the middle of a text.
SYNTH_SETTER(Synth_SetWordCallback, SynthWordFunc, wordFn, wordData)
SYNTH_SETTER(Synth_SetSpeechDoneCallback, SynthDoneFunc, doneFn, doneData)
SYNTH_SETTER(Synth_SetPhonemeCallback, SynthPhonemeFunc, phonemeFn, phonemeData)
SYNTH_SETTER(Synth_SetSyncCallback, SynthSyncFunc, syncFn, syncData)
SYNTH_SETTER(Synth_SetErrorCallback, SynthErrorFunc, errorFn, errorData)

int Synth_GetWordCallback(SynthInfo *object, SynthWordFunc *fn, void **data) {
    // The function pointer is the required output. Without it the call fails and leaves *data
    // unwritten.
    if (object == nullptr || fn == nullptr) {
        return 0;
    }
    *fn = object->wordFn;
    if (data != nullptr) {
        *data = object->wordData;
    }
    return 1;
}

int Synth_GetSpeechDoneCallback(SynthInfo *object, SynthDoneFunc *fn, void **data) {
    if (object == nullptr || fn == nullptr) {
        return 0;
    }
    *fn = object->doneFn;
    if (data != nullptr) {
        *data = object->doneData;
    }
    return 1;
}
