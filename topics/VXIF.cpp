// The topic companion's link: see VXIF.h.
#include "topics/VXIF.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "MapCommon/CFSFunctions.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/KVT.h"
#include "platform/MsgPort.h"
#include "platform/PlatFolders.h"
#include "platform/RunLoop.h"
#include "store/Kvn.h"
#include "store/MRVDbMan.h"
#include "store/WdXtr.h"

namespace {

// The run-loop mode in which the companion's asks wait for their reply.
constexpr const char *kAskMode = "com.varnel.ask";
// The start-up tasks run this long after VXIF_Init (seconds).
constexpr double kStartupDelay = 0.05;
// The language folder path's buffer, in UTF-16 units with the terminator.
constexpr int kFolderUnits = 256;
// Parameters used when a description gives none.
constexpr int kDefaultMaxWords = 75, kDefaultGenerality = 85;

}  // namespace

// Module state.
static struct {
    MsgLocalPort *port;             // the companion's port, or null
    RunLoopTimer *startup;          // the start-up tasks' one-shot timer
    VXIFWindowHooks hooks;          // the window's answers
    std::vector<std::string> argv;  // the launch arguments
    VXIFDBInfo current;             // the loaded database
    double toolbar[4];              // the last toolbar frame of message 6
} s_vx;

// Makes text printable for the trace only: each unit from 0x80 up becomes one '?', so a surrogate
// pair shows as two.
static std::string narrow(const std::u16string &text) {
    std::string out;
    for (char16_t u : text) out += u < 0x80 ? (char)u : '?';
    return out;
}

// Hands the bytes over in a malloc block that is not freed here. With no bytes, or no memory, both
// outputs stay as they were and the request goes without reply data.
static void reply(const std::string &bytes, void **replyData, size_t *replyBytes) {
    if (bytes.empty()) return;
    void *block = malloc(bytes.size());
    if (block == nullptr) return;
    memcpy(block, bytes.data(), bytes.size());
    *replyData = block;
    *replyBytes = bytes.size();
}

// ---- Database ----

int VXIF_DataFolder(std::string *folder) {
    char base[1024];
    // On failure *folder is left alone. On success the path ends in a slash.
    if (PlatFolders_Get(kPlatFolderMachineData, base, sizeof base) != 0) return 0;
    *folder = std::string(base) + "/Tavix/Varnels/";
    return 1;
}

// Checks the request, then the folder, then loads. s_vx.current is the record of what is loaded,
// and it is what the next request is compared with.
int VXIF_SwitchDB(const VLNKVocab &info) {
    std::string folder;
    int isFolder = 0;
    bool failStep = false;
    // Zero stands for a language or dialect that was not given; level is not checked.
    if (info.language == 0 || info.dialect == 0) {
        Dbg1("VXIF_SwitchDB > Invalid language or dialect\n");
        failStep = true;
    } else {
        Dbg1(
            "VXIF_SwitchDB > attempting to switch to DB for: language = '%d', level = '%d', "
            "dialect = '%d', max words = %d, generality = %d%%\n",
            info.language, info.level, info.dialect, info.maxWords, info.generality);
        // Max words and generality take no part in the comparison: a request that differs from the
        // loaded database only in these returns 1 here and leaves the engine's parameters as they
        // are.
        if (info.language == s_vx.current.language && info.level == s_vx.current.level &&
            info.dialect == s_vx.current.dialect) {
            Dbg1("VXIF_SwitchDB > same as current DB, no need to re-load.\n");
            return 1;
        }
        // The folder path is handed on as 8-bit text of at most 255 bytes.
        failStep = !VXIF_DataFolder(&folder) || folder.size() > 255 ||
                   !CFS_FileExistsA(folder.c_str(), &isFolder) || !isFolder;
    }
    if (failStep) {
        Kvn_clear();
        Dbg1(
            "[Failed] VXIF_SwitchDB > can not find/load DB corresponding to: language = '%d', "
            "level = '%d', dialect = '%d\n",
            info.language, info.level, info.dialect);
        return 0;
    }
    // Zeroed first, so that the assignment below reads an empty string if the load writes no path.
    unsigned short path[kFolderUnits] = {0};
    const int loaded =
        Kvn_LoadKalvoren(info.language, info.dialect, folder.c_str(), path, kFolderUnits);
    s_vx.current.folder.assign(reinterpret_cast<const char16_t *>(path));
    if (loaded) {
        s_vx.current.language = info.language;
        s_vx.current.level = info.level;
        s_vx.current.dialect = info.dialect;
        s_vx.current.maxWords = info.maxWords;
        s_vx.current.generality = info.generality;
        // Both values must be positive, otherwise both defaults are used: a request with 50 words
        // and generality 0 sets the engine to 75 and 85, not 50 and 85. s_vx.current still records
        // the 50 and 0 that were asked for.
        if (info.maxWords > 0 && info.generality > 0)
            Kvn_setParams(info.maxWords, (unsigned)info.generality);
        else
            Kvn_setParams(kDefaultMaxWords, kDefaultGenerality);
    }
    Dbg1("VXIF_SwitchDB > loading DB for: language = '%d', level = '%d', dialect = '%d' ...%s\n",
         info.language, info.level, info.dialect, loaded ? "succeed!" : "failed.");
    return loaded ? 1 : 0;
}

