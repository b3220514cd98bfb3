#pragma once

#include <QTimer>
#include <QWidget>

class CustomButton;
class QLabel;

// The panel that hands a shared link to a social network's share page in the desktop browser.
// It lies over its history card in the shared-links pop-up, hidden at width 0, and slides in
// from the card's right edge.
class ShareLinkSelect : public QWidget {
    Q_OBJECT
public:
    explicit ShareLinkSelect(QWidget* parent = nullptr);

    static constexpr int kFullWidth = 293;
    static constexpr int kLeftLimit = 14;
    static constexpr int kStartX = 307;
    static constexpr int kY = 8;
    static constexpr int kHeight = 148;
    static constexpr int kStep = 20;
    static constexpr int kStepMs = 10;

    enum Network { Facebook = 0, Twitter = 1, Google = 2 };
    // The share page of a network with the link in its query, as the browser gets it.
    static QUrl pageUrl(int network, const QString& link);

    void setLinkUrl(const QString& link) { link_ = link; }
    QString linkUrl() const { return link_; }
    void showSmooth();
    void hideSmooth();
    bool isSliding() const { return timer_.isActive(); }

    CustomButton* networkButton(int network) const { return buttons_[network]; }
    CustomButton* closeButton() const { return close_; }

signals:
    // A slide in or out came to its end.
    void slideFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void step();
    void open(int network);
    void retranslate();

    QString link_;
    QTimer timer_;
    bool growing_ = false;
    int done_ = 0;
    QWidget* content_ = nullptr;
    QLabel* title_ = nullptr;
    CustomButton* close_ = nullptr;
    CustomButton* buttons_[3] = {};
    QLabel* captions_[3] = {};
};
