#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QStackedWidget;
class SettingInfoPage;
class SettingPreferencePage;
class SettingProfilePage;
class ToggleButtonManager;

// The settings dialog: a tab bar on the left, the three pages, and "OK", "Cancel" and "Apply".
// Changes are written only by OK or Apply (the receive folder excepted), and only after they
// passed the checks; OK with nothing changed writes nothing.
class SettingWidget : public QDialog {
    Q_OBJECT
public:
    explicit SettingWidget(QWidget* parent = nullptr);

    enum Page { ProfilePage = 0, PreferencePage = 1, InformationPage = 2 };
    // Time the password change may take before it counts as failed.
    static constexpr int kPasswordTimeoutMs = 10000;

    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* tabButton(Page page) const;
    int currentPage() const;
    void selectPage(Page page);
    SettingProfilePage* profilePage() const { return profile_; }
    SettingPreferencePage* preferencePage() const { return preference_; }
    SettingInfoPage* infoPage() const { return info_; }

public slots:
    void ok();
    // Cancel: also takes back a receive folder chosen since the last OK or Apply.
    void reject() override;
    // Validates, writes, stores the picture and adjusts; false when a check failed.
    bool apply();
    void onChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    QString appliedRecvPath_;
    bool validate();
    void write();
    void storePicture();
    void adjust();
    void retranslate();

    QLabel* title_ = nullptr;
    ToggleButtonManager* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    SettingProfilePage* profile_ = nullptr;
    SettingPreferencePage* preference_ = nullptr;
    SettingInfoPage* info_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
    bool pictureChanged_ = false;
    // The name the device went by when the dialog opened (when no user box shows it).
    QString shownProfile_;
};
