// The server's hook wiring (see HostLinks.h).
#include "host/HostLinks.h"

#include "host/C2V.h"
#include "host/HotKeyTap.h"
#include "host/IMSvr.h"
#include "host/KbdListenMan.h"
#include "host/TNF.h"

// Hands one hooks table to four fillers in turn; a null table returns before any of them is
// called.
void HostLinks_FillServerHooks(IMSvrHooks *hooks) {
    if (hooks == nullptr) return;
    C2V_FillServerHooks(hooks);
    KLMan_FillServerHooks(hooks);
    HKT_FillServerHooks(hooks);
    TNF_FillServerHooks(hooks);
}
