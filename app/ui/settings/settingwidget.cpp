/*
 * Builds the modal settings dialog: a title strip, a left tab bar that drives a stack of three
 * pages, and OK, Cancel and Apply. The pages only report edits through changed(), which enables
 * Apply. apply() runs validate(), write(), storePicture() and adjust() in that order, so nothing
 * is stored when a check fails and adjust() sees the new values. OK applies only while Apply is
 * enabled, so OK with no edits closes without writing. Cancel and Ctrl+W restore the receive
 * folder recorded at open or at the last successful apply.
 */
#include "ui/settings/settingwidget.h"

#include <QBuffer>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/authupdater.h"
#include "core/globalconfig.h"
#include "core/nearbypublisher.h"
#include "db/thumbwriter.h"
#include "db/writedevinfotocontext.h"
#include "task/paramchangepassword.h"
#include "task/paramupdatedevthumb.h"
#include "task/taskdetail.h"
#include "task/taskmanager.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/palette.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/profilenotice.h"
#include "ui/kit/scaledfont.h"
#include "ui/account/loginoutmanager.h"
#include "ui/settings/profilethumbwidget.h"
#include "ui/settings/settinginfopage.h"
#include "ui/settings/settingpreferencepage.h"
#include "ui/settings/settingprofilepage.h"
#include "ui/taskresultrelay.h"
#include "ui/settings/togglebuttonmanager.h"
#include "ui/shell/traycreator.h"

namespace {
const int kSuccess = TaskDetail::Success;
const int kTabBarWidth = 143;
// Minimum width; retranslate() widens a button past it when its word is longer.
const int kButtonWidth = 90;
const int kTabPadding = 15;  // the labels' left padding
const int kTabMargin = 8;    // the least room right of the longest label
const char* const kGreyButton =
    "QPushButton { color: @textOnColour; background-color: @greyButton; border: none; border-radius: 2px; }"
    "QPushButton:hover { background-color: @greyButtonHover; }"
    "QPushButton:disabled { background-color: @buttonDisabled; }";
}  // namespace

SettingWidget::SettingWidget(QWidget* parent) : QDialog(parent)
{
    // Drops the context-help button from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    setFixedSize(800, 500);
    setObjectName("SettingWidget");
    setStyleSheet(Palette::sheet("#SettingWidget { background-color: @surface; }"));
    // &QDialog::reject is virtual, so this shortcut and the Cancel button both reach
    // SettingWidget::reject() and undo an unapplied folder change.
    connect(new QShortcut(QKeySequence("Ctrl+W"), this), &QShortcut::activated, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* strip = new QWidget(this);
    strip->setObjectName("SettingStrip");
    strip->setStyleSheet(Palette::sheet("#SettingStrip { background-color: @accent; }"));
    strip->setFixedHeight(40);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(10, 0, 10, 0);
    auto* icon = new QLabel(strip);
    icon->setPixmap(PictureLoader::load(":resource/common/btn_setting_normal.png"));
    stripLayout->addWidget(icon);
    title_ = new QLabel(strip);
    title_->setFont(ScaledFont(12));
    title_->setStyleSheet(Palette::sheet("color: @textOnColour;"));
    stripLayout->addWidget(title_, 1);
    layout->addWidget(strip);

    auto* middle = new QHBoxLayout();
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    auto* bar = new QWidget(this);
    tabBar_ = bar;
    bar->setObjectName("SettingTabs");
    bar->setFixedWidth(kTabBarWidth);
    bar->setStyleSheet(Palette::sheet(
        "#SettingTabs { background-color: @paneBackground; }"
        "QPushButton { text-align: left; padding-left: 15px; border: none; background-color: transparent;"
        " color: @hintText; }"
        "QPushButton:checked { background-color: @surface; color: @accent; }"));
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(0, 10, 0, 0);
    barLayout->setSpacing(0);
    tabs_ = new ToggleButtonManager(this);
    // One tab per Page value. retranslate() and tabButton() look tabs up by Page, and
    // selectedChanged goes straight to setCurrentIndex, so tabs and pages must be added in the
    // enum's order.
    for (int i = 0; i < 3; ++i) {
        auto* tab = new QPushButton(bar);
        tab->setFixedHeight(44);
        tab->setFont(ScaledFont(10));
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFocusPolicy(Qt::NoFocus);
        barLayout->addWidget(tab);
        tabs_->add(tab);
    }
    barLayout->addStretch(1);
    middle->addWidget(bar);
    pages_ = new QStackedWidget(this);
    profile_ = new SettingProfilePage(pages_);
    preference_ = new SettingPreferencePage(pages_);
    info_ = new SettingInfoPage(pages_);
    pages_->addWidget(profile_);
    pages_->addWidget(preference_);
    pages_->addWidget(info_);
    middle->addWidget(pages_, 1);
    layout->addLayout(middle, 1);
    connect(tabs_, &ToggleButtonManager::selectedChanged, pages_, &QStackedWidget::setCurrentIndex);

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(0, 0, 15, 0);
    bottom->setSpacing(11);
    bottom->addStretch(1);
    ok_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    apply_ = new QPushButton(this);
    for (QPushButton* button : {ok_, cancel_, apply_}) {
        button->setFixedSize(kButtonWidth, 34);
        button->setStyleSheet(Palette::sheet(kGreyButton));
        // With autoDefault off, none of the three becomes the default button, so Enter in a page's
        // line edit does not trigger OK.
        button->setAutoDefault(false);
        bottom->addWidget(button);
    }
    // Stays disabled until a page emits changed(); ok() reads this state to decide whether
    // anything needs writing.
    apply_->setEnabled(false);
    auto* bottomBar = new QWidget(this);
    bottomBar->setObjectName("SettingBottom");
    bottomBar->setStyleSheet(Palette::sheet("#SettingBottom { border-top: 1px solid @divider; }"));
    bottomBar->setFixedHeight(58);
    bottomBar->setLayout(bottom);
    layout->addWidget(bottomBar);
    connect(ok_, &QPushButton::clicked, this, &SettingWidget::ok);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Only a successful apply shows the notice; a failed check has already shown its own popup or
    // error line.
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (apply())
            CustomPopUpWidget::ask(tr("It Has Been Applied"), CustomPopUpWidget::CloseOnly);
    });
    connect(profile_, &SettingProfilePage::changed, this, &SettingWidget::onChanged);
    connect(preference_, &SettingPreferencePage::changed, this, &SettingWidget::onChanged);
    // Baselines: adjust() compares the profile name with shownProfile_, and reject() restores
    // appliedRecvPath_.
    shownProfile_ = GlobalConfig::instance()->getProfile();
    appliedRecvPath_ = GlobalConfig::instance()->getRecvPath();
    retranslate();
}

