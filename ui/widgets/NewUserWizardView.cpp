// The new-user wizard's window: see NewUserWizardView.h.
#include "ui/widgets/NewUserWizardView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/widgets/HelperFunctions.h"
#include "ui/widgets/Localizable.h"

namespace {

// Where a row of the outline points: its group and template index (-1 for
// the group's own row).
const int kGroupRole = Qt::UserRole;
const int kIndexRole = Qt::UserRole + 1;

QString qtext(const std::u16string &text) {
    // The size goes along, so the text need not end in a zero and an inner zero does not cut it
    // short.
    return QString::fromUtf16(text.data(), (qsizetype)text.size());
}

std::u16string wide(const QString &text) {
    // utf16() yields a ushort pointer, hence the cast. The characters are copied, so the result
    // outlives a temporary such as the Loc_Text values passed in showPage.
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), (size_t)text.size());
}

QLabel *pageText(const char *key, QWidget *parent) {
    auto *label = new QLabel(Loc_Text(key), parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// Builds the pages in the order of the model's page numbers, because showPage uses CurrentPage()
// directly as the stack's index; a page inserted here needs the same place in the model. The
// connections follow once the widgets exist, and showPage comes last because it reaches into
// widgets of several pages.
NewUserWizardView::NewUserWizardView(QWidget *parent, const std::u16string &templateFolder)
    : DialogController(parent), m_templateFolder(templateFolder) {
    setTitleKey("NewUser1");
    m_pages = new QStackedWidget(this);

    // Welcome.
    auto *welcome = new QWidget(m_pages);
    auto *welcomeLayout = new QVBoxLayout(welcome);
    welcomeLayout->addWidget(pageText("NewUser_Welcome", welcome));
    welcomeLayout->addStretch();
    m_pages->addWidget(welcome);

    // Templates.
    auto *templates = new QWidget(m_pages);
    auto *templateLayout = new QVBoxLayout(templates);
    templateLayout->addWidget(pageText("NewUser_Template", templates));
    m_tree = new QTreeWidget(templates);
    // The page's question names the list for screen readers.
    Loc_SetAccessibleNameKey(m_tree, "NewUser_Template");
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    // The model opens and closes groups; a double click toggles through it.
    m_tree->setExpandsOnDoubleClick(false);
    templateLayout->addWidget(m_tree);
    m_description = new QLabel(templates);
    m_description->setWordWrap(true);
    templateLayout->addWidget(m_description);
    m_phonetic = new QCheckBox(Loc_Text("NewUser_Phonetic"), templates);
    templateLayout->addWidget(m_phonetic);
    m_pages->addWidget(templates);

    // Voice.
    auto *voice = new QWidget(m_pages);
    auto *voiceLayout = new QVBoxLayout(voice);
    voiceLayout->addWidget(pageText("NewUser_Voice", voice));
    auto *form = new QFormLayout();
    m_voices = new QComboBox(voice);
    m_sample = new QLineEdit(voice);
    m_try = new QPushButton(Loc_Text("speech_try"), voice);
    form->addRow(Loc_Text("speech_voice"), m_voices);
    // The sample sentence takes the row beside Try (at Try's own width)
    // and is named by its label for screen readers.
    auto *sampleLabel = new QLabel(Loc_Text("speech_sample"), voice);
    sampleLabel->setBuddy(m_sample);
    auto *sampleRow = new QHBoxLayout();
    sampleRow->addWidget(m_sample, 1);
    sampleRow->addWidget(m_try);
    form->addRow(sampleLabel, sampleRow);
    voiceLayout->addLayout(form);
    voiceLayout->addStretch();
    m_pages->addWidget(voice);

    // Last page.
    auto *last = new QWidget(m_pages);
    auto *lastLayout = new QVBoxLayout(last);
    lastLayout->addWidget(pageText("NewUser_Last", last));
    lastLayout->addStretch();
    m_pages->addWidget(last);

    auto *buttons = new QDialogButtonBox(this);
    // ActionRole keeps the box from accepting or rejecting on Next, so the click just runs next(),
    // where the model decides whether the window closes.
    m_next = buttons->addButton(Loc_Text("NewUser_Next"), QDialogButtonBox::ActionRole);
    m_cancel = buttons->addButton(Loc_Text("Cancel"), QDialogButtonBox::RejectRole);
    m_next->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(buttons);

    connect(m_next, &QPushButton::clicked, this, [this]() { next(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Cancel, Escape and the close button all cancel the same way.
    connect(this, &QDialog::rejected, this, [this]() {
        if (!m_done) m_model.Cancel();
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // refreshTemplatePage moves the current row itself, which fires this signal. Without the
        // guard that move would be written back as a user's choice and start another refresh
        // inside the first.
        if (m_refreshing) return;
        if (item == nullptr)
            m_model.Select(-1, -1);
        else
            m_model.Select(item->data(0, kGroupRole).toInt(), item->data(0, kIndexRole).toInt());
        refreshTemplatePage();
    });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item->data(0, kIndexRole).toInt() != -1) return;
        m_model.ToggleGroup(item->data(0, kGroupRole).toInt());
        refreshTemplatePage();
    });
    connect(m_phonetic, &QCheckBox::toggled, this, [this](bool on) {
        // setChecked in a refresh emits toggled as well; such a change came from the model and
        // must not go back to it.
        if (!m_refreshing) m_model.SetPhoneticChecked(on);
    });
    connect(m_voices, &QComboBox::activated, this, [this](int index) {
        // Asked before ChooseVoice, so the index is compared with the list the user picked from.
        // The test against 0 keeps an index of -1 from matching a negative entry number.
        const bool more = index >= 0 && index == m_model.MoreVoicesEntry();
        m_model.ChooseVoice(index);
        if (more) {
            // The other voices join the list, which opens again on them.
            fillVoiceList();
            m_voices->showPopup();
            return;
        }
        // Shows the model's voice again, whichever entry was clicked. setCurrentIndex does not
        // emit activated, so this does not loop.
        m_voices->setCurrentIndex(m_model.SelectedVoice());
    });
    // textEdited, unlike textChanged, stays silent for the setText in showPage.
    connect(m_sample, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_model.SetSampleText(wide(text)); });
    connect(m_try, &QPushButton::clicked, this, [this]() { m_model.Try(); });

    showPage();
}

// Relies on fillTree adding the rows in the model's order. With 3 groups, (2, -1) is the third
// group's row, while (3, 0), (-1, -1) and an index past the group's children give null.
QTreeWidgetItem *NewUserWizardView::itemOf(int group, int index) const {
    if (group < 0 || group >= m_tree->topLevelItemCount()) return nullptr;
    QTreeWidgetItem *groupItem = m_tree->topLevelItem(group);
    if (index < 0) return groupItem;
    return index < groupItem->childCount() ? groupItem->child(index) : nullptr;
}

void NewUserWizardView::next() {
    if (m_model.Next()) {
        // Set before accept(), which emits accepted at once: the handler in NUW_Show reads
        // isDone() during that call, and with false the finishing would be skipped.
        m_done = true;
        accept();
        return;
    }
    showPage();
}

// Runs at the start and after each Next that did not finish. The template page returns early,
// since refreshTemplatePage has already set Next's state.
void NewUserWizardView::showPage() {
    const int page = m_model.CurrentPage();
    m_pages->setCurrentIndex(page);
    m_next->setText(Loc_Text(page == NewUserWizard::kPageLast ? "NewUser_Finish" : "NewUser_Next"));
    if (page == NewUserWizard::kPageTemplate) {
        if (m_templateFolder.empty())
            m_model.FillTemplates();
        else
            m_model.FillTemplatesFrom(m_templateFolder);
        // Filled rows are kept; filling again on a later visit would append the groups a second
        // time.
        if (m_tree->topLevelItemCount() == 0) fillTree();
        refreshTemplatePage();
        m_tree->setFocus();
        return;
    }
    if (page == NewUserWizard::kPageVoice) {
        m_model.FillVoices(wide(Loc_Text("speech0")), wide(Loc_Text("speech_more_voices")));
        fillVoiceList();
        m_sample->setText(qtext(m_model.SampleText()));
        HF_FitFieldToText(m_sample);
    }
    m_next->setEnabled(m_model.NextEnabled());
}

// The entries keep the order of VoiceTitles(), since the box's index is what ChooseVoice receives.
void NewUserWizardView::fillVoiceList() {
    m_voices->clear();
    for (const std::u16string &title : m_model.VoiceTitles()) m_voices->addItem(qtext(title));
    m_voices->setCurrentIndex(m_model.SelectedVoice());
}

// Copies the model's groups into rows owned by the tree. The second template of the first group
// gets 0 and 1 as its data, the pair that Select takes later. The flag mutes the handlers while
// the rows arrive.
void NewUserWizardView::fillTree() {
    m_refreshing = true;
    const std::vector<NUWGroup> &groups = m_model.Groups();
    for (size_t g = 0; g < groups.size(); ++g) {
        auto *groupItem = new QTreeWidgetItem(m_tree, QStringList{qtext(groups[g].title)});
        groupItem->setData(0, kGroupRole, (int)g);
        groupItem->setData(0, kIndexRole, -1);
        for (size_t t = 0; t < groups[g].templates.size(); ++t) {
            auto *item = new QTreeWidgetItem(groupItem,
                                             QStringList{qtext(groups[g].templates[t].shortDesc)});
            item->setData(0, kGroupRole, (int)g);
            item->setData(0, kIndexRole, (int)t);
        }
    }
    m_refreshing = false;
}

// Carries the state one way, from the model to the widgets. The flag is a plain bool, so fillTree
// must not be called from in here: its end would clear the flag while the remaining setters still
// emit signals.
void NewUserWizardView::refreshTemplatePage() {
    m_refreshing = true;
    const std::vector<NUWGroup> &groups = m_model.Groups();
    for (size_t g = 0; g < groups.size(); ++g)
        if (QTreeWidgetItem *item = itemOf((int)g, -1)) item->setExpanded(groups[g].expanded);
    // A null item, as for a selection of (-1, -1), clears the current row.
    m_tree->setCurrentItem(itemOf(m_model.SelectedGroup(), m_model.SelectedIndex()));
    m_description->setText(qtext(m_model.Description()));
    m_phonetic->setVisible(m_model.PhoneticVisible());
    m_phonetic->setChecked(m_model.PhoneticChecked());
    m_next->setEnabled(m_model.NextEnabled());
    m_refreshing = false;
}

// The accepted handler fills done and choices during the modal run, while these locals still exist
// for its references. A cancel emits no accepted: done stays false, NUW_Finish is skipped and the
// result is -1. completion runs in both cases, after the finishing.
int NUW_Show(void (*completion)()) {
    NUWChoices choices;
    bool done = false;
    DialogController_ShowModal([&]() -> QDialog * {
        auto *view = new NewUserWizardView();
        // The choices leave the window before the runner deletes it.
        QObject::connect(view, &QDialog::accepted, view, [view, &choices, &done]() {
            done = view->isDone();
            choices = view->model().Choices();
        });
        return view;
    });
    const int result = done ? NUW_Finish(choices) : -1;
    if (completion != nullptr) completion();
    return result;
}
