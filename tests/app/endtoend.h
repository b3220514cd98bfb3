#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include "servicerunner.h"

// Helpers of the end-to-end tests: the other device as a real terminal-client process, files of
// random bytes, and folders compared byte for byte.
namespace EndToEnd {

const int kWait = 30000;

// Bytes that no other file of a test shares (a seed per file).
inline QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    for (int i = size / 4 * 4; i < size; ++i)
        bytes[i] = char(generator.generate());
    return bytes;
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under root (hidden ones too) by relative path, with the SHA-256 of its bytes.
inline QMap<QString, QByteArray> digests(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path),
                     QCryptographicHash::hash(readBytes(path), QCryptographicHash::Sha256).toHex());
    }
    return files;
}

inline qint64 sizeOf(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

// A program of this project as a child process: its standard output collected, waited on for a
// line, stopped (SIGTERM, then SIGKILL) when it goes.
class Child {
public:
    Child(const QString& program, const QStringList& args, const QProcessEnvironment& env)
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
    }
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(2000);
            }
        }
    }
    // The first capture of the pattern in the output, waiting for it; empty on time-out or end.
    QString waitFor(const QRegularExpression& pattern, int timeoutMs = kWait)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const QRegularExpressionMatch m = pattern.match(QString::fromUtf8(output()));
            if (m.hasMatch())
                return m.captured(1);
            if (process.state() == QProcess::NotRunning || clock.elapsed() > timeoutMs)
                return QString();
            process.waitForReadyRead(50);
        }
    }
    // Waits for the end; the exit code, or -1 when it did not end or crashed.
    int finish(int timeoutMs = kWait)
    {
        if (process.state() != QProcess::NotRunning && !process.waitForFinished(timeoutMs))
            return -1;
        output();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    const QByteArray& output()
    {
        out += process.readAll();
        return out;
    }

    QProcess process;
    QByteArray out;
};

// The terminal client as another device: its own data directory and peer port, this service.
inline QProcessEnvironment terminalClientEnv(const QProcessEnvironment& base, const ServiceRunner& service,
                                             const QString& dataDir)
{
    QProcessEnvironment env = base;
    env.insert("TROVANTI_API_URL", service.apiUrl());
    env.insert("TROVANTI_PUSH_URL", service.pushUrl());
    env.insert("TROVANTI_DATA_DIR", dataDir);
    env.insert("TROVANTI_PEER_PORT", QString::number(freeLoopbackPort()));
    env.insert("TROVANTI_ANALYTICS_URL", "");
    return env;
}

inline QString cliBin() { return TROVANTI_CLI_BIN; }
const QRegularExpression kKeyLine("key: (\\d{6})");

}  // namespace EndToEnd
