#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include "accountfixture.h"
#include "core/commandline.h"
#include "core/globalconfig.h"
#include "core/passwordencoder.h"
#include "core/startupsequence.h"
#include "modalhelper.h"
#include "modalwatchdog.h"
#include "ostrel/BaseTask.h"
#include "servicerunner.h"
#include "suites.h"
#include "tasktestutil.h"
#include "ui/account/loginoutmanager.h"
#include "ui/account/loginpopupwidget.h"
#include "ui/account/logoutwidget.h"
#include "ui/home/userinfowidget.h"
#include "ui/kit/custombutton.h"
#include "ui/settings/settingprofilepage.h"
#include "ui/settings/settingwidget.h"
#include "ui/shell/mainwidget.h"
#include "ui/shell/shellstartup.h"
#include "ui/shell/traycreator.h"

namespace {
const QString kFirst = "amber-lantern-42";
const QString kSecond = "copper-meadow-77";
const QString kUser = "ines@example.com";

// The files (under the sandbox: home, settings, database, logs, caches) that hold the password in
// any form the client could have written it: plain, scrambled as older versions stored it, base64,
// hex or UTF-16.
QStringList filesHolding(const QString& root, const QString& password)
{
    const QByteArray plain = password.toUtf8();
    const QList<QByteArray> forms = {plain, PasswordEncoder::instance()->encode(password).toUtf8(), plain.toBase64(),
                                     plain.toHex(),
                                     QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)};
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray data = readFile(path);
        ++files;
        for (const QByteArray& form : forms)
            if (data.contains(form)) {
                found << path;
                break;
            }
    }
    // Nothing looked at proves nothing.
    if (files == 0)
        found << "(no file at all under " + root + ")";
    return found;
}

// One request of another device, by hand: status and JSON body.
struct Answer {
    int status = 0;
    QJsonObject body;
};
Answer post(const QString& url, const QByteArray& authorization, const QJsonObject& body)
{
    QNetworkAccessManager network;
    QNetworkRequest ask{QUrl(url)};
    ask.setRawHeader("Content-Type", "application/json");
    ask.setRawHeader("Ostrel-Key", Ostrel::BaseTask::apiKey().c_str());
    if (!authorization.isEmpty())
        ask.setRawHeader("Authorization", authorization);
    QNetworkReply* reply = network.post(ask, QJsonDocument(body).toJson(QJsonDocument::Compact));
    Answer answer;
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
        return answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

// Another device signed in as the user: its id, password and user token.
struct OtherDevice {
    QString id, password;
    QByteArray userToken;
    QByteArray basic() const { return "Basic " + (id + ":" + password).toUtf8().toBase64(); }
};
}  // namespace

// No account password on disk: the desktop client signs up, changes the password and signs in
// through its own windows against the real service, quits and starts again, and is still signed in
// through the device's binding to the user, with no file under its home holding the password.
class TestAccountAtRest : public QObject {
    Q_OBJECT

    std::unique_ptr<ModalWatchdog> watchdog_;

    // The program's own start: services, then the main window, which signs the stored account in.
    static MainWidget* start()
    {
        static ShellStartup screens;
        if (!StartupSequence::startServices(CommandLine(QStringList{"trovanti"}), screens))
            return nullptr;
        MainWidget* main = MainWidget::instance();
        main->showWindows();
        return main;
    }
    // The program's own end: the main window closes for good (no tray), then everything goes.
    static bool stop(MainWidget* main)
    {
        QSignalSpy closed(main, &MainWidget::closedForGood);
        main->close();
        const bool ended = closed.count() == 1;
        StartupSequence::shutdown();
        return ended;
    }
    static bool waitSignedIn(bool expected)
    {
        return QTest::qWaitFor(
            [expected] {
                LogInOutManager* session = LogInOutManager::existing();
                return session && session->isLoggedIn() == expected && !session->isLoggingIn();
            },
            20000);
    }
    // The user menu of the home card, as a click on the user box opens it.
    static LogoutWidget* userMenu()
    {
        UserInfoWidget* box = UserInfoWidget::existing();
        if (!box)
            return nullptr;
        QTest::mouseClick(box, Qt::LeftButton);
        return box->menu();
    }

    // The settings of a client of this service, logging to files too (so that the search for the
    // password covers them), without a tray (so that closing the window quits).
    static void configure(const ServiceRunner& service)
    {
        GlobalConfig* config = GlobalConfig::instance();
        config->setAPIUrl(service.apiUrl());
        config->setPushUrl(service.pushUrl());
        config->setProfile("Ines Desk");
        config->setEnableFileLogFlag(true);
        config->setEnableTrayFlag(false);
        config->setDeskDiscoverableFlag(false);
    }

private slots:
    void initTestCase() { clearQuitRequest(); }
    void init()
    {
        TrayCreator::setTrayProbe([] { return false; });
        watchdog_.reset(new ModalWatchdog());
    }
    void cleanup()
    {
        TrayCreator::setTrayProbe(nullptr);
        const QStringList ended = watchdog_->ended();
        watchdog_.reset();
        QVERIFY2(ended.isEmpty(), qPrintable("unanswered modal windows: " + ended.join(", ")));
    }

