/*
 * Gathers a line's text through the stream operators and writes it in the destructor: to standard
 * output, to the file log writer, or to both, depending on the kind.
 */
#include "core/log.h"

#include <cstdio>

#include <QTextStream>

#include "core/filelogwriter.h"
#include "core/globalconfig.h"

Log Log::getLog(int kind)
{
    if (kind < File || kind > Both)
        kind = Both;
    return Log(static_cast<LogType>(kind));
}

// The moved-from object is disarmed, so only one destructor writes the line.
Log::Log(Log&& other) noexcept : kind_(other.kind_), text_(std::move(other.text_)) { other.active_ = false; }

Log::~Log()
{
    if (!active_)
        return;
    if ((kind_ == Console || kind_ == Both) && GlobalConfig::consoleEnabled()) {
        QTextStream out(stdout);
        out << text_;
        out.flush();
    }
    if (kind_ == File || kind_ == Both)
        FileLogWriter::writeIfRunning(text_);
}

Log& Log::operator<<(const QString& text)
{
    text_ += text;
    return *this;
}

Log& Log::operator<<(const char* text)
{
    text_ += QString::fromUtf8(text);
    return *this;
}
