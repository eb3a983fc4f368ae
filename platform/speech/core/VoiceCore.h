// Voice core: the one espeak-ng synthesizer of the process, shared by the
// platform voices (PlatSpeech) and the loadable speech engine library, and
// the audio output both play through.
//
// espeak-ng keeps its state in globals, so a process may have only one user
// of it at a time. This module is a shared library that both link: it owns
// the synthesizer, serialises synthesis under one lock, and keeps the voice
// list read once at start.
//
// Synthesis runs in the calling thread and hands its caller the audio in
// small blocks and the word and sentence marks in order, each mark just
// before the first sample it belongs to, so that a caller that plays the
// blocks as they come hears a word as its mark is reported.
#pragma once

#include <atomic>
#include <cstddef>

// One installed voice.
struct VoiceCoreVoice {
    char name[64];        // espeak-ng's name of the voice, UTF-8, e.g. "English (America)"
    char language[16];    // lower-case language code, e.g. "en"
    char region[16];      // upper-case region code, e.g. "US"; empty when none
    char identifier[64];  // the voice file, e.g. "gmw/en-US"
    int gender;           // 0 unknown, 1 male, 2 female
};

// Starts the synthesizer once per process (later calls only count). Returns
// 1, or 0 when espeak-ng cannot start (no data files).
int VoiceCore_Start();

// Undoes one VoiceCore_Start; the last one stops the synthesizer.
void VoiceCore_Stop();

// Samples per second of the synthesizer's output (16-bit mono); 0 before start.
int VoiceCore_SampleRate();

// Number of voices (0 before start) and one voice by index 0..count-1 (1,
// or 0 for an index outside the list).
int VoiceCore_CountVoices();
int VoiceCore_GetVoice(int index, VoiceCoreVoice *out);

// The first voice whose name equals `name` exactly; 1 when found.
int VoiceCore_FindVoice(const char *name, VoiceCoreVoice *out);

// What one synthesis says and how.
struct VoiceCoreRequest {
    const char *identifier;  // voice file; null or empty: espeak-ng's default
    const char *variant;     // variant name ("f2", "m3"); null for none
    int rate;                // words per minute, 80..450
    int volume;              // 0..200, 100 normal
    int pitch;               // 0..100, 50 normal
};

// Mark kinds reported during synthesis.
enum { kVoiceCoreWord = 1, kVoiceCoreSentence = 2 };

// The caller's side of one synthesis; each returns 1 to go on, 0 to stop.
// Called on the synthesising thread. Positions and lengths count bytes of
// the UTF-8 text given to VoiceCore_Synth.
struct VoiceCoreHandler {
    int (*audio)(void *user, const short *samples, int nSamples);
    int (*mark)(void *user, int kind, size_t bytePos, size_t nBytes);
    void *user;
};

// Synthesises `nBytes` of UTF-8 text, holding the process-wide lock for the
// whole time. Returns 1 when the text was spoken to its end, 2 when the
// handler stopped it, 0 when it could not start (not started, bad voice).
int VoiceCore_Synth(const VoiceCoreRequest &request, const char *text, size_t nBytes,
                    const VoiceCoreHandler &handler);

// ---- audio output ---------------------------------------------------------

typedef struct VoiceOut VoiceOut;  // one utterance's output, opaque

// Sends all following utterances to a WAV file at `path` (each overwrites
// it) instead of the sound server; null goes back to the sound server.
// Meant for tests. Any thread.
void VoiceOut_SetFile(const char *path);

// Opens the output of one utterance at `sampleRate`. The sound server's
// device is opened on first use and kept; without one the process says so
// once (trace channel 1) and plays into nothing, paced at real time so that
// words are still reported as they would be heard. Never null.
VoiceOut *VoiceOut_Open(int sampleRate);

// Plays samples, returning when they were taken (device), written (file) or
// their time has passed (no device). Returns early, with 0, once *cancel
// becomes non-zero; else 1.
int VoiceOut_Write(VoiceOut *out, const short *samples, int nSamples,
                   const std::atomic<int> *cancel);

// Drops what the device still holds of the utterance, as at once as the
// sound server allows; later writes play on. Null-safe.
void VoiceOut_Discard(VoiceOut *out);

// Ends the utterance: drops what the device still holds when `discard` is
// set, else lets it play out; finishes the WAV file. Null-safe.
void VoiceOut_Close(VoiceOut *out, int discard);

// 1 when the utterances go to the sound server's device, 0 when they go to
// a file or nowhere. Valid after the first VoiceOut_Open.
int VoiceOut_HasDevice();
