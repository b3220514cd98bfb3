/*
 * Assembles one device's room from a header, a card list, a bottom fade, a send button and a drag
 * overlay, stacked by hand in resizeEvent. Whether the device can take files is worked out in
 * updateDevView and stored in sendable_. That flag gates the send button, the caption, drops, and
 * the clicks in the list's bottom strip that the event filter catches. Showing and hiding the room
 * stamps the peer's exposed time, and the list places its unread line by that time. Both the
 * button and a drop open a SendFileWidget top-level window, which is tracked through a QPointer.
 */
#include "ui/room/slavedevview.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "core/globalconfig.h"
#include "db/peerdevsqlmanager.h"
#include "ui/kit/custombutton.h"
#include "ui/kit/hostwindow.h"
#include "ui/kit/palette.h"
#include "ui/room/roombottombar.h"
#include "ui/room/roomtopbar.h"
#include "ui/send/sendfilewidget.h"
#include "ui/room/slavedragbg.h"
#include "ui/slavestateprovider.h"
#include "ui/room/slaveviewlist.h"
#include "ui/room/rooms.h"

SlaveDevView::SlaveDevView(const QString& devID, QWidget* parent) : QWidget(parent), devId_(devID)
{
    setMouseTracking(true);
    setAutoFillBackground(true);
    // With autofill on, the pane is painted in the pane background colour; the top bar gets the
    // surface colour the same way.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Palette::paneBackground());
    setPalette(palette);
    topBar_ = new RoomTopBar(devID, this);
    topBar_->setAutoFillBackground(true);
    QPalette white = topBar_->palette();
    white.setColor(QPalette::Window, Palette::surface());
    topBar_->setPalette(white);
    list_ = new SlaveViewList(devID, this);
    // The newest card can be scrolled clear of the caption and the send button.
    list_->setBottomClearance(kCardClearance);
    list_->setMouseTracking(true);
    // Filters are installed on both the list and its viewport so mouse moves and releases over the
    // bottom send strip can be caught.
    list_->installEventFilter(this);
    list_->viewport()->setMouseTracking(true);
    list_->viewport()->installEventFilter(this);
    bottomBar_ = new RoomBottomBar(this);
    send_ = new CustomButton(":resource/room/btn_send_normal.png", ":resource/room/btn_send_normal.png", this);
    send_->setImages(":resource/room/btn_send_normal.png", ":resource/room/btn_send_normal.png",
                     ":resource/room/btn_send_pressed.png");
    send_->setCursor(Qt::PointingHandCursor);
    dragBG_ = new SlaveDragBG(this);
    dragBG_->hide();
    connect(send_, &QPushButton::clicked, this, &SlaveDevView::openPushWindow);
    // Once the stored rows are deleted, the pane, if one exists, is told so it can drop this
    // room's rows.
    connect(topBar_, &RoomTopBar::historyDeleted, this, [this] {
        if (Rooms* rooms = Rooms::existing())
            rooms->removeDevHistory(devId_);
    });
    // sendable_ stays false until this first call sets it together with the widgets that follow
    // it.
    updateDevView();
}

bool SlaveDevView::sendable(const QString& devID)
{
    // An empty ID or this device's own ID is never sendable.
    if (devID.isEmpty() || devID == GlobalConfig::instance()->getDeviceID())
        return false;
    const PeerDevContain peer = PeerDevSQLManager::instance()->read(devID);
    // A device with no stored record, or one without a push ID, is not sendable.
    return peer.isValid() && peer.getHasPushID();
}

void SlaveDevView::updateDevView()
{
    topBar_->refresh();
    // Drops, the send button and the caption are switched from one value, so they always agree.
    sendable_ = sendable(devId_);
    send_->setVisible(sendable_);
    bottomBar_->setCaptionVisible(sendable_);
    setAcceptDrops(sendable_);
}

