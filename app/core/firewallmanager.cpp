/*
 * Lazily makes the FirewallManager singleton; cleanUp deletes it and clears the pointer so a new
 * one can be made.
 */
#include "core/firewallmanager.h"

FirewallManager* FirewallManager::instance_ = nullptr;

FirewallManager* FirewallManager::instance()
{
    if (!instance_)
        instance_ = new FirewallManager();
    return instance_;
}

void FirewallManager::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}
