// The project's loadable speech engine library: the engine functions of
// BabTTSApi.h over the voice core (espeak-ng), with voices of its own - each
// an espeak-ng voice with a variant, under a speaker name.
//
// Design
// - One engine thread speaks the instances' texts in order; every message
//   goes to an instance's callback function on that thread.
// - Instance handles come from callers: each is checked against the set of
//   live instances before use; an unknown handle gets
//   E_BABTTS_NOTVALIDPARAMETER.
// - The callback instance data is taken when a text is handed over, so
//   every message of a text carries the value that was set for it.
// - Reset and Close never wait for the engine thread, so a callback may
//   call them; a reset text sends no more messages after the one in
//   progress.
// - Word positions count units of the text as given: bytes for 8-bit
//   text, UTF-16 units for BABTTS_TXT_UC2.
#include "platform/speech/core/BabTTSApi.h"
#include "platform/speech/core/VoiceCore.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Turns callers' texts into sound and progress messages on a single background thread. BabTTS_Init
// starts the thread, BabTTS_Create and BabTTS_Open set up an instance with a voice, and
// BabTTS_Speak converts the text to UTF-8 and queues it as a Job. The thread takes jobs from the
// front of the queue and runs VoiceCore_Synth, which calls back into onAudio to play blocks and
// onMark to post messages. Shared state sits in s under s.lock. The calls that stop a text only
// set its cancel flag and wake the thread, which ends the text at its next check.
#define BAB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// voiceName is the key that voiceIndex matches, and identifier and variant go to the voice core.
// The other fields are only reported, through fillInfo.
struct VoiceDef {
    const char *voiceName, *speaker, *language, *identifier, *variant;
    int gender;
};

// The engine's voices, in enumeration order.
const VoiceDef kVoices[] = {
    {"alice22k", "Alice", "British", "gmw/en", "f2", 1},
    {"ryan22k", "Ryan", "USEnglish", "gmw/en-US", "m3", 2},
    {"heather22k", "Heather", "USEnglish", "gmw/en-US", "f4", 1},
    {"claire22k", "Claire", "French", "roa/fr", "f3", 1},
    {"louise22k", "Louise", "CanadianFrench", "roa/fr", "f1", 1},
    {"ines22k", "Ines", "Spanish", "roa/es", "f5", 1},
    {"klaus22k", "Klaus", "German", "gmw/de", "m2", 2},
};
const int kNumVoices = (int)(sizeof kVoices / sizeof kVoices[0]);

// One text, shared by the queue, the instance and the engine thread, so it lives until the last of
// them lets go. Everything except cancel is filled in before the job is queued and stays fixed,
// which is why the engine thread may read the text and the unit map without the lock.
struct Job {
    std::string utf8;                  // the text for the synthesizer
    // The UTF-16 text "é a" becomes the bytes C3 A9 20 61 and the map 0, 0, 1, 2, 3: both bytes of
    // "é" point to unit 0, and the last entry is the length in units.
    std::vector<uint32_t> unitOfByte;  // caller's unit of each UTF-8 byte, plus the end
    intptr_t cbInstance;
    intptr_t msgMask;
    // Goes from 0 to 1 and never back, as a new text gets a new Job. It is atomic because
    // VoiceOut_Write and the handlers read it without s.lock.
    std::atomic<int> cancel{0};
};

// The fields are guarded by s.lock. The engine thread holds its own shared_ptr while it speaks, so
// BabTTS_Close can drop the instance in the middle of a text without freeing it under the thread.
struct Instance {
    int voice = -1;  // index into kVoices once opened
    std::map<int, intptr_t> settings;
    BabTtsCallback callback = nullptr;
    bool paused = false;
    // The latest text given to BabTTS_Speak, waiting or being spoken, and the one that a reset or
    // close cancels. It can stay set after a cancel; cancelling it again changes nothing.
    std::shared_ptr<Job> current;
};

}  // namespace

static struct {
    std::mutex lock;  // guards everything below
    // The engine thread waits on this in two places: for work in workerMain and for the end of a
    // pause in onAudio. Code that changes the queue, quit, paused or a cancel flag has to notify
    // it, or the thread may sleep on.
    std::condition_variable changed;
    bool started = false;
    bool quit = false;
    // On the heap: a program ending without BabTTS_Uninit must not be
    // ended by the destructor of a running thread.
    std::thread *worker = nullptr;
    std::map<BabTtsInstance, std::shared_ptr<Instance>> live;
    std::deque<std::pair<BabTtsInstance, std::shared_ptr<Job>>> queue;
} s;

