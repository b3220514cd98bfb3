#pragma once

#include <QPixmap>
#include <QWidget>

// A picture scaled to fill the widget (aspect kept) and clipped to the inscribed ellipse:
// profile pictures.
class CustomClippedPixmap : public QWidget {
    Q_OBJECT
public:
    explicit CustomClippedPixmap(QWidget* parent = nullptr);

    void setPixmap(const QPixmap& pixmap);
    const QPixmap& pixmap() const { return pixmap_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap pixmap_;
};
