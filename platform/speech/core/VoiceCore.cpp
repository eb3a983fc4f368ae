// Voice core: see VoiceCore.h.
#include "platform/speech/core/VoiceCore.h"

#include <espeak-ng/speak_lib.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Length of the blocks espeak-ng hands back, in milliseconds: short, so that
// a stop or a pause takes effect quickly.
static const int kBlockMs = 40;

namespace {

// The state of the synthesis that is running (only one at a time).
struct Run {
    const VoiceCoreHandler *handler;
    std::vector<size_t> charStart;  // byte offset of each character, plus the end
    size_t samplesDone;             // samples handed back so far
    bool stopped;
    const std::string *text;  // the text being spoken
    size_t lastWordEnd;       // end of the last word reported
    bool anyWord;             // a word was reported
};

}  // namespace

static struct {
    std::mutex lock;                     // held by start, stop and each synthesis
    int starts;                          // VoiceCore_Start calls not yet undone
    int sampleRate;                      // output rate; 0 while stopped
    std::vector<VoiceCoreVoice> voices;  // read once at start
    Run *run;                            // the synthesis in progress, else null
} s;

static void copyText(char *dst, size_t capacity, const char *src) {
    snprintf(dst, capacity, "%s", src != nullptr ? src : "");
}

// "en-us" -> language "en", region "US"; "fr" -> "fr", "".
static void splitLanguage(const char *tag, VoiceCoreVoice *voice) {
    std::string text = tag != nullptr ? tag : "";
    size_t dash = text.find('-');
    std::string language = text.substr(0, dash);
    std::string region = dash == std::string::npos ? "" : text.substr(dash + 1);
    for (char &c : language) {
        c = (char)tolower((unsigned char)c);
    }
    for (char &c : region) {
        c = (char)toupper((unsigned char)c);
    }
    copyText(voice->language, sizeof voice->language, language.c_str());
    copyText(voice->region, sizeof voice->region, region.c_str());
}

static bool wordByte(unsigned char c) { return c >= 0x80 || isalnum(c) || c == '\''; }

// espeak-ng 1.51 reports the first word after a full stop at the space
// before it, one character long; such a mark is moved onto the word that
// follows and given that word's length.
static void snapToWord(const Run &run, size_t &from, size_t &to) {
    const std::string &text = *run.text;
    if (from < text.size() && wordByte((unsigned char)text[from])) {
        return;
    }
    size_t start = from;
    while (start < text.size() && !wordByte((unsigned char)text[start])) {
        start++;
    }
    if (start >= text.size()) {
        return;
    }
    size_t end = start;
    while (end < text.size() && wordByte((unsigned char)text[end])) {
        end++;
    }
    from = start;
    to = end;
}

static size_t byteOffset(const Run &run, int charIndex) {
    if (charIndex < 0) {
        return 0;
    }
    if ((size_t)charIndex >= run.charStart.size()) {
        return run.charStart.back();
    }
    return run.charStart[charIndex];
}

static int onSynth(short *wav, int nSamples, espeak_EVENT *events) {
    Run *run = s.run;
    if (run == nullptr || run->stopped) {
        return 1;
    }
    const VoiceCoreHandler &h = *run->handler;
    size_t chunkStart = run->samplesDone;
    int sent = 0;
    for (espeak_EVENT *e = events; e != nullptr && e->type != espeakEVENT_LIST_TERMINATED; e++) {
        // Sentence marks are made here from the words (espeak-ng reports
        // some sentences and not others); a word of no length is none.
        if (e->type != espeakEVENT_WORD || e->length <= 0) {
            continue;
        }
        int kind = kVoiceCoreWord;
        // Play the samples before the mark first.
        long at = (long)e->sample - (long)chunkStart;
        if (at > nSamples) {
            at = nSamples;
        }
        if (at > sent && wav != nullptr) {
            if (!h.audio(h.user, wav + sent, (int)at - sent)) {
                run->stopped = true;
                return 1;
            }
            sent = (int)at;
        }
        // espeak-ng counts characters from 1.
        size_t from = byteOffset(*run, e->text_position - 1);
        size_t to =
            byteOffset(*run, e->text_position - 1 + (kind == kVoiceCoreWord ? e->length : 0));
        if (kind == kVoiceCoreWord) {
            snapToWord(*run, from, to);
            // A sentence begins with the first word and after a full stop,
            // question or exclamation mark.
            bool newSentence = !run->anyWord;
            run->anyWord = true;
            const std::string &text = *run->text;
            for (size_t k = run->lastWordEnd; k < from && k < text.size();) {
                char c = text[k];
                if (!wordByte((unsigned char)c)) {
                    newSentence = newSentence || c == '.' || c == '!' || c == '?';
                    k++;
                    continue;
                }
                // espeak-ng speaks some short words with the word before
                // ("on the") and gives them no mark: such a word is reported
                // here, before the word that follows it, so that it is
                // highlighted in its turn rather than passed over.
                size_t end = k;
                while (end < from && wordByte((unsigned char)text[end])) {
                    end++;
                }
                if ((newSentence && !h.mark(h.user, kVoiceCoreSentence, k, 0)) ||
                    !h.mark(h.user, kVoiceCoreWord, k, end - k)) {
                    run->stopped = true;
                    return 1;
                }
                newSentence = false;
                k = end;
            }
            run->lastWordEnd = to;
            if (newSentence && !h.mark(h.user, kVoiceCoreSentence, from, 0)) {
                run->stopped = true;
                return 1;
            }
        }
        if (!h.mark(h.user, kind, from, to - from)) {
            run->stopped = true;
            return 1;
        }
    }
    if (wav != nullptr && nSamples > sent) {
        if (!h.audio(h.user, wav + sent, nSamples - sent)) {
            run->stopped = true;
            return 1;
        }
    }
    run->samplesDone += nSamples > 0 ? nSamples : 0;
    return 0;
}

