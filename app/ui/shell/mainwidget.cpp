#include "ui/shell/mainwidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QScreen>
#include <QTimer>
#include <QShortcut>
#include <QSplitter>

#include "core/askuser.h"
#include "core/authupdater.h"
#include "core/firewallmanager.h"
#include "core/gasender.h"
#include "core/globalconfig.h"
#include "core/log.h"
#include "core/loginchecker.h"
#include "core/nearbypublisher.h"
#include "core/recptkeylistener.h"
#include "ui/receive/recvfolderchecker.h"
#include "core/safeappcloser.h"
#include "core/updatechecker.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/dimeffect.h"
#include "ui/kit/hostwindow.h"
#include "ui/kit/palette.h"
#include "ui/kit/screenfit.h"
#include "ui/shell/listshortcutmanager.h"
#include "ui/account/loginoutmanager.h"
#include "ui/account/loginpopupwidget.h"
#include "ui/home/masterhomeitem.h"
#include "ui/home/masterwidget.h"
#include "ui/receive/receiveinvoker.h"
#include "ui/receive/receiver.h"
#include "ui/share/shareview.h"
#include "ui/slavestateprovider.h"
#include "ui/shell/slavewidget.h"
#include "ui/toast/desktopnotifier.h"
#include "ui/toast/toastmanager.h"
#include "ui/shell/traycreator.h"
#include "ui/home/userinfowidget.h"
#include "ui/shell/wheeleventsender.h"

MainWidget* MainWidget::instance_ = nullptr;
std::function<void()> MainWidget::deferredFirst_;

static_assert(MainWidget::kMasterMinWidth == MasterHomeItem::kWidth, "the device list is as narrow as its home card");

MainWidget* MainWidget::instance(QWidget* parent)
{
    if (!instance_) {
        instance_ = new MainWidget(parent);
        instance_->moduleStart();
    }
    return instance_;
}

QStringList MainWidget::firstScreenPictures()
{
    return {":resource/room/home_bg.png",
            ":resource/room/ic_playstore.png",
            ":resource/room/ic_playstore_pressed.png",
            ":resource/room/ic_appstore.png",
            ":resource/room/ic_appstore_pressed.png",
            ":resource/room/ic_trovanti.png",
            ":resource/room/ic_trovanti_pressed.png",
            ":/resource/setting/profile_thumb_empty.png",
            ":resource/sharelink/ic_sharelink_normal.png",
            ":resource/common/icon_send_plane.png",
            ":resource/common/icon_download.png",
            ":resource/master/ic_refresh_normal.png",
            ":resource/master/ic_refresh_focus.png",
            ":resource/master/list_empty.png",
            ":resource/master/img_main.png",
            ":resource/master/ic_profile_arrow.png"};
}

void MainWidget::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

void MainWidget::installQuestions()
{
    AskUser::setAsker([](const QString& text, AskUser::Buttons buttons) {
        return CustomPopUpWidget::ask(
            text, buttons == AskUser::YesNo ? CustomPopUpWidget::YesNo : CustomPopUpWidget::CloseOnly);
    });
    HostWindow::setShow([] { MainWidget::instance()->showWindows(); });
}

MainWidget::MainWidget(QWidget* parent) : QWidget(parent)
{
    // Those below reach the window through these, not through this class.
    installQuestions();
    HostWindow::setWidget(this);
    HostWindow::setDimmer([this](bool dim) { setDim(dim); });
    SafeAppCloser::instance()->setMainWindow(this);

    // 840 x 600 centred, unless the screen's available area is smaller (a large scale factor, a
    // small screen): then the window takes what there is, never a corner off screen.
    const QRect area = ScreenFit::availableArea(nullptr);
    const ScreenFit::Placement place = area.isEmpty() ? ScreenFit::Placement{QPoint(), QSize(kWidth, kHeight)}
                                                      : ScreenFit::centred(area, QSize(kWidth, kHeight));
    setMinimumSize(place.size);
    resize(place.size);
    move(place.framePos);
    connect(new QShortcut(QKeySequence("Ctrl+W"), this), &QShortcut::activated, this, &MainWidget::recvSigClose);
    // Dialogs too stay on the screen, whatever its size and scale.
    qApp->installEventFilter(new ScreenFit::Keeper(this));

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(6);
    splitter_->setStyleSheet(
        Palette::sheet("QSplitter::handle:horizontal {background-color: @surface; border: 1px solid @divider; "
                       "border-bottom-width:0px; border-top-width:0px;}"));
    MasterWidget* master = MasterWidget::instance(splitter_);
    master->setMinimumWidth(kMasterMinWidth);
    master->setMaximumWidth(kMasterMaxWidth);
    SlaveWidget* slave = SlaveWidget::instance(splitter_);
    // The room gives up what the screen lacks; the device list keeps its width.
    slave->setMinimumWidth(qMax(0, kSlaveMinWidth - (kWidth - place.size.width())));
    splitter_->addWidget(master);
    splitter_->addWidget(slave);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 4);
    splitter_->setSizes({kMasterMinWidth, kWidth - kMasterMinWidth - splitter_->handleWidth()});

    dim_ = new DimEffect(Palette::dim(), this);
    dim_->hide();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(splitter_, 0, 0);
    grid->addWidget(dim_, 0, 0);
    retranslate();
}

