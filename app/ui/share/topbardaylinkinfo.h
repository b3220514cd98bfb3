#pragma once

#include "db/historycontain.h"

#include <QWidget>

class QLabel;
class QTimer;
class CustomButton;

// Across a shared entry's top bar: the time its link has left and the button that passes the
// link on.
class TopBarDaylinkInfo : public QWidget {
    Q_OBJECT
public:
    TopBarDaylinkInfo(const HistoryContain& entry, QWidget* parent = nullptr);

    QString expText() const;
    bool isShareVisible() const;

signals:
    void shareLinkPushed();

private slots:
    void refresh();

private:
    HistoryKeyInfo info_;
    QLabel* text_ = nullptr;
    CustomButton* share_ = nullptr;
    QTimer* timer_ = nullptr;
};
