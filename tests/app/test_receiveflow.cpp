/*
 * Runs the desktop key-entry dialog end to end against a real service process, with the terminal
 * client or a second copy of the program as the other side. The helpers in the anonymous namespace
 * do the outside work. snapshot reduces a directory tree to content hashes and modification
 * seconds so that two trees compare by value. Tool and PartnerService start child programs and
 * read their output, and PartnerService also posts shares over raw HTTP to get a key.
 * historyEntries counts rows in this process's history table. Each test sets the receive path and
 * API URL in GlobalConfig before it creates a ReceiveWidget.
 */
#include <QCryptographicHash>
#include <QDirIterator>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSqlQuery>
#include <QPushButton>
#include <QTcpSocket>
#include <QtTest>

#include "core/globalconfig.h"
#include "db/sql.h"
#include "dbsandbox.h"
#include "flowsandbox.h"
#include "modalhelper.h"
#include "ostrel/HttpServer.h"
#include "servicerunner.h"
#include "suites.h"
#include "task/taskmanager.h"
#include "task/transtasktype.h"
#include "task/transfilemaker.h"
#include "tasktestutil.h"
#include "ui/receive/linksharingtermsdialog.h"
#include "ui/receive/receivewidget.h"

namespace {

// Timeout in milliseconds for every wait on a transfer, a dialog or a child program.
const int kWait = 30000;

// Maps each file's path relative to root to its SHA-256 and its modification time in whole
// seconds, so equal maps mean the same names, bytes and times.
QMap<QString, QPair<QByteArray, qint64>> snapshot(const QString& root)
{
    QMap<QString, QPair<QByteArray, qint64>> files;
    // Only files are listed, including hidden ones in every subdirectory, so empty directories
    // never show up in a comparison.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // Relative keys let a receive folder be compared with the source folder even though their
        // roots differ.
        files.insert(QDir(root).relativeFilePath(path),
                     {QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256),
                      QFileInfo(path).lastModified().toSecsSinceEpoch()});
    }
    return files;
}

// A program of this project run to its end or until a line matches; stdout is collected.
class Tool {
public:
    // The given environment replaces the child's whole environment, so callers pass a complete one
    // rather than just the extra variables.
    Tool(const QString& program, const QStringList& args, const QProcessEnvironment& env)
    {
        process.setProcessEnvironment(env);
        process.start(program, args);
    }
    // A program still running at scope end is asked to stop, then killed after 5 s, so no child
    // outlives its test.
    ~Tool()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(2000);
            }
        }
    }
    // The first capture of the pattern in the output, waiting for it.
    QString waitFor(const QRegularExpression& pattern, int timeoutMs = kWait)
    {
        // Output builds up in out across calls and is never cleared, so a later call matches
        // against everything printed since start.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            out += process.readAllStandardOutput();
            const QRegularExpressionMatch m = pattern.match(QString::fromUtf8(out));
            if (m.hasMatch())
                return m.captured(1);
            // Gives up as soon as the program has exited instead of waiting out the whole timeout.
            if (process.state() == QProcess::NotRunning)
                break;
            // Each idle step waits at most 100 ms, so the timeout is checked often.
            process.waitForReadyRead(100);
        }
        return QString();
    }
    QProcess process;
    QByteArray out;
};

// The service with its partner-cloud double on free loopback ports.
class PartnerService {
public:
    ~PartnerService()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }
    // Picks two distinct free loopback ports, one for the API and one for the partner double.
    // Returns true only once "listening on" appears in the output within 10 s, and false if the
    // process exits first.
    bool start()
    {
        port_ = freeLoopbackPort();
        do
            partnerPort_ = freeLoopbackPort();
        while (partnerPort_ == port_);
        process_.start(TROVANTI_SERVICE_BIN, {"--bind", "127.0.0.1", "--port", QString::number(port_), "--partner-port",
                                              QString::number(partnerPort_), "--data-dir", dataDir_.path()});
        QString out;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(200);
            out += QString::fromUtf8(process_.readAll());
            if (out.contains("listening on"))
                return true;
        }
        return false;
    }
    QString apiUrl() const { return QString("http://127.0.0.1:%1/api/v1/").arg(port_); }
    QString partnerUrl() const { return QString("http://127.0.0.1:%1/").arg(partnerPort_); }
    // Posts the files as JSON {"files":[{"name","data"}]} with base64 data to /share on the
    // partner port and returns the "key" field of the reply. It returns an empty string if the
    // connection fails or no header end arrives.
    QString share(const QMap<QString, QByteArray>& files) const
    {
        QJsonArray list;
        for (auto it = files.begin(); it != files.end(); ++it)
            list.append(QJsonObject{{"name", it.key()}, {"data", QString::fromLatin1(it.value().toBase64())}});
        const QByteArray payload = QJsonDocument(QJsonObject{{"files", list}}).toJson(QJsonDocument::Compact);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(partnerPort_));
        if (!socket.waitForConnected(5000))
            return QString();
        // "Connection: close" makes the server end the connection after replying, so reading until
        // disconnect yields the whole response without parsing Content-Length.
        socket.write(
            "POST /share HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Connection: close\r\nContent-Length: " +
            QByteArray::number(payload.size()) + "\r\n\r\n" + payload);
        QByteArray answer;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && socket.state() == QAbstractSocket::ConnectedState) {
            socket.waitForReadyRead(200);
            answer += socket.readAll();
        }
        // Picks up bytes that arrived together with the close, after the loop saw the socket leave
        // the connected state.
        answer += socket.readAll();
        // The body starts after the first blank line. For example, headers ending at offset 100
        // put the JSON at offset 104.
        const int bodyAt = answer.indexOf("\r\n\r\n");
        if (bodyAt < 0)
            return QString();
        return QJsonDocument::fromJson(answer.mid(bodyAt + 4)).object().value("key").toString();
    }

