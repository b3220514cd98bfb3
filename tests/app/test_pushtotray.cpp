#include <memory>

#include <QProcess>
#include <QSettings>
#include <QtTest>

#include "dbsandbox.h"
#include "sandbox.h"
#include "servicerunner.h"
#include "suites.h"

namespace {

const int kWait = 30000;

// Runs a program in the sandbox until it ends by itself or is stopped.
class Child {
public:
    Child(const QProcessEnvironment& env, const QString& program, const QStringList& args)
    {
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, args);
    }
    ~Child()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(10000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

}  // namespace

// The whole program, hidden in the tray, hears a key that the terminal client pushes to it and
// keeps it in its history database.
class TestPushToTray : public QObject {
    Q_OBJECT

private slots:
    void pushedKeyLandsInHistoryDb()
    {
        ServiceRunner service;
        QVERIFY(service.start());
        std::unique_ptr<Sandbox> sandbox;
        std::unique_ptr<Child> app;
        QString deviceId;
        // The instance lock's System V key comes from the inode of a file in the runtime
        // directory; a segment left behind by an instance killed elsewhere on the machine can
        // carry the same key, and the start then ends at once as a second instance (255). A
        // fresh runtime directory gets another inode.
        for (int attempt = 0; attempt < 3 && deviceId.isEmpty(); ++attempt) {
            app.reset();
            sandbox = std::make_unique<Sandbox>();
            Sandbox& box = *sandbox;
            box.setEnv("TROVANTI_API_URL", service.apiUrl().toUtf8());
            box.setEnv("TROVANTI_PUSH_URL", service.pushUrl().toUtf8());
            box.setEnv("TROVANTI_ANALYTICS_URL", "");
            box.setEnv("TROVANTI_DATA_DIR", (box.root() + "/cli").toUtf8());
            // The terminal client's peer server on a free port, not on the machine's 8080...
            box.setEnv("TROVANTI_PEER_PORT", QByteArray::number(freeLoopbackPort()));
            box.setEnv("TROVANTI_PROFILE_NAME", "Terminal <b>one</b>");
            app = std::make_unique<Child>(box.environment(), TROVANTI_APP_BIN, QStringList{"--tray"});
            QVERIFY(app->process().waitForStarted(10000));
            // The program registers its device at start; its id is in its settings file.
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             deviceId = QSettings(box.settingsFile(), QSettings::IniFormat).value("DEVID").toString();
                             return !deviceId.isEmpty() || app->process().state() == QProcess::NotRunning;
                         },
                         kWait),
                     "the program neither registered its device nor ended");
            if (deviceId.isEmpty())
                QCOMPARE(app->process().exitCode(), 255);
        }
        QVERIFY(!deviceId.isEmpty());
        Sandbox& box = *sandbox;

        const QString file = box.root() + "/report.txt";
        writeFile(file, "quarterly numbers\n");
        QProcess cli;
        cli.setProcessEnvironment(box.environment());
        cli.start(TROVANTI_CLI_BIN, {"send", "--mode", "upload", "--to", deviceId, file});
        QVERIFY(cli.waitForFinished(kWait));
        const QString out = QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError());
        QVERIFY2(cli.exitCode() == 0, qPrintable(out));
        const QRegularExpressionMatch match = QRegularExpression("key: (\\d+)").match(out);
        QVERIFY2(match.hasMatch(), qPrintable(out));
        QVERIFY2(out.contains("pushed the key to " + deviceId), qPrintable(out));

        // Within seconds of the push, not at the next minute's check.
        const int kSeconds = 10000;
        OtherConnection db(box.dataDir() + "/history/history.DB");
        QVERIFY(QTest::qWaitFor(
            [&] {
                return db.value(QString("SELECT COUNT(*) FROM NOTIFICATION WHERE KEY='%1'").arg(match.captured(1)))
                           .toInt() == 1;
            },
            kSeconds));
        QCOMPARE(db.value(QString("SELECT PROFILE FROM NOTIFICATION WHERE KEY='%1'").arg(match.captured(1))).toString(),
                 QString("Terminal <b>one</b>"));
        // The sender is now a listed device (written right after the notification).
        QVERIFY(QTest::qWaitFor(
            [&] { return db.value("SELECT COUNT(*) FROM PEERDEVTABLENAME WHERE HIDDEN=0 AND TYPE=0").toInt() == 1; },
            kWait));

        app->process().terminate();
        QVERIFY(app->process().waitForFinished(15000));
    }
};

int runPushToTrayTests(int argc, char** argv)
{
    TestPushToTray t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_pushtotray.moc"
