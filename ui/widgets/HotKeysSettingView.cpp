// The hot-key settings pane's window: see HotKeysSettingView.h.
#include "ui/widgets/HotKeysSettingView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "MapCommon/LocStr.h"
#include "MapCommon/msgbox/MsgBox.h"
#include "ui/logic/DictationHotkey.h"
#include "ui/widgets/DialogController.h"

namespace {

// The length is passed along with the buffer, so the conversion does not look for a terminating
// zero.
QString qtext(const HKSText &text) {
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text.GetBufferPtr()),
                              text.GetLength());
}

QString localized(const char *key) {
    return QString::fromUtf8(LocStr_Get("Localizable", key, key));
}

}  // namespace

// Builds the widgets, connects them, then fills them from the model. The handlers share one
// pattern: hand the user's action to m_model, then let afterAction() redraw the controls from the
// model's answer, so the widgets hold no decisions of their own.
HotKeysSettingView::HotKeysSettingView(QWidget *parent)
    : QDialog(parent), m_model(HotKeysSettingModel::LocalizedTexts()) {
    setWindowTitle(localized("hotKeys"));
    setMinimumSize(400, 500);
    setMaximumSize(1200, 1000);
    m_duplicateAlert = []() {
        MsgBox_ShowWithKeys("This_key_is_duplicate", nullptr, nullptr, 0, "OK", nullptr, nullptr);
    };

    m_dictationMessage = []() {
        MsgBox_ShowWithKeys("STT9", "STT10", nullptr, 0, "OK", nullptr, nullptr);
    };

    // The row count is fixed, and a table row has the same index as the model's row, which lets
    // the selection handler pass it on unchanged.
    m_table = new QTableWidget(kHKSRows, 2, this);
    // The commands' column is as wide as its longest name; the keys take
    // the rest.
    m_table->setHorizontalHeaderLabels({localized("hotKeys_command"), localized("Hot_key")});
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setAccessibleName(localized("hotKeys_list"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_description = new QLabel(this);
    m_none = new QRadioButton(localized("None"), this);
    m_hotKey = new QRadioButton(localized("Hot_key"), this);
    const char *kindKeys[3] = {"Function_key", "Number", "Letter"};
    // All five radio buttons have this dialog as parent, so Qt would treat them as one exclusive
    // group, and checking "Letter" would uncheck "Hot_key", although both can be on together.
    for (int k = 0; k < 3; ++k) m_kinds[k] = new QRadioButton(localized(kindKeys[k]), this);
    // The model decides which buttons are on; Qt's own grouping would fight it.
    for (QRadioButton *b : {m_none, m_hotKey, m_kinds[0], m_kinds[1], m_kinds[2]})
        b->setAutoExclusive(false);
    m_ctrl = new QCheckBox(localized("Ctrl"), this);
    m_shift = new QCheckBox(localized("Shift"), this);
    m_keyList = new QComboBox(this);
    m_keyList->setAccessibleName(localized("hotKeys_keyList"));
    m_dictation = new QComboBox(this);
    // Items are added in preset order, so the combo box index is the preset number that the model
    // takes and returns.
    for (int item = 0; item < kDHKPresetCount; ++item)
        m_dictation->addItem(localized(DHK_GetPresetKey(item)));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(localized("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(localized("Cancel"), QDialogButtonBox::RejectRole);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(m_description);
    auto *radios = new QHBoxLayout();
    radios->addWidget(m_none);
    radios->addWidget(m_hotKey);
    layout->addLayout(radios);
    auto *kinds = new QHBoxLayout();
    for (QRadioButton *b : m_kinds) kinds->addWidget(b);
    layout->addLayout(kinds);
    auto *modifiers = new QHBoxLayout();
    modifiers->addWidget(m_ctrl);
    modifiers->addWidget(m_shift);
    modifiers->addWidget(m_keyList);
    layout->addLayout(modifiers);
    auto *dictationLabel = new QLabel(localized("Dictation_keys"), this);
    dictationLabel->setBuddy(m_dictation);
    layout->addWidget(dictationLabel);
    layout->addWidget(m_dictation);
    layout->addWidget(buttons);

    // refresh() selects a row itself, which emits this signal too; without the guard the handler
    // would call the model and refresh() again from inside refresh(). An empty selection leaves
    // the model's row as it is. Selection is by whole rows, so the first selected cell is enough
    // to tell the row.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this]() {
        if (m_refreshing) return;
        QList<QTableWidgetItem *> selected = m_table->selectedItems();
        if (selected.isEmpty()) return;
        m_model.SelectRow(selected.first()->row());
        afterAction();
    });
    // The buttons and check boxes use clicked, which setChecked() does not emit, so these handlers
    // need no m_refreshing guard.
    connect(m_none, &QRadioButton::clicked, this, [this]() {
        m_model.ClickNone();
        afterAction();
    });
    connect(m_hotKey, &QRadioButton::clicked, this, [this]() {
        m_model.ClickHotKey();
        afterAction();
    });
    // The index k is captured by value, as the loop variable is gone when a click arrives. It
    // follows kindKeys: 0 function key, 1 number, 2 letter.
    for (int k = 0; k < 3; ++k) {
        connect(m_kinds[k], &QRadioButton::clicked, this, [this, k]() {
            m_model.ClickKind(k);
            afterAction();
        });
    }
    connect(m_ctrl, &QCheckBox::clicked, this, [this](bool on) {
        m_model.ClickCtrl(on);
        afterAction();
    });
    connect(m_shift, &QCheckBox::clicked, this, [this](bool on) {
        m_model.ClickShift(on);
        afterAction();
    });
    // Qt emits activated only for the user's choice, so clearing and refilling the list in
    // refresh() does not come back here.
    connect(m_keyList, &QComboBox::activated, this, [this](int index) {
        m_model.ClickKeyItem(index);
        afterAction();
    });
    // No afterAction() here: refresh() does not draw this combo box, which already shows the
    // choice. Its notice is asked for in okClicked().
    connect(m_dictation, &QComboBox::activated, this,
            [this](int index) { m_model.SelectDictationItem(index); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this]() { okClicked(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The order matters: refresh() draws what Load() put into the model, and fitTable() measures
    // the cells that refresh() filled. The dictation item is set here because refresh() leaves it
    // alone.
    m_model.Load();
    m_dictation->setCurrentIndex(m_model.GetDictationItem());
    refresh();
    fitTable();
}

// Each column counts with the wider of its cells and its header. With a frame of 1, a scroll bar
// of 15, cells of 180 and 90 and headers of 100 and 110, the minimum is 2 + 15 + 180 + 110 = 307.
void HotKeysSettingView::fitTable() {
    // Wide enough for every command's name and key beside each other, with
    // the frame and a vertical scroll bar should the rows not all fit.
    int width = 2 * m_table->frameWidth() + m_table->verticalScrollBar()->sizeHint().width();
    const QAbstractItemView *view = m_table;  // the table hides the public hint
    for (int column = 0; column < 2; ++column)
        width += qMax(view->sizeHintForColumn(column),
                      m_table->horizontalHeader()->sectionSizeHint(column));
    m_table->setMinimumWidth(width);
}

int HotKeysSettingView::runModal(QWidget *parent) {
    HotKeysSettingView view(parent);
    return DialogController_StartModal(&view);
}

// The notice is taken before the callback is tested, so it is taken after each action even when no
// alert is set.
void HotKeysSettingView::afterAction() {
    refresh();
    // The alert comes after the controls show the refused choice.
    if (m_model.TakeDuplicateNotice() && m_duplicateAlert) m_duplicateAlert();
}

void HotKeysSettingView::refresh() {
    m_refreshing = true;
    for (int row = 0; row < kHKSRows; ++row) {
        const HotKeyInfo &info = m_model.GetRow(row);
        // The table owns its items and deletes the old one when setItem() replaces it, so no item
        // pointer may be kept across a refresh.
        m_table->setItem(row, 0, new QTableWidgetItem(qtext(info.action)));
        m_table->setItem(row, 1, new QTableWidgetItem(qtext(info.keyToDisplay)));
    }
    m_table->selectRow(m_model.GetSelectedRow());
    // This is a reference into the model, so nothing below may change the model while the controls
    // are being set.
    const HotKeyControls &c = m_model.GetControls();
    m_none->setChecked(c.noneChecked);
    m_hotKey->setChecked(c.hotKeyChecked);
    for (int k = 0; k < 3; ++k) {
        m_kinds[k]->setEnabled(c.kindEnabled[k]);
        m_kinds[k]->setChecked(c.kindChecked[k]);
    }
    m_ctrl->setEnabled(c.ctrlEnabled);
    m_ctrl->setChecked(c.ctrlChecked);
    m_shift->setEnabled(c.shiftEnabled);
    m_shift->setChecked(c.shiftChecked);
    // The list is rebuilt each time, and the index is set only after the items are in, since an
    // empty combo box has no item to select.
    m_keyList->clear();
    for (const KeyComboData &item : c.items) m_keyList->addItem(qtext(item.value));
    m_keyList->setCurrentIndex(c.selectedItem);
    m_keyList->setEnabled(c.listEnabled);
    m_description->setText(qtext(c.description));
    // Must be reached on each path through refresh(); if the flag stayed set, later row selections
    // would be ignored.
    m_refreshing = false;
}

// The model's Ok() runs before its dictation notice is asked for, and the message is called before
// accept(), while the dialog is still open. Cancel goes straight to reject() and does not call
// Ok().
void HotKeysSettingView::okClicked() {
    m_model.Ok();
    if (m_model.TakeDictationNotice() && m_dictationMessage) m_dictationMessage();
    accept();
}
