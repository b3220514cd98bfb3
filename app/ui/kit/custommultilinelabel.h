#pragma once

#include <QWidget>

#include "ui/kit/palette.h"

// A word-wrapping label that paints as many lines as fit its height; the last line that fits
// is elided at the right when more text follows.
class CustomMultiLineLabel : public QWidget {
    Q_OBJECT
public:
    explicit CustomMultiLineLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(const QColor& color);
    // The lines as painted at the current size.
    QStringList visibleLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_ = Palette::text();
};