void SlaveDevView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    topBar_->setGeometry(0, 0, width(), RoomTopBar::kHeight);
    // The list runs to the bottom and lies under the bottom bar and the send button; its bottom
    // clearance lets the newest card scroll up above them.
    list_->setGeometry(0, RoomTopBar::kHeight, width(), height() - RoomTopBar::kHeight);
    bottomBar_->setGeometry(0, height() - RoomBottomBar::kHeight, width(), RoomBottomBar::kHeight);
    const QSize button = send_->sizeHint();
    // The button sits 10 pixels in from the right and bottom edges, at its size hint.
    send_->setGeometry(width() - 10 - button.width(), height() - 10 - button.height(), button.width(), button.height());
    dragBG_->setGeometry(rect());
    // Raising after every layout keeps the stacking order: list, then bottom bar, then send
    // button, with the drag overlay on top.
    bottomBar_->raise();
    send_->raise();
    dragBG_->raise();
}

void SlaveDevView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring the window, so they do not
    // count as a new visit.
    if (event->spontaneous())
        return;
    // The line goes where the previous visit ended, before this visit is recorded.
    list_->updateUnreadLine();
    PeerDevSQLManager::instance()->updateExposedTime(devId_, QDateTime::currentDateTime());
    SlaveStateProvider::instance()->update(devId_);
}

void SlaveDevView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Stamping the time on leaving as well puts rows that arrived while the room was open above
    // the next visit's unread line.
    if (!event->spontaneous())
        PeerDevSQLManager::instance()->updateExposedTime(devId_, QDateTime::currentDateTime());
}

void SlaveDevView::openPushWindow()
{
    if (!sendable_)
        return;
    // pushWindow_ is a QPointer, so it becomes null once the window is destroyed, and the next
    // call makes a new window.
    if (pushWindow_) {
        pushWindow_->showNormal();
        pushWindow_->raise();
        pushWindow_->activateWindow();
        return;
    }
    // The window's parent is the host window's widget, not this room.
    pushWindow_ = new SendFileWidget(devId_, HostWindow::widget());
    pushWindow_->show();
}

bool SlaveDevView::inSendArea(QObject* watched, const QPoint& pos) const
{
    const QPoint at = static_cast<QWidget*>(watched)->mapTo(this, pos);
    // The point is mapped into room coordinates, and the strip is the bottom kSendArea pixels; in
    // a 600-pixel room that means y from 551 upward.
    return at.y() >= height() - kSendArea;
}

bool SlaveDevView::eventFilter(QObject* watched, QEvent* event)
{
    // When the device is not sendable, every event goes on untouched.
    if ((watched == list_->viewport() || watched == list_) && sendable_) {
        if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            static_cast<QWidget*>(watched)->setCursor(inSendArea(watched, mouse->pos()) ? Qt::PointingHandCursor
                                                                                        : Qt::ArrowCursor);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && inSendArea(watched, mouse->pos())) {
                openPushWindow();
                // Returning true consumes the release, so the list does not also act on it.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SlaveDevView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that carry URLs are accepted; while such a drag is over the room, the overlay is
    // shown on top.
    if (!sendable_ || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dragBG_->show();
    dragBG_->raise();
}

void SlaveDevView::dragLeaveEvent(QDragLeaveEvent* event)
{
    dragBG_->hide();
    QWidget::dragLeaveEvent(event);
}

void SlaveDevView::dropEvent(QDropEvent* event)
{
    dragBG_->hide();
    // The overlay is hidden first, so it also goes away when the drop is refused.
    if (!sendable_) {
        event->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // URLs that are not local files are skipped; a drop that holds only such URLs is accepted
        // but opens nothing.
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    event->acceptProposedAction();
    if (paths.isEmpty())
        return;
    // A drop makes a new window even while one is open, and pushWindow_ then tracks the new one.
    pushWindow_ = new SendFileWidget(devId_, HostWindow::widget());
    pushWindow_->show();
    pushWindow_->addFileList(paths);
}
SendFileWidget* SlaveDevView::pushWindow() const { return pushWindow_; }
