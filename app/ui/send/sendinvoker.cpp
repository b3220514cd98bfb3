/*
 * Creates one SendInvoker on first use and builds Sender objects as its children, so senders
 * outlive their windows until cleanUp deletes the invoker. A push uses hybrid mode with a device
 * and a comment, and the other form uses upload or direct mode.
 */
#include "ui/send/sendinvoker.h"

#include "task/paramupload.h"
#include "ui/send/sender.h"

SendInvoker* SendInvoker::instance_ = nullptr;

SendInvoker* SendInvoker::instance()
{
    if (!instance_)
        instance_ = new SendInvoker();
    return instance_;
}

void SendInvoker::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

Sender* SendInvoker::create(const QString& peerDevID, const QString& comment, const TransFileStateList& list,
                            const QString& key)
{
    auto* sender = new Sender(list, ParamUpload::MODE_HYBRID, key, this);
    sender->setPeerDevID(peerDevID);
    sender->setComment(comment);
    return sender;
}

Sender* SendInvoker::create(const TransFileStateList& list, bool upload, const QString& key)
{
    return new Sender(list, upload ? ParamUpload::MODE_UPLOAD : ParamUpload::MODE_DIRECT, key, this);
}
