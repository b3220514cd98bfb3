/*
 * Qt Test suite that checks the widget kit one private slot at a time: the size and time
 * formatters, modal pop-up answers, eliding labels, list rows, buttons, drawn pictures, resource
 * pictures and the palette's style-sheet filling. Each data-driven slot pairs a *_data function,
 * which adds columns and named rows, with a slot of the same name that QFETCHes one row per run.
 * QtTest calls initTestCase before the first slot and cleanupTestCase after the last, and the
 * latter calls cleanUp on the three singletons the slots reach through instance().
 * runWidgetKitTests hands the object to QTest::qExec with the process arguments.
 */
#include <QLabel>
#include <QLocale>
#include <QMovie>
#include <QPainter>
#include <QPixmapCache>
#include <QSignalSpy>
#include <QtTest>

#include "modalhelper.h"
#include "suites.h"
#include "ui/kit/custombutton.h"
#include "ui/kit/customclippedpixmap.h"
#include "ui/kit/customimage.h"
#include "ui/kit/customloadinglabel.h"
#include "ui/kit/customitem.h"
#include "ui/kit/customlabel.h"
#include "ui/kit/customlist.h"
#include "ui/kit/custommultilinelabel.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/palette.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/sizeconvertor.h"
#include "ui/kit/textpixmapmaker.h"
#include "ui/kit/timeformatprovider.h"

namespace {
// The system locale's way of writing a number with two decimals.
QString two(double value) { return QLocale::system().toString(value, 'f', 2); }
}  // namespace

