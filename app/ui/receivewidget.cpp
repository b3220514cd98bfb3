/*
 * Builds a fixed-height modal key-entry dialog in fixed colours, with a title, a key editor joined
 * to an enter button, and an error line. enter() runs on Return or a button click, any user edit
 * clears the error line, and each language change sets the title and placeholder again.
 */
#include "ui/receivewidget.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

#include "core/recvfolderchecker.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/scaledfont.h"

ReceiveWidget::ReceiveWidget(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    setMinimumWidth(300);
    setFixedHeight(144);
    resize(300, 144);
    setObjectName("ReceiveWidget");
    setStyleSheet("#ReceiveWidget { background-color: white; }");
    // Ctrl+W closes the dialog.
    new QShortcut(QKeySequence("Ctrl+W"), this, SLOT(close()));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(15, 10, 15, 12);
    layout->setHorizontalSpacing(0);
    title_ = new QLabel(this);
    title_->setFont(ScaledFont(13));
    title_->setStyleSheet("color: black;");
    title_->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_, 0, 0, 1, 2);
    editor_ = new QLineEdit(this);
    editor_->setFixedHeight(40);
    editor_->setFont(ScaledFont(10));
    editor_->setTextMargins(10, 0, 10, 0);
    // The editor has no right border so it meets the enter button, which sits flush in the next
    // column because horizontal spacing is zero.
    editor_->setStyleSheet("background-color:#f2f2f2; border-style: solid; border-width:2px; border-color: "
                           "rgb(83,190,236); color: #53BEEC; border-right-width: 0px;");
    layout->addWidget(editor_, 1, 0);
    enter_ = new QPushButton(this);
    enter_->setFixedSize(42, 40);
    enter_->setIcon(QIcon(PictureLoader::load(":resource/common/push_key.png")));
    enter_->setIconSize(QSize(20, 20));
    enter_->setCursor(Qt::PointingHandCursor);
    enter_->setStyleSheet("QPushButton { background-color: #4fbceb; border: none; border-bottom: 3px solid #1f8ebe; }"
                          "QPushButton:hover { background-color: #269acc; }");
    layout->addWidget(enter_, 1, 1);
    error_ = new QLabel(this);
    error_->setFont(ScaledFont(10));
    error_->setStyleSheet("color: #ff5d48;");
    error_->setWordWrap(true);
    layout->addWidget(error_, 2, 0, 1, 2);

    connect(editor_, &QLineEdit::returnPressed, this, &ReceiveWidget::enter);
    connect(enter_, &QPushButton::clicked, this, &ReceiveWidget::enter);
    // Only user edits emit textEdited, so an error set from code stays until the user types.
    connect(editor_, &QLineEdit::textEdited, error_, &QLabel::clear);
    retranslate();
}

void ReceiveWidget::retranslate()
{
    setWindowTitle(tr("Input Key"));
    title_->setText(tr("Input Key"));
    editor_->setPlaceholderText(tr("Input Key"));
}

void ReceiveWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void ReceiveWidget::enter()
{
    const QString key = editor_->text().trimmed();
    // Empty input does nothing.
    if (key.isEmpty())
        return;
    // The editor is cleared before the folder check, so the typed key is gone even when no folder
    // is chosen.
    editor_->clear();
    if (!RecvFolderChecker::instance()->check())
        return;
    error_->setText(tr("Receiving Is Not Available Yet"));
}

void ReceiveWidget::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    // A light grey line is drawn along the top edge.
    painter.setPen(QColor(231, 231, 231));
    painter.drawLine(0, 0, width(), 0);
}
