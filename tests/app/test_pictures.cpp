/*
 * Qt Test suite for the program's pictures: the file-type icon picked by extension, the JPEG
 * thumbnail made from a list of files, thumbnails loaded on the thread pool and handed back to a
 * receiver, profile pictures stored under the data folder, and device pictures read from the
 * peer-device table. Helpers in the anonymous namespace build a red-left, blue-right image, encode
 * it, wrap paths into a TransFileStateList and check those colours after scaling or compression.
 * Tests that use a singleton call its cleanUp at the end, and database tests check files under the
 * DbSandbox's dataDir(). runPictureTests runs the class through QTest::qExec.
 */
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include "db/devpixmapprovider.h"
#include "db/loadthumbthreadfunc.h"
#include "db/mainthumbextractor.h"
#include "db/thumbnailprovider.h"
#include "db/thumbwriter.h"
#include "db/writedevinfotocontext.h"
#include "dbsandbox.h"
#include "suites.h"
#include "ui/send/sendfileitem.h"

namespace {

// Converts to one pixel format so that pixmaps loaded or decoded in different formats can be
// compared with QCOMPARE.
QImage image(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

// A picture that is easy to recognise after scaling: left half red, right half blue.
QImage halves(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h, Qt::red);
    // For an odd width the blue half gets the extra column: w = 5 gives red columns 0..1 (w / 2 =
    // 2) and blue columns 2..4 (w - w / 2 = 3).
    p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    return img;
}

// Encodes into memory, giving the stored-picture bytes that a PeerDevContain takes.
QByteArray jpeg(const QImage& img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG");
    return bytes;
}

// Keeps the order of the paths, which matters because getThumb picks the first usable picture;
// each path is given twice, with its file name third.
TransFileStateList listOf(const QStringList& paths)
{
    TransFileStateList list;
    for (const QString& path : paths)
        list.add(TransFileState(path, path, QFileInfo(path).fileName(), 1, 0, 0));
    return list;
}

// Samples the quarter points of the middle row, away from the red/blue edge that scaling and JPEG
// blur. The 200/60 thresholds allow for JPEG loss. For 60 x 30 the samples are (15, 15) and (45,
// 15).
bool isRedBlue(const QImage& img)
{
    const QColor left = img.pixelColor(img.width() / 4, img.height() / 2);
    const QColor right = img.pixelColor(3 * img.width() / 4, img.height() / 2);
    return left.red() > 200 && left.blue() < 60 && right.blue() > 200 && right.red() < 60;
}

}  // namespace

// File-type pictures, main thumbnails, profile pictures and device pictures.
class TestPictures : public QObject {
    Q_OBJECT

private slots:
    // Checks that each icon loads, so a later comparison cannot pass by matching one missing
    // picture with another.
    void initTestCase()
    {
        // Every picture the table names is in the resources.
        for (const char* name : {"text", "video", "photo", "file", "folder", "music"}) {
            QVERIFY(!QPixmap(QString(":/resource/filethumb/icon_%1.png").arg(name)).isNull());
            QVERIFY(!QPixmap(QString(":/resource/filethumb/icon_big_%1.png").arg(name)).isNull());
        }
    }

