/*
 * Tests GlobalConfig by restarting it over and over in a sandboxed home directory and reading the
 * settings file again with a separate QSettings. start() imitates one program launch. stored() and
 * the Sandbox helpers show what actually reached the file, apart from GlobalConfig's in-memory
 * values. The table from flags() drives the checks of the defaults and of the round trips for
 * every boolean setting. Other tests cover passwords, the run count, autostart, held writes at
 * start-up, the fallback for the receive folder, environment overrides and deriving the profile
 * name from the account.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include "core/globalconfig.h"
#include "core/lunchonboot.h"
#include "ostrel/Defaults.h"
#include "sandbox.h"
#include "suites.h"

namespace {

// Root may write into any folder, whatever its permission bits say. For the span of a check the real
// user becomes "nobody" while the effective one stays: access(), and so QFileInfo::isWritable(),
// answer for that user, while files are still opened with the privileges of the run.
class RealUserNobody {
public:
    // Only takes effect when the process runs as root and the switch succeeds. Otherwise the
    // object does nothing, and a non-root run already sees the folder's permission bits as they
    // are.
    RealUserNobody()
    {
        if (::geteuid() == 0 && ::setresuid(65534, 0, 0) == 0)
            active_ = true;
    }
    ~RealUserNobody()
    {
        // If the real user cannot be restored, the rest of the run would go on with the wrong
        // identity, so the process aborts instead.
        if (active_ && ::setresuid(0, 0, 0) != 0)
            std::abort();
    }
    // Copying is deleted so that only one object restores the real user.
    RealUserNobody(const RealUserNobody&) = delete;
    RealUserNobody& operator=(const RealUserNobody&) = delete;

private:
    bool active_ = false;
};

// One start of the program as far as the settings are concerned.
GlobalConfig* start()
{
    // Dropping the singleton and calling init() again re-reads the file. Whatever a start writes
    // is then visible to the next start in the same way as after a real relaunch.
    GlobalConfig::cleanUp();
    GlobalConfig::instance()->init();
    return GlobalConfig::instance();
}

// What the file says, read independently of GlobalConfig.
QVariant stored(const Sandbox& box, const QString& key)
{
    // A separate QSettings opened on the same file gives the stored value, with no cache from
    // GlobalConfig in between. A key that is absent gives an invalid QVariant.
    QSettings file(box.settingsFile(), QSettings::IniFormat);
    return file.value(key);
}

// One boolean setting: its key in the file, the value a fresh user gets, and its getter and setter
// as member pointers wrapped in std::function.
struct Flag {
    const char* key;
    bool fallback;
    std::function<bool(GlobalConfig*)> get;
    std::function<void(GlobalConfig*, bool)> set;
};

// A new boolean setting added to this table is covered automatically by both the defaults test and
// the file round-trip test.
QList<Flag> flags()
{
    return {
        {"OVERWRITEFLAG", false, &GlobalConfig::getOverWriteFlag, &GlobalConfig::setOverWriteFlag},
        {"PRESERVEFILETIMEFLAG", true, &GlobalConfig::getPreserveFileTimeFlag, &GlobalConfig::setPreserveFileTimeFlag},
        {"DESKDISCOVERFLAG", true, &GlobalConfig::getDeskDiscoverableFlag, &GlobalConfig::setDeskDiscoverableFlag},
        {"NOTIPOPUP", true, &GlobalConfig::getNotiPopupFlag, &GlobalConfig::setNotiPopupFlag},
        {"FILELOG", false, &GlobalConfig::getEnableFileLogFlag, &GlobalConfig::setEnableFileLogFlag},
        {"ENABLETRAY", true, &GlobalConfig::getEnableTrayFlag, &GlobalConfig::setEnableTrayFlag},
        {"ENABLECONTEXT", true, &GlobalConfig::getEnableContextFlag, &GlobalConfig::setEnableContextFlag},
        {"USE_IE_PROXY", false, &GlobalConfig::getUseIEProxy, &GlobalConfig::setUseIEProxy},
        {"SHARELINK_TERMS_ACCEPTED", false, &GlobalConfig::getShareLinkTermsAccepted,
         &GlobalConfig::setShareLinkTermsAccepted},
        {"DONTSHOWFIREWALLASK", false, &GlobalConfig::getDontShowFirewallAsk, &GlobalConfig::setDontShowFirewallAsk},
        {"FIRSTINITPEERDEVTABLE", false, &GlobalConfig::getFirstInitPeerDevTable,
         &GlobalConfig::setFirstInitPeerDevTable},
    };
}

}  // namespace

class TestGlobalConfig : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { GlobalConfig::cleanUp(); }

    // The URL variables are unset so the built-in addresses are used. The desktop is fixed so the
    // result does not depend on the host.
    void freshUserGetsDefaults()
    {
        Sandbox box;
        box.unsetEnv("TROVANTI_API_URL");
        box.unsetEnv("TROVANTI_PUSH_URL");
        box.setEnv("XDG_CURRENT_DESKTOP", "KDE");
        GlobalConfig* config = start();

        QCOMPARE(config->filePath(), box.settingsFile());
        QVERIFY(QFile::exists(box.settingsFile()));
        QCOMPARE(config->getDeviceID(), QString());
        QCOMPARE(config->getDevicePassword(), QString());
        QCOMPARE(config->getUserID(), QString());
        QCOMPARE(config->getUserPassword(), QString());
        QCOMPARE(config->getLastPutUserName(), QString());
        QCOMPARE(config->getProxyUserName(), QString());
        QCOMPARE(config->getProxyPassword(), QString());
        QCOMPARE(config->readRawValue("anything"), QString());
        // The default receive folder is Downloads under the sandboxed home, and the first start
        // creates it.
        QCOMPARE(config->getRecvPath(), box.home() + "/Downloads");
        QVERIFY(QDir(box.home() + "/Downloads").exists());
        QCOMPARE(config->getSelectFilePath(), box.home());
        QCOMPARE(config->getAPIUrl(), QString(Ostrel::Defaults::kApiUrl));
        QCOMPARE(config->getPushUrl(), QString(Ostrel::Defaults::kPushUrl));
        QVERIFY(config->getUpdateURL().startsWith("http://"));
        QVERIFY(config->getUpdateURL().endsWith("/desktop/osx/version.php"));
        QVERIFY(!config->containUserInfo());
        QCOMPARE(config->getAddDeviceShareLinkFlag(), false);  // reset by the start
        for (const Flag& flag : flags())
            QVERIFY2(flag.get(config) == flag.fallback, flag.key);
    }

    // Every flag is set to the opposite of its default, so each one must differ from its default
    // after the restart.
    void flagsRoundTripThroughTheFile()
    {
        Sandbox box;
        GlobalConfig* config = start();
        for (const Flag& flag : flags())
            flag.set(config, !flag.fallback);
        // A later start reads what the earlier one wrote.
        config = start();
        for (const Flag& flag : flags()) {
            QVERIFY2(flag.get(config) == !flag.fallback, flag.key);
            // Booleans are stored as the text "true" or "false". A flag whose default is true was
            // set to false, so "false" is expected.
            QVERIFY2(stored(box, flag.key).toString() == (flag.fallback ? "false" : "true"), flag.key);
        }
    }

    void textsRoundTripThroughTheFile()
    {
        Sandbox box;
        GlobalConfig* config = start();
        config->setProfile("Desk A");
        config->setDeviceID("dev-42");
        config->setUserID("user@example.org");
        // The sandbox root exists and is writable, so the next start keeps it instead of falling
        // back to Downloads.
        config->setRecvPath(box.root());
        config->setSelectFilePath("/tmp/pick");
        config->setLastPutUserName("last@example.org");
        config->setProxyUserName("proxyuser");
        config->setProxyPassword("proxy secret");
        config->saveRawValue("prefName", "prefValue");
        config->setAPIUrl("http://127.0.0.1:1234/api/v1/");
        config->setPushUrl("http://127.0.0.1:1234/push/v1/");

        config = start();
        QCOMPARE(config->getProfile(), QString("Desk A"));
        QCOMPARE(config->getDeviceID(), QString("dev-42"));
        QCOMPARE(config->getUserID(), QString("user@example.org"));
        QCOMPARE(config->getRecvPath(), box.root());
        QCOMPARE(config->getSelectFilePath(), QString("/tmp/pick"));
        QCOMPARE(config->getLastPutUserName(), QString("last@example.org"));
        QCOMPARE(config->getProxyUserName(), QString("proxyuser"));
        QCOMPARE(config->getProxyPassword(), QString("proxy secret"));
        QCOMPARE(config->readRawValue("prefName"), QString("prefValue"));
        QCOMPARE(config->getAPIUrl(), QString("http://127.0.0.1:1234/api/v1/"));
        QCOMPARE(config->getPushUrl(), QString("http://127.0.0.1:1234/push/v1/"));
        // The proxy password stands in the file as typed; the raw value under its prefix.
        QCOMPARE(stored(box, "PROXY_PASSWORD").toString(), QString("proxy secret"));
        QCOMPARE(stored(box, "raw_prefName").toString(), QString("prefValue"));
        QCOMPARE(stored(box, "DEVID").toString(), QString("dev-42"));

        // Removing the user id deletes its key from the file. Storing an empty value would not
        // give the invalid QVariant checked below.
        config->removeUserID();
        QCOMPARE(config->getUserID(), QString());
        QVERIFY(!stored(box, "USERID").isValid());
    }

    // Both passwords read back as they were typed after a restart, but neither appears as plain
    // text in the file.
    void passwordsAreStoredEncoded()
    {
        Sandbox box;
        GlobalConfig* config = start();
        config->setDevicePassowrd("device-pw-1");
        config->setUserPassword("Secr3t!");
        config->setUserID("u1");
        config = start();
        QCOMPARE(config->getDevicePassword(), QString("device-pw-1"));
        QCOMPARE(config->getUserPassword(), QString("Secr3t!"));
        const QString raw = stored(box, "USERPASSWORD").toString();
        QVERIFY(!raw.isEmpty());
        QVERIFY(!raw.contains("Secr3t"));
        // The whole file is searched, not just one key, so the device password cannot show up in
        // plain text under any key.
        QVERIFY(!readFile(box.settingsFile()).contains("device-pw-1"));
        QVERIFY(config->containUserInfo());
        // containUserInfo() stays true after this, because it depends only on the user id (see the
        // data rows below).
        config->removeUserPassword();
        QCOMPARE(config->getUserPassword(), QString());
        // The device's binding keeps the account signed in without a password.
        QVERIFY(config->containUserInfo());
    }

    // In every row the expected result matches whether the id is non-empty, whatever the password
    // is.
    void containUserInfo_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("expected");
        QTest::newRow("both") << "u"
                              << "p" << true;
        QTest::newRow("no id") << ""
                               << "p" << false;
        QTest::newRow("no password") << "u"
                                     << "" << true;
        QTest::newRow("neither") << ""
                                 << "" << false;
    }

    void containUserInfo()
    {
        QFETCH(QString, id);
        QFETCH(QString, password);
        QFETCH(bool, expected);
        Sandbox box;
        GlobalConfig* config = start();
        config->setUserID(id);
        config->setUserPassword(password);
        QCOMPARE(config->containUserInfo(), expected);
    }

    // The first start counts itself as run 1, sets the first-start flag and installs the autostart
    // entry for the GNOME desktop set above.
    void firstStartAndRunCount()
    {
        Sandbox box;
        box.setEnv("XDG_CURRENT_DESKTOP", "GNOME");
        const QString autostart = box.configHome() + "/autostart/trovanti.desktop";

        GlobalConfig* config = start();
        QCOMPARE(config->getRunCount(), 1);
        QCOMPARE(config->getFirstStartedFlag(), true);
        QCOMPARE(stored(box, "RUNCOUNT").toString(), QString("1"));
        QCOMPARE(stored(box, "FIRSTSTARTEDFLAG").toString(), QString("true"));
        QVERIFY(QFile::exists(autostart));
        QVERIFY(readFile(autostart).contains("X-GNOME-Autostart-enabled=true\n"));
        // The launch-on-boot flag reflects whether the autostart file exists. It is not stored as
        // a separate value.
        QVERIFY(config->getLaunchOnBootFlag());

        // The second start leaves autostart alone (the user may have removed it) and counts on.
        QVERIFY(QFile::remove(autostart));
        // The autostart file was removed by hand. The second start does not put it back, and the
        // flag reads false because the file is gone.
        config = start();
        QCOMPARE(config->getRunCount(), 2);
        QVERIFY(!QFile::exists(autostart));
        QVERIFY(!config->getLaunchOnBootFlag());
        config = start();
        QCOMPARE(stored(box, "RUNCOUNT").toInt(), 3);
    }

    // A start that paints first holds its changes in memory: not written when the event loop turns,
    // written by releaseWrites(), and written anyway when the program ends before that.
    void heldStartChangesReachTheFileWhenReleasedOrAtTheEnd()
    {
        Sandbox box;
        start();
        QCOMPARE(box.storedBytes("RUNCOUNT").toInt(), 1);

        // This start holds its writes. storedBytes() reads the file's bytes directly, so any early
        // write would show up as a count of 2.
        GlobalConfig::cleanUp();
        GlobalConfig* config = GlobalConfig::instance();
        config->init(true);
        QCOMPARE(config->getRunCount(), 2);
        config->setOverWriteFlag(true);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        // Posted and queued events have been handled and the file still holds the first start's
        // count. Holding therefore does not depend on the event loop.
        QCOMPARE(box.storedBytes("RUNCOUNT").toInt(), 1);
        QVERIFY(box.storedBytes("OVERWRITEFLAG").isEmpty());
        // Releasing the hold writes the held run count and the flag change together.
        config->releaseWrites();
        QCOMPARE(box.storedBytes("RUNCOUNT").toInt(), 2);
        QCOMPARE(box.storedBytes("OVERWRITEFLAG"), QString("true"));
        // Once released, a change is written at once again.
        config->setOverWriteFlag(false);
        QCOMPARE(box.storedBytes("OVERWRITEFLAG"), QString("false"));

        // This time the held start is never released. The file keeps 2 until cleanUp() writes the
        // pending count of 3.
        GlobalConfig::cleanUp();
        GlobalConfig::instance()->init(true);
        QCOMPARE(box.storedBytes("RUNCOUNT").toInt(), 2);
        GlobalConfig::cleanUp();
        QCOMPARE(box.storedBytes("RUNCOUNT").toInt(), 3);
    }

    // Setting the flag to true lasts only until the next start, which stores "false" again.
    void shareLinkFlagIsResetByEveryStart()
    {
        Sandbox box;
        GlobalConfig* config = start();
        config->setAddDeviceShareLinkFlag(true);
        QCOMPARE(config->getAddDeviceShareLinkFlag(), true);
        config = start();
        QCOMPARE(config->getAddDeviceShareLinkFlag(), false);
        QCOMPARE(stored(box, "ADDDEVICESHARELINKKEY").toString(), QString("false"));
    }

    // Only an existing folder that can be written keeps its setting. A missing path, a plain file
    // or a read-only folder makes the next start fall back.
    void unwritableReceiveFolderFallsBackAtNextStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("kept");
        QTest::newRow("writable folder") << "dir" << true;
        QTest::newRow("missing folder") << "missing" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("read-only folder") << "readonly" << false;
    }

    void unwritableReceiveFolderFallsBackAtNextStart()
    {
        QFETCH(QString, kind);
        QFETCH(bool, kept);
        Sandbox box;
        const QString path = box.root() + "/recv";
        // For the "readonly" kind the folder is created first and then loses its write bit, so
        // setRecvPath() itself still succeeds.
        if (kind == "dir" || kind == "readonly")
            QDir().mkpath(path);
        if (kind == "file")
            writeFile(path, "x");
        if (kind == "readonly")
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        GlobalConfig* config = start();
        config->setRecvPath(path);
        {
            // When run as root, the second start has to see the folder with an unprivileged real
            // user. Otherwise root would find it writable and keep it.
            std::unique_ptr<RealUserNobody> asNobody;
            if (kind == "readonly") {
                asNobody.reset(new RealUserNobody());
                QVERIFY2(!QFileInfo(path).isWritable(), "the read-only folder is writable even for nobody");
            }
            // The inner scope ends right after the start, so root privileges are back before the
            // checks and the cleanup below.
            config = start();
        }
        // In the fallback case the start also removes the stored path: RECVPATH becomes an invalid
        // value and is not rewritten to Downloads.
        QCOMPARE(config->getRecvPath(), kept ? path : box.home() + "/Downloads");
        QCOMPARE(stored(box, "RECVPATH").isValid(), kept);
        // Write permission is given back so the Sandbox can delete the folder when it is
        // destroyed.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // A start alone does not create the id. The first getUUID() creates it in braced lowercase
    // form, stores it and returns the same value every time after that.
    void analyticsIdIsCreatedOnceAndKept()
    {
        Sandbox box;
        GlobalConfig* config = start();
        QVERIFY(!stored(box, "UUID").isValid());
        const QString id = config->getUUID();
        QVERIFY2(QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                     .match(id)
                     .hasMatch(),
                 qPrintable(id));
        QCOMPARE(config->getUUID(), id);
        config = start();
        QCOMPARE(config->getUUID(), id);
        QCOMPARE(stored(box, "UUID").toString(), id);
    }

    // Addresses taken from the environment are used but never written to the file. Once the
    // variables are gone, the next start goes back to the built-in defaults.
    void environmentOverridesAddressesWithoutStoringThem()
    {
        Sandbox box;
        box.setEnv("TROVANTI_API_URL", "http://127.0.0.1:9001/api/v1/");
        box.setEnv("TROVANTI_PUSH_URL", "http://127.0.0.1:9001/push/v1/");
        GlobalConfig* config = start();
        QCOMPARE(config->getAPIUrl(), QString("http://127.0.0.1:9001/api/v1/"));
        QCOMPARE(config->getPushUrl(), QString("http://127.0.0.1:9001/push/v1/"));
        // An invalid QVariant means the key is absent, not stored as empty.
        QVERIFY(!stored(box, "APIURL").isValid());
        QVERIFY(!stored(box, "PUSHURL").isValid());

        qunsetenv("TROVANTI_API_URL");
        qunsetenv("TROVANTI_PUSH_URL");
        config = start();
        QCOMPARE(config->getAPIUrl(), QString(Ostrel::Defaults::kApiUrl));
        QCOMPARE(config->getPushUrl(), QString(Ostrel::Defaults::kPushUrl));
    }

    void profileComesFromTheAccount()
    {
        Sandbox box;
        const passwd* root = getpwnam("root");
        QVERIFY(root);
        const QString rootGecos = QString::fromLocal8Bit(root->pw_gecos ? root->pw_gecos : "");
        box.setEnv("USER", "root");
        // For a known user, the profile is the part of the account's GECOS field before the first
        // comma, and it may be empty.
        QCOMPARE(GlobalConfig::defaultProfile(), rootGecos.section(',', 0, 0));
        // For a user with no account entry, the login name itself becomes the profile.
        box.setEnv("USER", "no-such-user-trovanti");
        QCOMPARE(GlobalConfig::defaultProfile(), QString("no-such-user-trovanti"));
        // With no USER set there is no profile, and a start keeps it empty until setProfile() is
        // called.
        qunsetenv("USER");
        QCOMPARE(GlobalConfig::defaultProfile(), QString());
        GlobalConfig* config = start();
        QCOMPARE(config->getProfile(), QString());
        config->setProfile("Chosen");
        QCOMPARE(config->getProfile(), QString("Chosen"));
    }

    // Everything before the first comma is taken. A leading comma therefore gives an empty
    // profile, and text without a comma is kept whole.
    void profileFromGecos_data()
    {
        QTest::addColumn<QString>("gecos");
        QTest::addColumn<QString>("profile");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("full name") << "Jane Doe"
                                   << "Jane Doe";
        QTest::newRow("with details") << "Jane Doe,Room 4,555-1234,"
                                      << "Jane Doe";
        QTest::newRow("leading comma") << ",Room 4"
                                       << "";
    }

    void profileFromGecos()
    {
        QFETCH(QString, gecos);
        QFETCH(QString, profile);
        QCOMPARE(GlobalConfig::profileFromGecos(gecos), profile);
    }
};

// Runs every test slot of TestGlobalConfig with the given command-line arguments and returns
// QTest's result code.
int runGlobalConfigTests(int argc, char** argv)
{
    TestGlobalConfig test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_globalconfig.moc"
