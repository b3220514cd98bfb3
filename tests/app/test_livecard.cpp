/*
 * Widget tests of TransTaskItem, the card for one transfer, fed through sendState, sendCancel and
 * sendFinish and checked through its core's bars, rows, totals and thumbnail. initTestCase makes a
 * real 64x48 PNG and an empty file; b.bin is only declared at 2048 bytes and never written.
 * openCard shows a card, clicks its thumbnail to open the file list, and waits until every row
 * exists, because rows are built on later turns of the event loop. The last test opens a DbSandbox
 * and checks that a heard receive key is written into the matching history entry when the card
 * flushes it.
 */
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "core/recptkeylistener.h"
#include "dbsandbox.h"
#include "modalhelper.h"
#include "eventwords.h"
#include "suites.h"
#include "ui/room/bottombartranstask.h"
#include "ui/room/cardcover.h"
#include "ui/room/cardfilelist.h"
#include "ui/room/cardtextbutton.h"
#include "ui/room/filestatitem.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/room/mainthumb.h"
#include "ui/room/middlebartranstask.h"
#include "ui/room/topbartranstask.h"
#include "ui/room/totalfileinfo.h"
#include "ui/room/totalprogress.h"
#include "ui/room/transtaskcoreitem.h"
#include "ui/room/transtaskitem.h"

namespace {

// The name is the last part of the path; done bytes and state default to 0.
TransFileState file(const QString& key, const QString& path, qint64 size, qint64 done = 0, int state = 0)
{
    return TransFileState(key, path, QFileInfo(path).fileName(), size, done, state);
}

}  // namespace

// The card of a running transfer, fed as its controller feeds it.
class TestLiveCard : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Files a, b and e in this order; row 0, 1 and 2 of a card follow it.
    TransFileStateList three_;

    // A card on screen with its file list opened and every row built.
    TransTaskItem* openCard(int type, const TransFileStateList& list)
    {
        // The caller owns the returned card; the tests wrap it in a unique_ptr.
        auto* card = new TransTaskItem("peer", type, list);
        card->resize(640, 400);
        card->show();
        // A click on the thumbnail opens the file list.
        QTest::mouseClick(card->core()->middleBar()->thumb(), Qt::LeftButton);
        // QTRY_COMPARE returns void on failure, which cannot compile in a function returning a
        // pointer, so it runs inside a lambda; on failure the card is still returned.
        [&] { QTRY_COMPARE(card->core()->fileList()->count(), list.count()); }();
        return card;
    }

