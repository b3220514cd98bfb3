/*
 * Checks the desktop autostart entry: which XDG_CURRENT_DESKTOP values get one written, the exact
 * text written, how the Exec line is quoted, and that switching off rewrites the entry rather than
 * deleting it. Each test sets the desktop variable before calling LunchOnBoot::instance(), because
 * isSet() is judged against the desktop in force when it is called.
 */
#include <QtTest>

#include "core/lunchonboot.h"
#include "sandbox.h"
#include "suites.h"

class TestLunchOnBoot : public QObject {
    Q_OBJECT
private slots:
    // A single name matches in any letter case ("gnome" counts), but the whole value must be that
    // name: a colon-separated list that holds GNOME still gets no entry.
    void onlyGnomeAndUnityGetAnEntry_data()
    {
        QTest::addColumn<QByteArray>("desktop");
        QTest::addColumn<bool>("written");
        QTest::newRow("GNOME") << QByteArray("GNOME") << true;
        QTest::newRow("gnome") << QByteArray("gnome") << true;
        QTest::newRow("Unity") << QByteArray("Unity") << true;
        QTest::newRow("KDE") << QByteArray("KDE") << false;
        QTest::newRow("combined list") << QByteArray("ubuntu:GNOME") << false;
        QTest::newRow("unset") << QByteArray() << false;
    }

    // The file path does not depend on the desktop. Only whether set(true) writes the file does,
    // and isSet() agrees with whether the file exists.
    void onlyGnomeAndUnityGetAnEntry()
    {
        QFETCH(QByteArray, desktop);
        QFETCH(bool, written);
        Sandbox box;
        // A null QByteArray marks the row where the variable must be absent, not merely empty.
        if (desktop.isNull())
            box.unsetEnv("XDG_CURRENT_DESKTOP");
        else
            box.setEnv("XDG_CURRENT_DESKTOP", desktop);
        const QString path = box.configHome() + "/autostart/trovanti.desktop";
        QCOMPARE(LunchOnBoot::desktopFilePath(), path);

        LunchOnBoot::instance()->set(true);
        QCOMPARE(QFile::exists(path), written);
        QCOMPARE(LunchOnBoot::instance()->isSet(), written);
        if (!written)
            return;
        // Six lines in a fixed order. Exec comes from execLine applied to this test binary's own
        // path, so the comparison holds wherever the binary lives.
        QCOMPARE(readFile(path), QByteArray("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Trovanti\n"
                                            "Exec=" +
                                            LunchOnBoot::execLine(QCoreApplication::applicationFilePath()).toUtf8() +
                                            "\n"
                                            "X-GNOME-Autostart-Delay=5\n"
                                            "X-GNOME-Autostart-enabled=true\n"));
    }

    // Paths with a space, dollar or quote are wrapped in double quotes. Inside them each $ and "
    // gets a backslash, and that backslash is doubled again, so each ends up preceded by two
    // backslashes. A percent sign is doubled to %% without quoting.
    void entryNamesWhereTheProgramIs_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("package") << "/usr/bin/trovanti"
                                 << "/usr/bin/trovanti --tray";
        QTest::newRow("home install") << "/home/kim/.local/bin/trovanti"
                                      << "/home/kim/.local/bin/trovanti --tray";
        QTest::newRow("space") << "/opt/My Apps/trovanti"
                               << "\"/opt/My Apps/trovanti\" --tray";
        QTest::newRow("dollar and quote") << "/opt/a$b\"c/trovanti"
                                          << "\"/opt/a\\\\$b\\\\\"c/trovanti\" --tray";
        QTest::newRow("percent") << "/opt/100%/trovanti"
                                 << "/opt/100%%/trovanti --tray";
    }

    void entryNamesWhereTheProgramIs()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(LunchOnBoot::execLine(program), exec);
    }

    // Turning off leaves a six-line file that ends with enabled=false. Turning on again reads back
    // as set only while the desktop variable names a supported desktop.
    void switchingOffKeepsTheFile()
    {
        Sandbox box;
        box.setEnv("XDG_CURRENT_DESKTOP", "GNOME");
        const QString path = LunchOnBoot::desktopFilePath();
        LunchOnBoot::instance()->set(true);
        LunchOnBoot::instance()->set(false);
        QVERIFY(QFile::exists(path));
        QVERIFY(readFile(path).endsWith("X-GNOME-Autostart-enabled=false\n"));
        QCOMPARE(readFile(path).count('\n'), 6);  // truncated, not appended
        QVERIFY(!LunchOnBoot::instance()->isSet());
        LunchOnBoot::instance()->set(true);
        QVERIFY(LunchOnBoot::instance()->isSet());
        // The entry of another desktop session does not count.
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        QVERIFY(!LunchOnBoot::instance()->isSet());
    }

    // Lowercase "unity" counts as supported, and an entry with no X-GNOME-Autostart-enabled key
    // reads as off.
    void entryWithoutTheKeyIsOff()
    {
        Sandbox box;
        box.setEnv("XDG_CURRENT_DESKTOP", "unity");
        writeFile(LunchOnBoot::desktopFilePath(), "[Desktop Entry]\nType=Application\n");
        QVERIFY(!LunchOnBoot::instance()->isSet());
    }
};

// Runs every slot of this class with the given arguments and returns QTest::qExec's result.
int runLunchOnBootTests(int argc, char** argv)
{
    TestLunchOnBoot test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_lunchonboot.moc"