    void noPasswordOnDiskAcrossRestarts()
    {
        TaskSandbox sandbox;
        const QString root = sandbox.box().root();
        ServiceRunner service;
        QVERIFY(service.start());
        configure(service);
        TaskManager::cleanUp();
        GlobalConfig::cleanUp();

        // First start: sign up through the sign-in dialog, opened from the user menu.
        MainWidget* main = start();
        QVERIFY(main);
        QVERIFY(waitSignedIn(false));
        LogoutWidget* menu = userMenu();
        QVERIFY(menu);
        QCOMPARE(menu->accountButton()->textShown(), QString("Log In"));
        ModalHelper<LoginPopUpWidget> signUp([](LoginPopUpWidget* dialog) {
            dialog->createAccountLink()->click();
            dialog->emailEditor()->setText(kUser);
            QTest::keyClicks(dialog->passwordEditor(), kFirst);
            dialog->signUpButton()->click();
        });
        menu->accountButton()->click();
        QTRY_COMPARE(signUp.count(), 1);
        QVERIFY(waitSignedIn(true));
        QCOMPARE(LogInOutManager::instance()->getUserID(), kUser);
        QCOMPARE(sandbox.stored("USERID").toString(), kUser);
        QCOMPARE(service.requestCount("/api/v1/auth/user"), 1);
        QCOMPARE(filesHolding(root, kFirst), QStringList());

        // A restart: still signed in, by the device's binding, without asking for the password.
        QVERIFY(stop(main));
        QCOMPARE(service.requestCount("/api/v1/auth/logout"), 0);
        QCOMPARE(filesHolding(root, kFirst), QStringList());
        main = start();
        QVERIFY(main);
        QVERIFY(waitSignedIn(true));
        QCOMPARE(LogInOutManager::instance()->getUserID(), kUser);
        QCOMPARE(service.requestCount("/api/v1/auth/user"), 1);

        // Meanwhile another device signs in as the same user.
        const Answer created = post(service.apiUrl() + "device/create", QByteArray(), {{"os_type", "android"}});
        QCOMPARE(created.status, 200);
        OtherDevice other{created.body["device_id"].toString(), created.body["password"].toString(), QByteArray()};
        const Answer device = post(service.apiUrl() + "auth/device", other.basic(), {});
        QCOMPARE(device.status, 200);
        const Answer user =
            post(service.apiUrl() + "auth/user", "Bearer " + device.body["access_token"].toString().toUtf8(),
                 {{"user_id", kUser}, {"password", kFirst}});
        QCOMPARE(user.status, 200);
        other.userToken = "Bearer " + user.body["access_token"].toString().toUtf8();
        QCOMPARE(post(service.apiUrl() + "user/device/list", other.userToken, {}).status, 200);

        // The password is changed in the settings, opened from the user menu: the field starts empty.
        menu = userMenu();
        QVERIFY(menu);
        QCOMPARE(menu->accountButton()->textShown(), QString("Log Out"));
        bool startedEmpty = false;
        ModalHelper<SettingWidget> settings([&startedEmpty](SettingWidget* dialog) {
            QLineEdit* field = dialog->profilePage()->passwordEditor();
            startedEmpty = field->text().isEmpty();
            QTest::keyClicks(field, kSecond);
            dialog->okButton()->click();
        });
        menu->settingsButton()->click();
        QTRY_COMPARE(settings.count(), 1);
        QVERIFY(startedEmpty);
        QTRY_COMPARE(service.requestCount("/api/v1/user/update"), 1);
        QVERIFY(LogInOutManager::instance()->isLoggedIn());
        // As the service does on a password change: the other device's session ends, and it no
        // longer renews as the user; this one stays.
        QCOMPARE(post(service.apiUrl() + "user/device/list", other.userToken, {}).status, 401);
        const Answer renewed = post(service.apiUrl() + "auth/device", other.basic(), {{"user_id", kUser}});
        QCOMPARE(renewed.status, 200);
        QVERIFY(renewed.body["user_id"].toString().isEmpty());
        QCOMPARE(filesHolding(root, kFirst), QStringList());
        QCOMPARE(filesHolding(root, kSecond), QStringList());

        // Two more restarts: signed in each time, the new password nowhere on disk.
        for (int restart = 0; restart < 2; ++restart) {
            QVERIFY(stop(main));
            main = start();
            QVERIFY(main);
            QVERIFY(waitSignedIn(true));
            QCOMPARE(LogInOutManager::instance()->getUserID(), kUser);
            QCOMPARE(filesHolding(root, kSecond), QStringList());
        }
        // The sign-up's and the other device's: no start signed in with a password.
        QCOMPARE(service.requestCount("/api/v1/auth/user"), 2);

        // "Log Out" in the user menu ends the binding: the service no longer renews this device as
        // the user, and the account is forgotten here.
        menu = userMenu();
        QVERIFY(menu);
        menu->accountButton()->click();
        QVERIFY(waitSignedIn(false));
        QTRY_COMPARE(service.requestCount("/api/v1/auth/logout"), 1);
        QVERIFY(sandbox.stored("USERID").isNull());
        const QByteArray own =
            "Basic " + (GlobalConfig::instance()->getDeviceID() + ":" + GlobalConfig::instance()->getDevicePassword())
                           .toUtf8()
                           .toBase64();
        const Answer unbound = post(service.apiUrl() + "auth/device", own, {{"user_id", kUser}});
        QCOMPARE(unbound.status, 200);
        QVERIFY(unbound.body["user_id"].toString().isEmpty());

        // Signing in again through the dialog ("Login", Return in the password field) binds the
        // device anew: the next start is signed in, still without the password on disk.
        menu = userMenu();
        QVERIFY(menu);
        QCOMPARE(menu->accountButton()->textShown(), QString("Log In"));
        ModalHelper<LoginPopUpWidget> signIn([](LoginPopUpWidget* dialog) {
            QVERIFY(!dialog->isSignUpMode());
            dialog->emailEditor()->setText(kUser);
            QTest::keyClicks(dialog->passwordEditor(), kSecond);
            QTest::keyClick(dialog->passwordEditor(), Qt::Key_Return);
        });
        menu->accountButton()->click();
        QTRY_COMPARE(signIn.count(), 1);
        QVERIFY(waitSignedIn(true));
        QCOMPARE(service.requestCount("/api/v1/auth/user"), 3);
        QCOMPARE(filesHolding(root, kSecond), QStringList());
        QVERIFY(stop(main));
        main = start();
        QVERIFY(main);
        QVERIFY(waitSignedIn(true));
        QCOMPARE(LogInOutManager::instance()->getUserID(), kUser);
        QVERIFY(stop(main));
        QCOMPARE(service.requestCount("/api/v1/auth/user"), 3);
        QCOMPARE(filesHolding(root, kFirst), QStringList());
        QCOMPARE(filesHolding(root, kSecond), QStringList());
    }

