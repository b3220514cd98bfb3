/*
 * Works out where a top-level window's frame goes and how large its client area may be so that the
 * frame fits a screen's available area. centred and clamped are plain geometry. keepOnScreen reads
 * the frame margins from the live window, asks clamped for a placement, then resizes and moves the
 * window. Keeper is an application-wide event filter that runs keepOnScreen on each shown normal
 * window or dialog, once at once and again 300 ms later.
 */
#include "ui/kit/screenfit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace ScreenFit {

namespace {
QSize frameExtra(const QMargins& frame) { return QSize(frame.left() + frame.right(), frame.top() + frame.bottom()); }
}  // namespace

Placement centred(const QRect& available, const QSize& wanted, const QMargins& frame)
{
    // Room for the client area is the available size less the frame, but never below 1x1. Example:
    // available 1280x720 at (0,0), wanted 1400x800, frame (1,31,1,1): the extra is 2x32, so size
    // and room are 1278x688, outer is 1280x720, and pos is (0,0).
    const QSize room = (available.size() - frameExtra(frame)).expandedTo(QSize(1, 1));
    const QSize size = wanted.boundedTo(room);
    const QSize outer = size + frameExtra(frame);
    // Integer halves, as the window's usual centring does.
    const QPoint pos(available.x() + (available.width() - outer.width()) / 2,
                     available.y() + (available.height() - outer.height()) / 2);
    return {pos, size};
}

Placement clamped(const QRect& available, const QRect& frameRect, const QMargins& frame)
{
    const QSize room = (available.size() - frameExtra(frame)).expandedTo(QSize(1, 1));
    // The client size is the frame rectangle less its margins, capped by the room. The position is
    // then pushed right or down and left or up just enough that the whole outer size lies inside
    // available.
    const QSize size = (frameRect.size() - frameExtra(frame)).boundedTo(room);
    const QSize outer = size + frameExtra(frame);
    const int x = qBound(available.left(), frameRect.left(), available.left() + available.width() - outer.width());
    const int y = qBound(available.top(), frameRect.top(), available.top() + available.height() - outer.height());
    return {QPoint(x, y), size};
}

QRect availableArea(const QWidget* window)
{
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

bool keepOnScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return false;
    const QRect available = availableArea(window);
    const QRect frame = window->frameGeometry();
    if (available.isEmpty() || available.contains(frame))
        return false;
    const QRect client = window->geometry();
    // The margins are the gaps between the frame and client rectangles on each side. right() and
    // bottom() are inclusive on both rectangles, so the differences stay exact.
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    const Placement place = clamped(available, frame, margins);
    if (place.size != client.size()) {
        // A resize below the minimum size would be raised back to it, so the minimum is lowered
        // first to what fits.
        window->setMinimumSize(window->minimumSize().boundedTo(place.size));
        window->resize(place.size);
    }
    window->move(place.framePos);
    return true;
}

bool Keeper::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        // Pop-ups and menus place themselves; tool tips come and go.
        const Qt::WindowType kind = window->windowType();
        if (window->isWindow() && (kind == Qt::Window || kind == Qt::Dialog)) {
            // A QPointer turns null if the window is deleted before a timer fires. Using this as
            // the timer context drops pending calls if the Keeper goes.
            QPointer<QWidget> guarded(window);
            // The 0 ms pass acts right after the show. The 300 ms pass catches the frame that the
            // window manager adds later, which changes frameGeometry.
            for (int delay : {0, 300})
                QTimer::singleShot(delay, this, [guarded] {
                    if (guarded && guarded->isVisible())
                        keepOnScreen(guarded);
                });
        }
    }
    // The event is never consumed here, so the window still gets its Show.
    return QObject::eventFilter(watched, event);
}

}  // namespace ScreenFit
