/*
 * A fixed-size modal dialog with a title strip, a wrapped message and buttons chosen by type.
 * Every button and key ends the dialog through answer, which stores the result and accepts. ask
 * and askTracked run the dialog on the stack with exec and read the result once it returns.
 */
#include "ui/kit/custompopupwidget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/customtitlebarwidget.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/kit/hostwindow.h"

// With no parent given, the dialog uses the main window from HostWindow, or has no parent if that
// window does not exist yet.
CustomPopUpWidget::CustomPopUpWidget(const QString& text, PopUpType type, QWidget* parent)
    : QDialog(parent ? parent : HostWindow::widget()), type_(type)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    setModal(true);
    setFixedWidth(300);
    setObjectName("CustomPopUpWidget");
    setStyleSheet(Palette::sheet("#CustomPopUpWidget { background-color: @surface; }"));
    // The palette's Window colour is set as well as the sheet, so autoFillBackground paints the
    // surface colour.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Palette::surface());
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // SetFixedSize pins the dialog to its layout's hint, so the height follows the wrapped
    // message.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new CustomTitleBarWidget(this));

    label_ = new QLabel(text, this);
    label_->setWordWrap(true);
    label_->setFont(ScaledFont::title());
    label_->setFixedWidth(300);
    label_->setContentsMargins(10, 5, 10, 5);
    label_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    label_->setStyleSheet(Palette::sheet("color: @text;"));
    layout->addWidget(label_);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(13, 20, 13, 20);
    // In a question, the grey Yes button sits at the left and the red No button at the right.
    if (type == YesNo) {
        yes_ = makeButton(tr("Yes"), Palette::greyButton(), Palette::greyButtonHover(), Palette::greyButtonEdge());
        no_ = makeButton(tr("No"), Palette::accent(), Palette::accentHover(), Palette::accentEdge());
        row->addWidget(yes_);
        row->addStretch(1);
        row->addWidget(no_);
        connect(yes_, &QPushButton::clicked, this, [this] { answer(1); });
        connect(no_, &QPushButton::clicked, this, [this] { answer(0); });
    } else {
        close_ = makeButton(tr("Close"), Palette::greyButton(), Palette::greyButtonHover(), Palette::greyButtonEdge());
        row->addStretch(1);
        row->addWidget(close_);
        connect(close_, &QPushButton::clicked, this, [this] { answer(1); });
    }
    layout->addLayout(row);
}

QPushButton* CustomPopUpWidget::makeButton(const QString& text, const QColor& colour, const QColor& hover,
                                           const QColor& border)
{
    auto* button = new QPushButton(text, this);
    button->setFont(ScaledFont(11));
    button->setMinimumSize(100, 34);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    // %1, %2 and %3 take the normal, hover and bottom-edge colours; hover and pressed share one
    // colour.
    button->setStyleSheet(
        Palette::sheet("QPushButton { color: @textOnColour; background-color: %1; border: none; border-radius: 2px;"
                       " border-bottom: 3px solid %3; padding: 0px 12px; }"
                       "QPushButton:hover, QPushButton:pressed { background-color: %2; }")
            .arg(Palette::css(colour), Palette::css(hover), Palette::css(border)));
    return button;
}

QString CustomPopUpWidget::text() const { return label_->text(); }

void CustomPopUpWidget::answer(int result)
{
    // Stored before accept ends exec, so exec's caller reads it with getResult.
    result_ = result;
    accept();
}

void CustomPopUpWidget::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter answer 1. Escape answers 0 in a question and 1 in a notice. Other keys go
    // to QDialog.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: answer(1); return;
    case Qt::Key_Escape: answer(type_ == YesNo ? 0 : 1); return;
    default: QDialog::keyPressEvent(event);
    }
}

int CustomPopUpWidget::ask(const QString& text, PopUpType type)
{
    CustomPopUpWidget box(text, type);
    box.exec();
    return box.getResult();
}

bool CustomPopUpWidget::askTracked(const QString& text, QPointer<CustomPopUpWidget>& open, QWidget* parent)
{
    CustomPopUpWidget box(text, YesNo, parent);
    // The QPointer becomes null when the box is destroyed on return, so a holder never reaches a
    // dead box; answer(0) through it ends exec with No.
    open = &box;
    box.exec();
    // `open` is not read again: its owner may be gone by now.
    return box.getResult() == 1;
}
