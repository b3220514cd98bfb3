/*
 * Builds the Profile & Account page: the device picture and profile name, then an account block
 * with user id, a new-password field, an error line and a delete link. The account block is one
 * child widget whose visibility follows LogInOutManager's signed-in state, checked when the page
 * is built and again after the delete dialog closes. User edits to the picture, name or password
 * emit changed(), which the dialog uses to enable Apply. The dialog reads the editors itself and
 * writes its messages into error_.
 */
#include "ui/settings/settingprofilepage.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/globalconfig.h"
#include "ui/account/deleteuserwidget.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/account/loginoutmanager.h"
#include "ui/settings/profilethumbwidget.h"

namespace {
// title() and caption() give headings and field labels one font and colour; their text comes from
// retranslate().
QLabel* title(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(ScaledFont::sectionTitle());
    label->setStyleSheet(Palette::sheet("color: @formText;"));
    return label;
}

QLabel* caption(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(ScaledFont(10));
    label->setStyleSheet(Palette::sheet("color: @formLabel;"));
    // At least the English width, so the fields line up; longer in a language that needs it.
    label->setMinimumWidth(90);
    return label;
}

// Fixed at 200x35 so every field has the same width in any language; maxLength caps typed or
// pasted text.
QLineEdit* editor(QWidget* parent, int maxLength)
{
    auto* edit = new QLineEdit(parent);
    edit->setFixedSize(200, 35);
    edit->setMaxLength(maxLength);
    edit->setTextMargins(6, 0, 6, 0);
    edit->setStyleSheet(Palette::sheet("border: 1px solid @editorFrame; color: @formText;"));
    return edit;
}
}  // namespace

SettingProfilePage::SettingProfilePage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 20, 15, 15);
    layout->setSpacing(13);
    profileTitle_ = title(this);
    layout->addWidget(profileTitle_);

    auto* profile = new QHBoxLayout();
    profile->setSpacing(20);
    thumb_ = new ProfileThumbWidget(this);
    profile->addWidget(thumb_);
    nameTitle_ = caption(this);
    profile->addWidget(nameTitle_);
    name_ = editor(this, 127);
    name_->setText(GlobalConfig::instance()->getProfile());
    profile->addWidget(name_);
    profile->addStretch(1);
    layout->addLayout(profile);

    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setStyleSheet(Palette::sheet("background-color: @divider;"));
    layout->addWidget(line);

    account_ = new QWidget(this);
    auto* accountLayout = new QGridLayout(account_);
    accountLayout->setContentsMargins(0, 0, 0, 0);
    accountLayout->setHorizontalSpacing(20);
    accountLayout->setVerticalSpacing(13);
    accountTitle_ = title(account_);
    // The heading spans all three columns; column 2 takes the stretch set below, so columns 0 and
    // 1 keep their natural widths.
    accountLayout->addWidget(accountTitle_, 0, 0, 1, 3);
    userIdTitle_ = caption(account_);
    userId_ = new QLabel(account_);
    userId_->setFont(ScaledFont(10));
    userId_->setStyleSheet(Palette::sheet("color: @formText;"));
    accountLayout->addWidget(userIdTitle_, 1, 0);
    accountLayout->addWidget(userId_, 1, 1, 1, 2);
    passwordTitle_ = caption(account_);
    password_ = editor(account_, 60);
    password_->setEchoMode(QLineEdit::Password);
    // The style sheet's text colour also paints the placeholder: grey while the field is empty, so
    // that "New Password" does not read as a value.
    const auto tint = [this] {
        const char* colour = password_->text().isEmpty() ? "@hintText" : "@formText";
        const QString sheet = Palette::sheet(QString("border: 1px solid @editorFrame; color: %1;").arg(colour));
        // Compares first, so typing more characters into a non-empty field does not reapply an
        // identical sheet on every keystroke.
        if (password_->styleSheet() != sheet)
            password_->setStyleSheet(sheet);
    };
    tint();
    // textChanged, unlike textEdited, also fires for the dialog's clear() after a successful
    // password change, so the field turns back to the hint colour then.
    connect(password_, &QLineEdit::textChanged, this, tint);
    accountLayout->addWidget(passwordTitle_, 2, 0);
    accountLayout->addWidget(password_, 2, 1);
    error_ = new QLabel(account_);
    error_->setFont(ScaledFont::formError());
    error_->setStyleSheet(Palette::sheet("color: @error;"));
    // Spans columns 1 and 2, so a long message can run past the password field's width.
    accountLayout->addWidget(error_, 3, 1, 1, 2);
    delete_ = new QPushButton(account_);
    delete_->setFlat(true);
    // Without focus, Tab moves between the editors and skips the link.
    delete_->setFocusPolicy(Qt::NoFocus);
    delete_->setCursor(Qt::PointingHandCursor);
    delete_->setFont(ScaledFont(10, true));
    delete_->setStyleSheet(Palette::sheet("QPushButton { color: @secondaryText; border: none; text-align: left; }"));
    accountLayout->addWidget(delete_, 4, 0, 1, 3, Qt::AlignLeft);
    accountLayout->setColumnStretch(2, 1);
    layout->addWidget(account_);
    layout->addStretch(1);

    LogInOutManager* session = LogInOutManager::instance();
    userId_->setText(session->getUserID());
    // The user id is read only here; showAccount() records the state in accountShown_ as well as
    // hiding or showing the block.
    showAccount(session->isLoggedIn());

    connect(thumb_, &ProfileThumbWidget::changed, this, &SettingProfilePage::changed);
    // textEdited fires only for user input, so the programmatic setText above and the dialog's
    // clear() never mark the page changed.
    connect(name_, &QLineEdit::textEdited, this, &SettingProfilePage::changed);
    connect(password_, &QLineEdit::textEdited, this, &SettingProfilePage::changed);
    // The next keystroke removes the previous validation message.
    connect(password_, &QLineEdit::textEdited, error_, &QLabel::clear);
    connect(delete_, &QPushButton::clicked, this, &SettingProfilePage::deleteAccount);
    retranslate();
}

void SettingProfilePage::showAccount(bool on)
{
    accountShown_ = on;
    account_->setVisible(on);
}

void SettingProfilePage::deleteAccount()
{
    // exec() blocks until the delete dialog closes; the outcome is read back from LogInOutManager
    // rather than from the dialog's result, so the block hides only if the session really ended.
    DeleteUserWidget dialog(window());
    dialog.exec();
    showAccount(LogInOutManager::instance()->isLoggedIn());
}

void SettingProfilePage::retranslate()
{
    profileTitle_->setText(tr("Device Profile"));
    nameTitle_->setText(tr("Profile Name"));
    accountTitle_->setText(tr("Account"));
    userIdTitle_->setText(tr("User ID"));
    passwordTitle_->setText(tr("Password"));
    // No password is kept, so the field starts empty: only a new one is typed here.
    password_->setPlaceholderText(tr("New Password"));
    delete_->setText(tr("Delete Your Account"));
}

void SettingProfilePage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
