// The hot-key settings pane's logic: see HotKeysSetting.h.
#include "ui/logic/HotKeysSetting.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MapCommon/Dbg.h"
#include "MapCommon/LocStr.h"
#include "MapCommon/UCS2.h"
#include "controller/settings/LgkCtrlSettingTable.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "ui/logic/DictationHotkey.h"
#include "ui/logic/UILink.h"

namespace {

// Edits six shortcut rows as copies and mirrors them in a set of control states that a view can
// draw. Load decodes each stored code and encodes it again, so the rows hold only codes that
// Encode can produce. A click changes the control states first, then rebuilds the key list and
// passes the chosen combination to applyToRow, which refuses one that another row shows. A second
// array keeps each row's shortcut while the row is None, so that ClickHotKey can bring it back. Ok
// writes the rows to the settings, then sets the dictation sequence and applies everything.
const char *const kNoKeyCode = "0000000000";

// The defaults are the settings table's (Control+3 to Control+8 in this
// order).
struct RowSpec {
    const char *actionKey;  // localisation key of the label
    int propertyId;         // the setting
};

// The position in this table is the row number used throughout, so the order must match the action
// labels, which LocalizedTexts fills by the same index.
const RowSpec kRowSpecs[kHKSRows] = {
    {"Show_hide_my_topics", kLgkSetHotKeyTopicList}, {"Show_hide_kalvoren", kLgkSetHotKeyCompanion},
    {"Microphone_on_off", kLgkSetHotKeyDictation},   {"Show_hide_words", kLgkSetHotKeyPrediction},
    {"Speech_on_off", kLgkSetHotKeySpeech},          {"Read_text_on_off", kLgkSetHotKeyReadMode},
};

// The localized text of key (surrogate pairs beyond the basic plane).
HKSText localized(const char *key) {
    // The text is converted in two passes: the first call, without a buffer, gives the number of
    // units or a negative value for a failure, in which case the key itself is shown.
    const char *utf8 = LocStr_Get("Localizable", key, key);
    int nUnits = UCS2_UTF8ToUTF16(utf8, nullptr);
    if (nUnits < 0) return HKSText(key);
    // The extra element is zero from the vector's initialisation and ends the string that HKSText
    // reads.
    std::vector<unsigned short> wide((size_t)nUnits + 1);
    UCS2_UTF8ToUTF16(utf8, wide.data());
    return HKSText(wide.data());
}

// First stored key number and size of each kind's list.
int firstKeyOf(int kind) {
    // Kinds other than function and number get the letter values, kHKSKindNone included, so a
    // caller must rule that kind out first, as fillList does.
    return kind == kHKSKindFunction ? 112 : kind == kHKSKindNumber ? 48 : 65;
}
int countOf(int kind) {
    return kind == kHKSKindFunction ? kHKSFunctionKeys
           : kind == kHKSKindNumber ? kHKSNumberKeys
                                    : kHKSLetterKeys;
}

// The bare name of a stored key number of a kind.
HKSText keyName(int kind, int storedKey) {
    char name[16];
    // Function keys are numbered from 112, so 112 gives "F1" and 123 gives "F12". Digit and letter
    // key numbers equal their ASCII codes, so 51 prints as "3" and 65 as "A".
    if (kind == kHKSKindFunction)
        snprintf(name, sizeof name, "F%d", storedKey - 111);
    else
        snprintf(name, sizeof name, "%c", (char)storedKey);
    return HKSText(name);
}

bool sameText(const HKSText &a, const HKSText &b) { return a.Compare(b) == 0; }

}  // namespace

HotKeysSettingModel::HotKeysSettingModel(const HotKeysTexts &texts)
    : m_texts(texts),
      m_rows(),
      m_previous(),
      m_controls(),
      m_selectedRow(0),
      m_duplicate(false),
      m_dictationItem(-1),
      m_dictationChanged(false) {
    // Zero would mean the first item of the list, so "nothing selected" has to be set explicitly
    // after the value initialisation.
    m_controls.selectedItem = -1;
    for (int row = 0; row < kHKSRows; ++row) {
        // Key ids count from 1 while rows count from 0.
        m_rows[row].keyId = row + 1;
        m_rows[row].action = texts.actions[row];
        m_rows[row].keyToDisplay = texts.none;
        m_rows[row].keyCode = kNoKeyCode;
    }
}

