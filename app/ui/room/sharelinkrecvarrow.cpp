/*
 * Shows the receive picture at its logical size (pixel size divided by the device pixel ratio) and
 * lets clicks pass through it.
 */
#include "ui/room/sharelinkrecvarrow.h"

#include "ui/kit/pictureloader.h"

ShareLinkRecvArrow::ShareLinkRecvArrow(QWidget* parent) : QLabel(parent)
{
    const QPixmap picture = PictureLoader::load(":resource/room/img_card_receive.png");
    setPixmap(picture);
    setFixedSize(picture.size() / picture.devicePixelRatio());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
