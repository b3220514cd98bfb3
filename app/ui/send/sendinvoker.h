#pragma once

#include <QObject>

#include "task/transfilestatelist.h"

class Sender;

// Makes the senders and keeps them alive after their windows have gone.
class SendInvoker : public QObject {
    Q_OBJECT
public:
    static SendInvoker* instance();
    static void cleanUp();

    // A push to a known device (hybrid mode).
    Sender* create(const QString& peerDevID, const QString& comment, const TransFileStateList& list,
                   const QString& key);
    // A send by key (direct) or through the relay for a link (upload).
    Sender* create(const TransFileStateList& list, bool upload, const QString& key);

private:
    SendInvoker() = default;
    static SendInvoker* instance_;
};
