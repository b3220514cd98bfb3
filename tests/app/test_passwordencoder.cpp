/*
 * Tests the PasswordEncoder singleton. Every kind of string survives encode followed by decode:
 * empty, ASCII, Latin-1, embedded NUL and control characters, 700 characters, and non-Latin text.
 * A non-empty encoding never contains its plaintext. For Latin-1 text, the encoded form is
 * standard padded Base64 of one byte per character, XORed with a key that changes with the
 * position.
 */
#include <QtTest>

#include "core/passwordencoder.h"
#include "suites.h"

class TestPasswordEncoder : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << QString("hunter2");
        QTest::newRow("latin-1") << QString::fromUtf8("Pässwörd ÿ");
        // The explicit length 4 keeps the embedded NUL, which a plain C string would cut off.
        QTest::newRow("control and nul") << QString::fromLatin1("a\0b\x01", 4);
        QTest::newRow("long") << QString("x").repeated(700);  // key bytes wrap around
        QTest::newRow("korean") << QString::fromUtf8("비밀번호123");
        QTest::newRow("mixed") << QString::fromUtf8("é漢字😀");
    }

    void roundTrip()
    {
        QFETCH(QString, text);
        PasswordEncoder* encoder = PasswordEncoder::instance();
        const QString encoded = encoder->encode(text);
        QCOMPARE(encoder->decode(encoded), text);
        // Skipped for empty text, because every string contains the empty string.
        if (!text.isEmpty())
            QVERIFY(!encoded.contains(text));
    }

    void latin1TextIsOneScrambledBytePerCharacterInBase64()
    {
        PasswordEncoder* encoder = PasswordEncoder::instance();
        const QString text = "aaaa";
        const QString encoded = encoder->encode(text);
        const QByteArray bytes = QByteArray::fromBase64(encoded.toLatin1());
        QCOMPARE(bytes.size(), text.size());
        QCOMPARE(QString::fromLatin1(bytes.toBase64()), encoded);  // standard alphabet, padded
        // The key depends on the position: equal characters give different bytes, each step
        // down by one.
        for (int i = 1; i < bytes.size(); ++i) {
            // XOR with 'a' recovers the key byte used at each position.
            const int previous = static_cast<unsigned char>(bytes[i - 1]) ^ 'a';
            const int current = static_cast<unsigned char>(bytes[i]) ^ 'a';
            // Consecutive key bytes differ by one modulo 256. For example 5 then 4 gives
            // (5-4+256)%256 = 1, and 0 then 255 gives (0-255+256)%256 = 1, so the wrap also
            // passes.
            QCOMPARE((previous - current + 256) % 256, 1);
        }
        // Confirms that encoding actually changed the bytes.
        QVERIFY(bytes != QByteArray("aaaa"));
    }

    void decodeOfNothingIsNothing()
    {
        // Empty input gives empty output in both directions.
        QCOMPARE(PasswordEncoder::instance()->decode(QString()), QString());
        QCOMPARE(PasswordEncoder::instance()->encode(QString()), QString());
    }
};

// Entry point for the suite runner; returns QTest::qExec's result.
int runPasswordEncoderTests(int argc, char** argv)
{
    TestPasswordEncoder test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_passwordencoder.moc"
