// HostLinks: the one call that wires host integration into the
// input-method server. The server reaches keystroke synthesis, the
// keyboard listener tap, the hot-key tap and the navigator factory only
// through its hooks (host/IMSvr.h); each of those modules fills its own
// entries, and this module calls every filler, so that the main program
// makes one call before IMSvr_Init.
//
// The one entry not filled here is `alert` (the user interface's alerts,
// installed from above).
#pragma once

struct IMSvrHooks;

// Fills every host entry of hooks; entries that belong to layers above
// host are left as they were. Null does nothing.
void HostLinks_FillServerHooks(IMSvrHooks *hooks);
