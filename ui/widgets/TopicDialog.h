// The topic choice dialog of the topic companion's import request: the
// user picks one of the vocabulary's topics for the companion's words, or
// adds a new topic with the add-topic prompt (AddTopicDialog.h).
//
// The dialog (330 x 150, titled by "select_topic") holds a combo box of the
// topic names, not editable, sorted as TopicModel_CompareNames sorts them,
// with the seed selected when it names a topic and otherwise blank; an
// image-only add button (tooltip "Add"); OK (Return) and Cancel (Escape).
// OK does nothing while the combo box's text is blank; the add button asks
// for a new name and closes the dialog with it, or leaves the dialog open
// when the prompt gave none.
//
// Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/logic/TopicModel.h"
#include "ui/widgets/DialogController.h"

class QComboBox;
class QPushButton;

class TopicDialogDelegate : public DialogController {
public:
    // The prompt for a new topic's name over the working dictionary; the
    // name, or nothing when the user gave none. AddTopicDialog::showDialog
    // unless replaced.
    typedef std::function<std::optional<std::u16string>(TopicInfo &)> AddPrompt;

    // The dialog over topicInfo (borrowed: it must outlive the dialog),
    // suggesting seed.
    TopicDialogDelegate(TopicInfo &topicInfo, const std::u16string &seed,
                        QWidget *parent = nullptr);

    void setAddPrompt(AddPrompt prompt) { m_addPrompt = std::move(prompt); }

    // OK: nothing while the combo box's text is blank (after trimming white
    // space and line ends); otherwise records OK, clears add, takes the
    // combo box's text as the selected topic when none is selected yet, and
    // ends the dialog (accepted).
    void onOk();
    // Cancel: clears OK, add and the selected topic and ends the dialog
    // (rejected). Escape and the close button do the same.
    void onCancel();
    // Add: asks the prompt for a new name. A name becomes the selected
    // topic and ends the dialog (accepted); without one the dialog stays.
    void onAddButtonClicked();

    bool isOkClicked() const { return m_isOkClicked; }
    bool isAddButtonClicked() const { return m_isAddButtonClicked; }
    const std::optional<std::u16string> &selectedTopic() const { return m_selectedTopic; }
    // The topic chosen: none unless OK was clicked; the selected topic when
    // the add button was used, else the combo box's text.
    std::optional<std::u16string> chosenTopic() const;

    QComboBox *comboBox() const { return m_comboBox; }
    QPushButton *addButton() const { return m_addButton; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    void reject() override;

private:
    TopicInfo &m_topicInfo;
    AddPrompt m_addPrompt;
    bool m_isOkClicked = false;
    bool m_isAddButtonClicked = false;
    std::optional<std::u16string> m_selectedTopic;
    QComboBox *m_comboBox = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Runs the dialog modally over the loaded vocabulary's topics, suggesting
// seed. 1 with the chosen name in *topic; 0 when the user chose none.
int TopicDialog_ChooseTopic(const std::u16string &seed, std::u16string *topic);
