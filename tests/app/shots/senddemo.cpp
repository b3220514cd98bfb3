// Starts the client as "--tray" does and opens one window of the send and receive flows with
// sample content; used to take their screenshots (docs/screenshots/take-send.sh).
//   trovanti-send-demo send-empty|send-files|receive|terms [FILE...]
#include <QTimer>

#include "core/commandline.h"
#include "core/singleappinstance.h"
#include "core/startupsequence.h"
#include "ui/shell/shellstartup.h"
#include "ui/receive/linksharingtermsdialog.h"
#include "ui/shell/mainwidget.h"
#include "ui/receive/receivewidget.h"
#include "ui/send/sendfilewidget.h"

// The first argument names the window; for send-files the rest are the files added to it.
int main(int argc, char** argv)
{
    auto* app = new SingleAppInstance(argc, argv);
    if (!app->lock()) {
        delete app;
        return -1;
    }
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString scene = args.value(0);
    const CommandLine commandLine({QString::fromLocal8Bit(argv[0]), "--tray"});
    ShellStartup screens;
    StartupSequence::startServices(commandLine, screens);
    // The main window is created but not shown, so that MainWidget::existing() gives the dialogs a
    // parent.
    MainWidget::instance();
    QDialog* window = nullptr;
    // Any scene starting with "send" opens the send window; only "send-files" fills it, so
    // "send-empty" shows it empty.
    if (scene.startsWith("send")) {
        auto* send = new SendFileWidget(MainWidget::existing());
        if (scene == "send-files")
            send->addFileList(args.mid(1));
        window = send;
    } else if (scene == "receive") {
        window = new ReceiveWidget(MainWidget::existing());
    } else if (scene == "terms") {
        window = new LinkSharingTermsDialog(
            MainWidget::existing(),
            QString::fromUtf8("Velora Link Sharing Terms\n\nFiles shared through a Velora link are kept by Velora "
                              "for 24 hours and then removed. By receiving them you agree that Velora may record "
                              "the time of the download and the address it was made from, to stop misuse.\n\n"
                              "Velora does not look into the files and is not responsible for what they contain."));
    }
    // An unknown or missing scene ends with 2 without showing anything.
    if (!window)
        return 2;
    window->show();
    // Nine seconds of event loop, then quit and the services' shutdown.
    QTimer::singleShot(9000, qApp, &QCoreApplication::quit);
    const int status = QApplication::exec();
    StartupSequence::shutdown();
    delete app;
    return status;
}
