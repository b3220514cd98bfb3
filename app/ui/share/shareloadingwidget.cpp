/*
 * A small dialog that starts a share's upload in its constructor and receives the sender's signals
 * until the upload begins or fails. began_ and cancelled_ decide whether a close goes through.
 * Before either is set, a close asks whether to stop the transfer and cancels the sender on yes.
 * beginTrans and error first answer any open stop question and then close.
 */
#include "ui/share/shareloadingwidget.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/kit/customloadinglabel.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/send/sender.h"
#include "ui/send/sendinvoker.h"

ShareLoadingWidget::ShareLoadingWidget(const TransFileStateList& list, QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Every accepted close deletes the dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(0);
    title_ = new QLabel(this);
    title_->setFont(ScaledFont::title());
    title_->setFixedHeight(42);
    title_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(title_);
    loading_ = new CustomLoadingLabel(this);
    loading_->setGif(":/resource/common/loading_03.gif");
    loading_->setAlignment(Qt::AlignCenter);
    layout->addWidget(loading_, 1);
    loading_->start();
    title_->setText(tr("Share Link"));
    setWindowTitle(tr("Share Link"));

    sender_ = SendInvoker::instance()->create(list, true, QString());
    sender_->setSigRecver(this);
    sender_->run();
}

void ShareLoadingWidget::show(const QPoint& topLeft)
{
    move(topLeft);
    QDialog::show();
}

void ShareLoadingWidget::beginTrans()
{
    began_ = true;
    if (question_)
        question_->answer(0);
    // began_ is set first, so closeEvent accepts the close without asking.
    close();
}

void ShareLoadingWidget::error(const QString& text)
{
    // A failure after the user stopped the upload only closes, with no second message.
    if (cancelled_) {
        close();
        return;
    }
    if (question_)
        question_->answer(0);
    // Set before the message, so the close that follows is accepted without asking.
    cancelled_ = true;
    CustomPopUpWidget::ask(text, CustomPopUpWidget::CloseOnly);
    close();
}

void ShareLoadingWidget::endTrans()
{
    // An end that comes with no begin, failure or cancel is reported as an unknown error.
    if (!began_ && !cancelled_)
        CustomPopUpWidget::ask(tr("unknown Error"), CustomPopUpWidget::CloseOnly);
    began_ = true;
    close();
}

bool ShareLoadingWidget::askToStop()
{
    // The upload may begin or fail while the question is open: that answers it No.
    return CustomPopUpWidget::askTracked(tr("Do You Want To Stop The File Transfer?"), question_, this);
}

// Reject goes through close, so it meets the same stop question as Escape.
void ShareLoadingWidget::reject() { close(); }

void ShareLoadingWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShareLoadingWidget::closeEvent(QCloseEvent* event)
{
    if (began_ || cancelled_) {
        event->accept();
        return;
    }
    // A begin or a failure while the question is open answers it with No and closes the window.
    if (!askToStop()) {
        event->ignore();
        return;
    }
    // Marked before cancelling, so an error signal that arrives afterwards only closes.
    cancelled_ = true;
    if (sender_)
        sender_->userCancel(true);
    event->accept();
}

void ShareLoadingWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::surface());
    painter.setPen(Palette::divider());
    painter.drawLine(0, 40, width(), 40);
}

void ShareLoadingWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        title_->setText(tr("Share Link"));
        setWindowTitle(tr("Share Link"));
    }
    QDialog::changeEvent(event);
}