QPushButton* SettingWidget::tabButton(Page page) const { return tabs_->button(page); }

int SettingWidget::currentPage() const { return pages_->currentIndex(); }

void SettingWidget::selectPage(Page page) { tabs_->select(page); }

void SettingWidget::onChanged() { apply_->setEnabled(true); }

void SettingWidget::ok()
{
    // Apply disabled means nothing was edited since opening or the last apply, so accept() without
    // writing; a failed apply keeps the dialog open.
    if (apply_->isEnabled() && !apply())
        return;
    accept();
}

bool SettingWidget::apply()
{
    // validate() itself runs the password change task; any failed check returns here, before a
    // single setting is stored.
    if (!validate())
        return false;
    write();
    storePicture();
    // Must follow write() and storePicture(): it reads the flags back from GlobalConfig and uses
    // pictureChanged_.
    adjust();
    apply_->setEnabled(false);
    // From here on Cancel keeps this folder, since it has been applied.
    appliedRecvPath_ = GlobalConfig::instance()->getRecvPath();
    return true;
}

void SettingWidget::reject()
{
    // "Change Folder" stores the folder at once (a transfer may need it before OK); Cancel
    // takes it back like every other change.
    if (GlobalConfig::instance()->getRecvPath() != appliedRecvPath_)
        GlobalConfig::instance()->setRecvPath(appliedRecvPath_);
    QDialog::reject();
}

bool SettingWidget::validate()
{
    // A name of spaces only, e.g. "   ", counts as empty; write() stores the name untrimmed.
    if (profile_->nameEditor()->text().trimmed().isEmpty()) {
        CustomPopUpWidget::ask(tr("Invalid Profile"), CustomPopUpWidget::CloseOnly);
        return false;
    }
    LogInOutManager* session = LogInOutManager::instance();
    const QString password = profile_->passwordEditor()->text();
    // The field starts empty (no password is kept): only one typed in changes it.
    if (!session->isLoggedIn() || password.isEmpty())
        return true;
    // E.g. "abc12345" (8 characters) passes; "abc1234" (7) shows the error and switches to the
    // Profile tab so it can be seen.
    if (password.size() < 8) {
        profile_->errorLabel()->setText(tr("Password's Length Must Be At Least 8 Characters Long"));
        selectPage(ProfilePage);
        return false;
    }
    TaskResultRelay relay;
    // The task reports to the local relay; waitFinished blocks this call for up to
    // kPasswordTimeoutMs (10 s), and any result other than kSuccess counts as a failure.
    TaskManager::instance()->runTask(ParamChangePassword(password), &relay);
    if (relay.waitFinished(kPasswordTimeoutMs) != kSuccess) {
        profile_->errorLabel()->setText(tr("Error Changing Password"));
        selectPage(ProfilePage);
        return false;
    }
    // A programmatic clear emits no changed(), and the empty field keeps a later apply from
    // sending the same password again.
    profile_->passwordEditor()->clear();
    return true;
}

