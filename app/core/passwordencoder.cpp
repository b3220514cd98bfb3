/*
 * Turns stored passwords into Base64 text of XOR-scrambled bytes and back. encode uses one of two
 * forms: one byte per character when every character is at most U+00FF, or else the UTF-8 bytes
 * behind the marker. decode tells the two forms apart by the marker alone. Both forms use the same
 * key for each byte position, so scrambling twice returns the input.
 */
#include "core/passwordencoder.h"

#include <QByteArray>

namespace {

constexpr unsigned char kSeed = 0xA7;
// Texts with characters beyond U+00FF cannot be stored one byte per character; they are stored
// as scrambled UTF-8 behind this marker (never part of the Base64 alphabet) so they survive.
const char* const kUtf8Marker = "u8:";

// The key counts down from kSeed by byte position and wraps modulo 256: position 1 gets kSeed
// minus one, and position kSeed+1 wraps to 0xFF.
unsigned char keyByte(int i) { return static_cast<unsigned char>((kSeed - i) & 0xFF); }

QByteArray scramble(QByteArray bytes)
{
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ keyByte(i));
    return bytes;
}

}  // namespace

PasswordEncoder* PasswordEncoder::instance_ = nullptr;

PasswordEncoder* PasswordEncoder::instance()
{
    if (!instance_)
        instance_ = new PasswordEncoder();
    return instance_;
}

void PasswordEncoder::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

QString PasswordEncoder::encode(const QString& text) const
{
    bool latin1 = true;
    for (QChar c : text) {
        if (c.unicode() > 255) {
            latin1 = false;
            break;
        }
    }
    if (!latin1)
        return QString::fromLatin1(kUtf8Marker) + QString::fromLatin1(scramble(text.toUtf8()).toBase64());

    QByteArray bytes;
    bytes.reserve(text.size());
    for (int i = 0; i < text.size(); ++i)
        bytes.append(static_cast<char>((text.at(i).unicode() ^ keyByte(i)) & 0xFF));
    return QString::fromLatin1(bytes.toBase64());
}

QString PasswordEncoder::decode(const QString& text) const
{
    if (text.isEmpty())
        return QString();
    // Base64 never contains ':', so text in the plain form cannot start with the marker; mid(3)
    // drops the marker's three characters.
    if (text.startsWith(QLatin1String(kUtf8Marker)))
        return QString::fromUtf8(scramble(QByteArray::fromBase64(text.mid(3).toUtf8())));

    const QByteArray bytes = scramble(QByteArray::fromBase64(text.toUtf8()));
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes)
        out.append(QChar(static_cast<ushort>(static_cast<unsigned char>(b))));
    return out;
}
