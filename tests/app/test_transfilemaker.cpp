/*
 * Tests that TransFileMaker turns picked paths into a TransFileStateList of the regular files to
 * send. initTestCase builds one fixture tree in a temporary directory. Each slot then calls
 * convert (with strings or QFileInfos), convertFolderInfo or convertDriveName on the singleton and
 * checks the names, paths, sizes, keys and totals it gets back. The expected lists show that
 * folders are expanded with names relative to the pick's parent, and that hidden entries, empty
 * folders and missing paths add nothing. cleanupTestCase releases the singleton once every slot
 * has run.
 */
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "sandbox.h"
#include "suites.h"
#include "task/transfilemaker.h"

namespace {

// Creates the parent folders before writing, so a deep fixture path such as
// Photos/sub/deeper/c.png takes one call.
void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, bytes);
}

// Names in list order, so a comparison checks the order of the entries as well as the set of
// names.
QStringList namesOf(const TransFileStateList& list)
{
    QStringList names;
    for (int i = 0; i < list.count(); ++i)
        names << list.getAt(i).getName();
    return names;
}

// A set, so its size shows whether the keys are distinct: five entries with five different keys
// give size 5.
QSet<QString> keysOf(const TransFileStateList& list)
{
    QSet<QString> keys;
    for (int i = 0; i < list.count(); ++i)
        keys.insert(list.getAt(i).getHashKey());
    return keys;
}

}  // namespace

class TestTransFileMaker : public QObject {
    Q_OBJECT

    QTemporaryDir dir_{QDir::tempPath() + "/trovanti-maker-XXXXXX"};
    // Absolute path under the temporary directory; relative is given without a leading slash.
    QString at(const QString& relative) const { return dir_.path() + "/" + relative; }

private slots:
    // Sizes are a.txt 3, b.bin 1000, x.jpg 2, sub/a.jpg 4 and c.png 5 bytes. The expected sizes
    // and the total of 1014 come from these.
    void initTestCase()
    {
        // Checked first, so no fixture file is written when the temporary directory could not be
        // made.
        QVERIFY(dir_.isValid());
        put(at("a.txt"), "abc");
        put(at("b.bin"), QByteArray(1000, 'b'));
        put(at("Photos/x.jpg"), "xx");
        put(at("Photos/sub/a.jpg"), "aaaa");
        put(at("Photos/sub/deeper/c.png"), "ccccc");
        put(at("Photos/.hidden"), "h");
        put(at("Photos/.cache/thumb.jpg"), "t");
        // No file is written inside these folders, so they are created and checked on their own.
        QVERIFY(QDir().mkpath(at("Photos/empty/inner")));
        QVERIFY(QDir().mkpath(at("Empty")));
        put(at("OnlyHidden/.x"), "x");
    }

    // Releases the singleton once, after every slot has used it.
    void cleanupTestCase() { TransFileMaker::cleanUp(); }

    // Five picks: two files, one folder, one missing path and one empty folder. Only the five
    // regular files reach the list.
    void filesAndFolderBecomeFiveEntries()
    {
        const TransFileStateList list = TransFileMaker::instance()->convert(
            QStringList({at("a.txt"), at("b.bin"), at("Photos"), at("missing.txt"), at("Empty")}));
        // Files picked directly keep their bare names, and folder contents get the "Photos/"
        // prefix. .hidden and .cache/thumb.jpg are absent.
        QCOMPARE(namesOf(list),
                 QStringList({"a.txt", "b.bin", "Photos/sub/a.jpg", "Photos/sub/deeper/c.png", "Photos/x.jpg"}));
        const QStringList paths = {at("a.txt"), at("b.bin"), at("Photos/sub/a.jpg"), at("Photos/sub/deeper/c.png"),
                                   at("Photos/x.jpg")};
        // Same order as paths; the sum 3+1000+4+5+2 = 1014 is checked below as the list total.
        const QList<qint64> sizes = {3, 1000, 4, 5, 2};
        for (int i = 0; i < list.count(); ++i) {
            const TransFileState s = list.getAt(i);
            QCOMPARE(s.getPath(), QFileInfo(paths.at(i)).absoluteFilePath());
            QCOMPARE(s.getFileSize(), sizes.at(i));
            // New entries have nothing moved and state 0, so getTransCount is 0.
            QCOMPARE(s.getTransSize(), qint64(0));
            QCOMPARE(s.getTransState(), 0);
            // getIndex finds each entry at the position it was added.
            QCOMPARE(list.getIndex(s), i);
        }
        QCOMPARE(keysOf(list).size(), 5);
        QCOMPARE(list.getFileSize(), qint64(1014));
        QCOMPARE(list.getTransCount(), 0);

        // Keys stay distinct across lists, so entries of two picks can share one list.
        const TransFileStateList again = TransFileMaker::instance()->convert(QStringList({at("a.txt"), at("Photos")}));
        // a.txt plus the three visible files under Photos gives 4.
        QCOMPARE(again.count(), 4);
        QVERIFY(!keysOf(again).intersects(keysOf(list)));
    }

