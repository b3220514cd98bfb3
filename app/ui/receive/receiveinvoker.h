#pragma once

#include <QObject>

class Receiver;

// Makes the receivers and keeps them alive after their windows have gone.
class ReceiveInvoker : public QObject {
    Q_OBJECT
public:
    static ReceiveInvoker* instance();
    static void cleanUp();

    Receiver* create(const QString& key);
    Receiver* create(const QString& key, const QString& comment);

private:
    ReceiveInvoker() = default;
    static ReceiveInvoker* instance_;
};
