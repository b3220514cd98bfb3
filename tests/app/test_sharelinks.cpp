#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "db/historymanager.h"
#include "dbsandbox.h"
#include "flowsandbox.h"
#include "modalhelper.h"
#include "ostrel/HttpServer.h"
#include "servicerunner.h"
#include "suites.h"
#include "task/transfilemaker.h"
#include "ui/kit/custombutton.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/sender.h"
#include "ui/sharelinkselect.h"
#include "ui/shareloadingwidget.h"
#include "ui/sharestate.h"
#include "ui/shareview.h"
#include "ui/waitrecverwidget.h"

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
        QCOMPARE(texts, QStringList({"Do You Want To Stop The File Transfer?", "Do You Want To Stop The File Transfer?"}));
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
};

int runShareLinksTests(int argc, char** argv)
{
    TestShareLinks test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sharelinks.moc"
