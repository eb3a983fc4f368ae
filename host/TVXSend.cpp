// TVXSend: sending text and receiving the input-method server's keys (see
// TVXSend.h). Interface only for now: every call answers "not done".
#include "host/TVXSend.h"

void TVXSend_SetControllerLink(const TVXSendControllerLink *) {}
int TVXSend_Init() { return 0; }
void TVXSend_DeInit() {}
int TVXSend_IsInitialized() { return 0; }
void TVXSend_SetScreenLocked(int) {}
int TVXSend_IsScreenLocked() { return 0; }
int TVXSend_SendString(const unsigned short *) { return 0; }
unsigned short TVXSend_Token2Char(const unsigned short *) { return 0; }
unsigned short TVXSend_Token2CharN(const unsigned short *, int) { return 0; }
int TVXSend_ExpandTokens(const unsigned short *, unsigned short *, int) { return -1; }
int TVXSend_SendKeystroke(unsigned short) { return 0; }
int TVXSend_IsSending() { return 0; }
int TVXSend_GetCaretPos(int *, int *, int *) { return 0; }
void TVXSend_IMSvrKeystrokeCallBack(unsigned short, int, void *) {}
void TVXSend_IMSvrTextCallBack(const unsigned short *, int, void *) {}
void TVXSend_IMSvrHotKeyCallBack(unsigned short, uint32_t, uint32_t, int, void *) {}
void TVXSend_SendDoneCallback(void *) {}
void TVXSend_SendDoneTimerCallback() {}
void TVXSend_FlagChngEventTapCallBack(unsigned int) {}
