// The prediction preferences dialog's window: see PredictionPreferencesView.h.
#include "ui/widgets/PredictionPreferencesView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/widgets/ColorSettingsView.h"
#include "ui/widgets/FontPickerView.h"
#include "ui/widgets/Localizable.h"

namespace {

// Builds the prediction preferences dialog from two tables and moves values between its controls
// and m_model. The constructor makes the widgets, places them, connects them, then loads the model
// and calls populate. Check boxes and radio pairs are kept in maps by setting id, so populate and
// collect loop over them without naming a setting. Font and colour choices go to the model as soon
// as they are made, while the other controls reach it only through collect, when OK is clicked.
struct CheckDef {
    int page;  // 0-2
    int id;
    const char *key;
};

// A row here only creates the box and registers it under its id. Its place on the page comes from
// the explicit addWidget calls in the constructor, so a new row needs one of those too.
const CheckDef kChecks[] = {
    {0, kLgkSetShowExamples, "Pref_usage_examples"},
    {0, kLgkSetShowSubLists, "Pref_sub_lists"},
    {1, kLgkSetAddNewWords, "Pref_new_words"},
    {1, kLgkSetUseDictionary, "Pref_dictionary_words"},
    {1, kLgkSetPredictNextWords, "Pref_next_words"},
    {1, kLgkSetLearnWordPairs, "Pref_word_pairs"},
    {1, kLgkSetFlexibleSpelling, "Pref_flexible_spelling"},
    {1, kLgkSetPhoneticPrediction, "Pref_phonetic"},
    {1, kLgkSetAutoPunctuation, "Pref_spaces_punctuation"},
    {1, kLgkSetAutoCapitals, "Pref_capitalize"},
    {2, kLgkSetChooseByNumber, "Pref_select_by_number"},
    {2, kLgkSetCommandNumberKeys, "Pref_control_pressed"},
    {2, kLgkSetChooseByClick, "Pref_click_to_select"},
};

// The labels of a pair of opposite choices. The table does not say which stored value turns the
// first button on; the model decides that per id in FirstButtonOn and ValueOfFirstButton.
struct RadioDef {
    int page;
    int id;
    const char *first;
    const char *second;
};

const RadioDef kRadios[] = {
    {0, kLgkSetAlphabeticalList, "Pref_most_likely", "Pref_alphabetical"},
    {0, kLgkSetHorizontalList, "Pref_vertical", "Pref_horizontal"},
    {0, kLgkSetFollowCursor, "Pref_follow_cursor", "Pref_leave_in_place"},
    {1, kLgkSetSentenceSpaces, "Pref_one_space", "Pref_two_spaces"},
    {2, kLgkSetNumberKeys, "Pref_number_row", "Pref_keypad"},
};

}  // namespace