// Call with s.lock held. The handle is only compared as a key and never dereferenced, so a closed
// or made-up one gives null instead of a bad read.
static std::shared_ptr<Instance> find(BabTtsInstance handle) {
    auto it = s.live.find(handle);
    return it == s.live.end() ? nullptr : it->second;
}

// ---- text ------------------------------------------------------------------

static void appendUtf8(uint32_t c, uint32_t unit, Job &job) {
    char bytes[4];
    // Number of UTF-8 bytes for the code point. The loop below fills the trailing bytes from the
    // last to the second, six bits each, and leaves the top bits in c for the lead byte.
    int n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (n == 1) {
        bytes[0] = (char)c;
    } else {
        for (int k = n - 1; k > 0; k--) {
            bytes[k] = (char)(0x80 | (c & 0x3F));
            c >>= 6;
        }
        // The shift yields the lead byte's marker once cut to eight bits: 0xC0 for n = 2, 0xE0 for
        // 3, 0xF0 for 4. For U+20AC, n is 3, c is down to 2 here, and the bytes are E2 82 AC.
        bytes[0] = (char)((0xF00 >> n) | c);
    }
    job.utf8.append(bytes, n);
    // One map entry per byte keeps unitOfByte in step with utf8, so a byte position indexes it
    // directly.
    job.unitOfByte.insert(job.unitOfByte.end(), n, unit);
}

// Mac OS Roman byte -> code point, through iconv.
static uint32_t fromMacRoman(unsigned char byte) {
    if (byte < 0x80) {
        return byte;
    }
    static uint32_t table[128];
    static std::once_flag once;
    // The table is built on the first byte above 0x7F. BabTTS_Speak converts outside s.lock, so
    // several callers can arrive here at once, and call_once lets one of them build it while the
    // others wait.
    std::call_once(once, [] {
        // Naming the byte order keeps iconv from putting a byte order mark in front, which would
        // use up the four bytes meant for the code point.
        iconv_t cd = iconv_open("UTF-32LE", "MACINTOSH");
        for (int i = 0; i < 128; i++) {
            char in = (char)(0x80 + i);
            uint32_t out = '?';
            char *pin = &in, *pout = reinterpret_cast<char *>(&out);
            size_t nin = 1, nout = 4;
            if (cd == (iconv_t)-1 || iconv(cd, &pin, &nin, &pout, &nout) == (size_t)-1) {
                // Without a converter, or for a byte it rejects, the entry becomes a question
                // mark, so speech goes on with a substitute.
                out = '?';
            }
            table[i] = out;
        }
        if (cd != (iconv_t)-1) {
            iconv_close(cd);
        }
    });
    return table[byte - 0x80];
}

// Fills utf8 and unitOfByte from a zero-terminated text; for BABTTS_TXT_UC2 the terminator is a
// 16-bit zero, and that flag wins over BABTTS_TXT_MACROMAN. Each path ends by pushing the text's
// length, so the map has one entry more than utf8 has bytes and is never empty.
static void convert(const void *text, uint32_t flags, Job &job) {
    if (flags & BABTTS_TXT_UC2) {
        // The caller's text need not be aligned for 16-bit reads.
        const unsigned char *bytes = static_cast<const unsigned char *>(text);
        auto u = [bytes](uint32_t k) {
            uint16_t unit;
            memcpy(&unit, bytes + 2 * (size_t)k, 2);
            return (uint32_t)unit;
        };
        uint32_t i = 0;
        for (; u(i) != 0; i++) {
            uint32_t c = u(i), start = i;
            // Reading unit i + 1 stays inside the text, since unit i is not the terminator. The
            // pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; its four UTF-8 bytes all
            // map to the first unit of the pair.
            if (c >= 0xD800 && c < 0xDC00 && u(i + 1) >= 0xDC00 && u(i + 1) < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (u(i + 1) - 0xDC00);
                i++;
            } else if (c >= 0xD800 && c < 0xE000) {
                // A surrogate without its partner has no valid UTF-8 form, so the replacement
                // character stands in and still counts as one unit.
                c = 0xFFFD;
            }
            appendUtf8(c, start, job);
        }
        job.unitOfByte.push_back(i);
        return;
    }
    const unsigned char *b = static_cast<const unsigned char *>(text);
    uint32_t i = 0;
    for (; b[i] != 0; i++) {
        if (flags & BABTTS_TXT_MACROMAN) {
            appendUtf8(fromMacRoman(b[i]), i, job);
        } else {
            // Plain 8-bit text is taken as UTF-8 and counted in bytes.
            job.utf8.push_back((char)b[i]);
            job.unitOfByte.push_back(i);
        }
    }
    job.unitOfByte.push_back(i);
}

