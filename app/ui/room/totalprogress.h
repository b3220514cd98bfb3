#pragma once

#include <QProgressBar>

// The whole batch's progress on a card: percent and time left while a transfer runs, the
// stored percent in grey on a history card.
class TotalProgress : public QProgressBar {
    Q_OBJECT
public:
    TotalProgress(int taskType, bool history, QWidget* parent = nullptr);

    // timeLeft in seconds, negative while unknown.
    void setLive(int percent, double timeLeft);
    void setStored(qint64 transSize, qint64 fileSize);

    // "42% (00:01:05)"; an unknown time left reads "--:--:--".
    static QString liveText(int percent, double timeLeft);
    static int percentOf(qint64 done, qint64 total);
    QString shownText() const { return text_; }
    QString text() const override { return text_; }

private:
    QString text_;
};
