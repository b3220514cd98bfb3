/*
 * Builds a modal dialog that shows a block of terms text in a scrolling, selectable label above a
 * single Accept button. Clicking Accept ends the dialog with the accepted result, and termsText()
 * reads the text back as the label holds it.
 */
#include "ui/receive/linksharingtermsdialog.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"

LinkSharingTermsDialog::LinkSharingTermsDialog(QWidget* parent, const QString& termsText) : QDialog(parent)
{
    // Clearing this hint takes the context-help button off the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("Velora Link Sharing Terms"));
    // While the dialog is open, application modality blocks input to every other window of the
    // application.
    setWindowModality(Qt::ApplicationModal);
    resize(400, 300);
    setObjectName("LinkSharingTermsDialog");
    setStyleSheet(Palette::sheet("#LinkSharingTermsDialog { background-color: @surface; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    // A long text scrolls instead of pushing the button out of the window.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(
        Palette::sheet("QScrollArea, QScrollArea > QWidget > QWidget { background-color: @surface; }"));
    // The label is made without a parent; setWidget on the scroll area reparents it, so the scroll
    // area owns it.
    text_ = new QLabel(termsText);
    text_->setWordWrap(true);
    // Plain-text format shows any markup in the terms literally instead of rendering it.
    text_->setTextFormat(Qt::PlainText);
    text_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    text_->setFont(ScaledFont(10));
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scroll->setWidget(text_);
    layout->addWidget(scroll, 1);
    accept_ = new QPushButton(tr("Accept"), this);
    accept_->setFixedHeight(36);
    accept_->setFont(ScaledFont(11));
    accept_->setCursor(Qt::PointingHandCursor);
    accept_->setStyleSheet(Palette::sheet(
        "QPushButton { color: @textOnColour; background-color: @receiveButton; border: none; border-radius: 2px;"
        " padding: 0 24px; } QPushButton:hover { background-color: @receiveButtonHover; }"));
    layout->addWidget(accept_, 0, Qt::AlignRight);
    // accept() ends exec() with QDialog::Accepted; closing the window instead gives Rejected.
    connect(accept_, &QPushButton::clicked, this, &QDialog::accept);
}

QString LinkSharingTermsDialog::termsText() const { return text_->text(); }
