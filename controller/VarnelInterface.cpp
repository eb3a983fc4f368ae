// The main program's side of the topic companion link: see VarnelInterface.h.
#include "controller/VarnelInterface.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MapCommon/CFSFunctions.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "controller/LgkCtrl.h"
#include "controller/settings/LgkCtrlSettingTable.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "controller/varnellink/VarnelLink.h"
#include "platform/MsgPort.h"
#include "platform/PlatFile.h"
#include "platform/PlatFolders.h"
#include "platform/PlatFront.h"
#include "platform/PlatLaunch.h"
#include "platform/RunLoop.h"
#include "prediction/TopicWordSource.h"
#include "store/TVXDictManProps.h"
#include "store/TVXDictManTopics.h"
#include "store/VLIF.h"
#include "ui/logic/ToolbarLogic.h"
#include "ui/widgets/ToolbarController.h"

namespace {

// The run-loop mode in which a topic search waits for its reply.
constexpr const char *kFeedReplyMode = "com.tavix.KN";
// The companion's program name and the environment variable that names it.
constexpr const char *kProgramName = "Varnel";
// An absolute path in this variable replaces the default program; a value that does not begin with
// "/" is ignored (see programPath).
constexpr const char *kProgramEnv = "TAVIX_VARNEL_PROGRAM";
// How long a launched companion may take to quit before it is killed (ms).
constexpr int kQuitGraceMs = 1000;
// Settings of the companion's parameters and their defaults.

// One topic word the companion pushed.
struct Element {
    std::u16string word;  // as received
    // Set by fillTable for case handling; VLIF_ContextSearch later adds or removes the matching
    // bit in the same field.
    unsigned flags;       // kTWSrcFlag*
    unsigned frequency;   // as received
};

}  // namespace

// Module state.
static struct {
    MsgLocalPort *port;             // the main program's port, or null
    // Kept until the process has been collected with PlatLaunch_Wait, so that a child started here
    // is not forgotten while it still needs collecting.
    int launchedPid;                // the companion started here, or 0
    int engaged;                    // prediction draws on the table
    std::u16string seeds;           // the seed of the table's words
    std::vector<Element> elements;  // the table, in arrival order
    int nMatching;                  // words marked by the last context search
    unsigned totalMatchingFreq;     // their summed frequency
    VLIFImportHooks importHooks;    // the main program's import dialogs
    VLIFSpeakFn speak;              // null: LgkCtrl_Speak
    int companionShown;             // the companion's last word: shown (6) or hidden (7)
} s_vlif;

