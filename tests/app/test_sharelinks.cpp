#include <QClipboard>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QPushButton>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "ui/receive/recvfolderchecker.h"
#include "core/safeappcloser.h"
#include "core/updatechecker.h"
#include "db/historymanager.h"
#include "dbsandbox.h"
#include "flowsandbox.h"
#include "modalhelper.h"
#include "ostrel/HttpServer.h"
#include "servicerunner.h"
#include "suites.h"
#include "task/paramupload.h"
#include "task/transfilemaker.h"
#include "ui/share/daylinklinkurl.h"
#include "ui/kit/custombutton.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/room/loadhistorycoreitem.h"
#include "ui/shell/mainwidget.h"
#include "ui/home/masterhomeitem.h"
#include "ui/home/masterwidget.h"
#include "ui/toast/toastmanager.h"
#include "ui/shell/traycreator.h"
#include "ui/room/loadhistoryitem.h"
#include "ui/room/middlebarhistory.h"
#include "ui/send/sender.h"
#include "ui/share/sharelinkselect.h"
#include "ui/share/shareloadingwidget.h"
#include "ui/share/sharestate.h"
#include "ui/share/shareview.h"
#include "ui/slavestateprovider.h"
#include "ui/share/topbardaylinkinfo.h"
#include "ui/room/topbarhistory.h"
#include "ui/room/transtaskitem.h"
#include "ui/send/waitrecverwidget.h"
#include "ui/room/bottombarhistory.h"
#include "ui/room/middlebartranstask.h"
#include "ui/room/resumebar.h"
#include "ui/send/sendinvoker.h"
#include "ui/room/totalprogress.h"
#include "ui/room/transtaskcoreitem.h"
#include "ostrel/TransferTask.h"
#include "db/historycontain.h"

namespace {

const int kWait = 30000;

// A share written to the history as a finished upload would write it.
int writeShare(HistoryContain::TransResult result, qint64 secondsLeft, const QString& key = "654321")
{
    TransFileStateList files;
    files.add(TransFileState("0", "/tmp/a.txt", "a.txt", 10, 10, TransFileState::STAT_FINISHED));
    const QDateTime now = QDateTime::currentDateTime();
    HistoryContain entry(TransTaskType(TransTaskType::SEND_UPLOAD), result, files, now.addSecs(-60),
                         HistoryKeyInfo(key, "http://127.0.0.1:1/link/" + key, now.addSecs(secondsLeft), false));
    return HistoryManager::instance()->write(entry);
}

// Records every URL the desktop would open in the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// Accepts connections and never answers: a service that is reached but takes its time.
class SilentServer : public QObject {
public:
    SilentServer()
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                sockets_.append(socket);
        });
    }
    QString apiUrl() const { return QString("http://127.0.0.1:%1/api/v1/").arg(server_.serverPort()); }
    int connections() const { return sockets_.size(); }
    // Drops every connection, so the waiting requests fail at once.
    void hangUp()
    {
        server_.close();
        for (QTcpSocket* socket : sockets_)
            socket->abort();
    }

private:
    QTcpServer server_;
    QList<QTcpSocket*> sockets_;
};

template <typename T>
T* topLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(w); found && found->isVisible())
            return found;
    return nullptr;
}

