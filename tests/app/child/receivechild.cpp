// The desktop client started as "--tray" starts it, receiving one key into a folder: the client
// that the end-to-end tests kill in the middle of a receive and start again. One line per event on
// standard output: "state NAME DONE SIZE" for each per-file state, then "done" or "error TEXT".
//
//   trovanti-receive-child KEY FOLDER PEER-PORT
#include <QTextStream>

#include <cstdio>

#include "core/commandline.h"
#include "core/globalconfig.h"
#include "core/singleappinstance.h"
#include "core/startupsequence.h"
#include "ostrel/HttpServer.h"
#include "task/repeatertransfer.h"
#include "task/taskbase.h"
#include "ui/shell/mainwidget.h"
#include "ui/shell/shellstartup.h"
#include "ui/receive/receiveinvoker.h"
#include "ui/receive/receiver.h"

namespace {
void say(const QString& line)
{
    std::fputs(qPrintable(line + "\n"), stdout);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: trovanti-receive-child KEY FOLDER PEER-PORT\n", stderr);
        return 2;
    }
    auto* app = new SingleAppInstance(argc, argv);
    if (!app->lock()) {
        say("error another instance runs");
        delete app;
        return 3;
    }
    // The peer server on the port the test found free, not on the machine's 8080...
    Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(QString(argv[3]).toUInt())});
    const CommandLine commandLine({QString::fromLocal8Bit(argv[0]), "--tray"});
    ShellStartup screens;
    if (!StartupSequence::startServices(commandLine, screens)) {
        say("error start-up ended early");
        StartupSequence::shutdown();
        delete app;
        return 4;
    }
    GlobalConfig::instance()->setRecvPath(QString::fromLocal8Bit(argv[2]));
    MainWidget::instance();

    Receiver* receiver = ReceiveInvoker::instance()->create(QString::fromLocal8Bit(argv[1]));
    QObject::connect(receiver, &Receiver::endTrans, qApp, [] {
        say("done");
        qApp->exit(0);
    });
    QObject::connect(receiver, &Receiver::error, qApp, [](const QString& text) {
        say("error " + text);
        qApp->exit(1);
    });
    receiver->run();
    // The task's first file state comes after the key's lookup at the service, well after this.
    if (TaskBase* task = receiver->task()) {
        if (auto* repeater = qobject_cast<RepeaterTransfer*>(task->getRepeater())) {
            QObject::connect(repeater, &RepeaterTransfer::sendSigFileState, qApp, [](const TransFileState& state) {
                say(QString("state %1 %2 %3").arg(state.getName()).arg(state.getTransSize()).arg(state.getFileSize()));
            });
        }
    }
    const int status = QApplication::exec();
    StartupSequence::shutdown();
    delete app;
    return status;
}
