#pragma once

#include <QColor>
#include <QWidget>

// A child widget that covers its parent with one colour (the main window: black, alpha 153).
class DimEffect : public QWidget {
    Q_OBJECT
public:
    explicit DimEffect(const QColor& color, QWidget* parent = nullptr);

    const QColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};
