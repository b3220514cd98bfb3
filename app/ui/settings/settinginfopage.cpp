/*
 * The About page of the settings: a title, a grid of rows (version with an update button, sharing
 * links, download links, social links), a divider and a row of text links. Every link button comes
 * from link(), which opens its URL in the default browser on click and appends the button to
 * links_. retranslate names the first nine entries of links_ by position, so the order in which
 * the constructor creates links must match its names list. The update button asks the
 * UpdateChecker singleton.
 */
#include "ui/settings/settinginfopage.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/infoprovider.h"
#include "core/updatechecker.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"

namespace {
const char* const kSite = "https://trovanti.kalvex.com";
const char* const kShare = "https://trovanti.kalvex.com/share?to=";

// The common look of the left-column row captions.
QLabel* rowTitle(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(ScaledFont(10));
    label->setStyleSheet(Palette::sheet("color: @formLabel;"));
    return label;
}
}  // namespace

SettingInfoPage::SettingInfoPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 20, 15, 15);
    layout->setSpacing(13);
    title_ = new QLabel(this);
    title_->setFont(ScaledFont(14, false, true));
    title_->setStyleSheet(Palette::sheet("color: @formText;"));
    layout->addWidget(title_);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(14);
    version_ = rowTitle(this);
    tellFriend_ = rowTitle(this);
    platform_ = rowTitle(this);
    social_ = rowTitle(this);
    update_ = new QPushButton(this);
    update_->setFixedHeight(30);
    update_->setCursor(Qt::PointingHandCursor);
    update_->setStyleSheet(
        Palette::sheet("QPushButton { color: @textOnColour; background-color: @greyButton; border: none; "
                       "border-radius: 2px; padding: 0 12px; }"
                       "QPushButton:hover { background-color: @greyButtonHover; }"));
    connect(update_, &QPushButton::clicked, this, &SettingInfoPage::checkForUpdate);

    const QString site(kSite);
    const QString share(kShare);
    // Each row is a caption plus the URLs of its pill buttons; the version row has no URLs and
    // gets the update button instead.
    const QList<QPair<QLabel*, QStringList>> rows = {
        {version_, {}},
        {tellFriend_, {share + "facebook", share + "twitter", share + "googleplus"}},
        {platform_, {site + "/download/mobile", site + "/download/desktop"}},
        {social_,
         {site + "/social/facebook", site + "/social/twitter", site + "/social/googleplus", site + "/social/youtube"}},
    };
    // The row links are created in this order, 3 + 2 + 4, so they are links_[0] to links_[8],
    // matching the names in retranslate.
    for (int row = 0; row < rows.size(); ++row) {
        grid->addWidget(rows[row].first, row, 0);
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(6);
        if (row == 0)
            buttons->addWidget(update_);
        for (const QString& url : rows[row].second)
            buttons->addWidget(link(url, false));
        buttons->addStretch(1);
        grid->addLayout(buttons, row, 1);
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setStyleSheet(Palette::sheet("background-color: @divider;"));
    layout->addWidget(line);
    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(18);
    // Made after the nine row links, these sit at links_[9] to [12], past the names list, and
    // retranslate names them by their own members.
    website_ = link(site, true);
    // Only contact and FAQ get a language suffix; the website and terms links do not.
    contact_ = link(localized(site + "/contact"), true);
    faq_ = link(localized(site + "/faq"), true);
    terms_ = link(site + "/terms", true);
    for (QPushButton* button : {website_, contact_, faq_, terms_})
        bottom->addWidget(button);
    bottom->addStretch(1);
    layout->addLayout(bottom);
    layout->addStretch(1);
    retranslate();
}

QString SettingInfoPage::localized(const QString& url)
{
    // On a Korean system "/faq" becomes "/faq/ko", on any other "/faq/en". It is read once while
    // building, so a later language change keeps the old URL.
    return url + (QLocale::system().language() == QLocale::Korean ? "/ko" : "/en");
}

QPushButton* SettingInfoPage::link(const QString& url, bool textButton)
{
    auto* button = new QPushButton(this);
    button->setProperty("url", url);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(ScaledFont(textButton ? 10 : 9, textButton));
    button->setStyleSheet(
        Palette::sheet(textButton ? "QPushButton { color: @formLabel; border: none; }"
                                  : "QPushButton { color: @formLabel; background-color: @pillButton; border: 1px "
                                    "solid @pillButtonFrame; border-radius: 12px; padding: 3px 10px; }"
                                    "QPushButton:hover { background-color: @pillButtonHover; }"));
    // The lambda holds its own copy of url; the connection ends when the button is deleted.
    connect(button, &QPushButton::clicked, this, [url] { QDesktopServices::openUrl(QUrl(url)); });
    links_.append(button);
    return button;
}

void SettingInfoPage::checkForUpdate()
{
    UpdateChecker* checker = UpdateChecker::instance();
    // With an update available, a Yes/No question follows and only an answer of 1 starts
    // runUpdate; any other answer does nothing. Without one, a close-only notice is shown.
    if (checker->isAvailableUpdate()) {
        if (CustomPopUpWidget::ask(
                tr("New Version Is Available.\nDo You Want To Update?\nThis Program Will Close If You Click Yes."),
                CustomPopUpWidget::YesNo) == 1)
            checker->runUpdate();
        return;
    }
    CustomPopUpWidget::ask(tr("No Update Found.\nYou Already Have The Lastest Version."), CustomPopUpWidget::CloseOnly);
}

void SettingInfoPage::retranslate()
{
    title_->setText(tr("Trovanti For Linux"));
    // The version is read again on each retranslate.
    version_->setText(tr("Version %1").arg(InfoProvider::instance()->getAppVersion()));
    tellFriend_->setText(tr("Tell A Friend"));
    platform_->setText(tr("Trovanti Platform"));
    social_->setText(tr("Trovanti Social Channels"));
    update_->setText(tr("Check For Update"));
    const QStringList names = {tr("Facebook"), tr("Twitter"), tr("Google+"), tr("Mobile App"), tr("Desktop App"),
                               tr("Facebook"), tr("Twitter"), tr("Google+"), tr("YouTube")};
    // Bounded by both sizes so neither list is indexed past its end; names pair with links_ by
    // position.
    for (int i = 0; i < names.size() && i < links_.size(); ++i)
        links_[i]->setText(names[i]);
    website_->setText(tr("Official Website"));
    contact_->setText(tr("Contact"));
    faq_->setText(tr("FAQ"));
    // Qt reads a single & in button text as a mnemonic marker, so "&&" shows one ampersand.
    terms_->setText(tr("Terms of Service && Privacy Policy"));
}

void SettingInfoPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
