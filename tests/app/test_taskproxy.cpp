/*
 * Drives the proxy-authentication path of tasks end to end. ProxyRefuser is a local TCP server
 * that answers each complete HTTP request with 407, so pointing the API URL at it makes a task
 * report ERROR_PROXY_AUTHENTICATION. The AuthDialog installed beforehand then asks for
 * credentials, and ModalHelper answers it from a callback. Each callback that submits also
 * switches the API URL to the real ServiceRunner, so the retried task can succeed, while
 * TaskReceiver records the event words in order. The decline test runs last because the quit
 * request it raises is never reset.
 */
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "core/singleappinstance.h"
#include "eventwords.h"
#include "servicerunner.h"
#include "suites.h"
#include "task/option.h"
#include "task/paramupdatedevice.h"
#include "modalhelper.h"
#include "taskreceiver.h"
#include "tasktestutil.h"
#include "ui/shell/authdialog.h"

namespace {

// Stands in for a proxy that wants credentials: every request gets 407.
class ProxyRefuser : public QObject {
public:
    ProxyRefuser()
    {
        // Port 0 lets the system pick a free loopback port; apiUrl() reads the chosen port back.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // Bytes are collected per socket until the blank line that ends the request
                // headers. Only then is the request counted and refused, so a request split across
                // several reads is still answered as a whole.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    buffer_[socket] += socket->readAll();
                    if (!buffer_[socket].contains("\r\n\r\n"))
                        return;
                    ++requests;
                    socket->write(
                        "HTTP/1.1 407 Proxy Authentication Required\r\n"
                        "Proxy-Authenticate: Basic realm=\"office\"\r\n"
                        "Content-Length: 0\r\nConnection: close\r\n\r\n");
                    // Closing after the reply matches the Connection: close header; the
                    // disconnected handler below then frees the socket with deleteLater.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString apiUrl() const { return QString("http://127.0.0.1:%1/api/v1/").arg(server_.serverPort()); }
    // Count of complete requests refused so far; the tests read it to confirm traffic really went
    // to this proxy.
    int requests = 0;

private:
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffer_;
};

}  // namespace

class TestTaskProxy : public QObject {
    Q_OBJECT

private slots:
    // A proxy refusal asks once, stores the answer, and the task starts again with it.
    void proxyRefusalAsksOnceAndRetries()
    {
        TaskSandbox sandbox;
        AuthDialog::install();
        ServiceRunner service;
        QVERIFY(service.start());
        ProxyRefuser proxy;
        GlobalConfig::instance()->setAPIUrl(proxy.apiUrl());
        GlobalConfig::instance()->setProxyUserName("former-user");
        bool prefilled = false;
        bool hidden = false;
        // The callback first records the dialog's initial state: the user name prefilled from
        // config and the password field masked. Then it fills both fields and submits.
        ModalHelper<AuthDialog> dialog([&](AuthDialog* d) {
            prefilled = d->userEditor()->text() == "former-user";
            hidden = d->passwordEditor()->echoMode() == QLineEdit::Password;
            d->userEditor()->setText("office-user");
            d->passwordEditor()->setText("office-pw");
            // With the credentials the way through is open again.
            GlobalConfig::instance()->setAPIUrl(service.apiUrl());
            d->submitButton()->click();
        });
        dialog.repeat();
        TaskReceiver receiver;
        TaskBase* task = TaskManager::instance()->runTask(ParamUpdateDevice(), &receiver);
        QVERIFY(task);
        // Two finishes are expected: the refused run ending in error, then the retried run ending
        // in success, in that order.
        QTRY_VERIFY_WITH_TIMEOUT(receiver.finishCount() == 2, 20000);
        QCOMPARE(receiver.events, QStringList({errorWord(Ostrel::BaseTask::ERROR_PROXY_AUTHENTICATION),
                                               finishWord(Ostrel::BaseTask::FINISHED_ERROR),
                                               finishWord(Ostrel::BaseTask::FINISHED_SUCCESS)}));
        // No receiver callback may arrive off the GUI thread.
        QCOMPARE(receiver.offGuiThread, 0);
        QCOMPARE(dialog.count(), 1);
        QVERIFY(prefilled);
        QVERIFY(hidden);
        QVERIFY(proxy.requests >= 1);
        // The submitted answer is persisted to the settings file and is also what a fresh Option
        // reports.
        QCOMPARE(sandbox.stored("PROXY_USERNAME").toString(), QString("office-user"));
        QCOMPARE(sandbox.stored("PROXY_PASSWORD").toString(), QString("office-pw"));
        Option option;
        QCOMPARE(option.getProxyUserId(), std::string("office-user"));
        QCOMPARE(option.getProxyPassword(), std::string("office-pw"));
        // The device was registered by the second run and its credentials kept.
        QTRY_VERIFY(!sandbox.stored("DEVID").toString().isEmpty());
        QCOMPARE(TaskManager::instance()->taskCount(), 1);
        // The dialog goes once answered.
        QTRY_VERIFY(!AuthDialog::current());
    }

