/*
 * Drives the account UI against the service reached through AccountFixture: the sign-in and
 * sign-up dialog, the session manager's sign-in state signal, the user menu's log-out button, the
 * delete-user dialog and the start-up path that signs in from stored settings. Each slot builds
 * its own fixture. It then works the widgets with clicks and key presses and checks three things:
 * widget state, what the settings sandbox holds under keys such as USERID, USERPASSWORD and
 * LASTUSERPUTNAME, and how many requests the service counted per path. Unreachable-service cases
 * point the API URL at a loopback port from freeLoopbackPort. runAccountDialogsTests hands the
 * whole class to QTest::qExec.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "accountfixture.h"
#include "core/singleappinstance.h"
#include "core/filelogwriter.h"
#include "core/loginchecker.h"
#include "modalhelper.h"
#include "ostrel/AuthTokenValue.h"
#include "task/authtoken.h"
#include "task/paramchangepassword.h"
#include "eventwords.h"
#include "suites.h"
#include "task/taskchangepassword.h"
#include "task/taskdetail.h"
#include "ui/failurereason.h"
#include "ui/account/deleteuserwidget.h"
#include "ui/kit/custombutton.h"
#include "ui/account/logoutwidget.h"

namespace {
// Shared password of 13 characters, above the 8-character minimum the dialog enforces, so only the
// rows that want a short password trip that check.
const QString kPassword = "correct-horse";

// Counts live tasks by QObject::inherits, which matches the class name and any subclass.
// deleteAccount uses it to prove a single unregister task was queued.
int tasksOf(const char* className)
{
    int n = 0;
    for (TaskBase* task : TaskManager::instance()->tasks())
        if (task->inherits(className))
            ++n;
    return n;
}

// What a restart forgets: everything the engine holds in memory but the device's credentials.
void forgetSession()
{
    Ostrel::AuthTokenValue* token = AuthToken::instance()->getToken();
    // lock_guard calls lock() on the timed mutex, so this blocks with no timeout until any task
    // holding the token lets go. The fields are then cleared without racing a reader.
    std::lock_guard<std::timed_mutex> guard(token->lock);
    token->authToken.clear();
    token->userId.clear();
    token->userPassword.clear();
}

// LoginPopUpWidget is a singleton reused by every slot. init() runs before show() so each test
// gets the dialog as settings describe it: sign-in mode, the remembered name in the email field
// and the remember box checked, as signUpSignsIn and rememberAccount assert.
LoginPopUpWidget* shownDialog()
{
    LoginPopUpWidget* dialog = LoginPopUpWidget::instance();
    dialog->init();
    dialog->show();
    return dialog;
}

// setText bypasses the keyboard. Tests that need the dialog's reaction to typing, such as clearing
// a message, use QTest::keyClick instead.
void fill(LoginPopUpWidget* dialog, const QString& id, const QString& password)
{
    dialog->emailEditor()->setText(id);
    dialog->passwordEditor()->setText(password);
}
}  // namespace

// The sign-in and sign-up dialog, the session manager, the user menu's sign-out and the account
// deletion, against the real service.
class TestAccountDialogs : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this once before the first test slot.
    void initTestCase() { clearQuitRequest(); }

    // The create-account link swaps the controls: the sign-up button and terms link appear, and
    // the remember box and forgot link hide. A valid new address must close the dialog as accepted
    // and report signed-in once. It must store the id, a device id and the last-used name but no
    // password. The service must then accept the pair, which proves the account exists there.
    void signUpSignsInAndStoresTheAccount()
    {
        AccountFixture fixture;
        QVERIFY(fixture.started());
        LoginPopUpWidget* dialog = shownDialog();
        QVERIFY(!dialog->isSignUpMode());
        QVERIFY(dialog->loginButton()->isVisibleTo(dialog));
        QVERIFY(!dialog->signUpButton()->isVisibleTo(dialog));
        dialog->createAccountLink()->click();
        QVERIFY(dialog->isSignUpMode());
        QVERIFY(dialog->signUpButton()->isVisibleTo(dialog));
        QVERIFY(dialog->termsLink()->isVisibleTo(dialog));
        QVERIFY(!dialog->rememberBox()->isVisibleTo(dialog));
        QVERIFY(!dialog->forgotLink()->isVisibleTo(dialog));
        QCOMPARE(dialog->passwordEditor()->echoMode(), QLineEdit::Password);

        // The spy exists before the click so the one sign-in notification is caught; a second
        // emission would fail the count of 1.
        QSignalSpy state(LogInOutManager::instance(), &LogInOutManager::sendLogState);
        fill(dialog, "nora@example.com", kPassword);
        dialog->signUpButton()->click();
        // QTRY polls the event loop, so the network replies are processed while waiting up to 20
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 20000);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(state.count(), 1);
        QVERIFY(state.first().at(0).toBool());
        LogInOutManager* session = LogInOutManager::instance();
        QVERIFY(session->isLoggedIn());
        QCOMPARE(session->getUserID(), QString("nora@example.com"));
        // Only the id is stored: the device's binding keeps the account signed in.
        QCOMPARE(fixture.sandbox().stored("USERID").toString(), QString("nora@example.com"));
        QVERIFY(fixture.sandbox().stored("USERPASSWORD").isNull());
        QVERIFY(!fixture.sandbox().stored("DEVID").toString().isEmpty());
        QCOMPARE(fixture.sandbox().stored("LASTUSERPUTNAME").toString(), QString("nora@example.com"));
        // Once accepted, the typed password is not left in the widget.
        QVERIFY(dialog->passwordEditor()->text().isEmpty());
        QVERIFY(fixture.serviceAccepts("nora@example.com", kPassword));
    }

    // Each row gives the address to register, whether the service can be reached, and the exact
    // text the error label must show.
    void signUpFailures_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("message");
        QTest::newRow("address taken") << "taken@example.com" << true << "Your Email Already Exists";
        QTest::newRow("address the service refuses") << "no spaces@example.com" << true << "Enter A Valid Email Format";
        // The service being down is no fault of the name.
        QTest::newRow("service unreachable") << "new@example.com" << false << "Network Error";
    }

    // The message is compared right after the click, without polling. The sign-up click must
    // therefore have its outcome, network failure included, by the time click() returns, unlike
    // sign-in, which later tests wait for.
    void signUpFailures()
    {
        QFETCH(QString, id);
        QFETCH(bool, reachable);
        QFETCH(QString, message);
        AccountFixture fixture;
        QVERIFY(fixture.started());
        // Registered first so the "address taken" row collides with an existing account; the other
        // rows use addresses nobody holds.
        QVERIFY(fixture.registerUser("taken@example.com", kPassword));
        // With the API on a loopback port from freeLoopbackPort, the request cannot connect, which
        // the row expects to read "Network Error".
        if (!reachable)
            GlobalConfig::instance()->setAPIUrl(QString("http://127.0.0.1:%1/api/v1/").arg(freeLoopbackPort()));
        LoginPopUpWidget* dialog = shownDialog();
        dialog->setSignUpMode(true);
        fill(dialog, id, kPassword);
        dialog->signUpButton()->click();
        QCOMPARE(dialog->errorLabel()->text(), message);
        QVERIFY(dialog->isVisible());
        // After a failure the form stays usable and nothing reaches the settings.
        QVERIFY(dialog->signUpButton()->isEnabled());
        QVERIFY(dialog->emailEditor()->isEnabled());
        QVERIFY(!LogInOutManager::instance()->isLoggedIn());
        QVERIFY(fixture.sandbox().stored("USERID").isNull());
        QVERIFY(fixture.sandbox().stored("USERPASSWORD").isNull());
        // Typing again clears the message.
        QTest::keyClick(dialog->emailEditor(), Qt::Key_A);
        QVERIFY(dialog->errorLabel()->text().isEmpty());
    }

    // With the service down, sign-in says so instead of blaming the address or the password.
    void signInWithServiceDownSaysNetworkError()
    {
        // No account is registered: the request must fail to connect before the service could
        // judge the address.
        AccountFixture fixture;
        QVERIFY(fixture.started());
        GlobalConfig::instance()->setAPIUrl(QString("http://127.0.0.1:%1/api/v1/").arg(freeLoopbackPort()));
        LoginPopUpWidget* dialog = shownDialog();
        fill(dialog, "omar@example.com", kPassword);
        dialog->loginButton()->click();
        // The login button is disabled while an attempt runs (signInAndOut checks this), so its
        // re-enabling marks the end of the attempt. Only then is the message read; 30 seconds
        // allows for a slow connection failure.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->loginButton()->isEnabled(), 30000);
        QCOMPARE(dialog->errorLabel()->text(), QString("Network Error"));
        QVERIFY(dialog->isVisible());
        QVERIFY(!LogInOutManager::instance()->isLoggedIn());
    }

    void signInAndOut()
    {
        AccountFixture fixture;
        QVERIFY(fixture.started());
        // Everything the program logs goes to the file, which must never hold a typed password.
        GlobalConfig::instance()->setEnableFileLogFlag(true);
        // Logging is switched on and the writer initialised before any request, so the whole
        // exchange lands in the file checked at the end.
        FileLogWriter::instance()->init();
        QVERIFY(fixture.registerUser("omar@example.com", kPassword));
        LoginPopUpWidget* dialog = shownDialog();

        // A wrong password: the service says no, the dialog says so and stores nothing.
        fill(dialog, "omar@example.com", "not-the-password");
        dialog->loginButton()->click();
        // Checked with no wait: sign-in runs asynchronously and disables the button until the
        // service answers.
        QVERIFY(!dialog->loginButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(dialog->errorLabel()->text(), QString("Incorrect Email Or Password"), 20000);
        QVERIFY(dialog->loginButton()->isEnabled());
        QVERIFY(dialog->isVisible());
        // A refused sign-in writes no id.
        QVERIFY(fixture.sandbox().stored("USERID").isNull());

        // Return in the password field presses "Login".
        fill(dialog, "omar@example.com", kPassword);
        QTest::keyClick(dialog->passwordEditor(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 20000);
        QVERIFY(LogInOutManager::instance()->isLoggedIn());
        // The signed-in id is also visible through GlobalConfig, not only the session manager.
        QCOMPARE(GlobalConfig::instance()->getUserID(), QString("omar@example.com"));
        QVERIFY(fixture.sandbox().stored("USERPASSWORD").isNull());

        // The user menu now offers "Log Out": it signs out at the service and forgets the account.
        // The menu deletes itself when it closes.
        QPointer<LogoutWidget> menu = new LogoutWidget;
        // A menu built while signed in offers "Log Out" on its account button.
        QVERIFY(menu->signedIn());
        QCOMPARE(menu->accountButton()->textShown(), QString("Log Out"));
        QSignalSpy state(LogInOutManager::instance(), &LogInOutManager::sendLogState);
        menu->show();
        menu->accountButton()->click();
        // QPointer turns null when the menu deletes itself, so this waits for the self-deletion on
        // close.
        QTRY_VERIFY(!menu);
        // Sign-out reports through the same sendLogState signal, here with false; exactly one
        // emission is expected.
        QTRY_COMPARE_WITH_TIMEOUT(state.count(), 1, 20000);
        QCOMPARE(state.last().at(0).toBool(), false);
        QVERIFY(!LogInOutManager::instance()->isLoggedIn());
        QVERIFY(LogInOutManager::instance()->getUserID().isEmpty());
        // Beyond the session, GlobalConfig must hold no user info afterwards.
        QVERIFY(!GlobalConfig::instance()->containUserInfo());
        QVERIFY(fixture.sandbox().stored("USERPASSWORD").isNull());
        // Polled, because the logout request is counted by the service independently of the local
        // state change.
        QTRY_COMPARE(fixture.service().requestCount("/api/v1/auth/logout"), 1);
        // A menu built after sign-out reads the state when it is built and offers "Log In".
        auto* after = new LogoutWidget;
        QCOMPARE(after->accountButton()->textShown(), QString("Log In"));
        delete after;

        // The writer is shut down before the file is read, so the checks see everything it wrote.
        FileLogWriter::cleanUp();
        const QByteArray log = readFile(fixture.sandbox().box().dataDir() + "/log/snd_0.log");
        // The sign-in requests must be in the log at all; otherwise the two absence checks below
        // would pass on an empty file.
        QVERIFY(log.contains("auth/user"));
        QVERIFY(!log.contains(kPassword.toUtf8()));
        QVERIFY(!log.contains("not-the-password"));
    }

    // Rows pair the remember box's state with the LASTUSERPUTNAME value expected after signing in:
    // the address when checked, an empty string when not.
    void rememberAccount_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("stored");
        QTest::newRow("checked") << true << "pia@example.com";
        QTest::newRow("unchecked") << false << "";
    }

    void rememberAccount()
    {
        QFETCH(bool, remember);
        QFETCH(QString, stored);
        AccountFixture fixture;
        QVERIFY(fixture.started());
        QVERIFY(fixture.registerUser("pia@example.com", kPassword));
        // An earlier name is stored first so the prefilled field can be checked. In the unchecked
        // row it must be replaced by an empty value, not kept.
        GlobalConfig::instance()->setLastPutUserName("someone-before@example.com");
        LoginPopUpWidget* dialog = shownDialog();
        QCOMPARE(dialog->emailEditor()->text(), QString("someone-before@example.com"));
        QVERIFY(dialog->rememberBox()->isChecked());
        dialog->rememberBox()->setChecked(remember);
        fill(dialog, "pia@example.com", kPassword);
        dialog->loginButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 20000);
        QCOMPARE(fixture.sandbox().stored("LASTUSERPUTNAME").toString(), stored);
        // The next opening offers what was remembered, with the box checked again.
        dialog = shownDialog();
        QCOMPARE(dialog->emailEditor()->text(), stored);
        QVERIFY(dialog->rememberBox()->isChecked());
    }

    // What the dialog refuses never reaches the service.
    void invalidInputNeverReachesTheService_data()
    {
        QTest::addColumn<bool>("signUp");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("sign-in, no @") << false << "mina.example.com" << kPassword << "Enter A Valid Email Format";
        QTest::newRow("sign-in, empty") << false << "" << kPassword << "Enter A Valid Email Format";
        QTest::newRow("sign-in, 7 characters") << false << "mina@example.com"
                                               << "1234567"
                                               << "Password Is At Least 8 Characters";
        QTest::newRow("sign-up, no @") << true << "mina.example.com" << kPassword << "Enter A Valid Email Format";
        QTest::newRow("sign-up, 7 characters") << true << "mina@example.com"
                                               << "1234567"
                                               << "Password Is At Least 8 Characters";
    }

    // Zero queued tasks and zero requests on both the sign-in and register paths show that
    // validation happens in the dialog, before any task is made. No last-used name is saved
    // either.
    void invalidInputNeverReachesTheService()
    {
        QFETCH(bool, signUp);
        QFETCH(QString, id);
        QFETCH(QString, password);
        QFETCH(QString, message);
        AccountFixture fixture;
        QVERIFY(fixture.started());
        LoginPopUpWidget* dialog = shownDialog();
        dialog->setSignUpMode(signUp);
        fill(dialog, id, password);
        (signUp ? dialog->signUpButton() : dialog->loginButton())->click();
        QCOMPARE(dialog->errorLabel()->text(), message);
        QVERIFY(dialog->isVisible());
        QCOMPARE(TaskManager::instance()->taskCount(), 0);
        QCOMPARE(fixture.service().requestCount("/api/v1/auth/user"), 0);
        QCOMPARE(fixture.service().requestCount("/api/v1/user/register"), 0);
        QVERIFY(fixture.sandbox().stored("LASTUSERPUTNAME").isNull());
    }

    // Only focus moves are checked and no request is made, so the fixture's start is not verified.
    void keys()
    {
        AccountFixture fixture;
        LoginPopUpWidget* dialog = shownDialog();
        // Keyboard focus only goes to widgets of the active window, hence activating it and
        // polling each focus check with QTRY.
        dialog->activateWindow();
        dialog->emailEditor()->setFocus();
        QTRY_VERIFY(dialog->emailEditor()->hasFocus());
        // Sign-in tab order: email, then password, then the login button.
        QTest::keyClick(dialog->emailEditor(), Qt::Key_Tab);
        QTRY_VERIFY(dialog->passwordEditor()->hasFocus());
        QTest::keyClick(dialog->passwordEditor(), Qt::Key_Tab);
        QTRY_VERIFY(dialog->loginButton()->hasFocus());
        dialog->setSignUpMode(true);
        dialog->emailEditor()->setFocus();
        // In sign-up mode, Return in the email field moves to the password field, and Tab from
        // there reaches the sign-up button.
        QTest::keyClick(dialog->emailEditor(), Qt::Key_Return);
        QTRY_VERIFY(dialog->passwordEditor()->hasFocus());
        QTest::keyClick(dialog->passwordEditor(), Qt::Key_Tab);
        QTRY_VERIFY(dialog->signUpButton()->hasFocus());
        // Closed so the singleton does not carry the sign-up mode or focus state into later slots.
        dialog->close();
    }

    // A settings file an older version wrote holds the password, scrambled: it signs in once and is
    // removed; every later start renews through the device's binding to the user, without it.
    void storedAccountSignsInThroughTheSession()
    {
        AccountFixture fixture;
        QVERIFY(fixture.started());
        QVERIFY(fixture.registerUser("ravi@example.com", kPassword));
        // Writes an id and password the way settings once held them. The two checks below show the
        // stored value is present but is not the plain password.
        GlobalConfig::instance()->setUserID("ravi@example.com");
        GlobalConfig::instance()->setUserPassword(kPassword);
        const QString raw = fixture.sandbox().stored("USERPASSWORD").toString();
        QVERIFY(!raw.isEmpty());
        QVERIFY(!raw.contains(kPassword));

        // Stands in for a program start. It resets LogInChecker's retries and wires it to the
        // session through two callbacks: one asks whether the user is signed in, the other signs
        // in. It calls signInStored and waits up to 20 seconds for one state signal. It then tears
        // the checker down and resets the retries again so the next round starts clean. True only
        // when a signal came and reported signed in.
        const auto startAndSignIn = [] {
            LogInOutManager* session = LogInOutManager::instance();
            LogInChecker::resetRetryCount();
            LogInChecker::instance()->setSession(
                [session] { return session->isLoggedIn(); },
                [session](const QString& id, const QString& pw) { session->login(id, pw); });
            QSignalSpy state(session, &LogInOutManager::sendLogState);
            LogInChecker::instance()->signInStored();
            const bool answered = state.wait(20000);
            LogInChecker::cleanUp();
            LogInChecker::resetRetryCount();
            // && short-circuits, so state.last() is read only when wait() saw an emission; a
            // timeout never touches an empty spy.
            return answered && state.last().at(0).toBool();
        };
        QVERIFY(startAndSignIn());
        LogInOutManager* session = LogInOutManager::instance();
        QCOMPARE(session->getUserID(), QString("ravi@example.com"));
        // One auth/user request: the stored password was sent exactly once.
        QCOMPARE(fixture.service().requestCount("/api/v1/auth/user"), 1);
        // Used once, then gone from the file.
        QVERIFY(fixture.sandbox().stored("USERPASSWORD").isNull());
        QVERIFY(!readFile(fixture.sandbox().box().settingsFile()).contains("USERPASSWORD"));
        QCOMPARE(fixture.sandbox().stored("USERID").toString(), QString("ravi@example.com"));
        // Signed in: a second sign-in is ignored.
        session->login("ravi@example.com", kPassword);
        QVERIFY(!session->isLoggingIn());

        // A restart: nothing in memory, no password anywhere; the device renews as its user.
        for (int restart = 0; restart < 2; ++restart) {
            // Dropping the session manager and clearing the token leaves only what the settings
            // hold, as after a real restart.
            LogInOutManager::cleanUp();
            forgetSession();
            QVERIFY(startAndSignIn());
            QCOMPARE(LogInOutManager::instance()->getUserID(), QString("ravi@example.com"));
            // The count stays at 1 on every restart, so renewal never sends a password through
            // auth/user.
            QCOMPARE(fixture.service().requestCount("/api/v1/auth/user"), 1);
            QVERIFY(fixture.sandbox().stored("USERPASSWORD").isNull());
            // The token is the user's: a task that needs a signed-in user works with it.
            QCOMPARE(AccountFixture::run(ParamChangePassword(kPassword + "-" + QString::number(restart))),
                     int(Ostrel::BaseTask::FINISHED_SUCCESS));
        }

        // Signed out at the service, the device no longer renews as the user.
        QSignalSpy out(LogInOutManager::instance(), &LogInOutManager::sendLogState);
        // Signed out at the service; the wait makes sure the sign-out finished before the
        // simulated restart below.
        LogInOutManager::instance()->logout();
        QVERIFY(out.wait(20000));
        LogInOutManager::cleanUp();
        forgetSession();
        // With the session ended at the service, the restarted checker must not come back signed
        // in.
        QVERIFY(!startAndSignIn());
        QVERIFY(!LogInOutManager::instance()->isLoggedIn());
    }

    // A wrong password must fail without side effects and leave the field editable. The right one
    // then deletes the account: the session ends once, the id and last-used name are cleared
    // locally, and the service refuses the old credentials.
    void deleteAccount()
    {
        AccountFixture fixture;
        QVERIFY(fixture.started());
        QVERIFY(fixture.signIn("sven@example.com", kPassword));
        GlobalConfig::instance()->setLastPutUserName("sven@example.com");
        // Created before the delete dialog so that existing() returns it at the end and its email
        // field can be checked as cleared.
        LoginPopUpWidget::instance();
        DeleteUserWidget dialog;
        dialog.show();
        QCOMPARE(dialog.width(), 300);
        // Confirm stays disabled until something is typed.
        QVERIFY(!dialog.confirmButton()->isEnabled());
        QCOMPARE(dialog.passwordEditor()->echoMode(), QLineEdit::Password);

        // No password is kept here: the service checks the typed one and refuses a wrong one.
        QVERIFY(fixture.sandbox().stored("USERPASSWORD").isNull());
        QTest::keyClicks(dialog.passwordEditor(), "wrong-password");
        QVERIFY(dialog.confirmButton()->isEnabled());
        dialog.confirmButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.errorLabel()->text(), QString("Input Incorrect Password"), 20000);
        // Only one unregister task for the wrong attempt: the refusal ends it rather than queuing
        // another.
        QCOMPARE(tasksOf("TaskUnregUser"), 1);
        QCOMPARE(fixture.service().requestCount("/api/v1/user/unregister"), 1);  // asked once, not renewed
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.confirmButton()->isEnabled());
        QVERIFY(LogInOutManager::instance()->isLoggedIn());
        QVERIFY(fixture.serviceAccepts("sven@example.com", kPassword));
        // An edit of the password field clears the error message.
        QTest::keyClick(dialog.passwordEditor(), Qt::Key_Backspace);
        QVERIFY(dialog.errorLabel()->text().isEmpty());

        QSignalSpy state(LogInOutManager::instance(), &LogInOutManager::sendLogState);
        dialog.passwordEditor()->setText(kPassword);
        dialog.confirmButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(state.count(), 1);
        QVERIFY(!LogInOutManager::instance()->isLoggedIn());
        QVERIFY(fixture.sandbox().stored("USERID").isNull());
        QVERIFY(fixture.sandbox().stored("USERPASSWORD").isNull());
        // The last-used name is emptied as well, so the next sign-in dialog does not offer a
        // deleted account.
        QCOMPARE(fixture.sandbox().stored("LASTUSERPUTNAME").toString(), QString());
        QVERIFY(LoginPopUpWidget::existing()->emailEditor()->text().isEmpty());
        // The account is gone at the service.
        QVERIFY(!fixture.serviceAccepts("sven@example.com", kPassword));
    }

    // Every message the sign-in and sign-up dialog can show is shown whole, in every language,
    // without squeezing the fields and buttons under it or pushing them out of the dialog; the
    // links under the buttons are shown whole too.
    void messagesFitInEveryLanguage_data()
    {
        // Three locales times two modes gives six rows, named like "korean, sign-up".
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<bool>("signUp");
        for (bool signUp : {false, true}) {
            const char* mode = signUp ? "sign-up" : "sign-in";
            QTest::addRow("english, %s", mode) << QLocale(QLocale::English, QLocale::UnitedStates) << signUp;
            QTest::addRow("korean, %s", mode) << QLocale(QLocale::Korean, QLocale::SouthKorea) << signUp;
            QTest::addRow("japanese, %s", mode) << QLocale(QLocale::Japanese, QLocale::Japan) << signUp;
        }
    }
    void messagesFitInEveryLanguage()
    {
        QFETCH(QLocale, locale);
        QFETCH(bool, signUp);
        auto* app = static_cast<SingleAppInstance*>(QCoreApplication::instance());
        // The guard restores English on every exit, a failed QVERIFY's early return included, so
        // later slots see the source texts.
        const auto english = qScopeGuard([app] { app->loadTranslation(QLocale(QLocale::English)); });
        // loadTranslation must report a translation for Korean and Japanese and none for English,
        // whose texts are the source strings.
        QCOMPARE(app->loadTranslation(locale), locale.language() != QLocale::English);
        QStringList messages;
        for (const char* text :
             {"Incorrect Email Or Password", "Your Email Already Exists", "Enter A Valid Email Format",
              "Password Is At Least 8 Characters", "Invalid User Name"})
            messages << QCoreApplication::translate("LoginPopUpWidget", text);
        // Seven service failure codes, each rendered with no retry hint and with a 7200-second
        // one, add up to 14 texts before duplicates are dropped.
        for (int code : {TaskDetail::WrongApiKey, TaskDetail::WrongProtocol, TaskDetail::ServerNetwork,
                         TaskDetail::ProxyAuthentication, TaskDetail::RequiredLogin, TaskDetail::ServerAuthentication,
                         TaskDetail::TooManyRequests}) {
            messages << FailureReason::service(code, RetryAfter());
            messages << FailureReason::service(code, RetryAfter(std::chrono::seconds(7200)));
        }
        // Duplicates and empty strings are removed. At least 8 must remain, so the loop below
        // cannot pass by checking next to nothing.
        messages.removeDuplicates();
        messages.removeAll(QString());
        QVERIFY(messages.size() >= 8);

        AccountFixture fixture;
        LoginPopUpWidget& dialog = *shownDialog();
        // Clears the label and hides the shared dialog however the slot ends, so no message or
        // oversized layout reaches later rows.
        const auto hide = qScopeGuard([&dialog] {
            dialog.errorLabel()->clear();
            dialog.hide();
        });
        dialog.setSignUpMode(signUp);
        // Waits until the window is on screen so geometries are laid out, not defaults.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The widgets below the label: both fields, the mode's main button and its switch link,
        // plus the mode-only controls.
        QList<QWidget*> below{dialog.emailEditor(), dialog.passwordEditor(),
                              signUp ? dialog.signUpButton() : dialog.loginButton(),
                              signUp ? dialog.loginLink() : dialog.createAccountLink()};
        if (signUp)
            below << dialog.termsLink();
        else
            below << dialog.rememberBox() << dialog.forgotLink();
        // Heights taken with an empty label are the baseline; a message that shrinks any of them
        // counts as squeezing it.
        QMap<QWidget*, int> heights;
        for (QWidget* widget : below)
            heights[widget] = widget->height();
        QStringList cut;
        for (const QString& message : messages) {
            dialog.errorLabel()->setText(message);
            // activate() applies the layout now, so the geometries read below reflect the new text
            // without an event-loop pass.
            dialog.layout()->activate();
            const QLabel* label = dialog.errorLabel();
            const int width = label->fontMetrics().horizontalAdvance(message);
            // A wrapping label is cut when it needs more height at its width than it has.
            // Otherwise the text's pixel advance is compared with the label width: a 310-pixel
            // message in a 300-pixel label is cut.
            if (label->wordWrap() ? label->heightForWidth(label->width()) > label->height() : width > label->width())
                cut << message + " (label " + QString::number(label->width()) + " x " +
                           QString::number(label->height()) + ")";
            // QRect::right() is x + width - 1, so a value of dialog.width() or more lies past the
            // dialog's last column.
            if (label->geometry().right() >= dialog.width())
                cut << message + " (label beyond the dialog)";
            for (QWidget* widget : below) {
                // Mapped to dialog coordinates because widgets may sit inside nested containers
                // with their own origins.
                const QRect area(widget->mapTo(&dialog, QPoint(0, 0)), widget->size());
                if (widget->height() < heights[widget] || !dialog.rect().contains(area) ||
                    area.intersects(label->geometry()))
                    cut << message + " (squeezes " + widget->metaObject()->className() + ")";
                // Fields and buttons keep apart, as the form spaces them.
                for (QWidget* other : below) {
                    const QRect otherArea(other->mapTo(&dialog, QPoint(0, 0)), other->size());
                    // The widget's rect grows 2 pixels up and down before the overlap test, so two
                    // visible widgets with a vertical gap under 2 pixels count as touching.
                    if (other != widget && other->isVisible() && widget->isVisible() &&
                        area.adjusted(0, -2, 0, 2).intersects(otherArea))
                        cut << message + " (" + widget->metaObject()->className() + " touches " +
                                   other->metaObject()->className() + ")";
                }
                // A button narrower than its text shows it cut at both ends.
                if (auto* button = qobject_cast<QPushButton*>(widget);
                    button && button->width() < button->sizeHint().width())
                    cut << button->text() + " (cut to " + QString::number(button->width()) + ")";
            }
        }
        // All problems are gathered first so one failure lists every cut message and widget at
        // once.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
    }

    // One row has an unreachable service, the other a refused password; both must leave the
    // account as it was.
    void deleteAccountFailureKeepsEverything_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("message");
        QTest::newRow("service unreachable") << false << "Network Error";
        QTest::newRow("service refuses the password") << true << "Input Incorrect Password";
    }

    void deleteAccountFailureKeepsEverything()
    {
        QFETCH(bool, reachable);
        QFETCH(QString, message);
        AccountFixture fixture;
        QVERIFY(fixture.started());
        QVERIFY(fixture.signIn("tara@example.com", kPassword));
        GlobalConfig::instance()->setLastPutUserName("tara@example.com");
        if (reachable) {
            // The password was changed meanwhile: the service refuses the one the user remembers.
            QVERIFY(AccountFixture::run(ParamChangePassword("changed-meanwhile")) ==
                    Ostrel::BaseTask::FINISHED_SUCCESS);
        } else {
            GlobalConfig::instance()->setAPIUrl(QString("http://127.0.0.1:%1/api/v1/").arg(freeLoopbackPort()));
        }
        DeleteUserWidget dialog;
        dialog.show();
        QSignalSpy state(LogInOutManager::instance(), &LogInOutManager::sendLogState);
        dialog.passwordEditor()->setText(kPassword);
        dialog.confirmButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.errorLabel()->text(), message, 30000);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.confirmButton()->isEnabled());
        // No state signal: the session was neither ended nor renewed by the failed attempt.
        QCOMPARE(state.count(), 0);
        QVERIFY(LogInOutManager::instance()->isLoggedIn());
        QCOMPARE(fixture.sandbox().stored("USERID").toString(), QString("tara@example.com"));
        QVERIFY(fixture.sandbox().stored("USERPASSWORD").isNull());
        QCOMPARE(fixture.sandbox().stored("LASTUSERPUTNAME").toString(), QString("tara@example.com"));
        // The stack-allocated dialog is rejected so it closes before it goes out of scope.
        dialog.reject();
    }
};

// Runs every slot of TestAccountDialogs with QTest's command-line handling and returns qExec's
// result, zero when all pass.
int runAccountDialogsTests(int argc, char** argv)
{
    TestAccountDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_accountdialogs.moc"
