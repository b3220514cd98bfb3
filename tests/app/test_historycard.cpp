/*
 * Qt Test cases for the history timeline's cards, each built from a history entry written into a
 * sandboxed database and checked through its widgets, the dialogs it raises and, where a local
 * service runs, real transfers. The DbSandbox and FlowSandbox objects are created first in each
 * test, so each test starts from its own store. Modal dialogs are answered by ModalHelper
 * callbacks set up before the click that raises them. The HTTP server port set in initTestCase
 * holds for the whole run and is put back in cleanupTestCase. runHistoryCardTests is the entry
 * point that runs the cases.
 */
#include <QLabel>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "cardtestutil.h"
#include "core/globalconfig.h"
#include "core/mydevlistmanager.h"
#include "core/recptkeylistener.h"
#include "dbsandbox.h"
#include "flowsandbox.h"
#include "modalhelper.h"
#include "ostrel/HttpServer.h"
#include "ostrel/PartialSource.h"
#include "servicerunner.h"
#include "eventwords.h"
#include "suites.h"
#include "transferpeer.h"
#include "ui/room/bottombarhistory.h"
#include "ui/room/cardcover.h"
#include "ui/room/cardtextbutton.h"
#include "ui/room/commentbar.h"
#include "ui/room/filestatitem.h"
#include "ui/room/historyfilestatlist.h"
#include "ui/kit/customlist.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/room/loadhistorycoreitem.h"
#include "ui/room/loadhistoryitem.h"
#include "ui/room/mainthumb.h"
#include "ui/send/pushcommentwidget.h"
#include "ui/room/middlebarhistory.h"
#include "ui/room/receivedbar.h"
#include "ui/receive/receiveinvoker.h"
#include "ui/receive/receiver.h"
#include "ui/room/resumebar.h"
#include "ui/room/topbarhistory.h"
#include "ui/room/totalprogress.h"
#include "ui/room/warning.h"

using namespace CardTest;

// The named child of a card in `var`; a missing one fails the test where it is asked for, instead of
// a click on a null widget ending the whole run.
#define FIND_CHILD(var, parent, Type, name)      \
    Type* var = (parent).findChild<Type*>(name); \
    QVERIFY2(var, "no " name " in the card")

namespace {
// Timeout in milliseconds for every wait on network transfers, removal signals and database
// changes below.
const int kWait = 30000;

// Counts history rows with the given type and result, so a test can see that a new transfer stored
// its own entry; -1 means the query failed or returned no row.
int entriesOfType(TransTaskType::Type type, HistoryContain::TransResult result)
{
    // Built without a database argument, the query runs on the default connection.
    QSqlQuery query;
    query.prepare("SELECT COUNT(*) FROM MAIN WHERE TYPE=? AND RESULT=?");
    query.addBindValue(int(type));
    query.addBindValue(int(result));
    // The && binds before ?:, so a failed exec skips next() and yields -1.
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}
}  // namespace

