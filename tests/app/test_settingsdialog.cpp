#include <memory>

#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include "accountfixture.h"
#include "core/authupdater.h"
#include "core/nearbypublisher.h"
#include "core/singleappinstance.h"
#include "core/updatechecker.h"
#include "db/thumbwriter.h"
#include "modalhelper.h"
#include "modalwatchdog.h"
#include "suites.h"
#include "ui/kit/custombutton.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/settings/profilethumbrubber.h"
#include "ui/settings/profilethumbwidget.h"
#include "ui/settings/selectprofilethumbwidget.h"
#include "ui/settings/settinginfopage.h"
#include "ui/settings/settingpreferencepage.h"
#include "ui/settings/settingprofilepage.h"
#include "ui/settings/settingwidget.h"
#include "ui/shell/traycreator.h"
#include "ui/home/userinfowidget.h"

namespace {
const QString kPassword = "first-password";

// The message of the next box, which is closed at once.
class BoxCatcher {
public:
    BoxCatcher()
        : helper_([this](CustomPopUpWidget* box) {
              texts.append(box->text());
              box->answer(1);
          })
    {
        helper_.repeat();
    }
    QStringList texts;

private:
    ModalHelper<CustomPopUpWidget> helper_;
};

// Drags a widget with the left button by the given offset, in steps as a hand would.
void drag(QWidget* widget, const QPoint& from, const QPoint& by)
{
    auto send = [widget](QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, widget->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // The widget may move under the mouse: positions are taken from the press, globally.
    const QPoint globalFrom = widget->mapToGlobal(from);
    for (int step = 1; step <= 4; ++step) {
        const QPoint global = globalFrom + by * step / 4;
        QMouseEvent event(QEvent::MouseMove, widget->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    const QPoint global = globalFrom + by;
    QMouseEvent release(QEvent::MouseButtonRelease, widget->mapFromGlobal(global), global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Answers a file dialog with a path typed into its name field: unlike a selection in its list,
// which is filled in the background, the typed path is there at once. A dialog that still does not
// take it is cancelled, so that the test fails instead of waiting for ever.
void choose(QFileDialog* dialog, const QString& path)
{
    QLineEdit* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(name);
    name->setText(path);
    static_cast<QDialog*>(dialog)->accept();
    if (dialog->isVisible())
        dialog->reject();
}

// A 600 x 400 picture: red left third, green middle third, blue right third.
QString writeThirds(const QString& dir)
{
    QImage image(600, 400, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 200, 400, Qt::red);
    painter.fillRect(200, 0, 200, 400, Qt::green);
    painter.fillRect(400, 0, 200, 400, Qt::blue);
    painter.end();
    const QString path = dir + "/thirds.png";
    image.save(path);
    return path;
}
}  // namespace

// The settings dialog: what it writes, when, and what it switches; the picture editor; the
// password change against the real service.
class TestSettingsDialog : public QObject {
    Q_OBJECT

    // A box nobody answers fails its test in seconds instead of holding the run until its time limit.
    std::unique_ptr<ModalWatchdog> watchdog_;

private slots:
    void initTestCase() { clearQuitRequest(); }
    void init()
    {
        TrayCreator::setTrayProbe([] { return false; });
        watchdog_.reset(new ModalWatchdog());
    }
    void cleanup()
    {
        const QStringList ended = watchdog_->ended();
        watchdog_.reset();
        QVERIFY2(ended.isEmpty(), qPrintable("unanswered modal windows: " + ended.join(", ")));
        NearbyPublisher::cleanUp();
        AuthUpdater::cleanUp();
        TrayCreator::cleanUp();
        TrayCreator::setTrayProbe(nullptr);
        UpdateChecker::cleanUp();
        ThumbWriter::cleanUp();
    }

    void tabsAreExclusive()
    {
        AccountFixture fixture;
        SettingWidget dialog;
        dialog.show();
        QCOMPARE(dialog.size(), QSize(800, 500));
        QCOMPARE(dialog.currentPage(), int(SettingWidget::ProfilePage));
        QVERIFY(!dialog.applyButton()->isEnabled());
        const QList<SettingWidget::Page> order = {SettingWidget::InformationPage, SettingWidget::PreferencePage,
                                                  SettingWidget::ProfilePage, SettingWidget::ProfilePage};
        for (SettingWidget::Page page : order) {
            dialog.tabButton(page)->click();
            QCOMPARE(dialog.currentPage(), int(page));
            int checked = 0;
            for (SettingWidget::Page each :
                 {SettingWidget::ProfilePage, SettingWidget::PreferencePage, SettingWidget::InformationPage})
                checked += dialog.tabButton(each)->isChecked() ? 1 : 0;
            QCOMPARE(checked, 1);
            QVERIFY(dialog.tabButton(page)->isChecked());
        }
        // Not signed in: no account part.
        QVERIFY(!dialog.profilePage()->accountShown());
        QVERIFY(!dialog.profilePage()->passwordEditor()->isVisible());
    }

    // In every language each tab label, button word and profile caption shows whole (the Japanese
    // "Profile & Account" once ran past its tab), and the dialog keeps its size.
    void labelsFitInEveryLanguage_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("english") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("korean") << QLocale(QLocale::Korean, QLocale::SouthKorea);
        QTest::newRow("japanese") << QLocale(QLocale::Japanese, QLocale::Japan);
    }
    void labelsFitInEveryLanguage()
    {
        QFETCH(QLocale, locale);
        auto* app = static_cast<SingleAppInstance*>(QCoreApplication::instance());
        const auto english = qScopeGuard([app] { app->loadTranslation(QLocale(QLocale::English)); });
        QCOMPARE(app->loadTranslation(locale), locale.language() != QLocale::English);
        AccountFixture fixture;
        SettingWidget dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.size(), QSize(800, 500));
        auto whole = [](const QWidget* widget, const QString& text, int padding) {
            const int needed = widget->fontMetrics().horizontalAdvance(QString(text).replace("&&", "&")) + padding;
            return needed <= widget->width() ? QString() : text + " needs " + QString::number(needed);
        };
        QStringList cut;
        for (SettingWidget::Page page :
             {SettingWidget::ProfilePage, SettingWidget::PreferencePage, SettingWidget::InformationPage})
            cut << whole(dialog.tabButton(page), dialog.tabButton(page)->text(), 15);
        for (QPushButton* button : {dialog.okButton(), dialog.cancelButton(), dialog.applyButton()})
            cut << whole(button, button->text(), 8);
        for (const QLabel* label : dialog.profilePage()->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty() && !label->wordWrap())
                cut << whole(label, label->text(), 0);
        cut.removeAll(QString());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
        // The pages keep room for their fields.
        QVERIFY(dialog.profilePage()->width() >= 600);
    }

    // Every control is written by OK and read back by the store after a restart.
    void settingsSurviveARestart_data()
    {
        QTest::addColumn<bool>("from");
        QTest::newRow("all switched from on to off") << true;
        QTest::newRow("all switched from off to on") << false;
    }

    void settingsSurviveARestart()
    {
        QFETCH(bool, from);
        AccountFixture fixture;
        fixture.sandbox().box().setEnv("XDG_CURRENT_DESKTOP", "GNOME");
        GlobalConfig* config = GlobalConfig::instance();
        config->setOverWriteFlag(from);
        config->setPreserveFileTimeFlag(from);
        config->setDeskDiscoverableFlag(from);
        config->setEnableTrayFlag(from);
        config->setNotiPopupFlag(from);
        config->setLaunchOnBootFlag(from);
        config->setUsageAnalyticsFlag(from);
        config->setProfile("Old Name");
        if (from)
            NearbyPublisher::instance()->init();

        SettingWidget dialog;
        dialog.show();
        SettingPreferencePage* page = dialog.preferencePage();
        const QList<QCheckBox*> boxes = {page->overwriteBox(),    page->preserveTimeBox(), page->discoverableBox(),
                                         page->launchOnBootBox(), page->trayBox(),         page->notiPopupBox(),
                                         page->analyticsBox()};
        for (QCheckBox* box : boxes) {
            QCOMPARE(box->isChecked(), from);
            box->click();
        }
        QVERIFY(dialog.applyButton()->isEnabled());
        dialog.profilePage()->nameEditor()->setText("New Name");
        dialog.okButton()->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        config = fixture.sandbox().restartConfig();
        QCOMPARE(config->getOverWriteFlag(), !from);
        QCOMPARE(config->getPreserveFileTimeFlag(), !from);
        QCOMPARE(config->getDeskDiscoverableFlag(), !from);
        QCOMPARE(config->getEnableTrayFlag(), !from);
        QCOMPARE(config->getNotiPopupFlag(), !from);
        QCOMPARE(config->getLaunchOnBootFlag(), !from);
        QCOMPARE(config->getUsageAnalyticsFlag(), !from);
        QCOMPARE(config->getProfile(), QString("New Name"));
        // The nearby announcement followed the switch, and the new name went to the service.
        QCOMPARE(NearbyPublisher::instance()->isRunning(), !from);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.service().requestCount("/api/v1/device/update") >= 1, 20000);
    }

    void okWithoutChangesWritesNothing()
    {
        AccountFixture fixture;
        GlobalConfig* config = GlobalConfig::instance();
        config->setEnableContextFlag(true);
        config->setAddDeviceShareLinkFlag(true);
        config->setUseIEProxy(true);
        config->setProfile("Kept");
        config->setOverWriteFlag(true);
        SettingWidget dialog;
        dialog.show();
        dialog.okButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(fixture.sandbox().stored("ENABLECONTEXT").toBool(), true);
        QCOMPARE(fixture.sandbox().stored("ADDDEVICESHARELINKKEY").toBool(), true);
        QCOMPARE(fixture.sandbox().stored("USE_IE_PROXY").toBool(), true);
        QCOMPARE(fixture.sandbox().stored("PROFILE").toString(), QString("Kept"));
        QVERIFY(fixture.sandbox().stored("NOTIPOPUP").isNull());
        QVERIFY(fixture.sandbox().stored("ENABLETRAY").isNull());
        QCOMPARE(fixture.service().requestCount("/api/v1/device/update"), 0);
        // Cancel after a change writes nothing either.
        SettingWidget second;
        second.show();
        second.preferencePage()->notiPopupBox()->click();
        second.profilePage()->nameEditor()->setText("Thrown Away");
        second.cancelButton()->click();
        QVERIFY(fixture.sandbox().stored("NOTIPOPUP").isNull());
        QCOMPARE(fixture.sandbox().stored("PROFILE").toString(), QString("Kept"));
    }

    void applyingSwitchesTheHiddenOptionsOff_data()
    {
        QTest::addColumn<bool>("viaApply");
        QTest::newRow("OK after a change") << false;
        QTest::newRow("Apply") << true;
    }

    void applyingSwitchesTheHiddenOptionsOff()
    {
        QFETCH(bool, viaApply);
        AccountFixture fixture;
        GlobalConfig* config = GlobalConfig::instance();
        config->setEnableContextFlag(true);
        config->setAddDeviceShareLinkFlag(true);
        config->setUseIEProxy(true);
        config->setDeskDiscoverableFlag(false);
        SettingWidget dialog;
        dialog.show();
        dialog.preferencePage()->overwriteBox()->click();
        BoxCatcher boxes;
        (viaApply ? dialog.applyButton() : dialog.okButton())->click();
        QCOMPARE(fixture.sandbox().stored("ENABLECONTEXT").toBool(), false);
        QCOMPARE(fixture.sandbox().stored("ADDDEVICESHARELINKKEY").toBool(), false);
        QCOMPARE(fixture.sandbox().stored("USE_IE_PROXY").toBool(), false);
        QVERIFY(!dialog.applyButton()->isEnabled());
        QCOMPARE(dialog.isVisible(), viaApply);
        QCOMPARE(boxes.texts, viaApply ? QStringList({"It Has Been Applied"}) : QStringList());
    }

    void emptyProfileNameIsRefused()
    {
        AccountFixture fixture;
        GlobalConfig::instance()->setProfile("Kept");
        SettingWidget dialog;
        dialog.show();
        dialog.preferencePage()->notiPopupBox()->click();
        dialog.profilePage()->nameEditor()->setText("   ");
        BoxCatcher boxes;
        dialog.okButton()->click();
        QCOMPARE(boxes.texts, QStringList({"Invalid Profile"}));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.applyButton()->isEnabled());
        QCOMPARE(fixture.sandbox().stored("PROFILE").toString(), QString("Kept"));
        QVERIFY(fixture.sandbox().stored("NOTIPOPUP").isNull());
    }

    void changePassword()
    {
        AccountFixture fixture;
        QVERIFY(fixture.started());
        QVERIFY(fixture.signIn("una@example.com", kPassword));
        SettingWidget dialog;
        dialog.show();
        SettingProfilePage* page = dialog.profilePage();
        QVERIFY(page->accountShown());
        QCOMPARE(page->userIdLabel()->text(), QString("una@example.com"));
        QCOMPARE(page->passwordEditor()->echoMode(), QLineEdit::Password);
        // No password is kept, so none is shown; an empty field changes nothing.
        QVERIFY(page->passwordEditor()->text().isEmpty());
        QCOMPARE(page->passwordEditor()->placeholderText(), QString("New Password"));
        // Grey while empty, so that the placeholder does not read as a value; dark once typed in.
        QVERIFY(page->passwordEditor()->styleSheet().contains("#b1b1b1"));
        page->nameEditor()->setText("Una Desk");
        dialog.onChanged();
        {
            // Apply confirms with a message box of its own; the test answers it.
            BoxCatcher boxes;
            dialog.applyButton()->click();
            QCOMPARE(boxes.texts, QStringList({"It Has Been Applied"}));
        }
        QVERIFY(!dialog.applyButton()->isEnabled());
        QCOMPARE(fixture.service().requestCount("/api/v1/user/update"), 0);
        QVERIFY(page->errorLabel()->text().isEmpty());
        QCOMPARE(fixture.sandbox().stored("PROFILE").toString(), QString("Una Desk"));
        QTest::keyClicks(page->passwordEditor(), "second-password");
        QVERIFY(page->passwordEditor()->styleSheet().contains("#3c3c3c"));
        QVERIFY(dialog.applyButton()->isEnabled());
        dialog.okButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(fixture.service().requestCount("/api/v1/user/update"), 1);
        QVERIFY(fixture.sandbox().stored("USERPASSWORD").isNull());
        QVERIFY(!readFile(fixture.sandbox().box().settingsFile()).contains("second-password"));
        QVERIFY(LogInOutManager::instance()->isLoggedIn());
        // The service took it: the old password stops working, the new one works.
        QVERIFY(!fixture.serviceAccepts("una@example.com", kPassword));
        QVERIFY(fixture.serviceAccepts("una@example.com", "second-password"));
    }

    void passwordChangeRefusals_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        QTest::newRow("7 characters, before any task")
            << "1234567" << true << "Password's Length Must Be At Least 8 Characters Long" << 0;
        QTest::newRow("service unreachable") << "long-enough-password" << false << "Error Changing Password" << 0;
    }

