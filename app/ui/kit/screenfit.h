#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QEvent;
class QWidget;

// Keeps top-level windows on the screen they open on: at a large scale factor a screen's
// available area (in device-independent pixels) can be smaller than a window's usual size.
namespace ScreenFit {

struct Placement {
    QPoint framePos;  // where move() puts the window: the top-left corner of its frame
    QSize size;       // the size of its client area
};

// A window that wants a client area of `wanted`, with a frame of `frame` around it, centred in
// `available` and shrunk until its frame lies inside it.
Placement centred(const QRect& available, const QSize& wanted, const QMargins& frame = QMargins());

// The frame rectangle `frameRect` moved (and shrunk, keeping its frame) into `available`.
Placement clamped(const QRect& available, const QRect& frameRect, const QMargins& frame);

// The available area of the screen the window is on, or of the primary screen before it has one.
QRect availableArea(const QWidget* window);

// Moves and shrinks a top-level window whose frame reaches past its screen's available area.
// True when it changed anything.
bool keepOnScreen(QWidget* window);

// Keeps every top-level window of the application on screen when it is shown: once at once, and
// again when the window manager has put its frame around it. Install with
// qApp->installEventFilter(new ScreenFit::Keeper(owner)).
class Keeper : public QObject {
public:
    explicit Keeper(QObject* parent = nullptr) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace ScreenFit
