// Platform voices: the system's speech synthesizer as the speech wrappers
// see it - a list of voices, and speech channels that speak text
// asynchronously and report words and the end of speech.
//
// Design
// - Two engines behind one interface, chosen at start: the real voices
//   (espeak-ng through the voice core, with sound to the sound server, or to
//   a WAV file for tests), and a silent engine for tests that need speech
//   events without sound, which reports one word per 60/rate seconds on the
//   main run loop's clock (RunLoop_SetClock), so a test drives it by moving
//   its clock.
// - The real engine has one thread (the engine's thread) that speaks the
//   channels' texts one after the other. Events arrive there; the silent
//   engine reports from timers on the main run loop. Either way a channel's
//   event function must not assume the main thread: the speech wrappers
//   relay events to the main loop themselves.
// - A channel's events carry the channel's reference number (refCon), set
//   by its owner; the layer never hands out channel addresses in events.
// - Positions and lengths count bytes of the UTF-8 text given to Speak.
// - Channels are made, used and disposed on one thread (the main thread);
//   the voice list may be read from any thread.
#pragma once

#include "platform/speech/core/VoiceCore.h"

#include <cstddef>
#include <cstdint>

typedef VoiceCoreVoice PlatSpeechVoice;
typedef struct PlatSpeechChannel PlatSpeechChannel;  // opaque, owned by its creator

enum PlatSpeechEngine {
    kPlatSpeechVoices = 0,  // espeak-ng's voices, with sound
    kPlatSpeechSilent = 1,  // no sound; words paced by the run loop's clock
};

// Event kinds. kPlatSpeechAudio comes once per text, as its first samples
// go to the output (real voices only).
enum { kPlatSpeechWord = 1, kPlatSpeechDone = 2, kPlatSpeechAudio = 3 };

// Where a stop or pause takes effect.
enum { kPlatSpeechNow = 0, kPlatSpeechEndOfWord = 1, kPlatSpeechEndOfSentence = 2 };

// How long disposing a channel, or a caller that stops speech, waits for
// the engine to let go of the channel, in seconds.
inline constexpr double kPlatSpeechStopWaitSeconds = 2.0;

struct PlatSpeechEvent {
    int kind;          // kPlatSpeechWord, kPlatSpeechDone or kPlatSpeechAudio
    uint32_t bytePos;  // word: first byte of the word in the spoken text
    uint32_t nBytes;   // word: its length in bytes
    int completed;     // done: 1 when the text was spoken to its end, 0 when stopped
};

// Called on the engine's thread (real voices) or the main loop (silent).
typedef void (*PlatSpeechEventFunc)(const PlatSpeechEvent *event, uint64_t refCon);

// Starts the layer with one engine. Returns 1; 0 when the synthesizer
// cannot start or the layer is already started with another engine.
int PlatSpeech_Start(int engine);

// Stops the engine; channels still open stop speaking and stay valid for
// disposal only. Null-safe to call when not started.
void PlatSpeech_Stop();

int PlatSpeech_IsStarted();

// Fault for tests: while set, the silent engine accepts immediate stops and
// never carries them out, as an engine would whose output hangs; speech
// then goes on until its end, or until the channel is disposed.
void PlatSpeech_SetSilentEngineStuck(int stuck);

// The voice list, in the synthesizer's order (any thread).
int PlatSpeech_CountVoices();
int PlatSpeech_GetVoice(int index, PlatSpeechVoice *out);
int PlatSpeech_FindVoice(const char *name, PlatSpeechVoice *out);

// The system's default voice; 1 when there is one.
int PlatSpeech_DefaultVoice(PlatSpeechVoice *out);

// Sends the sound of the following utterances to a WAV file (tests); null:
// back to the sound server.
void PlatSpeech_SetAudioFile(const char *path);

// A channel with the named voice (null or empty: the default voice).
// Null when the layer is not started or no voice has that name. Rate 175
// words per minute, volume 1, pitch 50. Free with PlatSpeech_DisposeChannel.
PlatSpeechChannel *PlatSpeech_NewChannel(const char *voiceName);

// Stops the channel's speech, waits up to kPlatSpeechStopWaitSeconds for the
// engine to let go of it and frees it; null-safe, clears *channel. No event
// function of the channel runs after this returns.
void PlatSpeech_DisposeChannel(PlatSpeechChannel **channel);

// Switches the channel's voice (takes effect with the next text). 0 when no
// voice has that name; null or empty: the default voice.
int PlatSpeech_SetVoice(PlatSpeechChannel *channel, const char *voiceName);

// The channel's voice; 1 for a non-null channel.
int PlatSpeech_GetChannelVoice(PlatSpeechChannel *channel, PlatSpeechVoice *out);

// Installs the event function (null: none) and the reference number given
// to it.
void PlatSpeech_SetEventFunc(PlatSpeechChannel *channel, PlatSpeechEventFunc fn, uint64_t refCon);

// Speaks nBytes of UTF-8 text (copied) asynchronously, stopping what the
// channel was saying. Returns 1 when accepted; 0 for a null channel or
// text, or when the layer is not started.
int PlatSpeech_Speak(PlatSpeechChannel *channel, const char *utf8, size_t nBytes);

// Stop, pause (where: kPlatSpeechNow, ...EndOfWord, ...EndOfSentence) and
// continue. Return 1 for a valid channel.
int PlatSpeech_StopAt(PlatSpeechChannel *channel, int where);
int PlatSpeech_PauseAt(PlatSpeechChannel *channel, int where);
int PlatSpeech_Continue(PlatSpeechChannel *channel);

// Silences every channel at once, from any thread: what is being spoken
// holds where it is (no more sound, word or done events, what the device
// still holds dropped) until it is stopped or another speech starts, which
// end the hush. For a key that must silence speech while the thread that
// owns the channels is busy. 1 when the layer is started.
int PlatSpeech_Hush();

// 1 from Speak until the engine has finished or dropped the text (also
// while paused); 0 otherwise and for null.
int PlatSpeech_IsBusy(PlatSpeechChannel *channel);
int PlatSpeech_IsPaused(PlatSpeechChannel *channel);

// Waits up to `seconds` until the channel is not busy; 1 when it is idle.
int PlatSpeech_WaitIdle(PlatSpeechChannel *channel, double seconds);

// Rate in words per minute (clamped to the engine's 80..450), volume 0..1,
// pitch 0..100 (50 normal); take effect with the next text. Setters return
// 1 for a valid channel; getters 0 for null.
int PlatSpeech_SetRate(PlatSpeechChannel *channel, float wordsPerMinute);
float PlatSpeech_GetRate(PlatSpeechChannel *channel);
int PlatSpeech_SetVolume(PlatSpeechChannel *channel, float volume);
float PlatSpeech_GetVolume(PlatSpeechChannel *channel);
int PlatSpeech_SetPitch(PlatSpeechChannel *channel, float pitch);
float PlatSpeech_GetPitch(PlatSpeechChannel *channel);
