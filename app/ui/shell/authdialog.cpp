/*
 * Asks once for the proxy user name and password on behalf of any number of tasks. install()
 * points the task layer's proxy handler at showModal(), which either creates the single dialog or
 * ties a further task to the one held in open_. Each task is tied to the accepted and rejected
 * signals. The dialog deletes itself after it finishes, so the next request builds a fresh one.
 */
#include "ui/shell/authdialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/globalconfig.h"
#include "task/taskbase.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/kit/hostwindow.h"

QPointer<AuthDialog> AuthDialog::open_;

void AuthDialog::install()
{
    TaskBase::setProxyAuthHandler([](TaskBase* task) { showModal(HostWindow::widget(), task); });
}

void AuthDialog::showModal(QWidget* parent, TaskBase* task)
{
    if (open_) {
        open_->connectReceiver(task);
        return;
    }
    open_ = new AuthDialog(parent);
    open_->connectReceiver(task);
    // Deleted on the next turn of the event loop, after every receiver had its answer; a request
    // coming after the answer asks anew.
    connect(open_, &QDialog::finished, open_, [dialog = open_.data()] {
        // Clears open_ only if it still refers to this dialog, so a newer dialog held there is not
        // dropped.
        if (open_ == dialog)
            open_.clear();
        dialog->deleteLater();
    });
    open_->show();
    open_->raise();
    open_->activateWindow();
}

AuthDialog::AuthDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    setFixedSize(400, 270);
    setObjectName("AuthDialog");
    setStyleSheet(Palette::sheet("#AuthDialog { background-color: @surface; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(10);
    description_ = new QLabel(this);
    description_->setWordWrap(true);
    description_->setFont(ScaledFont(10));
    description_->setStyleSheet(Palette::sheet("color: @formLabel;"));
    layout->addWidget(description_);
    // The fields start with the stored values, so a later request shows what was stored last.
    user_ = new QLineEdit(GlobalConfig::instance()->getProxyUserName(), this);
    password_ = new QLineEdit(GlobalConfig::instance()->getProxyPassword(), this);
    password_->setEchoMode(QLineEdit::Password);
    for (QLineEdit* editor : {user_, password_}) {
        editor->setFixedHeight(46);
        editor->setMaxLength(60);
        editor->setTextMargins(10, 10, 10, 10);
        editor->setFont(ScaledFont(12));
        editor->setStyleSheet(Palette::sheet("border: 1px solid @editorFrame;"));
        layout->addWidget(editor);
    }
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    cancel_ = new QPushButton(this);
    submit_ = new QPushButton(this);
    cancel_->setStyleSheet(Palette::sheet(
        "QPushButton { color: @textOnColour; background-color: @greyButton; border: none; border-radius: 2px; }"
        "QPushButton:hover { background-color: @greyButtonHover; }"));
    submit_->setStyleSheet(Palette::sheet(
        "QPushButton { color: @textOnColour; background-color: @accent; border: none; border-radius: 2px;"
        " border-bottom: 3px solid @accentEdge; }"
        "QPushButton:hover { background-color: @accentHover; }"));
    for (QPushButton* button : {cancel_, submit_}) {
        button->setFixedHeight(36);
        button->setFont(ScaledFont(11));
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    // Submit is the default button, so Enter submits; Escape and closing the window go to
    // reject(), the same as Cancel.
    submit_->setDefault(true);
    connect(submit_, &QPushButton::clicked, this, &AuthDialog::submit);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    retranslate();
}

void AuthDialog::connectReceiver(TaskBase* task)
{
    // A null task still gets the dialog shown, but nothing waits on its answer.
    if (!task)
        return;
    // UniqueConnection keeps a task that asks twice while the dialog is open from getting the
    // answer twice.
    connect(this, &QDialog::accepted, task, &TaskBase::slotProxyAuthAccepted, Qt::UniqueConnection);
    connect(this, &QDialog::rejected, task, &TaskBase::slotProxyAuthRejected, Qt::UniqueConnection);
}

void AuthDialog::submit()
{
    // Stored as typed: the proxy needs them back in clear.
    GlobalConfig::instance()->setProxyUserName(user_->text());
    // Both values are stored before accept(), so they are already in GlobalConfig when accepted
    // reaches the tasks.
    GlobalConfig::instance()->setProxyPassword(password_->text());
    accept();
}

void AuthDialog::retranslate()
{
    setWindowTitle(tr("Proxy Authentication"));
    description_->setText(tr("To send files, you need to enter a username and password for the proxy."));
    user_->setPlaceholderText(tr("User Name"));
    password_->setPlaceholderText(tr("Password"));
    cancel_->setText(tr("Cancel"));
    submit_->setText(tr("Submit"));
}

void AuthDialog::changeEvent(QEvent* event)
{
    // Every visible text comes from retranslate(), so a language change rewrites them all in
    // place.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}
