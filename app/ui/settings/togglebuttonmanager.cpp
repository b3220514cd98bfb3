/*
 * Keeps added checkable buttons exclusive: each click calls select with the button's position,
 * which rechecks every button and signals only a real change of selection.
 */
#include "ui/settings/togglebuttonmanager.h"

#include <QPushButton>

void ToggleButtonManager::add(QPushButton* button)
{
    button->setCheckable(true);
    const int index = buttons_.size();
    buttons_.append(button);
    // A click on the selected button leaves it selected: there is no "none".
    connect(button, &QPushButton::clicked, this, [this, index] { select(index); });
    if (selected_ < 0)
        select(index);
    else
        button->setChecked(false);
}

void ToggleButtonManager::select(int index)
{
    if (index < 0 || index >= buttons_.size())
        return;
    // This runs before the change test because Qt has already unchecked a clicked selected button
    // by itself, and this loop checks it back.
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setChecked(i == index);
    if (selected_ == index)
        return;
    selected_ = index;
    emit selectedChanged(index);
}