HotKeysTexts HotKeysSettingModel::LocalizedTexts() {
    HotKeysTexts texts;
    texts.none = localized("None");
    texts.ctrl = localized("Ctrl");
    texts.shift = localized("Shift");
    for (int row = 0; row < kHKSRows; ++row)
        texts.actions[row] = localized(kRowSpecs[row].actionKey);
    return texts;
}

int HotKeysSettingModel::PropertyIdOfRow(int row) {
    return row >= 0 && row < kHKSRows ? kRowSpecs[row].propertyId : 0;
}

// The definition found for the row's setting is used without a null test, so each property in
// kRowSpecs must have an entry in the settings table.
const char *HotKeysSettingModel::DefaultCodeOfRow(int row) {
    return row >= 0 && row < kHKSRows ? LgkCtrl_SettingDef(kRowSpecs[row].propertyId)->stringDefault
                                      : kNoKeyCode;
}

// For example, "0005120100" splits into key 00051, flag 2, Shift 0, Control 1 and two zeros, which
// is Control+3. A code of the wrong form or with an unlisted key number comes out as kind none,
// with the None text as its value.
KeyComboData HotKeysSettingModel::Decode(const unsigned short *code) const {
    KeyComboData combo{0, HKSText(), kHKSKindNone, false, false, 0};
    int nUnits = 0;
    while (code != nullptr && code[nUnits] >= '0' && code[nUnits] <= '9' && nUnits <= 10) ++nUnits;
    if (nUnits == 10 && code[10] == 0) {
        int stored = 0;
        for (int i = 0; i < 5; ++i) stored = stored * 10 + (code[i] - '0');
        combo.shift = code[6] == '1';
        combo.ctrl = code[7] == '1';
        if (stored >= 112 && stored <= 123) {
            combo.keyType = kHKSKindFunction;
            combo.storedKey = stored;
        } else if (stored >= 48 && stored <= 57) {
            combo.keyType = kHKSKindNumber;
            combo.storedKey = stored;
        } else if (stored >= 96 && stored <= 105) {
            combo.keyType = kHKSKindNumber;
            // Keypad 3 is 99 and becomes 51, the main 3. Both then show the same text and count as
            // the same shortcut in applyToRow.
            combo.storedKey = stored - 48;  // the keypad digit as the main digit
        } else if (stored >= 65 && stored <= 90) {
            combo.keyType = kHKSKindLetter;
            combo.storedKey = stored;
        }
    }
    // An unlisted key may still have had its modifier digits read above; they are cleared so that
    // kind none carries no modifiers.
    if (combo.keyType == kHKSKindNone) combo.ctrl = combo.shift = false;
    combo.value = DisplayText(combo);
    return combo;
}

// Control+Shift+A, key 65, gives "00065" + "2" + "1" + "1" + "00" = "0006521100". Shift comes
// before Control here, the reverse of the display order, and Decode relies on these positions.
HKSText HotKeysSettingModel::Encode(const KeyComboData &combo) {
    if (combo.keyType == kHKSKindNone || combo.storedKey <= 0) return HKSText(kNoKeyCode);
    char code[16];
    snprintf(code, sizeof code, "%05d2%d%d00", combo.storedKey, combo.shift ? 1 : 0,
             combo.ctrl ? 1 : 0);
    return HKSText(code);
}

// The order is fixed, Control before Shift, because applyToRow finds duplicates by comparing whole
// display texts.
HKSText HotKeysSettingModel::prefix(bool ctrl, bool shift) const {
    HKSText text;
    if (ctrl) {
        text += m_texts.ctrl;
        text += (unsigned short)'+';
    }
    if (shift) {
        text += m_texts.shift;
        text += (unsigned short)'+';
    }
    return text;
}

HKSText HotKeysSettingModel::DisplayText(const KeyComboData &combo) const {
    if (combo.keyType == kHKSKindNone) return m_texts.none;
    HKSText text = prefix(combo.ctrl, combo.shift);
    text += keyName(combo.keyType, combo.storedKey);
    return text;
}

