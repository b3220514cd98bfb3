/*
 * One modal dialog serves both sign-in and sign-up. setSignUpMode shows the button and links of
 * one mode and hides the others. Sign-in hands the credentials to LogInOutManager and ends in
 * recvLogState, which is connected to the manager's sendLogState. Sign-up first runs a
 * registration task and waits for it with a timeout, then signs in the same way. waiting_ ties the
 * manager's broadcast to this dialog's own request. The controls are disabled while a request is
 * pending and enabled again on each outcome, with the reason shown in error_, which any typing
 * clears.
 */
#include "ui/account/loginpopupwidget.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

#include "core/globalconfig.h"
#include "task/paramreguser.h"
#include "task/taskdetail.h"
#include "task/taskmanager.h"
#include "ui/failurereason.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/scaledfont.h"
#include "ui/account/loginoutmanager.h"
#include "ui/taskresultrelay.h"

namespace {
const int kSuccess = TaskDetail::Success;
const int kNetworkError = TaskDetail::ServerNetwork;
const int kRefused = TaskDetail::ServerAuthentication;
const char* const kRedButton =
    "QPushButton { color: white; background-color: #ff5d48; border: none; border-bottom: 3px solid #e33f2a; }"
    "QPushButton:hover { background-color: #cc2e1a; }"
    "QPushButton:disabled { background-color: #ffb2a7; border-bottom-color: #f19a8e; }";
}  // namespace

const char* const LoginPopUpWidget::kTermsUrl = "https://trovanti.kalvex.com/terms";
const char* const LoginPopUpWidget::kPasswordResetUrl = "https://trovanti.kalvex.com/account/reset-password";

LoginPopUpWidget* LoginPopUpWidget::instance_ = nullptr;

LoginPopUpWidget* LoginPopUpWidget::instance(QWidget* parent)
{
    if (!instance_)
        instance_ = new LoginPopUpWidget(parent);
    return instance_;
}

void LoginPopUpWidget::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

LoginPopUpWidget::~LoginPopUpWidget()
{
    if (instance_ == this)
        instance_ = nullptr;
}

LoginPopUpWidget::LoginPopUpWidget(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    setFixedSize(300, 415);
    setObjectName("LoginPopUpWidget");
    setStyleSheet("#LoginPopUpWidget { background-color: white; }");
    // Ctrl+W closes the dialog from anywhere inside it.
    connect(new QShortcut(QKeySequence("Ctrl+W"), this), &QShortcut::activated, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* picture = new QLabel(this);
    picture->setPixmap(PictureLoader::load(":/resource/common/img_top_login.png"));
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);

    auto* form = new QVBoxLayout();
    form->setContentsMargins(15, 0, 15, 0);
    form->setSpacing(8);
    error_ = new QLabel(this);
    error_->setStyleSheet("color: rgb(255, 93, 72);");
    error_->setFont(ScaledFont(9));
    // Some causes take two lines in the dialog's width, in Korean and Japanese even more.
    error_->setWordWrap(true);
    form->addWidget(error_);
    email_ = new QLineEdit(this);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    // textEdited fires only for the user's own typing, so an error stays shown until a field is
    // changed by hand. The event filter takes over Tab (see eventFilter).
    for (QLineEdit* editor : {email_, password_}) {
        editor->setFixedHeight(46);
        editor->setMaxLength(60);
        editor->setTextMargins(8, 0, 8, 0);
        editor->setStyleSheet("border: 1px solid #C2C2C2; color: #9a9a9a;");
        connect(editor, &QLineEdit::textEdited, error_, &QLabel::clear);
        editor->installEventFilter(this);
        form->addWidget(editor);
    }
    remember_ = new QCheckBox(this);
    remember_->setStyleSheet("color: #9a9a9a;");
    remember_->setFont(ScaledFont(10));
    form->addWidget(remember_);
    auto* terms = new QVBoxLayout();
    terms->setSpacing(0);
    termsNotice_ = new QLabel(this);
    termsNotice_->setFont(ScaledFont(10));
    termsNotice_->setStyleSheet("color: #9a9a9a;");
    termsLink_ = makeLink(10);
    termsLink_->setStyleSheet("QPushButton { color: #ff5d48; border: none; text-align: left; padding: 0px; }");
    terms->addWidget(termsNotice_);
    terms->addWidget(termsLink_, 0, Qt::AlignLeft);
    form->addLayout(terms);
    // The room above the button gives way first when a long message or a second row of links
    // needs the height.
    spacer_ = new QSpacerItem(10, 30, QSizePolicy::Minimum, QSizePolicy::Preferred);
    form->addSpacerItem(spacer_);
    form->addStretch(1);
    login_ = new QPushButton(this);
    signUp_ = new QPushButton(this);
    for (QPushButton* button : {login_, signUp_}) {
        button->setFixedHeight(40);
        button->setFont(ScaledFont(12));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(kRedButton);
        button->setAutoDefault(true);
        form->addWidget(button);
    }
    layout->addLayout(form, 1);

    links_ = new QGridLayout();
    links_->setContentsMargins(15, 0, 15, 5);
    links_->setVerticalSpacing(4);
    // Column 1 takes the spare width, which pushes whatever sits in column 2 to the right edge.
    links_->setColumnStretch(1, 1);
    forgot_ = makeLink(10);
    createLink_ = makeLink(10);
    loginLink_ = makeLink(10);
    layout->addLayout(links_);

    // Enter in the password field clicks the visible button, so it runs the same validation as a
    // click.
    connect(password_, &QLineEdit::returnPressed, this, [this] { (signUpMode_ ? signUp_ : login_)->click(); });
    connect(email_, &QLineEdit::returnPressed, password_, qOverload<>(&QWidget::setFocus));
    connect(login_, &QPushButton::clicked, this, &LoginPopUpWidget::doLogin);
    connect(signUp_, &QPushButton::clicked, this, &LoginPopUpWidget::doSignUp);
    connect(createLink_, &QPushButton::clicked, this, [this] { setSignUpMode(true); });
    connect(loginLink_, &QPushButton::clicked, this, [this] { setSignUpMode(false); });
    connect(forgot_, &QPushButton::clicked, [] { QDesktopServices::openUrl(QUrl(kPasswordResetUrl)); });
    connect(termsLink_, &QPushButton::clicked, [] { QDesktopServices::openUrl(QUrl(kTermsUrl)); });
    // instance() creates the session manager if it does not exist yet.
    connect(LogInOutManager::instance(), &LogInOutManager::sendLogState, this, &LoginPopUpWidget::recvLogState);
    // retranslate comes first because init arranges the links, and their placement depends on the
    // width of their texts.
    retranslate();
    init();
}

