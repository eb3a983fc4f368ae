// The spelling window over Spelling.h.
#include "ui/widgets/SpellingView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/logic/Spelling.h"
#include "ui/widgets/Localizable.h"
#include "ui/widgets/WordListView.h"

// Builds the list and buttons, connects them and fills the list last, when its column, selection
// mode and count label are in place. The handlers pass the list itself to the Spelling functions,
// so this class keeps no record of the decisions.
SpellingView::SpellingView(QWidget *parent) : DialogController(parent) {
    setTitleKey("Spelling");
    setMinimumSize(400, 500);
    setMaximumSize(1200, 1000);

    m_list = new WordListView(this);
    m_list->setColumn0TitleKey("words");
    m_list->setAllowMultipleSelection(true);
    m_list->setListNameKey("Spelling_List");
    // What the list holds, above it; the number of its words ("Words: 3")
    // below the buttons.
    auto *explanation = new QLabel(Loc_Text("Spelling_Explain"), this);
    explanation->setWordWrap(true);
    auto *count = new QLabel(this);
    m_list->setWordCountLabel(count, "Spelling_Count");

    m_add = new QPushButton(this);
    Loc_SetButtonTitleKey(m_add, "Spelling_Add");
    m_delete = new QPushButton(this);
    Loc_SetButtonTitleKey(m_delete, "Spelling_Delete");
    m_selectAll = new QPushButton(this);
    Loc_SetButtonTitleKey(m_selectAll, "Spelling_SelectAll");
    m_ok = new QPushButton(this);
    Loc_SetButtonTitleKey(m_ok, "OK");
    // As the default button, OK is what Return presses in the dialog.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(this);
    Loc_SetButtonTitleKey(m_cancel, "Cancel");

    auto *side = new QVBoxLayout;
    side->addWidget(m_add);
    side->addWidget(m_delete);
    side->addWidget(m_selectAll);
    side->addStretch(1);
    side->addWidget(count);
    auto *body = new QHBoxLayout;
    body->addWidget(m_list, 1);
    body->addLayout(side);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    resize(400, 500);

    // The selection is read at the moment of the click. Add and Delete differ only in the tag that
    // goes with the moved rows.
    QObject::connect(m_add, &QPushButton::clicked, this, [this]() {
        Spelling_MoveOut(*m_list, m_list->getSelectedRows(), kSpellingTagAdd);
    });
    QObject::connect(m_delete, &QPushButton::clicked, this, [this]() {
        Spelling_MoveOut(*m_list, m_list->getSelectedRows(), kSpellingTagDelete);
    });
    QObject::connect(m_selectAll, &QPushButton::clicked, this, [this]() { m_list->selectAll(); });
    // The decisions are applied while the list still stands, then the dialog closes with the
    // accepted result.
    QObject::connect(m_ok, &QPushButton::clicked, this, [this]() {
        Spelling_Apply(*m_list);
        accept();
    });
    // Closes without calling Spelling_Apply, so the decisions taken in the list have no effect.
    QObject::connect(m_cancel, &QPushButton::clicked, this, [this]() { reject(); });

    Spelling_Fill(*m_list);
}

// Passes a function that makes the window, not a finished window, so the dialog base decides when
// it is built.
int Spelling_Show() {
    return DialogController_ShowModal([]() { return new SpellingView(); });
}
