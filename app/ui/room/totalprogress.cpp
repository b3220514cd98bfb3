/*
 * A 0–100 progress bar whose text is stored in text_ and returned by the text() override, so the
 * bar draws whatever setLive or setStored last wrote. The chunk colour is the history grey on
 * stored cards and the task type's colour on live ones.
 */
#include "ui/room/totalprogress.h"

#include <cmath>

#include "ui/room/cardcolors.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"

TotalProgress::TotalProgress(int taskType, bool history, QWidget* parent) : QProgressBar(parent)
{
    setFixedHeight(16);
    setFont(ScaledFont(10));
    setRange(0, 100);
    setValue(0);
    setAlignment(Qt::AlignCenter);
    setTextVisible(true);
    const QColor chunk = history ? Palette::historyProgress() : CardColors::forType(taskType);
    setStyleSheet(
        Palette::sheet("QProgressBar { border: none; background-color: @progressTrack; color: @textOnColour; }"
                       "QProgressBar::chunk { background-color: %1; }")
            .arg(chunk.name()));
}

int TotalProgress::percentOf(qint64 done, qint64 total)
{
    // A zero or negative total reads as 0% rather than dividing by zero.
    if (total <= 0)
        return 0;
    // The percent is truncated and clamped; for example, 150 of 200 bytes gives 75, and more bytes
    // than the total still gives 100.
    return int(qBound<qint64>(0, done * 100 / total, 100));
}

QString TotalProgress::liveText(int percent, double timeLeft)
{
    QString left = "--:--:--";
    // A negative, infinite or NaN time keeps the dashes; for example, 3905.7 s truncates to 3905
    // and reads 01:05:05.
    if (timeLeft >= 0 && std::isfinite(timeLeft)) {
        const qint64 s = qint64(timeLeft);
        left = QString("%1:%2:%3")
                   .arg(s / 3600, 2, 10, QChar('0'))
                   .arg((s % 3600) / 60, 2, 10, QChar('0'))
                   .arg(s % 60, 2, 10, QChar('0'));
    }
    return QString::number(percent) + "% (" + left + ")";
}

void TotalProgress::setLive(int percent, double timeLeft)
{
    text_ = liveText(percent, timeLeft);
    setValue(percent);
    update();
}

void TotalProgress::setStored(qint64 transSize, qint64 fileSize)
{
    const int percent = percentOf(transSize, fileSize);
    text_ = QString::number(percent) + "%";
    setValue(percent);
    update();
}
