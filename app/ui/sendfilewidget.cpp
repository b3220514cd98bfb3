/*
 * Builds the key-send dialog: a title, a grey hint area, and a Cancel and a Send button side by
 * side under it. The constructor lays everything out, then calls retranslate, which sets every
 * visible text and runs again on each language change, so the texts are set in one place only.
 * Cancel, Ctrl+W and the window frame all close through closeEvent, which emits sigClose first;
 * Escape is swallowed so it cannot close the dialog.
 */
#include "ui/sendfilewidget.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "ui/kit/scaledfont.h"

SendFileWidget::SendFileWidget(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // With WA_DeleteOnClose the dialog deletes itself once closed, so anything holding a pointer
    // to it must drop that pointer by sigClose.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(300, 455);
    resize(300, 455);
    setObjectName("SendFileWidget");
    setStyleSheet("#SendFileWidget { background-color: white; }");
    // The shortcut is parented to the dialog, so Qt deletes it together with the dialog.
    new QShortcut(QKeySequence("Ctrl+W"), this, SLOT(close()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 15);
    layout->setSpacing(0);
    title_ = new QLabel(this);
    title_->setFont(ScaledFont(13));
    title_->setAlignment(Qt::AlignCenter);
    title_->setFixedHeight(42);
    layout->addWidget(title_);
    placeholder_ = new QLabel(this);
    placeholder_->setFont(ScaledFont(13));
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setStyleSheet("background-color: #ECECEC; border-top: 1px solid #E7E7E7;"
                                " border-bottom: 1px solid #E7E7E7;");
    // Stretch factor 1 gives the hint area all extra height when the window grows past 455 pixels;
    // the title keeps its fixed 42.
    layout->addWidget(placeholder_, 1);
    layout->addSpacing(15);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(15, 0, 15, 0);
    row->setSpacing(10);
    cancel_ = new QPushButton(this);
    send_ = new QPushButton(this);
    // Each button gets stretch 1, so the two share the row width equally.
    for (QPushButton* button : {cancel_, send_}) {
        button->setFixedHeight(40);
        button->setFont(ScaledFont(12));
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button, 1);
    }
    cancel_->setStyleSheet("QPushButton { color: white; background-color: #dbdbdb; border: none; border-radius: 2px; }"
                           "QPushButton:hover { background-color: #afafaf; }");
    send_->setStyleSheet("QPushButton { color: white; background-color: #ff5d48; border: none; border-radius: 2px; }"
                         "QPushButton:hover { background-color: #cc2e1a; }"
                         "QPushButton:disabled { background-color: #ededed; }");
    // Enabled once the list holds files.
    send_->setEnabled(false);
    layout->addLayout(row);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::close);
    // Must run after construction because it writes into every label and button created above.
    retranslate();
}

void SendFileWidget::retranslate()
{
    setWindowTitle(tr("Send Directly"));
    title_->setText(tr("Send Directly"));
    placeholder_->setText(tr("<font color=\"#C6C6C6\">Click Here Or Drag & Drop<br>To Send Files</font>"));
    cancel_->setText(tr("Cancel"));
    send_->setText(tr("Send"));
}

void SendFileWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void SendFileWidget::keyPressEvent(QKeyEvent* event)
{
    // Escape would close the window and lose the picked files.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void SendFileWidget::closeEvent(QCloseEvent* event)
{
    // Emitted before the base handler runs, so receivers still see an intact dialog.
    emit sigClose();
    QDialog::closeEvent(event);
}
