/*
 * Makes a button or menu item mirror an action's text, enabled state and visibility, and passes
 * its clicks back to that action.
 */
#include "forms/ActionLink.h"

#include <QAbstractButton>
#include <QAction>

namespace forms {

void BindToAction(QAbstractButton* button, QAction* action)
{
    auto update = [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
        button->setVisible(action->isVisible());
    };
    update();
    // The button is the context object, so the connection ends with it and the lambda's raw
    // pointers are not used afterwards.
    QObject::connect(action, &QAction::changed, button, update);
    // The action's handlers are guarded where they are connected.
    QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
}

void BindToAction(QAction* menuItem, QAction* action)
{
    auto update = [menuItem, action] {
        menuItem->setText(action->text());
        menuItem->setEnabled(action->isEnabled());
        menuItem->setVisible(action->isVisible());
    };
    // Run once by hand, because changed reports only later changes.
    update();
    QObject::connect(action, &QAction::changed, menuItem, update);
    QObject::connect(menuItem, &QAction::triggered, action, [action] { action->trigger(); });
}

} // namespace forms
