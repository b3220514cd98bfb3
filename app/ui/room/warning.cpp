#include "ui/room/warning.h"

#include <limits>

#include <QPainter>
#include <QTimer>

#include "ui/room/historyoutcome.h"
#include "ui/kit/pictureloader.h"

Warning::Warning(const HistoryContain& entry, QWidget* parent) : QWidget(parent), entry_(entry)
{
    setFixedSize(24, 24);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const qint64 left = entry.getKeyInfo().getRemainSec();
    if (isShown() && left > 0)
        QTimer::singleShot(int(qMin<qint64>(left * 1000 + 500, std::numeric_limits<int>::max())), this,
                           [this] { update(); });
}

bool Warning::isShown() const { return HistoryOutcome::isResumable(entry_); }

void Warning::paintEvent(QPaintEvent*)
{
    if (!isShown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), PictureLoader::load(":resource/room/exclamationcard.png"));
}
