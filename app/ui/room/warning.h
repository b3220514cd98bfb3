#pragma once

#include <QWidget>

#include "db/historycontain.h"

// The exclamation mark at a card's corner while its transfer can still be taken up again.
class Warning : public QWidget {
    Q_OBJECT
public:
    explicit Warning(const HistoryContain& entry, QWidget* parent = nullptr);
    bool isShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HistoryContain entry_;
};