    void extensionTable_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("picture");  // the slot the picture comes from
        // A type of -1 means no category. Mixed-case rows such as "PDF" and "JPeG" check that case
        // is ignored. "tar.gz" and the empty extension have no category either. Both uncategorised
        // rows and type 3 rows show the "file" picture.
        const struct {
            const char* ext;
            int type;
            const char* picture;
        } rows[] = {
            {"pdf", 0, "text"},  {"PDF", 0, "text"},     {"docx", 0, "text"},  {"hwp", 0, "text"},  {"xlsb", 0, "text"},
            {"sldm", 0, "text"}, {"mp4", 1, "video"},    {"MKV", 1, "video"},  {"qt", 1, "video"},  {"3g2", 1, "video"},
            {"mng", 1, "video"}, {"jpg", 2, "photo"},    {"JPeG", 2, "photo"}, {"jfi", 2, "photo"}, {"eps", 2, "photo"},
            {"png", 2, "photo"}, {"mp3", 3, "file"},     {"m4a", 3, "file"},   {"m4p", 3, "file"},  {"3gp", 3, "file"},
            {"webm", 3, "file"}, {"flac", 3, "file"},    {"zip", -1, "file"},  {"txt", -1, "file"}, {"svg", -1, "file"},
            {"", -1, "file"},    {"tar.gz", -1, "file"},
        };
        // An empty extension cannot name a row, so it is shown as "(none)".
        for (const auto& row : rows)
            QTest::newRow(row.ext[0] ? row.ext : "(none)") << QString(row.ext) << row.type << QString(row.picture);
    }
    void extensionTable()
    {
        QFETCH(QString, extension);
        QFETCH(int, type);
        QFETCH(QString, picture);
        QCOMPARE(int(ThumbnailProvider::getExtType(extension)), type);
        // Checks both sizes. The big one adds the "big_" prefix, so "mp4" with big set is compared
        // with icon_big_video.png.
        for (bool big : {false, true}) {
            const QString path = QString(":/resource/filethumb/icon_%1%2.png").arg(big ? "big_" : "").arg(picture);
            QCOMPARE(image(ThumbnailProvider::instance()->getPixmap(extension, big)), image(QPixmap(path)));
        }
    }
    void tableHoldsEveryExtension()
    {
        int counts[4] = {0, 0, 0, 0};
        const QStringList sample = QString(
                                       "xls xlt xlm xlsx xlsm xltx xltm xlsb xla xlam xll xlw ppt pot pps pptx "
                                       "pptm potx potm ppam ppsx ppsm sldx sldm doc dot docx docm dotx dotm docb "
                                       "hwp pdf mpg mpeg mp1 mp2 m1v m1a m2a mpa mpv mp4 m4b m4r m4v mkv flv vob "
                                       "ogv drc mng avi wmv yuv asf mpe m2v svi 3g2 mxf roq nsv mov qt jpg jpeg "
                                       "jpe jif jfif jfi bmp gif psd eps png 3gp act aiff aac amr au awb dct dss "
                                       "dvf flac gsm iklax ivs m4a m4p mmf mp3 mpc msv ogg oga opus ra rm raw sln "
                                       "tta vox wav wma wv webm")
                                       .split(' ');
        // 33 + 32 + 11 + 33 = 109, so the counts below add up only if every sampled extension
        // falls into one of the four types.
        QCOMPARE(sample.size(), 109);
        for (const QString& ext : sample) {
            const int type = ThumbnailProvider::getExtType(ext);
            // QVERIFY2 leaves the test on failure, so counts is only indexed with a type of 0 or
            // more.
            QVERIFY2(type >= 0, qPrintable(ext));
            ++counts[type];
        }
        QCOMPARE(counts[0], 33);
        QCOMPARE(counts[1], 32);
        QCOMPARE(counts[2], 11);
        QCOMPARE(counts[3], 33);
        QCOMPARE(image(ThumbnailProvider::instance()->getFolderPixmap(true)),
                 image(QPixmap(":/resource/filethumb/icon_big_folder.png")));
        // The small default picture is 48 x 48.
        QCOMPARE(ThumbnailProvider::instance()->getDefaultPixmap(false).size(), QSize(48, 48));
    }

    // The first file that is a picture by its suffix and loads gives the thumbnail.
    void mainThumbFromFirstPicture()
    {
        QTemporaryDir dir;
        const QString notes = dir.filePath("notes.txt");
        const QString photo = dir.filePath("photo.JPG");
        const QString png = dir.filePath("b.png");
        const QString broken = dir.filePath("broken.png");
        const QString backup = dir.filePath("photo.backup.png");
        writeFile(notes, "words");
        QVERIFY(halves(400, 200).save(photo, "JPEG"));
        QImage green(50, 50, QImage::Format_RGB32);
        green.fill(Qt::green);
        QVERIFY(green.save(png, "PNG"));
        QVERIFY(green.save(backup, "PNG"));
        writeFile(broken, "not a picture at all");

        // notes.txt is skipped by its suffix and broken.png fails to load, so photo.JPG wins over
        // b.png. The upper-case suffix still counts. 400 x 200 fitted into 60 x 60 with its aspect
        // kept gives 60 x 30.
        const QByteArray thumb = MainThumbExtractor::instance()->getThumb(listOf({notes, broken, photo, png}), 60, 60);
        QImage decoded;
        QVERIFY(decoded.loadFromData(thumb, "JPEG"));
        QCOMPARE(decoded.size(), QSize(60, 30));  // fits 60 x 60, aspect kept
        QVERIFY(isRedBlue(decoded));

        // "photo.backup.png" has the complete suffix "backup.png": not a picture by that rule.
        QVERIFY(MainThumbExtractor::instance()->getThumb(listOf({backup, notes}), 60, 60).isEmpty());
        // No loadable picture in the list gives an empty array, just as an empty list does on the
        // next line.
        QVERIFY(MainThumbExtractor::instance()->getThumb(listOf({notes, broken}), 60, 60).isEmpty());
        QVERIFY(MainThumbExtractor::instance()->getThumb(TransFileStateList(), 60, 60).isEmpty());

        // A large picture gives the same small thumbnail.
        const QString big = dir.filePath("big.jpeg");
        QVERIFY(halves(4000, 3000).save(big, "JPEG"));
        QVERIFY(decoded.loadFromData(MainThumbExtractor::instance()->getThumb(listOf({big}), 80, 80), "JPEG"));
        // 4000 x 3000 scaled by 80 / 4000 = 0.02 gives 80 x 60.
        QCOMPARE(decoded.size(), QSize(80, 60));
        QVERIFY(isRedBlue(decoded));
    }

    // LoadThumbThreadFunc::load works on another thread and calls back on the receiver's thread.
    // QTRY_VERIFY spins the event loop so that the queued call can arrive.
    void rowPictureMadeOffTheWindowThread()
    {
        QTemporaryDir dir;
        const QString photo = dir.filePath("photo.jpg");
        const QString notes = dir.filePath("notes.txt");
        const QString broken = dir.filePath("broken.png");
        QVERIFY(halves(4000, 2000).save(photo, "JPEG"));
        writeFile(notes, "words");
        writeFile(broken, "not a picture at all");

        // Table: what the row gets for each kind of file (no size: a null image, the row keeps its type icon).
        const struct {
            QString path;
            QSize size;
        } cases[] = {{photo, QSize(48, 24)},
                     {notes, QSize()},
                     {broken, QSize()},
                     {dir.path(), QSize()},
                     {dir.filePath("gone.png"), QSize()}};
        // photo.jpg at 4000 x 2000, fitted into 48 x 48, gives 48 x 24. A text file, a file that
        // does not decode, a directory and a missing file each give a null image.
        for (const auto& c : cases) {
            // A new receiver for each case, living on the test thread.
            QObject receiver;
            bool called = false;
            QImage got;
            Qt::HANDLE thread = nullptr;
            LoadThumbThreadFunc::load(c.path, QSize(48, 48), &receiver, [&](const QImage& image) {
                called = true;
                got = image;
                thread = QThread::currentThreadId();
            });
            QTRY_VERIFY2(called, qPrintable(c.path));
            QCOMPARE(thread, QThread::currentThreadId());  // delivered on the receiver's thread
            if (c.size.isValid()) {
                QCOMPARE(got.size(), c.size);
                QVERIFY(isRedBlue(got));
            } else {
                QVERIFY2(got.isNull(), qPrintable(c.path));
            }
        }

        // A receiver gone before the picture is ready is never called.
        int late = 0;
        // Each receiver is deleted right after its load starts, before the pool can finish, so
        // none of these callbacks may run.
        for (int i = 0; i < 20; ++i) {
            auto* receiver = new QObject;
            LoadThumbThreadFunc::load(photo, QSize(48, 48), receiver, [&](const QImage&) { ++late; });
            delete receiver;
        }
        QObject last;
        bool lastCalled = false;
        // The last load proves that loads still finish. waitForDone then lets every pool task end,
        // and processEvents delivers anything they queued, so a late call would already have
        // raised the count.
        LoadThumbThreadFunc::load(photo, QSize(48, 48), &last, [&](const QImage&) { lastCalled = true; });
        QTRY_VERIFY(lastCalled);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCoreApplication::processEvents();
        QCOMPARE(late, 0);

        // A picked photo's row shows the photo itself; a text file's row keeps its type icon.
        SendFileItem photoRow(photo);
        SendFileItem notesRow(notes);
        // thumbShown turns true once the photo arrives; the test takes the first QLabel child as
        // the one showing it.
        QTRY_VERIFY(photoRow.thumbShown());
        const QList<QLabel*> labels = photoRow.findChildren<QLabel*>();
        QVERIFY(!labels.isEmpty());
        QVERIFY(isRedBlue(labels.first()->pixmap(Qt::ReturnByValue).toImage()));
        // Lets every pool task end and flushes their queued calls before checking the text row, so
        // any late thumbnail for it would already be shown.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCoreApplication::processEvents();
        QVERIFY(!notesRow.thumbShown());
    }

    void profilePictureWrittenAndRead()
    {
        DbSandbox db;
        // Reading a name that was never written gives a null pixmap.
        QVERIFY(ThumbWriter::instance()->read("me.png").isNull());
        const QPixmap picture = QPixmap::fromImage(halves(64, 32));
        QVERIFY(ThumbWriter::instance()->write("me.png", picture));
        QVERIFY(QFileInfo::exists(db.dataDir() + "/thumb/me.png"));
        QCOMPARE(image(ThumbWriter::instance()->read("me.png")), image(picture));
        // A name with a path never leaves the folder.
        QVERIFY(ThumbWriter::instance()->write("../../escape.png", picture));
        // "../../escape.png" is written as thumb/escape.png, and nothing appears above the data
        // folder.
        QVERIFY(!QFileInfo::exists(db.dataDir() + "/../escape.png"));
        QVERIFY(QFileInfo::exists(db.dataDir() + "/thumb/escape.png"));
        ThumbWriter::cleanUp();

        // init creates the devinfo folder under the data folder.
        QVERIFY(WriteDevInfoToContext::instance()->init());
        QVERIFY(QFileInfo(db.dataDir() + "/devinfo").isDir());
        WriteDevInfoToContext::cleanUp();
    }

    // A device's stored picture is what the list shows; without one, its OS picture.
    void devicePictureCachedAndReadBack()
    {
        // Three listed devices: "withpic" stores a JPEG, "phone" stores nothing, and "pngpic"
        // starts empty and gets a PNG through update.
        DbSandbox db;
        const QImage face = halves(70, 70);
        PeerDevSQLManager::instance()->insert(PeerDevContain("withpic", "PC", "Ann", "windows", true, jpeg(face)),
                                              PeerDevSQLManager::DEV_LISTED);
        PeerDevSQLManager::instance()->insert(PeerDevContain("phone", "P", "Bob", "android", true, QByteArray()),
                                              PeerDevSQLManager::DEV_LISTED);
        PeerDevSQLManager::instance()->insert(PeerDevContain("pngpic", "P", "C", "ios", true, QByteArray()),
                                              PeerDevSQLManager::DEV_LISTED);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        face.save(&buffer, "PNG");
        // update replaces the stored bytes, so the provider is also tested on PNG data.
        PeerDevSQLManager::instance()->update(PeerDevContain("pngpic", "P", "C", "ios", true, png));

        const QPixmap pic = DevPixmapProvider::instance()->loadPixmap("withpic");
        // The stored 70 x 70 picture comes back at its own size.
        QCOMPARE(pic.size(), face.size());
        QVERIFY(isRedBlue(pic.toImage()));
        QVERIFY(isRedBlue(DevPixmapProvider::instance()->loadPixmap("pngpic").toImage()));
        // Without stored bytes, the picture is the one for the device's OS, here android.
        QCOMPARE(image(DevPixmapProvider::instance()->loadPixmap("phone")),
                 image(QPixmap(":/resource/device/android.png")));
        const QImage unknown = image(QPixmap(":/resource/device/icon_p_donotknow_devicies.png"));
        QVERIFY(!unknown.isNull());
        // An id that is not in the table gives the unknown-device picture.
        QCOMPARE(image(DevPixmapProvider::instance()->loadPixmap("nobody")), unknown);
        // Hidden: the unknown picture, whatever is stored.
        PeerDevSQLManager::instance()->updateHide("withpic", true);
        // Once the device is hidden, the stored JPEG is ignored.
        QCOMPARE(image(DevPixmapProvider::instance()->loadPixmap("withpic")), unknown);
        DevPixmapProvider::cleanUp();
    }

    // The OS name is matched exactly: "Linux" and the empty name both fall back to the unknown
    // picture, and "windows8" shares the windows_phone picture.
    void osTypePictures_data()
    {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("resource");
        QTest::newRow("android") << "android"
                                 << "android";
        QTest::newRow("ios") << "ios"
                             << "iphone";
        QTest::newRow("windows phone") << "windows phone"
                                       << "windows_phone";
        QTest::newRow("windows8") << "windows8"
                                  << "windows_phone";
        QTest::newRow("windows") << "windows"
                                 << "windows_desktop";
        QTest::newRow("osx") << "osx"
                             << "mac";
        QTest::newRow("linux") << "linux"
                               << "linux";
        QTest::newRow("web") << "web"
                             << "web";
        QTest::newRow("case matters") << "Linux"
                                      << "icon_p_donotknow_devicies";
        QTest::newRow("empty") << ""
                               << "icon_p_donotknow_devicies";
    }
    void osTypePictures()
    {
        QFETCH(QString, os);
        QFETCH(QString, resource);
        const QString path = DevPixmapProvider::resourceOf(os);
        QCOMPARE(path, ":/resource/device/" + resource + ".png");
        // Each mapped path must name a picture that really exists in the resources.
        QVERIFY(!QPixmap(path).isNull());
    }
};

// Runs every slot of TestPictures with the given command line, and returns QTest's failure count.
int runPictureTests(int argc, char** argv)
{
    TestPictures test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_pictures.moc"