// The speak functions take a bare pointer and need the closing 0. Empty text gives a vector
// holding just that 0, so data() still points at a valid empty string.
static std::vector<unsigned short> terminated(const std::u16string &text) {
    std::vector<unsigned short> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

static std::string narrow(const std::u16string &text) {
    std::string out;
    for (char16_t u : text) out += u < 0x80 ? (char)u : '?';
    return out;
}

// The two counters describe marks held in the elements, so they must be reset together with them.
// The seed stays, and callers that replace the table set it themselves.
static void emptyTable() {
    s_vlif.elements.clear();
    s_vlif.nMatching = 0;
    s_vlif.totalMatchingFreq = 0;
}

static void emptyAll() {
    emptyTable();
    s_vlif.seeds.clear();
}

// Makes words the table, with the case flag of each.
static void fillTable(const std::vector<VLNKWord> &words) {
    // Starting from an empty table also zeroes the counters. The new words carry no matching mark
    // until the next VLIF_ContextSearch.
    emptyTable();
    for (const VLNKWord &w : words) {
        // One upper-case letter anywhere is enough: "Paris" gets the caseless flag and "paris"
        // gets 0. VLIF_ContextSearch then lowers the letters of flagged words only.
        unsigned flags = 0;
        for (char16_t u : w.word)
            if (UCS2_IsUpper((unsigned short)u)) flags = kTWSrcFlagCaseless;
        // Words are appended in the order given and duplicates are not merged, so index k follows
        // arrival order.
        s_vlif.elements.push_back({w.word, flags, (unsigned)w.frequency});
    }
}

// One request to the companion; replyMode null posts without a reply.
static int postToVarnel(int id, const std::string &block, const char *replyMode,
                        std::string *reply) {
    // The port is opened anew for every send, so a companion that was restarted in between is
    // found again. Failure to open it is taken as "not running".
    MsgRemotePort *remote = MsgPort_OpenRemote(kVLNKCompanionPort);
    if (remote == nullptr) {
        Dbg1("VLIF_PostToVarnel: Varnel is not runing.\n");
        return 0;
    }
    Dbg1("VLIF_PostToVarnel: Varnel is runing.\n");
    void *replyData = nullptr;
    size_t replyBytes = 0;
    // Without a reply mode both output pointers are null as well, and replyData and replyBytes
    // keep their initial null and 0.
    int rc = MsgPort_Send(remote, id, block.data(), block.size(), kVLNKSendTimeout,
                          kVLNKReceiveTimeout, replyMode, replyMode ? &replyData : nullptr,
                          replyMode ? &replyBytes : nullptr);
    MsgPort_CloseRemote(&remote);
    // The reply is copied out before its block is freed. This also happens after a failed send, so
    // the caller's string is overwritten either way and any earlier content is lost.
    if (reply != nullptr) reply->assign(static_cast<char *>(replyData), replyBytes);
    free(replyData);
    // 1 reports the success of the send, not that the reply holds anything; callers that need
    // content check the string too.
    return rc == kMsgPortSuccess ? 1 : 0;
}

// The store's poster: generality and frequency questions.
static int postQuery(int messageId, const std::string &request, std::string *reply, void *) {
    // Exceptions, such as a failed allocation while the reply is copied, are turned into the same
    // 0 as a failed send, so the store sees one kind of failure.
    try {
        return postToVarnel(messageId, request, kRunLoopDefaultMode, reply);
    } catch (...) {
        return 0;
    }
}

// ---- Topic-word source for prediction ----

static int srcIsEngaged() { return VLIF_IsVarnelEngaged(); }

// The entries are positional, so their order must follow the members of TopicWordSource. They are
// functions rather than data, so prediction reads the table as it stands at each call.
static const TopicWordSource kSource = {
    srcIsEngaged,
    VLIF_ContextSearch,
    VLIF_GetNumOfMatchingWords,
    VLIF_GetTotalMatchingFreq,
    VLIF_GetNumOfTopicWords,
    VLIF_GetTopicWordAt,
    VLIF_GetFlagsAt,
    VLIF_GetFreqAt,
    VLIF_FindTopicWord,
};

// ---- Requests from the companion ----

static void refreshToolbarTopics() {
    // The store's current topics are cleared before the toolbar updates its selection; the reverse
    // order would let it update from the old topics. Without a toolbar just the store changes.
    TVXDictMan_ClearCurTopicAll();
    if (ToolbarController *toolbar = ToolbarController::current())
        toolbar->updateTopicListSelection();
}

// Decodes the block into a seed and the remaining word list, then replaces table and seed
// together. An unreadable block returns before anything is touched, so the previous table stays in
// use.
static void onTopic(const void *data, size_t nBytes) {
    std::u16string seed, rest;
    if (!VLNK_DecodeTopic(data, nBytes, &seed, &rest)) {
        Dbg1("[Failed] VLIF_LocalPortCallBack: unreadable topic block of %d bytes.\n", (int)nBytes);
        return;
    }
    std::vector<VLNKWord> words;
    // The 1 says that a count field leads the list; the search reply in VLIF_FeedTopicSeed has
    // none and passes 0. The length is given in 16-bit units, not bytes.
    VLNK_ParseWordList(reinterpret_cast<const unsigned short *>(rest.data()), rest.size(), 1,
                       &words);
    fillTable(words);
    s_vlif.seeds = seed;
    refreshToolbarTopics();
    Dbg1("VLIF_LocalPortCallBack: Seeds: %s\n", narrow(seed).c_str());
    Dbg1("VLIF_LocalPortCallBack: TopicWords: %s\n", narrow(rest).c_str());
}

// Works in two steps, first asking for the topic and then showing the words. It leaves the
// topic-word table alone, since imported words go to the dialogs and not to prediction.
static void onImport(const void *data, size_t nBytes) {
    std::u16string seed, rest;
    if (!VLNK_DecodeTopic(data, nBytes, &seed, &rest)) return;
    std::vector<VLNKWord> words;
    VLNK_ParseImportList(reinterpret_cast<const unsigned short *>(rest.data()), rest.size(),
                         &words);
    // One word per line with a closing newline: "ab" and "cd" give "ab\ncd\n". Frequencies are not
    // passed on.
    std::u16string text;
    for (const VLNKWord &w : words) text += w.word + u"\n";
    // A copy, so that both dialogs come from the same set of hooks even if VLIF_SetImportHooks is
    // called while the first one is open.
    const VLIFImportHooks hooks = s_vlif.importHooks;
    if (hooks.chooseTopic == nullptr || hooks.importWords == nullptr) {
        Dbg1("[Failed] VLIF_LocalPortCallBack: no import dialogs.\n");
        return;
    }
    std::u16string topic;
    // A cancelled dialog and an empty topic name both end the import before the second dialog.
    if (!hooks.chooseTopic(seed, &topic, hooks.userData) || topic.empty()) return;
    hooks.importWords(topic, text, hooks.userData);
}

// Hands the bytes over in a malloc'ed block that is not freed here. With nothing to send, or when
// the allocation fails, the outputs stay as they were and no reply data is given.
static void replyWith(const std::string &bytes, void **replyData, size_t *replyBytes) {
    if (bytes.empty()) return;
    void *block = malloc(bytes.size());
    if (block == nullptr) return;
    memcpy(block, bytes.data(), bytes.size());
    *replyData = block;
    *replyBytes = bytes.size();
}

// Without a toolbar the array is left untouched, so callers either preset it to zeros or test the
// result, as the toolbar-frame request does.
static int toolbarFrame(int xywh[4]) {
    ToolbarController *toolbar = ToolbarController::current();
    if (toolbar == nullptr) return 0;
    PlatScreenRect frame = toolbar->getFrame();
    xywh[0] = frame.x;
    xywh[1] = frame.y;
    xywh[2] = frame.w;
    xywh[3] = frame.h;
    return 1;
}

// Dispatches on the message id. Outputs are set only for the vocabulary and toolbar-frame
// requests; unknown ids are ignored, and an exception ends in a log line instead of reaching the
// port layer.
static void onRequest(MsgLocalPort *, int32_t id, const void *data, size_t nBytes, int,
                      void **replyData, size_t *replyBytes, void *) {
    // Called from the port layer: nothing may escape.
    try {
        switch (id) {
            case kVLNKMsgTopic:
                if (nBytes > 0) onTopic(data, nBytes);
                break;
            case kVLNKMsgClear:
                // emptyAll is used and not VLIF_Clear, which would post the clear message straight
                // back to the companion that sent it.
                emptyAll();
                refreshToolbarTopics();
                break;
            case kVLNKMsgVocab: {
                std::string vocab = VLIF_GetVocabInfo();
                // The added null character counts towards the string's size, so the terminator
                // travels in the reply. Without a vocabulary no reply data is set.
                if (!vocab.empty()) replyWith(vocab + '\0', replyData, replyBytes);
                break;
            }
            case kVLNKMsgToolbarRect: {
                int f[4];
                if (toolbarFrame(f))
                    replyWith(VLNK_EncodeRectInts(f[0], f[1], f[2], f[3]), replyData, replyBytes);
                break;
            }
            case kVLNKMsgShow:
            case kVLNKMsgHide:
                // Recorded even when there is no toolbar, so VLIF_IsCompanionShown does not depend
                // on the button.
                s_vlif.companionShown = id == kVLNKMsgShow;
                if (ToolbarController *toolbar = ToolbarController::current())
                    toolbar->setButtonState(kTBLCompanion, id == kVLNKMsgShow);
                break;
            case kVLNKMsgSpeak: {
                const std::u16string text = VLNK_DecodeSpeech(data, nBytes);
                // Must stay a named variable: the speak call below receives a pointer into it.
                const std::vector<unsigned short> units = terminated(text);
                if (s_vlif.speak != nullptr)
                    s_vlif.speak(units.data());
                else
                    LgkCtrl_Speak(units.data(), 0);
                Dbg1("VLIF_LocalPortCallBack: Seeds: %s\n", narrow(text).c_str());
                break;
            }
            case kVLNKMsgImport:
                if (nBytes > 0) onImport(data, nBytes);
                break;
            default:
                break;
        }
    } catch (...) {
        Dbg1("[Failed] VLIF_LocalPortCallBack: message %d not handled.\n", (int)id);
    }
}

// ---- Interface ----

void VLIF_SetImportHooks(const VLIFImportHooks *hooks) {
    // With null the members are reset to null pointers, which onImport tests before it calls them.
    s_vlif.importHooks = hooks != nullptr ? *hooks : VLIFImportHooks{};
}

void VLIF_SetSpeaker(VLIFSpeakFn speak) { s_vlif.speak = speak; }

int VLIF_Init() {
    if (s_vlif.port == nullptr) {
        s_vlif.port =
            MsgPort_CreateLocal(kVLNKMainPort, onRequest, nullptr, nullptr, kRunLoopCommonMode);
    } else {
        // A second start ends the existing link rather than renewing it: the port is disposed of,
        // the test below then finds none, and the call returns 0. A caller that wants a link must
        // call VLIF_Init once more.
        VLIF_Deinit();
    }
    if (s_vlif.port == nullptr) {
        VLIF_Deinit();
        Dbg1("[Failed] VLIF_Init: failed to initialize Varnel interface module.\n");
        return 0;
    }
    // Installed only once the port exists, so a failed start leaves neither the poster nor the
    // word source in place.
    VLIF_InstallPoster(postQuery, nullptr);
    TWSrc_Install(&kSource);
    Dbg1("VLIF_Init: Varnel interface module initialized.\n");
    return 1;
}

void VLIF_Deinit() {
    // Only a started link tells a companion anything: a stop without a
    // start leaves a companion of another main program alone.
    const bool started = s_vlif.port != nullptr;
    // Must run while launchedPid and the companion are still there, because it posts the clear
    // message. Its result is ignored, since the companion may not be running.
    if (started) VLIF_Clear();
    // Repeats the emptying for the case without a port, where VLIF_Clear was skipped.
    emptyAll();
    MsgPort_DisposeLocal(&s_vlif.port);
    s_vlif.companionShown = 0;
    // A companion started here is ended through its process id, with up to 1000 ms to quit, and
    // then waited for so that no zombie process remains. One started elsewhere is not our child
    // and can only be asked by message, in the branch below.
    if (s_vlif.launchedPid > 0) {
        PlatLaunch_Quit(s_vlif.launchedPid, kQuitGraceMs);
        PlatLaunch_Wait(s_vlif.launchedPid, 0, nullptr);
        s_vlif.launchedPid = 0;
    } else if (started) {
        VLIF_Quit();
    }
    // Removed last, so that after this neither the store nor prediction calls into the closed
    // link.
    VLIF_InstallPoster(nullptr, nullptr);
    TWSrc_Install(nullptr);
    Dbg1("VLIF_Deinit: Varnel interface deinitialized.\n");
}

int VLIF_IsCompanionShown() { return s_vlif.companionShown; }

int VLIF_IsInitialized() { return s_vlif.port != nullptr ? 1 : 0; }

static bool programPath(std::string *path) {
    const char *value = getenv(kProgramEnv);
    if (value != nullptr && value[0] == '/') {
        *path = value;
        return true;
    }
    char folder[1024];
    if (PlatFolders_Get(kPlatFolderPrograms, folder, sizeof folder) != 0) return false;
    *path = std::string(folder) + "/" + kProgramName;
    return true;
}

int VLIF_GetDataFolder(char *out, size_t nBytes) {
    char folder[1024];
    if (out == nullptr || PlatFolders_Get(kPlatFolderMachineData, folder, sizeof folder) != 0)
        return 0;
    const std::string path = std::string(folder) + "/Tavix/Varnels";
    // The 1 is for the terminator: a path of 20 characters needs nBytes of at least 21. A path
    // that does not fit is refused, not cut short, and out stays unwritten.
    if (path.size() + 1 > nBytes) return 0;
    memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

int VLIF_IsVarnelInstalled() {
    std::string program;
    char data[1024];
    unsigned mode = 0;
    int isFolder = 0;
    // Any one execute bit is enough: mode 0755 leaves 0111 and passes, while 0644 leaves 0 and
    // counts as not installed.
    if (!programPath(&program) || PlatFile_GetMode(program.c_str(), &mode) != 0 ||
        (mode & 0111) == 0)
        return 0;
    if (!VLIF_GetDataFolder(data, sizeof data)) return 0;
    return CFS_FileExistsA(data, &isFolder) && isFolder ? 1 : 0;
}

// Only tries to open the port and closes it again; no message is sent.
int VLIF_IsVarnelRuning() {
    MsgRemotePort *remote = MsgPort_OpenRemote(kVLNKCompanionPort);
    const int running = remote != nullptr ? 1 : 0;
    MsgPort_CloseRemote(&remote);
    return running;
}

std::string VLIF_GetVocabInfo() {
    int dialect = 0;
    const int language = TVXDictMan_GetLangAndDialectCodes(&dialect);
    // A language code of 0 or less means that no vocabulary is loaded. The empty string tells
    // callers to leave out the vocabulary argument, message or reply.
    if (language <= 0) return std::string();
    const unsigned maxWords = LgkCtrl_ReadDWordSetting(kLgkSetCompanionMaxWords);
    const unsigned generality = LgkCtrl_ReadDWordSetting(kLgkSetCompanionGenerality);
    return VLNK_FormatVocab({language, 2, dialect, (int)maxWords, (int)generality});
}

int VLIF_LaunchVarnel() {
    std::string program;
    if (!VLIF_IsVarnelInstalled() || !programPath(&program)) {
        Dbg1("Varnel is not installed.\n");
        return 0;
    }
    // Without a toolbar the zeros remain and the companion is started with "0,0,0,0".
    int f[4] = {0, 0, 0, 0};
    toolbarFrame(f);
    char rect[64];
    // Four ints take at most 11 characters each, with 3 commas and the terminator 48 bytes, so the
    // text fits in 64.
    snprintf(rect, sizeof rect, "%d,%d,%d,%d", f[0], f[1], f[2], f[3]);
    // Must outlive PlatLaunch_Start, because argv holds a pointer into this string and no copy.
    const std::string vocab = VLIF_GetVocabInfo();
    std::vector<const char *> argv = {kProgramName};
    if (!vocab.empty()) {
        argv.push_back("-tvxvocab");
        argv.push_back(vocab.c_str());
    }
    argv.push_back("-tvxrect");
    argv.push_back(rect);
    argv.push_back(nullptr);
    // The earlier child is ended and collected before its id is overwritten below; otherwise
    // nothing could quit or collect it any more. Clearing the id also keeps a failed start from
    // leaving a stale one.
    if (s_vlif.launchedPid > 0) {
        PlatLaunch_Quit(s_vlif.launchedPid, kQuitGraceMs);
        PlatLaunch_Wait(s_vlif.launchedPid, 0, nullptr);
        s_vlif.launchedPid = 0;
    }
    int pid = 0;
    if (PlatLaunch_Start(program.c_str(), argv.data(), 0, -1, &pid) != 0) {
        Dbg1("[Failed] VLIF_LaunchVarnel: cannot start the companion (errno %d).\n", errno);
        return 0;
    }
    s_vlif.launchedPid = pid;
    Dbg1("Varnel is installed but not running, trying to launch it now.\n");
    return 1;
}

int VLIF_LaunchedPid() {
    // A companion that ended by itself is collected here.
    if (s_vlif.launchedPid > 0 && PlatLaunch_Wait(s_vlif.launchedPid, 0, nullptr) != 0)
        s_vlif.launchedPid = 0;
    return s_vlif.launchedPid;
}

int VLIF_ToggleVarnel() {
    // The port decides and not launchedPid, so a companion that was started elsewhere is toggled
    // too instead of being launched a second time.
    if (VLIF_IsVarnelRuning()) return postToVarnel(kVLNKMsgToggle, std::string(), nullptr, nullptr);
    return VLIF_LaunchVarnel();
}

int VLIF_Show() {
    int f[4] = {0, 0, 0, 0};
    toolbarFrame(f);
    // This message carries the frame as doubles, whereas the reply to the companion's own frame
    // request in onRequest carries ints.
    return postToVarnel(kVLNKMsgShow, VLNK_EncodeRectDoubles(f[0], f[1], f[2], f[3]), nullptr,
                        nullptr);
}

int VLIF_Hide() { return postToVarnel(kVLNKMsgHide, std::string(), nullptr, nullptr); }

int VLIF_Quit() { return postToVarnel(kVLNKMsgQuit, std::string(), nullptr, nullptr); }

int VLIF_Clear() {
    // The local table is emptied first, so it is gone even when the result is 0 because no
    // companion runs.
    emptyAll();
    return postToVarnel(kVLNKMsgClear, std::string(), nullptr, nullptr);
}

int VLIF_VocabChanged() {
    emptyAll();
    const std::string vocab = VLIF_GetVocabInfo();
    // Without a vocabulary nothing is posted and the result is 0, but the table has been emptied
    // already.
    if (vocab.empty()) return 0;
    return postToVarnel(kVLNKMsgVocab, vocab + '\0', nullptr, nullptr);
}

void VLIF_SetEngageVarnel(int engaged) { s_vlif.engaged = engaged; }

int VLIF_IsVarnelEngaged() { return s_vlif.engaged; }

int VLIF_GetParameters(int *maxWords, int *generality) {
    std::string reply;
    if (!postToVarnel(kVLNKMsgParams, std::string(), kRunLoopDefaultMode, &reply)) return 0;
    return VLNK_ParseParams(reply.data(), reply.size(), maxWords, generality);
}

int VLIF_UpdateParamsToVocab() {
    int maxWords = 0, generality = 0;
    // Both values must be above 0 before either is stored, so a partly unusable reply changes no
    // setting.
    if (!VLIF_GetParameters(&maxWords, &generality) || maxWords <= 0 || generality <= 0) return 0;
    // Both writes are done before the results are combined, so the second setting is attempted
    // even when the first fails. A result of 0 can therefore leave one of them changed.
    const int a = LgkCtrl_SetPropertyDWord(kLgkSetCompanionMaxWords, maxWords, 1);
    const int b = LgkCtrl_SetPropertyDWord(kLgkSetCompanionGenerality, generality, 1);
    return a && b ? 1 : 0;
}

int VLIF_FeedTopicSeed(const unsigned short *seed) {
    if (s_vlif.port == nullptr) return 0;
    if (seed == nullptr || seed[0] == 0) {
        emptyAll();
        return 1;
    }
    // The seed is copied before the wait. The port is served in every run-loop mode, so a topic
    // pushed meanwhile can replace the stored seeds, to which the caller's pointer may lead if it
    // came from VLIF_GetCurrentSeeds.
    const std::u16string text(reinterpret_cast<const char16_t *>(seed));
    std::string reply;
    // A successful send with an empty reply counts as failure too. The old words are dropped so
    // that they are not taken for those of the new seed.
    if (!postToVarnel(kVLNKMsgSearch, VLNK_EncodeTerminated(text), kFeedReplyMode, &reply) ||
        reply.empty()) {
        emptyAll();
        return 0;
    }
    // The reply is the word list alone, without a count field.
    std::vector<VLNKWord> words;
    // Halving turns bytes into 16-bit units; an odd last byte is ignored, so 9 bytes are read as 4
    // units.
    VLNK_ParseWordList(reinterpret_cast<const unsigned short *>(reply.data()), reply.size() / 2, 0,
                       &words);
    fillTable(words);
    // Set after fillTable, which leaves the seed alone, so seed and words belong together again.
    // Unlike onTopic, this path does not refresh the toolbar.
    s_vlif.seeds = text;
    Dbg1("VLIF_FeedTopicSeed: Seeds: %s\n", narrow(text).c_str());
    return 1;
}

const unsigned short *VLIF_GetCurrentSeeds() {
    if (s_vlif.seeds.empty()) return nullptr;
    return reinterpret_cast<const unsigned short *>(s_vlif.seeds.c_str());
}

int VLIF_GetNumOfTopicWords() { return (int)s_vlif.elements.size(); }

static bool inTable(int k) { return k >= 0 && k < (int)s_vlif.elements.size(); }

// The pointer leads into the table and becomes invalid when the table is refilled or emptied.
// VLIF_ContextSearch changes flags only and leaves it valid.
const unsigned short *VLIF_GetTopicWordAt(int k) {
    if (!inTable(k)) return nullptr;
    return reinterpret_cast<const unsigned short *>(s_vlif.elements[k].word.c_str());
}

unsigned int VLIF_GetFlagsAt(int k) { return inTable(k) ? s_vlif.elements[k].flags : 0; }

unsigned int VLIF_GetFreqAt(int k) { return inTable(k) ? s_vlif.elements[k].frequency : 0; }

int VLIF_ContextSearch(const unsigned short *context) {
    s_vlif.nMatching = 0;
    s_vlif.totalMatchingFreq = 0;
    if (context == nullptr) return 0;
    std::u16string lower;
    // The context is lowered once here, so "PA" is searched as "pa" whatever the table holds.
    for (const unsigned short *p = context; *p != 0; ++p) lower += (char16_t)UCS2_ToLower(*p);
    for (Element &e : s_vlif.elements) {
        // An empty context matches no word, and a word shorter than the context cannot match. The
        // length test also keeps e.word[i] below within the word.
        bool match = !lower.empty() && e.word.size() >= lower.size();
        for (size_t i = 0; match && i < lower.size(); ++i) {
            char16_t u = e.word[i];
            // For the context "pa", "Paris" carries the caseless flag and is lowered letter by
            // letter, so it matches. A word without the flag is compared as it stands.
            if (e.flags & kTWSrcFlagCaseless) u = (char16_t)UCS2_ToLower((unsigned short)u);
            match = u == lower[i];
        }
        if (match) {
            // Marks and counters are renewed in the same pass and so agree. If two words match
            // with frequencies 30 and 12, the count is 2 and the sum 42.
            e.flags |= kTWSrcFlagMatching;
            ++s_vlif.nMatching;
            s_vlif.totalMatchingFreq += e.frequency;
        } else {
            // Only the matching bit is removed; the caseless flag must survive for the next
            // search.
            e.flags &= ~(unsigned)kTWSrcFlagMatching;
        }
    }
    return 1;
}

// Compares whole words, not beginnings, in arrival order. If a word is in the table twice, the
// frequency of the first accepted entry is returned.
int VLIF_FindTopicWord(const unsigned short *word, int onlyMatching, unsigned int *frequency) {
    if (frequency != nullptr) *frequency = 0;
    if (word == nullptr) return 0;
    for (const Element &e : s_vlif.elements) {
        // The marks are those of the last VLIF_ContextSearch, so that search has to come first for
        // onlyMatching to be meaningful.
        if (onlyMatching && !(e.flags & kTWSrcFlagMatching)) continue;
        if (UCS2_StrCaseCmp(reinterpret_cast<const unsigned short *>(e.word.c_str()), word) == 0) {
            if (frequency != nullptr) *frequency = e.frequency;
            return 1;
        }
    }
    return 0;
}

int VLIF_GetNumOfMatchingWords() { return s_vlif.nMatching; }

unsigned int VLIF_GetTotalMatchingFreq() { return s_vlif.totalMatchingFreq; }

int VLIF_IsFrontMost() {
    int pid = 0;
    char name[1024] = "";
    int front = 0;
    if (PlatFront_GetFrontApplication(&pid, name, sizeof name)) {
        // Asked through VLIF_LaunchedPid, which first drops the id of a child that has ended, so
        // that a finished companion's id is not compared with the front process.
        const int launched = VLIF_LaunchedPid();
        // With a child of our own the process id decides, and another program of the same name
        // does not count. Otherwise the name must equal "Varnel" exactly, including case.
        front = launched > 0 ? pid == launched : strcmp(name, kProgramName) == 0;
    }
    Dbg1("VLIF_IsFrontMost > %s\n", front ? "yes" : "no");
    return front;
}
