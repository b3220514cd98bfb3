/*
 * Owns the process-wide FileLog behind two mutexes. instanceMutex_ guards creation, deletion and
 * writeIfRunning, and mutex_ guards the log and enabled_. Where both are held, as in
 * writeIfRunning and in cleanUp through the destructor, instanceMutex_ is taken first.
 */
#include "core/filelogwriter.h"

#include <QDir>
#include <QMutexLocker>

#include "core/cachepath.h"
#include "core/filelog.h"
#include "core/globalconfig.h"

FileLogWriter* FileLogWriter::instance_ = nullptr;
QMutex FileLogWriter::instanceMutex_;

FileLogWriter* FileLogWriter::instance()
{
    QMutexLocker lock(&instanceMutex_);
    if (!instance_)
        instance_ = new FileLogWriter();
    return instance_;
}

void FileLogWriter::cleanUp()
{
    QMutexLocker lock(&instanceMutex_);
    delete instance_;
    instance_ = nullptr;
}

FileLogWriter::~FileLogWriter()
{
    QMutexLocker lock(&mutex_);
    delete log_;
    log_ = nullptr;
}

QString FileLogWriter::logDirectory() { return CachePath::instance()->path() + "/log"; }

void FileLogWriter::init()
{
    // This is checked before locking: with the setting off, enabled_ stays false and every later
    // write is dropped.
    if (!GlobalConfig::instance()->getEnableFileLogFlag())
        return;
    QMutexLocker lock(&mutex_);
    enabled_ = true;
    const QString dir = logDirectory();
    QDir().mkpath(dir);
    // A second init replaces the open log with a fresh one.
    delete log_;
    log_ = new FileLog(dir + "/snd", kMaxFiles, kMaxSize);
    log_->open();
}

void FileLogWriter::write(const QString& text)
{
    QMutexLocker lock(&mutex_);
    if (enabled_ && log_)
        log_->write(text);
}

void FileLogWriter::writeIfRunning(const QString& text)
{
    QMutexLocker lock(&instanceMutex_);
    if (instance_)
        instance_->write(text);
}
