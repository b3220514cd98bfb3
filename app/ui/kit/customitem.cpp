/*
 * Both methods do nothing until the list has attached a row through setListItem.
 */
#include "ui/kit/customitem.h"

#include <QListWidgetItem>

CustomItem::CustomItem(QWidget* parent) : QWidget(parent) {}

void CustomItem::autoLayout()
{
    if (listItem_)
        listItem_->setSizeHint(sizeHint());
}

void CustomItem::setHide(bool hide)
{
    if (listItem_)
        listItem_->setHidden(hide);
}
