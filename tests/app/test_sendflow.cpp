/*
 * Drives the desktop send flow against the real service. Drops fill the send window's file list,
 * and the tests check its totals, its comment editor and its size limits. Hand-overs from the
 * command line that cannot go must be refused. The waiting window must register a key, show it
 * with a countdown and a QR code, and close on success, on expiry, on a network error or after the
 * user confirms. initTestCase builds one source tree with fixed modification times that all tests
 * share, and it pins the HTTP server to a free loopback port. init gives each test a new
 * ModalWatchdog, and cleanup fails the test if a modal window was left unanswered.
 */
#include <sys/stat.h>

#include <memory>

#include <QClipboard>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTextEdit>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "modalwatchdog.h"
#include "core/globalconfig.h"
#include "db/sql.h"
#include "dbsandbox.h"
#include "flowsandbox.h"
#include "modalhelper.h"
#include "ostrel/HttpServer.h"
#include "servicerunner.h"
#include "suites.h"
#include "task/taskmanager.h"
#include "task/transfilemaker.h"
#include "tasktestutil.h"
#include "transferpeer.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/send/sendemptylistview.h"
#include "ui/send/sender.h"
#include "ui/send/sendfileadder.h"
#include "ui/send/sendfilelist.h"
#include "ui/send/sendfilelistunit.h"
#include "ui/send/sendfilewidget.h"
#include "ui/send/sendtotalfile.h"
#include "ui/send/waitrecverwidget.h"

namespace {

// Timeout in milliseconds for steps that wait on the service or on the receiving peer.
const int kWait = 30000;

// Drops local paths on a widget as a file manager does (text/uri-list).
void dropPaths(QWidget* target, const QStringList& paths)
{
    // A drop only counts if the enter event was accepted first; a failed QVERIFY here records the
    // failure and returns from this helper only, not from the calling test.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Every regular file below the folder by relative name: its SHA-256 and modification time.
QMap<QString, QPair<QByteArray, qint64>> snapshot(const QString& root)
{
    QMap<QString, QPair<QByteArray, qint64>> files;
    // Hidden files are included so that dot files are compared too; directories are not listed, so
    // an empty folder leaves no trace.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray sum = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        // Keyed by relative path, such as "Album/sub/it's.bin", so two trees compare equal only
        // when every file's content hash and modification second match.
        files.insert(QDir(root).relativeFilePath(path), {sum, QFileInfo(path).lastModified().toSecsSinceEpoch()});
    }
    return files;
}

template <typename T>
T* topLevel()
{
    // Returns the first visible top-level widget of type T, or nullptr; hidden windows of that
    // type are passed over.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(w); found && found->isVisible())
            return found;
    return nullptr;
}

// Closes the next message box and remembers its text.
struct MessageCatcher {
    QStringList texts;
    // Answers each box with 1 and keeps its text, so a test can compare the whole list of messages
    // it saw.
    ModalHelper<CustomPopUpWidget> helper{[this](CustomPopUpWidget* box) {
        texts << box->text();
        box->answer(1);
    }};
    MessageCatcher() { helper.repeat(); }
};

}  // namespace

// The send window, the waiting window and the hand-over from outside, against the real service.
class TestSendFlow : public QObject {
    Q_OBJECT

