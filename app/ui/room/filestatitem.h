#pragma once

#include <QElapsedTimer>

#include "task/transfilestate.h"
#include "ui/kit/customitem.h"

class QLabel;
class QProgressBar;
class QTimer;
class CustomLabel;

// One file of a card: picture, name, progress and what became of it.
class FileStatItem : public CustomItem {
    Q_OBJECT
public:
    // States the cards know beyond the tracker's own: cancelled there, cancelled here, failed.
    enum CardState : int { STAT_CANCELED = 6, STAT_SELF_CANCELED = 7, STAT_FAILED = 8 };

    FileStatItem(const TransFileState& state, int taskType, QWidget* parent = nullptr);

    // Moving states are shown at most every 200 ms, the others at once.
    void setState(const TransFileState& state);
    const TransFileState& state() const { return state_; }

    QString barText() const;
    QString stateText() const;
    int barValue() const;

    static QString barText(qint64 fileSize, qint64 transSize, bool complete);
    // Lists size their rows by the hint: always the full row height.
    QSize sizeHint() const override { return {CustomItem::sizeHint().width(), 56}; }
    static QString stateText(int transState);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void apply();
    void loadPicture();

    TransFileState state_;
    int taskType_;
    QLabel* picture_ = nullptr;
    CustomLabel* name_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* stateLabel_ = nullptr;
    QTimer* pending_ = nullptr;
    QElapsedTimer lastShown_;
    bool completeLook_ = false;
};