    void passwordChangeRefusals()
    {
        QFETCH(QString, password);
        QFETCH(bool, reachable);
        QFETCH(QString, message);
        QFETCH(int, requests);
        AccountFixture fixture;
        QVERIFY(fixture.started());
        QVERIFY(fixture.signIn("vera@example.com", kPassword));
        if (!reachable)
            GlobalConfig::instance()->setAPIUrl(QString("http://127.0.0.1:%1/api/v1/").arg(freeLoopbackPort()));
        const int tasksBefore = TaskManager::instance()->taskCount();
        SettingWidget dialog;
        dialog.show();
        dialog.selectPage(SettingWidget::InformationPage);
        dialog.profilePage()->passwordEditor()->setText(password);
        dialog.profilePage()->nameEditor()->setText("Renamed");
        dialog.onChanged();
        dialog.applyButton()->click();
        QCOMPARE(dialog.profilePage()->errorLabel()->text(), message);
        QCOMPARE(dialog.currentPage(), int(SettingWidget::ProfilePage));
        QVERIFY(dialog.applyButton()->isEnabled());
        QCOMPARE(TaskManager::instance()->taskCount() - tasksBefore, reachable ? 0 : 1);
        QCOMPARE(fixture.service().requestCount("/api/v1/user/update"), requests);
        // Nothing was written, and the password stays out of the file.
        QVERIFY(fixture.sandbox().stored("USERPASSWORD").isNull());
        QVERIFY(fixture.sandbox().stored("PROFILE").toString() != "Renamed");
        // The old password still holds (asked of the service that is really there).
        GlobalConfig::instance()->setAPIUrl(fixture.service().apiUrl());
        QVERIFY(fixture.serviceAccepts("vera@example.com", kPassword));
    }

