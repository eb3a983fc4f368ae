// Registration of the command hot keys: see HotKeyRegistration.h.
#include "ui/logic/HotKeyRegistration.h"

#include "MapCommon/Dbg.h"
#include "MapCommon/FlexStr.h"
#include "host/hotkeys/HotKeyCodes.h"
#include "host/hotkeys/HotKeyFunction.h"
#include "host/hotkeys/HotKeyNames.h"
#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatHotKeys.h"
#include "ui/logic/UILink.h"

namespace {

// Turns enabled entries of the hot key list into system-wide grabs, and presses of those keys back
// into commands. Registration first gives up what is held, then records key, modifiers and list
// position for each grab that succeeds. The press handler searches these records and follows the
// position, kept as registration id, to the entry in the current list. The toolbar's calls are
// kept apart from the grabs and outlast unregistration; they must be installed before a
// registration that is to label the buttons.
struct Grab {
    unsigned int vk;         // virtual key code
    unsigned int modifiers;  // kPlatMod... without Caps Lock
    int registrationId;      // the entry's position when registered
};

// Module state.
struct {
    // The grab object, null while nothing is registered.
    PlatHotKeys *hotKeys;
    // The grabs held, in registration order.
    Grab grabs[kHKCMaxHotKeys];
    int nGrabs;
    // The toolbar's calls; has a toolbar when both are set.
    HKCToolbarCalls toolbar;
} g_state;

// Must be checked before setTooltip or any direct use of the calls, which do not test the pointers
// themselves.
bool hasToolbar() {
    return g_state.toolbar.isButtonEnabled != nullptr &&
           g_state.toolbar.setButtonTooltip != nullptr;
}

// The same mask goes to the grab and into its record, so the handler can compare for equality.
unsigned int modifierMask(const CHotKeyFunction &entry) {
    return (entry.m_bShift ? kPlatModShift : 0) | (entry.m_bControl ? kPlatModControl : 0) |
           (entry.m_bOption ? kPlatModOption : 0) | (entry.m_bCommand ? kPlatModCommand : 0);
}

void onHotKey(const PlatHotKeyEvent *event, void *) {
    // The list is looked up anew at each press, so it may be null even while grabs are held.
    if (!event->isDown || event->isRepeat || g_poHotKeyFunctions == nullptr) return;
    // Records never contain Caps Lock; left in, it would make the comparison below fail while the
    // lock is on.
    unsigned int modifiers = event->modifiers & ~(unsigned int)kPlatModCapsLock;
    for (int g = 0; g < g_state.nGrabs; ++g) {
        const Grab &grab = g_state.grabs[g];
        if (grab.vk != event->vk || grab.modifiers != modifiers) continue;
        for (int i = 0; i < g_poHotKeyFunctions->GetSize(); ++i) {
            // Searches by id, not by index, so an entry that has moved in the list is still found.
            // One disabled since registration is passed over.
            const CHotKeyFunction *entry = g_poHotKeyFunctions->GetFunctionAt(i);
            if (entry == nullptr || !entry->m_bEnabled ||
                entry->m_nRegistrationId != grab.registrationId)
                continue;
            UIL_HotKey(entry->m_uKey, kHotKeyFlagEither, entry->m_bShift, entry->m_bControl,
                       entry->m_bOption, entry->m_bCommand);
            // Neither grabs nor list are touched after the call, so a command may register the
            // keys anew.
            return;
        }
        // The first grab that fits decides; without an enabled entry for it the press does
        // nothing.
        return;
    }
}

// "label (hot key)" for an enabled entry whose button is enabled, else the
// label alone.
void setTooltip(const CHotKeyFunction &entry, int button) {
    CFlexStr<unsigned short> tooltip;
    LoadString(entry.m_nFunctionId, tooltip);
    CFlexStr<unsigned short> keys;
    // A disabled entry or button, or a key without a definition, leaves the plain label.
    if (entry.m_bEnabled && g_state.toolbar.isButtonEnabled(button) &&
        GetHotKeyDefinition(entry.m_uKey, entry.m_nFlag, entry.m_bShift, entry.m_bControl,
                            entry.m_bOption, entry.m_bCommand, keys)) {
        tooltip += CFlexStr<unsigned short>(" (");
        tooltip += keys;
        tooltip += (unsigned short)')';
    }
    g_state.toolbar.setButtonTooltip(button, tooltip);
}

}  // namespace