// ---- the engine's thread -----------------------------------------------------

namespace {
// Lives on workerMain's stack for one text and travels through the voice core as the handler's
// user pointer.
struct Speaking {
    BabTtsInstance handle;
    std::shared_ptr<Instance> instance;
    std::shared_ptr<Job> job;
    VoiceOut *out;
};
}  // namespace

// Calls the instance's callback (outside the lock) unless the text was
// reset or the message is masked out.
static void post(Speaking &sp, uint32_t msgId, int maskBit, intptr_t data) {
    BabTtsCallback fn;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        fn = sp.instance->callback;
        // The cancel flag is set under this same lock, so once BabTTS_Reset has returned, no
        // further message of the text gets past this check.
        if (sp.job->cancel.load() != 0 || (sp.job->msgMask & maskBit) == 0) {
            return;
        }
    }
    // The lock is released by now because the callback may call the exported functions, which take
    // s.lock; the mutex is not recursive, so holding it here would deadlock.
    if (fn != nullptr) {
        fn(sp.handle, msgId, sp.job->cbInstance, data);
    }
}

static int onAudio(void *user, const short *samples, int nSamples) {
    Speaking &sp = *static_cast<Speaking *>(user);
    {
        std::unique_lock<std::mutex> hold(s.lock);
        // A pause holds the synthesis here, between two blocks. Cancelling also ends the wait,
        // otherwise a paused text could not be reset or closed. Texts queued behind this one wait
        // too, as there is one engine thread.
        s.changed.wait(hold, [&] { return !sp.instance->paused || sp.job->cancel.load() != 0; });
    }
    // Runs without s.lock because the write can block for as long as the sound takes, and the
    // exported functions must stay usable meanwhile. A 0 makes VoiceCore_Synth stop and return 2.
    return VoiceOut_Write(sp.out, samples, nSamples, &sp.job->cancel) && sp.job->cancel.load() == 0;
}

static int onMark(void *user, int kind, size_t bytePos, size_t nBytes) {
    Speaking &sp = *static_cast<Speaking *>(user);
    if (kind == kVoiceCoreWord) {
        // The index of the end entry. Clamping to it keeps a mark that reaches past the text
        // inside the map.
        size_t last = sp.job->unitOfByte.size() - 1;
        uint32_t from = sp.job->unitOfByte[std::min(bytePos, last)];
        uint32_t to = sp.job->unitOfByte[std::min(bytePos + nBytes, last)];
        // The message carries a start and a length in the caller's units. In "é a" as UTF-16, the
        // word "a" is byte 3, length 1, giving from = 2, to = 3 and so {2, 1}. The array is on
        // this stack, so the callback has to copy the values it wants to keep.
        uint32_t word[2] = {from, to - from};
        post(sp, BABTTS_MSG_WORD, BABTTS_MSGMASK_WORD, reinterpret_cast<intptr_t>(word));
    } else {
        post(sp, BABTTS_MSG_SENTENCE, BABTTS_MSGMASK_SENTENCE, 0);
    }
    return sp.job->cancel.load() == 0;
}

