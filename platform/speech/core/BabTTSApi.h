// The interface of the loadable speech engine library: the functions it
// exports (their names are the engine's own), its parameter numbers,
// message ids and flags, and the voice information record. Both the engine
// library of this project and the wrapper that binds an engine library at
// run time (BabLoad.h) use these declarations; any library exporting the
// functions with these types can be bound.
//
// Voice information record (148 bytes, filled by BabTTS_GetVoiceInfo and
// BabTTS_GetInstanceInfo):
//   offset size  content
//   0      32    voice name, NUL-terminated
//   32     32    speaker (the name shown to the user), NUL-terminated
//   64     32    language text, NUL-terminated
//   96     32    version text, NUL-terminated
//   128    12    reserved
//   140    4     gender, int32: 0 neutral, 1 female, 2 male
//   144    4     reserved
//
// Threads: the engine speaks on a thread of its own and calls the callback
// function there with (instance, message id, callback instance data,
// pointer to the message's data). For BABTTS_MSG_WORD the data points to
// two uint32 values: the word's position and length in units of the text
// (bytes for 8-bit text, UTF-16 units for BABTTS_TXT_UC2).
#pragma once

#include <cstdint>

typedef void *BabTtsInstance;

struct BabTtsVoiceInfo {
    char voiceName[32];
    char speaker[32];
    char language[32];
    char version[32];
    char reserved[12];
    int32_t gender;
    int32_t reserved2;
};
static_assert(sizeof(BabTtsVoiceInfo) == 148, "the engine's record is 148 bytes");

// Result codes (0 is success); the texts are the wrapper's.
enum {
    E_BABTTS_NOERROR = 0,
    E_BABTTS_NOTVALIDPARAMETER = -10,
    E_BABTTS_NOTIMPLEMENTED = -21,
    E_BABTTS_NOMEM = -1,
    E_BABTTS_SPEAKERROR = -4,
    E_BABTTS_NOTINITIALIZED = -25,
};

// Parameters of BabTTS_SetSettings / BabTTS_GetSettings.
enum {
    BABTTS_PARAM_PITCH = 2,
    BABTTS_PARAM_SPEED = 3,
    BABTTS_PARAM_VOLUMERATIO = 11,
    BABTTS_PARAM_CBINSTANCE = 12,
    BABTTS_PARAM_MSGMASK = 17,
    BABTTS_PARAM_READINGMODE = 18,
    BABTTS_PARAM_PAUSEPUNCT = 19,
    BABTTS_PARAM_PAUSECOMMA = 21,
    BABTTS_PARAM_PAUSESPELL = 23,
};

// Messages, and the bits of BABTTS_PARAM_MSGMASK that let them through.
enum {
    BABTTS_MSG_WORD = 0x2004,
    BABTTS_MSG_SENTENCE = 0x2005,
    BABTTS_MSG_TEXTEND = 0x2009,
    BABTTS_MSGMASK_WORD = 0x01,
    BABTTS_MSGMASK_SENTENCE = 0x02,
    BABTTS_MSGMASK_TEXTEND = 0x40,
};

// Flags.
enum : uint32_t {
    BABTTS_ASYNC = 0x40000000u,
    BABTTS_TXT_UC2 = 4,
    BABTTS_TXT_MACROMAN = 0x10,
    BABTTS_USEDEFDICT = 4,
    BABTTS_CB_FUNCTION = 2,
    BABTTS_READ_WORD = 0x800000,
    BABTTS_READ_TEXT = 0x400000,
};

typedef int (*BabTtsCallback)(BabTtsInstance instance, uint32_t msgId, intptr_t cbInstance,
                              intptr_t data);

// The entry points, as pointer types for the loader.
typedef int (*BabTTS_Init_t)(void);  // nonzero on success
typedef void (*BabTTS_Uninit_t)(void);
typedef int (*BabTTS_GetNumVoices_t)(void);
typedef int (*BabTTS_EnumVoices_t)(int index, char *name);  // name: at least 50 bytes
typedef int (*BabTTS_GetVoiceInfo_t)(const char *voiceName, BabTtsVoiceInfo *info);
typedef int (*BabTTS_GetInstanceInfo_t)(BabTtsInstance instance, BabTtsVoiceInfo *info);
typedef BabTtsInstance (*BabTTS_Create_t)(void);
typedef int (*BabTTS_Open_t)(BabTtsInstance instance, const char *voiceName, uint32_t flags);
typedef int (*BabTTS_Close_t)(BabTtsInstance instance);
typedef int (*BabTTS_Speak_t)(BabTtsInstance instance, const void *text, uint32_t flags);
typedef int (*BabTTS_Reset_t)(BabTtsInstance instance);
typedef int (*BabTTS_Pause_t)(BabTtsInstance instance);
typedef int (*BabTTS_Resume_t)(BabTtsInstance instance);
typedef int (*BabTTS_SetSettings_t)(BabTtsInstance instance, int parameter, intptr_t value);
typedef int (*BabTTS_GetSettings_t)(BabTtsInstance instance, int parameter, intptr_t *value);
typedef int (*BabTTS_SetCallback_t)(BabTtsInstance instance, BabTtsCallback fn, int mode);
