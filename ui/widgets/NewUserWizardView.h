// The new-user wizard's window: four stacked pages over NewUserWizard with
// one row of Next and Cancel buttons - a welcome text; the templates as an
// outline of language groups with the description and the
// phonetic-prediction box; the voice list with a sample text and Try; the
// last page, whose Next (titled "Finish") closes the window so that the
// finishing can run. Cancel, Escape and the close button cancel.
#pragma once

#include "ui/widgets/DialogController.h"
#include "ui/widgets/NewUserWizard.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

class NewUserWizardView : public DialogController {
public:
    // Templates are listed from folder when it is given, else from the
    // main dictionaries' folder, when the template page is first shown.
    explicit NewUserWizardView(QWidget *parent = nullptr,
                               const std::u16string &templateFolder = std::u16string());

    NewUserWizard &model() { return m_model; }
    // True once the last page's Next ran: the window was accepted and
    // model().Choices() holds what to finish.
    bool isDone() const { return m_done; }

    QStackedWidget *pages() const { return m_pages; }
    QTreeWidget *templateTree() const { return m_tree; }
    QLabel *description() const { return m_description; }
    QCheckBox *phoneticBox() const { return m_phonetic; }
    QComboBox *voiceList() const { return m_voices; }
    QLineEdit *sampleText() const { return m_sample; }
    QPushButton *tryButton() const { return m_try; }
    QPushButton *nextButton() const { return m_next; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The outline's row of template index of group (-1: the group's row).
    QTreeWidgetItem *itemOf(int group, int index) const;

private:
    void next();
    void showPage();
    void fillTree();
    void fillVoiceList();
    void refreshTemplatePage();

    NewUserWizard m_model;
    std::u16string m_templateFolder;
    bool m_done = false;
    bool m_refreshing = false;
    QStackedWidget *m_pages = nullptr;
    QTreeWidget *m_tree = nullptr;
    QLabel *m_description = nullptr;
    QCheckBox *m_phonetic = nullptr;
    QComboBox *m_voices = nullptr;
    QLineEdit *m_sample = nullptr;
    QPushButton *m_try = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Runs the wizard modally through the dialog base and, when its last page
// was passed, the finishing (NUW_Finish); then calls completion (may be
// null) exactly once. The finishing's result, or -1 when the wizard was
// cancelled.
int NUW_Show(void (*completion)());