void HKC_SetToolbar(const HKCToolbarCalls *calls) {
    g_state.toolbar = calls != nullptr ? *calls : HKCToolbarCalls{nullptr, nullptr};
}

// Buttons count from 1, which leaves 0 free for "no button".
int HKC_ButtonOfFunction(int functionId) {
    switch (functionId) {
        case kHotKeyFunctionWords:
            return 1;
        case kHotKeyFunctionSpeech:
            return 2;
        case kHotKeyFunctionRead:
            return 3;
        case kHotKeyFunctionDictation:
            return 4;
        case kHotKeyFunctionCompanion:
            return 5;
        case kHotKeyFunctionMyTopics:
            return 6;
        default:
            return 0;
    }
}

bool HKC_RegisterAllHotKeys(int flag) {
    // Must come first: the pointer to the grab object is overwritten below, and the records are
    // filled from slot 0.
    HKC_UnregisterAllHotKeys(flag);
    if (g_poHotKeyFunctions == nullptr) return false;
    g_state.hotKeys = PlatHotKeys_Create(kRunLoopCommonMode, onHotKey, nullptr);
    if (g_state.hotKeys == nullptr) {
        Dbg1("HKC_RegisterAllHotKeys > [Failed] no key grabs on this desktop\n");
        return false;
    }
    bool ok = true;
    // The limit counts successful grabs, so a failed one uses up no slot; it also keeps the writes
    // inside the array.
    for (int i = 0; i < g_poHotKeyFunctions->GetSize() && g_state.nGrabs < kHKCMaxHotKeys; ++i) {
        CHotKeyFunction *entry = g_poHotKeyFunctions->GetFunctionAt(i);
        if (entry == nullptr || !entry->m_bEnabled) continue;
        // The list position, not the grab's slot: with entries 0 and 2 enabled, slots 0 and 1 hold
        // ids 0 and 2.
        entry->m_nRegistrationId = i;
        unsigned int modifiers = modifierMask(*entry);
        PlatHotKeysResult rc = PlatHotKeys_Grab(g_state.hotKeys, entry->m_uKey, modifiers);
        if (rc != kPlatHotKeysOk) {
            Dbg1("HKC_RegisterAllHotKeys > [Failed] key %d with 0x%x: %d\n", (int)entry->m_uKey,
                 modifiers, (int)rc);
            ok = false;
            continue;
        }
        g_state.grabs[g_state.nGrabs++] = Grab{entry->m_uKey, modifiers, i};
    }
    // After a failed grab no hot keys are put into the tooltips; with the flag set, the buttons
    // keep the plain labels from the unregistration above.
    if (!ok || !flag) return ok;
    // The result is false here, yet the grabs stay held.
    if (!hasToolbar()) return false;
    // Disabled entries are included and get their label alone. If two entries share a function,
    // the later one sets the tooltip.
    for (int i = 0; i < g_poHotKeyFunctions->GetSize(); ++i) {
        const CHotKeyFunction *entry = g_poHotKeyFunctions->GetFunctionAt(i);
        int button = entry != nullptr ? HKC_ButtonOfFunction(entry->m_nFunctionId) : 0;
        if (button != 0) setTooltip(*entry, button);
    }
    return true;
}

void HKC_UnregisterAllHotKeys(int flag) {
    // Also runs before the first registration, when the pointer is still null.
    PlatHotKeys_Dispose(&g_state.hotKeys);
    g_state.nGrabs = 0;
    if (!flag || !hasToolbar()) return;
    // A fixed table, so labels can be reset even without a hot key list. It must name each
    // function that HKC_ButtonOfFunction gives a button.
    static const int kFunctions[] = {kHotKeyFunctionWords,     kHotKeyFunctionSpeech,
                                     kHotKeyFunctionRead,      kHotKeyFunctionDictation,
                                     kHotKeyFunctionCompanion, kHotKeyFunctionMyTopics};
    for (int functionId : kFunctions) {
        CFlexStr<unsigned short> label;
        LoadString(functionId, label);
        g_state.toolbar.setButtonTooltip(HKC_ButtonOfFunction(functionId), label);
    }
}

int HKC_GetRegisteredCount() { return g_state.nGrabs; }