MainWidget::~MainWidget()
{
    if (!closedForGood_)
        moduleCleanUp();
    MasterWidget::cleanUp();
    SlaveWidget::cleanUp();
}

void MainWidget::deferWorkToFirstPaint(std::function<void()> first) { deferredFirst_ = std::move(first); }

void MainWidget::moduleStart()
{
    // What the first screen shows: the home card, the stored devices and the welcome page.
    // The device list follows the session: the account's devices once signed in, the stored ones after.
    connect(LogInOutManager::instance(), &LogInOutManager::sendLogState, MasterWidget::instance(),
            &MasterWidget::recvLogState, Qt::UniqueConnection);
    // Its questions to the service are network work too, which waits for the first paint.
    if (deferredFirst_)
        MasterWidget::instance()->holdNetwork();
    MasterWidget::instance()->start();
    SlaveWidget::instance()->start();
    SlaveWidget::instance()->connectMaster(MasterWidget::instance());
    ListShortcutManager::instance()->add(this);
    ListShortcutManager::instance()->addPane(MasterWidget::instance());
    ListShortcutManager::instance()->addPane(SlaveWidget::instance());
    if (!deferredFirst_) {
        startWork();
        return;
    }
    // The network work, the sign-in pop-up and what the start-up left for later wait for the
    // window to be on the screen; nothing of it is shown on the first screen.
    afterFirstPaint_ = [this, first = std::move(deferredFirst_)] {
        first();
        startWork();
    };
    deferredFirst_ = nullptr;
}

void MainWidget::runAfterFirstPaint()
{
    if (!afterFirstPaint_)
        return;
    // Taken first: the work may process events, and a second call must find nothing to do.
    const std::function<void()> work = std::move(afterFirstPaint_);
    afterFirstPaint_ = nullptr;
    work();
}

void MainWidget::startWork()
{
    if (workStarted_ || closedForGood_)
        return;
    workStarted_ = true;
    // First what the device list held back: the stored devices' details and the nearby search.
    MasterWidget::instance()->releaseNetwork();
    // The desktop's notifications (the session bus) serve pushed keys, which the listener below
    // brings; the first screen does not need the bus.
    DesktopNotifier* notifier = DesktopNotifier::instance();
    connect(notifier, &DesktopNotifier::showRequested, this, &MainWidget::showDevice, Qt::UniqueConnection);
    connect(notifier, &DesktopNotifier::receiveRequested, this, &MainWidget::receivePushed, Qt::UniqueConnection);
    UpdateChecker::instance()->checkUpdate(this);
    // A stored account signs in at once; the sign-in watcher started last retries it.
    LogInOutManager* session = LogInOutManager::instance();
    LogInChecker::instance()->setSession(
        [session] { return session->isLoggedIn(); },
        [session](const QString& id, const QString& password) { session->login(id, password); });
    LogInChecker::instance()->signInStored();
    LoginPopUpWidget::instance(this)->init();
    RecptKeyListener::instance()->setRoomSink(this);
    RecptKeyListener::instance()->init();
    if (GlobalConfig::instance()->getDeskDiscoverableFlag())
        NearbyPublisher::instance()->init();
    LogInChecker::instance()->init();
}

void MainWidget::moduleCleanUp()
{
    ToastManager::cleanUp();
    RecptKeyListener::cleanUp();
    // No sign-out at the service: it would unbind this device from the user, and with no password
    // kept the next start could not sign in again. The run's token goes with the process.
    UserInfoWidget::cleanUp();
    LoginPopUpWidget::cleanUp();
    NearbyPublisher::cleanUp();
    AuthUpdater::cleanUp();
    if (MasterWidget* master = MasterWidget::existing())
        master->stop();
    if (SlaveWidget* slave = SlaveWidget::existing())
        slave->stop();
    ShareView::cleanUp();
    RecvFolderChecker::cleanUp();
    ListShortcutManager::cleanUp();
    LogInChecker::cleanUp();
    WheelEventSender::cleanUp();
}

void MainWidget::addNotification(const QString& peerDevId, int id)
{
    if (SlaveWidget* slave = SlaveWidget::existing())
        slave->addNotification(peerDevId, id);
}

void MainWidget::reloadNotification(const QString& peerDevId, int id)
{
    if (SlaveWidget* slave = SlaveWidget::existing())
        slave->reloadNotification(peerDevId, id);
}