// Holds s.lock except while a text is being synthesised and its messages are sent. A skipped job
// goes straight back to the wait with the lock still held.
static void workerMain() {
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;) {
        s.changed.wait(hold, [] { return s.quit || !s.queue.empty(); });
        if (s.quit) {
            return;
        }
        // This copies the pair; a reference into the queue would dangle after pop_front.
        auto [handle, job] = s.queue.front();
        s.queue.pop_front();
        std::shared_ptr<Instance> instance = find(handle);
        // A reset or replaced text stays in the queue with its flag set and is dropped here, as is
        // one whose instance was closed.
        if (instance == nullptr || job->cancel.load() != 0 || instance->voice < 0) {
            continue;
        }
        // Voice, speed and volume are read when the text's turn comes, so changes made while it
        // waits in the queue still apply. The instance data and message mask were fixed in
        // BabTTS_Speak.
        const VoiceDef &voice = kVoices[instance->voice];
        // Speed and volume are percentages of the voice's own.
        int rate = (int)(175 * instance->settings[BABTTS_PARAM_SPEED] / 100);
        int volume = (int)(instance->settings[BABTTS_PARAM_VOLUMERATIO]);
        // Speed 100 gives 175 words per minute; 40 gives 70, raised to 80, and 300 gives 525, cut
        // to 450. BabTTS_SetSettings stores values unchecked, so this is where they are brought
        // into the voice core's ranges.
        VoiceCoreRequest request{voice.identifier, voice.variant, std::max(80, std::min(450, rate)),
                                 std::max(0, std::min(200, volume)), 50};
        hold.unlock();
        Speaking sp{handle, instance, job, VoiceOut_Open(VoiceCore_SampleRate())};
        VoiceCoreHandler handler{onAudio, onMark, &sp};
        int rc = VoiceCore_Synth(request, job->utf8.data(), job->utf8.size(), handler);
        // A cancelled text drops its remaining sound. Otherwise this lets the sound play out, so
        // the text-end message below comes after the last sample and not just after the last
        // write.
        VoiceOut_Close(sp.out, job->cancel.load() != 0);
        if (rc == 1) {
            post(sp, BABTTS_MSG_TEXTEND, BABTTS_MSGMASK_TEXTEND, 0);
        }
        hold.lock();
        // A callback may have started a new text on this instance meanwhile. Then current points
        // to that job, and neither it nor its pause state may be cleared here.
        if (instance->current == job) {
            instance->current = nullptr;
            instance->paused = false;
        }
    }
}

// ---- exported functions ------------------------------------------------------

BAB_EXPORT int BabTTS_Init(void) {
    std::lock_guard<std::mutex> hold(s.lock);
    // Repeated calls are not counted, so a single BabTTS_Uninit ends the engine however often this
    // was called.
    if (s.started) {
        return 1;
    }
    if (!VoiceCore_Start()) {
        return 0;
    }
    s.started = true;
    // Must be cleared before the thread starts, since workerMain returns as soon as it sees quit
    // set.
    s.quit = false;
    s.worker = new std::thread(workerMain);
    return 1;
}

BAB_EXPORT void BabTTS_Uninit(void) {
    // On the heap: a program ending without BabTTS_Uninit must not be
    // ended by the destructor of a running thread.
    std::thread *worker = nullptr;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (!s.started) {
            return;
        }
        for (auto &entry : s.queue) {
            entry.second->cancel = 1;
        }
        // The text being spoken has already left the queue and is reached only through its
        // instance. The flags must be set before the containers are cleared, or the thread would
        // speak on and delay the join below.
        for (auto &entry : s.live) {
            if (entry.second->current != nullptr) {
                entry.second->current->cancel = 1;
            }
        }
        s.queue.clear();
        s.live.clear();
        s.quit = true;
        s.started = false;
        worker = s.worker;
        s.worker = nullptr;
    }
    s.changed.notify_all();
    // Joining happens outside the lock, because the engine thread needs s.lock to finish its text
    // and see quit. A thread cannot join itself, hence the check for a call from a callback.
    if (worker != nullptr && worker->get_id() != std::this_thread::get_id()) {
        worker->join();
        delete worker;
    } else if (worker != nullptr) {
        // Stopped from one of its own callbacks: it ends by itself.
        worker->detach();
        delete worker;
    }
    VoiceCore_Stop();
}

BAB_EXPORT int BabTTS_GetNumVoices(void) { return kNumVoices; }

BAB_EXPORT int BabTTS_EnumVoices(int index, char *name) {
    if (name == nullptr || index < 0 || index >= kNumVoices) {
        return E_BABTTS_NOTVALIDPARAMETER;
    }
    // The caller's buffer must hold 50 bytes; a longer name would be cut to 49 characters and the
    // terminator.
    snprintf(name, 50, "%s", kVoices[index].voiceName);
    return E_BABTTS_NOERROR;
}

