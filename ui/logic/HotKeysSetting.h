// The hot-key settings pane's logic: six commands, each with a shortcut
// picked from a fixed set of combinations, read from and written to the
// loaded vocabulary's settings (controller/settings/LgkCtrlSettings.h).
// The pane's widgets (HotKeysSettingView.h) only show GetControls() and
// GetRow() and pass the user's clicks to the actions below.
//
// Stored codes are those of host/hotkeys/HotKeyCodes.h, read by the pane's
// own rules: a code is taken only when it is exactly ten ASCII digits; a
// modifier is on only when its digit is "1"; the key numbers are
//   112-123  F1-F12                  function key
//   48-57    digits of the main keys number
//   96-105   keypad digits: shown as the digit, written back as 48-57
//   65-90    letters A-Z              letter
//   other    no key                   none
// and the pane writes the flag 2, Option 0 and Command 0.
//
// Which combinations can be chosen: function keys alone or with Shift,
// Control, or both; Control with a number, with or without Shift;
// Control+Shift with a letter. A combination another row shows already is
// refused (TakeDuplicateNotice) and the row keeps its shortcut.
//
// The rows are edited as copies; nothing reaches the vocabulary before
// Ok(). Main thread only.
#pragma once

#include <vector>

#include "MapCommon/FlexStr.h"

typedef CFlexStr<unsigned short> HKSText;

// Kinds of key.
enum { kHKSKindFunction = 0, kHKSKindNumber = 1, kHKSKindLetter = 2, kHKSKindNone = 3 };

enum {
    kHKSRows = 6,           // commands of the table
    kHKSFunctionKeys = 12,  // sizes of the three key lists
    kHKSNumberKeys = 10,
    kHKSLetterKeys = 26
};

// One row of the table.
struct HotKeyInfo {
    int keyId;             // 1 to 6
    HKSText action;        // the command's label
    HKSText keyToDisplay;  // "Ctrl+Shift+F5", or the None text
    HKSText keyCode;       // the ten-digit code
};

// One choosable combination, or a decoded code.
struct KeyComboData {
    int keyId;      // position in the key list counted from 1 (0 for a decoded code)
    HKSText value;  // display text with its prefix
    int keyType;    // kHKSKind...
    bool ctrl;
    bool shift;
    int storedKey;  // key number of the stored code (0 for none)
};

// The texts the pane shows; the view takes them from the string tables.
struct HotKeysTexts {
    HKSText none;               // "None"
    HKSText ctrl;               // "Ctrl"
    HKSText shift;              // "Shift"
    HKSText actions[kHKSRows];  // row labels, in row order
};

// What the controls show.
struct HotKeyControls {
    bool noneChecked, hotKeyChecked;  // the two radio buttons
    bool kindEnabled[3], kindChecked[3];
    bool ctrlEnabled, ctrlChecked;
    bool shiftEnabled, shiftChecked;
    bool listEnabled;
    std::vector<KeyComboData> items;  // the key list
    int selectedItem;                 // position in items, -1 for none
    HKSText description;              // the selected row's label
};

class HotKeysSettingModel {
public:
    explicit HotKeysSettingModel(const HotKeysTexts &texts);

    // The localized texts of the string tables (keys "None", "Ctrl",
    // "Shift" and the six row labels).
    static HotKeysTexts LocalizedTexts();
    // The setting (PropertyId) and default code of row (0-5).
    static int PropertyIdOfRow(int row);
    static const char *DefaultCodeOfRow(int row);

    // Decodes a stored code (UTF-16; null reads as no key) by the pane's
    // rules.
    KeyComboData Decode(const unsigned short *code) const;
    // The code of a combination: "0000000000" for kind none, else the key
    // number (keypad digits as main digits), "2", Shift, Control, "0", "0".
    static HKSText Encode(const KeyComboData &combo);
    // "Ctrl+Shift+key" as far as the modifiers are on; the None text for
    // kind none.
    HKSText DisplayText(const KeyComboData &combo) const;

    // Reads the six settings with their defaults, builds the rows and shows
    // row 0.
    void Load();
    const HotKeyInfo &GetRow(int row) const { return m_rows[row]; }
    const HotKeyControls &GetControls() const { return m_controls; }
    int GetSelectedRow() const { return m_selectedRow; }
    // True once after a choice was refused as another row's shortcut.
    bool TakeDuplicateNotice();

    // The user's actions.
    void SelectRow(int row);      // the table's selection changed
    void ClickKeyItem(int item);  // an item of the key list
    void ClickKind(int kind);     // a kind button
    void ClickCtrl(bool on);
    void ClickShift(bool on);
    void ClickNone();
    void ClickHotKey();
    // The dictation item chosen (0 to kDHKPresetCount - 1, DictationHotkey.h),
    // -1 for none. Load selects the first item whose sequence is the
    // current one.
    int GetDictationItem() const { return m_dictationItem; }
    void SelectDictationItem(int item);
    // True once after Ok() took a new dictation sequence (the user is told
    // how it is used).
    bool TakeDictationNotice();

    // Writes every row's code to its setting (created when missing), in row
    // order, stopping at the first that fails; after a complete store takes
    // the dictation item's sequence (the default without an item) and
    // applies the settings (UIL_ImplementCurrentSettings). True when all six
    // were stored.
    bool Ok();

private:
    HKSText prefix(bool ctrl, bool shift) const;
    void fillList(int kind, bool ctrl, bool shift);
    void selectByStoredKey(int storedKey);
    void applyAvailability(bool ctrl, bool shift);
    void checkOnlyKind(int kind);
    int checkedKind() const;
    bool applyToRow(int row, const KeyComboData &combo);
    void setRowNone(int row);
    void showRow(int row);
    void showKeyControls(const KeyComboData &key);
    void modifierClicked();

    HotKeysTexts m_texts;             // the shown texts
    HotKeyInfo m_rows[kHKSRows];      // the rows being edited
    HotKeyInfo m_previous[kHKSRows];  // shortcuts kept while a row is None
    HotKeyControls m_controls;        // what the controls show
    int m_selectedRow;                // the row the controls show
    bool m_duplicate;                 // a refused duplicate not yet taken
    int m_dictationItem;              // the chosen dictation item, -1 for none
    bool m_dictationChanged;          // a new sequence not yet taken
};
