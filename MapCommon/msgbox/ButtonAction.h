// ButtonAction: a push button that runs a callable when pressed, without a
// slot of its own. The callable is kept by the button (in a child object)
// and goes away with it; setting another replaces it.
#pragma once

#include <functional>

class QAbstractButton;

// What a button runs when pressed; it gets the button.
typedef std::function<void(QAbstractButton *button)> ButtonActionFunc;

// Makes `button` run `action` when clicked (an empty action removes it).
// A null button is ignored.
void ButtonAction_Set(QAbstractButton *button, ButtonActionFunc action);

// The button's action, empty when it has none (or for null).
ButtonActionFunc ButtonAction_Get(QAbstractButton *button);

// Runs the button's action as a click would; does nothing without one.
void ButtonAction_Run(QAbstractButton *button);