    void pictureEditorCropsAtFullSize()
    {
        AccountFixture fixture;
        const QString path = writeThirds(fixture.sandbox().box().root());
        SelectProfileThumbWidget editor{QImage(path)};
        editor.show();
        QCOMPARE(editor.size(), QSize(300, 312));
        ProfileThumbRubber* rubber = editor.rubber();
        // Shown at 300 x 200: the square starts centred with side 200, which is also its limit.
        QCOMPARE(rubber->bounds(), QRect(0, 0, 300, 200));
        QCOMPARE(rubber->geometry(), QRect(50, 0, 200, 200));
        QCOMPARE(editor.cropRect(), QRect(100, 0, 400, 400));
        // Dragged 50 to the left it reaches the edge; further it does not go.
        drag(rubber, QPoint(100, 100), QPoint(-50, 0));
        QCOMPARE(rubber->geometry(), QRect(0, 0, 200, 200));
        drag(rubber, QPoint(100, 100), QPoint(-30, 0));
        QCOMPARE(rubber->geometry(), QRect(0, 0, 200, 200));
        // The bottom-right corner makes it smaller, and it stays square.
        drag(rubber, QPoint(195, 195), QPoint(-100, -60));
        QCOMPARE(rubber->geometry(), QRect(0, 0, 140, 140));
        QCOMPARE(editor.cropRect(), QRect(0, 0, 280, 280));
        // Never larger than at the start.
        drag(rubber, QPoint(135, 135), QPoint(150, 150));
        QCOMPARE(rubber->geometry(), QRect(0, 0, 200, 200));
        drag(rubber, QPoint(100, 100), QPoint(100, 0));
        QCOMPARE(rubber->geometry(), QRect(100, 0, 200, 200));
        editor.saveButton()->click();
        QCOMPARE(editor.result().size(), QSize(400, 400));
        QCOMPARE(editor.result().pixelColor(10, 200), QColor(Qt::green));
        QCOMPARE(editor.result().pixelColor(390, 200), QColor(Qt::blue));
        // Escape does not close it.
        SelectProfileThumbWidget other{QImage(path)};
        other.show();
        QTest::keyClick(&other, Qt::Key_Escape);
        QVERIFY(other.isVisible());
    }