void SettingWidget::write()
{
    GlobalConfig* config = GlobalConfig::instance();
    config->setProfile(profile_->nameEditor()->text());
    config->setDeskDiscoverableFlag(preference_->discoverableBox()->isChecked());
    config->setPreserveFileTimeFlag(preference_->preserveTimeBox()->isChecked());
    config->setOverWriteFlag(preference_->overwriteBox()->isChecked());
    config->setEnableTrayFlag(preference_->trayBox()->isChecked());
    config->setNotiPopupFlag(preference_->notiPopupBox()->isChecked());
    config->setUsageAnalyticsFlag(preference_->analyticsBox()->isChecked());
    config->setLaunchOnBootFlag(preference_->launchOnBootBox()->isChecked());
    // No control for these here: applying settings switches them off.
    config->setEnableContextFlag(false);
    config->setAddDeviceShareLinkFlag(false);
    config->setUseIEProxy(false);
    WriteDevInfoToContext::instance()->setEnable(false);
}

void SettingWidget::storePicture()
{
    ProfileThumbWidget* thumb = profile_->thumb();
    // Nothing to store unless a picture was picked in this dialog and it is not null.
    if (!thumb->isTouched() || thumb->chosen().isNull())
        return;
    ThumbWriter::instance()->write("self", thumb->chosen());
    // Fits within 198x198 keeping its aspect, e.g. 800x400 becomes 198x99; ThumbWriter gets the
    // full picture, the task only this small JPEG.
    const QImage small = thumb->chosen().toImage().scaled(198, 198, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "jpg");
    // No relay is passed, so apply() does not wait for this task's result.
    TaskManager::instance()->runTask(ParamUpdateDevThumb(bytes), nullptr);
    // Read and reset by adjust(), which runs next.
    pictureChanged_ = true;
}

void SettingWidget::adjust()
{
    GlobalConfig* config = GlobalConfig::instance();
    if (config->getEnableTrayFlag())
        TrayCreator::instance()->create();
    else
        TrayCreator::instance()->remove();
    NearbyPublisher::setDiscoverable(config->getDeskDiscoverableFlag());
    // shownProfile_ holds the name at open or at the last apply, so a rename counts once: "Desk"
    // to "Laptop" runs AuthUpdater and the notice, and applying "Laptop" again does neither.
    const bool nameChanged = shownProfile_ != config->getProfile();
    if (nameChanged)
        AuthUpdater::instance()->update();
    shownProfile_ = config->getProfile();
    if (nameChanged || pictureChanged_)
        ProfileNotice::instance()->notify();
    // Reset so that a later apply notifies only for a newly picked picture.
    pictureChanged_ = false;
}

void SettingWidget::retranslate()
{
    setWindowTitle(tr("Setting"));
    title_->setText(tr("Setting"));
    tabs_->button(ProfilePage)->setText(tr("Profile && Account"));
    tabs_->button(PreferencePage)->setText(tr("Preference"));
    tabs_->button(InformationPage)->setText(tr("Information"));
    // The strip widens for a language whose labels are longer than the English ones (Japanese
    // "Profile && Account" is), so no label is cut.
    int widest = 0;
    for (int page : {ProfilePage, PreferencePage, InformationPage}) {
        const QPushButton* tab = tabs_->button(page);
        // In button text "&&" shows as one "&", so it is measured that way.
        widest = qMax(widest, tab->fontMetrics().horizontalAdvance(QString(tab->text()).replace("&&", "&")));
    }
    // E.g. a widest label of 130 px needs 15 + 130 + 8 = 153, so the bar grows from 143 to 153; a
    // 100 px label needs only 123 and the bar stays at 143.
    tabBar_->setFixedWidth(qMax(kTabBarWidth, kTabPadding + widest + kTabMargin));
    ok_->setText(tr("OK"));
    cancel_->setText(tr("Cancel"));
    apply_->setText(tr("Apply"));
    // Room on both sides of a longer word (Japanese "Cancel" fills the usual width).
    for (QPushButton* button : {ok_, cancel_, apply_})
        button->setFixedWidth(qMax(kButtonWidth, button->fontMetrics().horizontalAdvance(button->text()) + 24));
}

void SettingWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}
