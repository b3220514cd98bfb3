/*
 * Checks the application object's start-up work and its two entry paths for files. The tests cover
 * its identity and window icons, the early load of SQLite's driver, the X11 GL default, the
 * bundled font, the translation files and the main window's size. They also check how CommandLine
 * turns argv into a mode, device and bar-joined file list, and the UTF-16 message LocalIPCClient
 * builds and LocalIPCServer parses. qApp must be a SingleAppInstance. Test functions run in
 * declaration order, and the driver test relies on no earlier test in this class opening a
 * database.
 */
#include <QFontDatabase>
#include <QLabel>
#include <QScreen>
#include <QtTest>

#include "core/commandline.h"
#include "core/localipcclient.h"
#include "core/localipcserver.h"
#include "core/singleappinstance.h"
#include "sandbox.h"
#include "suites.h"
#include "ui/shell/mainwidget.h"
#include "ui/home/slavehomeview.h"

namespace {
// Source text and translation key under the "SlaveHomeView" context; it must match the view's
// string exactly, markup included, or translate() finds nothing.
const char* const kWelcome = "<font>Welcome To Trovanti!<br>Now You Can Send Files Across Any Platform.</font>";
}

class TestSingleApp : public QObject {
    Q_OBJECT
private slots:
    // Besides the names and version, the window icon must offer every size from 16 to 64 px and
    // nothing larger.
    void identity()
    {
        QCOMPARE(QCoreApplication::organizationName(), QString("Kalvex"));
        QCOMPARE(QCoreApplication::applicationName(), QString("Trovanti"));
        QCOMPARE(QCoreApplication::applicationVersion(), QString("3.6.19.1"));
        QVERIFY(!QCoreApplication::organizationDomain().isEmpty());
        QVERIFY(!QApplication::windowIcon().isNull());
        QVERIFY(QFile::exists(":/resource/common/application.ico"));
        // The sizes of title bars and trays, up to 64 px: each is decoded before the first paint.
        const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
        for (const int side : {16, 24, 32, 48, 64})
            QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString("no %1 px window icon").arg(side)));
        for (const QSize& size : sizes)
            QVERIFY2(size.width() <= 64 && size.height() <= 64, "a window icon larger than 64 px");
    }

    // Before the first database is opened (this class opens none before it), the preparation of the
    // first screen loads SQLite's driver on its worker; a second call changes nothing.
    void firstScreenPreparationLoadsTheDatabaseDriver()
    {
        // Reads /proc/self/maps, so the check only works on Linux; the driver counts as loaded
        // once libqsqlite.so is mapped into the process.
        const auto driverMapped = [] {
            QFile maps("/proc/self/maps");
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libqsqlite.so");
        };
        // Fails early if something already loaded the driver, since the check could not then show
        // that preparation did it.
        QVERIFY2(!driverMapped(), "the driver was loaded before the test");
        auto* app = qobject_cast<SingleAppInstance*>(qApp);
        QVERIFY(app);
        app->prepareFirstScreen();
        // The second call must not break anything; the load happens on a worker, so it is awaited
        // for up to 10 s.
        app->prepareFirstScreen();
        QTRY_VERIFY_WITH_TIMEOUT(driverMapped(), 10000);
    }

    // The client paints with the raster engine and keeps the X11 OpenGL integration from loading
    // the GL stack at its first window, unless the user chose an integration.
    void platformDefaults_data()
    {
        // Unset and empty values both become "none"; a non-empty value such as "xcb_glx" is left
        // alone.
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("unset") << false << QByteArray() << QByteArray("none");
        QTest::newRow("empty") << true << QByteArray() << QByteArray("none");
        QTest::newRow("user's choice") << true << QByteArray("xcb_glx") << QByteArray("xcb_glx");
    }

    void platformDefaults()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const char* const name = "QT_XCB_GL_INTEGRATION";
        // Saves the variable and restores it before QCOMPARE, because a failing QCOMPARE returns
        // from the function and would skip a later restore.
        const bool wasSet = qEnvironmentVariableIsSet(name);
        const QByteArray old = qgetenv(name);
        if (set)
            qputenv(name, before);
        else
            qunsetenv(name);
        SingleAppInstance::setPlatformDefaults();
        const QByteArray seen = qgetenv(name);
        if (wasSet)
            qputenv(name, old);
        else
            qunsetenv(name);
        QCOMPARE(seen, after);
    }

    void robotoIsLoaded()
    {
        bool present = false;
        // Each directory is joined to the file name with no separator added, so each entry must
        // end with one.
        for (const QString& dir : SingleAppInstance::fontDirectories())
            present = present || QFile::exists(dir + "Roboto-Regular.ttf");
        // Skips rather than fails when the font file is nowhere to be found.
        if (!present)
            QSKIP("fonts-roboto is not installed");
        const QFont font = SingleAppInstance::getRobotoFont();
        QCOMPARE(font.family(), QString("Roboto"));
        QVERIFY(!font.italic());
        QCOMPARE(font.weight(), static_cast<int>(QFont::Normal));
        QVERIFY(QFontDatabase().families().contains("Roboto"));
    }

    // Korean and Japanese map to a .qm file and a translated welcome; English and German map to no
    // file, so loadTranslation returns false and the source text stays.
    void translations_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("korean") << QLocale(QLocale::Korean, QLocale::SouthKorea) << "lang_ko.qm"
                                << QString::fromUtf8("Trovanti에 오신 것을 환영합니다!");
        QTest::newRow("japanese") << QLocale(QLocale::Japanese, QLocale::Japan) << "lang_ja.qm"
                                  << QString::fromUtf8("Trovantiへようこそ！");
        QTest::newRow("english") << QLocale(QLocale::English, QLocale::UnitedStates) << ""
                                 << "Welcome To Trovanti!";
        QTest::newRow("german") << QLocale(QLocale::German, QLocale::Germany) << ""
                                << "Welcome To Trovanti!";
    }

    void translations()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        auto* app = static_cast<SingleAppInstance*>(QCoreApplication::instance());
        QCOMPARE(SingleAppInstance::translationFileName(locale), file);
        // Returns true only for locales that have a file.
        QCOMPARE(app->loadTranslation(locale), !file.isEmpty());
        if (!file.isEmpty())
            QVERIFY(QFile::exists(":/resource/lang/" + file));
        // contains() rather than equality, because kWelcome wraps the text in markup and line
        // breaks.
        QVERIFY2(QCoreApplication::translate("SlaveHomeView", kWelcome).contains(expected),
                 qPrintable(QCoreApplication::translate("SlaveHomeView", kWelcome)));
        // The window follows a change of language.
        MainWidget* window = MainWidget::instance();
        // Shows that the label built by the window also carries the loaded language.
        const QLabel* label = window->findChild<SlaveHomeView*>()->welcomeLabel();
        QVERIFY(label);
        QVERIFY(label->text().contains(expected));
        // Destroys the window and loads English, which has no file, so later rows and tests see
        // the source text.
        MainWidget::cleanUp();
        app->loadTranslation(QLocale(QLocale::English));
    }

    void mainWindowGeometry()
    {
        MainWidget* window = MainWidget::instance();
        // 840 x 600, or what the screen has when it has less.
        const QSize fitted = QSize(840, 600).boundedTo(QGuiApplication::primaryScreen()->availableGeometry().size());
        QCOMPARE(window->size(), fitted);
        QCOMPARE(window->minimumSize(), fitted);
        QVERIFY(!window->isVisible());
        // showWindows both shows a hidden window and brings a minimised one back.
        window->showWindows();
        QVERIFY(window->isVisible());
        window->showMinimized();
        window->showWindows();
        QVERIFY(!window->isMinimized());
        MainWidget::cleanUp();
        MainWidget::cleanUp();  // safe twice
    }

    void commandLineShapes_data()
    {
        // A shape that does not match exactly falls back to Default, with an empty device and file
        // list.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("files");
        const QString p = "/usr/bin/trovanti";
        QTest::newRow("none") << QStringList{p} << int(CommandLine::Default) << ""
                              << "";
        QTest::newRow("tray") << QStringList{p, "--tray"} << int(CommandLine::Tray) << ""
                              << "";
        QTest::newRow("console") << QStringList{p, "--console"} << int(CommandLine::Console) << ""
                                 << "";
        QTest::newRow("schtasks") << QStringList{p, "--schtasks"} << int(CommandLine::Schtasks) << ""
                                  << "";
        // Options are matched case by case, and one extra argument breaks an otherwise valid
        // shape.
        QTest::newRow("case matters") << QStringList{p, "--Tray"} << int(CommandLine::Default) << ""
                                      << "";
        QTest::newRow("extra argument") << QStringList{p, "--tray", "x"} << int(CommandLine::Default) << ""
                                        << "";
        QTest::newRow("device files") << QStringList{p, "--device", "D1", "--files", "/a | /b"}
                                      << int(CommandLine::DeviceFiles) << "D1"
                                      << "/a | /b";
        QTest::newRow("any device") << QStringList{p, "--device", "*", "--files", "/a"} << int(CommandLine::DeviceFiles)
                                    << "*"
                                    << "/a";
        // The device form must be exactly five arguments in the order --device, id, --files, list.
        QTest::newRow("four arguments") << QStringList{p, "--device", "D1", "--files"} << int(CommandLine::Default)
                                        << ""
                                        << "";
        QTest::newRow("six arguments") << QStringList{p, "--device", "D1", "--files", "/a", "/b"}
                                       << int(CommandLine::Default) << ""
                                       << "";
        QTest::newRow("swapped") << QStringList{p, "--files", "/a", "--device", "D1"} << int(CommandLine::Default) << ""
                                 << "";
        // Files as a file manager hands them over: a send by key of those that exist, by full path.
        static QTemporaryDir picks;
        writeFile(picks.filePath("a.txt"), "a");
        QDir().mkpath(picks.filePath("folder"));
        // The name contains "|", the list separator, so the "bar in the name" row expects it
        // dropped.
        writeFile(picks.filePath("odd|name"), "b");
        const QString a = picks.filePath("a.txt"), folder = picks.filePath("folder");
        // Bare paths become a DeviceFiles send to "*" with absolute paths joined by "|".
        QTest::newRow("files") << QStringList{p, a, folder} << int(CommandLine::DeviceFiles) << "*" << a + "|" + folder;
        QTest::newRow("missing dropped") << QStringList{p, "/no/such/file", a} << int(CommandLine::DeviceFiles) << "*"
                                         << a;
        // A relative path is resolved against the current directory, so the expected value is the
        // absolute path.
        QTest::newRow("relative") << QStringList{p, QDir::current().relativeFilePath(a)}
                                  << int(CommandLine::DeviceFiles) << "*" << a;
        QTest::newRow("none exists") << QStringList{p, "/no/such/file"} << int(CommandLine::Default) << ""
                                     << "";
        // Mixing paths with an option is not a file hand-over and falls back to Default.
        QTest::newRow("with an option") << QStringList{p, a, "--tray"} << int(CommandLine::Default) << ""
                                        << "";
        QTest::newRow("bar in the name") << QStringList{p, picks.filePath("odd|name"), a}
                                         << int(CommandLine::DeviceFiles) << "*" << a;
    }

    void commandLineShapes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, mode);
        QFETCH(QString, device);
        QFETCH(QString, files);
        // The argument list includes the program path at index 0, as argv does.
        const CommandLine commandLine(args);
        QCOMPARE(int(commandLine.mode()), mode);
        QCOMPARE(commandLine.deviceId(), device);
        QCOMPARE(commandLine.fileList(), files);
    }

    void fileMessages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("files");
        // Exactly one ">>" makes a valid message, even with empty parts; two or none are rejected.
        QTest::newRow("plain") << "D1>>/a|/b" << true << "D1"
                               << "/a|/b";
        QTest::newRow("empty parts") << ">>" << true << ""
                                     << "";
        QTest::newRow("unicode") << QString::fromUtf8("*>>/home/ü/文件.txt") << true << "*"
                                 << QString::fromUtf8("/home/ü/文件.txt");
        QTest::newRow("list with >>") << "D1>>/a>>b" << false << ""
                                      << "";
        QTest::newRow("no separator") << "D1 /a" << false << ""
                                      << "";
        QTest::newRow("empty") << "" << false << ""
                               << "";
    }

    void fileMessages()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, device);
        QFETCH(QString, files);
        // Text with exactly one ">>" goes through the client's encoder; any other text is sent as
        // its raw UTF-16 bytes, so the server sees malformed input.
        const QStringList parts = text.split(">>");
        const QByteArray bytes = parts.size() == 2
                                     ? LocalIPCClient::fileMessage(parts[0], parts[1])
                                     : QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        // "D1>>/a|/b" has 9 characters, so the message is 18 bytes: the device, ">>" and the list,
        // all UTF-16.
        QCOMPARE(bytes.size(), text.size() * 2);  // UTF-16, no byte-order mark, no terminator
        QString gotDevice;
        QString gotFiles;
        QCOMPARE(LocalIPCServer::parseFileMessage(bytes, &gotDevice, &gotFiles), valid);
        if (valid) {
            QCOMPARE(gotDevice, device);
            QCOMPARE(gotFiles, files);
        }
        // An odd trailing byte is not a code unit.
        if (valid)
            QVERIFY(LocalIPCServer::parseFileMessage(bytes + 'x', &gotDevice, &gotFiles));
    }
};

// Returns QTest::qExec's result, the number of failed test functions.
int runSingleAppTests(int argc, char** argv)
{
    TestSingleApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_singleapp.moc"
