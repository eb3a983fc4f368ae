// Binding a speech engine library at run time: opens the library at a path
// and resolves every engine entry point (BabTTSApi.h). Binding fails, and
// leaves nothing open, when the path does not load or any entry point is
// missing; the reason is written for the caller's trace.
#pragma once

#include "platform/speech/core/BabTTSApi.h"

#include <cstddef>

// The engine's entry points, all non-null once bound.
struct BabTtsApi {
    BabTTS_Init_t Init;
    BabTTS_Uninit_t Uninit;
    BabTTS_GetNumVoices_t GetNumVoices;
    BabTTS_EnumVoices_t EnumVoices;
    BabTTS_GetVoiceInfo_t GetVoiceInfo;
    BabTTS_GetInstanceInfo_t GetInstanceInfo;
    BabTTS_Create_t Create;
    BabTTS_Open_t Open;
    BabTTS_Close_t Close;
    BabTTS_Speak_t Speak;
    BabTTS_Reset_t Reset;
    BabTTS_Pause_t Pause;
    BabTTS_Resume_t Resume;
    BabTTS_SetSettings_t SetSettings;
    BabTTS_GetSettings_t GetSettings;
    BabTTS_SetCallback_t SetCallback;
};

typedef struct BabLibrary BabLibrary;  // a bound library, opaque

// Binds the library at `path` and fills *api. Returns null - with the
// reason in `why` (nWhyBytes, may be 0) - when the library does not load or
// lacks an entry point. Unbind with BabLoad_Close.
BabLibrary *BabLoad_Open(const char *path, BabTtsApi *api, char *why, size_t nWhyBytes);

// Unbinds; null-safe, clears *library. The engine must be stopped first.
void BabLoad_Close(BabLibrary **library);