void HotKeysSettingModel::Load() {
    for (int row = 0; row < kHKSRows; ++row) {
        HKSText fallback(DefaultCodeOfRow(row));
        unsigned short *stored = nullptr;
        // The fallback is the row's default code, so a setting without a value of its own can
        // start from it.
        LgkCtrl_GetPropertyString(kRowSpecs[row].propertyId, &stored, fallback);
        // Decoding and encoding again drops what the pane does not keep
        // (Option, Command, keypad numbers, keys outside its space).
        KeyComboData combo = Decode(stored);
        m_rows[row].keyToDisplay = combo.value;
        m_rows[row].keyCode = Encode(combo);
        // The kept copy starts equal to the row, so ClickHotKey has a defined shortcut to go back
        // to for every row.
        m_previous[row] = m_rows[row];
    }
    m_dictationItem = -1;
    // Counting down leaves the lowest matching index when several presets have the same sequence;
    // without a match the item stays -1.
    for (int item = kDHKPresetCount - 1; item >= 0; --item)
        if (strcmp(DHK_GetPresetText(item), DHK_GetText()) == 0) m_dictationItem = item;
    m_selectedRow = 0;
    // showRow is called directly because SelectRow returns early when the row is already the
    // selected one.
    showRow(0);
}

void HotKeysSettingModel::SelectDictationItem(int item) {
    // A value outside the range is ignored and the former choice stays.
    if (item >= -1 && item < kDHKPresetCount) m_dictationItem = item;
}

bool HotKeysSettingModel::TakeDictationNotice() {
    bool changed = m_dictationChanged;
    m_dictationChanged = false;
    return changed;
}

bool HotKeysSettingModel::TakeDuplicateNotice() {
    bool duplicate = m_duplicate;
    m_duplicate = false;
    return duplicate;
}

void HotKeysSettingModel::fillList(int kind, bool ctrl, bool shift) {
    // Only the enabled flag changes here; the old items and selection stay. Code that acts on the
    // list must therefore test listEnabled first, as ClickKeyItem does.
    if (kind == kHKSKindNone) {
        m_controls.listEnabled = false;
        return;
    }
    m_controls.listEnabled = true;
    m_controls.items.clear();
    // The selection is lost with every refill, so callers that want to keep the position must save
    // it before the call and set it again afterwards.
    m_controls.selectedItem = -1;
    for (int i = 0; i < countOf(kind); ++i) {
        // The item's key number follows from its position: position 2 is F3 (114) in the function
        // list, "2" (50) in the number list and "C" (67) in the letter list.
        KeyComboData item{i + 1, HKSText(), kind, ctrl, shift, firstKeyOf(kind) + i};
        item.value = DisplayText(item);
        m_controls.items.push_back(item);
    }
}

void HotKeysSettingModel::selectByStoredKey(int storedKey) {
    // Stays -1 when the list does not hold the key.
    m_controls.selectedItem = -1;
    for (size_t i = 0; i < m_controls.items.size(); ++i)
        if (m_controls.items[i].storedKey == storedKey) m_controls.selectedItem = (int)i;
}

void HotKeysSettingModel::checkOnlyKind(int kind) {
    // Passing kHKSKindNone (3) matches none of the three buttons and so clears them all.
    for (int k = 0; k < 3; ++k) m_controls.kindChecked[k] = k == kind;
}

int HotKeysSettingModel::checkedKind() const {
    for (int k = 0; k < 3; ++k)
        if (m_controls.kindChecked[k]) return k;
    return kHKSKindNone;
}

// Numbers need Control, letters need Control and Shift together, and function keys need neither.
// Only the buttons change here; refilling the list is left to the caller.
void HotKeysSettingModel::applyAvailability(bool ctrl, bool shift) {
    m_controls.kindEnabled[kHKSKindFunction] = true;
    m_controls.kindEnabled[kHKSKindNumber] = ctrl;
    m_controls.kindEnabled[kHKSKindLetter] = ctrl && shift;
    // A kind that cannot be chosen now gives way to the function keys.
    int kind = checkedKind();
    if (kind != kHKSKindNone && !m_controls.kindEnabled[kind]) checkOnlyKind(kHKSKindFunction);
    // Also covers the case where no kind was checked, which the test above leaves alone.
    if (!ctrl) checkOnlyKind(kHKSKindFunction);
}

