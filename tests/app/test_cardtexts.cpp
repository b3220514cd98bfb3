/*
 * Table-driven Qt tests pin the exact strings and bar values the transfer cards show: expiry
 * countdowns, live and stored progress, file totals, per-file rows, history outcomes, top bar
 * titles, the thumbnail's count overlay, the share link line and the comment bar's height. Each
 * _data slot lists rows that QTest feeds one at a time to the slot of the same name without the
 * suffix. That slot fetches the columns in the order they were added and compares. The link and
 * share tests build real widgets against the wall clock, so they wait for an expiry a few seconds
 * away. runCardTextsTests runs the whole class.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include "ui/room/commentbar.h"
#include "ui/share/daylinklinkurl.h"
#include "ui/room/exptimetext.h"
#include "ui/room/filestatitem.h"
#include "ui/room/historyoutcome.h"
#include "ui/kit/custombutton.h"
#include "ui/room/mainthumb.h"
#include "ui/share/topbardaylinkinfo.h"
#include "ui/room/topbartranstask.h"
#include "ui/room/totalfileinfo.h"
#include "ui/room/totalprogress.h"
#include "suites.h"

// The texts every card derives from its figures.
class TestCardTexts : public QObject {
    Q_OBJECT

private slots:
    // Below a day the text is hours and minutes with the seconds dropped, so 3599 s reads 0h 59m
    // and even 1 s reads 0h 0m. Zero and negative remaining time both read Expired.
    void expiryText_data()
    {
        QTest::addColumn<qint64>("remain");
        QTest::addColumn<QString>("text");
        QTest::newRow("long gone") << qint64(-3600) << "Expired";
        QTest::newRow("zero") << qint64(0) << "Expired";
        QTest::newRow("one second") << qint64(1) << "Exp.0h 0m";
        QTest::newRow("3599") << qint64(3599) << "Exp.0h 59m";
        QTest::newRow("an hour") << qint64(3600) << "Exp.1h 0m";
        QTest::newRow("last minute of a day") << qint64(86399) << "Exp.23h 59m";
        // From a full day on only days show. They are rounded to the nearest day with an exact
        // half going down: 129600 s is 1.5 days and reads 1Days, and one second more reads 2Days.
        QTest::newRow("a day") << qint64(86400) << "Exp.1Days";
        QTest::newRow("a day and a half") << qint64(86400 + 43200) << "Exp.1Days";
        QTest::newRow("one second more") << qint64(86400 + 43201) << "Exp.2Days";
        QTest::newRow("three days") << qint64(3 * 86400) << "Exp.3Days";
    }
    void expiryText()
    {
        QFETCH(qint64, remain);
        QFETCH(QString, text);
        QCOMPARE(ExpTimeText::text(remain), text);
    }

    // A negative time left means unknown and shows dashes. Known times are cut to whole seconds,
    // so 65.7 s gives 00:01:05. Hours are not wrapped at a day, so 360000 s reads 100:00:00.
    void progressText_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("timeLeft");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing known") << 0 << -1.0 << "0% (--:--:--)";
        QTest::newRow("seconds") << 42 << 65.7 << "42% (00:01:05)";
        QTest::newRow("hours") << 7 << 3725.0 << "7% (01:02:05)";
        QTest::newRow("beyond a day") << 1 << 100.0 * 3600 << "1% (100:00:00)";
        QTest::newRow("done") << 100 << 0.0 << "100% (00:00:00)";
    }
    void progressText()
    {
        QFETCH(int, percent);
        QFETCH(double, timeLeft);
        QFETCH(QString, text);
        // The static formatter and a bar fed through setLive must give the same text, and the
        // bar's value follows the percent unchanged.
        QCOMPARE(TotalProgress::liveText(percent, timeLeft), text);
        TotalProgress bar(0, false);
        bar.setLive(percent, timeLeft);
        QCOMPARE(bar.text(), text);
        QCOMPARE(bar.value(), percent);
    }

    // The stored text is done over total as a percent rounded down: 999 of 1000 gives 99% and 1 of
    // 3 gives 33%. A zero or negative total gives 0%, and 3 bytes of 4 TiB stays 0% with 64-bit
    // counts.
    void storedProgress_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("no total") << qint64(0) << qint64(0) << "0%";
        QTest::newRow("unknown counts") << qint64(-1) << qint64(-1) << "0%";
        QTest::newRow("rounded down") << qint64(999) << qint64(1000) << "99%";
        QTest::newRow("third") << qint64(1) << qint64(3) << "33%";
        QTest::newRow("large") << qint64(3) << qint64(4) * 1024 * 1024 * 1024 * 1024 << "0%";
    }
    void storedProgress()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(QString, text);
        TotalProgress bar(4, true);
        bar.setStored(done, total);
        QCOMPARE(bar.text(), text);
    }

    // A finished set, with every file counted and every byte done, collapses to one line of count
    // and total size; anything short of that shows two lines of done over total. Sizes below 1 KB
    // read as whole bytes and larger ones take two decimals, so 1536 KiB reads 1.50 MB. Only a
    // count of one takes the singular, so zero reads 0 Files.
    void fileInfo_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("done");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("sizeDone");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("complete") << 3 << 3 << qint64(1536 * 1024) << qint64(1536 * 1024)
                                  << QStringList{"3 Files | 1.50 MB"};
        QTest::newRow("complete bytes") << 1 << 1 << qint64(700) << qint64(700) << QStringList{"1 File | 700 bytes"};
        QTest::newRow("running") << 12 << 5 << qint64(3) * 1024 * 1024 * 1024 << qint64(512) * 1024 * 1024
                                 << QStringList{"5/12 Files", "0.50/3.00 GB"};
        // Every file counted but bytes missing (a failed last file) still reads as unfinished.
        QTest::newRow("bytes missing") << 2 << 2 << qint64(2048) << qint64(1024)
                                       << QStringList{"2/2 Files", "1.00/2.00 KB"};
        QTest::newRow("nothing") << 0 << 0 << qint64(0) << qint64(0) << QStringList{"0 Files | 0 bytes"};
    }
    void fileInfo()
    {
        QFETCH(int, files);
        QFETCH(int, done);
        QFETCH(qint64, size);
        QFETCH(qint64, sizeDone);
        QFETCH(QStringList, lines);
        TotalFileInfo info;
        info.setInfo(files, done, size, sizeDone);
        QCOMPARE(info.lines(), lines);
        // One line gives a height of 15 and two lines give 30, so the card's height follows the
        // number of lines.
        QCOMPARE(info.height(), lines.size() == 1 ? 15 : 30);
    }

    // State 5 shows the size alone and every other state shows done over size, each bar text
    // starting with a space. States 6 and 7 add Canceled, and 8 and 9 add Failed, so a state past
    // 8 still reads as failed. The value is done as a percent of size, so 512 of 2048 gives 25,
    // and an empty file gives 0.
    void fileRowTexts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("stateText");
        QTest::addColumn<int>("value");
        QTest::newRow("moving") << qint64(2048) << qint64(512) << 3 << " 0.50/2.00 KB"
                                << "" << 25;
        QTest::newRow("done") << qint64(2048) << qint64(2048) << 5 << " 2.00 KB"
                              << "" << 100;
        QTest::newRow("cancelled there") << qint64(2048) << qint64(0) << 6 << " 0.00/2.00 KB"
                                         << "Canceled" << 0;
        QTest::newRow("cancelled here") << qint64(100) << qint64(50) << 7 << " 50/100 bytes"
                                        << "Canceled" << 50;
        QTest::newRow("failed") << qint64(100) << qint64(10) << 8 << " 10/100 bytes"
                                << "Failed" << 10;
        QTest::newRow("beyond failed") << qint64(100) << qint64(10) << 9 << " 10/100 bytes"
                                       << "Failed" << 10;
        QTest::newRow("empty file done") << qint64(0) << qint64(0) << 5 << " 0 bytes"
                                         << "" << 0;
        QTest::newRow("empty file waiting") << qint64(0) << qint64(0) << 0 << " 0/0 bytes"
                                            << "" << 0;
    }
    void fileRowTexts()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, done);
        QFETCH(int, state);
        QFETCH(QString, bar);
        QFETCH(QString, stateText);
        QFETCH(int, value);
        FileStatItem row(TransFileState("k", "/nowhere/a.bin", "a.bin", size, done, state), 2);
        QCOMPARE(row.barText(), bar);
        QCOMPARE(row.stateText(), stateText);
        QCOMPARE(row.barValue(), value);
    }

    // A zero result reads Done for every type except 4, the link download, which reads Completed.
    // Result 1 reads Fail, 2 and 3 tell whose pause it was, and a result outside these falls back
    // to Fail.
    void outcomeText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("send done") << 0 << 0 << "Done";
        QTest::newRow("upload done") << 1 << 0 << "Done";
        QTest::newRow("link download done") << 4 << 0 << "Completed";
        QTest::newRow("hybrid receive done") << 5 << 0 << "Done";
        QTest::newRow("failed") << 3 << 1 << "Fail";
        QTest::newRow("other party") << 5 << 2 << "Other Party Paused";
        QTest::newRow("here") << 4 << 3 << "Paused";
        QTest::newRow("unknown value") << 2 << 9 << "Fail";
    }
    void outcomeText()
    {
        QFETCH(int, type);
        QFETCH(int, result);
        QFETCH(QString, text);
        QCOMPARE(HistoryOutcome::text(type, result), text);
    }

    // Types 0 and 3 both read as sending and types 2 and 5 both as receiving, while 1 and 4 have
    // titles of their own.
    void titles_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("direct") << 0 << "Sending...";
        QTest::newRow("upload") << 1 << "Uploading...";
        QTest::newRow("recv direct") << 2 << "Receiving...";
        QTest::newRow("hybrid") << 3 << "Sending...";
        QTest::newRow("link") << 4 << "Downloading...";
        QTest::newRow("recv hybrid") << 5 << "Receiving...";
    }
    void titles()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QCOMPARE(TopBarTransTask::titleFor(type), text);
    }

    // The overlay counts the files beyond the one shown: one file gives a bare plus and twelve
    // give +11.
    void thumbCount_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1 << "+";
        QTest::newRow("two") << 2 << "+1";
        QTest::newRow("twelve") << 12 << "+11";
    }
    void thumbCount()
    {
        QFETCH(int, files);
        QFETCH(QString, text);
        MainThumb thumb;
        thumb.setFileCount(files);
        QCOMPARE(thumb.overlayText(), text);
        // A click opens the list; the overlay gives way to the bar picture.
        QSignalSpy toggled(&thumb, &MainThumb::toggled);
        // Each click toggles the expansion and emits toggled once. The second click folds the list
        // back and brings back the same overlay.
        QTest::mouseClick(&thumb, Qt::LeftButton);
        QCOMPARE(toggled.count(), 1);
        QVERIFY(thumb.isExpanded());
        QVERIFY(thumb.overlayText().isEmpty());
        QTest::mouseClick(&thumb, Qt::LeftButton);
        QCOMPARE(thumb.overlayText(), text);
    }

    // A share's link copies itself while the key lives and turns grey at the expiry by itself.
    void linkLineFollowsTheKey()
    {
        const QString url = "https://trovanti.example/s/482915";
        // The key expires two seconds from now, so the line starts live. The timed wait below then
        // sees it turn expired through its own timer, with no call from the test.
        DaylinkLinkURL link(HistoryKeyInfo("482915", url, QDateTime::currentDateTime().addSecs(2), false));
        link.show();
        QVERIFY(!link.isExpired());
        // Hovering says what a click does; "copied" only comes with the click.
        QCOMPARE(link.toolTip(), QString("Click To Copy The Link"));
        QCOMPARE(link.clickText(), QString("The Key Has Been Copied To Clipboard!"));
        // The clipboard is set to a known text first, so the comparison proves the click itself
        // copied the link.
        QGuiApplication::clipboard()->setText("before");
        QTest::mouseClick(&link, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), url);
        QTRY_VERIFY_WITH_TIMEOUT(link.isExpired(), 5000);
        QCOMPARE(link.toolTip(), QString("The Key Is Expired"));
        QVERIFY(link.clickText().isEmpty());
        // After expiry a click must leave the clipboard as it was.
        QGuiApplication::clipboard()->setText("before");
        QTest::mouseClick(&link, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));

        // A key already past its expiry is expired from construction, yet the line still keeps its
        // URL.
        DaylinkLinkURL gone(HistoryKeyInfo("482915", url, QDateTime::currentDateTime().addSecs(-1), false));
        QVERIFY(gone.isExpired());
        QCOMPARE(gone.linkUrl(), url);
        // A running share's line learns its link late and is live from then on.
        DaylinkLinkURL running;
        // A default-built line has no key. Setting its URL alone makes it live and shows the URL
        // as its text.
        running.updateLinkUrl(url);
        QVERIFY(!running.isExpired());
        QCOMPARE(running.text(), url);
    }

    void shareExpiryBar()
    {
        const QDateTime now = QDateTime::currentDateTime();
        // Two hours and thirty seconds ahead reads Exp.2h 0m because seconds are dropped. The
        // thirty seconds keep the text at 2h 0m while the test runs.
        HistoryContain live(1, TransTaskType(TransTaskType::SEND_UPLOAD), HistoryContain::RESULT_SUCCESS,
                            HistoryTransFileInfo(1, 1, 10, 10), now,
                            HistoryKeyInfo("482915", "https://t.example/s", now.addSecs(2 * 3600 + 30), false));
        TopBarDaylinkInfo bar(live);
        QCOMPARE(bar.expText(), QString("Exp.2h 0m"));
        QVERIFY(bar.isShareVisible());
        QSignalSpy pushed(&bar, &TopBarDaylinkInfo::shareLinkPushed);
        // The share button is looked up by its object name, so renaming it breaks this lookup. One
        // click must emit shareLinkPushed exactly once.
        QTest::mouseClick(bar.findChild<CustomButton*>("shareButton"), Qt::LeftButton);
        QCOMPARE(pushed.count(), 1);
        HistoryContain gone(2, TransTaskType(TransTaskType::SEND_UPLOAD), HistoryContain::RESULT_SUCCESS,
                            HistoryTransFileInfo(1, 1, 10, 10), now,
                            HistoryKeyInfo("482916", "https://t.example/s", now.addSecs(-5), false));
        // Five seconds past expiry reads Expired and hides the share button.
        TopBarDaylinkInfo expired(gone);
        QCOMPARE(expired.expText(), QString("Expired"));
        QVERIFY(!expired.isShareVisible());
    }

    void commentHeight()
    {
        // The font is taken from a real bar so that heights are measured with the widget's own
        // font.
        const QFont font = CommentBar("x").font();
        const int oneLine = CommentBar::heightFor("short", font);
        // A single line falls between 16 and 50, and a second line must make the bar taller.
        QVERIFY(oneLine > 16 && oneLine < 50);
        QVERIFY(CommentBar::heightFor("a few words\nand a second line", font) > oneLine);
        // Eighty repeats of the text, 880 characters, come out at exactly 100. The same holds for
        // a bar built with that text, which is also read-only.
        QCOMPARE(CommentBar::heightFor(QString("long words ").repeated(80), font), 100);
        CommentBar bar(QString("long words ").repeated(80));
        QCOMPARE(bar.height(), 100);
        QVERIFY(bar.isReadOnly());
    }
};

// Called by the suite runner. It returns what QTest::qExec returns, which is 0 when every test
// passed.
int runCardTextsTests(int argc, char** argv)
{
    TestCardTexts test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_cardtexts.moc"
