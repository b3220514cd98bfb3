// Starts the client with its main window and shares two sets of files for 24 hours against the
// service the environment names (TROVANTI_API_URL); once both are uploaded the shared-links
// pop-up shows their links. Used for docs/screenshots/take-share.sh.
//   trovanti-share-demo FILE|FILE... FILE|FILE...
#include <QTimer>

#include "core/commandline.h"
#include "core/singleappinstance.h"
#include "core/startupsequence.h"
#include "ui/shell/shellstartup.h"
#include "task/transfilemaker.h"
#include "ui/shell/mainwidget.h"
#include "ui/send/sender.h"
#include "ui/send/sendinvoker.h"
#include "ui/share/shareview.h"

int main(int argc, char** argv)
{
    auto* app = new SingleAppInstance(argc, argv);
    if (!app->lock()) {
        delete app;
        return -1;
    }
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 2)
        return 2;
    const CommandLine commandLine({QString::fromLocal8Bit(argv[0]), "--tray"});
    ShellStartup screens;
    StartupSequence::startServices(commandLine, screens);
    MainWidget::instance()->showWindows();
    int left = args.size();
    for (const QString& group : args) {
        Sender* sender = SendInvoker::instance()->create(
            TransFileMaker::instance()->convert(group.split('|', Qt::SkipEmptyParts)), true, QString());
        QObject::connect(sender, &QObject::destroyed, qApp, [&left] {
            if (--left == 0)
                // Once the window manager has settled the focus of the new windows.
                QTimer::singleShot(2500, qApp, [] { ShareView::instance()->show(); });
        });
        sender->run();
    }
    QTimer::singleShot(14000, qApp, &QCoreApplication::quit);
    const int status = QApplication::exec();
    StartupSequence::shutdown();
    delete app;
    return status;
}