const VXIFDBInfo &VXIF_CurrentDBInfo() { return s_vx.current; }

// Goes by the last database loaded, so it is 0 until a first load succeeds.
int VXIF_isFrench() { return s_vx.current.language == 2 ? 1 : 0; }

void VXIF_CachedTavixToolbarRect(double xywh[4]) {
    // The caller's array must have room for four doubles. They are all zero until a message 6 has
    // been decoded, as s_vx is static.
    memcpy(xywh, s_vx.toolbar, sizeof s_vx.toolbar);
}

// ---- Generality and frequency answers ----

// Document counts (13) or summed in-document frequencies (15) of every
// word of counter. Every entry is answered, the first one too: a value left
// as it came would be the caller's own count, not the database's.
static int fillWordValues(int id, KWCounter *counter) {
    // Without a loaded database the counter is left untouched and the caller sends no reply,
    // rather than a table of zeros.
    if (!Kvn_isLoaded()) return 0;
    _KVTable *table = counter->GetKVTableHandle();
    const int n = KVT_GetItemCount(table);
    for (int i = 0; i < n; ++i) {
        // An id of 0 means the word is not in the database; its value then stays 0 and is still
        // written back.
        const uint32_t kwd = MRVDbMan_FindKwdId(KVT_GetKeyAt(table, i));
        int value = 0;
        if (kwd != 0 && id == kVLNKMsgGeneralities) {
            value = MRVDbMan_GetDocCountForKwd((int32_t)kwd);
        } else if (kwd != 0) {
            // The row is a copy owned by this function and must be disposed of on each pass. For
            // frequencies its items are summed: a word found 3, 1 and 2 times in three documents
            // gets 6.
            uint32_t *row = MRVDbMan_CopyDocEnumForKwd((int32_t)kwd);
            const int nItems = MRVDbMan_GetEnumLength(row);
            for (int k = 0; k < nItems; ++k) value += MRVDbMan_GetNthItemFreq(row, k);
            MRVDbMan_DisposeEnum(&row);
        }
        KVT_SetValueAt(table, i, &value);
    }
    return 1;
}

// Unpacks the counter that came with the message, has fillWordValues replace its values, and packs
// the same counter as the reply. Each failure returns without setting reply data.
static void answerWordValues(int id, const void *data, size_t nBytes, void **replyData,
                             size_t *replyBytes) {
    // The size must be checked before the casts to int below.
    if (nBytes == 0 || nBytes > (size_t)kMsgPortMaxBytes) return;
    Dbg1("VXIF_LocalPortCallBack > VLTF_MSG_GENERALITIES\n");
    CFSStreamBuffer in;
    void *block = in.BeginBufferSession((int)nBytes);
    KWCounter counter;
    if (block == nullptr) return;
    // The copy has to fall between the begin and end of the buffer session: the first gives the
    // block to write into, the second is told how many bytes were written, and only then can the
    // counter be read from the stream.
    memcpy(block, data, nBytes);
    if (!in.EndBufferSession((int)nBytes) || !counter.Deserialize(in)) {
        Dbg1("[Failed] VXIF_LocalPortCallBack > couldn't deserialize the data into KWC.\n");
        return;
    }
    Dbg1("VXIF_LocalPortCallBack > successfully deserialized WC, number of words: %d.\n",
         KVT_GetItemCount(counter.GetKVTableHandle()));
    if (!fillWordValues(id, &counter)) {
        Dbg1("[Failed] VXIF_LocalPortCallBack > calling to VXIF_GetGeneralities() failed.\n");
        return;
    }
    CFSStreamBuffer out;
    // Serialize reports success as 0, while Deserialize above reports it as nonzero.
    if (counter.Serialize(out) != 0) {
        Dbg1("[Failed] VXIF_LocalPortCallBack > couldn't serialize KWC to stream buffer.\n");
        return;
    }
    const char *bytes = static_cast<const char *>(out.GetBufferPtr());
    if (bytes == nullptr) return;
    // The length is passed explicitly, because the serialized counter is binary and may contain
    // zero bytes.
    reply(std::string(bytes, out.GetLength()), replyData, replyBytes);
    Dbg1("VXIF_LocalPortCallBack > successfully serialized KWC, into reply data.\n");
}