bool HotKeysSettingModel::applyToRow(int row, const KeyComboData &combo) {
    // None is exempt from the duplicate test, since several rows may be without a shortcut at
    // once.
    if (combo.keyType == kHKSKindNone) {
        setRowNone(row);
        return true;
    }
    HKSText display = DisplayText(combo);
    for (int other = 0; other < kHKSRows; ++other) {
        if (other == row || !sameText(m_rows[other].keyToDisplay, display)) continue;
        // The row is left untouched, and the flag stays set until TakeDuplicateNotice reads it.
        m_duplicate = true;
        return false;
    }
    m_rows[row].keyToDisplay = display;
    m_rows[row].keyCode = Encode(combo);
    return true;
}

void HotKeysSettingModel::setRowNone(int row) {
    m_rows[row].keyToDisplay = m_texts.none;
    m_rows[row].keyCode = kNoKeyCode;
}

void HotKeysSettingModel::showKeyControls(const KeyComboData &key) {
    m_controls.ctrlChecked = key.ctrl;
    m_controls.shiftChecked = key.shift;
    // The list must be filled before the key is looked up in it, because filling clears the
    // selection.
    fillList(key.keyType, key.ctrl, key.shift);
    selectByStoredKey(key.storedKey);
    checkOnlyKind(key.keyType);
    applyAvailability(key.ctrl, key.shift);
}

void HotKeysSettingModel::showRow(int row) {
    // The controls are derived from the row's code alone, so changing rows needs no saved control
    // state.
    KeyComboData key = Decode(m_rows[row].keyCode);
    if (key.keyType == kHKSKindNone) {
        fillList(kHKSKindNone, false, false);
        m_controls.noneChecked = true;
        m_controls.hotKeyChecked = false;
        for (int k = 0; k < 3; ++k) m_controls.kindEnabled[k] = m_controls.kindChecked[k] = false;
        m_controls.ctrlEnabled = m_controls.ctrlChecked = false;
        m_controls.shiftEnabled = m_controls.shiftChecked = false;
    } else {
        m_controls.noneChecked = false;
        m_controls.hotKeyChecked = true;
        m_controls.ctrlEnabled = m_controls.shiftEnabled = true;
        showKeyControls(key);
    }
    m_controls.description = m_rows[row].action;
}

void HotKeysSettingModel::SelectRow(int row) {
    if (row < 0 || row >= kHKSRows || row == m_selectedRow) return;
    m_selectedRow = row;
    showRow(row);
}

void HotKeysSettingModel::ClickKeyItem(int item) {
    if (!m_controls.listEnabled || item < 0 || item >= (int)m_controls.items.size()) return;
    // The selection moves even when applyToRow then refuses the combination; in that case the row
    // keeps its former shortcut.
    m_controls.selectedItem = item;
    applyToRow(m_selectedRow, m_controls.items[item]);
}

void HotKeysSettingModel::ClickKind(int kind) {
    if (kind < 0 || kind > 2 || !m_controls.kindEnabled[kind]) return;
    checkOnlyKind(kind);
    // Must be read before fillList resets it. The position, not the key, carries over to the new
    // kind: "2" at position 2 becomes F3.
    int position = m_controls.selectedItem;
    fillList(kind, m_controls.ctrlChecked, m_controls.shiftChecked);
    if (position >= 0 && position < (int)m_controls.items.size()) {
        m_controls.selectedItem = position;
        applyToRow(m_selectedRow, m_controls.items[position]);
    } else {
        Dbg1(
            "HotKeysSetting::radioGroupChangedForType > previously seleted key is not in the "
            "range now.\n");
        // The new list can be shorter: "Z" at position 25 has no counterpart among the 12 function
        // keys, so the row becomes None.
        setRowNone(m_selectedRow);
    }
}

void HotKeysSettingModel::ClickCtrl(bool on) {
    if (!m_controls.ctrlEnabled) return;
    // The checkbox state has to be stored first, because modifierClicked reads both modifiers from
    // the controls.
    m_controls.ctrlChecked = on;
    modifierClicked();
}