// The index must be valid, as the callers check. Zeroing first leaves no stale bytes in fields
// that are not set here.
static void fillInfo(int voice, BabTtsVoiceInfo *info) {
    memset(info, 0, sizeof *info);
    snprintf(info->voiceName, sizeof info->voiceName, "%s", kVoices[voice].voiceName);
    snprintf(info->speaker, sizeof info->speaker, "%s", kVoices[voice].speaker);
    snprintf(info->language, sizeof info->language, "%s", kVoices[voice].language);
    snprintf(info->version, sizeof info->version, "%s", "1.0");
    info->gender = kVoices[voice].gender;
}

// Exact, case-sensitive match; -1 for a null or unknown name.
static int voiceIndex(const char *voiceName) {
    for (int i = 0; voiceName != nullptr && i < kNumVoices; i++) {
        if (strcmp(kVoices[i].voiceName, voiceName) == 0) {
            return i;
        }
    }
    return -1;
}

// Reads only the constant table, so it needs no lock and works before BabTTS_Init.
BAB_EXPORT int BabTTS_GetVoiceInfo(const char *voiceName, BabTtsVoiceInfo *info) {
    int voice = voiceIndex(voiceName);
    if (voice < 0 || info == nullptr) {
        return E_BABTTS_NOTVALIDPARAMETER;
    }
    fillInfo(voice, info);
    return E_BABTTS_NOERROR;
}

BAB_EXPORT int BabTTS_GetInstanceInfo(BabTtsInstance handle, BabTtsVoiceInfo *info) {
    std::lock_guard<std::mutex> hold(s.lock);
    std::shared_ptr<Instance> instance = find(handle);
    if (instance == nullptr || instance->voice < 0 || info == nullptr) {
        return E_BABTTS_NOTVALIDPARAMETER;
    }
    fillInfo(instance->voice, info);
    return E_BABTTS_NOERROR;
}

BAB_EXPORT BabTtsInstance BabTTS_Create(void) {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.started) {
        return nullptr;
    }
    auto instance = std::make_shared<Instance>();
    // These keys are the complete set of parameters: BabTTS_SetSettings and BabTTS_GetSettings
    // refuse a key that is not here, and the engine thread relies on the ones it reads being
    // present.
    instance->settings = {
        {BABTTS_PARAM_PITCH, 100},       {BABTTS_PARAM_SPEED, 100},
        {BABTTS_PARAM_VOLUMERATIO, 100}, {BABTTS_PARAM_CBINSTANCE, 0},
        {BABTTS_PARAM_MSGMASK, 0},       {BABTTS_PARAM_READINGMODE, BABTTS_READ_TEXT},
        {BABTTS_PARAM_PAUSEPUNCT, 0},    {BABTTS_PARAM_PAUSECOMMA, 0},
        {BABTTS_PARAM_PAUSESPELL, 0}};
    // The object's address serves as the handle, unique among live instances because the map keeps
    // each object alive.
    BabTtsInstance handle = instance.get();
    s.live[handle] = instance;
    return handle;
}

BAB_EXPORT int BabTTS_Open(BabTtsInstance handle, const char *voiceName, uint32_t flags) {
    (void)flags;
    std::lock_guard<std::mutex> hold(s.lock);
    std::shared_ptr<Instance> instance = find(handle);
    int voice = voiceIndex(voiceName);
    if (instance == nullptr || voice < 0) {
        return E_BABTTS_NOTVALIDPARAMETER;
    }
    // Opening again just switches the voice; a text already being spoken keeps the one it started
    // with.
    instance->voice = voice;
    return E_BABTTS_NOERROR;
}

BAB_EXPORT int BabTTS_Close(BabTtsInstance handle) {
    std::lock_guard<std::mutex> hold(s.lock);
    std::shared_ptr<Instance> instance = find(handle);
    if (instance == nullptr) {
        return E_BABTTS_NOTVALIDPARAMETER;
    }
    if (instance->current != nullptr) {
        instance->current->cancel = 1;
    }
    // Stops a message that has not fetched its callback yet. The object itself lasts until the
    // engine thread lets go of it.
    instance->callback = nullptr;
    s.live.erase(handle);
    s.changed.notify_all();
    return E_BABTTS_NOERROR;
}