    // A settings file an older version wrote holds the password, scrambled: the first start signs
    // in with it once and removes it; later starts renew through the device's binding.
    void olderFileSignsInOnceThenForgetsThePassword()
    {
        TaskSandbox sandbox;
        const QString root = sandbox.box().root();
        ServiceRunner service;
        QVERIFY(service.start());
        configure(service);
        // What the older version left: the device's credentials, the id and the scrambled password.
        QVERIFY(AccountFixture::registerUser(kUser, kFirst));
        GlobalConfig::instance()->setUserID(kUser);
        GlobalConfig::instance()->setUserPassword(kFirst);
        TaskManager::cleanUp();
        AuthToken::cleanUp();
        GlobalConfig::cleanUp();
        QVERIFY(!sandbox.stored("DEVID").toString().isEmpty());
        QVERIFY(!sandbox.stored("USERPASSWORD").toString().isEmpty());
        QCOMPARE(filesHolding(root, kFirst).size(), 1);

        MainWidget* main = start();
        QVERIFY(main);
        QVERIFY(waitSignedIn(true));
        QCOMPARE(LogInOutManager::instance()->getUserID(), kUser);
        QCOMPARE(service.requestCount("/api/v1/auth/user"), 1);
        QVERIFY(sandbox.stored("USERPASSWORD").isNull());
        QCOMPARE(filesHolding(root, kFirst), QStringList());
        QVERIFY(stop(main));

        main = start();
        QVERIFY(main);
        QVERIFY(waitSignedIn(true));
        QCOMPARE(LogInOutManager::instance()->getUserID(), kUser);
        QVERIFY(stop(main));
        QCOMPARE(service.requestCount("/api/v1/auth/user"), 1);
        QCOMPARE(sandbox.stored("USERID").toString(), kUser);
        QCOMPARE(filesHolding(root, kFirst), QStringList());
    }
};

int runAccountAtRestTests(int argc, char** argv)
{
    TestAccountAtRest t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_accountatrest.moc"