int VoiceCore_Start() {
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.sampleRate > 0) {
        s.starts++;
        return 1;
    }
    int rate =
        espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kBlockMs, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        return 0;
    }
    espeak_SetSynthCallback(onSynth);
    s.voices.clear();
    const espeak_VOICE **list = espeak_ListVoices(nullptr);
    for (int i = 0; list != nullptr && list[i] != nullptr; i++) {
        VoiceCoreVoice voice{};
        copyText(voice.name, sizeof voice.name, list[i]->name);
        copyText(voice.identifier, sizeof voice.identifier, list[i]->identifier);
        // languages: a priority byte, then the language tag.
        splitLanguage(list[i]->languages != nullptr ? list[i]->languages + 1 : "", &voice);
        voice.gender = list[i]->gender;
        s.voices.push_back(voice);
    }
    s.sampleRate = rate;
    s.starts = 1;
    return 1;
}

void VoiceCore_Stop() {
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.starts > 0) {
        s.starts--;
    }
    // espeak-ng stays loaded: it cannot be started again in a process after
    // espeak_Terminate (its second start hangs).
}

int VoiceCore_SampleRate() {
    std::lock_guard<std::mutex> hold(s.lock);
    return s.sampleRate;
}

int VoiceCore_CountVoices() {
    std::lock_guard<std::mutex> hold(s.lock);
    return (int)s.voices.size();
}

int VoiceCore_GetVoice(int index, VoiceCoreVoice *out) {
    std::lock_guard<std::mutex> hold(s.lock);
    if (out == nullptr || index < 0 || (size_t)index >= s.voices.size()) {
        return 0;
    }
    *out = s.voices[index];
    return 1;
}

int VoiceCore_FindVoice(const char *name, VoiceCoreVoice *out) {
    if (name == nullptr || *name == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    for (const VoiceCoreVoice &voice : s.voices) {
        if (strcmp(voice.name, name) == 0) {
            if (out != nullptr) {
                *out = voice;
            }
            return 1;
        }
    }
    return 0;
}

int VoiceCore_Synth(const VoiceCoreRequest &request, const char *text, size_t nBytes,
                    const VoiceCoreHandler &handler) {
    if (text == nullptr || handler.audio == nullptr || handler.mark == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.starts == 0) {
        return 0;
    }
    std::string voice =
        request.identifier != nullptr && *request.identifier ? request.identifier : "en";
    if (request.variant != nullptr && *request.variant) {
        voice += "+";
        voice += request.variant;
    }
    if (espeak_SetVoiceByName(voice.c_str()) != EE_OK) {
        return 0;
    }
    espeak_SetParameter(espeakRATE, request.rate, 0);
    espeak_SetParameter(espeakVOLUME, request.volume, 0);
    espeak_SetParameter(espeakPITCH, request.pitch, 0);

    std::string copy(text, nBytes);
    Run run{&handler, {}, 0, false, &copy, 0, false};
    for (size_t i = 0; i < copy.size(); i++) {
        // Continuation bytes of UTF-8 start no character.
        if (((unsigned char)copy[i] & 0xC0) != 0x80) {
            run.charStart.push_back(i);
        }
    }
    run.charStart.push_back(copy.size());
    s.run = &run;
    espeak_ERROR rc = espeak_Synth(copy.c_str(), copy.size() + 1, 0, POS_CHARACTER, 0,
                                   espeakCHARS_UTF8, nullptr, nullptr);
    s.run = nullptr;
    if (rc != EE_OK && !run.stopped) {
        return 0;
    }
    return run.stopped ? 2 : 1;
}
