/*
 * The shared-links button shows one of nine pictures, chosen by a kind and a look. refreshKind
 * works out the kind from the pop-up and the share history every minute, on each state update for
 * the empty device ID, and once from the event loop; mouse events set the look. Each change of
 * kind or look calls showPicture, which builds the wanted picture on demand, shows and starts it,
 * and stops and hides any other picture already built.
 */
#include "ui/share/sharestate.h"

#include <QDateTime>
#include <QMouseEvent>

#include "db/historymanager.h"
#include "ui/kit/customloadinglabel.h"
#include "ui/kit/pictureloader.h"
#include "ui/share/sharepane.h"
#include "ui/slavestateprovider.h"

namespace {
const char* const kLooks[] = {"normal", "focus", "pressed"};
}

ShareState::ShareState(QWidget* parent, bool pinned) : QWidget(parent), pinned_(pinned)
{
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    // The pinned copy starts pressed, and setLook never changes it.
    look_ = pinned_ ? Pressed : Normal;
    showPicture();

    timer_.setInterval(kRefreshMs);
    connect(&timer_, &QTimer::timeout, this, &ShareState::refreshKind);
    timer_.start();
    connect(SlaveStateProvider::instance(), &SlaveStateProvider::stateUpdated, this, [this](const QString& devID) {
        // Only updates for the empty device ID trigger a refresh; the pop-up posts exactly these
        // after its shares change.
        if (devID.isEmpty())
            refreshKind();
    });
    // The pop-up and the history may not be ready while the main window is being built.
    QTimer::singleShot(0, this, &ShareState::refreshKind);
}

// For example, a resumable share that is hovered gives 2*3+1 = 7.
int ShareState::visiblePicture() const { return kind_ * 3 + look_; }

void ShareState::refreshKind()
{
    SharePane* view = SharePane::existing();
    // A running upload in the pop-up takes priority over resumable history.
    if (view && view->isTransTask())
        setKind(Running);
    else if (HistoryManager::instance()->readResumedCountShare(QDateTime::currentDateTime()) >= 1)
        setKind(Resumable);
    else
        setKind(Idle);
}

void ShareState::setKind(int kind)
{
    if (kind == kind_)
        return;
    kind_ = kind;
    showPicture();
}

void ShareState::setLook(int look)
{
    // The pinned copy stands for the open pop-up: it keeps its pressed look.
    if (pinned_ || look == look_)
        return;
    look_ = look;
    showPicture();
}

CustomLoadingLabel* ShareState::picture(int index)
{
    // Made when first shown: most of the nine (the running share alone has 27 frames) never are.
    if (CustomLoadingLabel* made = pictures_[index])
        return made;
    // The index splits back into kind (index/3) and look (index%3): index 5 is running and
    // pressed.
    const int kind = index / 3;
    auto* picture = new CustomLoadingLabel(this);
    picture->setGeometry(rect());
    // Clicks pass through to this widget, which handles the mouse itself.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString name = QString::fromLatin1(kLooks[index % 3]);
    if (kind == Running) {
        QList<QPixmap> frames;
        for (int i = 1; i <= 9; ++i)
            frames << PictureLoader::load(
                QString(":resource/sharelink/i_sharelink_progress_%1_%2.png").arg(name).arg(i));
        picture->setFrames(frames, 100);
    } else {
        const QString prefix = kind == Idle ? "ic_sharelink_" : "ic_sharelink_warning_";
        picture->setPixmap(PictureLoader::load(":resource/sharelink/" + prefix + name + ".png"));
    }
    picture->hide();
    pictures_[index] = picture;
    return picture;
}

void ShareState::showPicture()
{
    for (int i = 0; i < 9; ++i) {
        if (i == visiblePicture()) {
            CustomLoadingLabel* shown = picture(i);
            shown->show();
            shown->start();
        } else if (CustomLoadingLabel* other = pictures_[i]) {
            other->stop();
            other->hide();
        }
    }
}

void ShareState::click()
{
    setLook(Focus);
    emit clicked();
    // Opened from the event loop, after the release has been handled here.
    if (!pinned_)
        QTimer::singleShot(0, this, [] {
            if (SharePane* view = SharePane::instance())
                view->show();
        });
}

void ShareState::enterEvent(QEvent* event)
{
    setLook(Focus);
    QWidget::enterEvent(event);
}

void ShareState::leaveEvent(QEvent* event)
{
    setLook(Normal);
    QWidget::leaveEvent(event);
}

void ShareState::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        setLook(Pressed);
    QWidget::mousePressEvent(event);
}

void ShareState::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the button cancels the press and brings back the normal look.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        click();
    else if (event->button() == Qt::LeftButton)
        setLook(Normal);
    QWidget::mouseReleaseEvent(event);
}
