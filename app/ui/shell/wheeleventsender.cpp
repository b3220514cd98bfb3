/*
 * Watches every event in the application through one filter on qApp, installed when the singleton
 * is made, and signals each wheel event aimed at a widget; the event itself passes on unchanged.
 */
#include "ui/shell/wheeleventsender.h"

#include <QApplication>
#include <QEvent>

WheelEventSender* WheelEventSender::instance_ = nullptr;

WheelEventSender* WheelEventSender::instance()
{
    if (!instance_)
        instance_ = new WheelEventSender();
    return instance_;
}

void WheelEventSender::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

WheelEventSender::WheelEventSender() { qApp->installEventFilter(this); }

bool WheelEventSender::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && watched->isWidgetType())
        emit wheelTurned();
    return QObject::eventFilter(watched, event);
}
