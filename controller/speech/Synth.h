// Platform voice wrapper: the system's voices (platform/speech) as voice
// objects for the speech facade. An object owns one speech channel, keeps
// the text it speaks, converts UTF-16 text for the engine and carries the
// engine's events - which arrive on the engine's thread - to the main run
// loop through the process-local relay "Synth_Local_Port" before the
// caller's callbacks run.
//
// Relay messages (host byte order):
//   id  event       bytes  content
//   1   word        24     0-7 handle; 8-15 word position; 16-23 word length
//   2   speech done 8      0-7 handle
//   3   phoneme     10     0-7 handle; 8-9 opcode (int16)
//   4   sync        12     0-7 handle; 8-11 sync message (uint32)
//   5   error       18     0-7 handle; 8-9 error (int16); 10-17 byte position (int64)
// The handle is not the object's address: its low 32 bits are the object's
// id in the registry of live objects and its high 32 bits the number of the
// text the event belongs to. The receiver calls back only for a live object
// and its current text, so a late event for a disposed object, or for a
// text that was stopped and replaced, is dropped.
//
// Word positions reach the callback in UTF-16 units of the text given to
// Synth_SpeakTextW2A (the engine counts bytes of its UTF-8 copy; the
// wrapper maps them back), so the caller can highlight the word it gave.
//
// All functions are for the main thread, except
// Synth_CopyAvailableVoiceNames, which may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct SynthInfo SynthInfo;  // one voice object, owned by its creator

enum { kSynthTextBufferBytes = 2048 };

typedef void (*SynthWordFunc)(uint64_t position, uint64_t length, void *data);
typedef void (*SynthDoneFunc)(void *data);
typedef void (*SynthPhonemeFunc)(int opcode, void *data);
typedef void (*SynthSyncFunc)(uint32_t message, void *data);
typedef void (*SynthErrorFunc)(int error, int64_t position, void *data);

// ---- module ----
// Reads the default region and language, opens the relay. 1, or 0 when the
// relay name is taken or the platform voices cannot start.
int Synth_Init();
void Synth_Deinit();  // safe without Init and on a partly opened state
int Synth_IsInitialized();
int Synth_SetDefaultRegionAndLanguage(int region, int language);
int Synth_GetDefaultRegionAndLanguage(short *region, short *language);
int Synth_IsTTSValid();

// ---- voices ----
// Creator code of every platform voice, and its id (index + 1).
inline constexpr uint32_t kSynthCreator = 0x6573706Bu;  // 'espk'
int Synth_GetIDsForName(const char *name, uint32_t *creator, uint32_t *id);
// The name of the voice (creator, id) in a buffer overwritten by each call;
// null when no voice has them.
const char *Synth_GetNameForIDs(uint32_t creator, uint32_t id);
// First voice of the region and language codes (region < 0: any region),
// as its id; 1 when found.
int Synth_FindDesirableVoiceForRegionAndLanguage(int region, int language, uint32_t *id);
// 1 when the platform voice of that name speaks the language code (any
// region); 0 for another language, an unknown code or no such voice.
int Synth_VoiceSpeaksLanguage(const char *name, int language);
// The names of all voices, UTF-8, in the platform's order; 0 when none.
int Synth_CopyAvailableVoiceNames(std::vector<std::string> *names);

// ---- objects ----
// Null or empty name: the default voice for the default region and
// language, else the system's default. Null on failure. Free with
// Synth_DisposeSynthHandle.
SynthInfo *Synth_CreateSynthHandleByName(const char *name);
SynthInfo *Synth_Clone(SynthInfo *object);
void Synth_DisposeSynthHandle(SynthInfo **object);
int Synth_SetVoiceByName(SynthInfo *object, const char *name);
int Synth_SetVoiceToDefault(SynthInfo *object);
// (0, 0): the default voice, as for an empty name.
SynthInfo *Synth_CreateSynthHandle(uint32_t creator, uint32_t id);
int Synth_SetVoiceByIDs(SynthInfo *object, uint32_t creator, uint32_t id);
int Synth_GetVoiceIDs(SynthInfo *object, uint32_t *creator, uint32_t *id);
const char *Synth_GetVoiceName(SynthInfo *object);

// ---- parameters ----
int Synth_SetVolume(SynthInfo *object, float volume);  // clamped to 0..1
float Synth_GetVolume(SynthInfo *object);
int Synth_SetRate(SynthInfo *object, float wordsPerMinute);  // below 0 becomes 0
float Synth_GetRate(SynthInfo *object);
int Synth_SetPitch(SynthInfo *object, float pitch);
float Synth_GetPitch(SynthInfo *object);

// ---- speaking ----
// UTF-16 text, `length` in units (negative: up to the terminator). 1 when
// the engine accepted it; the current speech stops first, and the call
// never waits for the engine to let go of it (the engine keeps a copy of
// each text): the new text is spoken once it has.
int Synth_SpeakTextW2A(SynthInfo *object, const unsigned short *text, int length);
// The text buffer discipline, for a caller that hands the engine a buffer
// of its own: stops the current speech and waits for the engine to go
// idle - at most kPlatSpeechStopWaitSeconds - before a buffer is reused or
// freed. Release returns 0 (freeing nothing) when the engine did not go
// idle in time; Get then returns null. The speaking calls do not use it.
char *Synth_GetSpeechDataBuffer(SynthInfo *object, size_t size);
int Synth_ReleaseSpeechDataBuffer(SynthInfo *object);
// 8-bit text in the system's encoding (UTF-8), `length` in bytes (negative:
// up to the terminator); word positions then count bytes.
int Synth_SpeakTextA(SynthInfo *object, const char *text, int length);
// As Synth_SpeakTextW2A: the engine takes every character of UTF-16 text.
int Synth_SpeakTextW(SynthInfo *object, const unsigned short *text, int length);
int Synth_PauseSpeechImmediate(SynthInfo *object);
int Synth_PauseSpeechAtEndOfWord(SynthInfo *object);
int Synth_PauseSpeechAtEndOfSentence(SynthInfo *object);
int Synth_ContinueSpeech(SynthInfo *object);
int Synth_StopSpeechImmediate(SynthInfo *object);
int Synth_StopSpeechAtEndOfWord(SynthInfo *object);
int Synth_StopSpeechAtEndOfSentence(SynthInfo *object);
int Synth_IsBusy(SynthInfo *object);
int Synth_IsPaused(SynthInfo *object);

// ---- callbacks (run on the main loop) ----
int Synth_SetWordCallback(SynthInfo *object, SynthWordFunc fn, void *data);
int Synth_SetSpeechDoneCallback(SynthInfo *object, SynthDoneFunc fn, void *data);
int Synth_SetPhonemeCallback(SynthInfo *object, SynthPhonemeFunc fn, void *data);
int Synth_SetSyncCallback(SynthInfo *object, SynthSyncFunc fn, void *data);
int Synth_SetErrorCallback(SynthInfo *object, SynthErrorFunc fn, void *data);
// 1 when the object and fn are non-null; data is filled when non-null.
int Synth_GetWordCallback(SynthInfo *object, SynthWordFunc *fn, void **data);
int Synth_GetSpeechDoneCallback(SynthInfo *object, SynthDoneFunc *fn, void **data);