    // Two tasks refused while the dialog is open share its one answer: no second dialog opens.
    void concurrentRefusalsShareOneQuestion()
    {
        TaskSandbox sandbox;
        AuthDialog::install();
        ServiceRunner service;
        QVERIFY(service.start());
        ProxyRefuser proxy;
        GlobalConfig::instance()->setAPIUrl(proxy.apiUrl());
        TaskReceiver first;
        TaskReceiver second;
        bool bothRefused = false;
        // The callback stays inside the open dialog, spinning events through qWaitFor, until both
        // receivers have seen the refusal. This guarantees the second refusal lands while the
        // question is still pending.
        ModalHelper<AuthDialog> dialog([&](AuthDialog* d) {
            // The dialog stays open until the second refusal has arrived too.
            bothRefused = QTest::qWaitFor(
                [&] {
                    return first.events.contains(errorWord(Ostrel::BaseTask::ERROR_PROXY_AUTHENTICATION)) &&
                           second.events.contains(errorWord(Ostrel::BaseTask::ERROR_PROXY_AUTHENTICATION));
                },
                20000);
            d->userEditor()->setText("u");
            d->passwordEditor()->setText("p");
            GlobalConfig::instance()->setAPIUrl(service.apiUrl());
            d->submitButton()->click();
        });
        dialog.repeat();
        // Both tasks start against the refusing proxy, so each one is refused before any answer
        // exists.
        TaskManager::instance()->runTask(ParamUpdateDevice(), &first);
        TaskManager::instance()->runTask(ParamUpdateDevice(), &second);
        QTRY_VERIFY_WITH_TIMEOUT(first.finishCount() == 2 && second.finishCount() == 2, 30000);
        QVERIFY(bothRefused);
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(first.events.last(), finishWord(Ostrel::BaseTask::FINISHED_SUCCESS));
        QCOMPARE(second.events.last(), finishWord(Ostrel::BaseTask::FINISHED_SUCCESS));
        // Each task is refused exactly once and then finishes with success, which shows that the
        // second task reused the one shared answer instead of asking again.
        QCOMPARE(first.events.count(errorWord(Ostrel::BaseTask::ERROR_PROXY_AUTHENTICATION)), 1);
        QCOMPARE(second.events.count(errorWord(Ostrel::BaseTask::ERROR_PROXY_AUTHENTICATION)), 1);
    }

    // Declining the dialog ends the application (runs last: the quit request stays).
    void declinedQuestionRequestsQuit()
    {
        TaskSandbox sandbox;
        AuthDialog::install();
        ProxyRefuser proxy;
        GlobalConfig::instance()->setAPIUrl(proxy.apiUrl());
        ModalHelper<AuthDialog> dialog([](AuthDialog* d) {
            d->userEditor()->setText("typed-but-declined");
            d->cancelButton()->click();
        });
        // The quit flag must start clear; once declining sets it, it stays set for the rest of the
        // process.
        QVERIFY(!SingleAppInstance::isQuitRequested());
        TaskReceiver receiver;
        TaskManager::instance()->runTask(ParamUpdateDevice(), &receiver);
        QTRY_VERIFY_WITH_TIMEOUT(SingleAppInstance::isQuitRequested(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(receiver.finished(), 20000);
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(receiver.events, QStringList({errorWord(Ostrel::BaseTask::ERROR_PROXY_AUTHENTICATION),
                                               finishWord(Ostrel::BaseTask::FINISHED_ERROR)}));
        // The user name typed before cancelling is not saved.
        QVERIFY(sandbox.stored("PROXY_USERNAME").toString().isEmpty());
    }
};

// Suite entry point; returns QTest's result for this class.
int runTaskProxyTests(int argc, char** argv)
{
    TestTaskProxy test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_taskproxy.moc"
