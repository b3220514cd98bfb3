/*
 * Keeps a bare right pane: a stack holding only the home page, with no rooms behind it, so
 * connectMaster wires nothing and the date refresh has nothing to redo.
 */
#include "ui/slavewidget.h"

#include "ui/masterwidget.h"
#include "ui/slavehomeview.h"

SlaveWidget* SlaveWidget::instance_ = nullptr;

SlaveWidget* SlaveWidget::instance(QWidget* parent)
{
    if (!instance_)
        instance_ = new SlaveWidget(parent);
    return instance_;
}

void SlaveWidget::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

SlaveWidget::SlaveWidget(QWidget* parent) : QStackedWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    home_ = new SlaveHomeView(this);
    addWidget(home_);
}

SlaveWidget::~SlaveWidget()
{
    // Clearing the pointer lets instance() make a new pane if this one was deleted by its parent
    // rather than through cleanUp.
    if (instance_ == this)
        instance_ = nullptr;
}

void SlaveWidget::start() { showHome(); }

void SlaveWidget::stop() {}

void SlaveWidget::connectMaster(MasterWidget* master) { Q_UNUSED(master); }

void SlaveWidget::showHome() { setCurrentWidget(home_); }

void SlaveWidget::refreshDateItem()
{
    // No room has a timeline yet: nothing carries date lines.
}
