#pragma once

#include <QWidget>

#include "db/historycontain.h"

class QLabel;
class CustomButton;
class TopBarDaylinkInfo;

// The head of a history card: the outcome (or a share's time left) and the remove button.
class TopBarHistory : public QWidget {
    Q_OBJECT
public:
    TopBarHistory(const HistoryContain& entry, bool inShareView, QWidget* parent = nullptr);

    QString outcomeText() const;
    TopBarDaylinkInfo* daylinkInfo() const { return daylink_; }

signals:
    void removePushed();
    void shareLinkPushed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* outcome_ = nullptr;
    TopBarDaylinkInfo* daylink_ = nullptr;
    CustomButton* remove_ = nullptr;
};
