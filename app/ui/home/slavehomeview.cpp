/*
 * Shows a white welcome page with a greeting, a picture and a centred row of three store buttons,
 * plus a grey caption line painted a fixed distance above the bottom. retranslate sets the texts
 * at construction and on each language change. Both retranslate and every resize call fitPicture,
 * which keeps the picture between the greeting and the caption by showing it whole, scaled down or
 * not at all.
 */
#include "ui/home/slavehomeview.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/kit/custombutton.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/scaledfont.h"

const char* const SlaveHomeView::kPlayStoreUrl = "https://play.google.com/store/apps/details?id=com.kalvex.trovanti";
const char* const SlaveHomeView::kAppStoreUrl = "https://apps.apple.com/app/trovanti/id1460211974";
const char* const SlaveHomeView::kDownloadUrl = "https://trovanti.kalvex.com/download";

namespace {
// The caption line sits this far above the bottom edge at any height, so it moves with every
// resize.
const int kLineFromBottom = 147;
// Used both in the layout and in fitPicture's sum, so the two agree on where the picture starts.
const int kPictureGap = 45;
const QColor kGrey(217, 217, 217);

// The hover image is the normal one, and only a press swaps in the _pressed image. A click hands
// the address to the desktop's default handler; the captured pointer refers to the class's static
// strings, which last as long as the program.
CustomButton* storeButton(const QString& name, const char* url, QWidget* parent)
{
    auto* button = new CustomButton(parent);
    button->setImages(":resource/room/" + name + ".png", ":resource/room/" + name + ".png",
                      ":resource/room/" + name + "_pressed.png");
    button->setTrackingCursor(true);
    QObject::connect(button, &QPushButton::clicked,
                     [url] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(url))); });
    return button;
}
}  // namespace

SlaveHomeView::SlaveHomeView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    // The top margin of 95 also enters fitPicture's sum for the picture's top.
    layout->setContentsMargins(0, 95, 0, 60);
    layout->setSpacing(0);
    welcome_ = new QLabel(this);
    welcome_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    welcome_->setFont(ScaledFont(13));
    welcome_->setStyleSheet("color: #b2b2b2;");
    layout->addWidget(welcome_);
    layout->addSpacing(kPictureGap);
    picture_ = new QLabel(this);
    fullPicture_ = PictureLoader::load(":resource/room/home_bg.png");
    picture_->setPixmap(fullPicture_);
    picture_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(picture_);
    // The stretch pushes the button row down onto the 60-pixel bottom margin.
    layout->addStretch(1);

    auto* row = new QHBoxLayout();
    row->setSpacing(16);
    row->addStretch(1);
    playStore_ = storeButton("ic_playstore", kPlayStoreUrl, this);
    appStore_ = storeButton("ic_appstore", kAppStoreUrl, this);
    download_ = storeButton("ic_trovanti", kDownloadUrl, this);
    row->addWidget(playStore_);
    row->addWidget(appStore_);
    row->addWidget(download_);
    row->addStretch(1);
    layout->addLayout(row);
    // Called last, because fitPicture needs the greeting and picture labels to exist.
    retranslate();
}

void SlaveHomeView::retranslate()
{
    welcome_->setText(tr("<font>Welcome To Trovanti!<br>Now You Can Send Files Across Any Platform.</font>"));
    caption_ = tr("Other Platform");
    fitPicture();
    // The caption is painted rather than laid out, so new text needs a repaint.
    update();
}

void SlaveHomeView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void SlaveHomeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitPicture();
}

void SlaveHomeView::fitPicture()
{
    // A short window (a large scale on a small screen) would lay the picture over the caption
    // line and its text: it shrinks to the room between the greeting and the caption, or goes.
    const int top = layout()->contentsMargins().top() + welcome_->sizeHint().height() + kPictureGap;
    // The caption's top lies half its font height plus 8 above the line. Example: a picture 300
    // logical pixels high shows whole with 300 or more pixels of room, is scaled to 150 with 150
    // of room, and is hidden below 100.
    const int captionTop = captionLineY() - QFontMetrics(ScaledFont(10)).height() / 2 - 8;
    const qreal ratio = fullPicture_.devicePixelRatio();
    const QSize full = (QSizeF(fullPicture_.size()) / ratio).toSize();
    const int room = captionTop - top;
    if (room >= full.height()) {
        picture_->setPixmap(fullPicture_);
        picture_->show();
        return;
    }
    if (room < full.height() / 3) {
        picture_->hide();
        return;
    }
    // scaledToHeight works in device pixels, so the room is multiplied by the ratio and the ratio
    // is set back. At ratio 2, a room of 150 gives a 300-pixel image shown 150 high.
    QPixmap smaller = fullPicture_.scaledToHeight(qRound(room * ratio), Qt::SmoothTransformation);
    smaller.setDevicePixelRatio(ratio);
    picture_->setPixmap(smaller);
    picture_->show();
}

int SlaveHomeView::captionLineY() const { return height() - kLineFromBottom; }

void SlaveHomeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int y = captionLineY();
    const ScaledFont font(10);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    // The 24 extra pixels leave 12 free on each side of the text, where the line stops.
    const int textWidth = metrics.horizontalAdvance(caption_) + 24;
    const int left = (width() - textWidth) / 2;
    painter.setPen(kGrey);
    painter.drawLine(0, y, left, y);
    painter.drawLine(left + textWidth, y, width(), y);
    // The text box is centred vertically on the line.
    painter.drawText(QRect(left, y - metrics.height() / 2, textWidth, metrics.height()), Qt::AlignCenter, caption_);
}