private:
    QTemporaryDir dataDir_;
    QProcess process_;
    int port_ = 0;
    int partnerPort_ = 0;
};

QString cliBin() { return TROVANTI_CLI_BIN; }

// History entries of the given type in this process's database.
int historyEntries(TransTaskType::Type type)
{
    // Uses the default database connection, so it counts what this test process recorded. A result
    // of -1 means the query failed and is kept distinct from zero rows.
    QSqlQuery query;
    query.prepare("SELECT COUNT(*) FROM MAIN WHERE TYPE=?");
    query.addBindValue(int(type));
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

}  // namespace

// The key-entry dialog against the real service, the terminal client on the other side.
class TestReceiveFlow : public QObject {
    Q_OBJECT

    QTemporaryDir src_{QDir::tempPath() + "/trovanti-recvflow-src-XXXXXX"};
    // One plain file and one directory, so a send carries both a top-level file and a nested tree.
    QStringList picks_;

    // Return is what submits the key, so each call acts as one submission of the typed text.
    void enterKey(ReceiveWidget& dialog, const QString& text)
    {
        dialog.editor()->setText(text);
        QTest::keyClick(dialog.editor(), Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        clearQuitRequest();
        writeFile(src_.filePath("notes.txt"), "a few words\n");
        QDir().mkpath(src_.filePath("Album/sub"));
        // One byte over 180 KiB, under a two-level directory, so a receive must rebuild the nested
        // path and exact size.
        writeFile(src_.filePath("Album/sub/b.bin"), QByteArray(180 * 1024 + 1, 'b'));
        for (const char* name : {"notes.txt", "Album/sub/b.bin"}) {
            QFile f(src_.filePath(name));
            f.open(QIODevice::ReadWrite);
            // The source times are fixed because snapshot also compares modification seconds: a
            // receive passes only if it keeps these times.
            f.setFileTime(QDateTime::fromSecsSinceEpoch(1650000000), QFileDevice::FileModificationTime);
        }
        picks_ = QStringList({src_.filePath("notes.txt"), src_.filePath("Album")});
        // Limits this process's HTTP server to one port that was free at startup. cleanupTestCase
        // restores the default ports.
        Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(freeLoopbackPort())});
    }
    void cleanupTestCase()
    {
        Ostrel::HttpServer::setPortCandidates(Ostrel::HttpServer::defaultPorts());
        TransFileMaker::cleanUp();
    }

    // Spaces, dashes and surrounding blanks are dropped and a leading v becomes V for a
    // seven-digit partner key. A wrong digit count, a letter, a trailing dash or a path gives an
    // empty result, meaning refused.
    void keyShapes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "123456"
                               << "123456";
        QTest::newRow("two groups") << "123 456"
                                    << "123456";
        QTest::newRow("dashes") << " 12-34-56 "
                                << "123456";
        QTest::newRow("partner") << "v123 4567"
                                 << "V1234567";
        QTest::newRow("five digits") << "12345"
                                     << "";
        QTest::newRow("seven digits") << "1234567"
                                      << "";
        QTest::newRow("letters") << "12a456"
                                 << "";
        QTest::newRow("trailing dash") << "123456-"
                                       << "";
        QTest::newRow("path") << "../123456"
                              << "";
    }
    void keyShapes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QCOMPARE(ReceiveWidget::normalizeKey(typed), key);
    }

    // A key that cannot be one is refused without asking the service; an edit clears the message.
    void malformedKeyIsRefusedHere()
    {
        // No service is started here. The checks that loading never starts and no task exists show
        // the refusal happens before any request.
        FlowSandbox sandbox;
        QTemporaryDir recv;
        GlobalConfig::instance()->setRecvPath(recv.path());
        GlobalConfig::instance()->setAPIUrl("http://127.0.0.1:9/api/v1/");
        ReceiveWidget dialog;
        dialog.show();
        // Submitting an empty field shows no message at all.
        enterKey(dialog, "");
        QVERIFY(dialog.errorLabel()->text().isEmpty());
        enterKey(dialog, "12345");
        QCOMPARE(dialog.errorLabel()->text(), QString("A Key Has 6 Digits, For Example 123 456"));
        // What was typed stays, to be corrected rather than typed again.
        QCOMPARE(dialog.editor()->text(), QString("12345"));
        QVERIFY(!dialog.isLoading());
        QCOMPARE(TaskManager::instance()->taskCount(), 0);
        // Any keystroke in the field clears the error message.
        QTest::keyClick(dialog.editor(), Qt::Key_1);
        QVERIFY(dialog.errorLabel()->text().isEmpty());
    }

    // What the service says about a key, and a service that cannot be reached.
    void serviceAnswers_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown key") << true << "Invalid Key";
        QTest::newRow("no service") << false << "Network Error";
    }
    void serviceAnswers()
    {
        QFETCH(bool, reachable);
        QFETCH(QString, message);
        FlowSandbox sandbox;
        // The service runs in both rows. Only the URL decides whether the dialog reaches it.
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir recv;
        GlobalConfig::instance()->setRecvPath(recv.path());
        GlobalConfig::instance()->setAPIUrl(reachable ? service.apiUrl()
                                                      : QString("http://127.0.0.1:%1/api/v1/").arg(freeLoopbackPort()));
        ReceiveWidget dialog;
        dialog.show();
        // A well-formed key that no sender has registered.
        enterKey(dialog, "000 001");
        // Loading begins on Return itself, before any answer comes back.
        QVERIFY(dialog.isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isLoading(), kWait);
        QCOMPARE(dialog.errorLabel()->text(), message);
        // On failure the dialog stays open with the text kept, and nothing is written to the
        // receive folder.
        QVERIFY(dialog.editor()->isVisible());
        QCOMPARE(dialog.editor()->text(), QString("000 001"));
        QVERIFY(dialog.isVisible());
        QVERIFY(QDir(recv.path()).isEmpty());
    }

    // The terminal client sends; the key typed into the dialog brings every file as it was.
    void desktopReceivesFromTheTerminalClient()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir recv;
        GlobalConfig::instance()->setRecvPath(recv.path());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        QTemporaryDir cliData;
        // The terminal client gets the sandbox's environment plus the API URL and its own data
        // directory, so its state stays apart from this process's.
        QProcessEnvironment env = sandbox.tasks.box().environment();
        env.insert("TROVANTI_API_URL", service.apiUrl());
        env.insert("TROVANTI_DATA_DIR", cliData.path());
        Tool cli(cliBin(), QStringList{"send"} + picks_, env);
        const QString key = cli.waitFor(QRegularExpression("key: (\\d{6})"));
        QVERIFY2(!key.isEmpty(), cli.out.constData());

        ReceiveWidget dialog;
        dialog.show();
        // Typed as "123-456" to check that dash-separated input reaches the service as the plain
        // key.
        enterKey(dialog, key.left(3) + "-" + key.mid(3));
        QVERIFY(dialog.isLoading());
        // The dialog hides once the receive has started without error.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), kWait);
        QVERIFY2(dialog.errorLabel()->text().isEmpty(), qPrintable(dialog.errorLabel()->text()));
        QVERIFY(cli.process.waitForFinished(kWait));
        QCOMPARE(cli.process.exitCode(), 0);
        // The comparison includes Album/sub/b.bin and the fixed modification times, so structure,
        // bytes and times must all arrive.
        QTRY_COMPARE_WITH_TIMEOUT(snapshot(recv.path()), snapshot(src_.path()), kWait);
        // Written once, by the transfer's own recorder.
        QTRY_COMPARE_WITH_TIMEOUT(historyEntries(TransTaskType::RECV_DIRECT), 1, kWait);
    }

    // A partner's key: its terms once, then its files; the second time no terms.
    void partnerKeyShowsTermsThenDownloads()
    {
        FlowSandbox sandbox;
        PartnerService service;
        QVERIFY(service.start());
        // The partner double's URL is placed in the sandbox's environment under
        // TROVANTI_PARTNER_URL.
        sandbox.tasks.box().setEnv("TROVANTI_PARTNER_URL", service.partnerUrl().toUtf8());
        QTemporaryDir recv;
        GlobalConfig::instance()->setRecvPath(recv.path());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        const QMap<QString, QByteArray> files = {{"photo.bin", QByteArray(200 * 1024 + 5, 'p')},
                                                 {"notes.txt", "shared by link"}};
        // Two rounds, each with a fresh share, key and receive folder. The first shows the terms,
        // and the second must not.
        for (int round = 0; round < 2; ++round) {
            const QString key = service.share(files);
            QVERIFY(!key.isEmpty());
            QTemporaryDir into;
            GlobalConfig::instance()->setRecvPath(into.path());
            QString terms;
            // Each time the terms dialog opens, the helper records its text and clicks accept.
            // helper.count() tells how many times it opened.
            ModalHelper<LinkSharingTermsDialog> helper([&terms](LinkSharingTermsDialog* d) {
                terms = d->termsText();
                d->acceptButton()->click();
            });
            ReceiveWidget dialog;
            dialog.show();
            enterKey(dialog, key);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), kWait);
            QCOMPARE(helper.count(), round == 0 ? 1 : 0);
            if (round == 0) {
                // The terms must be non-empty plain text, with no markup characters left.
                QVERIFY2(!terms.isEmpty() && !terms.contains('<'), qPrintable(terms));
                QVERIFY(GlobalConfig::instance()->getShareLinkTermsAccepted());
            }
            // Waits for exactly the two shared files before comparing contents, which may still be
            // growing.
            QTRY_VERIFY_WITH_TIMEOUT(QDir(into.path()).entryList(QDir::Files).size() == 2, kWait);
            for (auto it = files.begin(); it != files.end(); ++it)
                QTRY_COMPARE_WITH_TIMEOUT(readFile(into.filePath(it.key())), it.value(), kWait);
        }
    }

    void commandLineSendReachesTheTerminalClient_data()
    {
        QTest::addColumn<bool>("byWindow");
        QTest::newRow("terminal client") << false;
        QTest::newRow("key-entry dialog") << true;
    }
    // The program started with files to send opens the waiting window; the terminal client, or
    // this process's key-entry dialog as a second desktop, receives both with the key it shows.
    void commandLineSendReachesTheTerminalClient()
    {
        QFETCH(bool, byWindow);
        ServiceRunner service;
        QVERIFY(service.start());
        // A plain Sandbox gives the separately started program its own environment and settings
        // file.
        Sandbox box;
        QTemporaryDir recv, cliData;
        QProcessEnvironment env = box.environment();
        env.insert("TROVANTI_API_URL", service.apiUrl());
        // The offscreen platform lets the program open its waiting window without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The program tells its key only to its log file.
        writeFile(box.settingsFile(), "[General]\nFILELOG=true\n");
        const QString log = box.dataDir() + "/log/snd_0.log";
        // "--device *" with the two picks joined by '|' makes the program start a key send of both
        // paths.
        Tool app(TROVANTI_APP_BIN, {"--device", "*", "--files", picks_.join("|")}, env);
        QString key;
        // key is assigned inside the condition on each retry. On timeout the message shows the log
        // and the program's stderr.
        QTRY_VERIFY2_WITH_TIMEOUT(
            !(key = QRegularExpression("Sender: key (\\d{6}) for 2 files").match(readFile(log)).captured(1)).isEmpty(),
            (readFile(log) + app.process.readAllStandardError()).constData(), kWait);
        QVERIFY(readFile(log).contains("SendFileAdder: key send of 2 paths started"));

        if (byWindow) {
            // The dialog's sandbox exists only in this branch, after the sending program is
            // already running.
            FlowSandbox sandbox;
            GlobalConfig::instance()->setRecvPath(recv.path());
            GlobalConfig::instance()->setAPIUrl(service.apiUrl());
            ReceiveWidget dialog;
            dialog.show();
            enterKey(dialog, key);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), kWait);
            QVERIFY2(dialog.errorLabel()->text().isEmpty(), qPrintable(dialog.errorLabel()->text()));
            QTRY_COMPARE_WITH_TIMEOUT(snapshot(recv.path()), snapshot(src_.path()), kWait);
            QTRY_COMPARE_WITH_TIMEOUT(historyEntries(TransTaskType::RECV_DIRECT), 1, kWait);
            return;
        }
        QProcessEnvironment cliEnv = env;
        cliEnv.insert("TROVANTI_DATA_DIR", cliData.path());
        // The terminal client receives straight into recv, with a data directory of its own.
        Tool cli(cliBin(), {"receive", key, "--output", recv.path()}, cliEnv);
        QVERIFY(cli.process.waitForFinished(kWait));
        QVERIFY2(cli.process.exitCode() == 0, cli.process.readAll().constData());
        // No retry is needed here, because the client has already exited once waitForFinished
        // returns.
        QCOMPARE(snapshot(recv.path()), snapshot(src_.path()));
    }
};

int runReceiveFlowTests(int argc, char** argv)
{
    TestReceiveFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_receiveflow.moc"