void MainWidget::silentLoad(const QString& peerDevId, const QDateTime& time)
{
    if (SlaveWidget* slave = SlaveWidget::existing())
        slave->silentLoad(peerDevId, time);
}

void MainWidget::addDevHistory(const QString& peerDevId, int id)
{
    if (SlaveWidget* slave = SlaveWidget::existing())
        slave->addDevHistory(peerDevId, id);
}

void MainWidget::addDev(const QString& peerDevId)
{
    if (MasterWidget* master = MasterWidget::existing())
        master->addDev(peerDevId);
}

void MainWidget::updateState(const QString& peerDevId) { SlaveStateProvider::instance()->update(peerDevId); }

void MainWidget::showToast(const NotificationContain& notification)
{
    // Hidden in the tray, the desktop's own notifications are where the user looks; the toast
    // stays for desktops without a notification service.
    if (DesktopNotifier::windowHidden()) {
        DesktopNotifier::instance()->pushedKey(
            notification, [notification] { ToastManager::instance()->addNotification(notification); });
        return;
    }
    ToastManager::instance()->addNotification(notification);
}

void MainWidget::showDevice(const QString& peerDevId)
{
    showWindows();
    if (!peerDevId.isEmpty())
        MasterWidget::instance()->selectDevice(peerDevId);
}

void MainWidget::receivePushed(const NotificationContain& notification)
{
    showDevice(notification.getPeerDev());
    if (!RecvFolderChecker::instance()->check())
        return;
    Receiver* receiver = ReceiveInvoker::instance()->create(notification.getKey(), notification.getComment());
    receiver->setDevID(notification.getPeerDev());
    Log::getLog(Log::Both) << "MainWidget: receive of key " << notification.getKey() << " started\n";
    receiver->run();
}

void MainWidget::retranslate() { setWindowTitle(tr("Trovanti")); }

void MainWidget::setDim(bool dim)
{
    dim_->setVisible(dim);
    if (dim)
        dim_->raise();
}

bool MainWidget::isDimmed() const { return !dim_->isHidden(); }

void MainWidget::showWindows()
{
    if (!isVisible()) {
        show();
    } else if (isMinimized()) {
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        raise();
    }
    raise();
    activateWindow();
    Log::getLog(Log::Both) << "MainWidget: window shown\n";
}

void MainWidget::checkUpdateDone(bool updating)
{
    if (!updating)
        FirewallManager::instance()->check();
}

void MainWidget::recvSigClose() { close(); }

void MainWidget::closeEvent(QCloseEvent* event)
{
    SafeAppCloser* closer = SafeAppCloser::instance();
    if (TrayCreator::instance()->isVisible() && !closer->isClosed()) {
        hide();
        event->ignore();
        return;
    }
    if (closer->isClosed()) {
        closeForGood(event);
        return;
    }
    switch (closer->askOfWorkingTask()) {
    case 0: closeForGood(event); break;
    case 1:
        event->ignore();
        closer->safeClose();
        break;
    default: event->ignore(); break;
    }
}

void MainWidget::closeForGood(QCloseEvent* event)
{
    if (closedForGood_) {
        event->accept();
        return;
    }
    closedForGood_ = true;
    event->accept();
    moduleCleanUp();
    Log::getLog(Log::Both) << "MainWidget: closed\n";
    emit closedForGood();
}

void MainWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window manager adds its frame after the window is shown; refit once it is known.
    fitUntil_ = QDateTime::currentMSecsSinceEpoch() + 2000;
    QTimer::singleShot(0, this, [this] { ScreenFit::keepOnScreen(this); });
    // A window the window system never asks to paint (covered, on another desktop) still gets
    // its work started.
    if (afterFirstPaint_)
        QTimer::singleShot(kLatestWorkStartMs, this, &MainWidget::runAfterFirstPaint);
    GASender::instance()->sendPage("main");
}

void MainWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        GASender::instance()->sendPage("main");
    QWidget::changeEvent(event);
}

void MainWidget::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // The frame arrives as a move shortly after showing; a move by the user later is left alone.
    if (QDateTime::currentMSecsSinceEpoch() < fitUntil_)
        QTimer::singleShot(0, this, [this] { ScreenFit::keepOnScreen(this); });
    if (ShareView* view = ShareView::existing())
        view->forceUnfocus();
}

void MainWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // How long the start took as the user sees it: bench/ui reads the wall clock of this line, so
    // the moment it notices the line does not count.
    if (!painted_) {
        painted_ = true;
        // In the next turn of the event loop, once this paint is on the screen.
        if (afterFirstPaint_)
            QMetaObject::invokeMethod(this, &MainWidget::runAfterFirstPaint, Qt::QueuedConnection);
        Log::getLog(Log::Both) << QStringLiteral("MainWidget: first paint at %1\n")
                                      .arg(QString::number(QDateTime::currentMSecsSinceEpoch() / 1000.0, 'f', 3));
    }
}
