/*
 * Drives the real main window and its parts on the offscreen platform. It covers splitter limits,
 * window placement by ScreenFit, the home card's buttons, pop-ups, the user menu and sign-in, tray
 * behaviour, closing while a transfer runs, toasts, receive-folder checks, update-answer parsing
 * and command-line options run as a child process. init() gives each test a fresh TaskSandbox and
 * clears the tray probe. cleanup() tears down every singleton the tests touch before releasing the
 * sandbox, so no window, tray, toast or login state carries over to the next test. ModalHelper
 * callbacks answer the dialogs a click opens, and QPointer guards detect widgets deleted later.
 */
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QtTest>

#include "accountfixture.h"
#include "core/globalconfig.h"
#include "ui/receive/recvfolderchecker.h"
#include "core/safeappcloser.h"
#include "core/updatechecker.h"
#include "modalhelper.h"
#include "servicerunner.h"
#include "eventwords.h"
#include "suites.h"
#include "task/paramupload.h"
#include "task/taskupload.h"
#include "task/transfilemaker.h"
#include "tasktestutil.h"
#include "transferlistener.h"
#include "ui/kit/custombutton.h"
#include "ui/kit/customlist.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/pictureloader.h"
#include "ui/shell/listshortcutmanager.h"
#include "ui/account/loginpopupwidget.h"
#include "ui/account/logoutwidget.h"
#include "ui/kit/screenfit.h"
#include "ui/shell/mainwidget.h"
#include "ui/home/masterhomeitem.h"
#include "ui/home/masterlist.h"
#include "ui/home/masterwidget.h"
#include "ui/receive/receivewidget.h"
#include "ui/send/sendfilewidget.h"
#include "ui/settings/settingwidget.h"
#include "ui/share/sharestate.h"
#include "ui/share/shareview.h"
#include "ui/home/slavehomeview.h"
#include "ui/shell/slavewidget.h"
#include "ui/toast/toast.h"
#include "ui/toast/toastmanager.h"
#include "ui/shell/traycreator.h"
#include "ui/home/userinfowidget.h"

namespace {
// Builds a notification valid from now to 600 seconds later for 4 files totalling 5368709120
// bytes, which is 5 × 1024³; the toasts test expects this to read as 5.00 GB.
NotificationContain notification(const QString& key, const QString& profile = "Mina's Phone",
                                 const QString& peer = "D-17", qint64 size = 5368709120)
{
    const QDateTime now = QDateTime::currentDateTime();
    return NotificationContain(
        RecptKeyInfo(key, profile, peer, now, now.addSecs(600), 4, size, "Photos from the trip", QByteArray()), now);
}

// Records the URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Filled in call order, so the store-page test can compare the sequence of opened URLs.
    QList<QUrl> urls;
public slots:
    // Called by name: the slot name must stay "open" to match the string given to
    // QDesktopServices::setUrlHandler.
    void open(const QUrl& url) { urls.append(url); }
};
}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private:
    // Created fresh in init() and released last in cleanup(), after the singletons are torn down.
    std::unique_ptr<TaskSandbox> sandbox_;

    MainWidget* window()
    {
        MainWidget* window = MainWidget::instance();
        window->showWindows();
        // Shown windows are fitted to the screen once and again a moment later (when a window
        // manager has framed them); the offscreen screen is smaller than the window.
        QTest::qWait(400);
        return window;
    }
    // The home card of the master pane, which holds the send, receive, refresh and share-state
    // controls.
    MasterHomeItem* home() { return MasterWidget::instance()->homeItem(); }

