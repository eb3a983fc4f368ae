// The colour settings sheet's logic: see ColorSettings.h.
#include "ui/logic/ColorSettings.h"

#include <cstdio>

#include "controller/settings/LgkCtrlSettingTable.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "ui/logic/CLC.h"

namespace {

// The defaults are the settings table's.
struct RowDef {
    int colorId;  // colour string setting
    int offId;    // switch-off setting
};

// A row's position here is the index used by m_color, m_off and ColorResult, so reordering the
// rows changes what each index means there.
const RowDef kRows[kColorRows] = {
    {kLgkSetCompanionColor, kLgkSetCompanionColorOff},
    {kLgkSetTopicColor, kLgkSetTopicColorOff},
    {kLgkSetPhoneticColor, kLgkSetPhoneticColorOff},
};

bool validRow(int row) { return row >= 0 && row < kColorRows; }

}  // namespace

// 0 stands for a row out of range, so callers should check for it before using the id.
int ColorSettingsModel::ColorIdOfRow(int row) { return validRow(row) ? kRows[row].colorId : 0; }

int ColorSettingsModel::OffIdOfRow(int row) { return validRow(row) ? kRows[row].offId : 0; }

const char *ColorSettingsModel::DefaultColorOfRow(int row) {
    return validRow(row) ? LgkCtrl_SettingDef(kRows[row].colorId)->stringDefault : "";
}

std::u16string ColorSettingsModel::HexString(unsigned int rgba) {
    char text[16];
    // The alpha of rgba is dropped and written as FF: 0x80CC0066 has red 66, green 00 and blue CC,
    // and gives "6600CCFF".
    snprintf(text, sizeof text, "%02X%02X%02XFF", CLC_Red(rgba), CLC_Green(rgba), CLC_Blue(rgba));
    return std::u16string(text, text + 8);
}

void ColorSettingsModel::Load() {
    for (int row = 0; row < kColorRows; ++row) {
        const unsigned short *fallback = LgkCtrl_SettingStringDefault(kRows[row].colorId);
        // The default is known to parse; it stands for the sheet's own colour
        // when the stored string does not.
        CLC_StringToRGBA(fallback, &m_color[row]);
        unsigned off = 0;
        // Off needs both a successful read and a value of exactly 1; a stored 2 leaves the colour
        // on.
        m_off[row] = LgkCtrl_GetPropertyDWord(kRows[row].offId, &off,
                                              LgkCtrl_SettingDWordDefault(kRows[row].offId)) == 1 &&
                     off == 1;
        unsigned short *text = nullptr;
        LgkCtrl_GetPropertyString(kRows[row].colorId, &text, fallback);
        // Parsed into a local so that m_color keeps the default set above when the text is null or
        // malformed.
        unsigned int rgba = 0;
        if (CLC_StringToRGBA(text, &rgba)) m_color[row] = rgba;
    }
}

void ColorSettingsModel::SetOff(int row, bool off) {
    if (validRow(row)) m_off[row] = off;
}

void ColorSettingsModel::SetColor(int row, unsigned int rgba) {
    if (validRow(row)) m_color[row] = rgba;
}

// A row that is off reports labelColor, yet m_color keeps the row's own colour, so switching it on
// again in this model brings that colour back.
ColorResult ColorSettingsModel::Result(unsigned int labelColor) const {
    ColorResult result;
    for (int row = 0; row < kColorRows; ++row) {
        result.off[row] = m_off[row] ? 1 : 0;
        result.color[row] = HexString(m_off[row] ? labelColor : m_color[row]);
    }
    return result;
}