private slots:
    void initTestCase()
    {
        clearQuitRequest();
        // A real picture, so that finishing file a can give the card its thumbnail.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(dir_.filePath("a.png")));
        // Opening for writing creates a zero-length file; the QFile closes it at the end of this
        // method.
        QFile empty(dir_.filePath("empty.txt"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        three_.add(file("a", dir_.filePath("a.png"), QFileInfo(dir_.filePath("a.png")).size()));
        three_.add(file("b", dir_.filePath("b.bin"), 2048));
        three_.add(file("e", dir_.filePath("empty.txt"), 0));
    }

    void statesFeedRowsAndTotals()
    {
        std::unique_ptr<TransTaskItem> card(openCard(2, three_));
        TransTaskCoreItem* core = card->core();
        // Type 2 shows the receiving caption.
        QCOMPARE(core->topBar()->text(), QString("Receiving..."));
        QCOMPARE(core->middleBar()->thumb()->overlayText(), QString());  // open
        // Three rows of 56 pixels plus 4 gives 172, the same height the 40-row list reaches in
        // manyFilesBuildInTurnsAndScroll.
        QCOMPARE(core->fileList()->height(), 3 * 56 + 4);

        // 512 of 2048 bytes: the text reads 0.50 of 2.00 KB and the bar is 512*100/2048 = 25.
        card->sendState(file("b", dir_.filePath("b.bin"), 2048, 512, TransFileState::STAT_ACTIVE));
        QTRY_COMPARE(core->row(1)->barText(), QString(" 0.50/2.00 KB"));
        QCOMPARE(core->row(1)->barValue(), 25);
        // An active state shows the direct route only; a server state is needed for the relay.
        QTRY_VERIFY(core->bottomBar()->rateRouteText().contains("Direct"));
        QVERIFY(!core->bottomBar()->rateRouteText().contains("Relay"));
        // The total percent is computed from the 512 done bytes over the sum of all three file
        // sizes.
        QTRY_VERIFY(core->middleBar()->progress()->text().startsWith(
            QString::number(TotalProgress::percentOf(512, three_.getFileSize())) + "% ("));
        // No file has finished yet, so 0 of 3.
        QTRY_COMPARE(core->middleBar()->fileInfo()->lines().value(0), QString("0/3 Files"));

        const qint64 pngSize = three_.getAt(0).getFileSize();
        // A server state on another file adds the relay to the route already seen.
        card->sendState(file("a", dir_.filePath("a.png"), pngSize, pngSize / 2, TransFileState::STAT_SERVER));
        QTRY_COMPARE(core->route(), QString("Direct and Relay"));
        // The half-sent picture does not yet give the card a thumbnail.
        QVERIFY(card->getThumbBytes().isEmpty());
        card->sendState(file("a", dir_.filePath("a.png"), pngSize, pngSize, TransFileState::STAT_FINISHED));
        card->sendState(file("e", dir_.filePath("empty.txt"), 0, 0, TransFileState::STAT_FINISHED));
        // A finished picture becomes the card's picture.
        QVERIFY(core->middleBar()->thumb()->hasPixmap());
        QImage thumb;
        QVERIFY(thumb.loadFromData(card->getThumbBytes(), "PNG"));
        // The 64x48 picture comes back scaled to fit within 60x60.
        QVERIFY(thumb.width() <= 60 && thumb.height() <= 60 && !thumb.isNull());
        QCOMPARE(core->row(0)->stateText(), QString());
        // A zero-byte file finishes with its bar at 0 rather than full.
        QCOMPARE(core->row(2)->barValue(), 0);  // nothing to fill in an empty file
        QCOMPARE(core->row(2)->barText(), QString(" 0 bytes"));
        // Files a and e are finished, b is still at 512 bytes.
        QTRY_COMPARE(core->middleBar()->fileInfo()->lines().value(0), QString("2/3 Files"));
        QCOMPARE(card->getStateList().getAt(0).getTransState(), int(TransFileState::STAT_FINISHED));

        // A successful finish marks every file finished, including b, which was only a quarter
        // done.
        card->sendFinish(Ostrel::BaseTask::FINISHED_SUCCESS);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(card->getStateList().getAt(i).getTransState(), int(TransFileState::STAT_FINISHED));
        QCOMPARE(core->middleBar()->progress()->text(), QString("100% (00:00:00)"));
        // The totals shrink to a single line once the transfer is over.
        QCOMPARE(core->middleBar()->fileInfo()->lines().size(), 1);
    }

    // Moving states reach a row at most every 200 ms, yet the last one always arrives.
    void rowUpdatesAreThrottledButNotLost()
    {
        // Row 1 is b.bin.
        std::unique_ptr<TransTaskItem> card(openCard(3, three_));
        FileStatItem* row = card->core()->row(1);
        // Ten states in a row without the event loop turning in between.
        for (int done = 100; done <= 1000; done += 100)
            card->sendState(file("b", dir_.filePath("b.bin"), 2048, done, TransFileState::STAT_ACTIVE));
        // Right after the burst the bar has not yet reached the last value, 1000*100/2048 = 48.
        QVERIFY(row->barValue() < 1000 * 100 / 2048);
        // The last state arrives once the throttle interval passes.
        QTRY_COMPARE(row->barValue(), 1000 * 100 / 2048);
    }

    void pauseAsksAndCancelMarksUnfinished()
    {
        // Type 0 shows the sending caption and, unlike type 4, has no open-folder button.
        std::unique_ptr<TransTaskItem> card(openCard(0, three_));
        TransTaskCoreItem* core = card->core();
        QCOMPARE(core->topBar()->text(), QString("Sending..."));
        QVERIFY(!card->findChild<CardTextButton*>("openFolderButton"));
        // userCancel carries false for the pause button and true for cancel().
        QSignalSpy cancels(card.get(), &TransTaskItem::userCancel);
        QTest::mouseClick(card->findChild<CardTextButton*>("pauseButton"), Qt::LeftButton);
        QCOMPARE(cancels.count(), 1);
        QCOMPARE(cancels.takeFirst().at(0).toBool(), false);

        QString asked;
        {
            // The helper answers the popup with No; the braces end it before the Yes helper below
            // is made.
            ModalHelper<CustomPopUpWidget> no([&](CustomPopUpWidget* box) {
                asked = box->text();
                box->noButton()->click();
            });
            QVERIFY(!card->askToCancel());
        }
        QCOMPARE(asked, QString("Do You Want To Stop The File Transfer?"));
        ModalHelper<CustomPopUpWidget> yes([](CustomPopUpWidget* box) { box->yesButton()->click(); });
        QVERIFY(card->askToCancel());

        card->sendState(file("a", dir_.filePath("a.png"), three_.getAt(0).getFileSize(), three_.getAt(0).getFileSize(),
                             TransFileState::STAT_FINISHED));
        // A cancel from this side: unfinished rows become self-cancelled, while the finished file
        // a keeps its state and shows no text.
        card->sendCancel(true);
        card->sendFinish(Ostrel::BaseTask::FINISHED_CANCEL);
        QCOMPARE(core->row(0)->stateText(), QString());
        QCOMPARE(core->row(1)->stateText(), QString("Canceled"));
        QCOMPARE(core->row(2)->stateText(), QString("Canceled"));
        QCOMPARE(card->getStateList().getAt(1).getTransState(), int(FileStatItem::STAT_SELF_CANCELED));
        QCOMPARE(card->getStateList().getAt(0).getTransState(), int(TransFileState::STAT_FINISHED));
        // After a cancel the card shows the loading caption and its cover, with the list collapsed
        // to zero height.
        QCOMPARE(core->topBar()->text(), QString("Loading..."));
        QVERIFY(core->cover()->isVisible());
        QVERIFY(!core->fileList()->isExpanded());
        QCOMPARE(core->fileList()->height(), 0);

        // cancel() emits userCancel once more, now with true.
        card->cancel();
        QCOMPARE(cancels.count(), 1);
        QCOMPARE(cancels.takeFirst().at(0).toBool(), true);
    }

    // A cancel from the other side gives the cancelled state; an error gives the failed state
    // whether or not this side had asked to cancel.
    void finishOutcomes_data()
    {
        QTest::addColumn<int>("detail");
        QTest::addColumn<bool>("selfCancel");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("other side cancelled")
            << int(Ostrel::BaseTask::FINISHED_CANCEL) << false << int(FileStatItem::STAT_CANCELED) << "Canceled";
        QTest::newRow("failed") << int(Ostrel::BaseTask::FINISHED_ERROR) << false << int(FileStatItem::STAT_FAILED)
                                << "Failed";
        QTest::newRow("failed though asked")
            << int(Ostrel::BaseTask::FINISHED_ERROR) << true << int(FileStatItem::STAT_FAILED) << "Failed";
    }
    // Every file ends in the same state, both b mid-transfer and a and e, which never had a state
    // sent.
    void finishOutcomes()
    {
        QFETCH(int, detail);
        QFETCH(bool, selfCancel);
        QFETCH(int, state);
        QFETCH(QString, text);
        std::unique_ptr<TransTaskItem> card(openCard(5, three_));
        card->sendState(file("b", dir_.filePath("b.bin"), 2048, 1024, TransFileState::STAT_ACTIVE));
        card->sendCancel(selfCancel);
        card->sendFinish(detail);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(card->getStateList().getAt(i).getTransState(), state);
            QCOMPARE(card->core()->row(i)->stateText(), text);
        }
        // The bytes that did arrive stay counted.
        QCOMPARE(card->getStateList().getAt(1).getTransSize(), qint64(1024));
        // No file counts as done after a cancel or failure.
        QCOMPARE(card->core()->middleBar()->fileInfo()->lines().value(0), QString("0/3 Files"));
    }

    void manyFilesBuildInTurnsAndScroll()
    {
        TransFileStateList list;
        // Forty files of 100 bytes each; none exist on disk.
        for (int i = 0; i < 40; ++i)
            list.add(file(QString::number(i), dir_.filePath(QString("f%1.bin").arg(i)), 100));
        auto* card = new TransTaskItem("peer", 4, list);
        std::unique_ptr<TransTaskItem> hold(card);
        card->resize(640, 400);
        card->show();
        // The closed thumbnail shows the first file plus a count of the other 39.
        QCOMPARE(card->core()->middleBar()->thumb()->overlayText(), QString("+39"));
        QTest::mouseClick(card->core()->middleBar()->thumb(), Qt::LeftButton);
        // Rows come on later turns of the event loop, not in the click.
        QCOMPARE(card->core()->fileList()->count(), 0);
        QTRY_COMPARE(card->core()->fileList()->count(), 40);
        // With 40 rows the list stays at the 172 pixels a three-row list has.
        QCOMPARE(card->core()->fileList()->height(), 172);
        // Type 4 has exactly one open-folder button.
        QCOMPARE(card->findChildren<CardTextButton*>("openFolderButton").size(), 1);
        // Done files scroll the list on to the next one still to come.
        for (int i = 0; i < 20; ++i)
            card->sendState(file(QString::number(i), dir_.filePath(QString("f%1.bin").arg(i)), 100, 100,
                                 TransFileState::STAT_FINISHED));
        // With the first 20 files done, the list has scrolled down.
        QTRY_VERIFY(card->core()->fileList()->verticalScrollBar()->value() > 0);
    }

    void receivedKeyIsWrittenOnFlush()
    {
        // Gives HistoryManager a database of its own for this test.
        DbSandbox db;
        TransFileStateList list;
        list.add(file("a", "/tmp/x.bin", 10, 10, 5));
        // An entry with key 424242 expiring in ten minutes, for device peer, so the card below can
        // find it.
        HistoryContain c(TransTaskType(TransTaskType::SEND_HYBRID), HistoryContain::RESULT_SUCCESS, list,
                         QDateTime::currentDateTime(),
                         HistoryKeyInfo("424242", "", QDateTime::currentDateTime().addSecs(600), false));
        c.setPeerDev("peer");
        const int id = HistoryManager::instance()->write(c);
        QVERIFY(id > 0);

        TransTaskItem card("peer", 3, list);
        // Nothing has been heard yet, so this flush writes nothing.
        card.flushReceivedKey();  // no key yet, nothing heard
        // A key heard before the card knows its own key is ignored.
        emit RecptKeyListener::instance()->sendSigRecvDoneKey("424242");
        QVERIFY(!card.isReceived());
        card.setKey("424242");
        // Once the card has its key, a different key still leaves it unreceived.
        emit RecptKeyListener::instance()->sendSigRecvDoneKey("111111");
        QVERIFY(!card.isReceived());
        // Flushing while not received leaves the stored flag false.
        card.flushReceivedKey();
        QVERIFY(!HistoryManager::instance()->read(id).getReceived());
        // The matching key is heard now, after setKey.
        emit RecptKeyListener::instance()->sendSigRecvDoneKey("424242");
        QVERIFY(card.isReceived());
        // Only this flush writes the received flag into the entry stored above.
        card.flushReceivedKey();
        QVERIFY(HistoryManager::instance()->read(id).getReceived());
    }
};

// Runs every slot of the suite and returns QTest's result.
int runLiveCardTests(int argc, char** argv)
{
    TestLiveCard test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_livecard.moc"
