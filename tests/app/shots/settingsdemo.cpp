// Starts the client as "--tray" does and opens one settings or account dialog; used to take their
// screenshots (docs/screenshots/take-settings.sh). With an account given, the account is made at
// the service and signed in first, so the profile page shows it.
//   trovanti-settings-demo profile|preference|information|login|signup|delete [USER PASSWORD]
//   trovanti-settings-demo login-refused (a sign-in the service refuses, with its message)
//   trovanti-settings-demo editor PICTURE
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "core/commandline.h"
#include "core/singleappinstance.h"
#include "core/startupsequence.h"
#include "ui/shell/shellstartup.h"
#include "task/paramreguser.h"
#include "task/taskmanager.h"
#include "ui/account/deleteuserwidget.h"
#include "ui/account/loginoutmanager.h"
#include "ui/account/loginpopupwidget.h"
#include "ui/shell/mainwidget.h"
#include "ui/settings/selectprofilethumbwidget.h"
#include "ui/settings/settingwidget.h"
#include "ui/taskresultrelay.h"

namespace {
// Opens the dialog the scene names and brings it to the front. The login dialog is a shared
// instance, prepared with init() and filled with sample text; every other dialog is created anew
// with the main window as parent.
void openScene(const QString& scene)
{
    QDialog* window = nullptr;
    if (scene == "login" || scene == "signup" || scene == "login-refused") {
        LoginPopUpWidget* login = LoginPopUpWidget::instance(MainWidget::existing());
        login->init();
        // login-refused shows the sign-in form, not sign-up.
        login->setSignUpMode(scene == "signup");
        login->emailEditor()->setText("mina.park@example.com");
        login->passwordEditor()->setText("not-shown-in-clear");
        // Puts the cursor back at the start of the filled password field.
        login->passwordEditor()->setCursorPosition(0);
        window = login;
        // Half a second after showing, the Login button is clicked, so the service's refusal
        // appears in the dialog.
        if (scene == "login-refused")
            QTimer::singleShot(500, login->loginButton(), &QPushButton::click);
    } else if (scene == "delete") {
        window = new DeleteUserWidget(MainWidget::existing());
    } else if (scene == "editor") {
        // The picture comes from the third argument (index 0 is the program, 1 the scene); without
        // it the image is null.
        window = new SelectProfileThumbWidget(QImage(QCoreApplication::arguments().value(2)), MainWidget::existing());
    } else {
        // "profile", and any scene not named above, opens the settings on their default page.
        auto* settings = new SettingWidget(MainWidget::existing());
        if (scene == "preference")
            settings->selectPage(SettingWidget::PreferencePage);
        else if (scene == "information")
            settings->selectPage(SettingWidget::InformationPage);
        window = settings;
    }
    window->show();
    window->raise();
    window->activateWindow();
}
}  // namespace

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
    MainWidget::instance();
    // The editor's third argument is a picture, not an account, so it never signs in.
    if (args.size() >= 3 && scene != "editor") {
        TaskResultRelay registered;
        // Registers the user at the service, waiting at most 5 s. The connection is made before
        // login() so the log-state signal cannot be missed, and each time that signal fires the
        // scene is opened.
        TaskManager::instance()->runTask(ParamRegUser(args[1], args[2]), &registered);
        registered.waitFinished(5000);
        QObject::connect(LogInOutManager::instance(), &LogInOutManager::sendLogState, qApp,
                         [scene] { openScene(scene); });
        LogInOutManager::instance()->login(args[1], args[2]);
    } else {
        openScene(scene);
    }
    QTimer::singleShot(9000, qApp, &QCoreApplication::quit);
    const int status = QApplication::exec();
    StartupSequence::shutdown();
    delete app;
    return status;
}
