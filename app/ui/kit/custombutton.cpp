/*
 * Paints a flat push button's own content: an optional picture, then optional text rendered to
 * pixmaps beforehand, each taken from per-state arrays by state(). The setters fill those arrays
 * and call updateGeometry so layouts ask for sizeHint again. sizeHint and paintEvent add picture
 * width, spacing and text width in the same way, so the painted block matches the hint. Hover is
 * known from enter and leave events as well as from underMouse.
 */
#include "ui/kit/custombutton.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/kit/pictureloader.h"
#include "ui/kit/textpixmapmaker.h"

CustomButton::CustomButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    // Clicks never take keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

CustomButton::CustomButton(const QString& normalImage, const QString& hoverImage, QWidget* parent)
    : CustomButton(parent)
{
    setImages(normalImage, hoverImage);
}

void CustomButton::setImages(const QString& normal, const QString& hover, const QString& pressed)
{
    images_[Normal] = PictureLoader::load(normal);
    // A disabled button shows the normal image, which paintEvent dims to 40% opacity.
    images_[Disabled] = images_[Normal];
    images_[Hover] = hover.isEmpty() ? images_[Normal] : PictureLoader::load(hover);
    // Missing images fall back in a chain: with no pressed image the hover one is used, and with
    // no hover image the normal one.
    images_[Pressed] = pressed.isEmpty() ? images_[Hover] : PictureLoader::load(pressed);
    updateGeometry();
    update();
}

void CustomButton::setTextPixmap(const QString& text, const QFont& font, const QColor& normal, const QColor& hover)
{
    // Disabled text takes the normal colour and pressed text the hover colour.
    setTextPixmap(text, font, normal, hover, normal, hover);
}

void CustomButton::setTextPixmap(const QString& text, const QFont& font, const QColor& normal, const QColor& hover,
                                 const QColor& disabled, const QColor& pressed)
{
    text_ = text;
    // The text exists only as pixmaps, so the accessible name carries it.
    setAccessibleName(text);
    TextPixmapMaker* maker = TextPixmapMaker::instance();
    texts_[Normal] = maker->make(text, font, normal);
    texts_[Hover] = maker->make(text, font, hover);
    texts_[Disabled] = maker->make(text, font, disabled);
    texts_[Pressed] = maker->make(text, font, pressed);
    updateGeometry();
    update();
}

void CustomButton::setSpacing(int spacing)
{
    // Spacing applies only between a picture and text; sizeHint adds it only when there is a
    // picture.
    spacing_ = spacing;
    updateGeometry();
}

QHBoxLayout* CustomButton::wrapLayout(Qt::Alignment alignment)
{
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(this, 0, alignment);
    return layout;
}

void CustomButton::setTrackingCursor(bool on)
{
    if (on)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

QSize CustomButton::pictureSize() const
{
    const QPixmap& image = images_[Normal];
    return image.isNull() ? QSize(0, 0) : image.size() / image.devicePixelRatio();
}

QSize CustomButton::sizeHint() const
{
    QSize size = pictureSize();
    const QPixmap& text = texts_[Normal];
    if (!text.isNull()) {
        const QSize textSize = text.size() / text.devicePixelRatio();
        // Example: a 16x16 picture, spacing 6 and 40x14 text give a hint of 62x16.
        size.rwidth() += (size.width() > 0 ? spacing_ : 0) + textSize.width();
        size.rheight() = qMax(size.height(), textSize.height());
    }
    // At least 1x1, so a button with neither picture nor text still has a size.
    return size.expandedTo(QSize(1, 1));
}

CustomButton::State CustomButton::state() const
{
    // Disabled wins over pressed, and pressed wins over hover.
    if (!isEnabled())
        return Disabled;
    if (isDown())
        return Pressed;
    if (hovered_ || underMouse())
        return Hover;
    return Normal;
}

void CustomButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const State current = state();
    if (current == Disabled)
        painter.setOpacity(0.4);
    const QSize picture = pictureSize();
    const QSize hint = sizeHint();
    // The content is centred as one block when the button is larger than it needs.
    int x = qMax(0, (width() - hint.width()) / 2);
    // Each state's image is drawn at the normal image's size. Without an image, the text starts at
    // x with no spacing.
    if (!images_[current].isNull()) {
        painter.drawPixmap(QRect(QPoint(x, (height() - picture.height()) / 2), picture), images_[current]);
        x += picture.width() + spacing_;
    }
    const QPixmap& text = texts_[current];
    if (!text.isNull()) {
        const QSize textSize = text.size() / text.devicePixelRatio();
        painter.drawPixmap(QRect(QPoint(x, (height() - textSize.height()) / 2), textSize), text);
    }
}

void CustomButton::enterEvent(QEvent* event)
{
    // Set before the base handler, so the repaint uses the hover pixmaps.
    hovered_ = true;
    update();
    QPushButton::enterEvent(event);
}

void CustomButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QPushButton::leaveEvent(event);
}
