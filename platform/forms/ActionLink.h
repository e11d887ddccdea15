#pragma once
// Controls bound to an action: they show its caption and enabled state and trigger it.

class QAbstractButton;
class QAction;

namespace forms {

void BindToAction(QAbstractButton* button, QAction* action);
// A menu item of its own that mirrors the action and triggers it.
void BindToAction(QAction* menuItem, QAction* action);

} // namespace forms
