#include "ui/sharestate.h"

#include <QTimer>

#include "ui/shareview.h"

ShareState::ShareState(QWidget* parent) : CustomButton(parent)
{
    setImages(":resource/sharelink/ic_sharelink_normal.png", ":resource/sharelink/ic_sharelink_focus.png",
              ":resource/sharelink/ic_sharelink_pressed.png");
    setFixedSize(kSize, kSize);
    setTrackingCursor(true);
    // Opened from the event loop, after the release has been handled here.
    connect(this, &QPushButton::clicked, this, [this] { QTimer::singleShot(0, this, &ShareState::openShareView); });
}

void ShareState::openShareView() { ShareView::instance()->popUp(this); }
