/*
 * A sliding panel that opens a network's share page for the current link in the desktop browser.
 * The constructor lays the close button, title, three network buttons and captions on a full-size
 * content widget, then hides the panel at width 0. showSmooth and hideSmooth reset a pixel counter
 * and start a timer; step widens or narrows the panel on each tick until the counter reaches full
 * width, then hides it if shrinking and signals slideFinished. A network button does nothing until
 * setLinkUrl has given a link.
 */
#include "ui/share/sharelinkselect.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QUrl>

#include "ui/kit/custombutton.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/share/sharepane.h"

namespace {
// The share pages of the networks; %1 is the percent-encoded link. Google's own network closed,
// so its button writes the link into a new Gmail message instead.
const char* const kPages[] = {
    "https://www.facebook.com/sharer/sharer.php?u=%1",
    "https://twitter.com/intent/tweet?url=%1",
    "https://mail.google.com/mail/?view=cm&fs=1&body=%1",
};
// Picture-name stems in the same order as kPages and the Network enum, so index i picks both a
// button's pictures and its page.
const char* const kPictures[] = {"facebook", "twitter", "google"};
const int kButtonSize = 40;
const int kButtonGap = 38;
}  // namespace

ShareLinkSelect::ShareLinkSelect(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
    // The content keeps its full size; the panel's width only uncovers more of it.
    content_ = new QWidget(this);
    content_->setGeometry(0, 0, kFullWidth, kHeight);
    close_ = new CustomButton(":resource/sharelink/ic_share_close_normal.png",
                              ":resource/sharelink/ic_share_close_focus.png", content_);
    close_->setTrackingCursor(true);
    close_->setToolTip(tr("Close"));
    close_->setAccessibleName(tr("Close"));
    close_->move(10, 9);
    title_ = new QLabel(content_);
    title_->setFont(ScaledFont::title());
    title_->setStyleSheet(Palette::sheet("color: @text;"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setGeometry(0, 9, kFullWidth, close_->sizeHint().height());
    // Lowered so the full-width title lies under the close button and does not take its clicks.
    title_->lower();
    for (int i = 0; i < 3; ++i) {
        const QString name = QString::fromLatin1(kPictures[i]);
        buttons_[i] = new CustomButton(":resource/sharelink/ic_" + name + "_normal.png",
                                       ":resource/sharelink/ic_" + name + "_focus.png", content_);
        buttons_[i]->setTrackingCursor(true);
        // Buttons sit 78 pixels apart, at x = 35, 113 and 191.
        const int x = 35 + i * (kButtonSize + kButtonGap);
        buttons_[i]->setGeometry(x, 43, kButtonSize, kButtonSize);
        captions_[i] = new QLabel(content_);
        captions_[i]->setFont(ScaledFont(9));
        captions_[i]->setStyleSheet(Palette::sheet("color: @socialCaption;"));
        captions_[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Each caption is as wide as a button plus one gap and is centred under its button: for
        // x=35 it spans 16 to 94, centred on 55 like the button.
        captions_[i]->setGeometry(x - kButtonGap / 2, 43 + kButtonSize + 4, kButtonSize + kButtonGap, 20);
        connect(buttons_[i], &QPushButton::clicked, this, [this, i] { open(i); });
    }
    connect(close_, &QPushButton::clicked, this, &ShareLinkSelect::hideSmooth);
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, &ShareLinkSelect::step);
    setGeometry(kStartX, kY, 0, kHeight);
    hide();
    retranslate();
}

void ShareLinkSelect::retranslate()
{
    title_->setText(tr("Share Link"));
    captions_[Facebook]->setText(tr("Facebook"));
    captions_[Twitter]->setText(tr("Twitter"));
    captions_[Google]->setText(tr("Google+"));
}

QUrl ShareLinkSelect::pageUrl(int network, const QString& link)
{
    // An out-of-range network gives an empty QUrl.
    if (network < Facebook || network > Google)
        return QUrl();
    // The whole link is percent-encoded, so its own ? and & characters cannot split the page's
    // query.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(link));
    return QUrl(QString::fromLatin1(kPages[network]).arg(encoded), QUrl::StrictMode);
}

void ShareLinkSelect::open(int network)
{
    if (!link_.isEmpty())
        QDesktopServices::openUrl(pageUrl(network, link_));
}

void ShareLinkSelect::showSmooth()
{
    growing_ = true;
    done_ = 0;
    setGeometry(kStartX, kY, 0, kHeight);
    show();
    raise();
    timer_.start();
}

void ShareLinkSelect::hideSmooth()
{
    growing_ = false;
    done_ = 0;
    timer_.start();
}

void ShareLinkSelect::step()
{
    // done_ counts the pixels slid so far, capped at kFullWidth: 293 pixels at 20 per 10 ms tick
    // take 15 ticks.
    done_ = qMin(kFullWidth, done_ + kStep);
    if (growing_) {
        const int w = done_;
        // While growing, the left edge moves left from kStartX as the width rises, never past
        // kLeftLimit; at full width 307-293=14, which is exactly the limit.
        setGeometry(qMax(kLeftLimit, kStartX - w), kY, w, kHeight);
    } else {
        const int w = kFullWidth - done_;
        // Shrinking mirrors this: the width falls while the left edge moves back right toward
        // kStartX.
        setGeometry(qMin(kStartX, kLeftLimit + done_), kY, w, kHeight);
    }
    if (done_ < kFullWidth)
        return;
    timer_.stop();
    if (!growing_)
        hide();
    // A click on the panel may have taken the focus from the pop-up, which hides without it.
    if (SharePane* view = SharePane::existing())
        view->restoreFocusState();
    emit slideFinished();
}

void ShareLinkSelect::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::surface());
    painter.setPen(Palette::cardFrame());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ShareLinkSelect::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
