// An engine library that lacks most entry points: binding it must fail
// cleanly.
extern "C" __attribute__((visibility("default"))) int BabTTS_Init(void) { return 1; }
extern "C" __attribute__((visibility("default"))) void BabTTS_Uninit(void) {}
extern "C" __attribute__((visibility("default"))) int BabTTS_GetNumVoices(void) { return 0; }
