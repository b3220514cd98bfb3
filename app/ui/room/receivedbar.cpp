/*
 * Labels whether a pushed send was received. A stored receipt shows "Received" at once. A live key
 * shows "Not Yet Received", listens for the receipt broadcast and runs a single-shot timer to the
 * key's expiry, after which an unreceived send reads "Unknown".
 */
#include "ui/room/receivedbar.h"

#include <limits>

#include <QTimer>

#include "core/recptkeylistener.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"

ReceivedBar::ReceivedBar(const HistoryContain& entry, QWidget* parent)
    : QLabel(parent), key_(entry.getKeyInfo().getKey()), received_(entry.getReceived())
{
    setFont(ScaledFont::note());
    setStyleSheet(Palette::sheet("color: @secondaryText;"));
    const qint64 left = entry.getKeyInfo().getRemainSec();
    if (received_) {
        setText(tr("Received"));
    } else if (left > 0) {
        setText(tr("Not Yet Received"));
        connect(RecptKeyListener::instance(), &RecptKeyListener::sendSigRecvDoneKey, this,
                &ReceivedBar::recvSigRecvDoneKey);
        expiry_ = new QTimer(this);
        expiry_->setSingleShot(true);
        connect(expiry_, &QTimer::timeout, this, &ReceivedBar::expire);
        // QTimer takes int milliseconds, so long remainders are capped. Thirty days left is
        // 2,592,000,000 ms, which is cut to 2,147,483,647, about 24.8 days.
        expiry_->start(int(qMin<qint64>(left * 1000, std::numeric_limits<int>::max())));
    } else {
        setText(tr("Unknown"));
    }
}

void ReceivedBar::recvSigRecvDoneKey(const QString& key)
{
    // Repeats, empty keys and other entries' keys are ignored.
    if (received_ || key.isEmpty() || key != key_)
        return;
    received_ = true;
    setText(tr("Received"));
}

void ReceivedBar::expire()
{
    if (!received_)
        setText(tr("Unknown"));
}
