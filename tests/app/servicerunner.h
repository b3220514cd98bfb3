#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The real trovanti-service as a child process on a free loopback port with its own data
// directory; stopped with SIGTERM when destroyed.
class ServiceRunner {
public:
    ServiceRunner();
    ~ServiceRunner();
    ServiceRunner(const ServiceRunner&) = delete;
    ServiceRunner& operator=(const ServiceRunner&) = delete;

    // Starts the service and waits for its "listening on" line; false when it never came.
    bool start(const QStringList& extraArgs = QStringList());
    // How many requests whose path contains pathPart the service has answered so far. A request
    // is logged once its answer is out, a moment after the client may have seen it: wait for it.
    int requestCount(const QString& pathPart) const;
    // The bytes the relay holds now, over all keys.
    qint64 relayBytes() const;
    // The bytes of every upload the relay has taken in so far (what senders sent, kept or not).
    qint64 relayBytesIn() const;
    // Kills the service at once, as a crash or a pulled cable would end it.
    void kill();
    int port() const { return port_; }
    QString apiUrl() const;
    QString pushUrl() const;

private:
    QTemporaryDir dataDir_;
    QProcess process_;
    QString log_;
    int port_ = 0;
};

// A port nobody listens on right now.
int freeLoopbackPort();
