/*
 * Singleton that holds a copy of the user's device list; isContain scans the list in order,
 * comparing device IDs.
 */
#include "core/mydevlistmanager.h"

MyDevListManager* MyDevListManager::instance_ = nullptr;

MyDevListManager* MyDevListManager::instance()
{
    if (!instance_)
        instance_ = new MyDevListManager();
    return instance_;
}

void MyDevListManager::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

void MyDevListManager::update(const DevInfoMyList& list)
{
    // Guards against self-assignment when handed its own list().
    if (&list == &list_)
        return;
    list_ = list;
}

void MyDevListManager::clear() { list_.clearAll(); }

bool MyDevListManager::isContain(const QString& devId) const
{
    // An empty ID never matches, even if an entry has an empty ID.
    if (devId.isEmpty())
        return false;
    for (int i = 0; i < list_.count(); ++i)
        if (list_.getAt(i).getDeviceID() == devId)
            return true;
    return false;
}