QPushButton* LoginPopUpWidget::makeLink(int pointSize)
{
    auto* link = new QPushButton(this);
    link->setFlat(true);
    link->setFocusPolicy(Qt::NoFocus);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(ScaledFont(pointSize, true));
    link->setStyleSheet("QPushButton { color: #9a9a9a; border: none; }");
    return link;
}

void LoginPopUpWidget::init()
{
    waiting_ = false;
    remember_->setChecked(true);
    setControlsEnabled(true);
    setSignUpMode(false);
    // This is empty when the last sign-in had Remember Account unchecked, because rememberId then
    // stores an empty name.
    email_->setText(GlobalConfig::instance()->getLastPutUserName());
    password_->clear();
    error_->clear();
}

void LoginPopUpWidget::setSignUpMode(bool on)
{
    signUpMode_ = on;
    login_->setVisible(!on);
    remember_->setVisible(!on);
    forgot_->setVisible(!on);
    createLink_->setVisible(!on);
    signUp_->setVisible(on);
    termsNotice_->setVisible(on);
    termsLink_->setVisible(on);
    loginLink_->setVisible(on);
    // The spacer is 30 pixels high in sign-in mode and 10 in sign-up mode, where the terms notice
    // needs the room.
    spacer_->changeSize(10, on ? 10 : 30, QSizePolicy::Minimum, QSizePolicy::Preferred);
    arrangeLinks();
    // changeSize alone does not make the layout take the new size; invalidate does.
    if (layout())
        layout()->invalidate();
    error_->clear();
}

void LoginPopUpWidget::retranslate()
{
    setWindowTitle(tr("Login"));
    email_->setPlaceholderText(tr("Email Address"));
    password_->setPlaceholderText(tr("Password"));
    remember_->setText(tr("Remember Account"));
    termsNotice_->setText(tr("By Signing Up, You Agree To the"));
    // A button would take the "&" for a shortcut mark.
    termsLink_->setText(tr("Terms Of Service & Privacy Policy").replace('&', "&&"));
    login_->setText(tr("Login"));
    signUp_->setText(tr("Sign Up"));
    forgot_->setText(tr("Forgot Your Password?"));
    createLink_->setText(tr("Create Account"));
    loginLink_->setText(tr("Login"));
    arrangeLinks();
}

void LoginPopUpWidget::arrangeLinks()
{
    // Each link is taken out before it is placed, so repeated calls never leave it in two cells.
    for (QPushButton* link : {forgot_, createLink_, loginLink_})
        links_->removeWidget(link);
    // Side by side where both fit the dialog's width; else the second one goes under the first.
    const QMargins margins = links_->contentsMargins();
    // The width is fixed at 300, and the margins are 15 on each side. With a spacing of 6, room is
    // 264. Hints of 130 and 120 (250) then share row 0. Hints of 150 and 130 (280) put Create
    // Account on row 1, spanning all three columns and aligned right.
    const int room = width() - margins.left() - margins.right() - links_->horizontalSpacing();
    const bool together = forgot_->sizeHint().width() + createLink_->sizeHint().width() <= room;
    links_->addWidget(forgot_, 0, 0, Qt::AlignLeft);
    links_->addWidget(createLink_, together ? 0 : 1, together ? 2 : 0, 1, together ? 1 : 3, Qt::AlignRight);
    // Login shares the row 0 cell of Create Account, and the two are never visible in the same
    // mode.
    links_->addWidget(loginLink_, 0, 2, Qt::AlignRight);
}

void LoginPopUpWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

bool LoginPopUpWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Tab goes from the address to the password and from there to the visible button, passing over
    // the checkbox. Returning true stops the default focus move from also running.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
        if (watched == email_) {
            password_->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (watched == password_) {
            (signUpMode_ ? signUp_ : login_)->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool LoginPopUpWidget::validate()
{
    // The only format check is the presence of an "@": "a@" passes, "name.example" does not.
    if (email_->text().isEmpty() || !email_->text().contains('@')) {
        error_->setText(tr("Enter A Valid Email Format"));
        return false;
    }
    // size() counts UTF-16 code units, so six letters and one emoji, which takes two units, count
    // as 8.
    if (password_->text().size() < 8) {
        error_->setText(tr("Password Is At Least 8 Characters"));
        return false;
    }
    return true;
}

void LoginPopUpWidget::setControlsEnabled(bool on)
{
    for (QWidget* control : std::initializer_list<QWidget*>{email_, password_, remember_, login_, signUp_, forgot_,
                                                            createLink_, loginLink_, termsLink_})
        control->setEnabled(on);
}

void LoginPopUpWidget::rememberId()
{
    // An unchecked box stores an empty name, which leaves the address empty the next time init
    // runs.
    GlobalConfig::instance()->setLastPutUserName(remember_->isChecked() ? email_->text() : QString());
}

void LoginPopUpWidget::doLogin()
{
    if (!validate())
        return;
    setControlsEnabled(false);
    rememberId();
    LogInOutManager* session = LogInOutManager::instance();
    if (session->isLoggedIn()) {
        // Nothing to wait for: the session already stands.
        recvLogState(true);
        return;
    }
    // waiting_ is set before the call, so an answer delivered while login is still running is
    // taken as this dialog's.
    waiting_ = true;
    session->login(email_->text(), password_->text());
}

void LoginPopUpWidget::recvLogState(bool signedIn)
{
    // A broadcast this dialog did not ask for, or one that comes while it is hidden, is ignored. A
    // hidden dialog keeps waiting_ until init resets it.
    if (!waiting_ || !isVisible())
        return;
    waiting_ = false;
    if (!signedIn) {
        // Only a refusal by the service means the address or password is wrong.
        const LogInOutManager* session = LogInOutManager::instance();
        const int code = session->lastLoginError();
        // A code of 0, a refusal, or any code FailureReason::service has no text for falls back to
        // the generic text. Example: TooManyRequests with a known wait of 120 seconds reads "Try
        // again in 2 minutes", since (120 + 59) / 60 is 2.
        const QString cause =
            code == kRefused || code == 0 ? QString() : FailureReason::service(code, session->lastLoginRetryAfter());
        error_->setText(cause.isEmpty() ? tr("Incorrect Email Or Password") : cause);
        setControlsEnabled(true);
        return;
    }
    // The user id is stored only once the service has accepted the sign-in.
    GlobalConfig::instance()->setUserID(email_->text());
    password_->clear();
    // accept ends exec, and the controls are enabled after it so the dialog is ready for its next
    // run.
    accept();
    setControlsEnabled(true);
}

void LoginPopUpWidget::doSignUp()
{
    if (!validate())
        return;
    setControlsEnabled(false);
    rememberId();
    // The relay lives only for this call, and its result is read through waitFinished with
    // kSignUpTimeoutMs, which is 10 seconds.
    TaskResultRelay relay;
    TaskManager::instance()->runTask(ParamRegUser(email_->text(), password_->text()), &relay);
    if (relay.waitFinished(kSignUpTimeoutMs) != kSuccess) {
        switch (relay.lastError()) {
        case TaskDetail::ExistingUserId: error_->setText(tr("Your Email Already Exists")); break;
        case TaskDetail::InvalidUserId: error_->setText(tr("Enter A Valid Email Format")); break;
        case TaskDetail::InvalidUserPassword: error_->setText(tr("Password Is At Least 8 Characters")); break;
        default: {
            // No answer at all, or an answer about something else than the name: say which.
            const int code = relay.finishCode() == 0 ? kNetworkError : relay.lastError();
            const QString cause = FailureReason::service(code, relay.retryAfter());
            error_->setText(cause.isEmpty() ? tr("Invalid User Name") : cause);
            break;
        }
        }
        setControlsEnabled(true);
        return;
    }
    // The id is stored once the sign-in got through (recvLogState).
    waiting_ = true;
    LogInOutManager::instance()->login(email_->text(), password_->text());
}
