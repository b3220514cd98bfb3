/*
 * Runs the receiving end of the second-start messages. init creates two servers whose
 * newConnection signals lead to readShowOn and readFile. Each slot takes one pending socket, waits
 * briefly for data, checks it and emits a signal; the socket deletes itself on disconnect, or
 * through ReleaseWhenClosed when it has already closed. The file socket gathers the whole message
 * until the peer closes, within kMessageTimeoutMs and kMaxMessageBytes, and only then parses it.
 */
#include "core/localipcserver.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "core/log.h"

const char* const LocalIPCServer::kShowOnName = "trovantishowOn";
const char* const LocalIPCServer::kFileName = "trovantifile";

LocalIPCServer* LocalIPCServer::instance_ = nullptr;

namespace {

// A peer that has already gone never emits disconnected() again; release such sockets here.
struct ReleaseWhenClosed {
    QLocalSocket* socket;
    // Runs on every return path of the read slots; a socket that is still connected is left to the
    // disconnected connection made in takeConnection.
    ~ReleaseWhenClosed()
    {
        if (socket->state() == QLocalSocket::UnconnectedState)
            socket->deleteLater();
    }
};

}  // namespace

LocalIPCServer* LocalIPCServer::instance()
{
    if (!instance_)
        instance_ = new LocalIPCServer();
    return instance_;
}

void LocalIPCServer::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

LocalIPCServer::~LocalIPCServer()
{
    delete fileServer_;
    delete showOnServer_;
}

QString LocalIPCServer::socketPath(const QString& name)
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/" + name;
}

bool LocalIPCServer::init()
{
    // Deleting first makes init repeatable without leaking the previous pair of servers.
    delete fileServer_;
    delete showOnServer_;
    fileServer_ = new QLocalServer(this);
    showOnServer_ = new QLocalServer(this);
    connect(fileServer_, &QLocalServer::newConnection, this, &LocalIPCServer::readFile);
    connect(showOnServer_, &QLocalServer::newConnection, this, &LocalIPCServer::readShowOn);

    const QString filePath = socketPath(kFileName);
    const QString showPath = socketPath(kShowOnName);
    // Clears a leftover socket file, which would otherwise make listen fail because the address is
    // in use.
    QLocalServer::removeServer(filePath);
    QLocalServer::removeServer(showPath);
    // Only this user may connect.
    fileServer_->setSocketOptions(QLocalServer::UserAccessOption);
    showOnServer_->setSocketOptions(QLocalServer::UserAccessOption);
    const bool fileOk = fileServer_->listen(filePath);
    const bool showOk = showOnServer_->listen(showPath);
    // Both listens always run, and one failure makes the whole result false.
    return fileOk && showOk;
}

QLocalSocket* LocalIPCServer::takeConnection(QLocalServer* server)
{
    QLocalSocket* socket = server ? server->nextPendingConnection() : nullptr;
    // Every socket taken here is scheduled for deletion once its peer disconnects.
    if (socket)
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    return socket;
}

void LocalIPCServer::readShowOn()
{
    QLocalSocket* socket = takeConnection(showOnServer_);
    if (!socket)
        return;
    ReleaseWhenClosed release{socket};
    // Waits once, for at most kFirstDataWaitMs, when the byte did not arrive with the connection.
    if (socket->bytesAvailable() == 0)
        socket->waitForReadyRead(kFirstDataWaitMs);
    const QByteArray data = socket->readAll();
    if (data.isEmpty() || data.at(0) != '\x01')
        return;
    Log::getLog(Log::Both) << "LocalIPCServer: show request\n";
    emit showOnRequested();
}

void LocalIPCServer::readFile()
{
    QLocalSocket* socket = takeConnection(fileServer_);
    if (!socket)
        return;
    ReleaseWhenClosed release{socket};
    // A long file list can arrive in several pieces; the sender closes when it is done, so read
    // until then (bounded) rather than act on a truncated list that may name other files.
    QElapsedTimer clock;
    clock.start();
    if (socket->bytesAvailable() == 0)
        socket->waitForReadyRead(kFirstDataWaitMs);
    QByteArray data = socket->readAll();
    if (data.isEmpty())
        return;
    // The wait shrinks as the 3000 ms budget is used: for example, after 1200 ms the next wait is
    // at most 1800 ms.
    while (socket->state() == QLocalSocket::ConnectedState && data.size() <= kMaxMessageBytes) {
        const int left = kMessageTimeoutMs - static_cast<int>(clock.elapsed());
        if (left <= 0 || !socket->waitForReadyRead(left))
            break;
        data += socket->readAll();
    }
    // Picks up bytes that arrived together with the close.
    data += socket->readAll();
    // A socket still connected here means the deadline or the size limit ended the loop, not the
    // sender.
    if (socket->state() == QLocalSocket::ConnectedState || data.size() > kMaxMessageBytes) {
        Log::getLog(Log::Both) << "LocalIPCServer: incomplete file request dropped\n";
        return;
    }
    QString deviceId;
    QString fileList;
    if (!parseFileMessage(data, &deviceId, &fileList)) {
        Log::getLog(Log::Both) << "LocalIPCServer: malformed file request ignored\n";
        return;
    }
    Log::getLog(Log::Both) << "LocalIPCServer: files for device \"" << deviceId << "\": " << fileList << "\n";
    emit filesRequested(deviceId, fileList);
}

bool LocalIPCServer::parseFileMessage(const QByteArray& data, QString* deviceId, QString* fileList)
{
    // Halving the size drops an odd trailing byte: for example, 11 bytes give 5 characters.
    const QString text(reinterpret_cast<const QChar*>(data.constData()), data.size() / 2);
    // A ">>" inside the list gives three parts, so the message is rejected.
    const QStringList parts = text.split(">>", Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return false;
    *deviceId = parts.at(0);
    *fileList = parts.at(1);
    return true;
}
