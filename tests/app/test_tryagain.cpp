#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>
#include <QtTest>

#include "flowsandbox.h"
#include "modalhelper.h"
#include "ostrel/HttpServer.h"
#include "servicerunner.h"
#include "suites.h"
#include "task/paramlogin.h"
#include "task/paramreguser.h"
#include "task/taskmanager.h"
#include "task/transfilemaker.h"
#include "taskreceiver.h"
#include "ui/account/loginoutmanager.h"
#include "ui/account/loginpopupwidget.h"
#include "ui/failurereason.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/receive/receivewidget.h"
#include "ui/send/sender.h"
#include "ui/send/sendinvoker.h"
#include "ui/send/waitrecverwidget.h"

namespace {

const int kWait = 30000;
const QString kPassword = "correct-horse";

// Runs one task to its end; the errors it reported before, then its finish, as TaskReceiver words.
QStringList runTask(const ParamBase& param)
{
    TaskReceiver receiver;
    TaskManager::instance()->runTask(param, &receiver);
    QTest::qWaitFor([&] { return receiver.finished(); }, kWait);
    return receiver.events;
}

// The number of seconds in "Try again in N second(s)." (-1 when the text says no such thing).
int secondsNamed(const QString& text)
{
    const QRegularExpressionMatch m =
        QRegularExpression("^Too many attempts\\. Try again in (\\d+) seconds?\\.$").match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

LoginPopUpWidget* shownLoginDialog()
{
    LoginPopUpWidget* dialog = LoginPopUpWidget::instance();
    dialog->init();
    dialog->show();
    return dialog;
}

}  // namespace

// When the service refuses for now (429) or is busy (503) and says when to come back, the screens
// say when; without a Retry-After they keep saying "later". Driven against the real service with
// its limits turned down so that they trip within a test.
class TestTryAgain : public QObject {
    Q_OBJECT

