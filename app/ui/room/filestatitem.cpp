/*
 * Shows one row of a card's file list: a type icon or photo thumbnail, the file name, a progress
 * bar with size text, and a cancel or failure label. setState always stores the newest
 * TransFileState. While the file is still moving, each update is applied at most once every 200 ms
 * through a single-shot timer; other states are applied at once. apply is the only method that
 * writes the widgets. Photo thumbnails are decoded in the global thread pool and handed back to
 * the GUI thread. Releasing the left button on the row opens the file with the desktop's default
 * handler.
 */
#include "ui/room/filestatitem.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "db/thumbnailprovider.h"
#include "ui/room/cardcolors.h"
#include "ui/kit/customlabel.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/kit/sizeconvertor.h"

namespace {
const int kThrottleMs = 200;
const int kPicture = 40;

// Only the server and active states are throttled, so a finished, failed or cancelled state never
// waits for the timer.
bool isMoving(int s) { return s == TransFileState::STAT_SERVER || s == TransFileState::STAT_ACTIVE; }

// The chunk colour fills the done part, the text colour draws the size text, and the background
// colour fills the rest of the track.
QString barStyle(const QColor& chunk, const QColor& text, const QColor& background)
{
    return QString(
               "QProgressBar { border: none; background-color: %1; color: %2; }"
               "QProgressBar::chunk { background-color: %3; }")
        .arg(background.name(), text.name(), chunk.name());
}
}  // namespace

