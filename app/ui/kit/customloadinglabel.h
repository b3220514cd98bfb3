#pragma once

#include <QLabel>
#include <QList>
#include <QPixmap>

class QMovie;
class QTimer;

// A label playing an animation: a GIF, or a list of frames on a timer.
class CustomLoadingLabel : public QLabel {
    Q_OBJECT
public:
    explicit CustomLoadingLabel(QWidget* parent = nullptr);

    void setGif(const QString& path);
    void setFrames(const QList<QPixmap>& frames, int intervalMs);
    void start();
    void stop();
    bool isPlaying() const;
    int currentFrame() const { return frame_; }

private:
    void nextFrame();

    QMovie* movie_ = nullptr;
    QTimer* timer_ = nullptr;
    QList<QPixmap> frames_;
    int frame_ = 0;
};