BAB_EXPORT int BabTTS_Speak(BabTtsInstance handle, const void *text, uint32_t flags) {
    if (text == nullptr) {
        return E_BABTTS_NOTVALIDPARAMETER;
    }
    if (!(flags & BABTTS_ASYNC)) {
        return E_BABTTS_NOTIMPLEMENTED;
    }
    auto job = std::make_shared<Job>();
    // Converted before the lock is taken, so a long text does not hold up the engine thread or
    // other callers. The job has its own copy, so the caller may free the text after the call.
    convert(text, flags, *job);
    std::lock_guard<std::mutex> hold(s.lock);
    std::shared_ptr<Instance> instance = find(handle);
    if (instance == nullptr || instance->voice < 0) {
        return E_BABTTS_NOTVALIDPARAMETER;
    }
    // A new text replaces the instance's previous one, spoken or still queued, instead of
    // following it. Texts of other instances keep their places.
    if (instance->current != nullptr) {
        instance->current->cancel = 1;
    }
    job->cbInstance = instance->settings[BABTTS_PARAM_CBINSTANCE];
    job->msgMask = instance->settings[BABTTS_PARAM_MSGMASK];
    instance->current = job;
    // A pause belongs to the text it was set on, so the new one starts unpaused.
    instance->paused = false;
    s.queue.emplace_back(handle, job);
    s.changed.notify_all();
    return E_BABTTS_NOERROR;
}

BAB_EXPORT int BabTTS_Reset(BabTtsInstance handle) {
    std::lock_guard<std::mutex> hold(s.lock);
    std::shared_ptr<Instance> instance = find(handle);
    if (instance == nullptr) {
        return E_BABTTS_NOTVALIDPARAMETER;
    }
    if (instance->current != nullptr) {
        // Only marks the text; the engine thread drops it from the queue or stops speaking it.
        // That is why this never waits.
        instance->current->cancel = 1;
    }
    instance->paused = false;
    s.changed.notify_all();
    return E_BABTTS_NOERROR;
}

static int setPaused(BabTtsInstance handle, bool paused) {
    std::lock_guard<std::mutex> hold(s.lock);
    std::shared_ptr<Instance> instance = find(handle);
    if (instance == nullptr) {
        return E_BABTTS_NOTVALIDPARAMETER;
    }
    instance->paused = paused;
    s.changed.notify_all();
    return E_BABTTS_NOERROR;
}

BAB_EXPORT int BabTTS_Pause(BabTtsInstance handle) { return setPaused(handle, true); }

BAB_EXPORT int BabTTS_Resume(BabTtsInstance handle) { return setPaused(handle, false); }

BAB_EXPORT int BabTTS_SetSettings(BabTtsInstance handle, int parameter, intptr_t value) {
    std::lock_guard<std::mutex> hold(s.lock);
    std::shared_ptr<Instance> instance = find(handle);
    if (instance == nullptr || instance->settings.count(parameter) == 0) {
        return E_BABTTS_NOTVALIDPARAMETER;
    }
    // Speed and volume count for texts whose speaking has not begun; instance data and message
    // mask count from the next BabTTS_Speak.
    instance->settings[parameter] = value;
    return E_BABTTS_NOERROR;
}

BAB_EXPORT int BabTTS_GetSettings(BabTtsInstance handle, int parameter, intptr_t *value) {
    std::lock_guard<std::mutex> hold(s.lock);
    std::shared_ptr<Instance> instance = find(handle);
    if (instance == nullptr || value == nullptr || instance->settings.count(parameter) == 0) {
        return E_BABTTS_NOTVALIDPARAMETER;
    }
    *value = instance->settings[parameter];
    return E_BABTTS_NOERROR;
}

BAB_EXPORT int BabTTS_SetCallback(BabTtsInstance handle, BabTtsCallback fn, int mode) {
    std::lock_guard<std::mutex> hold(s.lock);
    std::shared_ptr<Instance> instance = find(handle);
    if (instance == nullptr || (fn != nullptr && mode != BABTTS_CB_FUNCTION)) {
        return E_BABTTS_NOTVALIDPARAMETER;
    }
    // Null removes the callback, whatever the mode. post fetches the pointer for each message, so
    // a change also affects the text being spoken.
    instance->callback = fn;
    return E_BABTTS_NOERROR;
}