// ---- Requests ----

static std::u16string engineWordList() {
    // A null list from the engine is turned into an empty string, so callers need only test for
    // empty.
    const unsigned short *csv = Kvn_getAllTopicalWordsInCSV(1);
    return csv != nullptr ? std::u16string(reinterpret_cast<const char16_t *>(csv))
                          : std::u16string();
}

// Serves every message that reaches the companion's port. Search, visibility, parameters and the
// two word-value requests can set a reply; the vocabulary and toolbar messages only change state
// here.
static void onRequest(MsgLocalPort *, int32_t id, const void *data, size_t nBytes, int,
                      void **replyData, size_t *replyBytes, void *) {
    // Nothing thrown while handling a message, such as a failed allocation, may pass into the port
    // code that called this function.
    try {
        switch (id) {
            case kVLNKMsgSearch: {
                std::u16string seed = VLNK_DecodeTerminated(data, nBytes);
                std::vector<unsigned short> units(seed.begin(), seed.end());
                units.push_back(0);
                // A failed search sets no reply, whereas a successful one goes through the encoder
                // even when the word list is empty.
                if (Kvn_search(units.data()))
                    reply(VLNK_EncodeTerminated(engineWordList()), replyData, replyBytes);
                break;
            }
            case kVLNKMsgVocab: {
                const char *text = static_cast<const char *>(data);
                // The block may lack a terminator, so the length is bounded by nBytes.
                const std::string vocab(text, strnlen(text, nBytes));
                Dbg1("VXIF_LocalPortCallBack > VLIF_MSG_VOCAB > vocab info '%s'\n", vocab.c_str());
                VLNKVocab info;
                const char *why = nullptr;
                // A description that does not parse leaves the loaded database in place.
                if (VLNK_ParseVocab(text, nBytes, &info, &why))
                    VXIF_SwitchDB(info);
                else
                    Dbg1("VXIF_ParseDBInfo >> invalid description (%s)\n", why);
                break;
            }
            case kVLNKMsgShow:
                VLNK_DecodeRectDoubles(data, nBytes, s_vx.toolbar);
                break;
            case kVLNKMsgIsVisible: {
                const int shown =
                    s_vx.hooks.isVisible != nullptr && s_vx.hooks.isVisible(s_vx.hooks.userData);
                // One byte, 1 or 0. The string has length 1 even for 0, so reply does not take it
                // for empty and the answer is sent.
                reply(std::string(1, shown ? '\1' : '\0'), replyData, replyBytes);
                break;
            }
            case kVLNKMsgParams: {
                int maxWords = 0, pct = 0;
                Kvn_getParams(&maxWords, &pct);
                const std::string params = VLNK_FormatParams(maxWords, pct);
                Dbg1("VXIF_LocalPortCallBack > VLTF_MSG_PARAM: %s\n", params.c_str());
                reply(params, replyData, replyBytes);
                break;
            }
            case kVLNKMsgGeneralities:
            case kVLNKMsgFrequencies:
                answerWordValues(id, data, nBytes, replyData, replyBytes);
                break;
            default:
                break;
        }
        // The window is told last, so it already sees the new database or toolbar frame. It is
        // also told of ids not handled above, but not of a message whose handling threw.
        if (s_vx.hooks.message != nullptr) s_vx.hooks.message(id, s_vx.hooks.userData);
    } catch (...) {
        Dbg1("[Failed] VXIF_LocalPortCallBack: message %d not handled.\n", (int)id);
    }
}

// ---- Start-up ----

static void onStartupTimer(RunLoopTimer *, void *) { VXIF_DoDelayedStartupTasks(); }

static bool optionIs(const std::string &arg, const char *name) {
    return strcasecmp(arg.c_str(), name) == 0;
}

