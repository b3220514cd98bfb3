/*
 * Plays a QMovie or a timer that steps through a frame list. setGif and setFrames each stop
 * playback first. start and stop act on whichever of the two exist.
 */
#include "ui/kit/customloadinglabel.h"

#include <QMovie>
#include <QTimer>

CustomLoadingLabel::CustomLoadingLabel(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

void CustomLoadingLabel::setGif(const QString& path)
{
    stop();
    delete movie_;
    movie_ = new QMovie(path, QByteArray(), this);
    setMovie(movie_);
}

void CustomLoadingLabel::setFrames(const QList<QPixmap>& frames, int intervalMs)
{
    stop();
    frames_ = frames;
    frame_ = 0;
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, &CustomLoadingLabel::nextFrame);
    }
    // setFrames leaves the timer stopped and shows the first frame; the interval takes effect from
    // the next start.
    timer_->setInterval(intervalMs);
    if (!frames_.isEmpty())
        setPixmap(frames_.first());
}

void CustomLoadingLabel::start()
{
    if (movie_)
        movie_->start();
    if (timer_ && !frames_.isEmpty())
        timer_->start();
}

void CustomLoadingLabel::stop()
{
    if (movie_)
        movie_->stop();
    if (timer_)
        timer_->stop();
}

bool CustomLoadingLabel::isPlaying() const
{
    return (movie_ && movie_->state() == QMovie::Running) || (timer_ && timer_->isActive());
}

void CustomLoadingLabel::nextFrame()
{
    if (frames_.isEmpty())
        return;
    // Wraps after the last frame: with 4 frames the index runs 1, 2, 3, 0.
    frame_ = (frame_ + 1) % frames_.size();
    setPixmap(frames_.at(frame_));
}