void mouse(QWidget* widget, QEvent::Type type)
{
    QMouseEvent event(type, QPointF(5, 5), widget->mapToGlobal(QPoint(5, 5)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

// The 24-hour share links: the state button, the progress window, the sharing panel and the
// shared-links pop-up, against the real service and a real history database.
class TestShareLinks : public QObject {
    Q_OBJECT

    QTemporaryDir src_{QDir::tempPath() + "/trovanti-share-src-XXXXXX"};
    QString file_;

private slots:
    void initTestCase()
    {
        clearQuitRequest();
        file_ = src_.filePath("slides.pdf");
        writeFile(file_, QByteArray(90 * 1024 + 5, 's'));
        Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(freeLoopbackPort())});
    }
    void cleanupTestCase()
    {
        Ostrel::HttpServer::setPortCandidates(Ostrel::HttpServer::defaultPorts());
        TransFileMaker::cleanUp();
    }
    void cleanup() { ShareView::cleanUp(); }

    // The button's kind follows the shared history: idle, or a failed share whose key still
    // lives and can be uploaded again.
    void stateKindFromHistory_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<int>("kind");
        QTest::newRow("no share") << -1 << 0 << 0;
        QTest::newRow("done, key live") << int(HistoryContain::RESULT_SUCCESS) << 3600 << 0;
        QTest::newRow("failed, key live") << int(HistoryContain::RESULT_FAILED) << 3600 << 2;
        QTest::newRow("paused here, key live") << int(HistoryContain::RESULT_SELF_CANCEL) << 60 << 2;
        QTest::newRow("failed, key expired") << int(HistoryContain::RESULT_FAILED) << -5 << 0;
    }
    void stateKindFromHistory()
    {
        QFETCH(int, result);
        QFETCH(int, secondsLeft);
        QFETCH(int, kind);
        FlowSandbox sandbox;
        ShareState state;
        if (result >= 0)
            QVERIFY(writeShare(HistoryContain::TransResult(result), secondsLeft) > 0);
        // Read on the next turn of the event loop after creation.
        QTRY_COMPARE(state.kind(), kind);
        QCOMPARE(state.visiblePicture(), kind * 3);
        // A changed history is read again as soon as the shared view says so.
        HistoryManager::instance()->delShare();
        SlaveStateProvider::instance()->update(QString());
        QCOMPARE(state.kind(), 0);
        if (result >= 0 && kind == 0)
            return;
        QVERIFY(writeShare(HistoryContain::RESULT_FAILED, 600) > 0);
        SlaveStateProvider::instance()->update("some-device");
        QCOMPARE(state.kind(), 0);
        SlaveStateProvider::instance()->update(QString());
        QCOMPARE(state.kind(), 2);
    }

    // Hover, press and release change the look, and exactly one picture shows; the release
    // opens the pop-up. The pinned copy always looks pressed.
    void stateLooks()
    {
        FlowSandbox sandbox;
        ShareState state;
        state.show();
        auto visible = [&state] {
            int shown = 0;
            for (QWidget* child : state.findChildren<QWidget*>())
                shown += child->isVisibleTo(&state) ? 1 : 0;
            return shown;
        };
        QCOMPARE(state.look(), int(ShareState::Normal));
        QCOMPARE(visible(), 1);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&state, &enter);
        QCOMPARE(state.look(), int(ShareState::Focus));
        mouse(&state, QEvent::MouseButtonPress);
        QCOMPARE(state.look(), int(ShareState::Pressed));
        QCOMPARE(visible(), 1);
        QVERIFY(!ShareView::existing() || !ShareView::existing()->isVisible());
        mouse(&state, QEvent::MouseButtonRelease);
        QCOMPARE(state.look(), int(ShareState::Focus));
        QTRY_VERIFY(ShareView::existing() && ShareView::existing()->isVisible());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&state, &leave);
        QCOMPARE(state.look(), int(ShareState::Normal));

        ShareState* pinned = ShareView::existing()->pinnedState();
        QVERIFY(pinned->isPinned());
        QCOMPARE(pinned->look(), int(ShareState::Pressed));
        QApplication::sendEvent(pinned, &leave);
        QCOMPARE(pinned->look(), int(ShareState::Pressed));
        // A release on the pinned copy closes the pop-up.
        mouse(pinned, QEvent::MouseButtonPress);
        mouse(pinned, QEvent::MouseButtonRelease);
        QVERIFY(!ShareView::existing()->isVisible());
    }

    // The sharing panel slides in from the card's right edge in steps of 20 pixels every 10 ms
    // until it is 293 wide at x 14, and out the same way.
    void linkSelectSlides()
    {
        QWidget card;
        card.resize(320, 170);
        auto* panel = new ShareLinkSelect(&card);
        card.show();
        QVERIFY(!panel->isVisible());
        QCOMPARE(panel->geometry(), QRect(307, 8, 0, 148));
        QList<QRect> steps;
        struct Recorder : QObject {
            QList<QRect>* steps;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() == QEvent::Resize || e->type() == QEvent::Move)
                    if (!steps->isEmpty() && steps->last() == static_cast<QWidget*>(o)->geometry())
                        return false;
                if (e->type() == QEvent::Resize || e->type() == QEvent::Move)
                    steps->append(static_cast<QWidget*>(o)->geometry());
                return false;
            }
        } recorder;
        recorder.steps = &steps;
        panel->installEventFilter(&recorder);
        QSignalSpy finished(panel, &ShareLinkSelect::slideFinished);
        panel->showSmooth();
        QVERIFY(finished.wait(5000));
        QCOMPARE(panel->geometry(), QRect(14, 8, 293, 148));
        QVERIFY(panel->isVisible());
        QVERIFY(steps.size() >= 14);
        for (const QRect& r : steps) {
            QCOMPARE(r.x(), qMax(14, 307 - r.width()));
            QCOMPARE(r.height(), 148);
        }
        QCOMPARE(steps.first().width() % 20, 0);
        QVERIFY(steps.first().width() <= 20);

        steps.clear();
        panel->closeButton()->click();
        QVERIFY(finished.wait(5000));
        QVERIFY(!panel->isVisible());
        QCOMPARE(panel->width(), 0);
        QCOMPARE(panel->x(), 307);
        for (const QRect& r : steps)
            QCOMPARE(r.x(), qMin(307, 14 + (293 - r.width())));
    }

    // Each network button opens its share page with the link, encoded, in the browser.
    void linkSelectOpensSharePages()
    {
        ShareLinkSelect panel;
        const QString link = "http://127.0.0.1:8470/link/ab12?x=1&y=2";
        panel.setLinkUrl(link);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        for (int network = 0; network < 3; ++network)
            panel.networkButton(network)->click();
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(catcher.urls.size(), 3);
        const QStringList hosts = {"www.facebook.com", "twitter.com", "mail.google.com"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(catcher.urls[i].host(), hosts[i]);
            QVERIFY(catcher.urls[i].isValid());
            // The whole link comes back out of the query, "&" and "?" included.
            const QUrlQuery query(catcher.urls[i]);
            QStringList values;
            for (const auto& item : query.queryItems(QUrl::FullyDecoded))
                values << item.second;
            QVERIFY2(values.contains(link), qPrintable(catcher.urls[i].toString()));
        }
        // Without a link nothing opens.
        ShareLinkSelect empty;
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        empty.networkButton(0)->click();
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(catcher.urls.size(), 3);
    }

    // Escape in the progress window asks first: No keeps it open and the upload waiting, Yes
    // cancels it and closes without another message.
    void loadingWindowAsksBeforeStopping()
    {
        FlowSandbox sandbox;
        SilentServer silent;
        GlobalConfig::instance()->setAPIUrl(silent.apiUrl());
        QPointer<ShareLoadingWidget> loading =
            new ShareLoadingWidget(TransFileMaker::instance()->convert(QStringList{file_}));
        loading->show(QPoint(120, 90));
        QCOMPARE(loading->size(), QSize(300, 268));
        QTRY_VERIFY_WITH_TIMEOUT(silent.connections() > 0, kWait);
        QPointer<Sender> sender = loading->sender();
        QStringList texts;
        {
            ModalHelper<CustomPopUpWidget> no([&texts](CustomPopUpWidget* box) {
                texts << box->text();
                box->answer(0);
            });
            QTest::keyClick(loading, Qt::Key_Escape);
            QCOMPARE(no.count(), 1);
        }
        QVERIFY(loading && loading->isVisible());
        QVERIFY(sender && !sender->isCancelled());
        {
            ModalHelper<CustomPopUpWidget> yes([&texts](CustomPopUpWidget* box) {
                texts << box->text();
                box->answer(1);
            });
            yes.repeat();
            QTest::keyClick(loading, Qt::Key_Escape);
            QTRY_VERIFY(!loading);
            QVERIFY(sender && sender->isCancelled());
            silent.hangUp();
            QTRY_VERIFY_WITH_TIMEOUT(!sender, kWait);
        }
        QCOMPARE(texts,
                 QStringList({"Do You Want To Stop The File Transfer?", "Do You Want To Stop The File Transfer?"}));
    }

    // A shared entry in the pop-up: its time left, its link and the share button, while the key
    // lives and after it expired (also when it expires while shown).
    void sharedEntryExpiry_data()
    {
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("live");
        QTest::newRow("a day") << 86400 - 30 << "Exp.23h 59m" << true;
        QTest::newRow("ninety minutes") << 5400 + 20 << "Exp.1h 30m" << true;
        QTest::newRow("expired") << -30 << "Expired" << false;
    }
    void sharedEntryExpiry()
    {
        QFETCH(int, secondsLeft);
        QFETCH(QString, text);
        QFETCH(bool, live);
        FlowSandbox sandbox;
        const int id = writeShare(HistoryContain::RESULT_SUCCESS, secondsLeft, "246810");
        QVERIFY(id > 0);
        LoadHistoryItem card(HistoryManager::instance()->read(id), nullptr, true);
        card.resize(318, 200);
        card.show();
        TopBarDaylinkInfo* info = card.core()->topBar()->daylinkInfo();
        DaylinkLinkURL* link = card.core()->middleBar()->link();
        QVERIFY(info && link);
        QCOMPARE(info->expText(), text);
        QCOMPARE(info->isShareVisible(), live);
        QCOMPARE(link->isExpired(), !live);
        QCOMPARE(link->linkUrl(), QString("http://127.0.0.1:1/link/246810"));
        QCOMPARE(link->text(), link->linkUrl());
        QVERIFY(link->styleSheet().contains(live ? "#4D4DFF" : "#C3C3C3", Qt::CaseInsensitive));
        QApplication::clipboard()->setText("before");
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), live ? link->linkUrl() : QString("before"));
        QVERIFY(card.shareSelect());
        if (!live)
            return;
        // The share button slides the panel in, holding the entry's link.
        QSignalSpy slid(card.shareSelect(), &ShareLinkSelect::slideFinished);
        info->findChild<QPushButton*>("shareButton")->click();
        QVERIFY(slid.wait(5000));
        QVERIFY(card.shareSelect()->isVisible());
        QCOMPARE(card.shareSelect()->geometry(), QRect(14, 8, 293, 148));
        QCOMPARE(card.shareSelect()->linkUrl(), QString("http://127.0.0.1:1/link/246810"));
    }

    // An address longer than the card is cut in its middle with an ellipsis, so host and key both
    // show and nothing is clipped at the edge; a click still copies all of it.
    void longLinkIsElided()
    {
        FlowSandbox sandbox;
        const QString key = "975310";
        const int id = writeShare(HistoryContain::RESULT_SUCCESS, 3600, key);
        LoadHistoryItem card(HistoryManager::instance()->read(id), nullptr, true);
        card.resize(318, 200);
        card.show();
        DaylinkLinkURL* link = card.core()->middleBar()->link();
        const QString url = "https://files.example.org:8443/link/" + QString(40, 'a') + "/" + key;
        link->updateLinkUrl(url);
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QTRY_VERIFY(link->width() > 50);
        QVERIFY2(link->text().contains(QChar(0x2026)), qPrintable(link->text()));
        QVERIFY(link->text().startsWith("https://"));
        QVERIFY(link->text().endsWith(key));
        QVERIFY(link->fontMetrics().horizontalAdvance(link->text()) <= link->contentsRect().width());
        QVERIFY(link->geometry().right() <= card.core()->middleBar()->width());
        // Wider room shows more of it.
        const int shown = link->text().size();
        card.resize(700, 200);
        QTRY_VERIFY(link->text() == url || link->text().size() > shown);
        QApplication::clipboard()->setText("before");
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), url);
    }

    // The link turns grey at the key's expiry with nobody touching it.
    void linkGreysAtExpiry()
    {
        FlowSandbox sandbox;
        const int id = writeShare(HistoryContain::RESULT_SUCCESS, 2, "135790");
        LoadHistoryItem card(HistoryManager::instance()->read(id), nullptr, true);
        DaylinkLinkURL* link = card.core()->middleBar()->link();
        QVERIFY(!link->isExpired());
        QTRY_VERIFY_WITH_TIMEOUT(link->isExpired(), 5000);
        QVERIFY(link->styleSheet().contains("#C3C3C3", Qt::CaseInsensitive));
        QApplication::clipboard()->setText("before");
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QString("before"));
    }

    // No service to register the share with: the progress window says so once and closes, and
    // nothing lands in the pop-up or the history.
    void unreachableServiceIsReported()
    {
        FlowSandbox sandbox;
        GlobalConfig::instance()->setAPIUrl(QString("http://127.0.0.1:%1/api/v1/").arg(freeLoopbackPort()));
        QStringList texts;
        ModalHelper<CustomPopUpWidget> boxes([&texts](CustomPopUpWidget* box) {
            texts << box->text();
            box->answer(1);
        });
        boxes.repeat();
        QPointer<ShareLoadingWidget> loading =
            new ShareLoadingWidget(TransFileMaker::instance()->convert(QStringList{file_}));
        loading->show(QPoint(50, 50));
        QTRY_VERIFY_WITH_TIMEOUT(!loading, kWait);
        QCOMPARE(texts, QStringList({"Network Error"}));
        QVERIFY(!ShareView::existing() || ShareView::existing()->findChildren<TransTaskItem*>().isEmpty());
        QCOMPARE(HistoryManager::instance()->readShare(QDateTime::currentDateTime().addSecs(60), 10).size(), 0);
    }

    // "Share Link" on the waiting window ends the key send without a word and opens the
    // progress window where the waiting window was.
    void shareLinkReplacesTheKeySend()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        QPointer<WaitRecverWidget> wait = new WaitRecverWidget(TransFileMaker::instance()->convert(QStringList{file_}));
        wait->move(210, 130);
        wait->show();
        QTRY_VERIFY_WITH_TIMEOUT(!wait->key().isEmpty(), kWait);
        QPointer<Sender> keySend = wait->sender();
        const QPoint where = wait->pos();
        QVERIFY(wait->shareButton()->isEnabled());
        QStringList texts;
        ModalHelper<CustomPopUpWidget> any([&texts](CustomPopUpWidget* box) {
            texts << box->text();
            box->answer(0);
        });
        any.repeat();
        QTest::mouseClick(wait->shareButton(), Qt::LeftButton);
        QTRY_VERIFY(!wait);
        ShareLoadingWidget* loading = topLevel<ShareLoadingWidget>();
        QVERIFY(loading);
        QCOMPARE(loading->pos(), where);
        QPointer<Sender> share = loading->sender();
        QVERIFY(share && share != keySend);
        QCOMPARE(share->mode(), int(ParamUpload::MODE_UPLOAD));
        QTRY_VERIFY_WITH_TIMEOUT(!keySend, kWait);
        // The share goes on to the pop-up; let it finish before the service goes.
        QTRY_VERIFY_WITH_TIMEOUT(!share, kWait);
        QCOMPARE(texts, QStringList());
    }

    // The pop-up sits with its pinned button over the home card's and dims the main window; a
    // click elsewhere (the focus going while the mouse is off its body) or a move of the main
    // window hides it and lifts the dim. Focus lost to a click on the body keeps it.
    void popUpHidesWhenLeft()
    {
        FlowSandbox sandbox;
        TrayCreator::setTrayProbe(nullptr);
        const auto teardown = qScopeGuard([] {
            MainWidget::cleanUp();
            TrayCreator::cleanUp();
            SafeAppCloser::cleanUp();
            UpdateChecker::cleanUp();
            ToastManager::cleanUp();
            RecvFolderChecker::cleanUp();
        });
        MainWidget* main = MainWidget::instance();
        main->showWindows();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        ShareState* home = MasterWidget::instance()->homeItem()->shareState();
        home->click();
        ShareView* view = nullptr;
        QTRY_VERIFY((view = ShareView::existing()) && view->isVisible());
        QVERIFY(main->isDimmed());
        QCOMPARE(view->height(), main->height() - 12);
        QCOMPARE(view->pinnedState()->mapToGlobal(QPoint(0, 0)), home->mapToGlobal(QPoint(0, 0)));
        QTRY_VERIFY(view->isActiveWindow());

        QCursor::setPos(view->mapToGlobal(QPoint(ShareView::kBodyLeft + 40, 200)));
        main->activateWindow();
        QTRY_VERIFY(!view->isActiveWindow());
        QVERIFY(view->isVisible());
        QVERIFY(main->isDimmed());
        // A message box from inside gives the focus back once answered.
        view->restoreFocusState();
        QTRY_VERIFY(view->isActiveWindow());

        // Left of the body, over the pinned column, counts as outside.
        QCursor::setPos(view->mapToGlobal(QPoint(20, 200)));
        main->activateWindow();
        QTRY_VERIFY(!view->isVisible());
        QVERIFY(!main->isDimmed());

        view->show();
        QTRY_VERIFY(view->isVisible() && main->isDimmed());
        main->move(main->pos() + QPoint(12, 8));
        QTRY_VERIFY(!view->isVisible());
        QVERIFY(!main->isDimmed());
        // A close request leaves it where it is.
        view->show();
        QVERIFY(!view->close());
        QVERIFY(view->isVisible());
        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY(!view->isVisible());
        QVERIFY(!main->isDimmed());
    }

    // The pop-up reads the shared history when made. "Delete all" asks; Yes clears the shared
    // history and its cards, while a running share keeps its card and the button its running look.
    void deleteAllKeepsRunningShares()
    {
        FlowSandbox sandbox;
        QVERIFY(writeShare(HistoryContain::RESULT_SUCCESS, 3600, "111111") > 0);
        QVERIFY(writeShare(HistoryContain::RESULT_FAILED, 3600, "222222") > 0);
        ShareView* view = ShareView::instance();
        ShareState* state = view->pinnedState();
        QTRY_COMPARE(state->kind(), int(ShareState::Resumable));
        QCOMPARE(view->findChildren<LoadHistoryItem*>().size(), 2);
        QVERIFY(!view->isTransTask());

        TransFileStateList files;
        files.add(TransFileState("0", file_, "slides.pdf", 100, 0, TransFileState::STAT_OTHER));
        QPointer<TransTaskItem> live = view->addTask(files);
        QVERIFY(live);
        QVERIFY(view->isVisible());
        QVERIFY(view->isTransTask());
        QCOMPARE(state->kind(), int(ShareState::Running));
        QCOMPARE(state->visiblePicture(), 3 + 2);

        QStringList texts;
        int answer = 0;
        ModalHelper<CustomPopUpWidget> boxes([&texts, &answer](CustomPopUpWidget* box) {
            texts << box->text();
            box->answer(answer);
        });
        boxes.repeat();
        view->deleteAllButton()->click();
        QCOMPARE(view->findChildren<LoadHistoryItem*>().size(), 2);
        answer = 1;
        view->deleteAllButton()->click();
        QCOMPARE(texts, QStringList({"Are You Sure You Want To Delete All History?",
                                     "Are You Sure You Want To Delete All History?"}));
        QTRY_COMPARE(view->findChildren<LoadHistoryItem*>().size(), 0);
        QCOMPARE(HistoryManager::instance()->readShare(QDateTime::currentDateTime().addSecs(60), 10).size(), 0);
        QVERIFY(live && view->isTransTask());
        QCOMPARE(state->kind(), int(ShareState::Running));
        live->remove();
        QTRY_VERIFY(!live);
        QTRY_COMPARE(state->kind(), int(ShareState::Idle));
    }

    // A 24-hour share from start to download: the live card goes into the pop-up, the finished
    // share comes back as a history card with a day to live, and its link hands every file out
    // to curl byte for byte.
    void dayShareDownloadsWithCurl()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        QTemporaryDir folder;
        writeFile(folder.filePath("notes one.txt"), QByteArray("first file\n").repeated(300));
        writeFile(folder.filePath("photo.jpg"), QByteArray(123457, 'p'));
        QStringList texts;
        ModalHelper<CustomPopUpWidget> any([&texts](CustomPopUpWidget* box) {
            texts << box->text();
            box->answer(0);
        });
        any.repeat();
        QPointer<ShareLoadingWidget> loading = new ShareLoadingWidget(TransFileMaker::instance()->convert(
            QStringList{file_, folder.filePath("notes one.txt"), folder.filePath("photo.jpg")}));
        QPointer<Sender> sender = loading->sender();
        loading->show(QPoint(100, 100));
        // The upload began: the progress window gave way to the pop-up and its live card.
        QTRY_VERIFY_WITH_TIMEOUT(!loading, kWait);
        ShareView* view = ShareView::existing();
        QVERIFY(view && view->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!sender, kWait);
        QCOMPARE(texts, QStringList());
        QVERIFY(!view->isTransTask());
        QList<LoadHistoryItem*> cards = view->findChildren<LoadHistoryItem*>();
        QTRY_VERIFY_WITH_TIMEOUT((cards = view->findChildren<LoadHistoryItem*>()).size() == 1, kWait);
        LoadHistoryItem* card = cards.first();
        QCOMPARE(card->getTaskType(), int(TransTaskType::SEND_UPLOAD));
        QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(card->getExpTime()) - 86400) < 120);
        QVERIFY2(QRegularExpression("^Exp\\.2[34]h \\d+m$")
                     .match(card->core()->topBar()->daylinkInfo()->expText())
                     .hasMatch(),
                 qPrintable(card->core()->topBar()->daylinkInfo()->expText()));
        const QString link = card->core()->middleBar()->link()->linkUrl();
        QVERIFY2(link.startsWith(QString("http://127.0.0.1:%1/link/").arg(service.port())), qPrintable(link));
        QCOMPARE(HistoryManager::instance()->readShare(QDateTime::currentDateTime().addSecs(60), 10).size(), 1);

        // The link page lists every file; each one downloads whole.
        QProcess curl;
        curl.start("curl", {"-sS", "-f", "--max-time", "20", link});
        QVERIFY(curl.waitForFinished(30000));
        QCOMPARE(curl.exitCode(), 0);
        const QString page = QString::fromUtf8(curl.readAllStandardOutput());
        QRegularExpression href("href=\"(/link/[^\"/]+/\\d+/[^\"]+)\"");
        QMap<QString, QString> sources{{"slides.pdf", file_},
                                       {"notes one.txt", folder.filePath("notes one.txt")},
                                       {"photo.jpg", folder.filePath("photo.jpg")}};
        QTemporaryDir out;
        int fetched = 0;
        for (auto it = href.globalMatch(page); it.hasNext();) {
            const QString path = it.next().captured(1);
            const QString name = QUrl::fromPercentEncoding(path.section('/', -1).toUtf8());
            QVERIFY2(sources.contains(name), qPrintable(name));
            const QString target = out.filePath(QString::number(fetched++));
            curl.start("curl", {"-sS", "-f", "--max-time", "20", "-o", target,
                                QString("http://127.0.0.1:%1%2").arg(service.port()).arg(path)});
            QVERIFY(curl.waitForFinished(30000));
            QCOMPARE(curl.exitCode(), 0);
            QFile got(target), want(sources.take(name));
            QVERIFY(got.open(QIODevice::ReadOnly) && want.open(QIODevice::ReadOnly));
            QVERIFY2(got.readAll() == want.readAll(), qPrintable(name));
        }
        QCOMPARE(fetched, 3);
        QVERIFY(sources.isEmpty());
    }

    // A share paused part way and taken up with "Reupload" goes on from what the service holds:
    // the new card shows that share from its first moment, the bytes already there do not travel
    // again, and the link hands out the file byte for byte.
    void reuploadContinuesWhereThePausedShareStopped()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        QTemporaryDir folder;
        const QString path = folder.filePath("film.mov");
        QByteArray bytes(24 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator random(33);
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        writeFile(path, bytes);
        int questions = 0;
        ModalHelper<CustomPopUpWidget> yes([&questions](CustomPopUpWidget* box) {
            ++questions;
            box->answer(1);
        });
        yes.repeat();
        // Slowed on this side, so that there is a moment to pause in and the card can be read
        // before the share ends.
        auto throttle = [](Sender* sender) {
            auto* task = sender && sender->task() ? dynamic_cast<Ostrel::TransferTask*>(sender->task()->getOstrelTask())
                                                  : nullptr;
            if (task)
                task->setTransferSpeedLimit(6 * 1024 * 1024);
            return task != nullptr;
        };
        auto percentOf = [](TransTaskItem* card) {
            return card->core()->middleBar()->progress()->text().section('%', 0, 0).toInt();
        };

        QPointer<ShareLoadingWidget> loading =
            new ShareLoadingWidget(TransFileMaker::instance()->convert(QStringList{path}));
        QPointer<Sender> first = loading->sender();
        QVERIFY(throttle(first));
        loading->show(QPoint(100, 100));
        ShareView* view = nullptr;
        QList<TransTaskItem*> live;
        QTRY_VERIFY_WITH_TIMEOUT(
            (view = ShareView::existing()) && !(live = view->findChildren<TransTaskItem*>()).isEmpty(), kWait);
        QPointer<TransTaskItem> card = live.first();
        QTRY_VERIFY_WITH_TIMEOUT(card && percentOf(card) >= 30, kWait);
        QTest::mouseClick(card->findChild<QPushButton*>("pauseButton"), Qt::LeftButton);
        QCOMPARE(questions, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!first, kWait);

        // The paused share's card offers "Reupload"; the service keeps what arrived.
        QList<LoadHistoryItem*> cards;
        QTRY_VERIFY_WITH_TIMEOUT((cards = view->findChildren<LoadHistoryItem*>()).size() == 1, kWait);
        const qint64 kept = service.relayBytes();
        QVERIFY2(kept >= bytes.size() / 4 && kept < bytes.size(), qPrintable(QString::number(kept)));
        const int keptPercent = TotalProgress::percentOf(kept, bytes.size());
        const HistoryKeyInfo paused = HistoryManager::instance()->readKeyInfo(cards.first()->getID());
        QVERIFY(!paused.getUrl().isEmpty());
        ResumeBar* resume = cards.first()->core()->bottomBar()->resumeBar();
        QVERIFY(resume && resume->isButtonVisible());
        QCOMPARE(resume->buttonText(), QString("Reupload"));
        // What the new card shows the moment it is made, before any progress of the new run reached it.
        QString firstShown;
        const QMetaObject::Connection made =
            connect(SlaveStateProvider::instance(), &SlaveStateProvider::stateUpdated, this, [&] {
                const QList<TransTaskItem*> now = view->findChildren<TransTaskItem*>();
                if (firstShown.isEmpty() && !now.isEmpty())
                    firstShown = now.first()->core()->middleBar()->progress()->text();
            });
        QTest::mouseClick(resume->findChild<QPushButton*>("resumeButton"), Qt::LeftButton);
        const QList<Sender*> senders = SendInvoker::instance()->findChildren<Sender*>();
        QCOMPARE(senders.size(), 1);
        QPointer<Sender> second = senders.first();
        QVERIFY(throttle(second));

        // Its card starts at the share the service holds, not at zero.
        QTRY_VERIFY_WITH_TIMEOUT(!firstShown.isEmpty(), kWait);
        disconnect(made);
        QVERIFY2(firstShown.section('%', 0, 0).toInt() >= keptPercent,
                 qPrintable(firstShown + " for " + QString::number(keptPercent)));
        QTRY_VERIFY_WITH_TIMEOUT(!second, kWait);
        QTRY_VERIFY_WITH_TIMEOUT((cards = view->findChildren<LoadHistoryItem*>()).size() == 1, kWait);
        QCOMPARE(HistoryManager::instance()->read(cards.first()->getID()).getResult(),
                 int(HistoryContain::RESULT_SUCCESS));
        // The same key and link as before the pause.
        QVERIFY(cards.first()->core()->middleBar()->link());
        const QString link = cards.first()->core()->middleBar()->link()->linkUrl();
        QCOMPARE(link, paused.getUrl());
        QCOMPARE(HistoryManager::instance()->readKeyInfo(cards.first()->getID()).getKey(), paused.getKey());
        QCOMPARE(service.relayBytes(), qint64(bytes.size()));
        // Both runs together sent the file about once (the tail of the first run's last request
        // aside), not once and then again from the start.
        QTRY_VERIFY_WITH_TIMEOUT(service.relayBytesIn() >= bytes.size(), kWait);
        QVERIFY2(service.relayBytesIn() < bytes.size() + kept / 2, qPrintable(QString::number(service.relayBytesIn())));

        QProcess curl;
        curl.start("curl", {"-sS", "-f", "--max-time", "30", link});
        QVERIFY(curl.waitForFinished(40000));
        QCOMPARE(curl.exitCode(), 0);
        const QString page = QString::fromUtf8(curl.readAllStandardOutput());
        const QRegularExpressionMatch href = QRegularExpression("href=\"(/link/[^\"/]+/\\d+/[^\"]+)\"").match(page);
        QVERIFY2(href.hasMatch(), qPrintable(page));
        QTemporaryDir out;
        curl.start("curl", {"-sS", "-f", "--max-time", "30", "-o", out.filePath("got"),
                            QString("http://127.0.0.1:%1%2").arg(service.port()).arg(href.captured(1))});
        QVERIFY(curl.waitForFinished(40000));
        QCOMPARE(curl.exitCode(), 0);
        QFile got(out.filePath("got"));
        QVERIFY(got.open(QIODevice::ReadOnly));
        QVERIFY(got.readAll() == bytes);
        QCOMPARE(questions, 1);
    }
};

int runShareLinksTests(int argc, char** argv)
{
    TestShareLinks test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sharelinks.moc"
