// A push button's callable, kept in a child object of the button. See
// ButtonAction.h.
#include "MapCommon/msgbox/ButtonAction.h"

#include <QAbstractButton>
#include <QObject>

namespace {

// Name of the child object that holds a button's action.
constexpr const char *kHolderName = "tavix-button-action";

// Holds the action; a child of the button, so it goes away with it.
class ActionHolder : public QObject {
public:
    ActionHolder(QAbstractButton *button, ButtonActionFunc action)
        : QObject(button), m_action(std::move(action)) {
        setObjectName(kHolderName);
    }
    const ButtonActionFunc &action() const { return m_action; }

private:
    ButtonActionFunc m_action;  // what a press runs
};

ActionHolder *holderOf(QAbstractButton *button) {
    return button->findChild<ActionHolder *>(kHolderName, Qt::FindDirectChildrenOnly);
}

}  // namespace

void ButtonAction_Set(QAbstractButton *button, ButtonActionFunc action) {
    if (button == nullptr) return;
    // One action per button: the old holder and its connection go.
    delete holderOf(button);
    if (!action) return;
    ActionHolder *holder = new ActionHolder(button, std::move(action));
    QObject::connect(button, &QAbstractButton::clicked, holder,
                     [button] { ButtonAction_Run(button); });
}

ButtonActionFunc ButtonAction_Get(QAbstractButton *button) {
    if (button == nullptr) return ButtonActionFunc();
    ActionHolder *holder = holderOf(button);
    return holder != nullptr ? holder->action() : ButtonActionFunc();
}

void ButtonAction_Run(QAbstractButton *button) {
    if (button == nullptr) return;
    ActionHolder *holder = holderOf(button);
    if (holder == nullptr) return;
    // A copy: the action may replace itself while it runs.
    ButtonActionFunc action = holder->action();
    action(button);
}
