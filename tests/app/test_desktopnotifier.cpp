#include <memory>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include "sandbox.h"
#include "servicerunner.h"
#include "suites.h"

namespace {

const int kWait = 30000;

// The desktop's notification service as the client sees it: Notify records what it was given,
// and the test emits the user's choice as ActionInvoked.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        uint id;
        QString app, summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Shown> shown;

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int)
    {
        shown.append({static_cast<uint>(shown.size() + 41), app, summary, body, actions, hints});
        return shown.last().id;
    }
    QStringList GetCapabilities() { return {"actions", "body"}; }
    void CloseNotification(uint) {}

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);
};

// A session bus of the test's own, so nothing reaches the user's desktop.
class PrivateBus {
public:
    PrivateBus()
    {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus("fake-notifications");
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// The whole program hidden (--console shows no window and logs to standard output).
class HiddenApp {
public:
    HiddenApp(const QProcessEnvironment& env)
    {
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(TROVANTI_APP_BIN, {"--console"});
    }
    ~HiddenApp()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(15000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }
    QProcess& process() { return process_; }
    QString output()
    {
        out_ += process_.readAll();
        return QString::fromUtf8(out_);
    }

private:
    QProcess process_;
    QByteArray out_;
};

// Starts the program in a fresh sandbox on the given bus until it has registered its device.
// (A lock segment left behind elsewhere on the machine may make a start end as a second
// instance; another sandbox gets another key.)
bool startApp(ServiceRunner& service, const QString& bus, std::unique_ptr<Sandbox>& box,
              std::unique_ptr<HiddenApp>& app, QString& deviceId)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        app.reset();
        box = std::make_unique<Sandbox>();
        box->setEnv("TROVANTI_API_URL", service.apiUrl().toUtf8());
        box->setEnv("TROVANTI_PUSH_URL", service.pushUrl().toUtf8());
        box->setEnv("TROVANTI_DATA_DIR", (box->root() + "/cli").toUtf8());
        // The terminal client's peer server on a free port, not on the machine's 8080...
        box->setEnv("TROVANTI_PEER_PORT", QByteArray::number(freeLoopbackPort()));
        box->setEnv("TROVANTI_PROFILE_NAME", "Terminal <one>");
        box->setEnv("DBUS_SESSION_BUS_ADDRESS", bus.toUtf8());
        app = std::make_unique<HiddenApp>(box->environment());
        if (!app->process().waitForStarted(10000))
            return false;
        const Sandbox& b = *box;
        QTest::qWaitFor(
            [&] {
                deviceId = QSettings(b.settingsFile(), QSettings::IniFormat).value("DEVID").toString();
                return !deviceId.isEmpty() || app->process().state() == QProcess::NotRunning;
            },
            kWait);
        if (!deviceId.isEmpty())
            return true;
    }
    return false;
}

// The terminal client pushes a file to the device; returns the key, empty on failure.
QString pushFile(const Sandbox& box, const QString& deviceId)
{
    const QString file = box.root() + "/report.txt";
    writeFile(file, "quarterly numbers\n");
    QProcess cli;
    cli.setProcessEnvironment(box.environment());
    cli.start(TROVANTI_CLI_BIN, {"send", "--mode", "upload", "--to", deviceId, file});
    if (!cli.waitForFinished(kWait) || cli.exitCode() != 0)
        return QString();
    const QString out = QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError());
    return QRegularExpression("key: (\\d+)").match(out).captured(1);
}

}  // namespace

class TestDesktopNotifier : public QObject {
    Q_OBJECT
private slots:
    void pushedKeyGoesToTheDesktopAndItsReceiveActionReceives()
    {
        PrivateBus bus;
        QVERIFY2(!bus.address().isEmpty(), "dbus-daemon gave no address");
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), "fake-notifications");
        QVERIFY(connection.isConnected());
        FakeNotifications fake;
        QVERIFY(connection.registerObject("/org/freedesktop/Notifications", &fake,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(connection.registerService("org.freedesktop.Notifications"));

        ServiceRunner service;
        QVERIFY(service.start());
        std::unique_ptr<Sandbox> box;
        std::unique_ptr<HiddenApp> app;
        QString deviceId;
        QVERIFY(startApp(service, bus.address(), box, app, deviceId));
        const QString key = pushFile(*box, deviceId);
        QVERIFY(!key.isEmpty());

        QVERIFY2(QTest::qWaitFor([&] { return !fake.shown.isEmpty(); }, kWait), qPrintable(app->output()));
        const FakeNotifications::Shown shown = fake.shown.first();
        QCOMPARE(shown.app, QString("Trovanti"));
        // The profile name is another device's text: escaped, never markup.
        QVERIFY2(shown.summary.contains("Terminal &lt;one&gt;"), qPrintable(shown.summary));
        QVERIFY2(shown.actions.contains("receive"), qPrintable(shown.actions.join(',')));
        QCOMPARE(shown.actions.at(shown.actions.indexOf("receive") + 1), QString("Receive"));
        QCOMPARE(shown.hints.value("desktop-entry").toString(), QString("trovanti"));
        QVERIFY(QTest::qWaitFor([&] { return app->output().contains("shown for key " + key); }, kWait));
        QVERIFY(!app->output().contains("toast instead"));

        // The user picks "Receive" in the desktop's notification: the files arrive.
        emit fake.ActionInvoked(shown.id, "receive");
        QVERIFY2(QTest::qWaitFor([&] { return app->output().contains("receive of key " + key + " started"); }, kWait),
                 qPrintable(app->output()));
        const QString received = box->home() + "/Downloads/report.txt";
        QVERIFY2(QTest::qWaitFor([&] { return readFile(received) == "quarterly numbers\n"; }, kWait),
                 qPrintable(app->output()));

        // Another program's notification id is not ours to act on.
        emit fake.ActionInvoked(999, "receive");
        QTest::qWait(300);
        QCOMPARE(app->output().count("receive of key"), 1);
    }

    void withoutANotificationServiceTheToastShows()
    {
        PrivateBus bus;
        QVERIFY(!bus.address().isEmpty());
        ServiceRunner service;
        QVERIFY(service.start());
        std::unique_ptr<Sandbox> box;
        std::unique_ptr<HiddenApp> app;
        QString deviceId;
        QVERIFY(startApp(service, bus.address(), box, app, deviceId));
        QVERIFY(!pushFile(*box, deviceId).isEmpty());
        QVERIFY2(QTest::qWaitFor([&] { return app->output().contains("toast instead"); }, kWait),
                 qPrintable(app->output()));
    }
};

int runDesktopNotifierTests(int argc, char** argv)
{
    TestDesktopNotifier t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_desktopnotifier.moc"
