#pragma once

#include <QObject>

// Starts the sends asked for from outside: the command line ("--device", "--files") and a second
// start of the program handing its arguments over.
class SendFileAdder : public QObject {
    Q_OBJECT
public:
    static SendFileAdder* instance();
    static void cleanUp();

    // files: paths separated by "|". device "*": a send by key in a waiting window; any other
    // value: a push to that known device. Returns false when the request was refused (the user
    // was told why).
    bool addFiles(const QString& device, const QString& files);

signals:
    // A request went through: the waiting window opened or the push started.
    void started(const QString& device, const QStringList& paths);

private:
    SendFileAdder() = default;
    static SendFileAdder* instance_;
};
