#pragma once

#include <QPixmap>
#include <QWidget>

class CustomButton;
class QLabel;

// The welcome page: a greeting, the picture and the other platforms' download pages.
class SlaveHomeView : public QWidget {
    Q_OBJECT
public:
    explicit SlaveHomeView(QWidget* parent = nullptr);

    static const char* const kPlayStoreUrl;
    static const char* const kAppStoreUrl;
    static const char* const kDownloadUrl;

    QLabel* welcomeLabel() const { return welcome_; }
    QLabel* pictureLabel() const { return picture_; }
    // Where the caption line under the picture runs, from the top.
    int captionLineY() const;
    CustomButton* playStoreButton() const { return playStore_; }
    CustomButton* appStoreButton() const { return appStore_; }
    CustomButton* downloadButton() const { return download_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void fitPicture();

    QLabel* welcome_ = nullptr;
    QLabel* picture_ = nullptr;
    QPixmap fullPicture_;
    CustomButton* playStore_ = nullptr;
    CustomButton* appStore_ = nullptr;
    CustomButton* download_ = nullptr;
    QString caption_;
};
