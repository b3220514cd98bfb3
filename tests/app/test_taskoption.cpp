/*
 * Checks that the task engine's Option adapter reflects the global configuration, and that device
 * credentials travel through the settings file. Each test first builds a TaskSandbox, which
 * isolates configuration and stored settings. sandbox.restartConfig() reloads them from disk, and
 * stored() reads back the value as persisted. The single Option is created before any setting
 * changes, so the loop shows that values are looked up on each call rather than captured at
 * construction.
 */
#include <QtTest>

#include "core/passwordencoder.h"
#include "ostrel/AuthTokenValue.h"
#include "suites.h"
#include "task/option.h"
#include "tasktestutil.h"

class TestTaskOption : public QObject {
    Q_OBJECT

private slots:
    void optionReadsTheSettingsAtEachCall()
    {
        TaskSandbox sandbox;
        GlobalConfig* config = GlobalConfig::instance();
        Option option;

        struct Setting {
            bool overwrite;
            bool preserve;
            bool proxy;
            QString profile;
            QString recvPath;
        };
        // Between the two rows every flag flips and every string changes, so a value carried over
        // from the first row fails the second. The second profile holds non-ASCII text to exercise
        // the conversions to std::string and std::wstring.
        const QList<Setting> settings = {
            {false, true, false, "Desk", sandbox.box().home()},
            {true, false, true, QString::fromUtf8("Bür\xc3\xb6 \xe6\xa1\x8c"), sandbox.box().root()},
        };
        for (const Setting& s : settings) {
            config->setAPIUrl("http://127.0.0.1:1/api/v1/" + s.profile);
            config->setPushUrl("http://127.0.0.1:1/push/v1/" + s.profile);
            config->setOverWriteFlag(s.overwrite);
            config->setPreserveFileTimeFlag(s.preserve);
            config->setUseIEProxy(s.proxy);
            config->setProxyUserName(s.profile + "-user");
            config->setProxyPassword(s.profile + "-pw");
            config->setProfile(s.profile);
            config->setRecvPath(s.recvPath);

            QCOMPARE(QString::fromStdString(option.getApiServer()), "http://127.0.0.1:1/api/v1/" + s.profile);
            QCOMPARE(QString::fromStdString(option.getPushServer()), "http://127.0.0.1:1/push/v1/" + s.profile);
            QCOMPARE(option.isUsingProxyServer(), s.proxy);
            QCOMPARE(QString::fromStdString(option.getProxyUserId()), s.profile + "-user");
            QCOMPARE(QString::fromStdString(option.getProxyPassword()), s.profile + "-pw");
            QCOMPARE(option.getProfileName(), s.profile.toStdWString());
            // Rename-on-duplicate is the inverse of the overwrite setting: overwrite true gives
            // rename false, and the reverse.
            QCOMPARE(option.isRenameOfDuplicated(), !s.overwrite);
            QCOMPARE(option.isPreserveOriginalTimeStamp(), s.preserve);
            QCOMPARE(option.getDownloadPath(), s.recvPath.toStdWString());
        }
        // No setting above drives these getters, so the test fixes their values: empty push id and
        // region, three flags on, and zero for the timeout and key type.
        QVERIFY(option.getPushId().empty());
        QVERIFY(option.getRegion().empty());
        QVERIFY(option.isUsingParallelTransfer());
        QVERIFY(option.isWatchReceivedFile());
        QVERIFY(option.isResumeOfIncompleted());
        QCOMPARE(option.getSaveToServerTimeout(), 0);
        QCOMPARE(option.getKeyType(), 0);

        // The engine's preferences live as "raw_" keys in the file.
        option.savePrefValue("last_region", "eu-west");
        QCOMPARE(option.loadPrefValue("last_region"), std::string("eu-west"));
        QVERIFY(option.loadPrefValue("never_saved").empty());
        // After the reload the value still comes back through Option and sits in the file under
        // its prefixed key, so the save reached disk and not only memory.
        sandbox.restartConfig();
        QCOMPARE(sandbox.stored("raw_last_region").toString(), QString("eu-west"));
        QCOMPARE(option.loadPrefValue("last_region"), std::string("eu-west"));
    }

    void optionServesEveryEngineInterface()
    {
        TaskSandbox sandbox;
        GlobalConfig::instance()->setPushUrl("http://127.0.0.1:2/push/v1/");
        Option option;
        Ostrel::BaseTask::Option* base = &option;
        // The one object must cross-cast to each engine-side Option interface; a failed cast means
        // that interface is not among its bases.
        QVERIFY(dynamic_cast<Ostrel::AuthBaseTask::Option*>(base));
        auto* push = dynamic_cast<Ostrel::PushListenerTask::Option*>(base);
        QVERIFY(push);
        QCOMPARE(push->getPushServer(), std::string("http://127.0.0.1:2/push/v1/"));
    }

    void freshInstallationHasNoDeviceCredentials()
    {
        TaskSandbox sandbox;
        Ostrel::AuthTokenValue* token = AuthToken::instance()->getToken();
        QVERIFY(token->deviceId.empty());
        QVERIFY(token->devicePassword.empty());
        QVERIFY(token->userId.empty());
        QVERIFY(token->authToken.empty());
        // Repeated calls hand back the same token object rather than a new one.
        QCOMPARE(AuthToken::instance()->getToken(), token);
    }

    void deviceCredentialsPersistThroughTheSettingsFile()
    {
        TaskSandbox sandbox;
        const QString password = QString::fromUtf8("p\xc3\xa4ss:w0rd");
        AuthToken::instance()->setDeviceID("dev-0042");
        AuthToken::instance()->setDevicePassword(password);
        // Dropping the AuthToken singleton and reloading the config makes the next getToken
        // rebuild its values from the file instead of from memory.
        AuthToken::cleanUp();
        sandbox.restartConfig();

        QCOMPARE(sandbox.stored("DEVID").toString(), QString("dev-0042"));
        const QString stored = sandbox.stored("DEVPASSWORD").toString();
        QVERIFY(!stored.isEmpty());
        // The password is never stored as plain text, yet PasswordEncoder decodes the stored form
        // back to the exact original, non-ASCII characters included.
        QVERIFY(stored != password);
        QCOMPARE(PasswordEncoder::instance()->decode(stored), password);

        Ostrel::AuthTokenValue* token = AuthToken::instance()->getToken();
        QCOMPARE(token->deviceId, std::string("dev-0042"));
        QCOMPARE(QString::fromStdString(token->devicePassword), password);
        QVERIFY(token->userId.empty());
        QVERIFY(token->authToken.empty());
    }
};

// Suite entry point: runs every private slot through QTest and returns its result, which is zero
// when all tests pass.
int runTaskOptionTests(int argc, char** argv)
{
    TestTaskOption test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_taskoption.moc"
