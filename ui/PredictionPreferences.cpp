// The prediction preferences dialog's logic: see PredictionPreferences.h.
#include "ui/PredictionPreferences.h"

#include "MapCommon/Dbg.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "store/TVXDictManProps.h"
#include "ui/UILink.h"

namespace {

// Carries the prediction preferences from the settings store to the dialog and back. Load fills
// one number per table row plus the font name, the setters change only these copies, and Ok writes
// them out in table order and then has them applied. m_values runs parallel to kSettings, so a
// value is found by its row index and not by its id. Load must come before Ok, or values that were
// never read would be stored.
struct SettingDef {
    int id;
    int fallback;
};

// The stored order and the defaults.
const SettingDef kSettings[kPrefSettings] = {
    {1, 5},  {32, 1}, {70, 1}, {14, 0}, {2, 0},  {3, 0},  {4, 16}, {6, 0},
    {5, 0},  {7, 1},  {9, 1},  {58, 1}, {26, 1}, {21, 0}, {59, 1}, {83, 0},
    {57, 1}, {10, 1}, {15, 1}, {24, 1}, {25, 0}, {77, 0}, {23, 1},
};

// This id has a table row so that Ok writes it in its turn, but its value is text: the row's
// fallback and its slot in m_values are not used by Load or Ok.
const int kFontNameId = 3;
const char16_t kDefaultFont[] = u"Calibri";

const unsigned short *units(const std::u16string &text) {
    return reinterpret_cast<const unsigned short *>(text.c_str());
}

}  // namespace

int PredictionPreferencesModel::IdAt(int index) {
    return index >= 0 && index < kPrefSettings ? kSettings[index].id : 0;
}

int PredictionPreferencesModel::DefaultOf(int id) {
    for (const SettingDef &def : kSettings)
        if (def.id == id) return def.fallback;
    return 0;
}

// Inverse of ValueOfFirstButton; change both together. Id 10 stores 1 or 2, so its second button
// gives 2, which reads back here as off. Id 7 stores 1 or 0, and for other ids the first button
// stands for 0.
bool PredictionPreferencesModel::FirstButtonOn(int id, int value) {
    return (id == 7 || id == 10) ? value == 1 : value == 0;
}

int PredictionPreferencesModel::ValueOfFirstButton(int id, bool firstOn) {
    if (id == 7) return firstOn ? 1 : 0;
    if (id == 10) return firstOn ? 1 : 2;
    return firstOn ? 0 : 1;
}

// Gives -1 for the font name as well as for unknown ids, so Value answers 0 for them and SetValue
// ignores them.
int PredictionPreferencesModel::indexOf(int id) const {
    for (int i = 0; i < kPrefSettings; ++i)
        if (kSettings[i].id == id && id != kFontNameId) return i;
    return -1;
}

int PredictionPreferencesModel::Value(int id) const {
    int i = indexOf(id);
    return i < 0 ? 0 : m_values[i];
}

void PredictionPreferencesModel::SetValue(int id, int value) {
    int i = indexOf(id);
    if (i >= 0) m_values[i] = value;
}

void PredictionPreferencesModel::Load() {
    for (int i = 0; i < kPrefSettings; ++i) {
        if (kSettings[i].id == kFontNameId) continue;
        unsigned value = 0;
        LgkCtrl_GetPropertyDWord(kSettings[i].id, &value, kSettings[i].fallback);
        m_values[i] = (int)value;
    }
    unsigned short *name = nullptr;
    LgkCtrl_GetPropertyString(kFontNameId, &name,
                              reinterpret_cast<const unsigned short *>(kDefaultFont));
    m_fontName.clear();
    // Copies up to the terminator or the length limit, whichever comes first; a null name leaves
    // the font name empty.
    for (int n = 0; name != nullptr && name[n] != 0 && n < kPrefFontNameUnits; ++n)
        m_fontName.push_back(name[n]);
    // Colours picked before a reload are no longer pending, so Ok skips them until SetColors is
    // called again.
    m_colorsChanged = false;
}

void PredictionPreferencesModel::SetFont(const std::u16string &family, int size, bool bold,
                                         bool italic) {
    // Cut to the same limit as in Load, so a long family name has one length whichever way it
    // arrived.
    m_fontName = family.substr(0, kPrefFontNameUnits);
    SetValue(4, size);
    SetValue(6, bold ? 1 : 0);
    SetValue(5, italic ? 1 : 0);
}

void PredictionPreferencesModel::SetColors(const ColorResult &colors) {
    m_colors = colors;
    m_colorsChanged = true;
}

// Stops at the first write that fails and returns false; nothing here undoes the writes before it,
// and the settings are not applied.
bool PredictionPreferencesModel::Ok() {
    if (TVXDictMan_GetPropertyListHandle() == nullptr) return false;
    for (int i = 0; i < kPrefSettings; ++i) {
        int id = kSettings[i].id;
        int rc;
        if (id == kFontNameId) {
            rc = LgkCtrl_SetPropertyString(id, units(m_fontName), 1);
        } else {
            // The correction works on a local copy: with 12 held for id 1, 5 is stored while
            // Value(1) still gives 12.
            int value = m_values[i];
            // The pop-up offers 1 to 9 only; anything else it shows stores 5.
            if (id == 1 && (value < 1 || value > 9)) value = 5;
            rc = LgkCtrl_SetPropertyDWord(id, value, 1);
        }
        if (!rc) {
            Dbg1("PredictionPreferences::IBA_onOkBtn > [Failed] setting %d\n", id);
            return false;
        }
    }
    if (m_colorsChanged) {
        // All the switch-off flags are written before the first colour string, and neither is
        // touched unless SetColors was called since the last Load.
        for (int row = 0; row < kColorRows; ++row) {
            if (!LgkCtrl_SetPropertyDWord(ColorSettingsModel::OffIdOfRow(row), m_colors.off[row],
                                          1)) {
                Dbg1("PredictionPreferences::IBA_onOkBtn > [Failed] colour flag %d\n", row);
                return false;
            }
        }
        for (int row = 0; row < kColorRows; ++row) {
            if (!LgkCtrl_SetPropertyString(ColorSettingsModel::ColorIdOfRow(row),
                                           units(m_colors.color[row]), 1)) {
                Dbg1("PredictionPreferences::IBA_onOkBtn > [Failed] colour %d\n", row);
                return false;
            }
        }
    }
    UIL_ImplementCurrentSettings();
    return true;
}
