// Tester link: see TVXTST.h.
#include "controller/TVXTST.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "controller/settings/LgkCtrlSettingTable.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "platform/MsgPort.h"
#include "ui/logic/PredWordList.h"

// Serves a test tool over a local message port and posts notices back to it. A request enters
// through onMessage, which picks the work by id and either changes the module's state, highlights
// a prediction or fills in a malloc'd reply. The stored tester name alone decides whether notices
// go out: registering sets it, while unregistering, TVXTST_Init and TVXTST_Deinit empty it. The
// port and the name are the only state, and neither is locked.
enum { kNumberSelectionOff = 4, kNumberSelectionRow = 5, kNumberSelectionOther = 6 };

// The module's state.
static struct {
    MsgLocalPort *port;                                  // our port, or null
    // Static storage starts zeroed, so a notice posted before TVXTST_Init finds an empty name and
    // does nothing.
    unsigned short testerName[kTVXTSTMaxNameUnits + 1];  // UTF-16; empty: no tester
} s;

int TVXTST_IsRequested(int argc, char **argv) {
    // Starts at 1 because argv[0] is the program's own name.
    for (int i = 1; argv != nullptr && i < argc; ++i) {
        if (argv[i] != nullptr && strcmp(argv[i], kTVXTSTOption) == 0) return 1;
    }
    const char *value = getenv(kTVXTSTEnvironment);
    return value != nullptr && strcmp(value, "1") == 0 ? 1 : 0;
}

// A malloc'd reply of one int32.
static void replyNumber(int32_t value, void **reply, size_t *replyBytes) {
    void *block = malloc(sizeof value);
    // Without memory the reply and its size stay as the caller set them.
    if (block == nullptr) return;
    memcpy(block, &value, sizeof value);
    *reply = block;
    *replyBytes = sizeof value;
}

// The prediction list: int32 count, the words joined by ',', one NUL unit.
static void replyPredictions(void **reply, size_t *replyBytes) {
    if (!PWL_IsInitialized()) return;
    std::vector<unsigned short> text;
    int32_t count = 0;
    int rows = PWL_GetCount();
    for (int i = 0; i < rows; ++i) {
        const unsigned short *word = PWL_GetWordAt(i);
        if (word == nullptr) continue;  // no separator for a word not there
        // Tests the words written so far, not the row: rows "a", null, "b" give count 2 and "a,b",
        // and a null first row leaves no leading comma.
        if (count > 0) text.push_back(',');
        for (; *word != 0; ++word) text.push_back(*word);
        ++count;
    }
    text.push_back(0);
    // For "hi" and "yo" the text is 5 units plus the NUL, so 4 + 6 * 2 = 16 bytes.
    size_t nBytes = sizeof count + text.size() * sizeof(unsigned short);
    unsigned char *block = static_cast<unsigned char *>(malloc(nBytes));
    if (block == nullptr) return;
    memcpy(block, &count, sizeof count);
    memcpy(block + sizeof count, text.data(), text.size() * sizeof(unsigned short));
    *reply = block;
    *replyBytes = nBytes;
}

// Stores the tester's port name when the data holds a valid one.
static void registerTester(const unsigned char *data, size_t nBytes) {
    // The search stays inside both the data and the name buffer. A 63-character name has its NUL
    // at index 63, the last one searched; with 64 characters no NUL is found and the name is
    // refused.
    size_t limit = nBytes < kTVXTSTMaxNameUnits + 1 ? nBytes : kTVXTSTMaxNameUnits + 1;
    const void *nul = memchr(data, 0, limit);
    if (nul == nullptr) {
        Dbg1("[Failed] TVXTST: tester name without its end or too long - ignored\n");
        return;
    }
    size_t nUnits = static_cast<const unsigned char *>(nul) - data;
    if (nUnits == 0) {
        Dbg1("[Failed] TVXTST: empty tester name - ignored\n");
        return;
    }
    // The whole name is checked before anything is stored, so a refused one leaves the old name
    // intact. Printable ASCII also means one byte per unit, which the fixed buffers here and in
    // TVXTST_PostMessageToTester rely on.
    for (size_t i = 0; i < nUnits; ++i) {
        if (data[i] < 0x20 || data[i] > 0x7e) {
            Dbg1("[Failed] TVXTST: tester name not printable - ignored\n");
            return;
        }
    }
    UCS2_A2U(reinterpret_cast<const char *>(data), s.testerName);
}

