// The preferences dialog and its settings.
#include "ui/widgets/Preferences.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controller/settings/LgkCtrlSettingTable.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "store/TVXDictManProps.h"
#include "ui/logic/LoginItem.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/DialogController.h"
#include "ui/widgets/Localizable.h"

namespace {

// Moves four preferences between the stored settings, the login item and a small modal dialog.
// Preferences_Show opens the dialog, whose constructor fills the controls from Prefs_Read; OK
// hands their state to Prefs_Store, and Cancel closes without storing. The radio button ids are
// the stored setting values, so the order of the keys passed to makeGroup must not change on its
// own. A stored value past the last id comes back negative from inRange, which leaves its group
// with no button on.
int inRange(unsigned value, int last) { return (int)value <= last ? (int)value : -1; }

// The dialog: two radio groups and two check boxes.
class PreferencesDialog : public DialogController {
public:
    PreferencesDialog() {
        setTitleKey("Prefs_Title");
        auto *column = new QVBoxLayout(this);
        // By position Always is 0, Ask me 1 and Never 2, matching unsavedPolicy in PrefsValues.
        column->addWidget(
            makeGroup("Prefs_Unsaved", &m_policy, {"Prefs_Always", "Prefs_AskMe", "Prefs_Never"}));
        column->addWidget(
            makeGroup("Prefs_Backup", &m_backup,
                      {"Prefs_Daily", "Prefs_Weekly", "Prefs_Monthly", "Prefs_Never"}));
        m_labels = new QCheckBox(this);
        Loc_SetButtonTitleKey(m_labels, "Prefs_Labels");
        column->addWidget(m_labels);
        m_login = new QCheckBox(this);
        Loc_SetButtonTitleKey(m_login, "Prefs_OpenAtLogin");
        column->addWidget(m_login);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        Loc_SetButtonTitleKey(buttons->button(QDialogButtonBox::Ok), "OK");
        Loc_SetButtonTitleKey(buttons->button(QDialogButtonBox::Cancel), "Cancel");
        connect(buttons, &QDialogButtonBox::accepted, this, [this]() {
            Prefs_Store(shown(), LoginItem_CurrentProgram());
            accept();
        });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        column->addWidget(buttons);

        // Runs after makeGroup has filled m_policy and m_backup, which are null until then.
        const PrefsValues values = Prefs_Read(LoginItem_CurrentProgram());
        // A negative value matches no id in the group, and button() would return null for it, so
        // the group is left without a choice.
        if (values.unsavedPolicy >= 0) m_policy->button(values.unsavedPolicy)->setChecked(true);
        if (values.backup >= 0) m_backup->button(values.backup)->setChecked(true);
        m_labels->setChecked(values.showLabels == 1);
        m_login->setChecked(values.openAtLogin == 1);
    }

private:
    // Builds a titled box of radio buttons and hands the group back through group. The button
    // group is a child of the box, so it is destroyed with it.
    QGroupBox *makeGroup(const char *titleKey, QButtonGroup **group,
                         std::initializer_list<const char *> keys) {
        auto *box = new QGroupBox(this);
        box->setTitle(Loc_Text(titleKey));
        auto *rows = new QVBoxLayout(box);
        *group = new QButtonGroup(box);
        // Explicit ids from 0 up are needed because Qt gives buttons added without one negative
        // ids. Four backup keys become 0 to 3.
        int id = 0;
        for (const char *key : keys) {
            auto *radio = new QRadioButton(box);
            Loc_SetButtonTitleKey(radio, key);
            (*group)->addButton(radio, id++);
            rows->addWidget(radio);
        }
        return box;
    }

    // checkedId is -1 when no button is on; Prefs_Store turns that into the last choice of the
    // group.
    PrefsValues shown() const {
        return PrefsValues{m_policy->checkedId(), m_backup->checkedId(),
                           m_labels->isChecked() ? 1 : 0, m_login->isChecked() ? 1 : 0};
    }

    QButtonGroup *m_policy = nullptr;  // Always, Ask me, Never
    QButtonGroup *m_backup = nullptr;  // Daily, Weekly, Monthly, Never
    QCheckBox *m_labels;               // labels under the toolbar buttons
    QCheckBox *m_login;                // open at login
};

}  // namespace

// Radio values are range-checked, but for the labels anything other than 1 simply counts as off.
PrefsValues Prefs_Read(const std::string &program) {
    const unsigned policy = LgkCtrl_ReadDWordSetting(kLgkSetUnsavedPolicy);
    const unsigned backup = LgkCtrl_ReadDWordSetting(kLgkSetBackupPeriod);
    const unsigned labels = LgkCtrl_ReadDWordSetting(kLgkSetButtonLabels);
    return PrefsValues{inRange(policy, 2), inRange(backup, 3), labels == 1 ? 1 : 0,
                       LoginItem_IsEnabled(program)};
}

int Prefs_Store(const PrefsValues &shown, const std::string &program) {
    if (TVXDictMan_GetPropertyListHandle() == nullptr) return 0;
    // Out-of-range input falls to the last choice. A stored backup of 7, for instance, is read as
    // -1, and OK without a new choice then stores 3.
    const int policy =
        shown.unsavedPolicy == 0 || shown.unsavedPolicy == 1 ? shown.unsavedPolicy : 2;
    const int backup = shown.backup >= 0 && shown.backup <= 2 ? shown.backup : 3;
    // The || chain stops at the first failure. If the backup period cannot be stored, the policy
    // has already been written and stays, while the labels, the login item and the apply step are
    // skipped.
    if (!LgkCtrl_SetPropertyDWord(kLgkSetUnsavedPolicy, policy, 1) ||
        !LgkCtrl_SetPropertyDWord(kLgkSetBackupPeriod, backup, 1) ||
        !LgkCtrl_SetPropertyDWord(kLgkSetButtonLabels, shown.showLabels == 1 ? 1 : 0, 1))
        return 0;
    // The present state is compared first, so the login item is touched only when the tick differs
    // from it.
    const int listed = LoginItem_IsEnabled(program);
    if (shown.openAtLogin == 1 && !listed)
        LoginItem_Add(program);
    else if (shown.openAtLogin != 1 && listed)
        LoginItem_Remove();
    // Comes after the stores so that the settings being applied include the new values.
    UIL_ImplementCurrentSettings();
    return 1;
}

void Preferences_Show() {
    DialogController_ShowModal([]() { return new PreferencesDialog(); });
}
