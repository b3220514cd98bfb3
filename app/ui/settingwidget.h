#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The settings dialog. Its pages come with the settings; this dialog already opens with its
// title strip and closes with "OK" or "Cancel".
class SettingWidget : public QDialog {
    Q_OBJECT
public:
    explicit SettingWidget(QWidget* parent = nullptr);

    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* title_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