    // The QFileInfo overload and a trailing slash on "Photos/" give the same names as the string
    // form. Entries follow the input order, so Photos comes before a.txt.
    void fileInfosAndTrailingSlashGiveTheSameNames()
    {
        const TransFileStateList fromInfos =
            TransFileMaker::instance()->convert(QList<QFileInfo>({QFileInfo(at("Photos/")), QFileInfo(at("a.txt"))}));
        QCOMPARE(namesOf(fromInfos),
                 QStringList({"Photos/sub/a.jpg", "Photos/sub/deeper/c.png", "Photos/x.jpg", "a.txt"}));
        // A subfolder pick is named from its own parent, so the prefix is "sub/" rather than
        // "Photos/sub/".
        const TransFileStateList sub = TransFileMaker::instance()->convert(QStringList({at("Photos/sub")}));
        QCOMPARE(namesOf(sub), QStringList({"sub/a.jpg", "sub/deeper/c.png"}));
    }

    // Each row is a pick expected to yield no entry at all.
    void nothingToSend_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("missing path") << QStringList({at("nope"), at("Photos/nope.jpg")});
        QTest::newRow("empty folder") << QStringList({at("Empty")});
        QTest::newRow("only hidden files") << QStringList({at("OnlyHidden")});
        QTest::newRow("nested empty folders") << QStringList({at("Photos/empty")});
        QTest::newRow("nothing") << QStringList();
    }
    void nothingToSend()
    {
        QFETCH(QStringList, paths);
        // Each row must give a count of 0.
        QCOMPARE(TransFileMaker::instance()->convert(paths).count(), 0);
    }

    // Symlinked folders are not entered (a link back up would loop, one elsewhere would sweep in
    // files from outside the pick); a symlinked file is sent as the file it points at.
    void symlinksInsideAFolder()
    {
        // A separate temporary tree, so the links never touch the shared fixture used by the other
        // slots.
        QTemporaryDir tree(QDir::tempPath() + "/trovanti-maker-links-XXXXXX");
        const QString root = tree.path() + "/Docs";
        put(root + "/plain.txt", "p");
        put(tree.path() + "/Outside/secret.txt", "s");
        // loop points back at Docs itself.
        QVERIFY(QFile::link(root, root + "/loop"));
        QVERIFY(QFile::link(tree.path() + "/Outside", root + "/elsewhere"));
        QVERIFY(QFile::link(tree.path() + "/Outside/secret.txt", root + "/shortcut.txt"));
        // The target gone.txt is never created, so this link dangles.
        QVERIFY(QFile::link(tree.path() + "/gone.txt", root + "/dangling.txt"));
        const TransFileStateList list = TransFileMaker::instance()->convert(QStringList({root}));
        // loop, elsewhere and dangling.txt add nothing. shortcut.txt keeps its own name under
        // Docs.
        QCOMPARE(namesOf(list), QStringList({"Docs/plain.txt", "Docs/shortcut.txt"}));
        // A size of 1 is the size of secret.txt ("s"), the file the link points at.
        QCOMPARE(list.getAt(1).getFileSize(), qint64(1));
    }

    // Picking "/" gives nothing, both through convertFolderInfo and through convert.
    void rootFolderYieldsNothing()
    {
        QCOMPARE(TransFileMaker::instance()->convertFolderInfo(QFileInfo("/")).size(), 0);
        QCOMPARE(TransFileMaker::instance()->convert(QStringList({"/"})).count(), 0);
    }

    // Only "label:/" with a non-empty label maps to "label_drive/"; every other shape gives an
    // empty string.
    void convertDriveName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("drive root") << "C:/"
                                    << "C_drive/";
        QTest::newRow("other drive") << "D:/"
                                     << "D_drive/";
        QTest::newRow("longer label") << "ab:/"
                                      << "ab_drive/";
        // The label before the colon is empty.
        QTest::newRow("too short") << ":/"
                                   << "";
        QTest::newRow("no slash") << "C:"
                                  << "";
        QTest::newRow("unix root") << "/"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("folder") << "/home/u"
                                << "";
        // A path that goes past the drive root is not a drive name.
        QTest::newRow("inside a drive") << "C:/x"
                                        << "";
    }
    void convertDriveName()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(TransFileMaker::instance()->convertDriveName(path), name);
    }
};

// Runs every slot of this suite; QTest::qExec returns 0 when all of them pass.
int runTransFileMakerTests(int argc, char** argv)
{
    TestTransFileMaker test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_transfilemaker.moc"
