#pragma once

#include <QLayout>
#include <QWidget>

#include "ui/kit/customitem.h"

// A card whose inner part changed height (a file list opened or closed) takes its new size in
// its timeline at once: the widgets and layouts in between would otherwise only learn of it a
// few turns of the event loop later, and the row would cut the card off meanwhile.
inline void relayoutCard(CustomItem* card, QWidget* changed)
{
    for (QLayout* layout : card->findChildren<QLayout*>())
        layout->invalidate();
    // Widget items keep their own copy of a widget's size hint until the widget says it changed.
    for (QWidget* w = changed; w && w != card; w = w->parentWidget())
        w->updateGeometry();
    if (card->layout())
        card->layout()->activate();
    card->autoLayout();
}
