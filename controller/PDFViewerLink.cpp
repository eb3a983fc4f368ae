// The main program's side of the PDF reader link; see PDFViewerLink.h.
#include "controller/PDFViewerLink.h"

#include "MapCommon/Dbg.h"
#include "controller/LgkCtrl.h"
#include "controller/pdflink/PDFLink.h"
#include "platform/MsgPort.h"
#include "platform/PlatFolders.h"
#include "platform/PlatLaunch.h"
#include "platform/RunLoop.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

namespace {

const char kViewerProgram[] = "TavixPDFViewer";
const char kViewerPathVariable[] = "TAVIX_PDF_VIEWER";

struct LinkState {
    MsgLocalPort *port = nullptr;     // the main program's port while open
    MsgRemotePort *viewer = nullptr;  // the reader's port, kept between sends
    ZRBNHandler handler = nullptr;    // the reader's other messages
    void *handlerData = nullptr;      // the handler's user data
    ZRBNSpeech speech = {};           // speech calls (null entries: defaults)
};
LinkState s;

void defaultSpeak(const unsigned short *text) { LgkCtrl_Speak(text, 0); }
void defaultCancel() { LgkCtrl_CancelSpeech(); }

void localPortCallBack(MsgLocalPort *, int32_t msgId, const void *data, size_t nBytes, int,
                       void **replyData, size_t *replyBytes, void *) {
    if (msgId == ZRBN_MSG_STOP_SPEAK) {
        (s.speech.cancel ? s.speech.cancel : defaultCancel)();
        return;
    }
    if (msgId == ZRBN_MSG_SPEAK) {
        if (nBytes == 0) return;
        // The text up to the first sequence that does not convert.
        std::vector<unsigned short> text = PDFLink_UTF8PrefixToUTF16(data, nBytes);
        text.push_back(0);
        (s.speech.speak ? s.speech.speak : defaultSpeak)(text.data());
        return;
    }
    if (s.handler) s.handler(msgId, data, nBytes, replyData, replyBytes, s.handlerData);
}

// Sends one message to the reader over the connection kept open, so that
// the reader serves our messages in the order we send them (a highlight
// set, then the highlight asked for). A reader that went away since the
// last send is looked up again once. Fails with kMsgPortInvalid when no
// reader runs.
int sendToViewer(int32_t msgId, const void *data, size_t nBytes, double seconds,
                 const char *replyMode, void **replyData, size_t *replyBytes) {
    for (int attempt = 0; attempt < 2; attempt++) {
        if (s.viewer && !MsgPort_IsValid(s.viewer)) MsgPort_CloseRemote(&s.viewer);
        if (!s.viewer) s.viewer = MsgPort_OpenRemoteWithin(kPDFLinkReaderPortName, 0);
        if (!s.viewer) return kMsgPortInvalid;
        int rc = MsgPort_Send(s.viewer, msgId, data, nBytes, seconds, seconds, replyMode, replyData,
                              replyBytes);
        if (rc != kMsgPortInvalid) return rc;
        MsgPort_CloseRemote(&s.viewer);
    }
    return kMsgPortInvalid;
}

// The reader's program: TAVIX_PDF_VIEWER when it is an absolute path, else
// TavixPDFViewer beside this program.
std::string viewerProgramPath() {
    const char *named = std::getenv(kViewerPathVariable);
    if (named && named[0] == '/') return named;
    char folder[PATH_MAX];
    if (PlatFolders_Get(kPlatFolderPrograms, folder, sizeof folder) != 0) return std::string();
    return std::string(folder) + "/" + kViewerProgram;
}

// Posts msgId with the text block of text (none for null); when the reader
// does not run, starts it with option and text.
int openInViewer(int32_t msgId, const char *option, const char *text, const char *traceName) {
    if (ZRBN_IsPDFViewerRunning()) {
        int rc;
        if (text) {
            std::vector<unsigned char> block = PDFLink_PutCString(text);
            rc = ZRBN_PostMessageToPDFViewer(msgId, block.data(), block.size());
        } else {
            rc = ZRBN_PostMessageToPDFViewer(msgId, nullptr, 0);
        }
        Dbg1("%s > telling PDF Viewer to open : %s\n", traceName, text ? text : "none");
        return rc;
    }
    if (!ZRBN_IsPDFViewerInstalled()) return 0;
    std::string program = viewerProgramPath();
    const char *argv[] = {kViewerProgram, option, text, nullptr};
    if (!text) argv[2] = nullptr;
    int pid = 0;
    Dbg1("%s > launching PDF Viewer with : %s\n", traceName, text ? text : "none");
    if (PlatLaunch_StartDetached(program.c_str(), argv, 0, &pid) != 0) {
        Dbg1("[Failed] %s >failed to launch PDF Viewer (%s)\n", traceName, program.c_str());
        return 0;
    }
    return 1;
}

}  // namespace

