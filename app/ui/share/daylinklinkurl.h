#pragma once

#include "db/historykeyinfo.h"
#include "ui/kit/customclipboardlabel.h"

class QTimer;

// The web link of a 24-hour share; a click copies it while the key lives, grey once it expired.
class DaylinkLinkURL : public CustomClipBoardLabel {
    Q_OBJECT
public:
    DaylinkLinkURL(QWidget* parent = nullptr);
    explicit DaylinkLinkURL(const HistoryKeyInfo& info, QWidget* parent = nullptr);

    void updateLinkUrl(const QString& url);
    void updateInfo(const HistoryKeyInfo& info);
    const QString& linkUrl() const { return url_; }
    bool isExpired() const { return expired_; }

private slots:
    void copy();
    void expire();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showValid();
    // Shows as much of the address as fits, cut in the middle with an ellipsis: both the host and
    // the key at its end stay readable, and a click still copies the whole address.
    void showUrl();

    QString url_;
    QTimer* expiry_ = nullptr;
    bool expired_ = false;
};
