#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

// "Preference": how files are received and how the program behaves on the desktop. The check
// boxes start from the settings and are written by the dialog's OK or Apply; the receive
// folder is stored as soon as it is chosen.
class SettingPreferencePage : public QWidget {
    Q_OBJECT
public:
    explicit SettingPreferencePage(QWidget* parent = nullptr);

    QCheckBox* overwriteBox() const { return overwrite_; }
    QCheckBox* preserveTimeBox() const { return preserveTime_; }
    QCheckBox* discoverableBox() const { return discoverable_; }
    QCheckBox* launchOnBootBox() const { return launchOnBoot_; }
    QCheckBox* trayBox() const { return tray_; }
    QCheckBox* notiPopupBox() const { return notiPopup_; }
    QCheckBox* analyticsBox() const { return analytics_; }
    QLabel* folderLabel() const { return folder_; }
    // The download folder shown: the label holds it whole, or cut in its middle when it is too long.
    QString folder() const { return folderPath_; }
    QPushButton* changeFolderButton() const { return changeFolder_; }

public slots:
    void changeFolder();

signals:
    void changed();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCheckBox* makeBox(bool checked);
    void retranslate();
    void showFolder(const QString& path);

    QLabel* receiveTitle_ = nullptr;
    QLabel* systemTitle_ = nullptr;
    QLabel* pathTitle_ = nullptr;
    QCheckBox* overwrite_ = nullptr;
    QCheckBox* preserveTime_ = nullptr;
    QCheckBox* discoverable_ = nullptr;
    QCheckBox* launchOnBoot_ = nullptr;
    QCheckBox* tray_ = nullptr;
    QCheckBox* notiPopup_ = nullptr;
    QCheckBox* analytics_ = nullptr;
    QLabel* folder_ = nullptr;
    QString folderPath_;
    QPushButton* changeFolder_ = nullptr;
};