int ZRBN_Init() {
    if (s.port) {
        ZRBN_Deinit();
        Dbg1("[Failed] ZRBN_Init > initialization failed.\n");
        return 0;
    }
    s.port = MsgPort_CreateLocal(kPDFLinkMainPortName, localPortCallBack, nullptr, nullptr,
                                 kRunLoopCommonMode);
    if (!s.port) {
        ZRBN_Deinit();
        Dbg1("[Failed] ZRBN_Init > initialization failed.\n");
        return 0;
    }
    Dbg1("ZRBN_Init > class initialized.\n");
    return 1;
}

void ZRBN_Deinit() {
    bool wasOpen = s.port != nullptr;
    MsgPort_DisposeLocal(&s.port);
    MsgPort_CloseRemote(&s.viewer);
    s.handler = nullptr;
    s.handlerData = nullptr;
    if (wasOpen) Dbg1("ZRBN_Deinit > deinitialized.\n");
}

int ZRBN_IsInitialized() { return s.port ? 1 : 0; }

void ZRBN_SetCallback(ZRBNHandler handler, void *userData) {
    s.handler = handler;
    s.handlerData = handler ? userData : nullptr;
}

void ZRBN_SetSpeech(const ZRBNSpeech *speech) { s.speech = speech ? *speech : ZRBNSpeech{}; }

int ZRBN_PostMessageToPDFViewer(int32_t msgId, const void *data, size_t nBytes) {
    if (msgId < 0) return 0;
    int rc = sendToViewer(msgId, data, nBytes, kPDFLinkPostSeconds, nullptr, nullptr, nullptr);
    if (rc == kMsgPortInvalid && !s.viewer) {
        Dbg1("ZRBN_PostMessageToPDFViewer: PDF Viewer is not runing.\n");
        return 0;
    }
    return rc == kMsgPortSuccess ? 1 : 0;
}

int ZRBN_CopyFromQueryPDFViewer(int32_t msgId, const void *data, size_t nBytes,
                                std::vector<unsigned char> *reply) {
    reply->clear();
    if (msgId < 0) return 0;
    void *replyData = nullptr;
    size_t replyBytes = 0;
    int rc = sendToViewer(msgId, data, nBytes, kPDFLinkAskSeconds, kRunLoopDefaultMode, &replyData,
                          &replyBytes);
    if (rc == kMsgPortInvalid && !s.viewer) {
        Dbg1("ZRBN_CopyFromQueryPDFViewer: PDF Viewer is not runing.\n");
        return 0;
    }
    if (rc == kMsgPortSuccess && replyData && replyBytes > 0) {
        const unsigned char *bytes = static_cast<const unsigned char *>(replyData);
        reply->assign(bytes, bytes + replyBytes);
    }
    std::free(replyData);
    return reply->empty() ? 0 : 1;
}

int ZRBN_IsPDFViewerRunning() { return ZRBN_PostMessageToPDFViewer(ZRBN_MSG_PING, nullptr, 0); }

int ZRBN_IsPDFViewerInstalled() {
    std::string program = viewerProgramPath();
    struct stat st;
    if (program.empty() || stat(program.c_str(), &st) != 0) return 0;
    return S_ISREG(st.st_mode) && access(program.c_str(), X_OK) == 0 ? 1 : 0;
}

int ZRBN_OpenPDFFromPath(const char *path) {
    return openInViewer(ZRBN_MSG_OPEN_PATH, "-f", path, "ZRBN_OpenPDFFromPath");
}

int ZRBN_OpenPDFFromURL(const char *url) {
    return openInViewer(ZRBN_MSG_OPEN_URL, "-u", url, "ZRBN_OpenPDFFromURL");
}

void ZRBN_TellViewerMainQuits() {
    if (!ZRBN_IsPDFViewerRunning()) return;
    ZRBN_PostMessageToPDFViewer(ZRBN_MSG_NAVIGATOR_GONE, nullptr, 0);
    ZRBN_PostMessageToPDFViewer(ZRBN_MSG_MAIN_QUIT, nullptr, 0);
}
