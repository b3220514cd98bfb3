#pragma once

#include <QDateTime>
#include <QString>

// The key of a history entry and its 24-hour link. The empty record has empty texts and expires
// at the moment it was made.
class HistoryKeyInfo {
public:
    HistoryKeyInfo() : expTime_(QDateTime::currentDateTime()) {}
    HistoryKeyInfo(const QString& key, const QString& url, const QDateTime& expTime, bool refreshed)
        : key_(key), url_(url), expTime_(expTime), refreshed_(refreshed), valid_(true)
    {
    }

    // What a stored entry without a key row reads as: empty texts, expiry at time 0.
    static HistoryKeyInfo missing()
    {
        HistoryKeyInfo info;
        info.expTime_ = QDateTime::fromSecsSinceEpoch(0);
        return info;
    }

    bool isValid() const { return valid_; }
    const QString& getKey() const { return key_; }
    const QString& getUrl() const { return url_; }
    const QDateTime& getExpTime() const { return expTime_; }
    bool isRefreshed() const { return refreshed_; }
    // Seconds from now until the key expires; negative once it has.
    qint64 getRemainSec() const { return QDateTime::currentDateTime().secsTo(expTime_); }

private:
    QString key_;
    QString url_;
    QDateTime expTime_;
    bool refreshed_ = false;
    bool valid_ = false;
};
