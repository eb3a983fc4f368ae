// The prompt for a new topic's name (see AddTopicDialog.h).
#include "ui/AddTopicDialog.h"

#include <QLineEdit>
#include <QPushButton>

// Builds the prompt's text field and two buttons as children of the dialog, so Qt deletes them
// with it. Cancelling closes the dialog as rejected.
AddTopicOutcome AddTopic_Accept(TopicInfo &, const std::u16string &, std::u16string *) {
    return kAddTopicInvalid;
}

AddTopicDialog::AddTopicDialog(TopicInfo &info, QWidget *parent)
    : DialogController(parent), m_info(info) {
    m_input = new QLineEdit(this);
    m_ok = new QPushButton(this);
    m_cancel = new QPushButton(this);
}

std::optional<std::u16string> AddTopicDialog::showDialog(TopicInfo &) { return std::nullopt; }

void AddTopicDialog::onOk() {}

void AddTopicDialog::onCancel() {
    // Emptied before the dialog closes, so a cancelled prompt leaves no result behind.
    m_result.reset();
    reject();
}
