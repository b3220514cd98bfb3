#include <QDir>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>

#include "core/singleappinstance.h"
#include "suites.h"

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

    SingleAppInstance app(argc, argv);
    // TEST_APP_SUITES="runSqlTests runHistoryTests" runs only the suites named (for iterating).
    const QStringList only = QString::fromUtf8(qgetenv("TEST_APP_SUITES")).split(' ', Qt::SkipEmptyParts);
#define SUITE(f) qMakePair(QString(#f), &f)
    int failed = 0;
    for (auto suite :
         {SUITE(runGlobalConfigTests), SUITE(runPasswordEncoderTests), SUITE(runLunchOnBootTests), SUITE(runLogTests),
          SUITE(runGASenderTests), SUITE(runSingleAppTests), SUITE(runSingleInstanceTests), SUITE(runTaskOptionTests),
          SUITE(runTaskManagerTests), SUITE(runTaskProxyTests), SUITE(runTransFileStateTests),
          SUITE(runTransFileMakerTests), SUITE(runTransferTaskTests), SUITE(runSqlTests), SUITE(runHistoryTests),
          SUITE(runPeerDevNotificationTests), SUITE(runPictureTests), SUITE(runHistoryRecordingTests)})
        if (only.isEmpty() || only.contains(suite.first))
            failed += suite.second(argc, argv) != 0 ? 1 : 0;
#undef SUITE
    return failed;
}
