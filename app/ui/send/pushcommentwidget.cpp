#include "ui/send/pushcommentwidget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "db/devpixmapprovider.h"
#include "db/peerdevsqlmanager.h"
#include "ui/kit/customclippedpixmap.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"

PushCommentWidget::PushCommentWidget(const QString& peerDevId, QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    setMinimumSize(300, 219);
    setStyleSheet(Palette::sheet("PushCommentWidget { background: @surface; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(8);

    auto* head = new QHBoxLayout();
    auto* picture = new CustomClippedPixmap(this);
    picture->setFixedSize(36, 36);
    picture->setPixmap(DevPixmapProvider::instance()->loadPixmap(peerDevId));
    head->addWidget(picture);
    const PeerDevContain peer = PeerDevSQLManager::instance()->read(peerDevId);
    auto* name = new QLabel(peer.isValid() ? peer.getProfile() : tr("Unknown"), this);
    name->setFont(ScaledFont(12));
    head->addWidget(name, 1);
    layout->addLayout(head);

    auto* caption = new QLabel(tr("With Comments"), this);
    caption->setFont(ScaledFont(10));
    caption->setStyleSheet(Palette::sheet("color: @darkText;"));
    layout->addWidget(caption);
    comment_ = new QTextEdit(this);
    comment_->setAcceptRichText(false);
    comment_->setFont(ScaledFont(10));
    comment_->setPlaceholderText(tr("Accept Now Or It Will Expire Soon!"));
    comment_->setStyleSheet(
        Palette::sheet("QTextEdit { background-color: @surface; border: 1px solid @divider; padding: 5px; }"));
    layout->addWidget(comment_, 1);
    counter_ = new QLabel(QString("0/%1").arg(kMaxComment), this);
    counter_->setFont(ScaledFont(8));
    counter_->setStyleSheet(Palette::sheet("color: @hintText;"));
    counter_->setAlignment(Qt::AlignRight);
    layout->addWidget(counter_);
    connect(comment_, &QTextEdit::textChanged, this, &PushCommentWidget::limit);

    auto* buttons = new QHBoxLayout();
    cancel_ = new QPushButton(tr("Cancel"), this);
    send_ = new QPushButton(tr("Send"), this);
    cancel_->setStyleSheet(
        Palette::sheet("QPushButton { background: @surface; border: 1px solid @divider; min-height: 30px; }"));
    send_->setStyleSheet(
        Palette::sheet("QPushButton { background: @accent; color: @textOnColour; border: none; min-height: 30px; }"));
    buttons->addWidget(cancel_);
    buttons->addWidget(send_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        result_ = false;
        reject();
    });
    connect(send_, &QPushButton::clicked, this, [this] {
        result_ = true;
        accept();
    });
}

QString PushCommentWidget::comment() const
{
    const QString text = comment_->toPlainText();
    return text.trimmed().isEmpty() ? tr("Accept Now Or It Will Expire Soon!") : text;
}

void PushCommentWidget::limit()
{
    if (comment_->toPlainText().length() > kMaxComment) {
        QSignalBlocker block(comment_);
        QTextCursor cursor = comment_->textCursor();
        comment_->setPlainText(comment_->toPlainText().left(kMaxComment));
        cursor.movePosition(QTextCursor::End);
        comment_->setTextCursor(cursor);
    }
    counter_->setText(QString("%1/%2").arg(comment_->toPlainText().length()).arg(kMaxComment));
}

void PushCommentWidget::keyPressEvent(QKeyEvent* event)
{
    // Escape would close the dialog without an answer; the buttons decide.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
