// The prompt for a new topic's name over a working dictionary (TopicModel.h).
//
// AddTopic_Accept is the prompt's OK without a window: it trims the text,
// validates it as a topic text (HelperFunctions, which shows its own alert),
// refuses a name that a live entry holds (alert "This_word_is_used_already")
// and otherwise records the name in the dictionary, reviving a deleted entry
// of that name or storing a new one. AddTopicDialog is the window: a label,
// the name field, OK and Cancel, run modally through the dialog base.
//
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "ui/logic/TopicModel.h"
#include "ui/widgets/DialogController.h"

class QLineEdit;
class QPushButton;

// What OK did with a text.
enum AddTopicOutcome {
    kAddTopicAdded = 0,  // a new entry (isNew, originalIndex -1, no words)
    kAddTopicRevived,    // a deleted entry revived (isModified, no words, index kept)
    kAddTopicInvalid,    // refused by the topic-text check (its alert shown)
    kAddTopicInUse,      // a live entry has that exact name (alert shown)
};

// OK on text: see above. *name (may be null) receives the trimmed name when
// it was added or revived; the dictionary changes only then.
AddTopicOutcome AddTopic_Accept(TopicInfo &info, const std::u16string &text, std::u16string *name);

class AddTopicDialog : public DialogController {
public:
    // The prompt over info, which the dialog borrows: it must outlive it.
    explicit AddTopicDialog(TopicInfo &info, QWidget *parent = nullptr);

    // Builds the prompt, runs it modally and answers the accepted name, or
    // nothing on Cancel.
    static std::optional<std::u16string> showDialog(TopicInfo &info);

    // The accepted name; nothing before OK succeeded or after Cancel.
    const std::optional<std::u16string> &result() const { return m_result; }
    QLineEdit *inputField() const { return m_input; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    // OK: AddTopic_Accept on the field; the prompt closes (accepted) only
    // when the name was added or revived.
    void onOk();
    // Cancel: no result; the prompt closes (rejected).
    void onCancel();

private:
    TopicInfo &m_info;
    std::optional<std::u16string> m_result;
    QLineEdit *m_input = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
