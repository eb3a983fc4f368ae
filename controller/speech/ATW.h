// Loadable engine wrapper: the voices of a speech engine library bound at
// run time by path (platform/speech/BabLoad.h), as voice objects for the
// speech facade. Same shape as the platform voice wrapper (Synth.h): the
// engine's word and end-of-text messages arrive on the engine's thread and
// are carried to the main run loop through the local relay "Atw_Local_Port".
//
// Relay messages (host byte order):
//   id  event            bytes  content
//   1   word             24     0-7 handle; 8-15 position; 16-23 length
//   2   speech done      8      0-7 handle
// The handle is the engine's callback instance data, which the wrapper sets
// before each text to (text number << 32 | object id); both are checked on
// the main loop, so a message for a disposed object, or for a text that was
// stopped, is dropped. Positions are in UTF-16 units of the caller's text.
//
// Units: volume 0..1 is the engine's volume ratio x 150; rate is a factor
// 0.3..3.0, the engine's speed x 100.
//
// Threads: everything on the main thread except the engine's callback;
// ATW_GetVoicesWithDisplayNames may also run on another thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct AcaTtsWrapper AcaTtsWrapper;  // one voice object, owned by its creator

typedef void (*AtwWordFunc)(uint64_t position, uint64_t length, void *data);
typedef void (*AtwDoneFunc)(void *data);
typedef void (*AtwErrorFunc)(int error, void *data);

// The library's place: "<machine data folder>/Tavix/AcapelaTTS12/<name>".
#define ATW_LIBRARY_SUBPATH "Tavix/AcapelaTTS12/libacatts.so"

// ---- module ----
// Binds the library at its place (ATW_Init) or at `path`, starts the engine
// and opens the relay. 0 when already started (the engine is then stopped),
// when the library is missing, does not load or lacks an entry point, or
// when the engine or the relay cannot start; nothing stays bound then.
int ATW_Init();
int ATW_InitWithLibrary(const char *path);
void ATW_Deinit();
int ATW_IsInitialized();
int ATW_SetDefaultRegionAndLanguage(int region, int language);
int ATW_GetDefaultRegionAndLanguage(short *region, short *language);

// ---- voices ----
// The display names (speakers) in the engine's order; 0 when not started.
int ATW_GetVoicesWithDisplayNames(std::vector<std::string> *names);
int ATW_GetVoices(std::vector<std::string> *names);
// Voice name of the first voice whose speaker equals `display` ignoring
// case, in a static buffer; null when none.
const char *ATW_FindVoiceNameByDisplayName(const char *display);
int ATW_IsDisplayNameAcapelaBab(const char *display);
int ATW_IsAcapelaVoice(const char *name);
int ATW_GetVoiceLanguage(const char *voice, char *dst, size_t size);
int ATW_GetVoiceGender(const char *voice, char *dst);  // dst: at least 8 bytes
int ATW_GetVoiceVersion(const char *voice, char *dst, size_t size);
int ATW_GetVoiceSpeaker(const char *voice, char *dst, size_t size);
const char *ATW_GetAcapelaErrorText(int code);

// ---- objects ----
AcaTtsWrapper *ATW_CreateByName(const char *name);  // null or empty: the default voice
AcaTtsWrapper *ATW_CreateByDisplayName(const char *display);
AcaTtsWrapper *ATW_Clone(AcaTtsWrapper *object);
void ATW_Dispose(AcaTtsWrapper **object);
int ATW_SetVoiceByName(AcaTtsWrapper *object, const char *name);
int ATW_SetVoiceByDisplayName(AcaTtsWrapper *object, const char *display);
const char *ATW_GetVoiceName(AcaTtsWrapper *object);
const char *ATW_GetDisplayName(AcaTtsWrapper *object);
int ATW_ResetVoiceStatus(AcaTtsWrapper *object);

// ---- settings ----
int ATW_SetVolume(AcaTtsWrapper *object, float volume);
float ATW_GetVolume(AcaTtsWrapper *object);  // 1.0 on failure
int ATW_SetRate(AcaTtsWrapper *object, float factor);
float ATW_GetRate(AcaTtsWrapper *object);  // 1.0 on failure
int ATW_SetPitch(AcaTtsWrapper *object, float factor);
float ATW_GetPitch(AcaTtsWrapper *object);
int ATW_SetWordPauseEnabled(AcaTtsWrapper *object, int on);
int ATW_IsWordPauseEnabled(AcaTtsWrapper *object);
int ATW_SetPunctuationPauseEnabled(AcaTtsWrapper *object, int on);
int ATW_IsPunctuationPauseEnabled(AcaTtsWrapper *object);

// ---- speaking ----
// UTF-16 text, `length` in units (negative: up to the terminator), spoken
// as Mac OS Roman ('?' for what it cannot hold; a leading '?' is dropped
// when more follows). Speaking while busy stops first, which calls the
// speech-done callback at once.
int ATW_SpeakTextW2A(AcaTtsWrapper *object, const unsigned short *text, int length);
// 8-bit text (UTF-8, word positions in bytes) and UTF-16 text handed to the
// engine unconverted; `length` in bytes / units, negative: up to the
// terminator. Both stop what is being said first, as ATW_SpeakTextW2A.
int ATW_SpeakTextA(AcaTtsWrapper *object, const char *text, int length);
int ATW_SpeakTextW(AcaTtsWrapper *object, const unsigned short *text, int length);
char *ATW_GetSpeechDataBuffer(AcaTtsWrapper *object, size_t size);
int ATW_PauseSpeechImmediate(AcaTtsWrapper *object);
int ATW_PauseSpeechAtEndOfWord(AcaTtsWrapper *object);
int ATW_PauseSpeechAtEndOfSentence(AcaTtsWrapper *object);
int ATW_ContinueSpeech(AcaTtsWrapper *object);
// Resets the engine and calls the speech-done callback at once.
int ATW_StopSpeechImmediate(AcaTtsWrapper *object);
int ATW_StopSpeechAtEndOfWord(AcaTtsWrapper *object);
int ATW_StopSpeechAtEndOfSentence(AcaTtsWrapper *object);
int ATW_IsBusy(AcaTtsWrapper *object);
int ATW_IsPaused(AcaTtsWrapper *object);

// ---- callbacks (main loop) ----
int ATW_SetWordCallback(AcaTtsWrapper *object, AtwWordFunc fn, void *data);
int ATW_SetSpeechDoneCallback(AcaTtsWrapper *object, AtwDoneFunc fn, void *data);
int ATW_SetErrorCallback(AcaTtsWrapper *object, AtwErrorFunc fn, void *data);
// 1 for a non-null object; fills the non-null outputs.
int ATW_GetWordCallback(AcaTtsWrapper *object, AtwWordFunc *fn, void **data);
int ATW_GetSpeechDoneCallback(AcaTtsWrapper *object, AtwDoneFunc *fn, void **data);
