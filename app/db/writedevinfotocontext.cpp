/*
 * Lazily created singleton whose init() makes the devinfo folder under CachePath's path; mkpath
 * also returns true when the folder already exists.
 */
#include "db/writedevinfotocontext.h"

#include <QDir>

#include "core/cachepath.h"

WriteDevInfoToContext* WriteDevInfoToContext::instance_ = nullptr;

WriteDevInfoToContext* WriteDevInfoToContext::instance()
{
    if (!instance_)
        instance_ = new WriteDevInfoToContext();
    return instance_;
}

void WriteDevInfoToContext::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

bool WriteDevInfoToContext::init() const { return QDir().mkpath(CachePath::instance()->path() + "/devinfo"); }