void HotKeysSettingModel::ClickShift(bool on) {
    if (!m_controls.shiftEnabled) return;
    m_controls.shiftChecked = on;
    modifierClicked();
}

void HotKeysSettingModel::modifierClicked() {
    bool ctrl = m_controls.ctrlChecked, shift = m_controls.shiftChecked;
    int position = m_controls.selectedItem;
    int kind = checkedKind();
    if (kind == kHKSKindNone) kind = kHKSKindFunction;
    // Without Control only function keys remain, but the position is kept: going from Control+3 to
    // no Control selects F4.
    if (!ctrl) {
        kind = kHKSKindFunction;
    } else if (!shift && kind == kHKSKindLetter) {
        kind = kHKSKindFunction;
        // Dropping Shift from a letter gives up the position as well, so the row ends as None with
        // the function list open.
        position = -1;
    }
    checkOnlyKind(kind);
    applyAvailability(ctrl, shift);
    // Refilled even when the kind stays the same, because each item's text and flags include the
    // modifiers.
    fillList(kind, ctrl, shift);
    if (position >= 0 && position < (int)m_controls.items.size()) {
        m_controls.selectedItem = position;
        applyToRow(m_selectedRow, m_controls.items[position]);
    } else {
        setRowNone(m_selectedRow);
    }
}

void HotKeysSettingModel::ClickNone() {
    m_controls.noneChecked = true;
    // A second click on None must not overwrite the kept shortcut with None.
    if (m_controls.hotKeyChecked) m_previous[m_selectedRow] = m_rows[m_selectedRow];
    m_controls.hotKeyChecked = false;
    for (int k = 0; k < 3; ++k) m_controls.kindEnabled[k] = m_controls.kindChecked[k] = false;
    m_controls.ctrlEnabled = m_controls.ctrlChecked = false;
    m_controls.shiftEnabled = m_controls.shiftChecked = false;
    m_controls.listEnabled = false;
    m_controls.items.clear();
    m_controls.selectedItem = -1;
    setRowNone(m_selectedRow);
}

void HotKeysSettingModel::ClickHotKey() {
    // A click on the button already on would put the kept shortcut over a
    // newer choice; it changes nothing.
    if (m_controls.hotKeyChecked) return;
    m_controls.noneChecked = false;
    m_controls.hotKeyChecked = true;
    m_controls.kindEnabled[kHKSKindFunction] = m_controls.kindEnabled[kHKSKindNumber] = true;
    m_controls.kindEnabled[kHKSKindLetter] = false;
    m_controls.ctrlEnabled = m_controls.shiftEnabled = true;
    checkOnlyKind(kHKSKindNumber);
    fillList(kHKSKindNumber, true, false);
    // The number list with Control set up above is the starting state when nothing was kept; the
    // row then stays None until an item is chosen.
    KeyComboData saved = Decode(m_previous[m_selectedRow].keyCode);
    if (saved.keyType == kHKSKindNone) {
        m_controls.ctrlChecked = true;
        return;
    }
    // Another row may have taken the kept combination in the meantime; it is then refused, the
    // duplicate notice is set and this row stays None.
    applyToRow(m_selectedRow, saved);
    showKeyControls(saved);
}

bool HotKeysSettingModel::Ok() {
    for (int row = 0; row < kHKSRows; ++row) {
        // On a failure the rows before this one are already written, while the dictation sequence
        // is untouched and the settings are not applied.
        if (!LgkCtrl_SetPropertyString(kRowSpecs[row].propertyId, m_rows[row].keyCode, 1)) {
            Dbg1("HotKeysSetting::updateProperties > [Failed] setting %d\n",
                 kRowSpecs[row].propertyId);
            return false;
        }
    }
    std::string text = DHK_GetText();
    if (m_dictationItem < 0) {
        // Falling back to the default sets no notice; only a preset that differs from the current
        // sequence does.
        text = kDHKDefaultText;
    } else if (text != DHK_GetPresetText(m_dictationItem)) {
        text = DHK_GetPresetText(m_dictationItem);
        m_dictationChanged = true;
    }
    DHK_SetText(text.c_str());
    // Comes last, so that the applied settings include the six codes and the dictation sequence.
    UIL_ImplementCurrentSettings();
    return true;
}
