// Audio output of the voice core: the sound server's device through
// pcaudiolib, a WAV file for tests, or nothing at real-time pace.
//
// WAV file layout (little-endian, 16-bit mono PCM):
//   offset size  content
//   0      4     "RIFF"
//   4      4     36 + data bytes
//   8      4     "WAVE"
//   12     4     "fmt "
//   16     4     16
//   20     2     1 (PCM)
//   22     2     1 channel
//   24     4     sample rate
//   28     4     sample rate x 2 (bytes per second)
//   32     2     2 (block align)
//   34     2     16 (bits per sample)
//   36     4     "data"
//   40     4     data bytes
//   44     ...   samples
// The two sizes are written when the utterance ends.
#include "platform/speech/core/VoiceCore.h"

#include <pcaudiolib/audio.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

struct VoiceOut {
    FILE *file;            // the WAV file, or null
    audio_object *device;  // the sound server's device, or null
    int sampleRate;
    uint64_t nSamples;                            // samples written so far
    std::chrono::steady_clock::time_point start;  // pacing without a device
};

static struct {
    std::mutex lock;       // guards the fields below
    std::string filePath;  // tests' WAV file; empty: the sound server
    audio_object *device;  // opened on first use and kept
    int deviceRate;        // rate the device was opened at
    bool deviceTried;      // the first attempt was made
    bool warned;           // "no audio device" was said
} s;

static void putLE(unsigned char *p, uint32_t value, int nBytes) {
    for (int i = 0; i < nBytes; i++) {
        p[i] = (unsigned char)(value >> (8 * i));
    }
}

static void writeHeader(FILE *file, int sampleRate, uint32_t dataBytes) {
    unsigned char h[44];
    memcpy(h, "RIFF", 4);
    putLE(h + 4, 36 + dataBytes, 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    putLE(h + 16, 16, 4);
    putLE(h + 20, 1, 2);
    putLE(h + 22, 1, 2);
    putLE(h + 24, (uint32_t)sampleRate, 4);
    putLE(h + 28, (uint32_t)sampleRate * 2, 4);
    putLE(h + 32, 2, 2);
    putLE(h + 34, 16, 2);
    memcpy(h + 36, "data", 4);
    putLE(h + 40, dataBytes, 4);
    fseek(file, 0, SEEK_SET);
    fwrite(h, 1, sizeof h, file);
}

void VoiceOut_SetFile(const char *path) {
    std::lock_guard<std::mutex> hold(s.lock);
    s.filePath = path != nullptr ? path : "";
}

// The device, opened once; null when the machine has no sound server or
// sound card. Called with s.lock held.
static audio_object *device(int sampleRate) {
    if (s.device != nullptr && s.deviceRate != sampleRate) {
        audio_object_close(s.device);
        if (audio_object_open(s.device, AUDIO_OBJECT_FORMAT_S16LE, sampleRate, 1) != 0) {
            audio_object_destroy(s.device);
            s.device = nullptr;
        }
        s.deviceRate = sampleRate;
    }
    if (!s.deviceTried) {
        s.deviceTried = true;
        audio_object *object = create_audio_device_object(nullptr, "Tavix", "Speech");
        if (object != nullptr &&
            audio_object_open(object, AUDIO_OBJECT_FORMAT_S16LE, sampleRate, 1) == 0) {
            s.device = object;
            s.deviceRate = sampleRate;
        } else if (object != nullptr) {
            audio_object_destroy(object);
        }
    }
    if (s.device == nullptr && !s.warned) {
        s.warned = true;
        fprintf(stderr, "speech: no audio device; speaking without sound\n");
    }
    return s.device;
}

VoiceOut *VoiceOut_Open(int sampleRate) {
    VoiceOut *out = new VoiceOut{};
    out->sampleRate = sampleRate > 0 ? sampleRate : 22050;
    out->start = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.filePath.empty()) {
        out->file = fopen(s.filePath.c_str(), "wb");
        if (out->file != nullptr) {
            writeHeader(out->file, out->sampleRate, 0);
            return out;
        }
    }
    out->device = device(out->sampleRate);
    return out;
}

int VoiceOut_Write(VoiceOut *out, const short *samples, int nSamples,
                   const std::atomic<int> *cancel) {
    if (out == nullptr || samples == nullptr || nSamples <= 0) {
        return 1;
    }
    if (cancel != nullptr && cancel->load() != 0) {
        return 0;
    }
    if (out->file != nullptr) {
        // 16-bit little-endian, as the machine holds them on x86-64 and arm64.
        fwrite(samples, sizeof(short), (size_t)nSamples, out->file);
        out->nSamples += nSamples;
        return 1;
    }
    if (out->device != nullptr) {
        // Writes block while the server's buffer is full, which paces us.
        audio_object_write(out->device, samples, (size_t)nSamples * sizeof(short));
        out->nSamples += nSamples;
        return cancel == nullptr || cancel->load() == 0;
    }
    out->nSamples += nSamples;
    auto due = out->start + std::chrono::microseconds(out->nSamples * 1000000 / out->sampleRate);
    while (std::chrono::steady_clock::now() < due) {
        if (cancel != nullptr && cancel->load() != 0) {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 1;
}

void VoiceOut_Discard(VoiceOut *out) {
    if (out == nullptr || out->device == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    audio_object_flush(out->device);
}

void VoiceOut_Close(VoiceOut *out, int discard) {
    if (out == nullptr) {
        return;
    }
    if (out->file != nullptr) {
        writeHeader(out->file, out->sampleRate, (uint32_t)(out->nSamples * 2));
        fclose(out->file);
    } else if (out->device != nullptr) {
        std::lock_guard<std::mutex> hold(s.lock);
        if (discard) {
            audio_object_flush(out->device);
        } else {
            audio_object_drain(out->device);
        }
    }
    delete out;
}

int VoiceOut_HasDevice() {
    std::lock_guard<std::mutex> hold(s.lock);
    return s.device != nullptr;
}
