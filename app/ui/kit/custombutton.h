#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPushButton>

class QHBoxLayout;

// A button drawn from pictures: one for normal, one under the mouse (and pressed, unless a
// pressed picture of its own is given), optionally with a text to the right of the picture in
// one colour per state. Disabled buttons are drawn faded. A click is a left-button release
// inside the button, as for every QPushButton.
class CustomButton : public QPushButton {
    Q_OBJECT
public:
    explicit CustomButton(QWidget* parent = nullptr);
    CustomButton(const QString& normalImage, const QString& hoverImage, QWidget* parent = nullptr);

    void setImages(const QString& normal, const QString& hover, const QString& pressed = QString());
    // Normal and disabled in the first colour, hover and pressed in the second.
    void setTextPixmap(const QString& text, const QFont& font, const QColor& normal, const QColor& hover);
    void setTextPixmap(const QString& text, const QFont& font, const QColor& normal, const QColor& hover,
                       const QColor& disabled, const QColor& pressed);
    const QString& textShown() const { return text_; }
    // Space between the picture and the text.
    void setSpacing(int spacing);
    // A layout holding just this button, aligned as asked.
    QHBoxLayout* wrapLayout(Qt::Alignment alignment);
    void setTrackingCursor(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum State { Normal, Hover, Disabled, Pressed, StateCount };
    State state() const;
    QSize pictureSize() const;

    QPixmap images_[StateCount];
    QPixmap texts_[StateCount];
    QString text_;
    int spacing_ = 8;
    bool hovered_ = false;
};