private slots:
    void initTestCase() { clearQuitRequest(); }

    // The tray probe is cleared here and again in cleanup(), because the tray tests install
    // lambdas that would otherwise outlive their own test.
    void init()
    {
        sandbox_ = std::make_unique<TaskSandbox>();
        TrayCreator::setTrayProbe(nullptr);
    }

    // Each cleanUp() discards a singleton so the next test rebuilds it from scratch; the sandbox
    // goes last.
    void cleanup()
    {
        MainWidget::cleanUp();
        TrayCreator::cleanUp();
        TrayCreator::setTrayProbe(nullptr);
        SafeAppCloser::cleanUp();
        UpdateChecker::cleanUp();
        ToastManager::cleanUp();
        RecvFolderChecker::cleanUp();
        LogInOutManager::cleanUp();
        sandbox_.reset();
    }

    // The left pane ranges from 301 to 400 pixels and the handle is 6 wide. At the 840-pixel
    // default width the right pane gets 840 − 301 − 6 = 533.
    void splitterLimits()
    {
        MainWidget* main = window();
        QSplitter* splitter = main->splitter();
        QCOMPARE(splitter->count(), 2);
        QCOMPARE(splitter->widget(0), static_cast<QWidget*>(MasterWidget::instance()));
        QCOMPARE(splitter->widget(1), static_cast<QWidget*>(SlaveWidget::instance()));
        QCOMPARE(splitter->handleWidth(), 6);
        QVERIFY(!splitter->childrenCollapsible());
        QCOMPARE(splitter->sizes().at(0), 301);
        // The room takes the rest: 533 on a screen that holds 840 pixels.
        QCOMPARE(splitter->sizes().at(1), main->width() - 301 - 6);

        // Dragging further than the limits stops at them.
        splitter->setSizes({50, 784});
        QCOMPARE(splitter->sizes().at(0), 301);
        main->resize(1300, 700);
        QCoreApplication::processEvents();
        // Asking for 900 stops at 400, leaving 1300 − 400 − 6 = 894 for the right pane.
        splitter->setSizes({900, 394});
        QCOMPARE(splitter->sizes().at(0), 400);
        QCOMPARE(splitter->sizes().at(1), 1300 - 400 - 6);
        // A width inside the range is kept as given.
        splitter->setSizes({320, 974});
        QCOMPARE(splitter->sizes().at(0), 320);
        // The window cannot get smaller than both minimums.
        main->resize(500, 300);
        // 840 x 600, less what the screen lacks to hold the window with its frame.
        const QSize frame = main->frameGeometry().size() - main->geometry().size();
        const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size() - frame;
        QCOMPARE(main->size(), QSize(840, 600).boundedTo(room));
        // The right pane keeps 533 minus whatever width the screen took from the window: at a
        // width of 800 it needs at least 493.
        QCOMPARE(splitter->sizes().at(1) >= 533 - (840 - main->width()), true);
        // Neither side collapses.
        splitter->setSizes({0, 834});
        QVERIFY(splitter->sizes().at(0) >= 301);
    }

    // Reads the instance without window(), so the geometry checked is the one set when the window
    // was made.
    void windowGeometry()
    {
        MainWidget* main = MainWidget::instance();
        // 840 x 600 centred in the available area, or all of it when it is smaller (the offscreen
        // test screen is 800 x 600).
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize size = QSize(840, 600).boundedTo(area.size());
        QCOMPARE(main->size(), size);
        QCOMPARE(main->pos(),
                 area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2));
        QVERIFY(area.contains(main->frameGeometry()));
        QVERIFY(!main->isDimmed());
        main->setDim(true);
        QVERIFY(main->isDimmed());
        // Undims again so the flag does not carry into later assertions.
        main->setDim(false);
    }

    // Where a window goes on screens of every size and scale: frame included, never off screen.
    void screenFit_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("titled");      // a frame of 1 pixel and a 24-pixel title bar
        QTest::addColumn<QRect>("frameRect");  // empty: a new window, centred
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<QSize>("size");
        // Named booleans keep the table rows readable.
        const bool none = false;
        const bool titled = true;
        // Centred: (1920 − 840) / 2 = 540 across and (1040 − 600) / 2 = 220 down.
        QTest::newRow("full HD") << QRect(0, 0, 1920, 1040) << none << QRect() << QPoint(540, 220) << QSize(840, 600);
        // 1600 x 1000 at 200 %: 800 x 500 device-independent pixels, less a 16-pixel panel.
        QTest::newRow("200 % of 1600x1000")
            << QRect(0, 0, 800, 484) << none << QRect() << QPoint(0, 0) << QSize(800, 484);
        // With a frame the client area loses 2 pixels of width and 25 of height: 800 − 2 = 798 and
        // 484 − 24 − 1 = 459.
        QTest::newRow("200 %, frame known")
            << QRect(0, 0, 800, 484) << titled << QRect() << QPoint(0, 0) << QSize(798, 459);
        // The framed window is 842 × 625: 1920 + (1280 − 842) / 2 = 2139 across, and (1024 − 625)
        // / 2 = 199 down after integer division.
        QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << titled << QRect() << QPoint(2139, 199)
                                       << QSize(840, 600);
        // The window as it once opened at 200 %: pulled in, shrunk to what there is.
        QTest::newRow("off the top left")
            << QRect(0, 0, 800, 484) << titled << QRect(-39, -80, 842, 625) << QPoint(0, 0) << QSize(798, 459);
        // The frame is pushed back inside the screen: 1600 − 842 = 758 and 1000 − 625 = 375. The
        // size stays the same because it fits.
        QTest::newRow("off the bottom right")
            << QRect(0, 0, 1600, 1000) << titled << QRect(1200, 700, 842, 625) << QPoint(758, 375) << QSize(840, 600);
        QTest::newRow("inside stays") << QRect(0, 0, 1600, 1000) << titled << QRect(100, 50, 842, 625)
                                      << QPoint(100, 50) << QSize(840, 600);
    }
    void screenFit()
    {
        QFETCH(QRect, available);
        QFETCH(bool, titled);
        // Margins are left, top, right, bottom: one pixel on three sides and a 24-pixel title bar
        // on top.
        const QMargins frame = titled ? QMargins(1, 24, 1, 1) : QMargins();
        QFETCH(QRect, frameRect);
        QFETCH(QPoint, pos);
        QFETCH(QSize, size);
        // An empty frameRect means a new 840 × 600 window to centre; otherwise the existing frame
        // is moved or shrunk to fit.
        const ScreenFit::Placement place = frameRect.isNull() ? ScreenFit::centred(available, QSize(840, 600), frame)
                                                              : ScreenFit::clamped(available, frameRect, frame);
        QCOMPARE(place.framePos, pos);
        QCOMPARE(place.size, size);
        // The outer rectangle adds the frame margins to the client size and must lie wholly inside
        // the available area.
        const QRect outer(place.framePos,
                          place.size + QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
        QVERIFY(available.contains(outer));
    }

    void sendOpensOneWindow()
    {
        window();
        home()->sendButton()->click();
        // A QPointer turns null when the widget is deleted, which tells "closed and deleted" apart
        // from "hidden".
        QPointer<SendFileWidget> first = home()->sendWindow();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QVERIFY(!first->isModal());
        QCOMPARE(first->parentWidget(), static_cast<QWidget*>(MainWidget::instance()));
        // A second press shows the window already open.
        home()->sendButton()->click();
        QCOMPARE(home()->sendWindow(), first.data());
        // "Cancel" closes and deletes it; the card forgets it and opens a new one next time.
        first->cancelButton()->click();
        // Polled because the deletion happens later in the event loop, not inside click().
        QTRY_VERIFY(!first);
        QVERIFY(!home()->sendWindow());
        home()->sendButton()->click();
        QVERIFY(home()->sendWindow());
        QVERIFY(home()->sendWindow()->isVisible());
    }

    void receiveOpensModalDialog()
    {
        window();
        QString title;
        // The callback runs while the dialog is up: it records the title and checks the dialog
        // stays open after an empty entry.
        ModalHelper<ReceiveWidget> helper([&title](ReceiveWidget* dialog) {
            title = dialog->windowTitle();
            QVERIFY(dialog->isModal());
            // An empty key does nothing; the dialog stays.
            dialog->enterButton()->click();
            QVERIFY(dialog->isVisible());
            dialog->close();
        });
        home()->receiveButton()->click();
        QCOMPARE(helper.count(), 1);
        QCOMPARE(title, QString("Input Key"));
    }

    void refreshReloadsList()
    {
        window();
        // The spy counts emissions of MasterWidget::reloaded; one is expected by the time click()
        // returns.
        QSignalSpy reloaded(MasterWidget::instance(), &MasterWidget::reloaded);
        home()->refreshButton()->click();
        QCOMPARE(reloaded.count(), 1);
        // The button rests while the list is built, then comes back.
        QVERIFY(!home()->refreshButton()->isEnabled());
        QTRY_VERIFY(home()->refreshButton()->isEnabled());
        QCOMPARE(MasterWidget::instance()->list()->count(), 1);
    }

    void shareStateOpensPopUp()
    {
        MainWidget* main = window();
        home()->shareState()->click();
        // The view is looked up with existing() and polled, because it appears asynchronously.
        QTRY_VERIFY(ShareView::existing() && ShareView::existing()->isVisible());
        QVERIFY(main->isDimmed());
        QCOMPARE(ShareView::existing()->width(), 374);
        // The pop-up is 374 wide and 12 pixels shorter than the main window.
        QCOMPARE(ShareView::existing()->height(), main->height() - 12);
        // Escape hides the pop-up and lifts the dim on the main window in the same step.
        QTest::keyClick(ShareView::existing(), Qt::Key_Escape);
        QVERIFY(!ShareView::existing()->isVisible());
        QVERIFY(!main->isDimmed());
        // Moving the main window also closes it.
        home()->shareState()->click();
        QTRY_VERIFY(ShareView::existing()->isVisible());
        main->move(main->pos() + QPoint(10, 10));
        QTRY_VERIFY(!ShareView::existing()->isVisible());
        QVERIFY(!main->isDimmed());
    }

    void welcomePageOpensStorePages()
    {
        window();
        UrlCatcher catcher;
        // Diverts https URLs to the catcher so clicks do not launch a real browser; the handler is
        // removed before the comparison.
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        SlaveHomeView* view = SlaveWidget::instance()->homeView();
        QCOMPARE(SlaveWidget::instance()->currentWidget(), static_cast<QWidget*>(view));
        QVERIFY(view->welcomeLabel()->text().contains("Welcome To Trovanti!"));
        view->playStoreButton()->click();
        view->appStoreButton()->click();
        view->downloadButton()->click();
        QDesktopServices::unsetUrlHandler("https");
        // The three buttons open their store or download URLs in the order they were clicked.
        QCOMPARE(catcher.urls, (QList<QUrl>{QUrl(SlaveHomeView::kPlayStoreUrl), QUrl(SlaveHomeView::kAppStoreUrl),
                                            QUrl(SlaveHomeView::kDownloadUrl)}));
    }

    // However short the window (200 % on a small screen), the picture stays clear of the caption
    // line under it: whole where there is room, smaller, or not at all.
    void welcomePictureKeepsClearOfTheCaption_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("shown");  // "whole", "smaller" or "none"
        QTest::newRow("tall") << 700 << "whole";
        QTest::newRow("800 x 500 screen") << 470 << "smaller";
        QTest::newRow("very short") << 300 << "none";
    }
    void welcomePictureKeepsClearOfTheCaption()
    {
        QFETCH(int, height);
        QFETCH(QString, shown);
        // Inside the window, as there: a window of its own would grow to the layout's minimum.
        QWidget host;
        host.resize(560, height);
        // Owned by host through the parent, so it is deleted with host at the end of the test.
        SlaveHomeView& view = *new SlaveHomeView(&host);
        view.setGeometry(0, 0, 560, height);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(view.height(), height);
        const QLabel* picture = view.pictureLabel();
        if (shown == "none") {
            QVERIFY(!picture->isVisible());
            return;
        }
        QVERIFY(picture->isVisible());
        const QPixmap* pixmap = picture->pixmap();
        QVERIFY(pixmap && !pixmap->isNull());
        // Height in device-independent pixels: for example, a pixmap 400 pixels tall at ratio 2
        // draws 200.
        const int drawnHeight = qRound(pixmap->height() / pixmap->devicePixelRatio());
        const int bottom = picture->y() + drawnHeight;
        // The picture must end at least half a text line above the caption line.
        QVERIFY2(bottom < view.captionLineY() - view.fontMetrics().height() / 2,
                 qPrintable(QString("picture ends at %1, caption line at %2").arg(bottom).arg(view.captionLineY())));
        QVERIFY(picture->y() > view.welcomeLabel()->geometry().bottom());
        const QPixmap full = PictureLoader::load(":resource/room/home_bg.png");
        const int fullHeight = qRound(full.height() / full.devicePixelRatio());
        if (shown == "whole")
            QCOMPARE(drawnHeight, fullHeight);
        else
            QVERIFY2(drawnHeight < fullHeight && drawnHeight >= fullHeight / 3,
                     qPrintable(QString::number(drawnHeight)));
    }

    void userMenu()
    {
        window();
        UserInfoWidget* box = UserInfoWidget::instance();
        QTest::mouseClick(box, Qt::LeftButton);
        LogoutWidget* menu = box->menu();
        QVERIFY(menu);
        QVERIFY(menu->isVisible());
        QCOMPARE(menu->size(), QSize(172, 87));
        // The menu opens 38 pixels down, with its left edge 56 pixels left of the box's centre,
        // mapped to global coordinates.
        QCOMPARE(menu->pos(), box->mapToGlobal(QPoint(box->width() / 2 - 56, 38)));
        QVERIFY(!menu->signedIn());
        QCOMPARE(menu->accountButton()->textShown(), QString("Log In"));
        // A second click replaces the menu. The old one is watched by a guard: the new menu is often
        // made at the very address the old one was freed from, so comparing pointers cannot tell.
        QPointer<LogoutWidget> old = menu;
        QTest::mouseClick(box, Qt::LeftButton);
        QTRY_VERIFY(!old);
        QVERIFY(box->menu() && box->menu()->isVisible());

        // "Settings" closes the menu and opens the settings dialog.
        QPointer<LogoutWidget> current = box->menu();
        // The settings dialog must be 800 × 500, or as much as the screen allows with its frame,
        // and lie fully on the screen.
        ModalHelper<SettingWidget> settings([](SettingWidget* dialog) {
            // 800 x 500, less what the screen lacks to hold it with its frame.
            const QSize frame = dialog->frameGeometry().size() - dialog->geometry().size();
            const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size() - frame;
            QCOMPARE(dialog->size(), QSize(800, 500).boundedTo(room));
            QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(dialog->frameGeometry()));
            dialog->cancelButton()->click();
        });
        current->settingsButton()->click();
        QTRY_VERIFY(!current);
        QTRY_COMPARE(settings.count(), 1);

        // "Log In" opens the sign-in dialog, which checks what is typed.
        QTest::mouseClick(box, Qt::LeftButton);
        current = box->menu();
        QString error;
        ModalHelper<LoginPopUpWidget> login([&error](LoginPopUpWidget* dialog) {
            // A text with no @ sign is rejected and the error label shows it; the dialog is then
            // closed by hand.
            dialog->emailEditor()->setText("mina.example.com");
            dialog->loginButton()->click();
            error = dialog->errorLabel()->text();
            dialog->close();
        });
        current->accountButton()->click();
        QTRY_COMPARE(login.count(), 1);
        QCOMPARE(error, QString("Enter A Valid Email Format"));

        // A stored account is no session yet: the menu still offers "Log In".
        GlobalConfig::instance()->setUserID("mina@example.com");
        GlobalConfig::instance()->setUserPassword("secret-password");
        QTest::mouseClick(box, Qt::LeftButton);
        current = box->menu();
        QVERIFY(!current->signedIn());
        current->close();

        // With an account signed in the menu offers "Log Out", which signs out and forgets it.
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        QVERIFY(AccountFixture::registerUser("mina@example.com", "secret-password"));
        // sendLogState carries the signed-in flag as its first argument: true after login, false
        // after logout.
        QSignalSpy state(LogInOutManager::instance(), &LogInOutManager::sendLogState);
        LogInOutManager::instance()->login("mina@example.com", "secret-password");
        // Waits up to 20 seconds for the login round trip.
        QVERIFY(state.wait(20000));
        QVERIFY(state.last().at(0).toBool());
        QTest::mouseClick(box, Qt::LeftButton);
        current = box->menu();
        QVERIFY(current->signedIn());
        QCOMPARE(current->accountButton()->textShown(), QString("Log Out"));
        current->accountButton()->click();
        QTRY_VERIFY(!current);
        // Logging out erases the stored user ID and password at once, before the server has
        // answered.
        QVERIFY(!GlobalConfig::instance()->containUserInfo());
        // The second emission is the logout one, and exactly one logout request reaches the
        // service.
        QTRY_COMPARE_WITH_TIMEOUT(state.count(), 2, 20000);
        QCOMPARE(state.last().at(0).toBool(), false);
        QVERIFY(!LogInOutManager::instance()->isLoggedIn());
        QTRY_COMPARE(service.requestCount("/api/v1/auth/logout"), 1);
    }

    void closeWithoutTrayQuits_data()
    {
        QTest::addColumn<bool>("trayEnabled");
        QTest::addColumn<bool>("desktopHasTray");
        QTest::addColumn<bool>("quits");
        QTest::newRow("tray shown") << true << true << false;
        QTest::newRow("tray off in the settings") << false << true << true;
        QTest::newRow("desktop without a tray") << true << false << true;
    }

    void closeWithoutTrayQuits()
    {
        QFETCH(bool, trayEnabled);
        QFETCH(bool, desktopHasTray);
        QFETCH(bool, quits);
        GlobalConfig::instance()->setEnableTrayFlag(trayEnabled);
        // The probe reports whether the desktop offers a tray; TrayCreator asks it instead of the
        // platform.
        TrayCreator::setTrayProbe([desktopHasTray] { return desktopHasTray; });
        TrayCreator::instance()->create();
        // The icon is created whenever the setting allows it, but shown only when the desktop also
        // has a tray.
        QCOMPARE(TrayCreator::instance()->icon() != nullptr, trayEnabled);
        QCOMPARE(TrayCreator::instance()->isVisible(), trayEnabled && desktopHasTray);

        MainWidget* main = window();
        QSignalSpy closed(main, &MainWidget::closedForGood);
        QVERIFY(main->isVisible());
        main->close();
        QVERIFY(!main->isVisible());
        // closedForGood fires only when closing quits. With a visible tray the window just hides.
        QCOMPARE(closed.count(), quits ? 1 : 0);
        QCOMPARE(main->isClosedForGood(), quits);
        if (!quits) {
            // Hidden in the tray with every pane alive; the tray brings it back.
            QVERIFY(MasterWidget::existing());
            TrayCreator::instance()->recvActivated(QSystemTrayIcon::Trigger);
            QVERIFY(main->isVisible());
            main->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(main));
            // Ctrl+W hides the window like the close button and does not end the program.
            QTest::keyClick(main, Qt::Key_W, Qt::ControlModifier);
            QVERIFY(!main->isVisible());
            QCOMPARE(closed.count(), 0);
        }
    }

    void trayMenu()
    {
        // The probe claims a tray, so the tray actions work on the offscreen platform.
        TrayCreator::setTrayProbe([] { return true; });
        TrayCreator::instance()->create();
        TrayCreator* tray = TrayCreator::instance();
        QVERIFY(tray->menu());
        QCOMPARE(tray->menu()->title(), QString("Menu"));
        QCOMPARE(tray->openAction()->text(), QString("Open"));
        QCOMPARE(tray->closeAction()->text(), QString("Close"));
        MainWidget* main = MainWidget::instance();
        QVERIFY(!main->isVisible());
        tray->openAction()->trigger();
        QVERIFY(main->isVisible());
        main->close();
        QVERIFY(!main->isVisible());
        // A double click leaves the hidden window hidden, while a middle click shows it.
        tray->recvActivated(QSystemTrayIcon::DoubleClick);
        QVERIFY(!main->isVisible());
        tray->recvActivated(QSystemTrayIcon::MiddleClick);
        QVERIFY(main->isVisible());
        // "Close" ends the program even with the tray there, without a question when nothing runs.
        QSignalSpy closed(main, &MainWidget::closedForGood);
        // No transfer runs here, so "Close" ends at once: closedForGood fires once and the closer
        // is marked closed.
        tray->closeAction()->trigger();
        QCOMPARE(closed.count(), 1);
        QVERIFY(SafeAppCloser::instance()->isClosed());
        // Turning the tray off in the settings takes the icon away.
        tray->remove();
        QVERIFY(!tray->isVisible());
    }

    void safeCloseWaitsForTransfer()
    {
        // A running local service is needed so the upload gets a key and counts as a working task.
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        QTemporaryDir files;
        writeFile(files.path() + "/notes.txt", "hello");
        TransferListener listener;
        const TransFileStateList picked = TransFileMaker::instance()->convert(QStringList{files.path() + "/notes.txt"});
        // A key send waits for its receiver until it is cancelled.
        TaskBase* task = TaskManager::instance()->runTask(ParamUpload(picked, ParamUpload::MODE_DIRECT), &listener);
        QVERIFY(task);
        // The key arrives through the listener once the service has issued one, within 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!listener.key.isEmpty(), 30000);
        QVERIFY(SafeAppCloser::hasWorkingTask());

        MainWidget* main = window();
        QSignalSpy closed(main, &MainWidget::closedForGood);
        // "No": the window stays and the send goes on.
        QString question;
        {
            ModalHelper<CustomPopUpWidget> no([&question](CustomPopUpWidget* box) {
                question = box->text();
                box->noButton()->click();
            });
            main->close();
            QCOMPARE(no.count(), 1);
        }
        QCOMPARE(question, QString("Are You Sure You Want To Cancel The Transfer?"));
        QVERIFY(main->isVisible());
        QVERIFY(task->isRunning());
        QVERIFY(!SafeAppCloser::instance()->isClosed());

        // "Yes": the send is cancelled, and the window closes only once it has stopped.
        {
            // After "Yes" the closer is marked closed at once, but the window stays until the task
            // has stopped.
            ModalHelper<CustomPopUpWidget> yes([](CustomPopUpWidget* box) { box->yesButton()->click(); });
            main->close();
            QCOMPARE(yes.count(), 1);
        }
        QVERIFY(SafeAppCloser::instance()->isClosed());
        QCOMPARE(closed.count(), 0);
        QVERIFY(main->isVisible());
        // closedForGood fires only after the cancelled send has finished, within 30 seconds.
        QVERIFY(closed.wait(30000));
        QVERIFY(!task->isRunning());
        QVERIFY(!main->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(listener.finished(), 10000);
        QCOMPARE(listener.finish, int(Ostrel::BaseTask::FINISHED_CANCEL));
        // Called here because cleanup() does not reset TransFileMaker.
        TransFileMaker::cleanUp();
    }

    void toasts()
    {
        ToastManager* manager = ToastManager::instance();
        // Three toasts fill every slot; the fourth push below evicts the oldest.
        for (const QString key : {"111111", "222222", "333333"})
            manager->addNotification(notification(key));
        QCOMPARE(manager->toasts().size(), 3);
        QPointer<Toast> oldest = manager->toasts().first();
        QVERIFY(oldest->isVisible());
        QCOMPARE(oldest->size(), QSize(300, 100));
        QVERIFY(oldest->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(oldest->windowFlags() & Qt::FramelessWindowHint);
        // The file count and size come from notification(): 4 files and 5368709120 bytes,
        // formatted with two decimals in the system locale.
        QCOMPARE(oldest->countText(), "4 Files | " + QLocale::system().toString(5.0, 'f', 2) + " GB");
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        for (int i = 0; i < 3; ++i) {
            // Slots stack upward from the bottom-right corner, 112 pixels apart. For an 800 × 600
            // area at the origin, slot 0 is at (494, 490), slot 1 at (494, 378) and slot 2 at
            // (494, 266).
            QCOMPARE(manager->toasts().at(i)->pos(),
                     area.topLeft() + QPoint(area.width() - 1 - 305, area.height() - 1 - 109 - 112 * i));
        }

        // A fourth push takes the oldest away; the others move down one slot.
        manager->addNotification(notification("444444"));
        QVERIFY(!oldest);
        QCOMPARE(manager->toasts().size(), 3);
        QCOMPARE(manager->toasts().first()->key(), QString("222222"));
        QCOMPARE(manager->toasts().first()->pos(), ToastManager::position(0));
        QCOMPARE(manager->toasts().last()->key(), QString("444444"));
        QCOMPARE(manager->toasts().last()->pos(), ToastManager::position(2));

        // Two toasts of one key: a removal takes only the older one.
        manager->addNotification(notification("444444", "Second"));
        QCOMPARE(manager->toasts().size(), 3);
        manager->remove("444444");
        QCOMPARE(manager->toasts().size(), 2);
        QCOMPARE(manager->toasts().last()->notification().getProfile(), QString("Second"));

        // The close button removes its toast.
        QPointer<Toast> first = manager->toasts().first();
        // The list shrinks at once, while the widget itself is deleted later, which QTRY waits
        // for.
        QTest::mouseClick(first->closeButton(), Qt::LeftButton);
        QCOMPARE(manager->toasts().size(), 1);
        QTRY_VERIFY(!first);

        // A click on a toast brings the main window forward and removes the toast.
        QVERIFY(!MainWidget::instance()->isVisible());
        // Clicked at a point inside the 300 × 100 toast, not on its close button.
        QTest::mouseClick(manager->toasts().first(), Qt::LeftButton, {}, QPoint(150, 80));
        QVERIFY(MainWidget::instance()->isVisible());
        QCOMPARE(manager->toasts().size(), 0);

        // Toasts turned off in the settings: none.
        GlobalConfig::instance()->setNotiPopupFlag(false);
        manager->addNotification(notification("555555"));
        QCOMPARE(manager->toasts().size(), 0);
    }

    void toastRemovesItselfAfterTenSeconds()
    {
        ToastManager* manager = ToastManager::instance();
        manager->addNotification(notification("777777"));
        QCOMPARE(manager->toasts().size(), 1);
        QSignalSpy removed(manager->toasts().first(), &Toast::removed);
        // No removal during the first 9 seconds, then one within the next 3: removal happens
        // between 9 and 12 seconds.
        QVERIFY(!removed.wait(9000));
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 3000);
        QCOMPARE(removed.first().first().toString(), QString("777777"));
        QTRY_COMPARE(manager->toasts().size(), 0);
    }

    void receiveFolderRefusesNonWritable()
    {
        QTemporaryDir base;
        const QString locked = base.path() + "/locked";
        const QString open = base.path() + "/open";
        QDir().mkpath(locked);
        QDir().mkpath(open);
        // The folder is made read-and-enter only for its owner.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // A superuser may write anywhere a mode forbids; a process directory refuses even them.
        const QString refused = QFileInfo(locked).isWritable() ? QString("/proc/1") : locked;
        const QString before = GlobalConfig::instance()->getRecvPath();

        QStringList notices;
        int dialogs = 0;
        {
            // Each notice text is recorded and closed.
            ModalHelper<CustomPopUpWidget> boxes([&notices](CustomPopUpWidget* box) {
                notices.append(box->text());
                box->closeButton()->click();
            });
            // repeat() lets the helper answer more than the first box.
            boxes.repeat();
            // The chooser is expected twice: once for the refused folder and once for the retry
            // that follows the notice.
            ModalHelper<QFileDialog> chooser([&dialogs, refused](QFileDialog* dialog) {
                ++dialogs;
                QCOMPARE(dialog->windowTitle(), QString("Open Directory"));
                QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
                // The first chooser picks the refused folder; the second is cancelled, so
                // selectFolder() returns false.
                if (dialogs == 1) {
                    // Accepting a folder chooser with nothing typed picks the folder shown.
                    dialog->setDirectory(refused);
                    QMetaObject::invokeMethod(dialog, "accept");
                } else {
                    dialog->reject();
                }
            });
            chooser.repeat();
            QVERIFY(!RecvFolderChecker::instance()->selectFolder());
        }
        // Exactly one notice: the cancelled retry adds none.
        QCOMPARE(notices, QStringList{"Folder Is Unavailable For Use"});
        QCOMPARE(dialogs, 2);
        // A refused or cancelled choice leaves the stored path unchanged.
        QCOMPARE(GlobalConfig::instance()->getRecvPath(), before);

        // A writable folder is taken and stored.
        ModalHelper<QFileDialog> good([open](QFileDialog* dialog) {
            dialog->setDirectory(open);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QVERIFY(RecvFolderChecker::instance()->selectFolder());
        QCOMPARE(GlobalConfig::instance()->getRecvPath(), open);
        QVERIFY(RecvFolderChecker::instance()->check());
        // Restores write permission so QTemporaryDir can delete the folder.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void missingReceiveFolderAsksForOne()
    {
        // A path that does not exist makes check() show the notice and then offer a chooser.
        GlobalConfig::instance()->setRecvPath("/nonexistent/trovanti-receive");
        QString notice;
        ModalHelper<CustomPopUpWidget> box([&notice](CustomPopUpWidget* popUp) {
            notice = popUp->text();
            popUp->closeButton()->click();
        });
        ModalHelper<QFileDialog> chooser([](QFileDialog* dialog) { dialog->reject(); });
        // Cancelling the chooser leaves the check failed; the chooser is opened once.
        QVERIFY(!RecvFolderChecker::instance()->check());
        QCOMPARE(notice, QString("No Receiving Path Selected.\nPlease Select A Folder."));
        QCOMPARE(chooser.count(), 1);
    }

    void updateCheckReportsNoUpdate()
    {
        MainWidget* main = window();
        UpdateChecker* checker = UpdateChecker::instance();
        QSignalSpy done(checker, &UpdateChecker::checkUpdateDone);
        checker->checkUpdate(main);
        // checkUpdateDone arrives within 2 seconds with false.
        QVERIFY(done.wait(2000));
        QCOMPARE(done.first().first().toBool(), false);
    }

    void updateAnswer_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("equal") << "3.6.19.1"
                               << "3.6.19.1" << 0;
        QTest::newRow("older") << "3.6.19.1"
                               << "3.6.20" << -1;
        QTest::newRow("missing parts are 0") << "3.6"
                                             << "3.6.0.0" << 0;
        // Parts compare as numbers: 10 is greater than 9, although "3.10" sorts before "3.9" as
        // text.
        QTest::newRow("numbers, not text") << "3.10"
                                           << "3.9" << 1;
        QTest::newRow("more than ten parts") << "1.1.1.1.1.1.1.1.1.1.1"
                                             << "2" << 0;
    }

    void updateAnswer()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(UpdateChecker::compareVersions(a, b), order);
        // Swapping the arguments must negate the result.
        QCOMPARE(UpdateChecker::compareVersions(b, a), -order);
    }

    void updateAnswerXml()
    {
        // The answer holds two Version elements; the first one is kept.
        const UpdateChecker::Answer answer = UpdateChecker::parseAnswer(
            "<Update><Version>3.7.0</Version><NeedToBeUpdated>1</NeedToBeUpdated>"
            "<Location>https://example.com/t.deb</Location><Version>9</Version></Update>");
        QCOMPARE(answer.version, QString("3.7.0"));
        QCOMPARE(answer.needToBeUpdated, QString("1"));
        QCOMPARE(answer.location, QString("https://example.com/t.deb"));
        // Malformed XML yields an answer with an empty version.
        QVERIFY(UpdateChecker::parseAnswer("not xml <").version.isEmpty());
        // The version is appended as a query parameter.
        QCOMPARE(UpdateChecker::requestUrl("https://u.example/check", "3.6.19.1"),
                 QString("https://u.example/check?version=3.6.19.1"));
    }

    void helpAndVersionNeedNoWindow_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("help") << "--help"
                              << "Usage: trovanti [--tray | --console | --device ID --files LIST | FILE...]";
        QTest::newRow("version") << "--version"
                                 << "Trovanti 3.6.19.1\n";
    }

    void helpAndVersionNeedNoWindow()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        QProcess program;
        // The sandbox environment keeps the child's settings and data inside the sandbox.
        QProcessEnvironment env = sandbox_->box().environment();
        // No display at all: a program that tried to open a window would fail here.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        // xcb with no display would fail if the program tried to open any window.
        env.insert("QT_QPA_PLATFORM", "xcb");
        // The C locale fixes the text of the output that is compared.
        env.insert("LC_ALL", "C");
        program.setProcessEnvironment(env);
        // A snapshot taken before the start, compared byte for byte afterwards.
        const QByteArray settings = readFile(sandbox_->box().settingsFile());
        program.start(TROVANTI_APP_BIN, {option});
        // The child must exit normally with code 0 within 10 seconds.
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        QVERIFY2(out.startsWith(expected), qPrintable(out));
        // No instance was started: the settings (with their start counter) are untouched.
        QCOMPARE(readFile(sandbox_->box().settingsFile()), settings);
    }

    void trayStartWithoutTrayShowsWindow()
    {
        // The offscreen platform has no system tray: a "--tray" start must not stay invisible.
        writeFile(sandbox_->box().settingsFile(), "[General]\nFILELOG=true\n");
        const QString log = sandbox_->box().dataDir() + "/log/snd_0.log";
        QProcess program;
        program.setProcessEnvironment(sandbox_->box().environment());
        program.start(TROVANTI_APP_BIN, {"--tray"});
        QVERIFY(program.waitForStarted(5000));
        // The log must report that no tray was found and then that the window was shown, within 15
        // and 5 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("no system tray, showing the window"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("MainWidget: window shown"), 5000);
        // terminate() is expected to end the child with exit code 0.
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
    }

    void listShortcutsFollowFocus()
    {
        MainWidget* main = window();
        ListShortcutManager* shortcuts = ListShortcutManager::instance();
        main->activateWindow();
        main->setFocus();
        // route() reports whether a list shortcut was taken: it is not while focus is on the
        // window itself.
        QVERIFY(!shortcuts->route(ListShortcutManager::Down));
        MasterWidget::instance()->list()->setFocus();
        QTRY_VERIFY(MasterWidget::instance()->list()->hasFocus());
        // With the list focused, End is taken and the current row becomes 0.
        QVERIFY(shortcuts->route(ListShortcutManager::End));
        QCOMPARE(MasterWidget::instance()->list()->currentRow(), 0);
    }
};

// Runs every slot of TestMainWindow and returns QTest::qExec's result.
int runMainWindowTests(int argc, char** argv)
{
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_mainwindow.moc"
