// Command hot keys in memory: see HotKeyFunction.h.
#include "host/hotkeys/HotKeyFunction.h"

#include <new>

#include "host/hotkeys/HotKeyCodes.h"
#include "host/hotkeys/HotKeyNames.h"

// Holds key assignments as heap records in a pointer array and decides when two of them clash.
// Init builds the disabled records, SetFromString then fills one from its stored text, and
// GetFunctionAt hands out a borrowed pointer that dies with the next Clear, Init or assignment.
// Both copying paths let the base array duplicate the pointers first and then run CopyElements
// over them.
CHotKeyFunctions *g_poHotKeyFunctions = nullptr;

CHotKeyFunction::CHotKeyFunction()
    : m_bEnabled(0),
      m_uKey(0),
      m_nFlag(0),
      m_bShift(0),
      m_bControl(0),
      m_bOption(0),
      m_bCommand(0),
      m_nFunctionId(0),
      m_nRegistrationId(0) {}

CHotKeyFunction::~CHotKeyFunction() {}

bool CHotKeyFunction::operator==(const CHotKeyFunction &other) const {
    if (!m_bEnabled || !other.m_bEnabled) return !m_bEnabled && !other.m_bEnabled;
    // Flag 2 matches any flag, so equality is not transitive: 0 equals 2 and 2 equals 1, yet 0
    // differs from 1.
    bool flagsAgree = m_nFlag == other.m_nFlag || m_nFlag == kHotKeyFlagEither ||
                      other.m_nFlag == kHotKeyFlagEither;
    return m_uKey == other.m_uKey && flagsAgree && m_bShift == other.m_bShift &&
           m_bControl == other.m_bControl && m_bOption == other.m_bOption &&
           m_bCommand == other.m_bCommand;
}

bool CHotKeyFunction::SetFromString(const unsigned short *text) {
    m_nRegistrationId = 0;
    // Malformed text clears only m_bEnabled and leaves the old key and modifiers, so test
    // m_bEnabled before using them.
    return ConvertStringToHotKey(text, &m_uKey, &m_nFlag, &m_bShift, &m_bControl, &m_bOption,
                                 &m_bCommand, &m_bEnabled);
}

CHotKeyFunctions::CHotKeyFunctions() {}

CHotKeyFunctions::CHotKeyFunctions(const CHotKeyFunctions &other) : TCArray<CClassObject *>(other) {
    // The base copied the pointers; the records must be this list's own.
    CopyElements();
}

CHotKeyFunctions::~CHotKeyFunctions() { Clear(); }

CHotKeyFunctions &CHotKeyFunctions::operator=(const CHotKeyFunctions &src) {
    if (&src == this) return *this;
    // Must come before the base assignment, which replaces the pointers through which the old
    // records are deleted.
    Clear();
    TCArray<CClassObject *>::operator=(src);
    CopyElements();
    return *this;
}

TCArray<CClassObject *> &CHotKeyFunctions::operator=(const TCArray<CClassObject *> &src) {
    const CHotKeyFunctions *list = dynamic_cast<const CHotKeyFunctions *>(&src);
    if (list != nullptr) return operator=(*list);
    // Another array's elements are not known to be records this list may
    // own; take none of them.
    Clear();
    return *this;
}

int CHotKeyFunctions::Init(int flag) {
    static const int kIds[] = {kHotKeyFunctionWords,     kHotKeyFunctionSpeech,
                               kHotKeyFunctionRead,      kHotKeyFunctionMyTopics,
                               kHotKeyFunctionCompanion, kHotKeyFunctionDictation,
                               kHotKeyFunctionUnused};
    Clear();
    int nEntries = flag ? 7 : 5;
    for (int i = 0; i < nEntries; ++i) {
        CHotKeyFunction *record = new (std::nothrow) CHotKeyFunction();
        if (record == nullptr || Add(record) < 0) {
            delete record;
            Clear();
            return 0;
        }
        // The id comes from the table, not the position: i = 4 gives 7.
        record->m_nFunctionId = kIds[i];
    }
    return 1;
}

void CHotKeyFunctions::Clear() {
    for (int i = 0; i < GetSize(); ++i) {
        delete m_pData[i];
        m_pData[i] = nullptr;
    }
    RemoveAll();
}

int CHotKeyFunctions::CopyElements() {
    int ok = 1;
    for (int i = 0; i < GetSize(); ++i) {
        CHotKeyFunction *record = dynamic_cast<CHotKeyFunction *>(m_pData[i]);
        if (record == nullptr) {
            // Only records are shared safely; anything else is dropped.
            m_pData[i] = nullptr;
            continue;
        }
        // The old pointer is overwritten without a delete because the source list still owns that
        // record.
        m_pData[i] = new (std::nothrow) CHotKeyFunction(*record);
        // The loop goes on after a failure so that no slot keeps a pointer belonging to the
        // source.
        if (m_pData[i] == nullptr) ok = 0;
    }
    return ok;
}

CHotKeyFunction *CHotKeyFunctions::GetFunctionAt(int i) const {
    if (i < 0 || i >= GetSize()) return nullptr;
    return dynamic_cast<CHotKeyFunction *>(m_pData[i]);
}
