#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/singleappinstance.h"
#include "suites.h"

namespace {

// Platform plugins of a headless run warn about what they cannot do, and Qt's own tray icon looks
// for a signal the headless platform does not have; neither is a fault of this code.
const QRegularExpression kPlatformNoise(
    "This plugin does not support|QXcbConnection|propagateSizeHints|"
    "QPlatformNativeInterface::systemTrayWindowChanged");

int unexpectedWarnings = 0;

bool isNoise(const QString& message) { return kPlatformNoise.match(message).hasMatch(); }

// Warnings outside a test class (start-up, between suites) arrive here.
void handleMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type != QtDebugMsg && type != QtInfoMsg && !isNoise(message))
        ++unexpectedWarnings;
    if (type == QtFatalMsg)
        std::abort();
}

// QtTest logs the warnings of a running test class itself (and swallows the ones a test said it
// expects), so each class also logs to a file, which is then read for warnings nobody expected:
// "QObject::connect: No such slot" from a task layer connected by name fails the run.
int countWarningsIn(const QString& logPath)
{
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    int count = 0;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if ((line.startsWith("QWARN") || line.startsWith("QCRITICAL") || line.startsWith("QFATAL")) && !isNoise(line)) {
            std::fprintf(stderr, "unexpected Qt warning: %s\n", qPrintable(line));
            ++count;
        }
    }
    return count;
}

int runSuite(const Suite& suite, int argc, char** argv, const QString& logDir)
{
    const QByteArray logPath = QString("%1/%2.txt").arg(logDir, suite.name).toUtf8();
    const QByteArray fileOutput = logPath + ",txt";
    std::vector<char*> args(argv, argv + argc);
    char toFile[] = "-o", toConsole[] = "-o", console[] = "-,txt";
    args.insert(args.begin() + 1, {toFile, const_cast<char*>(fileOutput.constData()), toConsole, console});
    const int failed = suite.run(static_cast<int>(args.size()), args.data());
    const int warnings = countWarningsIn(QString::fromUtf8(logPath));
    return failed != 0 || warnings != 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never talk to a proxy: every request of these tests goes to 127.0.0.1.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    // A private home for anything the application object touches before a test's own sandbox.
    QTemporaryDir base(QDir::tempPath() + "/trovanti-app-test-XXXXXX");
    qputenv("HOME", base.path().toUtf8());
    qputenv("XDG_DATA_HOME", (base.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (base.path() + "/config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", base.path().toUtf8());
    qInstallMessageHandler(handleMessage);

    // "test_app Log" runs one class; any further arguments go to QtTest (a test function's name, -v2 ...).
    const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
    bool known = only == nullptr;
    for (const Suite& suite : allSuites)
        known = known || std::strcmp(suite.name, only) == 0;
    if (!known) {
        std::fprintf(stderr, "test_app: no test class %s\n", only);
        return 2;
    }
    if (only != nullptr) {
        argv[1] = argv[0];
        ++argv;
        --argc;
    }

    SingleAppInstance app(argc, argv);
    int failed = 0;
    for (const Suite& suite : allSuites) {
        if (only == nullptr || std::strcmp(suite.name, only) == 0)
            failed += runSuite(suite, argc, argv, base.path());
    }
    if (unexpectedWarnings != 0) {
        std::fprintf(stderr, "%d unexpected Qt warning(s) outside the test classes\n", unexpectedWarnings);
        ++failed;
    }
    return failed;
}