FileStatItem::FileStatItem(const TransFileState& state, int taskType, QWidget* parent)
    : CustomItem(parent), state_(state), taskType_(taskType)
{
    setFixedHeight(56);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(Palette::sheet("FileStatItem { background: @surface; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(9, 0, 12, 0);
    layout->setSpacing(10);
    picture_ = new QLabel(this);
    picture_->setFixedSize(kPicture, kPicture);
    picture_->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture_);

    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    column->addStretch(1);
    name_ = new CustomLabel(state.getName(), this);
    name_->setFont(ScaledFont(10));
    name_->setStyleSheet(Palette::sheet("color: @titleText;"));
    column->addWidget(name_);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    bar_ = new QProgressBar(this);
    bar_->setFixedHeight(14);
    bar_->setFont(ScaledFont(8));
    bar_->setRange(0, 100);
    bar_->setTextVisible(true);
    bar_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(bar_, 1);
    stateLabel_ = new QLabel(this);
    stateLabel_->setFont(ScaledFont(8));
    stateLabel_->setStyleSheet(Palette::sheet("color: @warning;"));
    row->addWidget(stateLabel_);
    column->addLayout(row);
    column->addStretch(1);
    layout->addLayout(column, 1);

    pending_ = new QTimer(this);
    pending_->setSingleShot(true);
    connect(pending_, &QTimer::timeout, this, &FileStatItem::apply);
    loadPicture();
    // apply starts lastShown_, so a moving state that arrives within 200 ms of construction is
    // already deferred.
    apply();
}

// Both numbers use the unit picked for the whole file size, so they can be compared directly. A
// complete file shows only its total. The leading space keeps the text off the bar's left edge.
QString FileStatItem::barText(qint64 fileSize, qint64 transSize, bool complete)
{
    SizeConvertor* conv = SizeConvertor::instance();
    const QString unit = conv->getUnit(fileSize);
    if (complete)
        return QString(" %1 %2").arg(conv->convert(fileSize, unit), unit);
    return QString(" %1/%2 %3").arg(conv->convert(transSize, unit), conv->convert(fileSize, unit), unit);
}

QString FileStatItem::stateText(int transState)
{
    // Values 6 and 7 read "Canceled", 8 and above read "Failed". Anything lower gives an empty
    // string, which leaves the label blank.
    if (transState == STAT_CANCELED || transState == STAT_SELF_CANCELED)
        return tr("Canceled");
    if (transState >= STAT_FAILED)
        return tr("Failed");
    return QString();
}

QString FileStatItem::barText() const { return bar_->format(); }
QString FileStatItem::stateText() const { return stateLabel_->text(); }
int FileStatItem::barValue() const { return bar_->value(); }

void FileStatItem::setState(const TransFileState& state)
{
    state_ = state;
    // A moving state arriving under 200 ms after the last apply is only stored. A timer that is
    // already running is not restarted, so a burst of updates ends in one apply with the latest
    // state. Shown 50 ms ago, the timer fires 150 ms later.
    if (isMoving(state.getTransState()) && lastShown_.isValid() && lastShown_.elapsed() < kThrottleMs) {
        if (!pending_->isActive())
            pending_->start(int(kThrottleMs - lastShown_.elapsed()));
        return;
    }
    // A pending deferred apply is dropped, because this apply already shows the newest state.
    pending_->stop();
    apply();
}

void FileStatItem::apply()
{
    lastShown_.start();
    const qint64 size = state_.getFileSize();
    // Transferred bytes are clamped to between 0 and the size, with a negative size counted as 0.
    // Size 1000 with 1200 transferred gives done 1000, complete, and 100%; 250 of 1000 gives 25.
    const qint64 done = qBound<qint64>(0, state_.getTransSize(), qMax<qint64>(0, size));
    const bool complete = state_.getTransState() == TransFileState::STAT_FINISHED || (size > 0 && done >= size);
    // A file without bytes has nothing to fill.
    bar_->setValue(size > 0 ? int(done * 100 / size) : 0);
    bar_->setFormat(barText(size, done, complete));
    // The stylesheet is set at the first apply and whenever the look flips, not on every progress
    // update. A complete bar uses the surface colour for chunk and background with
    // history-coloured text; otherwise the chunk takes the task type's colour.
    if (complete != completeLook_ || bar_->styleSheet().isEmpty()) {
        completeLook_ = complete;
        bar_->setStyleSheet(
            complete ? barStyle(Palette::surface(), Palette::historyProgress(), Palette::surface())
                     : barStyle(CardColors::forType(taskType_), Palette::textOnColour(), Palette::progressTrack()));
    }
    stateLabel_->setText(stateText(state_.getTransState()));
}

void FileStatItem::loadPicture()
{
    // The suffix icon appears at once. For pictures it is replaced later if the photo decodes.
    const QFileInfo info(state_.getName());
    const QPixmap icon = ThumbnailProvider::instance()->getPixmap(info.suffix(), false);
    // The icon is scaled to 40 pixels times its device pixel ratio, so it stays sharp on
    // high-density screens.
    picture_->setPixmap(icon.scaled(QSize(kPicture, kPicture) * icon.devicePixelRatio(), Qt::KeepAspectRatio,
                                    Qt::SmoothTransformation));
    if (ThumbnailProvider::getExtType(info.suffix()) != ThumbnailProvider::EXT_PICTURE)
        return;
    // Decoding a photo takes long enough to stall the window: it is done in the pool.
    QPointer<QLabel> target(picture_);
    const QString path = state_.getPath();
    const qreal ratio = devicePixelRatioF();
    QThreadPool::globalInstance()->start([target, path, ratio] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        // An invalid size means the reader cannot make sense of the file, and the suffix icon
        // stays.
        if (!full.isValid())
            return;
        // Orientation is applied and the image is decoded straight at its target size, keeping the
        // aspect ratio, instead of decoding it whole and scaling afterwards.
        reader.setScaledSize(full.scaled(QSize(kPicture, kPicture) * ratio, Qt::KeepAspectRatio));
        QImage image = reader.read();
        if (image.isNull())
            return;
        image.setDevicePixelRatio(ratio);
        // The decoded QImage is posted to qApp with a queued call, so the QPixmap is created and
        // set on the GUI thread.
        QMetaObject::invokeMethod(
            qApp,
            [target, image] {
                if (target)
                    target->setPixmap(QPixmap::fromImage(image));
            },
            Qt::QueuedConnection);
    });
}

void FileStatItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left-button release inside the row opens the file; releasing after dragging off the
    // row does nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->pos()))
        return;
    if (!QFileInfo::exists(state_.getPath())) {
        CustomPopUpWidget::ask(tr("File Does Not Exist"), CustomPopUpWidget::CloseOnly);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(state_.getPath()));
}
