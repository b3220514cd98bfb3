/*
 * Keeps the window pointer and the show and dim functions in statics made on first use; each call
 * does nothing until its setter has run.
 */
#include "ui/kit/hostwindow.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget>& window()
{
    // A QPointer, so widget() returns null once the window is destroyed.
    static QPointer<QWidget> pointer;
    return pointer;
}

std::function<void()>& shower()
{
    static std::function<void()> function;
    return function;
}

std::function<void(bool)>& dimmer()
{
    static std::function<void(bool)> function;
    return function;
}
}  // namespace

QWidget* HostWindow::widget() { return window().data(); }

void HostWindow::setWidget(QWidget* widget) { window() = widget; }

void HostWindow::show()
{
    if (shower())
        shower()();
}

void HostWindow::setShow(std::function<void()> show) { shower() = std::move(show); }

void HostWindow::dim(bool dim)
{
    // Dimming needs the window itself as well as the function.
    if (widget() && dimmer())
        dimmer()(dim);
}

void HostWindow::setDimmer(std::function<void(bool)> function) { dimmer() = std::move(function); }

bool HostWindow::hidden()
{
    const QWidget* shown = widget();
    return !shown || !shown->isVisible() || shown->isMinimized();
}
