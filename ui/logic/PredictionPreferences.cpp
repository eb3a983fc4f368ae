// The prediction preferences dialog's logic: see PredictionPreferences.h.
#include "ui/logic/PredictionPreferences.h"

#include "MapCommon/Dbg.h"
#include "controller/settings/LgkCtrlSettingTable.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "store/TVXDictManProps.h"
#include "ui/logic/UILink.h"

namespace {

// The stored order; the defaults are the settings table's.
const int kSettings[kPrefSettings] = {
    kLgkSetMaxPredictions,     kLgkSetShowExamples,    kLgkSetShowSubLists,
    kLgkSetAlphabeticalList,   kLgkSetHorizontalList,  kLgkSetListFontName,
    kLgkSetListFontSize,       kLgkSetListFontBold,    kLgkSetListFontItalic,
    kLgkSetFollowCursor,       kLgkSetAddNewWords,     kLgkSetUseDictionary,
    kLgkSetPredictNextWords,   kLgkSetLearnWordPairs,  kLgkSetFlexibleSpelling,
    kLgkSetPhoneticPrediction, kLgkSetAutoPunctuation, kLgkSetSentenceSpaces,
    kLgkSetAutoCapitals,       kLgkSetChooseByNumber,  kLgkSetNumberKeys,
    kLgkSetCommandNumberKeys,  kLgkSetChooseByClick,
};

// The one text setting in the list. Its slot in m_values is never read or written, so Load,
// indexOf and Ok each treat this id apart from the numeric ones.
const int kFontNameId = kLgkSetListFontName;

// Both types are 16 bits wide, so only the pointer type changes. The pointer borrows the string's
// zero-terminated buffer and goes stale once the string is changed or destroyed.
const unsigned short *units(const std::u16string &text) {
    return reinterpret_cast<const unsigned short *>(text.c_str());
}

}  // namespace

int PredictionPreferencesModel::IdAt(int index) {
    return index >= 0 && index < kPrefSettings ? kSettings[index] : 0;
}

int PredictionPreferencesModel::DefaultOf(int id) {
    for (int stored : kSettings)
        if (stored == id) return LgkCtrl_SettingDWordDefault(id);
    return 0;
}

// Any value other than the first button's selects the second. A stored 0 for the sentence spaces
// therefore shows the second button, and ValueOfFirstButton turns that into 2.
bool PredictionPreferencesModel::FirstButtonOn(int id, int value) {
    return (id == kLgkSetFollowCursor || id == kLgkSetSentenceSpaces) ? value == 1 : value == 0;
}

int PredictionPreferencesModel::ValueOfFirstButton(int id, bool firstOn) {
    if (id == kLgkSetFollowCursor) return firstOn ? 1 : 0;
    if (id == kLgkSetSentenceSpaces) return firstOn ? 1 : 2;
    return firstOn ? 0 : 1;
}

// Leaving out the text id here is what lets Value and SetValue treat it like an unknown id,
// without a test of their own.
int PredictionPreferencesModel::indexOf(int id) const {
    for (int i = 0; i < kPrefSettings; ++i)
        if (kSettings[i] == id && id != kFontNameId) return i;
    return -1;
}

int PredictionPreferencesModel::Value(int id) const {
    int i = indexOf(id);
    return i < 0 ? 0 : m_values[i];
}

// No range is checked here; Ok checks the number of words just before storing it.
void PredictionPreferencesModel::SetValue(int id, int value) {
    int i = indexOf(id);
    if (i >= 0) m_values[i] = value;
}

// Calling this again drops unsaved edits, because every field is overwritten from the settings.
void PredictionPreferencesModel::Load() {
    for (int i = 0; i < kPrefSettings; ++i) {
        if (kSettings[i] == kFontNameId) continue;
        unsigned value = 0;
        LgkCtrl_GetPropertyDWord(kSettings[i], &value, LgkCtrl_SettingDWordDefault(kSettings[i]));
        m_values[i] = (int)value;
    }
    unsigned short *name = nullptr;
    LgkCtrl_GetPropertyString(kFontNameId, &name, LgkCtrl_SettingStringDefault(kFontNameId));
    m_fontName.clear();
    // The null test must come before name[n] is read. Copying stops at the terminator or after 63
    // units, the same limit SetFont keeps.
    for (int n = 0; name != nullptr && name[n] != 0 && n < kPrefFontNameUnits; ++n)
        m_fontName.push_back(name[n]);
    // A colour result from an earlier sheet may remain in m_colors, but Ok looks at it only while
    // this flag is set.
    m_colorsChanged = false;
}

void PredictionPreferencesModel::SetFont(const std::u16string &family, int size, bool bold,
                                         bool italic) {
    m_fontName = family.substr(0, kPrefFontNameUnits);
    SetValue(kLgkSetListFontSize, size);
    SetValue(kLgkSetListFontBold, bold ? 1 : 0);
    SetValue(kLgkSetListFontItalic, italic ? 1 : 0);
}

void PredictionPreferencesModel::SetColors(const ColorResult &colors) {
    m_colors = colors;
    m_colorsChanged = true;
}

// Stores run in the order of kSettings, then the colours. Stores made before a failure are not
// undone here; the early return only keeps them from being applied.
bool PredictionPreferencesModel::Ok() {
    if (TVXDictMan_GetPropertyListHandle() == nullptr) return false;
    for (int i = 0; i < kPrefSettings; ++i) {
        int id = kSettings[i];
        int rc;
        if (id == kFontNameId) {
            rc = LgkCtrl_SetPropertyString(id, units(m_fontName), 1);
        } else {
            int value = m_values[i];
            // The pop-up offers the setting's range only; anything else it
            // shows stores the default.
            const LgkCtrlSettingDef *def = LgkCtrl_SettingDef(id);
            // An out-of-range number is replaced, not clamped: one above the maximum stores the
            // default, not the maximum. Only the local copy changes, so the dialog's value stays
            // as shown. The definition is read for this id alone, since && stops at the first
            // false test.
            if (id == kLgkSetMaxPredictions && (value < def->minimum || value > def->maximum))
                value = (int)def->dwordDefault;
            rc = LgkCtrl_SetPropertyDWord(id, value, 1);
        }
        if (!rc) {
            Dbg1("PredictionPreferences::IBA_onOkBtn > [Failed] setting %d\n", id);
            return false;
        }
    }
    if (m_colorsChanged) {
        // Two separate loops keep all the flags ahead of all the colours; merging them would
        // interleave the two groups and change the store order.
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
    // Reached only when no store has failed, so a partly stored set is not applied from here.
    UIL_ImplementCurrentSettings();
    return true;
}