    QTemporaryDir src_{QDir::tempPath() + "/trovanti-tryagain-XXXXXX"};

private slots:
    void initTestCase()
    {
        clearQuitRequest();
        writeFile(src_.filePath("note.txt"), "a note\n");
        Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(freeLoopbackPort())});
    }
    void cleanupTestCase()
    {
        Ostrel::HttpServer::setPortCandidates(Ostrel::HttpServer::defaultPorts());
        TransFileMaker::cleanUp();
    }
    void cleanup()
    {
        LoginPopUpWidget::cleanUp();
        LogInOutManager::cleanUp();
        SendInvoker::cleanUp();
    }

    // The wait in words: exact seconds at first, then whole minutes and hours, never shorter than
    // what the service asked for.
    void texts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("receiving");
        QTest::addColumn<int>("seconds");  // 0: no Retry-After came
        QTest::addColumn<QString>("text");
        QTest::newRow("no wait named") << 519 << true << 0 << "Too Many Attempts, Please Try Again Later";
        QTest::newRow("one second") << 519 << true << 1 << "Too many attempts. Try again in 1 second.";
        QTest::newRow("seconds") << 519 << true << 45 << "Too many attempts. Try again in 45 seconds.";
        QTest::newRow("just under minutes") << 519 << true << 89 << "Too many attempts. Try again in 89 seconds.";
        QTest::newRow("minutes, rounded up") << 519 << true << 90 << "Too many attempts. Try again in 2 minutes.";
        QTest::newRow("two minutes") << 519 << false << 120 << "Too many attempts. Try again in 2 minutes.";
        QTest::newRow("a minute more") << 519 << true << 121 << "Too many attempts. Try again in 3 minutes.";
        QTest::newRow("an hour") << 519 << true << 3600 << "Too many attempts. Try again in 60 minutes.";
        QTest::newRow("hours") << 519 << true << 5400 << "Too many attempts. Try again in 2 hours.";
        QTest::newRow("busy service") << 515 << true << 30 << "The service is busy. Try again in 30 seconds.";
        QTest::newRow("busy, sending") << 515 << false << 1 << "The service is busy. Try again in 1 second.";
        QTest::newRow("unreachable") << 515 << true << 0 << "Network Error";
        // A wait belongs to a refusal; other causes keep their words.
        QTest::newRow("other cause") << 534 << true << 30 << "Not Enough Disk Space In The Receive Folder";
    }
    void texts()
    {
        QFETCH(int, code);
        QFETCH(bool, receiving);
        QFETCH(int, seconds);
        QFETCH(QString, text);
        const RetryAfter wait{std::chrono::seconds(seconds)};
        QCOMPARE(wait.isKnown(), seconds > 0);
        QCOMPARE(FailureReason::transfer(code, receiving ? FailureReason::Receiving : FailureReason::Sending, "123456",
                                         QDateTime(), wait),
                 text);
        if (code == 519 || code == 515)
            QCOMPARE(FailureReason::service(code, wait), text);
    }

    // The same in Korean and Japanese, whose counts have one form (English for comparison).
    void translatedTexts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("en busy") << "lang_en.qm" << 515 << 1 << "The service is busy. Try again in 1 second.";
        QTest::newRow("ko minutes") << "lang_ko.qm" << 519 << 120 << "시도가 너무 많습니다. 2분 후 다시 시도하세요";
        QTest::newRow("ko busy") << "lang_ko.qm" << 515 << 1 << "서비스가 혼잡합니다. 1초 후 다시 시도하세요";
        QTest::newRow("ja minutes") << "lang_ja.qm" << 519 << 120 << "試行が多すぎます。2分後にお試しください";
        QTest::newRow("ja hours") << "lang_ja.qm" << 519 << 7200 << "試行が多すぎます。2時間後にお試しください";
    }
    void translatedTexts()
    {
        QFETCH(QString, file);
        QFETCH(int, code);
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QTranslator translator;
        QVERIFY(translator.load(":/resource/lang/" + file));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        const QString shown = FailureReason::service(code, RetryAfter(std::chrono::seconds(seconds)));
        // The sign-in dialog's message is one line: the longest of these fits it.
        LoginPopUpWidget* dialog = shownLoginDialog();
        const QString longest = FailureReason::service(code, RetryAfter(std::chrono::seconds(89)));
        const int width = QFontMetrics(dialog->errorLabel()->font()).horizontalAdvance(longest);
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(shown, text);
        QVERIFY2(width <= dialog->errorLabel()->width(), qPrintable(QString("%1 px: %2").arg(width).arg(longest)));
    }

    // Unknown keys typed one after another: past the lookup limit the dialog says when the next
    // one will be looked up, in the window the service counts (two minutes here).
    void receiveDialogSaysWhenAfterTooManyUnknownKeys()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start({"--lookup-limit", "3", "--lookup-window", "120"}));
        QTemporaryDir recv;
        GlobalConfig::instance()->setRecvPath(recv.path());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        ReceiveWidget dialog;
        dialog.show();
        const auto enter = [&dialog](const QString& key) {
            dialog.editor()->setText(key);
            QTest::keyClick(dialog.editor(), Qt::Key_Return);
            return QTest::qWaitFor([&] { return !dialog.isLoading(); }, kWait);
        };
        for (const char* unknown : {"900 001", "900 002", "900 003"}) {
            QVERIFY(enter(unknown));
            QCOMPARE(dialog.errorLabel()->text(), QString("Invalid Key"));
        }
        QVERIFY(enter("900 004"));
        QCOMPARE(dialog.errorLabel()->text(), QString("Too many attempts. Try again in 2 minutes."));
        QVERIFY(dialog.editor()->isVisible());
        QVERIFY(QDir(recv.path()).isEmpty());
    }

    // Wrong passwords one after another: once the service holds the address back, the sign-in
    // dialog names the seconds it asked for instead of blaming the password.
    void signInSaysWhenAfterTooManyWrongPasswords()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start({"--guess-free", "1"}));
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        QVERIFY(runTask(ParamRegUser("omar@example.com", kPassword)).contains("finish 257"));
        // Delays of 1 and 2 s after the first two failures, each waited out; the third failure
        // makes the next try wait 4 s.
        for (int wait : {1, 2, 0}) {
            const QStringList events = runTask(ParamLogIn("omar@example.com", "not-the-password"));
            QVERIFY2(events.contains("error 518"), qPrintable(events.join(", ")));
            QTest::qWait(wait * 1000 + 200);
        }
        LoginPopUpWidget* dialog = shownLoginDialog();
        dialog->emailEditor()->setText("omar@example.com");
        dialog->passwordEditor()->setText(kPassword);
        dialog->loginButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->loginButton()->isEnabled(), kWait);
        const int seconds = secondsNamed(dialog->errorLabel()->text());
        QVERIFY2(seconds >= 1 && seconds <= 4, qPrintable(dialog->errorLabel()->text()));
        QVERIFY(!LogInOutManager::instance()->isLoggedIn());
        QVERIFY(dialog->isVisible());
    }

    // A second account from this device within the hour: the sign-up says when it may try again.
    void signUpSaysWhenAfterTooManyRegistrations()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start({"--register-limit", "1"}));
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        QVERIFY(runTask(ParamRegUser("first@example.com", kPassword)).contains("finish 257"));
        LoginPopUpWidget* dialog = shownLoginDialog();
        dialog->setSignUpMode(true);
        dialog->emailEditor()->setText("second@example.com");
        dialog->passwordEditor()->setText(kPassword);
        dialog->signUpButton()->click();
        QCOMPARE(dialog->errorLabel()->text(), QString("Too many attempts. Try again in 60 minutes."));
        QVERIFY(!LogInOutManager::instance()->isLoggedIn());
    }

    // More keys than this address may make in a minute: the second send's message says when.
    void sendSaysWhenAfterTooManyKeys()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start({"--key-creates-per-minute", "1"}));
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        const TransFileStateList files = TransFileMaker::instance()->convert(QStringList{src_.filePath("note.txt")});
        QPointer<WaitRecverWidget> first = new WaitRecverWidget(files);
        first->show();
        QTRY_VERIFY_WITH_TIMEOUT(!first->key().isEmpty(), kWait);

        QString shown;
        ModalHelper<CustomPopUpWidget> notice([&shown](CustomPopUpWidget* box) {
            shown = box->text();
            box->answer(1);
        });
        QPointer<WaitRecverWidget> second = new WaitRecverWidget(files);
        second->show();
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), kWait);
        const QRegularExpressionMatch m =
            QRegularExpression("^Too many attempts\\. Try again in (\\d+) seconds\\.$").match(shown);
        QVERIFY2(m.hasMatch() && m.captured(1).toInt() > 30 && m.captured(1).toInt() <= 60, qPrintable(shown));
        QTRY_VERIFY_WITH_TIMEOUT(!second, kWait);

        ModalHelper<CustomPopUpWidget> yes([](CustomPopUpWidget* box) { box->answer(1); });
        first->close();
        QTRY_VERIFY_WITH_TIMEOUT(!first, kWait);
    }
};

int runTryAgainTests(int argc, char** argv)
{
    TestTryAgain test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tryagain.moc"
