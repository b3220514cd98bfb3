/*
 * A modal, fixed-size dialog that asks for the user's password and deletes their account through
 * an unregister task. confirm() locks the form and starts the task with a TaskResultRelay.
 * finished() frees the relay. On failure it shows why and reopens the form. On success it logs the
 * user out, removes the stored credentials and closes with accept(). While a relay exists,
 * reject() and Ctrl+W do nothing, and Escape never closes the dialog. retranslate() runs again on
 * each language change.
 */
#include "ui/account/deleteuserwidget.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/globalconfig.h"
#include "core/log.h"
#include "task/paramunreguser.h"
#include "task/taskdetail.h"
#include "task/taskmanager.h"
#include "ui/failurereason.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/account/loginoutmanager.h"
#include "ui/account/loginpopupwidget.h"
#include "ui/taskresultrelay.h"

namespace {
// Codes compared in finished(): the first is checked against the task's result, the others against
// its last error.
const int kSuccess = TaskDetail::Success;
const int kNetworkError = TaskDetail::ServerNetwork;
const int kTooManyRequests = TaskDetail::TooManyRequests;
const int kWrongPassword = TaskDetail::WrongPassword;
}  // namespace

DeleteUserWidget::DeleteUserWidget(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    setObjectName("DeleteUserWidget");
    setStyleSheet(Palette::sheet("#DeleteUserWidget { background-color: @surface; }"));
    // This connection reaches the overridden reject(), so Ctrl+W is ignored too while a deletion
    // runs.
    connect(new QShortcut(QKeySequence("Ctrl+W"), this), &QShortcut::activated, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    title_ = new QLabel(this);
    title_->setFont(ScaledFont::sectionTitle());
    layout->addWidget(title_);
    text_ = new QLabel(this);
    text_->setWordWrap(true);
    text_->setFont(ScaledFont(10));
    text_->setStyleSheet(Palette::sheet("color: @secondaryText;"));
    layout->addWidget(text_);
    list_ = new QLabel(this);
    list_->setWordWrap(true);
    list_->setTextFormat(Qt::RichText);
    list_->setStyleSheet(Palette::sheet("background-color: @noteBox; border-radius: 4px; padding: 5px;"));
    layout->addWidget(list_);
    prompt_ = new QLabel(this);
    prompt_->setFont(ScaledFont(10));
    layout->addWidget(prompt_);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    password_->setFixedHeight(35);
    password_->setMaxLength(60);
    password_->setTextMargins(6, 0, 6, 0);
    password_->setStyleSheet(Palette::sheet("border: 1px solid @editorFrame;"));
    layout->addWidget(password_);
    error_ = new QLabel(this);
    error_->setFont(ScaledFont::formError());
    error_->setStyleSheet(Palette::sheet("color: @error;"));
    layout->addWidget(error_);
    confirm_ = new QPushButton(this);
    confirm_->setFixedHeight(36);
    // Starts disabled; the textChanged handler below enables it once the field holds text.
    confirm_->setEnabled(false);
    confirm_->setStyleSheet(Palette::sheet(
        "QPushButton { color: @textOnColour; background-color: @greyButton; border: none; border-radius: 2px; }"
        "QPushButton:hover { background-color: @greyButtonHover; }"
        "QPushButton:disabled { background-color: @buttonDisabled; }"));
    layout->addWidget(confirm_);

    connect(password_, &QLineEdit::textChanged, this,
            [this](const QString& text) { confirm_->setEnabled(!text.isEmpty() && !relay_); });
    // textEdited fires only on user typing, so the error stays when the field is changed from
    // code.
    connect(password_, &QLineEdit::textEdited, error_, &QLabel::clear);
    // confirm() checks again, so Return with an empty field or a running task starts nothing.
    connect(password_, &QLineEdit::returnPressed, confirm_, &QPushButton::click);
    connect(confirm_, &QPushButton::clicked, this, &DeleteUserWidget::confirm);
    retranslate();
    setFixedWidth(300);
    // retranslate() has already run, so the labels hold their texts when the height for 300 pixels
    // is measured; 30 is added on top.
    setFixedHeight(layout->heightForWidth(300) + 30);
}

void DeleteUserWidget::confirm()
{
    // Refuses a second task while relay_ is set, and refuses an empty password.
    if (relay_ || password_->text().isEmpty())
        return;
    error_->clear();
    confirm_->setEnabled(false);
    password_->setEnabled(false);
    // The relay is a child of the dialog, and relay_ doubles as the busy flag tested here, by
    // reject() and by the button handler.
    auto* relay = new TaskResultRelay(this);
    relay_ = relay;
    connect(relay, &TaskResultRelay::finished, this, &DeleteUserWidget::finished);
    TaskManager::instance()->runTask(ParamUnregUser(password_->text()), relay);
}

void DeleteUserWidget::finished(int code, int lastError)
{
    // This call comes from the relay's own signal, so the relay is deleted later rather than here.
    relay_->deleteLater();
    relay_ = nullptr;
    if (code != kSuccess) {
        Log::getLog(Log::Both) << "DeleteUserWidget: account not deleted (" << QString::number(lastError) << ")\n";
        // Wrong password, too many requests and network error each get their own message; any
        // other failure shows Unknown Error.
        if (lastError == kWrongPassword)
            error_->setText(tr("Input Incorrect Password"));
        else if (lastError == kTooManyRequests)
            error_->setText(FailureReason::service(lastError));
        else
            error_->setText(lastError == kNetworkError ? tr("Network Error") : tr("Unknown Error"));
        password_->setEnabled(true);
        // The field keeps its text, so the button comes back only if the field still holds some.
        confirm_->setEnabled(!password_->text().isEmpty());
        return;
    }
    // The local login, stored user id, password and last user name are dropped, and any open login
    // popup is reset before the dialog closes.
    LogInOutManager::instance()->deleteLogIn();
    GlobalConfig* config = GlobalConfig::instance();
    config->removeUserID();
    config->removeUserPassword();
    config->setLastPutUserName(QString());
    if (LoginPopUpWidget* login = LoginPopUpWidget::existing())
        login->init();
    accept();
}

void DeleteUserWidget::reject()
{
    // Closing is refused while a deletion waits for its answer.
    if (!relay_)
        QDialog::reject();
}

void DeleteUserWidget::keyPressEvent(QKeyEvent* event)
{
    // Escape must not leave a deletion under way without its answer.
    if (event->key() == Qt::Key_Escape) {
        // Escape is swallowed even when no task runs, so it never closes the dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DeleteUserWidget::retranslate()
{
    setWindowTitle(tr("Delete Your Account"));
    title_->setText(tr("Delete Your Account"));
    text_->setText(
        tr("You really don't want to use this great ID anymore? This makes us sad but we'll hold back the tears and "
           "help.\n\nIf you terminate this account, all of the information listed below will be deleted and will be "
           "unrecoverable from this point forward."));
    // The rich-text sizes follow the scaled 10-point font; for example, a scale of 1.2 gives 14.4
    // and 12 points.
    const double scale = ScaledFont(10).pointSizeF() / 10.0;
    // Palette::sheet is applied to the translated text before arg() fills in the sizes, so its @
    // colour names resolve as in the other style sheets.
    list_->setText(
        Palette::sheet(
            tr("<span style='font-size:%1pt; color:@text;'>Delete List</span><br><span "
               "style='font-size:%2pt; color:@secondaryText;'>- My Profile(Email Address, Profile Picture)<br>- My "
               "Device List</span>"))
            .arg(12 * scale)
            .arg(10 * scale));
    prompt_->setText(tr("Please Enter Your Password To Confirm"));
    password_->setPlaceholderText(tr("Original Password"));
    confirm_->setText(tr("Confirm"));
}

void DeleteUserWidget::changeEvent(QEvent* event)
{
    // Only the texts are set again on a language change; the fixed height is not recomputed.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}
