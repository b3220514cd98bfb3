/*
 * Runs trovanti-service as a child process and reads back what it did. start() picks a loopback
 * port, launches the binary and reads its standard output until the "listening on" line, while
 * standard error goes to service.log in the private data directory. requestCount() and
 * relayBytesIn() scan that log, relayBytes() sums the files under the relay directory, and the
 * destructor or kill() stops the process.
 */
#include "servicerunner.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHostAddress>
#include <QTcpServer>

#include "../support/SteadyPort.h"

int freeLoopbackPort()
{
    // Peer ports are bound anew with every transfer: one outgoing connections never take.
    if (const int port = TestSupport::steadyPort())
        return port;
    // Port 0 lets the system pick a free port; the probe releases it when it goes out of scope,
    // and 0 comes back when even listening fails.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

ServiceRunner::ServiceRunner()
{
    // The request log goes to a file so that a full pipe never stalls the service.
    process_.setStandardErrorFile(dataDir_.path() + "/service.log");
}

ServiceRunner::~ServiceRunner()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        // SIGTERM first, then after 5 s SIGKILL with a further 2 s wait.
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
}

void ServiceRunner::kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(5000);
}

bool ServiceRunner::start(const QStringList& extraArgs)
{
    // A port found free may be taken before the service binds it: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = freeLoopbackPort();
        const QStringList args = QStringList({"--bind", "127.0.0.1", "--port", QString::number(port_), "--partner-port",
                                              "0", "--data-dir", dataDir_.path()}) +
                                 extraArgs;
        process_.start(TROVANTI_SERVICE_BIN, args);
        if (!process_.waitForStarted(5000))
            continue;
        QElapsedTimer clock;
        clock.start();
        // Reads standard output in 200 ms slices for up to 10 s, stopping early if the process
        // exits; log_ keeps the text across slices and attempts, so a line split over two reads is
        // still found.
        while (clock.elapsed() < 10000 && process_.state() == QProcess::Running) {
            process_.waitForReadyRead(200);
            log_ += QString::fromUtf8(process_.readAll());
            if (log_.contains("listening on"))
                return true;
        }
        // Stopped before the next attempt so that process_ can be started again.
        process_.kill();
        process_.waitForFinished(2000);
    }
    return false;
}

QString ServiceRunner::apiUrl() const { return QString("http://127.0.0.1:%1/api/v1/").arg(port_); }
QString ServiceRunner::pushUrl() const { return QString("http://127.0.0.1:%1/push/v1/").arg(port_); }

int ServiceRunner::requestCount(const QString& pathPart) const
{
    QFile log(dataDir_.path() + "/service.log");
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    int count = 0;
    // Counts lines containing a space followed by pathPart: requestCount("/push/v1/") counts each
    // line holding " /push/v1/" once.
    for (const QByteArray& line : log.readAll().split('\n'))
        if (line.contains(" " + pathPart.toUtf8()))
            ++count;
    return count;
}

qint64 ServiceRunner::relayBytes() const
{
    qint64 total = 0;
    for (QDirIterator it(dataDir_.path() + "/relay", QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        total += QFileInfo(it.next()).size();
    return total;
}

qint64 ServiceRunner::relayBytesIn() const
{
    QFile log(dataDir_.path() + "/service.log");
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    // "relay ADDRESS PUT PATH STATUS in=BYTES ..." once each upload request has ended.
    const QRegularExpression put("relay \\S+ PUT \\S+ \\d+ in=(\\d+)");
    qint64 total = 0;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QRegularExpressionMatch m = put.match(QString::fromUtf8(line));
        if (m.hasMatch())
            total += m.captured(1).toLongLong();
    }
    return total;
}