// Past transfers as cards: what they show, their file pages, resend, resume and removal.
class TestHistoryCard : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    // Runs once before all cases.
    void initTestCase()
    {
        clearQuitRequest();
        // Any HTTP server started by these tests may only take this one free loopback port, so
        // runs do not collide on a fixed port.
        Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(freeLoopbackPort())});
    }
    // Restores the default port list so later suites in the same process are not bound to this
    // run's port.
    void cleanupTestCase() { Ostrel::HttpServer::setPortCandidates(Ostrel::HttpServer::defaultPorts()); }

    // Twelve received files open a page of five rows at a time as the list is scrolled to its end.
    void severalFilesPageByFive()
    {
        DbSandbox db;
        QList<int> sizes;
        // Sizes 100 to 111 bytes, so file0.bin shows " 100 bytes" and file11.bin is the last row.
        for (int i = 0; i < 12; ++i)
            sizes << 100 + i;
        const TransFileStateList files = realFiles(dir_.path(), sizes);
        const HistoryContain entry =
            storedEntry(TransTaskType::RECV_DIRECT, HistoryContain::RESULT_SUCCESS, files, "123456", 600);
        CustomList timeline;
        // The list is given a size and shown so visualItemRect returns real geometry.
        timeline.resize(700, 600);
        auto* item = new LoadHistoryItem(entry);
        timeline.addItemAtTail(item);
        timeline.show();
        LoadHistoryItem& card = *item;
        LoadHistoryCoreItem* core = card.core();
        // Height of the row before the file list opens, the base for the growth checks below.
        const int closedHeight = timeline.visualItemRect(timeline.item(0)).height();
        QCOMPARE(card.getID(), entry.getID());
        QCOMPARE(card.getKey(), QString("123456"));
        QCOMPARE(core->topBar()->outcomeText(), QString("Done"));
        QCOMPARE(core->middleBar()->comment()->toPlainText(), QString("6-Digit Key Transferred"));
        // One file is shown on the thumb; the overlay counts the other eleven.
        QCOMPARE(core->middleBar()->thumb()->overlayText(), QString("+11"));
        QVERIFY(!card.warning()->isShown());
        QVERIFY(card.findChild<CardTextButton*>("openFolderButton"));
        QCOMPARE(core->fileList()->count(), 0);  // read on first opening only

        // Clicking the thumb opens the file list and loads the first page.
        QTest::mouseClick(core->middleBar()->thumb(), Qt::LeftButton);
        HistoryFileStatList* list = core->fileList();
        QCOMPARE(list->count(), 5);
        // Five rows fill a list 172 pixels high; the row must grow by the same 172.
        QCOMPARE(list->height(), 172);
        // The timeline's row grows with the card at once.
        QCOMPARE(timeline.item(0)->sizeHint().height(), closedHeight + 172);
        QTRY_COMPARE(timeline.visualItemRect(timeline.item(0)).height(), closedHeight + 172);
        auto* first = qobject_cast<FileStatItem*>(list->getAt(0));
        QCOMPARE(first->state().getName(), QString("file0.bin"));
        QCOMPARE(first->barText(), QString(" 100 bytes"));
        // Each scroll to the bottom loads the next page: 5, then 10, then the remaining 2 for 12.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QCOMPARE(list->count(), 10);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QCOMPARE(list->count(), 12);
        // A third scroll finds nothing left and the count stays at 12.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QCOMPARE(list->count(), 12);
        QCOMPARE(qobject_cast<FileStatItem*>(list->getAt(11))->state().getName(), QString("file11.bin"));

        // Closed and opened again, the rows stay.
        QTest::mouseClick(core->middleBar()->thumb(), Qt::LeftButton);
        // Closing collapses the list to zero height and the timeline row back to its closed
        // height.
        QCOMPARE(list->height(), 0);
        QCOMPARE(timeline.item(0)->sizeHint().height(), closedHeight);
        QTest::mouseClick(core->middleBar()->thumb(), Qt::LeftButton);
        // Reopening keeps the 12 rows already loaded instead of starting again from the first
        // page.
        QCOMPARE(list->count(), 12);
    }

    // Each row gives a task type and result as ints, the seconds the key has left (negative for
    // expired), whether the entry was re-offered, and the texts and flags the card must show.
    void bandsFollowTheOutcome_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("secsLeft");
        QTest::addColumn<bool>("refreshed");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QString>("button");    // empty: no visible resume button
        QTest::addColumn<QString>("expText");   // empty: none visible
        QTest::addColumn<QString>("received");  // empty: no received state
        // In every row the expected resume button, expiry and received texts are compared against
        // an empty string when the widget is absent or hidden.
        QTest::newRow("link download failed") << 4 << 1 << 600 << false << "Fail" << true << "Resume"
                                              << "Exp.0h 9m"
                                              << "";
        QTest::newRow("link download expired") << 4 << 3 << -5 << false << "Paused" << false << ""
                                               << "Expired"
                                               << "";
        QTest::newRow("upload failed, two days") << 1 << 1 << 2 * 86400 - 10 << false << "Fail" << true << "Reupload"
                                                 << "Exp.2Days"
                                                 << "";
        QTest::newRow("hybrid send paused") << 3 << 3 << 600 << false << "Paused" << true << "Resend"
                                            << "Exp.0h 9m"
                                            << "";
        QTest::newRow("hybrid receive, other paused") << 5 << 2 << 600 << false << "Other Party Paused" << true << ""
                                                      << ""
                                                      << "";
        QTest::newRow("hybrid receive, re-offered") << 5 << 2 << 600 << true << "Other Party Paused" << true << "Resume"
                                                    << "Exp.0h 9m"
                                                    << "";
        QTest::newRow("direct send failed") << 0 << 1 << 600 << false << "Fail" << false << ""
                                            << ""
                                            << "";
        QTest::newRow("hybrid send done") << 3 << 0 << 600 << false << "Done" << false << ""
                                          << ""
                                          << "Not Yet Received";
        QTest::newRow("hybrid send done, expired") << 3 << 0 << -5 << false << "Done" << false << ""
                                                   << ""
                                                   << "Unknown";
        QTest::newRow("link download done") << 4 << 0 << 600 << false << "Completed" << false << ""
                                            << ""
                                            << "";
    }
    // Builds one card per data row and checks the top outcome text, the warning, the resume bar,
    // the received bar, the progress text and the open-folder button.
    void bandsFollowTheOutcome()
    {
        QFETCH(int, type);
        QFETCH(int, result);
        QFETCH(int, secsLeft);
        QFETCH(bool, refreshed);
        QFETCH(QString, outcome);
        QFETCH(bool, warning);
        QFETCH(QString, button);
        QFETCH(QString, expText);
        QFETCH(QString, received);
        DbSandbox db;
        // The two files are 300 and 100 bytes; the third realFiles argument differs between result
        // 0 and any other result.
        const HistoryContain entry = storedEntry(TransTaskType::Type(type), HistoryContain::TransResult(result),
                                                 realFiles(dir_.path(), {300, 100}, result == 0 ? 5 : 1), "654321",
                                                 secsLeft, "peer-dev", refreshed);
        LoadHistoryItem card(entry);
        card.show();
        QCOMPARE(card.core()->topBar()->outcomeText(), outcome);
        QCOMPARE(card.warning()->isShown(), warning);
        ResumeBar* resume = card.core()->bottomBar()->resumeBar();
        // A missing resume bar, or a hidden button, reads as the empty string so rows with no
        // button compare equal.
        QCOMPARE(resume && resume->isButtonVisible() ? resume->buttonText() : QString(), button);
        QCOMPARE(resume && resume->isExpVisible() ? resume->expText() : QString(), expText);
        ReceivedBar* receivedBar = card.core()->bottomBar()->receivedBar();
        QCOMPARE(receivedBar ? receivedBar->text() : QString(), received);
        if (result != 0 && type != 0 && type != 2)
            QVERIFY(card.core()->middleBar()->progress());
        if (result != 0)
            QCOMPARE(card.core()->middleBar()->progress()->text(), QString("0%"));
        // Only receiving task types get the open-folder button.
        QCOMPARE(bool(card.findChild<CardTextButton*>("openFolderButton")),
                 TransTaskType(TransTaskType::Type(type)).isRecv());
    }

    // Clicks on what is gone say so instead of opening nothing.
    void missingFolderAndFileAreReported()
    {
        DbSandbox db;
        TransFileStateList files;
        files.add(TransFileState("0", dir_.filePath("gone/away.bin"), "away.bin", 10, 10, 5));
        const QDateTime now = QDateTime::currentDateTime();
        HistoryContain c(TransTaskType(TransTaskType::RECV_HYBRID), HistoryContain::RESULT_SUCCESS, files, now,
                         HistoryKeyInfo("123123", "", now.addSecs(60), false));
        c.setPeerDev("peer-dev");
        c.setRecvPath(dir_.filePath("gone"));
        // Written and read back so the card carries the stored id and fields.
        LoadHistoryItem card(HistoryManager::instance()->read(HistoryManager::instance()->write(c)));
        card.show();
        QStringList shown;
        // Each popup's text is recorded in order and the popup is closed.
        ModalHelper<CustomPopUpWidget> close([&](CustomPopUpWidget* box) {
            shown << box->text();
            box->closeButton()->click();
        });
        // repeat keeps the helper answering every popup, not just the first, since two are
        // expected.
        close.repeat();
        FIND_CHILD(openFolderButton, card, CardTextButton, "openFolderButton");
        QTest::mouseClick(openFolderButton, Qt::LeftButton);
        // The thumb opens the file list so its first row can be clicked.
        QTest::mouseClick(card.core()->middleBar()->thumb(), Qt::LeftButton);
        QTest::mouseClick(card.core()->fileList()->getAt(0), Qt::LeftButton);
        // Folder click first, file click second, giving the two messages in that order.
        QCOMPARE(shown, QStringList({"Folder Does Not Exist", "File Does Not Exist"}));
    }

    // The route the live card showed is stored with the entry and said again in the card's foot;
    // an entry that does not know it (written before it was kept) names none.
    void routeIsKeptAndShown_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("shown");  // empty: no route label
        const int direct = TransferRoute::DIRECT, relay = TransferRoute::RELAY;
        const int tls = TransferRoute::ENCRYPTED, plain = TransferRoute::NOT_ENCRYPTED;
        QTest::newRow("direct receive, TLS") << 2 << 0 << (direct | tls) << "Direct, Encrypted";
        QTest::newRow("direct send, plain") << 0 << 0 << (direct | plain) << "Direct, Not Encrypted";
        QTest::newRow("hybrid send, both") << 3 << 0 << (direct | relay | tls) << "Direct (Encrypted) and Relay";
        QTest::newRow("hybrid receive failed, relay") << 5 << 1 << relay << "Relay";
        QTest::newRow("direct, encryption not told") << 2 << 0 << direct << "Direct";
        // ENCRYPTED and NOT_ENCRYPTED together cancel out, so only the route is named.
        QTest::newRow("both words say nothing") << 2 << 0 << (direct | tls | plain) << "Direct";
        // No bits at all means no route label is created.
        QTest::newRow("not known") << 2 << 0 << 0 << "";
    }
    // Stores an entry with a route, restarts the database and reads it back, so the label can only
    // come from what was stored.
    void routeIsKeptAndShown()
    {
        QFETCH(int, type);
        QFETCH(int, result);
        QFETCH(int, bits);
        QFETCH(QString, shown);
        DbSandbox db;
        const QDateTime now = QDateTime::currentDateTime();
        HistoryContain c(TransTaskType(TransTaskType::Type(type)), HistoryContain::TransResult(result),
                         realFiles(dir_.path(), {10}), now, HistoryKeyInfo("246810", "", now.addSecs(600), false));
        c.setPeerDev("peer-dev");
        c.setRoute(TransferRoute::fromBits(bits));
        const int id = HistoryManager::instance()->write(c);
        QVERIFY(id > 0);
        // Restarting drops anything held in memory, so the read below must find the route in the
        // stored row.
        db.restart();
        LoadHistoryItem card(HistoryManager::instance()->read(id));
        card.show();
        const QLabel* label = card.core()->bottomBar()->routeLabel();
        QCOMPARE(label ? label->text() : QString(), shown);
        // A label that exists must also be shown, not just created.
        if (label)
            QVERIFY(label->isVisible());
        // The foot keeps what it had besides.
        QCOMPARE(bool(card.core()->bottomBar()->resumeBar()), result != 0 && type != 0 && type != 2);
    }

    // The received bar of a successful hybrid send changes only when the listener reports the
    // exact key, and the remove question changes with it.
    void receivedStateFollowsThePeer()
    {
        DbSandbox db;
        const HistoryContain entry = storedEntry(TransTaskType::SEND_HYBRID, HistoryContain::RESULT_SUCCESS,
                                                 realFiles(dir_.path(), {10}), "777777", 600);
        LoadHistoryItem card(entry);
        ReceivedBar* bar = card.core()->bottomBar()->receivedBar();
        QCOMPARE(bar->text(), QString("Not Yet Received"));
        QCOMPARE(card.removeQuestion(),
                 QString("Are You Sure You Want To Delete This? If Deleted, The Other Party Cannot Download It."));
        // A key one digit off is ignored.
        emit RecptKeyListener::instance()->sendSigRecvDoneKey("777778");
        QCOMPARE(bar->text(), QString("Not Yet Received"));
        emit RecptKeyListener::instance()->sendSigRecvDoneKey("777777");
        QCOMPARE(bar->text(), QString("Received"));
        // Taken by the other side: nothing is left to revoke.
        QCOMPARE(card.removeQuestion(), QString("Are You Sure You Want To Delete This History?"));
    }

    // A file that grew by a byte and a file that was deleted both stop a resend with the same
    // message.
    void resendRefusedForChangedOrMissingFiles_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("grown") << "grow"
                               << "The Action Can't Be Completed Because The Files Are Deleted Or Changed.";
        QTest::newRow("gone") << "delete"
                              << "The Action Can't Be Completed Because The Files Are Deleted Or Changed.";
    }
    void resendRefusedForChangedOrMissingFiles()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        DbSandbox db;
        QTemporaryDir files;
        // The files are in their own temporary folder so changing them touches no other test.
        const TransFileStateList list = realFiles(files.path(), {500, 600}, 1);
        const HistoryContain entry =
            storedEntry(TransTaskType::SEND_HYBRID, HistoryContain::RESULT_FAILED, list, "246810", 3600);
        if (change == "grow") {
            QFile f(list.getAt(1).getPath());
            QVERIFY(f.open(QIODevice::Append));
            // One extra byte is enough for the size check to see a change.
            f.write("x");
        } else if (change == "delete") {
            QVERIFY(QFile::remove(list.getAt(0).getPath()));
        }
        LoadHistoryItem card(entry);
        card.show();
        // Senders are counted before the click so the check below proves the refused resend
        // started none.
        const int senders = SendInvoker::instance()->findChildren<Sender*>().size();
        QString shown;
        ModalHelper<CustomPopUpWidget> close([&](CustomPopUpWidget* box) {
            shown = box->text();
            box->closeButton()->click();
        });
        FIND_CHILD(resumeButton, card, CardTextButton, "resumeButton");
        QTest::mouseClick(resumeButton, Qt::LeftButton);
        QCOMPARE(shown, message);
        QCOMPARE(SendInvoker::instance()->findChildren<Sender*>().size(), senders);
        // The entry stays in history and the card drops its cover after the refusal.
        QVERIFY(HistoryManager::instance()->read(entry.getID()).isValid());
        QVERIFY(!card.core()->cover()->isVisible());
    }

    // "Resend" asks for the comment first; Cancel sends nothing and the bar can be pressed again.
    void resendAsksForACommentFirst()
    {
        // The entry has a self-cancelled result, which gives this card its resume button.
        DbSandbox db;
        QTemporaryDir files;
        const HistoryContain entry = storedEntry(TransTaskType::SEND_HYBRID, HistoryContain::RESULT_SELF_CANCEL,
                                                 realFiles(files.path(), {500}, 1), "135246", 3600);
        LoadHistoryItem card(entry);
        card.show();
        const int senders = SendInvoker::instance()->findChildren<Sender*>().size();
        int dialogs = 0;
        QString placeholder;
        // Each comment dialog is counted, its preset comment kept, and Cancel pressed.
        ModalHelper<PushCommentWidget> cancel([&](PushCommentWidget* dialog) {
            ++dialogs;
            placeholder = dialog->comment();
            dialog->cancelButton()->click();
        });
        cancel.repeat();
        FIND_CHILD(button, card, CardTextButton, "resumeButton");
        QTest::mouseClick(button, Qt::LeftButton);
        // The second click only raises a dialog if the first Cancel left the button usable.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(dialogs, 2);
        // The dialog opens with this default comment.
        QCOMPARE(placeholder, QString("Accept Now Or It Will Expire Soon!"));
        QCOMPARE(SendInvoker::instance()->findChildren<Sender*>().size(), senders);
        QVERIFY(HistoryManager::instance()->read(entry.getID()).isValid());
        QVERIFY(!card.core()->cover()->isVisible());
    }

    // "Reupload" sends the same files again under the old key; the new transfer replaces the entry.
    void reuploadSendsAgainUnderTheOldKey()
    {
        // Runs against a local service so the second upload really happens.
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        QTemporaryDir src;
        // uploadKey gets a key from a first upload; the same key is then tied to a failed entry.
        const QString key = uploadKey(src.path(), "first.bin");
        QVERIFY(!key.isEmpty());
        const TransFileStateList files = realFiles(src.path(), {20000, 3000}, 1);
        const HistoryContain entry =
            storedEntry(TransTaskType::SEND_UPLOAD, HistoryContain::RESULT_FAILED, files, key, 3600, QString());
        // Successful uploads counted before, so the check below sees exactly one more.
        const int uploadsBefore = entriesOfType(TransTaskType::SEND_UPLOAD, HistoryContain::RESULT_SUCCESS);
        LoadHistoryItem card(entry);
        card.show();
        QSignalSpy removed(&card, &CustomItem::sendSigRemove);
        FIND_CHILD(resumeButton, card, CardTextButton, "resumeButton");
        QTest::mouseClick(resumeButton, Qt::LeftButton);
        // The cover shows while the new transfer starts.
        QVERIFY(card.core()->cover()->isVisible());
        // The old card asks to be removed once the new transfer takes over, and its entry is gone
        // from history.
        QVERIFY(removed.wait(kWait));
        QVERIFY(!HistoryManager::instance()->read(entry.getID()).isValid());
        QTRY_COMPARE_WITH_TIMEOUT(entriesOfType(TransTaskType::SEND_UPLOAD, HistoryContain::RESULT_SUCCESS),
                                  uploadsBefore + 1, kWait);
        // Anyone with the old key now gets the files sent again.
        QTemporaryDir recv;
        // A separate peer downloads with the old key to prove the service now holds the resent
        // files.
        TransferPeer peer(service.apiUrl().toStdString());
        peer.download(key.toStdWString(), recv.path().toStdWString());
        QTRY_VERIFY_WITH_TIMEOUT(peer.finished(), kWait);
        QCOMPARE(peer.finish(), int(Ostrel::BaseTask::FINISHED_SUCCESS));
        // Each file received under the old key must match the local file byte for byte.
        QCOMPARE(readBytes(recv.filePath("file0.bin")), readBytes(files.getAt(0).getPath()));
        QCOMPARE(readBytes(recv.filePath("file1.bin")), readBytes(files.getAt(1).getPath()));
    }

    // Removing a successful, unreceived hybrid send with time left revokes its key at the service;
    // an expired one is only taken out of the history.
    void removingRevokesOnlyALiveKey()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        QTemporaryDir src;
        const QString liveKey = uploadKey(src.path(), "live.bin");
        const QString staleKey = uploadKey(src.path(), "stale.bin");
        QVERIFY(!liveKey.isEmpty() && !staleKey.isEmpty());
        const HistoryContain stale = storedEntry(TransTaskType::SEND_HYBRID, HistoryContain::RESULT_SUCCESS,
                                                 realFiles(src.path(), {10}), staleKey, -60);
        const HistoryContain live = storedEntry(TransTaskType::SEND_HYBRID, HistoryContain::RESULT_SUCCESS,
                                                realFiles(src.path(), {10}), liveKey, 600);

        QStringList asked;
        // Every confirmation popup is recorded and answered Yes.
        ModalHelper<CustomPopUpWidget> yes([&](CustomPopUpWidget* box) {
            asked << box->text();
            box->yesButton()->click();
        });
        yes.repeat();
        // The stale entry is removed first, so the asked list below follows that order.
        for (const HistoryContain& entry : {stale, live}) {
            LoadHistoryItem card(entry);
            card.show();
            QSignalSpy removed(&card, &CustomItem::sendSigRemove);
            FIND_CHILD(removeButton, card, CustomButton, "removeButton");
            QTest::mouseClick(removeButton, Qt::LeftButton);
            // Each removal is confirmed and signalled at once, and the entry leaves history.
            QCOMPARE(removed.count(), 1);
            QVERIFY(!HistoryManager::instance()->read(entry.getID()).isValid());
        }
        // The stale entry gets the plain question; the live one warns that the other party loses
        // the download.
        QCOMPARE(asked, QStringList({"Are You Sure You Want To Delete This History?",
                                     "Are You Sure You Want To Delete This? If Deleted, The Other Party Cannot "
                                     "Download It."}));
        // Only the live removal sends a delete request to the service.
        QTRY_COMPARE_WITH_TIMEOUT(service.requestCount("/api/v1/key/delete"), 1, kWait);

        // The revoked key finds nothing any more; the other one still gives its file.
        QTemporaryDir recv;
        TransferPeer peer(service.apiUrl().toStdString());
        peer.download(liveKey.toStdWString(), recv.path().toStdWString());
        QTRY_VERIFY_WITH_TIMEOUT(peer.finished(), kWait);
        // After revocation the live key's download must fail.
        QVERIFY(peer.finish() != Ostrel::BaseTask::FINISHED_SUCCESS);
        peer.download(staleKey.toStdWString(), recv.path().toStdWString());
        QTRY_VERIFY_WITH_TIMEOUT(peer.finished(), kWait);
        QCOMPARE(peer.finish(), int(Ostrel::BaseTask::FINISHED_SUCCESS));
        // The stale key still serves what uploadKey stored for it: 4096 bytes of 'k'.
        QCOMPARE(readBytes(recv.filePath("stale.bin")), QByteArray(4096, 'k'));
        // The downloads caused no further delete request.
        QCOMPARE(service.requestCount("/api/v1/key/delete"), 1);
    }

    // The other side offers a paused transfer again: the bar takes the new expiry and, for one of
    // the user's own devices, resumes by itself without showing its errors.
    void reOfferShowsTheButtonAndOwnDevicesResume()
    {
        // The device list is set so "own-dev" counts as one of the user's own devices.
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir recv;
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        GlobalConfig::instance()->setRecvPath(recv.path());
        Ostrel::DeviceInfo own;
        own.deviceId = "own-dev";
        MyDevListManager::instance()->update(DevInfoMyList(std::vector<Ostrel::DeviceInfo>{own}));
        int boxes = 0;
        // Any popup is counted and answered; the test ends by requiring that none appeared.
        ModalHelper<CustomPopUpWidget> any([&](CustomPopUpWidget* box) {
            ++boxes;
            box->answer(1);
        });
        any.repeat();
        // Number of live receivers, to see whether a resume started one.
        auto receivers = [] { return ReceiveInvoker::instance()->findChildren<Receiver*>().size(); };

        // Same flow for a foreign peer, then for an own device.
        for (const QString peer : {"other-dev", "own-dev"}) {
            const HistoryContain entry = storedEntry(TransTaskType::RECV_HYBRID, HistoryContain::RESULT_PEER_CANCEL,
                                                     realFiles(dir_.path(), {50}, 1), "808080", 600, peer);
            LoadHistoryItem card(entry);
            ResumeBar* bar = card.core()->bottomBar()->resumeBar();
            QVERIFY(!bar->isButtonVisible() && !bar->isExpVisible());
            // 3 hours and 30 seconds ahead: the 30 spare seconds keep the text at "Exp.3h 0m"
            // while the test runs.
            const QDateTime later = QDateTime::currentDateTime().addSecs(3 * 3600 + 30);
            // A resume for the right key from another peer, and one from the right peer for a
            // different key, must both be ignored.
            emit RecptKeyListener::instance()->sendSigResume("808080", "somebody-else", "again", later);
            emit RecptKeyListener::instance()->sendSigResume("808081", peer, "again", later);
            QVERIFY(!bar->isButtonVisible());
            // What the listener stores for a re-offered key, then what it announces.
            HistoryManager::instance()->update(entry.getID(), "again", later);
            const int before = receivers();
            // Now key and peer both match, so the button and new expiry appear.
            emit RecptKeyListener::instance()->sendSigResume("808080", peer, "again", later);
            QVERIFY(bar->isButtonVisible());
            QCOMPARE(bar->expText(), QString("Exp.3h 0m"));
            if (peer == "other-dev") {
                // Pending events run so a resume started by a queued call would be counted; for a
                // foreign peer none may start.
                QCoreApplication::processEvents();
                QCOMPARE(receivers(), before);
                continue;
            }
            // For an own device the card resumes by itself and a receiver appears.
            QTRY_COMPARE(receivers(), before + 1);
            // The service does not know the key: the entry is no longer refreshed and the bar
            // hides again, without a message.
            QTRY_VERIFY_WITH_TIMEOUT(!HistoryManager::instance()->readKeyInfo(entry.getID()).isRefreshed(), kWait);
            QTRY_VERIFY(!bar->isButtonVisible());
            QVERIFY(!bar->isExpVisible());
            QVERIFY(!card.core()->cover()->isVisible());
            // The entry itself stays in history after the failed resume.
            QVERIFY(HistoryManager::instance()->read(entry.getID()).isValid());
        }
        QCOMPARE(boxes, 0);
        // Clears the device list so later tests do not see "own-dev" as the user's own.
        MyDevListManager::instance()->clear();
    }

    // An interrupted download from a link resumes from the partial file it left behind.
    void resumeFinishesFromPartialFiles()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir src;
        QTemporaryDir recv;
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        GlobalConfig::instance()->setRecvPath(recv.path());
        QByteArray content;
        for (int i = 0; i < 300 * 1024; ++i)
            content.append(char((i * 7 + i / 1024) % 251));
        writeBytes(src.filePath("big.bin"), content);

        TransferPeer peer(service.apiUrl().toStdString());
        // A peer uploads the file so the service holds it under a real key.
        peer.upload({src.filePath("big.bin").toStdWString()}, Ostrel::TransferTask::MODE_UPLOAD);
        QTRY_VERIFY_WITH_TIMEOUT(peer.finished(), kWait);
        QCOMPARE(peer.finish(), int(Ostrel::BaseTask::FINISHED_SUCCESS));
        const QString key = QString::fromStdWString(peer.key());

        // What the earlier, interrupted run left: the first third in the temporary file, with the
        // record of where it came from.
        writeBytes(recv.filePath("big.bin.trovanti"), content.left(100 * 1024));
        // The record beside it holds the source device, the full size and the source's
        // modification time, which a resume can compare before reusing the partial data.
        Ostrel::PartialSource::save(recv.filePath("big.bin.trovanti").toStdWString(),
                                    {peer.deviceId(), static_cast<uint64_t>(content.size()),
                                     QFileInfo(src.filePath("big.bin")).lastModified().toSecsSinceEpoch()});
        TransFileStateList files;
        // Stored progress is 100 KiB of 300 KiB, so the card shows 33%.
        files.add(TransFileState("0", recv.filePath("big.bin"), "big.bin", content.size(), 100 * 1024,
                                 TransFileState::STAT_OTHER));
        const QDateTime now = QDateTime::currentDateTime();
        HistoryContain failed(TransTaskType(TransTaskType::RECV_UPLOAD), HistoryContain::RESULT_FAILED, files, now,
                              HistoryKeyInfo(key, "", now.addSecs(3600), false));
        failed.setPeerDev(QString::fromStdString(peer.deviceId()));
        failed.setRecvPath(recv.path());
        // The failed entry is written and read back so the card uses its stored id.
        const HistoryContain entry = HistoryManager::instance()->read(HistoryManager::instance()->write(failed));
        QVERIFY(entry.isValid());

        LoadHistoryItem card(entry);
        card.show();
        QVERIFY(card.warning()->isShown());
        QCOMPARE(card.core()->middleBar()->progress()->text(), QString("33%"));
        QSignalSpy removed(&card, &CustomItem::sendSigRemove);
        FIND_CHILD(resumeButton, card, CardTextButton, "resumeButton");
        QTest::mouseClick(resumeButton, Qt::LeftButton);
        // Clicking Resume covers the card while the new transfer starts.
        QVERIFY(card.core()->cover()->isVisible());
        // The new transfer brings its own cards: this one and its entry give way.
        QVERIFY(removed.wait(kWait));
        QVERIFY(!HistoryManager::instance()->read(entry.getID()).isValid());
        QVERIFY(!card.core()->cover()->isVisible());
        // The finished file must equal the whole source, first third included.
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(recv.filePath("big.bin")), content, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(entriesOfType(TransTaskType::RECV_UPLOAD, HistoryContain::RESULT_SUCCESS), 1, kWait);
        // The temporary file and its record are gone; only big.bin is left in the folder.
        QVERIFY(QDir(recv.path()).entryList({"*.trovanti"}, QDir::Files).isEmpty());
        QCOMPARE(QDir(recv.path()).entryList(QDir::Files), QStringList({"big.bin"}));
    }
};

// Runs every case of the suite with the given command-line arguments and returns QTest's result,
// non-zero when a case failed.
int runHistoryCardTests(int argc, char** argv)
{
    TestHistoryCard test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_historycard.moc"