// Sets up the window's place and the database from the launch arguments, and asks the main program
// only for what they did not supply. It needs the port from VXIF_Init for those questions.
void VXIF_DoDelayedStartupTasks() {
    std::string vocabArg, rectArg;
    bool haveVocab = false, haveRect = false;
    const std::vector<std::string> &args = s_vx.argv;
    for (size_t i = 0; i < args.size(); ++i) {
        // An option in last place has no value, so the scan can stop there.
        if (i + 1 >= args.size()) break;
        if (optionIs(args[i], "-tvxvocab")) {
            // Stepping i here keeps the value from being read as an option itself. When an option
            // is repeated, the last value wins.
            vocabArg = args[++i];
            haveVocab = true;
        } else if (optionIs(args[i], "-tvxrect")) {
            rectArg = args[++i];
            haveRect = true;
        }
    }
    bool needRect = true;
    if (haveRect) {
        int v[4], n = 0;
        char tail = 0;
        // The trailing %c detects leftover text: "10,20,300,40" gives 4, "10,20,300,40x" gives 5
        // and "10,20,300" gives 3. Only 4 is accepted; otherwise the main program is asked.
        n = sscanf(rectArg.c_str(), "%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &tail);
        if (n == 4 && s_vx.hooks.placeForToolbar != nullptr) {
            s_vx.hooks.placeForToolbar(v[0], v[1], v[2], v[3], s_vx.hooks.userData);
            needRect = false;
        } else if (n == 4) {
            // A well-formed rectangle settles the matter even when no hook is there to use it.
            needRect = false;
        }
    }
    bool vocabLoaded = false;
    if (haveVocab) {
        Dbg1("VXIF_DoDelayedStartupTasks > received vocab arg = '%s'\n", vocabArg.c_str());
        VLNKVocab info;
        // The size includes the string's terminating zero.
        VLNK_ParseVocab(vocabArg.c_str(), vocabArg.size() + 1, &info, nullptr);
        vocabLoaded = VXIF_SwitchDB(info) != 0;
    }
    if (needRect) {
        std::string rect;
        int v[4];
        // The steps depend on each other from left to right: v holds numbers only once the reply
        // has arrived and been decoded.
        if (VXIF_SendToTavix(kVLNKMsgToolbarRect, &rect) &&
            VLNK_DecodeRectInts(rect.data(), rect.size(), v) &&
            s_vx.hooks.placeForToolbar != nullptr)
            s_vx.hooks.placeForToolbar(v[0], v[1], v[2], v[3], s_vx.hooks.userData);
    }
    // Reached when there was no vocabulary argument and also when the one given could not be
    // loaded.
    if (!vocabLoaded) {
        std::string vocab;
        if (VXIF_SendToTavix(kVLNKMsgVocab, &vocab) && !vocab.empty()) {
            VLNKVocab info;
            VLNK_ParseVocab(vocab.data(), vocab.size(), &info, nullptr);
            const int switched = VXIF_SwitchDB(info);
            // The reply is raw bytes that may end in a zero, so it is cut there for the trace.
            Dbg1("VXIF_DoDelayedStartupTasks > replied vocab info = '%s'\n",
                 std::string(vocab.data(), strnlen(vocab.data(), vocab.size())).c_str());
            if (switched && s_vx.hooks.message != nullptr)
                s_vx.hooks.message(kVLNKMsgVocab, s_vx.hooks.userData);
        }
    } else if (s_vx.hooks.message != nullptr) {
        // The window gets the same notice as when a vocabulary message arrives through the port,
        // so it needs no separate path for start-up.
        s_vx.hooks.message(kVLNKMsgVocab, s_vx.hooks.userData);
    }
}

// Opens the port, stores the hooks and arguments, and leaves the rest to a timer, so it returns
// before any database is loaded or the main program is asked.
int VXIF_Init(const VXIFWindowHooks *hooks, int argc, const char *const *argv) {
    // A message hook is required; the other hooks may be null and are tested before use. A call
    // while the port is already open also ends here and closes that port.
    if (hooks == nullptr || hooks->message == nullptr || s_vx.port != nullptr) {
        VXIF_Deinit();
        Dbg1("[Failed] VXIF_Init: failed to initialize Tavix interface module.\n");
        return 0;
    }
    s_vx.port = MsgPort_CreateLocal(kVLNKCompanionPort, onRequest, nullptr, nullptr, nullptr);
    if (s_vx.port == nullptr) {
        VXIF_Deinit();
        Dbg1("[Failed] VXIF_Init: failed to initialize Tavix interface module.\n");
        return 0;
    }
    s_vx.hooks = *hooks;
    s_vx.argv.clear();
    // The arguments are copied because the start-up tasks read them after this function has
    // returned. A null argument becomes an empty string.
    for (int i = 0; i < argc; ++i) s_vx.argv.push_back(argv[i] != nullptr ? argv[i] : "");
    s_vx.startup =
        RunLoop_AddTimer(nullptr, kRunLoopDefaultMode, kStartupDelay, 0, onStartupTimer, nullptr);
    Dbg1("VXIF_Init: Tavix interface module initialized.\n");
    return 1;
}

// Also the clean-up for a failed VXIF_Init, so it must cope with a port or timer that was never
// made. The database record, toolbar frame and stored arguments are kept.
void VXIF_Deinit() {
    MsgPort_DisposeLocal(&s_vx.port);
    RunLoop_DisposeTimer(&s_vx.startup);
    s_vx.hooks = VXIFWindowHooks{};
    Dbg1("VXIF_Deinit: Tavix interface deinitialized.\n");
}

int VXIF_IsInitialized() { return s_vx.port != nullptr ? 1 : 0; }

// ---- Sending ----

int VXIF_IsTavixRunning() {
    // Being able to open the main program's port is the whole test; no message is sent.
    MsgRemotePort *remote = MsgPort_OpenRemote(kVLNKMainPort);
    const int running = remote != nullptr ? 1 : 0;
    MsgPort_CloseRemote(&remote);
    return running;
}

// Shared by posts and asks: a null replyOut means send without waiting for a reply, otherwise the
// reply's bytes go into *replyOut. Returns 1 only when the port reports success.
static int sendToTavix(int id, const std::string &block, std::string *replyOut) {
    // Nothing is sent before VXIF_Init or after VXIF_Deinit.
    if (s_vx.port == nullptr) return 0;
    const char *name = replyOut != nullptr ? "VXIF_SendToTavix" : "VXIF_PostToTavix";
    MsgRemotePort *remote = MsgPort_OpenRemote(kVLNKMainPort);
    if (remote == nullptr) {
        Dbg1("%s: Tavix is not runing.\n", name);
        return 0;
    }
    Dbg1("%s: Tavix is runing.\n", name);
    void *data = nullptr;
    size_t nBytes = 0;
    // Only an ask passes a run-loop mode and places for the reply. The wait uses a mode of its
    // own, not the default one the start-up timer is added to.
    const int rc = MsgPort_Send(remote, id, block.data(), block.size(), kVLNKSendTimeout,
                                kVLNKReceiveTimeout, replyOut != nullptr ? kAskMode : nullptr,
                                replyOut != nullptr ? &data : nullptr,
                                replyOut != nullptr ? &nBytes : nullptr);
    MsgPort_CloseRemote(&remote);
    // The reply is copied by length, since it may hold zero bytes, and its block is then freed
    // here. If no data came, the string is empty and free gets null, which it accepts.
    if (replyOut != nullptr) replyOut->assign(static_cast<char *>(data), nBytes);
    free(data);
    return rc == kMsgPortSuccess ? 1 : 0;
}

int VXIF_PostToTavix(int id, const std::string &block) { return sendToTavix(id, block, nullptr); }

int VXIF_SendToTavix(int id, std::string *reply) {
    if (reply == nullptr) return 0;
    // Cleared first, so that the early returns in sendToTavix also leave an empty reply and not an
    // old one.
    reply->clear();
    return sendToTavix(id, std::string(), reply);
}

int VXIF_messageTavix(int id) { return VXIF_PostToTavix(id, std::string()); }

int VXIF_PostClearMsgToTavix() { return VXIF_messageTavix(kVLNKMsgClear); }

int VXIF_PostCurrentTopicToTavix() {
    // Without a port the post would fail anyway, so the word list is not built.
    if (s_vx.port == nullptr) return 0;
    const unsigned short *seed = Kvn_getCurrentSeedText();
    const std::u16string seedText = seed != nullptr
                                        ? std::u16string(reinterpret_cast<const char16_t *>(seed))
                                        : std::u16string();
    const std::u16string list = engineWordList();
    // An empty list is always sent with count 0, so that the two agree in the message.
    const int count = list.empty() ? 0 : Kvn_getNumTopicalWords();
    Dbg1("VXIF_PostCurrentTopicToTavix: %s\n", narrow(seedText).c_str());
    return VXIF_PostToTavix(kVLNKMsgTopic, VLNK_EncodeTopic(seedText, count, list));
}

int VXIF_ExportToTavix(const std::u16string &seed, const std::u16string &words, int count) {
    // The encoder takes the count before the words, the reverse of this function's own order. The
    // count is passed on as given, without comparing it with the words.
    return VXIF_PostToTavix(kVLNKMsgImport, VLNK_EncodeTopic(seed, count, words));
}

int VXIF_PostStrToTavixForSpeak(const std::u16string &text) {
    return VXIF_PostToTavix(kVLNKMsgSpeak, VLNK_EncodeSpeech(text));
}
