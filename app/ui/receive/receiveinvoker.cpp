/*
 * Keeps one lazily made invoker that parents every Receiver it creates, so each receiver lives on
 * until it deletes itself or cleanUp() deletes the invoker and its remaining children.
 */
#include "ui/receive/receiveinvoker.h"

#include "ui/receive/receiver.h"

ReceiveInvoker* ReceiveInvoker::instance_ = nullptr;

ReceiveInvoker* ReceiveInvoker::instance()
{
    if (!instance_)
        instance_ = new ReceiveInvoker();
    return instance_;
}

void ReceiveInvoker::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

Receiver* ReceiveInvoker::create(const QString& key) { return create(key, QString()); }

Receiver* ReceiveInvoker::create(const QString& key, const QString& comment)
{
    return new Receiver(key, comment, this);
}
