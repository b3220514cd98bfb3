/*
 * A fixed-size modal sign-in dialog: a banner picture above an error label, email and password
 * fields and a red button. Enter in the email field moves focus to the password field, and Enter
 * there clicks the button, which runs validate. Editing either field clears the error. Texts come
 * from retranslate at construction and on every language change. init refills the email field from
 * GlobalConfig and empties the rest.
 */
#include "ui/loginpopupwidget.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/globalconfig.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/scaledfont.h"

LoginPopUpWidget::LoginPopUpWidget(QWidget* parent) : QDialog(parent)
{
    // This removes the title-bar help button that dialogs get by default on some platforms.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    setFixedSize(300, 415);
    setObjectName("LoginPopUpWidget");
    setStyleSheet("#LoginPopUpWidget { background-color: white; }");
    // The shortcut is parented to the dialog and fires close() while the dialog has focus.
    new QShortcut(QKeySequence("Ctrl+W"), this, SLOT(close()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 15);
    layout->setSpacing(8);
    auto* picture = new QLabel(this);
    // The banner goes through PictureLoader, so it is cached and uses the "@2x" file on high-DPI
    // screens.
    picture->setPixmap(PictureLoader::load(":/resource/common/img_top_login.png"));
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);

    auto* form = new QVBoxLayout();
    form->setContentsMargins(15, 0, 15, 0);
    form->setSpacing(8);
    error_ = new QLabel(this);
    error_->setStyleSheet("color: rgb(255, 93, 72);");
    error_->setFont(ScaledFont(9));
    form->addWidget(error_);
    email_ = new QLineEdit(this);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    for (QLineEdit* editor : {email_, password_}) {
        editor->setFixedHeight(46);
        editor->setMaxLength(60);
        editor->setTextMargins(8, 0, 8, 0);
        // The editors are styled one by one, so the rule applies to each editor itself rather than
        // cascading from the dialog.
        editor->setStyleSheet("border: 1px solid #C2C2C2; color: #9a9a9a;");
        // Any user edit wipes a shown error. setText in init does not emit textEdited, so filling
        // the fields in code leaves the label alone.
        connect(editor, &QLineEdit::textEdited, error_, &QLabel::clear);
        form->addWidget(editor);
    }
    form->addStretch(1);
    login_ = new QPushButton(this);
    login_->setFixedHeight(40);
    login_->setFont(ScaledFont(12));
    login_->setCursor(Qt::PointingHandCursor);
    login_->setStyleSheet(
        "QPushButton { color: white; background-color: #ff5d48; border: none;"
        " border-bottom: 3px solid #e33f2a; }"
        "QPushButton:hover { background-color: #cc2e1a; }");
    form->addWidget(login_);
    layout->addLayout(form, 1);
    // qOverload<> selects the no-argument setFocus, since QWidget::setFocus is overloaded.
    connect(email_, &QLineEdit::returnPressed, password_, qOverload<>(&QWidget::setFocus));
    connect(password_, &QLineEdit::returnPressed, login_, &QPushButton::click);
    connect(login_, &QPushButton::clicked, this, &LoginPopUpWidget::validate);
    // This runs after every widget exists, because retranslate writes into the editors and the
    // button.
    retranslate();
    init();
}

void LoginPopUpWidget::init()
{
    email_->setText(GlobalConfig::instance()->getLastPutUserName());
    password_->clear();
    error_->clear();
}

void LoginPopUpWidget::retranslate()
{
    setWindowTitle(tr("Login"));
    email_->setPlaceholderText(tr("Email Address"));
    password_->setPlaceholderText(tr("Password"));
    login_->setText(tr("Login"));
}

void LoginPopUpWidget::changeEvent(QEvent* event)
{
    // A LanguageChange reaches this dialog when a translator is installed or removed, and the
    // texts are fetched again through tr().
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

bool LoginPopUpWidget::validate()
{
    // The email check only needs an '@' anywhere in the text: "a@" passes and "abc" fails.
    if (email_->text().isEmpty() || !email_->text().contains('@')) {
        error_->setText(tr("Enter A Valid Email Format"));
        return false;
    }
    // size() counts UTF-16 units. Example: a 7-character password fails and an 8-character one
    // passes.
    if (password_->text().size() < 8) {
        error_->setText(tr("Password Is At Least 8 Characters"));
        return false;
    }
    // Valid input still shows a message in the error label, then returns true.
    error_->setText(tr("Signing In Is Not Available Yet"));
    return true;
}