    QTemporaryDir src_{QDir::tempPath() + "/trovanti-sendflow-src-XXXXXX"};
    QString file_;
    QString folder_;
    std::unique_ptr<ModalWatchdog> watchdog_;

private slots:
    void initTestCase()
    {
        clearQuitRequest();
        // The names contain a space and an apostrophe, so the received tree only matches if such
        // names survive the transfer.
        file_ = src_.filePath("report 2026.pdf");
        // Sizes are 71683 bytes here, then 20000 and 153607 in the folder; a folder plus this file
        // is 245290 bytes, which is 245290 / 1024 = 239.54 KB in the totals line.
        writeFile(file_, QByteArray(70 * 1024 + 3, 'r'));
        folder_ = src_.filePath("Album");
        QDir().mkpath(folder_ + "/sub");
        writeFile(folder_ + "/a.png", QByteArray(20000, 'a'));
        writeFile(folder_ + "/sub/it's.bin", QByteArray(150 * 1024 + 7, 'b'));
        // Times the receiver must keep.
        for (const QString& path : {file_, folder_ + "/a.png", folder_ + "/sub/it's.bin"}) {
            QFile f(path);
            f.open(QIODevice::ReadWrite);
            // snapshot compares these fixed times, so the receiver must carry over modification
            // times, not only bytes.
            f.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000), QFileDevice::FileModificationTime);
        }
        Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(freeLoopbackPort())});
    }
    void cleanupTestCase()
    {
        Ostrel::HttpServer::setPortCandidates(Ostrel::HttpServer::defaultPorts());
        TransFileMaker::cleanUp();
    }
    void init() { watchdog_.reset(new ModalWatchdog()); }
    void cleanup()
    {
        // Read before the reset that destroys the watchdog; any name left in the list fails the
        // test.
        const QStringList ended = watchdog_->ended();
        watchdog_.reset();
        QVERIFY2(ended.isEmpty(), qPrintable("unanswered modal windows: " + ended.join(", ")));
    }

    // A drop adds files and folders once each, reports what is neither and keeps the rest.
    void dropAddsEachPathOnce()
    {
        FlowSandbox sandbox;
        const QString fifo = src_.filePath("pipe");
        // An existing pipe is accepted, so the check also holds when the pipe was made earlier.
        QVERIFY(::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0 || QFileInfo::exists(fifo));
        auto* window = new SendFileWidget();
        QPointer<SendFileWidget> alive(window);
        window->show();
        SendFileListUnit* box = window->fileBox();
        // With no rows the send button is disabled, the empty view is shown and the totals are
        // hidden.
        QVERIFY(!window->sendButton()->isEnabled());
        QVERIFY(box->emptyView()->isVisible());
        QVERIFY(!box->totals()->isVisible());

        MessageCatcher messages;
        // file_ is given twice and the pipe is neither a file nor a folder: one message for the
        // pipe and two rows.
        dropPaths(box, {file_, fifo, folder_, file_});
        QTRY_COMPARE(messages.texts, QStringList({fifo + " is not a file or directory type"}));
        QTRY_COMPARE(box->rowCount(), 2);
        QTRY_VERIFY(!box->isUpdating());
        QCOMPARE(box->paths(), QStringList({file_, folder_}));
        // The same folder reached through "..": the row count stays 2, so paths are matched after
        // resolving.
        dropPaths(box, {folder_ + "/../Album"});
        QTRY_VERIFY(box->list()->count() == 2 && !box->isUpdating());
        // Lets any queued addition land before the row count is checked again.
        QCoreApplication::processEvents();
        QCOMPARE(box->rowCount(), 2);
        QVERIFY(window->sendButton()->isEnabled());
        QVERIFY(box->totals()->isVisible());
        // The folder's two files count with their bytes.
        QCOMPARE(box->totals()->text(), QString("1 Folder | 3 Files | 239.54 KB"));

        box->reset();
        QCOMPARE(box->rowCount(), 0);
        QVERIFY(!window->sendButton()->isEnabled());
        QVERIFY(box->emptyView()->isVisible());
        window->close();
        // The window is expected to delete itself on close.
        QTRY_VERIFY(!alive);
    }

    // Closing the window while a large drop is added stops at the next path.
    void closingStopsAdding()
    {
        FlowSandbox sandbox;
        QTemporaryDir many;
        QStringList paths;
        for (int i = 0; i < 40; ++i) {
            paths << many.filePath(QString("f%1.txt").arg(i));
            writeFile(paths.last(), "x");
        }
        QPointer<SendFileWidget> window = new SendFileWidget();
        window->show();
        int most = 0;
        // Closes the window from inside countChanged when the tenth row arrives; most staying at
        // 10 shows that adding stops before the next path.
        connect(window->fileBox()->list(), &SendFileList::countChanged, window, [&most, &window](int rows) {
            most = qMax(most, rows);
            if (rows == 10)
                window->close();
        });
        window->addFileList(paths);
        // Checked right after addFileList returns, so adding the forty paths runs within that
        // call.
        QCOMPARE(most, 10);
        QTRY_VERIFY(!window);
    }

    // The push window's comment: grey placeholder until focused, at most 200 characters, and the
    // placeholder text sent when left empty.
    void pushComment()
    {
        FlowSandbox sandbox;
        // With a device id the window is a push window; an id with no record gives the title
        // "Unknown".
        QPointer<SendFileWidget> window = new SendFileWidget("dev-nobody", nullptr);
        window->show();
        QTextEdit* editor = window->commentEditor();
        QLabel* counter = window->findChild<QLabel*>("commentCounter");
        QVERIFY(counter);
        // The comment editor stays hidden until a file is in the list.
        QVERIFY(!editor->isVisible());
        QCOMPARE(window->windowTitle(), QString("Unknown"));
        window->addFileList({file_});
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->toPlainText(), QString("Accept Now Or It Will Expire Soon!"));
        QCOMPARE(counter->text(), QString("0/200"));
        // An untouched editor shows the placeholder, and the placeholder is what comment()
        // returns.
        QCOMPARE(window->comment(), QString("Accept Now Or It Will Expire Soon!"));

        QFocusEvent in(QEvent::FocusIn);
        // Focusing the editor clears the placeholder.
        QApplication::sendEvent(editor, &in);
        QVERIFY(editor->toPlainText().isEmpty());
        // Of 250 characters inserted, only 200 are kept.
        editor->insertPlainText(QString(250, 'c'));
        QCOMPARE(editor->toPlainText().length(), 200);
        QCOMPARE(counter->text(), QString("200/200"));
        QCOMPARE(window->comment(), QString(200, 'c'));

        editor->clear();
        QFocusEvent out(QEvent::FocusOut);
        // Leaving the editor empty brings the placeholder back, and the counter returns to 0.
        QApplication::sendEvent(editor, &out);
        QCOMPARE(editor->toPlainText(), QString("Accept Now Or It Will Expire Soon!"));
        QCOMPARE(counter->text(), QString("0/200"));
        window->close();
        QTRY_VERIFY(!window);
    }

    void totalsText_data()
    {
        QTest::addColumn<int>("folders");
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("text");
        // With nothing added, the folder part is still shown, in the plural.
        QTest::newRow("nothing") << 0 << 0 << "0 Folders | 0 Files | 0 bytes";
        // Each add of the folder counts its two files and 173607 bytes; added twice, that makes 4
        // files and 347214 bytes, shown as 339.08 KB.
        QTest::newRow("folders only") << 2 << 0 << "2 Folders | 4 Files | 339.08 KB";
        // With no folders the folder part is left out: 2 × 71683 = 143366 bytes, shown as 140.01
        // KB.
        QTest::newRow("files only") << 0 << 2 << "2 Files | 140.01 KB";
        QTest::newRow("one of each") << 1 << 1 << "1 Folder | 3 Files | 239.54 KB";
        QTest::newRow("both") << 1 << 2 << "1 Folder | 4 Files | 309.54 KB";
    }
    void totalsText()
    {
        QFETCH(int, folders);
        QFETCH(int, files);
        QFETCH(QString, text);
        SendTotalFile totals;
        for (int i = 0; i < folders; ++i)
            totals.add(folder_, true);
        for (int i = 0; i < files; ++i)
            totals.add(file_, false);
        QCOMPARE(totals.text(), text);
    }

    // The limits of a send: nothing to send, and more than 20 GB for a push (a key send has none).
    void validation_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("push");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << qint64(0) << 0 << false << "No Files To Send";
        QTest::newRow("empty push") << qint64(0) << 0 << true << "No Files To Send";
        // 21474836480 bytes is exactly 20 × 1024³ and is allowed; one byte more is refused for a
        // push only.
        QTest::newRow("20 GB push") << qint64(21474836480LL) << 1 << true << "";
        QTest::newRow("one byte more") << qint64(21474836481LL) << 1 << true << "The Maximum Size For Transfer Is 20GB";
        QTest::newRow("key send") << qint64(21474836481LL) << 1 << false << "";
    }
    void validation()
    {
        QFETCH(qint64, bytes);
        QFETCH(int, count);
        QFETCH(bool, push);
        QFETCH(QString, message);
        TransFileStateList list;
        for (int i = 0; i < count; ++i)
            list.add(TransFileState(QString::number(i), "/x", "x", bytes, 0, 0));
        QCOMPARE(SendFileWidget::validate(list, push), message);
    }

    // Requests from the command line that cannot go: each is refused with its message.
    void refusedHandOvers_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("files");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown device") << "no-such-device" << QString() << "Unknown Device";
        QTest::newRow("special file") << "*"
                                      << "/dev/null"
                                      << "/dev/null is not a file or directory type";
        QTest::newRow("missing file") << "*"
                                      << "/nonexistent/x"
                                      << "/nonexistent/x is not a file or directory type";
        QTest::newRow("no files") << "*"
                                  << " | "
                                  << "No Files To Send";
    }
    void refusedHandOvers()
    {
        QFETCH(QString, device);
        QFETCH(QString, files);
        QFETCH(QString, message);
        FlowSandbox sandbox;
        MessageCatcher messages;
        // A null files column falls back to file_, so in that row only the device is wrong.
        const QString list = files.isNull() ? file_ : files;
        // A refusal returns false, shows exactly one message and leaves neither a waiting window
        // nor a task.
        QVERIFY(!SendFileAdder::instance()->addFiles(device, list));
        QTRY_COMPARE(messages.texts, QStringList({message}));
        QVERIFY(!topLevel<WaitRecverWidget>());
        QCOMPARE(TaskManager::instance()->taskCount(), 0);
    }

    void keyDisplayAndQr()
    {
        const QImage qr = WaitRecverWidget::makeQrImage("http://127.0.0.1:8470/link/abc", 1);
        QVERIFY(!qr.isNull());
        // A version-2 code at one pixel per module, dark modules in the finder corners.
        QCOMPARE(qr.width(), 25);
        QCOMPARE(qr.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(qr.pixelColor(24, 0), QColor(Qt::black));
        QCOMPARE(qr.pixelColor(7, 7), QColor(Qt::white));
    }

    // Files and a folder dropped, Send pressed: the waiting window shows the key and counts
    // down, and another device receiving the key gets every file as it was.
    void keySendFromTheWindow()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        auto* window = new SendFileWidget();
        window->show();
        dropPaths(window->fileBox(), {file_, folder_});
        QTRY_VERIFY(window->sendButton()->isEnabled());
        QTest::mouseClick(window->sendButton(), Qt::LeftButton);

        // Pressing Send opens the waiting window as a visible top-level window.
        QPointer<WaitRecverWidget> wait = topLevel<WaitRecverWidget>();
        QVERIFY(wait);
        QTRY_VERIFY_WITH_TIMEOUT(!wait->key().isEmpty(), kWait);
        const QString key = wait->key();
        QVERIFY2(QRegularExpression("^\\d{6}$").match(key).hasMatch(), qPrintable(key));
        // The shown key splits the six digits 3 + 3, so "123456" is shown as "123 456".
        QCOMPARE(wait->shownKey(), key.left(3) + " " + key.mid(3));
        // The countdown starts at 10:00 but may already have ticked to 09:59; the text is markup,
        // so the time sits between '>' and '<'.
        QVERIFY(wait->expiryText().contains(">10:00<") || wait->expiryText().contains(">09:59<"));
        QVERIFY(!wait->qrPixmap().isNull());
        // Within 3 seconds the countdown must have moved on to 09:5x.
        QTRY_VERIFY_WITH_TIMEOUT(wait->expiryText().contains(">09:5"), 3000);
        QVERIFY(wait->remainingSeconds() < 600);
        wait->copyKey();
        QCOMPARE(QApplication::clipboard()->text(), key);

        QTemporaryDir recv;
        // A second client downloads by key, acting as the other device.
        TransferPeer peer(service.apiUrl().toStdString());
        peer.download(key.toStdWString(), recv.path().toStdWString());
        QTRY_VERIFY_WITH_TIMEOUT(peer.finished(), kWait);
        QCOMPARE(peer.finish(), int(Ostrel::BaseTask::FINISHED_SUCCESS));
        // After a successful receive the waiting window closes by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!wait, kWait);

        auto expected = snapshot(src_.path());
        // The pipe may exist in the source tree from the drop test; it is never sent, so it is
        // left out of the comparison.
        expected.remove("pipe");
        QCOMPARE(snapshot(recv.path()), expected);
        // The send's history entry, once.
        QSqlQuery query("SELECT COUNT(*) FROM MAIN WHERE TYPE=0");
        // Polled, since the row may be written after the window closes; exactly one row must
        // match.
        QTRY_VERIFY_WITH_TIMEOUT(query.exec() && query.next() && query.value(0).toInt() == 1, kWait);
    }

    // Nobody enters the key before it expires: the waiting window says so and closes.
    void expiredKeyIsReported()
    {
        FlowSandbox sandbox;
        QTemporaryDir data;
        QProcess service;
        // Stops the service on every way out of the test, including a failed check.
        const auto stop = qScopeGuard([&service] {
            service.terminate();
            service.waitForFinished(5000);
        });
        const int port = freeLoopbackPort();
        service.setProcessChannelMode(QProcess::MergedChannels);
        // A short key lifetime makes the key expire well inside kWait.
        service.start(TROVANTI_SERVICE_BIN, {"--bind", "127.0.0.1", "--port", QString::number(port), "--partner-port",
                                             "0", "--key-ttl", "3", "--data-dir", data.path()});
        QVERIFY(service.waitForStarted(5000));
        QByteArray said;
        // Collects the output until "listening on" appears, so the API URL is only set once the
        // service accepts connections.
        QTRY_VERIFY_WITH_TIMEOUT((said += service.readAll()).contains("listening on"), 10000);
        GlobalConfig::instance()->setAPIUrl(QString("http://127.0.0.1:%1/api/v1/").arg(port));
        MessageCatcher messages;
        QPointer<WaitRecverWidget> wait = new WaitRecverWidget(TransFileMaker::instance()->convert(QStringList{file_}));
        wait->show();
        QTRY_VERIFY_WITH_TIMEOUT(!wait->key().isEmpty(), kWait);
        const QString key = wait->key();
        QTRY_VERIFY_WITH_TIMEOUT(!wait, kWait);
        // The single message names the expired key.
        QCOMPARE(messages.texts, QStringList({"The Key(" + key + ") Has Expired"}));
    }

    // No service to register the key with: the waiting window says so and closes.
    void unreachableServiceIsReported()
    {
        FlowSandbox sandbox;
        // A freshly picked free port with nothing listening on it, so registering the key fails.
        GlobalConfig::instance()->setAPIUrl(QString("http://127.0.0.1:%1/api/v1/").arg(freeLoopbackPort()));
        MessageCatcher messages;
        QPointer<WaitRecverWidget> wait = new WaitRecverWidget(TransFileMaker::instance()->convert(QStringList{file_}));
        wait->show();
        QTRY_VERIFY_WITH_TIMEOUT(!wait, kWait);
        QCOMPARE(messages.texts, QStringList({"Network Error"}));
    }

    // Closing the waiting window asks first; No keeps the send, Yes cancels it without a message.
    void closingTheWaitingWindowAsks()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        QPointer<WaitRecverWidget> wait = new WaitRecverWidget(TransFileMaker::instance()->convert(QStringList{file_}));
        wait->show();
        QTRY_VERIFY_WITH_TIMEOUT(!wait->key().isEmpty(), kWait);
        QPointer<Sender> sender = wait->sender();
        {
            // Scoped, so this helper answers No (0) to the first question only and is gone before
            // the next part.
            ModalHelper<CustomPopUpWidget> no([](CustomPopUpWidget* box) { box->answer(0); });
            wait->close();
            QCOMPARE(no.count(), 1);
        }
        // After No the window stays open and the send goes on.
        QVERIFY(wait && wait->isVisible());
        QStringList texts;
        ModalHelper<CustomPopUpWidget> yes([&texts](CustomPopUpWidget* box) {
            texts << box->text();
            box->answer(1);
        });
        // Escape goes through the same question; Yes (1) closes the window and ends the sender.
        yes.repeat();
        QTest::keyClick(wait, Qt::Key_Escape);
        QTRY_VERIFY(!wait);
        QTRY_VERIFY_WITH_TIMEOUT(!sender, kWait);
        // Only the question appears; cancelling raises no further message.
        QCOMPARE(texts, QStringList({"Do You Want To Stop The File Transfer?"}));
    }
};

// Entry point for the suite runner; it returns the result of qExec.
int runSendFlowTests(int argc, char** argv)
{
    TestSendFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sendflow.moc"
