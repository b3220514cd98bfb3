#include <QtTest>

#include "endtoend.h"
#include "sandbox.h"
#include "servicerunner.h"
#include "suites.h"

using namespace EndToEnd;

namespace {

// Where the bytes of one file stood in the receive's state lines ("state NAME DONE SIZE"): the
// smallest count reported, -1 when none was.
qint64 lowestDone(const QByteArray& output, const QString& name)
{
    qint64 lowest = -1;
    const QRegularExpression line("^state " + QRegularExpression::escape(name) + " (\\d+) (\\d+)$",
                                  QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(QString::fromUtf8(output)); it.hasNext();) {
        const qint64 done = it.next().captured(1).toLongLong();
        if (lowest < 0 || done < lowest)
            lowest = done;
    }
    return lowest;
}

}  // namespace

// The desktop client is killed (SIGKILL) in the middle of a receive and started again: the receive
// of the same key continues from the partial file the first run left, and the file is bit-exact.
class TestClientRestart : public QObject {
    Q_OBJECT

private slots:
    void killedReceiveResumesAfterRestart_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("through the service") << "upload";
        QTest::newRow("direct") << "direct";
    }
    void killedReceiveResumesAfterRestart()
    {
        QFETCH(QString, mode);
        ServiceRunner service;
        QVERIFY(service.start());
        Sandbox client;  // the desktop client's home: settings, database, instance lock
        QTemporaryDir src, recv, cliData;
        const int size = 12 << 20;
        const QByteArray content = randomBytes(size, 20261213);
        writeBytes(src.filePath("big.bin"), content);

        // The sender is throttled so that the receive is still under way when the client dies.
        const QStringList sendArgs{"send", "--mode", mode, "--limit-rate", "3M", src.filePath("big.bin")};
        Child sender(cliBin(), sendArgs, terminalClientEnv(client.environment(), service, cliData.path()));
        const QString key = sender.waitFor(kKeyLine);
        QVERIFY2(!key.isEmpty(), sender.output().constData());

        QProcessEnvironment env = client.environment();
        env.insert("TROVANTI_API_URL", service.apiUrl());
        env.insert("TROVANTI_PUSH_URL", service.pushUrl());
        const QStringList args{key, recv.path(), QString::number(freeLoopbackPort())};
        const QString partial = recv.filePath("big.bin.trovanti");
        qint64 kept = 0;
        {
            Child first(TROVANTI_RECEIVE_CHILD_BIN, args, env);
            QVERIFY(first.process.waitForStarted(kWait));
            QVERIFY2(
                QTest::qWaitFor(
                    [&] { return sizeOf(partial) >= size / 4 || first.process.state() != QProcess::Running; }, kWait),
                first.output().constData());
            QVERIFY2(first.process.state() == QProcess::Running, first.output().constData());
            first.process.kill();
            QVERIFY(first.process.waitForFinished(5000));
            QCOMPARE(first.process.exitStatus(), QProcess::CrashExit);
            kept = sizeOf(partial);
        }
        QVERIFY2(kept >= size / 4 && kept < size, qPrintable(QString::number(kept)));
        QVERIFY(!QFileInfo::exists(recv.filePath("big.bin")));

        // The same client again, the same key: only what is missing moves.
        Child second(TROVANTI_RECEIVE_CHILD_BIN, args, env);
        const int status = second.finish(kWait * 2);
        QVERIFY2(status == 0 && second.output().contains("\ndone\n"), second.output().constData());
        const qint64 resumedAt = lowestDone(second.output(), "big.bin");
        QVERIFY2(resumedAt >= 0, second.output().constData());
        // The last piece held is fetched again to prove the partial is this file's start.
        QVERIFY2(resumedAt >= kept - (1 << 20),
                 qPrintable(QString("resumed at %1 of %2 held").arg(resumedAt).arg(kept)));
        QVERIFY(readBytes(recv.filePath("big.bin")) == content);
        QCOMPARE(QDir(recv.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});
        QCOMPARE(sender.finish(kWait), 0);
    }
};

int runClientRestartTests(int argc, char** argv)
{
    TestClientRestart test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_clientrestart.moc"
