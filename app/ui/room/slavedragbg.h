#pragma once

#include <QWidget>

// What a room shows while files are dragged over it.
class SlaveDragBG : public QWidget {
    Q_OBJECT
public:
    explicit SlaveDragBG(QWidget* parent);
    QString caption() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