    // The chosen picture is cropped, stored as the device's own, sent to the service and shown.
    void profilePictureIsStoredAndShown()
    {
        AccountFixture fixture;
        QVERIFY(fixture.started());
        const QString path = writeThirds(fixture.sandbox().box().root());
        SettingWidget dialog;
        dialog.show();
        ProfileThumbWidget* thumb = dialog.profilePage()->thumb();
        QVERIFY(!thumb->isTouched());
        ModalHelper<SelectProfileThumbWidget> editor([](SelectProfileThumbWidget* e) { e->saveButton()->click(); });
        QVERIFY(thumb->edit(path));
        QCOMPARE(editor.count(), 1);
        QVERIFY(thumb->isTouched());
        QCOMPARE(thumb->chosen().size(), QSize(400, 400));
        QCOMPARE(thumb->shown().cacheKey(), thumb->chosen().cacheKey());
        QVERIFY(dialog.applyButton()->isEnabled());
        QVERIFY(ThumbWriter::instance()->read("self").isNull());
        // The user box of the home card shows the empty picture until the dialog stores one.
        UserInfoWidget* box = UserInfoWidget::instance();
        const QSize emptySize = box->picture().size();
        QVERIFY(emptySize != QSize(400, 400));
        dialog.okButton()->click();
        QCOMPARE(box->picture().size(), QSize(400, 400));
        UserInfoWidget::cleanUp();

        const QImage stored = ThumbWriter::instance()->read("self").toImage();
        QCOMPARE(stored.size(), QSize(400, 400));
        QCOMPARE(stored.pixelColor(10, 200), QColor(Qt::red));
        QCOMPARE(stored.pixelColor(200, 200), QColor(Qt::green));
        QCOMPARE(stored.pixelColor(390, 200), QColor(Qt::blue));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.service().requestCount("/api/v1/device/upload/profile") >= 1, 20000);
        // The next opening shows it.
        SettingWidget again;
        QCOMPARE(again.profilePage()->thumb()->shown().size(), QSize(400, 400));

