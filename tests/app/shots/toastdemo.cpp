// Starts the client as "--tray" does and shows three toasts at once, as three pushed keys in a
// row would; used to take the screenshots of the toasts (docs/screenshots/take.sh).
#include <QDateTime>
#include <QTimer>

#include "core/commandline.h"
#include "core/singleappinstance.h"
#include "core/startupsequence.h"
#include "ui/shell/shellstartup.h"
#include "db/notificationcontain.h"
#include "ui/shell/mainwidget.h"
#include "ui/toast/toastmanager.h"

int main(int argc, char** argv)
{
    auto* app = new SingleAppInstance(argc, argv);
    if (!app->lock()) {
        delete app;
        return -1;
    }
    const CommandLine commandLine({QString::fromLocal8Bit(argv[0]), "--tray"});
    ShellStartup screens;
    StartupSequence::startServices(commandLine, screens);
    // Created, not shown: only the toasts appear.
    MainWidget::instance();
    const QDateTime now = QDateTime::currentDateTime();
    // Each push has a device profile, a comment (empty for the last), a file count and a total
    // size in bytes.
    const struct {
        const char* profile;
        const char* comment;
        int count;
        qint64 size;
    } pushes[] = {
        {"Mina's Phone", "Photos from the trip, the rest follows tonight", 24, 187654321},
        {"Office Desktop", "Quarterly report and the slides for Monday's meeting with the whole team", 2, 5242880},
        {"Jonas' Laptop", "", 1, 73400320},
    };
    // Incremented per push, so the keys are 314159, 314160 and 314161.
    int key = 314159;
    for (const auto& push : pushes) {
        // All three come from "D-demo", stamped now and expiring in 600 s.
        const RecptKeyInfo info(QString::number(key++), QString::fromUtf8(push.profile), "D-demo", now,
                                now.addSecs(600), push.count, push.size, QString::fromUtf8(push.comment), QByteArray());
        ToastManager::instance()->addNotification(NotificationContain(info, now));
    }
    QTimer::singleShot(9000, qApp, &QCoreApplication::quit);
    const int status = QApplication::exec();
    StartupSequence::shutdown();
    delete app;
    return status;
}
