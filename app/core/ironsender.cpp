/*
 * Lazily created singleton; cleanUp deletes it and clears the pointer so a later instance() can
 * recreate it.
 */
#include "core/ironsender.h"

IronSender* IronSender::instance_ = nullptr;

IronSender* IronSender::instance()
{
    if (!instance_)
        instance_ = new IronSender();
    return instance_;
}

void IronSender::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}
