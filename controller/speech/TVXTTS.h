// Speech facade: the one speech interface of the program. It hides the two
// speech engines - the platform voices (Synth.h) and the loadable engine's
// voices (ATW.h) - behind one active voice object, keeps the list of voices
// offered to the user, picks a voice by name or by the vocabulary's
// language, maps the program's rate, pitch and volume onto each engine's,
// applies the pronunciation exceptions before speaking and maps the spoken
// word positions back to the caller's text, and offers a preview mode in
// which the settings pages try voices without changing the active one.
//
// Design
// - Four voice objects, at most one per slot: platform preview, engine
//   preview, platform voice, engine voice. The active object is the first
//   of these that exists. Outside preview mode exactly one of the last two
//   exists after a successful start (making one disposes the other).
// - The engine is used when its wrapper starts at initialisation; once it
//   fails, the program stays with the platform voices.
// - The voice list is rebuilt once on a background thread after start. It
//   is built apart and published whole: a reader sees the old list or the
//   new one, never a half-built one. Names handed out stay valid until
//   TVXTTS_DeInit.
// - Everything else runs on the main thread; both wrappers deliver their
//   word and done events on the main loop.
//
// Units: volume 0..1; rate in words per minute (the engine's voices map
// 120..250 onto their factor 0.3..3.0); pitch as the program's setting.
#pragma once

// The word callback gets the start of the spoken word in UTF-16 units of
// the text given to TVXTTS_Speak; the done callback the wrapper's data.
typedef void (*TVXTTSWordFunc)(int position);
typedef void (*TVXTTSDoneFunc)(void *data);

// Starts the wrappers and makes the default voice object. 1 on success; 0
// when already initialised (after tearing down) or when the platform voices
// cannot start.
unsigned char TVXTTS_Init(void *unused);
void TVXTTS_DeInit();
int TVXTTS_IsInitialized();

// The voice list: count (rebuilding first when `rebuild` is non-zero) and
// the name at an index (null outside the list). Any thread.
int TVXTTS_GetNumVoices(int rebuild);
const unsigned short *TVXTTS_GetVoiceNameAt(int index);
bool TVXTTS_IsAcapelaVoiceName(const unsigned short *name, int *out);

void TVXTTS_SetPronunciationExceptionsEnabled(int enabled);
int TVXTTS_IsPronunciationExceptionsEnabled();

// Speaking; 0 for null text or without an active object.
unsigned char TVXTTS_Speak(const unsigned short *text);
unsigned char TVXTTS_SpeakWithoutPronunciationException(const unsigned short *text);
unsigned char TVXTTS_PauseSpeak();
unsigned char TVXTTS_CancelSpeak();
unsigned char TVXTTS_IsBusy();
// Silences the platform voices at once from any thread, until the next
// cancel or speech (PlatSpeech_Hush); the engine's voices are not reached.
// 1 when done.
unsigned char TVXTTS_Hush();

// Callbacks are stored only while initialised; both start disabled.
void TVXTTS_SetWordCallback(TVXTTSWordFunc fn);
void TVXTTS_SetSpeechDoneCallback(TVXTTSDoneFunc fn);
int TVXTTS_SetWordCallbackEnabled(int enabled);
int TVXTTS_IsWordCallbackEnabled();
int TVXTTS_SetSpeechDoneCallbackEnabled(int enabled);
int TVXTTS_IsSpeechDoneCallbackEnable();

// Voices. Null or empty name: the default voice.
unsigned char TVXTTS_SetVoice(const unsigned short *name);
unsigned char TVXTTS_SetVoiceByLanguage(const unsigned short *language);
int TVXTTS_GetBestVoiceForLanguage(const unsigned short *language, unsigned short *buffer,
                                   int capacity);
const unsigned short *TVXTTS_GetVoice();
// 1 when the voice of that name speaks the vocabulary language (null: US
// English): one of the engine voices named for it, or a platform voice of
// its language in any region. 0 otherwise, also for a language the program
// has no voices for.
int TVXTTS_IsVoiceOfLanguage(const unsigned short *name, const unsigned short *language);
unsigned char TVXTTS_IsUsingAcapelaBabTTS();

unsigned char TVXTTS_SetAcapelaBabWordPauseEnabled(int on);
unsigned char TVXTTS_IsAcapelaBabWordPauseEnabled();
unsigned char TVXTTS_SetAcapelaBabPunctuationPauseEnabled(int on);
unsigned char TVXTTS_IsAcapelaBabPunctuationPauseEnabled();

unsigned char TVXTTS_SetVolume(float volume);
float TVXTTS_GetVolume();
unsigned char TVXTTS_SetRate(int wordsPerMinute);
int TVXTTS_GetRate();
unsigned char TVXTTS_SetPitch(int pitch);
int TVXTTS_GetPitch();

// Preview mode.
int TVXTTS_BeginCloneMode();
int TVXTTS_IsInCloneMode();
int TVXTTS_EndCloneMode(int keep);
