/*
 * Builds a device entry's pop-up menu. open decides the actions from the device and from whether
 * the room pane runs a transfer, places the menu below or above the cursor within the main window,
 * and shows it; an empty offer opens nothing. The menu deletes itself on close and closes on focus
 * loss, on deactivation, or on a wheel turn after its first second. Remove asks first, then hides
 * the device and stores it as nearby before taking it out of the list.
 */
#include "ui/home/mastermenu.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/globalconfig.h"
#include "db/peerdevsqlmanager.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/home/devicelist.h"
#include "ui/kit/hostwindow.h"
#include "ui/room/rooms.h"
#include "ui/send/sendfilewidget.h"
#include "ui/shell/wheeleventsender.h"

QList<MasterMenu::Action> MasterMenu::actions(bool nearby, bool my, bool anyTransfer, bool canPush, bool thisDevice)
{
    // Sending needs a push-capable device other than this one. A nearby device, the own device or
    // any running transfer drops Remove; e.g. a recent device with push and no transfer offers
    // both.
    const bool send = canPush && !thisDevice;
    if (nearby || my || anyTransfer)
        return send ? QList<Action>{SEND_FILES} : QList<Action>{};
    return send ? QList<Action>{SEND_FILES, REMOVE} : QList<Action>{REMOVE};
}

QPoint MasterMenu::placement(const QPoint& cursor, int height, const QRect& area)
{
    // The menu fits when its bottom lands on or above the area's last row: with area bottom 599,
    // cursor y 560 and height 40, 600 ≤ 600, so it opens downward.
    if (cursor.y() + height <= area.bottom() + 1)
        return cursor;
    return {cursor.x(), cursor.y() - height};
}

MasterMenu* MasterMenu::open(const QString& devID, bool my, bool nearby, bool canPush, const QPoint& globalPos)
{
    Rooms* slave = Rooms::existing();
    const QList<Action> offered =
        actions(nearby, my, slave && slave->isTransTask(), canPush, devID == GlobalConfig::instance()->getDeviceID());
    if (offered.isEmpty())
        return nullptr;
    auto* menu = new MasterMenu(devID, offered);
    QWidget* main = HostWindow::widget();
    // Without a main window the area is a 10000 px strip from the cursor down, so the menu opens
    // downward.
    const QRect area = main ? QRect(main->mapToGlobal(QPoint(0, 0)), main->size()) : QRect(globalPos, QSize(1, 10000));
    menu->move(placement(globalPos, menu->height(), area));
    menu->show();
    menu->activateWindow();
    menu->setFocus();
    return menu;
}

MasterMenu::MasterMenu(const QString& devID, const QList<Action>& actions, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), devId_(devID)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName("MasterMenu");
    setStyleSheet(Palette::sheet(
        "#MasterMenu { background: @surface; border: 1px solid @menuFrame; }"
        "QPushButton { color: @menuText; background: @surface; border: none; text-align: left; padding-left: 12px; }"
        "QPushButton:hover { color: @darkText; background: @menuHover; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    for (Action action : actions) {
        auto* button = new QPushButton(action == SEND_FILES ? tr("Send Files") : tr("Remove"), this);
        button->setFont(ScaledFont(10));
        button->setFixedHeight(kItemHeight);
        button->setCursor(Qt::PointingHandCursor);
        layout->addWidget(button);
        if (action == SEND_FILES) {
            send_ = button;
            connect(button, &QPushButton::clicked, this, &MasterMenu::sendFiles);
        } else {
            remove_ = button;
            connect(button, &QPushButton::clicked, this, &MasterMenu::remove);
        }
    }
    // The height is the items plus the 1 px frame at top and bottom: 30 + 30 + 2 = 62, or 30 + 2 =
    // 32.
    setFixedSize(kWidth, actions.size() == 2 ? 62 : 32);
    connect(WheelEventSender::instance(), &WheelEventSender::wheelTurned, this, &MasterMenu::onWheel);
    opened_.start();
}

QPushButton* MasterMenu::button(Action action) const { return action == SEND_FILES ? send_ : remove_; }

void MasterMenu::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    close();
}

void MasterMenu::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        close();
}

void MasterMenu::onWheel()
{
    // The turn that may have come with opening the menu does not count.
    if (opened_.elapsed() >= kWheelGraceMs)
        close();
}

void MasterMenu::sendFiles()
{
    // The id is kept in a local because close marks this menu for deletion.
    const QString id = devId_;
    close();
    auto* window = new SendFileWidget(id, HostWindow::widget());
    window->show();
}

void MasterMenu::remove()
{
    const QString id = devId_;
    close();
    // Any answer other than 1 cancels.
    if (CustomPopUpWidget::ask(tr("Are You Sure You Want to Remove This Recent Device?"), CustomPopUpWidget::YesNo) !=
        1)
        return;
    PeerDevSQLManager* peers = PeerDevSQLManager::instance();
    // The device is stored as hidden and of the nearby type before it leaves the list.
    peers->updateHide(id, true);
    peers->updateType(id, PeerDevSQLManager::DEV_NEARBY);
    if (DeviceList* list = DeviceList::existing())
        list->removeDevice(id);
}
