/*
 * Lazily created singleton that returns the compiled-in application version as Latin-1 text and
 * the system's product version from QSysInfo; cleanUp deletes it, and a later instance() builds a
 * new one.
 */
#include "core/infoprovider.h"

#include <QSysInfo>

#include "common/Version.h"

const char* const InfoProvider::kAppVersion = TROVANTI_VERSION;

InfoProvider* InfoProvider::instance_ = nullptr;

InfoProvider* InfoProvider::instance()
{
    if (!instance_)
        instance_ = new InfoProvider();
    return instance_;
}

void InfoProvider::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

QString InfoProvider::getAppVersion() const { return QString::fromLatin1(kAppVersion); }

QString InfoProvider::getOSVersion() const { return QSysInfo::productVersion(); }
