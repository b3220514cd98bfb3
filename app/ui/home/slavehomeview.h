#pragma once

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
    CustomButton* playStoreButton() const { return playStore_; }
    CustomButton* appStoreButton() const { return appStore_; }
    CustomButton* downloadButton() const { return download_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* welcome_ = nullptr;
    CustomButton* playStore_ = nullptr;
    CustomButton* appStore_ = nullptr;
    CustomButton* download_ = nullptr;
    QString caption_;
};
