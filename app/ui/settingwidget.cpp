/*
 * Builds a fixed-size modal settings dialog with a coloured title strip on top, empty stretch in
 * the middle and a bottom bar whose two buttons accept or reject it. All texts are set in
 * retranslate, once from the constructor and again on each language change, so the title label and
 * both buttons must exist before it runs.
 */
#include "ui/settingwidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "ui/kit/pictureloader.h"
#include "ui/kit/scaledfont.h"

SettingWidget::SettingWidget(QWidget* parent) : QDialog(parent)
{
    // Removes the context-help button from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    setFixedSize(800, 500);
    setObjectName("SettingWidget");
    setStyleSheet("#SettingWidget { background-color: white; }");
    // Ctrl+W closes the dialog the way Cancel does, through reject.
    new QShortcut(QKeySequence("Ctrl+W"), this, SLOT(reject()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* strip = new QWidget(this);
    strip->setObjectName("SettingStrip");
    strip->setStyleSheet("#SettingStrip { background-color: #ff5d48; }");
    strip->setFixedHeight(40);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(10, 0, 10, 0);
    auto* icon = new QLabel(strip);
    icon->setPixmap(PictureLoader::load(":resource/common/btn_setting_normal.png"));
    stripLayout->addWidget(icon);
    title_ = new QLabel(strip);
    title_->setFont(ScaledFont(12));
    title_->setStyleSheet("color: white;");
    stripLayout->addWidget(title_, 1);
    layout->addWidget(strip);
    // The stretch holds the strip at the top and the button bar at the bottom of the 500-pixel
    // height.
    layout->addStretch(1);

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(0, 0, 15, 0);
    bottom->setSpacing(11);
    bottom->addStretch(1);
    ok_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    for (QPushButton* button : {ok_, cancel_}) {
        button->setFixedSize(90, 34);
        button->setStyleSheet(
            "QPushButton { color: white; background-color: #b6b6b6; border: none; border-radius: 2px; }"
            "QPushButton:hover { background-color: #929292; }");
        bottom->addWidget(button);
    }
    auto* bar = new QWidget(this);
    bar->setFixedHeight(58);
    bar->setLayout(bottom);
    layout->addWidget(bar);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Called last, because it dereferences title_, ok_ and cancel_.
    retranslate();
}

void SettingWidget::retranslate()
{
    setWindowTitle(tr("Setting"));
    title_->setText(tr("Setting"));
    ok_->setText(tr("OK"));
    cancel_->setText(tr("Cancel"));
}

void SettingWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    // Passed on so the dialog's own handling of the event still runs.
    QDialog::changeEvent(event);
}
