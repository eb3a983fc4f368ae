// The prompt for a new topic's name (see AddTopicDialog.h).
#include "ui/widgets/AddTopicDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "MapCommon/msgbox/MsgBox.h"
#include "ui/logic/TopicText.h"
#include "ui/widgets/Localizable.h"

// Asks for a topic name and enters it in the caller's TopicInfo, either as a new topic or by
// reviving a deleted one. AddTopic_Accept holds the rules and needs no dialog; AddTopicDialog
// supplies the text and closes only when a topic was added or revived. The map is held by
// reference and changed before the dialog closes, so it must outlive the dialog. showDialog
// returns the stored name, or nothing after a cancel.
AddTopicOutcome AddTopic_Accept(TopicInfo &info, const std::u16string &text, std::u16string *name) {
    const QString trimmed = QString::fromUtf16(text.data(), (qsizetype)text.size()).trimmed();
    if (!TopicText_Validate(trimmed)) return kAddTopicInvalid;
    const std::u16string key((const char16_t *)trimmed.utf16(), (size_t)trimmed.size());
    // The trimmed text is the key, so " Sports " and "Sports" are the same topic.
    auto it = info.find(key);
    AddTopicOutcome outcome = kAddTopicAdded;
    if (it != info.end() && !it->second.isDeleted) {
        MsgBox_ShowWithKeys("This_word_is_used_already", nullptr, nullptr, 0, "OK", nullptr,
                            nullptr);
        return kAddTopicInUse;
    }
    if (it != info.end()) {
        // Revived: it keeps its place in the vocabulary and is refilled
        // with the words given to it from now on.
        TopicModel &model = it->second;
        // The entry existed before, so it is marked as modified and not as new.
        model.isDeleted = false;
        model.isNew = false;
        model.isModified = true;
        model.wordsInTopic.clear();
        outcome = kAddTopicRevived;
    } else {
        TopicModel model;
        model.name = key;
        model.isNew = true;
        info[key] = model;
    }
    // Written only on success; the earlier returns leave the caller's name unchanged.
    if (name != nullptr) *name = key;
    return outcome;
}

AddTopicDialog::AddTopicDialog(TopicInfo &info, QWidget *parent)
    : DialogController(parent), m_info(info) {
    setTitleKey("add_topic");
    setFixedSize(280, 150);
    // Frames as on a bottom-left origin, turned to Qt's top-left one.
    auto place = [](QWidget *w, int x, int y, int width, int height) {
        // The 150 is the fixed height set above and must change with it. The input field at y 70
        // with height 24 lands at 150 - 70 - 24 = 56 from the top.
        w->setGeometry(x, 150 - y - height, width, height);
    };
    QLabel *label = new QLabel(this);
    Loc_SetStringValueKey(label, "new_topic_name");
    place(label, 20, 100, 240, 20);
    m_input = new QLineEdit(this);
    label->setBuddy(m_input);
    place(m_input, 20, 70, 240, 24);
    m_ok = new QPushButton(this);
    Loc_SetButtonTitleKey(m_ok, "OK");
    m_ok->setDefault(true);
    place(m_ok, 160, 20, 100, 32);
    m_cancel = new QPushButton(this);
    Loc_SetButtonTitleKey(m_cancel, "Cancel");
    // Otherwise Cancel would become the default button while it has the focus, and Enter would
    // press it.
    m_cancel->setAutoDefault(false);
    place(m_cancel, 20, 20, 100, 32);
    connect(m_ok, &QPushButton::clicked, this, [this] { onOk(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { onCancel(); });
    m_input->setFocus();
}

std::optional<std::u16string> AddTopicDialog::showDialog(TopicInfo &info) {
    std::optional<std::u16string> result;
    DialogController_ShowModal([&info, &result]() -> QDialog * {
        AddTopicDialog *dialog = new AddTopicDialog(info);
        // Read back before the base deletes the dialog.
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [dialog, &result](int) { result = dialog->result(); });
        return dialog;
    });
    return result;
}

void AddTopicDialog::onOk() {
    const QString text = m_input->text();
    std::u16string name;
    AddTopicOutcome outcome = AddTopic_Accept(
        m_info, std::u16string((const char16_t *)text.utf16(), (size_t)text.size()), &name);
    // Any other outcome leaves the window open with the typed text, so the user can correct it.
    if (outcome != kAddTopicAdded && outcome != kAddTopicRevived) return;
    // Stored before accept, which emits finished; showDialog's handler reads the result at that
    // moment.
    m_result = name;
    accept();
}

void AddTopicDialog::onCancel() {
    m_result.reset();
    reject();
}
