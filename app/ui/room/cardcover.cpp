#include "ui/room/cardcover.h"

CardCover::CardCover(QWidget* parent) : CustomLoadingLabel(parent)
{
    setGif(":/resource/common/loading_03.gif");
    setAlignment(Qt::AlignCenter);
    setStyleSheet("background-color:#FFFFFF;");
    hide();
}

void CardCover::setLoading(bool on)
{
    setVisible(on);
    if (on) {
        raise();
        start();
    } else {
        stop();
    }
}
