#pragma once

#include <QPixmap>
#include <QWidget>

// The card's picture under a dark veil with the number of further files; a click opens or
// closes the card's file list.
class MainThumb : public QWidget {
    Q_OBJECT
public:
    explicit MainThumb(QWidget* parent = nullptr);

    void setPixmap(const QPixmap& pixmap);
    void setFileCount(int count);
    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }
    bool hasPixmap() const { return hasPixmap_; }
    // "+" for one file, "+N" for N further files; empty while expanded.
    QString overlayText() const;
    static QString countText(int fileCount);

signals:
    void toggled(bool expanded);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap pixmap_;
    int count_ = 0;
    bool expanded_ = false;
    bool hovered_ = false;
    bool hasPixmap_ = false;
};