PredictionPreferencesView::PredictionPreferencesView(QWidget *parent) : DialogController(parent) {
    setTitleKey("Prediction_preferences");
    // Default pickers, which the setters can replace after construction. The cast only changes the
    // type of the 16-bit units; the pointer still belongs to family.
    m_fontChooser =
        [this](const std::u16string &family, int size, bool bold, bool italic,
               const std::function<void(const std::u16string &, int, bool, bool)> &choose) {
            // An empty name opens the picker on Arial.
            FontPickerView::showModal(this,
                                      reinterpret_cast<const unsigned short *>(family.c_str()),
                                      size, bold, italic, choose);
        };
    // The sheet lives on the stack, so its result is copied out before the lambda returns. Any
    // ending but Accepted gives nullopt, and chooseColors then leaves the model alone.
    m_colorChooser = [this]() -> std::optional<ColorResult> {
        ColorSettingsView sheet(this);
        if (DialogController_StartModal(&sheet) != QDialog::Accepted) return std::nullopt;
        return sheet.result();
    };

    auto *tabs = new QTabWidget(this);
    QWidget *pages[3];
    QVBoxLayout *layouts[3];
    const char *pageKeys[3] = {"Pref_page_list", "Pref_page_words", "Pref_page_selection"};
    for (int page = 0; page < 3; ++page) {
        pages[page] = new QWidget(tabs);
        layouts[page] = new QVBoxLayout(pages[page]);
        tabs->addTab(pages[page], QString());
        Loc_SetTabLabelKey(tabs, page, pageKeys[page]);
    }
    // These two containers must exist before the loops below, which use them as parents. Disabling
    // a Qt widget disables its children, and updateContainers relies on that to switch a whole set
    // of controls at once.
    m_spaces = new QWidget(pages[1]);
    m_numberKeys = new QWidget(pages[2]);
    auto *spacesLayout = new QHBoxLayout(m_spaces);
    auto *numberLayout = new QVBoxLayout(m_numberKeys);

    // Page 1: number of words, then the list's look.
    m_numWords = new QComboBox(pages[0]);
    // The pop-up offers the setting's range.
    const LgkCtrlSettingDef *words = LgkCtrl_SettingDef(kLgkSetMaxPredictions);
    // Item 0 stands for the minimum, so index = value - minimum. With a range of 1 to 9, say, the
    // value 5 is at index 4. populate and collect both depend on this.
    for (int n = words->minimum; n <= words->maximum; ++n) m_numWords->addItem(QString::number(n));
    auto *numRow = new QHBoxLayout();
    numRow->addWidget(new QLabel(Loc_Text("Pref_number_of_words"), pages[0]));
    numRow->addWidget(m_numWords);
    layouts[0]->addLayout(numRow);

    for (const CheckDef &def : kChecks) {
        // The Control box goes inside m_numberKeys so that it is greyed together with the
        // number-key buttons.
        QWidget *owner = def.id == kLgkSetCommandNumberKeys ? m_numberKeys : pages[def.page];
        auto *box = new QCheckBox(Loc_Text(def.key), owner);
        m_checks[def.id] = box;
    }
    for (const RadioDef &def : kRadios) {
        QWidget *owner = def.id == kLgkSetSentenceSpaces ? m_spaces
                         : def.id == kLgkSetNumberKeys   ? m_numberKeys
                                                         : pages[def.page];
        auto *first = new QRadioButton(Loc_Text(def.first), owner);
        auto *second = new QRadioButton(Loc_Text(def.second), owner);
        // The two buttons of a pair form one group of their own.
        auto *group = new QButtonGroup(owner);
        // Without a group, Qt treats the radio buttons of one parent as a single exclusive set, so
        // on page 0 a choice in one pair would clear the other two pairs.
        group->addButton(first);
        group->addButton(second);
        m_radios[def.id] = {first, second};
    }
    // operator[] adds a null entry for an id it does not know, and populate would then dereference
    // it. An id used in these layout lines must therefore have a row in kChecks or kRadios.
    layouts[0]->addWidget(m_checks[kLgkSetShowExamples]);
    layouts[0]->addWidget(m_checks[kLgkSetShowSubLists]);
    for (int id : {kLgkSetAlphabeticalList, kLgkSetHorizontalList, kLgkSetFollowCursor}) {
        auto *pair = new QHBoxLayout();
        pair->addWidget(m_radios[id].first);
        pair->addWidget(m_radios[id].second);
        layouts[0]->addLayout(pair);
    }
    m_font = new QPushButton(Loc_Text("Pref_font"), pages[0]);
    m_color = new QPushButton(Loc_Text("Pref_colors"), pages[0]);
    layouts[0]->addWidget(m_font);
    layouts[0]->addWidget(m_color);

    for (int id :
         {kLgkSetAddNewWords, kLgkSetUseDictionary, kLgkSetPredictNextWords, kLgkSetLearnWordPairs,
          kLgkSetFlexibleSpelling, kLgkSetPhoneticPrediction, kLgkSetAutoPunctuation})
        layouts[1]->addWidget(m_checks[id]);
    // The sentence-space buttons are placed right under the automatic punctuation box, the last
    // one added by the loop, because that box enables them.
    spacesLayout->addWidget(m_radios[kLgkSetSentenceSpaces].first);
    spacesLayout->addWidget(m_radios[kLgkSetSentenceSpaces].second);
    layouts[1]->addWidget(m_spaces);
    layouts[1]->addWidget(m_checks[kLgkSetAutoCapitals]);

    layouts[2]->addWidget(m_checks[kLgkSetChooseByNumber]);
    numberLayout->addWidget(m_radios[kLgkSetNumberKeys].first);
    numberLayout->addWidget(m_radios[kLgkSetNumberKeys].second);
    numberLayout->addWidget(m_checks[kLgkSetCommandNumberKeys]);
    layouts[2]->addWidget(m_numberKeys);
    layouts[2]->addWidget(m_checks[kLgkSetChooseByClick]);

    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(Loc_Text("OK"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(Loc_Text("Cancel"), QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);

    // These two boxes control the containers. toggled also fires when populate changes a box by
    // code, so the containers must already exist when it runs.
    connect(m_checks[kLgkSetAutoPunctuation], &QCheckBox::toggled, this,
            [this]() { updateContainers(); });
    connect(m_checks[kLgkSetChooseByNumber], &QCheckBox::toggled, this,
            [this]() { updateContainers(); });
    connect(m_font, &QPushButton::clicked, this, [this]() { chooseFont(); });
    connect(m_color, &QPushButton::clicked, this, [this]() { chooseColors(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this]() { okClicked(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Load comes before populate, which copies the model's values into the controls, and both come
    // last because populate touches every control in the maps.
    m_model.Load();
    populate();
}

int PredictionPreferencesView::runModal() {
    return DialogController_ShowModal([]() { return new PredictionPreferencesView(); });
}

QCheckBox *PredictionPreferencesView::checkBox(int id) const {
    auto it = m_checks.find(id);
    return it == m_checks.end() ? nullptr : it->second;
}

QRadioButton *PredictionPreferencesView::radio(int id, int button) const {
    auto it = m_radios.find(id);
    if (it == m_radios.end()) return nullptr;
    // Button 0 is the first of the pair; any other number gives the second.
    return button == 0 ? it->second.first : it->second.second;
}

std::vector<int> PredictionPreferencesView::checkBoxIds() const {
    std::vector<int> ids;
    // A std::map is walked in ascending key order, which gives the id order the header promises.
    for (const auto &entry : m_checks) ids.push_back(entry.first);
    return ids;
}

std::vector<int> PredictionPreferencesView::radioIds() const {
    std::vector<int> ids;
    for (const auto &entry : m_radios) ids.push_back(entry.first);
    return ids;
}

void PredictionPreferencesView::populate() {
    // A stored number outside the setting's range selects no item.
    const LgkCtrlSettingDef *def = LgkCtrl_SettingDef(kLgkSetMaxPredictions);
    int words = m_model.Value(kLgkSetMaxPredictions);
    // With a range of 1 to 9, a stored 5 selects index 4, while 12 gives -1 and leaves the combo
    // box without a current item.
    m_numWords->setCurrentIndex(
        words >= def->minimum && words <= def->maximum ? words - def->minimum : -1);
    // Only the value 1 ticks a box. Any other value shows as unticked and becomes 0 in collect.
    for (auto &entry : m_checks) entry.second->setChecked(m_model.Value(entry.first) == 1);
    for (auto &entry : m_radios) {
        bool first =
            PredictionPreferencesModel::FirstButtonOn(entry.first, m_model.Value(entry.first));
        // Both buttons are set because Qt does not let the checked button of an exclusive group be
        // unchecked directly. When first is false, turning the second button on is what moves the
        // mark.
        entry.second.first->setChecked(first);
        entry.second.second->setChecked(!first);
    }
    // toggled fires only on a change, so a box that was already in the right state sends nothing.
    // This call makes the containers match in that case too.
    updateContainers();
}

// Copies the controls into the model, the reverse of populate; okClicked hands the result on
// through Ok.
void PredictionPreferencesView::collect() {
    const LgkCtrlSettingDef *def = LgkCtrl_SettingDef(kLgkSetMaxPredictions);
    int index = m_numWords->currentIndex();
    // With a minimum of 1, index 4 gives 5. If no item is selected, as after an out-of-range
    // stored number, the setting's default is written instead.
    m_model.SetValue(kLgkSetMaxPredictions,
                     index >= 0 ? index + def->minimum : (int)def->dwordDefault);
    for (auto &entry : m_checks) m_model.SetValue(entry.first, entry.second->isChecked() ? 1 : 0);
    // Reading the first button is enough, since the group keeps the second one opposite to it.
    for (auto &entry : m_radios)
        m_model.SetValue(entry.first, PredictionPreferencesModel::ValueOfFirstButton(
                                          entry.first, entry.second.first->isChecked()));
}

// Disabled buttons keep their checked state, so collect still writes the choices inside a greyed
// container.
void PredictionPreferencesView::updateContainers() {
    m_spaces->setEnabled(m_checks[kLgkSetAutoPunctuation]->isChecked());
    m_numberKeys->setEnabled(m_checks[kLgkSetChooseByNumber]->isChecked());
}

void PredictionPreferencesView::chooseFont() {
    if (!m_fontChooser) return;
    // The chooser gets the model's present font as its starting point. The callback may never run,
    // and the font then stays as it was.
    m_fontChooser(m_model.FontName(), m_model.FontSize(), m_model.FontBold(), m_model.FontItalic(),
                  [this](const std::u16string &family, int size, bool bold, bool italic) {
                      m_model.SetFont(family, size, bold, italic);
                  });
}

void PredictionPreferencesView::chooseColors() {
    if (!m_colorChooser) return;
    std::optional<ColorResult> colors = m_colorChooser();
    if (colors) m_model.SetColors(*colors);
}

void PredictionPreferencesView::okClicked() {
    // collect must run before Ok, or the model would still hold the values from before the user's
    // changes.
    collect();
    m_model.Ok();
    accept();
}