class TestWidgetKit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { clearQuitRequest(); }

    void cleanupTestCase()
    {
        // Runs once after every slot has finished, so no slot sees a singleton that was already
        // torn down.
        SizeConvertor::cleanUp();
        TimeFormatProvider::cleanUp();
        TextPixmapMaker::cleanUp();
    }

    // Rows sit on each side of a unit boundary. 1023 stays whole bytes, 1024 becomes 1.00 KB, and
    // 1048576 becomes 1.00 MB. The unit-less column parts from the unit column at GB: 5368709120 /
    // 1048576 = 5120, so convert() without a unit never goes past MB.
    void sizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("inUnit");
        QTest::addColumn<QString>("plain");
        QTest::newRow("0") << qint64(0) << "bytes"
                           << "0"
                           << "0";
        QTest::newRow("1023") << qint64(1023) << "bytes"
                              << "1023"
                              << "1023";
        QTest::newRow("1024") << qint64(1024) << "KB" << two(1.0) << two(1.0);
        QTest::newRow("1536") << qint64(1536) << "KB" << two(1.5) << two(1.5);
        // 1048575 / 1024 = 1023.999..., which the two-decimal text rounds to 1024.00 while the
        // unit is still KB. The row at 1073741823 does the same for MB.
        QTest::newRow("1048575") << qint64(1048575) << "KB" << two(1023.999) << two(1023.999);
        QTest::newRow("1048576") << qint64(1048576) << "MB" << two(1.0) << two(1.0);
        QTest::newRow("1073741823") << qint64(1073741823) << "MB" << two(1024.0) << two(1024.0);
        QTest::newRow("1073741824") << qint64(1073741824) << "GB" << two(1.0) << two(1024.0);
        QTest::newRow("5 GiB") << qint64(5368709120) << "GB" << two(5.0) << two(5120.0);
    }

    void sizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, unit);
        QFETCH(QString, inUnit);
        QFETCH(QString, plain);
        // convert is called both with the unit getUnit chose and without any unit; the two texts
        // differ only for GB sizes.
        SizeConvertor* sizes = SizeConvertor::instance();
        QCOMPARE(sizes->getUnit(bytes), unit);
        QCOMPARE(sizes->convert(bytes, unit), inUnit);
        QCOMPARE(sizes->convert(bytes), plain);
    }

    void sizeInForeignUnit()
    {
        // Any unit but the three gives the plain count.
        QCOMPARE(SizeConvertor::instance()->convert(5368709120, "bytes"), QString("5368709120"));
        // "TB" is not one of the three handled units, so 2048 comes back undivided rather than
        // scaled.
        QCOMPARE(SizeConvertor::instance()->convert(2048, "TB"), QString("2048"));
        QCOMPARE(SizeConvertor::instance()->convert(5368709120, "GB"), two(5.0));
    }

    // Korean and Japanese system locales are kept as they are. German and even British English map
    // to English with whatever country QLocale picks for English with AnyCountry.
    void timeLocales_data()
    {
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("country");
        QTest::newRow("korean") << QLocale(QLocale::Korean, QLocale::SouthKorea) << int(QLocale::Korean)
                                << int(QLocale::SouthKorea);
        QTest::newRow("japanese") << QLocale(QLocale::Japanese, QLocale::Japan) << int(QLocale::Japanese)
                                  << int(QLocale::Japan);
        QTest::newRow("german") << QLocale(QLocale::German, QLocale::Germany) << int(QLocale::English)
                                << int(QLocale(QLocale::English, QLocale::AnyCountry).country());
        QTest::newRow("british") << QLocale(QLocale::English, QLocale::UnitedKingdom) << int(QLocale::English)
                                 << int(QLocale(QLocale::English, QLocale::AnyCountry).country());
    }

    void timeLocales()
    {
        QFETCH(QLocale, system);
        QFETCH(int, language);
        QFETCH(int, country);
        const QLocale chosen = TimeFormatProvider::localeFor(system);
        QCOMPARE(int(chosen.language()), language);
        QCOMPARE(int(chosen.country()), country);
    }

    // The German row expects the English short forms: month first, a two-digit year and a 12-hour
    // clock. The Korean row builds its expectations from QLocale itself, so it follows Qt's own
    // Korean short formats.
    void timeTexts_data()
    {
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("english") << QLocale(QLocale::German, QLocale::Germany) << "3/7/26"
                                 << "9:05 PM";
        QTest::newRow("korean")
            << QLocale(QLocale::Korean, QLocale::SouthKorea)
            << QLocale(QLocale::Korean, QLocale::SouthKorea).toString(QDate(2026, 3, 7), QLocale::ShortFormat)
            << QLocale(QLocale::Korean, QLocale::SouthKorea).toString(QTime(21, 5), QLocale::ShortFormat);
    }

    void timeTexts()
    {
        QFETCH(QLocale, system);
        QFETCH(QString, date);
        QFETCH(QString, time);
        TimeFormatProvider* formats = TimeFormatProvider::instance();
        // setLocale changes the shared singleton, so it is set back to the system locale at the
        // end of the slot.
        formats->setLocale(system);
        // The seconds (30) do not appear in the expected short time "9:05 PM".
        const QDateTime moment(QDate(2026, 3, 7), QTime(21, 5, 30));
        QCOMPARE(formats->getDate(moment), date);
        QCOMPARE(formats->getTime(moment), time);
        // Only checks that the combined text contains the time, not its full layout.
        QVERIFY(formats->getDateTime(moment).contains(time));
        // For both rows, the date without a year is month/day with zero padding, whatever the
        // locale.
        QCOMPARE(formats->getDateNoYear(moment), QString("03/07"));
        formats->setLocale(QLocale::system());
    }

    // With YesNo, Yes, Return and Enter give 1, while No, Escape and a window-manager close give
    // 0. With CloseOnly, the close button and Escape give 1, but a window-manager close still
    // gives 0.
    void popUpAnswers_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::newRow("yes") << int(CustomPopUpWidget::YesNo) << "yes" << 1;
        QTest::newRow("no") << int(CustomPopUpWidget::YesNo) << "no" << 0;
        QTest::newRow("return") << int(CustomPopUpWidget::YesNo) << "return" << 1;
        QTest::newRow("enter") << int(CustomPopUpWidget::YesNo) << "enter" << 1;
        QTest::newRow("escape") << int(CustomPopUpWidget::YesNo) << "escape" << 0;
        QTest::newRow("closed by the window manager") << int(CustomPopUpWidget::YesNo) << "close" << 0;
        QTest::newRow("close button") << int(CustomPopUpWidget::CloseOnly) << "closebutton" << 1;
        QTest::newRow("notice escape") << int(CustomPopUpWidget::CloseOnly) << "escape" << 1;
        QTest::newRow("notice closed by the window manager") << int(CustomPopUpWidget::CloseOnly) << "close" << 0;
    }

    void popUpAnswers()
    {
        QFETCH(int, type);
        QFETCH(QString, action);
        QFETCH(int, result);
        // The lambda acts on the box once exec() has shown it modally; count() afterwards must be
        // one, so it ran exactly once. The action is captured by value because the lambda runs
        // later, inside exec().
        ModalHelper<CustomPopUpWidget> helper([action](CustomPopUpWidget* box) {
            if (action == "yes")
                QTest::mouseClick(box->yesButton(), Qt::LeftButton);
            else if (action == "no")
                QTest::mouseClick(box->noButton(), Qt::LeftButton);
            else if (action == "closebutton")
                QTest::mouseClick(box->closeButton(), Qt::LeftButton);
            else if (action == "return")
                QTest::keyClick(box, Qt::Key_Return);
            else if (action == "enter")
                QTest::keyClick(box, Qt::Key_Enter);
            else if (action == "escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
        });
        CustomPopUpWidget box("Are You Sure You Want To Cancel The Transfer?", CustomPopUpWidget::PopUpType(type));
        // Before any answer the result is 0, the same value the negative answers produce.
        QCOMPARE(box.getResult(), 0);
        // The width stays fixed at 300 even with a long message.
        QCOMPARE(box.width(), 300);
        QVERIFY(box.isModal());
        // A YesNo box has a Yes button but no close button, and a CloseOnly box the reverse.
        QCOMPARE(box.yesButton() != nullptr, type == CustomPopUpWidget::YesNo);
        QCOMPARE(box.closeButton() != nullptr, type == CustomPopUpWidget::CloseOnly);
        // Blocks until the helper's action ends the dialog; afterwards the box must be hidden.
        box.exec();
        QCOMPARE(helper.count(), 1);
        QCOMPARE(box.getResult(), result);
        QVERIFY(!box.isVisible());
    }

    void labelElides()
    {
        CustomLabel label("A rather long profile name that cannot fit");
        // 80 px cannot hold the text, so the shown text ends in the ellipsis character while
        // text() keeps the whole string.
        label.resize(80, 20);
        label.show();
        QVERIFY(label.shownText().endsWith(QChar(0x2026)));
        QCOMPARE(label.text(), QString("A rather long profile name that cannot fit"));
        // Widening removes the ellipsis, so the eliding is redone on resize rather than fixed when
        // the text is first set.
        label.resize(2000, 20);
        QCOMPARE(label.shownText(), label.text());
        // Asks for the whole text, whatever it shows now.
        QVERIFY(label.sizeHint().width() >= label.fontMetrics().horizontalAdvance(label.text()));
    }

    void multiLineLabel()
    {
        CustomMultiLineLabel label;
        // The height holds two lines plus 2 px, so the long text is cut to two lines and the last
        // one carries the ellipsis.
        label.resize(120, label.fontMetrics().lineSpacing() * 2 + 2);
        label.setText("one two three four five six seven eight nine ten eleven twelve thirteen fourteen");
        const QStringList lines = label.visibleLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        for (const QString& line : lines)
            QVERIFY(label.fontMetrics().horizontalAdvance(line) <= 120);
        // Text that fits gets one line and no ellipsis.
        label.setText("short");
        QCOMPARE(label.visibleLines(), QStringList{"short"});
    }

    void listRows()
    {
        CustomList list;
        QSignalSpy removed(&list, &CustomList::removed);
        auto* a = new CustomItem();
        auto* b = new CustomItem();
        auto* c = new CustomItem();
        a->setMinimumHeight(30);
        // a at the tail gives [a], b at the head gives [b, a], and c at index 1 gives [b, c, a].
        list.addItemAtTail(a);
        list.addItemAtHead(b);
        list.addItemAtIndex(1, c);
        QCOMPARE(list.getItemList(), (QList<CustomItem*>{b, c, a}));
        QCOMPARE(list.findIndex(a), 2);
        // The list row at index 2 takes its size hint from the item widget a, which has a minimum
        // height of 30.
        QCOMPARE(list.item(2)->sizeHint(), a->sizeHint());
        a->setHide(true);
        QVERIFY(list.item(2)->isHidden());
        // An item asking for its own removal drops its row and emits removed once, leaving [b, a],
        // so index 1 is a.
        emit c->sendSigRemove(c);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.getAt(1), a);
        list.removeAt(7);  // out of range: nothing happens
        QCOMPARE(list.count(), 2);
        list.clearAll();
        QCOMPARE(list.count(), 0);
        // On an empty list getAt returns nullptr instead of failing.
        QCOMPARE(list.getAt(0), nullptr);
    }

    void buttonClicksOnReleaseInside()
    {
        CustomButton button(":resource/master/ic_refresh_normal.png", ":resource/master/ic_refresh_focus.png");
        // The drawn text widens the size hint past the 16 px checked below.
        button.setTextPixmap("Settings", QFont(), Qt::black, Qt::red);
        button.show();
        QVERIFY(button.sizeHint().width() > 16);
        QSignalSpy clicked(&button, &QPushButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QTest::mousePress(&button, Qt::LeftButton);
        // Releasing at (-5, -5), outside the button, after pressing inside must not count as a
        // click.
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(-5, -5));
        QCOMPARE(clicked.count(), 1);
        // A right-button click is ignored.
        QTest::mouseClick(&button, Qt::RightButton);
        QCOMPARE(clicked.count(), 1);
    }

    void textPixmapSize()
    {
        const QFont font;
        const QPixmap pixmap = TextPixmapMaker::instance()->make("Log Out", font, Qt::black);
        // Dividing by the device pixel ratio compares logical sizes, so the check also holds on
        // high-DPI screens: the width is the text's advance and the height is the font height.
        QCOMPARE(pixmap.size() / pixmap.devicePixelRatio(),
                 QSize(QFontMetrics(font).horizontalAdvance("Log Out"), QFontMetrics(font).height()));
        // The alpha channel leaves the pixmap transparent around the glyphs.
        QVERIFY(pixmap.hasAlphaChannel());
    }

    void clippedPictureIsRound()
    {
        // 60x30 scaled to cover 40x40 becomes 80x40. That fills the full height, so the pixel (20,
        // 1) at the top edge is red, and the width is cropped.
        QPixmap red(60, 30);
        red.fill(Qt::red);
        CustomClippedPixmap picture;
        // Without a translucent background the area outside the circle would not stay transparent
        // in the render.
        picture.setAttribute(Qt::WA_TranslucentBackground);
        picture.resize(40, 40);
        picture.setPixmap(red);
        QImage shot(40, 40, QImage::Format_ARGB32);
        shot.fill(Qt::transparent);
        picture.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        // Filled to the edges in the middle (aspect kept by expanding), nothing outside the circle.
        QCOMPARE(shot.pixelColor(20, 20), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(20, 1), QColor(Qt::red));
        // (1, 1) is about 26.9 px from the centre (20, 20), beyond the radius of 20, so it must be
        // left transparent. (38, 38) is likewise outside.
        QCOMPARE(shot.pixelColor(1, 1).alpha(), 0);
        QCOMPARE(shot.pixelColor(38, 38).alpha(), 0);
    }

    void loadingFramesCycle()
    {
        QList<QPixmap> frames;
        for (const Qt::GlobalColor colour : {Qt::red, Qt::green, Qt::blue}) {
            QPixmap frame(8, 8);
            frame.fill(colour);
            frames.append(frame);
        }
        CustomLoadingLabel label;
        label.setFrames(frames, 10);
        // setFrames alone does not start playing.
        QVERIFY(!label.isPlaying());
        label.start();
        QVERIFY(label.isPlaying());
        // QTRY_COMPARE keeps the event loop running until the condition holds. Reaching frame 2
        // and then frame 0 proves the three frames wrap around.
        QTRY_COMPARE(label.currentFrame(), 2);
        QTRY_COMPARE(label.currentFrame(), 0);
        label.stop();
        QVERIFY(!label.isPlaying());
    }

    void imageUnreadableIsNull()
    {
        QVERIFY(CustomImage("/nonexistent/picture.jpg").isNull());
        // An unreadable file gives a null image, and asking it for a pixmap gives a null pixmap.
        QVERIFY(CustomImage("/nonexistent/picture.jpg").pixmap(QSize(10, 10)).isNull());
        const CustomImage image(":resource/room/home_bg.png");
        QVERIFY(!image.isNull());
        // A 150x150 request comes back as 150x100, so the pixmap is not stretched to the requested
        // square.
        QCOMPARE(image.pixmap(QSize(150, 150)).size(), QSize(150, 100));
    }

    void animationsPlay_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("loading_03") << ":/resource/common/loading_03.gif";
        QTest::newRow("loading_96") << ":/resource/common/loading_96.gif";
        // This path lacks the slash after the colon; Qt resolves both forms to the same resource.
        QTest::newRow("progress_bar") << ":resource/room/progress_bar.gif";
    }

    void animationsPlay()
    {
        QFETCH(QString, path);
        QMovie movie(path);
        QVERIFY(movie.isValid());
        QCOMPARE(movie.frameCount(), 12);
    }

    void picturesExistInBothSizes()
    {
        // Every picture of the collection has its double-size twin for high-DPI screens.
        QDirIterator it(":/resource", {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
        int count = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            // Twins are checked from their 1x picture and are not counted themselves.
            if (path.endsWith("@2x.png"))
                continue;
            ++count;
            const QString large = path.left(path.size() - 4) + "@2x.png";
            QVERIFY2(QFile::exists(large), qPrintable(large));
            QCOMPARE(QImage(large).size(), QImage(path).size() * 2);
        }
        // Stops the check passing vacuously when the iterator finds no pictures at all.
        QVERIFY(count > 50);
        QVERIFY(!PictureLoader::load(":resource/master/img_main.png").isNull());
    }

    // Pictures decoded beforehand on the worker are the pictures load() would decode itself; what was
    // not prepared is named, and a missing picture stays a null pixmap.
    void preparedPicturesAreTheLoadedOnes()
    {
        // Emptied so that load() cannot answer from the pixmap cache and must use the prepared or
        // freshly decoded picture.
        QPixmapCache::clear();
        const QStringList paths = {":resource/room/ic_playstore.png", ":resource/master/list_empty.png",
                                   ":resource/common/icon_download.png", ":resource/none.png"};
        // The list also holds a missing path; preparing it must not stop the others, and loading
        // it gives a null pixmap.
        PictureLoader::prepare(paths);
        // Some taken while the worker may still decode them, one surely after it is done.
        QVERIFY(PictureLoader::load(":resource/none.png").isNull());
        for (const QString& path : paths.mid(0, 3)) {
            // Both sides are converted to one format so the comparison looks at pixels, not at
            // storage formats.
            const QImage expected = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QVERIFY2(!expected.isNull(), qPrintable(path));
            const QImage loaded =
                PictureLoader::load(path).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(loaded, expected);
        }
        // Empty because every path loaded so far was in the prepared list, the missing one
        // included.
        QVERIFY(PictureLoader::unprepared().isEmpty());
        QVERIFY(!PictureLoader::load(":resource/master/img_main.png").isNull());
        // A picture that was never prepared still loads, but it is recorded as unprepared.
        QCOMPARE(PictureLoader::unprepared(), QStringList{":resource/master/img_main.png"});
        // Loaded again (out of the pixmap cache): decoded on the spot, the same picture.
        QPixmapCache::clear();
        QCOMPARE(PictureLoader::load(":resource/master/list_empty.png")
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 QImage(":resource/master/list_empty.png").convertToFormat(QImage::Format_ARGB32_Premultiplied));
        // A second preparation starts a new list of what it lacks.
        PictureLoader::prepare({":resource/master/img_main.png"});
        // The previous list of unprepared paths is dropped by the new preparation.
        QVERIFY(PictureLoader::unprepared().isEmpty());
    }

    void paletteFillsStyleSheets_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("sheet");
        // Each @name is replaced by its colour. A see-through colour is written as rgba(), and a
        // name at the very end of the text is still replaced.
        QTest::newRow("two names") << "QLabel { color: @secondaryText; border: 1px solid @cardFrame; }"
                                   << "QLabel { color: #929292; border: 1px solid #dedede; }";
        QTest::newRow("see-through") << "background-color: @loadingVeil;"
                                     << "background-color: rgba(255, 255, 255, 200);";
        QTest::newRow("rich text") << "<font color=@accent>%1</font>"
                                   << "<font color=#ff5d48>%1</font>";
        QTest::newRow("name at the end") << "color:@text"
                                         << "color:#000000";
        // An @ followed by a digit, a space or the end of the text is left as written.
        QTest::newRow("no name") << "image: url(:resource/a@2x.png); mail: a@ b@"
                                 << "image: url(:resource/a@2x.png); mail: a@ b@";
    }

    void paletteFillsStyleSheets()
    {
        QFETCH(QString, templ);
        QFETCH(QString, sheet);
        QCOMPARE(Palette::sheet(templ), sheet);
    }

    void paletteWarnsOfUnknownNames()
    {
        // ignoreMessage makes QtTest fail unless this exact warning appears. The unknown name
        // stays as written while known names around it are still filled.
        QTest::ignoreMessage(QtWarningMsg, "Palette: no colour named \"redd\"");
        QCOMPARE(Palette::sheet("color: @redd; background: @surface;"), QString("color: @redd; background: #ffffff;"));
    }

    void paletteSheetPaints()
    {
        // What the palette writes is a style sheet Qt draws: the label's background is the accent.
        QLabel label;
        // Paints the style sheet's background under the label so that grab() captures it.
        label.setAutoFillBackground(true);
        label.setStyleSheet(Palette::sheet("QLabel { background-color: @accent; border: 2px solid @leftPane; }"));
        label.resize(40, 20);
        const QImage shot = label.grab().toImage();
        QCOMPARE(shot.pixelColor(20, 10), Palette::accent());
        // The same colour as the #ff5d48 that @accent produced in the rich-text row.
        QCOMPARE(shot.pixelColor(20, 10), QColor(255, 93, 72));
        // Column 0 lies inside the 2 px border, so it shows the left-pane colour, not the
        // background.
        QCOMPARE(shot.pixelColor(0, 10), Palette::leftPane());
    }
};

int runWidgetKitTests(int argc, char** argv)
{
    // qExec runs every private slot in order and returns nonzero when any test fails.
    TestWidgetKit test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_widgetkit.moc"
