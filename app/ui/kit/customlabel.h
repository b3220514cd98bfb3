#pragma once

#include <QLabel>

// A one-line label that elides its text at the right to its current width; text() keeps the
// whole text.
class CustomLabel : public QLabel {
    Q_OBJECT
public:
    explicit CustomLabel(QWidget* parent = nullptr);
    explicit CustomLabel(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return full_; }
    QString shownText() const { return QLabel::text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString full_;
};
