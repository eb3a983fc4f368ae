// Command hot keys in memory: one record per command (CHotKeyFunction) and
// the logic controller's list of them (CHotKeyFunctions).
//
// The list owns its records: every non-null element is a CHotKeyFunction
// made with new, deleted by Clear and by the destructor. Copying a list
// copies the records as well (CopyElements), so two lists never share one.
//
// Positions of the controller's seven-entry list (Init with the flag set):
//   position  function id  command
//   0         0            word prediction on or off
//   1         1            speech on or off
//   2         2            reading aloud on or off
//   3         3            My Topics
//   4         7            topic companion
//   5         4            the toolbar's dictation button
//   6         5            none (never enabled)
// Main thread only.
#pragma once

#include "MapCommon/ClassObject.h"

class CHotKeyFunction : public CClassObject {
public:
    // Disabled, every field 0.
    CHotKeyFunction();
    CHotKeyFunction(const CHotKeyFunction &other) = default;
    CHotKeyFunction &operator=(const CHotKeyFunction &other) = default;
    ~CHotKeyFunction() override;

    // Both disabled: equal. One enabled and one disabled: not equal. Both
    // enabled: equal when the key codes are equal, the flags agree (equal,
    // or either is 2) and the four modifiers are equal. The function id and
    // the registration id are not compared.
    bool operator==(const CHotKeyFunction &other) const;
    bool operator!=(const CHotKeyFunction &other) const { return !(*this == other); }

    // Reads a stored code (HotKeyCodes.h) into the key fields and sets the
    // registration id to 0; the function id stays. True when it names a key
    // of the table; otherwise the record is disabled.
    bool SetFromString(const unsigned short *text);

    int m_bEnabled;         // 1 when the key is in use
    unsigned short m_uKey;  // our virtual key code
    int m_nFlag;            // three-valued flag: 0, 1, 2 (either)
    int m_bShift;           // modifiers, 0 or 1
    int m_bControl;
    int m_bOption;
    int m_bCommand;
    int m_nFunctionId;      // the command (HotKeyNames.h kHotKeyFunction...)
    int m_nRegistrationId;  // position in the list when it was registered
};

class CHotKeyFunctions : public TCArray<CClassObject *> {
public:
    CHotKeyFunctions();
    // A list with copies of other's records.
    CHotKeyFunctions(const CHotKeyFunctions &other);
    // Deletes the records.
    ~CHotKeyFunctions() override;
    // Deletes this list's records, then takes copies of src's. Self-
    // assignment does nothing.
    CHotKeyFunctions &operator=(const CHotKeyFunctions &src);
    TCArray<CClassObject *> &operator=(const TCArray<CClassObject *> &src) override;

    // Empties the list, then fills it with 7 (flag set) or 5 new disabled
    // records whose function ids are, by position, 0, 1, 2, 3, 7 and, with
    // the flag, 4, 5. 1, or 0 when memory ran out (the list is then empty).
    int Init(int flag);
    // Deletes every record, sets each slot to null and empties the list.
    void Clear();
    // Replaces every non-null element by a new copy of it. 1, or 0 when
    // memory ran out (elements not yet copied become null).
    int CopyElements();
    // The record at position i; null for a position outside the list or an
    // empty slot.
    CHotKeyFunction *GetFunctionAt(int i) const;
};

// The logic controller's command hot-key list: null until the controller
// starts, which creates it (Init(1)); read by the hot-key registration.
extern CHotKeyFunctions *g_poHotKeyFunctions;
