// The navigator factory (see TNF.h). This first cut only keeps the seams;
// the desktop-driven choice follows.
#include "host/TNF.h"

#include "host/IMSvr.h"
#include "host/navigator/TextNavigator.h"

static struct {
    TNFLink link;           // installed from above; entries may be null
    TNFFactoryFn override;  // test seam: replaces the desktop-driven choice
} gTNF;

void TNF_Init() {}

void TNF_Deinit() {}

CTextNavigatorW *TNF_CreateTextNavigatorForCurrentFocus() {
    if (gTNF.override != nullptr) return gTNF.override();
    return nullptr;
}

void TNF_DisposeTextNavigator(CTextNavigatorW *navigator) {
    if (navigator == nullptr) return;
    navigator->Close();
    delete navigator;
}

void TNF_NewKeyStroke() {}

int TNF_GetFrontApplicationName(unsigned short *buffer, int capacity) {
    if (buffer != nullptr && capacity > 0) buffer[0] = 0;
    return 0;
}

void TNF_SetLink(const TNFLink *link) { gTNF.link = link != nullptr ? *link : TNFLink{}; }

void TNF_FillServerHooks(IMSvrHooks *hooks) {
    if (hooks == nullptr) return;
    hooks->newKeyStroke = TNF_NewKeyStroke;
}

void TNF_SetFactoryOverride(TNFFactoryFn fn) { gTNF.override = fn; }