        // A file that is no picture is refused with a message, and nothing changes.
        const QString text = fixture.sandbox().box().root() + "/notes.png";
        writeFile(text, "not a picture");
        BoxCatcher boxes;
        QVERIFY(!again.profilePage()->thumb()->edit(text));
        QCOMPARE(boxes.texts, QStringList({"Unsupported File Type"}));
        QVERIFY(!again.profilePage()->thumb()->isTouched());
        QVERIFY(!again.applyButton()->isEnabled());
    }

    // The camera button goes through the file dialog to the editor.
    void cameraButtonOpensTheFileDialog()
    {
        AccountFixture fixture;
        const QString path = writeThirds(fixture.sandbox().box().root());
        SettingWidget dialog;
        dialog.show();
        ModalHelper<SelectProfileThumbWidget> editor([](SelectProfileThumbWidget* e) { e->saveButton()->click(); });
        QString title;
        ModalHelper<QFileDialog> files([&](QFileDialog* d) {
            title = d->windowTitle();
            choose(d, path);
        });
        dialog.profilePage()->thumb()->cameraButton()->click();
        QCOMPARE(title, QString("Trovanti"));
        QCOMPARE(editor.count(), 1);
        QVERIFY(dialog.profilePage()->thumb()->isTouched());
    }

    void changeFolderStoresAtOnceAndCancelTakesItBack()
    {
        AccountFixture fixture;
        const QString folder = fixture.sandbox().box().root() + "/incoming";
        QVERIFY(QDir().mkpath(folder));
        const QString before = GlobalConfig::instance()->getRecvPath();
        QVERIFY(before != folder);
        SettingWidget dialog;
        dialog.show();
        ModalHelper<QFileDialog> files([&](QFileDialog* d) { choose(d, folder); });
        dialog.preferencePage()->changeFolderButton()->click();
        QCOMPARE(files.count(), 1);
        QCOMPARE(dialog.preferencePage()->folder(), folder);
        QCOMPARE(dialog.preferencePage()->folderLabel()->toolTip(), folder);
        // Stored before OK or Apply.
        QCOMPARE(fixture.sandbox().stored("RECVPATH").toString(), folder);
        QVERIFY(dialog.applyButton()->isEnabled());
        dialog.cancelButton()->click();
        // Cancel takes the folder back like every other change.
        QCOMPARE(GlobalConfig::instance()->getRecvPath(), before);
        QCOMPARE(fixture.sandbox().stored("RECVPATH").toString(), before);

        // After Apply the folder is the settings' own; a later Cancel keeps it.
        SettingWidget again;
        again.show();
        ModalHelper<QFileDialog> more([&](QFileDialog* d) { choose(d, folder); });
        again.preferencePage()->changeFolderButton()->click();
        QVERIFY(again.apply());  // what "Apply" does, without its message box
        again.cancelButton()->click();
        QCOMPARE(fixture.sandbox().stored("RECVPATH").toString(), folder);
    }

    // A folder too long for its field loses its middle, so the folder's own name stays in sight; the
    // whole path is the tip, and the folder dialog opens there.
    void longFolderKeepsItsEndInSight_data()
    {
        QTest::addColumn<QString>("tail");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << QString("in") << false;
        QTest::newRow("long") << QString("a-rather-long-folder-name/another-long-folder-name/Incoming Photos") << true;
    }

    void longFolderKeepsItsEndInSight()
    {
        QFETCH(QString, tail);
        QFETCH(bool, cut);
        AccountFixture fixture;
        // The sandbox's own path may be long already; a short case needs a short path.
        const QString root = cut ? fixture.sandbox().box().root() : QDir::rootPath() + "tmp";
        const QString folder = root + "/" + tail;
        if (cut)
            QVERIFY(QDir().mkpath(folder));
        GlobalConfig::instance()->setRecvPath(folder);
        SettingWidget dialog;
        dialog.show();
        SettingPreferencePage* page = dialog.preferencePage();
        QLabel* label = page->folderLabel();
        QCOMPARE(page->folder(), folder);
        QCOMPARE(label->toolTip(), folder);
        QCOMPARE(label->text() == folder, !cut);
        QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->contentsRect().width());
        if (cut) {
            QVERIFY2(label->text().contains(QChar(0x2026)), qPrintable(label->text()));
            QVERIFY2(label->text().endsWith("Incoming Photos"), qPrintable(label->text()));
            QVERIFY(label->text().startsWith(folder.left(3)));
        }
        QString startedAt;
        ModalHelper<QFileDialog> files([&](QFileDialog* d) {
            startedAt = d->directory().absolutePath();
            d->reject();
        });
        page->changeFolderButton()->click();
        QCOMPARE(files.count(), 1);
        if (cut)
            QCOMPARE(startedAt, QDir(folder).absolutePath());
        QCOMPARE(page->folder(), folder);
    }

    void informationPage()
    {
        AccountFixture fixture;
        SettingWidget dialog;
        dialog.show();
        dialog.tabButton(SettingWidget::InformationPage)->click();
        BoxCatcher boxes;
        dialog.infoPage()->updateButton()->click();
        QCOMPARE(boxes.texts, QStringList({"No Update Found.\nYou Already Have The Lastest Version."}));
        QVERIFY(dialog.infoPage()->linkButtons().size() >= 13);
        for (QPushButton* link : dialog.infoPage()->linkButtons())
            QVERIFY(link->property("url").toString().startsWith("https://"));
    }
};

int runSettingsDialogTests(int argc, char** argv)
{
    TestSettingsDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settingsdialog.moc"
