#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

// "Information": the version, the update check, and the product's pages, opened in the
// desktop browser.
class SettingInfoPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingInfoPage(QWidget* parent = nullptr);

    QPushButton* updateButton() const { return update_; }
    // Every button that opens a page; its address is its "url" property.
    const QList<QPushButton*>& linkButtons() const { return links_; }
    // Korean pages where the system speaks Korean, else English.
    static QString localized(const QString& url);

public slots:
    void checkForUpdate();

protected:
    void changeEvent(QEvent* event) override;

private:
    QPushButton* link(const QString& url, bool textButton);
    void retranslate();

    QLabel* title_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* tellFriend_ = nullptr;
    QLabel* platform_ = nullptr;
    QLabel* social_ = nullptr;
    QPushButton* update_ = nullptr;
    QPushButton* website_ = nullptr;
    QPushButton* contact_ = nullptr;
    QPushButton* faq_ = nullptr;
    QPushButton* terms_ = nullptr;
    QList<QPushButton*> links_;
};