static void onMessage(MsgLocalPort *, int32_t msgId, const void *data, size_t nBytes, int,
                      void **reply, size_t *replyBytes, void *) {
    if (nBytes == 0) {
        Dbg1("TVXTST: message %d without data - ignored\n", (int)msgId);
        return;
    }
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    unsigned value = 0;
    switch (msgId) {
        case kTVXTSTAskPredictions:
            replyPredictions(reply, replyBytes);
            break;
        case kTVXTSTRegister:
            registerTester(bytes, nBytes);
            break;
        case kTVXTSTUnregister:
            s.testerName[0] = 0;
            break;
        case kTVXTSTAskNumberSelection: {
            value = LgkCtrl_ReadDWordSetting(kLgkSetChooseByNumber);
            int32_t state = kNumberSelectionOff;
            // The second setting counts only when the first is on: 1 and then 0 answers
            // kNumberSelectionRow.
            if (value != 0) {
                value = LgkCtrl_ReadDWordSetting(kLgkSetNumberKeys);
                state = value == 0 ? kNumberSelectionRow : kNumberSelectionOther;
            }
            replyNumber(state, reply, replyBytes);
            break;
        }
        case kTVXTSTHilite: {
            int32_t index = 0;
            if (nBytes != sizeof index) {
                Dbg1("[Failed] TVXTST: highlight with %d bytes - ignored\n", (int)nBytes);
                break;
            }
            // Copied rather than read through a cast pointer, since the data need not be aligned
            // for an int32.
            memcpy(&index, bytes, sizeof index);
            PWL_HiliteAt(index, 0);
            break;
        }
        case kTVXTSTAskPredictionSetting:
            value = LgkCtrl_ReadDWordSetting(kLgkSetWordPredictionOn);
            replyNumber(static_cast<int32_t>(value), reply, replyBytes);
            break;
        default:
            break;
    }
}

int TVXTST_Init() {
    s.testerName[0] = 0;
    // A repeated call keeps the open port but has already dropped the name, so the tester must
    // register again to get notices.
    if (s.port == nullptr) {
        s.port = MsgPort_CreateLocal(kTVXTSTPortName, onMessage, nullptr, nullptr, nullptr);
        if (s.port == nullptr) {
            TVXTST_Deinit();
            Dbg1("[Failed] TVXTST_Init: failed to initialize TVXTest module.\n");
            return 0;
        }
    }
    Dbg1("TVXTST_Init: TVXTest module initialized.\n");
    return 1;
}

void TVXTST_Deinit() {
    MsgPort_DisposeLocal(&s.port);
    // A closed link tells nobody anything.
    s.testerName[0] = 0;
}

int TVXTST_IsInitialized() { return s.port != nullptr ? 1 : 0; }

void TVXTST_PostMessageToTester(int id) {
    if (s.testerName[0] == 0) return;
    char name[kTVXTSTMaxNameUnits + 1];
    UCS2_U2Alossy(s.testerName, name);
    // Opened anew for each notice and closed after it, so no connection is kept that could go
    // stale when the tester restarts under the same name.
    MsgRemotePort *remote = MsgPort_OpenRemoteWithin(name, 0);
    if (remote == nullptr) return;
    MsgPort_Send(remote, id, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
    MsgPort_CloseRemote(&remote);
}

void TVXTST_PredWordListReady() { TVXTST_PostMessageToTester(kTVXTSTNoticeListReady); }

void TVXTST_InjectionDone() { TVXTST_PostMessageToTester(kTVXTSTNoticeInjectionDone); }

int TVXTST_GetTesterName(char *out, int nBytes) {
    if (out == nullptr || nBytes <= 0) return 0;
    out[0] = 0;
    int nUnits = 0;
    while (s.testerName[nUnits] != 0) ++nUnits;
    // Equality fails too, because the NUL needs a byte: a 10-unit name needs nBytes of at least
    // 11.
    if (nUnits == 0 || nUnits >= nBytes) return 0;
    UCS2_U2Alossy(s.testerName, out);
    return 1;
}
